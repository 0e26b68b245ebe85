// Tests of the I-code executor: hand-assembled code in the in-memory pages
// and in a stored routine, one row per operation of the operation map, the
// token decoding, jumps with the interrupt flag, labels and the search for
// the command of a failing instruction.

#include "kernel/runtime/executor.h"
#include "kernel/runtime/fast_code.h"

#include <cstring>
#include <string>
#include <vector>

#include "kernel/runtime/block_test_fixture.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/level.h"
#include "kernel/lang/token_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/varname.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes i16(int v)
{
    return {static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)};
}
Bytes i32(int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
            static_cast<uint8_t>(u)};
}
Bytes real(float f)
{
    int32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    Bytes b{160};
    Bytes v = i32(bits);
    b.insert(b.end(), v.begin(), v.end());
    return b;
}
Bytes token(int t)
{
    if (t < 256)
        return {static_cast<uint8_t>(t)};
    return {static_cast<uint8_t>(220 + t / 256), static_cast<uint8_t>(t % 256)};
}
Bytes text(int op, const char* s)
{
    Bytes b{static_cast<uint8_t>(op), static_cast<uint8_t>(std::strlen(s))};
    b.insert(b.end(), s, s + std::strlen(s));
    return b;
}
// The first key of a one-part name, as the compiler packs it.
int32_t key(const char* t)
{
    zvarname n{};
    int len = static_cast<int>(std::strlen(t));
    std::memcpy(zstate->cmdtext.data() + 1, t, static_cast<size_t>(len));
    varname_parse(1, len, &n);
    return n.keys[0];
}
Bytes op3(int op, int w)
{
    Bytes b{static_cast<uint8_t>(op)};
    Bytes v = i16(w);
    b.insert(b.end(), v.begin(), v.end());
    return b;
}
Bytes op5(int op, int32_t d)
{
    Bytes b{static_cast<uint8_t>(op)};
    Bytes v = i32(d);
    b.insert(b.end(), v.begin(), v.end());
    return b;
}
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class ExecutorTest : public BlockStateTest {
protected:
    void SetUp() override
    {
        BlockStateTest::SetUp();
        tokentab_init();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        act_sentinel_init(&zstate->act_stack[0]);
        doc_ = new zdoc_tag{};
        doc_->open = 1;
        doc_->in_use = 1;
        doc_->unit = 1.0f;
        varstore_init(&doc_->vars);
        saved_doc_ = current_doc_get();
        current_doc_set(doc_);
    }
    void TearDown() override
    {
        current_doc_set(saved_doc_);
        for (zlevel& lv : zstate->levels)
            varindex_free(doc_, false, &lv.amp_index);
        varstore_release(&doc_->vars);
        delete doc_;
        BlockStateTest::TearDown();
    }

    // Runs in-memory code placed at position 1024 (page 52); gives the end position.
    int32_t run(const Bytes& code)
    {
        std::memcpy(zstate->icode_pages[52].bytes.data(), code.data(), code.size());
        int32_t pos = 1024;
        icode_execute(0, 0, &pos, 52);
        return pos;
    }
    float top() const { return zstate->value_top > 0 ? zstate->value_stack[static_cast<size_t>(zstate->value_top)] : -999.0f; }
    std::string top_text() const
    {
        int len = 0;
        const char* t = textstack_get(zstate->text_top, &len);
        return std::string(t, static_cast<size_t>(len));
    }

    zdoc_tag* doc_ = nullptr;
    zdoc_tag* saved_doc_ = nullptr;
};

TEST_F(ExecutorTest, RealThenLocalSetStoresIntoTheLevelsSlot)
{
    const int w = 10;
    int32_t end = run(cat({real(2.5f), op3(137, w), {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(end, 1024 + 5 + 3 + 1);
    EXPECT_EQ(var_slot_get(doc_, static_cast<zvarslot>(64 + w)).real, 2.5f);
    EXPECT_EQ(zstate->value_top, 0);
    // Reading it back pushes 2.5.
    run(cat({op3(135, w), {1}}));
    EXPECT_EQ(top(), 2.5f);
}

TEST_F(ExecutorTest, TwoByteTokenDecodesAndStopsAtTheCommand)
{
    int32_t end = run(cat({{222, 188}, {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(zstate->fetch_kind, 700);
    EXPECT_EQ(zstate->command, command_of_token(700));
    EXPECT_EQ(end, 1026);  // past the command; the end operation is not reached
}

TEST_F(ExecutorTest, UnknownOperationsGiveCicode)
{
    for (Bytes code : {Bytes{15}, Bytes{53}, Bytes{99}, Bytes{129}, Bytes{133}, Bytes{145}, Bytes{162, 0},
                       Bytes{180, 0}, Bytes{226}, token(258), token(1200)}) {
        msgcode_clear();
        int32_t end = run(code);
        EXPECT_EQ(mcode(), "CICODE") << int(code[0]);
        EXPECT_EQ(end, 1024) << int(code[0]);  // the position stays at the failing instruction
    }
}

TEST_F(ExecutorTest, InterruptAtAJumpGivesZzstop)
{
    zstate->interrupt = 1;
    for (Bytes code : {op5(150, 5), cat({{9}, op5(151, 5)}), op5(152, 5), op5(153, 5),
                       cat({{132, 1}, token(257)})}) {
        msgcode_clear();
        zstate->value_top = 0;
        run(cat({code, {1}}));
        EXPECT_EQ(mcode(), "ZZSTOP") << int(code[0]);
    }
    EXPECT_EQ(zstate->interrupt, 1);  // the step clears it, not the executor
    zstate->interrupt = 0;
}

TEST_F(ExecutorTest, InMemoryCodeRunsOnAcrossAPageEnd)
{
    // 1019 no-ops, then a 5-byte real that ends the page exactly, then more on page 53.
    Bytes code(1019, 0);
    Bytes r = real(7.0f);
    code.insert(code.end(), r.begin(), r.end());
    std::memcpy(zstate->icode_pages[52].bytes.data(), code.data(), code.size());
    zstate->icode_pages[53].bytes[0] = 10;  // push 1.0
    zstate->icode_pages[53].bytes[1] = 1;
    int32_t pos = 1024;
    icode_execute(0, 0, &pos, 52);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(pos, 2048 + 2);
    EXPECT_EQ(zstate->value_top, 2);
    EXPECT_EQ(top(), 1.0f);
}

// The operation that runs a builtin, found through the token tables.
Bytes builtin_op(int builtin)
{
    for (int t = 0; t < 1536; ++t)
        if (builtin_of_token(t) == builtin)
            return token(t);
    return {};
}

// Pushes and operators run in place keep the results and refusals of the
// builtins: a refused division or an operator short of values stops at
// that instruction with its code, a push on a full stack reports.
TEST_F(ExecutorTest, InPlaceOperatorsKeepTheirResultsAndRefusals)
{
    const Bytes add = builtin_op(310), sub = builtin_op(311), mul = builtin_op(312), div = builtin_op(313),
                neg = builtin_op(315), lt = builtin_op(303), eq = builtin_op(301);
    ASSERT_FALSE(add.empty());
    ASSERT_FALSE(div.empty());
    // ((7 - 2) * 3 / 2) negated, then 1 = 1.00005 and 2 < 1.
    run(cat({{132, 7}, {11}, sub, {132, 3}, mul, {11}, div, neg, {10}, real(1.00005f), eq, {11}, {10}, lt, {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    ASSERT_EQ(zstate->value_top, 3);
    EXPECT_EQ(zstate->value_stack[1], -7.5f);
    EXPECT_EQ(zstate->value_stack[2], 1.0f);
    EXPECT_EQ(zstate->value_stack[3], 0.0f);
    EXPECT_EQ(zstate->fetch_kind, 1);

    const struct {
        const char* what;
        Bytes code;
        int32_t stop;   // position of the failing instruction
        const char* msg;
        int values;     // values left
    } cases[] = {
        {"divide by zero", cat({{10}, {9}, div, {1}}), 1026, "UIDIVZ", 1},
        {"one value for ADD", cat({{10}, add, {1}}), 1025, "CICODE", 1},
        {"no value to negate", cat({neg, {1}}), 1024, "CICODE", 0},
    };
    for (const auto& c : cases) {
        msgcode_clear();
        zstate->value_top = 0;
        int32_t end = run(c.code);
        EXPECT_EQ(mcode(), c.msg) << c.what;
        EXPECT_EQ(end, c.stop) << c.what;
        EXPECT_EQ(zstate->value_top, c.values) << c.what;
    }

    msgcode_clear();
    zstate->value_top = VALUE_STACK_MAX;
    run(cat({{10}, {1}}));
    EXPECT_FALSE(msgcode_ok());
    EXPECT_EQ(zstate->value_top, VALUE_STACK_MAX);
    msgcode_clear();
    zstate->value_top = 0;
}

// In-place runs step over the end of a page onto the next and stop at an
// instruction that would run past its page.
TEST_F(ExecutorTest, InPlaceRunsCrossPagesAndStopAtAStraddlingInstruction)
{
    const Bytes add = builtin_op(310), mul = builtin_op(312);
    ASSERT_EQ(add.size(), 1u);
    ASSERT_EQ(mul.size(), 1u);
    auto place = [](int page, int offset, const Bytes& code) {
        std::memcpy(zstate->icode_pages[static_cast<size_t>(page)].bytes.data() + offset, code.data(), code.size());
    };
    // (4 + 1) on the last five bytes of page 52, then 2, * on page 53.
    place(52, 1019, cat({{132, 4}, {10}, add, {11}}));
    place(53, 0, cat({mul, {1}}));
    int32_t pos = 2043;
    icode_execute(0, 0, &pos, 52);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(pos, 2050);
    ASSERT_EQ(zstate->value_top, 1);
    EXPECT_EQ(zstate->value_stack[1], 10.0f);

    // A real pushed from the page's last three bytes would run past it.
    zstate->value_top = 0;
    place(52, 1019, cat({{10}, {11}}));
    place(52, 1021, {160, 0, 0});
    pos = 2043;
    icode_execute(0, 0, &pos, 52);
    EXPECT_EQ(mcode(), "CICODE");
    EXPECT_EQ(pos, 2045);
    EXPECT_EQ(zstate->value_top, 2);
    msgcode_clear();
    zstate->value_top = 0;
}

// One row per operation (or group) of the operation map.
struct OpRow {
    const char* what;
    Bytes code;
    const char* msg;         // expected message code
    float top;               // expected top value (-999: none)
    const char* text;        // expected top text, or null
};

TEST_F(ExecutorTest, OperationMap)
{
    int kw_op = 61;
    int kw_tok = 500;
    // Keys of X, S$ and Y (no "&": negative).
    const int32_t key_x = -(24 * 37 * 37 * 37 * 37 * 39);
    const int32_t key_s = -(19 * 37 * 37 * 37 * 37 * 39 + 37);
    const int32_t key_y = -(25 * 37 * 37 * 37 * 37 * 39);
    auto name_op = [](int op, int32_t key) {
        Bytes b{static_cast<uint8_t>(op), 4};
        Bytes k = i32(key);
        b.insert(b.end(), k.begin(), k.end());
        return b;
    };
    const OpRow rows[] = {
        {"0 nothing, 1 end", {0, 0, 1, 132, 5}, "      ", -999, nullptr},
        {"9 zero", {9, 1}, "      ", 0.0f, nullptr},
        {"10 one", {10, 1}, "      ", 1.0f, nullptr},
        {"11 two", {11, 1}, "      ", 2.0f, nullptr},
        {"12 big", {12, 1}, "      ", 1e11f, nullptr},
        {"13 copy", {11, 13, 1}, "      ", 2.0f, nullptr},
        {"14 empty text", {14, 1}, "      ", -999, ""},
        {"16..52 builtin ADD", {132, 2, 132, 3, 29, 1}, "      ", 5.0f, nullptr},
        {"16..52 builtin USUB", {132, 2, 33, 1}, "      ", -2.0f, nullptr},
        {"130 system number DEFAULT", {130, 55, 1}, "      ", 1e21f, nullptr},
        {"131 system text SYStem", {131, 7, 1}, "      ", -999, "MS"},
        {"132 byte", {132, 200, 1}, "      ", 200.0f, nullptr},
        {"143 hundredths", cat({op3(143, -250), {1}}), "      ", -2.5f, nullptr},
        {"144 word", cat({op3(144, 300), {1}}), "      ", 300.0f, nullptr},
        {"150 jump", cat({op5(150, 7), {132, 9}, {1}}), "      ", -999, nullptr},
        {"151 jump on zero", cat({{9}, op5(151, 7), {132, 9}, {1}}), "      ", -999, nullptr},
        {"151 no jump", cat({{10}, op5(151, 7), {132, 9}, {1}}), "      ", 9.0f, nullptr},
        {"160 real", cat({real(-1.25f), {1}}), "      ", -1.25f, nullptr},
        {"168 append text", cat({text(169, "ab"), text(168, "cd"), {1}}), "      ", -999, "abcd"},
        {"169 text", cat({text(169, "xyz"), {1}}), "      ", -999, "xyz"},
        {"170 text", cat({text(170, "q"), {1}}), "      ", -999, "q"},
        {"157 set by word", cat({{132, 4}, op5(157, key_x), op5(155, key_x), {1}}), "      ", 4.0f, nullptr},
        {"158 set text by word", cat({text(169, "t"), op5(158, key_s), op5(156, key_s), {1}}), "      ", -999, "t"},
        {"159 append name", cat({op5(159, key_x), {1}}), "      ", -999, nullptr},
        {"177 define and set", cat({{132, 8}, name_op(177, key_y), name_op(175, key_y), {1}}), "      ", 8.0f, nullptr},
        {"176 set existing", cat({{132, 9}, name_op(176, key_y), name_op(175, key_y), {1}}), "      ", 9.0f, nullptr},
        {"3 empty text expression", {14, 3, 1}, "      ", -999, nullptr},
        {"4 empty condition", {14, 4, 1}, "      ", -999, nullptr},
        {"5 empty command text", {14, 5, 1}, "      ", -999, nullptr},
        {"LOGGEOM token without a text", cat({token(command_tokens[164]), {1}}), "      ", -999, nullptr},
        {"LPVAREXE in memory", cat({token(command_tokens[176]), {1}}), "UIDINV", -999, nullptr},
        {"259.. builtin token ABSolute", cat({{132, 3, 33}, token(400), {1}}), "      ", 3.0f, nullptr},
        {"keyword token", cat({token(kw_tok), {1}}), "      ", -999, nullptr},
        {"keyword op", {static_cast<uint8_t>(kw_op), 1}, "      ", -999, nullptr},
    };
    ASSERT_EQ(var_define(doc_, "X"), 1);  // the word operations set existing variables
    ASSERT_EQ(var_define(doc_, "S$"), 1);
    for (const OpRow& r : rows) {
        msgcode_clear();
        zstate->value_top = 0;
        zstate->text_top = 0;
        zstate->value_mark = 0;
        zstate->text_mark = 0;
        run(r.code);
        EXPECT_EQ(mcode(), r.msg) << r.what;
        if (r.top != -999)
            EXPECT_EQ(top(), r.top) << r.what;
        else if (r.text == nullptr && msgcode_ok()) {
            EXPECT_EQ(zstate->value_top, 0) << r.what;
        }
        if (r.text != nullptr) {
            EXPECT_EQ(top_text(), r.text) << r.what;
        }
    }
    EXPECT_TRUE(zstate->zoptset.test(static_cast<size_t>(keyword_of_token(kw_op))));
    EXPECT_TRUE(zstate->zoptset.test(static_cast<size_t>(keyword_of_token(kw_tok))));
}

TEST_F(ExecutorTest, CommandOperationsRecordPositionalArguments)
{
    run(cat({{132, 5}, token(101), {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(zstate->command, command_of_token(101));
    EXPECT_TRUE(zstate->zoptset.test(290));
    EXPECT_EQ(zstate->zoptarg[290].value_count, 1);
}

TEST_F(ExecutorTest, DefineTokenRunsTheEndOfDefinitionTest)
{
    zstate->frontend.pending_params = 1;
    run(cat({token(command_tokens[68]), {1}}));
    EXPECT_EQ(mcode(), "UIPUND");
    EXPECT_EQ(zstate->command, 68);  // kept for the report
    zstate->frontend.pending_params = 0;
}

TEST_F(ExecutorTest, TextVariableOperations)
{
    // 7 on the stack, then the name: 58 defines and sets X.
    run(cat({{132, 7}, text(169, "X"), {58}, {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    float v = 0;
    EXPECT_EQ(var_get_real(doc_, "X", &v), 1);
    EXPECT_EQ(v, 7.0f);
    run(cat({text(169, "X"), {56}, {1}}));
    EXPECT_EQ(top(), 7.0f);
    run(cat({{132, 8}, text(169, "X"), {57}, {1}}));
    var_get_real(doc_, "X", &v);
    EXPECT_EQ(v, 8.0f);
    zstate->stmt_name_count = 0;
    run(cat({text(169, "Y"), {59}, {1}}));
    EXPECT_EQ(zstate->stmt_name_count, 1);
}

// The one-key variable operations read and set a defined real in its cell
// inside the executor's loop; every other case (a text, more than one part,
// an undefined name, a full stack) takes the operations' own path and must
// give what it always gave.
TEST_F(ExecutorTest, VariableOperationsByKey)
{
    auto name_op = [](int op, int count_byte, std::initializer_list<int32_t> keys) {
        Bytes b{static_cast<uint8_t>(op), static_cast<uint8_t>(count_byte)};
        for (int32_t k : keys) {
            Bytes v = i32(k);
            b.insert(b.end(), v.begin(), v.end());
        }
        return b;
    };
    var_set_real(doc_, "X", 2.5f);
    var_set_real(doc_, "Y", 0.0f);
    var_set_string(doc_, "S$", "abc");
    const int32_t x = key("X");
    const int32_t y = key("Y");
    float v = 0;

    // Y = X * 2 by the word forms, then by the name forms Y = Y + X.
    run(cat({op5(155, x), {11}, {31}, op5(157, y), {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    var_get_real(doc_, "Y", &v);
    EXPECT_EQ(v, 5.0f);
    EXPECT_EQ(zstate->value_top, 0);
    run(cat({name_op(175, 4, {y}), name_op(175, 4, {x}), {29}, name_op(177, 4, {y}), {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    var_get_real(doc_, "Y", &v);
    EXPECT_EQ(v, 7.5f);
    // A set with nothing on the stack stores 0.
    run(cat({op5(157, y), {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    var_get_real(doc_, "Y", &v);
    EXPECT_EQ(v, 0.0f);
    // A text by key goes to the text stack.
    zstate->text_top = 0;
    run(cat({op5(156, key("S$")), {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(top_text(), "abc");
    EXPECT_EQ(zstate->value_top, 0);

    struct Row {
        const char* what;
        Bytes code;
        const char* code_after;
    };
    const Row rows[] = {
        {"an undefined name read", cat({op5(155, key("NOPE")), {1}}), "UIVUND"},
        {"an undefined name set", cat({{132, 3}, op5(157, key("NOPE")), {1}}), "UIVUND"},
        {"a leading dot without a record", cat({name_op(175, 4 + 128, {x}), {1}}), nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        msgcode_clear();
        zstate->value_top = 0;
        run(r.code);
        if (r.code_after != nullptr)
            EXPECT_EQ(mcode(), r.code_after);
        else
            EXPECT_FALSE(msgcode_ok());
    }
    msgcode_clear();

    // A read onto a full stack is refused as any push is.
    zstate->value_top = VALUE_STACK_MAX;
    run(cat({op5(155, x), {1}}));
    EXPECT_EQ(mcode(), "UILSPA");
    EXPECT_EQ(zstate->value_top, VALUE_STACK_MAX);
    msgcode_clear();
    zstate->value_top = 0;

    // While a document is named for variable access, a read is not of the
    // current document's X.
    std::strcpy(zstate->named_document.data(), "absent.kvd");
    run(cat({op5(155, x), {1}}));
    EXPECT_FALSE(msgcode_ok());
    zstate->named_document[0] = '\0';
    msgcode_clear();
    zstate->value_top = 0;
}

// The name forms of one part are counted instructions: the in-place steps
// read their length from the count byte, run them across a page's end onto
// the next page, and leave one whose count byte or key lies past the page to
// the general step, which refuses it. A name-form read onto a full stack or
// while a document is named is the general step's too; a set is not.
TEST_F(ExecutorTest, NameFormsAtAPageEndAndTheirRefusals)
{
    zvarname n{};
    std::memcpy(zstate->cmdtext.data() + 1, "X", 1);
    varname_parse(1, 1, &n);
    const Bytes x = i32(n.keys[0]);
    var_set_real(doc_, "X", 4.0f);
    auto place = [](int page, int offset, const Bytes& code) {
        std::memcpy(zstate->icode_pages[static_cast<size_t>(page)].bytes.data() + offset, code.data(), code.size());
    };
    auto name_op = [&x](int op, int count) { return cat({{static_cast<uint8_t>(op), static_cast<uint8_t>(count)}, x}); };
    const struct {
        const char* what;
        int offset;         // of the first instruction on page 52
        Bytes tail;         // to the page's end
        Bytes next;         // the start of page 53
        int32_t end;        // position after the run
        const char* msg;
        float x;            // X after the run
    } cases[] = {
        // X = X * 2: the read ends the page, the set begins the next one.
        {"read ends the page", 1018, name_op(175, 4), cat({{11}, {31}, name_op(177, 4), {1}}), 2057, "      ", 8.0f},
        // A count of 5 takes one byte more than the key.
        {"count of five", 1017, cat({name_op(175, 5), {0}}), cat({{10}, {29}, name_op(176, 5), {0}, {1}}), 2058,
         "      ", 5.0f},
        {"key past the page", 1020, name_op(175, 4), {1}, 2044, "CICODE", 4.0f},
        {"count byte past the page", 1023, {175}, {4}, 2047, "CICODE", 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        var_set_real(doc_, "X", 4.0f);
        msgcode_clear();
        zstate->value_top = 0;
        place(52, c.offset, c.tail);
        place(53, 0, c.next);
        int32_t pos = 1024 + c.offset;
        icode_execute(0, 0, &pos, 52);
        EXPECT_EQ(mcode(), c.msg);
        EXPECT_EQ(pos, c.end);
        msgcode_clear();
        float v = 0;
        var_get_real(doc_, "X", &v);
        EXPECT_EQ(v, c.x);
    }
    msgcode_clear();

    // A read onto a full stack reports as any push does.
    zstate->value_top = VALUE_STACK_MAX;
    run(cat({name_op(175, 4), {1}}));
    EXPECT_EQ(mcode(), "UILSPA");
    EXPECT_EQ(zstate->value_top, VALUE_STACK_MAX);
    msgcode_clear();
    zstate->value_top = 0;

    // While a document is named, a read is not of the current document's X;
    // a set still is.
    std::strcpy(zstate->named_document.data(), "absent.kvd");
    run(cat({{132, 9}, name_op(177, 4), {1}}));
    EXPECT_TRUE(msgcode_ok()) << mcode();
    float v = 0;
    var_get_real(doc_, "X", &v);
    EXPECT_EQ(v, 9.0f);
    run(cat({name_op(175, 4), {1}}));
    EXPECT_FALSE(msgcode_ok());
    zstate->named_document[0] = '\0';
    msgcode_clear();
    zstate->value_top = 0;
}

// The in-place variable steps find the cell of the document current when
// they run, as its index stands: the same code run in two documents whose
// names lie in different slots, after a delete that moves another name into
// the freed slot, and after the name is defined again.
TEST_F(ExecutorTest, InPlaceVariableStepsFollowDocumentsAndDeletes)
{
    const int32_t x = key("X");
    const int32_t y = key("Y");
    const Bytes y_is_x_plus_1 = cat({op5(155, x), {10}, {29}, op5(157, y), {1}});
    const Bytes y_plus_1 = cat({{175, 4}, i32(y), {10}, {29}, {177, 4}, i32(y), {1}});
    auto get = [](zdoc_tag* d, const char* n) {
        float v = -1;
        EXPECT_EQ(var_get_real(d, n, &v), 1) << n;
        return v;
    };
    zdoc_tag* other = new zdoc_tag{};
    other->open = 1;
    other->in_use = 1;
    other->unit = 1.0f;
    varstore_init(&other->vars);
    var_set_real(doc_, "X", 1.0f);
    var_set_real(doc_, "Y", 0.0f);
    var_set_real(other, "Y", 0.0f);
    var_set_real(other, "X", 10.0f);

    run(y_is_x_plus_1);
    EXPECT_EQ(get(doc_, "Y"), 2.0f);
    current_doc_set(other);
    run(y_is_x_plus_1);
    EXPECT_EQ(get(other, "Y"), 11.0f);
    EXPECT_EQ(get(doc_, "Y"), 2.0f);
    current_doc_set(doc_);
    var_set_real(doc_, "X", 5.0f);
    run(y_is_x_plus_1);
    EXPECT_EQ(get(doc_, "Y"), 6.0f);
    EXPECT_EQ(get(other, "Y"), 11.0f);

    // Deleting X moves Y into X's slot.
    ASSERT_EQ(var_delete(doc_, "X"), 1);
    run(y_plus_1);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(get(doc_, "Y"), 7.0f);
    var_set_real(doc_, "X", 20.0f);
    run(y_is_x_plus_1);
    run(y_plus_1);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(get(doc_, "Y"), 22.0f);
    EXPECT_EQ(get(doc_, "X"), 20.0f);
    EXPECT_EQ(zstate->value_top, 0);

    varstore_release(&other->vars);
    delete other;
}

TEST_F(ExecutorTest, VariableCopyWithinTheDocument)
{
    var_set_real(doc_, "A", 4.5f);
    var_set_string(doc_, "S$", "txt");
    zstate->stmt_names[1] = zvarname{};
    auto parse = [](const char* t) {
        zvarname n{};
        int len = static_cast<int>(std::strlen(t));
        std::memcpy(zstate->cmdtext.data() + 1, t, static_cast<size_t>(len));
        varname_parse(1, len, &n);
        return n;
    };
    zstate->stmt_names[1] = parse("A");
    zstate->stmt_names[2] = parse("B");
    zstate->stmt_name_count = 2;
    run({8, 1});  // DSET form: defines B
    ASSERT_TRUE(msgcode_ok()) << mcode();
    float v = 0;
    EXPECT_EQ(var_get_real(doc_, "B", &v), 1);
    EXPECT_EQ(v, 4.5f);
    EXPECT_EQ(zstate->stmt_name_count, 0);
    zstate->stmt_names[1] = parse("S$");
    zstate->stmt_names[2] = parse("T$");
    zstate->stmt_name_count = 2;
    run({7, 1});  // SET form: T$ must exist
    EXPECT_EQ(mcode(), "UIVUND");
    msgcode_clear();
    zstate->stmt_names[1] = parse("S$");
    zstate->stmt_names[2] = parse("B");
    zstate->stmt_name_count = 2;
    run({7, 1});
    EXPECT_EQ(mcode(), "UIVTYP");
}

TEST_F(ExecutorTest, LocalAndMappedSlots)
{
    // 136/138: texts in local slots.
    run(cat({text(169, "hi"), op3(138, 3), op3(136, 3), {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(top_text(), "hi");
    var_slot_value_release(doc_, 64 + 3, VARKIND_STRING);  // a level pop's work
    // 139..142 map through the level's slot table.
    zslot_chunk chunk{};
    chunk.slots[0] = 4600;
    zstate->levels[0].slot_pages[0] = &chunk;
    zstate->levels[0].slot_table_count = 1;
    zstate->text_top = 0;
    run(cat({{132, 6}, op3(141, 1), op3(139, 1), {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(var_slot_get(doc_, 4600).real, 6.0f);
    EXPECT_EQ(top(), 6.0f);
    run(cat({op3(139, 2), {1}}));  // entry 2 is not mapped
    EXPECT_EQ(mcode(), "UIVUND");
    zstate->levels[0].slot_pages[0] = nullptr;
    zstate->levels[0].slot_table_count = 0;
}

TEST_F(ExecutorTest, StructuresTrapsAndNamedDocument)
{
    // 152 opens a TRY over the next 10 bytes; 161 adds a trap code; 153 jumps
    // out of the range and closes it.
    Bytes aer{161};
    aer.insert(aer.end(), {'U', 'I', 'D', 'V', 'A', 'L'});
    run(cat({op5(152, 20), aer, {1}}));
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(zstate->act_depth, 1);
    EXPECT_EQ(zstate->act_stack[1].code_start, 1024);
    EXPECT_EQ(zstate->aer_depth, 1);
    EXPECT_EQ(std::string(zstate->aer_codes[1].data(), 6), "UIDVAL");
    zstate->act_depth = 0;
    zstate->act_stack[1] = act_record{};
    zstate->act_stack[1].code_start = 1024;
    zstate->act_stack[1].code_end = 1030;
    zstate->act_depth = 1;
    run(cat({op5(153, 50)}));  // lands beyond the structure: end of the page's zeros
    EXPECT_EQ(zstate->act_depth, 0);
    msgcode_clear();
    run(cat({text(172, "other.kvd"), {1}}));
    EXPECT_STREQ(zstate->named_document.data(), "other.kvd");
    run(cat({token(256), {1}}));
    EXPECT_EQ(zstate->named_document[0], '\0');
}

TEST_F(ExecutorTest, CompiledGotoInMemoryCodeFindsNoLabel)
{
    run(cat({{132, 4}, token(257), {1}}));
    EXPECT_EQ(mcode(), "ULBMIS");
}

// A stored routine in a block file: header, part table, code in block 2 and
// a label table in block 3.
class StoredRoutineTest : public ExecutorTest {
protected:
    int open_routine(const Bytes& code, const std::vector<std::pair<int, int32_t>>& labels,
                     const char* name = "routine.kvd")
    {
        std::vector<uint8_t> b1 = header(1100), b2(1024, 0), b3(1024, 0);
        part(b1, 14, 1, 2048, 0);
        part(b1, 24, 2, 3072, 3072 + 6 * static_cast<int32_t>(labels.size() > 0 ? labels.size() - 1 : 0));
        std::memcpy(b2.data(), code.data(), code.size());
        int off = 0;
        for (auto [label, pos] : labels) {
            b3[static_cast<size_t>(off)] = static_cast<uint8_t>(label >> 8);
            b3[static_cast<size_t>(off) + 1] = static_cast<uint8_t>(label);
            Bytes p = i32(pos);
            std::memcpy(b3.data() + off + 2, p.data(), 4);
            off += 6;
        }
        std::string p = path(name);
        write_file(p, {b1, b2, b3});
        int file = 0;
        filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEREAD, &file);
        EXPECT_NE(file, 0);
        zstate->levels[0].file_code = static_cast<uint8_t>(file);
        zstate->levels[0].routine = 1038;
        return file;
    }
};

TEST_F(StoredRoutineTest, RunsFromTheRoutineStartThroughTheCache)
{
    int file = open_routine(cat({real(2.5f), op3(137, 1), {132, 5}, token(101), {132, 6}, {1}}), {});
    int32_t pos = 0;
    icode_execute(static_cast<uint8_t>(file), 1038, &pos, 0);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(zstate->command, command_of_token(101));
    EXPECT_EQ(pos, 2048 + 5 + 3 + 2 + 1);
    EXPECT_EQ(var_slot_get(doc_, 65).real, 2.5f);
    icode_execute(static_cast<uint8_t>(file), 1038, &pos, 0);  // on to the end
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(top(), 6.0f);
    filecode_release(file);
}

TEST_F(StoredRoutineTest, FailingInstructionNamesItsCommand)
{
    int file = open_routine(cat({{15}, {132, 1}, token(101), {1}}), {});
    int32_t pos = 0;
    zstate->command = 7;
    icode_execute(static_cast<uint8_t>(file), 1038, &pos, 0);
    EXPECT_EQ(mcode(), "CICODE");
    EXPECT_EQ(pos, 2048);
    EXPECT_EQ(zstate->command, command_of_token(101));
    // A set before the next command ends the search with no command.
    msgcode_clear();
    filecode_release(file);
    file = open_routine(cat({{15}, op3(137, 1), token(101), {1}}), {}, "second.kvd");
    pos = 0;
    icode_execute(static_cast<uint8_t>(file), 1038, &pos, 0);
    EXPECT_EQ(mcode(), "CICODE");
    EXPECT_EQ(zstate->command, CMD_NONE);
    msgcode_clear();
    filecode_release(file);
}

TEST_F(StoredRoutineTest, CompiledGotoJumpsToTheLabel)
{
    // GOTo 20 jumps over a push of 1 to the push of 2.
    Bytes code = cat({{132, 20}, token(257), {132, 1}, {132, 2}, {1}});
    int32_t label20 = 2048 + 2 + 2 + 2;
    int file = open_routine(code, {{10, 2048}, {20, label20}});
    int32_t where = -1;
    label_position(20, static_cast<uint8_t>(file), 1038, &where);
    EXPECT_EQ(where, label20);
    label_position(30, static_cast<uint8_t>(file), 1038, &where);
    EXPECT_EQ(where, 0);
    EXPECT_TRUE(msgcode_ok());
    int32_t pos = 0;
    icode_execute(static_cast<uint8_t>(file), 1038, &pos, 0);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(zstate->value_top, 1);
    EXPECT_EQ(top(), 2.0f);
    filecode_release(file);
}

// DEFine defines its names and the routine runs on to the next command: the
// declaration is never left for the dispatcher.
TEST_F(StoredRoutineTest, DefineRunsOnToTheNextCommand)
{
    int file = open_routine(cat({text(169, "QV"), {59}, text(169, "QW$"), {59}, token(command_tokens[68]),
                                 {132, 5}, token(101), {1}}),
                            {});
    int32_t pos = 0;
    icode_execute(static_cast<uint8_t>(file), 1038, &pos, 0);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(zstate->command, command_of_token(101));
    EXPECT_EQ(zstate->stmt_name_count, 0);
    EXPECT_EQ(zstate->zoptarg[290].value_count, 1);
    float v = -1;
    EXPECT_EQ(var_get_real(doc_, "QV", &v), 1);
    EXPECT_EQ(v, 0.0f);
    char t[16] = "?";
    EXPECT_EQ(var_get_string(doc_, "QW$", t), 1);
    filecode_release(file);
}

TEST_F(StoredRoutineTest, InstructionRunningPastItsBlockIsRefused)
{
    std::vector<uint8_t> code(1024, 0);
    code[1022] = 160;  // a 5-byte real in the last two bytes
    int file = open_routine(code, {});
    int32_t pos = 2048 + 1022;
    icode_execute(static_cast<uint8_t>(file), 1038, &pos, 0);
    EXPECT_EQ(mcode(), "CICODE");
    filecode_release(file);
}

}  // namespace

namespace {

class CompileRunTest : public ExecutorTest {
protected:
    uint8_t compile_run(const char* text, int32_t kind)
    {
        int n = static_cast<int>(std::strlen(text));
        std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(n));
        zstate->cmdlen = static_cast<int16_t>(n);
        uint8_t done = 9;
        command_compile_run(kind, 1, &done);
        return done;
    }
};

TEST_F(CompileRunTest, ExpressionRunsToItsEndAndTheWriterIsRestored)
{
    icode_buf_reset();
    const zicodewriter before = zstate->writer;
    uint8_t done = compile_run("2+3*4", STMT_REAL_EXPR);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(zstate->fetch_kind, 0);
    EXPECT_EQ(top(), 14.0f);
    EXPECT_EQ(zstate->writer.pos, before.pos);
    EXPECT_EQ(zstate->writer.page, before.page);
}

TEST_F(CompileRunTest, AssignmentNeedsNoCommand)
{
    icode_buf_reset();
    uint8_t done = compile_run("SET X=2.5", STMT_COMMAND);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(zstate->fetch_kind, 0);
    float v = 0;
    EXPECT_EQ(var_get_real(doc_, "X", &v), 1);
    EXPECT_EQ(v, 2.5f);
}

TEST_F(CompileRunTest, CommandLineLeavesTheCommandToDispatch)
{
    icode_buf_reset();
    uint8_t done = compile_run("ZOOm", STMT_COMMAND);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(zstate->command, command_find("ZOOM      "));
}

TEST_F(CompileRunTest, DeclarationCompletesWithoutACommand)
{
    icode_buf_reset();
    zstate->command = 0;
    uint8_t done = compile_run("DEFine QA QB$", STMT_COMMAND);
    ASSERT_TRUE(msgcode_ok()) << mcode();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(zstate->command, CMD_NONE);
    float v = -1;
    EXPECT_EQ(var_get_real(doc_, "QA", &v), 1);
    char t[16] = "?";
    EXPECT_EQ(var_get_string(doc_, "QB$", t), 1);
}

// A compiled statement runs through the in-place steps as far as they go
// and the executor takes it on from there: every statement leaves what the
// executor alone leaves running the same code, whether it runs in place to
// its end, stops at a refused division, reads an undefined name, sets a text
// or leaves a command.
TEST_F(CompileRunTest, InPlaceRunLeavesWhatTheExecutorLeaves)
{
    struct Outcome {
        std::string code;
        uint8_t done = 0;
        int16_t fetch_kind = 0;
        std::vector<float> values;
        float x = 0, y = 0;
        std::string s;
        bool operator==(const Outcome& o) const
        {
            return code == o.code && done == o.done && fetch_kind == o.fetch_kind && values == o.values && x == o.x &&
                   y == o.y && s == o.s;
        }
    };
    auto prepare = [this] {
        msgcode_clear();
        zstate->value_top = 0;
        zstate->text_top = 0;
        zstate->fetch_kind = 0;
        var_delete(doc_, "Y");
        var_set_real(doc_, "X", 2.5f);
        var_set_real(doc_, "I", 3.0f);
        var_set_string(doc_, "S$", "abc");
    };
    auto outcome = [this](uint8_t done) {
        Outcome o;
        o.code = mcode();
        o.done = done;
        o.fetch_kind = zstate->fetch_kind;
        for (int i = 1; i <= zstate->value_top; ++i)
            o.values.push_back(zstate->value_stack[static_cast<size_t>(i)]);
        var_get_real(doc_, "X", &o.x);
        if (var_get_real(doc_, "Y", &o.y) == 0)
            o.y = -99.0f;
        char t[4097] = {0};
        var_get_string(doc_, "S$", t);
        o.s = t;
        msgcode_clear();
        return o;
    };
    const struct {
        const char* text;
        int32_t kind;
        const char* msg;
    } cases[] = {
        {"SET X=X+I*2", STMT_COMMAND, "      "},
        {"X>2", STMT_CONDITION, "      "},
        {"I*2-X/2", STMT_REAL_EXPR, "      "},
        {"SET X=1/(X-X)", STMT_COMMAND, "UIDIVZ"},
        {"SET X=NOPE+1", STMT_COMMAND, "UIVUND"},
        {"SET Y=X*2", STMT_COMMAND, "      "},
        {"SET S$='xy'", STMT_COMMAND, "      "},
        {"ZOOm", STMT_COMMAND, "      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        icode_buf_reset();
        prepare();
        const zicodewriter start = zstate->writer;
        Outcome whole = outcome(compile_run(c.text, c.kind));
        EXPECT_EQ(whole.code, c.msg);
        // The same code again, by the executor alone from its first byte.
        prepare();
        int32_t pos = start.pos;
        icode_execute(0, 0, &pos, start.page);
        uint8_t done = 0;
        if (msgcode_ok()) {
            done = zstate->fetch_kind == 1 ? 0 : 1;
            if (done == 0)
                zstate->fetch_kind = 0;
        }
        Outcome alone = outcome(done);
        EXPECT_TRUE(whole == alone) << whole.code << " " << alone.code << " " << int(whole.fetch_kind) << " "
                                    << int(alone.fetch_kind) << " " << whole.x << " " << alone.x;
    }
}

// A kept statement's decoded steps run exactly what the executor runs from
// the same bytes, or refuse before they change anything: a division, an
// undefined name or a text, a read while a document is named, a stack too
// full or too short for the code, and cells that moved or belong to
// another document since the steps last ran.
TEST_F(CompileRunTest, DecodedStepsRunWhatTheExecutorRuns)
{
    // The whole value stack is compared: the slots past the top that the
    // steps wrote on the way too.
    struct Outcome {
        int16_t fetch_kind = 0;
        int16_t top = 0;
        std::vector<float> values;
        float x = 0, y = 0;
        bool operator==(const Outcome& o) const
        {
            return fetch_kind == o.fetch_kind && top == o.top && values == o.values && x == o.x && y == o.y;
        }
    };
    auto prepare = [](zdoc_tag* doc, int top) {
        msgcode_clear();
        zstate->value_top = static_cast<int16_t>(top);
        for (int i = 1; i <= VALUE_STACK_MAX; ++i)
            zstate->value_stack[static_cast<size_t>(i)] = static_cast<float>(i);
        zstate->text_top = 0;
        zstate->fetch_kind = 0;
        var_delete(doc, "Y");
        var_set_real(doc, "X", 2.5f);
        var_set_real(doc, "I", 3.0f);
    };
    auto outcome = [](zdoc_tag* doc) {
        Outcome o;
        o.fetch_kind = zstate->fetch_kind;
        o.top = zstate->value_top;
        o.values.assign(zstate->value_stack.begin() + 1, zstate->value_stack.end());
        var_get_real(doc, "X", &o.x);
        if (var_get_real(doc, "Y", &o.y) == 0)
            o.y = -99.0f;
        return o;
    };
    // The statement's code as the compile leaves it in the pages; the
    // decoded steps of its first bytes that end in the end operation.
    auto decode = [this](const char* text, int32_t kind, zfastcode* fast) {
        icode_buf_reset();
        const zicodewriter start = zstate->writer;
        compile_run(text, kind);
        msgcode_clear();
        const uint8_t* bytes = zstate->icode_pages[ICODE_MEM_FIRST_PAGE - 1].bytes.data() + start.pos;
        for (size_t n = 1; n <= 64; ++n)
            if (fast_code_make(bytes, n, start.pos, fast))
                return start;
        return zicodewriter{};
    };
    auto executor_run = [](const zicodewriter& start) {
        int32_t pos = start.pos;
        icode_execute(0, 0, &pos, start.page);
        if (msgcode_ok() && zstate->fetch_kind == 1)
            zstate->fetch_kind = 0;
    };
    const struct {
        const char* text;
        int32_t kind;
        bool decoded;
    } cases[] = {
        {"SET X=X+I*2", STMT_COMMAND, true},
        {"SET X=-X+1.25*I-300000", STMT_COMMAND, true},
        {"X>2", STMT_CONDITION, true},
        {"X<I", STMT_CONDITION, true},
        {"X<=2.5", STMT_CONDITION, true},
        {"X>=I", STMT_CONDITION, true},
        {"X<>I", STMT_CONDITION, true},
        {"X=2.5", STMT_CONDITION, true},
        {"I*2-X", STMT_REAL_EXPR, true},
        {"SET X=X/2", STMT_COMMAND, false},
        {"SET Y=X*2", STMT_COMMAND, true},
        {"SET X=NOPE+1", STMT_COMMAND, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        zfastcode fast;
        const zicodewriter start = decode(c.text, c.kind, &fast);
        ASSERT_EQ(start.pos != 0, c.decoded);
        if (!c.decoded)
            continue;
        for (int top : {0, 1, VALUE_STACK_MAX - 1}) {
            SCOPED_TRACE(top);
            prepare(doc_, top);
            const Outcome before = outcome(doc_);
            bool ran = fast_code_run(fast);
            if (ran)
                zstate->fetch_kind = 0;
            const Outcome decoded = outcome(doc_);
            if (!ran) {
                // Refused: nothing changed, and the bytes run as before.
                EXPECT_TRUE(decoded == before);
                executor_run(start);
                msgcode_clear();
                continue;
            }
            prepare(doc_, top);
            executor_run(start);
            EXPECT_TRUE(msgcode_ok()) << mcode();
            EXPECT_TRUE(decoded == outcome(doc_)) << decoded.x << " " << outcome(doc_).x;
        }
    }
    // Refusals that leave everything as it was.
    zfastcode add;
    decode("SET X=X+I*2", STMT_COMMAND, &add);
    prepare(doc_, 0);
    std::memcpy(zstate->named_document.data(), "OTHER", 6);
    EXPECT_FALSE(fast_code_run(add));
    zstate->named_document[0] = '\0';
    zfastcode undefined;
    decode("SET Y=X*2", STMT_COMMAND, &undefined);
    prepare(doc_, 0);
    EXPECT_FALSE(fast_code_run(undefined));
    const Outcome refused = outcome(doc_);
    EXPECT_EQ(refused.top, 0);
    EXPECT_EQ(refused.x, 2.5f);
    EXPECT_EQ(refused.y, -99.0f);

    // Cells found once follow the variables: a variable deleted and set
    // again, and another current document.
    prepare(doc_, 0);
    ASSERT_TRUE(fast_code_run(add));
    EXPECT_EQ(outcome(doc_).x, 8.5f);
    var_delete(doc_, "X");
    var_set_real(doc_, "Z", 7.0f);
    var_set_real(doc_, "X", 1.0f);
    ASSERT_TRUE(fast_code_run(add));
    EXPECT_EQ(outcome(doc_).x, 7.0f);
    zdoc_tag other{};
    other.open = 1;
    other.in_use = 1;
    other.unit = 1.0f;
    varstore_init(&other.vars);
    var_set_real(&other, "I", 10.0f);
    var_set_real(&other, "X", 1.0f);
    current_doc_set(&other);
    ASSERT_TRUE(fast_code_run(add));
    current_doc_set(doc_);
    float x = 0;
    var_get_real(&other, "X", &x);
    EXPECT_EQ(x, 21.0f);
    EXPECT_EQ(outcome(doc_).x, 7.0f);
    varstore_release(&other.vars);
}

TEST_F(CompileRunTest, PendingLoopVariablesRunNothing)
{
    icode_buf_reset();
    zstate->frontend.lpvar_pending = 1;
    compile_run("2", STMT_REAL_EXPR);
    EXPECT_EQ(mcode(), "UIDINV");
    EXPECT_EQ(zstate->value_top, 0);
    zstate->frontend.lpvar_pending = 0;
}

}  // namespace

namespace {

TEST_F(CompileRunTest, ExpressionEntriesOfTheApi)
{
    icode_buf_reset();
    float v = 0;
    EXPECT_EQ(expr_eval_real_doc(doc_, nullptr, "2*3+1", &v), 1);
    EXPECT_EQ(v, 7.0f);
    EXPECT_EQ(current_doc_get(), doc_);
    EXPECT_EQ(expr_eval_real_doc(doc_, nullptr, "2+", &v), 0);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(current_doc_get(), nullptr);
    EXPECT_EQ(std::string(zstate->source_line.data() + 1, 2), "2+");
    char out[4097] = "x";
    EXPECT_EQ(expr_eval_text_doc(doc_, nullptr, "", out), 1);
    EXPECT_STREQ(out, "");
    current_doc_set(doc_);
}

}  // namespace
