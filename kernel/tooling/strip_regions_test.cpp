// Stripping regions of a layout: one-ups placed in "L1" of a layout document,
// their regions united where they overlap (areas against GEOS's union), gaps
// of an outline bridged, and wide waves told from narrow ones.

#include "kernel/tooling/strip_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletype_test_fixture.h"
#include "kernel/tooling/rect_union_oracle.h"
#include "kernel/tooling/waste_region.h"

namespace {

using Poly = std::vector<std::pair<float, float>>;

class StripRegions : public LayoutTest {
protected:
    // An embedded design whose main section holds the closed polygon in cuts.
    zdoc_tag* design(const char* name, const Poly& poly)
    {
        zdoc_tag* d = doc_open_named(d_, name);
        d->kind = DOC_DESIGN;
        d->open = 1;
        d->unit = 1.0f;
        if (!d->root)
            d->root = section_node_new("");
        d->in_use = 1;
        types_group_define(d);
        msgcode_clear();
        zitemtree* s = add_section(d->root, "S", 100);
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& a = poly[i];
            const auto& b = poly[(i + 1) % poly.size()];
            add_line(d, s, static_cast<int>(100 * (i + 1)), a.first, a.second, b.first, b.second);
        }
        msgcode_clear();
        return d;
    }
    zwasteregion* regions(zwasteregion** holes)
    {
        zitemref ref{};
        itemref_init(d_, l1_, &ref);
        return layout_strip_regions(&ref, holes, false);
    }
    static double area_sum(const zwasteregion* list)
    {
        double a = 0.0;
        for (; list; list = list->next)
            a += std::fabs(path_signed_area(list->outline));
        return a;
    }
};

TEST_F(StripRegions, OverlappingOneUpsUniteAndTheirPocketBecomesAHole)
{
    // An L of 30 by 30 with arms 10 wide, and the same turned half round: the
    // two make a 30 by 30 square with a 10 by 10 pocket in the middle.
    design("ELL.KVD", {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}});
    ztransform_tag half{};
    half.a = -1.0f;
    half.d = -1.0f;
    place("ELL.KVD", 100, 0, 0);
    place("ELL.KVD", 200, 30, 30, 1, &half);
    zwasteregion* holes = nullptr;
    zwasteregion* outer = regions(&holes);
    ASSERT_EQ(wasteregion_list_count(outer), 1);
    EXPECT_NEAR(path_signed_area(outer->outline), 900.0, 0.01);
    EXPECT_NE(outer->tree, nullptr);
    ASSERT_EQ(wasteregion_list_count(holes), 1);
    EXPECT_EQ(holes->state, WASTE_ENCLOSED);
    EXPECT_NEAR(std::fabs(path_signed_area(holes->outline)), 100.0, 0.01);
    EXPECT_NEAR(holes->box.xmin, 10.0f, 1e-3);
    EXPECT_NEAR(holes->box.xmax, 20.0f, 1e-3);
    wasteregion_list_free(&outer);
    wasteregion_list_free(&holes);
}

TEST_F(StripRegions, OneUpsThatOnlyTouchStayApart)
{
    design("BOX.KVD", {{0, 0}, {30, 0}, {30, 10}, {0, 10}});
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 30.03f, 10.03f);   // corner to corner, 0.04 apart
    zwasteregion* holes = nullptr;
    zwasteregion* outer = regions(&holes);
    EXPECT_EQ(wasteregion_list_count(outer), 2);
    EXPECT_EQ(holes, nullptr);
    for (zwasteregion* r = outer; r; r = r->next) {
        EXPECT_EQ(r->state, WASTE_UNSET);
        EXPECT_NEAR(path_signed_area(r->outline), 300.0, 0.01);
    }
    wasteregion_list_free(&outer);
}

TEST_F(StripRegions, DesignHolesAndMirroredPlacements)
{
    // A 40 by 40 design with a 10 by 10 window cut out; the mirrored one-up
    // keeps its outline counter-clockwise and its window clockwise.
    zdoc_tag* d = design("WIN.KVD", {{0, 0}, {40, 0}, {40, 40}, {0, 40}});
    zitemtree* s = section_find_line(d->root, 100);
    ASSERT_NE(s, nullptr);
    add_line(d, s, 1000, 10, 10, 10, 20);
    add_line(d, s, 1100, 10, 20, 20, 20);
    add_line(d, s, 1200, 20, 20, 20, 10);
    add_line(d, s, 1300, 20, 10, 10, 10);
    ztransform_tag mirror{};
    mirror.a = -1.0f;
    mirror.d = 1.0f;
    place("WIN.KVD", 100, 100, 0, 1, &mirror);
    zwasteregion* holes = nullptr;
    zwasteregion* outer = regions(&holes);
    ASSERT_EQ(wasteregion_list_count(outer), 1);
    EXPECT_NEAR(path_signed_area(outer->outline), 1600.0, 0.01);
    EXPECT_NEAR(outer->box.xmin, 60.0f, 1e-3);
    ASSERT_EQ(wasteregion_list_count(holes), 1);
    EXPECT_NEAR(path_signed_area(holes->outline), -100.0, 0.01);
    EXPECT_NEAR(holes->box.xmin, 80.0f, 1e-3);
    wasteregion_list_free(&outer);
    wasteregion_list_free(&holes);
}

// A small one-up inside a big one: sitting in the big one's window it stands
// on no material of it and keeps its region; sitting on the big one's
// material it is part of that region. Either may be placed first.
struct NestedCase {
    const char* what;
    float x, y;          // where the small one-up sits
    bool small_first;    // placed before the big one
    std::vector<double> outer_areas;
};

class StripRegionsNested : public StripRegions, public ::testing::WithParamInterface<NestedCase> {};

TEST_P(StripRegionsNested, AOneUpInsideAnotherKeepsItsRegionOnlyInAWindow)
{
    const NestedCase& c = GetParam();
    zdoc_tag* d = design("FRAME.KVD", {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    zitemtree* s = section_find_line(d->root, 100);
    ASSERT_NE(s, nullptr);
    add_line(d, s, 1000, 30, 30, 30, 70);   // the window, 30 to 70
    add_line(d, s, 1100, 30, 70, 70, 70);
    add_line(d, s, 1200, 70, 70, 70, 30);
    add_line(d, s, 1300, 70, 30, 30, 30);
    design("SMALL.KVD", {{0, 0}, {20, 0}, {20, 20}, {0, 20}});
    if (c.small_first) {
        place("SMALL.KVD", 100, c.x, c.y);
        place("FRAME.KVD", 200, 0, 0);
    } else {
        place("FRAME.KVD", 100, 0, 0);
        place("SMALL.KVD", 200, c.x, c.y);
    }
    zwasteregion* holes = nullptr;
    zwasteregion* outer = regions(&holes);
    std::vector<double> areas;
    for (zwasteregion* r = outer; r; r = r->next)
        areas.push_back(path_signed_area(r->outline));
    std::sort(areas.begin(), areas.end());
    std::vector<double> want = c.outer_areas;
    std::sort(want.begin(), want.end());
    ASSERT_EQ(areas.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(areas[i], want[i], 0.01);
    ASSERT_EQ(wasteregion_list_count(holes), 1);   // the window
    EXPECT_NEAR(path_signed_area(holes->outline), -1600.0, 0.01);
    wasteregion_list_free(&outer);
    wasteregion_list_free(&holes);
}

INSTANTIATE_TEST_SUITE_P(Cases, StripRegionsNested,
                         ::testing::Values(NestedCase{"InTheWindow", 40, 40, false, {10000.0, 400.0}},
                                           NestedCase{"InTheWindowPlacedFirst", 40, 40, true, {10000.0, 400.0}},
                                           NestedCase{"OnTheMaterial", 5, 5, false, {10000.0}},
                                           NestedCase{"OnTheMaterialPlacedFirst", 5, 5, true, {10000.0}}),
                         [](const ::testing::TestParamInfo<NestedCase>& i) { return std::string(i.param.what); });

TEST_F(StripRegions, ADesignWithoutCutsGivesNoRegions)
{
    zdoc_tag* d = design("NONE.KVD", {});
    EXPECT_EQ(design_cut_loops(d, 0, false), nullptr);
    place("NONE.KVD", 100, 0, 0);
    zwasteregion* holes = nullptr;
    EXPECT_EQ(regions(&holes), nullptr);
    EXPECT_EQ(holes, nullptr);
}

TEST_F(StripRegions, OutlineGapOfOneMillimetreCloses)
{
    // A 50 by 30 outline whose top is broken by a 1 mm gap.
    zdoc_tag* d = design("GAP.KVD", {});
    zitemtree* s = add_section(d->root, "T", 200);
    add_line(d, s, 100, 0, 0, 50, 0);
    add_line(d, s, 200, 50, 0, 50, 30);
    add_line(d, s, 300, 50, 30, 25.5f, 30);
    add_line(d, s, 400, 24.5f, 30, 0, 30);
    add_line(d, s, 500, 0, 30, 0, 0);
    zloop* loops = design_cut_loops(d, 0, false);
    ASSERT_NE(loops, nullptr);
    zloop* big = loops;
    for (zloop* l = loops; l; l = l->next)
        if (std::fabs(path_signed_area(l->items)) > std::fabs(path_signed_area(big->items)))
            big = l;
    EXPECT_NEAR(std::fabs(path_signed_area(big->items)), 1500.0, 0.5);
    looplist_free(&loops);
}

// Only waves and zigzags are cut as their shapes: a slanted perforation,
// however tall its slants, is a plain cut along its line like any other rule.
TEST_F(StripRegions, ASlantedPerforationIsCutAlongItsLine)
{
    zdoc_tag* d = design("SLANT.KVD", {});
    const std::pair<const char*, const char*> members[] = {
        {"TCODE", "41"}, {"EPERF", "10"}, {"WIDTH", "3"}, {"CUTLEN", "5"}, {"OFFSET", "1"}};
    var_define(d, "TYPES.TP1.");
    msgcode_clear();
    for (const auto& m : members) {
        std::string name = std::string("TYPES.TP1.") + m.first;
        var_define(d, name.c_str());
        msgcode_clear();
        ASSERT_EQ(var_set_real(d, name.c_str(), std::stof(m.second)), 1) << m.first;
    }
    var_define(d, "TYPES.NTYPE");
    msgcode_clear();
    ASSERT_EQ(var_set_real(d, "TYPES.NTYPE", 1.0f), 1);
    const zruletype* e = rule_type_find(d, 41);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->kind, RTK_EPERF);
    zitem* sample = item_new_line_xy(0, 0, 10, 0);
    sample->type = 41;
    float height = 0.0f;
    ruletype_pattern_measure(d, sample, &height);
    item_free(&sample);
    ASSERT_GT(height, 2.01f);   // tall enough to count as wide

    zitemtree* s = add_section(d->root, "T", 200);
    add_line(d, s, 100, 0, 0, 50, 0);
    add_line(d, s, 200, 50, 0, 50, 30);
    add_line(d, s, 300, 50, 30, 0, 30, 41);
    add_line(d, s, 400, 0, 30, 0, 0);
    zloop* loops = design_cut_loops(d, 0, false);
    ASSERT_NE(loops, nullptr);
    double big = 0.0;
    int items = 0;
    for (zloop* l = loops; l; l = l->next) {
        double a = std::fabs(path_signed_area(l->items));
        if (a > big) {
            big = a;
            items = static_cast<int>(itemlist_count(l->items));
        }
    }
    EXPECT_NEAR(big, 1500.0, 0.5);
    EXPECT_EQ(items, 4);
    looplist_free(&loops);
    ruletypes_table_free(d);
}

TEST_F(StripRegions, CreaseCutsCloseAnOutlineOnlyWhenTheCutsLeaveItOpen)
{
    // Type-4 cuts are taken in only when the type-1 cuts give no closed
    // outline: a three-sided outline closes by its fourth side of type 4; a
    // closed outline is not split by a type-4 cut across it.
    struct Case {
        const char* name;
        bool closed;
        double largest;
        int loops;
    } cases[] = {{"OPEN.KVD", false, 1500.0, 1}, {"SHUT.KVD", true, 1500.0, 1}};
    for (const Case& c : cases) {
        zdoc_tag* d = design(c.name, {});
        zitemtree* s = add_section(d->root, "T", 200);
        add_line(d, s, 100, 0, 0, 50, 0);
        add_line(d, s, 200, 50, 0, 50, 30);
        add_line(d, s, 300, 50, 30, 0, 30, c.closed ? 1 : 4);
        add_line(d, s, 400, 0, 30, 0, 0);
        if (c.closed)
            add_line(d, s, 500, 25, 0, 25, 30, 4);
        zloop* loops = design_cut_loops(d, 0, false);
        ASSERT_NE(loops, nullptr) << c.name;
        int n = 0;
        double big = 0.0;
        for (zloop* l = loops; l; l = l->next) {
            if (l->items && std::fabs(path_signed_area(l->items)) > 1.0)
                ++n;
            big = std::max(big, std::fabs(path_signed_area(l->items)));
        }
        EXPECT_NEAR(big, c.largest, 0.5) << c.name;
        EXPECT_EQ(n, c.loops) << c.name;
        looplist_free(&loops);
    }
}

TEST_F(StripRegions, ALayerClassLimitsTheCutsToItsOverlays)
{
    // Print item 1 prints on overlay 3: its loops come from the main section
    // and the section at line 300, not from the one at line 200.
    zdoc_tag* d = embed("OV.KVD", 40, 40, 1);
    var_set_string(d, "TYPES.I1.OV$", "3");
    msgcode_clear();
    auto square = [&](zitemtree* s, float x, float y) {
        add_line(d, s, 100, x, y, x + 10, y);
        add_line(d, s, 200, x + 10, y, x + 10, y + 10);
        add_line(d, s, 300, x + 10, y + 10, x, y + 10);
        add_line(d, s, 400, x, y + 10, x, y);
    };
    square(add_section(d->root, "T", 200), 100, 100);
    square(add_section(d->root, "U", 300), 200, 0);
    struct Case {
        int16_t layer_class;
        int loops;
    } cases[] = {{0, 3}, {1, 2}};
    for (const Case& c : cases) {
        zloop* loops = design_cut_loops(d, c.layer_class, false);
        int n = 0;
        for (zloop* l = loops; l; l = l->next)
            n += l->items && std::fabs(path_signed_area(l->items)) > 1.0;
        EXPECT_EQ(n, c.loops) << c.layer_class;
        looplist_free(&loops);
    }
}

// Two open pieces of a 20 by 20 square, apart by 1 at two corners' sides.
zitem* broken_square()
{
    auto line = [](float x0, float y0, float x1, float y1) {
        zitem* it = item_new_line_xy(x0, y0, x1, y1);
        it->type = 1;
        it->pointage = 1;
        return it;
    };
    zitem* list = nullptr;
    for (zitem* it : {line(0, 0, 20, 0), line(20, 0, 20, 20), line(20, 20, 10.5f, 20), line(9.5f, 20, 0, 20),
                      line(0, 20, 0, 0)})
        itemlist_append(&list, it);
    return list;
}

TEST(ChainsBridgeGaps, OnlyGapsBelowTheWidthAreClosed)
{
    struct Case {
        float gap;
        bool closes;
    } cases[] = {{0.6f, false}, {1.2f, true}};
    for (const Case& k : cases) {
        zitem* list = broken_square();
        chains_bridge_gaps(k.gap, &list);
        zcoord_tag s{}, e{};
        chain_end_points(list, &s, &e);
        int lines = itemlist_count(list);
        EXPECT_EQ(lines, k.closes ? 6 : 5) << k.gap;
        for (zitem* it = list; it; it = it->link)
            EXPECT_EQ(it->subtype, 0);
        itemlist_free(&list);
    }
}

TEST(ChainsFollowOuter, ClosesAcrossAGapCounterClockwise)
{
    contour_test::state_scope st;
    // The square's pieces run clockwise, with a gap of 1 at the top.
    zitem* list = broken_square();
    zcontour* chains = chain_follow(nullptr, list, CHAIN_SAME_ATTRS, 0.0f, 0.005f);
    EXPECT_FALSE(chains_follow_outer(0.5f, &chains));
    EXPECT_TRUE(chains_follow_outer(1.2f, &chains));
    zitem* joined = contourlist_copy_chains(chains);
    EXPECT_NEAR(path_signed_area(joined), 400.0, 0.01);
    zcoord_tag s{}, e{};
    chain_end_points(joined, &s, &e);
    EXPECT_NEAR(s.x, e.x, 1e-3);
    EXPECT_NEAR(s.y, e.y, 1e-3);
    itemlist_free(&joined);
    contourlist_free(&chains);
}

// The outline in four corner pieces with a gap of 1 in the middle of every
// side, one piece running the other way: the boundary is followed from the
// piece reaching furthest right, counter-clockwise, taking each piece whose
// end comes within the gap (turned round where its far end is the near one).
TEST(ChainsFollowOuter, FollowsPiecesAcrossGapsTurningThemRound)
{
    contour_test::state_scope st;
    auto line = [](float x0, float y0, float x1, float y1) {
        zitem* it = item_new_line_xy(x0, y0, x1, y1);
        it->type = 1;
        it->pointage = 1;
        return it;
    };
    const float gaps[] = {0.5f, 1.2f};
    for (float gap : gaps) {
        zitem* list = nullptr;
        for (zitem* it : {line(0, 9.5f, 0, 0), line(0, 0, 9.5f, 0),            // lower left
                          line(10.5f, 0, 20, 0), line(20, 0, 20, 9.5f),        // lower right
                          line(20, 10.5f, 20, 20), line(20, 20, 10.5f, 20),    // upper right
                          line(0, 10.5f, 0, 20), line(0, 20, 9.5f, 20)})       // upper left, running back
            itemlist_append(&list, it);
        zcontour* chains = chain_follow(nullptr, list, CHAIN_SAME_ATTRS, 0.0f, 0.005f);
        ASSERT_EQ(contourlist_count(chains), 4);
        const bool closed = chains_follow_outer(gap, &chains);
        EXPECT_EQ(closed, gap > 1.0f) << gap;
        if (closed) {
            zitem* joined = contourlist_copy_chains(chains);
            EXPECT_NEAR(path_signed_area(joined), 400.0, 0.01);
            zcoord_tag s{}, e{};
            chain_end_points(joined, &s, &e);
            EXPECT_NEAR(s.x, e.x, 1e-3);
            EXPECT_NEAR(s.y, e.y, 1e-3);
            itemlist_free(&joined);
        }
        contourlist_free(&chains);
    }
}

class StripRegionsOracle : public StripRegions, public ::testing::WithParamInterface<int> {};

TEST_P(StripRegionsOracle, AreasMatchTheUnionOfTheOutlines)
{
    design("R.KVD", {{0, 0}, {30, 0}, {30, 20}, {0, 20}});
    std::mt19937 rng(GetParam());
    std::uniform_real_distribution<float> at(0.0f, 80.0f);
    std::vector<OracleRect> rects;
    for (int i = 0; i < 25; ++i) {
        float x = std::round(at(rng) * 8.0f) / 8.0f, y = std::round(at(rng) * 8.0f) / 8.0f;
        place("R.KVD", 100 * (i + 1), x, y);
        rects.push_back({x, y, 30, 20});
    }
    const RectUnion want = rect_union(rects);
    zwasteregion* holes = nullptr;
    zwasteregion* outer = regions(&holes);
    EXPECT_NEAR(area_sum(outer) - area_sum(holes), want.area, 0.05);
    EXPECT_EQ(wasteregion_list_count(outer), want.pieces);
    wasteregion_list_free(&outer);
    wasteregion_list_free(&holes);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StripRegionsOracle, ::testing::Values(7, 11, 23, 42));

class WaveWidth : public RuleTypeDocTest {};

TEST_F(WaveWidth, NarrowWavesAreCutStraight)
{
    // Half waves as half circles: 6 long and 3 wide have radius 1.5, 8 by 4 radius 2.
    define(1, {{"TCODE", "41"}, {"NAME$", "NARROW"}, {"GENTP", "1"}, {"RULHT", "23.8"}, {"WAVE", "6"},
               {"WIDTH", "3"}});
    define(2, {{"TCODE", "42"}, {"NAME$", "WIDE"}, {"GENTP", "1"}, {"RULHT", "23.8"}, {"WAVE", "8"},
               {"WIDTH", "4"}});
    // Half waves of radius 200 (800 long, 400 wide): the sample of 40 holds
    // part of one arc, whose radius is the smallest; it is wide.
    define(3, {{"TCODE", "43"}, {"NAME$", "LONG"}, {"GENTP", "1"}, {"RULHT", "23.8"}, {"WAVE", "800"},
               {"WIDTH", "400"}});
    struct Case {
        int16_t type;
        float radius;
        bool wide;
    } cases[] = {{41, 1.5f, false}, {42, 2.0f, true}, {43, 200.0f, true}, {1, 100.0f, false}};
    for (const Case& k : cases) {
        zitem* it = item_new_line_xy(0, 0, 10, 0);
        it->type = k.type;
        float height = 0.0f;
        if (k.type != 1) {
            EXPECT_NEAR(ruletype_pattern_measure(doc(), it, &height), k.radius, 1e-3) << k.type;
        }
        EXPECT_EQ(ruletype_wave_is_wide(doc(), it, &height), k.wide) << k.type;
        item_free(&it);
    }
}

}  // namespace

// Three one-ups in a row, each overlapping the next, the last one mirrored:
// one region of 26 by 10, no hole.
TEST_F(StripRegions, ThreeOverlappingOneUpsInARowBecomeOneRegion)
{
    design("SQ.KVD", {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    ztransform_tag mir{};
    mir.a = -1.0f;
    mir.d = 1.0f;
    place("SQ.KVD", 100, 0, 0);
    place("SQ.KVD", 200, 26, 0, 1, &mir);   // mirrored: x 16..26
    place("SQ.KVD", 300, 8, 0);
    zwasteregion* holes = nullptr;
    zwasteregion* outer = regions(&holes);
    ASSERT_EQ(wasteregion_list_count(outer), 1);
    EXPECT_NEAR(path_signed_area(outer->outline), 260.0, 0.01);
    EXPECT_EQ(holes, nullptr);
    wasteregion_list_free(&outer);
    wasteregion_list_free(&holes);
}

// A design loop is placed only when it runs clockwise or its area exceeds
// 25: a 5 by 5 outline (area exactly 25) gives no region, a 5 by 5.01 one does.
TEST_F(StripRegions, AnOutlineOfAreaExactly25GivesNoRegion)
{
    design("SMALL5.KVD", {{0, 0}, {5, 0}, {5, 5}, {0, 5}});
    design("OVER5.KVD", {{0, 0}, {5, 0}, {5, 5.01f}, {0, 5.01f}});
    place("SMALL5.KVD", 100, 0, 0);
    place("OVER5.KVD", 200, 50, 0);
    zwasteregion* holes = nullptr;
    zwasteregion* outer = regions(&holes);
    ASSERT_EQ(wasteregion_list_count(outer), 1);
    EXPECT_NEAR(path_signed_area(outer->outline), 25.05, 0.01);
    EXPECT_NEAR(outer->box.xmin, 50.0f, 1e-3);
    wasteregion_list_free(&outer);
    wasteregion_list_free(&holes);
}
