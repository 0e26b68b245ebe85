// NEWLTYPE: words of the command line become a rule-type definition; the
// class name goes through the fixed table and numeric words are evaluated.

#include "kernel/commands/ltype_define.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/ruletypes/ruletype_vars.h"

namespace {

// A null result means ruletype_get_texts found nothing under that name, so the tests use this both
// to read a definition and to prove that none was made.
std::unique_ptr<zruletypetexts> texts_of(zdoc_tag* doc, const char* name)
{
    auto t = std::make_unique<zruletypetexts>();
    std::snprintf(t->name, sizeof t->name, "%s", name);
    if (!ruletype_get_texts(doc, 0, t.get()))
        return nullptr;
    return t;
}

}  // namespace

TEST(SpecialRuleCode, TableIsCaseExact)
{
    // The last two checks expect 0, the value on which newltype_cmd returns without defining
    // anything.
    EXPECT_EQ(special_rule_code("RZIPPER"), -1);
    EXPECT_EQ(special_rule_code("RREBOARDBEND"), -14);
    EXPECT_EQ(special_rule_code("RCUT"), 1);
    EXPECT_EQ(special_rule_code("RCHOPKNIFE"), 96);
    EXPECT_EQ(special_rule_code("RPERFREVPCUTCRE"), 256);
    EXPECT_EQ(special_rule_code("RMATCREASE"), 224);
    EXPECT_EQ(special_rule_code("rcut"), 0);
    EXPECT_EQ(special_rule_code("RCUTX"), 0);
}

TEST_F(EditCmdTest, NumbersEvalReplacesExpressionWords)
{
    var_set_real(doc_, "V", 1.5f);
    // With V at 1.5, "2*v" holds a letter and evaluates to 3, written as "3.000000"; "7" holds
    // none and is copied as it stands.
    char text[4096] = "2*v 7";
    numbers_eval_in_text(text, sizeof text);
    EXPECT_STREQ(text, "3.000000 7");
    char plain[4096] = "1  2 abc";   // an unknown name stays, and so does the text
    numbers_eval_in_text(plain, sizeof plain);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_STREQ(plain, "1  2 abc");
    char longword[4096];
    // 132 characters is one more than the longest word accepted, so the code is set before any
    // evaluation is tried.
    std::memset(longword, 'A', 132);
    longword[132] = 0;
    numbers_eval_in_text(longword, sizeof longword);
    EXPECT_TRUE(msgcode_is("UITBUF"));
    msgcode_clear();
}

TEST_F(EditCmdTest, NewltypeDefinesFromTheWords)
{
    var_set_real(doc_, "V", 1.5f);
    var_set_string(doc_, "NAM$", "ZIP1");
    // The unquoted first word is read as a string variable, so NAM$ gives the name ZIP1. The class
    // RZIPPER becomes -1 and 2*V becomes 3.000000.
    ASSERT_EQ(run("NEWLTYPE 'NAM$ HELP RZIPPER 2*V 4 5 LAB DRW' TYP 120"), "");
    auto t = texts_of(doc_, "ZIP1");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, -1);
    EXPECT_NE(std::string(t->first).find("3"), std::string::npos) << t->first;
    // Quoted, the word itself is the name.
    ASSERT_EQ(run("NEWLTYPE \"'NAM$' H RCUT 1 2 3\" TYP 121"), "");
    auto q = texts_of(doc_, "NAM$");
    ASSERT_TRUE(q);
    EXPECT_STREQ(q->name, "NAM$");
    EXPECT_EQ(q->kind, 1);
}

TEST_F(EditCmdTest, NewltypeTypeWordEndsTheFields)
{
    // The sixth word, upper-cased, equals TYPE: it is cleared and words 7 and 8 are not read,
    // which leaves label and drawing empty.
    ASSERT_EQ(run("NEWLTYPE 'N1 H RCREASE 1 2 type 7 8' TYP 122"), "");
    auto t = texts_of(doc_, "N1");
    ASSERT_TRUE(t);
    EXPECT_STREQ(t->label, "");
    EXPECT_STREQ(t->drawing, "");
}

TEST_F(EditCmdTest, NewltypeLowerCaseClassChangesNothing)
{
    // "rcut" has class code 0, so the command ends silently before the rule-type table is touched.
    ASSERT_EQ(run("NEWLTYPE 'N1 H rcut 1 2 3' TYP 123"), "");
    EXPECT_FALSE(texts_of(doc_, "N1"));
    EXPECT_EQ(run("NEWLTYPE 'N1 H RCUT 1 2 3'"), "");   // without TYPe nothing happens
    EXPECT_FALSE(texts_of(doc_, "N1"));
}

TEST_F(EditCmdTest, NewltypeIsUndone)
{
    types_group_define(doc_);
    // OLD is defined before the undo step opens, so it has to survive the UNDO that removes N1.
    ASSERT_EQ(run("NEWLTYPE 'OLD H RCUT 1 2 3' TYP 124"), "");
    const char* cmd = "NEWLTYPE 'N1 H RCUT 1 2 3' TYP 125";
    undo_step_open(doc_);
    // The command text starts at index 1, and its length must be set before undoline_new_command
    // is given it.
    std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", cmd);
    zstate->cmdlen = static_cast<int16_t>(std::strlen(cmd));
    undoline_new_command(doc_, zstate->cmdlen);
    // newltype_cmd saves the TYPES. record only while recording is on; without this the step would
    // hold no old table to put back.
    doc_->journal.recording = 1;
    ASSERT_EQ(run(cmd), "");
    undo_step_end(doc_, false);
    ASSERT_TRUE(texts_of(doc_, "N1"));
    ASSERT_EQ(run("UNDO"), "");
    EXPECT_FALSE(texts_of(doc_, "N1"));
    EXPECT_TRUE(texts_of(doc_, "OLD"));
}
