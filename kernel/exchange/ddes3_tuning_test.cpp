// Tests of the import tuning of a DDES3 file: the mapping entries and the
// header values as options, with a tuning text file read on top.

#include "kernel/exchange/ddes3_tuning.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kernel/exchange/import_tune.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/ruletypes/types_group.h"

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

// A perforation whose rule type has the glue flag (and needs no rule type of
// its own) maps to the kernel's glue perforation, a plain one to the
// perforation.
TEST_F(Ddes3Tuning, AGluedPerforationMapsToTheGluePerforation)
{
    const std::string die = path("DIE.D3");
    std::ofstream(die) << "DDES3.0\nM\nSIZE 0 0 1 1\nTABLE\n"
                          "1 1 103 glued\n1 9 G\n"
                          "2 1 103 dry\n2 9 N\n"
                          "END\nDESIGN A O U X\n"
                          "LINE p 0 0 10 0 103 1 P2 0\n0 0\nLINE p 0 0 10 0 103 2 P2 0\n0 0\nEND\nEOF\n";
    zimporttune* tune = tuning_new();
    ASSERT_NE(tune, nullptr);
    ddes3_read_rule_types(die.c_str(), tune);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(tune->type_count, 0);
    ASSERT_EQ(tune->entry_count, 2);
    for (int i = 0; i < 2; ++i) {
        const bool glued = std::string(tune->entry[i].column[3]).rfind("Glued", 0) == 0;
        EXPECT_EQ(tune->entry[i].make_type, 0) << i;
        EXPECT_EQ(tune->entry[i].rule_type, glued ? 7 : 3) << tune->entry[i].column[3];
    }
    tuning_free(&tune);
}

// The rule types that need one of their own get slots, are named in the
// record's list and defined in its rule-type document; their entries point
// at the slot, and a TABLE pointage replaces the segment's.
TEST_F(Ddes3Tuning, SlottedRuleTypesAreDefined)
{
    const std::string die = path("DIE.D3");
    std::ofstream(die) << "DDES3.0\nM\nSIZE 0 0 1 1\nTABLE\n"
                          "1 1 101 rotary cut\n1 2 R\n1 3 23.8\n"
                          "2 1 102 crease\n2 8 P3\n"
                          "3 1 101 plain\n"
                          "4 1 103 perf\n4 5 6\n4 6 6\n4 9 G\n"
                          "END\nDESIGN A O U X\n"
                          "LINE c 0 0 1 0 101 1 P2 0\nLINE k 0 0 1 0 102 2 P2 0\nLINE c 0 0 1 0 101 3 P2 0\n"
                          "LINE p 0 0 54 0 103 4 P2 0\n0 5\nEND\nEOF\n";
    zimporttune* tune = tuning_new();
    ASSERT_NE(tune, nullptr);
    ddes3_read_rule_types(die.c_str(), tune);
    ASSERT_EQ(code(), "      ");
    // The rotary cut, the crease with its pointage, the perforation and its
    // copy fitted to the segment; not the plain cut.
    ASSERT_EQ(tune->type_count, 4);
    EXPECT_STREQ(tune->type_name[0], "Rotary cut 1");
    EXPECT_STREQ(tune->type_name[1], "Crease 2");
    EXPECT_STREQ(tune->type_name[2], "Perf 4");
    EXPECT_STREQ(tune->type_name[3], "Perf 4 5");
    ASSERT_EQ(tune->entry_count, 4);
    EXPECT_EQ(tune->entry[0].make_type, 1);
    EXPECT_EQ(tune->entry[0].rule_type, 0);
    EXPECT_STREQ(tune->entry[0].column[3], "Rotary cut 1");
    EXPECT_EQ(tune->entry[1].make_type, 1);
    EXPECT_EQ(tune->entry[1].rule_type, 1);
    EXPECT_STREQ(tune->entry[1].column[1], "3");
    EXPECT_EQ(tune->entry[1].pointage, 3);
    EXPECT_EQ(tune->entry[2].make_type, 0);
    EXPECT_EQ(tune->entry[2].rule_type, 1);
    EXPECT_EQ(tune->entry[3].make_type, 1);
    EXPECT_EQ(tune->entry[3].rule_type, 3);

    zdoc_tag* types = tune->types_doc;
    ASSERT_NE(types, nullptr);
    auto real = [&](const char* rec, const char* member) {
        float v = -99.0f;
        zvarindex* r = types_record_find(types, rec);
        EXPECT_TRUE(types_member_real(types, r, types_key(member), &v)) << rec << member;
        return v;
    };
    auto text = [&](const char* rec, const char* member) {
        char out[64] = "";
        types_member_string(types, types_record_find(types, rec), types_key(member), out, sizeof out);
        return std::string(out);
    };
    EXPECT_EQ(text("TP1.", "NAME$"), "Rotary cut 1");
    EXPECT_FLOAT_EQ(real("TP1.", "TCODE"), 41.0f);
    EXPECT_FLOAT_EQ(real("TP1.", "GENTP"), 1.0f);
    EXPECT_FLOAT_EQ(real("TP1.", "RULHT"), 23.8f);
    EXPECT_FLOAT_EQ(real("TP1.", "ROTARY"), 1.0f);
    EXPECT_FLOAT_EQ(real("TP2.", "GENTP"), 2.0f);
    // The thickness of the segment whose pointage the TABLE's replaced.
    EXPECT_NEAR(real("TP2.", "SLOT"), 2 * 0.3556f, 1e-5f);
    EXPECT_FLOAT_EQ(real("TP3.", "GENTP"), 7.0f);
    EXPECT_FLOAT_EQ(real("TP3.", "CUT"), 6.0f);
    EXPECT_FLOAT_EQ(real("TP3.", "GAP"), 6.0f);
    EXPECT_FLOAT_EQ(real("TP3.", "GAPTP"), 0.0f);
    EXPECT_NEAR(real("TP3.", "LAND"), 5.995f, 1e-5f);
    // The copy fits the 54 line with equal end lands.
    EXPECT_FLOAT_EQ(real("TP4.", "LAND"), 0.0f);
    EXPECT_FLOAT_EQ(real("TP4.", "LANEND"), 0.0f);
    float n = 0.0f;
    EXPECT_TRUE(types_member_real(types, types_group_find(types), types_key("NTYPE"), &n));
    EXPECT_FLOAT_EQ(n, 4.0f);
    tuning_free(&tune);
}

// A recognised special rule gets a slot of its own even without a TABLE.
TEST_F(Ddes3Tuning, SpecialRulesAreDefinedWithTheirValues)
{
    const std::string die = path("DIE.D3");
    std::ofstream(die) << "DDES3.0\nM\nSIZE 0 0 1 1\nDESIGN A O U X\n"
                          "CIRCLE b 5 5 8 0 18 0 P2 0\nCIRCLE b 5 5 10 0 111 0 P2 0\nEND\nEOF\n";
    zimporttune* tune = tuning_new();
    ASSERT_NE(tune, nullptr);
    ddes3_read_rule_types(die.c_str(), tune);
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(tune->type_count, 1);
    EXPECT_STREQ(tune->type_name[0], "Side bevel 1");
    ASSERT_EQ(tune->entry_count, 1);
    EXPECT_STREQ(tune->entry[0].column[0], "111");
    EXPECT_EQ(tune->entry[0].make_type, 1);
    EXPECT_EQ(tune->entry[0].rule_type, 0);
    zdoc_tag* types = tune->types_doc;
    zvarindex* rec = types_record_find(types, "TP1.");
    float v = 0.0f;
    EXPECT_TRUE(types_member_real(types, rec, types_key("GENTP"), &v));
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_TRUE(types_member_real(types, rec, types_key("SIDBEV"), &v));
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_TRUE(types_member_real(types, rec, types_key("WIDTH"), &v));
    EXPECT_NEAR(v, 2.0f, 0.005f);
    tuning_free(&tune);
}

}  // namespace
