// Tests of the rule types of a DDES3 file: the TABLE with its names, fields
// and faults, the types derived for other tools and for perforations, the
// piece a perforation leaves, and the slots with their definitions.

#include "kernel/readers/ddes3_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/document.h"
#include "kernel/ruletypes/types_group.h"

namespace {

class Ddes3RuleTypes : public CommandDocTest {
protected:
    std::unique_ptr<zddes3reader> r_ = std::make_unique<zddes3reader>();
    std::unique_ptr<zimpattrtable> attrs_ = std::make_unique<zimpattrtable>();
    zitem* items_ = nullptr;

    void file(const std::string& text)
    {
        std::ofstream(path("DIE.D3"), std::ios::binary) << text;
        std::snprintf(doc_->name, sizeof doc_->name, "%s", path("DIE.D3").c_str());
    }
    // Reads the first section of the file in a first pass; true when read.
    bool read_first(const std::string& text)
    {
        file(text);
        ddes3_reader_init(r_.get(), nullptr, attrs_.get(), 0, true);
        ddes3_open(doc_->name, nullptr, nullptr, r_.get());
        if (!msgcode_ok())
            return false;
        return ddes3_section_start(nullptr, &items_, r_.get(), nullptr, true);
    }
    const zddes3ruletype* type(int i) const { return ddes3_ruletype_at(r_->ruletypes, i); }
    void TearDown() override
    {
        itemlist_free(&items_);
        ddes3_reader_release(r_.get());
        doc_tree_and_chain_free(doc_);
        CommandDocTest::TearDown();
    }
};

const char* const kMm = "DDES3.0\nM\nSIZE 0 0 100 100\n";
const char* const kInch = "DDES3.0\nI\nSIZE 0 0 100 100\n";

TEST_F(Ddes3RuleTypes, TableNamesAndFields)
{
    ASSERT_TRUE(read_first(std::string(kInch) +
                           "TABLE\n"
                           "1 1 101 main cutting rule for the outer contour\n"
                           "1 2 R\n1 3 0.937\n1 7 S\n"
                           "2 1 103\n2 5 0.25\n2 6 0\n2 9 G\n"
                           "3 1 102 crease\n3 8 P3\n3 5 7\n"
                           "4 1 101 bevel right\n4 7 S RIGHT 0.1\n"
                           "END\nDESIGN A O U X\nEND\nEOF\n"));
    EXPECT_EQ(r_->ruletype_count, 4);
    const zddes3ruletype* t1 = type(1);
    ASSERT_NE(t1, nullptr);
    EXPECT_STREQ(t1->name, "Main cutting rul 1");
    EXPECT_EQ(t1->code, 101);
    EXPECT_EQ(t1->rotary, 1);
    EXPECT_NEAR(t1->rule_height, 0.937f * 25.4f, 1e-3f);
    // "S" alone: one point over the unit factor.
    EXPECT_EQ(t1->side_bevel, 1);
    EXPECT_NEAR(t1->width, 0.014f, 1e-5f);
    const zddes3ruletype* t2 = type(2);
    EXPECT_STREQ(t2->name, "Perf 2");
    EXPECT_NEAR(t2->cut, 6.35f, 1e-4f);
    EXPECT_EQ(t2->land, 0.0f);
    EXPECT_EQ(t2->glue, 1);
    const zddes3ruletype* t3 = type(3);
    EXPECT_STREQ(t3->name, "Crease 3");
    EXPECT_FLOAT_EQ(t3->table_pointage, 3.0f);
    // Field 5 is not one of a crease's: counted, not stored.
    EXPECT_EQ(t3->cut, 0.0f);
    EXPECT_EQ(r_->error_count, 1);
    EXPECT_NEAR(type(4)->width, -2.54f, 1e-4f);
}

TEST_F(Ddes3RuleTypes, UnnamedTypesTakeTheLabelOfTheirCode)
{
    ASSERT_TRUE(read_first(std::string(kMm) + "TABLE\n1 1 103\n1 6 1\n2 1 106\n3 1 999\nEND\nDESIGN A O U X\nEND\nEOF\n"));
    EXPECT_STREQ(type(1)->name, "Perf 1");
    EXPECT_NEAR(type(1)->land, 0.995f, 1e-5f);
    EXPECT_STREQ(type(2)->name, "Partial cut and 2");
    EXPECT_STREQ(type(3)->name, "Special rule 3");
}

TEST_F(Ddes3RuleTypes, BrokenTablesStopTheRead)
{
    const char* tables[] = {
        "TABLE\n2 1 101\nEND\n",           // numbering starts at 1
        "TABLE\n1 1 101\n3 1 101\nEND\n",  // a number skipped
        "TABLE\n1 1 101\n1 11 x\nEND\n",   // field 11
        "TABLE\n1 1 101\n2 3 1\nEND\n",    // a new type not opened by field 1
        "TABLE\n1 1 101\n1 2 X\nEND\n",    // rotary neither F nor R
        "TABLE\n1 1 102\n1 8 -2\nEND\n",   // negative pointage
        "TABLE\n1 1 103\n1 9 Q\nEND\n",    // glue neither N nor G
        "TABLE\n1 1 101\n",                // no END
    };
    for (const char* t : tables) {
        msgcode_clear();
        itemlist_free(&items_);
        ddes3_reader_release(r_.get());
        EXPECT_FALSE(read_first(std::string(kMm) + t + "DESIGN A O U X\nEND\nEOF\n")) << t;
        EXPECT_EQ(code(), "DDSCER") << t;
    }
    // A TABLE in front of a BLOCK still fails: a block is never first.
    msgcode_clear();
    ddes3_reader_release(r_.get());
    EXPECT_FALSE(read_first(std::string(kMm) + "TABLE\n1 1 101\nEND\nBLOCK A O U X\nEND\nEOF\n"));
    EXPECT_EQ(code(), "DDSCER");
}

TEST_F(Ddes3RuleTypes, AnotherToolMakesOneClone)
{
    ASSERT_TRUE(read_first(std::string(kMm) +
                           "TABLE\n1 1 101 cut\nEND\nDESIGN A O U X\n"
                           "LINE A 0 0 1 0 101 1 P2 0\nLINE A 0 1 1 1 101 1 P2 0\n"
                           "LINE B 0 2 1 2 101 1 P2 0\nLINE B 0 3 1 3 101 1 P2 0\n"
                           "LINE A 0 4 1 4 102 1 P2 0\nLINE A 0 4 1 4 101 5 P2 0\nEND\nEOF\n"));
    EXPECT_EQ(r_->ruletype_count, 2);
    EXPECT_STREQ(type(2)->name, "Cut 1 2");
    EXPECT_STREQ(type(2)->alias, "_B_");
    // A with the type, B with the clone, the second B with the type again;
    // the wrong code and the index past the table are rejected.
    ASSERT_EQ(attrs_->entry_count, 3);
    EXPECT_STREQ(attrs_->types[attrs_->entries[0][3]], "Cut 1");
    EXPECT_STREQ(attrs_->types[attrs_->entries[1][3]], "Cut 1 2");
    EXPECT_STREQ(attrs_->types[attrs_->entries[2][3]], "Cut 1");
    EXPECT_EQ(r_->error_count, 2);
    EXPECT_EQ(itemlist_count(items_), 4);
}

TEST_F(Ddes3RuleTypes, PerforationFit)
{
    struct Case {
        const char* line;
        float land;
        float land_end;
        int pieces;
        float piece;   // length of the cut-off piece
    } cases[] = {
        // 7 x 10 + 2 x 2.5 + 6 x 5 = 105: too long, no piece, land 2.5 from the start.
        {"LINE p 0 0 100 0 103 1 P2 0\n2.5 7\n", 2.5f, 1.0f, 1, 0.0f},
        // Fits exactly: equal end lands, land 0.
        {"LINE p 0 0 105 0 103 1 P2 0\n2.5 7\n", 0.0f, 0.0f, 1, 0.0f},
        // A negative start measures from the end.
        {"LINE p 0 0 100 0 103 1 P2 0\n-2.5 7\n", -2.5f, 2.0f, 1, 0.0f},
        // No count: 32 leaves 2 past two periods, shorter than a cut: a
        // piece of 2.005 comes off the end.
        {"LINE p 0 0 32 0 103 1 P2 0\n0 0\n", 0.0f, 1.0f, 2, 2.005f},
        // Four cuts of a 60 line from 0: 60 - 60 = 0, nothing left over.
        {"LINE p 0 0 60 0 103 1 P2 0\n0 4\n", 0.0f, 1.0f, 1, 0.0f},
    };
    for (const Case& c : cases) {
        msgcode_clear();
        itemlist_free(&items_);
        ddes3_reader_release(r_.get());
        ASSERT_TRUE(read_first(std::string(kMm) + "TABLE\n1 1 103\n1 5 10\n1 6 5\nEND\nDESIGN A O U X\n" + c.line +
                               "END\nEOF\n"))
            << c.line;
        const zddes3ruletype* fit = type(2);
        ASSERT_NE(fit, nullptr) << c.line;
        EXPECT_NEAR(fit->land, c.land, 1e-4f) << c.line;
        EXPECT_EQ(fit->land_end, c.land_end) << c.line;
        ASSERT_EQ(itemlist_count(items_), c.pieces) << c.line;
        if (c.pieces == 2) {
            const zgeomline_tag& rest = item_as_line(items_->link)->seg;
            EXPECT_NEAR(rest.length, c.piece, 1e-4f);
            EXPECT_NEAR(rest.end.x, 32.0f, 1e-4f);
            EXPECT_NEAR(item_as_line(items_)->seg.length, 32.0f - c.piece, 1e-4f);
            // The piece has a perforation type of its own, land its length.
            const zddes3ruletype* piece = type(3);
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(piece->code, 103);
            EXPECT_NEAR(piece->land, c.piece, 1e-4f);
            EXPECT_EQ(piece->land_end, 1.0f);
            EXPECT_NE(items_->type, items_->link->type);
        }
    }
}

TEST_F(Ddes3RuleTypes, BadPerforationLinesRejectTheSegment)
{
    const char* lines[] = {
        "LINE p 0 0 100 0 103 1 P2 0\nnothing\n",
        "LINE p 0 0 100 0 103 1 P2 0\n0 -1\n",
        "LINE p 0 0 20 0 103 1 P2 0\n10 2\n",   // (2 - 1) x 15 + 10 reaches the end
    };
    for (const char* l : lines) {
        msgcode_clear();
        itemlist_free(&items_);
        ddes3_reader_release(r_.get());
        ASSERT_TRUE(read_first(std::string(kMm) + "TABLE\n1 1 103\n1 5 10\n1 6 5\nEND\nDESIGN A O U X\n" + l +
                               "END\nEOF\n"))
            << l;
        EXPECT_EQ(items_, nullptr) << l;
        EXPECT_GE(r_->error_count, 1) << l;
    }
}

TEST(Ddes3Pointage, PointsOrThickness)
{
    EXPECT_FLOAT_EQ(ddes3_parse_pointage("P3", 1.0f), 3.0f);
    EXPECT_NEAR(ddes3_parse_pointage("0.028", 25.4f), 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(ddes3_parse_pointage("x", 1.0f), -1.0f);
    EXPECT_TRUE(ddes3_code_accepted(999));
    EXPECT_FALSE(ddes3_code_accepted(1000));
}

}  // namespace
