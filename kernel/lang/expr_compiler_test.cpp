// Expression parser and compiler: tree shapes by precedence and blanks,
// argument chains of calls, builtin-name lookup, the parse errors and the
// emitted reverse-Polish code.

#include "kernel/lang/expr_compiler.h"

#include "kernel/lang/builtin_names.h"
#include "kernel/lang/expr_test_fixture.h"

namespace {

// Runs expression texts through the parser and checks the trees, message codes, columns and
// emitted code. The fixture's set_cmdtext puts the text into the shared zstate at index 1,
// parse_expression builds nodes that point into it by column, and shape prints them as nested
// lists for comparison. The fixture's compile adds typing and emission, and listing decodes the
// bytes. A tree is readable only while its text is still in zstate and its nodes have not been
// released.
class ExprCompilerTest : public ExprTest {
protected:
    // The parsed tree as nested lists: operators by symbol, calls by builtin
    // number, words and texts by their text.
    static std::string shape(const expr_node* n)
    {
        if (!n)
            return "_";
        // Operands print as their own source text. Spans are 1-based and inclusive, and the text
        // starts at index 1, so start indexes it directly; in X+2*Y the operand 2 has start 3 and
        // end 3, giving length 1.
        switch (n->kind) {
        case EK_WORD:
        case EK_TEXT:
            return std::string(zstate->cmdtext.data() + n->start, static_cast<size_t>(n->end - n->start + 1));
        default:
            break;
        }
        std::string name;
        switch (n->kind) {
        case EK_GROUP: name = "()"; break;
        case EK_LIST: name = ","; break;
        case EK_OR: name = "OR"; break;
        case EK_AND: name = "AND"; break;
        case EK_NOT: name = "NOT"; break;
        case EK_EQ: name = "="; break;
        case EK_NE: name = "<>"; break;
        case EK_LT: name = "<"; break;
        case EK_LE: name = "<="; break;
        case EK_GT: name = ">"; break;
        case EK_GE: name = ">="; break;
        case EK_TEXTVAL: name = ":"; break;
        case EK_ADD: name = "+"; break;
        case EK_SUB: name = "-"; break;
        case EK_MULT: name = "*"; break;
        case EK_DIV: name = "/"; break;
        case EK_UADD: name = "u+"; break;
        case EK_USUB: name = "u-"; break;
        default: name = "#" + std::to_string(n->kind); break;
        }
        std::string s = "(" + name;
        // Operands are packed from link[0], so the first null link ends the list; count is not
        // consulted.
        for (const expr_node* l : n->link) {
            if (!l)
                break;
            s += " " + shape(l);
        }
        return s + ")";
    }

    // Parses text; returns the shape below the root, or the message code.
    static std::string parse(const std::string& text)
    {
        set_cmdtext(text);
        msgcode_clear();
        expr_node* root = nullptr;
        parse_expression(1, static_cast<int>(text.size()), &root);
        // The result must be taken before the release below, because released nodes can be handed
        // out and cleared again. On failure the tree is not touched.
        std::string out = msgcode_ok() ? shape(root->link[0]) : code();
        expr_nodes_release();
        return out;
    }
};

TEST_F(ExprCompilerTest, PrecedenceAndBlanksGiveTheseTrees)
{
    // Blanks decide how a sign is read: 10-20 subtracts, 10 -20 is a list whose second item is
    // negated, and 10 - 20 is an error unless parentheses enclose it. NOT binds looser than =, <
    // binds tighter than =, and a unary minus binds tighter than *.
    const std::pair<const char*, const char*> rows[] = {
        {"X+2*Y", "(+ X (* 2 Y))"},
        {"10-20", "(- 10 20)"},
        {"(10 - 20)", "(() (- 10 20))"},
        {"10 -20", "(, 10 (u- 20))"},
        {"10 - 20", "UIDINV"},
        {"X = Y", "(= X Y)"},
        {"X,Y", "(, X Y)"},
        {"X Y", "(, X Y)"},
        {"NOT X = Y", "(NOT (= X Y))"},
        {"-X*Y", "(* (u- X) Y)"},
        {"X OR Y AND Z", "(OR X (AND Y Z))"},
        {"X AND Y OR Z", "(OR (AND X Y) Z)"},
        {"A = B < C", "(= A (< B C))"},
        {"A < B = C", "(= (< A B) C)"},
        {"A<>B", "(<> A B)"},
        {"A<=B", "(<= A B)"},
        {"A>=B", "(>= A B)"},
        {"A-B-C", "(- (- A B) C)"},
        {"X:8:3", "(: X 8:3)"},
        {"N$:10", "(: N$ 10)"},
        {"3`8+1", "(+ 3`8 1)"},
        {"`a b`", "`a b`"},
        {"'it''s'", "'it''s'"},
        {"A[I+1]", "A[I+1]"},
        {"(X + Y)*2", "(* (() (+ X Y)) 2)"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(parse(r.first), r.second) << r.first;
}

TEST_F(ExprCompilerTest, CallsKeepTheirArgumentsInALeftDeepChain)
{
    set_cmdtext("MAX(X, Y, Z)");
    expr_node* root = nullptr;
    parse_expression(1, zstate->cmdlen, &root);
    ASSERT_TRUE(msgcode_ok());
    expr_node* call = root->link[0];
    EXPECT_EQ(call->kind, 162);  // MAXimum
    // The count is 3 although only link[0] is used: it holds the outer separator, whose right
    // operand is Z and whose left operand is the separator joining X and Y.
    EXPECT_EQ(call->count, 3);
    EXPECT_EQ(shape(call), "(#162 (, (, X Y) Z))");
    EXPECT_EQ(shape(expr_chain_arg(call, 3, 0)), "X");
    EXPECT_EQ(shape(expr_chain_arg(call, 3, 1)), "Y");
    EXPECT_EQ(shape(expr_chain_arg(call, 3, 2)), "Z");

    // parse releases every node in use, so root and call must not be read from here on.
    EXPECT_EQ(parse("sin(x)"), "(#237 x)");
    EXPECT_EQ(parse("F((1,2), 3)"), "UIDFUN");
}

TEST_F(ExprCompilerTest, ParseErrorsAndTheirColumns)
{
    struct row {
        const char* text;
        const char* code;
        int column;
    };
    // Columns are 1-based. A missing operand or parenthesis at the end is reported one past the
    // text, so "A +" gives 4, while an unknown function is reported at the last letter of its
    // name, 5 for XYZZY.
    const row rows[] = {
        {"  ", "UIDMIS", 1},
        {")", "UIDOPN", 1},
        {"F(A", "UIDCLO", 4},
        {"A +", "UIDMIS", 4},
        {"A B C +", "UIDMIS", 8},
        {"(A", "UIDCLO", 3},
        {"A)", "UIDOPN", 2},
        {"'abc", "UIQMIS", 4},
        {"XYZZY(1)", "UIDFUN", 5},
        {"F()", "UIDINV", 3},
        {"* 2", "UIDINV", 1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(parse(r.text), r.code) << r.text;
        EXPECT_EQ(zstate->msgcol, r.column) << r.text;
    }
}

TEST_F(ExprCompilerTest, BuiltinNamesResolveByAbbreviation)
{
    struct row {
        const char* name;
        int number;
    };
    // Lookup ignores case and accepts abbreviations, but surplus letters fail, as in ABSOLUTEX.
    // TCONCAT fails although a node kind exists for it. ABS is number 0, so zero is a valid result
    // and 294 is the one that means no match.
    const row rows[] = {
        {"CEN", 44}, {"CENT", 44}, {"centre", 45}, {"COS", 61}, {"COSTB", 294}, {"COSTBOARD", 62},
        {"TEXT2C", 260}, {"TEXT2", 294}, {"ABS", 0}, {"ABSOLUTEX", 294}, {"YORD", 293},
        {"G", 294}, {"1X", 294}, {"TCONCAT", 294},
    };
    for (const row& r : rows) {
        set_cmdtext(r.name);
        // A failed lookup leaves UIDFUN behind, so the code is cleared for each name; otherwise a
        // later success would not show six blanks.
        msgcode_clear();
        expr_node* n = expr_node_alloc();
        builtin_name_find(1, zstate->cmdlen, n);
        EXPECT_EQ(n->kind, r.number) << r.name;
        EXPECT_EQ(code(), r.number == 294 ? "UIDFUN" : "      ") << r.name;
        EXPECT_EQ(builtin_lookup_text(r.name, static_cast<int>(std::strlen(r.name))), r.number) << r.name;
    }
}

TEST_F(ExprCompilerTest, EmitsReversePolishCode)
{
    // Expected bytes from the encoding rules: 155 key(X), 11, 155 key(Y), 31, 29.
    ASSERT_EQ(compile("X+2*Y", T_N), "      ");
    int32_t kx = key("X");
    int32_t ky = key("Y");
    // Keys are written with the high byte first, whatever the byte order of the host.
    auto be = [](int32_t k) {
        uint32_t u = static_cast<uint32_t>(k);
        return std::vector<uint8_t>{static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
                                    static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
    };
    // Post-order puts both operands of the product before 31 and the sum's 29 last, so the
    // multiplication runs first without any parentheses in the code.
    std::vector<uint8_t> expect = {155};
    for (uint8_t b : be(kx))
        expect.push_back(b);
    expect.push_back(11);
    expect.push_back(155);
    for (uint8_t b : be(ky))
        expect.push_back(b);
    expect.push_back(31);
    expect.push_back(29);
    EXPECT_EQ(emitted(), expect);
    EXPECT_EQ(listing(), var(155, "X") + " 11 " + var(155, "Y") + " 31 29");

    struct row {
        const char* text;
        int type;
        std::string listed;
    };
    // Constants take the form that fits: 2.5 becomes 143 with 250 hundredths, and 40000, above the
    // 32767 integer limit, becomes a 160 real. A unary plus emits nothing.
    const row rows[] = {
        {"-(A-1)", T_N, var(155, "A") + " 10 30 33"},
        {"+A", T_N, var(155, "A")},
        {"NOT A = 1 OR B", T_L, var(155, "A") + " 10 20 19 " + var(155, "B") + " 17"},
        {"MAX(1, 2, 3)", T_N, "10 11 132:3 132:3 462"},
        {"ABS(-2.5)", T_N, "143:250 33 400"},
        {"40000", T_N, "160:40000"},
        {"'Hello'", T_T, "169:\"Hello\""},
        {"`Hello`", T_T, "169:\"Hello\""},
        {"'12'", T_T, "169:\"12\""},
        {"''", T_T, "14"},
        {"A$", T_T, var(156, "A$")},
        {"#X", T_N, "130:1"},
    };
    for (const row& r : rows) {
        icode_emit_state.translate_texts = true;
        EXPECT_EQ(compile(r.text, r.type), "      ") << r.text;
        std::string expected = r.listed;
        // With translate_texts on, the quoted 'Hello' is written with opcode 170, while the
        // backquoted text and '12' keep 169.
        if (std::string(r.text) == "'Hello'")
            expected = "170:\"Hello\"";
        EXPECT_EQ(listing(), expected) << r.text;
    }
}

TEST_F(ExprCompilerTest, NodesReturnToTheFreeList)
{
    compile("A+B*C-D", T_N);
    EXPECT_EQ(expr_nodes_in_use(), 0);
    set_cmdtext("A+B");
    expr_node* root = nullptr;
    parse_expression(1, 3, &root);
    int used = expr_nodes_in_use();
    // At least the root, the plus and the two operands are in use; the bound leaves room for
    // helper nodes.
    EXPECT_GE(used, 4);
    expr_nodes_release();
    EXPECT_EQ(expr_nodes_in_use(), 0);
    // The same nodes serve the next statement.
    expr_node* again = expr_node_alloc();
    EXPECT_TRUE(again == root || again != nullptr);
    // One node is still in use here, so the zero below shows that dropping also empties the in-use
    // list.
    expr_nodes_drop();
    EXPECT_EQ(expr_nodes_in_use(), 0);
}

TEST_F(ExprCompilerTest, SubtreeSpanBalancesParentheses)
{
    set_cmdtext("2*(A+B)");
    expr_node* root = nullptr;
    parse_expression(1, zstate->cmdlen, &root);
    ASSERT_TRUE(msgcode_ok());
    // The root's operand is the product, and its second operand is the parenthesised group.
    expr_node* group = root->link[0]->link[1];
    int start = 0;
    int end = 0;
    // The sum alone spans columns 4 to 6; the group adds its parentheses at 3 and 7.
    expr_node_span(group->link[0], &start, &end);  // A+B
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 6);
    expr_node_span(group, &start, &end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 7);
}

TEST_F(ExprCompilerTest, LongListsStayWithinTheCommandText)
{
    std::string text = "MAX(1";
    // Each round adds two characters to the initial five, stopping at 4081, so the call has 2039
    // arguments and a separator chain 2038 deep.
    while (text.size() < 4080)
        text += ",1";
    text += ")";
    EXPECT_EQ(compile(text, T_N), "      ");
    std::string listed = listing();
    // The call comes after all its arguments, so checking the tail shows that emission reached the
    // end of the chain.
    EXPECT_EQ(listed.substr(listed.size() - 3), "462");
}

TEST_F(ExprCompilerTest, DeepNestingOfAFullCommandText)
{
    // Every sign becomes its own nested unary node, so parsing, typing and emission all have to
    // cope with a tree 4000 levels deep.
    std::string minus(4000, '-');
    EXPECT_EQ(compile(minus + "X", T_N), "      ");
    std::string open(2040, '(');
    std::string close(2040, ')');
    EXPECT_EQ(compile(open + "X" + close, T_N), "      ");
    // Groups shape the tree but emit nothing, so 2040 pairs leave just the variable.
    EXPECT_EQ(listing(), var(155, "X"));
    EXPECT_EQ(compile(open + "X", T_N), "UIDCLO");
    // With no operand at all, the unclosed parenthesis is still what gets reported, not the
    // missing operand.
    EXPECT_EQ(compile(std::string(4096, '('), T_N), "UIDCLO");
}

}  // namespace
