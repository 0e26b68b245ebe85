// Operand typing: numbers in their smallest form, type errors named by the
// expected type, conversions, system values and texts, and one call per
// signature row of the builtin table.

#include "kernel/lang/operand_types.h"

#include "kernel/lang/builtin_names.h"
#include "kernel/lang/expr_test_fixture.h"

namespace {

// Adds nothing to ExprTest beyond a suite name of its own. The tests share one pattern: compile()
// takes a text and the type its context expects and returns a message code, then listing() gives
// the emitted tokens in postfix order, separated by blanks, with "token:value" for an operand that
// carries a value.
class OperandTypesTest : public ExprTest {};

// Success is a message code of six blanks, the same width as real codes such as "UIDNUM", so one
// comparison serves both outcomes.
const char* const OK = "      ";

TEST_F(OperandTypesTest, NumbersTakeTheirSmallestForm)
{
    struct row {
        const char* text;
        int type;
        const char* code;
        const char* listed;
    };
    // The values 0, 1 and 2 have tokens of their own (9, 10, 11), so "2.0" lists as a bare "11"
    // once its fraction proves to be zero. Other small integers use 132, larger ones 144, values
    // exact in hundredths 143 (".5" becomes 50), and the rest 160.
    const row rows[] = {
        {"5", T_H, OK, "132:5"},
        {"1.25", T_H, OK, "143:125"},
        {"1.255", T_H, "UILINV", ""},
        {"1.250", T_H, OK, "143:125"},
        {"300.01", T_H, "UILINV", ""},
        {"2.5", T_I, "UIDINT", ""},
        {"2.0", T_I, OK, "11"},
        {"2.5", T_L, "UIDINT", ""},
        {"40000", T_N, OK, "160:40000"},
        {"40000", T_J, "UIDINT", ""},
        {"300", T_J, OK, "144:300"},
        {"2.5", T_N, OK, "143:250"},
        {"3`8", T_N, OK, "160:3.5"},
        {"3`8", T_I, "UIDINT", ""},
        {".5", T_N, OK, "143:50"},
        {"1x", T_N, "UIDINV", ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(compile(r.text, r.type), r.code) << r.text;
        // Both sides are C strings, so one is wrapped in std::string to compare characters instead
        // of addresses. The listing is checked only after success; error rows leave that column
        // empty.
        if (std::string(r.code) == OK) {
            EXPECT_EQ(listing(), r.listed) << r.text;
        }
    }
}

// Pins the code for each mismatch, together with the neighbouring cases that are accepted because
// a conversion exists, such as the number A where a text is expected.
TEST_F(OperandTypesTest, WrongTypesAreNamedByTheExpectedType)
{
    struct row {
        const char* text;
        int type;
        const char* code;
    };
    // The match is not symmetric: "A=1" passes as a number, but "X+1" as a logical fails, and with
    // "UIDNUM". A name ending in "$" under T_N gives "UIVTYP", unlike the literal 'abc', which
    // gives "UIDNUM". A construction line (CONX) is not turned into a reference, although a plain
    // number is.
    const row rows[] = {
        {"SIN(X, Y)", T_N, "UIDAGN"},
        {"MAX(A)", T_N, OK},
        {"'abc'", T_N, "UIDNUM"},
        {"'abc'", T_L, "UIDLOG"},
        {"'abc'", T_P, "UIDCOO"},
        {"'abc'", T_R, "UIDREF"},
        {"A$", T_N, "UIVTYP"},
        {"A", T_T, OK},
        {"X+1", T_L, "UIDNUM"},
        {"A=1", T_N, OK},
        {"10,20", T_N, "UIDSUR"},
        {"10,20", T_P, OK},
        {"CONX(1,2)", T_R, "UIDREF"},
        {"STRING('a')", T_N, "UIDNUM"},
        {"X", T_P, "UIDINV"},
        {"'x'", T_W, "UIDINV"},
        {"#NSEL", T_N, OK},
        {"#ABC$", T_N, "UIVTYP"},
        {"A:8", T_N, "UIDNUM"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile(r.text, r.type), r.code) << r.text;
    // Compiled again because the loop above ends on another row, and the message column checked
    // next belongs to the latest compile.
    EXPECT_EQ(compile("10,20", T_N), "UIDSUR");
    // Columns count from 1, so in "10,20" column 4 is the first digit of 20, the surplus value. It
    // also shows that the 4095 set on entry to expr_typecheck was replaced.
    EXPECT_EQ(zstate->msgcol, 4);
}

TEST_F(OperandTypesTest, ConversionsAndReferences)
{
    // The listing is a std::string here because some rows are built with var(); a const char* into
    // such a temporary would dangle as soon as the row was initialized.
    struct row {
        const char* text;
        int type;
        std::string listed;
    };
    // A conversion token follows the whole operand: X+1 as a text is X, 1 (10), add (29), then 26.
    // The empty section (14) goes before the value instead, so MAX(1,2) as a reference reads 14,
    // 1, 2, the count 2 (11), then 462. A text variable as the only argument of AT takes 34 after
    // it and no 14. COOrd(1,2) leaves just its two numbers, with no token of its own.
    const row rows[] = {
        // A number or numeric variable where a text is expected: TEXTVAL1.
        {"5", T_T, "132:5 26"},
        {"X", T_T, var(155, "X") + " 26"},
        {"X+1", T_T, var(155, "X") + " 10 29 26"},
        // A list where a text is expected: concatenation.
        {"'a' 'b'", T_T, "169:\"a\" 169:\"b\" 16"},
        // A value alone where a reference is expected: the empty section first.
        {"12", T_R, "14 132:12"},
        {":L1, 12", T_R, "169:\":L1\" 132:12"},
        {"AT(:L1, 12)", T_N, "169:\":L1\" 132:12 405"},
        {"AT(NAME$)", T_N, var(156, "NAME$") + " 34 405"},
        {"AT(X)", T_N, "14 " + var(155, "X") + " 405"},
        {"MAX(1,2)", T_R, "14 10 11 11 462"},
        {"COOrd(1,2)", T_P, "10 11"},
        {"XORD(1,2)+1", T_N, "10 11 51 10 29"},
        {"(1,2)", T_P, "10 11"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(compile(r.text, r.type), OK) << r.text;
        EXPECT_EQ(listing(), r.listed) << r.text;
    }
}

TEST_F(OperandTypesTest, SystemValuesTextsAndScreenAttributes)
{
    struct row {
        const char* text;
        int type;
        const char* code;
        const char* listed;
    };
    // #VERLS (195) and #DSIDE$ (56) are the last entries of their tables, so they guard the upper
    // ends. Screen attributes have no number and become text literals (169) holding their control
    // bytes: in #DCA3.10$ the 3 becomes 0x0b and the 10 becomes 0x12, each 8 higher, while 0
    // becomes 0x09. A number out of range gives "UIDVAL", a missing second number "UIDINV".
    const row rows[] = {
        {"#X", T_N, OK, "130:1"},
        {"#VERLS", T_N, OK, "130:195"},
        {"#Date$", T_T, OK, "131:5"},
        {"#DSIDE$", T_T, OK, "131:56"},
        {"#BEEp$", T_T, OK, "169:\"\a\""},
        {"#DCA3.10$", T_T, OK, "169:\"\x94\x0b\x12\""},
        {"#DCA0.0$", T_T, OK, "169:\"\x94\x09\x09\""},
        {"#DCA200.3$", T_T, "UIDVAL", ""},
        {"#DCA3.60$", T_T, "UIDVAL", ""},
        {"#DCA3$", T_T, "UIDINV", ""},
        {"#X", T_T, OK, "130:1 26"},
        // Names that are no system value or text are loop variables.
        {"#IX+#JX+#IX", T_N, OK, "130:201 130:202 29 130:201 29"},
        {"#IX$", T_T, OK, "131:201"},
    };
    for (const row& r : rows) {
        // Loop variables are numbered from 201 in the order they are first met, and a repeated
        // name keeps its number: IX, JX, IX gives 201, 202, 201. Starting each row from zero keeps
        // the expected numbers independent of the rows before it.
        zstate->loopvar_count = 0;
        EXPECT_EQ(compile(r.text, r.type), r.code) << r.text;
        if (std::string(r.code) == OK) {
            EXPECT_EQ(listing(), r.listed) << r.text;
        }
    }
}

// Calls the parser and expr_typecheck directly instead of compile(), because the checks concern
// the rewritten tree: node kinds, links and spans that a token listing would not show.
TEST_F(OperandTypesTest, FormatWordsAfterTheColon)
{
    set_cmdtext("X:F2");
    expr_node* root = nullptr;
    // The span is given as first and last column, both inclusive and counted from 1, so it must
    // change together with the text: "X:F2" is 1 to 4.
    parse_expression(1, 4, &root);
    expr_typecheck(root, T_T);
    ASSERT_EQ(code(), OK);
    EXPECT_EQ(root->kind, EK_TEXTVAL);
    EXPECT_EQ(root->link[0]->kind, EK_NUMVAR);
    EXPECT_EQ(root->link[1]->kind, EK_REAL);
    EXPECT_EQ(root->link[1]->flag, 1);
    EXPECT_EQ(root->link[1]->value.textwid, 0);
    // Must come after the last look at the tree, since root still points into it until the next
    // parse sets it again.
    expr_nodes_release();

    set_cmdtext("NAME$:10");
    parse_expression(1, 8, &root);
    expr_typecheck(root, T_T);
    ASSERT_EQ(code(), OK);
    // The value before the colon selects the node: a text variable gives EK_TEXTWID, whereas the
    // numeric X above gave EK_TEXTVAL.
    EXPECT_EQ(root->kind, EK_TEXTWID);
    EXPECT_EQ(root->link[0]->kind, EK_TEXTVAR);
    EXPECT_EQ(root->link[1]->value.textwid, 1);
    expr_nodes_release();

    // A path written with ":" where a section path is expected is one word.
    set_cmdtext("A:B:C");
    // The parser sees the same colons as in the format cases; it is the expected type T_S that
    // makes expr_typecheck fold the tree back into a single word spanning columns 1 to 5.
    parse_expression(1, 5, &root);
    expr_typecheck(root, T_S);
    ASSERT_EQ(code(), OK);
    EXPECT_EQ(root->kind, EK_WORD);
    EXPECT_EQ(root->start, 1);
    EXPECT_EQ(root->end, 5);
}

// One call for every row of the signature table, with its expected listing
// or message code.
TEST_F(OperandTypesTest, EverySignatureRow)
{
    struct row {
        const char* text;
        int type;
        const char* code;
        std::string listed;  // empty: not compared
    };
    // A reference always lists as its section text followed by its line number, so the rows with
    // (:L1,12) share this prefix.
    const std::string ref = "169:\":L1\" 132:12";
    // Numbers just before the final token are often not written arguments. BCASE(1,1,1) adds its
    // count 3; LIBRARY(NAME,1,'a',B$) adds 2 texts, then 4 arguments. LTCOST(3) gains the default
    // 2, which LTCOST(3,4) replaces. Selector words become their position from 0, so LEFT is 2
    // (11) and PROJECT is 6. DIVNEAR appends 0 without a reference and 1 with one. Points flatten,
    // so (3,4) and 3,4 list alike. "UIDAGN" reports too many arguments as well as too few.
    const row rows[] = {
        {"ABS(1)", T_N, OK, "10 400"},
        {"ALIGNOSCAL((1,1),(1,1),(1,1),(1,1),(1,1))", T_P, OK, "10 10 10 10 10 10 10 10 10 10 376"},
        {"ALIGNOSCAL((1,1))", T_P, "UIDAGN", ""},
        {"ANCHOR((1,1),2,3,4)", T_P, OK, "10 10 11 132:3 132:4 489"},
        {"ANCHOR((1,1),2,(3,4))", T_P, OK, "10 10 11 132:3 132:4 489"},
        {"ANCHOR((1,1),2)", T_P, "UIDAGN", ""},
        {"ANCHORREF(:L1,12,(1,2))", T_T, OK, ref + " 10 11 359"},
        {"ANGLE((1,2),(3,4))", T_N, OK, "10 11 132:3 132:4 401"},
        {"ANGLEREF(2)", T_T, OK, "11 394"},
        {"ANGLEREF(2.5)", T_T, "UIDINT", ""},
        {"ARCTHRO((1,1),(1,1),(1,1))", T_N, OK, "10 10 10 10 10 10 387"},
        {"AREAUNIT(2.5,2)", T_N, OK, "143:250 11 281"},
        {"LENGTH(:L1,12)", T_N, OK, ref + " 44"},
        {"LENGTH(:L1,12,3)", T_N, "UIDAGN", ""},
        {"BCASE(1,1,1)", T_L, OK, "10 10 10 132:3 352"},
        {"BCASE(1,1)", T_L, "UIDAGN", ""},
        {"NUMBER('a')", T_N, OK, "169:\"a\" 465"},
        {"NUMBER('a','b')", T_N, OK, "169:\"a\" 169:\"b\" 16 465"},
        {"COSTC(1,2)", T_N, OK, "10 11 302"},
        {"BLKGRDEND(1,2,3)", T_P, OK, "10 11 132:3 1314"},
        {"BRIPOS(X,2)", T_P, OK, "14 " + var(155, "X") + " 11 271"},
        {"FWORD('a','b')", T_N, OK, "169:\"a\" 169:\"b\" 420"},
        {"BUNITS(1,0)", T_L, OK, "10 9 353"},
        {"CASE(5,1,2,0,3)", T_N, OK, "132:5 10 11 9 132:3 132:5 358"},
        {"CASE(5,1,2,0)", T_N, "UIDAGN", ""},
        {"INTERSECT(A,B)", T_P, OK, "14 " + var(155, "A") + " 14 " + var(155, "B") + " 9 421"},
        {"INTERSECT(A,B,LAST,EXT)", T_P, OK, "14 " + var(155, "A") + " 14 " + var(155, "B") + " 132:3 421"},
        {"INTERSECT(A,B,LEFT)", T_P, OK, "14 " + var(155, "A") + " 14 " + var(155, "B") + " 132:4 421"},
        {"INTERSECT(A,B,7)", T_P, OK, "14 " + var(155, "A") + " 14 " + var(155, "B") + " 132:12 421"},
        {"INTERSECT(A,B,UP)", T_P, "UIKNAM", ""},
        {"INTERSECT(A,B,'x')", T_P, "UIDINV", ""},
        {"CINTERSECT(CONX(1,2),CONY(3,4))", T_P, OK, "10 11 1328 132:3 132:4 1329 9 1330"},
        {"CINTERSECT(A,B)", T_P, "UIDINV", ""},
        {"COLORBLOCK(1,2,3,4)", T_T, OK, "10 11 132:3 132:4 486"},
        {"COMPARE('a','b')", T_L, OK, "169:\"a\" 169:\"b\" 11 39"},
        {"CONTAN((:L1,12),(1,2))", T_K, OK, ref + " 10 11 1327"},
        {"CONVUNITS(1,2,3,'a')", T_T, OK, "10 11 132:3 169:\"a\" 354"},
        {"CONX(1,2)", T_K, OK, "10 11 1328"},
        {"CONX((1,2))", T_K, OK, "10 11 1328"},
        {"CONX(1)", T_K, "UIDINV", ""},
        {"CSRADAT((1,1),(1,1),2,3)", T_N, OK, "10 10 10 10 11 132:3 390"},
        {"SUBSTRING('abc',1,2)", T_T, OK, "169:\"abc\" 10 11 446"},
        {"RSTRING('a','b','c')", T_T, OK, "169:\"a\" 169:\"b\" 169:\"c\" 437"},
        {"DBENTGET(GROUP,'a',NAME)", T_T, OK, "10 169:\"a\" 169:\"NAME\" 1323"},
        {"DBENTGET(NOBODY,'a',NAME)", T_T, "UIKNAM", ""},
        {"DBGET(PROJECT,NAME)", T_T, OK, "132:6 169:\"NAME\" 343"},
        {"DBGETATT('a',3)", T_T, OK, "169:\"a\" 132:3 1324"},
        {"DBGETREV(NAME,3)", T_T, OK, "169:\"NAME\" 132:3 9 277"},
        {"DBGETUSR(3)", T_T, OK, "132:3 344"},
        {"MOD(7,3)", T_N, OK, "132:7 132:3 427"},
        {"DESVAR(NAME)", T_N, OK, "169:\"NAME\" 336"},
        {"DESVAR(A,B)", T_N, "UIDSUR", ""},
        {"DIVIDE((:L1,12),0.5)", T_P, OK, ref + " 143:50 411"},
        {"DIVNEAR(1,2)", T_T, OK, "10 11 9 467"},
        {"DIVNEAR((1,2))", T_T, OK, "10 11 9 467"},
        {"DIVNEAR((1,2),X)", T_T, OK, "10 11 14 " + var(155, "X") + " 10 467"},
        {"DIVNEAR(1,2,X)", T_T, OK, "10 11 14 " + var(155, "X") + " 10 467"},
        {"FILEEXISTS('f')", T_L, OK, "169:\"f\" 9 484"},
        {"FILEEXISTS('f',WORK)", T_L, OK, "169:\"f\" 11 484"},
        {"WTOP(NAME,TEXT)", T_N, OK, "169:\"NAME\" 10 459"},
        {"WTOP(NAME,OTHER)", T_N, "UIKNAM", ""},
        {"WTOP(NAME,5)", T_N, "UIKNAM", ""},
        {"WTOP(NAME,'x')", T_N, "UIDINV", ""},
        {"HASH('a',2)", T_N, OK, "169:\"a\" 11 472"},
        {"HANDLEPT((:L1,12),2)", T_P, OK, ref + " 11 361"},
        {"INTOFFSET(A,B,1,2)", T_P, OK, "14 " + var(155, "A") + " 14 " + var(155, "B") + " 10 11 385"},
        {"UPPERCASE('a' 'b')", T_T, OK, "169:\"a\" 169:\"b\" 16 452"},
        {"LENOFF(1,2,3,4)", T_P, OK, "10 11 132:3 132:4 388"},
        {"LENXORD(1,2,(3,4),5)", T_P, OK, "10 11 132:3 132:4 132:5 383"},
        {"LIBRARY(NAME,1,'a',B$)", T_N, OK, "169:\"NAME\" 10 169:\"a\" " + var(156, "B$") + " 11 132:4 355"},
        {"LIBRARY('lib',X)", T_N, OK, "169:\"lib\" " + var(155, "X") + " 9 11 355"},
        {"STEP(1,2)", T_N, OK, "10 11 11 443"},
        {"STEP(1,2,3)", T_N, "UIDAGN", ""},
        {"LTCOST(3)", T_N, OK, "132:3 11 273"},
        {"LTCOST(3,4)", T_N, OK, "132:3 132:4 273"},
        {"MIN(1)", T_N, OK, "10 10 461"},
        {"MIDOFFSET((:L1,12),3)", T_P, OK, ref + " 132:3 384"},
        {"MINMAX(1,2,3)", T_N, OK, "10 11 132:3 347"},
        {"MODIFY(1,1,2,3)", T_N, OK, "10 10 11 132:3 132:4 327"},
        {"MODIFY(1,1,2)", T_N, "UIDAGN", ""},
        {"MODTIME('f')", T_T, OK, "169:\"f\" 9 397"},
        {"NUMTEXT(1,2,3,4)", T_T, OK, "10 11 132:3 132:4 349"},
        {"OFFSET(1,2,X)", T_N, OK, "10 11 14 " + var(155, "X") + " 430"},
        {"OURUNPT((1,1),(1,1),2,3)", T_P, OK, "10 10 10 10 11 132:3 389"},
        {"PFITPOS(1,1,1,1,1,1,1,1,1,1,1,1,1)", T_P, OK, "10 10 10 10 10 10 10 10 10 10 10 10 10 364"},
        {"PFITSCALE(1,1,1,1,1,1,1,1,1,1)", T_N, OK, "10 10 10 10 10 10 10 10 10 10 365"},
        {"PFITSCALE(1,1,1)", T_N, "UIDAGN", ""},
        {"PROJBOMSUM('a')", T_N, OK, "169:\"a\" 1302"},
        {"PROJLEN((1,1),(1,1),2)", T_N, OK, "10 10 10 10 11 391"},
        {"RADIAL((:L1,12),LEFT)", T_P, OK, ref + " 11 362"},
        {"RADIAL((:L1,12),UP)", T_P, "UIKNAM", ""},
        {"SCATPT((1,1),(1,1),2,(3,4))", T_N, OK, "10 10 10 10 11 132:3 132:4 373"},
        {"SECEXISTS(A:B)", T_L, OK, "169:\"A:B\" 482"},
        {"STRIPPT((1,1),NAME,2)", T_P, OK, "10 10 169:\"NAME\" 11 367"},
        {"TABLE(1,2,3,4)", T_N, OK, "10 11 132:3 132:4 132:4 329"},
        {"TABLE(1,2)", T_N, "UIDAGN", ""},
        {"TABLE2(1,1,1,1,1,1,1,1)", T_N, OK, "10 10 10 10 10 10 10 10 132:8 330"},
        {"TCASE(1,'a','b')", T_T, OK, "10 169:\"a\" 169:\"b\" 132:3 351"},
        {"TCASE('a',1,'b')", T_T, "UIDLOG", ""},
        {"VARUSED('a','b')", T_L, OK, "169:\"a\" 169:\"b\" 374"},
        {"VECROTATE(1,2,(3,4))", T_P, OK, "10 11 132:3 132:4 366"},
        {"VECSCALE(1,(3,4))", T_P, OK, "10 132:3 132:4 379"},
        {"RADBUTEXT(1,2,3)", T_T, OK, "169:\"1\" 169:\"2\" 169:\"3\" 345"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(compile(r.text, r.type), r.code) << r.text;
        // A successful row without a listing would still have its code checked, so a new builtin
        // can be added before its tokens are written down.
        if (std::string(r.code) == OK && !r.listed.empty()) {
            EXPECT_EQ(listing(), r.listed) << r.text;
        }
    }
}

// Ties the signature table to the name table: a named builtin whose entry was left blank fails
// here, even if no row above calls it.
TEST_F(OperandTypesTest, TheSignatureTableCoversEveryNamedBuiltin)
{
    for (int k = 0; k < BUILTIN_NAMED_END; ++k) {
        const builtin_signature& s = builtin_sig(k);
        // SIG_OPERATOR also marks blank entries, so no named builtin may carry it. The result must
        // be nonzero even for a builtin without a value, because T_NONE is 294.
        EXPECT_NE(s.form, SIG_OPERATOR) << k;
        EXPECT_NE(s.result, 0) << k;
        // These forms emit an argument count ahead of the token, which makes sense only when the
        // builtin has a token to follow it.
        if (s.emit != SIG_EMIT_TOKEN) {
            EXPECT_GT(builtin_tokens[k], 0) << k;
        }
    }
    // Operators: the logical ones give L, arithmetic N, the text ones T.
    EXPECT_EQ(builtin_result_type(EK_EQ), T_L);
    EXPECT_EQ(builtin_result_type(EK_ADD), T_N);
    EXPECT_EQ(builtin_result_type(EK_TCONCAT), T_T);
    EXPECT_EQ(builtin_result_type(EK_TEXTIREF), T_NONE);
    // The kinds are written as plain numbers, so renumbering the builtins means changing these two
    // lines as well.
    EXPECT_TRUE(builtin_is_item_attr(13));    // AT
    EXPECT_FALSE(builtin_is_item_attr(61));   // COS
}

TEST_F(OperandTypesTest, ObjectReferencesFillAThirtyEntryRecord)
{
    // References are recorded only while this mode is on. The record is a global, so the mode and
    // its entries outlast the statement that set them, until expr_analysis_reset() clears them.
    expr_analysis.mode = 1;
    std::string text;
    // Runs one past OBJREF_MAX: the first 30 references are stored and the 31st must be refused
    // with "UILSPA" instead of being written beyond the arrays.
    for (int i = 1; i <= 31; ++i) {
        set_cmdtext("");
        std::string t = ":O" + std::to_string(i) + ", 1";
        EXPECT_EQ(compile(t, T_R), i <= 30 ? OK : "UILSPA") << i;
        // Every statement starts its references at the same column; reset
        // the record's starts so that each is new.
        if (i <= 30) {
            EXPECT_EQ(expr_analysis.objref_count, i);
            // The values 1001 to 1030 are distinct and far beyond any column of these short texts,
            // so no later reference can match a stored start. The enclosing condition also keeps
            // the index i - 1 within the 30 entries.
            expr_analysis.objref_start[static_cast<size_t>(i - 1)] = static_cast<int16_t>(1000 + i);
        }
    }
    // The refused 31st reference must leave the count unchanged.
    EXPECT_EQ(expr_analysis.objref_count, 30);
    EXPECT_EQ(expr_analysis.objref_number[0], 1);
    EXPECT_EQ(expr_analysis.objref_line[0], 100);
}

}  // namespace
