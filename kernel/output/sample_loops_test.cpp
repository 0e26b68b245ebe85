// Cut loops of the sample table: slots and corners cut by the round-slot
// option, tear settings that switch the corner pass off, rounded corners,
// open chains merged into the loop they touch, inner loops turned off the
// sheet edge, collinear cuts joined over gaps unless a nick lies there, and
// the stripping-rule knives of a layout.

#include "kernel/output/sample_loops.h"

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section_build.h"
#include "kernel/output/output_test_fixture.h"
#include "kernel/output/sample_tools.h"

namespace {

class SampleLoopsTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        d_->kind = DOC_DESIGN;
        options_ = std::make_unique<KVDLib::COutputsOptions>(doc_.get(), KVDLib::CADOUTPUT_SAMPLE);
        zprocoptparams* process = nullptr;
        options_->GetOuptutStrucuters(&process, &o_);
        o_->tjunction_angle = 25.0;
        o_->tjunction_cosine = std::cos(25.0 * geom_pi_d / 180.0);
    }
    // A section named `name` holding the polyline's lines in order.
    zitemtree* chain_section(zitemtree* parent, const char* name, int ln,
                             std::initializer_list<std::pair<float, float>> pts, int type = 1)
    {
        zitemtree* node = section_build_from_1(d_, polyline(pts, type));
        section_name_insert(node, name, ln, parent);
        return node;
    }
    static zitemtree* child(zitemtree* section, const char* name)
    {
        for (const zitemtree* c : children(section))
            if (name_of(c) == name)
                return const_cast<zitemtree*>(c);
        return nullptr;
    }
    struct seg {
        float x0, y0, x1, y1;
    };
    static std::vector<seg> segs(zitemtree* section)
    {
        std::vector<seg> v;
        for (zitem* it : items_of(section)) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            v.push_back({s.start.x, s.start.y, s.end.x, s.end.y});
        }
        return v;
    }
    static bool is(const seg& s, float x0, float y0, float x1, float y1)
    {
        auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
        return near(s.x0, x0) && near(s.y0, y0) && near(s.x1, x1) && near(s.y1, y1);
    }
    // The index of the segment, -1 when it is missing.
    static int find(const std::vector<seg>& v, float x0, float y0, float x1, float y1)
    {
        for (size_t i = 0; i < v.size(); ++i)
            if (is(v[i], x0, y0, x1, y1))
                return static_cast<int>(i);
        return -1;
    }
    // An outer loop 100 x 60 with a slot of the width 20 deep in its top edge.
    zitemtree* slotted(zitemtree* parent, float w)
    {
        const float a = 50.0f + w / 2.0f, b = 50.0f - w / 2.0f;
        return chain_section(parent, "F1", 100,
                             {{0, 0}, {100, 0}, {100, 60}, {a, 60}, {a, 40}, {b, 40}, {b, 60}, {0, 60}, {0, 0}});
    }

    std::unique_ptr<KVDLib::COutputsOptions> options_;
    zsampleoptparams* o_ = nullptr;
};

TEST_F(SampleLoopsTest, SlotsAreCutByTheRoundSlotOption)
{
    struct row {
        const char* what;
        float width;
        int option;
        double tear_angle, tear_distance;
        const char* want;   // "slot": bottom then the far wall reversed, "second": far wall then bottom
    };
    const row rows[] = {
        {"option 1: the bottom, then the far wall reversed", 1.0f, 1, 60, 8.001, "slot"},
        {"option 2 with a narrow slot cuts it as option 1", 1.0f, 2, 60, 8.001, "slot"},
        {"option 2, slot 2 wide: the far wall, then the bottom", 2.0f, 2, 60, 8.001, "second"},
        {"option 0: no record", 1.0f, 0, 60, 8.001, "same"},
        {"tear angle 0: the loop as classified", 1.0f, 1, 0, 8.001, "same"},
        {"tear distance 0: the loop as classified", 1.0f, 1, 60, 0, "same"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        zitemtree* cuts = add_section(d_->root, "CUTS", 300);
        zitemtree* outside = add_section(cuts, "OUTSIDE", 100);
        zitemtree* loop = slotted(outside, r.width);
        const std::vector<seg> before = segs(loop);
        o_->round_slot_cut = r.option;
        o_->tear_angle = r.tear_angle;
        o_->tear_distance = r.tear_distance;
        loop_corners_process(d_, o_, LOOP_KIND_OUTER, loop);
        const std::vector<seg> v = segs(loop);
        ASSERT_EQ(v.size(), before.size());
        const float a = 50.0f + r.width / 2.0f, b = 50.0f - r.width / 2.0f;
        const std::string want = r.want;
        if (want == "same") {
            for (size_t i = 0; i < v.size(); ++i)
                EXPECT_TRUE(is(v[i], before[i].x0, before[i].y0, before[i].x1, before[i].y1)) << i;
        } else if (want == "slot") {
            const int bottom = find(v, a, 40, b, 40);
            ASSERT_GE(bottom, 1);
            ASSERT_LT(bottom + 1, static_cast<int>(v.size()));
            EXPECT_TRUE(is(v[static_cast<size_t>(bottom - 1)], a, 60, a, 40));
            EXPECT_TRUE(is(v[static_cast<size_t>(bottom + 1)], b, 60, b, 40));
        } else {
            const int wall = find(v, b, 40, b, 60);
            ASSERT_GE(wall, 1);
            EXPECT_TRUE(is(v[static_cast<size_t>(wall - 1)], a, 60, a, 40));
            EXPECT_TRUE(is(v[static_cast<size_t>(wall + 1)], a, 40, b, 40));
        }
        itemtree_unlink(cuts);
        itemtree_free(&cuts);
    }
}

TEST_F(SampleLoopsTest, TwoSlotsOfOneLoopAreBothCutInTheirOrder)
{
    // Two slots 1 wide in the top edge, at x 30 and 70: with option 1 each
    // is cut as its bottom followed by its far wall reversed.
    o_->round_slot_cut = 1;
    zitemtree* cuts = add_section(d_->root, "CUTS", 300);
    zitemtree* loop = chain_section(add_section(cuts, "OUTSIDE", 100), "F1", 100,
                                    {{0, 0}, {100, 0}, {100, 60}, {70.5f, 60}, {70.5f, 40}, {69.5f, 40}, {69.5f, 60},
                                     {30.5f, 60}, {30.5f, 40}, {29.5f, 40}, {29.5f, 60}, {0, 60}, {0, 0}});
    loop_corners_process(d_, o_, LOOP_KIND_OUTER, loop);
    const std::vector<seg> v = segs(loop);
    ASSERT_EQ(v.size(), 12u);
    for (float c : {70.0f, 30.0f}) {
        SCOPED_TRACE(c);
        const float a = c + 0.5f, b = c - 0.5f;
        const int bottom = find(v, a, 40, b, 40);
        ASSERT_GE(bottom, 1);
        ASSERT_LT(bottom + 1, static_cast<int>(v.size()));
        EXPECT_TRUE(is(v[static_cast<size_t>(bottom - 1)], a, 60, a, 40));
        EXPECT_TRUE(is(v[static_cast<size_t>(bottom + 1)], b, 60, b, 40));
    }
    itemtree_unlink(cuts);
    itemtree_free(&cuts);
}

TEST_F(SampleLoopsTest, ALoopWithoutRecordsStartsAfterItsFirstBridgeAwayFromTheItemEnds)
{
    // The slot's record is dropped (round-slot option 0). The first edge has
    // a bridge of 4 centred 1 from its start (within 2.005 of that end, so it
    // lies at the end); the second edge one centred at 30: the loop starts at
    // that bridge's far side, (100,32).
    o_->round_slot_cut = 0;
    zitemtree* cuts = add_section(d_->root, "CUTS", 300);
    zitemtree* loop = slotted(add_section(cuts, "OUTSIDE", 100), 1.0f);
    const std::vector<zitem*> edges = items_of(loop);
    ASSERT_GE(edges.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        static zbridgework work;
        work = zbridgework{};
        work.kind = 3;
        work.count = 1;
        work.width = 4.0f;
        work.pos[0] = k == 0 ? 1.0f : 30.0f;
        item_bridge_pattern_set(&work, edges[static_cast<size_t>(k)]);
    }
    loop_corners_process(d_, o_, LOOP_KIND_OUTER, loop);
    const std::vector<seg> v = segs(loop);
    ASSERT_FALSE(v.empty());
    EXPECT_TRUE(is(v.front(), 100, 32, 100, 60)) << v.front().x0 << " " << v.front().y0;
    EXPECT_TRUE(is(v.back(), 100, 0, 100, 32)) << v.back().x0 << " " << v.back().y0;
    itemtree_unlink(cuts);
    itemtree_free(&cuts);
}

TEST_F(SampleLoopsTest, SingleItemPathsMayBeCutBackwardsWhenTheCutsAreOrdered)
{
    // The paths are ordered with reversible single-item paths, ending near
    // the start of the outer loop (0,0): of the open lines A (0,10)-(10,10)
    // and B (30,10)-(20,10), B then A backwards travels 10 + 10, less than
    // any order that keeps A as drawn (B then A: 20 + 14.1).
    zitemtree* cuts = add_section(d_->root, "CUTS", 300);
    chain_section(add_section(cuts, "OUTSIDE", 100), "F1", 100, {{0, 0}, {0, -50}, {100, -50}, {100, 0}, {0, 0}});
    zitemtree* nonloops = add_section(cuts, "NONLOOPS", 200);
    chain_section(nonloops, "N1", 100, {{0, 10}, {10, 10}});
    chain_section(nonloops, "N2", 200, {{30, 10}, {20, 10}});
    loop_paths_order(d_, cuts);
    zitemtree* inside = child(cuts, "INSIDE");
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(listing(inside), "H1@100 H2@200");
    const std::vector<seg> h1 = segs(child(inside, "H1")), h2 = segs(child(inside, "H2"));
    ASSERT_EQ(h1.size(), 1u);
    ASSERT_EQ(h2.size(), 1u);
    EXPECT_TRUE(is(h1[0], 30, 10, 20, 10));
    EXPECT_TRUE(is(h2[0], 10, 10, 0, 10)) << h2[0].x0 << " " << h2[0].x1;
    itemtree_unlink(cuts);
    itemtree_free(&cuts);
}

// A sharp tip is cut into from both sides: the second edge runs towards it.
TEST_F(SampleLoopsTest, SharpCornersAreCutIntoFromBothSides)
{
    zitemtree* cuts = add_section(d_->root, "CUTS", 300);
    zitemtree* outside = add_section(cuts, "OUTSIDE", 100);
    zitemtree* loop = chain_section(outside, "F1", 100, {{0, 0}, {100, 0}, {0, 20}, {0, 0}});
    loop_corners_process(d_, o_, LOOP_KIND_OUTER, loop);
    const std::vector<seg> v = segs(loop);
    ASSERT_EQ(v.size(), 3u);
    // The two edges meeting at the 11 degree tip both end there.
    EXPECT_GE(find(v, 0, 0, 100, 0), 0);
    EXPECT_GE(find(v, 0, 20, 100, 0), 0);
    EXPECT_GE(find(v, 0, 20, 0, 0), 0);
    itemtree_unlink(cuts);
    itemtree_free(&cuts);
}

TEST_F(SampleLoopsTest, AutoRoundCornersOnlyBetweenLongItems)
{
    o_->auto_round_corners = 1;
    o_->round_values[0] = 1.5875f;
    o_->round_values[1] = 50.8f;
    struct row {
        float h;
        int want;
    };
    for (const row& r : {row{60, 8}, row{30, 4}}) {
        SCOPED_TRACE(r.h);
        zitem* loop = polyline({{0, 0}, {100, 0}, {100, r.h}, {0, r.h}, {0, 0}});
        corners_round(o_, &loop);
        EXPECT_EQ(itemlist_count(loop), r.want);
        EXPECT_NEAR(itemlist_length(loop), r.want == 8 ? 2 * (100 + r.h) - 4 * (2 - geom_pi / 2) * 1.5875f
                                                       : 2 * (100 + r.h),
                    1e-2);
        itemlist_free(&loop);
    }
}

TEST_F(SampleLoopsTest, TheCornerSplitTurnsTheKnifeAwayFromRightTurns)
{
    // A counter-clockwise loop with a notch 20 wide and 50 deep in its top
    // edge: the notch's bottom corners turn right. The wall ending at
    // (60,50) is turned round; the bottom, which starts and ends at such
    // corners, is cut at (50,50) and only its second half turned; the wall
    // starting at (40,50) and every other item stay as drawn.
    o_->overcut_split_corners = 1;
    for (int kind : {LOOP_KIND_OUTER, LOOP_KIND_OPEN}) {
        SCOPED_TRACE(kind);
        zitemtree* cuts = add_section(d_->root, "CUTS", 300);
        zitemtree* loop = chain_section(add_section(cuts, "OUTSIDE", 100), "F1", 100,
                                        {{0, 0}, {100, 0}, {100, 100}, {60, 100}, {60, 50}, {40, 50}, {40, 100},
                                         {0, 100}, {0, 0}});
        loop_corners_process(d_, o_, kind, loop);
        const std::vector<seg> v = segs(loop);
        if (kind == LOOP_KIND_OUTER) {
            ASSERT_EQ(v.size(), 9u);
            EXPECT_GE(find(v, 60, 50, 60, 100), 0);
            EXPECT_GE(find(v, 60, 50, 50, 50), 0);
            EXPECT_GE(find(v, 40, 50, 50, 50), 0);
            EXPECT_GE(find(v, 40, 50, 40, 100), 0);
            EXPECT_GE(find(v, 100, 100, 60, 100), 0);
        } else {
            // Open chains are never split.
            ASSERT_EQ(v.size(), 8u);
            EXPECT_GE(find(v, 60, 100, 60, 50), 0);
            EXPECT_GE(find(v, 60, 50, 40, 50), 0);
        }
        itemtree_unlink(cuts);
        itemtree_free(&cuts);
    }
}

TEST_F(SampleLoopsTest, OpenChainsTouchingALoopAreCutWithIt)
{
    zitemtree* cuts = add_section(d_->root, "CUTS", 300);
    zitemtree* outside = add_section(cuts, "OUTSIDE", 100);
    chain_section(outside, "F1", 100, {{0, 0}, {50, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}});
    zitemtree* nonloops = add_section(cuts, "NONLOOPS", 200);
    chain_section(nonloops, "N1", 100, {{50, 30}, {50, 0}});
    o_->overcut_tjunction = 0;
    loop_classes_build(d_, o_, cuts);
    EXPECT_EQ(child(cuts, "NONLOOPS"), nullptr);
    ASSERT_NE(child(cuts, "OUTSIDE"), nullptr);
    zitemtree* h1 = child(child(cuts, "OUTSIDE"), "H1");
    ASSERT_NE(h1, nullptr);
    const std::vector<seg> v = segs(h1);
    ASSERT_EQ(v.size(), 6u);
    // The chain is cut on the way into the junction.
    const int chain = find(v, 50, 30, 50, 0);
    ASSERT_GE(chain, 0);
    EXPECT_EQ(find(v, 0, 0, 50, 0), chain - 1);
    EXPECT_EQ(find(v, 50, 0, 100, 0), chain + 1);
    // The inner loops' holder is made for the paths even without any.
    EXPECT_NE(child(cuts, "INSIDE"), nullptr);
}

// Every chain meeting the loop goes in after the loop item it meets, also
// after earlier chains went in before it and loop items were turned round.
TEST_F(SampleLoopsTest, EachOpenChainGoesInWhereItMeetsTheLoop)
{
    for (int overcut : {0, 1}) {
        SCOPED_TRACE(overcut);
        zitemtree* cuts = add_section(d_->root, "CUTS", 300);
        zitemtree* outside = add_section(cuts, "OUTSIDE", 100);
        zitemtree* loop = chain_section(outside, "F1", 100,
                                        {{0, 0}, {50, 0}, {100, 0}, {100, 60}, {50, 60}, {0, 60}, {0, 0}});
        zitemtree* nonloops = add_section(cuts, "NONLOOPS", 200);
        chain_section(nonloops, "N1", 100, {{50, 30}, {50, 0}});
        chain_section(nonloops, "N2", 200, {{50, 40}, {50, 60}});
        chain_section(nonloops, "N3", 300, {{100, 30}, {120, 30}});
        o_->overcut_tjunction = overcut;
        t_junctions_merge(d_, o_, cuts);
        // N3 meets no end of the loop and stays where it is.
        ASSERT_NE(child(cuts, "NONLOOPS"), nullptr);
        EXPECT_EQ(listing(child(cuts, "NONLOOPS")), "N3@300");
        const std::vector<seg> v = segs(loop);
        ASSERT_EQ(v.size(), 8u);
        for (const auto& [chain, x, y] : {std::tuple<int, float, float>{0, 50, 0}, {1, 50, 60}}) {
            SCOPED_TRACE(chain);
            const int at = chain == 0 ? find(v, 50, 30, 50, 0) : find(v, 50, 40, 50, 60);
            ASSERT_GE(at, 0);
            // Beside it, the loop items meeting at the junction, one of them
            // turned towards it with the overcut.
            const seg& before = v[static_cast<size_t>(at == 0 ? v.size() - 1 : at - 1)];
            const seg& after = v[static_cast<size_t>(at + 1) % v.size()];
            const bool touches = (std::fabs(before.x1 - x) < 1e-3f && std::fabs(before.y1 - y) < 1e-3f) ||
                                 (std::fabs(after.x0 - x) < 1e-3f && std::fabs(after.y0 - y) < 1e-3f) ||
                                 (std::fabs(after.x1 - x) < 1e-3f && std::fabs(after.y1 - y) < 1e-3f);
            EXPECT_TRUE(touches);
        }
        itemtree_unlink(cuts);
        itemtree_free(&cuts);
    }
}

// An open chain that comes back whole from the corner pass is cut as drawn,
// with the corner split option from both ends towards the middle of its
// longest item; a chain shorter than 1.0 keeps what the pass made of it.
TEST_F(SampleLoopsTest, OpenChainsBelowOneKeepTheProcessedResult)
{
    zitemtree* cuts = add_section(d_->root, "CUTS", 300);
    zitemtree* nonloops = add_section(cuts, "NONLOOPS", 200);
    zitemtree* small = chain_section(nonloops, "N1", 100, {{0, 0}, {0.4f, 0}, {0.4f, 0.4f}});
    zitemtree* large = chain_section(nonloops, "N2", 200, {{100, 0}, {110, 0}, {110, 10}});
    o_->overcut_split_corners = 1;
    nonloops_close_process(d_, o_, cuts);
    std::vector<seg> v = segs(large);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(is(v[0], 100, 0, 105, 0));
    EXPECT_TRUE(is(v[1], 110, 10, 110, 0));
    EXPECT_TRUE(is(v[2], 110, 0, 105, 0));
    // The pass closed it counter-clockwise, so it runs backwards, unsplit.
    v = segs(small);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(is(v[0], 0.4f, 0.4f, 0.4f, 0));
    EXPECT_TRUE(is(v[1], 0.4f, 0, 0, 0));
}

// An open chain whose inner end has no clear way out to its box (a square
// spiral) is not closed: the corner pass is skipped, but the chain is still
// cut from both ends towards the middle of its longest item.
TEST_F(SampleLoopsTest, AnOpenChainThatCannotBeClosedIsStillSplitAtItsLongestItem)
{
    for (int split : {0, 1}) {
        SCOPED_TRACE(split);
        zitemtree* cuts = add_section(d_->root, "CUTS", 300);
        zitemtree* nonloops = add_section(cuts, "NONLOOPS", 200);
        zitemtree* spiral = chain_section(nonloops, "N1", 100,
                                          {{50, 50}, {60, 50}, {60, 40}, {40, 40}, {40, 60}, {70, 60}, {70, 30},
                                           {30, 30}, {30, 70}, {80, 70}});
        o_->overcut_split_corners = split;
        nonloops_close_process(d_, o_, cuts);
        const std::vector<seg> v = segs(spiral);
        if (split == 0) {
            ASSERT_EQ(v.size(), 9u);
            EXPECT_TRUE(is(v[0], 50, 50, 60, 50));
            EXPECT_TRUE(is(v[8], 30, 70, 80, 70));
        } else {
            // The longest item, (30,70)-(80,70), is cut at (55,70); its
            // second half is cut from the chain's end inwards.
            ASSERT_EQ(v.size(), 10u);
            EXPECT_TRUE(is(v[0], 50, 50, 60, 50));
            EXPECT_TRUE(is(v[8], 30, 70, 55, 70));
            EXPECT_TRUE(is(v[9], 80, 70, 55, 70));
        }
        itemtree_unlink(cuts);
        itemtree_free(&cuts);
    }
}

// A chain of a single line or arc is cut as drawn, or from both ends to its
// middle with the corner split option; below 1.0 it keeps what the corner
// pass made of it, unsplit.
TEST_F(SampleLoopsTest, SingleOpenLinesAndArcsAreCutAsDrawn)
{
    for (int split : {0, 1}) {
        SCOPED_TRACE(split);
        zitemtree* cuts = add_section(d_->root, "CUTS", 300);
        zitemtree* nonloops = add_section(cuts, "NONLOOPS", 200);
        zitemtree* straight = chain_section(nonloops, "N1", 100, {{0, 0}, {30, 0}});
        zitemtree* arc = add_section(nonloops, "N2", 200);
        zitem* a = item_new_arc_radius(50, 0, 70, 0, 10);
        a->type = 1;
        section_append_items(d_, a, arc, 29900);
        const zgeomline_tag drawn = item_as_line(items_of(arc).front())->seg;
        zitemtree* tiny = chain_section(nonloops, "N3", 300, {{100, 0}, {100.5f, 0}});
        o_->overcut_split_corners = split;
        nonloops_close_process(d_, o_, cuts);
        std::vector<seg> v = segs(straight);
        if (split == 0) {
            ASSERT_EQ(v.size(), 1u);
            EXPECT_TRUE(is(v[0], 0, 0, 30, 0));
        } else {
            ASSERT_EQ(v.size(), 2u);
            EXPECT_TRUE(is(v[0], 0, 0, 15, 0));
            EXPECT_TRUE(is(v[1], 30, 0, 15, 0));
        }
        const std::vector<zitem*> arcs = items_of(arc);
        ASSERT_EQ(arcs.size(), split == 0 ? 1u : 2u);
        float sweep = 0.0f;
        for (zitem* it : arcs) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            EXPECT_NEAR(g.radius, drawn.radius, 1e-4);
            EXPECT_NEAR(g.centre.x, drawn.centre.x, 1e-4);
            EXPECT_NEAR(g.centre.y, drawn.centre.y, 1e-4);
            sweep += std::fabs(g.sweep);
        }
        EXPECT_NEAR(sweep, std::fabs(drawn.sweep), 1e-4);
        const zgeomline_tag& first = item_as_line(arcs.front())->seg;
        EXPECT_NEAR(first.start.x, drawn.start.x, 1e-3);
        EXPECT_NEAR(first.start.y, drawn.start.y, 1e-3);
        if (split == 1) {
            // The second half runs from the far end to the middle.
            const zgeomline_tag& second = item_as_line(arcs.back())->seg;
            EXPECT_NEAR(second.start.x, drawn.end.x, 1e-3);
            EXPECT_NEAR(second.start.y, drawn.end.y, 1e-3);
            EXPECT_NEAR(second.end.x, first.end.x, 1e-3);
            EXPECT_NEAR(second.end.y, first.end.y, 1e-3);
        }
        // The pass's result: the line either way round, unsplit.
        v = segs(tiny);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_TRUE(is(v[0], 100.5f, 0, 100, 0) || is(v[0], 100, 0, 100.5f, 0));
        itemtree_unlink(cuts);
        itemtree_free(&cuts);
    }
}

// Where more than two open chains meet, the two longest are joined through
// the point (the first on a tie); the joined chain's far end is a meeting
// point of its own.
TEST_F(SampleLoopsTest, OpenChainsAreJoinedThroughTheirJunctions)
{
    zitemtree* cuts = add_section(d_->root, "CUTS", 300);
    zitemtree* nonloops = add_section(cuts, "NONLOOPS", 200);
    chain_section(nonloops, "F1", 100, {{0, 0}, {10, 0}});
    chain_section(nonloops, "F2", 200, {{0, 0}, {0, 20}});
    chain_section(nonloops, "F3", 300, {{0, 0}, {-5, 0}});
    chain_section(nonloops, "F4", 400, {{10, 0}, {10, 30}});
    chain_section(nonloops, "F5", 500, {{10, 0}, {20, 0}});
    nonloop_junctions_join(d_, cuts);
    EXPECT_EQ(listing(nonloops), "N1@100 N2@200 N3@300");
    std::vector<seg> v = segs(child(nonloops, "N1"));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(is(v[0], 0, 20, 0, 0));
    EXPECT_TRUE(is(v[1], 0, 0, 10, 0));
    EXPECT_TRUE(is(v[2], 10, 0, 10, 30));
    v = segs(child(nonloops, "N2"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(is(v[0], 0, 0, -5, 0));
    v = segs(child(nonloops, "N3"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(is(v[0], 10, 0, 20, 0));
}

TEST_F(SampleLoopsTest, InnerLoopsEndingOnTheBorderAreReversed)
{
    zitemtree* border = add_section(d_->root, "B", 100);
    add_line(d_, border, 100, 0, 0, 200, 0, 1);
    zitemref ref{};
    itemref_init(d_, border, &ref);
    for (int split : {0, 1}) {
        SCOPED_TRACE(split);
        zitemtree* cuts = add_section(d_->root, "CUTS", 300);
        zitemtree* inside = add_section(cuts, "INSIDE", 100);
        zitemtree* ends_on = chain_section(inside, "H1", 100, {{10, 10}, {10, 30}, {30, 30}, {30, 0}});
        zitemtree* both_on = chain_section(inside, "H2", 200, {{50, 0}, {70, 0}});
        zitemtree* off = chain_section(inside, "H3", 300, {{80, 10}, {90, 10}});
        o_->overcut_split_corners = split;
        inside_loops_reverse(d_, o_, &ref, cuts);
        std::vector<seg> v = segs(ends_on);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_TRUE(is(v[0], 30, 0, 30, 30));
        v = segs(both_on);
        if (split == 0) {
            ASSERT_EQ(v.size(), 1u);
            EXPECT_TRUE(is(v[0], 50, 0, 70, 0));
        } else {
            // From the middle outwards.
            ASSERT_EQ(v.size(), 2u);
            EXPECT_TRUE(is(v[0], 50, 0, 60, 0));
            EXPECT_TRUE(is(v[1], 70, 0, 60, 0));
        }
        v = segs(off);
        EXPECT_TRUE(is(v[0], 80, 10, 90, 10));
        itemtree_unlink(cuts);
        itemtree_free(&cuts);
    }
}

TEST_F(SampleLoopsTest, CollinearCutsJoinOverGapsWithoutNicks)
{
    for (bool nick : {false, true}) {
        SCOPED_TRACE(nick);
        zitemtree* cuts = add_section(d_->root, "SCUT", 300);
        add_line(d_, cuts, 100, 0, 0, 40, 0, 120);
        add_line(d_, cuts, 200, 50, 0, 90, 0, 120);
        zitemtree* nicks = nullptr;
        if (nick) {
            nicks = add_section(d_->root, "NICKS", 400);
            add_line(d_, nicks, 100, 44, 0, 46, 0, 17);
        }
        cuts_sequence(d_, 12.0f, nicks, cuts);
        EXPECT_EQ(listing(cuts), nick ? "G1@100 G2@200" : "G1@100");
        float total = 0.0f;
        for (zitem* it : items_of(cuts))
            total += item_as_line(it)->seg.length;
        EXPECT_NEAR(total, nick ? 80.0f : 90.0f, 1e-3);
        itemtree_unlink(cuts);
        itemtree_free(&cuts);
        if (nicks != nullptr) {
            itemtree_unlink(nicks);
            itemtree_free(&nicks);
        }
    }
    // Beyond the distance they stay apart.
    zitemtree* cuts = add_section(d_->root, "SCUT", 300);
    add_line(d_, cuts, 100, 0, 0, 40, 0, 120);
    add_line(d_, cuts, 200, 55, 0, 90, 0, 120);
    cuts_sequence(d_, 12.0f, nullptr, cuts);
    EXPECT_EQ(listing(cuts), "G1@100 G2@200");
}

TEST_F(SampleLoopsTest, StrippingRulesComeFirstInTheLayoutKnives)
{
    zitemtree* out = add_section(d_->root, "OUT", 500);
    zitemtree* part = add_section(out, "SCUT", 100);
    add_line(d_, part, 100, 0, 0, 100, 0, 120);
    zitemtree* strip = add_section(out, "STRIP", 200);
    add_line(d_, strip, 100, 0, 50, 100, 50, 120);
    // A short knife beside a nick is merged into the long one it continues.
    add_line(d_, part, 200, 0, 80, 60, 80, 120);
    add_line(d_, part, 300, 60, 80, 61, 80, 120);
    zitem* nicks = item_new_line_xy(61, 80, 63, 80);
    nicks->type = 17;
    zitemtree* nick_tree = nullptr;
    strip_output_build(d_, o_, out, &nicks, &nick_tree);
    EXPECT_EQ(nicks, nullptr);
    ASSERT_NE(nick_tree, nullptr);
    zitemtree* scuts = child(out, "SCUTS");
    ASSERT_NE(scuts, nullptr);
    const std::vector<seg> v = segs(scuts);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(is(v[0], 0, 50, 100, 50));
    EXPECT_GE(find(v, 0, 80, 61, 80), 0);
    for (zitem* it : items_of(scuts))
        EXPECT_EQ(it->type, 120);
    itemtree_free(&nick_tree);
}

}  // namespace

// Where an open chain goes into the loop it meets, item by item: after the
// item it meets; with the T-junction overcut 1 that item turned when the
// chain crosses it and the next item to the same side; a chain running
// against the item goes in before it, turned (any overcut option); after
// the item before a break in the loop within 20 of the meeting point; before
// a first item shorter than 20 that it meets at its start.
TEST_F(SampleLoopsTest, AnOpenChainGoesInWhereTheTextPlacesIt)
{
    using pts = std::vector<std::pair<float, float>>;
    const pts square = {{0, 0}, {50, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}};
    struct row {
        const char* what;
        std::vector<seg> loop;
        seg chain;
        int overcut;
        std::vector<seg> want;
    };
    auto poly = [](const pts& p) {
        std::vector<seg> v;
        for (size_t i = 0; i + 1 < p.size(); ++i)
            v.push_back({p[i].first, p[i].second, p[i + 1].first, p[i + 1].second});
        return v;
    };
    const std::vector<seg> sq = poly(square);
    const std::vector<seg> rest = {{100, 0, 100, 60}, {100, 60, 0, 60}, {0, 60, 0, 0}};
    auto with = [&](std::vector<seg> head) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    const seg down{50, 30, 50, 0};
    const std::vector<row> rows = {
        {"no overcut: after the item met", sq, down, 0, with({{0, 0, 50, 0}, down, {50, 0, 100, 0}})},
        {"overcut 2: no turn for a crossing chain", sq, down, 2, with({{0, 0, 50, 0}, down, {50, 0, 100, 0}})},
        {"overcut 1: the item met turned, the chain after it", sq, down, 1,
         with({{50, 0, 0, 0}, down, {50, 0, 100, 0}})},
        {"a chain whose start meets is turned; without overcut after the item", sq, {50, 0, 80, 10}, 0,
         with({{0, 0, 50, 0}, {80, 10, 50, 0}, {50, 0, 100, 0}})},
        {"running against the item (overcut 2): the item turned, the chain before it", sq, {50, 0, 80, 10}, 2,
         with({{80, 10, 50, 0}, {50, 0, 0, 0}, {50, 0, 100, 0}})},
        {"a break 15 from the meeting point: after the item before it",
         with({{0, 0, 50, 0}, {50, 0, 65, 0}, {70, 0, 100, 0}}), down, 0,
         with({{0, 0, 50, 0}, {50, 0, 65, 0}, down, {70, 0, 100, 0}})},
        {"a break past 20 (20.5): after the item met",
         with({{0, 0, 50, 0}, {50, 0, 70.5f, 0}, {75, 0, 100, 0}}), down, 0,
         with({{0, 0, 50, 0}, down, {50, 0, 70.5f, 0}, {75, 0, 100, 0}})},
        {"a short first item met at its start: the chain before it",
         with({{0, 0, 10, 0}, {10, 0, 100, 0}}), {0, -30, 0, 0}, 0,
         with({{0, -30, 0, 0}, {0, 0, 10, 0}, {10, 0, 100, 0}})},
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ++n;
        zitemtree* cuts = add_section(d_->root, ("C" + std::to_string(n)).c_str(), 300 + n);
        zitemtree* outside = add_section(cuts, "OUTSIDE", 100);
        zitem* list = nullptr;
        for (const seg& s : r.loop)
            itemlist_append(&list, line(s.x0, s.y0, s.x1, s.y1));
        zitemtree* loop = section_build_from_1(d_, list);
        section_name_insert(loop, "F1", 100, outside);
        zitemtree* nonloops = add_section(cuts, "NONLOOPS", 200);
        chain_section(nonloops, "N1", 100, {{r.chain.x0, r.chain.y0}, {r.chain.x1, r.chain.y1}});
        o_->overcut_tjunction = r.overcut;
        t_junctions_merge(d_, o_, cuts);
        EXPECT_EQ(child(cuts, "NONLOOPS"), nullptr);
        const std::vector<seg> v = segs(loop);
        ASSERT_EQ(v.size(), r.want.size());
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_TRUE(is(v[i], r.want[i].x0, r.want[i].y0, r.want[i].x1, r.want[i].y1))
                << i << ": " << v[i].x0 << "," << v[i].y0 << " " << v[i].x1 << "," << v[i].y1;
    }
}

// The knives a nick merges are those within L (nick length 4 plus nick
// width 2) of the nick: the short knife K 5.5 past the nick's end (7.5 from
// its mid point) is among them and, as the shortest, shares no end with the
// longest, so nothing is merged; without K the stub G goes into H.
TEST_F(SampleLoopsTest, KnivesAlongTheWholeNickCountForTheMerge)
{
    o_->nick_values[0] = 2.0f;
    o_->nick_values[1] = 0.0f;
    for (bool with_k : {true, false}) {
        SCOPED_TRACE(with_k);
        zitemtree* out = add_section(d_->root, with_k ? "OUTK" : "OUT", with_k ? 500 : 600);
        zitemtree* part = add_section(out, "SCUT", 100);
        add_line(d_, part, 100, 0, 0, 20, 0, 120);
        add_line(d_, part, 200, 20, 0, 22, 0, 120);
        if (with_k)
            add_line(d_, part, 300, 31.5f, 0, 32, 0, 120);
        zitem* nicks = item_new_line_xy(22, 0, 26, 0);
        nicks->type = 17;
        zitemtree* nick_tree = nullptr;
        strip_output_build(d_, o_, out, &nicks, &nick_tree);
        zitemtree* scuts = child(out, "SCUTS");
        ASSERT_NE(scuts, nullptr);
        const std::vector<seg> v = segs(scuts);
        if (with_k) {
            ASSERT_EQ(v.size(), 3u);
            EXPECT_GE(find(v, 0, 0, 20, 0), 0);
            EXPECT_GE(find(v, 20, 0, 22, 0), 0);
            EXPECT_GE(find(v, 31.5f, 0, 32, 0), 0);
        } else {
            ASSERT_EQ(v.size(), 1u);
            EXPECT_TRUE(is(v[0], 0, 0, 22, 0));
        }
        itemtree_free(&nick_tree);
    }
}

// A bridge keeps the joint it lies near sharp: radius 1.5, a bridge 2 wide
// on the first side of a 60 square lies 3 or 5 from the joint ahead, against
// 1 + 2 x 1.5 = 4; an obtuse joint of 100 degrees' turn is never rounded.
TEST_F(SampleLoopsTest, BridgesNearAJointKeepItSharp)
{
    o_->auto_round_corners = 1;
    o_->round_values[0] = 1.5f;
    o_->round_values[1] = 50.8f;
    for (float at : {57.0f, 55.0f}) {
        SCOPED_TRACE(at);
        zitem* loop = polyline({{60, 0}, {60, 60}, {0, 60}, {0, 0}});
        zitem* first = line(0, 0, 60, 0);
        static zbridgework work;
        work = zbridgework{};
        work.kind = 3;
        work.count = 1;
        work.width = 2.0f;
        work.pos[0] = at;
        item_bridge_pattern_set(&work, first);
        first->link = loop;
        loop = first;
        corners_round(o_, &loop);
        std::vector<zitem*> v = itemlist_to_vector(loop);
        ASSERT_EQ(v.size(), at == 57.0f ? 7u : 8u);
        const zgeomline_tag& a = item_as_line(v[0])->seg;
        if (at == 57.0f) {
            EXPECT_NEAR(a.end.x, 60.0f, 1e-3);   // sharp
        } else {
            EXPECT_NEAR(a.end.x, 58.5f, 1e-3);   // to the fillet's tangent point
            const zgeomline_tag& f = item_as_line(v[1])->seg;
            EXPECT_NEAR(f.radius, 1.5f, 1e-3);
            EXPECT_NEAR(f.centre.x, 58.5f, 1e-3);
            EXPECT_NEAR(f.centre.y, 1.5f, 1e-3);
        }
        EXPECT_NEAR(a.start.x, 1.5f, 1e-3);   // the joint behind is rounded in both
        itemlist_free(&loop);
    }
    // Turns of 100 degrees (a dot product below -cos 85): no fillet.
    const float c = std::cos(100.0f * geom_pi / 180.0f), s = std::sin(100.0f * geom_pi / 180.0f);
    zitem* loop = polyline({{0, 0}, {60, 0}, {60 + 60 * c, 60 * s}});
    corners_round(o_, &loop);
    EXPECT_EQ(itemlist_count(loop), 2);
    itemlist_free(&loop);
}

// A gap is not cut across the inside of a loop of the cuts (a part), but is
// over waste even where the loop's box covers it: an L-shaped loop, cuts
// inside its long leg and cuts in the corner the L leaves free.
TEST_F(SampleLoopsTest, GapsAreNotCutAcrossTheInsideOfALoop)
{
    struct row {
        const char* what;
        float y, x0, x1, x2, x3;
        const char* want;
    };
    const row rows[] = {
        // The six sides stay apart (each turn is sharp); the two cuts are
        // joined over waste only.
        {"inside the leg", 5, 12, 18, 22, 30, "G1@100 G2@200 G3@300 G4@400 G5@500 G6@600 G7@700 G8@800"},
        {"in the free corner", 25, 15, 20, 24, 30, "G1@100 G2@200 G3@300 G4@400 G5@500 G6@600 G7@700"},
    };
    // A design, not a layout: the layout's sheet section is named aside.
    zitemtree* sheet = child(d_->root, "L1");
    ASSERT_NE(sheet, nullptr);
    sheet->header->name[0] = 'X';
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ++n;
        zitemtree* cuts = add_section(d_->root, ("S" + std::to_string(n)).c_str(), 300 + n);
        zitem* loop = polyline({{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}, {0, 0}}, 120);
        int ln = 100;
        for (zitem* it = loop; it != nullptr;) {
            zitem* next = it->link;
            it->link = nullptr;
            it->line = static_cast<int16_t>(ln);
            ln += 100;
            itemtree_insert_item(d_, &it, cuts);
            it = next;
        }
        add_line(d_, cuts, 1000, r.x0, r.y, r.x1, r.y, 120);
        add_line(d_, cuts, 1100, r.x2, r.y, r.x3, r.y, 120);
        cuts_sequence(d_, 12.0f, nullptr, cuts);
        EXPECT_EQ(listing(cuts), r.want);
    }
    sheet->header->name[0] = 'L';
}
