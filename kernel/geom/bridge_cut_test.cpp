// Tests of automatic bridges, explicit bridge forms, cutting rules at their
// gaps, gap splits and the cells form of bridged rules.

#include "kernel/geom/bridge_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/bridge_split.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletype_test_fixture.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

zbridgework blank()
{
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    return w;
}

zbridgework explicit_work(std::vector<float> pos, float width)
{
    zbridgework w = blank();
    w.kind = 3;
    w.width = width;
    for (float p : pos) {
        w.widths[w.count] = width;
        w.pos[w.count++] = p;
    }
    return w;
}

zitem* bridged_line(float len, zbridgework w, int16_t type = 1)
{
    zitem* l = item_new_line_xy(0, 0, len, 0);
    l->type = type;
    l->pointage = 2;
    bridge_pattern_intern(&w, l);
    return l;
}

std::vector<std::pair<float, float>> x_spans(const zitem* list)
{
    std::vector<std::pair<float, float>> out;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        out.push_back({s.start.x, s.end.x});
    }
    return out;
}

void expect_spans(const zitem* list, const std::vector<std::pair<float, float>>& want)
{
    auto got = x_spans(list);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 0.005f) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 0.005f) << i;
    }
}

class BridgeCut : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridge_pattern_hash_init();
        rule_type_class_init();
    }
    void TearDown() override { EXPECT_EQ(bridge_pattern_live_count(), 0); }
};

TEST_F(BridgeCut, ExplicitFormsAndRelayout)
{
    zbridgework w = blank();
    w.kind = 1;
    w.count = 2;
    w.width = 4;
    zitem* l = bridged_line(100, w);
    zbridgework e;
    bridge_work_explicit(l, &e);
    EXPECT_EQ(e.kind, 3);
    ASSERT_EQ(e.count, 2);
    EXPECT_NEAR(e.pos[0], 25, 1e-4);
    EXPECT_NEAR(e.pos[1], 75, 1e-4);
    EXPECT_FLOAT_EQ(e.widths[1], 4);
    itemlist_bridges_explicit(l);
    EXPECT_EQ(l->relayout, 3);
    EXPECT_EQ(item_as_line(l)->bridges->count, 2);

    // Explicit bridges 3 apart fail the spacing check and become even ones.
    zitem* m = bridged_line(100, explicit_work({40, 43}, 4));
    l->link = m;
    itemlist_bridges_relayout(l);
    EXPECT_EQ(l->relayout, 3);
    EXPECT_EQ(m->relayout, 1);
    EXPECT_EQ(item_as_line(m)->bridges->count, 2);
    itemlist_free(&l);
}

TEST_F(BridgeCut, SplitsAPlainLineAtItsBridges)
{
    zbridgework w = blank();
    w.kind = 1;
    w.count = 2;
    w.width = 4;
    zitem* l = bridged_line(100, w, 5);
    zitem* pieces = nullptr;
    line_split_at_bridges(l, 0, &pieces);
    expect_spans(pieces, {{0, 23}, {27, 73}, {77, 100}});
    for (zitem* p = pieces; p != nullptr; p = p->link) {
        EXPECT_EQ(p->type, 5);
        EXPECT_EQ(p->pointage, 2);
        EXPECT_EQ(item_as_line(p)->bridges, nullptr);
    }
    itemlist_free(&pieces);

    // Mode -2 also hands out the gaps themselves, in walking order.
    line_split_at_gaps(l, -2, 0.0f, &pieces);
    expect_spans(pieces, {{0, 23}, {23, 27}, {27, 73}, {73, 77}, {77, 100}});
    EXPECT_EQ(pieces->link->pointage, 0);
    itemlist_free(&pieces);

    // Pieces and gaps partition the line; the centres are those of the gaps.
    zbridgework odd = explicit_work({0.5f, 30, 61, 99}, 2);
    zitem* o = bridged_line(100, odd);
    line_split_at_bridges(o, 0, &pieces);
    expect_spans(pieces, {{1.5f, 29}, {31, 60}, {62, 98}});
    itemlist_free(&pieces);
    item_free(&o);
    item_free(&l);
}

TEST_F(BridgeCut, NotchShapesAndTangentPolygons)
{
    // A square notch of depth 1 on the right of the line's direction.
    zbridgework w = explicit_work({50}, 4);
    w.side = 30;
    w.width2 = 1;
    zitem* l = bridged_line(100, w);
    zitem* pieces = nullptr;
    line_split_at_bridges(l, 7, &pieces);
    std::vector<std::vector<float>> want = {
        {0, 0, 48, 0}, {48, 0, 48, -1}, {48, -1, 52, -1}, {52, -1, 52, 0}, {52, 0, 100, 0}};
    int i = 0;
    for (zitem* p = pieces; p != nullptr; p = p->link, ++i) {
        ASSERT_LT(i, 5);
        const zgeomline_tag& s = item_as_line(p)->seg;
        EXPECT_NEAR(s.start.x, want[i][0], 1e-3);
        EXPECT_NEAR(s.start.y, want[i][1], 1e-3);
        EXPECT_NEAR(s.end.x, want[i][2], 1e-3);
        EXPECT_NEAR(s.end.y, want[i][3], 1e-3);
        EXPECT_EQ(p->type, 1);
    }
    EXPECT_EQ(i, 5);
    itemlist_free(&pieces);
    item_free(&l);

    // A quarter arc of kind 4: start to the tangent corner, to the end, the chord.
    zitem* arc = item_new_arc_radius(10, 0, 0, 10, 10);
    ASSERT_NE(arc, nullptr);
    zlineitem* a = item_as_line(arc);
    ASSERT_NEAR(std::fabs(a->seg.sweep), geom_pi / 2, 1e-4);
    arc->type = 3;
    zbridgework k = blank();
    k.kind = 4;
    bridge_pattern_intern(&k, arc);
    ASSERT_EQ(arc->relayout, 4);
    line_split_at_bridges(arc, 0, &pieces);
    int n = 0;
    for (zitem* p = pieces; p != nullptr; p = p->link, ++n)
        EXPECT_EQ(p->type, 0);
    ASSERT_EQ(n, 3);
    const zgeomline_tag& s1 = item_as_line(pieces)->seg;
    zcoord_tag corner = s1.end;
    EXPECT_NEAR(std::fabs(corner.x), 10, 1e-3);
    EXPECT_NEAR(std::fabs(corner.y), 10, 1e-3);
    EXPECT_TRUE(point_same(&item_as_line(pieces->link->link)->seg.end, &a->seg.start));
    itemlist_free(&pieces);
    item_free(&arc);
}

TEST_F(BridgeCut, NotchShapesOfEveryType)
{
    // One bridge of width 2 at 50 on a line of 100 along x (left is +y). Each
    // case lists what comes between the piece before the gap and the piece
    // after it: straight lines (r < 0) or arcs of radius r, end points given.
    struct Seg {
        float x1, y1, x2, y2, r;
    };
    struct Case {
        int16_t shape;
        float depth;
        float gs, ge;  // the opening of the gap on the rule
        std::vector<Seg> notch;
    };
    const float b4 = std::sqrt(1.8229166f * 1.8229166f - 1.0f);  // type 4: b of R = O/2, a = 1
    const float o2 = 1.0f + 2.0f * std::tan(geom_pi / 6.0f);      // half the type-2 opening
    const std::vector<Case> cases = {
        // Type 1: marks across the rule at both gap ends, or to one side.
        {1, 0, 49, 51, {{49, -2, 49, 2, -1}, {51, 2, 51, -2, -1}}},
        {11, 0, 49, 51, {{49, 0, 49, 2, -1}, {51, 2, 51, 0, -1}}},
        {21, 0, 49, 51, {{49, 0, 49, -2, -1}, {51, -2, 51, 0, -1}}},
        // Type 2: the opening widens by the 30 degree flanks; side 0 draws triangles.
        {2, 0, 50 - o2, 50 + o2,
         {{50 - o2, 0, 49, -2, -1}, {49, -2, 49, 2, -1}, {49, 2, 50 - o2, 0, -1},
          {50 + o2, 0, 51, -2, -1}, {51, -2, 51, 2, -1}, {51, 2, 50 + o2, 0, -1}}},
        {12, 0, 50 - o2, 50 + o2, {{50 - o2, 0, 49, 2, -1}, {51, 2, 50 + o2, 0, -1}}},
        // Types 3 and 5 to 9 open three widths.
        {3, 0, 47, 53,
         {{47, 0, 49, -2, -1}, {49, -2, 49, 2, -1}, {49, 2, 47, 0, -1},
          {53, 0, 51, -2, -1}, {51, -2, 51, 2, -1}, {51, 2, 53, 0, -1}}},
        {25, 0, 47, 53, {{47, 0, 49, -2, -1}, {51, -2, 53, 0, -1}}},
        {19, 0, 47, 53, {{47, 0, 49, 2, -1}, {51, 2, 53, 0, -1}}},
        // Type 4: arcs of radius O/2 about the gap's middle.
        {4, 0, 50 - 1.8229166f, 50 + 1.8229166f, {{49, b4, 49, -b4, 1.8229166f}, {51, -b4, 51, b4, 1.8229166f}}},
        {14, 0, 50 - 1.8229166f, 50 + 1.8229166f,
         {{50 - 1.8229166f, 0, 49, b4, 1.8229166f}, {51, b4, 50 + 1.8229166f, 0, 1.8229166f}}},
        // Type 31: a V notch of the depth; above 31 one arc through the bottom.
        {31, 1.5f, 49, 51, {{49, 0, 50, -1.5f, -1}, {50, -1.5f, 51, 0, -1}}},
        {35, 0.5f, 49, 51, {{49, 0, 51, 0, 1.25f}}},
    };
    for (const Case& c : cases) {
        zbridgework w = explicit_work({50}, 2);
        w.side = c.shape;
        w.width2 = c.depth;
        zitem* l = bridged_line(100, w, 6);
        zitem* out = nullptr;
        line_split_at_bridges(l, 7, &out);
        std::vector<const zgeomline_tag*> segs;
        for (zitem* p = out; p != nullptr; p = p->link) {
            segs.push_back(&item_as_line(p)->seg);
            EXPECT_EQ(p->type, 6) << c.shape;
        }
        ASSERT_EQ(segs.size(), c.notch.size() + 2) << c.shape;
        EXPECT_NEAR(segs.front()->end.x, c.gs, 1e-3) << c.shape;
        EXPECT_NEAR(segs.back()->start.x, c.ge, 1e-3) << c.shape;
        for (size_t i = 0; i < c.notch.size(); ++i) {
            const zgeomline_tag* g = segs[i + 1];
            const Seg& e = c.notch[i];
            EXPECT_NEAR(g->start.x, e.x1, 1e-3) << c.shape << " " << i;
            EXPECT_NEAR(g->start.y, e.y1, 1e-3) << c.shape << " " << i;
            EXPECT_NEAR(g->end.x, e.x2, 1e-3) << c.shape << " " << i;
            EXPECT_NEAR(g->end.y, e.y2, 1e-3) << c.shape << " " << i;
            if (e.r < 0)
                EXPECT_LT(g->radius, 0.0f) << c.shape << " " << i;
            else
                EXPECT_NEAR(g->radius, e.r, 1e-3) << c.shape << " " << i;
        }
        // Without a mode the notch lines carry no rule type.
        itemlist_free(&out);
        line_split_at_bridges(l, 0, &out);
        int plain = 0;
        for (zitem* p = out; p != nullptr; p = p->link)
            plain += p->type == 0 ? 1 : 0;
        EXPECT_EQ(plain, static_cast<int>(c.notch.size())) << c.shape;
        itemlist_free(&out);
        item_free(&l);
    }
}

TEST_F(BridgeCut, WhilePunchRunsGapsAndTangentPolygonsCarryRaisedTypes)
{
    TestState st;
    st.enter();
    zbridgework w = blank();
    w.kind = 1;
    w.count = 1;
    w.width = 4;
    zitem* l = bridged_line(100, w, 7);
    zitem* arc = item_new_arc_radius(10, 0, 0, 10, 10);
    ASSERT_NE(arc, nullptr);
    arc->type = 3;
    arc->pointage = 2;
    zbridgework k = blank();
    k.kind = 4;
    bridge_pattern_intern(&k, arc);
    for (int32_t command : {0, 275}) {
        zstate->command = command;
        const bool punch = command == 275;
        zitem* pieces = nullptr;
        line_split_at_gaps(l, -2, 0.0f, &pieces);
        ASSERT_NE(pieces, nullptr);
        ASSERT_NE(pieces->link, nullptr);
        const zitem* gap = pieces->link;
        EXPECT_EQ(gap->type, punch ? 20007 : 7);
        EXPECT_EQ(gap->pointage, punch ? 2 : 0);
        itemlist_free(&pieces);

        pieces = arc_tangent_polygon(item_as_line(arc), -2);
        std::vector<int> types;
        for (zitem* p = pieces; p != nullptr; p = p->link)
            types.push_back(p->type);
        if (punch)
            EXPECT_EQ(types, (std::vector<int>{10003, 10003, 10003, 20003}));
        else
            EXPECT_EQ(types, (std::vector<int>{3, 3, 3}));
        itemlist_free(&pieces);
    }
    item_free(&arc);
    item_free(&l);
    st.leave();
}

TEST_F(BridgeCut, DistributedPositionsAreTheCentresOfTheGaps)
{
    for (int kind : {1, 2}) {
        for (int count : {2, 3, 7}) {
            zbridgework w = blank();
            w.kind = static_cast<int16_t>(kind);
            w.count = static_cast<int16_t>(count);
            w.width = 3;
            w.pos[0] = 11;  // the first offset of kind 2
            zitem* l = bridged_line(137, w);
            zbridgework e;
            bridge_pattern_of_item(l, &e);
            bridge_pattern_distribute(137, &e);
            ASSERT_EQ(e.count, count);
            zbridgework stored;
            bridge_pattern_of_item(l, &stored);
            const zgeomline_tag& seg = item_as_line(l)->seg;
            for (int i = 1; i <= count; ++i) {
                zcoord_tag a, b;
                float c = bridge_gap_endpoints(&seg, &stored, i, &a, &b, false);
                EXPECT_NEAR(e.pos[i - 1], c, 1e-3) << kind << "/" << count << " " << i;
                EXPECT_NEAR((a.x + b.x) / 2, c, 1e-3) << kind << "/" << count << " " << i;
            }
            item_free(&l);
        }
    }
}

TEST_F(BridgeCut, CutListsAndRingsStartAfterTheLastBreak)
{
    // A closed square with a gap in its first side.
    zitem* a = item_new_line_xy(0, 0, 10, 0);
    zitem* b = item_new_line_xy(10, 0, 10, 10);
    zitem* c = item_new_line_xy(10, 10, 0, 10);
    zitem* d = item_new_line_xy(0, 10, 0, 0);
    for (zitem* it : {a, b, c, d})
        it->type = 1;
    a->link = b;
    b->link = c;
    c->link = d;
    zbridgework wa = explicit_work({5}, 2);
    bridge_pattern_intern(&wa, a);
    zitem* list = a;
    EXPECT_EQ(bridges_cut_list(0.0f, &list), 1);
    // The ring now begins right after the gap and ends right before it.
    expect_spans(list, {{6, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 4}});
    EXPECT_EQ(bridges_cut_list(0.0f, &list), 0);
    EXPECT_NEAR(item_as_line(list)->seg.start.x, 6, 1e-4);
    itemlist_free(&list);

    // A line with nicks only has no bridges: it is not cut and keeps its
    // nicks, and the list counts as not cut.
    zbridgework nicks = blank();
    nicks.value_count = 1;
    nicks.values[0] = 5;
    nicks.width2 = 1;
    zitem* nicked = bridged_line(10, nicks);
    zitem* one = nicked;
    EXPECT_EQ(bridges_cut_list(0.0f, &one), 0);
    ASSERT_EQ(one, nicked);
    zbridgework kept;
    bridge_pattern_of_item(one, &kept);
    EXPECT_EQ(kept.value_count, 1);
    itemlist_free(&one);

    // An open chain is left in its order.
    zitem* e = item_new_line_xy(0, 0, 5, 0);
    zitem* f = item_new_line_xy(7, 0, 9, 0);
    e->link = f;
    itemlist_start_after_break(&e);
    EXPECT_EQ(e->link, f);
    itemlist_free(&e);
}

TEST_F(BridgeCut, NicksAreCutOutOfOutputLinesThatCarryTheBridges)
{
    zbridgework w = explicit_work({80}, 4);
    w.value_count = 2;
    w.values[0] = 20;
    w.values[1] = 99;
    w.width2 = 2;
    zitem* rule = bridged_line(100, w);
    zitem* out = item_new_line_xy(0, 0, 100, 0);
    nicks_cut_from_list(rule, &out);
    // 0..19 and 21..99 (the nick at 99 runs up to 100 and cuts the end off).
    expect_spans(out, {{0, 19}, {21, 98}});
    ASSERT_NE(out->link, nullptr);
    EXPECT_EQ(item_as_line(out)->bridges, nullptr);
    const zbridgepattern* carried = item_as_line(out->link)->bridges;
    ASSERT_NE(carried, nullptr);
    zbridgework cw;
    bridge_pattern_of_item(out->link, &cw);
    EXPECT_EQ(cw.kind, 3);
    ASSERT_EQ(cw.count, 1);
    EXPECT_NEAR(cw.pos[0], 59, 1e-3);
    EXPECT_NEAR(cw.width, 4, 1e-4);
    itemlist_free(&out);
    item_free(&rule);
}

TEST_F(BridgeCut, GapSplitPoints)
{
    zitem* l = bridged_line(100, explicit_work({50}, 4));
    zcoord_tag p{20, 0}, a{-1, -1}, b{-1, -1};
    EXPECT_EQ(bridge_split_points(l, &p, 4.002f, &a, &b), 0);
    EXPECT_EQ(bridge_split_points(l, &p, 6, &a, &b), 2);
    EXPECT_NEAR(b.x, 35.5, 1e-3);
    // A new gap too close to the line's start has no room.
    zcoord_tag q{0.5f, 0};
    EXPECT_EQ(bridge_split_points(l, &q, 6, &a, &b), -1);
    // Between two bridges both cuts are placed symmetrically about the point.
    item_free(&l);
    l = bridged_line(100, explicit_work({20, 80}, 4));
    zcoord_tag r{40, 0};
    EXPECT_EQ(bridge_split_points(l, &r, 6, &a, &b), 3);
    EXPECT_NEAR(r.x - a.x, b.x - r.x, 1e-3);
    EXPECT_NEAR(a.x, 29.5, 1e-3);
    EXPECT_NEAR(b.x, 50.5, 1e-3);
    zcoord_tag s, e;
    EXPECT_EQ(bridge_piece_around(l, &r, &s, &e), 3);
    EXPECT_NEAR(s.x, 22, 1e-3);
    EXPECT_NEAR(e.x, 78, 1e-3);
    // The bridge nearest to 45 is the one at 20 (25 away, the other 35).
    zcoord_tag c{-1, -1};
    zcoord_tag at45{45, 0};
    EXPECT_EQ(bridge_nearest(l, &at45, &c), 1);
    EXPECT_NEAR(c.x, 20, 1e-3);
    EXPECT_EQ(nick_nearest(l, &at45, &c), 0);   // no nicks
    item_free(&l);

    // A cut that would fall into a nick moves to the nearest clear place.
    zbridgework w = explicit_work({50}, 4);
    w.value_count = 1;
    w.values[0] = 35.5f;
    w.width2 = 2;
    l = bridged_line(100, w);
    EXPECT_EQ(bridge_split_points(l, &p, 6, &a, &b), 2);
    EXPECT_GT(std::fabs(b.x - 35.5f), 1.0f);
    EXPECT_GT(b.x, 23);
    EXPECT_LT(b.x, 48);
    item_free(&l);

    // A nick of width 2 at 20 on a line whose only nick (width 1) is at 50:
    // the rule after the new gap runs from 21 to 49.5, so the cut goes to
    // its middle, 35.25. With a bridge of 4 at 35 that cut would fall into
    // the bridge: of the clear stretches 21..33 and 37..49.5 the middle of
    // the second, 43.25, lies nearer.
    w = blank();
    w.value_count = 1;
    w.values[0] = 50;
    w.width2 = 1;
    l = bridged_line(100, w);
    EXPECT_EQ(nick_split_points(l, &p, 2, &a, &b), 2);
    EXPECT_NEAR(b.x, 35.25f, 1e-3);
    EXPECT_EQ(nick_split_points(l, &p, 1.003f, &a, &b), 0);   // same width: no split
    w.kind = 3;
    w.count = 1;
    w.pos[0] = 35;
    w.widths[0] = 4;
    w.width = 4;
    bridge_pattern_intern(&w, l);
    EXPECT_EQ(nick_split_points(l, &p, 2, &a, &b), 2);
    EXPECT_NEAR(b.x, 43.25f, 1e-3);
    EXPECT_NEAR(a.x, 0, 1e-3);
    item_free(&l);
}

TEST_F(BridgeCut, CellsForm)
{
    zitem* l = bridged_line(100, explicit_work({50}, 4));
    zitem* cells = bridge_cells_split(l, 9, true, false);
    expect_spans(cells, {{0, 100}});
    zbridgework w;
    bridge_pattern_of_item(cells, &w);
    EXPECT_EQ(w.kind, 1);
    EXPECT_EQ(w.count, 1);
    EXPECT_FLOAT_EQ(w.width, 4);
    itemlist_free(&cells);
    item_free(&l);

    l = bridged_line(100, explicit_work({30, 40}, 4));
    cells = bridge_cells_split(l, 9, true, false);
    expect_spans(cells, {{0, 25}, {25, 45}, {45, 100}});
    EXPECT_EQ(cells->type, 9);
    EXPECT_EQ(item_as_line(cells)->bridges, nullptr);
    bridge_pattern_of_item(cells->link, &w);
    EXPECT_EQ(w.kind, 1);
    EXPECT_EQ(w.count, 2);
    zbridgework e;
    bridge_work_explicit(cells->link, &e);
    EXPECT_NEAR(e.pos[0] + 25, 30, 1e-3);
    EXPECT_NEAR(e.pos[1] + 25, 40, 1e-3);
    itemlist_free(&cells);
    cells = bridge_cells_split(l, 9, false, false);
    expect_spans(cells, {{0, 25}, {25, 35}, {35, 45}, {45, 100}});
    itemlist_free(&cells);
    item_free(&l);

    // With the end check a rule bridged only at its ends stays whole.
    l = bridged_line(100, explicit_work({2, 98}, 4));
    cells = bridge_cells_split(l, 9, true, true);
    expect_spans(cells, {{0, 100}});
    itemlist_free(&cells);
    item_free(&l);
}

class AutoBridges : public RuleTypeDocTest {
protected:
    void SetUp() override
    {
        RuleTypeDocTest::SetUp();
        bridge_pattern_hash_init();
        rule_type_class_init();
        doc_bridge_table_init(doc());
    }
    void TearDown() override
    {
        RuleTypeDocTest::TearDown();
        EXPECT_EQ(bridge_pattern_live_count(), 0);
    }
};

TEST_F(AutoBridges, CountsAndWidthsFromTheDocumentTable)
{
    zitem* l = item_new_line_xy(0, 0, 100, 0);
    l->type = 1;
    item_bridges_auto(doc(), l);
    zbridgework w;
    bridge_pattern_of_item(l, &w);
    EXPECT_EQ(w.kind, 1);
    EXPECT_EQ(w.count, 2);
    EXPECT_FLOAT_EQ(w.width, 4.7625f);
    item_free(&l);

    zitem* arc = item_new_arc_radius(0, 0, 0, 63.6619772f, 31.8309886f);
    ASSERT_NEAR(item_as_line(arc)->seg.length, 100, 0.01);
    arc->type = 1;
    item_bridges_auto(doc(), arc);
    bridge_pattern_of_item(arc, &w);
    EXPECT_EQ(w.count, 1);
    // Switched off, or a type of another class: the pattern goes.
    doc()->bridge_table.on = 0;
    item_bridges_auto(doc(), arc);
    EXPECT_EQ(item_as_line(arc)->bridges, nullptr);
    doc()->bridge_table.on = 1;
    item_bridges_auto(doc(), arc);
    arc->type = 170;
    item_bridges_auto(doc(), arc);
    EXPECT_EQ(item_as_line(arc)->bridges, nullptr);
    EXPECT_EQ(arc->relayout, 0);
    item_free(&arc);

    l = item_new_line_xy(0, 0, 600, 0);
    l->type = 1;
    item_bridges_auto(doc(), l);
    bridge_pattern_of_item(l, &w);
    EXPECT_EQ(w.count, 4);
    item_free(&l);

    struct Case {
        float length;
        int count;
        float width;
    };
    const Case cases[] = {{3.16f, 0, 1.19f},     {3.171f, 0, 1.5875f}, {12.69f, 0, 1.5875f},
                          {12.696f, 0, 3.175f},  {19.04f, 0, 3.175f},  {19.046f, 1, 4.7625f},
                          {82.54f, 1, 4.7625f},  {82.546f, 2, 4.7625f}, {304.79f, 2, 4.7625f},
                          {304.796f, 3, 4.7625f}, {527.04f, 3, 4.7625f}, {527.046f, 4, 4.7625f}};
    for (const Case& c : cases) {
        EXPECT_EQ(bridge_count_by_length(doc(), c.length, false), c.count) << c.length;
        EXPECT_FLOAT_EQ(bridge_size_by_length(doc(), c.length), c.width) << c.length;
        zbridgework f = blank();
        f.value_count = 1;
        f.values[0] = 1;
        bridge_work_auto_fill(&doc()->bridge_table, c.length, false, true, &f);
        EXPECT_EQ(f.count, c.count);
        EXPECT_EQ(f.value_count, 0);
        EXPECT_EQ(f.kind, c.count > 0 ? 1 : 0);
    }
}

TEST_F(AutoBridges, TearTapesLoseTheirBridges)
{
    define(1, {{"TCODE", "41"}, {"NAME$", "TT"}, {"GENTP", "1"}, {"RULHT", "23.8"}, {"TEARTP", "1"},
               {"CUTLEN", "5"}, {"WIDTH", "3"}});
    const zruletype* rt = rule_type_find(doc(), 41);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rt->kind, RTK_TEAR_TAPE);
    zitem* l = bridged_line(100, explicit_work({50}, 4), 41);
    item_bridges_auto(doc(), l);
    EXPECT_EQ(item_as_line(l)->bridges, nullptr);
    l->type = 42;  // a user code the table does not define still gets bridges
    item_bridges_auto(doc(), l);
    EXPECT_NE(item_as_line(l)->bridges, nullptr);
    item_free(&l);
}

TEST_F(AutoBridges, UseCountsFollowTheLinesHoldingAPattern)
{
    std::mt19937 rng(7);
    auto pattern = [&rng](int which) {
        zbridgework w = blank();
        w.kind = static_cast<int16_t>(1 + which % 3);
        w.count = static_cast<int16_t>(1 + which % 4);
        w.width = 1.0f + static_cast<float>(which % 5);
        if (w.kind == 2)
            w.pos[0] = 3.0f;
        if (w.kind == 3)
            for (int i = 0; i < w.count; ++i)
                w.pos[i] = 10.0f * static_cast<float>(i + 1);
        return w;
    };
    // Interned without a line: count 0, kept until a line takes it and lets it go.
    zbridgework lone = pattern(1000);
    lone.width = 77.0f;
    zbridgepattern* untaken = bridge_pattern_intern(&lone, nullptr);
    ASSERT_NE(untaken, nullptr);
    EXPECT_EQ(untaken->use_count, 0);
    zbridgework other = pattern(1001);
    other.width = 88.0f;
    bridge_pattern_intern(&other, nullptr);
    std::vector<zitem*> lines(1000);
    for (zitem*& l : lines)
        l = item_new_line_xy(0, 0, 200, 0);
    for (int step = 0; step < 20000; ++step) {
        size_t i = rng() % lines.size();
        int op = static_cast<int>(rng() % 4);
        if (op == 0) {
            zbridgework w = pattern(static_cast<int>(rng() % 60));
            bridge_pattern_intern(&w, lines[i]);
        } else if (op == 1) {
            item_free(&lines[i]);
            lines[i] = item_copy(lines[rng() % lines.size()]);
            if (lines[i] == nullptr)
                lines[i] = item_new_line_xy(0, 0, 200, 0);
        } else if (op == 2) {
            item_free(&lines[i]);
            lines[i] = item_new_line_xy(0, 0, 200, 0);
        } else if (step == 5000) {
            bridge_pattern_intern(&lone, lines[i]);
        }
    }
    std::map<zbridgepattern*, int> holders;
    for (zitem* l : lines)
        if (item_as_line(l)->bridges != nullptr)
            ++holders[item_as_line(l)->bridges];
    for (const auto& h : holders)
        EXPECT_EQ(h.first->use_count, h.second);
    int untaken_left = holders.count(untaken) ? 0 : 1;
    EXPECT_EQ(bridge_pattern_live_count(), static_cast<int>(holders.size()) + untaken_left + 1);
    for (zitem*& l : lines)
        item_free(&l);
    // Only patterns no line ever took remain (the first was taken once at step 5000 when drawn).
    EXPECT_GE(bridge_pattern_live_count(), 1);
    EXPECT_LE(bridge_pattern_live_count(), 2);
    bridge_pattern_hash_init();
}

// A line of 100 with explicit bridges at 10, 20 and 30 cut in two at 60
// with the proportional count: the piece 0..60 keeps the three bridges that
// lie on it (the proportional count, 2 of 3, would drop the one at 30), and
// the piece 60..100, whose positions move to -50, -40 and -30, keeps none.
TEST_F(BridgeCut, ExplicitBridgesOfACutLineStayWhereTheyLie)
{
    zitem* head = bridged_line(60, explicit_work({10, 20, 30}, 4));
    bridge_layout(4, 100.0f, head);
    zbridgework w = blank();
    bridge_pattern_of_item(head, &w);
    ASSERT_EQ(w.count, 3);
    EXPECT_EQ(w.kind, 3);
    EXPECT_NEAR(w.pos[0], 10.0f, 1e-4);
    EXPECT_NEAR(w.pos[2], 30.0f, 1e-4);
    item_free(&head);

    zitem* rest = bridged_line(40, explicit_work({10, 20, 30}, 4));
    bridge_layout(5, 100.0f, rest);
    bridge_pattern_of_item(rest, &w);
    EXPECT_EQ(w.count, 0);
    item_free(&rest);
}

TEST_F(AutoBridges, OversizedCountsAreRefusedBeforeAnythingChanges)
{
    zitem* l = bridged_line(100, explicit_work({50}, 4));
    zbridgepattern* before = item_as_line(l)->bridges;
    zbridgework w = blank();
    w.kind = 1;
    w.count = bridge_max + 1;
    w.width = 1;
    msgcode_clear();
    EXPECT_EQ(bridge_pattern_intern(&w, l), nullptr);
    EXPECT_FALSE(msgcode_ok());
    EXPECT_EQ(item_as_line(l)->bridges, before);
    EXPECT_EQ(l->relayout, 3);
    msgcode_clear();
    w.count = 1;
    w.value_count = nick_max + 1;
    EXPECT_EQ(bridge_pattern_intern(&w, l), nullptr);
    EXPECT_FALSE(msgcode_ok());
    EXPECT_EQ(item_as_line(l)->bridges, before);
    msgcode_clear();
    item_free(&l);
}

// Re-layout after a length change, one case per branch.
TEST_F(BridgeCut, RelayoutBranches)
{
    auto relaid = [](zitem* l, float to, int mode, float old_len) {
        zgeomline_tag& g = item_as_line(l)->seg;
        zcoord_tag a = g.start, b{to, 0};
        seg_set_line(&g, &a, &b);
        bridge_layout(mode, old_len, l);
        zbridgework e;
        bridge_pattern_of_item(l, &e);
        return e;
    };
    // 5 even bridges of 1, 100 cut to 40 with the proportional count:
    // r = 5 x 40.005 / 100, k = 2; the other part 3; 2 + 3 is not below 5.
    zbridgework even = blank();
    even.kind = 1;
    even.count = 5;
    even.width = 1;
    zitem* l = bridged_line(100, even);
    zbridgework e = relaid(l, 40, 5, 100);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.count, 2);
    item_free(&l);

    // First offset 10, 4 bridges of 4, scaled to 40: (40 - 20) / 3 and
    // (40 - 20) / 2 are below 3 x 4, (40 - 20) / 1 is not: 2 bridges.
    zbridgework first = blank();
    first.kind = 2;
    first.count = 4;
    first.width = 4;
    first.pos[0] = 10;
    l = bridged_line(100, first);
    e = relaid(l, 40, 1, 100);
    EXPECT_EQ(e.kind, 2);
    EXPECT_EQ(e.count, 2);
    EXPECT_FLOAT_EQ(e.pos[0], 10.0f);
    item_free(&l);

    // Chamfered (shape 3) explicit bridges of 2 at 10 and 20: S = 6.5 in
    // mode 0, 6.5 + 12 = 18.5 in mode 1, where 10 apart fails.
    zbridgework shaped = explicit_work({10, 20}, 2);
    shaped.side = 3;
    l = bridged_line(100, shaped);
    e = relaid(l, 100, 0, 100);
    EXPECT_EQ(e.kind, 3);
    EXPECT_EQ(e.count, 2);
    e = relaid(l, 100, 1, 100);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.count, 2);
    item_free(&l);

    // Nicks of 2 at 10, 12, 13 (N = 2.5): 10 and 12 merge at 11, then 11
    // and 13 at 12. Mode 6 merges none.
    zbridgework nicks = blank();
    nicks.value_count = 3;
    nicks.values[0] = 10;
    nicks.values[1] = 12;
    nicks.values[2] = 13;
    nicks.width2 = 2;
    l = bridged_line(100, nicks);
    e = relaid(l, 100, 6, 100);
    EXPECT_EQ(e.value_count, 3);
    e = relaid(l, 100, 0, 100);
    ASSERT_EQ(e.value_count, 1);
    EXPECT_FLOAT_EQ(e.values[0], 12.0f);

    // An old length below the tolerance removes the pattern.
    e = relaid(l, 100, 1, 0.004f);
    EXPECT_EQ(item_as_line(l)->bridges, nullptr);
    EXPECT_EQ(e.value_count, 0);
    item_free(&l);
}

TEST_F(BridgeCut, GapEndsOfFirstOffsetBridges)
{
    zgeomline_tag seg{};
    zcoord_tag a{0, 0}, b{100, 0};
    seg_set_line(&seg, &a, &b);
    zbridgework w = blank();
    w.kind = 2;
    w.count = 3;
    w.width = 4;
    w.pos[0] = 10;
    zcoord_tag gs, ge;
    EXPECT_FLOAT_EQ(bridge_gap_endpoints(&seg, &w, 2, &gs, &ge, false), 50.0f);
    EXPECT_FLOAT_EQ(gs.x, 48.0f);
    EXPECT_FLOAT_EQ(ge.x, 52.0f);
    EXPECT_FLOAT_EQ(bridge_gap_endpoints(&seg, &w, 3, &gs, &ge, true), 90.0f);
    EXPECT_FLOAT_EQ(bridge_gap_endpoints(&seg, &w, 4, &gs, &ge, true), 100.0f);
    zbridgework end = explicit_work({98}, 4);
    EXPECT_FLOAT_EQ(bridge_gap_endpoints(&seg, &end, 1, &gs, &ge, true), 96.0f);
    EXPECT_FLOAT_EQ(ge.x, 100.0f);
    EXPECT_FLOAT_EQ(nick_gap_endpoints(&seg, nullptr, 1, &gs, &ge, true), -1.0f);
}

}  // namespace

// Re-layout at the spacing limits, worked by hand from the layout rules:
// shaped notches add 6 w to the spacing once the length changed, exact
// limits pass, and nicks are kept apart by 1.25 x their width.
TEST_F(BridgeCut, RelayoutAtTheSpacingLimits)
{
    struct even_case { int kind; int count; int16_t shape; float width; float first; float newlen; int mode; int kind_after; int count_after; };
    const even_case cases[] = {
        // shape 13 (side 1, 45-degree chamfer), w 2: S = A = 3.25 w + 6 w = 18.5
        {1, 2, 13, 2.0f, 0.0f, 50.0f, 1, 1, 2},   // s = 25 keeps both
        {1, 2, 13, 2.0f, 0.0f, 30.0f, 1, 1, 1},   // s = 15 drops one; 18.5 is not above 30
        {1, 2, 13, 2.0f, 0.0f, 18.0f, 1, 0, 0},   // one bridge: A = 18.5 exceeds 18
        // first offset 10, w 4, cut at its end to 40: 20 / 3 and 20 / 2 are
        // below 3 w = 12, 20 / 1 is not
        {2, 4, 0, 4.0f, 10.0f, 40.0f, 2, 2, 2},
    };
    for (const auto& c : cases) {
        zbridgework w = blank();
        w.kind = static_cast<int16_t>(c.kind);
        w.count = static_cast<int16_t>(c.count);
        w.side = c.shape;
        w.width = c.width;
        w.pos[0] = c.first;
        zitem* l = bridged_line(100, w);
        zgeomline_tag& s = item_as_line(l)->seg;
        s.end.x = c.newlen;
        s.length = c.newlen;
        bridge_layout(c.mode, 100.0f, l);
        zbridgework e;
        bridge_pattern_of_item(l, &e);
        EXPECT_EQ(e.kind, c.kind_after) << c.newlen << " mode " << c.mode;
        EXPECT_EQ(e.count, c.count_after) << c.newlen << " mode " << c.mode;
        item_free(&l);
    }

    // Explicit bridges exactly S = 5 apart (w 4) pass the check; 4.99 apart
    // they fail and become 3 even bridges.
    for (const auto& c : {std::pair<float, int>{15.0f, 3}, std::pair<float, int>{14.99f, 1}}) {
        zitem* l = bridged_line(100, explicit_work({10, c.first, c.first + 5}, 4));
        bridge_layout(0, 100.0f, l);
        zbridgework e;
        bridge_pattern_of_item(l, &e);
        EXPECT_EQ(e.kind, c.second) << c.first;
        EXPECT_EQ(e.count, 3) << c.first;
        item_free(&l);
    }

    // Nicks of width 2 exactly N = 2.5 apart stay apart; cut at the end to
    // 50, the nicks from 49 (50 - 1) on go.
    zbridgework n = blank();
    n.value_count = 3;
    n.values[0] = 10;
    n.values[1] = 12.5f;
    n.values[2] = 49;
    n.width2 = 2;
    zitem* l = bridged_line(100, n);
    bridge_layout(0, 100.0f, l);
    zbridgework e;
    bridge_pattern_of_item(l, &e);
    EXPECT_EQ(e.value_count, 3);
    zgeomline_tag& s = item_as_line(l)->seg;
    s.end.x = 50;
    s.length = 50;
    bridge_layout(2, 100.0f, l);
    bridge_pattern_of_item(l, &e);
    ASSERT_EQ(e.value_count, 2);
    EXPECT_FLOAT_EQ(e.values[1], 12.5f);
    item_free(&l);
}

// Bridges narrower than the tolerance are no bridges: a piece that the nicks
// cut out of an output line keeps its own pattern, as with no bridges at all.
TEST_F(BridgeCut, NarrowBridgesAreNotCarriedOntoPieces)
{
    zbridgework w = explicit_work({80}, 0.004f);
    w.value_count = 1;
    w.values[0] = 20;
    w.width2 = 2;
    zitem* rule = bridged_line(100, w);
    zbridgework own = explicit_work({50}, 3);
    zitem* piece = bridged_line(100, own);
    zbridgework rw;
    bridge_pattern_of_item(rule, &rw);
    ASSERT_EQ(rw.count, 1);
    bridge_pattern_carry_to_piece(rule, &rw, piece);
    zbridgework e;
    bridge_pattern_of_item(piece, &e);
    ASSERT_EQ(e.count, 1);
    EXPECT_FLOAT_EQ(e.pos[0], 50.0f);
    EXPECT_FLOAT_EQ(e.width, 3.0f);
    item_free(&piece);
    item_free(&rule);
}

// A line whose bridges are narrower than 0.005 (kept for its nicks) has no
// bridges: a new bridge needs no split.
TEST_F(BridgeCut, NarrowBridgesNeedNoSplit)
{
    zbridgework w = explicit_work({50, 80}, 0.004f);
    w.value_count = 1;
    w.values[0] = 10;
    w.width2 = 1;
    zitem* l = bridged_line(100, w);
    zcoord_tag p{30, 0}, a{-1, -1}, b{-1, -1};
    EXPECT_EQ(bridge_split_points(l, &p, 4, &a, &b), 0);
    item_free(&l);
}
