// Crease bands of a face mesh: the joint band between straight-on bands of
// different fold types, profile quads with and without an edge fold, the
// edge-fold quad's board layer, bands cut by loops, edge records in order
// along the outline and quads merged along one fold line.

#include "kernel/fold3d/facemesh_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/facemesh_strips.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"

namespace {

class FacemeshBandsTest : public FaceContoursTest {
protected:
    // The role-2 contours of a face whose bottom edge is a fold of the type.
    zcontour* bottom_band(int type)
    {
        build(polygon({{0, 0, type}, {40, 0, 1}, {40, 30, 1}, {0, 30, 1}}));
        return result_;
    }
    static std::vector<int> roles(const zcontour* list)
    {
        std::vector<int> r;
        for (const zcontour* c = list; c; c = c->next)
            r.push_back(c->kind);
        return r;
    }
    // A tree over every start point of the contours.
    static zpointtree tree_of(const zcontour* list)
    {
        zpointtree t = point_boxtree_build(nullptr, 0, 4096);
        for (const zcontour* c = list; c; c = c->next)
            for (const zitem* it = c->items; it; it = it->link)
                pointtree_find_or_add(&t, item_start_point_val(it));
        return t;
    }
};

TEST_F(FacemeshBandsTest, BandSplitsIntoItsProfileQuads)
{
    // A plain crease: five quads, the first holding the fold item; an edge
    // fold (type 4) leaves out the quad between stations 1 and 2.
    struct {
        int type;
        std::vector<int> roles;
    } cases[] = {{2, {4, 3, 3, 3, 3}}, {4, {4, 3, 3, 3}}};
    for (const auto& c : cases) {
        contourlist_free(&result_);
        itemlist_free(&walls_);
        itemlist_free(&outline_);
        itemlist_free(&face_->outline);
        foldlist_free(&design_->folds);
        zcontour* all = bottom_band(c.type);
        zcontour* band = nullptr;
        for (zcontour* k = all; k; k = k->next)
            if (k->kind == 2 && !band)
                band = k;
        ASSERT_TRUE(band) << c.type;
        const double before = path_signed_area(band->items);
        zcontour* next = band->next;
        band->next = nullptr;
        band_split_into_profile_quads(design_, band);
        EXPECT_EQ(roles(band), c.roles) << c.type;
        double after = 0;
        for (zcontour* q = band; q; q = q->next) {
            EXPECT_EQ(itemlist_count(q->items), 4);
            after += path_signed_area(q->items);
        }
        if (c.type == 2)
            EXPECT_NEAR(after, before, 1e-3);
        else
            EXPECT_LT(after, before);
        zcontour* tail = band;
        while (tail->next)
            tail = tail->next;
        tail->next = next;
    }
}

TEST_F(FacemeshBandsTest, EdgeFoldQuadLiesOnTheFluteLayer)
{
    // With a flute, type 8 closes on the first layer and type 4 on the
    // second (indexes past the tree's count); without one the other way.
    struct {
        int type;
        int16_t flute;
        bool second;
    } cases[] = {{8, 1, false}, {4, 1, true}, {4, 0, false}, {8, 0, true}};
    for (const auto& c : cases) {
        contourlist_free(&result_);
        itemlist_free(&walls_);
        itemlist_free(&outline_);
        itemlist_free(&face_->outline);
        foldlist_free(&design_->folds);
        design_->has_flute = c.flute;
        design_->has_edge_folds = 1;
        zcontour* all = bottom_band(c.type);
        if (c.type == 8)
            design_->folds->preset = 0.5f;
        zpointtree t = tree_of(all);
        int32_t nq = 0;
        int32_t* q = facemesh_edge_fold_quads(design_, all, &t, &nq);
        ASSERT_EQ(nq, 1) << c.type << " flute " << c.flute;
        EXPECT_EQ(q[0] >= t.count, c.second) << c.type << " flute " << c.flute;
        for (int k = 0; k < 4; ++k)
            EXPECT_LT(q[k] % t.count, t.count);
        std::free(q);
        pointtree_free(&t);
    }
}

TEST_F(FacemeshBandsTest, JointBandBetweenDifferentFoldTypes)
{
    // Two twelve-item bands along the bottom edge meeting straight on: of
    // different types they get a joint band with a type-104 middle line and
    // the outline a 0.04 cut piece; of the same type nothing changes.
    for (const int second : {3, 2}) {
        contourlist_free(&result_);
        itemlist_free(&walls_);
        itemlist_free(&outline_);
        itemlist_free(&face_->outline);
        foldlist_free(&design_->folds);
        build(polygon({{0, 0, 2}, {20, 0, second}, {40, 0, 1}, {40, 30, 1}, {0, 30, 1}}));
        // Two neighbouring bands of twelve items are needed for the case.
        zcontour* a = nullptr;
        for (zcontour* c = result_; c && c->next; c = c->next)
            if (c->kind == 2 && c->next->kind == 2 && itemlist_count(c->items) == 12 &&
                itemlist_count(c->next->items) == 12)
                a = c;
        if (!a) {
            // The division joined the two stretches into one band.
            EXPECT_EQ(second, 2);
            continue;
        }
        const int bands = count_role(result_, 2);
        const int outline_items = itemlist_count(outline_);
        facemesh_join_contours(design_, face_, outline_, result_);
        if (second == 2) {
            EXPECT_EQ(count_role(result_, 2), bands);
            continue;
        }
        ASSERT_EQ(count_role(result_, 2), bands + 1);
        const zcontour* j = a->next;
        ASSERT_TRUE(j);
        EXPECT_EQ(j->items->type, 104);
        EXPECT_NEAR(item_length(j->items), 0.04f, 1e-3f);
        EXPECT_EQ(itemlist_count(outline_), outline_items + 1);
        bool piece = false;
        for (const zitem* it = outline_; it; it = it->link)
            piece = piece || (it->type == 1 && std::fabs(item_length(it) - 0.04f) < 1e-3f);
        EXPECT_TRUE(piece);
    }
}

TEST_F(FacemeshBandsTest, BandInsideALoopEndsEmptyAndIsDropped)
{
    zcontour* all = bottom_band(2);
    zloop* loop = nullptr;
    loop_new(&loop);
    loop->items = rect(-5, -5, 50, 10);
    const int before = contourlist_count(all);
    facemesh_curved_strips(design_, 1.0f, loop, &result_);
    // The five quads of the band lie inside the loop and go.
    EXPECT_EQ(count_role(result_, 2) + count_role(result_, 3) + count_role(result_, 4), 0);
    EXPECT_LT(contourlist_count(result_), before + 4);
    for (const zcontour* c = result_; c; c = c->next)
        EXPECT_TRUE(c->items);
    looplist_free(&loop);
}

TEST_F(FacemeshBandsTest, EdgeRecordsInOrderAlongTheOutline)
{
    // Folds on the right and bottom edges of a counter-clockwise outline:
    // the bottom one comes first, and a line drawn against the outline is
    // turned to run with it.
    outline_ = rect(0, 0, 40, 30);
    add_fold(40, 30, 40, 0);   // right edge, drawn downwards
    add_fold(0, 0, 40, 0);     // bottom edge
    int32_t n = 0;
    zedgerecord* r = facemesh_edge_records(design_, face_, outline_, outline_, &n);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(r[0].position, 20.0f, 1e-3f);
    EXPECT_NEAR(r[1].position, 55.0f, 1e-3f);
    EXPECT_NEAR(item_start_point_val(r[1].line).y, 0.0f, 1e-4f);
    EXPECT_EQ(r[0].moved, 0);
    edgerecords_free(&r, n);
    EXPECT_FALSE(r);
}

TEST_F(FacemeshBandsTest, QuadsAlongOneFoldLineMerge)
{
    // Two crease bands along one fold line split into quads: the fold quads
    // (role 4) of both bands are followed along the line and merged.
    build(polygon({{0, 0, 2}, {20, 0, 103}, {40, 0, 1}, {40, 30, 1}, {0, 30, 1}}));
    band_split_into_profile_quads(design_, result_);
    const int fold_quads = count_role(result_, 4);
    int32_t n = 0;
    zitem* line = line_item(0, 0, 40, 0, 2);
    zedgerecord rec{design_->folds, line, 0.0f, 0};
    facemesh_edge_contours(&rec, 1, &result_);
    (void)n;
    EXPECT_LE(count_role(result_, 4), fold_quads);
    for (const zcontour* c = result_; c; c = c->next)
        EXPECT_GT(path_signed_area(c->items), 0.0) << c->kind;
    itemlist_free(&line);
}

}  // namespace

TEST_F(FacemeshBandsTest, LoopCutsTheBandQuadsWhicheverWayItRuns)
{
    // The bottom band of a 40 x 30 face (five quads 40 long) less a loop
    // over x 10..30 reaching below the face: every quad keeps its parts
    // left and right of the loop, 20 of its 40 length, all of role 3.
    for (bool clockwise : {false, true}) {
        zcontour* all = bottom_band(2);
        double band = 0.0;
        for (const zcontour* c = all; c; c = c->next)
            if (c->kind == 2)
                band += std::fabs(path_signed_area(c->items));
        ASSERT_GT(band, 0.0);
        zloop* loop = nullptr;
        loop_new(&loop);
        loop->items = rect(10, -5, 20, 10);
        if (clockwise)
            chain_reverse(&loop->items);
        facemesh_curved_strips(design_, 1.0f, loop, &result_);
        double kept = 0.0;
        for (const zcontour* c = result_; c; c = c->next)
            if (c->kind >= 2 && c->kind <= 4) {
                kept += std::fabs(path_signed_area(c->items));
                zsize_tag box;
                itemlist_extent(c->items, &box);
                EXPECT_TRUE(box.xmax <= 10.001f || box.xmin >= 29.999f) << clockwise;
            }
        EXPECT_NEAR(kept, band / 2, 1e-3) << clockwise;
        // The loop's sides x = 10 and x = 30 gain a vertex where each band
        // edge along the fold line crosses them (y = 0 and the far edge).
        int at_fold = 0, beyond = 0;
        for (const zitem* it = loop->items; it; it = it->link) {
            const zcoord_tag p = item_start_point_val(it);
            if (std::fabs(p.x - 10) < 1e-3f || std::fabs(p.x - 30) < 1e-3f) {
                at_fold += std::fabs(p.y) < 1e-3f;
                beyond += p.y > 1e-3f && p.y < 5 - 1e-3f;
            }
        }
        EXPECT_EQ(at_fold, 2) << clockwise;
        EXPECT_GE(beyond, 2) << clockwise;
        looplist_free(&loop);
        contourlist_free(&result_);
        itemlist_free(&walls_);
        itemlist_free(&outline_);
        itemlist_free(&face_->outline);
        foldlist_free(&design_->folds);
    }
}

TEST_F(FacemeshBandsTest, NeighbourQuadsOfOneFoldItemJoin)
{
    // Two fold quads side by side along y = 0: the first's fold item ends
    // where the second's starts, and the item two after it starts (10, 1)
    // where the second's last item starts. They join into one contour: the
    // first from its far edge round, its fold item lengthened to (20, 0),
    // then the second's items after its fold item without its last one.
    auto quad = [](float x0, float x1) {
        zcontour* c = contour_new();
        c->kind = 4;
        c->items = line_item(x0, 0, x1, 0, 2);
        itemlist_append(&c->items, line_item(x1, 0, x1, 1, 14));
        itemlist_append(&c->items, line_item(x1, 1, x0, 1, 14));
        itemlist_append(&c->items, line_item(x0, 1, x0, 0, 14));
        itemlist_extent(c->items, &c->box);
        return c;
    };
    zcontour* plain = contour_new();
    plain->items = rect(0, 1, 20, 5);
    zcontour* list = plain;
    plain->next = quad(0, 10);
    plain->next->next = quad(10, 20);
    zitem* line = line_item(0, 0, 20, 0, 2);
    zedgerecord rec{nullptr, line, 0.0f, 0};
    facemesh_edge_contours(&rec, 1, &list);
    ASSERT_EQ(list, plain);
    ASSERT_TRUE(plain->next);
    zcontour* joined = plain->next;
    EXPECT_FALSE(joined->next);
    const std::vector<float> want = {10, 1, 0, 1, 0, 0, 20, 0, 20, 1};
    std::vector<float> got;
    for (const zitem* it = joined->items; it; it = it->link) {
        const zcoord_tag p = item_start_point_val(it);
        got.insert(got.end(), {p.x, p.y});
    }
    EXPECT_EQ(got, want);
    EXPECT_NEAR(path_signed_area(joined->items), 20.0, 1e-4);
    EXPECT_EQ(joined->kind, 4);
    itemlist_free(&line);
    contourlist_free(&list);
}

TEST_F(FacemeshBandsTest, EdgeFoldQuadTakesTheStripBesideTheFoldLine)
{
    // An edge fold (type 4) along y = 0 on solid board of caliper 0.5: the
    // board-edge stations lie at 0.05, 0.10, 0.15, 0.20 and 0.25, and the
    // band's far edge carries type 4 too. The quad an edge fold leaves out
    // and its edge-fold quad are both the strip between stations 1 and 2
    // counted from the fold line (0.05..0.10), the strip the band's
    // triangles leave out as well; the fold quad (role 4) holds the fold line.
    zcontour* all = bottom_band(4);
    zpointtree t = tree_of(all);
    int32_t nq = 0;
    int32_t* q = facemesh_edge_fold_quads(design_, all, &t, &nq);
    ASSERT_EQ(nq, 1);
    std::vector<float> ys;
    for (int k = 0; k < 4; ++k)
        ys.push_back(t.points[q[k] % t.count].y);
    std::sort(ys.begin(), ys.end());
    EXPECT_NEAR(ys[0], 0.05f, 1e-4f);
    EXPECT_NEAR(ys[1], 0.05f, 1e-4f);
    EXPECT_NEAR(ys[2], 0.10f, 1e-4f);
    EXPECT_NEAR(ys[3], 0.10f, 1e-4f);
    std::free(q);
    pointtree_free(&t);

    zcontour* band = nullptr;
    for (zcontour* k = all; k; k = k->next)
        if (k->kind == 2 && !band)
            band = k;
    ASSERT_TRUE(band);
    zcontour* next = band->next;
    band->next = nullptr;
    band_split_into_profile_quads(design_, band);
    std::vector<std::pair<float, float>> spans;
    std::vector<int> kinds;
    for (zcontour* c = band; c; c = c->next) {
        zsize_tag box;
        itemlist_extent(c->items, &box);
        spans.push_back({box.ymin, box.ymax});
        kinds.push_back(c->kind);
    }
    const std::vector<std::pair<float, float>> want = {{0, 0.05f}, {0.10f, 0.15f}, {0.15f, 0.20f}, {0.20f, 0.25f}};
    ASSERT_EQ(spans.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(spans[k].first, want[k].first, 1e-4f) << k;
        EXPECT_NEAR(spans[k].second, want[k].second, 1e-4f) << k;
    }
    EXPECT_EQ(kinds, (std::vector<int>{4, 3, 3, 3}));
    zcontour* tail = band;
    while (tail->next)
        tail = tail->next;
    tail->next = next;
}
