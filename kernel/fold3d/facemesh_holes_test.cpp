// Tests of the hole steps of a face mesh: the outline split for the bridge
// of each group of holes, type-80 chains merged into a near hole or kept as
// loops, hole items split at the vertices of faces meshed before, and the
// notch of a side loop that touches the outline in one point.

#include "kernel/fold3d/facemesh_holes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

class FacemeshHolesTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        design_ = folddesign_new();
        design_->caliper = 2.0f;
    }
    void TearDown() override
    {
        looplist_free(&holes_);
        itemlist_free(&outline_);
        facelist_free(&design_->faces);
        folddesign_free(&design_);
        Fold3dTest::TearDown();
    }
    zloop* add_loop(zitem* items)
    {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = items;
        looplist_append(l, &holes_);
        return l;
    }
    static bool has_start(const zitem* list, float x, float y)
    {
        for (const zitem* it = list; it; it = it->link) {
            const zcoord_tag s = item_start_point_val(it);
            if (std::fabs(s.x - x) < 1e-3f && std::fabs(s.y - y) < 1e-3f)
                return true;
        }
        return false;
    }

    zfolddesign* design_ = nullptr;
    zloop* holes_ = nullptr;
    zitem* outline_ = nullptr;
};

}  // namespace

TEST_F(FacemeshHolesTest, OnlyTheLeftHoleOfAGroupSplitsTheOutline)
{
    // Height 200: the outline item split must reach 25 above and below.
    outline_ = rect(0, 0, 100, 200);
    add_loop(rect(60, 60, 10, 10));
    add_loop(rect(20, 62, 10, 10));   // same height, further left: it is bridged
    add_loop(rect(40, 140, 5, 5));    // a height of its own
    facemesh_loops_split_outline(holes_, outline_);
    EXPECT_EQ(itemlist_count(outline_), 6);
    EXPECT_TRUE(has_start(outline_, 0, 72));
    EXPECT_TRUE(has_start(outline_, 0, 145));
    EXPECT_FALSE(has_start(outline_, 0, 70));
}

TEST_F(FacemeshHolesTest, Type80ChainsJoinANearHoleOrStayLoops)
{
    struct Case {
        const char* what;
        float gap;      // from the chain to the hole
        int loops;      // afterwards
    };
    // Caliper 2: the tolerance is 2 × 0.08 + 0.02 = 0.18.
    const Case cases[] = {{"0.1 away: merged", 0.1f, 1}, {"0.3 away: a loop of its own", 0.3f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        add_loop(rect(0, 0, 10, 10));
        // A closed type-80 pocket below the hole's bottom edge.
        const float y = -c.gap;
        add_loop(rect(3, y - 2, 4, 2, 80));
        facemesh_holes_prepare(design_, &holes_);
        ASSERT_EQ(looplist_count(holes_), c.loops);
        if (c.loops == 2) {
            for (const zitem* it = holes_->next->items; it; it = it->link)
                EXPECT_EQ(it->type, 1);
            EXPECT_NEAR(itemlist_length(holes_->items), 40.0, 1e-4);
        } else {
            // The hole now runs round the chain's pocket too.
            EXPECT_GT(itemlist_length(holes_->items), 40.0);
            EXPECT_TRUE(has_start(holes_->items, 3, y - 2) || has_start(holes_->items, 7, y - 2));
            for (const zitem* it = holes_->items; it; it = it->link)
                EXPECT_EQ(it->type, 0);
        }
        looplist_free(&holes_);
    }
}

TEST_F(FacemeshHolesTest, HoleItemsSplitAtVerticesOfEarlierFaces)
{
    zface* before = face_new();
    zface* face = face_new();
    zface* after = face_new();
    design_->faces = before;
    before->next = face;
    face->next = after;
    before->outline = rect(0, -5, 20, 5);
    after->outline = rect(0, -5, 20, 5);
    // 25 flat vertices on the shared line y = 0, two of them within 0.005
    // of the item's ends.
    before->mesh = facemesh_new();
    std::vector<zcoord_tag> pts{{0.004f, 0}, {9.998f, 0}};
    for (int k = 1; k <= 23; ++k)
        pts.push_back({0.4f * k, 0});
    before->mesh->nflat = static_cast<int32_t>(pts.size());
    before->mesh->points = static_cast<zcoord_tag*>(std::malloc(sizeof(zcoord_tag) * pts.size()));
    std::copy(pts.begin(), pts.end(), before->mesh->points);
    after->mesh = facemesh_new();
    after->mesh->nflat = 1;
    after->mesh->points = static_cast<zcoord_tag*>(std::malloc(sizeof(zcoord_tag)));
    after->mesh->points[0] = {5.1f, 0};
    zitem* hole = nullptr;
    itemlist_append(&hole, line_item(0, 0, 10, 0, 102));
    itemlist_append(&hole, line_item(10, 0, 10, 4));
    itemlist_append(&hole, line_item(10, 4, 0, 4));
    itemlist_append(&hole, line_item(0, 4, 0, 0));
    add_loop(hole);
    facemesh_holes_split_at_faces(design_, face, holes_);
    // At most 20 points of one item: 21 pieces; none at the ends, none at
    // the later face's vertex.
    EXPECT_EQ(itemlist_count(holes_->items), 21 + 3);
    EXPECT_TRUE(has_start(holes_->items, 0.4f, 0));
    EXPECT_FALSE(has_start(holes_->items, 0.004f, 0));
    EXPECT_FALSE(has_start(holes_->items, 5.1f, 0));
    float sum = 0;
    for (const zitem* it = holes_->items; it && it->type == 102; it = it->link)
        sum += item_length(it);
    EXPECT_NEAR(sum, 10.0f, 1e-4);
    itemlist_free(&before->outline);
    itemlist_free(&after->outline);
}

TEST_F(FacemeshHolesTest, SideLoopTouchingTheOutlineInOnePointGetsAStretch)
{
    design_->caliper = 0.5f;
    outline_ = rect(0, 0, 20, 10);
    zitemtree* tree = loop_tree_build(outline_);
    // A triangle inside the outline whose apex touches the bottom edge.
    zitem* tri = nullptr;
    itemlist_append(&tri, line_item(10, 0, 14, 5));
    itemlist_append(&tri, line_item(14, 5, 6, 5));
    itemlist_append(&tri, line_item(6, 5, 10, 0));
    zloop* l = add_loop(tri);
    EXPECT_FALSE(loop_notch_at_outline(design_, tree, l));
    ASSERT_EQ(itemlist_count(l->items), 4);
    bool stretch = false;
    for (const zitem* it = l->items; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        if (std::fabs(s.y) < 1e-5f && std::fabs(e.y) < 1e-5f) {
            EXPECT_NEAR(item_length(it), 0.03f, 1e-5);
            stretch = true;
        }
    }
    EXPECT_TRUE(stretch);
    // A loop with no vertex inside is left out; one crossing out is kept.
    zloop* outside = add_loop(rect(30, 0, 2, 2));
    EXPECT_TRUE(loop_notch_at_outline(design_, tree, outside));
    zloop* across = add_loop(rect(18, 4, 4, 2));
    EXPECT_FALSE(loop_notch_at_outline(design_, tree, across));
    itemtree_free_nodes(&tree);
}

TEST_F(FacemeshHolesTest, GroupsPastThreeHundredGetNoOutlineSplit)
{
    // 301 holes at heights of their own, each with an outline item of its
    // own just left of it (every one long enough to be split).
    const int n = facemesh_hole_groups_max + 1;
    for (int k = 0; k < n; ++k) {
        const float y = 10.0f * static_cast<float>(k);
        itemlist_append(&outline_, line_item(10.0f * k - 1, y + 60, 10.0f * k - 1, y - 60));
        add_loop(rect(10.0f * k, y - 1, 2, 2));
    }
    facemesh_loops_split_outline(holes_, outline_);
    EXPECT_EQ(itemlist_count(outline_), n + facemesh_hole_groups_max);
    EXPECT_TRUE(has_start(outline_, 10.0f * (n - 2) - 1, 10.0f * (n - 2) + 1));
    EXPECT_FALSE(has_start(outline_, 10.0f * (n - 1) - 1, 10.0f * (n - 1) + 1));
}

TEST_F(FacemeshHolesTest, SideLoopsSideContoursAndHolesMakeTheOutlineRegion)
{
    // Outline 20 x 10 (200). The side loop 16..24 by 2..8 has two vertices
    // inside and two outside: it is subtracted (200 - 4 * 6 = 176). The side
    // contour 0..20 by 9..15 is added (176 + 20 * 5 = 276). The hole 4..6
    // by 4..6 is joined in (276 - 4 = 272). Either way round the outline is
    // given, the region is the same.
    for (bool clockwise : {false, true}) {
        outline_ = rect(0, 0, 20, 10);
        if (clockwise)
            chain_reverse(&outline_);
        zloop* sides = nullptr;
        loop_new(&sides)->items = rect(16, 2, 8, 6);
        zcontour* contours = contour_new();
        contours->items = rect(0, 9, 20, 6);
        add_loop(rect(4, 4, 2, 2));
        facemesh_loops_into_outline(design_, &holes_, sides, contours, &outline_);
        EXPECT_EQ(holes_, nullptr);
        ASSERT_NE(outline_, nullptr);
        EXPECT_NEAR(std::fabs(path_signed_area(outline_)), 272.0, 0.05) << clockwise;
        zsize_tag box;
        itemlist_extent(outline_, &box);
        EXPECT_NEAR(box.ymax, 15.0f, 1e-3f) << clockwise;
        EXPECT_NEAR(box.xmax, 20.0f, 1e-3f) << clockwise;
        looplist_free(&sides);
        contourlist_free(&contours);
        itemlist_free(&outline_);
    }
}
