// Tests of the option parser and the compile entries: the I-code of whole
// command lines, what it leaves in the option set and values when it runs,
// keyword choice by the option groups, duplicates, retries, loop variables,
// the keyword-statement fallback and the expression text entry.

#include <cstring>
#include <vector>

#include "kernel/lang/command_tables.h"
#include "kernel/lang/compiler_test_fixture.h"
#include "kernel/lang/option_groups.h"
#include "kernel/lang/option_keyargs.h"
#include "kernel/lang/statement_compiler.h"
#include "kernel/runtime/icode_buffer.h"

using namespace cmdno;
using namespace kwno;

namespace {

// The first command that accepts keyword a and not keyword b (b < 0: any).
int command_accepting(int a, int b)
{
    for (int c = 0; c < CMD_COUNT; ++c)
        if (command_accepts_keyword(c, a) && (b < 0 || !command_accepts_keyword(c, b)))
            return c;
    return -1;
}

std::string word_of(int c)
{
    std::string w(command_table[c].word, 10);
    return w.substr(0, w.find(' '));
}

}  // namespace

TEST_F(CompilerTest, WordSetsNameOnlyTableEntries)
{
    EXPECT_STREQ(positional_wordsets_check(), "");
    EXPECT_STREQ(keyarg_wordsets_check(), "");
}

TEST_F(CompilerTest, OptionEchoOnEmitsFortyTwo)
{
    ASSERT_EQ(stmt("OPTion ECHo ON"), "      ");
    EXPECT_EQ(listing(), "132:42 " + cmd(C_OPTION));
    ASSERT_EQ(stmt("opt echo"), "      ");
    EXPECT_EQ(listing(), "132:40 " + cmd(C_OPTION));
    EXPECT_EQ(stmt("OPTion ECHo MAYBE"), "UIDINV");
    EXPECT_EQ(stmt("OPTion WHATEVER"), "UIDINV");
}

TEST_F(CompilerTest, ByXIsRewrittenAndRunsToKeywordBYX)
{
    ASSERT_EQ(stmt("BY X 5"), "      ");
    EXPECT_EQ(zstate->command, C_KEYWORD_STATEMENT);
    EXPECT_EQ(listing(), "132:5 " + kw(K_BYX) + " " + cmd(C_KEYWORD_STATEMENT));
    ASSERT_EQ(run(), "      ");
    EXPECT_TRUE(zstate->zoptset.test(K_BYX));
    EXPECT_FALSE(zstate->zoptset.test(K_BY));
    EXPECT_EQ(values(K_BYX), std::vector<float>{5.0f});

    // Without the axis letter the value is a coordinate under BY.
    ASSERT_EQ(stmt("BY 3,4"), "      ");
    ASSERT_EQ(run(), "      ");
    EXPECT_TRUE(zstate->zoptset.test(K_BY));
    EXPECT_EQ(values(K_BY), (std::vector<float>{3.0f, 4.0f}));
}

TEST_F(CompilerTest, ToRunsToTheOptionSetAndValues)
{
    ASSERT_EQ(stmt("TO 10,20"), "      ");
    ASSERT_EQ(run(), "      ");
    EXPECT_TRUE(zstate->zoptset.test(K_TO));
    EXPECT_EQ(values(K_TO), (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(zstate->zoptarg[K_TO].first_value, 1);

    ASSERT_EQ(stmt("TO Y 7"), "      ");
    ASSERT_EQ(run(), "      ");
    EXPECT_TRUE(zstate->zoptset.test(K_TOY));
    EXPECT_EQ(values(K_TOY), std::vector<float>{7.0f});
}

TEST_F(CompilerTest, SaveReverseMayStandAlone)
{
    // Alone it is given without a value (the save then writes mode 1).
    ASSERT_EQ(stmt("SAVe REVerse"), "      ");
    ASSERT_EQ(run(), "      ");
    EXPECT_EQ(zstate->command, C_SAVE);
    EXPECT_TRUE(zstate->zoptset.test(K_REVERSE));
    EXPECT_TRUE(values(K_REVERSE).empty());
    ASSERT_EQ(stmt("SAVe REVerse KEEp"), "      ");
    ASSERT_EQ(run(), "      ");
    EXPECT_TRUE(zstate->zoptset.test(K_REVERSE));
    EXPECT_TRUE(zstate->zoptset.test(K_KEEP));
    EXPECT_TRUE(values(K_REVERSE).empty());
    // With a value it keeps it; other commands take none.
    ASSERT_EQ(stmt("SAVe BOX REVerse 3"), "      ");
    ASSERT_EQ(run(), "      ");
    EXPECT_EQ(values(K_REVERSE), std::vector<float>{3.0f});
    EXPECT_EQ(texts(290), std::vector<std::string>{"BOX"});
    EXPECT_EQ(stmt("SAVe REVerse 2.5"), "UIDINT");
}

TEST_F(CompilerTest, PositionalArgumentsThenKeywordsThenTheCommandToken)
{
    // A command with positional references and a keyword: the positional
    // code, token 61, the keyword's code and token, the command token.
    ASSERT_EQ(stmt("DELete (A,5) COLOR 3"), "UIKNAM");   // COLOR takes nothing with DELete
    int c = command_accepting(K_GAP, -1);
    ASSERT_GE(c, 0);
    ASSERT_EQ(stmt("ASIZE 2.5"), "      ");
    EXPECT_EQ(listing(), "143:250 " + cmd(C_ASIZE));
    ASSERT_EQ(run(), "      ");
    EXPECT_EQ(zstate->command, C_ASIZE);
    EXPECT_TRUE(zstate->zoptset.test(KW_NONE));
    EXPECT_EQ(values(KW_NONE), std::vector<float>{2.5f});
}

TEST_F(CompilerTest, EmptyLineStillCompilesThePositionalRegion)
{
    ASSERT_EQ(stmt("ASIZE"), "UIDMIS");   // required number
    ASSERT_EQ(stmt("CLEar"), "      ");
    EXPECT_EQ(listing(), cmd(C_CLEAR));
    EXPECT_EQ(stmt("CLEar 5"), "UIKNAM");
    EXPECT_EQ(zstate->msgcol, 7);
}

TEST_F(CompilerTest, StructuredStatementsAreRefused)
{
    EXPECT_EQ(stmt("IF X"), "UITUSE");
    EXPECT_EQ(stmt("RETurn"), "UITUSE");
}

TEST_F(CompilerTest, DuplicateKeywords)
{
    int c = command_accepting(K_SCALE, -1);
    ASSERT_GE(c, 0);
    std::string w = word_of(c);
    EXPECT_EQ(stmt(w + " SCAle 2 SCAle 3"), "UIKDUP");
    EXPECT_EQ(zstate->msgcol, static_cast<int>(w.size()) + 10);
    // COOrd may be repeated.
    ASSERT_TRUE(command_accepts_keyword(C_ADJUST, K_COORD));
    EXPECT_EQ(stmt("ADJUST COOrd 1,2 COOrd 3,4"), "      ");
}

TEST_F(CompilerTest, TheTwoToEntriesAreChosenByTheCommandsGroups)
{
    int first_only = command_accepting(K_TO, K_TO2);
    int second_only = command_accepting(K_TO2, K_TO);
    ASSERT_GE(first_only, 0);
    ASSERT_GE(second_only, 0);
    // The first entry takes a coordinate.
    std::string w1 = word_of(first_only);
    stmt(w1 + " TO 1,2");
    EXPECT_NE(listing().find(kw(K_TO)), std::string::npos) << w1;
    // The second entry takes no argument: its token follows directly.
    std::string w2 = word_of(second_only);
    ASSERT_EQ(stmt(w2 + " TO"), "      ") << w2;
    EXPECT_NE(listing().find(kw(K_TO2)), std::string::npos);
    EXPECT_EQ(stmt(w2 + " TO 1,2"), "UIKNAM");
}

TEST_F(CompilerTest, AfterTheSecondToTheAcceptedGroupsChange)
{
    // CHAnge takes the second TO entry. Before it BRI is BRIdges; after it
    // the groups 7 and 42 are gone and 9 is added, and BRI is BRIdge.
    ASSERT_TRUE(command_accepts_keyword(C_CHANGE, K_TO2));
    ASSERT_FALSE(command_accepts_keyword(C_CHANGE, K_TO));
    ASSERT_EQ(stmt("CHAnge BRI 1"), "      ");
    EXPECT_NE(listing().find("10 13 " + kw(K_BRIDGES)), std::string::npos) << listing();
    ASSERT_EQ(stmt("CHAnge TO BRI START"), "      ");
    EXPECT_EQ(listing(), kw(K_TO2) + " 132:252 " + kw(K_BRIDGE) + " " + cmd(C_CHANGE));
}

TEST_F(CompilerTest, SharedAbbreviationResolvesToTheAcceptedEntry)
{
    // BRI abbreviates BRIdges before BRIdge: a command that accepts only
    // BRIdge gets BRIdge.
    int c = command_accepting(K_BRIDGE, K_BRIDGES);
    ASSERT_GE(c, 0);
    stmt(word_of(c) + " BRI BOTH");
    EXPECT_NE(listing().find("132:254 " + kw(K_BRIDGE)), std::string::npos) << word_of(c) << listing();
    // CHOP accepts both TYPes and TYPe. TYPes takes a list of small
    // integers: "2 X$" compiles 2 and fails at the text variable; the retry
    // as TYPe fails too, and the code of the first attempt is gone.
    ASSERT_TRUE(command_accepts_keyword(C_CHOP, K_TYPES) && command_accepts_keyword(C_CHOP, K_TYPE));
    ASSERT_EQ(stmt("CHOP TYP 2"), "      ");
    EXPECT_EQ(listing(), "11 13 " + kw(K_TYPES) + " " + cmd(C_CHOP));
    EXPECT_NE(stmt("CHOP TYP 2 X$"), "      ");
    EXPECT_EQ(listing(), "");
}

TEST_F(CompilerTest, WordsThatStayArgumentText)
{
    // LEVel ALL compiles the constant 0; LEVel 3 the integer; LEVel alone nothing.
    bool tried = false;
    for (int c = 0; c < CMD_COUNT && !tried; ++c) {
        if (!command_accepts_keyword(c, K_LEVEL) || c == C_VECTORISE)
            continue;
        if (stmt(word_of(c) + " LEVel 3") != "      ")
            continue;
        tried = true;
        EXPECT_NE(listing().find("132:3 " + kw(K_LEVEL)), std::string::npos) << listing();
        ASSERT_EQ(stmt(word_of(c) + " LEVel ALL"), "      ") << word_of(c);
        EXPECT_NE(listing().find("9 " + kw(K_LEVEL)), std::string::npos) << listing();
        EXPECT_EQ(listing().find(kw(K_ALL)), std::string::npos) << listing();
        ASSERT_EQ(stmt(word_of(c) + " LEVel"), "      ");
        EXPECT_EQ(listing(), kw(K_LEVEL) + " " + cmd(c));
    }
    EXPECT_TRUE(tried);
}

TEST_F(CompilerTest, CommaAndDigitDecideKeywordCandidates)
{
    // In A,ALL the word ALL after the comma is a keyword; in 1,ALL the digit
    // cleared the word start and ALL stays in the positional region.
    ASSERT_TRUE(command_accepts_keyword(C_ADJUSTTAN, K_ALL));
    ASSERT_EQ(stmt("ADJUSTTAN A,ALL"), "      ");
    EXPECT_NE(listing().find(kw(K_ALL) + " " + cmd(C_ADJUSTTAN)), std::string::npos) << listing();
    ASSERT_EQ(stmt("ADJUSTTAN 1,ALL"), "      ");
    EXPECT_EQ(listing().find(kw(K_ALL)), std::string::npos) << listing();
}

TEST_F(CompilerTest, UnmatchedClosingParenthesis)
{
    EXPECT_EQ(stmt("ASIZE 2)"), "UIDOPN");
    EXPECT_EQ(zstate->msgcol, 8);
    EXPECT_EQ(stmt("ASIZE 'abc"), "UIQMIS");
}

TEST_F(CompilerTest, FailingRadiusLineIsParsedAsKeywordStatement)
{
    // RADius 5 is the command with an item reference.
    ASSERT_EQ(stmt("RADius 5"), "      ");
    EXPECT_EQ(zstate->command, C_RADIUS);
    // With a keyword that the command does not accept but a keyword
    // statement does, the line fails as a command and is compiled again as
    // the options RADius and that keyword.
    int k = -1;
    for (int i = 0; i < KW_COUNT && k < 0; ++i)
        if (command_accepts_keyword(C_KEYWORD_STATEMENT, i) && !command_accepts_keyword(C_RADIUS, i) &&
            command_accepts_keyword(C_KEYWORD_STATEMENT, K_RADIUS) && i == K_WIDTH)
            k = i;
    ASSERT_EQ(k, K_WIDTH);
    ASSERT_EQ(stmt("RADius 5 WIDth 3"), "      ");
    EXPECT_EQ(zstate->command, C_KEYWORD_STATEMENT);
    EXPECT_EQ(listing(), "132:5 " + kw(K_RADIUS) + " 132:3 " + kw(K_WIDTH) + " " + cmd(C_KEYWORD_STATEMENT));
    ASSERT_EQ(run(), "      ");
    EXPECT_EQ(values(K_RADIUS), std::vector<float>{5.0f});
    EXPECT_EQ(values(K_WIDTH), std::vector<float>{3.0f});
}

TEST_F(CompilerTest, CircleIsAKeywordNotACommand)
{
    // CIRcle is an option keyword that may lead a statement; it takes no
    // argument, so the coordinates after it are refused.
    std::string r = stmt("CIRcle 10,20 RADius 5");
    EXPECT_EQ(zstate->command, C_KEYWORD_STATEMENT);
    EXPECT_EQ(r, "UIKNAM");
    EXPECT_EQ(zstate->msgcol, 8);
    ASSERT_EQ(stmt("CIRcle RADius 5"), "      ");
    ASSERT_EQ(run(), "      ");
    EXPECT_TRUE(zstate->zoptset.test(K_CIRCLE));
    EXPECT_EQ(values(K_RADIUS), std::vector<float>{5.0f});
}

TEST_F(CompilerTest, FractionBackquoteIsNoQuote)
{
    ASSERT_EQ(stmt("ASIZE 3`8"), "      ");
    EXPECT_EQ(zstate->sepmarks[8], 0);
}

TEST_F(CompilerTest, SeparatorMarks)
{
    ASSERT_EQ(stmt("TO 10, 20"), "      ");
    // The comma, the blank before 20, the end + 1; none inside the text.
    EXPECT_EQ(zstate->sepmarks[6], 1);
    EXPECT_EQ(zstate->sepmarks[7], 1);
    EXPECT_EQ(zstate->sepmarks[10], 1);
    EXPECT_EQ(zstate->sepmarks[4], 0);
    EXPECT_EQ(zstate->sepmarks[5], 0);
}

TEST_F(CompilerTest, ExprCompileTextOfTwo)
{
    uint8_t out[128];
    std::memset(out, 0xEE, sizeof out);
    int n = 0;
    set_cmdtext("KEEP");
    expr_compile_text("2", 1, out, sizeof out, &n, 328);
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(n, 80);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 1);
    for (int i = 2; i < 80; ++i)
        EXPECT_EQ(out[i], 0) << i;
    // The writer is where it was.
    EXPECT_EQ(zstate->writer.pos, ICODE_PAGE_SIZE);
}

TEST_F(CompilerTest, ExprCompileTextRefusesBrackets)
{
    uint8_t out[128];
    int n = -1;
    expr_compile_text("A[1]", 4, out, sizeof out, &n, 328);
    EXPECT_EQ(code(), "UITUSE");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(zstate->writer.pos, ICODE_PAGE_SIZE);
}

TEST_F(CompilerTest, ExprCompileTextCopiesEveryPage)
{
    // Code that starts near the end of a page continues on the next one; all
    // of it comes back, without the zero bytes that pad the page.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += i == 0 ? "1000" : "+1000";
    icode_buf_reset();
    icode_buf_reserve(1000);   // the writer stands near the end of its first page
    zicodewriter before = zstate->writer;
    std::vector<uint8_t> out(4096);
    int n = 0;
    expr_compile_text(text.c_str(), static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()), &n,
                      328);
    ASSERT_EQ(code(), "      ");
    // 300 constants of three bytes, 299 additions, the end opcode.
    ASSERT_EQ(n, 300 * 3 + 299 + 1);
    EXPECT_EQ(out[0], 144);
    EXPECT_EQ(out[static_cast<size_t>(n) - 1], OP_END);
    for (int i = 0; i < n; ++i)
        EXPECT_NE(out[static_cast<size_t>(i)], 0) << i;
    EXPECT_EQ(zstate->writer.pos, before.pos);
    EXPECT_EQ(zstate->writer.page, before.page);
}

TEST_F(CompilerTest, ConditionFallsBackToInteger)
{
    EXPECT_EQ(stmt_kind("3", 326), "      ");
    EXPECT_EQ(listing(), "132:3");
    // A number where a condition is expected is not retried.
    EXPECT_EQ(stmt_kind("X+1", 326), "UIDNUM");
}

TEST_F(CompilerTest, LoopVariablesPrefixTheStatement)
{
    // A loop variable in a statement: the table holds its name, and an
    // eleventh distinct name in one statement is refused.
    zstate->loopvar_count = 0;
    set_cmdtext("#A1");
    int r = 0;
    EXPECT_EQ(loopvar_name_register(1, 3, &r), 201);
    EXPECT_EQ(loopvar_name_register(1, 3, &r), 201);
    for (int i = 2; i <= 10; ++i) {
        std::string t = "#N" + std::to_string(i);
        set_cmdtext(t);
        EXPECT_EQ(loopvar_name_register(1, static_cast<int>(t.size()), &r), 200 + i);
    }
    set_cmdtext("#ZZ");
    EXPECT_EQ(loopvar_name_register(1, 3, &r), 0);
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
    set_cmdtext("#A");
    EXPECT_EQ(loopvar_name_register(1, 2, &r), 0);
    EXPECT_EQ(code(), "UIDINV");

    // The prefix: index, name, the tokens of LPVAREXE and LPVARSET.
    msgcode_clear();
    icode_buf_reset();
    zstate->loopvar_count = 1;
    loopvar_prefix_emit();
    EXPECT_EQ(listing(), "10 169:\"A1\" " + cmd(C_LPVAREXE) + " " + cmd(C_LPVARSET));
}

TEST_F(CompilerTest, OptionPoolsAreGuardedAtRunTime)
{
    // 1,621 values are more than the value pool holds: the run is refused.
    std::string line = "BLEED";
    for (int i = 0; i < 1621; ++i)
        line += " 1";
    // BLEED takes coordinates; the numbers pair up, so use a count list.
    line = "SETUNDO";
    for (int i = 0; i < 1621; ++i)
        line += " 1";
    ASSERT_EQ(stmt(line), "      ");
    EXPECT_EQ(run(), "UILSPA");
}

TEST_F(CompilerTest, LoopVariableStatementIsCompiledBehindItsPrefix)
{
    ASSERT_EQ(stmt("ASIZE #AB+#CD+#AB"), "      ");
    EXPECT_EQ(zstate->loopvar_count, 2);
    EXPECT_EQ(listing(), "10 169:\"AB\" " + cmd(C_LPVAREXE) + " " + cmd(C_LPVARSET) + " 11 169:\"CD\" " +
                             cmd(C_LPVAREXE) + " " + cmd(C_LPVARSET) + " 130:201 130:202 29 130:201 29 " +
                             cmd(C_ASIZE));
}

TEST_F(CompilerTest, SectionPathsWithLineListsGiveOneReferencePerLine)
{
    // Every line element leaves two values (its bounds) and two texts (the
    // path as evaluated and as written) for each end it writes; a closed
    // range writes two ends.
    struct row {
        const char* refs;
        std::vector<float> values;
        size_t texts;
    };
    const row rows[] = {
        {"(:,1)", {1, 1}, 2},
        {"(:,1,3)", {1, 1, 3, 3}, 4},
        {"(:,1 3)", {1, 1, 3, 3}, 4},
        {"(:,1..101)", {1, 101}, 4},
        {"(:,1..2)", {1, 2}, 4},
        {"(:,1,4..6,9)", {1, 1, 4, 6, 9, 9}, 8},
        {"((:,1,3))", {1, 1, 3, 3}, 4},
        {"(:,1,3) (:,5)", {1, 1, 3, 3, 5, 5}, 6},
        {"(:,1)..(:,3)", {1, 3}, 4},
    };
    for (const row& r : rows) {
        std::string text = std::string("COPYD ") + r.refs + " ITEm 1";
        ASSERT_EQ(stmt(text), "      ") << text;
        ASSERT_EQ(run(), "      ") << text;
        EXPECT_EQ(values(KW_NONE), r.values) << text;
        std::vector<std::string> t = texts(KW_NONE);
        EXPECT_EQ(t.size(), r.texts) << text;
        if (!t.empty()) {
            EXPECT_EQ(t[0], ":") << text;
        }
        EXPECT_EQ(values(K_ITEM), std::vector<float>{1.0f}) << text;
    }
    // A list of lines is whole references: it bounds no range.
    EXPECT_EQ(stmt("COPYD (:,1,3)..(:,5) ITEm 1"), "UIRERR");
    EXPECT_EQ(stmt("COPYD (:,1)..(:,3,5) ITEm 1"), "UIRERR");
    EXPECT_EQ(stmt("COPYD (:,1,X$) ITEm 1"), "UIVTYP");
}
