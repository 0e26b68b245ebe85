// Tests of point location and interior points: points on items, arcs and
// vertices, inside and outside squares, holes of either sense, outlines with
// gaps, empty trees, nesting of loops, rightmost points and rays, and the
// interior-point searches.

#include "kernel/contour/locate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"

using namespace contour_test;

namespace {

constexpr float pi = 3.1415927f;

// Both senses start at (x0, y0). Counter-clockwise runs right first and gives an inside point a
// positive turning angle, clockwise runs up first and gives a negative one.
zitem* square(float x0, float y0, float x1, float y1, bool ccw = true)
{
    if (ccw) return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
    return polyline({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, true);
}

// A tree owning the items of the chains, numbered in the order given.
zitemtree* tree_of(std::initializer_list<zitem*> chains)
{
    zitem* all = nullptr;
    for (zitem* c : chains) itemlist_concat(c, &all);
    return tree_over(all);
}

// Locates at the fixed tolerance 0.005 of itemtree_locate_point. The locals receive the angle and
// the flag, so a test passes pointers only for the results it checks.
int16_t locate(float x, float y, zitemtree* tree, float* angle = nullptr, uint8_t* bridged = nullptr)
{
    float a = 0.0f;
    uint8_t b = 0;
    const zcoord_tag p{x, y};
    const int16_t code = itemtree_locate_point(&p, tree, &a, &b);
    if (angle != nullptr) *angle = a;
    if (bridged != nullptr) *bridged = b;
    return code;
}

}  // namespace

TEST(Locate, SquareInsideOutsideAndOnItsEdgesAndVertices)
{
    tree_holder h{tree_of({square(0, 0, 10, 10)})};
    // The near cases bracket the tolerance 0.005 about the edge x = 10: 10.004 is 0.004 off and
    // counts as on, while 10.006 and 9.994 are 0.006 off and take their own side. The last case
    // lies within tolerance of the corner (0, 10).
    struct {
        float x, y;
        int16_t code;
    } cases[] = {
        {5, 5, LOCATE_INSIDE},      {15, 5, LOCATE_OUTSIDE},   {-3, 12, LOCATE_OUTSIDE},
        {10, 5, LOCATE_ON},         {10.004f, 5, LOCATE_ON},   {10.006f, 5, LOCATE_OUTSIDE},
        {9.994f, 5, LOCATE_INSIDE}, {10, 10, LOCATE_ON},       {0, 0, LOCATE_ON},
        {5, -0.004f, LOCATE_ON},    {0.003f, 9.998f, LOCATE_ON},
    };
    for (const auto& c : cases) EXPECT_EQ(locate(c.x, c.y, h.tree), c.code) << c.x << "," << c.y;
    float angle = 0.0f;
    uint8_t bridged = 1;
    locate(5, 5, h.tree, &angle, &bridged);
    // From the centre each of the four edges spans a quarter turn, together 2 pi. From (15, 5) the
    // spans of opposite sign cancel to 0.
    EXPECT_NEAR(angle, 2 * pi, 1e-3);
    EXPECT_EQ(bridged, 0);
    locate(15, 5, h.tree, &angle, &bridged);
    EXPECT_NEAR(angle, 0.0f, 1e-3);
}

TEST(Locate, ArcOutlineAndClockwiseOutline)
{
    // A circle of radius 5 about the origin as two half arcs.
    tree_holder h{tree_of({chain({arc(0, 0, 5, 0, pi), arc(0, 0, 5, pi, pi)})})};
    EXPECT_EQ(locate(0, 0, h.tree), LOCATE_INSIDE);
    // 0.004 inside the circle is within tolerance; 4.99 below is 0.01 inside and is not.
    EXPECT_EQ(locate(0, 4.996f, h.tree), LOCATE_ON);
    // 3.5355 * 1.4142 is 5.000, a point on the second arc away from its ends; (3.6, 3.6) below is
    // at distance 5.09.
    EXPECT_EQ(locate(-3.5355f, -3.5355f, h.tree), LOCATE_ON);
    EXPECT_EQ(locate(0, 4.99f, h.tree), LOCATE_INSIDE);
    EXPECT_EQ(locate(3.6f, 3.6f, h.tree), LOCATE_OUTSIDE);
    tree_holder cw{tree_of({square(0, 0, 10, 10, false)})};
    float angle = 0.0f;
    // The full turn is now negative, and the code must still be inside: the sense of a single
    // outline does not matter.
    EXPECT_EQ(locate(5, 5, cw.tree, &angle), LOCATE_INSIDE);
    EXPECT_NEAR(angle, -2 * pi, 1e-3);
}

TEST(Locate, HolesCountBySenseAndSeparateLoopsSetTheBridgedFlag)
{
    // From (5, 5) the outer square turns +2 pi and the inner one -2 pi, sum 0, so the hole is
    // outside. From (1, 1) the inner square adds 0 and the outer turn remains.
    tree_holder opposite{tree_of({square(0, 0, 10, 10), square(3, 3, 7, 7, false)})};
    uint8_t bridged = 0;
    EXPECT_EQ(locate(5, 5, opposite.tree, nullptr, &bridged), LOCATE_OUTSIDE);
    EXPECT_EQ(bridged, 1);
    EXPECT_EQ(locate(1, 1, opposite.tree), LOCATE_INSIDE);
    EXPECT_EQ(locate(7, 5, opposite.tree), LOCATE_ON);
    // With equal senses the turns add up to 4 pi and the point is inside, so crossings are not
    // counted as even or odd.
    tree_holder same{tree_of({square(0, 0, 10, 10), square(3, 3, 7, 7)})};
    float angle = 0.0f;
    EXPECT_EQ(locate(5, 5, same.tree, &angle), LOCATE_INSIDE);
    EXPECT_NEAR(angle, 4 * pi, 1e-3);
}

TEST(Locate, OutlineWithAGapStillLocatesAndIsBridged)
{
    // The second line starts at (10, 0.5), not at (10, 0). Seen from (5, 5) the missing piece
    // spans about 3 degrees, from -45 to -42, so the items alone fall short of a full turn.
    zitem* c = chain({line(0, 0, 10, 0), line(10, 0.5f, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0)});
    tree_holder h{tree_of({c})};
    uint8_t bridged = 0;
    EXPECT_EQ(locate(5, 5, h.tree, nullptr, &bridged), LOCATE_INSIDE);
    EXPECT_EQ(bridged, 1);
    EXPECT_EQ(locate(20, 5, h.tree, nullptr, &bridged), LOCATE_OUTSIDE);
    EXPECT_EQ(bridged, 1);
}

// A prepared outline gives the plain location's code, angle and flag, for
// whole outlines, outlines in separate runs and outlines with a gap.
TEST(Locate, PreparedOutlineAgreesWithThePlainLocation)
{
    tree_holder whole{tree_of({square(0, 0, 10, 10)})};
    tree_holder holed{tree_of({square(0, 0, 10, 10), square(3, 3, 7, 7, false)})};
    tree_holder gap{tree_of({chain({line(0, 0, 10, 0), line(10, 0.5f, 10, 10), line(10, 10, 0, 10),
                                    line(0, 10, 0, 0)})})};
    for (zitemtree* tree : {whole.tree, holed.tree, gap.tree}) {
        zlocateprep prep;
        itemtree_locate_prepare(tree, &prep);
        // Steps of 0.5 are exact in float, so the 25 by 25 grid lands exactly on edges and
        // vertices, in the hole, and on both ends of the gap, as well as off the outline.
        for (float y = -1.0f; y <= 11.0f; y += 0.5f)
            for (float x = -1.0f; x <= 11.0f; x += 0.5f) {
                float a1 = 0.0f, a2 = 0.0f;
                uint8_t b1 = 0, b2 = 0;
                const zcoord_tag p{x, y};
                const int16_t plain = itemtree_locate_point_ex(&p, tree, 0.005f, &a1, &b1);
                EXPECT_EQ(itemtree_locate_point_prepared(&p, &prep, 0.005f, &a2, &b2), plain) << x << "," << y;
                // The angle is compared only off the outline; the code and the flag must agree at
                // every grid point.
                if (plain != LOCATE_ON) { EXPECT_NEAR(a2, a1, 1e-4) << x << "," << y; }
                EXPECT_EQ(b2, b1) << x << "," << y;
            }
        locate_prep_release(&prep);
    }
    zitemtree* empty = section_node_new("");
    zlocateprep prep;
    // Preparing a tree without items must work too, and leave a record that locates as
    // LOCATE_NO_ITEMS and can be released.
    itemtree_locate_prepare(empty, &prep);
    float angle = 0.0f;
    uint8_t bridged = 0;
    const zcoord_tag p{1, 1};
    EXPECT_EQ(itemtree_locate_point_prepared(&p, &prep, 0.005f, &angle, &bridged), LOCATE_NO_ITEMS);
    locate_prep_release(&prep);
    itemtree_free(&empty);
}

TEST(Locate, EmptyAndNullTreesGiveNoItems)
{
    zitemtree* empty = section_node_new("");
    EXPECT_EQ(locate(1, 1, empty), LOCATE_NO_ITEMS);
    EXPECT_EQ(locate(1, 1, nullptr), LOCATE_NO_ITEMS);
    itemtree_free(&empty);
}

TEST(Locate, ChainAgainstTreeTakesTheFirstDeterminatePoint)
{
    tree_holder h{tree_of({square(0, 0, 10, 10)})};
    list_holder inside(polyline({{2, 2}, {4, 4}}, false));
    // The starts (0, 0), the midpoint (5, 0) and the end (10, 0) are all on the bottom edge, so no
    // point decides and the code stays 0.
    list_holder along(polyline({{0, 0}, {10, 0}}, false));
    // The start is on the right edge; the midpoint (11, 5) decides for outside.
    list_holder from_edge(polyline({{10, 5}, {12, 5}}, false));
    // Both item starts and the first midpoint (5, 0) are on the outline; the second midpoint (7.5,
    // 2.5) is the first to decide.
    list_holder edge_then_in(polyline({{0, 0}, {10, 0}, {5, 5}}, false));
    EXPECT_EQ(chain_locate_against_tree(inside.items, h.tree), LOCATE_INSIDE);
    EXPECT_EQ(chain_locate_against_tree(along.items, h.tree), LOCATE_ON);
    EXPECT_EQ(chain_locate_against_tree(from_edge.items, h.tree), LOCATE_OUTSIDE);
    EXPECT_EQ(chain_locate_against_tree(edge_then_in.items, h.tree), LOCATE_INSIDE);
    // An empty chain gives the same code as a chain lying wholly on the outline, so callers cannot
    // tell the two apart by it.
    EXPECT_EQ(chain_locate_against_tree(nullptr, h.tree), LOCATE_ON);
}

TEST(Locate, LoopInsideLoop)
{
    // Fills both the items and the tree, since each loop serves below as A, whose points are
    // tried, and as B, whose tree is the outline.
    auto make = [](zitem* items) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = items;
        chain_to_temp_tree(items, &l->tree);
        return l;
    };
    zloop* big = make(square(0, 0, 10, 10));
    zloop* small = make(square(2, 2, 4, 4));
    // Its left edge lies on the left edge of the big square. The start (0, 2) is on the outline
    // and decides nothing; the next start (5, 2) is inside.
    zloop* sharing = make(square(0, 2, 5, 8));
    zloop* apart = make(square(20, 0, 30, 10));
    EXPECT_TRUE(loop_inside_loop(small, big));
    EXPECT_FALSE(loop_inside_loop(big, small));
    EXPECT_TRUE(loop_inside_loop(sharing, big));
    EXPECT_FALSE(loop_inside_loop(apart, big));

    // The same answers with the outline prepared once and kept from test to
    // test: one prepared record serves the pairs of every B in turn, taking a
    // new B when it changes, and a frame of two separate squares (located run
    // by run) among them.
    zitem* frame_items = square(-5, -5, 40, 15);
    itemlist_concat(square(-2, -2, 35, 12), &frame_items);
    zloop* frame = make(frame_items);
    const std::vector<zloop*> loops{big, small, sharing, apart, frame};
    // The braces give the null tree that marks a record holding no outline yet; the first test
    // then prepares it.
    zlocateprep prep{};
    // B changes only in the outermost loop, so the second pass asks everything again of a record
    // already prepared for the same B. Loops tested against themselves are among the pairs.
    for (size_t j = 0; j < loops.size(); ++j)
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < loops.size(); ++i)
                EXPECT_EQ(loop_inside_loop_prepared(loops[i], loops[j], &prep), loop_inside_loop(loops[i], loops[j]))
                    << "pass " << pass << " a " << i << " b " << j;
    // Released while the loops still exist, because the record refers to the tree of the last B.
    locate_prep_release(&prep);
    zlocateprep frame_prep{};
    itemtree_locate_prepare(frame->tree, &frame_prep);
    EXPECT_TRUE(frame_prep.broken);
    EXPECT_EQ(frame_prep.count, 8);
    locate_prep_release(&frame_prep);
    for (zloop* l : {big, small, sharing, apart, frame}) loop_free(&l);
}

TEST(Locate, RightmostPointOfArcsAndBeziers)
{
    zcoord_tag p{};
    zitem* item = nullptr;
    float t = -1.0f;
    // The arc runs from -pi/2 through angle 0 to pi/2, so its rightmost point (5, 0) is neither
    // end but the middle, at parameter 0.5.
    tree_holder a{tree_of({chain({arc(0, 0, 5, -pi / 2, pi)})})};
    itemtree_rightmost_point(a.tree, &p, &item, &t);
    ASSERT_NE(item, nullptr);
    EXPECT_NEAR(p.x, 5.0f, 1e-4);
    EXPECT_NEAR(p.y, 0.0f, 1e-4);
    EXPECT_NEAR(t, 0.5f, 1e-4);
    // By symmetry x is greatest at t = 0.5: 3/8 * 4 + 3/8 * 4 = 3, short of the control points at
    // x = 4.
    tree_holder b{tree_of({chain({bezier({0, 0}, {4, 2}, {4, 4}, {0, 6})})})};
    itemtree_rightmost_point(b.tree, &p, &item, &t);
    EXPECT_NEAR(p.x, 3.0f, 1e-3);
    EXPECT_NEAR(t, 0.5f, 1e-3);
    tree_holder s{tree_of({square(0, 0, 10, 10), square(20, 0, 30, 10)})};
    itemtree_rightmost_point(s.tree, &p, &item, &t);
    // The whole right edge shares x = 30, so y, item and parameter are left unchecked.
    EXPECT_EQ(p.x, 30.0f);
    state_scope state;
    zitemtree* empty = section_node_new("");
    itemtree_rightmost_point(empty, &p, &item, &t);
    // The variable came in with the result of the calls above, so the null must have been written
    // by this call.
    EXPECT_EQ(item, nullptr);
    EXPECT_TRUE(msgcode_is("WILNON"));
    itemtree_free(&empty);
}

TEST(Locate, RightmostLoopAndRayToTheRight)
{
    zloop* list = nullptr;
    // The last two boxes overlap and end at 20 and 20.003, a tie within 0.005. The areas decide:
    // about 6 * 29 = 174 against 8 * 5 = 40.
    for (zitem* c : {square(0, 0, 10, 10), square(12, 0, 20, 5), square(14, 1, 20.003f, 30)}) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = c;
        chain_to_temp_tree(c, &l->tree);
        looplist_append(l, &list);
    }
    zloop* choice = nullptr;
    looplist_pick_rightmost(list, &choice);
    ASSERT_NE(choice, nullptr);
    EXPECT_FLOAT_EQ(choice->tree->extent.ymax, 30.0f);   // the larger of the two ending at 20
    looplist_free(&list);
}

TEST(Locate, RayFindsTheNearestCrossingToTheRight)
{
    tree_holder h{tree_of({square(0, 0, 10, 10), square(20, 0, 30, 10)})};
    bool found = false;
    zcoord_tag x{};
    zitem* item = nullptr;
    float t = 0.0f;
    const zcoord_tag p{5, 4};
    // The ray at y = 4 meets vertical edges at x = 10, 20 and 30; the nearest must win.
    itemtree_ray_right(h.tree, &p, &found, &x, &item, &t);
    ASSERT_TRUE(found);
    EXPECT_NEAR(x.x, 10.0f, 1e-4);
    EXPECT_NEAR(x.y, 4.0f, 1e-4);
    ASSERT_NE(item, nullptr);
    EXPECT_NEAR(t, 0.4f, 1e-4);   // the right edge runs upwards from (10, 0)
    // To the right of both squares, so the ray meets nothing; found is still true from the call
    // before and must be cleared.
    const zcoord_tag beyond{35, 4};
    itemtree_ray_right(h.tree, &beyond, &found, &x, &item, &t);
    EXPECT_FALSE(found);
}

TEST(Locate, InteriorPointOfSquaresAndOfSeveralStretches)
{
    tree_holder sq{tree_of({square(0, 0, 10, 10)})};
    zcoord_tag p{};
    itemtree_interior_point(sq.tree, &p);
    EXPECT_NEAR(p.x, 5.0f, 1e-4);
    EXPECT_NEAR(p.y, 5.0f, 1e-4);
    // The weighted search may settle elsewhere than the centre, so only the location of its point
    // is checked.
    itemtree_interior_point_ex(sq.tree, true, &p);
    EXPECT_EQ(locate(p.x, p.y, sq.tree), LOCATE_INSIDE);
    // A stray line below a square: the column meets it, then the square; the
    // midpoint below the square is outside, the next one inside is taken.
    tree_holder stray{tree_of({square(0, 4, 10, 10), polyline({{4, 0}, {6, 1}}, false)})};
    // At x = 5 the stray line is met at y = 0.5 and the square at 4 and 10. The midpoint 2.25 is
    // outside, and (4 + 10) / 2 = 7 is inside.
    itemtree_interior_point(stray.tree, &p);
    EXPECT_NEAR(p.x, 5.0f, 1e-3);
    EXPECT_NEAR(p.y, 7.0f, 1e-3);
    // Two squares one above the other: the lowest stretch inside.
    tree_holder two{tree_of({square(0, 0, 10, 2), square(0, 4, 10, 10)})};
    // The column meets y = 0, 2, 4 and 10. The stretch from 0 to 2 gives 1, although the one from
    // 4 to 10 is longer.
    itemtree_interior_point(two.tree, &p);
    EXPECT_NEAR(p.y, 1.0f, 1e-3);
}

TEST(Locate, ChainInteriorPointOfAThinStripAndOfAnL)
{
    // In a strip 0.03 high no point is more than 0.015 from both long edges, so the clearance of
    // 0.02 cannot be met and any point strictly inside is accepted.
    list_holder strip(square(0, 0, 10, 0.03f));
    zcoord_tag p{};
    chain_interior_point(strip.items, &p);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_LT(p.y, 0.03f);
    EXPECT_GT(p.x, 0.0f);
    EXPECT_LT(p.x, 10.0f);
    // An L whose box centre lies outside it.
    list_holder ell(polyline({{0, 0}, {10, 0}, {10, 1}, {1, 1}, {1, 10}, {0, 10}}, true));
    chain_interior_point(ell.items, &p);
    // The tree owns its items and the holder keeps the original chain, so the tree gets a copy.
    tree_holder h{tree_of({itemlist_copy(ell.items)})};
    EXPECT_EQ(locate(p.x, p.y, h.tree), LOCATE_INSIDE);
}
