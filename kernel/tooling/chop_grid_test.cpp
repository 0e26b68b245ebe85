// The frame of a grid run on a small layout sheet: the checks made before
// anything changes, the removal of an earlier grid from "STRIP", the writing
// of ":STRIP:CHOP", the parameters from options and variables and the frame.

#include "kernel/tooling/chop_grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

// Tests the frame of a grid run on a sheet of 200 by 100 with an empty "STRIP" section. SetUp
// builds both root sections and clears the message code, so a code found later comes from the call
// under test. The helpers write a grid of simple vertical lines through chop_grid_write and list
// what a section holds. The tests then check line numbers, the removal of an old grid, refusals,
// parameters and the frame.
class ChopGrid : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->in_use = 1;
        sheet_ = add_section(d_->root, "SHEET", 20000);
        outline_add(d_, sheet_, 100, 100, 14, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
        strip_ = add_section(d_->root, "STRIP", 20100);
        msgcode_clear();
    }
    // A grid of n one-item lines, written as ":STRIP:CHOP".
    void write_grid(int n)
    {
        // Appending through the tail pointer keeps the order, so the line made with index i at x =
        // i becomes section "S<i + 1>".
        zcontour* list = nullptr;
        zcontour** tail = &list;
        for (int i = 0; i < n; ++i) {
            zcontour* c = contour_new();
            c->items = line_item(0, static_cast<float>(i), 0, static_cast<float>(i), 100, CHOP_GRID_TYPE);
            *tail = c;
            tail = &c->next;
        }
        chop_grid_write(d_, &list);
        EXPECT_EQ(list, nullptr);
    }
    // Names of the named sections directly in the section, in line order.
    static std::vector<std::string> names(zitemtree* section)
    {
        std::vector<std::string> out;
        section_entries_each(section, [&](zitemtree* n) {
            if (n->kind != TREE_LEAF && n->header) {
                // The header name is a field of 10 characters padded with blanks, so it is read by
                // length and cut at the first blank.
                std::string s(n->header->name, 10);
                out.push_back(s.substr(0, s.find(' ')));
            }
            return true;
        });
        return out;
    }
    static int leaves(zitemtree* section)
    {
        int n = 0;
        section_entries_each(section, [&](zitemtree* e) {
            // The comparison adds 1 for a leaf and 0 for a section; leaves further down are not
            // counted.
            n += e->kind == TREE_LEAF;
            return true;
        });
        return n;
    }
    zitemtree* sheet_ = nullptr;
    zitemtree* strip_ = nullptr;
};

TEST_F(ChopGrid, WritesOneSectionPerLineAfterTheLastLine)
{
    add_line(d_, strip_, 500, 0, 0, 10, 0, 93);
    write_grid(12);
    ASSERT_EQ(code(), "      ");
    zitemtree* chop = section_find_line(strip_, 600);
    ASSERT_NE(chop, nullptr);
    ASSERT_NE(chop->header, nullptr);
    EXPECT_EQ(std::string(chop->header->name, 5), "CHOP ");
    // The twelfth section stands at 100 + 10 * 11 = 210.
    zitemtree* twelfth = section_find_line(chop, 210);
    ASSERT_NE(twelfth, nullptr);
    EXPECT_EQ(std::string(twelfth->header->name, 4), "S12 ");
    EXPECT_EQ(twelfth->header->sclass, 1000);
    zitemtree* leaf = section_find_line(twelfth, 100);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->item->type, CHOP_GRID_TYPE);
    // The twelfth line was made with index 11 and so stands at x = 11.
    EXPECT_FLOAT_EQ(item_as_line(leaf->item)->seg.start.x, 11.0f);
}

TEST_F(ChopGrid, NoRoomForTheGridWritesNothing)
{
    // 29950 + 100 = 30050 passes the last line number, so the writer must refuse before it creates
    // a node.
    add_line(d_, strip_, 29950, 0, 0, 10, 0, 93);
    write_grid(2);
    EXPECT_EQ(code(), "UILSPA");
    EXPECT_TRUE(names(strip_).empty());
    // The one leaf left is the rule added above.
    EXPECT_EQ(leaves(strip_), 1);
}

TEST_F(ChopGrid, ClearRemovesTheEarlierGridAndHandDrawnLines)
{
    add_line(d_, strip_, 100, 0, 0, 10, 0, 93);                 // a stripping rule stays
    add_line(d_, strip_, 200, 0, 5, 10, 5, CHOP_GRID_TYPE);     // drawn by hand: goes
    zitemtree* geom = add_section(strip_, "GEOM", 300);
    add_line(d_, geom, 100, 0, 0, 0, 10, CHOP_GRID_TYPE);
    zitemtree* mixed = add_section(strip_, "X", 400);
    add_line(d_, mixed, 100, 0, 0, 0, 10, CHOP_GRID_TYPE);
    add_line(d_, mixed, 200, 0, 0, 0, 10, 1);
    // "Y" holds nothing but "Z", and "Z" nothing but a grid line, so both have to go as one
    // branch.
    zitemtree* nested = add_section(strip_, "Y", 500);
    zitemtree* inner = add_section(nested, "Z", 100);
    add_line(d_, inner, 100, 0, 0, 0, 10, CHOP_GRID_TYPE);
    add_section(strip_, "E", 600);                              // empty: goes
    write_grid(3);
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(names(strip_), (std::vector<std::string>{"GEOM", "X", "Y", "E", "CHOP"}));

    chop_grid_clear(d_);
    EXPECT_EQ(code(), "      ");
    // "X" stays for its line of type 1, and "GEOM" stays although its only line is removed.
    EXPECT_EQ(names(strip_), (std::vector<std::string>{"GEOM", "X"}));
    EXPECT_EQ(leaves(strip_), 1);
    EXPECT_NE(section_find_line(strip_, 100), nullptr);
    EXPECT_EQ(leaves(section_find_line(strip_, 300)), 0);
    zitemtree* x = section_find_line(strip_, 400);
    EXPECT_EQ(leaves(x), 1);
    EXPECT_NE(section_find_line(x, 200), nullptr);

    // A second run leaves one grid.
    write_grid(2);
    // Without this clear the second write would add another "CHOP" after the first.
    chop_grid_clear(d_);
    write_grid(2);
    EXPECT_EQ(names(strip_), (std::vector<std::string>{"GEOM", "X", "CHOP"}));
}

TEST_F(ChopGrid, RefusedWithoutDocumentOrSections)
{
    struct Case {
        const char* drop;   // root section taken away, or "" for the in-use flag
        const char* code;
    } cases[] = {{"", "UWSCUR"}, {"STRIP", "USNNOT"}, {"L1", "USNNOT"}, {"SHEET", "USNNOT"}};
    for (const Case& c : cases) {
        // Each case damages the document, so the fixture is rebuilt before every one.
        TearDown();
        SetUp();
        if (c.drop[0] == '\0') {
            d_->in_use = 0;
        } else {
            zitemtree* n = section_find_named(c.drop, static_cast<int>(std::strlen(c.drop)), d_->root);
            ASSERT_NE(n, nullptr) << c.drop;
            itemtree_unlink(n);
            itemtree_free(&n);
        }
        EXPECT_FALSE(chop_grid_check(d_)) << c.drop;
        EXPECT_EQ(code(), c.code) << c.drop;
        msgcode_clear();
    }
    // The last rebuild gives the undamaged layout, which shows that the refusals came from the
    // missing parts.
    TearDown();
    SetUp();
    EXPECT_TRUE(chop_grid_check(d_));
}

TEST_F(ChopGrid, ParametersFromOptionsAndVariables)
{
    // Wipes the recorded options and the value and text stacks, so that each call leaves just the
    // options it is given.
    auto options = [](std::initializer_list<std::pair<int, std::vector<float>>> given) {
        zstate->zoptset.reset();
        zstate->value_top = 0;
        zstate->text_top = 0;
        zstate->value_mark = 0;
        zstate->text_mark = 0;
        for (const auto& g : given) {
            for (float v : g.second)
                optval_push_real(v);
            // The option is recorded after its values are pushed, which ties those values to it.
            optarg_record(g.first);
        }
    };
    zchopparams p{};
    chop_params_default(&p);
    // 240 and 6 are the codes of STEP and AT. STEP has one value, so step_y has to keep its
    // default; AT gives its third value to the stagger.
    options({{240, {50}}, {6, {1, 2, 3}}});
    chop_params_options(d_, &p);
    EXPECT_EQ(code(), "      ");
    EXPECT_FLOAT_EQ(p.step_x, 50.0f);
    EXPECT_FLOAT_EQ(p.step_y, 76.2f);
    EXPECT_FLOAT_EQ(p.stagger, 3.0f);
    options({});

    // Lengths of defined variables scale with the unit, defaults do not.
    d_->unit = 25.4f;
    chop_params_variables(d_, &p);
    // The variable is not defined yet, so the default stays 101.6 although the unit factor is
    // 25.4.
    EXPECT_FLOAT_EQ(p.thin_length, 101.6f);
    var_define(d_, "STRIP.");
    var_define(d_, "STRIP.GRID.");
    // 4 * 25.4 = 101.6 equals the default; the width below, 1 * 25.4 against a default of 19.05,
    // is what shows the scaling.
    ASSERT_EQ(var_set_real(d_, "STRIP.GRID.THINL", 4), 1);
    var_set_real(d_, "STRIP.GRID.THINW", 1);
    var_set_real(d_, "STRIP.GRID.USE2", 1.9f);
    // A value that is not a number has to switch the length off, not on.
    var_set_real(d_, "STRIP.GRID.USE3", NAN);
    var_set_real(d_, "STRIP.GRID.USE4", 300);   // non-zero: used
    chop_params_variables(d_, &p);
    EXPECT_NEAR(p.thin_length, 101.6f, 1e-4f);
    EXPECT_NEAR(p.thin_width, 25.4f, 1e-4f);
    EXPECT_EQ(p.use[0], 0);
    EXPECT_EQ(p.use[1], 1);
    EXPECT_EQ(p.use[2], 0);
    EXPECT_EQ(p.use[3], 1);
    EXPECT_FLOAT_EQ(p.slen[3], 76.2f);
    EXPECT_EQ(code(), "      ");
    chop_params_release(&p);
}

TEST_F(ChopGrid, FrameIsTheSheetBoxOrZero)
{
    zchopframe f{};
    chop_sheet_frame(d_, &f);
    EXPECT_FLOAT_EQ(f.xmin, 0.0f);
    EXPECT_FLOAT_EQ(f.xmax, 200.0f);
    EXPECT_FLOAT_EQ(f.ymax, 100.0f);
    itemtree_unlink(sheet_);
    itemtree_free(&sheet_);
    // The stale 7 shows that the frame is overwritten with zeros when no sheet is found, not left
    // as it was.
    f.xmax = 7;
    chop_sheet_frame(d_, &f);
    EXPECT_FLOAT_EQ(f.xmax, 0.0f);
    EXPECT_EQ(code(), "      ");
}

}  // namespace
