// Fold sides and wall bands of a face mesh: short and enclosed side chains,
// an open side chain closed against the outline, wall bands of cut and
// crease holes with and without edge crush, the corner spike of a small gap,
// notched joints, and small corner triangles cut out of a mesh contour.

#include "kernel/fold3d/facemesh_sides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"

namespace {

class FacemeshSidesTest : public FaceContoursTest {
protected:
    void TearDown() override
    {
        looplist_free(&loops_);
        looplist_free(&holes_);
        contourlist_free(&sides_);
        FaceContoursTest::TearDown();
    }
    // A fold of the face with one side chain on its first side.
    void side_chain(zitem* chain)
    {
        zfold* f = add_fold(0, 0, 40, 0);
        zloop* l = nullptr;
        loop_new(&l);
        l->items = chain;
        f->side_list1 = l;
        f->side_face1 = face_;
    }
    void hole(zitem* items)
    {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = items;
        looplist_append(l, &holes_);
    }
    zcontour* walls()
    {
        looplist_free(&loops_);
        return facemesh_wall_contours(design_, face_, holes_, &loops_, &walls_);
    }
    // Lines of type 1 through the points (closed back to the first).
    static zitem* polyline_of(const std::vector<zcoord_tag>& p, bool closed = false)
    {
        zitem* list = nullptr;
        const size_t n = closed ? p.size() : p.size() - 1;
        for (size_t i = 0; i < n; ++i)
            itemlist_append(&list, line_item(p[i].x, p[i].y, p[(i + 1) % p.size()].x, p[(i + 1) % p.size()].y));
        return list;
    }
    static std::vector<zcoord_tag> vertices(const zitem* list)
    {
        std::vector<zcoord_tag> v;
        for (const zitem* it = list; it; it = it->link)
            v.push_back(item_start_point_val(it));
        return v;
    }

    zloop* loops_ = nullptr;
    zloop* holes_ = nullptr;
    zcontour* sides_ = nullptr;
};

TEST_F(FacemeshSidesTest, ShortOrEnclosedSideChainsAddNothing)
{
    outline_ = rect(0, 0, 40, 30);
    // 0.9 long: nothing.
    side_chain(polyline_of({{10, 0}, {10, 0.9f}}));
    loops_ = facemesh_fold_sides(design_, face_, &outline_, &sides_);
    EXPECT_FALSE(loops_);
    EXPECT_FALSE(sides_);
    foldlist_free(&design_->folds);
    // A chain whose pocket lies wholly inside the outline: nothing.
    side_chain(polyline_of({{10, 25}, {12, 25}}));
    loops_ = facemesh_fold_sides(design_, face_, &outline_, &sides_);
    EXPECT_FALSE(loops_);
}

TEST_F(FacemeshSidesTest, ClosedSideChainIsALoop)
{
    outline_ = rect(0, 0, 40, 30);
    side_chain(rect(10, 10, 5, 5));
    loops_ = facemesh_fold_sides(design_, face_, &outline_, &sides_);
    ASSERT_TRUE(loops_);
    EXPECT_FALSE(loops_->next);
    EXPECT_NEAR(std::fabs(path_signed_area(loops_->items)), 25.0, 1e-3);
}

TEST_F(FacemeshSidesTest, CutHoleGetsABandOnlyWithEdgeCrush)
{
    outline_ = rect(0, 0, 40, 30);
    for (const int crush : {0, 1}) {
        looplist_free(&holes_);
        itemlist_free(&walls_);
        design_->edge_crush = static_cast<uint8_t>(crush);
        hole(rect(10, 10, 6, 4));
        zcontour* w = walls();
        if (!crush) {
            EXPECT_FALSE(w);
            EXPECT_FALSE(loops_);
            continue;
        }
        ASSERT_TRUE(w);
        EXPECT_EQ(w->kind, 5);
        EXPECT_FALSE(w->next);
        // A ring round the hole on the face's side: its extent is wider than
        // the hole's and it encloses the band's area, not the hole's.
        EXPECT_LT(w->box.xmin, 10.0f - 0.01f);
        EXPECT_GT(w->box.xmax, 16.0f + 0.01f);
        EXPECT_GT(path_signed_area(w->items), 0.0);
        EXPECT_LT(path_signed_area(w->items), 24.0);
        EXPECT_TRUE(loops_);
        contourlist_free(&w);
    }
}

TEST_F(FacemeshSidesTest, CornerGapOfThreeHundredthsGetsASpike)
{
    // A crease hole whose last side stops short of the start: 0.03 apart the
    // gap line carries a 0.021 spike, 0.035 apart it stays straight.
    for (const float gap : {0.03f, 0.035f}) {
        looplist_free(&holes_);
        itemlist_free(&walls_);
        zitem* h = nullptr;
        itemlist_append(&h, line_item(10, 10, 10, 20, 2));
        itemlist_append(&h, line_item(10, 20, 20, 20, 3));
        itemlist_append(&h, line_item(20, 20, 20, 10, 2));
        itemlist_append(&h, line_item(20, 10, 10 + gap, 10, 3));
        hole(h);
        zcontour* w = walls();
        const zcontour* corner = nullptr;
        for (const zcontour* c = w; c; c = c->next)
            if (c->kind == 0)
                corner = c;
        ASSERT_TRUE(corner) << gap;
        // The spike tip lies 0.021 off the gap line (y = 10).
        float off = 0.0f;
        for (const zcoord_tag& p : vertices(corner->items))
            if (p.x > 10 - 1e-3f && p.x < 10 + gap + 1e-3f && std::fabs(p.y - 10) < 0.1f)
                off = std::max(off, std::fabs(p.y - 10));
        if (gap < 0.035f)
            EXPECT_NEAR(off, 0.021f, 1e-3f);
        else
            EXPECT_LT(off, 1e-3f);
        contourlist_free(&w);
    }
}

TEST_F(FacemeshSidesTest, NotchedJointsOfTheSideContour)
{
    zcontour* c = contour_new();
    c->items = polyline_of({{0, 0}, {10, 0}, {10, 5}, {0, 5}}, true);
    c->items->type = 14;
    c->items->link->type = 1;
    contour_notch_cut_joints(c);
    int n102 = 0;
    for (const zitem* it = c->items; it; it = it->link)
        n102 += it->type == 102;
    EXPECT_EQ(n102, 1);
    EXPECT_EQ(itemlist_count(c->items), 5);
    contourlist_free(&c);
}

TEST_F(FacemeshSidesTest, SmallCornerTriangleIsCutOutOfTheContour)
{
    design_->caliper = 2.0f;
    zcontour* b = contour_new();
    b->items = rect(0, 0, 2, 2);
    itemlist_extent(b->items, &b->box);
    zcontour* r = contour_new();
    r->items = polyline_of({{0, 0}, {0.5f, 0}, {0, 0.5f}}, true);
    itemlist_extent(r->items, &r->box);
    sides_ = r;
    facemesh_side_offsets(design_, b, &sides_);
    EXPECT_NEAR(path_signed_area(b->items), 4.0 - 0.125, 1e-3);
    contourlist_free(&b);
}

TEST_F(FacemeshSidesTest, ShortEndsAndTinyItemsDrop)
{
    zitem* l = polyline_of({{0, 0}, {0.01f, 0}, {5, 0}, {5.015f, 0}});
    chain_drop_short_ends(&l);
    EXPECT_EQ(itemlist_count(l), 1);
    itemlist_free(&l);
    zitem* g = polyline_of({{0, 0}, {5, 0}, {5, 5}});
    itemlist_append(&g, line_item(5.5f, 5, 0.004f, 0.0f));
    chain_drop_tiny_close_gaps(&g, 3.0f);
    EXPECT_NEAR(item_end_point_val(g->link).x, 5.5f, 1e-4f);
    itemlist_free(&g);
}

}  // namespace

namespace {

double abs_area(const zitem* items)
{
    return std::fabs(path_signed_area(items));
}

}  // namespace

TEST_F(FacemeshSidesTest, OpenSideChainClosedAgainstTheOutline)
{
    // Solid board of caliper 1: a plain crease band 1.5 wide. The outline
    // lies above the fold line y = 0; S = (10, 0), E = (30, 0), L = 20, so
    // g = 20 and the pocket below the fold line is the hexagon (30, 0),
    // (44, -6), (44, -20), (-4, -20), (-4, -6), (10, 0) of area 876.
    design_->caliper = 1.0f;
    // The same whichever way the outline runs.
    for (bool clockwise : {false, true}) {
        outline_ = rect(0, 0, 40, 30);
        if (clockwise)
            chain_reverse(&outline_);

        // A chain above the fold line, 3 deep (inside the face): the fold line
        // from S to E runs inside the side loop, which is the pocket and the
        // chain's room: 876 + 20 * 3. No band, no side contour.
        side_chain(polyline_of({{10, 0}, {10, 3}, {30, 3}, {30, 0}}));
        loops_ = facemesh_fold_sides(design_, face_, &outline_, &sides_);
        ASSERT_TRUE(loops_);
        EXPECT_FALSE(loops_->next);
        EXPECT_NEAR(abs_area(loops_->items), 936.0, 0.05);
        EXPECT_FALSE(sides_);
        looplist_free(&loops_);
        foldlist_free(&design_->folds);

        // A chain below the fold line, 3 deep: the side loop is the pocket less
        // the chain's room (876 - 60) and leaves the fold line outside, so the
        // band loop 20 x 1.5 along the fold line comes first. The region of band
        // edge, pocket and the lines joining them (876 + 30) less the side
        // loop's region leaves the chain's room and the band: 60 + 30, in side
        // contours of role 0, whichever way the side loop runs.
        side_chain(polyline_of({{10, 0}, {10, -3}, {30, -3}, {30, 0}}));
        loops_ = facemesh_fold_sides(design_, face_, &outline_, &sides_);
        ASSERT_TRUE(loops_);
        ASSERT_TRUE(loops_->next);
        EXPECT_FALSE(loops_->next->next);
        EXPECT_NEAR(abs_area(loops_->items), 30.0, 0.05);
        zsize_tag band;
        itemlist_extent(loops_->items, &band);
        EXPECT_NEAR(band.xmin, 10.0f, 1e-3f);
        EXPECT_NEAR(band.xmax, 30.0f, 1e-3f);
        EXPECT_NEAR(band.ymax - band.ymin, 1.5f, 1e-3f);
        EXPECT_NEAR(abs_area(loops_->next->items), 816.0, 0.05);
        double room = 0.0;
        for (const zcontour* c = sides_; c; c = c->next) {
            EXPECT_EQ(c->kind, 0);
            room += abs_area(c->items);
        }
        ASSERT_TRUE(sides_);
        EXPECT_NEAR(room, 90.0, 0.05);
        looplist_free(&loops_);
        contourlist_free(&sides_);
        foldlist_free(&design_->folds);
        itemlist_free(&outline_);
    }
}

TEST_F(FacemeshSidesTest, SideContourCutByACrossingMeshContour)
{
    // Side contour 10 x 4 (40), mesh contour 10 x 6 from x = 5 crossing it:
    // the side contour keeps 0..5 by 0..4 (20), its items of type 14, in
    // one chain; either way round it runs.
    for (bool clockwise : {false, true}) {
        zcontour* b = contour_new();
        b->items = rect(5, -1, 10, 6);
        itemlist_extent(b->items, &b->box);
        zcontour* r = contour_new();
        r->items = rect(0, 0, 10, 4);
        if (clockwise)
            chain_reverse(&r->items);
        itemlist_extent(r->items, &r->box);
        sides_ = r;
        facemesh_side_offsets(design_, b, &sides_);
        ASSERT_EQ(sides_, r) << clockwise;
        EXPECT_NEAR(abs_area(r->items), 20.0, 1e-3) << clockwise;
        for (const zitem* it = r->items; it; it = it->link)
            EXPECT_EQ(it->type, 14);
        EXPECT_NEAR(r->box.xmax, 5.0f, 1e-3f) << clockwise;
        EXPECT_NEAR(abs_area(b->items), 60.0, 1e-3);
        contourlist_free(&b);
        contourlist_free(&sides_);
    }
}
