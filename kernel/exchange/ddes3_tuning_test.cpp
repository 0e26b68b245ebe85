// Tests of the import tuning of a DDES3 file: the mapping entries and the
// header values as options, with a tuning text file read on top.

#include "kernel/exchange/ddes3_tuning.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kernel/exchange/import_tune.h"
#include "kernel/model/command_doc_fixture.h"

namespace {

class Ddes3Tuning : public CommandDocTest {};

TEST_F(Ddes3Tuning, EntriesThenTuningFileThenOptions)
{
    const std::string die = path("DIE.D3");
    std::ofstream(die) << "DDES3.0\nI\nSIZE 0 0 1 1\nDESIGN A I D Q\nLINE cut 0 0 1 0 101 0 P2 0\nEND\nEOF\n";
    zimporttune* tune = tuning_new();
    ASSERT_NE(tune, nullptr);
    ddes3_read_rule_types(die.c_str(), tune);
    ASSERT_EQ(code(), "      ");
    EXPECT_STREQ(tune->format, "DDES3");
    EXPECT_EQ(tune->columns, 4);
    ASSERT_EQ(tune->entry_count, 1);
    EXPECT_STREQ(tune->entry[0].column[0], "101");
    EXPECT_STREQ(tune->entry[0].column[2], "_cut_");
    EXPECT_STREQ(tune->entry[0].target, "0");
    EXPECT_EQ(tune->entry[0].rule_type, 1);
    EXPECT_EQ(tune->entry[0].pointage, 2);

    ddes3_read_tuning_options(die.c_str(), tune);
    EXPECT_EQ(tune->option_count, 4);
    // I gives 0, D gives 1, Q is unknown (left 0), not a layout.
    EXPECT_EQ(tune->option[0], 0);
    EXPECT_EQ(tune->option[1], 1);
    EXPECT_EQ(tune->option[2], 0);
    EXPECT_EQ(tune->option[3], 0);
    EXPECT_FLOAT_EQ(tune->option_real[1], 1.0f);
    tuning_free(&tune);
}

}  // namespace
