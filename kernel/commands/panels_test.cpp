// Panel finding on a 100 x 50 box of cut lines split by a crease at x = 50:
// the ray reference and its text, groups with and without operations, thin
// combinations and the limits of the point table.

#include "kernel/commands/panels.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/contour/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/parser_numbers.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/parser_numbers.h"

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

}  // namespace
