// Rule paths: shared holes, lead-ins without room, holes too close in a
// split section, lead-in types.

#include "kernel/contour/rule_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/contour/output_paths.h"

using namespace contour_test;

namespace {

const zrulepathtype knife{5, 0, 0.7f, 60, 2, 3.0f, 10.0f};

zoutpath* path_of(zitem* chain, int tool = 2)
{
    zoutpath* p = outpath_from_chain(chain);
    p->tool = tool;
    return p;
}

int count_circles(const zoutpath* list)
{
    int n = 0;
    for (const zoutpath* p = list; p != nullptr; p = p->next)
        for (const zitem* it = p->chain; it != nullptr; it = it->link)
            if (it->kind == TLINE && item_is_circle(it))
                ++n;
    return n;
}

struct groups_holder {
    zcodegroups g{};
    groups_holder() { g.extent = {0, 200, 0, 200}; }
    ~groups_holder() { codegroups_free(&g); }
    const zcodegroups::entry* find(int32_t code) const
    {
        for (int i = 0; i < g.count; ++i)
            if (g.entries[static_cast<size_t>(i)].code == code)
                return &g.entries[static_cast<size_t>(i)];
        return nullptr;
    }
};

}  // namespace

TEST(RulePaths, LongChainsMeetingShareOneHole)
{
    state_scope st;
    const zrulepathlimits limits{1, 0, 5.0f, 2.0f, 20.0f, 1000.0f};
    // Two long knives leaving the same point at a right angle.
    zoutpath* paths = nullptr;
    outpathlist_append(path_of(line(100, 0, 0, 0, 5)), &paths);
    outpathlist_append(path_of(line(100, 0, 100, 100, 5)), &paths);
    groups_holder gh;
    zoutpath* out = rulepaths_build(nullptr, nullptr, &knife, 1, &limits, false, nullptr, nullptr, &paths, &gh.g);
    EXPECT_EQ(out, paths);
    EXPECT_EQ(count_circles(out), 1);
    int chains = 0;
    for (const zoutpath* p = out; p != nullptr; p = p->next)
        if (p->chain != nullptr && !item_is_circle(p->chain))
            ++chains;
    EXPECT_EQ(chains, 2);
    for (const zoutpath* p = out; p != nullptr; p = p->next)
        for (const zitem* it = p->chain; it != nullptr; it = it->link)
            if (item_is_circle(it)) {
                EXPECT_NEAR(item_as_line(it)->seg.centre.x, 100, 1e-3);
                EXPECT_NEAR(item_as_line(it)->seg.centre.y, 0, 1e-3);
                EXPECT_EQ(it->type, 60);
            }
    outpathlist_free(&paths);
}

TEST(RulePaths, ShortChainWithoutRoomReportsItsLeadIn)
{
    state_scope st;
    const zrulepathlimits limits{0, 0, 5.0f, 2.0f, 20.0f, 1000.0f};
    // A short knife with rules running 0.5 beside every approach point.
    zoutpath* paths = nullptr;
    outpathlist_append(path_of(line(10, 10, 12, 10, 5)), &paths);
    outpathlist_append(path_of(line(-20, 10.5f, 9, 10.5f, 7)), &paths);
    outpathlist_append(path_of(line(13, 10.5f, 40, 10.5f, 7)), &paths);
    groups_holder gh;
    const zrulepathtype table[2] = {knife, {7, 0, 0.7f, 61, 2, 3.0f, 10.0f}};
    rulepaths_build(nullptr, nullptr, table, 2, &limits, false, nullptr, nullptr, &paths, &gh.g);
    const zcodegroups::entry* e = gh.find(RULEPATH_LEADIN_CROWDED);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->chain, nullptr);
    // The short chain's path begins with its lead-in.
    bool lead = false;
    for (const zoutpath* p = paths; p != nullptr; p = p->next)
        lead = lead || (p->chain != nullptr && p->chain->type == 173);
    EXPECT_TRUE(lead);
    outpathlist_free(&paths);
}

// A short knife drawn as a bezier gets its lead-in along the curve's own
// tangent at the end chosen, from a point clear of the other rules.
TEST(RulePaths, AShortBezierLeadsInAlongItsTangent)
{
    state_scope st;
    const zrulepathlimits limits{0, 0, 5.0f, 2.0f, 20.0f, 1000.0f};
    zoutpath* paths = nullptr;
    // Leaves (10, 10) heading straight up and ends at (12, 10) heading down.
    outpathlist_append(path_of(bezier({10, 10}, {10, 11}, {12, 11}, {12, 10}, 5)), &paths);
    groups_holder gh;
    rulepaths_build(nullptr, nullptr, &knife, 1, &limits, false, nullptr, nullptr, &paths, &gh.g);
    const zitem* lead = nullptr;
    for (const zoutpath* p = paths; p != nullptr; p = p->next)
        if (p->chain != nullptr && p->chain->type == 173) lead = p->chain;
    ASSERT_NE(lead, nullptr);
    ASSERT_EQ(lead->kind, TLINE);
    const zgeomline_tag& s = item_as_line(lead)->seg;
    EXPECT_LT(s.radius, 0.0f);
    // Either end of the curve: the lead-in runs vertically into it from below.
    EXPECT_NEAR(s.start.x, s.end.x, 1e-3f);
    EXPECT_NEAR(s.end.y, 10.0f, 1e-3f);
    EXPECT_LT(s.start.y, 10.0f - 1.5f);
    EXPECT_EQ(lead->link != nullptr ? lead->link->kind : -1, TBEZIER);
    outpathlist_free(&paths);
}

TEST(RulePaths, HolesTooCloseInTheFirstSplit)
{
    state_scope st;
    zitemtree* root = section_node_new("");
    zitemtree* split = section_node_new("");
    section_name_insert(split, "SPLIT1", 100, root);
    zitem* c1 = item_new_circle(60, 10, 10, 3);
    zitem* c2 = item_new_circle(60, 14, 10, 3);
    c1->line = 100;
    c2->line = 200;
    itemtree_insert_item(nullptr, &c1, split);
    itemtree_insert_item(nullptr, &c2, split);
    groups_holder gh;
    splitholes_mark_close(root, &knife, 1, &gh.g);
    const zcodegroups::entry* e = gh.find(RULEPATH_HOLES_CLOSE);
    ASSERT_NE(e, nullptr);
    int lines4 = 0;
    for (const zitem* it = e->chain; it != nullptr; it = it->link)
        if (it->pointage != 101 && std::fabs(item_length(it) - 4.0f) < 1e-3f)
            ++lines4;
    EXPECT_EQ(lines4, 2);
    itemtree_free(&root);
}

TEST(OutputPaths, SortByToolAndCodeGroups)
{
    state_scope st;
    zoutpath* list = nullptr;
    const int tools[] = {3, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
        zoutpath* p = outpath_from_chain(line(static_cast<float>(i), 0, static_cast<float>(i), 1));
        p->tool = tools[i];
        outpathlist_append(p, &list);
    }
    outpathlist_sort_by_tool(&list);
    const int want[] = {1, 2, 3, 3};
    int i = 0;
    for (zoutpath* p = list; p != nullptr; p = p->next, ++i)
        EXPECT_EQ(p->tool, want[i]);
    EXPECT_EQ(item_as_line(list->next->next->chain)->seg.start.x, 0.0f);
    outpathlist_free(&list);

    groups_holder gh;
    // An open chain gets its closed 0.1 outline; code 39 stays as given.
    codegroups_add_chain(5, line(0, 0, 10, 0), &gh.g);
    codegroups_add_chain(39, line(0, 0, 10, 0), &gh.g);
    codegroups_add_chain(5, line(0, 5, 10, 5), &gh.g);
    ASSERT_EQ(gh.g.count, 2);
    const zitem* c5 = gh.find(5)->chain;
    int outline = 0;
    for (const zitem* it = c5; it != nullptr; it = it->link)
        if (it->pointage == 101 && it->type == 0)
            ++outline;
    EXPECT_EQ(outline, 8);
    EXPECT_EQ(itemlist_count(gh.find(39)->chain), 1);
    for (int32_t code = 100; code < 130; ++code)
        codegroups_add_chain(code, line(0, 0, 1, 1), &gh.g);
    EXPECT_EQ(gh.g.count, codegroups_max);

    char name[11];
    split_section_name(12, name);
    EXPECT_STREQ(name, "SPLIT12   ");
}

TEST(RulePaths, EndHoleAvoidsAnotherChainEndingNearby)
{
    state_scope st;
    const zrulepathlimits limits{0, 0, 5.0f, 2.0f, 20.0f, 1000.0f};
    // A long knife along y = 0 and one rising from (2, 0) on it: each end
    // at the crossing has the other's end 2 away on the same knife, so both
    // holes go to the far ends.
    zoutpath* paths = nullptr;
    outpathlist_append(path_of(line(0, 0, 100, 0, 5)), &paths);
    outpathlist_append(path_of(line(2, 0, 2, 100, 5)), &paths);
    groups_holder gh;
    rulepaths_build(nullptr, nullptr, &knife, 1, &limits, false, nullptr, nullptr, &paths, &gh.g);
    std::vector<zcoord_tag> centres;
    for (const zoutpath* p = paths; p != nullptr; p = p->next)
        for (const zitem* it = p->chain; it != nullptr; it = it->link)
            if (item_is_circle(it))
                centres.push_back(item_as_line(it)->seg.centre);
    ASSERT_EQ(centres.size(), 2u);
    for (const zcoord_tag& c : centres)
        EXPECT_TRUE((std::fabs(c.x - 100) < 1e-3f && std::fabs(c.y) < 1e-3f) ||
                    (std::fabs(c.x - 2) < 1e-3f && std::fabs(c.y - 100) < 1e-3f))
            << c.x << " " << c.y;
    outpathlist_free(&paths);
}

TEST(RulePaths, CirclesMoveToTheRuleRunningIn)
{
    state_scope st;
    // A knife ending at the centre of a hole of diameter 6 is drawn back so
    // that 0.5 of it stays inside (a = sqrt(9 - 0.35^2) - 0.5), and the hole
    // centred on its new end; a hole that two knives run into stays.
    zitemtree* root = section_node_new("");
    zitemtree* sec = section_node_new("");
    section_name_insert(sec, "OUT", 100, root);
    zitem* items[] = {line(0, 0, 50, 0, 5), item_new_circle(60, 50, 0, 6), line(0, 20, 50, 20, 5),
                      line(50, 20, 50, 40, 5), item_new_circle(60, 50, 20, 6)};
    int16_t ln = 100;
    for (zitem* it : items) {
        it->line = ln;
        ln = static_cast<int16_t>(ln + 100);
        itemtree_insert_item(nullptr, &it, sec);
    }
    zitemtree* found_in = nullptr;
    zitem* circles = section_items_by_codes(root, &knife, 1, &found_in);
    EXPECT_EQ(itemlist_count(circles), 2);
    EXPECT_EQ(found_in, sec);
    rulecircles_to_rule_ends(root, &knife, 1, 0.5f);
    const float a = std::sqrt(9.0f - 0.35f * 0.35f) - 0.5f;
    const zitem* moved = section_find_line(sec, 100)->item;
    EXPECT_NEAR(item_as_line(moved)->seg.end.x, 50 - a, 1e-3);
    EXPECT_NEAR(item_length(moved), 50 - a, 1e-3);
    const zgeomline_tag& c1 = item_as_line(section_find_line(sec, 200)->item)->seg;
    EXPECT_NEAR(c1.centre.x, 50 - a, 1e-3);
    EXPECT_NEAR(c1.start.y, -3, 1e-3);
    EXPECT_NEAR(sec->extent.xmin, 0, 1e-3);
    EXPECT_NEAR(section_find_line(sec, 200)->extent.xmax, 53 - a, 1e-3);
    const zgeomline_tag& c2 = item_as_line(section_find_line(sec, 500)->item)->seg;
    EXPECT_NEAR(c2.centre.x, 50, 1e-4);
    EXPECT_NEAR(c2.centre.y, 20, 1e-4);
    itemtree_free(&root);
}

TEST(RulePaths, ZonesKeepTheRulesInsideThemAndPlaceTheirHoles)
{
    // Tool 150 is a zone of width 4: the square 40..60 by -10..10 becomes the
    // region 38..62 by -12..12. A knife across it keeps its part inside and
    // gets its hole at the new end; one lying inside with its end 1 from the
    // zone's edge gets its hole at the other end; one whose box meets the
    // zone's box but lies outside the region (beyond its rounded corner)
    // disappears.
    state_scope st;
    std::array<zruletool, 30> tools{};
    tools[150 - ruletool_first] = zruletool{ruletool_zone, 4.0f};
    const zrulepathlimits limits{1, 0, 5.0f, 2.0f, 20.0f, 1000.0f};
    struct zone_case {
        const char* what;
        zcoord_tag a, b;
        int chains;
        float length;
        zcoord_tag hole;
    };
    const zone_case cases[] = {
        {"across the zone", {0, 0}, {100, 0}, 1, 24.0f, {62, 0}},
        {"inside, near its edge", {45, 0}, {61, 0}, 1, 16.0f, {45, 0}},
        {"outside the region", {38.5f, 11.9f}, {38.2f, 13.0f}, 0, 0.0f, {0, 0}},
    };
    for (const zone_case& c : cases) {
        zoutpath* paths = nullptr;
        outpathlist_append(path_of(line(c.a.x, c.a.y, c.b.x, c.b.y, 5)), &paths);
        zitem* zone = polyline({{40, -10}, {60, -10}, {60, 10}, {40, 10}}, true);
        for (zitem* it = zone; it != nullptr; it = it->link)
            it->type = 150;
        outpathlist_append(path_of(zone, 0), &paths);
        groups_holder gh;
        rulepaths_build(nullptr, tools.data(), &knife, 1, &limits, false, nullptr, nullptr, &paths, &gh.g);
        int chains = 0;
        float length = 0.0f;
        const zitem* hole = nullptr;
        for (const zoutpath* p = paths; p != nullptr; p = p->next)
            for (const zitem* it = p->chain; it != nullptr; it = it->link) {
                if (item_is_circle(it))
                    hole = it;
                else if (it->type == 5) {
                    ++chains;
                    length += item_length(it);
                }
            }
        EXPECT_EQ(chains, c.chains) << c.what;
        if (c.chains == 0) {
            EXPECT_EQ(hole, nullptr) << c.what;
            outpathlist_free(&paths);
            continue;
        }
        EXPECT_NEAR(length, c.length, 1e-2f) << c.what;
        ASSERT_NE(hole, nullptr) << c.what;
        EXPECT_NEAR(item_as_line(hole)->seg.centre.x, c.hole.x, 1e-2f) << c.what;
        EXPECT_NEAR(item_as_line(hole)->seg.centre.y, c.hole.y, 1e-2f) << c.what;
        outpathlist_free(&paths);
    }
}

TEST(RulePaths, LeadInsCrossingOtherItemsAreReported)
{
    // A short knife with room all round gets its lead-in from (6.5, 10); an
    // item of the checked list crossing that lead-in has it reported under
    // code 14, and nothing is reported without that item.
    state_scope st;
    const zrulepathlimits limits{0, 0, 5.0f, 2.0f, 20.0f, 1000.0f};
    for (const bool crossing : {true, false}) {
        zoutpath* paths = nullptr;
        outpathlist_append(path_of(line(10, 10, 12, 10, 5)), &paths);
        list_holder items(crossing ? line(8, 5, 8, 15, 1) : line(30, 5, 30, 15, 1));
        groups_holder gh;
        rulepaths_build(nullptr, nullptr, &knife, 1, &limits, false, nullptr, items.items, &paths, &gh.g);
        const zcodegroups::entry* e = gh.find(RULEPATH_LEADIN_CROWDED);
        EXPECT_EQ(e != nullptr, crossing);
        if (e != nullptr) {
            ASSERT_NE(e->chain, nullptr);
            EXPECT_NEAR(item_start_point_val(e->chain).x, 6.5f, 1e-3f);
        }
        outpathlist_free(&paths);
    }
}

TEST(RulePaths, AKnifeCutInsideAZoneIsSplitWithAHoleAtEachOuterEnd)
{
    // The zone (tool 150, width 4) has a notch from its top edge between
    // x = 40 and 60 down to y = -5: grown, the notch leaves x = 42..58 above
    // y = -3 outside. A knife along y = 0 from 10 to 90 keeps both its ends
    // and loses its middle: two chains, holes at (10, 0) and (90, 0).
    state_scope st;
    std::array<zruletool, 30> tools{};
    tools[150 - ruletool_first] = zruletool{ruletool_zone, 4.0f};
    const zrulepathlimits limits{1, 0, 5.0f, 2.0f, 20.0f, 1000.0f};
    zoutpath* paths = nullptr;
    outpathlist_append(path_of(line(10, 0, 90, 0, 5)), &paths);
    zitem* zone =
        polyline({{0, -10}, {100, -10}, {100, 10}, {60, 10}, {60, -5}, {40, -5}, {40, 10}, {0, 10}}, true);
    for (zitem* it = zone; it != nullptr; it = it->link)
        it->type = 150;
    outpathlist_append(path_of(zone, 0), &paths);
    groups_holder gh;
    rulepaths_build(nullptr, tools.data(), &knife, 1, &limits, false, nullptr, nullptr, &paths, &gh.g);
    int chains = 0;
    float length = 0.0f;
    std::vector<zcoord_tag> holes;
    for (const zoutpath* p = paths; p != nullptr; p = p->next) {
        if (p->chain != nullptr && p->chain->type == 5)
            ++chains;
        for (const zitem* it = p->chain; it != nullptr; it = it->link) {
            if (item_is_circle(it))
                holes.push_back(item_as_line(it)->seg.centre);
            else if (it->type == 5)
                length += item_length(it);
        }
    }
    EXPECT_EQ(chains, 2);
    EXPECT_NEAR(length, 64.0f, 1e-2f);
    ASSERT_EQ(holes.size(), 2u);
    std::sort(holes.begin(), holes.end(), [](const zcoord_tag& a, const zcoord_tag& b) { return a.x < b.x; });
    EXPECT_NEAR(holes[0].x, 10.0f, 1e-2f);
    EXPECT_NEAR(holes[1].x, 90.0f, 1e-2f);
    outpathlist_free(&paths);
}
