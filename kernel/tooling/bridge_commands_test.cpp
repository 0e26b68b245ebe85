// NICK run as command text: the mark across a cutting rule at the default
// offset, counted back from the end, at a picked point, and none on a crease.

#include "kernel/tooling/bridge_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/current_context.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/itemref.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/draw/refset.h"
#include "kernel/ruletypes/nick_marks.h"
#include "kernel/tooling/bridge_edit.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class NickMarkTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        d_->in_use = 1;
        sec_ = add_section(d_->root, "D", 29000);
        add_line(d_, sec_, 100, 0, 0, 100, 0, 1);
        add_line(d_, sec_, 200, 0, 10, 100, 10, 2);
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    static void marks_below(const zitemtree* n, std::vector<const zitem*>* out)
    {
        if (n == nullptr || n->kind == TREE_PLACED)
            return;
        if (n->kind == TREE_LEAF) {
            if (n->item && n->item->type == 17)
                out->push_back(n->item);
            return;
        }
        marks_below(n->left, out);
        marks_below(n->right, out);
    }
    std::vector<const zitem*> marks()
    {
        std::vector<const zitem*> out;
        marks_below(d_->root, &out);
        return out;
    }
    zitemtree* sec_ = nullptr;
};

TEST_F(NickMarkTest, MarkAcrossTheRule)
{
    struct { const char* cmd; float x; } cases[] = {
        {"NICK (:D,1)", 3.175f},
        {"NICK (:D,1) OFFset -3.175", 96.825f},
        {"NICK (:D,1) POSition 40 0.04", 40.0f},
    };
    size_t seen = 0;
    for (auto c : cases) {
        ASSERT_EQ(run(c.cmd), "      ") << c.cmd;
        auto m = marks();
        ASSERT_EQ(m.size(), seen + 1) << c.cmd;
        ++seen;
        bool found = false;
        for (const zitem* it : m) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            if (std::fabs(s.start.x - c.x) < 1e-3f && std::fabs(s.end.x - c.x) < 1e-3f) {
                found = true;
                EXPECT_NEAR(std::fabs(s.start.y - s.end.y), 1.5875f, 1e-4f);
                EXPECT_NEAR(s.start.y + s.end.y, 0.0f, 1e-4f);
                EXPECT_EQ(it->pointage, 2);
            }
        }
        EXPECT_TRUE(found) << c.cmd;
    }
    EXPECT_EQ(run("NICK (:D,1) POSition 40 1"), "      ");  // too far from the rule
    EXPECT_EQ(run("NICK (:D,2)"), "      ");                 // a crease gets none
    EXPECT_EQ(marks().size(), seen);
}

class BridgeRunTest : public NickMarkTest {
protected:
    void SetUp() override
    {
        NickMarkTest::SetUp();
        run_ = add_section(d_->root, "R", 28000);
        add_line(d_, run_, 101, 0, 0, 30, 0);
        add_line(d_, run_, 102, 30, 0, 60, 0);
        add_line(d_, run_, 103, 60, 0, 90, 0);
        add_line(d_, run_, 105, 90, 0, 120, 0);  // after a gap in the numbering
        msgcode_clear();
    }
    // count: the even bridges of a kind-1 pattern; -1 for one explicit
    // bridge, whose centre is at.
    struct piece { float x0, x1; int count; float at = 0; };
    std::vector<piece> pieces()
    {
        std::vector<piece> out;
        for (int l = 1; l <= 200; ++l) {
            zitemtree* n = section_find_line(run_, l);
            if (n == nullptr || l == 105)
                continue;
            zbridgework w;
            std::memset(&w, 0, sizeof w);
            bridge_pattern_of_item(n->item, &w);
            const zgeomline_tag& s = item_as_line(n->item)->seg;
            if (w.kind == 3 && w.count == 1)
                out.push_back({s.start.x, s.end.x, -1, s.start.x + w.pos[0]});
            else
                out.push_back({s.start.x, s.end.x, w.kind == 1 ? w.count : 0});
        }
        return out;
    }
    zitemtree* run_ = nullptr;
};

TEST_F(BridgeRunTest, ThreeCollinearLinesBecomeOnePieceWithEvenBridges)
{
    ASSERT_EQ(run("BRIdge (:R,1.02) BRIdge 3 WIDth 2"), "      ");
    auto p = pieces();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FLOAT_EQ(p[0].x0, 0);
    EXPECT_FLOAT_EQ(p[0].x1, 90);
    EXPECT_EQ(p[0].count, 3);  // at 15, 45 and 75
    EXPECT_FLOAT_EQ(tool_result, 1.0f);
    EXPECT_NE(section_find_line(run_, 105), nullptr);  // not part of the run
}

TEST_F(BridgeRunTest, BridgesAtTheRunEnds)
{
    struct { const char* cmd; std::vector<piece> want; float result; } cases[] = {
        // 0.3 of a width from the start: moved to half a width, over the
        // start. The piece keeps its start and holds the bridge at 1.
        {"BRIdge (:R,1.01) POSition 0.6 0 WIDth 2 EXTend", {{0, 46, -1, 1}, {46, 90, 0}}, 1},
        // Without EXTend nothing changes.
        {"BRIdge (:R,1.01) POSition 0.6 0 WIDth 2", {{0, 30, 0}, {30, 60, 0}, {60, 90, 0}}, 0},
        // Near the end: a piece with the bridge hanging over its end.
        {"BRIdge (:R,1.03) POSition 89.5 0 WIDth 2 EXTend", {{0, 44, 0}, {44, 90, -1, 89}}, 1},
    };
    for (auto& c : cases) {
        TearDown();
        SetUp();
        ASSERT_EQ(run(c.cmd), "      ") << c.cmd;
        auto p = pieces();
        ASSERT_EQ(p.size(), c.want.size()) << c.cmd;
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(p[i].x0, c.want[i].x0, 1e-3) << c.cmd;
            EXPECT_NEAR(p[i].x1, c.want[i].x1, 1e-3) << c.cmd;
            EXPECT_EQ(p[i].count, c.want[i].count) << c.cmd;
            EXPECT_NEAR(p[i].at, c.want[i].at, 1e-3) << c.cmd;
        }
        EXPECT_FLOAT_EQ(tool_result, c.result) << c.cmd;
    }
}

// A run with no free line numbers around it: the line at 1.01 (0 to 90,
// bridges of 2 at 10 and 80) between used lines 1.00, 1.02, 1.03 and 1.05.
// BRIdge WIDth 3 rewrites it as three pieces: 0-20 (one bridge), 20-70 (none),
// 70-90 (one bridge). The pieces take 1.01 to 1.03 and the lines after the
// range move up behind them: 1.02 -> 1.04, 1.03 -> 1.05, 1.05 -> 1.06; the
// line at 2.00 keeps its number.
TEST_F(BridgeRunTest, LinesAfterAFullRangeMoveUpBehindThePieces)
{
    zitemtree* q = add_section(d_->root, "Q", 27000);
    add_line(d_, q, 100, 0, 10, 5, 10);
    add_line(d_, q, 101, 0, 0, 90, 0);
    add_line(d_, q, 102, 0, 20, 5, 20);
    add_line(d_, q, 103, 0, 30, 5, 30);
    add_line(d_, q, 105, 0, 50, 5, 50);
    add_line(d_, q, 200, 0, 60, 5, 60);
    {
        static zbridgework w;
        std::memset(static_cast<void*>(&w), 0, sizeof w);
        w.kind = 3;
        w.count = 2;
        w.width = 2;
        w.pos[0] = 10;
        w.pos[1] = 80;
        item_bridge_pattern_set(&w, section_find_line(q, 101)->item);
    }
    auto listing = [q]() {
        std::string out;
        section_entries_each(q, [&](zitemtree* n) {
            const zgeomline_tag& g = item_as_line(n->item)->seg;
            out += std::to_string(n->item->line) + " " + std::to_string(g.start.x) + "," +
                   std::to_string(g.start.y) + " " + std::to_string(g.end.x) + "\n";
            return true;
        });
        return out;
    };
    const std::string before = listing();
    // Recorded as one undo step, as the command runs in the host.
    const std::string command = "BRIdge (:Q,1.01) WIDth 3";
    undo_step_open(d_);
    std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", command.c_str());
    zstate->cmdlen = static_cast<int16_t>(command.size());
    undoline_new_command(d_, zstate->cmdlen);
    d_->journal.recording = 1;
    const std::string code = run(command);
    undo_step_end(d_, false);
    d_->journal.recording = 0;
    ASSERT_EQ(code, "      ");
    const std::string after = listing();
    const float ends[][2] = {{0, 20}, {20, 70}, {70, 90}};
    for (int i = 0; i < 3; ++i) {
        const zitemtree* n = section_find_line(q, 101 + i);
        ASSERT_TRUE(n != nullptr && n->item != nullptr) << i;
        const zgeomline_tag& g = item_as_line(n->item)->seg;
        EXPECT_NEAR(g.start.x, ends[i][0], 1e-3) << i;
        EXPECT_NEAR(g.end.x, ends[i][1], 1e-3) << i;
        EXPECT_EQ(g.start.y, 0.0f) << i;
    }
    const struct { int line; float y; } moved[] = {{100, 10}, {104, 20}, {105, 30}, {106, 50}, {200, 60}};
    for (const auto& m : moved) {
        const zitemtree* n = section_find_line(q, m.line);
        ASSERT_TRUE(n != nullptr && n->item != nullptr) << m.line;
        EXPECT_EQ(n->item->line, m.line);
        EXPECT_EQ(item_as_line(n->item)->seg.start.y, m.y) << m.line;
    }
    ASSERT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(listing(), before) << after;
}

// A new bridge needs "WIDth", or a bridge taken away by "FROm" in the same
// command (then the line's own width): the middle line of the run holds one
// bridge of 2 at 45. POSition alone gives UIDMIS and changes nothing; FROm 44
// with POSition 20 moves it: the run becomes 0-40 (one bridge of 2 in its
// middle, at 20) and 40-90 (none).
TEST_F(BridgeRunTest, NewBridgeNeedsAWidthOrARemovedOne)
{
    {
        static zbridgework w;
        std::memset(static_cast<void*>(&w), 0, sizeof w);
        w.kind = 1;
        w.count = 1;
        w.width = 2;
        item_bridge_pattern_set(&w, section_find_line(run_, 102)->item);
    }
    EXPECT_EQ(run("BRIdge (:R,1.02) POSition 20 0"), "UIDMIS");
    EXPECT_EQ(pieces().size(), 3u) << "the run is left as it was";
    ASSERT_EQ(run("BRIdge (:R,1.02) FROm 44 0 POSition 20 0"), "      ");
    const auto p = pieces();
    ASSERT_EQ(p.size(), 2u);
    const float want[][3] = {{0, 40, 1}, {40, 90, 0}};
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(p[i].x0, want[i][0], 1e-3) << i;
        EXPECT_NEAR(p[i].x1, want[i][1], 1e-3) << i;
        EXPECT_EQ(p[i].count, static_cast<int>(want[i][2])) << i;
    }
}

TEST_F(BridgeRunTest, MoreBridgesThanARunHoldsAreRefused)
{
    EXPECT_EQ(run("BRIdge (:R,1.02) BRIdge 251 WIDth 0.1"), "UILSPA");
    EXPECT_EQ(pieces().size(), 3u) << "the run is left as it was";
    std::vector<float> c(bridge_run_max + 1, 0.0f), w(bridge_run_max + 1, 0.1f);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = 0.3f * static_cast<float>(i + 1);
    std::vector<zbridgepiece> out(bridge_run_max + 2);
    EXPECT_EQ(bridge_run_pieces(0, 100, c.data(), w.data(), bridge_run_max + 1, out.data()), -1);
    EXPECT_GT(bridge_run_pieces(0, 100, c.data(), w.data(), bridge_run_max, out.data()), 0);
}

TEST_F(BridgeRunTest, PlacedLineNeedsALevel)
{
    embed("BOX.KVD");
    place("BOX.KVD", 100, 0, 0);
    EXPECT_EQ(run("BRIdge (:L1:N1:S,1) BRIdge 2 WIDth 1"), "UISWRT");
    EXPECT_EQ(run("SPLIT (:L1:N1:S,1) POSition 40 0"), "UISWRT");
}

TEST_F(BridgeRunTest, ArcsOnOneCircleAreOneRun)
{
    // Three arcs of 30 on a circle of radius 60 about (0, 0), from angle 0.
    zitemtree* a = add_section(d_->root, "A", 27000);
    for (int i = 0; i < 3; ++i) {
        zitem* it = line_item(101 + i, 0, 0, 0, 0);
        zgeomline_tag& s = item_as_line(it)->seg;
        const float a0 = 0.5f * i, a1 = 0.5f * (i + 1);
        s.start = {60 * std::cos(a0), 60 * std::sin(a0)};
        s.end = {60 * std::cos(a1), 60 * std::sin(a1)};
        s.centre = {0, 0};
        s.radius = 60;
        s.sweep = 0.5f;
        s.length = 30;
        itemtree_insert_item(d_, &it, a);
    }
    ASSERT_EQ(run("BRIdge (:A,1.02) BRIdge 3 WIDth 2"), "      ");
    zitemtree* n = section_find_line(a, 101);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(section_find_line(a, 102), nullptr);
    const zgeomline_tag& s = item_as_line(n->item)->seg;
    EXPECT_NEAR(s.sweep, 1.5f, 1e-4);
    EXPECT_NEAR(s.length, 90.0f, 1e-3);
    EXPECT_NEAR(s.radius, 60.0f, 1e-4);
    EXPECT_NEAR(s.end.x, 60 * std::cos(1.5f), 1e-3);
    EXPECT_NEAR(s.end.y, 60 * std::sin(1.5f), 1e-3);
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    bridge_pattern_of_item(n->item, &w);
    EXPECT_EQ(w.kind, 1);
    EXPECT_EQ(w.count, 3);
    EXPECT_FLOAT_EQ(tool_result, 1.0f);
}

TEST_F(BridgeRunTest, LevelOneTakesTheRunOverAndCountsTheOneups)
{
    zdoc_tag* box = embed("BOX.KVD");
    zitemtree* n1 = place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    ASSERT_EQ(run("BRIdge (:L1:N1:S,1) LEVel 1 BRIdge 2 WIDth 1 VARiable COUNT"), "      ");
    // The design's line is taken over; each one-up has its own copy.
    zitemtree* s = section_find_line(box->root, 100);
    EXPECT_EQ(section_find_line(s, 100)->item->type, kept_line_type);
    zitemtree* k1 = section_find_line(l1_, 101);
    zitemtree* k2 = section_find_line(l1_, 201);
    ASSERT_NE(k1, nullptr);
    ASSERT_NE(k2, nullptr);
    EXPECT_EQ(std::string(k1->header->name, 10), "KNIFEN1   ");
    // Only the picked one-up's copy gets the bridges.
    auto bridges_in = [](zitemtree* k) {
        std::vector<zitemtree*> e;
        section_entries_collect(k, 0, LINE_LAST, &e);
        int total = 0;
        for (zitemtree* n : e) {
            zbridgework w;
            std::memset(&w, 0, sizeof w);
            bridge_pattern_of_item(n->item, &w);
            total += w.kind == 1 ? w.count : 0;
        }
        return total;
    };
    EXPECT_EQ(bridges_in(k1), 2);
    EXPECT_EQ(bridges_in(k2), 0);
    (void)n1;
    EXPECT_FLOAT_EQ(tool_result, 2.0f);
    float count = 0;
    var_get_real(d_, "COUNT", &count);
    EXPECT_FLOAT_EQ(count, 2.0f);
    msgcode_clear();
}

TEST_F(BridgeRunTest, AllEditsThePlacedDesignForEveryOneup)
{
    zdoc_tag* box = embed("BOX.KVD");
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    ASSERT_EQ(run("BRIdge (:L1:N2:S,1) ALL BRIdge 2 WIDth 1"), "      ");
    zitemtree* s = section_find_line(box->root, 100);
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    bridge_pattern_of_item(section_find_line(s, 100)->item, &w);
    EXPECT_EQ(w.kind, 1);
    EXPECT_EQ(w.count, 2);
    EXPECT_EQ(section_find_line(l1_, 101), nullptr);
    EXPECT_FLOAT_EQ(tool_result, 2.0f);
}

TEST_F(BridgeRunTest, SplitCutsTheLineInsideOnly)
{
    EXPECT_EQ(run("SPLIT (:D,1)"), "UIDMIS");
    ASSERT_EQ(run("SPLIT (:D,1) POSition 0.001 0"), "      ");  // at its start: nothing
    EXPECT_EQ(section_find_line(sec_, 101), nullptr);
    ASSERT_EQ(run("SPLIT (:D,1) POSition 40 3"), "      ");
    const zgeomline_tag& a = item_as_line(section_find_line(sec_, 100)->item)->seg;
    ASSERT_NE(section_find_line(sec_, 101), nullptr);
    const zgeomline_tag& b = item_as_line(section_find_line(sec_, 101)->item)->seg;
    EXPECT_NEAR(a.end.x, 40, 1e-4);
    EXPECT_NEAR(b.start.x, 40, 1e-4);
    EXPECT_NEAR(b.end.x, 100, 1e-4);
}

TEST_F(BridgeRunTest, SplitCutsABezierAtItsNearestParameter)
{
    // A symmetric bezier from (0, 20) to (90, 20) bulging upwards.
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    b->line = 300;
    b->type = 1;
    zbezier* z = item_as_bezier(b);
    z->start = {0, 20};
    z->control1 = {30, 50};
    z->control2 = {60, 50};
    z->end = {90, 20};
    itemtree_insert_item(d_, &b, sec_);
    ASSERT_EQ(run("SPLIT (:D,3) POSition 0 15"), "      ");  // nearest its start: no cut
    EXPECT_EQ(section_find_line(sec_, 301), nullptr);
    ASSERT_EQ(run("SPLIT (:D,3) POSition 45 60"), "      ");
    zitemtree* second = section_find_line(sec_, 301);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->item->kind, TBEZIER);
    const zbezier* a = item_as_bezier(section_find_line(sec_, 300)->item);
    const zbezier* c = item_as_bezier(second->item);
    EXPECT_NEAR(a->end.x, 45, 1e-2);
    EXPECT_NEAR(a->end.y, 42.5, 1e-2);
    EXPECT_NEAR(c->start.x, a->end.x, 1e-4);
    EXPECT_NEAR(c->start.y, a->end.y, 1e-4);
    EXPECT_NEAR(c->end.x, 90, 1e-4);
}

TEST_F(BridgeRunTest, SplitTakesAPlacedLineOverThroughItsOptions)
{
    struct { const char* opts; bool knife; int16_t kept; } cases[] = {
        {"KEEp 77", true, 77},     // the design's line gets the kept type 77
        {"LEVel 1", true, 0},      // the kept type as it stands
        {"ALL", false, 0},         // the design itself is cut, for every one-up
    };
    const int16_t kept_before = kept_line_type;
    for (auto& c : cases) {
        TearDown();
        SetUp();
        zdoc_tag* box = embed("BOX.KVD");
        place("BOX.KVD", 100, 0, 0);
        place("BOX.KVD", 200, 300, 0);
        const int16_t kept = c.kept != 0 ? c.kept : kept_line_type;
        ASSERT_EQ(run(std::string("SPLIT (:L1:N1:S,1) ") + c.opts + " POSition 40 0"), "      ") << c.opts;
        zitemtree* s = section_find_line(box->root, 100);
        auto lengths = [](zitemtree* sec) {
            std::vector<float> out;
            std::vector<zitemtree*> e;
            section_entries_collect(sec, 0, LINE_LAST, &e);
            for (zitemtree* n : e)
                if (n->kind == TREE_LEAF && n->item != nullptr)
                    out.push_back(item_length(n->item));
            return out;
        };
        if (c.knife) {
            EXPECT_EQ(section_find_line(s, 100)->item->type, kept) << c.opts;
            EXPECT_NEAR(item_length(section_find_line(s, 100)->item), 100, 1e-4) << c.opts;
            zitemtree* k1 = section_find_line(l1_, 101);
            zitemtree* k2 = section_find_line(l1_, 201);
            ASSERT_NE(k1, nullptr) << c.opts;
            ASSERT_NE(k2, nullptr) << c.opts;
            auto l1 = lengths(k1), l2 = lengths(k2);
            ASSERT_EQ(l1.size(), 2u) << c.opts;
            EXPECT_NEAR(l1[0], 40, 1e-3) << c.opts;
            EXPECT_NEAR(l1[1], 60, 1e-3) << c.opts;
            ASSERT_EQ(l2.size(), 1u) << c.opts;  // the other one-up's copy stays whole
            EXPECT_NEAR(l2[0], 100, 1e-3) << c.opts;
        } else {
            EXPECT_EQ(section_find_line(l1_, 101), nullptr) << c.opts;
            ASSERT_NE(section_find_line(s, 101), nullptr) << c.opts;
            EXPECT_NEAR(item_length(section_find_line(s, 100)->item), 40, 1e-3) << c.opts;
            EXPECT_NEAR(item_length(section_find_line(s, 101)->item), 60, 1e-3) << c.opts;
        }
        kept_line_type = kept_before;
    }
}

TEST_F(BridgeRunTest, TheViewsCurrentLineMovesPastTheChangedLines)
{
    zview_tag& view = *doc_->GetZView();
    view.cur.section = run_;
    // Shown section: past the rewritten run (one piece at 101), past the
    // two halves of a cut line (100 and 101).
    view.cur_line = 5000;
    EXPECT_EQ(run("BRIdge (:R,1.02) BRIdge 3 WIDth 2"), "      ");
    EXPECT_EQ(view.cur_line, 102);
    EXPECT_EQ(view.cur.section, run_);
    view.cur.section = sec_;
    view.cur_line = 5000;
    EXPECT_EQ(run("SPLIT (:D,1) POSition 40 0"), "      ");
    EXPECT_EQ(view.cur_line, 102);
    // Another section shown: the view keeps its position.
    view.cur.section = run_;
    view.cur_line = 5000;
    EXPECT_EQ(run("SPLIT (:D,1) POSition 20 0"), "      ");
    EXPECT_EQ(view.cur_line, 5000);
    EXPECT_EQ(view.cur.section, run_);
    view.cur.section = d_->root;
}

TEST(BridgeRunPieces, EqualHangingPiecesStaySingle)
{
    // Bridges of width 2 at 1, 2.75 and 4.5 each hang over the start of a
    // piece; the first two pieces are equal (0..1.75 and 1.75..3.5).
    const float c[] = {1.0f, 2.75f, 4.5f}, w[] = {2.0f, 2.0f, 2.0f};
    std::vector<zbridgepiece> out(bridge_run_max + 1);
    const int n = bridge_run_pieces(0, 10, c, w, 3, out.data());
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[0].code, piece_code_over_start);
    EXPECT_EQ(out[1].code, piece_code_over_start);
    EXPECT_FLOAT_EQ(out[0].end, 1.75f);
    EXPECT_FLOAT_EQ(out[1].end, 3.5f);
    EXPECT_FLOAT_EQ(out[0].width, 2.0f);
    EXPECT_FLOAT_EQ(out[1].width, 2.0f);
    EXPECT_EQ(out[2].code, piece_code_over_start);
    EXPECT_EQ(out[3].code, 0);
}

using SmallSharedOperations = StateScopedTest;

TEST_F(SmallSharedOperations, LineNumberTextAndCreaseTypes)
{
    struct { int16_t line; const char* text; } cases[] = {
        {1000, "10"}, {10, "0.1"}, {-150, "-1.5"}, {300, "3"}, {350, "3.5"}, {325, "3.25"}, {5, "0.05"}};
    for (auto c : cases) {
        char buf[32] = {};
        const int n = line_number_text(c.line, buf);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.text) << c.line;
    }
    EXPECT_FALSE(ruletype_is_crease_kind(1));
    EXPECT_TRUE(ruletype_is_crease_kind(254));
    placement_change_note(nullptr, 1);  // listing of changed placements is off: nothing happens
}

// Every 16-bit line number against "%4.2f" with two trailing zeros and then
// the point dropped, one character at a time; the crease set "2,5..6,15,
// 223,224,253..255" against every 16-bit rule type.
TEST_F(SmallSharedOperations, WholeSixteenBitRange)
{
    for (int line = -32768; line <= 32767; ++line) {
        char want[32];
        std::snprintf(want, sizeof want, "%4.2f", static_cast<double>(static_cast<float>(line) / 100.0f));
        std::string w(want);
        while (!w.empty() && w[0] == ' ')
            w.erase(0, 1);
        for (int i = 0; i < 2 && !w.empty() && w.back() == '0'; ++i)
            w.pop_back();
        if (!w.empty() && w.back() == '.')
            w.pop_back();
        char buf[32] = {};
        const int n = line_number_text(static_cast<int16_t>(line), buf);
        ASSERT_EQ(std::string(buf, static_cast<size_t>(n)), w) << line;
    }
    for (int type = -32768; type <= 32767; ++type) {
        const bool crease = type == 2 || type == 5 || type == 6 || type == 15 || type == 223 || type == 224 ||
                            (type >= 253 && type <= 255);
        ASSERT_EQ(ruletype_is_crease_kind(type), crease) << type;
    }
}

}  // namespace
