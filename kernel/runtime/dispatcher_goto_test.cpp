// Tests of the compiled GOTo of the dispatcher against a stored routine whose
// label table lists two labels.

#include <gtest/gtest.h>

#include "kernel/commands/command_table.h"
#include "kernel/runtime/block_test_fixture.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/block_cache.h"

namespace {

// Runs each jump through command_dispatch, so the dispatch table, the value stack and the label
// lookup in a real file on disk are exercised together.
class CompiledGoto : public BlockStateTest {
protected:
    void SetUp() override
    {
        BlockStateTest::SetUp();
        // command_dispatch reads its cases through dispatch_cases, which is null until a table is
        // installed.
        command_table_install();
        level_zero_init(&zstate->levels[0]);
        // Block 2 holds the routine's part table with its label table (part 2):
        // label 7 at position 5000, label 9 at position 6000.
        std::vector<uint8_t> table(1024, 0);
        // Positions count bytes from the start of the file, so this is byte 100 of block 2; two
        // records of 6 bytes end at labels + 12.
        const int32_t labels = 2 * 1024 + 100;
        part(table, 0, 2, labels, labels + 12);
        const int records[2][2] = {{7, 5000}, {9, 6000}};
        for (int i = 0; i < 2; i++) {
            uint8_t* r = table.data() + 100 + 6 * i;
            // A record is a two-byte label and a four-byte position, high byte first: label 7 at
            // 5000 becomes 00 07 00 00 13 88.
            r[0] = static_cast<uint8_t>(records[i][0] >> 8);
            r[1] = static_cast<uint8_t>(records[i][0]);
            for (int b = 0; b < 4; b++)
                r[2 + b] = static_cast<uint8_t>(static_cast<uint32_t>(records[i][1]) >> (24 - 8 * b));
        }
        write_file(path("R.ICO"), {header(1100), table});
        int code = 0;
        filecode_open(path("R.ICO").c_str(), "", 2, CFILEREAD, &code);
        ASSERT_TRUE(msgcode_ok()) << BlockStateTest::code();
        ASSERT_GT(code, 0);
        zlevel& lv = zstate->levels[0];
        lv.file_code = static_cast<uint8_t>(code);
        lv.routine = 2 * 1024;
        zstate->command = 130;  // GOTo
        // Kept only once the asserts have passed; until then it stays 0 and TearDown releases
        // nothing.
        code_ = code;
    }
    void TearDown() override
    {
        if (code_ > 0)
            filecode_release(code_);
        BlockStateTest::TearDown();
    }
    void go(float label)
    {
        // goto_compiled returns before moving the level if a code is still set after the lookup,
        // so one left by an earlier jump would block this one.
        msgcode_clear();
        // The stack counts from 1; a top of 0 means empty and would be read as label 0.
        zstate->value_top = 1;
        zstate->value_stack[1] = label;
        command_dispatch();
    }
    int code_ = 0;
};

TEST_F(CompiledGoto, ContinuesAtTheLabelOrReportsIt)
{
    go(9.0f);
    EXPECT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(zstate->levels[0].position, 6000);
    EXPECT_EQ(zstate->value_top, 0);
    go(6.6f);  // rounds to 7
    EXPECT_EQ(zstate->levels[0].position, 5000);
    go(8.0f);
    EXPECT_EQ(code(), "ULBMIS");
    // Refused by the range test before the value is narrowed to 16 bits.
    go(40000.0f);
    EXPECT_EQ(code(), "UIDVAL");
    // The lower bound is exclusive, so -1 itself is already outside.
    go(-1.0f);
    EXPECT_EQ(code(), "UIDVAL");
}

}  // namespace
