// Panel finding on a 100 x 50 box of cut lines split by a crease at x = 50:
// the ray reference and its text, groups with and without operations, thin
// combinations and the limits of the point table.

#include "kernel/commands/panels.h"

#include <algorithm>

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"

using namespace kwno;

namespace {

TEST(PanelRayText, LinesAndParametersLoseTrailingZeros)
{
    const struct {
        int16_t line;
        float param;
        const char* want;
    } cases[] = {
        {150, 0.5f, "DIV((:A,1.5),0.5)"},
        {100, 0.25f, "DIV((:A,1),0.25)"},
        {1230, 1.0f, "DIV((:A,12.3),1)"},
        {5, 0.0f, "DIV((:A,0.05),0)"},
        {100, 0.123456f, "DIV((:A,1),0.12346)"},
    };
    for (const auto& k : cases) {
        char out[64];
        panel_ray_text(":A", k.line, k.param, out, sizeof out);
        EXPECT_STREQ(out, k.want);
    }
}

TEST(ChainDropDetours, ItemsBetweenTwoStartsAtOnePointGo)
{
    // Square with a spur out and back at (10, 0): the spur goes.
    zitem* c = nullptr;
    zitem* tail = nullptr;
    const float pts[][4] = {{0, 0, 10, 0}, {10, 0, 15, -5}, {15, -5, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10},
                            {0, 10, 0, 0}};
    for (const auto& p : pts) {
        const zcoord_tag a{p[0], p[1]}, b{p[2], p[3]};
        itemlist_append_tail(item_new_line_typed(&a, &b, 1, 0), &c, &tail);
    }
    chain_drop_detours(&c);
    EXPECT_EQ(itemlist_count(c), 4);
    EXPECT_NEAR(path_signed_area(c), 100.0, 1e-3);
    itemlist_free(&c);
}

class PanelsTest : public EditCmdTest {
protected:
    void design()
    {
        put_rect(100, 50);
        put(line_item(500, 50, 0, 50, 50, 2));
    }
    // The options of the current command: keyword and values, in order.
    void options(std::initializer_list<std::pair<int, std::vector<float>>> given)
    {
        zstate->zoptset.reset();
        zstate->value_top = 0;
        zstate->text_top = 0;
        zstate->value_mark = 0;
        zstate->text_mark = 0;
        msgcode_clear();
        for (const auto& g : given) {
            for (float v : g.second)
                optval_push_real(v);
            optarg_record(g.first);
        }
    }
    std::string code() const { return std::string(zstate->msgcode.data(), 6); }
};

TEST_F(PanelsTest, TheRayReferenceNamesTheEdgeOfTheEnclosingPanel)
{
    design();
    char text[256];
    zcoord_tag cross{};
    zitem* path = nullptr;
    ASSERT_TRUE(panel_ray_reference(doc_, {25, 25}, false, text, sizeof text, &cross, &path));
    EXPECT_STREQ(text, "DIV((:,5),0.5)");
    EXPECT_NEAR(cross.x, 50, 1e-3);
    ASSERT_NE(path, nullptr);
    EXPECT_NEAR(path_signed_area(path), 2500.0, 0.5);
    itemlist_free(&path);

    EXPECT_FALSE(panel_ray_reference(doc_, {150, 25}, false, text, sizeof text, &cross, nullptr));
    EXPECT_STREQ(text, "");
}

// The ray looks at the varnish lines in mode 2 only, and only at the lines
// of the section orders a filter leaves.
TEST_F(PanelsTest, TheRayReferenceLooksWhereItIsTold)
{
    // The box in section 1.00, the crease in 2.00, the varnish square in 3.00.
    zitemtree* box = put_section(100, "BOX");
    zitemtree* crease = put_section(200, "CR");
    zitemtree* varn = put_section(300, "VA");
    const float pts[][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    const float sq[][2] = {{10, 20}, {20, 20}, {20, 30}, {10, 30}};
    for (int i = 0; i < 4; i++) {
        put(line_item(100 * (i + 1), pts[i][0], pts[i][1], pts[(i + 1) % 4][0], pts[(i + 1) % 4][1]), box);
        put(line_item(100 * (i + 1), sq[i][0], sq[i][1], sq[(i + 1) % 4][0], sq[(i + 1) % 4][1], 85), varn);
    }
    put(line_item(100, 50, 0, 50, 50, 2), crease);
    zseldata box_only;
    filter_init(&box_only);
    filter_set_value(CK_LINES, 100, &box_only);
    zrayrefargs plain, varnish, boxed;
    varnish.filter_mode = 2;
    boxed.filter = &box_only;
    const struct {
        const zrayrefargs* where;
        double area;
    } cases[] = {{&plain, 2500}, {&varnish, 100}, {&boxed, 5000}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.area);
        zcoord_tag cross{};
        zitem* path = nullptr;
        ASSERT_TRUE(panel_ray_reference(doc_, {15, 25}, false, nullptr, 0, &cross, &path, *k.where));
        EXPECT_NEAR(path_signed_area(path), k.area, 1.0);
        itemlist_free(&path);
    }
    filter_reset(&box_only);
}

// A window cut inside the panel lies on the ray. Going on from the window's
// far side finds the panel; with the start moved back by 0.005 the same
// window comes round again, and the bounded passes still end.
TEST_F(PanelsTest, TheRayGoesOnPastAPathThatDoesNotEncloseThePoint)
{
    design();
    put_line(600, 30, 20, 30, 30);
    put_line(700, 30, 30, 40, 30);
    put_line(800, 40, 30, 40, 20);
    put_line(900, 40, 20, 30, 20);
    char text[256];
    zcoord_tag cross{};
    zitem* path = nullptr;
    ASSERT_TRUE(panel_ray_reference(doc_, {25, 25}, false, text, sizeof text, &cross, &path));
    EXPECT_NEAR(path_signed_area(path), 2500.0, 1.0);
    itemlist_free(&path);
    panel_ray_reference(doc_, {25, 25}, true, text, sizeof text, &cross, nullptr);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(PanelsTest, GroupsGiveTheirBaseOrTheUnionWithMovedPaths)
{
    design();
    zpanelset* set = new zpanelset;
    // Main panel 1; group 0 without operations, group 1 (kind 2, side 3 at
    // 90 degrees) united with path 0 moved onto itself: the whole box.
    options({{KW_NONE, {25, 25, 75, 25}},
             {K_LOOP, {1, 0, 1, 0, 0, 1, 2, 0, 1, 0}},
             {K_POSITION, {0, 0, 0, 0}},
             {K_ROTATE, {0}},
             {K_ORIENT, {0, 0, 90, 3}}});
    ASSERT_EQ(panels_find(doc_, true, set), 2);
    EXPECT_EQ(set->main_index, 1);
    EXPECT_NEAR(path_signed_area(set->panels[0].chain), 2500.0, 0.5);
    EXPECT_EQ(set->panels[1].kind, 2);
    EXPECT_EQ(set->panels[1].side, 3);
    EXPECT_NEAR(set->panels[1].angle, 1.5708, 1e-3);
    EXPECT_NEAR(path_signed_area(set->panels[1].chain), 5000.0, 1.0);
    EXPECT_NEAR(path_signed_area(set->panels[1].base), 2500.0, 0.5);
    panelset_free(set);
    delete set;
}

TEST_F(PanelsTest, AThinCombinationIsEmptyForPanelsAndTheBaseForBleed)
{
    design();
    var_set_real(doc_, "CAL", 30.0f);   // 2 x CAL + 2 = 62 exceeds 2 x area / length of a panel
    zpanelset* set = new zpanelset;
    options({{KW_NONE, {25, 25, 75, 25}}, {K_LOOP, {-1, 0, 1, 0, 1, 1}}, {K_POSITION, {0, 0, 0, 0}}, {K_ROTATE, {0}}});
    ASSERT_EQ(panels_find(doc_, true, set), 1);
    EXPECT_EQ(set->panels[0].kind, 0);
    EXPECT_EQ(set->panels[0].chain, nullptr);
    panelset_free(set);
    options({{KW_NONE, {25, 25, 75, 25}}, {K_LOOP, {0, 1, 1}}, {K_POSITION, {0, 0, 0, 0}}, {K_ROTATE, {0}}});
    ASSERT_EQ(panels_find(doc_, false, set), 1);
    EXPECT_NEAR(path_signed_area(set->panels[0].chain), 2500.0, 0.5);
    panelset_free(set);
    delete set;
}

TEST_F(PanelsTest, PointsAndGroupIndexesAreChecked)
{
    design();
    zpanelset* set = new zpanelset;
    std::vector<float> many;
    for (int i = 0; i < 101; i++) {
        many.push_back(25);
        many.push_back(25);
    }
    const struct {
        std::vector<float> points;
        std::vector<float> loop;
        const char* code;
    } cases[] = {
        {many, {}, "UILSPA"},
        {{25, 25}, {-1, 3, 1, 0, 0}, "UIDINV"},
        {{150, 25}, {-1, 0, 1, 0, 0}, "UINPTH"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        options({{KW_NONE, k.points}, {K_LOOP, k.loop}});
        EXPECT_EQ(panels_find(doc_, true, set), 0);
        EXPECT_EQ(code(), k.code);
        EXPECT_EQ(set->count, 0);
    }
    msgcode_clear();
    delete set;
}

// The panel of a point on an edge or near it is the one that holds it: on
// the crease the path followed from the point, beside it the panel on the
// point's own side.
TEST_F(PanelsTest, PointsOnOrNearAnEdgeFindTheirPanel)
{
    design();
    zpanelset* set = new zpanelset;
    const struct {
        float x, y;
        float cx;   // the panel's middle
    } cases[] = {{50, 25, 25}, {49.5f, 25, 25}, {50.5f, 25, 75}, {25, 0.4f, 25}, {25, 25, 25}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x);
        options({{KW_NONE, {k.x, k.y}}, {K_LN, {1}}});
        ASSERT_EQ(panels_find(doc_, true, set), 1);
        const zitem* c = set->panels[0].chain;
        EXPECT_NEAR(path_signed_area(c), 2500.0, 0.5);
        float xmin = 1e9f, xmax = -1e9f;
        for (const zitem* it = c; it; it = it->link) {
            xmin = std::fmin(xmin, item_start_point_val(it).x);
            xmax = std::fmax(xmax, item_start_point_val(it).x);
        }
        EXPECT_NEAR((xmin + xmax) / 2, k.cx, 0.01f);
        panelset_free(set);
    }
    delete set;
}

// A crease that stops short of the cut lines is run onto them by the
// extension "FOLDA.EXTCR" (1.5875 when 0), so it splits the box; one that
// stops farther off does not.
TEST_F(PanelsTest, FoldLinesReachTheCutsWithinTheExtension)
{
    put_rect(100, 50);
    put(line_item(500, 50, 2.5f, 50, 47.5f, 2));   // 2.5 short at both ends
    put(line_item(600, 80, 1, 80, 48.8f, 2));      // 1 and 0.5 short, in two pieces
    put(line_item(700, 80, 48.8f, 80, 49.5f, 2));
    const struct {
        float extcr;
        float area;   // of the panel around (25, 25)
    } cases[] = {{3, 2500}, {0.01f, 4000}};
    var_define(doc_, "FOLDA.");
    zpanelset* set = new zpanelset;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.extcr);
        var_set_real(doc_, "FOLDA.EXTCR", k.extcr);
        options({{KW_NONE, {25, 25}}, {K_LN, {1}}});
        ASSERT_EQ(panels_find(doc_, true, set), 1);
        EXPECT_NEAR(path_signed_area(set->panels[0].chain), k.area, 1.0);
        panelset_free(set);
    }
    delete set;

    // With 0 the extension is 1.5875: the free ends of the pieces reach the
    // cuts, the ends where the pieces meet stay.
    var_set_real(doc_, "FOLDA.EXTCR", 0);
    zitemtree* tree = design_outline_tree(doc_, nullptr, true);
    ASSERT_NE(tree, nullptr);
    zitem* items = section_curve_list(tree);
    std::vector<std::pair<float, float>> spans;
    for (const zitem* it = items; it; it = it->link)
        if (it->type == 2)
            spans.push_back({item_start_point_val(it).y, item_end_point_val(it).y});
    std::sort(spans.begin(), spans.end());
    const std::vector<std::pair<float, float>> want{{0, 48.8f}, {2.5f, 47.5f}, {48.8f, 50}};
    ASSERT_EQ(spans.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_NEAR(spans[i].first, want[i].first, 1e-3);
        EXPECT_NEAR(spans[i].second, want[i].second, 1e-3);
    }
    itemlist_free(&items);
    itemtree_free(&tree);
}

// The outline tree keeps cut lines wherever they lie and other lines only
// inside the outline or reaching into it.
TEST_F(PanelsTest, TheOutlineTreeDropsLinesOnOrOutsideTheOutline)
{
    design();
    put_line(600, 20, 20, 30, 20);                 // cut slit inside: kept
    put_line(700, 150, 0, 150, 50);                // cut outside: kept
    put(line_item(800, 120, 0, 120, 50, 2));       // crease outside: dropped
    put(line_item(900, 0, 0, 30, 0, 2));           // crease on the outline: dropped
    put(line_item(1000, 95, 25, 120, 25, 2));      // crease reaching out: kept
    zitemtree* tree = design_outline_tree(doc_, nullptr, true);
    ASSERT_NE(tree, nullptr);
    zitem* items = section_curve_list(tree);
    int cuts = 0, creases = 0;
    for (const zitem* it = items; it; it = it->link)
        (it->type == 1 ? cuts : creases)++;
    EXPECT_EQ(cuts, 6);
    EXPECT_EQ(creases, 2);
    itemlist_free(&items);
    itemtree_free(&tree);
}

}  // namespace
