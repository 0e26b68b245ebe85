// Bracket substitution and format words: text-building code for command lines
// and names with [..] parts, the bracket scanners, computed variable names,
// and the reading of format words after ":".

#include "kernel/lang/brackets.h"

#include "kernel/lang/expr_test_fixture.h"
#include "kernel/lang/format_words.h"
#include "kernel/runtime/icode_buffer.h"

namespace {

// Compiles short command texts through the bracket, variable-name, format-word and expression
// routines and compares what comes out: the message code, the listed code, or the fields filled
// in. The tests share the interpreter state, so each case sets the command text anew, and where an
// earlier failure could linger the message code is cleared first. Most tests loop over a table of
// rows and print the row's text when it fails. Positions given to the scanners count from column
// 1.
class BracketsTest : public ExprTest {
protected:
    // The code buffer is reset and the message cleared before compiling, so listing() afterwards
    // shows the code of this text alone. Nodes are released before the message code is returned.
    static std::string bracketed(const std::string& text)
    {
        set_cmdtext(text);
        icode_buf_reset();
        msgcode_clear();
        expr_compile_bracketed(1, static_cast<int>(text.size()));
        expr_nodes_release();
        return code();
    }
};

// Six blanks stand for success, the same length as failure codes such as UITCLO.
const char* const OK = "      ";

TEST_F(BracketsTest, SubstitutionsBuildTheirText)
{
    struct row {
        const char* text;
        std::string listed;
    };
    const row rows[] = {
        // A name with an index: the text A, the integer I, CONCATINT.
        {"A[I]", "169:\"A\" " + var(155, "I") + " 35"},
        {"A[2]B", "169:\"A\" 11 35 169:\"B\" 16"},
        // Blanks before the brackets: texts of the values, packed, joined.
        {"LINE [X] [Y]", "169:\"LINE \" " + var(155, "X") + " 26 46 16 169:\" \" 16 " + var(155, "Y") + " 26 46 16"},
        // At the start: the inner text and I's digits, run as a value.
        {"[A[I]]", "169:\"A\" " + var(155, "I") + " 35 3"},
        {"[N$]", var(156, "N$")},
        // An index that is no integer expression: the text of its content.
        {"A['x']", "169:\"A\" 169:\"x\" 46 16"},
        // Brackets inside quotes are text.
        {"'[x]' [Y]", "169:\"'[x]' \" " + var(155, "Y") + " 26 46 16"},
        {"PLAIN", "169:\"PLAIN\""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(bracketed(r.text), OK) << r.text;
        EXPECT_EQ(listing(), r.listed) << r.text;
    }
}

TEST_F(BracketsTest, UnclosedBracketsAreRefused)
{
    for (const char* text : {"A[I", "[", "ABC[", "[A[B]"}) {
        EXPECT_EQ(bracketed(text), "UITCLO") << text;
        // The column is the last one reached: 3 for "A[I". In "[A[B]" the inner pair closes at 5,
        // but the outer bracket is still open there, so 5 is reported.
        EXPECT_EQ(zstate->msgcol, static_cast<int>(std::strlen(text))) << text;
    }
    msgcode_clear();
    set_cmdtext("x 'a[' [b] c");
    // The bracket at column 5 lies between the quotes at 3 and 6 and is passed over, which leaves
    // the one at 8.
    EXPECT_EQ(text_find_bracket(1, zstate->cmdlen), 8);
    EXPECT_EQ(bracket_match(8, zstate->cmdlen), 10);
    set_cmdtext("[a[b]']'c]");
    // The nested pair ends at 5 and the "]" at 7 is quoted, so the match is at 10.
    EXPECT_EQ(bracket_match(1, zstate->cmdlen), 10);
}

TEST_F(BracketsTest, DoKeepsItsBracketsAsText)
{
    EXPECT_EQ(bracketed("DO [FILE1]"), OK);
    EXPECT_EQ(listing(), "169:\"DO \" 169:\"[FILE1]\" 46 16");
    // The same bracket after another command word is evaluated, which shows that the word DO makes
    // the difference.
    EXPECT_EQ(bracketed("LINE [FILE1]"), OK);
    EXPECT_EQ(listing(), "169:\"LINE \" " + var(155, "FILE1") + " 26 46 16");
}

TEST_F(BracketsTest, VariableNamesWithBrackets)
{
    struct row {
        const char* text;
        const char* code;
        bool bracketed;
        int kind;
    };
    const row rows[] = {
        {"ABC", OK, false, VARKIND_REAL},
        {"A[I]$", OK, true, VARKIND_STRING},
        {"R[I].", OK, true, VARKIND_RECORD},
        {".A[1]", OK, true, VARKIND_REAL},
        {"1[I]", "UIVNAM", true, 0},
        {"A-[I]", "UIVNAM", true, 0},
        {"#W.", OK, false, VARKIND_RECORD},
        {"A-B", "UIVNAM", false, 0},
    };
    for (const row& r : rows) {
        set_cmdtext(r.text);
        msgcode_clear();
        // Both results start empty for each row, so nothing can carry over from the row before.
        bool br = false;
        zvarname name = {};
        varname_classify(1, zstate->cmdlen, &br, &name);
        EXPECT_EQ(code(), r.code) << r.text;
        EXPECT_EQ(br, r.bracketed) << r.text;
        // Refused rows hold 0 as a placeholder kind, so the kind is compared on success alone; the
        // bracket flag is checked for refused names too.
        if (std::string(r.code) == OK) {
            EXPECT_EQ(name.kind, r.kind) << r.text;
        }
    }
    set_cmdtext("#w.");
    bool br = false;
    zvarname name = {};
    varname_classify(1, 3, &br, &name);
    EXPECT_EQ(name.keys[0], VARKEY_WHOLE_DOC);
    EXPECT_EQ(name.count, 1);
}

TEST_F(BracketsTest, ComputedVariablesInExpressions)
{
    // A bracketed name: the name is built, then its value is read (56).
    EXPECT_EQ(compile("A[I]+1", T_N), OK);
    EXPECT_EQ(listing(), "169:\"A\" " + var(155, "I") + " 35 56 10 29");
    EXPECT_EQ(compile("T[1]$", T_T), OK);
    EXPECT_EQ(listing(), "169:\"T\" 10 35 169:\"$\" 16 56");
    // A name entirely in brackets stands for the value inside.
    EXPECT_EQ(compile("[X]", T_N), OK);
    // No name is built here, so neither 169 nor 56 appears.
    EXPECT_EQ(listing(), var(155, "X"));
}

TEST_F(BracketsTest, FormatWordsGiveLetterWidthAndDecimals)
{
    struct row {
        const char* word;
        bool textwid;
        char letter;
        int width;
        int decimals;
    };
    const row rows[] = {
        {"8:3", false, 'D', 8, 3},
        {"3", false, 'D', 1, 3},
        {"4/", false, 'F', 1, 4},
        {"4//", false, 'Q', 1, 4},
        {"8:/", false, 'F', 8, 3},
        {"/", false, 'F', 1, 3},
        {"2.", false, '.', 1, 2},
        {"5`", false, '`', 1, 5},
        {"10", true, 'D', 10, 0},
        {"8:4./", false, 'f', 8, 3},
        {"6:2:", false, 'D', 1, 99},
    };
    for (const row& r : rows) {
        set_cmdtext(r.word);
        msgcode_clear();
        znumfmt_spec spec;
        numfmt_spec_parse(1, zstate->cmdlen, r.textwid, &spec);
        // 99 marks a row that must be refused; its letter and width are not looked at.
        if (r.decimals == 99) {
            EXPECT_FALSE(msgcode_ok()) << r.word;
            continue;
        }
        EXPECT_EQ(code(), OK) << r.word;
        EXPECT_EQ(spec.letter, r.letter) << r.word;
        EXPECT_EQ(spec.width, r.width) << r.word;
        EXPECT_EQ(spec.decimals, r.decimals) << r.word;
        // A start of 0 means the number was written out and not computed in brackets.
        EXPECT_EQ(spec.width_start, 0) << r.word;
        EXPECT_EQ(spec.dec_start, 0) << r.word;
    }

    // A bracketed width is returned as the span of its inside.
    set_cmdtext("[N]:2");
    msgcode_clear();
    znumfmt_spec spec;
    numfmt_spec_parse(1, 5, false, &spec);
    EXPECT_EQ(code(), OK);
    // Column 2 is the N inside "[N]"; start and end are equal because the content is one character
    // long.
    EXPECT_EQ(spec.width_start, 2);
    EXPECT_EQ(spec.width_end, 2);
    EXPECT_EQ(spec.decimals, 2);
}

TEST_F(BracketsTest, DecomposeGivesTokensTextsAndArguments)
{
    set_cmdtext("MAX(A, 2, 'x')+1");
    expr_node* root = nullptr;
    parse_expression(1, zstate->cmdlen, &root);
    ASSERT_EQ(code(), OK);
    // The root wraps the expression, so the addition itself is its first link.
    expr_node* add = root->link[0];
    expr_node* args[8];
    char text[DECOMP_TEXT_MAX];
    int token = 0;
    int n = expr_node_decompose(add, &token, text, args, 8);
    EXPECT_EQ(token, 29);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(text, "MAX(A, 2, 'x')+1");

    // The node is kept in a variable of its own because the next call overwrites args.
    expr_node* max = args[0];
    n = expr_node_decompose(max, &token, text, args, 8);
    EXPECT_EQ(token, 462);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(text, "MAX(A, 2, 'x')");
    // args now holds the three arguments of MAX; index 2 is the quoted text, a leaf without
    // arguments.
    n = expr_node_decompose(args[2], &token, text, args, 8);
    EXPECT_EQ(token, DECOMP_TEXT);
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(text, "'x'");
    expr_nodes_release();

    // X:8:2 becomes NUMTEXT(X, 0, 2, 0); X:4. gives the letter "." flag.
    set_cmdtext("X:8:2");
    parse_expression(1, zstate->cmdlen, &root);
    ASSERT_EQ(code(), OK);
    n = expr_node_decompose(root->link[0], &token, text, args, 8);
    EXPECT_EQ(token, 349);
    // An assertion, not an expectation: with fewer arguments the entries read below would be left
    // over from earlier calls.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(args[1]->value.real, 0.0f);
    EXPECT_EQ(args[2]->value.real, 2.0f);
    EXPECT_EQ(args[3]->value.real, 0.0f);
    expr_nodes_release();
    set_cmdtext("X:4.");
    parse_expression(1, zstate->cmdlen, &root);
    n = expr_node_decompose(root->link[0], &token, text, args, 8);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(args[1]->value.real, 0.0f);
    EXPECT_EQ(args[2]->value.real, 4.0f);
    EXPECT_EQ(args[3]->value.real, 1.0f);
}

}  // namespace

namespace {

class FormatWordCompileTest : public ExprTest {};

TEST_F(FormatWordCompileTest, TheColonCompilesTheNumberFormatCode)
{
    // Worked codes: "X:8:3" gives 0 + 8 x 16 + 3 = 131 and "X:4/" gives 4096 + 1 x 16 + 4 = 4116.
    // With "[W]" for the width the sum is made at run time: decimals 2, then W times 16 (token
    // 31), added by 29.
    struct row {
        const char* text;
        const char* code;
        std::string listed;
    };
    // Codes: letter base (D 0, F 4096, Q 8192) + width x 16 + decimals.
    const row rows[] = {
        {"X:8:3", "      ", var(155, "X") + " 132:131 27"},
        {"X:3", "      ", var(155, "X") + " 132:19 27"},
        {"X:4/", "      ", var(155, "X") + " 144:4116 27"},
        {"X:8://", "      ", var(155, "X") + " 144:8323 27"},
        {"N$:10", "      ", var(156, "N$") + " 132:160 28"},
        {"X:[W]:2", "      ", var(155, "X") + " 11 " + var(155, "W") + " 132:16 31 29 27"},
        {"X:8:[D]", "      ", var(155, "X") + " 132:128 " + var(155, "D") + " 29 27"},
        {"X:133:2", "UIDVAL", ""},
        {"X:8:9", "UIDVAL", ""},
        {"X:F2", "UIDINV", ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(compile(r.text, T_T), r.code) << r.text;
        // Refused rows leave the listing empty in the table, and what was compiled before the
        // failure is not compared.
        if (!r.listed.empty()) {
            EXPECT_EQ(listing(), r.listed) << r.text;
        }
    }
}

}  // namespace
