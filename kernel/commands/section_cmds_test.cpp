// NEW, SECtion and OLD move the view through the section tree; a refused
// command leaves the view where it was.

#include "kernel/commands/section_cmds.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/var_access.h"

namespace {

// Runs section commands as text against a small document and checks the returned code, the view
// and the tree. The fixture fixes first line and steps at 100, so the line numbers expected in the
// tests can be worked out by hand. MatchsecTest builds on it with closed squares and a reader for
// string variables.
class SectionCmdTest : public EditCmdTest {
protected:
    void SetUp() override
    {
        EditCmdTest::SetUp();
        doc_->first_line = 100;
        view_.default_step = 100;
        view_.line_step = 100;
    }
    std::string name_of(const zitemtree* node)
    {
        std::string s(node->header->name, SECTION_NAME_LEN);
        // A name of blanks alone gives npos, and npos + 1 wraps to 0, so the result is an empty
        // string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

TEST_F(SectionCmdTest, NewBelowTheRootGoesBesideTheCurrentSection)
{
    zitemtree* l1 = put_section(300, "L1");
    put_line(100, 0, 0, 1, 0, l1);
    view_.cur.section = l1;
    view_.cur_line = 200;
    capture_console();
    ASSERT_EQ(run("NEW K CLA 905"), "");
    zitemtree* k = section_find_line(doc_->root, 400);
    ASSERT_TRUE(k && k->header);
    EXPECT_EQ(name_of(k), "K");
    EXPECT_EQ(k->header->sclass, 905);
    EXPECT_EQ(view_.cur.section, k);
    EXPECT_EQ(view_.cur_line, 100);
    EXPECT_EQ(view_.line_mode, 1);
    EXPECT_EQ(console_output(), "  Section :K created.\n");
}

TEST_F(SectionCmdTest, NewRefusalsLeaveTheView)
{
    put_section(100, "A");
    put_line(1, 0, 0, 1, 0);
    view_.cur_line = 200;
    struct {
        const char* cmd;
        int16_t line;
        const char* code;
    } cases[] = {
        {"NEW A", 200, "USNDEF"},          // the name is used
        {"NEW ABCDEFGHIJK", 200, "USNLNG"},  // longer than a section name
        {"NEW B", 0, "UILSPA"},            // line 1 is taken: no room after 0
    };
    for (const auto& c : cases) {
        view_.cur_line = c.line;
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        EXPECT_EQ(view_.cur.section, doc_->root) << c.cmd;
        EXPECT_EQ(view_.cur_line, c.line) << c.cmd;
    }
}

TEST_F(SectionCmdTest, NewAtTheRootWithoutANextLineSearchesFromTheStart)
{
    put_line(1000, 0, 0, 1, 0);
    view_.cur_line = 0;
    ASSERT_EQ(run("NEW B"), "");
    zitemtree* b = view_.cur.section;
    ASSERT_NE(b, doc_->root);
    EXPECT_EQ(name_of(b), "B");
    EXPECT_LT(b->first, 1000);
    EXPECT_GT(b->first, 0);
}

TEST_F(SectionCmdTest, SectionMakesAndEntersASubSection)
{
    view_.cur_line = 500;
    ASSERT_EQ(run("SECtion S STROKE 12"), "");
    zitemtree* s = section_find_line(doc_->root, 500);
    ASSERT_TRUE(s && s->header);
    EXPECT_EQ(name_of(s), "S");
    EXPECT_EQ(s->header->stroke, 12);
    EXPECT_EQ(view_.cur.section, s);
    // Needs no line set: entering S put the next line at 100, and T is made there, inside S.
    ASSERT_EQ(run("SECtion T"), "");
    EXPECT_EQ(name_of(view_.cur.section), "T");
    EXPECT_EQ(view_.cur.section->header->parent, s);
}

TEST_F(SectionCmdTest, SectionFiftyLevelsDownIsRefused)
{
    zitemtree* node = doc_->root;
    // The name N repeats without a clash because each section has a different parent.
    for (int i = 0; i < 50; ++i)
        node = put_section(100, "N", node);
    view_.cur.section = node;
    EXPECT_EQ(run("SECtion X"), "UWSLEV");
    EXPECT_EQ(view_.cur.section, node);
}

TEST_F(SectionCmdTest, OldTakesTheNextLineAfterTheLast)
{
    zitemtree* s = put_section(200, "S");
    put_line(29990, 0, 0, 1, 0, s);
    zitemtree* t = put_section(300, "T");
    put_line(30000, 0, 0, 1, 0, t);
    capture_console();
    ASSERT_EQ(run("OLD S"), "");
    EXPECT_EQ(view_.cur.section, s);
    // 29990 rounds up to 30000, still a valid line; T below ends at 30000, its next would be
    // 30100, and so adding is off.
    EXPECT_EQ(view_.cur_line, 30000);
    EXPECT_EQ(view_.line_mode, 1);
    // The 23 characters are the report line plus the first blank of the cursor position, which is
    // printed because adding is on.
    EXPECT_EQ(console_output().substr(0, 23), "  Section :S entered.\n ");
    ASSERT_EQ(run("OLD :T"), "");
    EXPECT_EQ(view_.cur.section, t);
    EXPECT_EQ(view_.cur_line, 0);
    EXPECT_EQ(view_.line_mode, 0);
    // Empties the captured text, so the search below finds the top section's report at position 0.
    console_output();
    ASSERT_EQ(run("OLD :"), "");
    EXPECT_EQ(view_.cur.section, doc_->root);
    EXPECT_EQ(console_output().find("  Top section entered.\n"), 0u);
}

TEST_F(SectionCmdTest, OldOfAMissingSectionLeavesTheView)
{
    view_.cur_line = 700;
    // Accepts any code, as the path lookup may set its own before USNNOT is used.
    EXPECT_NE(run("OLD :NOPE"), "");
    EXPECT_EQ(view_.cur.section, doc_->root);
    EXPECT_EQ(view_.cur_line, 700);
}

}  // namespace

namespace {

// The copy commands and the geometry tool work in the section right below
// the root that holds a node, however deep the node lies.
TEST_F(SectionCmdTest, TopLevelSectionOfANode)
{
    zitemtree* a = put_section(100, "A");
    zitemtree* b = put_section(100, "B", a);
    zitemtree* c = put_section(200, "C", b);
    EXPECT_EQ(section_top_level(c), a);
    EXPECT_EQ(section_top_level(b), a);
    EXPECT_EQ(section_top_level(a), a);
    EXPECT_EQ(section_top_level(doc_->root), doc_->root);
    EXPECT_EQ(section_top_level(nullptr), nullptr);
}

class MatchsecTest : public SectionCmdTest {
protected:
    // Four lines joined end to start, so they count as one closed outline.
    void square(zitemtree* s, float x, float y, float side)
    {
        put_line(100, x, y, x + side, y, s);
        put_line(200, x + side, y, x + side, y + side, s);
        put_line(300, x + side, y + side, x, y + side, s);
        put_line(400, x, y + side, x, y, s);
    }
    std::string text(const char* name)
    {
        std::vector<char> buf(4097, '\0');
        EXPECT_TRUE(var_get_string(doc_, name, buf.data())) << name;
        return buf.data();
    }
};

TEST_F(MatchsecTest, PairsSubSectionsWithTheOutlinesOverThem)
{
    zitemtree* src = put_section(100, "SRC");
    // Two lines that do not close. Their box spans A and they come before H1, so OPEN would be
    // matched first if open outlines were not dropped.
    zitemtree* open = put_section(100, "OPEN", src);
    put_line(100, 0, 0, 50, 0, open);
    put_line(200, 50, 0, 50, 50, open);
    square(put_section(200, "H1", src), 0, 0, 10);
    zitemtree* cur = put_section(200, "CUR");
    square(put_section(100, "A", cur), 2, 2, 3);
    square(put_section(250, "B", cur), 100, 100, 3);
    view_.cur.section = cur;
    ASSERT_EQ(var_define(doc_, "V."), 1);
    var_set_real(doc_, "V.OLD", 1);
    ASSERT_EQ(run("MATCHSEC SECtion :SRC VARiable V."), "");
    EXPECT_EQ(text("V.S1.SEC$"), "A");
    EXPECT_EQ(text("V.S1.HOLE$"), "H1");
    float inum = 0;
    ASSERT_TRUE(var_get_real(doc_, "V.S2.INUM", &inum));
    EXPECT_FLOAT_EQ(inum, 2.5f);
    EXPECT_EQ(text("V.S2.HOLE$"), "");   // no outline over it
    EXPECT_FALSE(var_exists(doc_, "V.OLD"));   // the record was emptied first
}

TEST_F(MatchsecTest, NeedsARecordVariable)
{
    var_set_real(doc_, "N", 1);
    EXPECT_EQ(run("MATCHSEC SECtion :"), "UIDMIS");
    // The type is checked before the source is read, so no SECtion option is needed to reach
    // UIVTYP.
    EXPECT_EQ(run("MATCHSEC VARiable N"), "UIVTYP");
}

}  // namespace
