// Chain offsets: corner joins of single pieces, the driver's policies and the
// band outline.

#include "kernel/contour/chain_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/offset_join.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/model/extent.h"
#include "kernel/model/section_build.h"

using namespace contour_test;

namespace {

const zgeomline_tag& seg(const zitem* it) { return item_as_line(it)->seg; }

int count_arcs(const zitem* chain, float radius)
{
    int n = 0;
    for (const zitem* it = chain; it != nullptr; it = it->link)
        if (seg(it).radius >= 0.0f && std::fabs(seg(it).radius - radius) < 1e-3f)
            ++n;
    return n;
}

bool chain_connected(const zitem* chain, bool closed)
{
    const zitem* last = nullptr;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        if (last != nullptr) {
            zcoord_tag e = item_end_point_val(last), s = item_start_point_val(it);
            if (!point_same(&e, &s))
                return false;
        }
        last = it;
    }
    if (closed && last != nullptr) {
        zcoord_tag e = item_end_point_val(last), s = item_start_point_val(chain);
        return point_same(&e, &s);
    }
    return true;
}

// One piece offset on its own.
zitem* offset_one_piece(float d, int mode, zitem* chain, bool closed, int* selfclosed = nullptr)
{
    zoffsetpiece* p = offsetpiece_new();
    p->items = chain;
    int sc = offset_piece(d, p, mode, closed);
    if (selfclosed != nullptr)
        *selfclosed = sc;
    zitem* out = p->items;
    p->items = nullptr;
    offsetpiece_recycle(p);
    return out;
}

// Two lines meeting at the origin with the given turn (degrees, left positive).
zitem* corner_pair(float turn_deg)
{
    const float a = turn_deg * geom_pi / 180.0f;
    return chain({line(-10, 0, 0, 0), line(0, 0, 10 * std::cos(a), 10 * std::sin(a))});
}

}  // namespace

TEST(OffsetPiece, RectangleCornersByMode)
{
    state_scope st;
    // Counter-clockwise rectangle 20 x 10 grown by 2.
    list_holder arcs(offset_one_piece(2, OFFSET_CORNER_ARC, polyline({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true), true));
    EXPECT_EQ(itemlist_count(arcs.items), 8);
    EXPECT_EQ(count_arcs(arcs.items, 2), 4);
    EXPECT_TRUE(chain_connected(arcs.items, true));
    EXPECT_NEAR(path_signed_area(arcs.items), 24 * 14 - (4 - geom_pi) * 4, 0.05);

    list_holder sharp(offset_one_piece(2, OFFSET_CORNER_EXTEND, polyline({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true), true));
    EXPECT_EQ(itemlist_count(sharp.items), 4);
    EXPECT_TRUE(chain_connected(sharp.items, true));
    EXPECT_NEAR(path_signed_area(sharp.items), 24 * 14, 0.05);

    // Inward: the sides are trimmed to their crossings.
    list_holder in(offset_one_piece(-2, OFFSET_CORNER_ARC, polyline({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true), true));
    EXPECT_EQ(itemlist_count(in.items), 4);
    EXPECT_TRUE(chain_connected(in.items, true));
    EXPECT_NEAR(path_signed_area(in.items), 16 * 6, 0.05);
}

TEST(OffsetPiece, ExtendedCornersInModeOne)
{
    state_scope st;
    // Turning left by 160 or 140 degrees puts a d > 0 offset (right side) on
    // the outer side of the corner.
    struct Case {
        float turn;
        int items;
        int arcs;
    } cases[] = {{160, 5, 1}, {140, 2, 0}};
    for (const Case& c : cases) {
        list_holder out(offset_one_piece(1, OFFSET_CORNER_EXTEND, corner_pair(c.turn), false));
        EXPECT_EQ(itemlist_count(out.items), c.items) << c.turn;
        int arcs = 0;
        for (zitem* it = out.items; it != nullptr; it = it->link)
            if (seg(it).radius >= 0.0f)
                ++arcs;
        EXPECT_EQ(arcs, c.arcs) << c.turn;
        EXPECT_TRUE(chain_connected(out.items, false)) << c.turn;
    }
}

TEST(OffsetPiece, TangentLineIntoArcGetsNothingBetween)
{
    state_scope st;
    list_holder out(offset_one_piece(1, OFFSET_CORNER_ARC,
                                     chain({line(0, 0, 10, 0), arc(10, 5, 5, -geom_half_pi, geom_pi)}), false));
    ASSERT_EQ(itemlist_count(out.items), 2);
    EXPECT_NEAR(seg(out.items->link).radius, 6.0f, 1e-4f);
    EXPECT_TRUE(chain_connected(out.items, false));
}

TEST(OffsetPiece, NearlyClosedUClosesOnItself)
{
    state_scope st;
    // A U open by 0.5 at the top left, offset inward by 1 in either
    // direction of travel: the last offset crosses the first. Outward it
    // stays open.
    int selfclosed = 0;
    list_holder out(offset_one_piece(-1, OFFSET_CORNER_ARC,
                                     polyline({{0, 9.5f}, {0, 0}, {10, 0}, {10, 10}, {0.5f, 10}}, false), false,
                                     &selfclosed));
    EXPECT_EQ(selfclosed, 1);
    list_holder out2(offset_one_piece(1, OFFSET_CORNER_ARC,
                                      polyline({{0.5f, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 9.5f}}, false), false,
                                      &selfclosed));
    EXPECT_EQ(selfclosed, 1);
    list_holder out3(offset_one_piece(1, OFFSET_CORNER_ARC,
                                      polyline({{0, 9.5f}, {0, 0}, {10, 0}, {10, 10}, {0.5f, 10}}, false), false,
                                      &selfclosed));
    EXPECT_EQ(selfclosed, 0);
}

TEST(ChainOffset, DriverPolicies)
{
    state_scope st;
    // A distance within the tolerance gives a copy.
    list_holder sq(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    list_holder copy(chain_offset(0.004f, OFFSET_CORNER_ARC, true, sq.items));
    ASSERT_EQ(itemlist_count(copy.items), 4);
    EXPECT_NEAR(path_signed_area(copy.items), 100, 1e-3);

    // Two separate lines without gaps allowed: code 2 and nothing.
    zitem* two = chain({line(0, 0, 10, 0), line(0, 5, 10, 5)});
    EXPECT_EQ(chain_offset_core(1, OFFSET_CORNER_ARC, false, &two), OFFSET_GAP);
    EXPECT_EQ(two, nullptr);
    // With gaps allowed both lines come back offset.
    two = chain({line(0, 0, 10, 0), line(0, 5, 10, 5)});
    EXPECT_EQ(chain_offset_core(1, OFFSET_CORNER_ARC, true, &two), OFFSET_OK);
    list_holder two_out(two);
    EXPECT_EQ(itemlist_count(two), 2);

    // A counter-clockwise square of side 10 by -6 has no inward offset.
    zitem* sq2 = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    chain_offset_closed(-6, OFFSET_CORNER_ARC, &sq2);
    EXPECT_EQ(sq2, nullptr);

    // Grown by 1 it keeps its straight sides and gains four arcs.
    zitem* sq3 = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    chain_offset_closed(1, OFFSET_CORNER_ARC, &sq3);
    list_holder sq3h(sq3);
    EXPECT_EQ(itemlist_count(sq3), 8);
    EXPECT_EQ(count_arcs(sq3, 1), 4);
    EXPECT_NEAR(path_signed_area(sq3), 144 - (4 - geom_pi), 0.02);
}

TEST(ChainOffset, PiecesThatContinueEachOtherAreMerged)
{
    state_scope st;
    // The second half of an L comes first in the list.
    zitem* l = chain({line(10, 0, 10, 10), line(0, 0, 10, 0)});
    EXPECT_EQ(chain_offset_core(-1, OFFSET_CORNER_ARC, true, &l), OFFSET_OK);
    list_holder h(l);
    ASSERT_EQ(itemlist_count(l), 2);
    EXPECT_TRUE(chain_connected(l, false));
    EXPECT_NEAR(item_length(l) + item_length(l->link), 18, 1e-3);
}

TEST(ChainOffset, BandAroundALine)
{
    state_scope st;
    zitem* l = line(0, 0, 10, 0);
    chain_offset_band(1, &l);
    list_holder h(l);
    ASSERT_EQ(itemlist_count(l), 4);
    EXPECT_TRUE(chain_connected(l, true));
    EXPECT_NEAR(item_length(l->link), 2, 1e-4);
    EXPECT_NEAR(item_length(l->link->link->link), 2, 1e-4);
    EXPECT_NEAR(std::fabs(path_signed_area(l)), 20, 1e-3);
}

TEST(ChainOffset, KeepLongestLoop)
{
    state_scope st;
    zitem* c = polyline({{0, 0}, {1, 0}, {1, 1}}, true);
    itemlist_concat(polyline({{5, 5}, {15, 5}, {15, 15}, {5, 15}}, true), &c);
    itemlist_concat(line(20, 0, 40, 0), &c);
    zitem* c2 = itemlist_copy(c);
    chain_keep_longest_loop(1, &c);
    list_holder h(c);
    EXPECT_EQ(itemlist_count(c), 4);
    chain_keep_longest_loop(2, &c2);
    EXPECT_EQ(c2, nullptr);
}

TEST(OffsetJoin, InwardOffsetPastANotchLosesTheSmallLoop)
{
    state_scope st;
    // A 20 x 10 rectangle with a narrow notch 1.2 wide and 6 deep cut into
    // its top: shrunk by 1, the notch's sides cross and would leave a small
    // loop, which is cut off and dropped.
    zitem* c = polyline({{0, 0}, {20, 0}, {20, 10}, {10.6f, 10}, {10.6f, 4}, {9.4f, 4}, {9.4f, 10}, {0, 10}}, true);
    const int code = chain_offset_core(-1, OFFSET_CORNER_ARC, true, &c);
    list_holder h(c);
    EXPECT_EQ(code, OFFSET_OK);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(chain_connected(c, true));
    EXPECT_GT(path_signed_area(c), 0.0);
    // Shrunk outline: 18 x 8 minus the notch grown to 3.2 wide, 5 deep from
    // y = 9 down to y = 3 (the part above the inner edge).
    EXPECT_NEAR(path_signed_area(c), 18 * 8 - 3.2 * 6 + (4 - geom_pi) * 0, 0.5);
    EXPECT_FALSE(chain_self_crosses(c, true));
}

TEST(OffsetJoin, LonePieceCrossingNothingIsUnchanged)
{
    state_scope st;
    zoffsetpiece* p = offsetpiece_new();
    p->items = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    chain_end_points(p->items, &p->start, &p->end);
    p->closed = 1;
    p->inside = 1;
    zitem* before = itemlist_copy(p->items);
    list_holder hb(before);
    section_build_cur(p->items, 0, &p->tree);
    p->items = nullptr;
    section_item_list(p->tree, &p->items);
    zitem* out = nullptr;
    EXPECT_EQ(offset_pieces_join(p, -1, false, &out), OFFSET_JOIN_OK);
    list_holder h(out);
    ASSERT_EQ(itemlist_count(out), 4);
    const zitem* b = before;
    for (const zitem* it = out; it != nullptr; it = it->link, b = b->link) {
        EXPECT_EQ(item_start_point_val(it).x, item_start_point_val(b).x);
        EXPECT_EQ(item_start_point_val(it).y, item_start_point_val(b).y);
    }
}

TEST(OffsetJoin, OpenPiecesOverlappingAtAGapBecomeOnePath)
{
    state_scope st;
    // Two lines of an open chain with a small gap between them, offset
    // outward of the corner they make: the offsets cross and one path results.
    zitem* c = chain({line(0, 0, 10, 0), line(10.2f, 0.2f, 10.2f, 10)});
    EXPECT_EQ(chain_offset_core(-1, OFFSET_CORNER_ARC, true, &c), OFFSET_OK);
    list_holder h(c);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(chain_connected(c, false));
    zcoord_tag s, e;
    chain_end_points(c, &s, &e);
    EXPECT_NEAR(s.x, 0, 1e-3);
    EXPECT_NEAR(s.y, 1, 1e-3);
    EXPECT_NEAR(e.x, 9.2f, 1e-3);
    EXPECT_NEAR(e.y, 10, 1e-3);
}

TEST(OffsetPiece, CollapsingArcDisappearsBetweenItsNeighbours)
{
    state_scope st;
    // A left turn rounded by a small arc, then a second left corner, offset
    // by 1 to the inside. An arc of radius 0.1 collapses to a line in the
    // piece's offset, which goes once the straight offsets around it are cut
    // to their crossing at (9, 1); one of radius 0.01 is flat enough to be
    // taken as its chord, whose offset the join drops. Either way the offset
    // is three lines.
    for (float r : {0.1f, 0.01f}) {
        zitem* c = chain({line(0, 0, 10 - r, 0), arc(10 - r, r, r, -geom_half_pi, geom_half_pi), line(10, r, 10, 10),
                          line(10, 10, 0, 10)});
        if (r > 0.05f) {
            list_holder piece(offset_one_piece(-1, OFFSET_CORNER_ARC, itemlist_copy(c), false));
            EXPECT_EQ(itemlist_count(piece.items), 3);
        }
        ASSERT_EQ(chain_offset_core(-1, OFFSET_CORNER_ARC, false, &c), OFFSET_OK) << r;
        list_holder out(c);
        ASSERT_EQ(itemlist_count(c), 3) << r;
        EXPECT_TRUE(chain_connected(c, false));
        const zcoord_tag want[] = {{9, 1}, {9, 9}, {0, 9}};
        int i = 0;
        for (const zitem* it = c; it != nullptr; it = it->link, ++i) {
            EXPECT_LT(seg(it).radius, 0.0f);
            EXPECT_NEAR(seg(it).end.x, want[i].x, 1e-3) << r << " " << i;
            EXPECT_NEAR(seg(it).end.y, want[i].y, 1e-3) << r << " " << i;
        }
    }
}

TEST(ChainOffset, HalvingWhenAFullStepIsTooShort)
{
    state_scope st;
    // A square of side 10 shrunk by 4.9 comes out 0.2 wide, too short for a
    // minimum length of 8: the distance is halved. The first half (side 5.1)
    // holds; the second half needs halving again and again, and the deepest
    // step that held (side 2.0375) is given, marked as reached halfway.
    const zitem* none = nullptr;
    list_holder sq(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    zitem* q = nullptr;
    bool half = false;
    chain_offset_halving(-4.9f, OFFSET_CORNER_ARC, 1, 8.0f, 1, sq.items, &q, &half);
    list_holder qh(q);
    EXPECT_TRUE(half);
    ASSERT_NE(q, none);
    EXPECT_NEAR(path_signed_area(q), 2.0375 * 2.0375, 0.01);
    // Without a minimum length one step does it.
    zitem* q2 = nullptr;
    half = false;
    chain_offset_halving(-4.9f, OFFSET_CORNER_ARC, 1, 0.0f, 1, sq.items, &q2, &half);
    list_holder q2h(q2);
    EXPECT_FALSE(half);
    ASSERT_NE(q2, none);
    EXPECT_NEAR(path_signed_area(q2), 0.04, 1e-3);
    // The closed offset drops the halfway result and falls back to the
    // joined offset, whose 0.2 square passes the shrink test.
    zitem* c = itemlist_copy(sq.items);
    chain_offset_closed(-4.9f, OFFSET_CORNER_ARC, &c);
    list_holder ch(c);
    ASSERT_NE(c, none);
    EXPECT_NEAR(path_signed_area(c), 0.04, 1e-3);
}

namespace {

// Every item of both lists the same to the bit (kind, type and geometry).
void expect_same_bits(const zitem* a, const zitem* b)
{
    int i = 0;
    for (; a != nullptr && b != nullptr; a = a->link, b = b->link, ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(a->kind, b->kind);
        EXPECT_EQ(a->type, b->type);
        if (a->kind != TLINE)
            continue;
        const zgeomline_tag &x = seg(a), &y = seg(b);
        const float fx[] = {x.length, x.radius, x.start.x, x.start.y, x.end.x, x.end.y, x.centre.x, x.centre.y, x.sweep};
        const float fy[] = {y.length, y.radius, y.start.x, y.start.y, y.end.x, y.end.y, y.centre.x, y.centre.y, y.sweep};
        EXPECT_EQ(std::memcmp(fx, fy, sizeof fx), 0);
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

// The closed-chain offset spelt out from the public steps: halving with a
// fifth of the length as the least result, a halfway result dropped, the
// joined offset in its place, and for an inward offset the shrink test.
zitem* closed_offset_by_steps(float d, int mode, const zitem* chain)
{
    const float length = itemlist_length(const_cast<zitem*>(chain));
    const double area = path_signed_area(chain);
    zsize_tag box;
    itemlist_extent(const_cast<zitem*>(chain), &box);
    const auto joined = [&]() {
        zitem* out = nullptr;
        chain_offset_joined(d, false, mode == OFFSET_CORNER_EXTEND, true, chain, &out);
        if (out != nullptr && (path_signed_area(out) > 0.0) != (area > 0.0))
            chain_reverse(&out);
        return out;
    };
    const auto inside = [&](zitem* r) {
        if (r == nullptr)
            return false;
        const float e = 0.9f * std::fabs(d) - 0.005f;
        zsize_tag b;
        itemlist_extent(r, &b);
        return b.xmax <= box.xmax - e && b.xmin >= box.xmin + e && b.ymax <= box.ymax - e && b.ymin >= box.ymin + e;
    };
    zitem* r = nullptr;
    bool half = false;
    chain_offset_halving(d, mode, 1, 0.2f * length, 1, chain, &r, &half);
    if (half)
        itemlist_free(&r);
    if (r == nullptr)
        r = joined();
    if (area * d < 0.0 && r != nullptr && !inside(r)) {
        itemlist_free(&r);
        r = joined();
        if (!inside(r))
            itemlist_free(&r);
    }
    return r;
}

}  // namespace

TEST(ChainOffset, ClosedOffsetIsHalvingThenTheJoinedOffset)
{
    state_scope st;
    // Small outlines shrunk past their width go through deep halving that
    // ends halfway; others hold at once or after a few halves.
    list_holder square(polyline({{0, 0}, {5, 0}, {5, 5}, {0, 5}}, true));
    list_holder strip(polyline({{0, 0}, {2.5f, 0}, {2.5f, 5}, {0, 5}}, true));
    list_holder ell(polyline({{0, 0}, {12, 0}, {12, 3}, {3, 3}, {3, 12}, {0, 12}}, true));
    list_holder far_square(polyline({{1000, 9000}, {1005, 9000}, {1005, 9005}, {1000, 9005}}, true));
    const float q = static_cast<float>(M_PI / 2);
    list_holder rounded(chain({line(2, 0, 8, 0), arc(8, 2, 2, -q, q), line(10, 2, 10, 6), arc(8, 6, 2, 0, q),
                               line(8, 8, 2, 8), arc(2, 6, 2, q, q), line(0, 6, 0, 2), arc(2, 2, 2, 2 * q, q)}));
    const zitem* shapes[] = {square.items, strip.items, ell.items, far_square.items, rounded.items};
    const float distances[] = {4.0005f, -4.0005f, 8.001f, -8.001f, 1.0f, -1.0f, 2.4f, -2.6f};
    for (size_t k = 0; k < sizeof shapes / sizeof shapes[0]; ++k) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            for (float d : distances) {
                for (int mode : {OFFSET_CORNER_ARC, OFFSET_CORNER_EXTEND}) {
                    SCOPED_TRACE("shape " + std::to_string(k) + (reversed ? " clockwise" : "") + " by " +
                                 std::to_string(d) + " mode " + std::to_string(mode));
                    zitem* given = itemlist_copy(shapes[k]);
                    if (reversed)
                        chain_reverse(&given);
                    list_holder want(closed_offset_by_steps(d, mode, given));
                    chain_offset_closed(d, mode, &given);
                    list_holder got(given);
                    expect_same_bits(got.items, want.items);
                }
            }
        }
    }
}

TEST(ChainOffset, OutwardOffsetThatShrinksIsRedoneInHalves)
{
    state_scope st;
    // A clockwise square grown "outward" by +1 with gaps allowed goes
    // inward and comes out shorter, so it is redone as two half steps, which
    // end on the same 8 x 8 square as chain_offset_halves.
    list_holder cw(polyline({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true));
    list_holder once(chain_offset(1, OFFSET_CORNER_ARC, true, cw.items));
    list_holder halves(chain_offset_halves(1, OFFSET_CORNER_ARC, true, cw.items));
    ASSERT_NE(once.items, nullptr);
    ASSERT_NE(halves.items, nullptr);
    EXPECT_NEAR(path_signed_area(once.items), -64, 1e-3);
    EXPECT_NEAR(path_signed_area(halves.items), -64, 1e-3);
    EXPECT_EQ(itemlist_count(once.items), itemlist_count(halves.items));
}

TEST(OffsetJoin, StartGuardEndsAfterTheNinthRepeat)
{
    // Starts alternating between two points: the ninth repeat ends the join;
    // a new point resets the count.
    zjoinguard g;
    const zcoord_tag a{1, 1}, b{2, 2}, c{3, 3};
    EXPECT_FALSE(joinguard_repeats(&g, a));
    EXPECT_FALSE(joinguard_repeats(&g, b));
    for (int i = 1; i <= 8; ++i)
        EXPECT_FALSE(joinguard_repeats(&g, i % 2 ? a : b)) << i;
    EXPECT_TRUE(joinguard_repeats(&g, a));
    zjoinguard h;
    EXPECT_FALSE(joinguard_repeats(&h, a));
    for (int i = 1; i <= 8; ++i)
        EXPECT_FALSE(joinguard_repeats(&h, a)) << i;
    EXPECT_FALSE(joinguard_repeats(&h, c));
    EXPECT_EQ(h.repeats, 0);
    EXPECT_FALSE(joinguard_repeats(&h, a));
}

namespace {

TEST(ChainOffset, CurrentDocumentOffsetFollowsBeziers)
{
    // A line running into a curve: the copy keeps the distance all along the
    // curve, on both sides, and the chain itself stays as it was.
    state_scope st;
    list_holder src(chain({line(0, 0, 10, 0), bezier({10, 0}, {20, 0}, {30, 10}, {30, 20})}));
    const zbezier* b = item_as_bezier(src.items->link);
    list_holder ref(line(0, 0, 10, 0));
    ref.items->link = bezier_to_arcs(nullptr, 0.0005f, 0, 2, 1, 0, &b->start, &b->control1, &b->control2, &b->end);
    for (float d : {2.0f, -2.0f}) {
        list_holder off(chain_offset_cur(nullptr, src.items, d, OFFSET_CORNER_ARC, 0.005f));
        ASSERT_NE(off.items, nullptr) << d;
        EXPECT_TRUE(chain_connected(off.items, false)) << d;
        int probes = 0;
        for (const zitem* it = off.items; it != nullptr; it = it->link) {
            ASSERT_EQ(it->kind, TLINE) << d;
            for (float f : {0.0f, 0.5f, 1.0f}) {
                zcoord_tag p{};
                seg_point_at(&seg(it), f * seg(it).length, &p);
                EXPECT_NEAR(itemlist_min_dist(&p, ref.items), std::fabs(d), 0.01f) << d << " at " << p.x << "," << p.y;
                ++probes;
            }
        }
        EXPECT_GT(probes, 6) << d;
    }
    // The plain offset takes the bezier as arcs within 0.0635.
    list_holder plain(chain_offset(2.0f, OFFSET_CORNER_ARC, true, src.items));
    ASSERT_NE(plain.items, nullptr);
    for (const zitem* it = plain.items; it != nullptr; it = it->link) {
        ASSERT_EQ(it->kind, TLINE);
        const zcoord_tag p = item_end_point_val(it);
        EXPECT_NEAR(itemlist_min_dist(&p, ref.items), 2.0f, 0.07f) << p.x << "," << p.y;
    }
    EXPECT_EQ(src.items->link->kind, TBEZIER);
    EXPECT_EQ(chain_offset_cur(nullptr, nullptr, 2.0f, OFFSET_CORNER_ARC, 0.005f), nullptr);
}

}  // namespace

namespace {

TEST(ChainOffset, AKeyholeOutlineIsOnePieceWhereverItStarts)
{
    // An outer square with a slit in to a square hole and back: started on
    // the slit it passes its start twice. Shrunk, it gives the same C shape
    // (the slit opens a channel) as when started at a corner; grown, the
    // outer side stays.
    state_scope st;
    auto keyhole = [](std::initializer_list<zcoord_tag> pts) {
        zitem* k = nullptr;
        const std::vector<zcoord_tag> v(pts);
        for (size_t i = 0; i + 1 < v.size(); ++i)
            itemlist_append(&k, item_new_line_typed(&v[i], &v[i + 1], 1, 0));
        return k;
    };
    list_holder at_slit(keyhole({{0, 50}, {0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}, {40, 50}, {40, 60},
                                 {60, 60}, {60, 40}, {40, 40}, {40, 50}, {0, 50}}));
    list_holder at_corner(keyhole({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}, {40, 50}, {40, 60}, {60, 60},
                                   {60, 40}, {40, 40}, {40, 50}, {0, 50}, {0, 0}}));
    for (const zitem* k : {at_slit.items, at_corner.items}) {
        list_holder in(chain_offset(-4.0f, OFFSET_CORNER_EXTEND, true, k));
        ASSERT_NE(in.items, nullptr);
        EXPECT_TRUE(chain_connected(in.items, true));
        EXPECT_NEAR(path_signed_area(in.items), 92.0 * 92.0 - 28.0 * 28.0 - 32.0 * 8.0, 0.5);
        zsize_tag box{};
        itemlist_extent(in.items, &box);
        EXPECT_NEAR(box.xmin, 4.0f, 1e-3f);
        list_holder out(chain_offset(4.0f, OFFSET_CORNER_EXTEND, true, k));
        ASSERT_NE(out.items, nullptr);
        itemlist_extent(out.items, &box);
        EXPECT_NEAR(box.xmin, -4.0f, 1e-3f);
        EXPECT_NEAR(box.xmax, 104.0f, 1e-3f);
    }
}

}  // namespace

TEST(ChainOffset, GrowingAnOutlineAroundAHoleKeepsTheHole)
{
    // An outer square 100 x 100 bridged to a square hole 20 x 20 by a slit
    // in and back (started at a corner or on the slit), and one whose slot is
    // 2 wide: grown by 4, the slit closes and the hole shrinks by 4 each way.
    // Both the driver's offset and the closed-chain offset keep the outer
    // loop in the outline's sense and the hole the other way round inside it.
    state_scope st;
    auto poly = [](std::initializer_list<zcoord_tag> pts) {
        zitem* k = nullptr;
        const std::vector<zcoord_tag> v(pts);
        for (size_t i = 0; i + 1 < v.size(); ++i)
            itemlist_append(&k, item_new_line_typed(&v[i], &v[i + 1], 1, 0));
        return k;
    };
    struct shape {
        const char* name;
        zitem* chain;
        float hxmin, hymin, hxmax, hymax;   // the grown outline's hole box
    };
    list_holder at_corner(poly({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}, {40, 50}, {40, 60}, {60, 60},
                                {60, 40}, {40, 40}, {40, 50}, {0, 50}, {0, 0}}));
    list_holder at_slit(poly({{0, 50}, {0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}, {40, 50}, {40, 60},
                              {60, 60}, {60, 40}, {40, 40}, {40, 50}, {0, 50}}));
    list_holder slot(poly({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 51}, {40, 51}, {40, 70}, {70, 70},
                           {70, 30}, {40, 30}, {40, 49}, {0, 49}, {0, 0}}));
    const shape shapes[] = {{"keyhole from a corner", at_corner.items, 44, 44, 56, 56},
                            {"keyhole from the slit", at_slit.items, 44, 44, 56, 56},
                            {"slot 2 wide", slot.items, 44, 34, 66, 66}};
    for (const shape& sh : shapes) {
        for (int variant = 0; variant < 4; ++variant) {
            // Clockwise (reversed), the outline grows by a negative distance.
            const bool closed = variant % 2 == 1;
            const bool reversed = variant >= 2;
            const float turn = reversed ? -1.0f : 1.0f;
            SCOPED_TRACE(std::string(sh.name) + (closed ? ", closed-chain offset" : ", driver offset") +
                         (reversed ? ", clockwise" : ""));
            zitem* given = itemlist_copy(sh.chain);
            if (reversed)
                chain_reverse(&given);
            zitem* r = nullptr;
            if (closed) {
                r = given;
                given = nullptr;
                chain_offset_closed(4.0f * turn, OFFSET_CORNER_EXTEND, &r);
            } else {
                r = chain_offset(4.0f * turn, OFFSET_CORNER_EXTEND, true, given);
                itemlist_free(&given);
            }
            list_holder grown(r);
            // Cut into its closed runs.
            std::vector<zitem*> runs;
            while (r != nullptr) {
                zitem* last = r;
                while (last->link != nullptr && point_same(&seg(last).end, &seg(last->link).start))
                    last = last->link;
                zitem* rest = last->link;
                last->link = nullptr;
                runs.push_back(r);
                r = rest;
            }
            grown.items = nullptr;
            EXPECT_EQ(runs.size(), 2u);
            if (runs.size() == 2) {
                for (zitem* run : runs)
                    EXPECT_TRUE(chain_connected(run, true));
                zsize_tag outer{}, hole{};
                itemlist_extent(runs[0], &outer);
                itemlist_extent(runs[1], &hole);
                EXPECT_NEAR(path_signed_area(runs[0]), turn * 108.0 * 108.0, 0.5);
                EXPECT_NEAR(outer.xmin, -4.0f, 1e-3f);
                EXPECT_NEAR(outer.xmax, 104.0f, 1e-3f);
                EXPECT_LT(turn * path_signed_area(runs[1]), 0.0);
                EXPECT_NEAR(hole.xmin, sh.hxmin, 0.2f);
                EXPECT_NEAR(hole.ymin, sh.hymin, 1e-3f);
                EXPECT_NEAR(hole.xmax, sh.hxmax, 1e-3f);
                EXPECT_NEAR(hole.ymax, sh.hymax, 1e-3f);
            }
            for (zitem* run : runs)
                itemlist_free(&run);
        }
    }
}

TEST(ChainOffset, KeepLongestLoopKeepsItsHolesOnly)
{
    // Rule 1 keeps the longest loop and the loops of the other orientation
    // inside it; a clockwise loop outside it and a counter-clockwise loop
    // inside it go.
    state_scope st;
    zitem* c = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    itemlist_concat(polyline({{2, 2}, {2, 4}, {4, 4}, {4, 2}}, true), &c);     // hole
    itemlist_concat(polyline({{20, 2}, {20, 4}, {22, 4}, {22, 2}}, true), &c);  // clockwise, outside
    itemlist_concat(polyline({{6, 6}, {8, 6}, {8, 8}, {6, 8}}, true), &c);      // counter-clockwise, inside
    chain_keep_longest_loop(1, &c);
    list_holder h(c);
    ASSERT_EQ(itemlist_count(c), 8);
    EXPECT_NEAR(path_signed_area(c), 100.0 - 4.0, 1e-3);
    zsize_tag box{};
    itemlist_extent(c, &box);
    EXPECT_NEAR(box.xmax, 10.0f, 1e-4f);
}
