// Tests of the outline corners, gaps and offsets: the face-outline clean-up
// before meshing.

#include "kernel/foldgeom/outline_gaps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

class OutlineGapsTest : public Fold3dTest {
protected:
    // A clockwise copy of rect (a hole).
    static zitem* hole(float x, float y, float w, float h)
    {
        zitem* r = rect(x, y, w, h);
        chain_reverse(&r);
        return r;
    }
    // Items of the chain whose start is not the end of the item before.
    static int breaks(const zitem* chain)
    {
        int n = 0;
        for (const zitem* it = chain; it && it->link; it = it->link) {
            zcoord_tag e = item_end_point_val(it), s = item_start_point_val(it->link);
            n += !point_same(&e, &s);
        }
        return n;
    }
};

TEST_F(OutlineGapsTest, FaceOutlineLeavesBridgesAndClosesSmallGaps)
{
    // A 10 x 10 outline with a 0.02 gap at one corner and a bridge line of
    // code 99 running into it: one closed loop of the four sides is left.
    zitem* o = nullptr;
    itemlist_append(&o, line_item(0, 0, 10, 0));
    itemlist_append(&o, line_item(10, 0.02f, 10, 10));
    itemlist_append(&o, line_item(10, 10, 0, 10));
    itemlist_append(&o, line_item(0, 10, 0, 0));
    itemlist_append(&o, line_item(0, 0, 5, 5, 99));
    face_outline_loops(&o, false);
    EXPECT_EQ(itemlist_count(o), 4);
    EXPECT_NEAR(std::fabs(path_signed_area(o)), 100.0, 0.01);
    for (const zitem* it = o; it; it = it->link)
        EXPECT_NE(it->type, 99);
    itemlist_free(&o);
}

TEST_F(OutlineGapsTest, HolesAreDroppedOnlyWhenAsked)
{
    // A 10 x 10 outline around a 3 x 3 hole.
    for (bool holes : {false, true}) {
        zitem* o = rect(0, 0, 10, 10);
        itemlist_concat(hole(3, 3, 3, 3), &o);
        face_outline_loops(&o, holes);
        // Without the tidy the hole stays, bridged into the outline.
        EXPECT_EQ(breaks(o), 0) << holes;
        EXPECT_NEAR(path_signed_area(o), holes ? 100.0 : 91.0, 0.01) << holes;
        if (holes) {
            EXPECT_EQ(itemlist_count(o), 4);
        }
        itemlist_free(&o);
    }
}

TEST_F(OutlineGapsTest, AtMost101LoopsStayTheSmallestGoFirst)
{
    // 150 separate squares of sides 1.00 .. 2.49: the loops left are at most
    // 101 and every one of them is larger than every loop dropped.
    zitem* o = nullptr;
    for (int k = 0; k < 150; k++)
        itemlist_concat(rect(3.0f * k, 0, 1 + 0.01f * k, 1 + 0.01f * k), &o);
    face_outline_loops(&o, true);
    const int n = itemlist_count(o);
    EXPECT_EQ(n % 4, 0);
    EXPECT_LE(n / 4, 101);
    EXPECT_GT(n / 4, 50);
    float smallest = 1e10f;
    for (const zitem* it = o; it; it = it->link)
        smallest = std::fmin(smallest, item_length(it));
    // The survivors are the largest squares: k from 150 - n/4 up.
    EXPECT_NEAR(smallest, 1 + 0.01f * (150 - n / 4), 1e-3);
    itemlist_free(&o);
}

TEST_F(OutlineGapsTest, NoLoopGivesTheChainBack)
{
    // An open L: no loop can be built, the chain keeps its items.
    zitem* o = nullptr;
    itemlist_append(&o, line_item(0, 0, 10, 0));
    itemlist_append(&o, line_item(10, 0, 10, 10));
    face_outline_loops(&o, false);
    EXPECT_NEAR(itemlist_length(o), 20.0f, 1e-4);
    EXPECT_EQ(breaks(o), 0);
    itemlist_free(&o);
}

}  // namespace

namespace {

TEST_F(OutlineGapsTest, CornersCloseAtTheCrossingOrGetAConnector)
{
    // A square with one corner open: a right angle 0.5 apart closes at the
    // crossing; parallel cut lines 2 apart get a connector of code 105, a cut
    // line and a crease one of code 1.
    {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(10, 0.5f, 10, 10));
        itemlist_append(&o, line_item(10, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        outline_close_corners(nullptr, o);
        EXPECT_EQ(itemlist_count(o), 4);
        EXPECT_EQ(breaks(o), 0);
        EXPECT_FLOAT_EQ(item_start_point_val(o->link).y, 0.0f);
        EXPECT_NEAR(path_signed_area(o), 100.0, 1e-3);
        itemlist_free(&o);
    }
    for (int second : {1, 2}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(12, 0, 20, 0, second));
        itemlist_append(&o, line_item(20, 0, 20, 10));
        itemlist_append(&o, line_item(20, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        outline_close_corners(nullptr, o);
        // A connector of code 1 joins the cut line before it (tangent join).
        EXPECT_EQ(itemlist_count(o), second == 1 ? 6 : 5) << second;
        EXPECT_EQ(o->link->type, second == 1 ? 105 : 2);
        EXPECT_FLOAT_EQ(item_length(o), second == 1 ? 10.0f : 12.0f);
        EXPECT_EQ(breaks(o), 0);
        itemlist_free(&o);
    }
}

TEST_F(OutlineGapsTest, ConnectorsBridgeBreaksOfAChain)
{
    // Two cut lines 1 apart end to end: a connector of 105; a crease after a
    // cut: 102; the start of q lying 0.3 beside p: q's target is its own start
    // and p is cut back to the foot there.
    struct zcase {
        float qx, qy;
        int type;
        int code;
        float pe_x;
    };
    for (zcase c : {zcase{11, 0, 1, 105, 10}, zcase{11, 0, 2, 102, 10}, zcase{9, 0.3f, 1, 105, 9}}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(c.qx, c.qy, c.qx, 10, c.type));
        EXPECT_EQ(chain_insert_connectors(o), c.code) << c.qx;
        ASSERT_EQ(itemlist_count(o), 3);
        EXPECT_EQ(breaks(o), 0) << c.qx;
        EXPECT_NEAR(item_end_point_val(o).x, c.pe_x, 1e-5) << c.qx;
        itemlist_free(&o);
    }
}

TEST_F(OutlineGapsTest, OffsetsFallBackToSimplifiedCopies)
{
    // A 20 long line with a 0.01 zigzag in its middle, offset by 1: the
    // result runs at distance 1; the chain itself is not changed.
    zitem* o = nullptr;
    itemlist_append(&o, line_item(0, 0, 10, 0));
    itemlist_append(&o, line_item(10, 0, 10.005f, 0.01f));
    itemlist_append(&o, line_item(10.005f, 0.01f, 10.01f, 0));
    itemlist_append(&o, line_item(10.01f, 0, 20, 0));
    zitem* off = chain_offset_safe(1.0f, &o);
    ASSERT_NE(off, nullptr);
    EXPECT_NEAR(std::fabs(item_start_point_val(off).y), 1.0f, 1e-3);
    EXPECT_EQ(itemlist_count(o), 4);
    itemlist_free(&off);
    // The retry drops the zigzag when the plain core fails on it.
    zitem* r = chain_offset_retry(1.0f, o);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(std::fabs(item_end_point_val(chain_last(r)).y), 1.0f, 1e-3);
    itemlist_free(&r);
    itemlist_free(&o);
}

TEST_F(OutlineGapsTest, ChainBrokenBeforeAShortPieceIsOffsetWithoutIt)
{
    // A 20 long line along y = 0 broken 0.1 before a middle piece of the given
    // length: the plain offset refuses the gap. Each retry drops inner pieces
    // shorter than 0.4 |d| and then |d|, the next item joined on at the end
    // of the one before, so the offset runs on unbroken at distance |d|.
    auto broken = [](float piece) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(10.1f, 0, 10.1f + piece, 0));
        itemlist_append(&o, line_item(10.1f + piece, 0, 20, 0));
        return o;
    };
    auto expect_at = [](const zitem* off, float d) {
        ASSERT_NE(off, nullptr);
        for (const zitem* it = off; it; it = it->link) {
            EXPECT_NEAR(std::fabs(item_start_point_val(it).y), d, 1e-3);
            EXPECT_NEAR(std::fabs(item_end_point_val(it).y), d, 1e-3);
        }
        EXPECT_NEAR(item_start_point_val(off).x, 0.0f, 1e-3);
        EXPECT_NEAR(item_end_point_val(chain_last(const_cast<zitem*>(off))).x, 20.0f, 1e-3);
    };
    zitem* o = broken(0.6f);
    ASSERT_EQ(chain_offset(1.0f, 0, false, o), nullptr);
    // The 0.6 piece outlasts 0.4 |d| and goes with |d|.
    zitem* r = chain_offset_retry(1.0f, o);
    expect_at(r, 1.0f);
    itemlist_free(&r);
    // The safe offset's steps of 0.4, 0.4 and 0.2 drop only pieces below
    // 0.4: the first step fails and so does the offset.
    EXPECT_EQ(chain_offset_safe(1.0f, &o), nullptr);
    EXPECT_EQ(itemlist_count(o), 3);
    itemlist_free(&o);
    // A 0.3 piece goes in the first step; the three steps add up to d.
    o = broken(0.3f);
    zitem* s = chain_offset_safe(1.0f, &o);
    expect_at(s, 1.0f);
    EXPECT_EQ(itemlist_count(o), 3);
    itemlist_free(&s);
    itemlist_free(&o);
}

TEST_F(OutlineGapsTest, ShortEndsAreTrimmedByTheDistance)
{
    struct zcase {
        float d;
        int left;
    };
    // Ends of 0.3 and 0.6 around a 10 long middle: d 1 drops the first
    // (b = 0.5), d 2 both (b = 1), d 0.4 none.
    for (zcase c : {zcase{1, 2}, zcase{2, 1}, zcase{0.4f, 3}}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 0.3f, 0));
        itemlist_append(&o, line_item(0.3f, 0, 10.3f, 0));
        itemlist_append(&o, line_item(10.3f, 0, 10.9f, 0));
        chain_trim_short_ends(c.d, &o);
        EXPECT_EQ(itemlist_count(o), c.left) << c.d;
        itemlist_free(&o);
    }
}

}  // namespace

namespace {

TEST_F(OutlineGapsTest, BendOffsetLineReachesTheCutContoursByTheCaliper)
{
    // Cut lines at x = 0 and x = 10; the offset line runs from 0.2 to 9.8 at
    // y = 1. A caliper of 0.5 reaches 0.705 past each end; 0.1 only 0.145.
    struct zcase {
        float caliper;
        int16_t offset_code;
        bool joined;
    };
    for (zcase c : {zcase{0.5f, 2, true}, zcase{0.1f, 2, false}, zcase{0.5f, 1, false}}) {
        zcontour* prev = contour_new();
        prev->items = line_item(0, 5, 0, -5);
        zcontour* next = contour_new();
        next->items = line_item(10, -5, 10, 5);
        zitem* offset = line_item(0.2f, 1, 5, 1, c.offset_code);
        offset->link = line_item(5, 1, 9.8f, 1, c.offset_code);
        bool at_start = !c.joined, at_end = !c.joined;
        bend_offset_join(c.caliper, prev, next, offset, &at_start, &at_end);
        EXPECT_EQ(at_start, c.joined) << c.caliper << " " << c.offset_code;
        EXPECT_EQ(at_end, c.joined);
        const float s = c.joined ? 0.0f : 0.2f, e = c.joined ? 10.0f : 9.8f;
        EXPECT_NEAR(item_start_point_val(offset).x, s, 1e-5f);
        EXPECT_NEAR(item_end_point_val(offset->link).x, e, 1e-5f);
        EXPECT_NEAR(item_end_point_val(prev->items).y, c.joined ? 1.0f : -5.0f, 1e-5f);
        EXPECT_NEAR(item_start_point_val(next->items).y, c.joined ? 1.0f : -5.0f, 1e-5f);
        itemlist_free(&offset);
        contourlist_free(&prev);
        contourlist_free(&next);
    }
}

}  // namespace

namespace {

TEST_F(OutlineGapsTest, CurvedBendOffsetRunsOnAlongItsCircle)
{
    // Cut lines at x = 0 and x = 10; the offset of a curved bend line is an
    // arc from (0.2, 1) to (9.8, 1) of sweep -0.4 (bulging up, radius 4.8 /
    // sin 0.2 = 24.16, centre (5, 1 - 23.68)). A caliper of 0.5 reaches 0.705
    // on along the circle, past both cut lines: the arc and the cut lines
    // meet on the circle at x = 0 and x = 10, y = 1 - 23.68 + sqrt(24.16^2 -
    // 25) = 0.96.
    zcontour* prev = contour_new();
    prev->items = line_item(0, 5, 0, -5);
    zcontour* next = contour_new();
    next->items = line_item(10, -5, 10, 5);
    zitem* offset = line_item(0.2f, 1, 9.8f, 1, 2);
    const zcoord_tag a{0.2f, 1}, b{9.8f, 1};
    arc_from_chord(&item_as_line(offset)->seg, &a, &b, -0.4f);
    ASSERT_GT(item_as_line(offset)->seg.radius, 0.0f);
    const double r = 4.8 / std::sin(0.2), cy = 1 - r * std::cos(0.2), y = cy + std::sqrt(r * r - 25);
    bool at_start = false, at_end = false;
    bend_offset_join(0.5f, prev, next, offset, &at_start, &at_end);
    EXPECT_TRUE(at_start);
    EXPECT_TRUE(at_end);
    EXPECT_NEAR(item_start_point_val(offset).x, 0.0f, 1e-3);
    EXPECT_NEAR(item_start_point_val(offset).y, y, 1e-3);
    EXPECT_NEAR(item_end_point_val(offset).x, 10.0f, 1e-3);
    EXPECT_NEAR(item_end_point_val(offset).y, y, 1e-3);
    EXPECT_GT(item_as_line(offset)->seg.radius, 0.0f);
    EXPECT_NEAR(item_end_point_val(prev->items).y, y, 1e-3);
    EXPECT_NEAR(item_start_point_val(next->items).y, y, 1e-3);
    itemlist_free(&offset);
    contourlist_free(&prev);
    contourlist_free(&next);
}

TEST_F(OutlineGapsTest, NearlySharedEndsSnapToTheMostCountedPoint)
{
    // Two later items start at (10.01, 0) near the first's end at (10, 0).
    // Without a tree that point wins; a tree with three line ends at
    // (10.004, 0.004) outvotes it.
    for (bool with_tree : {false, true}) {
        zitem* chain = line_item(0, 0, 10, 0);
        chain->link = line_item(10.01f, 0, 10.01f, 10);
        chain->link->link = line_item(10.01f, 0, 20, 0);
        zitem* others = nullptr;
        zitemtree* tree = nullptr;
        if (with_tree) {
            for (int k = 0; k < 3; k++)
                itemlist_append(&others, line_item(10.004f, 0.004f, 10.004f + k + 1, 5));
            chain_to_temp_tree(others, &tree);
        }
        chain_snap_ends(tree, chain);
        const zcoord_tag want = with_tree ? zcoord_tag{10.004f, 0.004f} : zcoord_tag{10.01f, 0};
        for (const zcoord_tag& p : {item_end_point_val(chain), item_start_point_val(chain->link),
                                    item_start_point_val(chain->link->link)}) {
            EXPECT_FLOAT_EQ(p.x, want.x) << with_tree;
            EXPECT_FLOAT_EQ(p.y, want.y) << with_tree;
        }
        EXPECT_NEAR(item_as_line(chain)->seg.length, std::hypot(want.x, want.y), 1e-4f);
        if (tree)
            itemtree_free_nodes(&tree);
        itemlist_free(&others);
        itemlist_free(&chain);
    }
}

}  // namespace

namespace {

// Corners that neither cross nor lie 1 apart, and the shorter of two items
// moved to close a small gap.
TEST_F(OutlineGapsTest, CornerChoiceConnectorCodeAndTheShorterItemMoved)
{
    {
        // r ends at (10, 0), p starts at (10.3, 0.4): f = 0.5, no crossing
        // within 0.1. p's start lies 0.4 off r, r's end 0.3 off p: the corner
        // is r's end and p's start moves onto it.
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(10.3f, 0.4f, 10.3f, 10));
        itemlist_append(&o, line_item(10.3f, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        outline_close_corners(nullptr, o);
        ASSERT_EQ(itemlist_count(o), 4);
        EXPECT_EQ(breaks(o), 0);
        EXPECT_NEAR(item_end_point_val(o).x, 10.0f, 1e-5);
        EXPECT_NEAR(item_start_point_val(o->link).x, 10.0f, 1e-5);
        EXPECT_NEAR(item_start_point_val(o->link).y, 0.0f, 1e-5);
        itemlist_free(&o);
    }
    {
        // A cut line and a crease 2 apart in line: the connector takes the
        // code 3 of the fold line crossing its mid point (11, 0).
        FoldDesignBuilder b;
        zface* f1 = b.face(100, 100, 5, 5);
        zface* f2 = b.face(200, 100, 5, 5);
        b.fold(f1, f2, 11, -5, 11, 5, 3);
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(12, 0, 20, 0, 2));
        itemlist_append(&o, line_item(20, 0, 20, 10));
        itemlist_append(&o, line_item(20, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        outline_close_corners(b.d, o);
        ASSERT_EQ(itemlist_count(o), 6);
        EXPECT_EQ(o->link->type, 3);
        EXPECT_NEAR(item_start_point_val(o->link).x, 10.0f, 1e-5);
        EXPECT_NEAR(item_end_point_val(o->link).x, 12.0f, 1e-5);
        EXPECT_EQ(breaks(o), 0);
        itemlist_free(&o);
    }
    {
        // Gaps of 0.02 after the long bottom (the short right side's start
        // moves) and after the short right side (its own end moves); the
        // 0.03 gap at the top left stays and makes the answer true.
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(10, 0.02f, 10, 4));
        itemlist_append(&o, line_item(9.98f, 4, 0.03f, 4));
        itemlist_append(&o, line_item(0, 4, 0, 0));
        EXPECT_TRUE(contour_close_gaps(o, 0.025f));
        EXPECT_NEAR(item_start_point_val(o->link).y, 0.0f, 1e-6);
        EXPECT_NEAR(item_end_point_val(o->link).x, 9.98f, 1e-6);
        EXPECT_NEAR(item_end_point_val(o->link).y, 4.0f, 1e-6);
        EXPECT_NEAR(item_start_point_val(o->link->link).x, 9.98f, 1e-6);
        EXPECT_NEAR(item_end_point_val(o->link->link).x, 0.03f, 1e-6);
        EXPECT_NEAR(item_start_point_val(o).x, 0.0f, 1e-6);
        // Bad input: an empty chain and a single item change nothing.
        EXPECT_FALSE(contour_close_gaps(nullptr, 0.025f));
        outline_close_corners(nullptr, nullptr);
        zitem* one = line_item(0, 0, 5, 0);
        outline_close_corners(nullptr, one);
        EXPECT_EQ(itemlist_count(one), 1);
        EXPECT_NEAR(item_end_point_val(one).x, 5.0f, 1e-6);
        itemlist_free(&one);
        itemlist_free(&o);
    }
}


// Ends meet when they coincide as points do: each coordinate less than 0.005
// apart. Ends 0.004 apart in x and in y (0.0057 apart) meet; ends exactly
// 0.005 apart in x do not.
TEST_F(OutlineGapsTest, EndsMeetWhenTheyCoincideCoordinateByCoordinate)
{
    struct zcase {
        float dx, dy;
        bool meet;
    };
    for (zcase c : {zcase{0.004f, 0.004f, true}, zcase{0.005f, 0.0f, false}}) {
        SCOPED_TRACE(c.dx);
        // The corner at the origin: r ends there, p starts (dx, dy) away.
        zitem* o = nullptr;
        itemlist_append(&o, line_item(-10, 0, 0, 0));
        itemlist_append(&o, line_item(c.dx, c.dy, c.dx, 10));
        itemlist_append(&o, line_item(c.dx, 10, -10, 10));
        itemlist_append(&o, line_item(-10, 10, -10, 0));
        outline_close_corners(nullptr, o);
        ASSERT_EQ(itemlist_count(o), 4);
        if (c.meet) {
            // Nothing is trimmed at a corner that meets.
            EXPECT_EQ(item_end_point_val(o).x, 0.0f);
            EXPECT_EQ(item_end_point_val(o).y, 0.0f);
            EXPECT_EQ(item_start_point_val(o->link).x, c.dx);
        } else {
            EXPECT_EQ(breaks(o), 0);
        }
        itemlist_free(&o);

        // The same two ends in an open chain: a connector only where they
        // do not meet.
        itemlist_append(&o, line_item(-10, 0, 0, 0));
        itemlist_append(&o, line_item(c.dx, c.dy, c.dx, 10));
        EXPECT_EQ(chain_insert_connectors(o), c.meet ? 0 : 105);
        EXPECT_EQ(itemlist_count(o), c.meet ? 2 : 3);
        itemlist_free(&o);
    }
}
}  // namespace

// The foot of p's end on q lies 0.2 from it, nearer than half the 1.02 gap:
// q is cut back to (10.2, 0) and the crease connector (102) runs from (10, 0)
// there. The answer is the code of the last pair examined: 0 when that pair
// meets, though a connector was made before it.
TEST_F(OutlineGapsTest, ConnectorToTheFootOnQAndTheLastPairsCode)
{
    for (bool third : {false, true}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(10.2f, -1, 10.2f, 10, 2));
        if (third)
            itemlist_append(&o, line_item(10.2f, 10, 0, 10));
        EXPECT_EQ(chain_insert_connectors(o), third ? 0 : 102) << third;
        ASSERT_EQ(itemlist_count(o), third ? 4 : 3);
        EXPECT_EQ(breaks(o), 0);
        const zitem* c = o->link;
        EXPECT_EQ(c->type, 102);
        EXPECT_NEAR(item_start_point_val(c).x, 10.0f, 1e-5);
        EXPECT_NEAR(item_start_point_val(c).y, 0.0f, 1e-5);
        EXPECT_NEAR(item_end_point_val(c).x, 10.2f, 1e-5);
        EXPECT_NEAR(item_end_point_val(c).y, 0.0f, 1e-5);
        EXPECT_NEAR(item_length(c->link), 10.0f, 1e-4);
        itemlist_free(&o);
    }
}

// Gaps of 1 or more. r (0,0)-(10,0), p from (11,1) up: f = 1.41, the
// crossing (11, 0) lies 1 beyond both ends (more than 0.2 f) but both turns
// into and out of the connector have a dot of 0.71: within |c| the crossing
// becomes the corner. p from (12, 0.05) up: the turn from r into the
// connector has a dot of 0.9997, so no corner: a 105 connector from (10, 0)
// to (12, 0.05) and nothing trimmed.
TEST_F(OutlineGapsTest, WideCornerClosesOnlyWhenBothTurnsAreSharp)
{
    struct zcase {
        float px, py;
        int count;
        float r_end_x;
        float p_start_x, p_start_y;
    };
    for (zcase c : {zcase{11, 1, 4, 11, 11, 0}, zcase{12, 0.05f, 5, 10, 12, 0.05f}}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(c.px, c.py, c.px, 10));
        itemlist_append(&o, line_item(c.px, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        outline_close_corners(nullptr, o);
        ASSERT_EQ(itemlist_count(o), c.count) << c.px;
        EXPECT_EQ(breaks(o), 0) << c.px;
        EXPECT_NEAR(item_end_point_val(o).x, c.r_end_x, 1e-4) << c.px;
        EXPECT_NEAR(item_end_point_val(o).y, 0.0f, 1e-4) << c.px;
        const zitem* p = c.count == 5 ? o->link->link : o->link;
        if (c.count == 5) {
            EXPECT_EQ(o->link->type, 105);
        }
        EXPECT_NEAR(item_start_point_val(p).x, c.p_start_x, 1e-4) << c.px;
        EXPECT_NEAR(item_start_point_val(p).y, c.p_start_y, 1e-4) << c.px;
        itemlist_free(&o);
    }
}

namespace {

// One later end near (10, 0): the item tree is not asked (three tree ends at
// (10.004, 0.004) would outvote it) and (10.01, 0) replaces (10, 0). Two
// later ends near it that are not the same point, each counted once: the
// first, (10.01, 0), wins the tie; the second, 0.022 from it, stays.
TEST_F(OutlineGapsTest, SnapAsksTheTreeOnlyForTwoEndsAndTakesTheFirstOnATie)
{
    zitem* others = nullptr;
    for (int k = 0; k < 3; k++)
        itemlist_append(&others, line_item(10.004f, 0.004f, 10.004f + k + 1, 5));
    zitemtree* tree = nullptr;
    chain_to_temp_tree(others, &tree);
    zitem* chain = line_item(0, 0, 10, 0);
    chain->link = line_item(10.01f, 0, 10.01f, 10);
    chain_snap_ends(tree, chain);
    EXPECT_FLOAT_EQ(item_end_point_val(chain).x, 10.01f);
    EXPECT_FLOAT_EQ(item_end_point_val(chain).y, 0.0f);
    EXPECT_FLOAT_EQ(item_start_point_val(chain->link).x, 10.01f);
    itemlist_free(&chain);
    itemtree_free_nodes(&tree);
    itemlist_free(&others);

    chain = line_item(0, 0, 10, 0);
    chain->link = line_item(10.01f, 0, 10.01f, 10);
    chain->link->link = line_item(9.99f, 0.01f, 5, 5);
    chain_snap_ends(nullptr, chain);
    EXPECT_FLOAT_EQ(item_end_point_val(chain).x, 10.01f);
    EXPECT_FLOAT_EQ(item_end_point_val(chain).y, 0.0f);
    EXPECT_FLOAT_EQ(item_start_point_val(chain->link->link).x, 9.99f);
    EXPECT_FLOAT_EQ(item_start_point_val(chain->link->link).y, 0.01f);
    itemlist_free(&chain);
}

// b = min(0.5 |d|, 0.4 L) is taken once, from the whole chain: ends of 1 and
// 1 around 1.5 (L = 3.5, b = 1.4 for d = 10) both go; ends of 1 and 1.4 with
// b exactly 1.4 (L = 3.5 again, middle 1.1): the last, not shorter, stays.
TEST_F(OutlineGapsTest, ShortEndsMeasuredAgainstTheWholeChain)
{
    struct zcase {
        float first, middle, last;
        int left;
    };
    for (zcase c : {zcase{1, 1.5f, 1, 1}, zcase{1, 1.1f, 1.4f, 2}}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, c.first, 0));
        itemlist_append(&o, line_item(c.first, 0, c.first + c.middle, 0));
        itemlist_append(&o, line_item(c.first + c.middle, 0, c.first + c.middle + c.last, 0));
        chain_trim_short_ends(10, &o);
        EXPECT_EQ(itemlist_count(o), c.left) << c.middle;
        itemlist_free(&o);
    }
}

}  // namespace
