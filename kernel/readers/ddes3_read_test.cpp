// Tests of the DDES3 reader: headers and their faults, segment records,
// bridges, includes and their levels, the D sections of the documents made,
// and the designs and placements of a layout file.

#include "kernel/readers/ddes3_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/model/document.h"

namespace {

// Each test writes a small DDES3 file as text, runs the reader on it and inspects the items,
// tables or documents that come out. The main document carries the file name, so file() has to run
// before a restore.
class Ddes3Read : public CommandDocTest {
protected:
    // Writes the file and names the main document after it.
    void file(const std::string& text, const char* name = "DIE.D3")
    {
        // Binary mode keeps the line ends exactly as the test spells them. The temporary stream
        // closes at the end of the statement, so the text is on disk before a reader opens it.
        std::ofstream(path(name), std::ios::binary) << text;
        std::snprintf(doc_->name, sizeof doc_->name, "%s", path(name).c_str());
    }
    void TearDown() override
    {
        // Documents the reader made for blocks hang in the main document's chain.
        doc_tree_and_chain_free(doc_);
        CommandDocTest::TearDown();
    }
    // A null parent gives null, so lookups can be nested, as in sect(sect(root, "S"), "D"), and a
    // missing level shows up in the test's ASSERT_NE instead of as a crash.
    static zitemtree* sect(zitemtree* parent, const char* name)
    {
        return parent == nullptr ? nullptr : section_find_child_cur(parent, name);
    }
    // Gives null for a missing section as well as for a missing line number.
    static const zitem* at(zitemtree* section, int line)
    {
        zitemtree* n = section == nullptr ? nullptr : section_find_line(section, line);
        return n == nullptr ? nullptr : n->item;
    }
};

// The three header lines every file needs. With unit M the coordinates come through unchanged as
// millimetres; tests that want a conversion write their own header with I.
const char* const kHead = "DDES3.0\nM\nSIZE 0 0 100 100\n";

TEST_F(Ddes3Read, OneLineDesignGivesOneDSection)
{
    // The fields after LINE are the tool, both end points, the code, the type index, the pointage
    // and the bridge count: here (0,0) to (100,0), code 101, no rule type, 2 points, no bridges.
    file(std::string(kHead) + "DESIGN A O U X\nLINE cut 0 0 100 0 101 0 P2 0\nEND\nEOF\n");
    ddes3_restore(doc_, nullptr, nullptr, 0, false);
    // Six blanks are the message code when nothing went wrong.
    ASSERT_EQ(code(), "      ");
    zitemtree* d1 = sect(doc_->root, "D1");
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(d1->first, 100);
    // The section form 900 + g of the attribute code: the only combination in the file has g = 1.
    EXPECT_EQ(d1->header->sclass, 901);
    const zitem* it = at(d1, 100);
    ASSERT_NE(it, nullptr);
    ASSERT_EQ(it->kind, TLINE);
    // With recode 0 the item holds the negative form -(g + 1), so g = 1 gives -2.
    EXPECT_EQ(it->type, -2);
    EXPECT_EQ(it->pointage, 2);
    EXPECT_FLOAT_EQ(item_as_line(it)->seg.length, 100.0f);
    EXPECT_FLOAT_EQ(item_as_line(it)->seg.radius, -1.0f);
    EXPECT_EQ(doc_->import_kind, 11);

    // The preset -5 is none of the expected results, so a flag the call fails to write is noticed.
    // The header letters O U X are expected as 1, 0, 1.
    int32_t layout = -5, c1 = -5, c2 = -5, c3 = -5;
    ddes3_read_header_flags(doc_->name, &layout, &c1, &c2, &c3);
    EXPECT_EQ(layout, 0);
    EXPECT_EQ(c1, 1);
    EXPECT_EQ(c2, 0);
    EXPECT_EQ(c3, 1);
}

TEST_F(Ddes3Read, FaultyFilesGiveTheirCodes)
{
    // The first three files each break one header line: the version, the unit (a lower-case m,
    // which has a code of its own) and a SIZE with three numbers. The last file is good and shows
    // that the unit line may hold more than the single letter.
    struct Case {
        const char* text;
        const char* code;
    } cases[] = {
        {"DDES2.0\nM\nSIZE 0 0 1 1\nDESIGN A O U X\nEND\nEOF\n", "DDSCER"},
        {"DDES3.0\nm\nSIZE 0 0 1 1\nDESIGN A O U X\nEND\nEOF\n", "DDNOUN"},
        {"DDES3.0\nM\nSIZE 0 0 1\nDESIGN A O U X\nEND\nEOF\n", "DDSCER"},
        // A block cannot be the first section, not even behind a table.
        {"DDES3.0\nM\nSIZE 0 0 1 1\nTABLE\nEND\nBLOCK A O U X\nEND\nEOF\n", "DDSCER"},
        // Block A includes B, B includes A.
        {"DDES3.0\nM\nSIZE 0 0 1 1\nDESIGN M O U X\nINCLUDE A x 0 0 0 1 1\nEND\n"
         "BLOCK A O U X\nINCLUDE B x 0 0 0 1 1\nEND\nBLOCK B O U X\nINCLUDE A x 0 0 0 1 1\nEND\nEOF\n",
         "DDSCER"},
        // No EOF line, and a body that runs into the end of the file.
        {"DDES3.0\nM\nSIZE 0 0 1 1\nDESIGN A O U X\nEND\n", "DDSCER"},
        {"DDES3.0\nM\nSIZE 0 0 1 1\nDESIGN A O U X\nLINE cut 0 0 1 0 101 0 P2 0\n", "DDSCER"},
        // A second LAYOUT.
        {"DDES3.0\nM\nSIZE 0 0 1 1\nLAYOUT L O U X\nEND\nLAYOUT K O U X\nEND\nEOF\n", "DDSCER"},
        {"DDES3.0\nMM units\nSIZE 0 0 1 1\nDESIGN A O U X\nLINE cut 0 0 1 0 101 0 P2 0\nEND\nEOF\n", "      "},
    };
    for (const Case& c : cases) {
        // Cleared before each file so that the code left by one case cannot be taken for the
        // result of the next.
        msgcode_clear();
        file(c.text);
        ddes3_restore(doc_, nullptr, nullptr, 0, false);
        EXPECT_EQ(code(), c.code) << c.text;
    }
    msgcode_clear();
    // Without a file name the restore stops with a code of its own, different from that of a name
    // that cannot be opened.
    doc_->name[0] = '\0';
    ddes3_restore(doc_, nullptr, nullptr, 0, false);
    EXPECT_EQ(code(), "UFANEX");
    msgcode_clear();
    std::snprintf(doc_->name, sizeof doc_->name, "%s", "/nonexistent/NONE.DD3");
    ddes3_restore(doc_, nullptr, nullptr, 0, false);
    EXPECT_FALSE(msgcode_ok());
    // The exact code for a file that cannot be opened is left open here; it only must not be
    // FFAOPN.
    EXPECT_NE(code(), "FFAOPN");
}

TEST_F(Ddes3Read, RejectedRecordsAreCountedAndReadingGoesOn)
{
    file(std::string(kHead) +
         "DESIGN A O U X\nBLOCK1 nonsense\nINCLUDE B x 0 0 0 1 2\nLINE cut 0 0 1 0 101 0 P2 0\n"
         "LINE cut 0 0 1 0 101 7 P2 0\nLINE cut 0 0 1 0 101 0 P-3 0\nEND\nBLOCK B O U X\nEND\nEOF\n");
    zddes3reader r{};
    zimpattrtable attrs{};
    // A reader set up by hand for the first pass gives access to error_count and to the bare item
    // list, which a restore does not hand out.
    ddes3_reader_init(&r, nullptr, &attrs, 0, true);
    ddes3_open(doc_->name, nullptr, nullptr, &r);
    ASSERT_EQ(code(), "      ");
    zitem* items = nullptr;
    char name[DDES3_NAME_LEN];
    // The null document makes the pass build items without any section tree. The one call reads
    // the section header and the whole body up to END.
    ASSERT_TRUE(ddes3_section_start(nullptr, &items, &r, name, true));
    EXPECT_STREQ(name, "A");
    // The stray line, the mirror 2, the type index beyond the table and the
    // negative pointage; the good line stays.
    EXPECT_EQ(r.error_count, 4);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->link, nullptr);
    // The items belong to the caller and are freed here; releasing the reader closes the channel
    // and frees what the reader itself holds.
    itemlist_free(&items);
    ddes3_reader_release(&r);
}

TEST_F(Ddes3Read, ValuesOutOfRangeRejectTheirRecords)
{
    // The limits behind the cases: 64 sevens and 1e39 both exceed the largest float, about 3.4e38;
    // 40000 exceeds 32767; and a thickness of 99999 mm is about 283,000 points at 72 to the inch.
    file(std::string(kHead) + "DESIGN A O U X\n" +
         "LINE cut 0 0 1 0 109 0 " + std::string(64, '7') + "P2 0\n" +   // a pointage read as an infinity
         "LINE cut 0 0 1 0 101 0 P40000 0\n"                              // a pointage past 16 bits
         "LINE cut 0 0 1 0 101 0 99999 0\n"                               // a thickness past 16 bits of points
         "LINE cut 0 0 1e39 0 101 0 P2 0\n"                               // a coordinate past any drawing
         "LINE cut 0 0 1 0 99999999999 0 P2 0\n"                          // a code past an int
         "LINE cut 0 0 1 0 101 0 P2 99999999999\n"                        // a bridge count past an int
         "LINE cut 0 0 2 0 101 0 P2 0\nEND\nEOF\n");
    zddes3reader r{};
    zimpattrtable attrs{};
    ddes3_reader_init(&r, nullptr, &attrs, 0, true);
    ddes3_open(doc_->name, nullptr, nullptr, &r);
    ASSERT_EQ(code(), "      ");
    zitem* items = nullptr;
    char name[DDES3_NAME_LEN];
    ASSERT_TRUE(ddes3_section_start(nullptr, &items, &r, name, true));
    EXPECT_EQ(r.error_count, 6);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->link, nullptr);
    // Only the last line is 2 long, the rejected ones end elsewhere, so the length proves which
    // record survived.
    EXPECT_FLOAT_EQ(item_as_line(items)->seg.length, 2.0f);
    itemlist_free(&items);
    ddes3_reader_release(&r);
}

TEST_F(Ddes3Read, RecodeFlagGivesAttributeIndexes)
{
    std::string body;
    // Three lines that differ in pointage give three attribute combinations, numbered 1 to 3 in
    // file order.
    for (int p = 1; p <= 3; ++p)
        body += "LINE cut 0 " + std::to_string(p) + " 10 " + std::to_string(p) + " 101 0 P" + std::to_string(p) +
                " 0\n";
    file(std::string(kHead) + "DESIGN A O U X\n" + body + "END\nEOF\n");
    // Both restores go into the same document, so the second also has to replace the sections of
    // the first for D2 to be right again.
    for (int recode : {1, 0}) {
        ddes3_restore(doc_, nullptr, nullptr, recode, false);
        ASSERT_EQ(code(), "      ");
        // Groups P1, then P3 (the rest walked backwards), then P2.
        zitemtree* d2 = sect(doc_->root, "D2");
        ASSERT_NE(d2, nullptr);
        // The P3 line is the third combination: 900 + 3 for the section, and for the item either
        // the plain index 3 or, without recoding, -(3 + 1) = -4.
        EXPECT_EQ(d2->header->sclass, 903);
        const zitem* it = at(d2, 100);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->type, recode ? 3 : -4);
        EXPECT_EQ(it->pointage, 3);
    }
}

TEST_F(Ddes3Read, LongLinesAreCut)
{
    // 5000 characters with the backslash, longer than the 4096-byte buffer. The backslash lets the
    // same line be tried with the flag that keeps such lines.
    std::string longline = "\\" + std::string(4999, 'x');
    file(std::string(kHead) + longline + "\nDESIGN A O U X\nEND\nEOF\n");
    zddes3reader r{};
    ddes3_reader_init(&r, nullptr, nullptr, 0, true);
    ddes3_open(doc_->name, nullptr, nullptr, &r);
    ASSERT_EQ(code(), "      ");
    std::vector<char> buf(DDES3_LINE_MAX);
    ASSERT_NE(ddes3_read_line(&r, buf.data(), DDES3_LINE_MAX, true), nullptr);
    // The limit counts the terminating zero, so 4095 characters remain.
    EXPECT_EQ(std::string(buf.data()).size(), 4095u);
    // The next read must give the DESIGN line: the 905 characters cut off are dropped and do not
    // come back as a line of their own.
    ASSERT_NE(ddes3_read_line(&r, buf.data(), DDES3_LINE_MAX, false), nullptr);
    EXPECT_STREQ(buf.data(), "DESIGN A O U X");
    ddes3_reader_release(&r);
}

TEST_F(Ddes3Read, BridgesOfTwoShapesCutTheLine)
{
    // The negative count -2 announces two BRIDGE lines, each with a shape letter, a position as a
    // fraction of the length and a width. On 100 mm the bridges lie at 25 and 75.
    file(std::string(kHead) +
         "DESIGN A O U X\nLINE cut 0 0 100 0 101 0 P2 -2 0\nBRIDGE C 0.25 3\nBRIDGE D 0.75 3\nEND\nEOF\n");
    ddes3_restore(doc_, nullptr, nullptr, 0, false);
    ASSERT_EQ(code(), "      ");
    zitemtree* d1 = sect(doc_->root, "D1");
    const zitem* a = at(d1, 100);
    const zitem* b = at(d1, 200);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (const zitem* piece : {a, b}) {
        EXPECT_FLOAT_EQ(item_as_line(piece)->seg.length, 50.0f);
        zbridgework w{};
        bridge_pattern_of_item(piece, &w);
        EXPECT_EQ(w.kind, 3);
        ASSERT_EQ(w.count, 1);
        // Positions count from the start of each piece: 25 in the first, and 75 - 50 = 25 in the
        // second.
        EXPECT_NEAR(w.pos[0], 25.0f, 1e-3);
        EXPECT_NEAR(w.width, 3.0f, 1e-5);
    }
    zbridgework wa{}, wb{};
    bridge_pattern_of_item(a, &wa);
    bridge_pattern_of_item(b, &wb);
    // The shapes C and D give different side values, and a pattern has one side for all its
    // bridges, which is why the line has to be cut.
    EXPECT_EQ(wa.side, 0);
    EXPECT_EQ(wb.side, 33);
    // The cut falls midway between the two bridges, (25 + 75) / 2 = 50, and the pieces meet there
    // without a gap.
    EXPECT_FLOAT_EQ(item_as_line(a)->seg.end.x, 50.0f);
    EXPECT_FLOAT_EQ(item_as_line(b)->seg.start.x, 50.0f);
}

TEST_F(Ddes3Read, GroupsAlternateTheirWalk)
{
    std::string body;
    // Upright lines at x = 0 to 9 inches, P2 at even and P3 at odd x, so a line's start tells both
    // its group and its place in the file.
    for (int i = 0; i < 10; ++i)
        body += "LINE cut " + std::to_string(i) + " 0 " + std::to_string(i) + " 5 101 0 P" +
                (i % 2 == 0 ? "2" : "3") + " 0\n";
    body += "CIRCLE cut 0 0 10 90 101 0 P2 0\n";
    // A 'C' line that does not read as CIRCLE is a CORNER: an arc without bridge fields.
    body += "CORNER cut 10 0 0 10 0 0 90 101 0 P2\n";
    file(std::string("DDES3.0\nI\nSIZE 0 0 1 1\n") + "DESIGN A O U X\n" + body + "END\nEOF\n");
    ddes3_restore(doc_, nullptr, nullptr, 0, true);
    ASSERT_EQ(code(), "      ");
    // With wrap set the D sections hang under S.D instead of directly under the root.
    zitemtree* d = sect(sect(doc_->root, "S"), "D");
    ASSERT_NE(d, nullptr);
    zitemtree* d1 = sect(d, "D1");
    // The first walk runs forwards and takes the P2 items; the next starts at the far end, so D2
    // holds the P3 lines from x = 9 down to x = 1.
    zitemtree* d2 = sect(d, "D2");
    ASSERT_NE(d1, nullptr);
    ASSERT_NE(d2, nullptr);
    // The first group in file order, with the circle last.
    const float in = 25.4f;
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(item_as_line(at(d1, 100 * (k + 1)))->seg.start.x, 2 * k * in);
    const zitem* c = at(d1, 600);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(item_as_line(c)->seg.start.x, 0.0f, 1e-3);
    EXPECT_NEAR(item_as_line(c)->seg.start.y, 10 * in, 1e-3);
    EXPECT_NEAR(item_as_line(c)->seg.sweep, 2 * M_PI, 1e-4);
    const zitem* corner = at(d1, 700);
    ASSERT_NE(corner, nullptr);
    // A quarter circle of radius 10 from (10, 0) to (0, 10): its length is 10 * pi / 2 = 5 * pi
    // inches, about 399 mm.
    const zgeomline_tag& cs = item_as_line(corner)->seg;
    EXPECT_NEAR(cs.start.x, 10 * in, 1e-3);
    EXPECT_NEAR(cs.end.y, 10 * in, 1e-3);
    EXPECT_NEAR(cs.radius, 10 * in, 1e-3);
    EXPECT_NEAR(cs.sweep, M_PI / 2, 1e-5);
    EXPECT_NEAR(cs.length, 5 * M_PI * in, 1e-2);
    EXPECT_EQ(corner->pointage, 2);
    // The second group in reverse file order.
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(item_as_line(at(d2, 100 * (k + 1)))->seg.start.x, (9 - 2 * k) * in);
}

// The layout L places design B twice and includes block K; B in turn includes block Q. The lines
// are 100, 10, 1 and 2 long, so a length tells which section an item came from.
const char* const kLayout =
    "DDES3.0\nM\nSIZE 0 0 100 100\n"
    "LAYOUT L O U X\nINCLUDE B x 10 0 0 1 1\nINCLUDE B x 50 0 90 -1 1\nINCLUDE K x 0 0 0 1 1\n"
    "LINE cut 0 0 100 0 101 0 P2 0\nEND\n"
    "DESIGN B I D Y\nLINE cut 0 0 10 0 101 0 P2 0\nINCLUDE Q x 1 1 0 1 1\nEND\n"
    "BLOCK K O U X\nLINE cut 0 0 1 0 101 0 P2 0\nEND\n"
    "BLOCK Q O U X\nLINE cut 0 0 2 0 101 0 P2 0\nEND\nEOF\n";

TEST_F(Ddes3Read, LayoutListsItsDesignsAndPlacements)
{
    file(kLayout);
    zimpattrtable attrs{};
    int32_t layout = -1;
    zddes3layoutlist* designs = nullptr;
    zddes3layoutlist* places = nullptr;
    ddes3_load(doc_, nullptr, &layout, &attrs, &designs, &places);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(layout, 1);
    // The layout's own section counts as a design, listed first as "_L_". B is listed once
    // although it is included twice.
    ASSERT_EQ(designs->count, 2);
    EXPECT_STREQ(designs->first->name, "_L_");
    EXPECT_STREQ(designs->first->link->name, "B");
    ASSERT_EQ(places->count, 3);
    // The first entry is passed over; the two includes of B follow it in file order. K is a block,
    // not a design, so it adds no placement.
    const zddes3layoutentry* p1 = places->first->link;
    const zddes3layoutentry* p2 = p1->link;
    EXPECT_STREQ(p1->name, "B");
    EXPECT_FLOAT_EQ(p1->placement.tx, 10.0f);
    EXPECT_FLOAT_EQ(p2->placement.tx, 50.0f);
    // Mirrored in x, then turned a quarter: x goes to y.
    EXPECT_NEAR(p2->placement.a, 0.0f, 1e-6);
    // For example (1, 0) is mirrored to (-1, 0) and turned by 90 degrees to (0, -1), so x enters
    // the new y with the factor -1.
    EXPECT_NEAR(p2->placement.c, -1.0f, 1e-6);
    // The layout's own lines keep their tool name, the design's are wrapped.
    ASSERT_GE(attrs.tool_count, 2);
    EXPECT_STREQ(attrs.tools[0], "cut");
    EXPECT_STREQ(attrs.tools[1], "_cut_");
}

TEST_F(Ddes3Read, RestoringOneDesignOfALayout)
{
    file(kLayout);
    ddes3_restore(doc_, nullptr, "B", 0, false);
    ASSERT_EQ(code(), "      ");
    const zitem* line = at(sect(doc_->root, "D1"), 100);
    ASSERT_NE(line, nullptr);
    // 10 is the length of B's own line; the layout's line would give 100.
    EXPECT_FLOAT_EQ(item_as_line(line)->seg.length, 10.0f);
    // Q is included by B only; K by the layout only.
    EXPECT_NE(doc_find_by_name(doc_, "Q"), nullptr);
    // A document named K may exist, as long as no tree was built in it.
    const zdoc_tag* k = doc_find_by_name(doc_, "K");
    EXPECT_TRUE(k == nullptr || k->root == nullptr);
    // The include of Q sits in B's non-line group.
    zitemtree* d2 = sect(doc_->root, "D2");
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2->header->sclass, 1000);
}

TEST_F(Ddes3Read, RestoringALayoutWholeMakesEverySection)
{
    file(kLayout);
    ddes3_restore(doc_, nullptr, nullptr, 0, false);
    ASSERT_EQ(code(), "      ");
    // Q is reached only through B, yet it gets a document too, since every section after the first
    // is made.
    for (const char* name : {"B", "K", "Q"}) {
        zdoc_tag* d = doc_find_by_name(doc_, name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_NE(d->root, nullptr) << name;
    }
}

TEST_F(Ddes3Read, RuleBlocksGoToTheRulePathTree)
{
    // The line inside the rule block repeats the code and pointage of the line before it, so only
    // its place in the block can set it apart.
    file(std::string(kHead) +
         "DESIGN A O U X\nLINE cut 0 0 100 0 101 0 P2 0\nRULE START 1\nLINE cut 0 0 5 0 101 0 P2 0\n"
         "TEXT t 0 0 1 0 1\nRULE END 1\nEND\nEOF\n");
    ddes3_restore(doc_, nullptr, nullptr, 0, false);
    ASSERT_EQ(code(), "      ");
    zitemtree* path = sect(sect(sect(doc_->root, "RULEPATH"), "RULE"), "PATH1");
    ASSERT_NE(path, nullptr);
    // Path sections are numbered from 10, not from 100 like the D sections.
    EXPECT_EQ(path->first, 10);
    // 902 is the second attribute combination: the rule line does not share the first one with the
    // otherwise equal cutting line.
    EXPECT_EQ(path->header->sclass, 902);
    EXPECT_NE(sect(sect(doc_->root, "RULEPATH"), "GEOM"), nullptr);
}

}  // namespace

namespace {

TEST_F(Ddes3Read, TuningEntriesGetLayerCodesAndKernelRuleTypes)
{
    file(std::string(kHead) +
         "DESIGN A O U X\nLINE cut 0 0 1 0 101 0 P2 0\nLINE cut 0 0 1 0 101 0 P2 0\nLINE crs 0 0 1 0 102 0 P2 0\n"
         "LINE x 0 0 1 0 5 0 P3 0\nLINE FSTRIP 0 0 1 0 300 0 P2 0\nLINE cut 0 0 1 0 1200 0 P2 0\nEND\nEOF\n");
    // The list takes some 75 KB, so it lives on the heap. make_unique zeroes it, which leaves
    // types_doc null: no rule types get defined in a document.
    auto list = std::make_unique<zddes3tunelist>();
    ddes3_collect_tuning(doc_->name, list.get());
    ASSERT_EQ(code(), "      ");
    // The repeated line is one entry; the code above 999 none.
    ASSERT_EQ(list->count, 4);
    struct Want {
        const char* cols[3];
        const char* target;
        int rule;
    } want[] = {
        {{"101", "2", "_cut_"}, "0", 1},
        // A second unknown layer is "NL" at once.
        {{"102", "2", "_crs_"}, "NL", 2},
        {{"5", "3", "_x_"}, "5", 0},
        {{"300", "2", "_FSTRIP_"}, "D3", 194},
    };
    for (int i = 0; i < 4; ++i) {
        const zddes3tuneentry& e = list->entry[i];
        for (int c = 0; c < 3; ++c)
            EXPECT_STREQ(e.column[c], want[i].cols[c]) << i;
        EXPECT_STREQ(e.target, want[i].target) << i;
        EXPECT_EQ(e.rule_type, want[i].rule) << i;
    }
    // A layout's own section takes the letter scheme; FSTRIP keeps its name there.
    file("DDES3.0\nM\nSIZE 0 0 1 1\nLAYOUT L O U X\nLINE cut 0 0 1 0 101 0 P2 0\n"
         "LINE FSTRIP 0 0 1 0 300 0 P2 0\nRULE START 1\nLINE r 0 0 1 0 101 0 P2 0\nRULE END 1\nEND\nEOF\n");
    // The same list is passed again. A count of 3 and not 7 shows that each collection starts from
    // an empty list.
    ddes3_collect_tuning(doc_->name, list.get());
    ASSERT_EQ(list->count, 3);
    EXPECT_STREQ(list->entry[0].target, "DE");
    EXPECT_STREQ(list->entry[1].target, "FS");
    // The kernel rule depends on the tool name as well as on the code: 300 gave 194 under
    // "_FSTRIP_" above, and gives 179 where the name stays FSTRIP.
    EXPECT_EQ(list->entry[1].rule_type, 179);
    EXPECT_STREQ(list->entry[2].target, "RP");
    EXPECT_STREQ(list->entry[2].column[2], "RULEPATH");
}

TEST(Ddes3Codes, KernelRuleCodesAndLayerSchemes)
{
    struct Case {
        int code;
        int kernel;
        const char* letters;
        const char* numeric;
    } cases[] = {
        {101, 1, "DE", "??"}, {103, 3, "DE", "??"}, {112, 93, "SR", "D1"}, {153, 217, "DR", "1"},
        {12, 85, "D0", "10"}, {11, 11, "D0", "7"},  {303, 195, "WS", "D3"}, {650, 0, "NM", "NL"},
        {40, 0, "D0", "5"},   {43, 209, "D0", "5"}, {-3, 0, "D0", "5"},     {950, 0, "D9", "D9"},
    };
    for (const Case& c : cases) {
        char l[8], n[8];
        ddes3_layer_code_letters(c.code, l, false);
        ddes3_layer_code_numeric(c.code, n, false);
        // The tool name "x" has no special meaning to the lookup, so the code alone decides the
        // result.
        EXPECT_EQ(ddes3_kernel_rule_code(c.code, "x"), c.kernel) << c.code;
        EXPECT_STREQ(l, c.letters) << c.code;
        EXPECT_STREQ(n, c.numeric) << c.code;
    }
}

}  // namespace

namespace {

TEST_F(Ddes3Read, TextsDecodeTheirBodiesAndKeepTheirHeight)
{
    file("DDES3.0\nI\nSIZE 0 0 1 1\nDESIGN A O U X\nTEXT t 1 2 10 0 5\nab\\\ncd\\41\\4x{D}\\\\\nEND\nEOF\n");
    ddes3_restore(doc_, nullptr, nullptr, 0, false);
    ASSERT_EQ(code(), "      ");
    const zitem* it = at(sect(doc_->root, "D1"), 100);
    ASSERT_NE(it, nullptr);
    ASSERT_EQ(it->kind, TPLOTTEXT);
    const zplottext* t = item_as_text(it);
    // The size is in hundredths of an inch: 10 is 0.1 inch, or 2.54 mm.
    EXPECT_FLOAT_EQ(t->size, 2.54f);
    // The justification counts from 1 in the file and from 0 in the item, so 5 becomes 4.
    EXPECT_EQ(t->just, 4);
    EXPECT_FLOAT_EQ(t->pos.x, 25.4f);
    char body[64] = {0};
    int16_t n = 0;
    textblk_get_max(t->text, body, sizeof body - 1, &n);
    // \41 is two hex digits and becomes A, \4x is not a full escape and stays as it is, {D}
    // becomes " DIA", and the double backslash becomes one.
    EXPECT_EQ(std::string(body, static_cast<size_t>(n)), "ab{nl}cdA\\4x DIA\\");
}

}  // namespace

namespace {

TEST_F(Ddes3Read, ArrowsAndDimensions)
{
    file("DDES3.0\nI\nSIZE 0 0 1 1\nDESIGN A O U X\n"
         "ARROW t 1 0 0 0 0.1\n"
         "ARROWT t 2 0 1 0 0.1 3 1 10 5\nnote\n"
         "DIMH t 0 0 2 0 1 1 10 0.5 0.25\n{V}\n"
         "DIMP t 0 0 0 2 1 1 10 0.5 0.5\nP\n"
         "DIMA t 1 0 0 1 0 0 1 1 99 10 1 1\nA\n"
         "DIMR t 1 0 0 0 3 0 10 99\nR\n"
         "DIMD t 1 0 0 0 0.5 0 10 99\nD\n"
         "DIMH t 0 0 2 0\nshort\n"
         "END\nEOF\n");
    // The points as the records give them (no document: nothing laid out).
    zddes3reader r{};
    zimpattrtable attrs{};
    ddes3_reader_init(&r, nullptr, &attrs, 0, true);
    ddes3_open(doc_->name, nullptr, nullptr, &r);
    zitem* list = nullptr;
    ASSERT_TRUE(ddes3_section_start(nullptr, &list, &r, nullptr, true));
    // The short DIMH is rejected, and the line after it is no record either.
    EXPECT_EQ(r.error_count, 2);
    std::vector<const zitem*> items;
    for (const zitem* it = list; it != nullptr; it = it->link)
        items.push_back(it);
    // Two arrows, the text of the second behind it, five dimensions.
    ASSERT_EQ(items.size(), 8u);
    const zarrowitem* a = item_as_arrow(items[0]);
    ASSERT_EQ(items[0]->kind, TARROW);
    EXPECT_EQ(items[0]->type, 20);
    EXPECT_FLOAT_EQ(a->start.x, 0.0f);
    // The record names the tip first, so its first point (1, 0) becomes the end of the arrow and
    // its second the start.
    EXPECT_FLOAT_EQ(a->end.x, 25.4f);
    EXPECT_NEAR(a->head_size, 0.1f * 25.4f * 1.1f, 1e-4f);
    ASSERT_EQ(items[1]->kind, TARROW);
    ASSERT_EQ(items[2]->kind, TPLOTTEXT);
    EXPECT_FLOAT_EQ(item_as_text(items[2])->size, 2.54f);
    const zdimitem* h = item_as_dim(items[3]);
    ASSERT_EQ(items[3]->kind, TDISTANCE);
    // 2 inches are 50.8 mm. P1 to P2 runs along +x, so the offsets of 0.5 and 0.25 inch go
    // downwards, to -12.7 and -6.35.
    EXPECT_FLOAT_EQ(h->p2.x, 50.8f);
    // Offsets go to the right of P1 -> P2.
    EXPECT_NEAR(h->p3.y, -12.7f, 1e-4f);
    EXPECT_NEAR(h->p4.y, -6.35f, 1e-4f);
    EXPECT_FLOAT_EQ(h->place.size, 2.54f);
    EXPECT_STREQ(h->text, "{V}");
    const zdimitem* p = item_as_dim(items[4]);
    // P1 to P2 runs straight up here, and the text turns with it: 90 degrees, in radians.
    EXPECT_NEAR(p->place.angle, 1.5707963f, 1e-6f);
    const zdimitem* ang = item_as_dim(items[5]);
    ASSERT_EQ(items[5]->kind, TANGLE);
    // P1 moved towards the vertex by the offset less half the text size.
    EXPECT_NEAR(ang->p3.x, 1.27f, 1e-3f);
    const zdimitem* rad = item_as_dim(items[6]);
    ASSERT_EQ(items[6]->kind, TRADIUS);
    // The text lies beyond the measured point: a leader to it.
    EXPECT_FLOAT_EQ(rad->p1.x, 76.2f);
    EXPECT_FLOAT_EQ(rad->p2.x, 25.4f);
    EXPECT_FLOAT_EQ(rad->p3.x, 76.2f);
    EXPECT_FLOAT_EQ(rad->p4.x, 0.0f);
    // Here the text lies at 0.5 inch, short of the measured point at 1 inch, so no leader is
    // needed and P1 and P3 stay at the centre.
    const zdimitem* dia = item_as_dim(items[7]);
    ASSERT_EQ(items[7]->kind, TDIAMETER);
    EXPECT_FLOAT_EQ(dia->p1.x, 0.0f);
    EXPECT_FLOAT_EQ(dia->p3.x, 0.0f);
    // The items vector only points into this list, so its entries must not be used from here on.
    itemlist_free(&list);
    ddes3_reader_release(&r);

    // With a document the dimensions get their values.
    ddes3_restore(doc_, nullptr, nullptr, 0, false);
    ASSERT_EQ(code(), "      ");
    const zitem* dim = nullptr;
    // Stops at the first distance item or at the first unused line number. Either DIMH or DIMP may
    // come first, but both measure 2 inches, so the expected value does not depend on the order.
    for (int line = 100; at(sect(doc_->root, "D1"), line) != nullptr && dim == nullptr; line += 100)
        if (at(sect(doc_->root, "D1"), line)->kind == TDISTANCE)
            dim = at(sect(doc_->root, "D1"), line);
    ASSERT_NE(dim, nullptr);
    EXPECT_NEAR(item_as_dim(dim)->value, 50.8f, 1e-3f);
}

TEST_F(Ddes3Read, AnnotationsAreRefusedInRuleBlocks)
{
    file(std::string(kHead) +
         "DESIGN A O U X\nRULE START 1\nLINE cut 0 0 5 0 101 0 P2 0\nARROW t 1 0 0 0 1\nDIMR t 1 0 0 0 3 0 10 9\nR\n"
         "RULE END 1\nEND\nEOF\n");
    zddes3reader r{};
    zimpattrtable attrs{};
    ddes3_reader_init(&r, nullptr, &attrs, 0, true);
    ddes3_open(doc_->name, nullptr, nullptr, &r);
    zitem* items = nullptr;
    ASSERT_TRUE(ddes3_section_start(nullptr, &items, &r, nullptr, true));
    // The arrow, the dimension and its text line.
    EXPECT_EQ(r.error_count, 3);
    itemlist_free(&items);
    ddes3_reader_release(&r);
}

}  // namespace
