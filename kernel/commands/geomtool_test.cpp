// Tests of GEOMtool and IGEOMtool run as command lines on tool files written
// by the tests: named values and unit systems, the replayed log (in the
// replay mode), cancelled menu passes, failing stored lines, DELete and the
// eraser lines, the "GT" group, and the bad-input codes.

#include "kernel/commands/geomtool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/commands/tool_layers.h"
#include "kernel/files/save.h"
#include "kernel/geom/xform.h"
#include "kernel/model/stdv_run.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/undo_journal.h"

namespace {

// Fixture whose tests write small tool files with tool_write, run command lines on the design doc_
// through cmd(), and then read the result back from the section tree. Most geometry checks go
// through segs() and only_length(), so a test usually draws one line whose length equals the value
// under test.
class GeomtoolTest : public CopyCmdTest {
protected:
    void TearDown() override
    {
        // The menu hook is global and outlives a test. Left set, the cancelling hook of
        // CancelledMenuPassCopiesNothingAndSetsNoCode would also cancel the menus of whichever
        // test runs next.
        stdv_menu_hook = nullptr;
        CopyCmdTest::TearDown();
    }

    // A tool design: ":S:U" and ":S:D", a plain menu with the length L
    // (type 0, formula 10) and the text NAME$, and a log of the given lines.
    struct Tool {
        const char* uni = "MM";                  // null: no "UNI$"
        // The default log draws from (0,0) to (L,0), so the length of the copied line is the value
        // that L had when the tool rebuilt itself.
        std::vector<std::string> log = {"MFOLLOW (0,0) LINETO (L,0)"};
        std::vector<std::array<float, 5>> lines; // line, x0, y0, x1, y1 in :S:U (type 1)
        std::vector<std::array<float, 5>> erasers;
        bool param_menu = false;                 // menu 2: parameter menu with P = FORM$
        const char* pform = "7";
    };
    // Builds the tool design in memory, saves it under the test's folder and makes doc_ current
    // again. The callback extra runs after the standard sections, menus and variables exist and
    // before the log is added and the file saved, so it can add to them or overwrite them.
    std::string tool_write(const char* file, const Tool& spec, const std::function<void(zdoc_tag*)>& extra = {})
    {
        zdoc_tag* t = new_doc(file);
        zitemtree* s = add_section(t, t->root, "S", 100);
        zitemtree* u = add_section(t, s, "U", 200);
        add_section(t, s, "D", 100);
        for (const auto& l : spec.lines)
            insert(t, u, line(static_cast<int>(l[0]), 1, l[1], l[2], l[3], l[4]));
        // Eraser lines go into the same section as the ordinary lines and differ from them only by
        // their type.
        for (const auto& l : spec.erasers)
            insert(t, u, line(static_cast<int>(l[0]), TOOL_ERASER_TYPE, l[1], l[2], l[3], l[4]));
        if (spec.uni != nullptr)
            var_set_string(t, "UNI$", spec.uni);
        var_define(t, "STDV.");
        // The menu count has to agree with the blocks written below: menu 2 is defined only when
        // param_menu is set.
        var_set_real(t, "STDV.NMEN", spec.param_menu ? 2.0f : 1.0f);
        var_define(t, "STDV.M1.");
        // Counts the variables V1 and V2 of menu 1. A test that adds a V3 through extra must raise
        // it to 3 as well.
        var_set_real(t, "STDV.M1.NVAR", 2.0f);
        var_define(t, "STDV.M1.V1.");
        var_set_string(t, "STDV.M1.V1.VAR$", "L");
        var_set_real(t, "STDV.M1.V1.TYPE", 0.0f);
        var_set_string(t, "STDV.M1.V1.FORM$", "10");
        var_define(t, "STDV.M1.V2.");
        var_set_string(t, "STDV.M1.V2.VAR$", "NAME$");
        var_set_real(t, "STDV.M1.V2.TYPE", 4.0f);
        var_set_real(t, "L", 10.0f);
        var_set_string(t, "NAME$", "");
        if (spec.param_menu) {
            var_define(t, "STDV.M2.");
            var_set_string(t, "STDV.M2.EXE$", "X");
            var_set_real(t, "STDV.M2.GTPRM", 1.0f);
            var_set_real(t, "STDV.M2.NVAR", 1.0f);
            var_define(t, "STDV.M2.V1.");
            var_set_string(t, "STDV.M2.V1.VAR$", "P");
            var_set_real(t, "STDV.M2.V1.TYPE", 1.0f);
            var_set_string(t, "STDV.M2.V1.FORM$", spec.pform);
            // P starts at 0, so a drawn length of 7 or 12 can come only from the formula or from
            // the WITh value, not from the stored variable.
            var_set_real(t, "P", 0.0f);
        }
        if (extra)
            extra(t);
        // Each stored line becomes a journal step of its own, pushed at the head of the undo list.
        // A log of {"A", "B"} therefore ends up as B, then A: the newest step first, as if the
        // lines had been typed in that order. undo_count goes up with each push so that it matches
        // the length of the list.
        for (const std::string& text : spec.log) {
            zundostep* step = undostep_new();
            zundoline* e = undoline_new();
            textblk_new(text.c_str(), static_cast<int>(text.size()), &e->text);
            step->entries = e;
            step->next = t->journal.undo;
            t->journal.undo = step;
            t->journal.undo_count++;
        }
        // Clears any earlier code, so that the check after the save sees only what the save itself
        // reported.
        msgcode_clear();
        current_doc_set(t);
        zstate->zoptset.reset();
        workspace_save(t, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        // Six blanks are the code of success. EXPECT is used because the ASSERT macros need a
        // function returning void; a failed save is reported here, but the test goes on.
        EXPECT_EQ(code(), "      ");
        current_doc_set(doc_);
        msgcode_clear();
        return path(file);
    }

    // Lines (x0, y0, x1, y1) of every line item below a section.
    static std::vector<std::array<float, 4>> segs(zitemtree* section)
    {
        // Items of other kinds in the list are skipped, so counts taken from this vector are
        // counts of lines and not of all items.
        std::vector<std::array<float, 4>> out;
        zitem* list = nullptr;
        section_item_list(section, &list);
        for (zitem* it = list; it != nullptr; it = it->link)
            if (it->kind == TLINE) {
                const zgeomline_tag& g = item_as_line(it)->seg;
                out.push_back({g.start.x, g.start.y, g.end.x, g.end.y});
            }
        return out;
    }
    int design_lines() { return static_cast<int>(segs(doc_->root).size()); }
    // The length of the only line the design holds (-1 when not one).
    float only_length()
    {
        // The result -1 cannot be a length, so a design with no line or with two fails a length
        // check instead of being measured by its first line.
        auto s = segs(doc_->root);
        if (s.size() != 1)
            return -1.0f;
        return std::hypot(s[0][2] - s[0][0], s[0][3] - s[0][1]);
    }
};

// The log draws a line of length L in tool units, so the drawn length shows both conversions at
// once. With L=2 in an inch design the metric tool gets 2 × 25.4 = 50.8; with L=50.8 in a metric
// design the inch tool gets 2 and its line comes back as 50.8 mm.
TEST_F(GeomtoolTest, NamedValuesAndUnitSystems)
{
    Tool metric;
    tool_write("MTOOL.KVD", metric);
    Tool inch;
    inch.uni = nullptr;
    tool_write("ITOOL.KVD", inch);
    struct Case {
        const char* line;
        // Millimetres per design unit: 1 for a metric design, 25.4 for an inch design.
        float design_unit;
        float length;
    };
    const Case cases[] = {
        {"GEOMtool MTOOL.KVD WITh L=25", 1.0f, 25.0f},        // same units
        {"GEOMtool MTOOL.KVD", 1.0f, 10.0f},                  // default from the formula
        {"GEOMtool MTOOL.KVD WITh L=2", 25.4f, 50.8f},        // type-0 length: inch design, metric tool
        {"GEOMtool ITOOL.KVD WITh L=2", 25.4f, 50.8f},        // no "UNI$": inch tool, 2 inch
        {"GEOMtool ITOOL.KVD WITh L=50.8", 1.0f, 50.8f},      // inch tool in a metric design: /25.4
    };
    for (const Case& c : cases) {
        // Every case needs an empty design, because only_length() accepts exactly one line. The
        // position of the design and the view's current section refer to the tree being freed, so
        // both are set to the new root before the next command uses them.
        itemtree_free(&doc_->root);
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &doc_->pos);
        itemref_init(doc_, doc_->root, &view_.cur);
        view_.cur_line = 100;
        doc_->unit = c.design_unit;
        ASSERT_EQ(cmd(c.line), "") << c.line;
        // The copy lies in design coordinates (millimetres).
        EXPECT_NEAR(only_length(), c.length, 0.01f) << c.line;
    }
}

TEST_F(GeomtoolTest, TheToolsUnitFactorComesFromUniDollar)
{
    // "inch" in lower case makes an inch tool: 25.4 mm in a metric design
    // is 1 inch in the tool, drawn back as 25.4 mm.
    Tool inch;
    inch.uni = "inch";
    tool_write("T.KVD", inch);
    ASSERT_EQ(cmd("GEOMtool T.KVD WITh L=25.4"), "");
    EXPECT_NEAR(only_length(), 25.4f, 0.01f);
}

TEST_F(GeomtoolTest, MenuNamesLongerThanNineteenCharactersNeverMatch)
{
    Tool spec;
    tool_write("T.KVD", spec, [&](zdoc_tag* t) {
        var_define(t, "STDV.M1.V3.");
        // This name has 20 characters, one more than fits beside the terminator in
        // NAMED_VALUE_NAME_LEN. The command must still succeed and still give L its value of 3.
        var_set_string(t, "STDV.M1.V3.VAR$", "ABCDEFGHIJKLMNOPQRST");
        var_set_real(t, "STDV.M1.V3.TYPE", 1.0f);
        // Overwrites the 2 set by tool_write, so that the new third variable belongs to the menu.
        var_set_real(t, "STDV.M1.NVAR", 3.0f);
    });
    ASSERT_EQ(cmd("GEOMtool T.KVD WITh L=3"), "");
    EXPECT_NEAR(only_length(), 3.0f, 0.001f);
}

TEST_F(GeomtoolTest, TextAndParameterMenuValues)
{
    Tool spec;
    spec.param_menu = true;
    spec.pform = "3+4";
    // Draws to P instead of L, so the length shows the value of the parameter menu's variable.
    spec.log = {"MFOLLOW (0,0) LINETO (P,0)"};
    tool_write("T.KVD", spec);
    ASSERT_EQ(cmd("GEOMtool T.KVD"), "");
    EXPECT_NEAR(only_length(), 7.0f, 0.001f);   // the formula, evaluated in the design
    itemtree_free(&doc_->root);
    doc_->root = section_node_new("");
    itemref_init(doc_, doc_->root, &view_.cur);
    view_.cur_line = 100;
    ASSERT_EQ(cmd("GEOMtool T.KVD WITh P=12"), "");
    EXPECT_NEAR(only_length(), 12.0f, 0.001f);
}

TEST_F(GeomtoolTest, ItemrefMakesAGtGroupAndTheViewStaysInItsSection)
{
    Tool spec;
    tool_write("T.KVD", spec);
    ASSERT_EQ(cmd("GEOMtool T.KVD ITEMREF (:,3) WITh L=4"), "");
    auto e = entries(doc_->root);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "GT3");
    EXPECT_EQ(e[0].line, 300);
    EXPECT_EQ(segs(e[0].node).size(), 1u);
    EXPECT_EQ(view_.cur.section, doc_->root);
}

TEST_F(GeomtoolTest, CancelledMenuPassCopiesNothingAndSetsNoCode)
{
    Tool spec;
    tool_write("T.KVD", spec);
    // A hook that returns 0 and one that returns 2 both end the command without a code and without
    // copied lines. The second run adds ITEMREF to show what is left behind in that case.
    stdv_menu_hook = [](zdoc_tag*, zview_tag*, int) { return 0; };
    EXPECT_EQ(cmd("GEOMtool T.KVD WITh L=4"), "");
    EXPECT_EQ(design_lines(), 0);
    stdv_menu_hook = [](zdoc_tag*, zview_tag*, int) { return 2; };
    EXPECT_EQ(cmd("GEOMtool T.KVD ITEMREF (:,2)"), "");
    // The "GT" section made for ITEMREF stays, empty.
    auto e = entries(doc_->root);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "GT2");
    EXPECT_EQ(design_lines(), 0);
}

TEST_F(GeomtoolTest, FailingStoredLineEndsWithItsCodeAndCopiesNothing)
{
    Tool spec;
    // The drawing line stands before the failing one in the log, so finding no design lines shows
    // that geometry drawn ahead of the failure is not copied either. The GT2 section made for
    // ITEMREF remains.
    spec.log = {"MFOLLOW (0,0) LINETO (L,0)", "SET Q = 1/0"};
    tool_write("T.KVD", spec);
    const std::string c = cmd("GEOMtool T.KVD ITEMREF (:,2)");
    EXPECT_NE(c, "");
    auto e = entries(doc_->root);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "GT2");
    EXPECT_EQ(design_lines(), 0);
    // The design is current again and the statement restored.
    EXPECT_EQ(current_doc_get(), doc_);
    // The command works with the tool as a private document, so a failure partway must still bring
    // back both the design and its view; later commands would otherwise act on the wrong document.
    EXPECT_EQ(current_view_get(), &view_);
}

TEST_F(GeomtoolTest, StoredLinesRunInTheReplayMode)
{
    // A tool whose log would write a file is refused, and nothing is written.
    Tool spec;
    // The drawing line would succeed by itself. The refusal of the save has to end the whole
    // command, with UIREPL as its code and nothing copied.
    spec.log = {"MFOLLOW (0,0) LINETO (L,0)", "UNSave \"" + path("EVIL.KVD") + "\""};
    tool_write("T.KVD", spec);
    EXPECT_EQ(cmd("GEOMtool T.KVD"), "UIREPL");
    EXPECT_EQ(design_lines(), 0);
    EXPECT_FALSE(std::ifstream(path("EVIL.KVD")).good());
    // The replay mode ends with the command: the user's own save works.
    EXPECT_EQ(zstate->replay_mode, 0);
}

TEST_F(GeomtoolTest, DeleteRemovesDesignLinesDoublingTheTool)
{
    Tool spec;
    // With an empty log nothing new is drawn, so what reaches the design are the lines stored in
    // the tool's :S:U.
    spec.log = {};
    spec.lines = {{{100, 0, 0, 10, 0}}, {{200, 0, 5, 10, 5}}};
    tool_write("T.KVD", spec);
    // The lines to be deleted lie in section D while the tool lands in GT5, so DELete has to look
    // beyond the group it creates. The first line is off by at most 0.1 in each coordinate and
    // goes; the one at y 20 stays.
    zitemtree* d = sub(doc_->root, "D", 100);
    put_line(d, 100, 0.1f, 0.0f, 10.1f, 0.1f);   // within 0.127 of the tool's first line
    put_line(d, 200, 0, 20, 10, 20);            // nowhere near
    view_.cur_line = 200;
    ASSERT_EQ(cmd("GEOMtool T.KVD ITEMREF (:,5) DELete"), "");
    auto kept = segs(d);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FLOAT_EQ(kept[0][1], 20.0f);
    // The copied tool lines themselves stay.
    zitemtree* gt = section_find_child_cur(doc_->root, "GT5");
    ASSERT_NE(gt, nullptr);
    EXPECT_EQ(segs(gt).size(), 2u);
}

TEST_F(GeomtoolTest, EraserLinesRemoveWhatTheyCoverAndAreNotCopied)
{
    Tool spec;
    spec.log = {};
    spec.lines = {{{100, 0, 50, 10, 50}}};
    // The eraser runs along y 0. It covers the design line at y 0.1 but not the one at y 30, and
    // it works without the DELete option. Only the tool's ordinary line at y 50 may appear in GT5.
    spec.erasers = {{{200, 0, 0, 10, 0}}};
    tool_write("T.KVD", spec);
    zitemtree* d = sub(doc_->root, "D", 100);
    put_line(d, 100, 0, 0.1f, 10, 0.1f);
    put_line(d, 200, 0, 30, 10, 30);
    ASSERT_EQ(cmd("GEOMtool T.KVD ITEMREF (:,5)"), "");
    EXPECT_EQ(segs(d).size(), 1u);
    zitemtree* gt = section_find_child_cur(doc_->root, "GT5");
    ASSERT_NE(gt, nullptr);
    auto copied = segs(gt);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_FLOAT_EQ(copied[0][1], 50.0f);
}

TEST_F(GeomtoolTest, BadInput)
{
    Tool spec;
    // The tool file does exist, so the third case fails for its lacking VARiable and not for a
    // missing file. Each failure must leave the design without lines and still current.
    tool_write("T.KVD", spec);
    struct Case {
        const char* line;
        const char* code;
    };
    const Case cases[] = {
        {"GEOMtool ''", "UIFMIS"},
        {"IGEOMtool '' VARiable R.", "UIFMIS"},
        {"IGEOMtool T.KVD", "UIDMIS"},
        {"GEOMtool NOSUCH.KVD", "UFANEX"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cmd(c.line), c.code) << c.line;
        EXPECT_EQ(design_lines(), 0) << c.line;
        EXPECT_EQ(current_doc_get(), doc_) << c.line;
    }
}

TEST_F(GeomtoolTest, IgeomtoolRunsTheToolsLinesOnTheDesignAndReportsItsValues)
{
    Tool spec;
    // While the stored lines run, the tool's L can be reached as &P.UGT.L. Afterwards the same
    // value is reported as R.UGT.L in the record the user named, and the &P. record is gone from
    // the design.
    spec.log = {"MFOLLOW (0,0) LINETO (&P.UGT.L,0)"};
    tool_write("T.KVD", spec);
    ASSERT_EQ(cmd("IGEOMtool T.KVD VARiable R. POSition 3 4 WITh L=6"), "");
    EXPECT_NEAR(only_length(), 6.0f, 0.001f);
    EXPECT_FLOAT_EQ(real("R.UGT.L"), 6.0f);
    EXPECT_FALSE(var_exists(doc_, "&P."));
    msgcode_clear();
}

TEST_F(GeomtoolTest, IgeomtoolWithAPlainVariableFailsBeforeLoading)
{
    // No tool file exists: the code comes from the variable check.
    const std::string c = cmd("IGEOMtool NOSUCH.KVD VARiable A");
    EXPECT_EQ(c, "UIVTYP");
}

TEST_F(GeomtoolTest, FileTakesTheHostsExchangeDesignFromTheTemporaryFolder)
{
    Tool spec;
    spec.log = {};
    spec.lines = {{{100, 0, 0, 10, 0}}};
    tool_write("T.KVD", spec);
    char name[32];
    tool_temp_file_name(name);
    // A search backwards from position 0 can match only at the start, so this tests the prefix and
    // leaves the process id after it open.
    ASSERT_EQ(std::string(name).rfind("~DGEOM", 0), 0u);
    // Without the file the tool stays as loaded.
    ASSERT_EQ(cmd("GEOMtool T.KVD FILe HOST"), "");
    EXPECT_NEAR(only_length(), 10.0f, 0.001f);
    Tool exchange;
    exchange.log = {};
    exchange.lines = {{{100, 0, 0, 3, 4}}};
    // Written under the temporary name, the exchange design now replaces the loaded tool's
    // geometry. Its line from (0,0) to (3,4) has length 5, which cannot be confused with the 10 of
    // the tool itself.
    tool_write(name, exchange);
    itemtree_free(&doc_->root);
    doc_->root = section_node_new("");
    itemref_init(doc_, doc_->root, &view_.cur);
    view_.cur_line = 100;
    ASSERT_EQ(cmd("GEOMtool T.KVD FILe HOST"), "");
    EXPECT_NEAR(only_length(), 5.0f, 0.001f);
}

TEST_F(GeomtoolTest, SelectionIsTheContextOfParameterFormulas)
{
    Tool spec;
    spec.param_menu = true;
    spec.pform = "1";
    spec.log = {"MFOLLOW (0,0) LINETO (P,0)"};
    tool_write("T.KVD", spec);
    zitemtree* a = sub(doc_->root, "A", 100);
    put_line(a, 100, 0, 50, 2, 50);
    view_.cur_line = 200;
    // GT5 must hold just the line drawn by the log: the selected item of section A is neither
    // moved nor copied into the group.
    ASSERT_EQ(cmd("GEOMtool T.KVD ITEMREF (:,5) SELection (:A,1)"), "");
    zitemtree* gt = section_find_child_cur(doc_->root, "GT5");
    ASSERT_NE(gt, nullptr);
    EXPECT_EQ(segs(gt).size(), 1u);
    EXPECT_EQ(segs(a).size(), 1u);   // the selected items stay where they are
}

// In a layout, GROUP overrides the place named by ITEMREF: the group goes to :MSTRIP:STRIPOUT:GUL,
// sections this test does not create itself, and no GT5 appears in the root. Its class must lie
// between 701 and 799.
TEST_F(GeomtoolTest, LayoutGroupLandsInTheStripLayerWithTheToolsClass)
{
    doc_->kind = DOC_LAYOUT;
    Tool spec;
    spec.log = {};
    spec.lines = {{{100, 0, 0, 10, 0}}};
    tool_write("PIN.KVD", spec);
    ASSERT_EQ(cmd("GEOMtool PIN.KVD ITEMREF (:,5) GROUP POSition 500 500"), "");
    zitemref r{};
    ASSERT_TRUE(doc_path_resolve(doc_, ":MSTRIP:STRIPOUT:GUL", &r));
    auto groups = entries(r.section);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name.substr(0, 2), "GT");
    EXPECT_GE(groups[0].node->header->sclass, 701);
    EXPECT_LE(groups[0].node->header->sclass, 799);
    EXPECT_EQ(segs(groups[0].node).size(), 1u);
    // Nothing lands at the view's position.
    EXPECT_EQ(section_find_child_cur(doc_->root, "GT5"), nullptr);
    msgcode_clear();
}

TEST_F(GeomtoolTest, ReprintRepeatsALayoutToolAlongTheFixedEdgeByItsCount)
{
    // The fixed board's bottom and top are alike only under a mirror: a rule
    // meets each at x 40. A tool at the bottom edge finds the top through
    // the mirrored variants, which REPrint's count 3 (bare) tries and 1 does
    // not; without REPrint nothing is repeated.
    struct Case {
        const char* option;
        size_t groups;
    } cases[] = {{"", 1}, {" REPrint", 2}, {" REPrint 1", 1}, {" REPrint 4", 2}};
    bool first = true;
    for (const Case& c : cases) {
        if (!first) {
            // The test framework has already set up the first pass and will tear down the last
            // one, so only the passes between are done by hand. Each case then starts from a fresh
            // design, without the groups of the case before it.
            TearDown();
            SetUp();
        }
        first = false;
        doc_->kind = DOC_LAYOUT;
        // The board is 200 by 100. A half turn would carry the bottom rule from x 40 to x 160,
        // where the top has none, whereas mirroring top to bottom keeps it at x 40 and matches.
        zitemtree* fixed = sub(sub(sub(sub(doc_->root, "FSTRIP", 20000), "STRIPOUT", 100), "DIE", 100), "FIXED", 100);
        put_line(fixed, 100, 0, 0, 200, 0, 175);
        put_line(fixed, 200, 200, 0, 200, 100, 175);
        put_line(fixed, 300, 200, 100, 0, 100, 175);
        put_line(fixed, 400, 0, 100, 0, 0, 175);
        zitemtree* strip = sub(doc_->root, "STRIP", 20100);
        put_line(strip, 100, 40, 0, 40, 10, 93);
        put_line(strip, 200, 40, 100, 40, 90, 93);
        Tool spec;
        spec.log = {};
        spec.lines = {{{100, 0, 0, 10, 0}}};
        tool_write("EDGE.KVD", spec);
        const std::string line = std::string("GEOMtool EDGE.KVD ITEMREF (:,5) GROUP POSition 45 1") + c.option;
        ASSERT_EQ(cmd(line), "") << line;
        zitemref r{};
        ASSERT_TRUE(doc_path_resolve(doc_, ":MSTRIP:STRIPOUT:GUL", &r)) << line;
        auto groups = entries(r.section);
        ASSERT_EQ(groups.size(), c.groups) << line;
        if (c.groups == 2) {
            // The copy lies on the top edge, in the next line after the tool.
            EXPECT_EQ(groups[1].line, groups[0].line + 1) << line;
            EXPECT_EQ(groups[1].name, "GT" + std::to_string(groups[1].line)) << line;
            EXPECT_EQ(groups[1].node->header->sclass, groups[0].node->header->sclass) << line;
            auto s = segs(groups[1].node);
            ASSERT_EQ(s.size(), 1u) << line;
            // Mirroring about y 50 takes the tool from y 1 to y 99 and leaves its span of x 45 to
            // 55 alone, so the middle stays at 50. A half turn would have put the middle at 150.
            EXPECT_NEAR(s[0][1], 99.0f, 0.01f) << line;
            EXPECT_NEAR((s[0][0] + s[0][2]) / 2.0f, 50.0f, 0.01f) << line;
        }
        msgcode_clear();
    }
}

TEST_F(GeomtoolTest, AModifierToolMovesToTheFemaleBoardEvenWithoutReprint)
{
    doc_->kind = DOC_LAYOUT;
    sub(doc_->root, "FSTRIP", 20000);
    Tool spec;
    spec.log = {};
    tool_write("MOD.KVD", spec, [&](zdoc_tag* t) {
        // A failed ASSERT in here leaves only the lambda, not the test; tool_write would still
        // save the tool, without these lines.
        zitemref u{};
        ASSERT_TRUE(doc_path_resolve(t, ":S:U", &u));
        insert(t, u.section, line(100, 180, 0, 0, 10, 0));
        insert(t, u.section, line(200, 203, 0, 2, 10, 2));
    });
    ASSERT_EQ(cmd("GEOMtool MOD.KVD ITEMREF (:,5) GROUP POSition 45 1"), "");
    zitemref r{};
    ASSERT_TRUE(doc_path_resolve(doc_, ":MSTRIP:STRIPOUT:GUL", &r));
    // The group is moved, not copied: GUL still exists but is empty, and both lines arrive
    // together in :FSTRIP:MOD under a name that starts with M instead of GT.
    EXPECT_TRUE(entries(r.section).empty());
    ASSERT_TRUE(doc_path_resolve(doc_, ":FSTRIP:MOD", &r));
    auto moved = entries(r.section);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].name, "M" + std::to_string(moved[0].line));
    EXPECT_EQ(segs(moved[0].node).size(), 2u);
    msgcode_clear();
}

// ---- Tool layers

class ToolLayersTest : public GeomtoolTest {
protected:
    // A tool without a log whose overlay O1 is named name and holds a line
    // at y 7 (and an eraser at y 0 when asked).
    void layer_tool(const char* name, bool eraser = false, int cls = 0)
    {
        Tool spec;
        spec.log = {};
        tool_write("L.KVD", spec, [&](zdoc_tag* t) {
            zitemtree* o1 = add_section(t, t->root, "O1", 300, cls);
            insert(t, o1, line(100, 1, 0, 7, 10, 7));
            if (eraser)
                insert(t, o1, line(200, TOOL_ERASER_TYPE, 0, 0, 10, 0));
            // The overlay's name is held in a variable beside the section, and ZNOL counts the
            // overlays, so the section O1 needs both to be a named layer.
            var_set_string(t, "O1N$", name);
            var_set_real(t, "ZNOL", 1.0f);
        });
    }
    zitemtree* at(const char* p)
    {
        zitemref r{};
        const bool found = doc_path_resolve(doc_, p, &r);
        // A lookup that fails may leave a message code behind; clearing it keeps the check of the
        // next command free of it.
        msgcode_clear();
        return found ? r.section : nullptr;
    }
};

TEST_F(ToolLayersTest, NamedLayerLandsInItsLayoutSectionInsideAHolder)
{
    doc_->kind = DOC_LAYOUT;
    sub(doc_->root, "DIE", 500);
    layer_tool("DIE");
    ASSERT_EQ(cmd("GEOMtool L.KVD LAYERs"), "");
    zitemtree* geom = at(":DIE:GEOM");
    ASSERT_NE(geom, nullptr);   // made when missing
    auto holders = entries(geom);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].name, "U1");
    EXPECT_EQ(holders[0].line, 15000);
    auto groups = entries(holders[0].node);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name.substr(0, 2), "GT");
    EXPECT_EQ(groups[0].node->header->sclass, 1000);
    ASSERT_EQ(segs(groups[0].node).size(), 1u);
    EXPECT_FLOAT_EQ(segs(groups[0].node)[0][1], 7.0f);
}

TEST_F(ToolLayersTest, UnknownLayerNameMakesTheNextLayoutOverlay)
{
    doc_->kind = DOC_LAYOUT;
    // With two overlays counted, the unknown name CARTON becomes number 3. That number appears in
    // ZNOL, in the OLAY.SHT1.O3. variables and in the section name L1O3.
    var_set_real(doc_, "ZNOL", 2.0f);
    layer_tool("CARTON");
    ASSERT_EQ(cmd("GEOMtool L.KVD LAYERs"), "");
    EXPECT_FLOAT_EQ(real("ZNOL"), 3.0f);
    EXPECT_FLOAT_EQ(real("OLAY.SHT1.N"), 3.0f);
    EXPECT_FLOAT_EQ(real("OLAY.SHT1.O3.ON"), 1.0f);
    char name[64] = {0};
    ASSERT_EQ(var_get_string(doc_, "OLAY.SHT1.O3.NAME$", name), 1);
    EXPECT_STREQ(name, "CARTON");
    zitemtree* o = at(":L1O3");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(segs(o).size(), 1u);
    // A second run finds the overlay by its name.
    ASSERT_EQ(cmd("GEOMtool L.KVD LAYERs"), "");
    // The count stays at 3 and the same section now holds two lines, so the second run added to
    // the overlay instead of making a fourth.
    EXPECT_FLOAT_EQ(real("ZNOL"), 3.0f);
    EXPECT_EQ(segs(o).size(), 2u);
}

TEST_F(ToolLayersTest, LockedTargetStopsBeforeAnythingIsCopied)
{
    zitemtree* o1 = sub(doc_->root, "O1", 300);
    var_set_real(doc_, "ZNOL", 1.0f);
    var_set_string(doc_, "O1N$", "PRINT");
    // The lock's index is the number of the overlay, so entry 1 locks O1. Once it is released, the
    // identical command copies its line.
    doc_->layer_locks[1] = 1;
    layer_tool("PRINT");
    EXPECT_EQ(cmd("GEOMtool L.KVD LAYERs"), "LALOCK");
    EXPECT_EQ(design_lines(), 0);
    EXPECT_TRUE(entries(o1).empty());
    doc_->layer_locks[1] = 0;
    ASSERT_EQ(cmd("GEOMtool L.KVD LAYERs"), "");
    EXPECT_EQ(segs(o1).size(), 1u);
}

TEST_F(ToolLayersTest, EraserLinesOfALayerEraseTheTargetAndAreNotCopied)
{
    zitemtree* o1 = sub(doc_->root, "O1", 300);
    var_set_real(doc_, "ZNOL", 1.0f);
    var_set_string(doc_, "O1N$", "PRINT");
    // Lies 0.05 from the layer's eraser at y 0 and is therefore covered. The layer's own line at y
    // 7 is out of its reach and is the one left in the end.
    put_line(o1, 100, 0, 0.05f, 10, 0.05f);
    layer_tool("PRINT", true);
    ASSERT_EQ(cmd("GEOMtool L.KVD LAYERs"), "");
    auto left = segs(o1);
    ASSERT_EQ(left.size(), 1u);   // the covered line went, the eraser stayed out
    EXPECT_FLOAT_EQ(left[0][1], 7.0f);
}

TEST_F(ToolLayersTest, PulldownTakesOnlyClass25Layers)
{
    zdoc_tag* t = new_doc("T");
    add_section(t, t->root, "S", 100, 0);
    zitemtree* a = add_section(t, t->root, "O1", 200, 25);
    zitemtree* b = add_section(t, t->root, "O2", 300, 0);
    zitemtree* c = add_section(t, t->root, "O3", 400, 11);
    for (zitemtree* s : {a, b, c})
        insert(t, s, line(100, 1, 0, 0, 1, 0));
    zitemtree* got[8];
    // Starts at -1 so that the final 0 proves the function wrote the count of locked layers.
    int locked = -1;
    ASSERT_EQ(tool_layer_list(t, true, got, 8, &locked), 1);
    EXPECT_EQ(got[0], a);
    ASSERT_EQ(tool_layer_list(t, false, got, 8, &locked), 2);   // not the empty S, not class 11
    EXPECT_EQ(got[0], a);
    EXPECT_EQ(got[1], b);
    EXPECT_EQ(locked, 0);
}

TEST_F(GeomtoolTest, AViewNestedTooDeepIsRefused)
{
    Tool spec;
    tool_write("T.KVD", spec);
    zitemtree* s = doc_->root;
    // Fifty nested sections put the view too deep for either command; both must refuse with UWSLEV
    // before they draw anything.
    for (int i = 0; i < 50; ++i)
        s = sub(s, "N", 100);
    itemref_init(doc_, s, &view_.cur);
    EXPECT_EQ(cmd("GEOMtool T.KVD"), "UWSLEV");
    EXPECT_EQ(cmd("IGEOMtool T.KVD VARiable R."), "UWSLEV");
    EXPECT_EQ(design_lines(), 0);
}

TEST_F(GeomtoolTest, IgeomtoolBringsAnInchToolsFormulasIntoAMetricDesign)
{
    Tool spec;
    spec.uni = nullptr;   // an inch tool; its L defaults to 10 (inch)
    spec.log = {};
    tool_write("T.KVD", spec);
    // Without WITh the value comes from the menu formula, 10, which is in the tool's inches; the
    // metric design must report 10 × 25.4 = 254.
    ASSERT_EQ(cmd("IGEOMtool T.KVD VARiable R."), "");
    EXPECT_NEAR(real("R.UGT.L"), 254.0f, 0.001f);
}

TEST_F(ToolLayersTest, PulldownMeasuresThePanelAndMovesTheToolOntoIt)
{
    // Design: a panel (class 908, number 5 at its line 200) whose "L" box
    // (type 262) lies inside an outline of cut lines.
    auto box = [&](zdoc_tag* d, zitemtree* s, int first, int type, float x0, float y0, float x1, float y1) {
        insert(d, s, line(first, type, x0, y0, x1, y0));
        insert(d, s, line(first + 100, type, x1, y0, x1, y1));
        insert(d, s, line(first + 200, type, x1, y1, x0, y1));
        insert(d, s, line(first + 300, type, x0, y1, x0, y0));
    };
    zitemtree* cut = sub(doc_->root, "C", 100);
    box(doc_, cut, 100, 1, 100, 100, 150, 140);
    zitemtree* panel = sub(doc_->root, "P", 200, 908);
    zitemtree* l = sub(panel, "L", 100);
    box(doc_, l, 100, 262, 110, 110, 130, 120);
    sub(panel, "N5", 200);
    // Tool: the same panel number and its lines from (5, 5).
    zdoc_tag* t = new_doc("T");
    var_set_string(t, "UNI$", "MM");
    zitemtree* tp = add_section(t, t->root, "P", 300, 908);
    add_section(t, tp, "N5", 200);
    zitemtree* s = add_section(t, t->root, "S", 100);
    box(t, s, 100, 1, 5, 5, 25, 15);
    ztransform_tag a{};
    // Measuring has to come first: it fills the transform that pulldown_transform takes and sets
    // the sizes as variables of the tool. L and D are the outline, 150 - 100 = 50 and 140 - 100 =
    // 40; L2 and D2 are the inner box, 20 and 10; OFFX and OFFY are the gap between their lower
    // left corners, 110 - 100 = 10.
    ASSERT_TRUE(pulldown_panel_measure(doc_, t, &a));
    auto tv = [&](const char* n) {
        float v = -1.0f;
        var_get_real(t, n, &v);
        return v;
    };
    EXPECT_NEAR(tv("L"), 50.0f, 0.01f);
    EXPECT_NEAR(tv("D"), 40.0f, 0.01f);
    EXPECT_NEAR(tv("L2"), 20.0f, 0.01f);
    EXPECT_NEAR(tv("D2"), 10.0f, 0.01f);
    EXPECT_NEAR(tv("OFFX"), 10.0f, 0.01f);
    EXPECT_NEAR(tv("OFFY"), 10.0f, 0.01f);
    ztransform_tag fit{};
    pulldown_transform(t, a, &fit);
    zcoord_tag p{};
    xform_apply_point(5.0f, 5.0f, &fit, &p);
    // The tool's lower left corner (5,5) lands on the corner of the outline at (100,100), not on
    // that of the inner box at (110,110).
    EXPECT_NEAR(p.x, 100.0f, 0.01f);
    EXPECT_NEAR(p.y, 100.0f, 0.01f);
    // A tool whose panel number the design does not hold fits nowhere.
    zdoc_tag* other = new_doc("U");
    zitemtree* op = add_section(other, other->root, "P", 300, 908);
    add_section(other, op, "N6", 200);
    EXPECT_FALSE(pulldown_panel_measure(doc_, other, &a));
    msgcode_clear();
}

TEST(GeomtoolNamedValues, LookupNeedsEqualLengthAndText)
{
    // LEN stands before L on purpose: a search that accepted a common beginning would return 1 for
    // L instead of 2.
    znamedreal reals[2] = {{"LEN", 1.0f}, {"L", 2.0f}};
    float v = -1.0f;
    EXPECT_TRUE(named_value_lookup_real("L", reals, 2, &v));
    EXPECT_FLOAT_EQ(v, 2.0f);
    EXPECT_FALSE(named_value_lookup_real("LE", reals, 2, &v));
    // A failed lookup overwrites the 2 left by the call before it, so callers cannot rely on an
    // old value surviving a miss.
    EXPECT_FLOAT_EQ(v, 0.0f);
    // One entry takes more than 4,096 bytes, and being static keeps the array off the stack.
    static znamedtext texts[1] = {{"NAME$", "box"}};
    char out[NAMED_VALUE_TEXT_LEN];
    EXPECT_TRUE(named_value_lookup_text("NAME$", texts, 1, out));
    EXPECT_STREQ(out, "box");
    EXPECT_FALSE(named_value_lookup_text("NAM$", texts, 1, out));
    EXPECT_STREQ(out, "");
}

}  // namespace
