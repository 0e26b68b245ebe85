// Line resequencing: the "LINES" sections of the geometric mode, one walk
// round a closed figure, rules that must keep their direction, the section
// mode's blocks, the warning for a group without lines, and a model check on
// random line graphs (every piece drawn once, the least number of pen-up
// moves).

#include "kernel/tooling/reseq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/section.h"
#include "kernel/tooling/tooling_hooks.h"

namespace {

class Reseq : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel_start_once();
        msgcode_clear();
    }
    void TearDown() override
    {
        itemlist_free(&list_);
        msgcode_clear();
    }
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }
    void line(float x0, float y0, float x1, float y1, int type = 1)
    {
        const zcoord_tag a{x0, y0}, b{x1, y1};
        itemlist_append(&list_, item_new_line_typed(&a, &b, static_cast<int16_t>(type), 0));
    }
    // The stream as text: "[NAME" opens, "]" closes, "a,b>c,d" a line.
    static std::string stream(const zitem* s)
    {
        std::string out;
        char buf[64];
        for (; s; s = s->link) {
            if (s->kind == TSECTION) {
                std::string name(item_as_section(s)->name, 10);
                name.erase(name.find_last_not_of(' ') + 1);
                out += "[" + name + " ";
            } else if (s->kind == TNULL) {
                out += "] ";
            } else {
                const zcoord_tag a = item_start_point_val(s), b = item_end_point_val(s);
                std::snprintf(buf, sizeof buf, "%g,%g>%g,%g ", a.x, a.y, b.x, b.y);
                out += buf;
            }
        }
        return out;
    }
    // Pen-up moves of a flat list: an item that does not start where the
    // one before ended.
    static int pen_ups(const zitem* s)
    {
        int n = 0;
        for (const zitem* it = s; it && it->link; it = it->link) {
            const zcoord_tag e = item_end_point_val(it), b = item_start_point_val(it->link);
            if (!point_same(&e, &b))
                ++n;
        }
        return n;
    }
    zitem* list_ = nullptr;
};

TEST_F(Reseq, TwoSeparateLinesGiveTwoLinesSectionsOrAFlatList)
{
    line(0, 0, 10, 0);
    line(30, 0, 20, 0);
    reseq_items(1, 1.0f, &list_);
    EXPECT_EQ(stream(list_), "[LINES1 0,0>10,0 ] [LINES2 20,0>30,0 ] ");
    EXPECT_EQ(code(), "      ");

    itemlist_free(&list_);
    line(0, 0, 10, 0);
    line(30, 0, 20, 0);
    reseq_items(0, 1.0f, &list_);
    EXPECT_EQ(stream(list_), "0,0>10,0 20,0>30,0 ");
}

// NEAr: the walk starts at the free end nearest the point, in the plain
// mode and in the one with sections alike; without it, at the first.
TEST_F(Reseq, NearChoosesTheStartOfTheWalk)
{
    struct Case {
        bool near;
        float x, y;
        int mode;
        const char* want;
    };
    const Case cases[] = {
        {false, 0, 0, 0, "0,0>10,0 10,0>10,10 "},
        {true, 12, 11, 0, "10,10>10,0 10,0>0,0 "},
        {true, -1, 0, 0, "0,0>10,0 10,0>10,10 "},
        {true, 12, 11, 1, "[LINES1 10,10>10,0 10,0>0,0 ] "},
    };
    for (const Case& c : cases) {
        itemlist_free(&list_);
        line(0, 0, 10, 0);
        line(10, 0, 10, 10);
        zstate->zoptset.reset();
        zstate->value_top = zstate->value_mark = 0;
        zstate->text_top = zstate->text_mark = 0;
        if (c.near) {
            optval_push_real(c.x);
            optval_push_real(c.y);
            optarg_record(169);
        }
        reseq_items(c.mode, 1.0f, &list_);
        EXPECT_EQ(stream(list_), c.want) << c.x << "," << c.y << " mode " << c.mode;
    }
    zstate->zoptset.reset();
}

// A star of three lines at (0, 0) has four odd nodes; the exhaustive pairing
// takes the cheapest pen-up move (10, from the centre) and, with "NEAr", adds
// the way from the point to the first start. At the centre the walk does not
// take a line into a free end while other lines are left.
TEST_F(Reseq, StarOfThreeLinesPairsItsOddNodesByTheCheapestPenUp)
{
    struct Case {
        bool near;
        float x, y;
        const char* want;
    };
    const Case cases[] = {
        // Start (10,0), end (-10,0), pen-up (0,0) to (0,10) [10]; from (0,0) the
        // line to (-10,0) (code 1, as the one drawn last) would strand (0,10).
        {false, 0, 0, "[LINES1 10,0>0,0 0,0>0,10 ] [LINES2 0,0>-10,0 ] "},
        // From (-11,0): start (-10,0) [1], pen-up (10,0) to (0,0) [10].
        {true, -11, 0, "[LINES1 -10,0>0,0 0,0>10,0 ] [LINES2 0,0>0,10 ] "},
    };
    for (const Case& c : cases) {
        itemlist_free(&list_);
        line(0, 0, 10, 0);
        line(0, 0, 0, 10, 2);
        line(0, 0, -10, 0);
        zstate->zoptset.reset();
        zstate->value_top = zstate->value_mark = 0;
        zstate->text_top = zstate->text_mark = 0;
        if (c.near) {
            optval_push_real(c.x);
            optval_push_real(c.y);
            optarg_record(169);
        }
        reseq_items(1, 1.0f, &list_);
        EXPECT_EQ(stream(list_), c.want) << c.near;
    }
    zstate->zoptset.reset();
}

// Greedy pairing of 34 odd nodes (17 separate lines). The nearest pair
// (0.01) comes first and sets d; at 32 nodes the threshold 1.1 d = 0.011
// takes the pair 0.0105 apart, found after X = (99.9885, 0), which has none
// that near. At 30 nodes the threshold is d + 0.005 = 0.015, and the odd
// nodes are visited from the first again: X, before Y = (100.0112, 0), pairs
// with Z = (100, 0), so the line from Z follows X's line across a pen-up.
TEST_F(Reseq, AThresholdThatGrowsVisitsTheOddNodesFromTheFirstAgain)
{
    line(0, 0, 1, 0);
    line(1.01f, 0, 2.01f, 0);
    line(99.9885f, 0, 98.9885f, 0);   // X at its start
    line(200, 0, 201, 0);
    line(201.0105f, 0, 202.0105f, 0);
    line(100.0112f, 0, 101.0112f, 0);  // Y at its start
    line(100, 0, 100, -1);            // Z at its start
    for (int k = 0; k < 10; ++k)
        line(300.0f + 10 * k, 0, 301.0f + 10 * k, 0);
    reseq_items(0, 1.0f, &list_);
    std::vector<const zitem*> v;
    for (const zitem* it = list_; it; it = it->link)
        v.push_back(it);
    ASSERT_EQ(v.size(), 17u);
    size_t z = v.size();
    for (size_t i = 0; i < v.size(); ++i) {
        const zcoord_tag a = item_start_point_val(v[i]), b = item_end_point_val(v[i]);
        if (std::fabs(a.y + b.y + 1) < 1e-4f)
            z = i;
    }
    ASSERT_LT(z, v.size());
    // Z's partner is X: the line before or after Z's ends or starts at X.
    const auto at_x = [](const zcoord_tag& p) { return std::fabs(p.x - 99.9885f) < 1e-3f && std::fabs(p.y) < 1e-3f; };
    const auto at_z = [](const zcoord_tag& p) { return std::fabs(p.x - 100) < 1e-3f && std::fabs(p.y) < 1e-3f; };
    const bool before = z > 0 && at_x(item_end_point_val(v[z - 1])) && at_z(item_start_point_val(v[z]));
    const bool after = z + 1 < v.size() && at_z(item_end_point_val(v[z])) && at_x(item_start_point_val(v[z + 1]));
    EXPECT_TRUE(before || after) << stream(list_);
}

TEST_F(Reseq, ClosedSquareIsOneWalkFromACornerBackToIt)
{
    // Given out of order and with mixed directions.
    line(10, 10, 10, 0);
    line(0, 0, 10, 0);
    line(0, 10, 10, 10);
    line(0, 10, 0, 0);
    reseq_items(1, 1.0f, &list_);
    const std::string s = stream(list_);
    EXPECT_EQ(s.rfind("[LINES1 ", 0), 0u) << s;
    EXPECT_EQ(s.find("LINES2"), std::string::npos) << s;
    reseq_items(0, 1.0f, &list_);   // a stream fed again: its sections are dropped
    ASSERT_EQ(itemlist_count(list_), 4);
    EXPECT_EQ(pen_ups(list_), 0);
    const zitem* last = list_;
    while (last->link)
        last = last->link;
    const zcoord_tag a = item_start_point_val(list_), b = item_end_point_val(last);
    EXPECT_TRUE(point_same(&a, &b)) << stream(list_);
}

TEST_F(Reseq, ThreeLinesAtAPointAndAJoiningFourthNeedNoPenUp)
{
    line(0, 0, 10, 0);
    line(0, 0, 0, 10);
    line(0, 0, -10, 0);
    line(-10, 0, 0, 10);
    reseq_items(0, 1.0f, &list_);
    EXPECT_EQ(itemlist_count(list_), 4);
    EXPECT_EQ(pen_ups(list_), 0) << stream(list_);
}

// A rule that must keep its direction is never turned: the walk meets it
// from the wrong end and leaves a pen-up move instead. A cut rule in the same
// place is turned and drawn on.
TEST_F(Reseq, RulesThatKeepTheirDirection)
{
    struct Case {
        int type;
        const char* expect;
    };
    for (const Case& c : {Case{50, "0,0>10,0 20,0>10,0 "}, Case{1, "0,0>10,0 10,0>20,0 "}}) {
        itemlist_free(&list_);
        line(0, 0, 10, 0);
        line(20, 0, 10, 0, c.type);
        reseq_items(0, 1.0f, &list_);
        EXPECT_EQ(stream(list_), c.expect) << c.type;
    }
    // Code 10 in a closed-looking chain of 6 items whose ends lie 5 apart
    // keeps its direction; 8 apart it may turn.
    struct Open {
        float gap;
        bool turned;
    };
    for (const Open& o : {Open{5, false}, Open{8, true}}) {
        itemlist_free(&list_);
        line(-10, 0, 0, 0);   // the walk comes in here at (0, 0)
        // Six pieces from (o.gap, 0) round to (0, 0): the chain's stored start is far from the walk.
        line(o.gap, 0, o.gap, 10, 10);
        line(o.gap, 10, o.gap, 20, 10);
        line(o.gap, 20, 0, 20, 10);
        line(0, 20, -2, 15, 10);
        line(-2, 15, -2, 5, 10);
        line(-2, 5, 0, 0, 10);
        reseq_items(0, 1.0f, &list_);
        ASSERT_EQ(itemlist_count(list_), 7);
        EXPECT_EQ(pen_ups(list_), o.turned ? 0 : 1) << o.gap << " " << stream(list_);
    }
}

TEST_F(Reseq, SectionModeKeepsEachSectionAsOneBlock)
{
    // Two sections of two lines each; the second is met from its far end.
    zitem* s1 = item_new_section();
    itemlist_append(&list_, s1);
    line(0, 0, 10, 0);
    line(10, 0, 20, 0);
    itemlist_append(&list_, item_new_end());
    zitem* s2 = item_new_section();
    itemlist_append(&list_, s2);
    line(50, 0, 40, 0);
    line(40, 0, 30, 0);
    itemlist_append(&list_, item_new_end());
    zitem* copy = itemlist_copy(list_);
    reseq_items(4, 1.0f, &list_);   // a plain list, nothing turned
    EXPECT_EQ(stream(list_), "0,0>10,0 10,0>20,0 50,0>40,0 40,0>30,0 ");
    reseq_items(2, 1.0f, &copy);    // the sections stay, each in its own order
    EXPECT_EQ(stream(copy), "[ 0,0>10,0 10,0>20,0 ] [ 50,0>40,0 40,0>30,0 ] ");
    itemlist_free(&copy);
}

TEST_F(Reseq, AGroupWithoutLinesWarnsAndKeepsTheList)
{
    zreseqstate s{};
    zitem* open = item_new_section();
    zitem* close = item_new_end();
    reseq_feed(&s, open, 1.0f);
    reseq_feed(&s, close, 1.0f);
    EXPECT_EQ(code(), "WILNON");
    EXPECT_EQ(s.out, nullptr);
    reseq_state_free(&s);
    item_free(&open);
    item_free(&close);

    msgcode_clear();
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    list_ = text;
    reseq_items(0, 1.0f, &list_);
    EXPECT_EQ(code(), "WILNON");
    EXPECT_EQ(list_, text);
}

TEST_F(Reseq, ByRuleCodeDrawsEachCodeInTurn)
{
    line(0, 0, 10, 0, 2);
    line(100, 0, 110, 0, 1);
    line(10, 0, 20, 0, 2);
    line(50, 0, 60, 0, 400);   // counts as code 0
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    itemlist_append(&list_, text);   // freed
    reseq_by_rule_code(1.0f, &list_);
    EXPECT_EQ(stream(list_), "50,0>60,0 100,0>110,0 0,0>10,0 10,0>20,0 ");
}

// Model check: on random graphs of lines between grid points every line is
// drawn exactly once and there are O/2 - 1 pen-up moves, O being the nodes of
// odd degree with each connected part without one counting 2.
TEST_F(Reseq, RandomGraphsDrawEveryLineOnceWithTheFewestPenUps)
{
    std::mt19937 rng(20261213);
    for (int round = 0; round < 60; ++round) {
        itemlist_free(&list_);
        const int grid = 3 + round % 6;
        const int count = 1 + static_cast<int>(rng() % (round < 40 ? 12 : 60));
        std::uniform_int_distribution<int> pick(0, grid - 1);
        std::map<std::pair<int, int>, int> degree;
        std::multiset<std::tuple<int, int, int, int>> want;
        std::map<std::pair<int, int>, std::pair<int, int>> parent;
        std::function<std::pair<int, int>(std::pair<int, int>)> root = [&](std::pair<int, int> p) {
            auto it = parent.find(p);
            if (it == parent.end() || it->second == p)
                return p;
            return it->second = root(it->second);
        };
        for (int k = 0; k < count; ++k) {
            int x0 = pick(rng), y0 = pick(rng), x1 = pick(rng), y1 = pick(rng);
            if (x0 == x1 && y0 == y1)
                x1 = (x1 + 1) % grid;
            line(static_cast<float>(x0 * 10), static_cast<float>(y0 * 10), static_cast<float>(x1 * 10),
                 static_cast<float>(y1 * 10));
            ++degree[{x0, y0}];
            ++degree[{x1, y1}];
            want.insert(std::min(std::make_tuple(x0, y0, x1, y1), std::make_tuple(x1, y1, x0, y0)));
            parent.emplace(std::make_pair(x0, y0), std::make_pair(x0, y0));
            parent.emplace(std::make_pair(x1, y1), std::make_pair(x1, y1));
            parent[root({x0, y0})] = root({x1, y1});
        }
        std::map<std::pair<int, int>, int> odd_in_part;
        std::set<std::pair<int, int>> parts;
        for (auto& [p, d] : degree) {
            parts.insert(root(p));
            if (d % 2)
                ++odd_in_part[root(p)];
        }
        int odd = 0;
        for (const auto& part : parts)
            odd += odd_in_part.count(part) ? odd_in_part[part] : 2;
        reseq_items(0, 1.0f, &list_);
        std::multiset<std::tuple<int, int, int, int>> got;
        for (const zitem* it = list_; it; it = it->link) {
            const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
            const auto t = std::make_tuple(static_cast<int>(a.x / 10), static_cast<int>(a.y / 10),
                                           static_cast<int>(b.x / 10), static_cast<int>(b.y / 10));
            got.insert(std::min(t, std::make_tuple(std::get<2>(t), std::get<3>(t), std::get<0>(t), std::get<1>(t))));
        }
        EXPECT_EQ(got, want) << "round " << round;
        EXPECT_EQ(pen_ups(list_), odd / 2 - 1) << "round " << round << ": " << stream(list_);
    }
}

// The RESEQ stage of a processed scan: the four sides of a square, drawn in
// scrambled order and directions, come out as one walk round it.
TEST_F(Reseq, TheProcessedScanStageDrawsASquareInOneWalk)
{
    tooling_hooks_install();
    std::mt19937 rng(3);
    for (int round = 0; round < 8; ++round) {
        zdoc_tag* doc = doc_new();
        doc->root = section_node_new("");
        doc->open = 1;
        zdoc_tag* saved = current_doc_get();
        current_doc_set(doc);
        zitemtree* sec = section_node_new("A");
        section_name_insert(sec, "A", 100, doc->root);
        std::vector<std::pair<zcoord_tag, zcoord_tag>> sides = {
            {{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0}}};
        std::shuffle(sides.begin(), sides.end(), rng);
        int16_t line_no = 100;
        for (auto& sd : sides) {
            if (rng() % 2)
                std::swap(sd.first, sd.second);
            zitem* it = item_new_line_typed(&sd.first, &sd.second, 1, 0);
            it->line = line_no;
            line_no = static_cast<int16_t>(line_no + 100);
            itemtree_insert_item(doc, &it, sec);
        }
        zchainnode* pipeline = nullptr;
        scan_step_insert(STAGE_RESEQ, &pipeline);
        zitemref ref{};
        itemref_init(doc, doc->root, &ref);
        zseldata all{};
        filter_init(&all);
        zscandata* scan = nullptr;
        proc_scan_setup(&ref, &all, nullptr, 0, ztransform_tag{0, 0, 1, 0, 0, 1}, pipeline, 2, &scan);
        std::vector<zgeomline_tag> walk;
        zitem* it = nullptr;
        while (scan != nullptr && proc_scan_next(&scan, &it)) {
            if (it != nullptr && it->kind == TLINE)
                walk.push_back(item_as_line(it)->seg);
            item_free(&it);
        }
        EXPECT_EQ(code(), "      ");
        ASSERT_EQ(walk.size(), 4u);
        for (size_t i = 1; i < walk.size(); ++i)
            EXPECT_TRUE(point_same(&walk[i - 1].end, &walk[i].start)) << "round " << round << " piece " << i;
        EXPECT_TRUE(point_same(&walk.back().end, &walk.front().start));
        filter_reset(&all);
        pipeline_free(&pipeline);
        current_doc_set(saved);
        doc_free(doc);
    }
}

}  // namespace
