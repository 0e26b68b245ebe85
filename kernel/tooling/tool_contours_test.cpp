// Tool contours: holes and board edges joined into chains, board edges
// joined across size-only pieces, hole modifiers merged into stripping holes,
// bridges carried over, chains taken between points and holes recognised as
// circles.

#include "kernel/tooling/tool_contours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/contour/output_paths.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/core/zstate.h"
#include "kernel/tooling/tooling_test_fixture.h"

using namespace contour_test;

namespace {

zitem* square(float x0, float y0, float x1, float y1, int16_t type, int16_t pointage = 2)
{
    zitem* sq = polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
    for (zitem* it = sq; it; it = it->link) {
        it->type = type;
        it->pointage = pointage;
    }
    return sq;
}

zcontour* contour_with(zitem* chain)
{
    zcontour* c = contour_new();
    c->items = chain;
    c->type = chain ? chain->type : 0;
    return c;
}

std::vector<zcontour*> of_type(zcontour* list, int16_t type)
{
    std::vector<zcontour*> out;
    for (zcontour* c = list; c; c = c->next)
        if (c->items && c->items->type == type)
            out.push_back(c);
    return out;
}

TEST(ToolContours, HolesAreChainedAndRulesGrouped)
{
    state_scope st;
    rule_type_class_init();
    // A stripping hole given as four loose lines, two of them reversed and
    // out of order, between two cut lines of one pointage.
    zitem* list = chain({line(0, -10, 50, -10, 1, 2), line(10, 0, 10, 10, 176), line(0, 0, 10, 0, 176),
                         line(0, 10, 10, 10, 176), line(0, 0, 0, 10, 176), line(50, -10, 50, -20, 1, 2)});
    zcontour* contours = tool_contours_build(nullptr, nullptr, true, false, false, TOOL_BOARD_NONE, &list, nullptr);
    EXPECT_EQ(list, nullptr);
    auto holes = of_type(contours, 176);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_EQ(itemlist_count(holes[0]->items), 4);
    EXPECT_NEAR(std::fabs(path_signed_area(holes[0]->items)), 100.0, 1e-3);
    for (zitem* it = holes[0]->items; it; it = it->link)
        EXPECT_EQ(it->pointage, 0);
    auto cuts = of_type(contours, 1);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(itemlist_count(cuts[0]->items), 2);
    contourlist_free(&contours);
}

TEST(ToolContours, GroupsFollowCodePointageAndSubtype)
{
    struct Case {
        bool all_groups;
        bool subtype;
        int groups;
    } cases[] = {{false, false, 3}, {true, false, 2}, {true, true, 3}};
    for (const Case& k : cases) {
        zitem* items = chain({line(0, 0, 1, 0, 1, 2), line(1, 0, 2, 0, 5, 2), line(2, 0, 3, 0, 1, 2)});
        items->link->link->subtype = 7;
        zoutpath* paths = itemlist_group_outpaths(k.all_groups, k.subtype, items);
        int n = 0;
        for (zoutpath* p = paths; p; p = p->next)
            ++n;
        EXPECT_EQ(n, k.groups) << k.all_groups << k.subtype;
        outpathlist_free(&paths);
    }
}

TEST(BoardEdgesJoin, SizeOnlyPiecesJoinAndTheChainStartsAtTheLongestEdgeItem)
{
    state_scope st;
    zcontour* list = nullptr;
    contourlist_append(contour_with(chain({line(0, 0, 60, 0, 175), line(60, 0, 100, 0, 175)})), &list);
    contourlist_append(contour_with(chain({line(100, 0, 100, 50, 215)})), &list);
    contourlist_append(contour_with(chain({line(100, 50, 0, 50, 175), line(0, 50, 0, 20, 175)})), &list);
    contourlist_append(contour_with(chain({line(0, 20, 0, 0, 215)})), &list);
    contourlist_append(contour_with(square(20, 10, 30, 20, 176)), &list);
    board_edges_join(175, &list);
    ASSERT_EQ(contourlist_count(list), 2);
    auto edges = of_type(list, 175);
    ASSERT_EQ(edges.size(), 1u);
    const zitem* first = edges[0]->items;
    EXPECT_NEAR(item_as_line(first)->seg.start.x, 100, 1e-4);   // the 100-long top follows a 215 piece
    EXPECT_NEAR(item_as_line(first)->seg.start.y, 50, 1e-4);
    int size_only = 0;
    for (const zitem* it = first; it; it = it->link) {
        size_only += it->type == 215;
        if (it->type == 215) {
            EXPECT_EQ(it->subtype, 0);
        }
    }
    EXPECT_EQ(size_only, 2);
    EXPECT_EQ(itemlist_count(first), 6);
    contourlist_free(&list);
}

TEST(HoleModifiers, OutsideModifierGrowsAHoleInsideOneCutsIt)
{
    state_scope st;
    struct Case {
        int16_t modifier;
        double area;
    } cases[] = {{181, 450.0}, {180, 350.0}};
    for (const Case& k : cases) {
        zcontour* list = nullptr;
        contourlist_append(contour_with(square(0, 0, 20, 20, 176)), &list);
        contourlist_append(contour_with(square(15, 5, 25, 15, k.modifier)), &list);
        contours_apply_hole_modifiers(nullptr, &list, 0, 0.0f, nullptr);
        ASSERT_EQ(contourlist_count(list), 1) << k.modifier;
        EXPECT_NEAR(std::fabs(path_signed_area(list->items)), k.area, 0.01) << k.modifier;
        for (zitem* it = list->items; it; it = it->link) {
            EXPECT_EQ(it->type, 176);
            EXPECT_EQ(it->pointage, 0);
        }
        contourlist_free(&list);
    }
}

TEST(HoleModifiers, OpenModifierIsClosedAlongTheHole)
{
    state_scope st;
    // A bulge drawn as an open line leaving the hole's right side and coming back.
    zcontour* list = nullptr;
    contourlist_append(contour_with(square(0, 0, 20, 20, 176)), &list);
    contourlist_append(contour_with(polyline({{18, 5}, {25, 5}, {25, 15}, {18, 15}}, false)), &list);
    for (zitem* it = list->next->items; it; it = it->link)
        it->type = 181;
    contours_apply_hole_modifiers(nullptr, &list, 0, 0.0f, nullptr);
    ASSERT_EQ(contourlist_count(list), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(list->items)), 450.0, 0.01);
    contourlist_free(&list);
}

TEST(HoleModifiers, ModifierAwayFromEveryHoleGoesToCode21)
{
    state_scope st;
    zcodegroups groups{};
    zcontour* list = nullptr;
    contourlist_append(contour_with(square(0, 0, 20, 20, 176)), &list);
    contourlist_append(contour_with(square(40, 40, 50, 50, 180)), &list);
    contours_apply_hole_modifiers(nullptr, &list, 0, 1.0f, &groups);
    ASSERT_EQ(contourlist_count(list), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(list->items)), 400.0, 0.01);
    ASSERT_EQ(groups.count, 1);
    EXPECT_EQ(groups.entries[0].code, 21);
    codegroups_free(&groups);
    contourlist_free(&list);
    // Without an offset the untouched modifier is only dropped.
    contourlist_append(contour_with(square(0, 0, 20, 20, 176)), &list);
    contourlist_append(contour_with(square(40, 40, 50, 50, 180)), &list);
    contours_apply_hole_modifiers(nullptr, &list, 0, 0.0f, &groups);
    EXPECT_EQ(groups.count, 0);
    contourlist_free(&list);
}

TEST(BridgesTransfer, BridgeMovesToTheLineAlongIt)
{
    state_scope st;
    zitem* source = line(0, 0, 100, 0, 176);
    zbridgework w{};
    w.kind = 3;
    w.count = 1;
    w.width = 2.0f;
    w.pos[0] = 50.0f;
    item_bridge_pattern_set(&w, source);
    zitem* target = chain({line(0, 0.002f, 40, 0.002f, 176), line(40, 0.002f, 100, 0.002f, 176)});
    bridges_transfer(source, target, 0, 0.005f);
    zbridgework got{};
    bridge_pattern_of_item(target, &got);
    EXPECT_EQ(got.count, 0);
    bridge_pattern_of_item(target->link, &got);
    ASSERT_EQ(got.count, 1);
    EXPECT_NEAR(got.pos[0], 10.0f, 1e-3);
    EXPECT_NEAR(got.width, 3.0f, 1e-3);
    itemlist_free(&source);
    itemlist_free(&target);
}

TEST(BridgeAddAt, ShapeCodeTakesTheModeAndPositionsStaySorted)
{
    // Notch shapes 10..29 keep their units digit and take the mode as tens;
    // other shapes and mode 0 leave the code alone.
    struct Case {
        int16_t side;
        int mode;
        int16_t want;
    } cases[] = {{12, 0, 12}, {12, 2, 22}, {25, 1, 15}, {29, 3, 39}, {5, 2, 5}, {30, 1, 30}};
    for (const Case& c : cases) {
        state_scope st;
        zitem* source = line(0, 0, 100, 0, 176);
        zbridgework w{};
        w.kind = 3;
        w.side = c.side;
        w.count = 1;
        w.width = 2.0f;
        w.pos[0] = 50.0f;
        item_bridge_pattern_set(&w, source);
        zitem* target = line(0, 1, 100, 1, 176);
        bridge_add_at(source, 70.0f, 2.0f, c.mode, target);
        bridge_add_at(source, 30.0f, 2.0f, c.mode, target);
        zbridgework got{};
        bridge_pattern_of_item(target, &got);
        EXPECT_EQ(got.side, c.want) << c.side << " mode " << c.mode;
        ASSERT_EQ(got.count, 2);
        EXPECT_NEAR(got.pos[0], 30.0f, 1e-3);
        EXPECT_NEAR(got.pos[1], 70.0f, 1e-3);
        itemlist_free(&source);
        itemlist_free(&target);
    }
    // On a short target the width is held to half its length and the
    // bridge kept inside it.
    state_scope st;
    zitem* source = line(0, 0, 100, 0, 176);
    zitem* target = line(0, 1, 8, 1, 176);
    bridge_add_at(source, 7.5f, 10.0f, 0, target);
    zbridgework got{};
    bridge_pattern_of_item(target, &got);
    ASSERT_EQ(got.count, 1);
    EXPECT_NEAR(got.width, 4.0f, 1e-3);
    EXPECT_NEAR(got.pos[0], 6.0f, 1e-3);
    itemlist_free(&source);
    itemlist_free(&target);
}

TEST(SectionUniteGroups, OverlappingFilledGroupsBecomeOneRegion)
{
    state_scope st;
    // Three filled groups: two overlapping squares and one apart.
    zitemtree* root = section_node_new("");
    const float boxes[3][4] = {{0, 0, 10, 10}, {5, 5, 15, 15}, {30, 0, 40, 10}};
    for (int g = 0; g < 3; ++g) {
        char name[4] = {'G', static_cast<char>('1' + g), 0, 0};
        zitemtree* grp = section_node_new(name);
        section_name_insert(grp, name, 100 * (g + 1), root);
        grp->header->sclass = 1003;
        grp->header->stroke = 10;
        int16_t n = 100;
        for (zitem* it = square(boxes[g][0], boxes[g][1], boxes[g][2], boxes[g][3], 1); it;) {
            zitem* next = it->link;
            it->link = nullptr;
            it->line = n;
            n = static_cast<int16_t>(n + 100);
            itemtree_insert_item(nullptr, &it, grp);
            it = next;
        }
    }
    section_unite_groups(root);
    zregionnode* regions = nullptr;
    section_regions_collect(root, 0, &regions);
    std::vector<double> areas;
    for (zregionnode* r = regions; r; r = r->next)
        areas.push_back(std::fabs(path_signed_area(r->items)));
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NEAR(areas[0], 100.0, 1e-3);
    EXPECT_NEAR(areas[1], 175.0, 1e-3);
    regionlist_free(&regions);
    itemtree_free(&root);
}

TEST(ChainBetweenPoints, PartOfAClosedChain)
{
    zitem* sq = square(0, 0, 10, 10, 1);
    zcoord_tag p{5, 0}, q{10, 5};
    zitem* part = chain_between_points(sq, &p, &q);
    EXPECT_NEAR(itemlist_length(part), 10.0f, 1e-4);
    zcoord_tag s{}, e{};
    chain_end_points(part, &s, &e);
    EXPECT_NEAR(s.x, 5, 1e-4);
    EXPECT_NEAR(e.y, 5, 1e-4);
    itemlist_free(&part);
    itemlist_free(&sq);
}

TEST(OutlineToCircle, RoundHoleBecomesACircleASlotIsEmptied)
{
    state_scope st;
    zstate->offset.extra = 0.1f;
    const float pi2 = static_cast<float>(M_PI / 2);
    zitem* round = chain({arc(3, 4, 5, 0, pi2), arc(3, 4, 5, pi2, pi2), arc(3, 4, 5, 2 * pi2, pi2),
                          arc(3, 4, 5, 3 * pi2, pi2)});
    outline_to_circle(&round);
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->link, nullptr);
    const zgeomline_tag& c = item_as_line(round)->seg;
    EXPECT_NEAR(c.radius, 5.1f, 0.02f);
    EXPECT_NEAR(c.centre.x, 3.0f, 0.02f);
    EXPECT_NEAR(c.centre.y, 4.0f, 0.02f);
    EXPECT_NEAR(c.sweep, 2 * M_PI, 1e-5);
    itemlist_free(&round);

    for (auto box : {std::vector<float>{0, 0, 20, 5}, std::vector<float>{0, 0, 30, 30}}) {
        zitem* slot = square(box[0], box[1], box[2], box[3], 176);
        outline_to_circle(&slot);
        EXPECT_EQ(slot, nullptr) << box[2];
        itemlist_free(&slot);
    }
    zstate->offset.extra = 0.0f;
}

TEST(DoubledRubber, SecondLineGoesFirstMovesOut)
{
    zitem* list = chain({line(0, 0, 10, 0, 221), line(10, 0, 0, 0, 221), line(0, 5, 10, 5, 221)});
    zitem* taken = itemlist_take_doubled_rubber(&list);
    EXPECT_EQ(itemlist_count(taken), 1);
    EXPECT_EQ(itemlist_count(list), 1);
    EXPECT_NEAR(item_as_line(list)->seg.start.y, 5, 1e-4);
    itemlist_free(&taken);
    itemlist_free(&list);
}

TEST(ContourModifyByItems, ModifiersMergeAndTheContourKeepsItsTurn)
{
    state_scope st;
    // A 20 by 20 contour and a 10 by 10 modifier over its right side: mode 1
    // unites an outside modifier (450) and cuts an inside one away (350). The
    // result turns as the contour did; true only for a clockwise one (whose
    // chain the merge once left with its last item, leaking the others).
    struct Case {
        int16_t modifier;
        bool clockwise;
        double area;
    } cases[] = {{181, false, 450.0}, {180, false, 350.0}, {181, true, 450.0}};
    for (const Case& k : cases) {
        zcontour* c = contour_with(square(0, 0, 20, 20, 176));
        if (k.clockwise)
            chain_reverse(&c->items);
        zitem* mods = square(15, 5, 25, 15, k.modifier);
        EXPECT_EQ(contour_modify_by_items(nullptr, mods, 0.0f, c), k.clockwise) << k.modifier;
        ASSERT_NE(c->items, nullptr);
        EXPECT_NEAR(path_signed_area(c->items), k.clockwise ? -k.area : k.area, 0.01) << k.modifier;
        contourlist_free(&c);
    }
}

TEST(ToolContoursChain, OtherItemsFirstThenTheHoleAsOneChain)
{
    state_scope st;
    rule_type_class_init();
    // A hole given as four loose lines in a shuffled order behind an
    // unrelated rule line: the list comes back with the rule line first and
    // the hole's four lines chained end to start.
    zitem* list = line(100, 0, 110, 0, 1);
    zitem* hole = square(0, 0, 10, 10, 176);
    zitem* a = hole;
    zitem* b = a->link;
    zitem* c = b->link;
    zitem* d = c->link;
    a->link = nullptr;
    b->link = nullptr;
    c->link = nullptr;
    d->link = nullptr;
    for (zitem* it : {c, a, d, b})
        itemlist_append(&list, it);
    tool_contours_chain(nullptr, nullptr, true, false, false, 0, &list, nullptr);
    ASSERT_EQ(itemlist_count(list), 5);
    EXPECT_EQ(list->type, 1);
    zitem* h = list->link;
    for (zitem* it = h; it->link; it = it->link) {
        zcoord_tag s{}, e{}, ns{}, ne{};
        item_end_points(it, &s, &e);
        item_end_points(it->link, &ns, &ne);
        EXPECT_NEAR(e.x, ns.x, 1e-4);
        EXPECT_NEAR(e.y, ns.y, 1e-4);
        EXPECT_EQ(it->pointage, 0);
    }
    EXPECT_NEAR(std::fabs(path_signed_area(h)), 100.0, 1e-3);
    itemlist_free(&list);
}

// The whole build: a rule line, a stripping hole of loose shuffled lines of
// pointage 2 and an outside modifier overlapping its right side. The hole
// comes back after the line as one chain of pointage 0 grown by the part of
// the modifier outside it (100 + 24 - 8), and the modifier is gone; an empty
// list gives no contour and no message.
TEST(ToolContoursBuild, HoleChainedAndGrownByItsModifier)
{
    state_scope st;
    rule_type_class_init();
    zitem* list = line(100, 0, 110, 0, 1);
    zitem* loose[4];
    zitem* hole = square(0, 0, 10, 10, 176);
    for (int i = 0; i < 4; ++i) {
        loose[i] = hole;
        hole = hole->link;
        loose[i]->link = nullptr;
    }
    for (int i : {2, 0, 3, 1})
        itemlist_append(&list, loose[i]);
    itemlist_concat(square(8, 2, 14, 6, 181), &list);
    zcontour* contours = tool_contours_build(nullptr, nullptr, true, true, false, 0, &list, nullptr);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(contourlist_count(contours), 2);
    EXPECT_EQ(contours->items->type, 1);
    zcontour* h = contours->next;
    EXPECT_NEAR(std::fabs(path_signed_area(h->items)), 116.0, 1e-3);
    for (zitem* it = h->items; it; it = it->link) {
        EXPECT_EQ(it->type, 176);
        EXPECT_EQ(it->pointage, 0);
    }
    contourlist_free(&contours);

    zitem* none = nullptr;
    EXPECT_EQ(tool_contours_build(nullptr, nullptr, true, true, false, 0, &none, nullptr), nullptr);
    EXPECT_TRUE(msgcode_ok());
}

TEST(OutlineToCircle, SixteenWideIsStillAHole)
{
    state_scope st;
    // Not wider than 16: a circle of radius 8; a 16.2 circle is not a hole.
    const float pi2 = static_cast<float>(M_PI / 2);
    for (float r : {8.0f, 8.1f}) {
        zitem* round = chain({arc(0, 0, r, 0, pi2), arc(0, 0, r, pi2, pi2), arc(0, 0, r, 2 * pi2, pi2),
                              arc(0, 0, r, 3 * pi2, pi2)});
        outline_to_circle(&round);
        if (r == 8.0f) {
            ASSERT_NE(round, nullptr);
            EXPECT_NEAR(item_as_line(round)->seg.radius, 8.0f, 0.02f);
        } else {
            EXPECT_EQ(round, nullptr);
        }
        itemlist_free(&round);
    }
}

TEST(ChainMostlyInside, MoreThanOneOrMoreThanAThirdInside)
{
    state_scope st;
    // A section holding a 10 by 10 square: a chain keeping 1 of its 2 inside
    // is mostly inside (1 > 0.6), 0.5 of 10.5 is not, 5 of 15 is (5 > 1).
    zitemtree* root = section_node_new("");
    int16_t n = 100;
    for (zitem* it = square(0, 0, 10, 10, 1); it;) {
        zitem* next = it->link;
        it->link = nullptr;
        it->line = n;
        n = static_cast<int16_t>(n + 100);
        itemtree_insert_item(nullptr, &it, root);
        it = next;
    }
    struct Case {
        float x0, x1;
        bool inside;
    } cases[] = {{9, 11, true}, {9.5f, 20, false}, {5, 20, true}, {20, 30, false}};
    for (const Case& k : cases) {
        zitem* c = line(k.x0, 5, k.x1, 5, 1);
        EXPECT_EQ(chain_mostly_inside(c, root), k.inside) << k.x0 << ".." << k.x1;
        itemlist_free(&c);
    }
    EXPECT_FALSE(chain_mostly_inside(nullptr, root));
    itemtree_free(&root);
}

TEST(ItemlistLoopsTol, CrossingSquaresComeBackAsLoops)
{
    state_scope st;
    // Two 10 by 10 squares overlapping by 5 by 5, and a loose line: split at
    // their two crossings, the list comes back as closed loops only.
    zitem* list = square(0, 0, 10, 10, 1);
    itemlist_concat(square(5, 5, 15, 15, 1), &list);
    itemlist_append(&list, line(50, 50, 60, 50, 1));
    itemlist_loops_tol(0.005f, &list);
    ASSERT_NE(list, nullptr);
    double length = 0.0;
    for (zitem* it = list; it; it = it->link)
        length += item_length(it);
    EXPECT_NEAR(length, 80.0, 1e-3);
    itemlist_free(&list);
}

}  // namespace

namespace {

// Mode 0: a lower board edge (175) is the outside of its board, so a
// hole-outside modifier cuts it and a hole-inside one grows it, the other way
// round from a stripping hole (176); either turn of the contour gives the same.
// An open modifier with one end inside and one outside the contour does not
// count and leaves it as it was.
TEST(HoleModifiers, BoardEdgeTakesModifiersTheOtherWayRound)
{
    state_scope st;
    struct Case {
        int16_t contour;
        bool clockwise;
        int16_t modifier;
        double area;
    } cases[] = {{175, false, 181, 350.0}, {175, false, 180, 450.0}, {175, true, 180, 450.0},
                 {176, true, 181, 450.0},  {176, true, 180, 350.0}};
    for (const Case& k : cases) {
        zcontour* list = nullptr;
        zitem* p = square(0, 0, 20, 20, k.contour);
        if (k.clockwise)
            chain_reverse(&p);
        contourlist_append(contour_with(p), &list);
        contourlist_append(contour_with(square(15, 5, 25, 15, k.modifier)), &list);
        contours_apply_hole_modifiers(nullptr, &list, 0, 0.0f, nullptr);
        ASSERT_EQ(contourlist_count(list), 1) << k.contour << " " << k.modifier;
        EXPECT_NEAR(std::fabs(path_signed_area(list->items)), k.area, 0.01) << k.contour << " " << k.modifier;
        for (zitem* it = list->items; it; it = it->link)
            EXPECT_EQ(it->type, k.contour);
        contourlist_free(&list);
    }
    zcontour* list = nullptr;
    contourlist_append(contour_with(square(0, 0, 20, 20, 176)), &list);
    contourlist_append(contour_with(polyline({{10, 10}, {25, 10}}, false)), &list);
    list->next->items->type = 181;
    contours_apply_hole_modifiers(nullptr, &list, 0, 0.0f, nullptr);
    ASSERT_EQ(contourlist_count(list), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(list->items)), 400.0, 0.01);
    contourlist_free(&list);
}

}  // namespace

namespace {

// A stripping hole that spans the fixed frame of the stripping board (within
// 90 of its left and right sides, within 30 of its bottom and 0.1 of its
// top) is the board's outer waste: a hole-outside modifier cuts it instead
// of growing it. Away from the top, or without the frame, it grows it. An
// open modifier with one end inside the hole and one outside is no modifier.
class HoleModifiersFrame : public ToolingLayoutTest {
protected:
    double area_after(float top, bool frame, std::initializer_list<zcoord_tag> mod, bool closed)
    {
        if (frame && fixed_ == nullptr) {
            zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
            zitemtree* out = add_section(f, "STRIPOUT", 100);
            zitemtree* die = add_section(out, "DIE", 100);
            fixed_ = add_section(die, "FIXED", 300);
            outline_add(d_, fixed_, 100, 100, 175, {{0, 0}, {500, 0}, {500, 300}, {0, 300}});
        }
        zcontour* list = nullptr;
        contourlist_append(contour_with(square(50, 10, 460, top, 176)), &list);
        zitem* q = contour_test::polyline(mod, closed);
        for (zitem* it = q; it; it = it->link) it->type = 181;
        contourlist_append(contour_with(q), &list);
        contours_apply_hole_modifiers(d_, &list, 0, 0.0f, nullptr);
        EXPECT_EQ(contourlist_count(list), 1);
        const double a = list ? std::fabs(path_signed_area(list->items)) : 0.0;
        contourlist_free(&list);
        return a;
    }
    zitemtree* fixed_ = nullptr;
};

TEST_F(HoleModifiersFrame, TheOuterWasteIsCutByAnOutsideModifier)
{
    const std::initializer_list<zcoord_tag> bump = {{450, 100}, {470, 100}, {470, 120}, {450, 120}};
    EXPECT_NEAR(area_after(299.95f, false, bump, true), 410.0 * 289.95 + 200.0, 0.5);
    EXPECT_NEAR(area_after(299.95f, true, bump, true), 410.0 * 289.95 - 200.0, 0.5);
    EXPECT_NEAR(area_after(299.5f, true, bump, true), 410.0 * 289.5 + 200.0, 0.5);
    // One end inside (440, 110), one outside (480, 110): left as it was.
    EXPECT_NEAR(area_after(299.5f, false, {{440, 110}, {480, 110}}, false), 410.0 * 289.5, 0.5);
}

}  // namespace

namespace {

// An arc of 350 degrees cut 10 degrees from its start: both pieces stay arcs
// (340 and 10 degrees) and the chain starts at the cut; a cut at the start
// changes nothing.
TEST(ChainCutAtPoint, ANearlyClosedArcKeepsItsPiecesRound)
{
    state_scope st;
    const float deg = static_cast<float>(M_PI / 180.0);
    zitem* c = contour_test::arc(0, 0, 10, 0, 350 * deg);
    const zcoord_tag at{10 * std::cos(10 * deg), 10 * std::sin(10 * deg)};
    chain_cut_at_point(&at, &c);
    ASSERT_EQ(itemlist_count(c), 2);
    std::vector<float> sweeps;
    for (zitem* it = c; it; it = it->link) {
        EXPECT_GT(item_as_line(it)->seg.radius, 0.0f);
        sweeps.push_back(std::fabs(item_as_line(it)->seg.sweep) / deg);
    }
    EXPECT_NEAR(sweeps[0], 340.0f, 0.01f);
    EXPECT_NEAR(sweeps[1], 10.0f, 0.01f);
    EXPECT_NEAR(item_start_point_val(c).x, at.x, 1e-3f);
    EXPECT_NEAR(item_start_point_val(c).y, at.y, 1e-3f);
    itemlist_free(&c);
    c = contour_test::arc(0, 0, 10, 0, 350 * deg);
    const zcoord_tag start{10, 0};
    chain_cut_at_point(&start, &c);
    EXPECT_EQ(itemlist_count(c), 1);
    itemlist_free(&c);
}

}  // namespace
