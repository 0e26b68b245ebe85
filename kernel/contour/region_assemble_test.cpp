// Region mode of the joined offset end to end: typed tool outlines around
// rules, the finishing of loops against the rule outlines, round run ends.

#include "kernel/contour/region_assemble.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region_repair.h"
#include "kernel/contour/region_runs.h"
#include "kernel/contour/region_smooth.h"
#include "kernel/contour/region_test_fixture.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

using namespace contour_test;

namespace {

zregionwork params()
{
    zregionwork p = region_params();
    p.N = 0.5f;
    return p;
}

const zgeomline_tag& sg(const zitem* it) { return item_as_line(it)->seg; }

zitem* typed(zitem* list, int16_t type, int16_t pointage)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        it->type = type;
        it->pointage = pointage;
    }
    return list;
}

}  // namespace

TEST(RegionJoined, OutlinesAroundRulesComeOutTyped)
{
    // A straight chain with a rule lying on its middle, one beside it, or
    // none. The caller's chain is left as it was, everything the work area
    // held for the call is freed, and what comes out is typed 102 or 103.
    // Along the rule the outline keeps only the stretches that follow it;
    // without any rule no outline has a rule outside it and nothing is left.
    struct join_case {
        const char* what;
        bool rule;
        float rule_y;
        bool some_out;
    };
    const join_case cases[] = {
        {"rule on the chain", true, 0.0f, true},
        {"rule beside the chain", true, 3.0f, true},
        {"no rule", false, 0.0f, false},
    };
    for (const join_case& c : cases) {
        region_scope rs(params(), c.rule ? line(5, c.rule_y, 15, c.rule_y) : nullptr);
        zitem* chain = line(0, 0, 20, 0);
        list_holder hc(chain);
        zitem* out = line(1, 1, 2, 2);
        zitem* stale = out;
        list_holder hs(stale);
        chain_offset_joined(7.0f, true, false, true, chain, &out);
        list_holder ho(out);
        EXPECT_TRUE(msgcode_ok()) << c.what;
        EXPECT_EQ(out != nullptr, c.some_out) << c.what;
        EXPECT_EQ(chain->link, nullptr) << c.what;
        EXPECT_NEAR(sg(chain).end.x, 20.0f, 1e-6) << c.what;
        const zregionwork& w = regionwork();
        EXPECT_EQ(w.rule_recs, nullptr) << c.what;
        EXPECT_EQ(w.extra_runs, nullptr) << c.what;
        EXPECT_EQ(w.bays, nullptr) << c.what;
        float follow = 0.0f;
        for (const zitem* it = out; it != nullptr; it = it->link) {
            EXPECT_TRUE(it->type == 102 || it->type == 103) << c.what << " " << it->type;
            // Nothing comes nearer the chain's far side than the reach R.
            EXPECT_GT(sg(it).start.y, -4.01f) << c.what;
            EXPECT_LT(sg(it).start.y, 4.01f) << c.what;
            if (it->type == 102 && c.rule_y == 0.0f) {
                follow += sg(it).length;
                EXPECT_NEAR(sg(it).start.y, 0.0f, 0.01f) << c.what;
                EXPECT_GT(sg(it).start.x, 4.9f) << c.what;
                EXPECT_LT(sg(it).start.x, 15.1f) << c.what;
            }
        }
        if (c.rule_y == 0.0f && c.rule) {
            EXPECT_GT(follow, 9.0f) << c.what;
        }
    }
}

TEST(RegionJoined, RuleStretchesAreExchangedForRuleOutlinePieces)
{
    // The square's bottom edge follows a rule from x = 3 to 7; the rule's
    // outline is the rectangle 3..7 x -1..1. The stretch goes to the output
    // and the part of the rectangle inside the square takes its place, the
    // loop then beginning at the middle of its longest inserted item. A
    // stretch whose last item has pointage 2 stays; with no_rule_outlines
    // everything becomes type 103 with pointage 4.
    struct finish_case {
        const char* what;
        int16_t last_pointage;
        bool no_rule_outlines;
        double area;
        int taken;
    };
    const finish_case cases[] = {
        {"exchanged", 3, false, 96.0, 1},
        {"pointage 2 stays", 2, false, 100.0, 0},
        {"no rule outlines", 3, true, 100.0, 0},
    };
    for (const finish_case& c : cases) {
        zregionwork p = params();
        p.no_rule_outlines = c.no_rule_outlines;
        region_scope rs(p);
        zitem* loop = typed(line(0, 0, 3, 0), 103, 4);
        itemlist_concat(typed(line(3, 0, 5, 0), 102, 3), &loop);
        itemlist_concat(typed(line(5, 0, 7, 0), 102, c.last_pointage), &loop);
        itemlist_concat(typed(polyline({{7, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false), 103, 4), &loop);
        zitem* outline = polyline({{3, -1}, {7, -1}, {7, 1}, {3, 1}}, true);
        list_holder hr(outline);
        zitem* taken = nullptr;
        region_outline_finish(outline, &loop, 0, &taken);
        list_holder hl(loop);
        list_holder ht(taken);
        EXPECT_TRUE(closed_chain(loop)) << c.what;
        EXPECT_NEAR(path_signed_area(loop), c.area, 1e-3) << c.what;
        int n = 0;
        for (const zitem* it = taken; it != nullptr; it = it->link, ++n)
            EXPECT_EQ(it->type, 102) << c.what;
        EXPECT_EQ(n, 2 * c.taken) << c.what;
        if (c.taken) {
            EXPECT_NEAR(sg(loop).start.x, 5.0f, 1e-3) << c.what;
            EXPECT_NEAR(sg(loop).start.y, 1.0f, 1e-3) << c.what;
            for (const zitem* it = loop; it != nullptr; it = it->link)
                EXPECT_EQ(it->type, 103) << c.what;
        }
        if (c.no_rule_outlines)
            for (const zitem* it = loop; it != nullptr; it = it->link) {
                EXPECT_EQ(it->type, 103) << c.what;
                EXPECT_EQ(it->pointage, 4) << c.what;
            }
    }
}

TEST(RegionJoined, WidenedRunEndsBecomeRoundCaps)
{
    // A run end widened out along y = +h and back along y = -h, closed by a
    // type-30 item across: the cut takes half the closing item's chord off
    // each side (the pieces in between go) and one half circle of radius h
    // takes the closing item's place, reaching 0.005 past it.
    struct cap_case {
        const char* what;
        float h;
        bool split_back;
    };
    const cap_case cases[] = {
        {"one piece each side", 1.0f, false},
        {"short piece removed", 2.0f, true},
    };
    for (const cap_case& c : cases) {
        state_scope st;
        zitem* items = line(0, c.h, 10, c.h, 0);
        itemlist_concat(line(10, c.h, 10, -c.h, 30), &items);
        if (c.split_back) {
            itemlist_concat(line(10, -c.h, 9.5f, -c.h, 0), &items);
            itemlist_concat(line(9.5f, -c.h, 0, -c.h, 0), &items);
        } else {
            itemlist_concat(line(10, -c.h, 0, -c.h, 0), &items);
        }
        regionrun_cut_end(&items, false);
        chain_reverse(&items);
        regionrun_cut_end(&items, true);
        chain_reverse(&items);
        list_holder hi(items);
        int n = 0;
        const zitem* cap = nullptr;
        for (const zitem* it = items; it != nullptr; it = it->link, ++n) {
            if (it->link != nullptr) { EXPECT_TRUE(point_same(&sg(it).end, &sg(it->link).start)) << c.what; }
            if (sg(it).radius >= 0.0f) cap = it;
        }
        EXPECT_EQ(n, 3) << c.what;
        ASSERT_NE(cap, nullptr) << c.what;
        EXPECT_NEAR(sg(cap).radius, c.h, 1e-3) << c.what;
        EXPECT_NEAR(std::fabs(sg(cap).sweep), geom_pi, 1e-3) << c.what;
        EXPECT_NEAR(sg(cap).centre.x, 10.005f - c.h, 1e-3) << c.what;
        zcoord_tag mid;
        seg_point_at(&sg(cap), 0.5f * sg(cap).length, &mid);
        EXPECT_NEAR(mid.x, 10.005f, 1e-3) << c.what;
        EXPECT_NEAR(mid.y, 0.0f, 1e-3) << c.what;
    }
}

TEST(RegionJoined, FreeEndsOfRunsAreSmoothed)
{
    // After the run (0,0)-(10,0) the free stretch jogs down to (10,-1), runs
    // on to (12,-1) and turns down at x = 12, past the run's end. The first
    // free item is laid straight to the start of that item (the jog between
    // goes); when the shortcut lies inside the chain's region it turns ahead
    // along the run with a slant of 0.35 of its length. The joint after it is
    // rounded with legs of the shorter item's length.
    struct smooth_case {
        const char* what;
        zcoord_tag lo, hi;   // the chain's region
        float radius, sweep;
    };
    const smooth_case cases[] = {
        {"shortcut inside", {0, -6}, {13, 1}, 1.6090f, -1.9486f},
        {"shortcut outside", {100, 100}, {101, 101}, 3.618f, -1.1071f},
    };
    for (const smooth_case& c : cases) {
        region_scope rs(params());
        zitem* list = typed(line(0, 0, 10, 0), 102, 3);
        itemlist_concat(typed(polyline({{10, 0}, {10, -1}, {12, -1}, {12, -5}, {0, -5}, {0, 0}}, false), 103, 4),
                        &list);
        zitem* region = polyline({{c.lo.x, c.lo.y}, {c.hi.x, c.lo.y}, {c.hi.x, c.hi.y}, {c.lo.x, c.hi.y}}, true);
        list_holder hr(region);
        region_outline_smooth_runs(region, false, &list);
        list_holder hl(list);
        EXPECT_TRUE(closed_chain(list)) << c.what;
        EXPECT_EQ(itemlist_count(list), 5) << c.what;
        EXPECT_NEAR(sg(list).end.x, 10.0f, 1e-4) << c.what;
        const zgeomline_tag& a = sg(list->link);
        EXPECT_NEAR(a.start.x, 10.0f, 1e-3) << c.what;
        EXPECT_NEAR(a.start.y, 0.0f, 1e-3) << c.what;
        EXPECT_NEAR(a.radius, c.radius, 2e-3) << c.what;
        EXPECT_NEAR(a.sweep, c.sweep, 2e-3) << c.what;
        // The jog to (10,-1) is gone.
        for (const zitem* it = list; it != nullptr; it = it->link)
            EXPECT_FALSE(std::fabs(sg(it).end.x - 10.0f) < 1e-3 && std::fabs(sg(it).end.y + 1.0f) < 1e-3) << c.what;
    }
}

TEST(RegionJoined, RepairBridgesPocketsBetweenHigherPoints)
{
    // A counter-clockwise outline whose top edge dents down into it between
    // x = 6 and 14; rules along the sides mark the items in their quads, so
    // the top edge between them is a free stretch dipping below its chord:
    // it is bridged straight across (the dent goes), or bowed into the
    // pocket by at most Q0 while little of the arc enters it. Without rules
    // nothing is marked and the outline keeps its dent. Every item comes out
    // type 103 with pointage 4.
    struct repair_case {
        const char* what;
        bool rule;
        float q0;
        float x0, x1, w;   // the dent: from x1 down to 6, across, up to x0; its floor w wide
        double area;
    };
    const repair_case cases[] = {
        {"bridged straight", true, 0.0f, 6, 14, 4, 200.0},
        {"no rule", false, 0.0f, 6, 14, 4, 200.0 - 24.0},
        {"bow would enter the pocket", true, 1.0f, 6, 14, 4, 200.0},
        {"bowed past a narrow dent", true, 1.0f, 3.6f, 3.8f, 0.2f, 200.0 - 2.0 / 3.0 * 13.0},
    };
    for (const repair_case& c : cases) {
        zregionwork p = params();
        p.Q0 = c.q0;
        zitem* rules = nullptr;
        if (c.rule) {
            rules = line(19.5f, 1, 19.5f, 8.5f);
            itemlist_concat(line(0.5f, 8.5f, 0.5f, 1), &rules);
        }
        region_scope rs(p, rules);
        zitem* none = nullptr;
        zitem* prepared = nullptr;
        region_rules_prepare(&none, &prepared);
        zitem* list = typed(
            polyline({{0, 0}, {20, 0}, {20, 10}, {c.x1, 10}, {c.x1 - (c.x1 - c.x0 - c.w) / 2, 6},
                      {c.x0 + (c.x1 - c.x0 - c.w) / 2, 6}, {c.x0, 10}, {0, 10}},
                     true),
            103, 4);
        region_outline_repair(nullptr, &list);
        list_holder hl(list);
        EXPECT_TRUE(closed_chain(list)) << c.what;
        EXPECT_NEAR(path_signed_area(list), c.area, 0.05) << c.what;
        for (const zitem* it = list; it != nullptr; it = it->link) {
            EXPECT_EQ(it->type, 103) << c.what;
            EXPECT_EQ(it->pointage, 4) << c.what;
        }
    }
}

TEST(RegionJoined, RepairBridgesAPocketRoundABayReachingIntoIt)
{
    // The free stretch of the top edge dips to y = 8.7 between x = 9 and 11
    // (the rule at y = 5.5 keeps its quad below the dip; the rule on the
    // right side gives the marked items the repair needs). A bay reaching
    // across the pocket's chord makes the stretch go round the bay's offset
    // (h = (3.5 - M)*K1 = 1.5: the box 8..12 by 7.5..13.5 from one rule
    // stretch to the other); a bay away from the pocket leaves the chord.
    struct bay_case {
        const char* what;
        float x0, y0, x1, y1;
        double area;
        int order;
    };
    const bay_case cases[] = {
        {"bay across the pocket", 9.5f, 9.0f, 10.5f, 12.0f, 200.0 + 4.0 * 3.5, 1},
        {"bay away from it", 30.0f, 20.0f, 32.0f, 22.0f, 200.0, 0},
    };
    for (const bay_case& c : cases) {
        zitem* rules = line(9.5f, 5.5f, 10.5f, 5.5f);
        itemlist_concat(line(19.5f, 1, 19.5f, 8.5f), &rules);
        region_scope rs(params(), rules);
        zitem* none = nullptr;
        zitem* prepared = nullptr;
        region_rules_prepare(&none, &prepared);
        zloop* bay = nullptr;
        loop_new(&bay);
        bay->items = polyline({{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}}, true);
        regionwork().bays = bay;
        zitem* list = typed(polyline({{0, 10}, {0, 0}, {20, 0}, {20, 10}}, false), 103, 4);
        itemlist_concat(typed(line(20, 10, 11.5f, 10), 102, 3), &list);
        itemlist_concat(typed(polyline({{11.5f, 10}, {11, 10}, {11, 8.7f}, {9, 8.7f}, {9, 10}, {8.5f, 10}}, false),
                              103, 4),
                        &list);
        itemlist_concat(typed(line(8.5f, 10, 0, 10), 102, 3), &list);
        region_outline_repair(nullptr, &list);
        list_holder hl(list);
        EXPECT_TRUE(closed_chain(list)) << c.what;
        EXPECT_NEAR(path_signed_area(list), c.area, 0.05) << c.what;
        EXPECT_EQ(bay->order, c.order) << c.what;
        for (const zitem* it = list; it != nullptr; it = it->link)
            EXPECT_TRUE(it->type == 102 || (it->type == 103 && it->pointage == 4)) << c.what;
    }
}

TEST(RegionJoined, BaysAreBridgedByTheirOffset)
{
    // The top edge of the outline follows rules left and right of x = 7.9 ..
    // 12.1; a bay (9..11 x 8..14) crosses the free piece between them, and a
    // rule 3 below the bridge lies 1 from the bay, so the bay is offset by
    // (1 - M)*K1 = 1.5 and its offset from the right rule stretch over to the
    // left one takes the free stretch's place: the outline bulges round it.
    // A bay far from every rule is left unused and the outline unchanged.
    struct bay_case {
        const char* what;
        float rule_y;
        double area;
        int order;
    };
    const bay_case cases[] = {
        {"bridged", 7.0f, 200.0 + 5.0 * 5.5, 1},
        {"no rule near", -40.0f, 200.0, 0},
    };
    for (const bay_case& c : cases) {
        zregionwork p = params();
        p.K1 = 3.0f;
        region_scope rs(p, line(9.5f, c.rule_y, 10.5f, c.rule_y));
        zitem* none = nullptr;
        zitem* prepared = nullptr;
        region_rules_prepare(&none, &prepared);
        zloop* bay = nullptr;
        loop_new(&bay);
        bay->items = polyline({{9, 8}, {11, 8}, {11, 14}, {9, 14}}, true);
        regionwork().bays = bay;
        zitem* list = typed(polyline({{0, 10}, {0, 0}, {20, 0}, {20, 10}}, false), 103, 4);
        itemlist_concat(typed(line(20, 10, 12.1f, 10), 102, 3), &list);
        itemlist_concat(typed(line(12.1f, 10, 7.9f, 10), 103, 4), &list);
        itemlist_concat(typed(line(7.9f, 10, 0, 10), 102, 3), &list);
        region_outline_join_bays(nullptr, &list);
        list_holder hl(list);
        EXPECT_TRUE(closed_chain(list)) << c.what;
        EXPECT_NEAR(path_signed_area(list), c.area, 0.05) << c.what;
        EXPECT_EQ(bay->order, c.order) << c.what;
        for (const zitem* it = list; it != nullptr; it = it->link)
            EXPECT_NE(it->type, 19) << c.what;
    }
}

TEST(RegionJoined, ChainWithADoubledSpurInABayRunsClean)
{
    // The chain dips into a bay between two rules on its top edge and a spur
    // goes into the bay and straight back (a doubled item, set aside): the
    // bay is closed round it and may be bridged by a nested joined offset.
    // Everything the call made is freed (the sanitizers watch), the work
    // area is left empty, and what comes out is typed 102 or 103.
    zitem* rules = line(0, 0, 10, 0);
    itemlist_concat(line(20, 0, 30, 0), &rules);
    region_scope rs(params(), rules);
    zitem* chain = polyline({{0, 0}, {10, 0}, {10, -10}, {15, -10}}, false);
    itemlist_concat(line(15, -10, 15, -7, 5), &chain);
    itemlist_concat(line(15, -7, 15, -10, 5), &chain);
    itemlist_concat(polyline({{15, -10}, {20, -10}, {20, 0}, {30, 0}, {30, 20}, {0, 20}, {0, 0}}, false), &chain);
    list_holder hc(chain);
    const int before = itemlist_count(chain);
    zitem* out = nullptr;
    chain_offset_joined(0.0f, true, false, true, chain, &out);
    list_holder ho(out);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(itemlist_count(chain), before);
    const zregionwork& w = regionwork();
    EXPECT_EQ(w.bays, nullptr);
    EXPECT_EQ(w.extra_runs, nullptr);
    EXPECT_EQ(w.notch_items, nullptr);
    EXPECT_EQ(w.rule_recs, nullptr);
    for (const zitem* it = out; it != nullptr; it = it->link)
        EXPECT_TRUE(it->type == 102 || it->type == 103) << it->type;
}

TEST(RegionJoined, AWholeCallBridgesTheOutlineRoundABayOfADoubledItem)
{
    // A closed chain with a pocket hanging below it (x 10..20, y -10..0)
    // between rules on its top corners, and an open line at y = -16 with a
    // rule 1 below its middle (x 11..19), whose outline runs along rules at
    // y = -13 left and right of the pocket with a free stretch between them.
    // A line drawn there and back in the pocket beside a rule (x 13..17 at
    // y = -9.5, the rule 1 above) is a doubled item: the pocket closes into a
    // bay round it, a strip R deep on its far side (x 13..17, y -13.5..-9.5),
    // undecided. That strip crosses the open line's outline, so the outline
    // is bridged round the strip's offset by h = (3.5 - M)*K1 = 3 (3.5 from
    // the strip to the rule below the crossing): its free stretch gives way
    // to the offset's sides at x = 10 and 20. Without the doubled item there
    // is no bay and the stretch stays between the rule stretches at y = -15.
    for (const bool doubled : {true, false}) {
        SCOPED_TRACE(doubled ? "doubled item in the pocket" : "no doubled item");
        zitem* rules = line(0, 0, 10, 0);
        itemlist_concat(line(20, 0, 30, 0), &rules);
        itemlist_concat(line(12, -8.5f, 18, -8.5f), &rules);
        itemlist_concat(line(2, -13, 12, -13), &rules);
        itemlist_concat(line(18, -13, 28, -13), &rules);
        itemlist_concat(line(11, -17, 19, -17), &rules);
        zregionwork p = params();
        p.bay_mode = 1;
        p.K1 = 1.0f;
        region_scope rs(p, rules);
        zitem* chain =
            polyline({{0, 0}, {10, 0}, {10, -10}, {20, -10}, {20, 0}, {30, 0}, {30, 20}, {0, 20}, {0, 0}}, false);
        if (doubled) {
            itemlist_concat(line(13, -9.5f, 17, -9.5f, 5), &chain);
            itemlist_concat(line(17, -9.5f, 13, -9.5f, 5), &chain);
        }
        itemlist_concat(line(0, -16, 30, -16), &chain);
        list_holder hc(chain);
        zitem* out = nullptr;
        chain_offset_joined(0.0f, true, false, true, chain, &out);
        list_holder ho(out);
        EXPECT_TRUE(msgcode_ok());
        const zregionwork& w = regionwork();
        EXPECT_EQ(w.bays, nullptr);
        EXPECT_EQ(w.extra_runs, nullptr);
        EXPECT_EQ(w.rule_recs, nullptr);
        // The sides of the bridge: straight items from the rule stretches'
        // level y = -15 up past the pocket's bottom, 3 outside the strip.
        int sides = 0;
        bool free_between = false;
        for (const zitem* it = out; it != nullptr; it = it->link) {
            EXPECT_TRUE(it->type == 102 || it->type == 103) << it->type;
            const zgeomline_tag& g = sg(it);
            const bool vertical = g.radius < 0.0f && std::fabs(g.start.x - g.end.x) < 0.01f;
            for (const float x : {10.0f, 20.0f})
                if (vertical && std::fabs(g.start.x - x) < 0.01f && std::min(g.start.y, g.end.y) < -14.9f &&
                    std::max(g.start.y, g.end.y) > -10.6f)
                    ++sides;
            // A free stretch between the rule stretches at the level of the
            // outline's top edge, below the strip.
            if (it->type == 103 && std::fabs(g.start.y + 15.0f) < 0.01f && std::fabs(g.end.y + 15.0f) < 0.01f &&
                std::min(g.start.x, g.end.x) > 11.0f && std::max(g.start.x, g.end.x) < 19.0f)
                free_between = true;
        }
        EXPECT_EQ(sides, doubled ? 2 : 0);
        EXPECT_EQ(free_between, !doubled);
    }
}

TEST(RegionJoined, RepairChordsRunFromTheFirstRaisedItemToTheLast)
{
    // A counter-clockwise 40 x 30 rectangle kept clear (82) but for a free
    // stretch along its top from x = 25 to 15 that rises above the chord and
    // dips below it (Q0 = 0: a chord stays straight). The chord runs from
    // the raised item nearest the stretch's start to the one nearest its
    // end. Rising on both sides of the dip, it begins at (24, 31) and cuts
    // the corner at (23, 32) off as well. With both raised parts before the
    // dip it begins at the first of them and ends at the stretch's end; it
    // then runs inside the outline under the second one, and the dip stays.
    struct chord_case {
        const char* what;
        std::vector<zcoord_tag> stretch;
        double area;
        zcoord_tag kept;   // a point the outline still passes through
        zcoord_tag gone;   // one it no longer passes through
    };
    const chord_case cases[] = {
        {"raised on both sides",
         {{25, 30}, {24, 31}, {23, 32}, {22, 32.5f}, {20, 28}, {18, 32.5f}, {17, 32}, {16, 31}, {15, 30}},
         1215.25, {24, 31}, {23, 32}},
        {"two raised parts before the dip",
         {{25, 30}, {24, 31.5f}, {23, 30.3f}, {22, 31.2f}, {21, 31.5f}, {19, 28}, {15, 30}},
         1199.25, {19, 28}, {-1, -1}},
    };
    for (const chord_case& c : cases) {
        SCOPED_TRACE(c.what);
        zregionwork p = params();
        p.Q0 = 0.0f;
        region_scope rs(p);
        zitem* list = polyline({{0, 0}, {40, 0}, {40, 30}, {25, 30}}, false);
        for (zitem* it = list; it != nullptr; it = it->link)
            it->type = 82;
        for (size_t i = 0; i + 1 < c.stretch.size(); ++i)
            itemlist_concat(line(c.stretch[i].x, c.stretch[i].y, c.stretch[i + 1].x, c.stretch[i + 1].y, 103, 4),
                            &list);
        itemlist_concat(line(15, 30, 0, 30, 82, 4), &list);
        itemlist_concat(line(0, 30, 0, 0, 82, 4), &list);
        list_holder h(list);
        region_outline_repair(nullptr, &h.items);
        ASSERT_NE(h.items, nullptr);
        EXPECT_TRUE(closed_chain(h.items));
        EXPECT_NEAR(path_signed_area(h.items), c.area, 0.01);
        bool kept = false, gone = false;
        for (const zitem* it = h.items; it != nullptr; it = it->link) {
            kept = kept || point_same(&sg(it).start, &c.kept);
            gone = gone || point_same(&sg(it).start, &c.gone);
        }
        EXPECT_TRUE(kept);
        EXPECT_FALSE(gone);
    }
}

TEST(RegionJoined, RepairWorksTheListsLastStretchAndWrapsObstaclesCentredInThePocket)
{
    // A counter-clockwise square 0..30 whose top edge dents down to y = 20
    // between x = 10 and 20; only the dent is free (type 103), the rest is
    // kept clear (82). After the repair turns the list to its clear items the
    // dent is the list's last stretch, and the chord across it (Q0 = 0: no
    // bow) ends at its last end: the dent goes. With the item after the dent
    // of type 102 the stretch is followed by that item instead. An obstacle
    // whose centre lies in the pocket is wrapped; one centred above it (its
    // circle reaching 1 into the pocket) is not.
    struct repair_case {
        const char* what;
        int16_t after_type;
        bool obstacle;
        float cy, diameter;
        bool wrapped;
    };
    const repair_case cases[] = {
        {"stretch at the list's end", 82, false, 0, 0, false},
        {"stretch before a rule item", 102, false, 0, 0, false},
        {"obstacle centred above the pocket", 102, true, 33, 8, false},
        {"obstacle centred in the pocket", 102, true, 25, 2, true},
    };
    for (const repair_case& c : cases) {
        zregionwork p = params();
        p.Q0 = 0.0f;
        region_scope rs(p);
        zitem* obstacle = c.obstacle ? item_new_circle(0, 15, c.cy, c.diameter) : nullptr;
        regionwork().obstacles = obstacle;
        zitem* list = chain({line(30, 0, 30, 30, 82, 4), line(30, 30, 25, 30, 82, 4), line(25, 30, 20, 30, 82, 4),
                             line(20, 30, 20, 20, 103, 4), line(20, 20, 10, 20, 103, 4),
                             line(10, 20, 10, 30, 103, 4), line(10, 30, 5, 30, c.after_type, 2),
                             line(5, 30, 0, 30, 82, 4), line(0, 30, 0, 0, 82, 4), line(0, 0, 30, 0, 82, 4)});
        region_outline_repair(nullptr, &list);
        list_holder hl(list);
        regionwork().obstacles = nullptr;
        item_free(&obstacle);
        EXPECT_TRUE(closed_chain(list)) << c.what;
        int around = 0;
        for (const zitem* it = list; it != nullptr; it = it->link)
            if (sg(it).radius > 0.0f && point_dist(sg(it).centre.x, sg(it).centre.y, 15, c.cy) < 1e-3f)
                ++around;
        EXPECT_EQ(around > 0, c.wrapped) << c.what;
        if (!c.wrapped) {
            EXPECT_NEAR(path_signed_area(list), 900.0, 0.05) << c.what;
        } else {
            const double a = path_signed_area(list);
            EXPECT_GT(a, 800.0) << c.what;
            EXPECT_LT(a, 900.0) << c.what;
        }
    }
}
