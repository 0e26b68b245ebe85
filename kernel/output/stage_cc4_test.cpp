// Tests of the CC4 stage and its passes: the stage on small dies (no crease,
// an outline too small, a die with creases across it, a second design in one
// run), the score ends of inner cuts and outline corners, the relief angle
// and depth of the tool-4 connections, and the pairing of facing score ends.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/output/channel_stage_fixture.h"
#include "kernel/output/score_ends.h"
#include "kernel/output/stage_cc4.h"
#include "kernel/output/tool4_connect.h"
#include "kernel/output/tool4_path.h"
#include "kernel/runtime/console.h"

namespace {

zitem* typed_line(float x1, float y1, float x2, float y2, int16_t type)
{
    const zcoord_tag p{x1, y1}, q{x2, y2};
    zitem* it = item_new_line_typed(&p, &q, type, 2);
    item_as_line(it)->seg.centre = zcoord_tag{0, 0};
    item_as_line(it)->seg.sweep = 0;
    return it;
}

}  // namespace

class CC4Test : public ChannelStageTest {
protected:
    void SetUp() override
    {
        ChannelStageTest::SetUp();
        rec_.tool4_width = 3;
        rec_.crease_margin = 3;
        rec_.channel_width = 1;
        rec_.channel_gap = 6;
        rec_.type_of_3 = 2;
        rec_.type_of_4 = 1;
    }
    void TearDown() override
    {
        score_ends_free(&rec_.outline_ends);
        score_ends_free(&rec_.cut_ends);
        itemtree_free(&rec_.creases);
        itemtree_free(&rec_.cuts);
        itemlist_free(&rec_.outline);
        itemlist_free(&rec_.inner_cuts);
        itemlist_free(&rec_.tool4);
        ChannelStageTest::TearDown();
    }
    void crease(float x1, float y1, float x2, float y2)
    {
        if (rec_.creases == nullptr) rec_.creases = section_node_new("");
        section_append_item(doc_, typed_line(x1, y1, x2, y2, 2), &rec_.creases, &rec_.counter);
    }
    void cut(float x1, float y1, float x2, float y2, zitem** list = nullptr)
    {
        if (rec_.cuts == nullptr) rec_.cuts = section_node_new("");
        section_append_item(doc_, typed_line(x1, y1, x2, y2, 1), &rec_.cuts, &rec_.counter);
        if (list != nullptr) itemlist_append(list, typed_line(x1, y1, x2, y2, 1));
    }
    static std::vector<zscoreend*> ends(zscoreend* list)
    {
        std::vector<zscoreend*> v;
        for (zscoreend* s = list; s; s = s->next) v.push_back(s);
        return v;
    }

    zchannelstage rec_{};
};

TEST_F(CC4Test, StageOnSmallDies)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> vars;
        std::vector<std::array<float, 5>> lines;
        std::string code;
        const char* console;
    };
    const std::vector<std::pair<const char*, float>> params = {{"TW4", 3}, {"TW1", 1}, {"TW2", 0}, {"CGAP", 6}};
    const std::vector<Case> cases = {
        {"a 20 by 30 outline", params,
         {{0, 0, 20, 0, 1}, {20, 0, 20, 30, 1}, {20, 30, 0, 30, 1}, {0, 30, 0, 0, 1}, {0, 15, 20, 15, 2}}, "UINPTH",
         ""},
        {"no crease", params, {{0, 0, 50, 0, 1}, {50, 0, 50, 50, 1}, {50, 50, 0, 50, 1}, {0, 50, 0, 0, 1}},
         "WILNON", "Warning: creases must be type 2."},
        {"no cut", params, {{0, 15, 20, 15, 2}}, "WILNON", ""},
        {"creases of type 5 or 0.5 long are none", params,
         {{0, 0, 50, 0, 1}, {50, 0, 50, 50, 1}, {50, 50, 0, 50, 1}, {0, 50, 0, 0, 1}, {0, 15, 20, 15, 5},
          {10, 10, 10.5f, 10, 2}},
         "WILNON", "Warning: creases must be type 2."},
        {"no TW4", {{"TW1", 1}, {"TW2", 0}, {"CGAP", 6}}, {{0, 15, 20, 15, 2}}, "PVTW4 ", ""},
        {"no CGAP", {{"TW4", 3}, {"TW1", 1}, {"TW2", 0}}, {{0, 15, 20, 15, 2}}, "PVCGAP", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (const auto& v : c.vars) vars({v});
        zitemtree* s = design();
        for (const auto& l : c.lines) line(s, l[0], l[1], l[2], l[3], static_cast<int16_t>(l[4]));
        console_device_set(true);
        testing::internal::CaptureStdout();
        const std::string code = run(STAGE_CC4, s);
        const std::string console = testing::internal::GetCapturedStdout();
        console_device_set(false);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(texts().empty()) << texts().size();
        if (*c.console) {
            EXPECT_NE(console.find(c.console), std::string::npos) << console;
        }
        msgcode_clear();
    }
}

// An outline of exactly 650 square millimetres is large enough; 647.5 is not.
TEST_F(CC4Test, TheOutlineAreaLimitIs650Inclusive)
{
    for (const float w : {26.0f, 25.9f}) {
        SCOPED_TRACE(w);
        fresh();
        vars({{"TW4", 3}, {"TW1", 1}, {"TW2", 0}, {"CGAP", 6}});
        zitemtree* s = design();
        line(s, 0, 0, w, 0, 1);
        line(s, w, 0, w, 25, 1);
        line(s, w, 25, 0, 25, 1);
        line(s, 0, 25, 0, 0, 1);
        line(s, 0, 12.5f, w, 12.5f, 2);
        const std::string code = run(STAGE_CC4, s);
        if (w == 26.0f) {
            EXPECT_NE(code, "UINPTH");
        } else {
            EXPECT_EQ(code, "UINPTH");
        }
        msgcode_clear();
    }
}

TEST_F(CC4Test, DieGivesTool3PiecesAndTheTool4Outline)
{
    vars({{"TW4", 3}, {"TW1", 1}, {"TW2", 0}, {"CGAP", 6}});
    zitemtree* s = design();
    polygon(s, {{0, 0}, {100, 0}, {100, 60}, {0, 60}});
    line(s, 30, 0, 30, 60, 2);   // creases across the board, ending on the outline
    line(s, 70, 0, 70, 60, 3);   // type 3: a crease too
    EXPECT_EQ(run(STAGE_CC4, s), "      ");
    std::vector<std::string> t = texts();
    ASSERT_GE(t.size(), 6u);
    EXPECT_EQ(t[0], "S:");
    EXPECT_EQ(t[1], "S:TOOL3");
    // Sections balance; TOOL3 holds pointage 3, TOOL4 pointage 4, all type 40.
    int depth = 0;
    std::string section;
    std::vector<std::string> names;
    int tool3 = 0, tool4 = 0;
    for (const zitem* it = out_; it; it = it->link) {
        if (it->kind == TSECTION) {
            ++depth;
            section = describe(it);
            names.push_back(section);
        } else if (it->kind == TNULL) {
            --depth;
        } else if (it->kind == TLINE) {
            EXPECT_EQ(it->type, 40);
            if (section == "S:TOOL3") {
                EXPECT_EQ(it->pointage, 3);
                ++tool3;
            } else {
                EXPECT_EQ(section, "S:TOOL4");
                EXPECT_EQ(it->pointage, 4);
                ++tool4;
                const zgeomline_tag& g = item_as_line(it)->seg;
                EXPECT_TRUE(g.radius <= 500.0f) << g.radius;
            }
        }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"S:", "S:TOOL3", "S:TOOL4"}));
    EXPECT_GT(tool3, 0);
    EXPECT_GT(tool4, 0);
    EXPECT_EQ(t.back(), "N");
}

TEST_F(CC4Test, ASecondDesignInOneRunStartsAfresh)
{
    vars({{"TW4", 3}, {"TW1", 1}, {"TW2", 0}, {"CGAP", 6}});
    zchainnode* node = nullptr;
    chainnode_alloc(&node);
    node->step = STAGE_CC4;
    crease_channel_stage_init(doc_, node);
    ASSERT_TRUE(msgcode_ok());
    std::vector<std::vector<std::string>> outputs;
    for (int round = 0; round < 2; ++round) {
        std::vector<zitem*> stream;
        stream.push_back(item_new_section());
        const std::vector<std::array<float, 5>> lines = {{0, 0, 100, 0, 1},  {100, 0, 100, 60, 1}, {100, 60, 0, 60, 1},
                                                         {0, 60, 0, 0, 1},   {30, 0, 30, 60, 2}};
        for (const auto& l : lines) stream.push_back(typed_line(l[0], l[1], l[2], l[3], static_cast<int16_t>(l[4])));
        stream.push_back(item_new_end());
        for (zitem* it : stream) {
            crease_channel_stage_process(doc_, node, it);
            item_free(&it);
        }
        EXPECT_TRUE(msgcode_ok()) << round;
        std::vector<std::string> got;
        for (zitem* it = node->items; it; it = it->link) got.push_back(describe(it));
        itemlist_free(&node->items);
        node->hint = nullptr;
        outputs.push_back(got);
    }
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_EQ(outputs[0], outputs[1]);
    stage_data_release(node);
    EXPECT_EQ(*proc_stage_data(node), nullptr);
    pipeline_free(&node);
}

TEST_F(CC4Test, ACreaseOnAStraightInnerCutGetsACrossLine)
{
    crease(10, 0, 10, 20);
    zitem* source = nullptr;
    cut(8, 0, 12, 0, &source);
    zscoreend* list = nullptr;
    score_ends_build(doc_, &rec_, 0, source, &list);
    std::vector<zscoreend*> e = ends(list);
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(itemlist_count(e[0]->chain), 1);
    const zgeomline_tag& g = item_as_line(e[0]->chain)->seg;
    EXPECT_NEAR(g.length, 6.0f, 1e-4);   // 2 w across the crease
    EXPECT_NEAR(std::fabs(g.start.x - g.end.x), 6.0f, 1e-4);
    EXPECT_NEAR(g.start.y, 0.0f, 1e-4);
    EXPECT_EQ(e[0]->chain->pointage, 3);
    EXPECT_EQ(e[0]->chain->type, 40);
    EXPECT_TRUE(e[0]->single);
    score_ends_free(&list);
    itemlist_free(&source);
}

TEST_F(CC4Test, TwoCreasesAtAnOutlineCorner)
{
    crease(0, 0, 20, 5);
    crease(0, 0, 5, 20);
    zitem* source = nullptr;
    for (auto [a, b] : std::vector<std::pair<zcoord_tag, zcoord_tag>>{
             {{0, 0}, {50, 0}}, {{50, 0}, {50, 50}}, {{50, 50}, {0, 50}}, {{0, 50}, {0, 0}}})
        cut(a.x, a.y, b.x, b.y, &source);
    zscoreend* list = nullptr;
    score_ends_build(doc_, &rec_, 1, source, &list);
    std::vector<zscoreend*> e = ends(list);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_FALSE(e[0]->single);
    // The first crease opens the smallest angle with the outline, the
    // second the greatest.
    EXPECT_NEAR(e[0]->far1.x, 5.0f, 1e-4);
    EXPECT_NEAR(e[0]->far1.y, 20.0f, 1e-4);
    EXPECT_NEAR(e[0]->far2.x, 20.0f, 1e-4);
    EXPECT_NEAR(e[0]->far2.y, 5.0f, 1e-4);
    score_ends_free(&list);
    itemlist_free(&source);
}

TEST_F(CC4Test, OutlineScoreEndsCloseTogetherAndArcCreasesStayNarrow)
{
    // Two creases 9 apart on the bottom edge (their pieces 3 apart, less than
    // 3.5 w): neither is
    // widened; an arc crease on the top edge is never widened either.
    crease(20, 0, 20, 20);
    crease(29, 0, 29, 20);
    zitem* arc = nullptr;
    item_new(&arc, TLINE);
    arc->type = 2;
    zgeomline_tag& a = item_as_line(arc)->seg;
    a.centre = zcoord_tag{40, 50};
    a.radius = 10;
    a.start = zcoord_tag{50, 50};
    a.end = zcoord_tag{40, 40};
    a.sweep = -1.5707964f;
    a.length = 15.707964f;
    section_append_item(doc_, arc, &rec_.creases, &rec_.counter);
    zitem* source = nullptr;
    for (auto [p, q] : std::vector<std::pair<zcoord_tag, zcoord_tag>>{
             {{0, 0}, {100, 0}}, {{100, 0}, {100, 50}}, {{100, 50}, {0, 50}}, {{0, 50}, {0, 0}}})
        cut(p.x, p.y, q.x, q.y, &source);
    zscoreend* list = nullptr;
    score_ends_build(doc_, &rec_, 1, source, &list);
    std::vector<zscoreend*> e = ends(list);
    ASSERT_EQ(e.size(), 3u);
    for (zscoreend* s : e) EXPECT_FALSE(s->single);
    score_ends_free(&list);
    itemlist_free(&source);
}

TEST_F(CC4Test, ReliefAngleWithNoCutInReach)
{
    zscoreend p{};
    p.near1 = p.near2 = zcoord_tag{0, 0};
    p.far1 = p.far2 = zcoord_tag{0, 20};   // the crease runs up: beta = pi/2
    float e = 0, r = 0, phi = 0;
    relief_angle(doc_, &rec_, &p, zcoord_tag{0, 0}, 10, 0.0f, 0, &e, &r, &phi);
    EXPECT_FLOAT_EQ(phi, 3.1415927f);
    const float delta = 1.5707964f;
    EXPECT_NEAR(r, delta - 3.1415927f, 1e-5);
    EXPECT_NEAR(e, delta - 3.1415927f + (3.1415927f + 0.87266f) / 3.0f, 1e-5);
    // The relief function is continuous at its joints (15, 35 and 60 degrees).
    for (auto [phi_j, want] : std::vector<std::pair<float, float>>{{1.221724f, 0.261799f}, {1.5707964f, 0.610865f},
                                                                   {2.268916f, 1.047197f}}) {
        EXPECT_NEAR(relief_of_free_angle(phi_j - 1e-4f), want, 1e-3);
        EXPECT_NEAR(relief_of_free_angle(phi_j + 1e-4f), want, 1e-3);
    }
}

TEST_F(CC4Test, DepthOfAConnectionBetweenOutlineEnds)
{
    // Ends 10 apart, channel gap 6, tool-4 width 3: G = 3 and D >= G + 6.25.
    struct Case {
        float beta_p, beta_q;   // directions of p's second and q's first crease
        float depth;
    };
    const std::vector<Case> cases = {
        {1.8f, 3.1415927f - 1.8f, 3.0f},   // equal relief angles: the depth is G
        {1.8f, 3.1415927f - 0.5f, 2.5f},   // relief angles 30 degrees apart: 10 * 4.7625 / 19.05
    };
    for (const Case& c : cases) {
        zscoreend p{}, q{};
        p.near1 = p.near2 = p.start = p.end = zcoord_tag{0, 0};
        p.far1 = p.far2 = zcoord_tag{20 * std::cos(c.beta_p), 20 * std::sin(c.beta_p)};
        q.near1 = q.near2 = q.start = q.end = zcoord_tag{10, 0};
        q.far1 = q.far2 = zcoord_tag{10 + 20 * std::cos(c.beta_q), 20 * std::sin(c.beta_q)};
        float e0 = 0, e1 = 0, depth = 0;
        tool4_depth(doc_, &rec_, &p, &q, rec_.channel_gap - rec_.tool4_width, &e0, &e1, &depth);
        EXPECT_NEAR(depth, c.depth, 1e-4) << c.beta_q;
    }
}

TEST_F(CC4Test, FacingScoreEndsOnAStraightCutArePairedStraight)
{
    crease(0, 0, 0, 20);
    crease(10, 0, 10, 20);
    cut(0, 0, 10, 0, &rec_.inner_cuts);
    score_ends_build(doc_, &rec_, 0, rec_.inner_cuts, &rec_.cut_ends);
    std::vector<zscoreend*> e = ends(rec_.cut_ends);
    ASSERT_EQ(e.size(), 2u);
    score_ends_pair(doc_, &rec_);
    ASSERT_EQ(e[0]->partner, e[1]);
    ASSERT_EQ(e[1]->partner, e[0]);
    EXPECT_TRUE(e[0]->axis);
    EXPECT_TRUE(e[1]->axis);
    EXPECT_FLOAT_EQ(std::fabs(e[0]->pair_offset), 3.1369f);
    EXPECT_FLOAT_EQ(e[1]->pair_offset, -e[0]->pair_offset);
    score_ends_bridge(doc_, &rec_);
    // Two connections and two spans: the path runs around the pair, each
    // span from a score end's start to its end.
    ASSERT_NE(rec_.tool4, nullptr);
    int spans = 0;
    for (const zitem* it = rec_.tool4; it; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        for (zscoreend* s : e)
            if (point_same(&g.start, &s->start) && point_same(&g.end, &s->end)) ++spans;
    }
    EXPECT_EQ(spans, 2);
    for (const zitem* it = rec_.tool4; it; it = it->link) {
        EXPECT_EQ(it->type, 40);
        EXPECT_EQ(it->pointage, 4);
    }
}

// Facing score ends at the two ends of a U-shaped cut 10 wide and 10 deep:
// the follow from the first crease end gives the path down, across and up
// (m = 3), the middle point (5, -10) lies 10 off the line between the ends,
// so the pair is not straight and each side is joined on its own.
TEST_F(CC4Test, FacingScoreEndsOnAUShapedCutAreJoinedSideBySide)
{
    crease(0, 0, 0, 20);
    crease(10, 0, 10, 20);
    cut(0, 0, 0, -10, &rec_.inner_cuts);
    cut(0, -10, 10, -10, &rec_.inner_cuts);
    cut(10, -10, 10, 0, &rec_.inner_cuts);
    score_ends_build(doc_, &rec_, 0, rec_.inner_cuts, &rec_.cut_ends);
    std::vector<zscoreend*> e = ends(rec_.cut_ends);
    ASSERT_EQ(e.size(), 2u);
    score_ends_pair(doc_, &rec_);
    ASSERT_EQ(e[0]->partner, e[1]);
    EXPECT_FALSE(e[0]->axis);
    EXPECT_FALSE(e[1]->axis);
    EXPECT_NEAR(std::fabs(e[0]->pair_offset), 10.0f, 1e-3);
    EXPECT_FLOAT_EQ(e[1]->pair_offset, -e[0]->pair_offset);
    // The sign: the first end takes the cross product of M - N with the unit
    // vector from N to F, N its own crease end, F its partner's, M = (5, -10).
    {
        const zcoord_tag n = e[0]->near1, f = e[1]->near1;
        const float len = std::hypot(f.x - n.x, f.y - n.y);
        const float want = ((5.0f - n.x) * (f.y - n.y) - (-10.0f - n.y) * (f.x - n.x)) / len;
        EXPECT_NEAR(e[0]->pair_offset, want, 1e-3);
    }
    score_ends_bridge(doc_, &rec_);
    ASSERT_NE(rec_.tool4, nullptr);
    for (const zitem* it = rec_.tool4; it; it = it->link) {
        EXPECT_EQ(it->type, 40);
        EXPECT_EQ(it->pointage, 4);
    }
}

TEST_F(CC4Test, APathAroundTheCutsTakesAtMostSixtyCuts)
{
    // 100 short creases made cuts (input type 3) in the box: the ends of the
    // first 60 are taken, the rest ignored.
    for (int i = 0; i < 100; ++i) {
        if (rec_.cuts == nullptr) rec_.cuts = section_node_new("");
        section_append_item(doc_, typed_line(i * 0.5f, 2, i * 0.5f, 4, 3), &rec_.cuts, &rec_.counter);
    }
    cut(0, 10, 50, 10);   // a plain cut in the box: not taken
    std::vector<zcoord_tag> points;
    const ztransform_tag frame{0, 0, 1, 0, 0, 1};
    const zsize_tag box{-1, 60, 0, 20};
    EXPECT_EQ(tool4_around_points(doc_, &rec_, frame, box, &points), TOOL4_AROUND_MAX);
    EXPECT_EQ(points.size(), 2u * TOOL4_AROUND_MAX);
}

TEST_F(CC4Test, AClosedRingOfPiecesIsRotatedOnce)
{
    // A small square outline wholly inside the stadium of one crease: every
    // piece continues the one before it, and the build still ends.
    crease(0, 0, 0, 1);
    zitem* source = nullptr;
    for (auto [a, b] : std::vector<std::pair<zcoord_tag, zcoord_tag>>{
             {{-1, -1}, {1, -1}}, {{1, -1}, {1, 1}}, {{1, 1}, {-1, 1}}, {{-1, 1}, {-1, -1}}})
        cut(a.x, a.y, b.x, b.y, &source);
    zscoreend* list = nullptr;
    score_ends_build(doc_, &rec_, 1, source, &list);
    EXPECT_LE(ends(list).size(), 1u);
    score_ends_free(&list);
    itemlist_free(&source);
}

TEST_F(CC4Test, NoToolFourPathClosesWhatIsOpen)
{
    // The only crease lies inside the board: no score end, no tool-4 path.
    // The stage's stream stays balanced all the same.
    vars({{"TW4", 3}, {"TW1", 1}, {"TW2", 0}, {"CGAP", 6}});
    zchainnode* node = nullptr;
    chainnode_alloc(&node);
    node->step = STAGE_CC4;
    crease_channel_stage_init(doc_, node);
    std::vector<zitem*> stream{item_new_section()};
    const std::vector<std::array<float, 5>> lines = {
        {0, 0, 100, 0, 1}, {100, 0, 100, 60, 1}, {100, 60, 0, 60, 1}, {0, 60, 0, 0, 1}, {30, 20, 30, 40, 2}};
    for (const auto& l : lines) stream.push_back(typed_line(l[0], l[1], l[2], l[3], static_cast<int16_t>(l[4])));
    stream.push_back(item_new_end());
    for (zitem* it : stream) {
        crease_channel_stage_process(doc_, node, it);
        item_free(&it);
    }
    EXPECT_EQ(code_text(), "PCC4JA");
    std::vector<std::string> got;
    for (zitem* it = node->items; it; it = it->link) got.push_back(describe(it));
    EXPECT_EQ(got, (std::vector<std::string>{"S:", "S:TOOL3", "N", "N"}));
    msgcode_clear();
    stage_data_release(node);
    pipeline_free(&node);
}

TEST_F(CC4Test, OutlineScoreEndsMeetingEndToEndBuildNothingBetween)
{
    // Two outline score ends whose creases share their near point.
    zscoreend q{};
    q.near1 = q.near2 = zcoord_tag{10, 0};
    q.far1 = q.far2 = zcoord_tag{10, 20};
    q.start = zcoord_tag{7, 0};
    q.end = zcoord_tag{13, 0};
    zscoreend p = q;
    p.next = &q;
    rec_.outline_ends = &p;
    console_device_set(true);
    testing::internal::CaptureStdout();
    outline_tool4(doc_, &rec_);
    const std::string console = testing::internal::GetCapturedStdout();
    console_device_set(false);
    rec_.outline_ends = nullptr;
    EXPECT_NE(console.find("Warning: tool 4 not end to end."), std::string::npos);
    EXPECT_EQ(rec_.tool4, nullptr);
}

TEST_F(CC4Test, RandomDiesGiveBalancedStreamsOfTools3And4)
{
    // Boards with creases running in from the edges, creases and cuts inside,
    // some creases ending on the inner cuts: every run ends with a known code
    // and, when it succeeds, with balanced sections of type-40 lines only.
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<float> ux(5, 195), uy(5, 145), len(5, 30), ang(0, 6.2831853f);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        fresh();
        vars({{"TW4", 3}, {"TW1", 1}, {"TW2", 0}, {"CGAP", 6}});
        zitemtree* s = design();
        polygon(s, {{0, 0}, {200, 0}, {200, 150}, {0, 150}});
        for (int k = 0; k < 6; ++k) {
            const float x = ux(rng);
            line(s, x, 0, x, len(rng), 2);
            const float y = uy(rng);
            line(s, 200, y, 200 - len(rng), y, 2);
        }
        for (int k = 0; k < 8; ++k) {
            const float x = ux(rng), y = uy(rng), a = ang(rng), l = len(rng);
            line(s, x, y, x + l * std::cos(a), y + l * std::sin(a), k % 2 == 0 ? 2 : 1);
            if (k % 2 == 1) line(s, x, y, x, y + 10, 2);   // a crease ending on the cut
        }
        const std::string code = run(STAGE_CC4, s);
        EXPECT_TRUE(code == "      " || code == "PCC4JA" || code == "UINPTH") << code;
        if (code == "      ") {
            int depth = 0;
            for (const zitem* it = out_; it; it = it->link) {
                if (it->kind == TSECTION) ++depth;
                else if (it->kind == TNULL) --depth;
                else {
                    EXPECT_EQ(it->kind, TLINE);
                    EXPECT_EQ(it->type, 40);
                    EXPECT_TRUE(it->pointage == 3 || it->pointage == 4);
                }
                EXPECT_GE(depth, 0);
            }
            EXPECT_EQ(depth, 0);
        }
        msgcode_clear();
    }
}

// The relief angle reads the least angle from the crease to a cut met on the
// search rings, and the depth follows from the relief angles of both ends.
TEST_F(CC4Test, ReliefAnglesFromACutInReachSetTheDepth)
{
    struct Case {
        float qx;                // q's end on the x axis; p's at the origin
        float beta_p, beta_q;    // directions of p's second and q's first crease
        bool with_cut;           // a cut from (-10, 10) to (10, -10) through p's end
        float e0, e1, depth;
    };
    const float pi = 3.1415927f;
    const std::vector<Case> cases = {
        // D = 5 below G + 6.25 = 9.25, both free offsets -0.1: k = (5 / 9.25)^2 * 40 degrees = 0.203982.
        {5, pi - 0.1f, 0.1f, false, 0.103982f, 0.103982f, 3.0f},
        // The cut gives phi = 135 degrees at p: r0 = -45 degrees, e0 = 0.290887; e1 = -0.232712; they
        // differ by 30 degrees and a little more, both free offsets negative: 16 * 4.7625 / 19.05.
        {16, pi / 2, pi / 2, true, 0.290887f, -0.232712f, 4.0f},
        {20, pi / 2, pi / 2, true, 0.290887f, -0.232712f, 4.7625f},
        // The same ends without the cut: equal relief angles, the depth is G.
        {20, pi / 2, pi / 2, false, -0.232712f, -0.232712f, 3.0f},
    };
    for (const Case& c : cases) {
        itemtree_free(&rec_.cuts);
        if (c.with_cut) cut(-10, 10, 10, -10);
        zscoreend p{}, q{};
        p.near1 = p.near2 = p.start = p.end = zcoord_tag{0, 0};
        p.far1 = p.far2 = zcoord_tag{20 * std::cos(c.beta_p), 20 * std::sin(c.beta_p)};
        q.near1 = q.near2 = q.start = q.end = zcoord_tag{c.qx, 0};
        q.far1 = q.far2 = zcoord_tag{c.qx + 20 * std::cos(c.beta_q), 20 * std::sin(c.beta_q)};
        float e0 = 0, e1 = 0, depth = 0;
        tool4_depth(doc_, &rec_, &p, &q, rec_.channel_gap - rec_.tool4_width, &e0, &e1, &depth);
        EXPECT_NEAR(e0, c.e0, 1e-4) << c.qx;
        EXPECT_NEAR(e1, c.e1, 1e-4) << c.qx;
        EXPECT_NEAR(depth, c.depth, 1e-4) << c.qx;
    }
}

// Widening of an inner-cut score end, crease (10, 0)-(10, 20), margin and
// tool-4 width 3.
TEST_F(CC4Test, WideningAnInnerCutScoreEnd)
{
    auto seg = [](const zitem* it) { return item_as_line(it)->seg; };
    {
        // A cut at 45 degrees through the crease's end: inside the stadium it runs
        // (7.8787, -2.1213)-(13, 3). Split at the crease end, the half behind the
        // crease goes; the other keeps its end (13, 3) at cross-position -3, and a
        // front line of length w - (-3) = 6 runs to it along the item turned to n.
        crease(10, 0, 10, 20);
        zitem* source = nullptr;
        cut(0, -10, 20, 10, &source);
        zscoreend* list = nullptr;
        score_ends_build(doc_, &rec_, 0, source, &list);
        std::vector<zscoreend*> e = ends(list);
        ASSERT_EQ(e.size(), 1u);
        ASSERT_EQ(itemlist_count(e[0]->chain), 2);
        const zgeomline_tag f = seg(e[0]->chain), b = seg(e[0]->chain->link);
        EXPECT_NEAR(f.start.x, 8.7574f, 1e-3);
        EXPECT_NEAR(f.start.y, -1.2426f, 1e-3);
        EXPECT_NEAR(f.end.x, 13.0f, 1e-3);
        EXPECT_NEAR(f.end.y, 3.0f, 1e-3);
        EXPECT_NEAR(f.length, 6.0f, 1e-3);
        EXPECT_NEAR(b.start.x, 10.0f, 1e-3);
        EXPECT_NEAR(b.start.y, 0.0f, 1e-3);
        EXPECT_NEAR(b.end.x, 13.0f, 1e-3);
        EXPECT_NEAR(b.end.y, 3.0f, 1e-3);
        score_ends_free(&list);
        itemlist_free(&source);
        itemtree_free(&rec_.creases);
        itemtree_free(&rec_.cuts);
    }
    {
        // A cut the crease continues: its one piece (10, -3)-(10, 0) lies on the
        // crease line and marks the axis, so the cross line of 2 w stands 0.635
        // back from the crease end: (7, -0.635)-(13, -0.635), axis flag set.
        crease(10, 0, 10, 20);
        zitem* source = nullptr;
        cut(10, -10, 10, 0, &source);
        zscoreend* list = nullptr;
        score_ends_build(doc_, &rec_, 0, source, &list);
        std::vector<zscoreend*> e = ends(list);
        ASSERT_EQ(e.size(), 1u);
        ASSERT_EQ(itemlist_count(e[0]->chain), 1);
        const zgeomline_tag g = seg(e[0]->chain);
        EXPECT_NEAR(g.start.x, 7.0f, 1e-3);
        EXPECT_NEAR(g.end.x, 13.0f, 1e-3);
        EXPECT_NEAR(g.start.y, -0.635f, 1e-3);
        EXPECT_NEAR(g.end.y, -0.635f, 1e-3);
        EXPECT_EQ(e[0]->axis, 1);
        score_ends_free(&list);
        itemlist_free(&source);
        itemtree_free(&rec_.creases);
        itemtree_free(&rec_.cuts);
    }
    {
        // A cut inside the stadium 2 beside the crease: no crease meets it within
        // 0.79375, so its score end is dropped without a message.
        crease(10, 0, 10, 20);
        zitem* source = nullptr;
        cut(8, 5, 8, 10, &source);
        zscoreend* list = nullptr;
        score_ends_build(doc_, &rec_, 0, source, &list);
        EXPECT_EQ(list, nullptr);
        score_ends_free(&list);
        itemlist_free(&source);
    }
}
