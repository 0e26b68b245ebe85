// Conversion of older stripping boards: a female board of loose edge and hole
// rules is laid out anew, a board already laid out is left alone, loose upper
// stripping rules move to the home their place asks for, and boards that
// cannot be read safely stay as they were.

#include "kernel/tooling/strip_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class StripConvert : public ToolingLayoutTest {
protected:
    static std::string name_of(const zitemtree* n)
    {
        std::string name(n->header->name, 10);
        name.erase(name.find_last_not_of(' ') + 1);
        return name;
    }
    static std::vector<std::string> section_names(zitemtree* s)
    {
        std::vector<zitemtree*> e;
        section_entries(s, true, &e);
        std::vector<std::string> out;
        for (zitemtree* n : e)
            if (n->header)
                out.push_back(name_of(n));
        return out;
    }
    zitemtree* find(const std::vector<const char*>& path)
    {
        zitemtree* s = d_->root;
        for (const char* p : path) {
            s = s ? section_find_named(p, static_cast<int>(std::string(p).size()), s) : nullptr;
        }
        return s;
    }
    // Rule types of the items below the section.
    static std::vector<int> types_in(zitemtree* s)
    {
        zitem* all = nullptr;
        section_item_list(s, &all);
        std::vector<int> out;
        while (all) {
            zitem* next = all->link;
            if (all->kind == TLINE)
                out.push_back(all->type);
            all->link = nullptr;
            all = next;
        }
        return out;
    }
    static void rect(zdoc_tag* d, zitemtree* s, int first, float x0, float y0, float x1, float y1, int type)
    {
        outline_add(d, s, first, 10, type, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
    // The section tree below s as text: every entry's line, name and class,
    // every line's rule type and ends.
    static std::string dump(zitemtree* s, int depth = 0)
    {
        std::string out;
        std::vector<zitemtree*> e;
        section_entries(s, true, &e);
        char buf[160];
        for (zitemtree* n : e) {
            if (n->header) {
                std::snprintf(buf, sizeof buf, "%*s%d %s :%d\n", depth * 2, "", n->first, name_of(n).c_str(),
                              n->header->sclass);
                out += buf + dump(n, depth + 1);
            } else if (n->item && n->item->kind == TLINE) {
                const zgeomline_tag& g = item_as_line(n->item)->seg;
                std::snprintf(buf, sizeof buf, "%*s%d t%d (%g %g) (%g %g)\n", depth * 2, "", n->item->line,
                              n->item->type, g.start.x, g.start.y, g.end.x, g.end.y);
                out += buf;
            }
        }
        return out;
    }
    // A female board in the current layout: the edge 0..200 x 0..100 and
    // one hole 20..60 x 20..60.
    void current_fstrip()
    {
        zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
        zitemtree* out = add_section(f, "STRIPOUT", 100);
        zitemtree* in = add_section(f, "STRIPIN", 200);
        zitemtree* die = add_section(out, "DIE", 100);
        rect(d_, add_section(die, "FIXED", 300), 100, 0, 0, 200, 100, 175);
        rect(d_, add_section(in, "H1", 100), 100, 20, 20, 60, 60, 176);
    }
};

TEST_F(StripConvert, BoardWithoutStripinIsRebuiltIntoEdgeAndHoles)
{
    // Edge and two holes loose in odd sections, with a text-free note line.
    zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* old = add_section(f, "OLD", 100);
    rect(d_, old, 100, 0, 0, 200, 100, 175);
    rect(d_, add_section(old, "X", 1000), 100, 20, 20, 60, 60, 176);
    rect(d_, f, 2000, 100, 20, 140, 60, 175);
    add_line(d_, f, 3000, 5, 5, 15, 5, 1);

    EXPECT_TRUE(fstrip_convert(d_));
    EXPECT_EQ(section_names(f), (std::vector<std::string>{"STRIPOUT", "STRIPIN", "GEOM"}));
    zitemtree* fixed = find({"FSTRIP", "STRIPOUT", "DIE", "FIXED"});
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(types_in(fixed), (std::vector<int>{175, 175, 175, 175}));
    EXPECT_FLOAT_EQ(fixed->extent.xmax, 200.0f);
    zitemtree* in = find({"FSTRIP", "STRIPIN"});
    EXPECT_EQ(section_names(in), (std::vector<std::string>{"H1", "H2"}));
    for (const char* h : {"H1", "H2"}) {
        zitemtree* hole = find({"FSTRIP", "STRIPIN", h});
        ASSERT_NE(hole, nullptr);
        EXPECT_EQ(types_in(hole), (std::vector<int>{176, 176, 176, 176})) << h;
    }
    // The cut line that was neither edge nor hole is kept.
    EXPECT_EQ(types_in(find({"FSTRIP", "GEOM"})), (std::vector<int>{1}));
    EXPECT_NE(find({"FSTRIP", "GEOM", "U1", "NL1"}), nullptr);
}

TEST_F(StripConvert, BoardsAlreadyLaidOutAreLeftAlone)
{
    current_fstrip();
    zitemtree* m = add_section(d_->root, "MSTRIP", 20100);
    zitemtree* gul = add_section(add_section(m, "STRIPOUT", 100), "GUL", 100);
    zitemtree* in = add_section(m, "STRIPIN", 200);
    add_section(m, "GEOM", 300);
    add_section(m, "AIRH", 400);
    rect(d_, add_section(in, "RULE101", 101, 1000), 100, 30, 30, 40, 40, 186);
    rect(d_, add_section(gul, "GT101", 101, 700), 100, 150, 40, 160, 50, 180);

    EXPECT_FALSE(fstrip_convert(d_));
    EXPECT_FALSE(mstrip_convert(d_));
    EXPECT_EQ(section_names(find({"FSTRIP"})), (std::vector<std::string>{"STRIPOUT", "STRIPIN"}));
    EXPECT_EQ(section_names(find({"FSTRIP", "STRIPIN"})), (std::vector<std::string>{"H1"}));
    EXPECT_EQ(section_names(in), (std::vector<std::string>{"RULE101"}));
    EXPECT_EQ(section_names(gul), (std::vector<std::string>{"GT101"}));
    EXPECT_EQ(section_names(m), (std::vector<std::string>{"STRIPOUT", "STRIPIN", "GEOM", "AIRH"}));
}

TEST_F(StripConvert, EdgeModifiersBelowTheFixedEdgeMoveToMod)
{
    current_fstrip();
    zitemtree* fixed = find({"FSTRIP", "STRIPOUT", "DIE", "FIXED"});
    add_line(d_, add_section(fixed, "S", 1000), 100, 0, 10, 0, 20, 180);
    add_line(d_, add_section(fixed, "S2", 1100), 100, 0, 30, 0, 40, 180);

    EXPECT_FALSE(fstrip_convert(d_));
    EXPECT_EQ(section_names(fixed), (std::vector<std::string>{}));
    zitemtree* mod = find({"FSTRIP", "MOD"});
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(section_names(mod), (std::vector<std::string>{"G1", "G2"}));
    EXPECT_EQ(types_in(mod), (std::vector<int>{180, 180}));
}

TEST_F(StripConvert, BoardWithStripinKeepsMatchingLoopsAndRefilesTheRest)
{
    current_fstrip();
    zitemtree* f = find({"FSTRIP"});
    zitemtree* fixed = find({"FSTRIP", "STRIPOUT", "DIE", "FIXED"});
    zitemtree* h1 = find({"FSTRIP", "STRIPIN", "H1"});
    // A second hole kept in an old section, with a cut line beside it.
    zitemtree* x = add_section(add_section(f, "OLD", 400), "X", 100);
    rect(d_, x, 100, 100, 20, 140, 60, 176);
    add_line(d_, x, 500, 150, 5, 160, 5, 1);

    EXPECT_TRUE(fstrip_convert(d_));
    // The edge and the first hole matched their loops and stay as they were.
    EXPECT_EQ(find({"FSTRIP", "STRIPOUT", "DIE", "FIXED"}), fixed);
    EXPECT_EQ(find({"FSTRIP", "STRIPIN", "H1"}), h1);
    EXPECT_EQ(section_names(find({"FSTRIP", "STRIPIN"})), (std::vector<std::string>{"H1", "H2"}));
    zitemtree* h2 = find({"FSTRIP", "STRIPIN", "H2"});
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(types_in(h2), (std::vector<int>{176, 176, 176, 176}));
    EXPECT_FLOAT_EQ(h2->extent.xmin, 100.0f);
    EXPECT_EQ(types_in(find({"FSTRIP", "OLD"})), (std::vector<int>{}));
    EXPECT_EQ(types_in(find({"FSTRIP", "GEOM", "U1"})), (std::vector<int>{1}));
    // Converted once, the board is left alone.
    EXPECT_FALSE(fstrip_convert(d_));
    EXPECT_EQ(section_names(find({"FSTRIP", "STRIPIN"})), (std::vector<std::string>{"H1", "H2"}));
}

// An edge kept in an old section of a board that has "STRIPIN": the die
// section is rebuilt round it, keeping its "GEOM" and dropping the rest, and
// the edge becomes "FIXED" at line 300 with rule type 175 and pointage 0.
TEST_F(StripConvert, AnEdgeOutsideTheDieRebuildsTheDieRoundIt)
{
    zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* out = add_section(f, "STRIPOUT", 100);
    zitemtree* in = add_section(f, "STRIPIN", 200);
    zitemtree* die = add_section(out, "DIE", 100);
    zitemtree* geom = add_section(die, "GEOM", 200);
    add_line(d_, geom, 100, 5, 5, 15, 5, 1);
    add_line(d_, add_section(die, "X", 400), 100, 5, 95, 15, 95, 1);
    zitemtree* h1 = add_section(in, "H1", 100);
    rect(d_, h1, 100, 20, 20, 60, 60, 176);
    zitemtree* e = add_section(add_section(out, "OLD", 300), "E", 100);
    rect(d_, e, 100, 0, 0, 200, 100, 175);
    // A hole nested in the old edge's section goes with it and is filed anew.
    rect(d_, add_section(e, "N", 900), 100, 100, 20, 140, 60, 176);
    {
        std::vector<zitemtree*> old_lines;
        section_entries(e, true, &old_lines);
        for (zitemtree* l : old_lines)
            if (l->item)
                l->item->pointage = 7;
    }

    EXPECT_TRUE(fstrip_convert(d_));
    EXPECT_EQ(section_names(find({"FSTRIP", "STRIPOUT", "DIE"})), (std::vector<std::string>{"GEOM", "FIXED"}));
    EXPECT_EQ(find({"FSTRIP", "STRIPOUT", "DIE", "GEOM"}), geom);
    zitemtree* fixed = find({"FSTRIP", "STRIPOUT", "DIE", "FIXED"});
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->first, 300);
    EXPECT_EQ(types_in(fixed), (std::vector<int>{175, 175, 175, 175}));
    std::vector<zitemtree*> leaves;
    section_entries(fixed, true, &leaves);
    for (zitemtree* l : leaves) {
        if (l->item) {
            EXPECT_EQ(l->item->pointage, 0);
        }
    }
    EXPECT_FLOAT_EQ(fixed->extent.xmax, 200.0f);
    EXPECT_EQ(find({"FSTRIP", "STRIPOUT", "OLD", "E"}), nullptr);
    EXPECT_EQ(find({"FSTRIP", "STRIPIN", "H1"}), h1);
    EXPECT_EQ(section_names(find({"FSTRIP", "STRIPIN"})), (std::vector<std::string>{"H1", "H2"}));
    zitemtree* h2 = find({"FSTRIP", "STRIPIN", "H2"});
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(h2->first, 110);
    EXPECT_EQ(types_in(h2), (std::vector<int>{176, 176, 176, 176}));
    EXPECT_FLOAT_EQ(h2->extent.xmin, 100.0f);
    EXPECT_EQ(code(), "      ");
}

// The length test of a unit against a lower stripping hole: a V whose tip
// dips 0.5 into the hole keeps 2 x 0.5 / sin 45.03 deg = 1.414 of its 1414.9
// inside, more than 1: the hole holds it. A V that stops 0.5 short of the
// hole keeps nothing.
TEST_F(StripConvert, AUnitWithMoreThanOneInsideAHoleLiesInIt)
{
    zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* hole = add_section(add_section(f, "STRIPIN", 200), "H1", 100);
    rect(d_, hole, 100, 0, -40, 1400, 300, 176);
    for (float tip : {299.5f, 300.5f}) {
        zitem* v = item_new_line_xy(200, 800, 700, tip);
        v->link = item_new_line_xy(700, tip, 1200, 800);
        EXPECT_EQ(stripin_hole_holding(d_, v, 5), tip < 300 ? hole : nullptr) << tip;
        itemlist_free(&v);
    }
    EXPECT_EQ(code(), "      ");
}

TEST_F(StripConvert, ModifierLinesInGeomMoveToMod)
{
    current_fstrip();
    zitemtree* geom = add_section(find({"FSTRIP"}), "GEOM", 300);
    // A tool of modifier lines with its pusher clearance, and a loose one.
    zitemtree* gt = add_section(geom, "GT1", 100, 701);
    add_line(d_, gt, 100, 0, 10, 0, 20, 180);
    add_line(d_, gt, 110, 0, 20, 5, 20, 180);
    add_line(d_, gt, 120, 10, 10, 10, 20, 190);
    add_line(d_, geom, 200, 50, 10, 50, 20, 180);
    // A tool holding other lines stays.
    zitemtree* keep = add_section(geom, "GT2", 300, 701);
    add_line(d_, keep, 100, 70, 10, 70, 20, 180);
    add_line(d_, keep, 110, 80, 10, 80, 20, 1);

    EXPECT_FALSE(fstrip_convert(d_));
    EXPECT_EQ(section_names(geom), (std::vector<std::string>{"GT2"}));
    zitemtree* mod = find({"FSTRIP", "MOD"});
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(section_names(mod).size(), 2u);   // one per connected chain
    EXPECT_EQ(types_in(mod), (std::vector<int>{180, 180, 180}));
}

TEST_F(StripConvert, LooseRulesMoveToTheHomeTheirPlaceAsks)
{
    current_fstrip();
    zitemtree* m = add_section(d_->root, "MSTRIP", 20100);
    zitemtree* in = add_section(m, "STRIPIN", 200);
    // Outside every hole, loose in STRIPIN: goes to GUL.
    add_line(d_, in, 100, 120, 50, 180, 50, 186);
    // Inside the hole, in a plain sub-section of GUL: goes to STRIPIN, in a
    // section of its own.
    zitemtree* gul_old = add_section(add_section(m, "STRIPOUT", 100), "GUL", 100);
    add_line(d_, add_section(gul_old, "OLD", 500), 100, 30, 40, 50, 40, 186);
    // A rule inside a tool stays with its tool.
    add_line(d_, add_section(gul_old, "GT501", 501, 700), 100, 150, 80, 160, 80, 186);

    EXPECT_TRUE(mstrip_convert(d_));
    zitemtree* gul = find({"MSTRIP", "STRIPOUT", "GUL"});
    ASSERT_NE(gul, nullptr);
    // The sub-section left empty goes.
    EXPECT_EQ(section_names(gul), (std::vector<std::string>{"GT501", "RULE502"}));
    EXPECT_EQ(types_in(find({"MSTRIP", "STRIPOUT", "GUL", "GT501"})), (std::vector<int>{186}));
    zitemtree* moved = find({"MSTRIP", "STRIPOUT", "GUL", "RULE502"});
    ASSERT_NE(moved, nullptr);
    EXPECT_FLOAT_EQ(moved->extent.xmin, 120.0f);
    EXPECT_EQ(section_names(in), (std::vector<std::string>{"RULE100"}));
    EXPECT_FLOAT_EQ(in->extent.xmax, 50.0f);
    EXPECT_NE(find({"MSTRIP", "GEOM"}), nullptr);
    EXPECT_NE(find({"MSTRIP", "AIRH"}), nullptr);
}

TEST_F(StripConvert, MaleToolsBlocksPinsAndAirHolesFindTheirHomes)
{
    current_fstrip();   // one lower stripping hole 20..60 x 20..60
    zitemtree* m = add_section(d_->root, "MSTRIP", 20100);
    zitemtree* gul = add_section(add_section(m, "STRIPOUT", 100), "GUL", 100);
    zitemtree* in = add_section(m, "STRIPIN", 200);
    // A tool in GUL whose outline lies in the hole.
    rect(d_, add_section(gul, "T", 100, 705), 100, 25, 25, 30, 30, 180);
    // A block in place with an old pin section of class 1000.
    zitemtree* blk = add_section(in, "BLK5", 100, 1000);
    rect(d_, add_section(blk, "BLK", 100, 950), 100, 35, 35, 55, 55, 184);
    rect(d_, add_section(blk, "P", 300, 1000), 100, 40, 40, 42, 42, 181);
    // A block pin lying beside the block at the top of STRIPIN.
    rect(d_, add_section(in, "BPIN9", 150, 952), 100, 50, 50, 52, 52, 181);
    // Loose items: a closed block outline in GUL over the hole, an air hole
    // and a modifier line in STRIPIN.
    rect(d_, gul, 1000, 21, 21, 24, 24, 184);
    rect(d_, in, 2000, 150, 10, 160, 20, 191);
    add_line(d_, in, 3000, 150, 50, 160, 50, 180);

    EXPECT_TRUE(mstrip_convert(d_));
    EXPECT_EQ(section_names(gul), (std::vector<std::string>{}));
    EXPECT_EQ(section_names(in), (std::vector<std::string>{"BLK5", "GT3001", "BLK3002"}));
    EXPECT_EQ(find({"MSTRIP", "STRIPIN", "GT3001"})->header->sclass, 705);
    EXPECT_EQ(types_in(find({"MSTRIP", "STRIPIN", "BLK3002", "BLK"})), (std::vector<int>{184, 184, 184, 184}));
    EXPECT_EQ(find({"MSTRIP", "STRIPIN", "BLK3002", "BLK"})->header->sclass, 950);
    // The old pin is renamed, the block pin moved into the block.
    EXPECT_EQ(section_names(blk), (std::vector<std::string>{"BLK", "PIN300", "PIN301"}));
    EXPECT_EQ(find({"MSTRIP", "STRIPIN", "BLK5", "PIN301"})->header->sclass, 952);
    zitemtree* air = find({"MSTRIP", "AIRH"});
    ASSERT_NE(air, nullptr);
    EXPECT_EQ(section_names(air), (std::vector<std::string>{"H1"}));
    EXPECT_EQ(find({"MSTRIP", "AIRH", "H1"})->header->sclass, 953);
    EXPECT_EQ(types_in(find({"FSTRIP", "MOD"})), (std::vector<int>{180}));

    // Converted once, the board stays as it is.
    EXPECT_FALSE(mstrip_convert(d_));
    EXPECT_EQ(section_names(in), (std::vector<std::string>{"BLK5", "GT3001", "BLK3002"}));
    EXPECT_EQ(section_names(air), (std::vector<std::string>{"H1"}));
}

TEST_F(StripConvert, AConversionIsOneUndoStepOnItsOwnDocument)
{
    zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* old = add_section(f, "OLD", 100);
    rect(d_, old, 100, 0, 0, 200, 100, 175);
    rect(d_, old, 1000, 20, 20, 60, 60, 176);
    const int steps = d_->journal.undo_count;
    current_doc_set(nullptr);
    EXPECT_TRUE(fstrip_convert(d_));
    EXPECT_EQ(current_doc_get(), nullptr) << "the previous current document comes back";
    current_doc_set(d_);
    EXPECT_EQ(d_->journal.undo_count, steps + 1);
    EXPECT_EQ(d_->journal.step_open, 0);
    EXPECT_EQ(section_names(f), (std::vector<std::string>{"STRIPOUT", "STRIPIN"}));
    // Converted again: no change, and no step left behind.
    EXPECT_FALSE(fstrip_convert(d_));
    EXPECT_EQ(d_->journal.undo_count, steps + 1);
    // The one step takes the whole conversion back.
    cmd_undo(d_, 0);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(section_names(f), (std::vector<std::string>{"OLD"}));
    EXPECT_EQ(types_in(f).size(), 8u);
}

TEST_F(StripConvert, AConvertedDocumentIsLeftAsItIsByTheNextConversion)
{
    // An old female board, and a male board with open block and air-hole
    // chains beside a closed block and a loose rule.
    zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* old = add_section(f, "OLD", 100);
    rect(d_, old, 100, 0, 0, 200, 100, 175);
    rect(d_, old, 1000, 20, 20, 60, 60, 176);
    zitemtree* m = add_section(d_->root, "MSTRIP", 20100);
    zitemtree* in = add_section(m, "STRIPIN", 200);
    add_line(d_, in, 100, 100, 10, 110, 10, 184);
    add_line(d_, in, 110, 110, 10, 110, 20, 184);
    add_line(d_, in, 200, 150, 10, 160, 10, 191);
    add_line(d_, in, 210, 160, 10, 160, 20, 191);
    rect(d_, in, 300, 30, 30, 40, 40, 184);
    add_line(d_, in, 400, 25, 50, 35, 50, 186);

    EXPECT_TRUE(fstrip_convert(d_));
    EXPECT_TRUE(mstrip_convert(d_));
    // The open chains went to the board's "GEOM".
    zitemtree* geom = find({"MSTRIP", "GEOM"});
    ASSERT_NE(geom, nullptr);
    std::vector<int> open = types_in(geom);
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<int>{184, 184, 191, 191}));
    const std::string once = dump(d_->root);
    EXPECT_FALSE(fstrip_convert(d_));
    EXPECT_FALSE(mstrip_convert(d_));
    EXPECT_EQ(dump(d_->root), once);
}

TEST_F(StripConvert, BoardsThatCannotBeReadSafelyStayAsTheyWere)
{
    // A female board with a line past 30000.
    zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* old = add_section(f, "OLD", 100);
    rect(d_, old, 30010, 0, 0, 200, 100, 175);
    EXPECT_FALSE(fstrip_convert(d_));
    EXPECT_EQ(section_names(f), (std::vector<std::string>{"OLD"}));

    // A male board nested 31 levels deep.
    zitemtree* m = add_section(d_->root, "MSTRIP", 20100);
    zitemtree* in = add_section(m, "STRIPIN", 200);
    zitemtree* s = in;
    for (int k = 0; k < 30; ++k)
        s = add_section(s, "N", 100);
    add_line(d_, in, 300, 120, 50, 180, 50, 186);
    EXPECT_FALSE(mstrip_convert(d_));
    EXPECT_EQ(section_names(m), (std::vector<std::string>{"STRIPIN"}));
    EXPECT_EQ(types_in(in).size(), 1u);
}

}  // namespace
