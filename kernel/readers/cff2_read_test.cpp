// Tests of the CFF2 reader: header and block search, parameter file, item
// records with units and attributes, and the resolution of block calls.

#include "kernel/readers/cff2_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

// Fixture that writes a small die file, reads one block of it and looks at the resulting items. A
// test can run the steps through block() or call them one by one. The reader, the chain in items_
// and the attribute table belong to the fixture, so a test that hands items_ to the document must
// set it to null.
class Cff2Read : public CommandDocTest {
protected:
    void SetUp() override
    {
        // The table is made anew for each test, so the first attribute triple a test reads gets
        // index 1 and the item count kept in the table starts at zero.
        CommandDocTest::SetUp();
        table_ = std::make_unique<zimpattrtable>();
    }
    void TearDown() override
    {
        // The chain, the AUX list and the open channel are released before the base fixture takes
        // the document down. Tests that looped have already freed or replaced them, and what is
        // left here comes from the last read.
        itemlist_free(&items_);
        auxlist_free(&reader_.aux);
        cff2_close(&reader_);
        CommandDocTest::TearDown();
    }
    // Writes the die file and names the document after it.
    void file(const std::string& text)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the reader opens it. Binary mode keeps the line ends as written, which
        // matters to the tests that derive a limit from the text's size.
        std::ofstream(path("DIE.CF2"), std::ios::binary) << text;
        // The document's name must be set because the resolution of calls and the section reads
        // find the die file through it, not through reader_.
        std::snprintf(doc_->name, sizeof doc_->name, "%s", path("DIE.CF2").c_str());
    }
    std::string par(const std::string& text)
    {
        std::ofstream(path("PAR.TXT"), std::ios::binary) << text;
        return path("PAR.TXT");
    }
    void open() { cff2_open(doc_->name, nullptr, &reader_); }
    // The items of block name (main block for null).
    std::vector<zitem*> block(const char* name, const std::string& parfile = "")
    {
        // The order is fixed: the code is checked right after opening because cff2_parfile_read
        // clears it, and the parameter file must be read before the items because its order and
        // AUX table shape them. The returned pointers point into items_ and are valid until that
        // chain is freed or resolved.
        open();
        EXPECT_EQ(code(), "      ");
        cff2_parfile_read(parfile.c_str(), &reader_);
        bool found = name == nullptr ? cff2_find_main(&reader_) : cff2_find_sub(&reader_, name);
        EXPECT_TRUE(found);
        items_ = cff2_read_items(doc_, &reader_, table_.get());
        return itemlist_to_vector(items_);
    }
    zcff2reader reader_{};
    zitem* items_ = nullptr;
    std::unique_ptr<zimpattrtable> table_;
};

// A line before $BOF is allowed, and the V2 line ends the header, so the blocks start right behind
// it.
const char* const kHead = "junk\n$BOF\nV2\n";

TEST_F(Cff2Read, FileWithoutBofIsRefused)
{
    // The block itself is well formed; just the $BOF line is absent. Opening then reports "UIFEOF"
    // and leaves no channel behind.
    file("V2\nSUB,A\nL,2,1,0,0,0,10,0,0,0\nEND\n");
    open();
    EXPECT_EQ(code(), "UIFEOF");
    EXPECT_EQ(reader_.channel, nullptr);
}

TEST_F(Cff2Read, HeaderWithoutVersionLineEndsAtFirstEnd)
{
    // Without a V2 line the header runs on to the first END, which here is the end of block A. The
    // line SUB,A is swallowed with it, and B shares no first letter with A, so the search by the
    // shorter length cannot match either.
    file("$BOF\nSUB,A\nEND\nSUB,B\nL,2,1,0,0,0,10,0,0,0\nEND\n");
    open();
    EXPECT_FALSE(cff2_find_sub(&reader_, "A"));
}

// An exact name wins over an earlier block that only agrees over the
// shorter length; without an exact one the first agreeing block is taken.
TEST_F(Cff2Read, BlockSearchPrefersExactName)
{
    // P10 stands first in the file. P1 agrees with it over two characters, yet its own later block
    // wins. P has no block of its own and takes P10, as does the empty name. P2 differs from P10
    // and P1 in the second character and finds its exact block.
    struct Case {
        const char* wanted;
        float x;   // the x1 of the block's line
    } cases[] = {{"P1", 1}, {"P10", 10}, {"P", 10}, {"", 10}, {"P2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        file(std::string(kHead) + "SUB,P10\nL,2,1,0,10,0,20,0,0,0\nEND\nSUB,P1\nL,2,1,0,1,0,20,0,0,0\nEND\n"
                                  "SUB,P2\nL,2,1,0,2,0,20,0,0,0\nEND\n");
        auto v = block(c.wanted);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_FLOAT_EQ(item_as_line(v[0])->seg.start.x, c.x);
        // The next round overwrites items_ and reopens reader_, so both are released here;
        // TearDown would see just those of the last round.
        itemlist_free(&items_);
        cff2_close(&reader_);
    }
}

TEST_F(Cff2Read, MissingBlockIsNotFound)
{
    file(std::string(kHead) + "SUB,A\nEND\n");
    open();
    EXPECT_FALSE(cff2_find_sub(&reader_, "B"));
    EXPECT_FALSE(cff2_find_sub(&reader_, nullptr));
}

TEST_F(Cff2Read, LineAndArcRecordsWithUnitsAndBridges)
{
    // The fields of L are pointage, type, aux, both ends, bridge count and bridge width. Four
    // items come out: the record with nan, the one cut short, the lower-case l and the line behind
    // END give none. UI applies from its place on, so the first line stays 10 mm long while the
    // second becomes 10 * 25.4 = 254 mm.
    file(std::string(kHead) + "SUB,A\nL,2,1,0,0,0,10,0,0,0\nUI\nL,3.7,5,2,0,0,10,0,3,0.25\n"
                              "A,2,1,0,10,0,0,10,0,0,1,0,0\nA,2,1,0,10,0,0,10,0,0,-1,0,0\n"
                              "L,2,1,0,nan,0,10,0,0,0\nL,2,1,0,0,0\nl,2,1,0,0,0,10,0,0,0\nEND\n"
                              "L,2,1,0,0,0,99,0,0,0\n");
    auto v = block("A");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(item_as_line(v[0])->seg.length, 10.0f);
    // The item's line field holds the 1-based index of its attribute triple: 2,1,0 is entered
    // first and gets 1, then 3,5,2 gets 2. The units in force are no part of the triple.
    EXPECT_EQ(v[0]->line, 1);
    EXPECT_EQ(v[0]->pointage, 2);
    const zlineitem* inch = item_as_line(v[1]);
    EXPECT_NEAR(inch->seg.length, 254.0f, 1e-3);
    EXPECT_EQ(v[1]->type, 5);
    // The pointage 3.7 is cut to 3, not rounded.
    EXPECT_EQ(v[1]->pointage, 3);
    EXPECT_EQ(v[1]->line, 2);
    zbridgework w{};
    bridge_pattern_of_item(v[1], &w);
    EXPECT_EQ(w.kind, 1);
    EXPECT_EQ(w.count, 3);
    // The bridge width follows the units as lengths do: 0.25 inch * 25.4 = 6.35 mm.
    EXPECT_NEAR(w.width, 6.35f, 1e-4);
    const zlineitem* ccw = item_as_line(v[2]);
    EXPECT_NEAR(ccw->seg.radius, 254.0f, 1e-3);
    // Both arcs run from (10,0) to (0,10) about the origin. Direction 1 turns counter-clockwise
    // through a quarter circle, and -1 goes the long way round, three quarters with a negative
    // sweep.
    EXPECT_NEAR(ccw->seg.sweep, M_PI / 2, 1e-4);
    EXPECT_NEAR(item_as_line(v[3])->seg.sweep, -3 * M_PI / 2, 1e-4);
    EXPECT_EQ(v[2]->line, 1);   // the same attribute triple as the first line
}

TEST_F(Cff2Read, CornersConvertAfterTheInchLine)
{
    // The same corners are read without and with a UI line before them, giving 1 and 1 * 25.4 =
    // 25.4 for llx. The reader is closed between the files because block() opens it again; these
    // blocks hold no items, so no chain needs freeing.
    file(std::string(kHead) + "MAIN\nLL,1,2\nUR,3,4\nEND\n");
    block(nullptr);
    EXPECT_FLOAT_EQ(reader_.llx, 1);
    EXPECT_FLOAT_EQ(reader_.ury, 4);
    cff2_close(&reader_);
    file(std::string(kHead) + "MAIN\nUI\nLL,1,2\nUR,3,4\nEND\n");
    block(nullptr);
    EXPECT_NEAR(reader_.llx, 25.4f, 1e-4);
    EXPECT_NEAR(reader_.lly, 50.8f, 1e-4);
    EXPECT_NEAR(reader_.urx, 76.2f, 1e-4);
    cff2_close(&reader_);
    // A corner with one value or with no number is passed over. The corners then keep their
    // inverted start values, lower at 1e10 and upper at -1e10, which also shows that opening
    // resets what the file before had set.
    file(std::string(kHead) + "MAIN\nLL,1\nUR,x\nEND\n");
    block(nullptr);
    EXPECT_EQ(reader_.llx, 1e10f);
    EXPECT_EQ(reader_.urx, -1e10f);
}

TEST_F(Cff2Read, BlockAfterInchMainInheritsInches)
{
    // The search for A passes through the main block and picks up its UI line on the way, so A's
    // line of length 1 is read as 25.4 mm although A itself names no unit.
    file(std::string(kHead) + "MAIN\nUI\nC,A,0,0,0,1,1\nEND\nSUB,A\nL,2,1,0,0,0,1,0,0,0\nEND\n");
    auto v = block("A");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(item_as_line(v[0])->seg.length, 25.4f, 1e-4);
}

TEST_F(Cff2Read, ParameterFileMapsTypesLaterEntryWins)
{
    // The seventh token of the first line, 1, is the order, and lines before AUX are ignored. In
    // the table, commas and blanks both separate, an empty line is skipped, -102 loses its sign,
    // the type 99999 becomes 0 and an absent aux is 0. The entry behind END is not read.
    std::string p = par("a b c d e f 1 h\nignored 9 9 9\nAUX\n101,5,2\n\n-102 5 2\n7 99999 3\n8 6\nEND\n200 5 2\n");
    // Type 5 with aux 2 matches the codes 101 and 102, and the later 102 wins. Type 6 with aux 0
    // matches the entry whose aux was left out and becomes 8.
    file(std::string(kHead) + "SUB,A\nL,2,5,2,0,0,1,0,0,0\nL,2,6,0,0,0,1,0,0,0\nEND\n");
    auto v = block("A", p);
    EXPECT_EQ(reader_.order, 1);
    std::vector<std::array<int, 3>> aux;
    for (zauxentry* e = reader_.aux; e != nullptr; e = e->next)
        aux.push_back({e->code, e->type, e->aux});
    std::vector<std::array<int, 3>> want{{101, 5, 2}, {102, 5, 2}, {7, 0, 3}, {8, 6, 0}};
    EXPECT_EQ(aux, want);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]->type, 102);
    EXPECT_EQ(v[1]->type, 8);
    EXPECT_EQ(table_->cff2_entries[0][0], 5);   // the table keeps the file's type
}

TEST_F(Cff2Read, ParameterHeaderTokensAreCutAtNine)
{
    // The seventh token has eleven digits, and its first nine are kept, which makes the number fit
    // a 32-bit int.
    std::string p = par("1 2 3 4 5 6 12345678901\n");
    file(std::string(kHead) + "SUB,A\nEND\n");
    block("A", p);
    EXPECT_EQ(reader_.order, 123456789);
}

TEST_F(Cff2Read, MissingParameterFileReportsItsCode)
{
    file(std::string(kHead) + "SUB,A\nEND\n");
    // No die file is opened first, so the code seen here comes from the parameter file alone, and
    // the AUX list stays empty.
    cff2_parfile_read(path("NONE.PAR").c_str(), &reader_);
    EXPECT_NE(code(), "      ");
    EXPECT_EQ(reader_.aux, nullptr);
}

TEST_F(Cff2Read, TextRecords)
{
    // The line after a T record is its text. The first record has height 5 and width 10, so its
    // size is 5 and its expansion 10 / 5 = 2. The second has height 0, which cannot serve as a
    // divisor, and gets expansion 1.
    file(std::string(kHead) + "SUB,A\nT,2,1,0,10,20,0,5,10\nHELLO\nT,2,1,0,10,20,90,0,1\nX\nUI\n"
                              "T,1,1,0,1,1,0,1,1\n");
    auto v = block("A");
    ASSERT_EQ(v.size(), 2u);   // the last record has no text line
    const zplottext* t = item_as_text(v[0]);
    EXPECT_EQ(v[0]->just, 6);
    EXPECT_FLOAT_EQ(t->size, 5);
    EXPECT_FLOAT_EQ(t->expansion, 2);
    // The position is not the insertion point of the record: from (10,20) it moves by 2.5 to the
    // left and 2.25 down at this size of 5.
    EXPECT_NEAR(t->pos.x, 7.5f, 1e-5);
    EXPECT_NEAR(t->pos.y, 17.75f, 1e-5);
    EXPECT_GT(t->width, 0);
    char buf[16];
    int16_t n = 0;
    textblk_get_max(t->text, buf, 16, &n);
    EXPECT_EQ(std::string(buf, n), "HELLO");
    EXPECT_FLOAT_EQ(item_as_text(v[1])->expansion, 1.0f);
}

TEST_F(Cff2Read, TableFullAndNonFiniteRecords)
{
    // The loop writes one more distinct triple than the table can hold. The record with inf makes
    // no item, and the last line finds no place in the table, so CFF2_ATTR_MAX items remain and
    // the read ends with "UILSPA".
    std::string body = std::string(kHead) + "SUB,A\nL,2,1,0,inf,0,1,0,0,0\n";
    for (int i = 0; i < CFF2_ATTR_MAX + 1; ++i)
        body += "L," + std::to_string(i) + ",1,0,0,0,1,0,0,0\n";
    file(body + "END\n");
    open();
    ASSERT_TRUE(cff2_find_sub(&reader_, "A"));
    items_ = cff2_read_items(doc_, &reader_, table_.get());
    EXPECT_EQ(code(), "UILSPA");
    EXPECT_EQ(itemlist_to_vector(items_).size(), static_cast<size_t>(CFF2_ATTR_MAX));
    EXPECT_EQ(table_->cff2_count, CFF2_ATTR_MAX);
}

class Cff2Calls : public Cff2Read {
protected:
    // Reads the main block, then replaces its calls. The reader is closed in between because the
    // resolution reads the die file itself. It takes over the chain and returns a new head, so
    // items_ must be set from the result. With parflag true an empty parname is not replaced by
    // the default name.
    std::vector<zitem*> resolve(const char* parname = "", bool parflag = true)
    {
        auto v = block(nullptr);
        (void)v;
        cff2_close(&reader_);
        items_ = cff2_resolve_calls(doc_, items_, nullptr, parname, parflag, table_.get());
        return itemlist_to_vector(items_);
    }
};

TEST_F(Cff2Calls, PlacementOrderOfScaleAndRotation)
{
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        std::string p = par("a b c d e f " + std::to_string(order) + "\n");
        // The call places the line from (0,0) to (1,0) at (100,50), turned by 90 degrees and
        // scaled 2 in x and 1 in y. With order 0 it is turned first, and the y scale of 1 gives
        // the end (100,51). With order 1 it is scaled to length 2 first and then turned, giving
        // (100,52).
        file(std::string(kHead) + "MAIN\nC,PART1,100,50,90,2,1\nEND\nSUB,PART1\nL,2,1,0,0,0,1,0,0,0\nEND\n");
        reader_.order = order;   // the main block's call is read with the file's order
        open();
        // The steps are spelled out instead of using resolve() because the main block must be read
        // with the order of this parameter file, which resolve() does not hand to block().
        cff2_parfile_read(p.c_str(), &reader_);
        ASSERT_TRUE(cff2_find_main(&reader_));
        items_ = cff2_read_items(doc_, &reader_, table_.get());
        cff2_close(&reader_);
        items_ = cff2_resolve_calls(doc_, items_, nullptr, p.c_str(), true, table_.get());
        auto v = itemlist_to_vector(items_);
        ASSERT_EQ(v.size(), 1u);
        const zgeomline_tag& g = item_as_line(v[0])->seg;
        EXPECT_NEAR(g.start.x, 100, 1e-4);
        EXPECT_NEAR(g.start.y, 50, 1e-4);
        EXPECT_NEAR(g.end.x, 100, 1e-4);
        EXPECT_NEAR(g.end.y, order == 0 ? 51 : 52, 1e-4);
        itemlist_free(&items_);
        auxlist_free(&reader_.aux);
    }
}

TEST_F(Cff2Calls, NestedCallsResolveToTenLevels)
{
    // B0 calls B1 ... calls B11, which holds a line: eleven levels below MAIN's call.
    std::string body = std::string(kHead) + "MAIN\nC,B0,0,0,0,1,1\nC,MISSING,0,0,0,1,1\nEND\n";
    for (int i = 0; i <= 11; ++i)
        body += "SUB,B" + std::to_string(i) + "\nL,2,1,0,0,0,1,0,0,0\n" +
                (i < 11 ? "C,B" + std::to_string(i + 1) + ",1,0,0,1,1\n" : "") + "END\n";
    file(body);
    auto v = resolve();
    // The first pass places B0 and the tenth B9. Each nested call shifts by 1 in x, so the line of
    // Bi starts at x = i. The call of MISSING leaves nothing behind.
    ASSERT_EQ(v.size(), 11u);   // lines of B0..B9, then the call of B10 stays
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(v[i]->kind, TLINE);
        EXPECT_NEAR(item_as_line(v[i])->seg.start.x, i, 1e-4);
    }
    ASSERT_EQ(v[10]->kind, TSECTION);
    EXPECT_TRUE(item_as_section(v[10])->include);
    EXPECT_STREQ(item_as_section(v[10])->path, "B10");
    EXPECT_EQ(table_->cff2_count, 1);   // one triple over every block
}

TEST_F(Cff2Calls, ExactNameIsPlacedNotAnEarlierLongerOne)
{
    // P is called after PX and its block also stands after PX's. The lengths 1 and 5 tell which
    // block was placed: had the agreement over the shorter length been enough, the second call
    // would have given 1 too.
    file(std::string(kHead) + "MAIN\nC,PX,0,0,0,1,1\nC,P,0,0,0,1,1\nEND\nSUB,PX\nL,2,1,0,0,0,1,0,0,0\nEND\n"
                              "SUB,P\nL,2,1,0,0,0,5,0,0,0\nEND\n");
    auto v = resolve();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_FLOAT_EQ(item_as_line(v[0])->seg.length, 1);
    EXPECT_FLOAT_EQ(item_as_line(v[1])->seg.length, 5);
}

// A block called again from a deeper level is placed there too, even when
// the call hides behind a text line that reads "END".
TEST_F(Cff2Calls, BlockCalledAgainOneLevelDown)
{
    // The END after the T record is taken as the text, so block B goes on to its call of A. The
    // items of a call stand in the place of the call, which gives A's line, the text, and A's line
    // again at x = 5.
    file(std::string(kHead) + "MAIN\nC,A,0,0,0,1,1\nC,B,0,0,0,1,1\nEND\nSUB,A\nL,2,1,0,0,0,1,0,0,0\nEND\n"
                              "SUB,B\nT,0,0,0,0,0,0,1,1\nEND\nC,A,5,0,0,1,1\nEND\n");
    auto v = resolve();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(item_as_line(v[0])->seg.start.x, 0);
    EXPECT_EQ(v[1]->kind, TPLOTTEXT);
    ASSERT_EQ(v[2]->kind, TLINE);
    EXPECT_FLOAT_EQ(item_as_line(v[2])->seg.start.x, 5);
}

// Calls multiply a block's items: past the limit of one restore the
// resolution stops with "UILSPA" and drops the calls it has not placed.
TEST_F(Cff2Calls, ItemLimitOfARestoreDropsTheRemainingCalls)
{
    const std::string text = std::string(kHead) + "MAIN\nC,A,0,0,0,1,1\nC,A,10,0,0,1,1\nC,A,20,0,0,1,1\nEND\n"
                                                  "SUB,A\nL,2,1,0,0,0,1,0,0,0\nL,2,1,0,0,1,1,1,0,0\nEND\n";
    file(text);
    block(nullptr);
    cff2_close(&reader_);
    // The limit of this file's size (its lines after the header, each with its end);
    // the block read counts its two items too.
    table_->cff2_items = CFF2_ITEMS_PER_BYTE * static_cast<int64_t>(text.size() - std::strlen(kHead)) - 5;
    items_ = cff2_resolve_calls(doc_, items_, nullptr, "", true, table_.get());
    EXPECT_EQ(code(), "UILSPA");
    auto v = itemlist_to_vector(items_);
    ASSERT_EQ(v.size(), 3u);   // the first call whole, one item of the second
    for (zitem* it : v)
        EXPECT_EQ(it->kind, TLINE);
    EXPECT_FLOAT_EQ(item_as_line(v[2])->seg.start.x, 10);
}

// A block that calls itself three times would place 3^10 copies of itself:
// no file makes more items than a fixed number per byte of its text, and the
// resolution stops there with "UILSPA".
TEST_F(Cff2Calls, SelfCallingBlockStopsAtTheBoundOfTheFileSize)
{
    // The text has 105 bytes after its header of 13, so the limit of the restore is 64 * 105 =
    // 6720 items. The bound checked below counts the header as well, 64 * 118 = 7552, and is
    // therefore slightly looser.
    const std::string text = std::string(kHead) + "MAIN\nC,P1,0,0,0,1,1\nEND\nSUB,P1\nL,2,101,0,0,0,2,0,1,0.1\n"
                                                  "C,P1,1,1,90,2,1\nC,P1,0,2,0,1,1\nC,P1,0,0,0,1,1\nEND\n";
    file(text);
    auto v = resolve();
    EXPECT_EQ(code(), "UILSPA");
    EXPECT_GT(v.size(), 1000u);
    EXPECT_LE(static_cast<int64_t>(v.size()), CFF2_ITEMS_PER_BYTE * static_cast<int64_t>(text.size()));
}

// Records whose numbers are past any drawing or past their fields are
// passed over and counted; a placement that carries items past the range of
// a float drops those items.
TEST_F(Cff2Calls, ValuesOutOfRangeArePassedOverAndCounted)
{
    // Four records fail by one value each: the coordinate 1e31, the pointage 40000, the type 99999
    // and the bridge count 3e9. A's line, scaled by 1e20, still fits a float. A's call of itself
    // would get the scale 1e20 * 1e20 = 1e40, past the float's largest value of about 3.4e38, and
    // is dropped.
    file(std::string(kHead) + "MAIN\nL,2,1,0,0,0,1,0,0,0\nL,2,1,0,1e31,0,1,0,0,0\nL,40000,1,0,0,0,1,0,0,0\n"
                              "L,2,99999,0,0,0,1,0,0,0\nL,2,1,0,0,0,1,0,3e9,1\nC,A,0,0,0,1e20,1\nEND\n"
                              "SUB,A\nL,2,1,0,1,0,2,0,0,0\nC,A,0,0,0,1e20,1\nEND\n");
    // The count of refused values is kept outside the reader and the table, so it has to be
    // cleared before the read to hold this file's refusals alone.
    import_skips_reset(&import_skips);
    auto v = resolve();
    EXPECT_EQ(file_values_refused(), 5);   // four records, and the call placed past the range
    ASSERT_EQ(v.size(), 2u);
    EXPECT_FLOAT_EQ(item_as_line(v[0])->seg.length, 1);
    EXPECT_FLOAT_EQ(item_as_line(v[1])->seg.start.x, 1e20f);
    for (zitem* it : v)
        EXPECT_TRUE(item_geometry_finite(it));
}

// A random die file: blocks named so that some agree over the shorter
// length, calls nested through them (cycles end at the last level), rotations,
// mirroring scales, inch and millimetre lines in the main block and in blocks.
std::string random_die(std::mt19937& rng)
{
    const char* const pool[] = {"P", "P1", "P10", "PX", "Q", "R2", "R"};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Gives a multiple of 0.01 from -range to range: for 4, pick(801) yields 0 to 800, which
    // becomes -4 to 4.
    auto num = [&](int range) { return std::to_string(pick(2 * range * 100 + 1) / 100.0 - range); };
    const char* const scales[] = {"1", "-1", "0.5", "0.8", "-0.8", "0.6"};
    std::vector<std::string> blocks;
    // Each name gets a block two times in three, in shuffled order, while the calls below draw
    // from the whole pool. A call may therefore find its exact block, one that merely agrees over
    // the shorter length, or none.
    for (const char* n : pool)
        if (pick(3) != 0)
            blocks.push_back(n);
    std::shuffle(blocks.begin(), blocks.end(), rng);
    auto records = [&](int calls) {
        std::string s;
        for (int k = 0, n = 1 + pick(3); k < n; ++k) {
            if (pick(2) == 0)
                s += "L,2," + std::to_string(1 + pick(3)) + ",0," + num(4) + "," + num(4) + "," + num(4) + "," +
                     num(4) + ",0,0\n";
            else {
                // An arc about a centre from one angle to another, either way round.
                double cx = pick(801) / 100.0 - 4, cy = pick(801) / 100.0 - 4, r = 0.5 + pick(300) / 100.0;
                double a0 = pick(360) * 0.0174533, a1 = a0 + (10 + pick(300)) * 0.0174533;
                char buf[200];
                std::snprintf(buf, sizeof buf, "A,2,1,0,%.4f,%.4f,%.4f,%.4f,%.2f,%.2f,%d,0,0\n", cx + r * std::cos(a0),
                              cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), cx, cy,
                              pick(2) == 0 ? 1 : -1);
                s += buf;
            }
            // A unit line may follow a record, so one block can mix inches and millimetres, and
            // its calls may be read under either.
            if (pick(6) == 0)
                s += pick(2) == 0 ? "UI\n" : "UM\n";
        }
        for (int k = 0; k < calls; ++k)
            s += std::string("C,") + pool[pick(7)] + "," + num(4) + "," + num(4) + "," +
                 std::to_string(pick(24) * 15) + "," + scales[pick(6)] + "," + scales[pick(6)] + "\n";
        return s;
    };
    std::string main_block = "MAIN\n" + std::string(pick(3) == 0 ? "UI\n" : "") + records(1 + pick(3)) + "END\n";
    std::string body = "$BOF\nV2\n";
    // The main block may stand before, between or behind the others, because its inch units carry
    // over to blocks that follow it. The loop runs one step past the last block so that the main
    // block can also come last.
    int main_at = pick(static_cast<int>(blocks.size()) + 1);
    for (int i = 0; i <= static_cast<int>(blocks.size()); ++i) {
        if (i == main_at)
            body += main_block;
        if (i < static_cast<int>(blocks.size()))
            body += "SUB," + blocks[i] + "\n" + records(pick(3)) + "END\n";
    }
    return body;
}

// Runs the model on the die and parameter files; one line per resolved item.
std::vector<std::string> model_items(const std::string& die, const std::string& par)
{
    std::string cmd = "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/readers/testdata/cff2_model.py '" + die + "' '" +
                      par + "' 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        std::string l(buf);
        while (!l.empty() && l.back() == '\n')
            l.pop_back();
        lines.push_back(l);
    }
    EXPECT_EQ(pclose(p), 0) << (lines.empty() ? std::string() : lines.back());
    return lines;
}

// Every resolved line, arc and remaining call agrees with the model within
// 1e-3 (arcs: ends, centre, radius and direction; calls: name and placement).
TEST_F(Cff2Calls, RandomNestedCallsAgreeWithTheModel)
{
    // The seed is fixed, so a round that fails comes up again on the next run.
    std::mt19937 rng(118);
    size_t compared = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::string die = random_die(rng);
        std::string p = par("a b c d e f " + std::to_string(rng() % 2) + "\n");
        file(die);
        open();
        cff2_parfile_read(p.c_str(), &reader_);
        ASSERT_TRUE(cff2_find_main(&reader_));
        items_ = cff2_read_items(doc_, &reader_, table_.get());
        cff2_close(&reader_);
        auxlist_free(&reader_.aux);
        items_ = cff2_resolve_calls(doc_, items_, nullptr, p.c_str(), true, table_.get());
        // A blank code shows that the die did not run into the item limit; a resolution cut short
        // there could not be compared with the model.
        ASSERT_EQ(code(), "      ");
        std::vector<std::string> want = model_items(doc_->name, p);
        std::vector<zitem*> got = itemlist_to_vector(items_);
        ASSERT_EQ(got.size(), want.size()) << die;
        for (size_t i = 0; i < got.size(); ++i) {
            std::istringstream in(want[i]);
            std::string kind;
            in >> kind;
            std::vector<float> have;
            if (got[i]->kind == TLINE) {
                const zgeomline_tag& g = item_as_line(got[i])->seg;
                ASSERT_EQ(kind, g.radius < 0 ? "L" : "A") << i << "\n" << die;
                // The values are put in the order in which the model prints them after the kind. A
                // negative radius marks a straight line, which has four numbers; an arc adds
                // centre, radius and the sign of its sweep.
                have = {g.start.x, g.start.y, g.end.x, g.end.y};
                if (g.radius >= 0)
                    have.insert(have.end(), {g.centre.x, g.centre.y, g.radius, g.sweep > 0 ? 1.0f : -1.0f});
            } else {
                ASSERT_EQ(got[i]->kind, TSECTION);
                const zsectitem* s = item_as_section(got[i]);
                std::string name;
                in >> name;
                ASSERT_EQ(kind, "C") << i;
                EXPECT_EQ(name, s->path) << i;
                const ztransform_tag& t = s->placement;
                have = {t.a, t.b, t.c, t.d, t.tx, t.ty};
            }
            for (float h : have) {
                double w = 0;
                ASSERT_TRUE(in >> w) << want[i];
                EXPECT_NEAR(h, w, 1e-3) << i << ": " << want[i] << "\n" << die;
            }
            ++compared;
        }
        // The table carries attribute entries and the item count from one read to the next.
        // Without a reset the 30 files would add up towards a limit that is meant for one.
        itemlist_free(&items_);
        *table_ = zimpattrtable{};
        table_->cff2_count = 0;
    }
    EXPECT_GT(compared, 200u);   // the files do nest: calls were resolved
}

using Cff2Scan = StateScopedTest;

TEST_F(Cff2Scan, CallOfShorterNameAfterLongerIsListed)
{
    // The scan needs only a file; no document state is read in mode 1 lists.
    std::string name = testing::TempDir() + "scan.cf2";
    // The calls run PX, P, PX, and the list keeps each name once in the order of its first call.
    // The file has no SUB blocks, since listing the calls does not need them.
    std::ofstream(name, std::ios::binary) << kHead << "MAIN\nC,PX,0,0,0,1,1\nC,P,0,0,0,1,1\nC,PX,0,0,0,1,1\nEND\n";
    zoneuplist list{};
    cff2_scan(nullptr, name.c_str(), nullptr, nullptr, &list, 1);
    std::vector<std::string> names;
    for (zoneupentry* e = list.first; e != nullptr; e = e->next)
        names.emplace_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"PX", "P"}));
    oneuplist_clear(&list);
}

class Cff2Design : public Cff2Read {
protected:
    void TearDown() override
    {
        // The section tree goes first, while the document still exists; the base TearDown then
        // frees items_, which must not point into that tree.
        doc_tree_and_chain_free(doc_);
        Cff2Read::TearDown();
    }
    // A null parent gives null, so nested lookups such as S and then D can be written in one
    // expression and checked once at the end.
    static zitemtree* sect(zitemtree* parent, const char* name)
    {
        return parent == nullptr ? nullptr : section_find_child_cur(parent, name);
    }
    // Counts the line numbers from 1 to 29900 under which the section holds something, whether a
    // single item or a subsection.
    static int items_in(zitemtree* section)
    {
        int n = 0;
        for (int line = 1; line <= 29900; ++line)
            n += section_find_line(section, line) != nullptr ? 1 : 0;
        return n;
    }
    float real(const char* name)
    {
        // The start value of -1 is one that no test expects, so a variable that is not found
        // cannot pass by chance if the call leaves v alone.
        float v = -1.0f;
        var_get_real(doc_, name, &v);
        return v;
    }
    std::string text(const char* name)
    {
        std::vector<char> buf(4097);
        return var_get_string(doc_, name, buf.data()) > 0 ? std::string(buf.data()) : std::string("?");
    }
};

// The die shared by the design and layout tests. MAIN calls P2 twice, P3 once and ZZ, which has no
// block, and has a text and two lines of different pointage. P2 holds two lines of one triple, one
// of another and a text, so its items fall into three groups.
const char* const kDesign = "MAIN\nLL,0,0\nUR,500,400\nC,P2,0,0,0,1,1\nC,P3,100,0,0,1,1\nT,0,0,0,5,5,0,3,3\nLABEL\n"
                            "L,2,1,0,0,0,9,0,0,0\nL,3,1,0,0,0,9,0,0,0\nC,P2,200,0,0,1,1\nC,ZZ,0,0,0,1,1\nEND\n"
                            "SUB,P1\nEND\nSUB,P2\nL,2,1,0,0,0,10,0,0,0\nT,0,0,0,5,5,0,3,3\nHI\nL,3,1,0,0,0,10,0,0,0\n"
                            "L,2,1,0,0,5,10,5,0,0\nEND\nSUB,P3\nL,2,1,0,0,0,1,0,0,0\nEND\n";

TEST_F(Cff2Design, DesignGroupsByAttributeUnderSAndD)
{
    for (bool with_sd : {true, false}) {
        SCOPED_TRACE(with_sd);
        file(std::string(kHead) + kDesign);
        cff2_read_sub(doc_, nullptr, "", "P2", true, table_.get(), with_sd, true);
        ASSERT_EQ(code(), "      ");
        EXPECT_EQ(doc_->import_kind, CFF2_IMPORT_KIND);
        zitemtree* parent = with_sd ? sect(sect(doc_->root, "S"), "D") : doc_->root;
        ASSERT_NE(parent, nullptr);
        struct Group {
            const char* name;
            int sclass;
            int items;
        } groups[] = {{"D1", 901, 2}, {"D2", 902, 1}, {"D3", 1000, 1}};
        // Triple 2,1,0 has index 1 and two lines, hence class 901 with two items; 3,1,0 has index
        // 2 and class 902. The text goes to D3 with class 1000, although it stands second in the
        // block.
        for (const Group& g : groups) {
            zitemtree* d = sect(parent, g.name);
            ASSERT_NE(d, nullptr) << g.name;
            EXPECT_EQ(d->header->sclass, g.sclass) << g.name;
            EXPECT_EQ(items_in(d), g.items) << g.name;
        }
        EXPECT_EQ(sect(parent, "D4"), nullptr);
        doc_tree_and_chain_free(doc_);
        *table_ = zimpattrtable{};
    }
}

TEST_F(Cff2Design, MissingBlockLeavesTheDocument)
{
    file(std::string(kHead) + kDesign);
    // The old root is kept for comparison: the new tree replaces it just when the block was found,
    // so a wrong name costs the user nothing of the open document.
    zitemtree* before = doc_->root;
    cff2_read_sub(doc_, nullptr, "", "NOPE", true, table_.get(), true, true);
    EXPECT_EQ(code(), "UIFEOF");
    EXPECT_EQ(doc_->root, before);
}

TEST_F(Cff2Design, SelfCallingBlockIsRefusedAndLeavesTheDocument)
{
    file(std::string(kHead) + "MAIN\nC,P1,0,0,0,1,1\nEND\nSUB,P1\nL,2,101,0,0,0,2,0,1,0.1\n"
                              "C,P1,1,1,90,2,1\nC,P1,0,2,0,1,1\nC,P1,0,0,0,1,1\nEND\n");
    zitemtree* before = doc_->root;
    cff2_read_sub(doc_, nullptr, "", "P1", true, table_.get(), true, true);
    EXPECT_EQ(code(), "UILSPA");
    EXPECT_EQ(doc_->root, before);
    zitem* chain = nullptr;
    // The main read stops at the same limit. It then gives back a null chain and leaves the root
    // as it was, so no half-resolved tree reaches the document.
    cff2_read_main(doc_, nullptr, "", true, table_.get(), true, &chain);
    EXPECT_EQ(code(), "UILSPA");
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(doc_->root, before);
}

TEST_F(Cff2Design, MainBlockSheetSizeAndResolvedSections)
{
    file(std::string(kHead) + kDesign);
    // With resolve set, the chain points into the document's tree. It is kept in a local variable
    // because TearDown frees both the tree and items_, and would free these items twice.
    zitem* chain = nullptr;
    cff2_read_main(doc_, nullptr, "", true, table_.get(), true, &chain);
    EXPECT_EQ(code(), "      ");
    EXPECT_FLOAT_EQ(real("SSIZE.MAXX"), 500);
    EXPECT_FLOAT_EQ(real("SSIZE.MAXY"), 400);
    EXPECT_NE(chain, nullptr);
    zitemtree* d = sect(sect(doc_->root, "S"), "D");
    ASSERT_NE(d, nullptr);
    EXPECT_NE(sect(d, "D1"), nullptr);
}

TEST_F(Cff2Design, FileWithoutMainGivesNoChainAndNoMessage)
{
    file(std::string(kHead) + "SUB,A\nEND\n");
    // The pointer starts as a non-null value that is not dereferenced, so the check below proves
    // that the read itself writes null.
    zitem* chain = reinterpret_cast<zitem*>(1);
    cff2_read_main(doc_, nullptr, "", true, table_.get(), false, &chain);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(chain, nullptr);
}

TEST_F(Cff2Design, LayoutOneUpsAndOverlays)
{
    file(std::string(kHead) + kDesign);
    zoneuplist* list = cff2_scan_oneups(doc_, doc_->name, nullptr, 1);
    ASSERT_EQ(list->count, 3);   // P2, P3, ZZ
    // The calls are left unresolved here, because the layout build turns the calls themselves into
    // one-ups. The chain is still the caller's at this point.
    cff2_read_main(doc_, nullptr, "", true, table_.get(), false, &items_);
    const char* names[] = {"DESIGN2", "DESIGN3"};
    // The counts NG1 and NS1 read below lie under these variables, so the test defines them before
    // the build.
    var_define(doc_, "LAY.");
    var_define(doc_, "LAY.FIL1.");
    var_define(doc_, "LAY.FIL2.");
    cff2_layout_build(doc_, items_, 2, list, names);
    // The build has put the chain into the document's trees; leaving items_ set would free it a
    // second time in TearDown.
    items_ = nullptr;
    ASSERT_EQ(code(), "      ");
    zitemtree* l1 = sect(doc_->root, "L1");
    ASSERT_NE(l1, nullptr);
    // P2 is called twice and P3 once, which gives three one-ups. ZZ is the third entry of the
    // list, but the count passed is 2, so its call makes none.
    EXPECT_EQ(items_in(l1), 3);   // the call of ZZ is not a listed one-up
    EXPECT_FLOAT_EQ(real("LAY.FIL1.NG1"), 2);
    EXPECT_FLOAT_EQ(real("LAY.FIL1.NS1"), 2);
    EXPECT_FLOAT_EQ(real("LAY.FIL2.NG1"), 1);
    std::vector<std::string> placed;
    for (int line = 1; line <= 29900; ++line)
        if (zitemtree* n = section_find_line(l1, line); n != nullptr) {
            if (n->header != nullptr)
                placed.push_back(std::string(n->header->name, 2) + ":" + std::to_string(n->header->sclass));
            else if (n->item != nullptr && n->item->kind == TSECTION)
                placed.push_back(std::string(item_as_section(n->item)->name, 2) + ":" +
                                 std::to_string(n->item->sclass));
        }
    EXPECT_EQ(placed, (std::vector<std::string>{"N1:1", "N2:1", "N3:1"}));
    // Sheet 1 gets three overlays: the text LABEL in the first, then one for each of the two line
    // triples. The class 901 of L1O2 is 900 plus the index 1 of triple 2,1,0.
    EXPECT_FLOAT_EQ(real("OLAY.SHT1.N"), 3);
    EXPECT_FLOAT_EQ(real("OLAY.SHT2.N"), 0);
    EXPECT_EQ(text("OLAY.SHT1.O1.NAME$"), "TEXT");
    EXPECT_EQ(text("OLAY.SHT1.O2.NAME$"), "POINTAGE 2 TYPE 1");
    EXPECT_EQ(text("OLAY.SHT1.O3.NAME$"), "POINTAGE 3 TYPE 1");
    zitemtree* o1 = sect(doc_->root, "L1O1");
    ASSERT_NE(o1, nullptr);
    EXPECT_EQ(items_in(sect(o1, "U1")), 1);
    zitemtree* o2 = sect(doc_->root, "L1O2");
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(o2->header->sclass, 901);
}

// Calls left unresolved share the group of class 1000 with the texts.
TEST_F(Cff2Design, UnresolvedCallsJoinTheTextGroup)
{
    file(std::string(kHead) + "SUB,A\nC,B,0,0,0,1,1\nL,2,1,0,0,0,9,0,0,0\nT,0,0,0,5,5,0,3,3\nHI\nEND\n"
                              "SUB,B\nL,2,1,0,0,0,1,0,0,0\nEND\n");
    // With resolve false the call of B stays an item although B exists in the file, so B's line
    // does not appear in the group of class 901.
    cff2_read_sub(doc_, nullptr, "", "A", true, table_.get(), false, false);
    ASSERT_EQ(code(), "      ");
    zitemtree* d1 = sect(doc_->root, "D1");
    zitemtree* d2 = sect(doc_->root, "D2");
    ASSERT_NE(d1, nullptr);
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d1->header->sclass, 1000);
    EXPECT_EQ(items_in(d1), 2);   // the call and the text
    EXPECT_EQ(d2->header->sclass, 901);
    EXPECT_EQ(items_in(d2), 1);
}

// A call of P after one of PX: both blocks are listed and both calls become
// one-ups of the layout.
TEST_F(Cff2Design, LayoutPlacesACallOfAShorterNameAfterALongerOne)
{
    file(std::string(kHead) + "MAIN\nC,PX,0,0,0,1,1\nC,P,100,0,0,1,1\nEND\nSUB,PX\nEND\nSUB,P\nEND\n");
    zoneuplist* list = cff2_scan_oneups(doc_, doc_->name, nullptr, 1);
    ASSERT_EQ(list->count, 2);
    cff2_read_main(doc_, nullptr, "", true, table_.get(), false, &items_);
    const char* names[] = {"DX", "D"};
    var_define(doc_, "LAY.");
    // FIL1 belongs to PX and FIL2 to P, following the list's order. A count of 1 in each shows
    // that the call of P was not taken for PX.
    var_define(doc_, "LAY.FIL1.");
    var_define(doc_, "LAY.FIL2.");
    cff2_layout_build(doc_, items_, 2, list, names);
    items_ = nullptr;
    EXPECT_EQ(items_in(sect(doc_->root, "L1")), 2);
    EXPECT_FLOAT_EQ(real("LAY.FIL1.NG1"), 1);
    EXPECT_FLOAT_EQ(real("LAY.FIL2.NG1"), 1);
}

TEST_F(Cff2Design, LayoutOfOnlyCallsMakesNoOverlayVariables)
{
    file(std::string(kHead) + "MAIN\nC,P1,0,0,0,1,1\nEND\nSUB,P1\nEND\n");
    zoneuplist* list = cff2_scan_oneups(doc_, doc_->name, nullptr, 1);
    cff2_read_main(doc_, nullptr, "", true, table_.get(), false, &items_);
    const char* names[] = {"D"};
    // With no text or line left over there is nothing to overlay, so even the parent variable
    // "OLAY." is not created, while the single call still becomes a one-up in L1.
    cff2_layout_build(doc_, items_, 1, list, names);
    items_ = nullptr;
    EXPECT_FALSE(var_exists(doc_, "OLAY."));
    EXPECT_EQ(items_in(sect(doc_->root, "L1")), 1);
}

}  // namespace
