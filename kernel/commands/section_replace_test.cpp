// REPLACE puts copies of a section in place of lines; EXPANDSP turns chains
// of a user line type into sections of their drawn pieces.

#include "kernel/commands/section_replace.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// The tests build a small section tree, run REPLACE or EXPANDSP as command text through the
// fixture, and then inspect the nodes left at known line numbers. The perforation helper writes a
// rule type into the document's variables and loads it, which the EXPANDSP test needs before its
// first line of type 41. Results are judged by section names, item positions and line types, so
// both the replaced lines and the untouched neighbours are covered.
class SectionReplaceTest : public EditCmdTest {
protected:
    // The rule-type table is freed before the base class tears down, while doc_ can still be
    // passed to it.
    void TearDown() override
    {
        ruletypes_table_free(doc_);
        EditCmdTest::TearDown();
    }
    // The header name is a fixed field padded with blanks, so its length is passed explicitly; an
    // all-blank name gives an empty string, because npos + 1 wraps to 0.
    static std::string name_of(const zitemtree* node)
    {
        std::string s(node->header->name, SECTION_NAME_LEN);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // A perforating rule type: cuts of 6 with gaps of 2 and lands of 3.
    void perforation(int code)
    {
        char name[64];
        var_define(doc_, "TYPES.");
        // Type codes start at 41 and groups at TP1, so code 41 fills TYPES.TP1. The group is
        // defined before its members.
        std::snprintf(name, sizeof name, "TYPES.TP%d.", code - 40);
        var_define(doc_, name);
        const std::pair<const char*, const char*> members[] = {
            {"TCODE", nullptr}, {"GENTP", "3"}, {"NAME$", "PERF"}, {"RULHT", "23.8"},
            {"CUT", "6"},       {"GAP", "2"},   {"LAND", "3"},     {"GAPTP", "0"}};
        for (const auto& m : members) {
            std::snprintf(name, sizeof name, "TYPES.TP%d.%s", code - 40, m.first);
            var_define(doc_, name);
            // A null value marks TCODE, which takes the code argument; a name ending in $ is
            // stored as text, the others as reals.
            if (!m.second)
                var_set_real(doc_, name, static_cast<float>(code));
            else if (name[std::strlen(name) - 1] == '$')
                var_set_string(doc_, name, m.second);
            else
                var_set_real(doc_, name, std::stof(m.second));
        }
        // The count becomes the number of the type just written, 1 for code 41, so further types
        // have to be added in order without gaps.
        var_set_real(doc_, "TYPES.NTYPE", static_cast<float>(code - 40));
        ruletypes_reload(doc_);
    }
};

TEST_F(SectionReplaceTest, ReplacePutsMovedCopiesInPlaceOfTheLines)
{
    zitemtree* src = put_section(100, "SRC");
    put_line(100, 0, 0, 1, 0, src);
    put_line(200, 0, 0, 0, 1, src);
    zitemtree* work = put_section(200, "W");
    // K1 occupies the counter's first name, so the copies must start at K2.
    put_section(50, "K1", work);
    put_line(100, 10, 10, 20, 10, work);
    put_line(200, 30, 5, 40, 5, work);
    put_text(300, 0, 0, work);
    view_.cur.section = work;
    ASSERT_EQ(run("REPLACE SECtion :SRC SNAmes K"), "");
    zitemtree* a = section_find_line(work, 100);
    zitemtree* b = section_find_line(work, 200);
    ASSERT_TRUE(a && a->header && b && b->header);
    EXPECT_EQ(name_of(a), "K2");   // K1 is taken
    EXPECT_EQ(name_of(b), "K3");
    std::vector<zitem*> items = items_of(a);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_PT(seg(items[0]).start, 10, 10);
    EXPECT_PT(seg(items[0]).end, 11, 10);
    // The second source line ends at (0, 1); moved by the replaced line's start (30, 5) it ends at
    // (30, 6).
    EXPECT_PT(seg(items_of(b)[1]).end, 30, 6);
    ASSERT_TRUE(at(300, work));
    EXPECT_EQ(at(300, work)->kind, TPLOTTEXT);   // only lines are replaced
}

TEST_F(SectionReplaceTest, ReplaceRefusesALongNameBeforeDeleting)
{
    zitemtree* src = put_section(100, "SRC");
    put_line(100, 0, 0, 1, 0, src);
    zitemtree* work = put_section(200, "W");
    put_line(100, 10, 10, 20, 10, work);
    view_.cur.section = work;
    // The prefix already has 10 characters, so even a one-digit counter makes 11.
    EXPECT_EQ(run("REPLACE SECtion :SRC SNAmes ABCDEFGHIJ"), "USNLNG");
    ASSERT_TRUE(at(100, work));
    EXPECT_EQ(at(100, work)->kind, TLINE);
}

TEST_F(SectionReplaceTest, ExpandspMakesOneSectionPerChain)
{
    perforation(41);
    put(line_item(100, 0, 0, 25, 0, 41));
    put(line_item(200, 25, 0, 50, 0, 41));
    put(line_item(300, 50, 0, 50, 25, 41));
    // It starts at x = 80, 30 away from the nearest chain point, so it must become a section of
    // its own.
    put(line_item(400, 80, 0, 105, 0, 41));   // does not touch the chain
    put_line(500, 0, 10, 10, 10);
    ASSERT_EQ(run("EXPANDSP (:,1)..(:,5)"), "");
    zitemtree* sp1 = section_find_line(doc_->root, 100);
    ASSERT_TRUE(sp1 && sp1->header);
    EXPECT_EQ(name_of(sp1), "SP100");
    EXPECT_FALSE(section_find_line(doc_->root, 200));
    EXPECT_FALSE(section_find_line(doc_->root, 300));
    // More than three items shows that the pieces were drawn, not that the three lines were merely
    // moved into a section.
    EXPECT_GT(items_of(sp1).size(), 3u);
    for (zitem* it : items_of(sp1))
        EXPECT_FALSE(it->type >= 41 && it->type <= 79);
    zitemtree* sp4 = section_find_line(doc_->root, 400);
    ASSERT_TRUE(sp4 && sp4->header);
    EXPECT_EQ(name_of(sp4), "SP400");
    ASSERT_TRUE(at(500));
    EXPECT_EQ(at(500)->type, 1);
}

}  // namespace
