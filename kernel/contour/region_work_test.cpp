// Region mode of the joined offset: the work area and its setter, the rule
// preparation (slots, bands, doubled items), the reach finder and the
// variable offset, corner arcs and band connectors.

#include "kernel/contour/region_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <random>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region_reach.h"
#include "kernel/contour/region_runs.h"
#include "kernel/contour/region_outline.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/region_test_fixture.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

using namespace contour_test;

namespace {

float box_height(const zitem* list)
{
    float lo = 1e30f, hi = -1e30f;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        float a = 0.0f, b = 0.0f;
        seg_y_range(&item_as_line(it)->seg, 0.0f, &a, &b);
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
    return hi - lo;
}

int count_type(const zitem* list, int16_t type)
{
    int n = 0;
    for (const zitem* it = list; it != nullptr; it = it->link) n += it->type == type;
    return n;
}

}  // namespace

TEST(RegionWork, SetterRefusesAreasThatCannotEnd)
{
    // A zeroed area, or W not above M, or a length that is not finite and
    // positive: "UIDVAL", nothing taken over, the work area unchanged.
    struct bad {
        const char* what;
        void (*spoil)(zregionwork&);
    };
    const bad cases[] = {
        {"zeroed", [](zregionwork& p) { p = zregionwork{}; }},
        {"W = M", [](zregionwork& p) { p.W = p.M; }},
        {"W below M", [](zregionwork& p) { p.W = 0.3f; }},
        {"step 0", [](zregionwork& p) { p.step = 0.0f; }},
        {"R infinite", [](zregionwork& p) { p.R = INFINITY; }},
        {"G not a number", [](zregionwork& p) { p.G = NAN; }},
        {"M negative", [](zregionwork& p) { p.M = -0.5f; }},
    };
    for (const bad& c : cases) {
        state_scope st;
        zregionwork p = region_params();
        c.spoil(p);
        zitem* rules = line(0, 0, 10, 0);
        zitem* obstacles = nullptr;
        zitemtree* tree = nullptr;
        regionwork_set(p, &rules, &obstacles, &tree);
        EXPECT_TRUE(msgcode_is("UIDVAL")) << c.what;
        EXPECT_NE(rules, nullptr) << c.what;
        EXPECT_EQ(regionwork().rules_in, nullptr) << c.what;
        itemlist_free(&rules);
        // The joined offset's region entry refuses the same area at once.
        msgcode_clear();
        regionwork() = p;
        zitem* sq = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
        zitem* out = line(0, 0, 1, 1);
        zitem* stale = out;
        chain_offset_joined(1.0f, true, false, true, sq, &out);
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_TRUE(msgcode_is("UIDVAL")) << c.what;
        itemlist_free(&stale);
        itemlist_free(&sq);
        regionwork() = zregionwork{};
    }
    region_scope rs(region_params(), line(0, 0, 10, 0));
    EXPECT_NE(regionwork().rules_in, nullptr);
    EXPECT_FLOAT_EQ(regionwork().R, 4.0f);
}

TEST(RegionWork, RulesGetSlotsAndBands)
{
    // W = 3, M = 0.5: a rule of 10 gets a slot of half width W; one of 0.5,
    // shorter than W/3 - 0.6*M, gets 3*(0.5 + 0.3) = 2.4. Every band is a
    // closed stadium of half width M; slots are closed and counter-clockwise.
    zitem* rules = line(0, 0, 10, 0);
    itemlist_concat(line(0, 20, 0.5f, 20), &rules);
    region_scope rs(region_params(), rules);
    zitem* chain = nullptr;
    zitem* prepared = nullptr;
    region_rules_prepare(&chain, &prepared);
    ASSERT_EQ(itemlist_count(prepared), 2);
    const zregionrec* a = regionwork().rule_recs;
    ASSERT_NE(a, nullptr);
    const zregionrec* b = a->next;
    ASSERT_NE(b, nullptr);
    // The slot's sides (its first and fourth items) lie w to each side of the rule.
    EXPECT_NEAR(item_as_line(a->slot)->seg.start.y, 3.0f, 1e-3);
    EXPECT_NEAR(item_as_line(a->slot->link->link->link)->seg.start.y, -3.0f, 1e-3);
    EXPECT_NEAR(item_as_line(b->slot)->seg.start.y, 22.4f, 1e-3);
    EXPECT_NEAR(item_as_line(b->slot->link->link->link)->seg.start.y, 17.6f, 1e-3);
    EXPECT_LT(box_height(b->slot), 6.0f);
    for (const zregionrec* r : {a, b}) {
        EXPECT_TRUE(closed_chain(r->slot));
        EXPECT_TRUE(closed_chain(r->band));
        EXPECT_GT(path_signed_area(r->slot), 0.0);
        const float l = item_as_line(r->rule)->seg.length;
        EXPECT_NEAR(path_signed_area(r->band), 2 * 0.5 * l + M_PI * 0.25, 1e-3);
    }
}

TEST(RegionWork, RulesAreCutWhereTheyCrossTheChain)
{
    zitem* rules = line(0, 5, 20, 5);
    region_scope rs(region_params(), rules);
    zitem* ch = polyline({{5, 0}, {5, 10}, {15, 10}, {15, 0}}, false);
    list_holder hc(ch);
    zitem* prepared = nullptr;
    region_rules_prepare(&hc.items, &prepared);
    ASSERT_EQ(itemlist_count(prepared), 3);
    EXPECT_NEAR(item_as_line(prepared)->seg.end.x, 5.0f, 1e-3);
    EXPECT_NEAR(item_as_line(prepared->link)->seg.end.x, 15.0f, 1e-3);
}

TEST(RegionWork, DoubledItemsAreSetAsideOrClassified)
{
    // A chain going along an item and straight back. With a rule far away the
    // pair leaves the chain and one copy is filed unclassified (a type-2 copy
    // in extra_runs; a type-1 copy comes back as one there-and-back pair at
    // the chain's end). Without any rule the pair stays.
    for (int16_t type : {2, 1}) {
        zitem* rules = line(0, 50, 10, 50);
        region_scope rs(region_params(), rules);
        zitem* ch = chain({line(0, 0, 0, 5, 3), line(0, 5, 8, 5, type), line(8, 5, 0, 5, type), line(0, 5, 0, 9, 3)});
        list_holder hc(ch);
        zitem* prepared = nullptr;
        region_rules_prepare(&hc.items, &prepared);
        if (type == 2) {
            EXPECT_EQ(itemlist_count(hc.items), 2);
            ASSERT_EQ(itemlist_count(regionwork().extra_runs), 1);
            EXPECT_NEAR(item_as_line(regionwork().extra_runs)->seg.length, 8.0f, 1e-3);
        } else {
            ASSERT_EQ(itemlist_count(hc.items), 4);
            EXPECT_EQ(regionwork().extra_runs, nullptr);
            const zitem* pair = hc.items->link->link;
            EXPECT_TRUE(point_same(&item_as_line(pair)->seg.end, &item_as_line(pair->link)->seg.start));
            EXPECT_NEAR(item_as_line(pair)->seg.length, 8.0f, 1e-3);

        }
    }
    region_scope rs(region_params());
    zitem* ch = chain({line(0, 5, 8, 5, 2), line(8, 5, 0, 5, 2)});
    list_holder hc(ch);
    zitem* prepared = nullptr;
    region_rules_prepare(&hc.items, &prepared);
    EXPECT_EQ(itemlist_count(hc.items), 2);
    EXPECT_EQ(count_type(hc.items, 2), 2);
    EXPECT_EQ(regionwork().extra_runs, nullptr);
}

TEST(RegionWork, TypeOneDoubledItemsComeBackAsPairsRunningAsTheyRan)
{
    // Two type-1 items drawn there and back along y = 5 (0..4 and 5..9), a
    // rule far away. With the gap between them free they come back as one
    // item from 0 to 9 and its way back, running as the chain ran them; with
    // an item of the chain beside the gap as two pairs, in chain order.
    struct row {
        const char* what;
        bool blocked;
        std::vector<std::pair<float, float>> want;   // start and end x of the pairs' items
    };
    const row rows[] = {
        {"free gap", false, {{0, 9}, {9, 0}}},
        {"item beside the gap", true, {{0, 4}, {4, 0}, {5, 9}, {9, 5}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        region_scope rs(region_params(), line(0, 50, 10, 50));
        zitem* ch = chain({line(0, 0, 0, 5, 3), line(0, 5, 4, 5), line(4, 5, 0, 5), line(5, 5, 9, 5), line(9, 5, 5, 5)});
        if (r.blocked)
            itemlist_concat(line(4.5f, 5.05f, 4.5f, 8, 3), &ch);
        list_holder hc(ch);
        zitem* prepared = nullptr;
        region_rules_prepare(&hc.items, &prepared);
        const zitem* it = hc.items;
        ASSERT_NE(it, nullptr);
        it = it->link;   // the type-3 item stays first
        if (r.blocked)
            it = it->link;
        ASSERT_EQ(itemlist_count(it), static_cast<int>(r.want.size()));
        for (const auto& [x0, x1] : r.want) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            EXPECT_NEAR(s.start.x, x0, 1e-3);
            EXPECT_NEAR(s.end.x, x1, 1e-3);
            EXPECT_NEAR(s.start.y, 5.0f, 1e-3);
            it = it->link;
        }
    }
}

TEST(RegionWork, DoubledItemsOnARuleAreTypedByDirection)
{
    // A doubled item lying on a rule: within angle_limit of ref_angle (or its
    // opposite) type 105, else 106; one at least len_limit long is a notch item.
    struct row {
        float ref_angle;
        float length;
        int16_t want;   // 105, 106, or 0 for a notch item
    };
    const row rows[] = {{0.0f, 4.0f, 105}, {float(M_PI), 4.0f, 105}, {float(M_PI / 2), 4.0f, 106},
                        {0.0f, 6.0f, 0}};
    for (const row& r : rows) {
        zregionwork p = region_params();
        p.ref_angle = r.ref_angle;
        region_scope rs(p, line(0, 0, 20, 0));
        zitem* ch = chain({line(2, 0, 2 + r.length, 0, 2), line(2 + r.length, 0, 2, 0, 2)});
        list_holder hc(ch);
        zitem* prepared = nullptr;
        region_rules_prepare(&hc.items, &prepared);
        EXPECT_EQ(hc.items, nullptr);
        const zregionwork& w = regionwork();
        if (r.want == 0) {
            ASSERT_EQ(itemlist_count(w.notch_items), 1);
            EXPECT_EQ(w.notch_items->subtype, 255);
        } else {
            const zitem* filed = r.want == 105 ? w.class_a : w.class_b;
            ASSERT_EQ(itemlist_count(filed), 1) << r.ref_angle;
            EXPECT_EQ(filed->type, r.want);
            EXPECT_EQ(r.want == 105 ? w.class_b : w.class_a, nullptr);
        }
    }
}

// A doubled item reaching from one rule onto the next joins them into one
// rule; a later doubled item on the part that was the second rule still
// finds its rule and is classified.
TEST(RegionWork, ARuleGrownOverItsNeighbourIsFoundAlongItsNewLength)
{
    zitem* rules = chain({line(0, 0, 10, 0), line(10, 0, 30, 0)});
    region_scope rs(region_params(), rules);
    zitem* ch = chain({line(4, 0, 14, 0, 2), line(14, 0, 4, 0, 2), line(20, 0, 24, 0, 2), line(24, 0, 20, 0, 2)});
    list_holder hc(ch);
    zitem* prepared = nullptr;
    region_rules_prepare(&hc.items, &prepared);
    EXPECT_EQ(hc.items, nullptr);
    const zregionwork& w = regionwork();
    EXPECT_EQ(w.extra_runs, nullptr);
    EXPECT_EQ(itemlist_count(w.notch_items) + itemlist_count(w.class_a) + itemlist_count(w.class_b), 2);
}

TEST(RegionWork, CollinearGroupsTurnAndSort)
{
    state_scope st;
    zitem* list = chain({line(0, 0, 2, 0), line(9, 0.05f, 6, 0.05f), line(0, 3, 5, 3), line(3, 0, 4, 0)});
    zitem* group = collinear_group_take(&list, 0.1f);
    list_holder hg(group), hl(list);
    ASSERT_EQ(itemlist_count(group), 3);
    EXPECT_EQ(itemlist_count(list), 1);
    const float starts[] = {0, 3, 6};
    int i = 0;
    for (const zitem* it = group; it != nullptr; it = it->link, ++i) {
        EXPECT_NEAR(item_as_line(it)->seg.start.x, starts[i], 1e-4);
        EXPECT_LT(item_as_line(it)->seg.start.x, item_as_line(it)->seg.end.x);
    }
}

TEST(RegionReach, FreeItemsAreOffsetByRToTheLeft)
{
    // No rules, no obstacles: every sample has reach R, status 0; the offset
    // is the item offset by R to its left, type 103, pointage 4 -- the same
    // geometry as the fixed offset by -R, for random lines and for arcs whose
    // radius exceeds R.
    region_scope rs(region_params());
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> c(-50, 50), ang(-3.1f, 3.1f), rad(4.1f, 30.0f), sw(0.1f, 3.0f);
    for (int k = 0; k < 60; ++k) {
        zitem* it = k % 3 == 0 ? line(c(gen), c(gen), c(gen), c(gen))
                               : arc(c(gen), c(gen), rad(gen), ang(gen), (k % 2 ? 1.0f : -1.0f) * sw(gen));
        list_holder hi(it);
        zitem* want = nullptr;
        zcoord_tag ws, we;
        lineitem_offset(it, -4.0f, false, geom_tol, &want, &ws, &we);
        list_holder hw(want);
        bool brk = false;
        zitem* got = nullptr;
        zcoord_tag gs, ge;
        region_item_offset(it, it, &brk, &got, &gs, &ge);
        list_holder hgot(got);
        ASSERT_NE(want, nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_FALSE(brk);
        EXPECT_LT(point_dist(gs.x, gs.y, ws.x, ws.y), 0.005f) << k;
        EXPECT_LT(point_dist(ge.x, ge.y, we.x, we.y), 0.005f) << k;
        const zgeomline_tag& w = item_as_line(want)->seg;
        for (const zitem* g = got; g != nullptr; g = g->link) {
            EXPECT_EQ(g->type, 103);
            EXPECT_EQ(g->pointage, 4);
            const zgeomline_tag& s = item_as_line(g)->seg;
            for (float f : {0.0f, 0.5f, 1.0f}) {
                zcoord_tag p, foot;
                seg_point_at(&s, f * s.length, &p);
                float along = 0, off = 0;
                seg_project_point(&w, &p, &foot, &along, &off);
                EXPECT_LT(std::fabs(off), 0.005f) << k;
            }
        }
    }
}

TEST(RegionReach, BandsRaiseTheReachToTheMinimum)
{
    // A point inside a rule's band probing toward the rule: reach 0 raised to
    // min_reach, status 1. Far from every rule: reach R, status 0.
    region_scope rs(region_params(), line(0, 0, 10, 0));
    zitem* chain = nullptr;
    zitem* prepared = nullptr;
    region_rules_prepare(&chain, &prepared);
    zitem* it = line(10, 0.2f, 0, 0.2f);
    list_holder hi(it);
    zregionsample* s = regionsample_new();
    regionsample_make(it, it, 5.0f, s);
    EXPECT_NEAR(s->reach, 1.0f, 1e-4);
    EXPECT_EQ(s->status, 1);
    EXPECT_TRUE(s->limited);
    zitem* far = line(40, 40, 30, 40);
    list_holder hf(far);
    regionsample_make(far, far, 5.0f, s);
    EXPECT_NEAR(s->reach, 4.0f, 1e-4);
    EXPECT_EQ(s->status, 0);
    EXPECT_FALSE(s->limited);
    regionsample_list_release(&s);
}

TEST(RegionReach, ArcsThatCannotHoldTheReachBecomeStraight)
{
    // A counter-clockwise arc of radius 3 with reach 4 to its left (inside):
    // made straight, the run breaks; a clockwise one keeps its arc.
    region_scope rs(region_params());
    zitem* ccw = arc(0, 0, 3, 0, 1.0f);
    list_holder hc(ccw);
    bool brk = false;
    zitem* got = nullptr;
    zcoord_tag s, e;
    region_item_offset(ccw, ccw, &brk, &got, &s, &e);
    list_holder hg(got);
    EXPECT_TRUE(brk);
    EXPECT_LT(item_as_line(ccw)->seg.radius, 0.0f);
    ASSERT_NE(got, nullptr);
    EXPECT_LT(item_as_line(got)->seg.radius, 0.0f);
    zitem* cw = arc(0, 0, 3, 1.0f, -1.0f);
    list_holder hw(cw);
    brk = false;
    zitem* got2 = nullptr;
    region_item_offset(cw, cw, &brk, &got2, &s, &e);
    list_holder hg2(got2);
    EXPECT_FALSE(brk);
    ASSERT_NE(got2, nullptr);
    EXPECT_NEAR(item_as_line(got2)->seg.radius, 7.0f, 1e-3);
}

TEST(RegionReach, ChangingReachesGiveStraightPieces)
{
    // A clockwise arc of radius 10 with a rule outside it near one end: the
    // samples there are limited and differ, so those pieces are straight;
    // where neighbouring reaches agree the pieces are concentric arcs, of
    // radius 14 far from the rule (reach R).
    region_scope rs(region_params(), line(12.5f, -3, 12.5f, 3));
    zitem* chain = nullptr;
    zitem* prepared = nullptr;
    region_rules_prepare(&chain, &prepared);
    zitem* a = arc(0, 0, 10, 1.5f, -1.5f);
    list_holder ha(a);
    bool brk = false;
    zitem* got = nullptr;
    zcoord_tag s, e;
    region_item_offset(a, a, &brk, &got, &s, &e);
    list_holder hg(got);
    int straight = 0, arcs = 0;
    for (const zitem* g = got; g != nullptr; g = g->link) {
        const zgeomline_tag& sg = item_as_line(g)->seg;
        if (sg.radius < 0.0f) {
            ++straight;
        } else {
            arcs += std::fabs(sg.radius - 14.0f) < 0.01f;
            EXPECT_NEAR(sg.centre.x, 0.0f, 0.01f);
            EXPECT_NEAR(sg.centre.y, 0.0f, 0.01f);
        }
    }
    EXPECT_GT(straight, 0);
    EXPECT_GT(arcs, 0);
    EXPECT_GT(count_type(got, 102) + count_type(got, 103), 0);
}

TEST(RegionReach, SamplesComeBackToTheirFreeList)
{
    region_scope rs(region_params());
    zitem* it = line(0, 0, 30, 0);
    list_holder hi(it);
    bool brk = false;
    zitem* got = nullptr;
    zcoord_tag s, e;
    region_item_offset(it, it, &brk, &got, &s, &e);
    list_holder hg(got);
    const int pooled = regionsample_pool_count();
    EXPECT_GE(pooled, 2);
    itemlist_free(&hg.items);
    region_item_offset(it, it, &brk, &hg.items, &s, &e);
    EXPECT_EQ(regionsample_pool_count(), pooled);
}

TEST(RegionJoin, LongConnectorsBendIntoShallowArcs)
{
    // R 4: a connector of 1 bends with c = 2.75, radius sqrt(7.8125); one of
    // 3 (over h = 2) with c = 5.
    region_scope rs(region_params());
    struct row {
        float length, radius;
    };
    for (const row& r : {row{1.0f, std::sqrt(7.8125f)}, row{3.0f, 3.0f * std::sqrt(25.25f)}}) {
        zitem* c = line(0, 0, r.length, 0);
        list_holder h(c);
        connector_bend(c);
        const zgeomline_tag& s = item_as_line(c)->seg;
        EXPECT_NEAR(s.radius, r.radius, 1e-3);
        EXPECT_GT(s.sweep, 0.0f);
        EXPECT_NEAR(s.end.x, r.length, 1e-4);
        EXPECT_NEAR(s.end.y, 0.0f, 1e-4);
    }
}

TEST(RegionJoin, ACornerArcSplitsIntoPiecesRecentredOnTheirEnds)
{
    // A corner arc about Z = (0,0) from S = (2,0) to E = (0,2), far from
    // every rule: the depth is the reach R = 4 (not below sqrt(h*g) = 2), so
    // the arc splits at X = Z + 4 along the bisector. Each piece keeps the
    // arc's sense and centre, moved onto the middle of its own chord: the
    // pieces had radius 4 whatever their ends.
    region_scope rs(region_params());
    zitem* a = arc(0, 0, 4, 0.0f, 1.5707963f);
    zgeomline_tag& g = item_as_line(a)->seg;
    g.start = zcoord_tag{2, 0};
    g.end = zcoord_tag{0, 2};
    list_holder h(a);
    zitem* run = line(0, -5, 0, 0);
    list_holder hr(run);
    region_corner_arc(run, zcoord_tag{0, 0}, a);
    ASSERT_NE(a->link, nullptr);
    const zgeomline_tag& p = item_as_line(a)->seg;
    const zgeomline_tag& q = item_as_line(a->link)->seg;
    const float d = 4.0f / std::sqrt(2.0f);
    EXPECT_NEAR(p.end.x, d, 1e-3);
    EXPECT_NEAR(p.end.y, d, 1e-3);
    EXPECT_TRUE(point_same(&p.end, &q.start));
    for (const zgeomline_tag* piece : {&p, &q}) {
        const float ux = piece->end.x - piece->start.x, uy = piece->end.y - piece->start.y;
        const float len = std::sqrt(ux * ux + uy * uy);
        const float shift = 0.5f * ((piece->start.x * ux + piece->start.y * uy) + (piece->end.x * ux + piece->end.y * uy)) /
                            (len * len);
        EXPECT_NEAR(piece->centre.x, shift * ux, 1e-3);
        EXPECT_NEAR(piece->centre.y, shift * uy, 1e-3);
        EXPECT_GT(piece->sweep, 0.0f);
    }
}

TEST(RegionJoin, CornerArcsFollowTheReach)
{
    // A corner arc of radius R about a corner far from every rule: h = g = R,
    // so it is bent at depth R -- it stays an arc through the bisector point,
    // in two pieces of type 103. Both ends within min_reach: type 102.
    region_scope rs(region_params());
    zitem* a = arc(0, 0, 4, -1.0f, 1.2f);
    list_holder h(a);
    zitem* run = line(0, -5, 0, 0);
    list_holder hr(run);
    region_corner_arc(run, zcoord_tag{0, 0}, a);
    ASSERT_NE(a->link, nullptr);
    EXPECT_EQ(a->type, 103);
    for (const zitem* p = a; p != nullptr; p = p->link) EXPECT_NEAR(item_as_line(p)->seg.radius, 4.0f, 1e-3);
    zitem* small = arc(0, 0, 0.5f, 0.0f, 1.0f);
    list_holder hs(small);
    region_corner_arc(run, zcoord_tag{0, 0}, small);
    EXPECT_EQ(small->type, 102);
    EXPECT_EQ(small->pointage, 3);
}

namespace {

// The records of one closed run along the rules given.
struct runs_case {
    zregionrun* runs = nullptr;
    zitemtree* chain_tree = nullptr;
    zitem* chain = nullptr;
    runs_case(zitem* rules, zitem* run)
    {
        chain = run;
        zitem* none = nullptr;
        zitem* prepared = nullptr;
        region_rules_prepare(&none, &prepared);
        chain_to_temp_tree(chain, &chain_tree);
        region_run_collect(chain_tree, nullptr, chain, &runs);
        (void)rules;
    }
    ~runs_case()
    {
        regionrun_list_free(&runs);
        itemtree_free_nodes(&chain_tree);
        itemlist_free(&chain);
    }
    int count() const
    {
        int n = 0;
        for (const zregionrun* r = runs; r != nullptr; r = r->next) ++n;
        return n;
    }
};

}  // namespace

TEST(RegionRuns, StretchesAlongRulesBecomeRecords)
{
    // Two rules ending on the bottom edge of a rectangle from its inside, at
    // x = 2 and 3.5: the stretches of the edge in their bands (1.5 to 2.5 and
    // 3 to 4) are 0.5 apart, under P1 = 2, and do not turn back: one record,
    // with a straight connector from (2.5, 0) to (3, 0), trimmed at the rule
    // ends (the pieces before them typed 0).
    zitem* rules = line(2, 0, 2, 5);
    itemlist_concat(line(3.5f, 0, 3.5f, 5), &rules);
    region_scope rs(region_params(), rules);
    runs_case c(nullptr, polyline({{-3, 0}, {23, 0}, {23, 10}, {-3, 10}}, true));
    ASSERT_EQ(c.count(), 1);
    bool connector = false;
    for (const zitem* it = c.runs->items; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        connector = connector || (std::fabs(s.start.x - 2.5f) < 0.02f && std::fabs(s.end.x - 3.0f) < 0.02f);
    }
    EXPECT_TRUE(connector);
    EXPECT_EQ(c.runs->items->type, 0);
    EXPECT_NEAR(c.runs->start.x, 1.5f, 0.02f);
    EXPECT_NEAR(c.runs->end.x, 4.0f, 0.02f);
}

TEST(RegionRuns, TurningBackBeforeChainItemsStartsANewRecord)
{
    // A rule across a narrow slot of the chain (from y = 0 to 0.8): the chain
    // runs along the slot's bottom and back along its top, both crossing the
    // rule's band. The slot's end at x = 12 lies within P1/2 of the point P1
    // ahead of the first stretch's end: the turn back by pi starts a second
    // record. With the slot ending at x = 11 (1.5 from that point) the
    // stretches join into one record.
    for (float right : {12.0f, 11.0f}) {
        region_scope rs(region_params(), line(10, 0, 10, 0.8f));
        runs_case c(nullptr, polyline({{-3, -5}, {-3, 0}, {right, 0}, {right, 0.8f}, {-3, 0.8f}, {-3, 5},
                                       {right + 5, 5}, {right + 5, -5}},
                                      true));
        EXPECT_EQ(c.count(), right > 11.5f ? 2 : 1) << right;
    }
}

TEST(RegionRuns, RunsAwayFromRulesGiveNoRecord)
{
    region_scope rs(region_params(), line(0, 50, 10, 50));
    runs_case c(nullptr, polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    EXPECT_EQ(c.count(), 0);
}

TEST(RegionRuns, ExtraRunsGoThereAndBack)
{
    // extra_runs items of type 0 are freed without a run; the others become
    // runs of the item and its reversed copy, after the runs already there.
    region_scope rs(region_params());
    regionwork().extra_runs = chain({line(0, 0, 5, 0, 0), line(0, 2, 5, 2, 2)});
    zloop* runs = nullptr;
    loop_new(&runs);
    runs->items = line(9, 9, 10, 10);
    region_extra_runs_add(&runs);
    EXPECT_EQ(regionwork().extra_runs, nullptr);
    ASSERT_NE(runs->next, nullptr);
    const zitem* it = runs->next->items;
    ASSERT_EQ(itemlist_count(it), 2);
    EXPECT_NEAR(item_as_line(it)->seg.start.y, 2.0f, 1e-5);
    EXPECT_TRUE(point_same(&item_as_line(it)->seg.end, &item_as_line(it->link)->seg.start));
    EXPECT_TRUE(point_same(&item_as_line(it)->seg.start, &item_as_line(it->link)->seg.end));
    EXPECT_EQ(runs->next->next, nullptr);
    looplist_free(&runs);
}

TEST(RegionRuns, SmallArcsAndDetoursGo)
{
    // An arc of radius 0.1 leaves the record and its gap is closed by a
    // straight item of the first item's type; a there-and-back detour after
    // an item is cut out.
    state_scope st;
    zregionrun* r = regionrun_new();
    r->items = chain({line(0, 0, 5, 0, 102), arc(5, 0.1f, 0.1f, -geom_half_pi, geom_pi, 7), line(5, 0.2f, 0, 0.2f, 102)});
    regionrun_drop_small_arcs(r);
    ASSERT_EQ(itemlist_count(r->items), 3);
    EXPECT_EQ(r->items->link->type, 102);
    EXPECT_LT(item_as_line(r->items->link)->seg.radius, 0.0f);
    regionrun_list_free(&r);
    zitem* d = chain({line(0, 0, 5, 0), line(5, 0, 8, 0), line(8, 0, 8, 3), line(8, 3, 5, 0), line(5, 0, 8, 3),
                      line(8, 3, 9, 9)});
    list_holder h(d);
    chain_cut_at_first_detour(&h.items);
    ASSERT_EQ(itemlist_count(h.items), 3);
    EXPECT_NEAR(item_as_line(h.items->link)->seg.end.y, 3.0f, 1e-5);
}

TEST(RegionWork, SlotBoxSearchFindsWhatAWalkFinds)
{
    // 200 random rules: the box tree gives, in list order, exactly the
    // records whose slot box meets each query box.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> c(0, 200), d(-8, 8);
    zitem* rules = nullptr;
    for (int i = 0; i < 200; ++i) {
        const float x = c(gen), y = c(gen);
        itemlist_concat(line(x, y, x + d(gen), y + d(gen)), &rules);
    }
    region_scope rs(region_params(), rules);
    zitem* none = nullptr;
    zitem* prepared = nullptr;
    region_rules_prepare(&none, &prepared);
    std::vector<const zregionrec*> got;
    for (int k = 0; k < 100; ++k) {
        const float x = c(gen), y = c(gen);
        const zsize_tag box{x - 4, x + 4, y - 4, y + 4};
        regionrecs_meeting(box, &got);
        std::vector<const zregionrec*> want;
        for (const zregionrec* r = regionwork().rule_recs; r != nullptr; r = r->next) {
            const zsize_tag& e = r->slot_tree->extent;
            if (!(e.xmin > box.xmax || e.xmax < box.xmin || e.ymin > box.ymax || e.ymax < box.ymin))
                want.push_back(r);
        }
        EXPECT_EQ(got, want) << k;
    }
}

namespace {

zitem* typed(zitem* list, int16_t type, int16_t pointage)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        it->type = type;
        it->pointage = pointage;
    }
    return list;
}

zloop* loop_of(zitem* items, zloop** list)
{
    zloop* l = nullptr;
    loop_new(&l);
    l->items = items;
    zloop** end = list;
    while (*end != nullptr) end = &(*end)->next;
    *end = l;
    return l;
}

}  // namespace

TEST(RegionOutline, LoopsNeedEnoughRuleFollowingLength)
{
    // M = 0.5: 102 and 103 items of at most 2*M in all are not enough; each
    // unit of type-82 length asks five more.
    region_scope rs(region_params());
    struct row {
        float follow, free_len, clear;
        bool keep;
    };
    const row rows[] = {{0.5f, 0.5f, 0.0f, false}, {0.6f, 0.5f, 0.0f, true}, {3.0f, 0.0f, 0.5f, false},
                        {3.6f, 0.0f, 0.5f, true}};
    for (const row& r : rows) {
        zitem* l = chain({line(0, 0, r.follow, 0, 102), line(r.follow, 0, r.follow + r.free_len + 1e-6f, 0, 103),
                          line(0, 1, r.clear + 1e-6f, 1, 82)});
        list_holder h(l);
        EXPECT_EQ(region_loop_keep(l), r.keep) << r.follow << " " << r.clear;
    }
}

TEST(RegionOutline, RetracedStretchesAndLoopsWithoutFreeItemsGo)
{
    // A loop without a type-103 item is freed whole; a spur of type 102 out
    // and back from a type-103 outline leaves it.
    region_scope rs(region_params());
    zitem* none = typed(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), 102, 3);
    chain_drop_type_backtracks(&none);
    EXPECT_EQ(none, nullptr);
    zitem* l = typed(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), 103, 4);
    zitem* spur = typed(chain({line(10, 5, 14, 5), line(14, 5, 10, 5)}), 102, 3);
    // Split the right edge at (10, 5) and put the spur there.
    zitem* right = l->link;
    zitem* upper = line(10, 5, 10, 10, 103, 4);
    item_as_line(right)->seg.end = zcoord_tag{10, 5};
    item_as_line(right)->seg.length = 5;
    upper->link = right->link;
    right->link = spur;
    spur->link->link = upper;
    list_holder h(l);
    chain_drop_type_backtracks(&h.items);
    EXPECT_EQ(itemlist_count(h.items), 5);
    EXPECT_EQ(count_type(h.items, 102), 0);
}

TEST(RegionOutline, ShortFreeStretchesFollowTheRules)
{
    // G = 1: a type-103 stretch of 0.8 between type-102 items becomes type
    // 102 with pointage 3, and so does the rest of that type-102 stretch; one
    // of 2 stays free. A chain that is then all of type 102 is freed.
    region_scope rs(region_params());
    zitem* l = chain({line(0, 0, 10, 0, 103, 4), line(10, 0, 10, 3, 102, 2), line(10, 3, 10, 3.8f, 103, 4),
                      line(10, 3.8f, 10, 10, 102, 2), line(10, 10, 8, 10, 103, 4), line(8, 10, 0, 10, 102, 2),
                      line(0, 10, 0, 0, 102, 2)});
    list_holder h(l);
    region_outline_short_stretches(&h.items);
    ASSERT_NE(h.items, nullptr);
    EXPECT_EQ(count_type(h.items, 103), 2);
    for (const zitem* it = h.items; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (s.start.x == 10.0f && s.end.x == 10.0f) {
            EXPECT_EQ(it->type, 102);
            EXPECT_EQ(it->pointage, 3);
        }
    }
    zitem* all = chain({line(0, 0, 10, 0, 102, 2), line(10, 0, 10, 0.5f, 103, 4), line(10, 0.5f, 0, 0, 102, 2)});
    region_outline_short_stretches(&all);
    EXPECT_EQ(all, nullptr);
}

TEST(RegionOutline, InnerLoopsDropAndOverlapsAreSubtracted)
{
    // Positive loop P: the square 0..10. Other (clockwise) loops: one from 20
    // to 40 kept; one inside it (25..30) dropped; one across P's corner
    // (8..12) subtracted from P (area 100 - 4, marked 2).
    region_scope rs(region_params());
    auto cw = [](float a, float b) {
        zitem* l = polyline({{a, a}, {a, b}, {b, b}, {b, a}}, true);
        return l;
    };
    zloop* positives = nullptr;
    zloop* others = nullptr;
    zloop* p = loop_of(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), &positives);
    zloop* big = loop_of(cw(20, 40), &others);
    loop_of(cw(25, 30), &others);
    loop_of(cw(8, 12), &others);
    region_loops_resolve(&others, &positives);
    ASSERT_NE(others, nullptr);
    EXPECT_EQ(others, big);
    EXPECT_EQ(others->next, nullptr);
    EXPECT_EQ(p->kind, 2);
    EXPECT_NEAR(std::fabs(path_signed_area(p->items)), 96.0, 1e-2);
    looplist_free(&others);
    looplist_free(&positives);
}

TEST(RegionOutline, RunsOfPointageTwoBecomeOneArc)
{
    // Three pointage-2 items along a circle of radius 5 become one arc
    // through the first start, the second's end and the last end, typed 103
    // with pointage 4; a lone pointage-2 item only changes type.
    region_scope rs(region_params());
    zitem* l = chain({line(-9, 0, 5, 0, 1, 1), arc(0, 0, 5, 0.0f, 0.5f, 102, 2), arc(0, 0, 5, 0.5f, 0.5f, 102, 2),
                      arc(0, 0, 5, 1.0f, 0.5f, 102, 2), line(0, 9, -9, 0, 1, 1), line(-9, 0, -9, -1, 102, 2)});
    list_holder h(l);
    chain_pointage2_to_arcs(&h.items);
    ASSERT_EQ(itemlist_count(h.items), 4);
    const zgeomline_tag& a = item_as_line(h.items->link)->seg;
    EXPECT_NEAR(a.radius, 5.0f, 1e-3);
    EXPECT_NEAR(a.sweep, 1.5f, 1e-3);
    EXPECT_EQ(h.items->link->type, 103);
    EXPECT_EQ(h.items->link->pointage, 4);
    EXPECT_EQ(h.items->link->link->link->type, 103);
}

TEST(RegionOutline, NotchMeasures)
{
    // A notch item of subtype 0 pushes the outline back by notch_base and has
    // a shape of depth 0; subtype 255 adds notch_scale. A flank angle whose
    // sine is below 0.01 uses the factor 100.
    zregionwork p = region_params();
    p.notch_base = 0.7f;
    p.notch_scale = 2.0f;
    region_scope rs(p);
    zitem* q = line(0, 0, 10, 0);
    list_holder h(q);
    float push = 0, shape = 0;
    q->subtype = 0;
    notch_depths(q, &push, &shape);
    EXPECT_FLOAT_EQ(push, 0.7f);
    EXPECT_FLOAT_EQ(shape, 0.0f);
    q->subtype = 255;
    notch_depths(q, &push, &shape);
    EXPECT_NEAR(push, 2.7f, 1e-6);
    EXPECT_NEAR(shape, 2.0f, 1e-6);
    EXPECT_FLOAT_EQ(notch_flank_factor(0.005f), 100.0f);
    EXPECT_NEAR(notch_flank_factor(float(M_PI / 4)), 1.0f, 1e-6);
}

TEST(RegionOutline, RuleOutlinesUniteTheBands)
{
    // Two crossing rules: their bands (half width 0.5) united into one loop;
    // the horizontal one, along ref_angle, is first offset inward by 0.03
    // through the joined offset. With no_rule_outlines nothing is made.
    zitem* rules = line(0, 0, 10, 0);
    itemlist_concat(line(5, -5, 5, 5), &rules);
    region_scope rs(region_params(), rules);
    zitem* none = nullptr;
    zitem* prepared = nullptr;
    region_rules_prepare(&none, &prepared);
    zitem* out = region_rule_outlines();
    list_holder h(out);
    ASSERT_NE(out, nullptr);
    const double a = std::fabs(path_signed_area(out));
    EXPECT_NEAR(a, 10 * 0.94 + M_PI * 0.47 * 0.47 + 10 + M_PI * 0.25 - 0.94, 0.05);
    regionwork().no_rule_outlines = 1;
    EXPECT_EQ(region_rule_outlines(), nullptr);
}

namespace {

// The region band of a one-line run closed with the pieces offset to its left.
zjoinoffset band_closed(zitem* run, zitem* pieces)
{
    zjoinoffset w{};
    w.region = true;
    w.right = false;
    w.run_start = run;
    w.prev = run;
    w.pieces = pieces;
    offsetrun_close(&w);
    return w;
}

}  // namespace

TEST(RegionJoin, OpenRunsCloseIntoTypedBandsUnlessTwisted)
{
    // An open run of one line with its offset 2 to the left: the band is the
    // run's copy (type 82), a connector, the offset and a connector (type
    // conn_type, bent: 2 is over min_reach). With the offset running the
    // wrong way the connectors cross inside: no outline.
    for (bool twisted : {false, true}) {
        region_scope rs(region_params());
        zitem* run = line(0, 0, 10, 0, 1, 2);
        list_holder hr(run);
        zjoinoffset w = band_closed(run, twisted ? line(10, 2, 0, 2, 103, 4) : line(0, 2, 10, 2, 103, 4));
        EXPECT_EQ(w.pieces, nullptr);
        EXPECT_EQ(w.runs, 1);
        if (twisted) {
            EXPECT_EQ(w.outlines, nullptr);
            continue;
        }
        ASSERT_NE(w.outlines, nullptr);
        const zitem* o = w.outlines->items;
        ASSERT_EQ(itemlist_count(o), 4);
        EXPECT_EQ(o->type, 82);
        EXPECT_EQ(o->pointage, 0);
        EXPECT_EQ(o->link->type, 14);
        EXPECT_GT(item_as_line(o->link)->seg.radius, 0.0f);
        EXPECT_EQ(o->link->link->link->type, 14);
        EXPECT_TRUE(closed_chain(o));
        regionlist_free(&w.outlines);
    }
}

TEST(RegionJoin, ABandIsTwistedWhenItsBentConnectorsCross)
{
    // The band of the run (0,0) -> (10,0) with pieces from (-1.9,0.97) to
    // (2.7,0.78): the straight connectors (10,0) -> (-1.9,0.97) and
    // (2.7,0.78) -> (0,0) cross, but once bent (both are longer than
    // min_reach) they pass each other: the band is not twisted and stays.
    region_scope rs(region_params());
    zitem* run = line(0, 0, 10, 0, 1, 2);
    list_holder hr(run);
    zjoinoffset w = band_closed(run, line(2.7f, 0.78f, -1.9f, 0.97f, 103, 4));
    ASSERT_NE(w.outlines, nullptr);
    EXPECT_EQ(itemlist_count(w.outlines->items), 4);
    EXPECT_TRUE(closed_chain(w.outlines->items));
    regionlist_free(&w.outlines);
}

TEST(RegionOutline, RuleRunsReplaceTheirStretches)
{
    // An outline whose bottom follows a rule from 2 to 6 (pointage 3) and a
    // run record from (2, -0.2) through (4, -0.4) to (6, -0.2): the stretch
    // gives way to a copy of the record, the neighbours reach its ends (N =
    // 0) and the long free items are halved twice (R = 4: over 2, then over 1).
    region_scope rs(region_params());
    zitem* l = chain({line(0, 0, 2, 0, 103, 4), line(2, 0, 6, 0, 102, 3), line(6, 0, 10, 0, 103, 4),
                      line(10, 0, 10, 10, 103, 4), line(10, 10, 0, 10, 103, 4), line(0, 10, 0, 0, 103, 4)});
    list_holder h(l);
    zregionrun* run = regionrun_new();
    run->items = chain({line(2, -0.2f, 4, -0.4f, 102, 3), line(4, -0.4f, 6, -0.2f, 102, 3)});
    run->start = zcoord_tag{2, -0.2f};
    run->end = zcoord_tag{6, -0.2f};
    region_outline_merge_runs(run, &h.items);
    regionrun_list_free(&run);
    ASSERT_NE(h.items, nullptr);
    EXPECT_TRUE(closed_chain(h.items));
    bool through = false;
    for (const zitem* it = h.items; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        through = through || (std::fabs(s.end.x - 4) < 1e-4 && std::fabs(s.end.y + 0.4f) < 1e-4);
        EXPECT_FALSE(s.start.y == 0.0f && s.end.y == 0.0f && s.start.x >= 2 && s.end.x <= 6);
        if (it->type == 103) { EXPECT_LE(s.length, 2.5f + 1e-3); }
    }
    EXPECT_TRUE(through);
}

TEST(RegionOutline, ARunRecordTakesStretchesRoundTheChainsStart)
{
    // A 10 x 10 outline, counter-clockwise from its left side (the longest
    // item, so the list keeps its start), with pointage-3 stretches on the
    // bottom (0..4 and 6..10) and the top (6..2, the list's last one). A
    // record starting 0.2 below the top stretch's start runs round the left
    // side to 0.2 above the end of the bottom's first stretch: the end of
    // the stretch after the last one, which lies past the list's end at its
    // front. The items from the top stretch round to that end (the top
    // stretch, the top's last item, the left side, the bottom's first
    // stretch) give way to the record; the bottom's second stretch and the
    // right side stay, and the outline stays closed (N = 0).
    region_scope rs(region_params());
    zitem* l = chain({line(0, 10, 0, 0, 103, 4), line(0, 0, 4, 0, 102, 3), line(4, 0, 6, 0, 103, 4),
                      line(6, 0, 10, 0, 102, 3), line(10, 0, 10, 5, 103, 4), line(10, 5, 10, 10, 103, 4),
                      line(10, 10, 6, 10, 103, 4), line(6, 10, 2, 10, 102, 3), line(2, 10, 0, 10, 103, 4)});
    list_holder h(l);
    zregionrun* run = regionrun_new();
    run->items = chain({line(6, 9.8f, 0.2f, 9.8f, 102, 3), line(0.2f, 9.8f, 0.2f, 0.2f, 102, 3),
                        line(0.2f, 0.2f, 4, 0.2f, 102, 3)});
    run->start = zcoord_tag{6, 9.8f};
    run->end = zcoord_tag{4, 0.2f};
    region_outline_merge_runs(run, &h.items);
    regionrun_list_free(&run);
    ASSERT_NE(h.items, nullptr);
    EXPECT_TRUE(closed_chain(h.items));
    int record_items = 0;
    bool bottom_second = false;
    for (const zitem* it = h.items; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        // Nothing of the left side or of the stretches taken is left.
        EXPECT_FALSE(std::fabs(s.start.x) < 1e-4 && std::fabs(s.end.x) < 1e-4) << s.start.y;
        EXPECT_FALSE(s.start.y == 0.0f && s.end.y == 0.0f && s.end.x <= 4.0f) << s.start.x;
        EXPECT_FALSE(s.start.y == 10.0f && s.end.y == 10.0f && s.end.x < 6.0f) << s.start.x;
        record_items += std::fabs(s.start.y - 9.8f) < 1e-4 || std::fabs(s.start.x - 0.2f) < 1e-4 ? 1 : 0;
        bottom_second = bottom_second || (s.start.y == 0.0f && s.end.y == 0.0f && s.end.x == 10.0f);
    }
    EXPECT_EQ(record_items, 3);
    EXPECT_TRUE(bottom_second);
}

TEST(RegionOutline, QuadOutlinesNotchInAtTheRuleEnds)
{
    // W = 3, R = 4: a rule of 10 gets sides 3 away and, at each end, two
    // triangles reaching 0.65*3 = 1.95 beyond it with the notch at the end
    // point: area 60 + 4 * 0.5 * 1.95 * 3, counter-clockwise, closed.
    region_scope rs(region_params());
    zitem* rule = line(0, 0, 10, 0);
    list_holder hr(rule);
    zitem* q = lineitem_quad_outline(rule);
    list_holder hq(q);
    ASSERT_EQ(itemlist_count(q), 10);
    EXPECT_TRUE(closed_chain(q));
    EXPECT_NEAR(path_signed_area(q), 60 + 4 * 0.5 * 1.95 * 3, 1e-3);
    EXPECT_EQ(q->type, 14);
    EXPECT_EQ(count_type(q, 14), 10);
}

TEST(RegionWork, ChainIsReadiedForTheWalk)
{
    // A square whose bottom is two collinear pieces, the second of type 0:
    // it takes the type of the piece before it and the two become one item.
    region_scope rs(region_params());
    zitem* c = chain({line(0, 0, 4, 0, 3, 2), line(4, 0, 10, 0, 0, 0), line(10, 0, 10, 10, 3, 2),
                      line(10, 10, 0, 10, 3, 2), line(0, 10, 0, 0, 3, 2)});
    list_holder h(c);
    region_chain_ready(&h.items);
    ASSERT_EQ(itemlist_count(h.items), 4);
    EXPECT_EQ(count_type(h.items, 3), 4);
    EXPECT_NEAR(std::fabs(path_signed_area(h.items)), 100.0, 1e-3);
}

namespace {

const zgeomline_tag& sg(const zitem* it) { return item_as_line(it)->seg; }

float dot_xy(float ax, float ay, float bx, float by) { return ax * bx + ay * by; }

}  // namespace

TEST(RegionOutline, NotchesWrapCirclesOnTheRight)
{
    region_scope rs(region_params());
    struct circle_case {
        const char* name;
        std::vector<std::array<float, 3>> circles;  // centre x, y, radius (any order)
        size_t wrapped;                              // circles the path goes round
    };
    const circle_case cases[] = {
        {"one circle", {{10, -1, 2}}, 1},
        {"two circles given out of order", {{14, -1, 2}, {6, -0.5f, 1}}, 2},
        // Tops forming a cap, so that the path turns right at every circle;
        // the middle one reaches 1 past its neighbours' common tangent.
        {"three circles", {{16, -2, 3}, {4, -2, 3}, {10, -1, 3}}, 3},
        // The middle top 1 below the tangent of the outer two, the first one
        // below the line from the item's start to the second: the path passes
        // them by (round them it went the long way and crossed itself).
        {"middle circle under its neighbours' tangent", {{4, -2, 3}, {10, -3, 3}, {16, -2, 3}}, 2},
        {"first circle under the way to the second", {{4, -3, 1}, {12, -1, 3}}, 1},
    };
    for (const circle_case& cc : cases) {
        SCOPED_TRACE(cc.name);
        zitem* k = line(0, 0, 20, 0);
        zitem* next = line(20, 0, 20, 5);
        k->link = next;
        list_holder hk(k);
        zitem* circles = nullptr;
        for (const auto& c : cc.circles)
            itemlist_concat(item_new_circle(14, c[0], c[1], 2 * c[2]), &circles);
        list_holder hc(circles);

        zitem* tail = outline_notch_insert(k, circles);
        ASSERT_EQ(tail->link, next);
        EXPECT_EQ(itemlist_count(k), static_cast<int>(2 * cc.wrapped + 1) + 1);
        EXPECT_TRUE(point_same_xy(sg(k).start.x, sg(k).start.y, 0, 0));
        EXPECT_TRUE(point_same_xy(sg(tail).end.x, sg(tail).end.y, 20, 0));
        float last_x = -1.0f;
        const zitem* prev = nullptr;
        for (const zitem* it = k; it != next; prev = it, it = it->link) {
            const zgeomline_tag& s = sg(it);
            if (it->link != next) {
                EXPECT_TRUE(point_same(&s.end, &sg(it->link).start));
            }
            if (s.radius >= 0.0f) {
                // Clockwise about a circle of the list, centres in order along the item.
                EXPECT_LT(s.sweep, 0.0f);
                EXPECT_GT(s.centre.x, last_x);
                last_x = s.centre.x;
                bool found = false;
                for (const auto& c : cc.circles)
                    found = found || (std::fabs(c[0] - s.centre.x) < 1e-4f && std::fabs(c[1] - s.centre.y) < 1e-4f &&
                                      std::fabs(c[2] - s.radius) < 1e-4f);
                EXPECT_TRUE(found);
                continue;
            }
            // Every straight piece touches the arcs beside it square to their radii
            // and keeps every circle on its right or clear of it.
            const float dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
            for (const auto& c : cc.circles) {
                const float along = dot_xy(c[0] - s.start.x, c[1] - s.start.y, dx, dy) / (s.length * s.length);
                const float t = std::clamp(along, 0.0f, 1.0f);
                const float px = s.start.x + t * dx, py = s.start.y + t * dy;
                EXPECT_GE(point_dist(px, py, c[0], c[1]), c[2] - 2e-3f);
            }
            if (prev != nullptr) {
                const zgeomline_tag& a = sg(prev);
                EXPECT_NEAR(dot_xy(dx, dy, s.start.x - a.centre.x, s.start.y - a.centre.y) / s.length, 0.0f, 2e-3f);
            }
            if (it->link != next) {
                const zgeomline_tag& b = sg(it->link);
                EXPECT_NEAR(dot_xy(dx, dy, s.end.x - b.centre.x, s.end.y - b.centre.y) / s.length, 0.0f, 2e-3f);
            }
        }
    }
    // Without circles the item stays as it is.
    zitem* k = line(0, 0, 20, 0);
    list_holder hk(k);
    EXPECT_EQ(outline_notch_insert(k, nullptr), k);
    EXPECT_EQ(itemlist_count(k), 1);
}

TEST(RegionOutline, ItemsTrimToTheirCrossing)
{
    region_scope rs(region_params());  // W = 3
    struct trim_case {
        const char* name;
        int mode;
        float c[4];
        bool trimmed;
        float x, y;  // the crossing
    };
    // a runs from (0, 0) to (10, 0); b is a itself (mode 1) or c (mode 0).
    const trim_case cases[] = {
        {"mode 1, crossing early on c", 1, {7, -1, 7, 9}, true, 7, 0},
        {"mode 1, crossing late on c", 1, {7, -8, 7, 2}, false, 0, 0},
        {"mode 0, crossing W past a's end", 0, {12, -1, 12, 5}, true, 12, 0},
        {"mode 0, crossing in a's first half", 0, {2, -1, 2, 5}, false, 0, 0},
        {"mode 0, crossing beyond W", 0, {14, -1, 14, 5}, false, 0, 0},
    };
    for (const trim_case& tc : cases) {
        SCOPED_TRACE(tc.name);
        zitem* a = line(0, 0, 10, 0);
        zitem* c = line(tc.c[0], tc.c[1], tc.c[2], tc.c[3]);
        list_holder ha(a), hc(c);
        zitem* b = tc.mode == 1 ? a : c;
        EXPECT_EQ(items_trim_to_crossing(tc.mode, a, b, c), tc.trimmed);
        const zgeomline_tag& sa = item_as_line(a)->seg;
        const zgeomline_tag& sc = item_as_line(c)->seg;
        if (!tc.trimmed) {
            EXPECT_TRUE(point_same_xy(sa.end.x, sa.end.y, 10, 0));
            EXPECT_TRUE(point_same_xy(sc.start.x, sc.start.y, tc.c[0], tc.c[1]));
            continue;
        }
        EXPECT_TRUE(point_same_xy(sa.end.x, sa.end.y, tc.x, tc.y));
        EXPECT_TRUE(point_same_xy(sc.start.x, sc.start.y, tc.x, tc.y));
        EXPECT_NEAR(sa.length, tc.x, 1e-4);
        EXPECT_NEAR(sc.length, std::fabs(tc.c[3] - tc.y), 1e-4);
        EXPECT_TRUE(point_same_xy(sc.end.x, sc.end.y, tc.c[2], tc.c[3]));
    }
}

TEST(RegionRuns, ProbesPushSpikesOutOfBays)
{
    region_scope rs(region_params());  // W = 3, G = 1
    const float s60 = std::sqrt(3.0f) / 2.0f;
    // A tilted rule whose nearest point to (9, 5) lies 2 away at 60 degrees.
    const zcoord_tag p60{9 + 2 * 0.5f, 5 + 2 * s60};
    struct probe_case {
        const char* name;
        std::vector<std::array<float, 4>> rules;
        bool decided;
        float bay_x;        // the bay is the box (0, 0) to (bay_x, 10)
        int added;          // items added after f
        float bx, by;       // the spike's base
        float tx, ty;       // its tip (nan: checked by direction)
    };
    const float nan = std::nanf("");
    const probe_case cases[] = {
        // Probe 2*G = 2 along +x, 0.2 of it inside the bay: depth 0.08.
        {"no rule", {}, false, 9.2f, 1, 9, 5, 9.08f, 5},
        // Rule 3 away straight ahead: length 0.15*3 = 0.45, all inside.
        {"rule ahead", {{12, 0, 12, 10}}, false, 20, 1, 9, 5, 9.45f, 5},
        {"rule ahead, decided", {{12, 0, 12, 10}}, true, 20, 1, 9, 5, 9.8f, 5},
        // Rule square to the probe: length 300, cut at the bay's side 11
        // away; the base goes 1.2*G out and the depth drops by as much.
        {"rule beside", {{0, 7, 20, 7}}, false, 20, 2, 10.2f, 5, 20, 5},
        {"rule beside, short depth", {{0, 7, 20, 7}}, false, 9.2f, 1, 9, 5, 9.2f, 5},
        // Rule at 60 degrees: turned along it, base 1.2*G out.
        {"rule at an angle",
         {{p60.x + 5 * s60, p60.y - 2.5f, p60.x - 5 * s60, p60.y + 2.5f}}, false, 20, 2, 10.2f, 5, nan, nan},
    };
    for (const probe_case& pc : cases) {
        SCOPED_TRACE(pc.name);
        zitem* bay = polyline({{0, 0}, {pc.bay_x, 0}, {pc.bay_x, 10}, {0, 10}}, true);
        list_holder hb(bay);
        zitem* f = line(6, 5, 9, 5);
        zitem* back = line(9, 5, 6, 5);
        f->link = back;
        list_holder hs(f);
        zitem* rules = nullptr;
        for (const auto& r : pc.rules)
            itemlist_concat(line(r[0], r[1], r[2], r[3]), &rules);
        list_holder hr(rules);
        zitemtree* tree = nullptr;
        if (rules != nullptr)
            chain_to_temp_tree(rules, &tree);

        region_probe_extend(bay, tree, pc.decided, f, f);
        itemtree_free_nodes(&tree);

        ASSERT_EQ(itemlist_count(f), 2 + pc.added);
        const zgeomline_tag& fs = item_as_line(f)->seg;
        const zgeomline_tag& s1 = item_as_line(f->link)->seg;
        EXPECT_TRUE(point_same_xy(fs.start.x, fs.start.y, 6, 5));
        EXPECT_TRUE(point_same(&fs.end, &s1.start));
        EXPECT_NEAR(s1.end.x, pc.bx, 2e-3);
        EXPECT_NEAR(s1.end.y, pc.by, 2e-3);
        if (!std::isnan(pc.tx)) {
            EXPECT_NEAR(fs.end.x, pc.tx, 2e-2);
            EXPECT_NEAR(fs.end.y, pc.ty, 2e-3);
        } else {
            // r = (0.5, s60), clockwise quarter turn (s60, -0.5): 0.25*r plus it.
            const float dx = 0.125f + s60, dy = 0.25f * s60 - 0.5f;
            const float l = std::hypot(dx, dy);
            const float t = std::hypot(fs.end.x - pc.bx, fs.end.y - pc.by);
            EXPECT_NEAR((fs.end.x - pc.bx) / t, dx / l, 1e-3);
            EXPECT_NEAR((fs.end.y - pc.by) / t, dy / l, 1e-3);
        }
        // Every piece follows on; the last one returns to (9, 5) and on to f's old successor.
        const zitem* last = f;
        while (last->link != back)
            last = last->link;
        EXPECT_TRUE(point_same_xy(item_as_line(last)->seg.end.x, item_as_line(last)->seg.end.y, 9, 5));
    }
}

namespace {

// A square run along rules (type 102) with a 4 by 4 stretch of type 1
// leaving it between x = 3 and x = 7, out (depth < 0, down) or in (up).
zitem* bay_run(float depth)
{
    zitem* c = polyline({{0, 0}, {3, 0}, {3, depth}, {7, depth}, {7, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    int k = 0;
    for (zitem* it = c; it != nullptr; it = it->link, ++k)
        it->type = (k >= 1 && k <= 3) ? 1 : region_type_follow;
    return c;
}

// Closes the bays of the chain, with a rule under the bay (y = -3) when asked.
void bays_close_by_rule(bool with_rule, zitem** chain)
{
    zitem* rules = with_rule ? line(3.5f, -3, 6.5f, -3) : nullptr;
    list_holder hr(rules);
    zitemtree* tree = nullptr;
    if (rules != nullptr)
        chain_to_temp_tree(rules, &tree);
    region_bays_close(tree, chain);
    itemtree_free_nodes(&tree);
}

}  // namespace

TEST(RegionRuns, BaysPileTheDoubledItemsInside)
{
    struct bay_case {
        const char* name;
        float depth;
        int16_t bay_mode;
        bool with_rule;
        int16_t piled_type;   // the inner doubled item's type afterwards
        int bays;
        int16_t group;
        float area;           // nan: not checked
    };
    const float nan = std::nanf("");
    const bay_case cases[] = {
        {"bay, decided: probed both ways", -4, 0, false, 0, 1, 1, nan},
        {"bay, undecided, no rule: dropped", -4, 1, false, 0, 0, 0, nan},
        // The rule 1 below the item: a strip R = 4 deep above it.
        {"bay, undecided, rule near: strip", -4, 1, true, 0, 1, 0, 8},
        {"stretch turning inwards: no bay", 4, 0, false, 5, 0, 0, nan},
    };
    for (const bay_case& bc : cases) {
        SCOPED_TRACE(bc.name);
        zregionwork p = region_params();
        p.bay_mode = bc.bay_mode;
        region_scope rs(p);
        zregionwork& w = regionwork();
        const float y = bc.depth < 0 ? -2.0f : 2.0f;
        zitem* inner = line(4, y, 6, y, 5);
        zitem* far = line(20, 20, 21, 20, 5);
        inner->link = far;
        w.extra_runs = inner;
        zitem* chain = bay_run(bc.depth);
        list_holder hc(chain);
        bays_close_by_rule(bc.with_rule, &chain);
        hc.items = chain;

        EXPECT_EQ(inner->type, bc.piled_type);
        EXPECT_EQ(far->type, 5);
        EXPECT_EQ(chain->type, region_type_follow);
        EXPECT_EQ(itemlist_count(chain), 8);
        ASSERT_EQ(looplist_count(w.bays), bc.bays);
        if (bc.bays == 0)
            continue;
        const zloop* b = w.bays;
        EXPECT_EQ(b->group, bc.group);
        EXPECT_TRUE(closed_chain(b->items));
        if (!std::isnan(bc.area)) {
            EXPECT_NEAR(path_signed_area(b->items), bc.area, 1e-3);
            continue;
        }
        // Probes reach no farther than the bay.
        for (const zitem* it = b->items; it != nullptr; it = it->link) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            for (const zcoord_tag& q : {s.start, s.end}) {
                EXPECT_GE(q.x, 3 - 1e-3);
                EXPECT_LE(q.x, 7 + 1e-3);
                EXPECT_NEAR(q.y, -2, 1e-3);
            }
        }
        // The pile's item ends pushed out: the shape spans more than the item.
        float lo = 1e9f, hi = -1e9f;
        for (const zitem* it = b->items; it != nullptr; it = it->link) {
            lo = std::min({lo, item_as_line(it)->seg.start.x, item_as_line(it)->seg.end.x});
            hi = std::max({hi, item_as_line(it)->seg.start.x, item_as_line(it)->seg.end.x});
        }
        EXPECT_LT(lo, 4 - 0.1f);
        EXPECT_GT(hi, 6 + 0.1f);
    }
}

TEST(RegionRuns, BaysDecideOnThePileAsSortedAndMerged)
{
    // Two doubled items in the bay below the square run. The pile is laid
    // along its longest item, sorted by start and merged when the starts lie
    // within 0.2*G + 0.005; the decision reads the type of the first item of
    // that pile and whether more than one item is left. Two items apart go
    // out along the pile and back along it: a closed shape.
    struct pile_case {
        const char* name;
        std::array<float, 4> a;
        int16_t a_type;
        std::array<float, 4> b;
        int16_t b_type;
        int16_t bay_mode;
        bool with_rule;
        int16_t group;
        float area;  // nan: not checked
    };
    const float nan = std::nanf("");
    const pile_case cases[] = {
        // The item of type 5 starts at x = 3.5, before the one of type 2:
        // it comes first and the pile is decided.
        {"sorted first item of type 5: decided", {5, -2, 6.5f, -2}, 2, {3.5f, -2.5f, 4.5f, -2.5f}, 5, 0, false, 1, nan},
        {"sorted first item of type 2: undecided", {5, -2, 6.5f, -2}, 5, {3.5f, -2.5f, 4.5f, -2.5f}, 2, 0, false, 0, nan},
        // Starts 0.1 apart: one item (4,-2) to (6,-2) is left, and with the
        // rule 1 below it the shape is the strip R = 4 deep above it.
        {"merged into one beside a rule: strip", {4, -2, 6, -2}, 5, {4.1f, -2.1f, 5, -2.1f}, 5, 1, true, 0, 8},
    };
    for (const pile_case& pc : cases) {
        SCOPED_TRACE(pc.name);
        zregionwork p = region_params();
        p.bay_mode = pc.bay_mode;
        region_scope rs(p);
        zregionwork& w = regionwork();
        zitem* a = line(pc.a[0], pc.a[1], pc.a[2], pc.a[3], pc.a_type);
        zitem* b = line(pc.b[0], pc.b[1], pc.b[2], pc.b[3], pc.b_type);
        a->link = b;
        w.extra_runs = a;
        zitem* chain = bay_run(-4);
        list_holder hc(chain);
        bays_close_by_rule(pc.with_rule, &chain);
        hc.items = chain;

        EXPECT_EQ(a->type, 0);
        EXPECT_EQ(b->type, 0);
        ASSERT_EQ(looplist_count(w.bays), 1);
        EXPECT_EQ(w.bays->group, pc.group);
        EXPECT_TRUE(closed_chain(w.bays->items));
        if (!std::isnan(pc.area)) {
            EXPECT_NEAR(path_signed_area(w.bays->items), pc.area, 1e-3);
        }
    }
}

TEST(RegionRuns, CollectingACounterClockwiseRunClosesItsBays)
{
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        region_scope rs(region_params());
        zregionwork& w = regionwork();
        zitem* inner = line(4, -2, 6, -2, 5);
        w.extra_runs = inner;
        zitem* run = polyline({{0, 0}, {3, 0}, {3, -4}, {7, -4}, {7, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
        int k = 0;
        for (zitem* it = run; it != nullptr; it = it->link, ++k)
            it->type = (k >= 1 && k <= 3) ? 1 : region_type_follow;
        if (clockwise)
            chain_reverse(&run);
        list_holder hr(run);
        zregionrun* runs = nullptr;
        region_run_collect(nullptr, nullptr, run, &runs);
        regionrun_list_free(&runs);
        EXPECT_EQ(looplist_count(w.bays), clockwise ? 0 : 1);
        EXPECT_EQ(inner->type, clockwise ? 5 : 0);
    }
}

TEST(RegionRuns, ACuspCountsOnlyRulesWhoseFootIsAtTheTurn)
{
    // A run (0,0) -> (10,0) -> (0,0) turning back at x = (10,0). Rule B ends
    // above x and rule C starts below it: they end the trim, but neither
    // gives the left direction a cusp needs. Rule A passes within P2 of x with
    // that direction, but the foot of its start on the turning item lies 1.5
    // from x: it gives no direction, and there is no cusp.
    for (bool with_a : {false, true}) {
        zitem* rules = line(10, 1.95f, 14, 1.95f);
        rules->link = line(10, -1.5f, 10, -5);
        if (with_a)
            rules->link->link = line(11.5f, -0.7f, 7.5f, 3.3f);
        region_scope rs(region_params(), rules);
        zitem* ch = line(100, 100, 110, 100);
        list_holder hc(ch);
        zitem* prepared = nullptr;
        region_rules_prepare(&hc.items, &prepared);
        zregionrun* r = regionrun_new();
        r->items = line(0, 0, 10, 0, 102);
        r->items->link = line(10, 0, 0, 0, 102);
        r->copy = item_copy(r->items);
        r->copy->link = nullptr;
        regionrun_finish(&r);
        for (const zregionrun* x = r; x != nullptr; x = x->next) {
            EXPECT_EQ(x->cusp, 0) << "rule A " << with_a;
            EXPECT_EQ(count_type(x->items, 50), 0) << "rule A " << with_a;
        }
        regionrun_list_free(&r);
    }
}

TEST(RegionRuns, RunStartsTurnTowardTheirRule)
{
    // A rule leaving the bottom edge at (2, 0) up and back to the left: the
    // record's start is its first type-0 item, made a straight of length M
    // ending on the rule's end and starting M to the left of the rule's
    // direction, when nothing of the record lies ahead along the rule. A
    // rule square to the edge gives the same start as the trimming.
    struct turn_case {
        const char* what;
        float x2, y2;
        float sx, sy;
    };
    const turn_case cases[] = {
        {"slanted back", 0.0f, 2.0f, 2.0f - 0.35355f, -0.35355f},
        {"square", 2.0f, 5.0f, 1.5f, 0.0f},
    };
    for (const turn_case& c : cases) {
        region_scope rs(region_params(), line(2, 0, c.x2, c.y2));
        runs_case rc(nullptr, polyline({{-3, 0}, {23, 0}, {23, 10}, {-3, 10}}, true));
        ASSERT_GE(rc.count(), 1) << c.what;
        const zgeomline_tag& s = item_as_line(rc.runs->items)->seg;
        EXPECT_NEAR(s.start.x, c.sx, 0.01f) << c.what;
        EXPECT_NEAR(s.start.y, c.sy, 0.01f) << c.what;
        EXPECT_NEAR(s.end.x, 2.0f, 0.01f) << c.what;
        EXPECT_NEAR(s.end.y, 0.0f, 0.01f) << c.what;
    }
}


TEST(RegionRuns, TrimStopsOnTheItemARuleEndIsNearestTo)
{
    // Items (0,0)-(10,0), a short rise (10,0)-(10,0.3) and (10,0.3)-(20,0.3);
    // rule A leaves (9.998,0.3) up and to the right, rule B leaves (18,0.3)
    // square. A's end lies 0.3 off the first item but 0.002 from the rise's
    // end: it belongs to the rise, which becomes the type-0 lead whole, with
    // its end P = (10,0.3). Nothing lies ahead of P along A, so the first
    // item goes and the record starts with a straight of length M = 0.5
    // ending at P, its start M to the left of A's direction:
    // (10 - 0.3536, 0.3 + 0.3536). Read on the first item, the trim would
    // end the lead at (9.998,0) instead.
    zitem* rules = line(9.998f, 0.3f, 13.998f, 4.3f);
    rules->link = line(18, 0.3f, 18, 6);
    region_scope rs(region_params(), rules);
    zitem* ch = line(100, 100, 110, 100);
    list_holder hc(ch);
    zitem* prepared = nullptr;
    region_rules_prepare(&hc.items, &prepared);
    zregionrun* r = regionrun_new();
    r->items = chain({line(0, 0, 10, 0, 102), line(10, 0, 10, 0.3f, 102), line(10, 0.3f, 20, 0.3f, 102)});
    r->copy = item_copy(r->items);
    r->copy->link = nullptr;
    regionrun_finish(&r);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->items, nullptr);
    const zgeomline_tag& s = item_as_line(r->items)->seg;
    EXPECT_NEAR(s.start.x, 9.6464f, 1e-3);
    EXPECT_NEAR(s.start.y, 0.6536f, 1e-3);
    EXPECT_NEAR(s.end.x, 10.0f, 1e-3);
    EXPECT_NEAR(s.end.y, 0.3f, 1e-3);
    for (const zitem* it = r->items; it != nullptr; it = it->link)
        EXPECT_GT(item_as_line(it)->seg.end.y, 0.3f - 1e-3);
    regionrun_list_free(&r);
}
