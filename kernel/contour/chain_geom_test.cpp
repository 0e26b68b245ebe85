// Tests of the chain geometry tests: retraced items, fractions at points,
// fold codes, the winding walk of point location (lines, arcs, beziers, the
// on-path stop and the bounded piece list), segment overlap, proximity and
// covering, crossing trees, the ordering keys and the crossing list.

#include "kernel/contour/chain_geom.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/path_state.h"
#include "kernel/geom/pcurve.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

using namespace contour_test;

namespace {

// The winding angle of a closed chain seen from p (copies are collected).
float winding(const zitem* chain, zcoord_tag p, bool* on, bool* bridged = nullptr)
{
    // The context is given this variable's address, and the walk adds to whatever it holds, so it
    // must start at zero for the returned angle to be the chain's own.
    float angle = 0.0f;
    zlocatectx ctx;
    locate_ctx_init(&ctx, &p, 0.005f, &angle);
    // Copies go in because the append rewrites an item's type and the walk frees what was
    // collected. The source chain stays intact, and the loop can go on reading its links.
    for (const zitem* it = chain; it != nullptr; it = it->link) locate_append(item_copy(it), &ctx);
    locate_winding_add(&ctx);
    // An empty head shows that the walk has let go of the copies, so there is nothing left to free
    // here.
    EXPECT_EQ(ctx.head, nullptr);
    EXPECT_LE(ctx.piece_count, locate_piece_max);
    *on = ctx.on != 0;
    if (bridged != nullptr) *bridged = ctx.bridged != 0;
    return angle;
}

}  // namespace

TEST(ChainGeom, RetracingItems)
{
    list_holder a(line(0, 0, 5, 0));
    list_holder back(line(7, 1, 0, 0));  // ends at A's start without starting at its end
    list_holder ahead(line(5, 0, 9, 0));
    EXPECT_TRUE(item_is_reverse(a.items, back.items));
    EXPECT_FALSE(item_is_reverse(a.items, ahead.items));
    // Radius 5, start angle 0, sweep 1: the way back starts at angle 1 with sweep -1 and ends at
    // angle 0, while the arc running on ends at angle 2.
    list_holder arc1(arc(0, 0, 5, 0, 1.0f));
    list_holder arc_back(arc(0, 0, 5, 1.0f, -1.0f));
    list_holder arc_on(arc(0, 0, 5, 1.0f, 1.0f));
    EXPECT_TRUE(item_is_reverse(arc1.items, arc_back.items));
    EXPECT_FALSE(item_is_reverse(arc1.items, arc_on.items));
    EXPECT_FALSE(item_is_reverse(a.items, arc_back.items));
    list_holder b1(bezier({0, 0}, {1, 2}, {3, 2}, {4, 0}));
    list_holder b2(bezier({4, 0}, {3, 2}, {1, 2}, {0, 0}));
    // This curve has the same end points as the one before and differs only in one control point,
    // (3,3) for (3,2). Matching ends are therefore not enough for a bezier to count as retraced.
    list_holder b3(bezier({4, 0}, {3, 3}, {1, 2}, {0, 0}));
    EXPECT_TRUE(item_is_reverse(b1.items, b2.items));
    EXPECT_FALSE(item_is_reverse(b1.items, b3.items));
}

TEST(ChainGeom, FoldCodes)
{
    for (int16_t code : {2, 3, 4, 5, 6, 8, 9, 15, 206, 223, 224, 251, 252, 253, 254, 255, 256})
        EXPECT_TRUE(ruletype_is_fold(code)) << code;
    // Many of these sit right beside accepted codes, so a range drawn one too wide is caught: 1
    // and 7 enclose 2 to 6, 205 and 207 enclose 206, 250 and 257 enclose 251 to 256.
    for (int16_t code : {0, 1, 7, 10, 14, 205, 207, 225, 250, 257, 30002})
        EXPECT_FALSE(ruletype_is_fold(code)) << code;
    list_holder crease(line(0, 0, 1, 0, 2, 2));
    list_holder user(line(0, 0, 1, 0, 45, 2));
    // Code 2 is a fold in itself, so the null document does not matter. Code 45 could only be
    // settled through a document and so counts as no fold.
    EXPECT_TRUE(ruletype_is_fold_item(nullptr, crease.items));
    EXPECT_FALSE(ruletype_is_fold_item(nullptr, user.items));
}

TEST(ChainGeom, FractionAtPoint)
{
    // Starts outside the range of fractions, so a call that left the result unwritten would fail
    // the first check.
    float f = -1.0f;
    list_holder l(line(0, 0, 10, 0));
    // The height of 3 drops out in the projection: the foot is (2.5, 0), and 2.5 / 10 gives 0.25.
    zcoord_tag p{2.5f, 3.0f};
    item_fraction_at_point(&p, l.items, 0.005f, &f);
    EXPECT_FLOAT_EQ(f, 0.25f);
    list_holder tiny(line(0, 0, 0.004f, 0));
    // The length 0.004 is under the 0.005 limit, so the result is set to 0 instead of being
    // divided by a tiny length. The 0.25 left from the line must be overwritten.
    item_fraction_at_point(&p, tiny.items, 0.005f, &f);
    EXPECT_EQ(f, 0.0f);
    list_holder quarter(arc(0, 0, 2, 0, 1.5707964f));
    // This point is at distance 2 from the centre and at an angle of 45 degrees, half of the
    // quarter sweep.
    p = {std::sqrt(2.0f), std::sqrt(2.0f)};
    item_fraction_at_point(&p, quarter.items, 0.005f, &f);
    EXPECT_NEAR(f, 0.5f, 1e-4f);
    list_holder bz(bezier({0, 0}, {0, 10}, {10, 10}, {10, 0}));
    // The curve is symmetric about x = 5 and tops out at y = 7.5 for t = 0.5, so that is the
    // nearest place to a point straight above it.
    p = {5.0f, 9.0f};
    item_fraction_at_point(&p, bz.items, 0.0001f, &f);
    EXPECT_NEAR(f, 0.5f, 1e-3f);
    zitem* con = nullptr;
    item_new(&con, TCONLINE);
    list_holder hold(con);
    item_as_conline(con)->mode = 1;
    item_as_conline(con)->point = {0, 0};
    item_as_conline(con)->vector = {3, 0};
    // Measured from (0,0) to (3,0) this point would give -2. The expected half shows that the
    // fraction runs along a different, far longer segment.
    p = {-6, 0};
    item_fraction_at_point(&p, con, 0.005f, &f);
    EXPECT_NEAR(f, 0.5f, 1e-4f);
}

TEST(ChainGeom, WindingOfLinesArcsAndBeziers)
{
    struct row {
        const char* name;
        zitem* chain;
        zcoord_tag p;
        float angle;   // expected total turning angle when not on the path
        bool on;
    };
    // Points are chosen close to the curves so that a chord in place of the curve would fail. The
    // arch peaks at 7.5, hence the heights 7.4, 7.6 and 7.5 for inside, above and on. The right
    // half of the loop reaches x = 9 at y = 5, halfway along its bezier. Counterclockwise chains
    // give plus one turn, clockwise ones minus one.
    const row rows[] = {
        {"inside a ccw square", polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true), {1, 1}, 6.2831855f, false},
        {"inside a cw square", polyline({{0, 0}, {0, 4}, {4, 4}, {4, 0}}, true), {3, 2}, -6.2831855f, false},
        {"outside a square", polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true), {5, 2}, 0.0f, false},
        {"on a square's edge", polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true), {4, 2}, 0.0f, true},
        {"inside a circle", arc(0, 0, 3, 0.4f, 6.2831855f), {0.5f, -2.5f}, 6.2831855f, false},
        {"outside a circle", arc(0, 0, 3, 0.4f, -6.2831855f), {0.5f, -3.5f}, 0.0f, false},
        {"on a circle", arc(0, 0, 3, 0.4f, 6.2831855f), {0, 3}, 0.0f, true},
        {"inside a half disc", chain({arc(0, 0, 3, 0, 3.1415927f), line(-3, 0, 3, 0)}), {0, 2.9f}, 6.2831855f,
         false},
        {"below a half disc", chain({arc(0, 0, 3, 0, 3.1415927f), line(-3, 0, 3, 0)}), {0, -0.5f}, 0.0f, false},
        {"inside a bezier arch", chain({bezier({0, 0}, {0, 10}, {10, 10}, {10, 0}), line(10, 0, 0, 0)}),
         {5, 7.4f}, -6.2831855f, false},
        {"above a bezier arch", chain({bezier({0, 0}, {0, 10}, {10, 10}, {10, 0}), line(10, 0, 0, 0)}),
         {5, 7.6f}, 0.0f, false},
        {"on a bezier arch", chain({bezier({0, 0}, {0, 10}, {10, 10}, {10, 0}), line(10, 0, 0, 0)}), {5, 7.5f},
         0.0f, true},
        {"inside a bezier loop with four extremes",
         chain({bezier({0, 0}, {12, -6}, {12, 16}, {0, 10}), bezier({0, 10}, {-12, 16}, {-12, -6}, {0, 0})}),
         {0, 5}, 6.2831855f, false},
        {"outside a bezier loop with four extremes",
         chain({bezier({0, 0}, {12, -6}, {12, 16}, {0, 10}), bezier({0, 10}, {-12, 16}, {-12, -6}, {0, 0})}),
         {11, 5}, 0.0f, false},
        {"on a bezier loop at its x extreme",
         chain({bezier({0, 0}, {12, -6}, {12, 16}, {0, 10}), bezier({0, 10}, {-12, 16}, {-12, -6}, {0, 0})}),
         {9, 5}, 0.0f, true},
    };
    for (const row& r : rows) {
        list_holder hold(r.chain);
        bool on = false;
        const float a = winding(r.chain, r.p, &on);
        EXPECT_EQ(on, r.on) << r.name;
        // The walk stops at the item the point lies on, so the angle may then cover only part of
        // the chain and is not compared.
        if (!r.on) {
            EXPECT_NEAR(a, r.angle, 1e-3f) << r.name;
        }
    }
}

TEST(ChainGeom, CollectingMarksItemsAndGaps)
{
    // The third side starts at x = 4.1 where the second ended at 4, a gap of 0.1 against the
    // coincidence limit of 0.005.
    list_holder square(chain({line(0, 0, 4, 0), line(4, 0, 4, 4), line(4.1f, 4, 0, 4), line(0, 4, 0, 0)}));
    bool on = false, bridged = false;
    winding(square.items, {2, 2}, &on, &bridged);
    EXPECT_TRUE(bridged);
    float angle = 0.0f;
    zcoord_tag p{1, 1};
    zlocatectx ctx;
    locate_ctx_init(&ctx, &p, 0.005f, &angle);
    zitem* it = line(0, 0, 1, 0, 14, 2);
    // The item itself goes in here, not a copy, so that its changed type can be read back. As the
    // first of its chain it has no tail to leave a gap to.
    locate_append(it, &ctx);
    EXPECT_EQ(it->type, 82);
    EXPECT_EQ(ctx.bridged, 0);
    // This frees the item, so it has to come after the checks that read it.
    locate_winding_add(&ctx);
}

TEST(ChainGeom, PieceListHoldsSixEntries)
{
    // A curve with extremes in x and in y at several parameters.
    list_holder s(bezier({0, 0}, {30, 25}, {-20, 25}, {10, 0}));
    float angle = 0.0f;
    zcoord_tag p{100, 100};
    zlocatectx ctx;
    locate_ctx_init(&ctx, &p, 0.005f, &angle);
    // The insert compares points as well as parameters, so the context needs the curve before any
    // parameter is handed in.
    item_to_pcurve(s.items, &ctx.curve);
    ctx.piece_count = 2;
    ctx.pieces[0] = {0.0f, {0, 0}, 0.0f};
    ctx.pieces[1] = {1.0f, {10, 0}, 0.0f};
    // The two ends already take two of the six places, so seven further parameters overrun the
    // list. The checks ask for a full list in strictly rising order, not for particular survivors.
    for (float t : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}) winding_piece_insert(t, &ctx);
    EXPECT_EQ(ctx.piece_count, locate_piece_max);
    for (int i = 1; i < ctx.piece_count; ++i) EXPECT_LT(ctx.pieces[i - 1].t, ctx.pieces[i].t);
    locate_ctx_init(&ctx, &p, 0.005f, &angle);
    item_to_pcurve(s.items, &ctx.curve);
    ctx.piece_count = 2;
    ctx.pieces[0] = {0.0f, {0, 0}, 0.0f};
    ctx.pieces[1] = {1.0f, {10, 0}, 0.0f};
    // At this parameter the curve has moved by less than 0.00001 in x and y, far inside 0.005, so
    // the list keeps just its two ends.
    winding_piece_insert(1e-7f, &ctx);  // coincides with the start
    EXPECT_EQ(ctx.piece_count, 2);
}

TEST(ChainGeom, OverlapProximityAndCovering)
{
    zsegpair pair{};
    // Both pointers stay in use after being chained; the second segment of the pair is replaced
    // further down, while this line serves as the long item throughout.
    zitem* a = line(0, 0, 10, 0);
    zitem* b = line(10, 0, 20, 0);
    list_holder hold(chain({a, b}));
    pair.a = item_as_line(a)->seg;
    pair.b = item_as_line(b)->seg;
    EXPECT_FALSE(seg_overlap_within(0.01f, &pair));  // only an end point in common
    list_holder near(line(4, 0.003f, 14, 0.003f));
    pair.b = item_as_line(near.items)->seg;
    // The shared stretch runs from x = 4 to x = 10 at a constant gap of 0.003, which passes a
    // tolerance of 0.005 and fails one of 0.002.
    EXPECT_TRUE(seg_overlap_within(0.005f, &pair));
    EXPECT_NEAR(pair.distance, 0.003f, 1e-5f);
    EXPECT_FALSE(seg_overlap_within(0.002f, &pair));

    list_holder piece(line(2, 0.002f, 5, 0.002f));
    EXPECT_TRUE(item_near_item(piece.items, a, 0.005f));
    // The gap of 0.002 already exceeds this tolerance, whatever the lengths of the two items.
    EXPECT_FALSE(item_near_item(a, piece.items, 0.001f));
    const zcoord_tag beyond{30, 0.001f};
    EXPECT_TRUE(point_near_item(&beyond, a, 0.005f));  // on the carrier beyond the end
    list_holder bz(bezier({0, 0}, {0, 10}, {10, 10}, {10, 0}));
    const zcoord_tag top{5, 7.502f};
    EXPECT_TRUE(point_near_item(&top, bz.items, 0.005f));

    zitemtree* tree = tree_over(chain({line(0, 5, 10, 5), line(0, 0, 10, 0), line(0, -5, 10, -5)}));
    const zitem* found = nullptr;
    zsize_tag box;
    item_extent(piece.items, &box);
    itemtree_find_covering(piece.items, &box, tree, 0.005f, &found);
    ASSERT_NE(found, nullptr);
    // The height tells which of the three parallel lines was found; those at 5 and -5 are far out
    // of tolerance.
    EXPECT_EQ(item_as_line(found)->seg.start.y, 0.0f);
    list_holder off(line(2, 1, 5, 1));
    item_extent(off.items, &box);
    // The pointer still holds the earlier find, so the null expected next also shows that the
    // search clears its result when nothing covers the item.
    itemtree_find_covering(off.items, &box, tree, 0.005f, &found);
    EXPECT_EQ(found, nullptr);

    // The first line of each of these trees is far from the three horizontals, so the answer rests
    // on the second: x = 5 cuts them all, x = 30 lies past their ends at x = 10.
    zitemtree* crossing = tree_over(chain({line(20, 20, 21, 21), line(5, -10, 5, 10)}));
    zitemtree* apart = tree_over(chain({line(20, 20, 21, 21), line(30, -10, 30, 10)}));
    bool flag = false;
    itemtrees_cross(tree, crossing, &flag);
    EXPECT_TRUE(flag);
    // Reset by hand so that the true from the first pair cannot pass for the answer to the second.
    flag = false;
    itemtrees_cross(tree, apart, &flag);
    EXPECT_FALSE(flag);
    // The search hands out items that belong to the tree, so the trees are freed only after the
    // last use of a find.
    itemtree_free(&tree);
    itemtree_free(&crossing);
    itemtree_free(&apart);
}

TEST(ChainGeom, OrderingKeys)
{
    // Below the lowest key, so that the strict comparison also holds for the first direction,
    // whose key is 0.
    float prev = -1.0f;
    for (int i = 0; i < 64; ++i) {
        const double a = i * 6.283185307179586 / 64;
        const float k = dir_pseudo_angle(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
        EXPECT_GT(k, prev) << i;
        EXPECT_LT(k, 8.0f);
        prev = k;
    }
    // Each quarter turn is worth 2. Between the axes only the order of the keys counts, not their
    // proportion to the angle.
    EXPECT_FLOAT_EQ(dir_pseudo_angle(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(dir_pseudo_angle(0, 1), 2.0f);
    EXPECT_FLOAT_EQ(dir_pseudo_angle(-1, 0), 4.0f);
    EXPECT_FLOAT_EQ(dir_pseudo_angle(0, -1), 6.0f);

    list_holder small(arc(0, 0, 0.5f, 0, 1.0f));
    list_holder big_cw(arc(0, 0, 4.0f, 0, -1.0f));
    // The side is global state that the key reads. It is put back at the end, and the checks in
    // between do not leave the test when they fail.
    const int16_t saved = zpathstate.side;
    zpathstate.side = PATH_KEEP_RIGHT;
    // The tighter arc gets the larger key, 0.15 for radius 0.5 against 0.025 for radius 4. The
    // sign follows the sweep and flips with the side kept.
    EXPECT_FLOAT_EQ(arc_turn_key(&item_as_line(small.items)->seg), 0.15f);
    EXPECT_FLOAT_EQ(arc_turn_key(&item_as_line(big_cw.items)->seg), -0.025f);
    zpathstate.side = PATH_KEEP_LEFT;
    EXPECT_FLOAT_EQ(arc_turn_key(&item_as_line(small.items)->seg), -0.15f);
    zpathstate.side = saved;

    float t = -1.0f;
    bezier_xmax_param(0, 10, 10, 0, &t);
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    // Here x = 3t has no inner extreme, so the ends decide: 3 at t = 1 beats 0 at t = 0. The next
    // case starts at its greatest value, 5.
    bezier_xmax_param(0, 1, 2, 3, &t);
    EXPECT_EQ(t, 1.0f);
    bezier_xmax_param(5, 1, 2, 3, &t);
    EXPECT_EQ(t, 0.0f);
    // Here x = 4 - 4(1-t)^3, so t = 0.999 falls short of 4 by only 4e-9, which a float cannot
    // show. Hence the check allows a parameter just before 1.
    bezier_xmax_param(0, 4, 4, 4, &t);  // a plateau at the end: the earlier candidate wins ties
    EXPECT_GT(t, 0.99f);
}

TEST(ChainGeom, CrossingList)
{
    zcrossinglist list{};
    crossing_list_insert(2.0f, &list);
    crossing_list_insert(1.0f, &list);
    // This value is 0.003 above its lower neighbour and the next one 0.003 below its upper
    // neighbour, so both sides of the duplicate test are exercised.
    crossing_list_insert(1.003f, &list);
    crossing_list_insert(1.997f, &list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.values[0], 1.0f);
    EXPECT_EQ(list.values[1], 2.0f);

    zcrossinglist full{};
    for (int i = 1; i <= 60; ++i) crossing_list_insert(static_cast<float>(i), &full);
    ASSERT_EQ(full.count, crossing_list_max);
    EXPECT_EQ(full.values[47], 48.0f);  // 49 and beyond take the place of nothing past the end
    crossing_list_insert(0.5f, &full);   // among the first three: the last value goes
    EXPECT_EQ(full.count, crossing_list_max);
    EXPECT_EQ(full.values[0], 0.5f);
    EXPECT_EQ(full.values[47], 47.0f);
    // After the shift the entry at index k is k for 1 to 47, so 10.5 belongs at index 11. It
    // overwrites the 11 there, and the later values keep their places.
    crossing_list_insert(10.5f, &full);  // later: takes the place of the value at its position
    EXPECT_EQ(full.values[10], 10.0f);
    EXPECT_EQ(full.values[11], 10.5f);
    EXPECT_EQ(full.values[12], 12.0f);
    EXPECT_EQ(full.values[47], 47.0f);
}
