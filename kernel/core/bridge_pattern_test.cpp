// Tests of bridge patterns: interning and sharing, expansion, width
// normalising, and the re-layout of bridges after a length change.

#include "kernel/core/bridge_pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/geom/bridge_layout.h"

namespace {

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { bridge_pattern_hash_init(); }
    void TearDown() override { EXPECT_EQ(bridge_pattern_live_count(), 0); }
    static zbridgework work(int kind, int count, float width)
    {
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        w.kind = static_cast<int16_t>(kind);
        w.count = static_cast<int16_t>(count);
        w.width = width;
        return w;
    }
};

TEST_F(BridgeTest, NarrowOrKindFourPatternsKeepOnlyTheKindByte)
{
    zitem* l = item_new_line_xy(0, 0, 100, 0);
    zbridgework w = work(2, 1, 0.004f);
    EXPECT_EQ(bridge_pattern_intern(&w, l), nullptr);
    EXPECT_EQ(l->relayout, 2);
    w = work(4, 0, 0.0f);
    EXPECT_EQ(bridge_pattern_intern(&w, l), nullptr);
    EXPECT_EQ(l->relayout, 4);
    zbridgework e;
    bridge_pattern_of_item(l, &e);
    EXPECT_EQ(e.kind, 4);
    EXPECT_EQ(e.count, 0);
    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    w = work(1, 2, 3.0f);
    EXPECT_EQ(bridge_pattern_intern(&w, t), nullptr);
    item_free(&t);
    item_free(&l);
}

TEST_F(BridgeTest, EqualPatternsShareOneRecord)
{
    zitem* a = item_new_line_xy(0, 0, 100, 0);
    zitem* b = item_new_line_xy(0, 5, 100, 5);
    zbridgework w = work(3, 2, 4.0f);
    w.pos[0] = 20.001f;
    w.pos[1] = 60.0f;
    zbridgepattern* p1 = bridge_pattern_intern(&w, a);
    w.pos[0] = 20.004f;  // within 0.005, same 0.01 step
    zbridgepattern* p2 = bridge_pattern_intern(&w, b);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(p1->use_count, 2);
    item_free(&a);
    EXPECT_EQ(p2->use_count, 1);
    item_free(&b);
}

TEST_F(BridgeTest, WidthsNormalise)
{
    zbridgework w = work(3, 3, 0.0f);
    w.per_width = 1;
    w.pos[0] = 10;
    w.pos[1] = 20;
    w.pos[2] = 30;
    w.widths[0] = 2;
    w.widths[1] = 3;
    w.widths[2] = 2.002f;
    w.value_count = 3;
    w.values[0] = 5;
    w.values[1] = 15;
    w.values[2] = 25;
    w.value_widths[0] = 2;
    w.value_widths[1] = 3;
    w.value_widths[2] = 2.002f;
    bridge_work_widths_normalise(&w);
    EXPECT_FLOAT_EQ(w.width, 3.0f);
    EXPECT_FLOAT_EQ(w.width2, 2.002f);
    EXPECT_EQ(w.per_width, 1);

    // Equal widths are stored without widths and match the common-width pattern.
    zitem* a = item_new_line_xy(0, 0, 100, 0);
    zitem* b = item_new_line_xy(0, 0, 100, 0);
    zbridgework x = work(3, 2, 4.0f);
    x.pos[0] = 30;
    x.pos[1] = 70;
    x.per_width = 1;
    x.widths[0] = 4.0f;
    x.widths[1] = 4.003f;
    zbridgepattern* p = bridge_pattern_intern(&x, a);
    EXPECT_EQ(p->per_width, 0);
    zbridgework y = work(3, 2, 4.0f);
    y.pos[0] = 30;
    y.pos[1] = 70;
    EXPECT_EQ(bridge_pattern_intern(&y, b), p);
    item_free(&a);
    item_free(&b);
}

TEST_F(BridgeTest, ExpansionKeepsNotchDepthOnlyForShapesAboveTwentyNine)
{
    zitem* l = item_new_line_xy(0, 0, 100, 0);
    zbridgework w = work(1, 2, 3.0f);
    w.side = 30;
    w.width2 = 1.5f;
    bridge_pattern_intern(&w, l);
    zbridgework e;
    bridge_pattern_of_item(l, &e);
    EXPECT_FLOAT_EQ(e.width2, 1.5f);
    EXPECT_FLOAT_EQ(e.widths[1], 3.0f);
    w.side = 12;
    bridge_pattern_intern(&w, l);
    bridge_pattern_of_item(l, &e);
    EXPECT_FLOAT_EQ(e.width2, 0.0f);
    item_free(&l);
}

TEST_F(BridgeTest, LayoutAfterTrims)
{
    struct { int kind; int count; float newlen; int mode; int want; } cases[] = {
        {1, 3, 30.0f, 1, 3},   // s = 10 is not below A = 5
        {1, 3, 12.0f, 2, 1},   // A = 12 for kind 1 when cut: one bridge remains
        {1, 4, 37.5f, 4, 2},   // proportional count
        {1, 3, 50.0f, 4, 2},
    };
    for (const auto& c : cases) {
        zitem* l = item_new_line_xy(0, 0, 100, 0);
        zbridgework w = work(c.kind, c.count, 4.0f);
        bridge_pattern_intern(&w, l);
        zgeomline_tag& s = item_as_line(l)->seg;
        s.end.x = c.newlen;
        s.length = c.newlen;
        bridge_layout(c.mode, 100.0f, l);
        zbridgework e;
        bridge_pattern_of_item(l, &e);
        EXPECT_EQ(e.count, c.want) << c.newlen << " mode " << c.mode;
        item_free(&l);
    }
}

TEST_F(BridgeTest, LayoutOfExplicitBridgesAndNicks)
{
    zitem* l = item_new_line_xy(0, 0, 100, 0);
    zbridgework w = work(3, 3, 4.0f);
    w.pos[0] = 10;
    w.pos[1] = 50;
    w.pos[2] = 90;
    bridge_pattern_intern(&w, l);
    zgeomline_tag& s = item_as_line(l)->seg;
    s.start.x = 30;  // cut at its start to 70
    s.length = 70;
    bridge_layout(3, 100.0f, l);
    zbridgework e;
    bridge_pattern_of_item(l, &e);
    ASSERT_EQ(e.count, 2);
    EXPECT_FLOAT_EQ(e.pos[0], 20.0f);
    EXPECT_FLOAT_EQ(e.pos[1], 60.0f);

    // Cut at the end with every bridge on the piece: explicit bridges keep
    // their places, with the proportional count (mode 4) as without it
    // (mode 2); a share of 2 (3 x 60.005 / 100) would lose the bridge at 30.
    for (const auto& c : {std::pair<int, int>{4, 3}, std::pair<int, int>{2, 3}}) {
        zitem* cut = item_new_line_xy(0, 0, 100, 0);
        zbridgework three = work(3, 3, 4.0f);
        three.pos[0] = 10;
        three.pos[1] = 20;
        three.pos[2] = 30;
        bridge_pattern_intern(&three, cut);
        zgeomline_tag& cs = item_as_line(cut)->seg;
        cs.end.x = 60;
        cs.length = 60;
        bridge_layout(c.first, 100.0f, cut);
        bridge_pattern_of_item(cut, &e);
        EXPECT_EQ(e.kind, 3) << "mode " << c.first;
        ASSERT_EQ(e.count, c.second) << "mode " << c.first;
        EXPECT_FLOAT_EQ(e.pos[0], 10.0f);
        EXPECT_FLOAT_EQ(e.pos[1], 20.0f);
        EXPECT_FLOAT_EQ(e.pos[2], 30.0f);
        item_free(&cut);
    }

    zbridgework close = work(3, 2, 4.0f);
    close.pos[0] = 40;
    close.pos[1] = 43;  // closer than S = 5: becomes even spacing
    bridge_pattern_intern(&close, l);
    bridge_layout(0, 70.0f, l);
    bridge_pattern_of_item(l, &e);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.count, 2);

    zbridgework nicks = work(0, 0, 0.0f);
    nicks.value_count = 2;
    nicks.values[0] = 10;
    nicks.values[1] = 11;
    nicks.width2 = 2;
    bridge_pattern_intern(&nicks, l);
    bridge_layout(1, 70.0f, l);
    bridge_pattern_of_item(l, &e);
    ASSERT_EQ(e.value_count, 1);
    EXPECT_FLOAT_EQ(e.values[0], 10.5f);

    s.length = 0.004f;  // shorter than 0.005: the pattern goes
    bridge_layout(1, 70.0f, l);
    EXPECT_EQ(item_as_line(l)->bridges, nullptr);
    item_free(&l);
}

TEST_F(BridgeTest, GapEndpointsSnapToTheInnerEdge)
{
    zgeomline_tag s{};
    zcoord_tag a{0, 0}, b{100, 0};
    seg_set_line(&s, &a, &b);
    zbridgework w = work(3, 1, 4.0f);
    w.pos[0] = 1.0f;
    zcoord_tag gs, ge;
    float d = bridge_gap_endpoints(&s, &w, 1, &gs, &ge, true);
    EXPECT_EQ(gs.x, 0.0f);
    EXPECT_FLOAT_EQ(ge.x, 3.0f);
    EXPECT_FLOAT_EQ(d, 3.0f);
    EXPECT_FLOAT_EQ(bridge_gap_width(3, 2.0f), 6.0f);
    EXPECT_FLOAT_EQ(nick_gap_endpoints(&s, nullptr, 1, &gs, &ge, false), -1.0f);
}

// Gaps carried from a longer rule onto a piece of it that starts 40 along:
// positions 10, 50 and 90 less 40 give -30 (before the piece, skipped), 10
// (kept) and 50 (not below the piece's length of 30: the walk ends). The
// piece's own nicks stay with its bridges; its nicks taken from the rule
// keep its bridges.
TEST_F(BridgeTest, GapsCarriedOntoAPieceOfTheRule)
{
    zitem* piece = item_new_line_xy(40, 0, 70, 0);
    zbridgework own = work(0, 0, 0.0f);
    own.value_count = 1;
    own.values[0] = 25;
    own.width2 = 1;
    bridge_pattern_intern(&own, piece);

    zbridgework rule = work(3, 3, 4.0f);
    rule.pos[0] = 10;
    rule.pos[1] = 50;
    rule.pos[2] = 90;
    rule.value_count = 3;
    rule.values[0] = 45;
    rule.values[1] = 60;
    rule.values[2] = 75;
    rule.width2 = 2;
    rule.flip = 1;
    ASSERT_NE(item_bridges_from_work(piece, &rule, 40.0f), nullptr);
    zbridgework e;
    bridge_pattern_of_item(piece, &e);
    EXPECT_EQ(e.kind, 3);
    ASSERT_EQ(e.count, 1);
    EXPECT_FLOAT_EQ(e.pos[0], 10.0f);
    EXPECT_FLOAT_EQ(e.width, 4.0f);
    ASSERT_EQ(e.value_count, 1);
    EXPECT_FLOAT_EQ(e.values[0], 25.0f);

    // Nicks at 45, 60, 75 less 40: 5 and 20 kept, 35 ends the walk.
    ASSERT_NE(item_nicks_from_work(piece, &rule, 40.0f), nullptr);
    bridge_pattern_of_item(piece, &e);
    ASSERT_EQ(e.value_count, 2);
    EXPECT_FLOAT_EQ(e.values[0], 5.0f);
    EXPECT_FLOAT_EQ(e.values[1], 20.0f);
    EXPECT_FLOAT_EQ(e.width2, 2.0f);
    EXPECT_EQ(e.flip, 1);
    ASSERT_EQ(e.count, 1);
    EXPECT_FLOAT_EQ(e.pos[0], 10.0f);
    item_free(&piece);
}

// A nick-only pattern keeps its shape and bridge width through the kind
// byte 0 path of the expansion; interned without a line it waits in the
// hash with no users, is taken by a line and goes with it.
TEST_F(BridgeTest, NickOnlyPatternsAndRecordsInternedWithoutALine)
{
    zbridgework w = work(0, 0, 3.0f);
    w.side = 21;
    w.value_count = 2;
    w.values[0] = 12.5f;
    w.values[1] = 40.0f;
    w.width2 = 1.2f;
    w.flip = 1;
    zbridgepattern* waiting = bridge_pattern_intern(&w, nullptr);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->use_count, 0);
    EXPECT_EQ(bridge_pattern_live_count(), 1);

    zitem* l = item_new_line_xy(0, 0, 50, 0);
    w.values[1] = 40.0049f;  // within 0.005 of the waiting record
    EXPECT_EQ(bridge_pattern_intern(&w, l), waiting);
    EXPECT_EQ(waiting->use_count, 1);
    EXPECT_EQ(l->relayout, 0);
    zbridgework e;
    std::memset(&e, 0xff, sizeof e);
    bridge_pattern_of_item(l, &e);
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.side, 21);
    EXPECT_FLOAT_EQ(e.width, 3.0f);
    EXPECT_FLOAT_EQ(e.width2, 1.2f);
    EXPECT_EQ(e.flip, 1);
    ASSERT_EQ(e.value_count, 2);
    EXPECT_FLOAT_EQ(e.values[1], 40.0f);
    EXPECT_FLOAT_EQ(e.value_widths[0], 1.2f);
    EXPECT_FLOAT_EQ(e.value_widths[1], 1.2f);

    // 0.006 away is another pattern.
    zitem* m = item_new_line_xy(0, 5, 50, 5);
    w.values[1] = 40.006f;
    zbridgepattern* other = bridge_pattern_intern(&w, m);
    EXPECT_NE(other, waiting);
    EXPECT_EQ(bridge_pattern_live_count(), 2);
    item_free(&m);
    item_free(&l);
    EXPECT_EQ(bridge_pattern_live_count(), 0);

    // The start-up service empties what records without users still hold.
    bridge_pattern_intern(&w, nullptr);
    EXPECT_EQ(bridge_pattern_live_count(), 1);
    bridge_hash_clear();
    EXPECT_EQ(bridge_pattern_live_count(), 0);
}

// Individual widths of even bridges take no part in normalising: only the
// nick widths decide the flag.
TEST_F(BridgeTest, EvenBridgesTakeNoPartInNormalising)
{
    zbridgework w = work(1, 2, 4.0f);
    w.per_width = 1;
    w.widths[0] = 9;
    w.widths[1] = 2;
    w.value_count = 2;
    w.value_widths[0] = 1.5f;
    w.value_widths[1] = 1.504f;
    bridge_work_widths_normalise(&w);
    EXPECT_EQ(w.per_width, 0);
    EXPECT_FLOAT_EQ(w.width, 4.0f);
    EXPECT_FLOAT_EQ(w.width2, 1.5f);
}

// Bridges carried onto a piece of 30 from 40 on: 35 lies before it, 50 is
// at 10, 70 at exactly the piece's length ends the walk, so 80 is not
// looked at; the piece's own nicks stay.
TEST_F(BridgeTest, CarriedBridgesStopAtThePieceLength)
{
    zitem* piece = item_new_line_xy(0, 0, 30, 0);
    zbridgework own = work(0, 0, 0.0f);
    own.value_count = 1;
    own.values[0] = 5;
    own.width2 = 1;
    bridge_pattern_intern(&own, piece);
    zbridgework src = work(3, 4, 2.5f);
    src.pos[0] = 35;
    src.pos[1] = 50;
    src.pos[2] = 70;
    src.pos[3] = 80;
    ASSERT_NE(item_bridges_from_work(piece, &src, 40.0f), nullptr);
    zbridgework e;
    bridge_pattern_of_item(piece, &e);
    EXPECT_EQ(e.kind, 3);
    ASSERT_EQ(e.count, 1);
    EXPECT_FLOAT_EQ(e.pos[0], 10.0f);
    EXPECT_FLOAT_EQ(e.width, 2.5f);
    ASSERT_EQ(e.value_count, 1);
    EXPECT_FLOAT_EQ(e.values[0], 5.0f);

    // Gaps carried onto an item that is no line: nothing is made.
    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    EXPECT_EQ(item_nicks_from_work(t, &src, 0.0f), nullptr);
    EXPECT_EQ(item_bridges_from_work(t, &src, 0.0f), nullptr);
    item_free(&t);
    item_free(&piece);
}

}  // namespace
