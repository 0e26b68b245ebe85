// Builtin dispatch: every builtin and operator that the dispatcher runs
// inline, on prepared stacks; the conversions that change nothing; the
// builtins whose handlers are not part of the kernel yet; the stack
// operations and their limits.

#include "kernel/builtins/builtins.h"
#include "kernel/builtins/value_stack.h"

#include <cmath>
#include <limits>

#include "kernel/lang/builtin_names.h"
#include "kernel/lang/expr_test_fixture.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/level.h"
#include "kernel/core/item.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

// Puts operands straight onto the value and text stacks, dispatches a builtin by number, then
// compares the message code and what is left on the stacks. A second group reaches the same
// builtins from expression text, through the compiler and the executor, so that operand order and
// emitted code are checked as well. The last group uses a document, which the item operands and
// the unit conversion need. The cases share the stacks and message code held in global state, so
// loops over cases reset the stack tops before loading new operands.
class BuiltinsTest : public ExprTest {
protected:
    // Resets only the value stack. A caller that also needs an empty text stack must clear
    // text_top itself.
    static void reals(std::initializer_list<float> values)
    {
        zstate->value_top = 0;
        for (float v : values)
            valstack_push(v);
    }
    // The stack is 1-based: value_top is both the number of values and the index of the top one,
    // so the copy starts at slot 1 and has value_top elements. The first element is the deepest
    // value.
    static std::vector<float> real_stack()
    {
        return std::vector<float>(zstate->value_stack.begin() + 1,
                                  zstate->value_stack.begin() + 1 + zstate->value_top);
    }
    // Builds the string from the reported length rather than up to a terminator, because texts lie
    // back to back in the text area.
    static std::string top_text()
    {
        int n = 0;
        const char* t = textstack_get(zstate->text_top, &n);
        return std::string(t, static_cast<size_t>(n));
    }
};

// The message code that stands for no error: six blanks, the same width as the codes that report
// one.
const char* const OK = "      ";

TEST_F(BuiltinsTest, InlineBuiltinsOnTheRealStack)
{
    // The NaN rows fix what an unordered comparison gives. In this table NE, LE and GE behave as
    // the negations of EQ, GT and LT, so they give 1 for NaN where the other three give 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        int number;
        std::vector<float> in;
        const char* code;
        std::vector<float> out;
    };
    // The out column matters on failure too. A rejected argument stays on the stack (COS of 721
    // leaves 721), a refused division drops the divisor but keeps the dividend (1 by 1e-11 leaves
    // 1), and too few operands leave the stack as it was. The angle limit of 720 degrees is itself
    // accepted, in either sign's range only up to that size: 720.01 and -721 fail.
    const row rows[] = {
        {0, {-2.5f}, OK, {2.5f}},                        // ABSolute
        {9, {1.0f}, OK, {45.0f}},                        // ARCTan (degrees)
        {61, {60.0f}, OK, {0.5f}},                       // COS
        {61, {720.0f}, OK, {1.0f}},
        {61, {721.0f}, "UIDARG", {721.0f}},
        {61, {720.01f}, "UIDARG", {720.01f}},
        {237, {-30.0f}, OK, {-0.5f}},                    // SIN
        {237, {-721.0f}, "UIDARG", {-721.0f}},
        {242, {0.0f}, OK, {0.0f}},                       // SQRT
        {242, {6.25f}, OK, {2.5f}},
        {242, {-1.0f}, "UIDARG", {-1.0f}},
        {292, {3.0f, 4.0f}, OK, {3.0f}},                 // XORD
        {293, {3.0f, 4.0f}, OK, {4.0f}},                 // YORD
        {310, {7.0f, 2.0f}, OK, {9.0f}},                 // ADD
        {311, {7.0f, 2.0f}, OK, {5.0f}},                 // SUB
        {312, {7.0f, 2.0f}, OK, {14.0f}},                // MULt
        {313, {7.0f, 2.0f}, OK, {3.5f}},                 // DIV
        {313, {0.0f, 0.0f}, "UIDIVZ", {0.0f}},
        {313, {1.0f, 1e-11f}, "UIDIVZ", {1.0f}},
        {313, {0.0f, 5.0f}, OK, {0.0f}},
        {315, {2.0f}, OK, {-2.0f}},                      // USUB
        {298, {5.0f, 3.0f}, OK, {1.0f}},                 // OR
        {298, {0.0f, 0.0f}, OK, {0.0f}},
        {298, {0.0f, -2.0f}, OK, {1.0f}},
        {299, {5.0f, 3.0f}, OK, {5.0f}},                 // AND keeps a
        {299, {5.0f, 0.0f}, OK, {0.0f}},
        {300, {0.5f}, OK, {0.0f}},                       // NOT
        {300, {0.0f}, OK, {1.0f}},
        {301, {1.0f, 1.00005f}, OK, {1.0f}},             // EQ within 1e-4
        {301, {1.0f, 1.0002f}, OK, {0.0f}},
        {302, {1.0f, 1.00005f}, OK, {0.0f}},             // NE
        {303, {1.0f, 1.00005f}, OK, {0.0f}},             // LT
        {303, {1.0f, 1.001f}, OK, {1.0f}},
        {304, {1.0f, 0.99995f}, OK, {1.0f}},             // LE
        {304, {1.0f, 0.999f}, OK, {0.0f}},
        {305, {1.00005f, 1.0f}, OK, {0.0f}},             // GT
        {305, {1.001f, 1.0f}, OK, {1.0f}},
        {306, {0.99995f, 1.0f}, OK, {1.0f}},             // GE
        {306, {0.999f, 1.0f}, OK, {0.0f}},
        {301, {nan, 1.0f}, OK, {0.0f}},                  // NaN: EQ, LT, GT give 0
        {303, {nan, 1.0f}, OK, {0.0f}},
        {305, {nan, 1.0f}, OK, {0.0f}},
        {302, {nan, 1.0f}, OK, {1.0f}},                  // NE, LE, GE give 1
        {304, {nan, 1.0f}, OK, {1.0f}},
        {306, {nan, 1.0f}, OK, {1.0f}},
        {310, {1.0f}, "CICODE", {1.0f}},                 // too few values
        {315, {}, "CICODE", {}},
    };
    for (const row& r : rows) {
        // The code set by a failing row would otherwise still be there when the next row is
        // compared.
        msgcode_clear();
        zstate->value_top = 0;
        // Pushed left to right, so the last operand ends on top: {7, 2} with SUB gives 7 - 2 = 5.
        for (float v : r.in)
            valstack_push(v);
        builtin_dispatch(r.number);
        EXPECT_EQ(code(), r.code) << r.number;
        std::vector<float> got = real_stack();
        // Must stop the test on a mismatch, since the loop below indexes r.out by the size of got.
        ASSERT_EQ(got.size(), r.out.size()) << r.number;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.out[i], 1e-5) << r.number;
    }
}

TEST_F(BuiltinsTest, TextBuiltins)
{
    // SLEngth pushes the length and pops the text.
    textstack_push("abc", 3);
    builtin_dispatch(240);
    EXPECT_EQ(zstate->text_top, 0);
    EXPECT_EQ(real_stack(), std::vector<float>{3.0f});
    textstack_push("", 0);
    builtin_dispatch(240);
    // Nothing has popped the first length, so the 0 of the empty text lands above the 3.
    EXPECT_EQ(real_stack(), (std::vector<float>{3.0f, 0.0f}));

    // TCONcat joins adjacent texts without moving a character.
    textstack_push("ab", 2);
    textstack_push("", 0);
    builtin_dispatch(297);
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_EQ(top_text(), "ab");
    textstack_push("cd", 2);
    // With "ab" in bytes 0 and 1 and the empty text taking none, "cd" starts at byte 2. This is
    // the 'c', which must be the same after the join.
    char before = zstate->text_area[2];
    builtin_dispatch(297);
    EXPECT_EQ(top_text(), "abcd");
    EXPECT_EQ(zstate->text_area[2], before);

    // PACk squeezes the blanks of the top text.
    textstack_pop();
    // Leading and trailing blanks go and an inner run shrinks to one blank, so nine characters
    // become three.
    textstack_push("  a   b  ", 9);
    builtin_dispatch(194);
    EXPECT_EQ(code(), OK);
    EXPECT_EQ(top_text(), "a b");
    // Pushing after the text has shrunk shows that the bounds were updated along with the
    // characters: the new text must read back as its own.
    textstack_push("x", 1);
    EXPECT_EQ(top_text(), "x");
}

TEST_F(BuiltinsTest, TextsOfTheWholeAreaAreRefused)
{
    // One text filling all 4096 bytes of the text area.
    zstate->text_top = 1;
    // Text i runs from text_bounds[i] to text_bounds[i + 1], so these two entries make text 1
    // cover the whole area. They are set by hand because the push refuses a text of this length,
    // as the end of this test shows.
    zstate->text_bounds[1] = 0;
    zstate->text_bounds[2] = TEXT_AREA_LEN;
    builtin_dispatch(194);
    EXPECT_EQ(code(), "UITBUF");
    msgcode_clear();
    char buffer[TEXT_AREA_LEN];
    // Starts nonzero so that the 0 expected below can only come from the call, which must clear
    // the length when it refuses.
    int length = 7;
    vstack_copy_text(buffer, &length);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(length, 0);

    // Pushing a text that would pass the area is refused whole.
    msgcode_clear();
    zstate->text_top = 0;
    // Exactly the size of the area, with the stack empty: even this is refused, so the longest
    // text that can be pushed is shorter than TEXT_AREA_LEN.
    std::string big(TEXT_AREA_LEN, 'x');
    vstack_push_text(big.data(), TEXT_AREA_LEN);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(zstate->text_top, 0);
}

TEST_F(BuiltinsTest, NoOpConversionsLeaveBothStacks)
{
    // 318 is the first number past the table, and 1000 and -1 lie further outside it. They must be
    // ignored just like the conversions before them.
    for (int number : {59, 63, 64, 248, 260, 261, 294, 295, 296, 314, 318, 1000, -1}) {
        msgcode_clear();
        reals({1.0f, 2.0f});
        zstate->text_top = 0;
        textstack_push("t", 1);
        builtin_dispatch(number);
        EXPECT_EQ(code(), OK) << number;
        EXPECT_EQ(real_stack(), (std::vector<float>{1.0f, 2.0f})) << number;
        EXPECT_EQ(zstate->text_top, 1) << number;
    }
}

TEST_F(BuiltinsTest, StackOperations)
{
    // Three pushes give four values, because a point takes two slots, x below y. The point is
    // divided by 25.4, so (25.4, 50.8) becomes (1, 2).
    vstack_push_real(1.5f);
    vstack_push_length(25.4f);
    vstack_push_point(zcoord_tag{25.4f, 50.8f});
    // Without a current document: lengths unchanged, points in inches.
    EXPECT_EQ(real_stack(), (std::vector<float>{1.5f, 25.4f, 1.0f, 2.0f}));

    textstack_push("aBc", 3);
    char buffer[TEXT_AREA_LEN];
    int length = 0;
    // Copies without popping: the text is still on the stack afterwards, and only the buffer
    // receives the upper-case form.
    vstack_copy_text_upper(buffer, &length);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "ABC");
    EXPECT_EQ(zstate->text_top, 1);

    // A full real stack refuses the push.
    zstate->value_top = VALUE_STACK_MAX;
    vstack_push_real(1.0f);
    EXPECT_EQ(code(), "UILSPA");
    EXPECT_EQ(zstate->value_top, VALUE_STACK_MAX);
}

}  // namespace

namespace {

// The same builtins compiled from expressions and run on the executor.
class BuiltinsRunTest : public BuiltinsTest {
protected:
    // Compiles text as the type, appends the end operation and runs it.
    static std::string run(const std::string& text, int type)
    {
        zstate->value_top = 0;
        zstate->text_top = 0;
        std::string c = compile(text, type);
        // The prefix keeps a compile error distinct from the same code raised at run time, so a
        // row expecting UIDARG cannot pass because compilation failed.
        if (c != OK)
            return "compile " + c;
        // Has to follow the compiled expression, so that execution ends there instead of running
        // on into whatever comes next.
        icode_emit_op(OP_END);
        int32_t position = ICODE_PAGE_SIZE;
        icode_execute(0, 0, &position, ICODE_MEM_FIRST_PAGE);
        return code();
    }
};

TEST_F(BuiltinsRunTest, CompiledExpressionsRunTheInlineBuiltins)
{
    struct row {
        const char* text;
        const char* code;
        std::vector<float> out;
    };
    // Codes and leftovers match the direct dispatch table, for example 0/0 leaves the dividend 0.
    // COSTC(1,2) leaves two values, as the coordinate stays on the stack as its x and y.
    const row rows[] = {
        {"ABS(-2.5)", OK, {2.5f}},
        {"ARCTAN(1)", OK, {45.0f}},
        {"COS(60)", OK, {0.5f}},
        {"COS(721)", "UIDARG", {721.0f}},
        {"SIN(30)", OK, {0.5f}},
        {"SQRT(6.25)", OK, {2.5f}},
        {"SQRT(-1)", "UIDARG", {-1.0f}},
        {"XORD(3,4)", OK, {3.0f}},
        {"YORD(3,4)", OK, {4.0f}},
        {"YORD(COORD(3,4))", OK, {4.0f}},
        {"SLENGTH('abc')", OK, {3.0f}},
        {"7+2", OK, {9.0f}},
        {"7-2", OK, {5.0f}},
        {"7*2", OK, {14.0f}},
        {"7/2", OK, {3.5f}},
        {"0/0", "UIDIVZ", {0.0f}},
        {"-2", OK, {-2.0f}},
        {"+3", OK, {3.0f}},
        {"5 AND 3", OK, {5.0f}},
        {"5 OR 0", OK, {1.0f}},
        {"NOT 2", OK, {0.0f}},
        {"1=1.00005", OK, {1.0f}},
        {"1<>1.00005", OK, {0.0f}},
        {"1<1.00005", OK, {0.0f}},
        {"1<=0.99995", OK, {1.0f}},
        {"1.00005>1", OK, {0.0f}},
        {"0.99995>=1", OK, {1.0f}},
        {"YORD(TEXTCOORD(1,2))", OK, {2.0f}},
        {"COSTC(1,2)", OK, {1.0f, 2.0f}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(run(r.text, T_N), r.code) << r.text;
        std::vector<float> got = real_stack();
        ASSERT_EQ(got.size(), r.out.size()) << r.text;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.out[i], 1e-5) << r.text;
    }

    struct text_row {
        const char* text;
        const char* out;
    };
    const text_row texts[] = {
        {"'ab' 'cd'", "abcd"},
        {"PACK('  a   b ')", "a b"},
        {"STRING('x', 'y')", "xy"},
    };
    for (const text_row& r : texts) {
        EXPECT_EQ(run(r.text, T_T), OK) << r.text;
        // One text must remain: the operands of a concatenation are merged, not left beneath the
        // result.
        EXPECT_EQ(zstate->text_top, 1) << r.text;
        EXPECT_EQ(top_text(), r.out) << r.text;
    }
}

}  // namespace

namespace {

// Item operands against a document with a line at 1200 of its root section.
class ItemOperandTest : public TreeTest {};

TEST_F(ItemOperandTest, PopsACopyOfTheItemAtTheLine)
{
    add_line(doc_->root, 1200, 0, 0, 3, 4);
    struct row {
        float line_real;
        const char* code;
    };
    // The real is the line number divided by 100: 12.0 means 1200, 0.125 means 12.5 and 300.01
    // means 30001. UILINV reports a number that cannot be a line, UILNEX a valid one that no item
    // has.
    const row rows[] = {
        {12.0f, "      "},   // line 1200
        {0.005f, "UILINV"},   // line 0.5
        {300.01f, "UILINV"},  // past 30000
        {0.125f, "UILINV"},   // 12.5 lies 0.5 from a line
        {13.0f, "UILNEX"},    // no item at 1300
    };
    for (const row& r : rows) {
        msgcode_clear();
        zstate->value_top = 0;
        zstate->text_top = 0;
        // An item reference takes one text and one real. Both must be gone after the call, on
        // failure as well as on success.
        textstack_push("", 0);
        valstack_push(r.line_real);
        zitem* item = nullptr;
        vstack_pop_itemref(&item);
        EXPECT_EQ(code(), r.code) << r.line_real;
        EXPECT_EQ(zstate->value_top, 0) << r.line_real;
        EXPECT_EQ(zstate->text_top, 0) << r.line_real;
        if (std::string(r.code) == "      ") {
            // Ends the test on null, before the next line dereferences the pointer.
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->line, 1200);
        } else {
            EXPECT_EQ(item, nullptr) << r.line_real;
        }
        // The popped item is a copy that belongs to the caller, so it has to be freed here. The
        // failing rows yield null and have nothing to free.
        if (item)
            item_free(&item);
    }
}

TEST_F(ItemOperandTest, LengthsAndPointsInDocumentUnits)
{
    // With a document present, lengths are divided by its unit as well: 50.8 / 25.4 = 2, and the
    // point becomes (1, 3). Without one, a length is pushed unchanged.
    doc_->unit = 25.4f;
    zstate->value_top = 0;
    vstack_push_length(50.8f);
    vstack_push_point(zcoord_tag{25.4f, 76.2f});
    // One slot for the length and two for the point, checked before the slots are read.
    ASSERT_EQ(zstate->value_top, 3);
    EXPECT_NEAR(zstate->value_stack[1], 2.0f, 1e-6);
    EXPECT_NEAR(zstate->value_stack[2], 1.0f, 1e-6);
    EXPECT_NEAR(zstate->value_stack[3], 3.0f, 1e-6);
}

}  // namespace
