// Tests of the executor's operations on the stacks, variable slots, jumps and
// structure records, driven with hand-made instructions in an in-memory page.

#include "kernel/runtime/level_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/runtime/block_cache.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/runtime/level.h"
#include "kernel/core/varname.h"

namespace {

// Calls the executor's operations directly, without the fetch loop that would normally decode
// them. A test writes the instruction bytes into an in-memory page, prepares the value or text
// stack, calls the operation's function and reads the outcome from zstate, from position_ or from
// the message code. The message code stays set until it is cleared, so a test that expects a
// refusal clears it before checking for success again. Stack tops are indexes that start from 0
// for an empty stack, with the first entry at 1.
constexpr int PAGE = 52;
constexpr int32_t CMD_IF_NUMBER = 139;
constexpr int32_t CMD_TRY_NUMBER = 354;

class LevelOpsTest : public VarDocTest {
protected:
    void SetUp() override
    {
        VarDocTest::SetUp();
        // Entry 0 is a sentinel below the real structures, so the first one opened lies at index 1
        // with a depth of 1.
        act_sentinel_init(&zstate->act_stack[0]);
        current_doc_set(doc());
        ctx_ = zexeccontext{};
        ctx_.page = PAGE;
        // The context holds only a pointer, so a test moves the code position by assigning
        // position_ and sees a jump's result there.
        ctx_.position = &position_;
    }
    void TearDown() override
    {
        // The document stops being the current one before the base fixture's tear-down runs.
        current_doc_set(nullptr);
        VarDocTest::TearDown();
    }
    // Writes an operation with its operand bytes at page position 1.
    void instruction(int op, const std::string& operand)
    {
        // Page positions count from 1: the operation byte at position 1 is p[0], and the operand
        // at position 2 is p[1], hence operand = 2. Bytes of a longer earlier instruction stay
        // behind the new operand.
        uint8_t* p = icode_page(PAGE);
        p[0] = static_cast<uint8_t>(op);
        std::memcpy(p + 1, operand.data(), operand.size());
        // The operations take their number from here, not from the page, so both must be set.
        zstate->fetch_kind = static_cast<int16_t>(op);
        ctx_.operand = 2;
    }
    static std::string counted(const std::string& text)
    {
        // The count is a single byte, so a text may have at most 255 characters; 256 would wrap to
        // a count of 0.
        return std::string(1, static_cast<char>(text.size())) + text;
    }
    static std::string be32(int32_t v)
    {
        // Shifting the unsigned form gives the two's complement bytes of a negative number: -300
        // becomes FF FF FE D4.
        uint32_t u = static_cast<uint32_t>(v);
        return std::string{static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                           static_cast<char>(u)};
    }
    std::string top_text()
    {
        int len = 0;
        const char* t = textstack_get(zstate->text_top, &len);
        return std::string(t, static_cast<size_t>(len));
    }
    bool code(const char* c) { return msgcode_is(c); }

    zexeccontext ctx_{};
    int32_t position_ = 0;
};

TEST_F(LevelOpsTest, TextsArePushedAndAppendedWithinTheArea)
{
    // 169 opens a new text and 168 extends the top one, so "AB" and "CD" leave one entry while "E"
    // makes a second.
    instruction(169, counted("AB"));
    text_push(&ctx_);
    instruction(168, counted("CD"));
    text_push(&ctx_);
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_EQ(top_text(), "ABCD");
    instruction(169, counted("E"));
    text_push(&ctx_);
    EXPECT_EQ(zstate->text_top, 2);
    EXPECT_EQ(top_text(), "E");

    // Fill the area to 4,095 bytes; one byte more is refused.
    zstate->text_top = 0;
    std::string chunk(255, 'x');
    // Sixteen texts of 255 bytes take 4,080, and the 15 bytes pushed after them reach 4,095
    // exactly.
    for (int i = 0; i < 16; i++) {
        instruction(169, counted(chunk));
        text_push(&ctx_);
        ASSERT_TRUE(msgcode_ok()) << i;
    }
    instruction(169, counted(std::string(15, 'y')));
    text_push(&ctx_);
    EXPECT_TRUE(msgcode_ok());
    instruction(168, counted("z"));
    text_push(&ctx_);
    EXPECT_TRUE(code("UITBUF"));
    // The refused append must leave the top text as it was, without a partial "z".
    EXPECT_EQ(top_text(), std::string(15, 'y'));
}

TEST_F(LevelOpsTest, ConstantsAndSlots)
{
    const float expected[] = {0.0f, 1.0f, 2.0f, 1e11f};
    for (int op = 9; op <= 12; op++) {
        zstate->fetch_kind = static_cast<int16_t>(op);
        constant_push();
        EXPECT_EQ(zstate->value_stack[static_cast<size_t>(zstate->value_top)], expected[op - 9]);
    }
    zstate->fetch_kind = 13;
    constant_push();
    // Four constants and the copy of the last one make five entries.
    EXPECT_EQ(zstate->value_top, 5);
    EXPECT_EQ(zstate->value_stack[5], 1e11f);
    zstate->fetch_kind = 15;
    constant_push();
    EXPECT_TRUE(code("CICODE"));
    msgcode_clear();

    // Set and read back a real and a text through a slot of the level.
    zvarslot slot = 70;
    // The operation receives only the slot's index, so the page behind it is prepared beforehand.
    var_slot_page_ensure(doc(), slot);
    ctx_.var_index = static_cast<int16_t>(slot);
    zstate->value_top = 0;
    valstack_push(2.5f);
    // Mode 2 pops the value into the slot, which empties the stack; mode 0 then has to bring 2.5
    // back from the slot alone.
    ctx_.mode = 2;
    variable_slot_op(&ctx_);
    EXPECT_EQ(zstate->value_top, 0);
    ctx_.mode = 0;
    variable_slot_op(&ctx_);
    EXPECT_EQ(zstate->value_stack[1], 2.5f);

    zvarslot tslot = 71;
    var_slot_page_ensure(doc(), tslot);
    ctx_.var_index = static_cast<int16_t>(tslot);
    textstack_push("hello", 5);
    ctx_.mode = 3;
    variable_slot_op(&ctx_);
    EXPECT_EQ(zstate->text_top, 0);
    ctx_.mode = 1;
    variable_slot_op(&ctx_);
    EXPECT_EQ(top_text(), "hello");
    EXPECT_TRUE(msgcode_ok());
    var_slot_value_release(doc(), tslot, 1);
}

TEST_F(LevelOpsTest, CompiledStructuresOpenAndCloseByCodeRange)
{
    position_ = 2000;
    instruction(152, be32(100));
    // The range starts at the current position and ends the operand's count later: 2000 + 100 =
    // 2100.
    push_act_level(CMD_IF_NUMBER, &ctx_);
    EXPECT_EQ(zstate->act_depth, 1);
    EXPECT_EQ(zstate->act_stack[1].code_start, 2000);
    EXPECT_EQ(zstate->act_stack[1].code_end, 2100);

    // A jump inside the range leaves it open; out of it closes it.
    position_ = 2050;
    structures_unwind(&ctx_);
    EXPECT_EQ(zstate->act_depth, 1);
    position_ = 2200;
    structures_unwind(&ctx_);
    EXPECT_EQ(zstate->act_depth, 0);

    // A TRY record gives the document's trap flag back when it closes.
    doc()->flag2 = 1;
    position_ = 3000;
    // The operand of 100 is still in the page, so the range is 3000 to 3100. The flag is 1 when
    // the record opens and is changed to 0 inside it; leaving for 5000 must bring the 1 back.
    push_act_level(CMD_TRY_NUMBER, &ctx_);
    doc()->flag2 = 0;
    position_ = 5000;
    structures_unwind(&ctx_);
    EXPECT_EQ(doc()->flag2, 1);

    // The depth is 0 again here, so exactly ACT_DEPTH_MAX structures fit and the next one is
    // refused.
    for (int i = 1; i <= ACT_DEPTH_MAX; i++)
        push_act_level(CMD_IF_NUMBER, &ctx_);
    EXPECT_TRUE(msgcode_ok());
    push_act_level(CMD_IF_NUMBER, &ctx_);
    EXPECT_TRUE(code("ACTLEV"));
}

TEST_F(LevelOpsTest, JumpsTrapCodesAndGotoLabels)
{
    position_ = 1500;
    // A nonzero length shows that the jump resets it as well as moving the position by the signed
    // operand, 1500 - 300 = 1200.
    ctx_.length = 5;
    instruction(150, be32(-300));
    jump_relative(&ctx_);
    EXPECT_EQ(position_, 1200);
    EXPECT_EQ(ctx_.length, 0);

    instruction(161, "UIDVAL");
    // Codes fill the entries from 1 up, so the last accepted one is read at index 50.
    for (int i = 0; i < AER_CODES_MAX; i++)
        push_aer_level(&ctx_);
    EXPECT_EQ(std::string(zstate->aer_codes[50].data(), 6), "UIDVAL");
    EXPECT_TRUE(msgcode_ok());
    push_aer_level(&ctx_);
    EXPECT_TRUE(code("AERLEV"));
    msgcode_clear();

    // -1 and 32768 lie just outside the label range on either side. The value is popped even
    // though it is refused.
    valstack_push(-1.0f);
    goto_label_run(&ctx_);
    EXPECT_TRUE(code("UIDVAL"));
    EXPECT_EQ(zstate->value_top, 0);
    msgcode_clear();
    valstack_push(32768.0f);
    goto_label_run(&ctx_);
    EXPECT_TRUE(code("UIDVAL"));
}

TEST_F(LevelOpsTest, DefinitionWithAPendingParameterFails)
{
    zstate->stmt_names[1] = name("NEWVAR");
    zstate->stmt_name_count = 1;
    // A waiting parameter makes the definition report "UIPUND", yet the names are defined and the
    // statement's list is emptied.
    zstate->frontend.pending_params = 1;
    definition_end(&ctx_);
    EXPECT_TRUE(code("UIPUND"));
    EXPECT_EQ(zstate->stmt_name_count, 0);
    // The names were defined before the test.
    msgcode_clear();
    EXPECT_TRUE(var_exists(doc(), "NEWVAR"));

    msgcode_clear();
    // With no parameter waiting and the list already empty, a second call succeeds.
    zstate->frontend.pending_params = 0;
    definition_end(&ctx_);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(LevelOpsTest, VariablesNamedByText)
{
    // The value and the name lie on different stacks, and both must be gone after the definition.
    valstack_push(4.0f);
    textstack_push("QLEN", 4);
    variable_by_text_op(1);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(zstate->value_top, 0);
    EXPECT_EQ(zstate->text_top, 0);
    textstack_push("QLEN", 4);
    variable_by_text_get();
    EXPECT_EQ(zstate->value_top, 1);
    EXPECT_EQ(zstate->value_stack[1], 4.0f);

    textstack_push("abc", 3);
    // Here value and name share the text stack, so the value goes first and the name on top. The
    // "$" at the end selects the text below as the value.
    textstack_push("QNAME$", 6);
    variable_by_text_op(1);
    EXPECT_TRUE(msgcode_ok());
    textstack_push("QNAME$", 6);
    variable_by_text_get();
    EXPECT_EQ(top_text(), "abc");
    textstack_pop();

    textstack_push("QNAME$", 6);
    variable_by_text_record();
    EXPECT_EQ(zstate->stmt_name_count, 1);
    EXPECT_EQ(zstate->stmt_names[1].kind, VARKIND_STRING);
}

}  // namespace

namespace {

TEST_F(LevelOpsTest, VariablesNamedInTheInstruction)
{
    zvarname a = name("QA");
    zvarname t = name("QT$");
    zvarname rec = name("QR.QM");
    // 177: define and set QA from the top value; 155: push it back.
    valstack_push(3.25f);
    // The count byte is 4 per part, so 4 announces one key.
    instruction(177, std::string(1, 4) + be32(a.keys[0]));
    variable_name_op(&ctx_);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(zstate->value_top, 0);
    instruction(155, be32(a.keys[0]));
    variable_word_op(&ctx_);
    EXPECT_EQ(zstate->value_top, 1);
    EXPECT_EQ(zstate->value_stack[1], 3.25f);

    // A text through the one-word set (158 defines nothing: QT$ must exist).
    textstack_push("abc", 3);
    instruction(158, be32(t.keys[0]));
    variable_word_op(&ctx_);
    EXPECT_FALSE(msgcode_ok());
    msgcode_clear();
    // Drops whatever the refused set left behind, so that a text top of 0 after operation 179
    // shows that it popped its own text.
    zstate->text_top = 0;
    textstack_push("abc", 3);
    instruction(179, std::string(1, 4) + be32(t.keys[0]));
    variable_name_op(&ctx_);
    EXPECT_TRUE(msgcode_ok()) << std::string(zstate->msgcode.data(), 6);
    EXPECT_EQ(zstate->text_top, 0);
    instruction(156, be32(t.keys[0]));
    variable_word_op(&ctx_);
    EXPECT_TRUE(msgcode_ok()) << std::string(zstate->msgcode.data(), 6);
    EXPECT_EQ(top_text(), "abc");

    // 178 records a two-part name in the statement's list.
    instruction(178, std::string(1, 8) + be32(rec.keys[0]) + be32(rec.keys[1]));
    variable_name_op(&ctx_);
    EXPECT_EQ(zstate->stmt_name_count, 1);
    EXPECT_TRUE(varname_equal(&zstate->stmt_names[1], &rec));

    // A count byte naming no part is refused.
    instruction(175, std::string(1, 0));
    variable_name_op(&ctx_);
    EXPECT_TRUE(code("CICODE"));
}

}  // namespace

namespace {

TEST_F(LevelOpsTest, TextsOfOldCodeAreConvertedFromRoman8)
{
    zstate->blockfiles.files[3].old_text = 1;
    // The conversion depends on the flag of the file the code came from: byte 216 becomes 196 for
    // file 3, which is marked as old, and stays 216 for file 0.
    ctx_.file = 3;
    instruction(169, counted(std::string(1, static_cast<char>(216))));
    text_push(&ctx_);
    EXPECT_EQ(top_text(), std::string(1, static_cast<char>(196)));
    ctx_.file = 0;
    instruction(169, counted(std::string(1, static_cast<char>(216))));
    text_push(&ctx_);
    EXPECT_EQ(top_text(), std::string(1, static_cast<char>(216)));
}

}  // namespace

namespace {

// The option pools hold a fixed number of values and of texts: the first one
// past either is refused and nothing already pushed changes.
TEST_F(LevelOpsTest, TheOptionPoolsRefuseTheirFirstEntryPastTheEnd)
{
    zstate->value_top = 0;
    zstate->text_top = 0;
    for (int i = 1; i <= VALUE_STACK_MAX; ++i) {
        valstack_push(static_cast<float>(i));
        // All texts but the last are empty, so the number of entries is the limit reached, not the
        // 4,095 bytes of text. "last" makes the top entry recognisable after the refusal.
        textstack_push(i == VALUE_STACK_MAX ? "last" : "", i == VALUE_STACK_MAX ? 4 : 0);
        ASSERT_TRUE(msgcode_ok()) << i;
    }
    valstack_push(-1.0f);
    EXPECT_TRUE(code("UILSPA"));
    EXPECT_EQ(zstate->value_top, VALUE_STACK_MAX);
    EXPECT_EQ(zstate->value_stack[VALUE_STACK_MAX], static_cast<float>(VALUE_STACK_MAX));
    msgcode_clear();
    textstack_push("more", 4);
    EXPECT_TRUE(code("UILSPA"));
    EXPECT_EQ(zstate->text_top, VALUE_STACK_MAX);
    EXPECT_EQ(top_text(), "last");
    zstate->value_top = 0;
    zstate->text_top = 0;
}

}  // namespace
