// Tests of the DDES reader: the tuning table's code mapping, the block
// search, the order data of "\DATA" lines, the D sections of a design, and
// the copies of a one-up layout.

#include "kernel/readers/ddes_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/document.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "kernel/readers/record_lines.h"
#include "kernel/ruletypes/picture_file.h"

namespace {

// Each test writes its own die file, because the readers take real files. ddes_restore has no file
// parameter and finds the file through the document's name, so file() has to run before it.
class DdesRead : public CommandDocTest {
protected:
    void write(const char* name, const std::string& text) const
    {
        // Binary mode keeps each newline one byte on every platform. The IMAGE records give the
        // length of their data in bytes, and text mode could shift the records that follow.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    void file(const std::string& text)
    {
        // A second call in one test overwrites the same file, so the earlier content is gone for
        // any later restore.
        write("DIE.DES", text);
        std::snprintf(doc_->name, sizeof doc_->name, "%s", path("DIE.DES").c_str());
    }
    // A tuning table that keeps every code.
    std::string tune() const
    {
        // The table has a units line and no code lines, so every code passes unchanged. Its name
        // is not empty, which keeps ddes_restore from taking the flavour's default table.
        write("KEEP.TUN", "M\n");
        return path("KEEP.TUN");
    }
    std::string text(const char* name) const
    {
        // The zero fill makes a failed lookup return an empty string, since EXPECT records the
        // failure but lets the function go on.
        char buf[4097] = {0};
        EXPECT_GE(var_get_string(doc_, name, buf), 0) << name;
        return buf;
    }
    float real(const char* name) const
    {
        // No test expects -99, so a variable that was never set cannot pass by leaving the start
        // value in place.
        float v = -99.0f;
        EXPECT_EQ(var_get_real(doc_, name, &v), 1) << name;
        return v;
    }
};

TEST_F(DdesRead, TuningLinesMapCodes)
{
    // A code line gives the output range first, then the input range. The comment line and the
    // title line must add no entry.
    write("T.TUN", "M\n! comment\nDDES2 table\n101 101 1 5\n1 9 6 10\n");
    zcodemap* table = nullptr;
    // Starting at -1 shows that the "M" line really wrote the 0.
    int units = -1;
    ddes_tune_table_read(path("T.TUN").c_str(), &table, &units);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(units, 0);
    // Codes 1 to 5 all land on 101. Codes 6 to 10 spread evenly over 1 to 9, so 8 gives 1 + (8 -
    // 6) * 8 / 4 = 5. Codes 11 and 0 lie in no input range and come back unchanged.
    struct Case {
        int in, out;
    } cases[] = {{1, 101}, {5, 101}, {6, 1}, {8, 5}, {10, 9}, {11, 11}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ddes_code_map(table, c.in), c.out) << c.in;
    code_map_list_free(&table);
    EXPECT_EQ(table, nullptr);
}

// ABC stands before AB on purpose, so that a search for "AB" meets a longer name with the same
// beginning. The line lengths 10, 20 and 30 tell the tests which block a segment came from. The
// "%" block places six copies of AB and one of ABC.
const char* const kFile =
    "DDES2 die\nM\n"
    "*\nABC first\nLINE 0 0 10 0 101 0.7112 0 0\nEND\n"
    "*\nAB second\nLINE 0 0 20 0 101 0.7112 2 3\nARC 10 0 0 10 0 0 10 102 0.7112 0 0\n"
    "TEXT 5 5 4 2 0 0\nHello\nLINE 0 0 30 0 101 0.7112 0 0\nEND\n"
    "%\nSHEET\nAB\n0 0 3 2 100 50 0 0 0\nABC\n500 0 1 1 0 0 90 0 0\nEND\nEOF\n";

TEST_F(DdesRead, BlockSearchComparesTheNameLength)
{
    file(kFile);
    // An empty table name together with recode set means that no default table is taken. With wrap
    // off, the D sections hang directly under the root instead of under S and D.
    ddes_restore(doc_, nullptr, "", "AB", true, nullptr, true, false);
    ASSERT_EQ(code(), "      ");
    // ABC comes first: its one line of 10.
    zitemtree* d1 = section_find_child_cur(doc_->root, "D1");
    ASSERT_NE(d1, nullptr);
    const zitem* it = section_find_line(d1, 100)->item;
    EXPECT_FLOAT_EQ(item_as_line(it)->seg.length, 10.0f);
    // The file's width of 0.7112 is read as pointage 2.
    EXPECT_EQ(it->pointage, 2);
    EXPECT_EQ(it->type, 1);   // recoded: attribute index 1
    // The section class is 900 plus the attribute index, here 900 + 1.
    EXPECT_EQ(d1->header->sclass, 901);
    EXPECT_EQ(doc_->import_kind, 5);
}

TEST_F(DdesRead, DesignGroupsAndRecords)
{
    file(kFile);
    zddesattrs attrs{};
    // The longer name "AB second" no longer matches "ABC first", so the search goes on to the
    // second block.
    ddes_restore(doc_, nullptr, tune().c_str(), "AB second", false, &attrs, true, true);
    ASSERT_EQ(code(), "      ");
    zitemtree* d = section_find_child_cur(section_find_child_cur(doc_->root, "S"), "D");
    ASSERT_NE(d, nullptr);
    zitemtree* d1 = section_find_child_cur(d, "D1");
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(d1->header->sclass, 901);
    // Two lines of code 101 in file order, the second after the first.
    EXPECT_FLOAT_EQ(item_as_line(section_find_line(d1, 100)->item)->seg.length, 20.0f);
    EXPECT_FLOAT_EQ(item_as_line(section_find_line(d1, 200)->item)->seg.length, 30.0f);
    zbridgework w{};
    // The last two values of a LINE record are the bridge count and the bridge width, here 2 and
    // 3.
    bridge_pattern_of_item(section_find_line(d1, 100)->item, &w);
    EXPECT_EQ(w.count, 2);
    EXPECT_FLOAT_EQ(w.width, 3.0f);
    // The quarter arc, counter-clockwise.
    zitemtree* arcs = nullptr;
    zitemtree* texts = nullptr;
    // Which of D2 and D3 holds the arc is left open; the text section is recognised by its class
    // 1000.
    for (const char* n : {"D2", "D3"}) {
        zitemtree* s = section_find_child_cur(d, n);
        ASSERT_NE(s, nullptr);
        (s->header->sclass == 1000 ? texts : arcs) = s;
    }
    ASSERT_NE(arcs, nullptr);
    ASSERT_NE(texts, nullptr);
    const zgeomline_tag& arc = item_as_line(section_find_line(arcs, 100)->item)->seg;
    // The arc runs from (10, 0) to (0, 10) about the origin, a quarter turn of radius 10, so its
    // length is 10 * pi / 2 = 5 * pi.
    EXPECT_NEAR(arc.sweep, 3.14159265f / 2, 1e-5);
    EXPECT_NEAR(arc.length, 3.14159265f * 5, 1e-3);
    const zitem* t = section_find_line(texts, 100)->item;
    ASSERT_EQ(t->kind, TPLOTTEXT);
    EXPECT_FLOAT_EQ(item_as_text(t)->size, 2.0f);
    EXPECT_FLOAT_EQ(item_as_text(t)->expansion, 2.0f);
    // The text's position is not the record's point: (5, 5) in the file becomes (4, 4.1) in the
    // item.
    EXPECT_NEAR(item_as_text(t)->pos.x, 4.0f, 1e-5);
    EXPECT_NEAR(item_as_text(t)->pos.y, 4.1f, 1e-5);
    // The two pairs are (101, 2) and (102, 2). Both lines share the first, and the text adds none.
    EXPECT_EQ(attrs.count, 2);
}

TEST_F(DdesRead, RecordsWithValuesOutOfRangeArePassedOverAndCounted)
{
    // Five bad records stand between two good ones, each with one value out of range. The good
    // lines of 10 and 20 show that reading resumes after every kind of refusal.
    file("DDES2 die\nM\n*\nA\n"
         "LINE 0 0 10 0 101 0.7112 0 0\n"
         "ARC 10 0 0 10 0 0 10 102 0.7112 111111111111111111111111111111 1\n"   // bridges past an int
         "ARC 10 0 0 10 0 0 10 1e20 0.7112 0 0\n"                              // a code past an int
         "LINE 0 0 1e39 0 101 0.7112 0 0\n"                                    // read as an infinity
         "LINE 0 0 12 0 101 99999 0 0\n"                                       // a pointage past 16 bits
         "TEXT 1e39 5 4 2 0 0\nLost\n"
         "LINE 0 0 20 0 101 0.7112 0 0\nEND\nEOF\n");
    // The counter is shared with other imports, so it is reset to keep their refusals out of the
    // five expected below.
    import_skips_reset(&import_skips);
    zddesattrs attrs{};
    ddes_restore(doc_, nullptr, tune().c_str(), "A", false, &attrs, true, true);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(file_values_refused(), 5);
    zitemtree* d = section_find_child_cur(section_find_child_cur(doc_->root, "S"), "D");
    ASSERT_NE(d, nullptr);
    zitemtree* d1 = section_find_child_cur(d, "D1");
    ASSERT_NE(d1, nullptr);
    EXPECT_FLOAT_EQ(item_as_line(section_find_line(d1, 100)->item)->seg.length, 10.0f);
    EXPECT_FLOAT_EQ(item_as_line(section_find_line(d1, 200)->item)->seg.length, 20.0f);
    EXPECT_EQ(section_find_line(d1, 300), nullptr);
    // A refused arc must not leave an empty section behind, and neither must the refused text.
    EXPECT_EQ(section_find_child_cur(d, "D2"), nullptr);
}

TEST_F(DdesRead, AbsentDesignAndLayoutBlocksAreRefused)
{
    file(kFile);
    ddes_restore(doc_, nullptr, tune().c_str(), "XYZ", false, nullptr, true, false);
    EXPECT_EQ(code(), "DDOUNF");
    // A code that stays set would make the next restore look failed, so it is cleared between the
    // cases.
    msgcode_clear();
    // SHEET exists but is a "%" block, so it is refused as a layout rather than reported as not
    // found.
    ddes_restore(doc_, nullptr, tune().c_str(), "SHEET", false, nullptr, true, false);
    EXPECT_EQ(code(), "DDISLO");
    msgcode_clear();
    // The second line must begin with M or N; X stops the open before any block is searched.
    file("DDES2\nX\n*\nA\nEND\n");
    ddes_restore(doc_, nullptr, tune().c_str(), "A", false, nullptr, true, false);
    EXPECT_EQ(code(), "DDNOUN");
}

TEST_F(DdesRead, OrderDataSetsVariables)
{
    const char* plain[] = {"M", "*", "A", "\\DATA CUSNAME = X Y", "\\DATA BRDCAL 0.4", "\\DATA BRDDES=KRAFT",
                           "\\DATA NOSUCH = 1", "END"};
    std::string lines = "TOSKEL v1\n";
    int number = 2;
    for (const char* p : plain) {
        char enc[256];
        record_line_encode(enc, sizeof enc, p, 'A', number++);
        lines += std::string(enc) + "\n";
    }
    file(lines);
    // no_vars is false here, so the "\DATA" lines are stored as variables.
    ddes_restore(doc_, nullptr, "", "A", true, nullptr, false, false);
    // The unknown name NOSUCH is passed over without an error code.
    ASSERT_EQ(code(), "      ");
    // One CUSNAME line fills both CUS$ and CUSN$. The blanks around the equals sign are dropped
    // and the one inside the value is kept.
    EXPECT_EQ(text("CUS$"), "X Y");
    EXPECT_EQ(text("CUSN$"), "X Y");
    EXPECT_NEAR(real("CAL"), 0.4f, 1e-6);
    // BRDCAL is given without an equals sign and also sets IL to half its value: 0.4 / 2 = 0.2.
    EXPECT_NEAR(real("IL"), 0.2f, 1e-6);
    EXPECT_EQ(text("BRD$"), "KRAFT");
    EXPECT_EQ(text("ZSYS$"), "C");
    // An encoded file gets kind 6, where the plain file of the first restore test gets 5.
    EXPECT_EQ(doc_->import_kind, 6);
}

TEST_F(DdesRead, LayoutStepAndRepeat)
{
    file(kFile);
    zddeslayoutlist* list = ddes_layout_list(doc_->name, nullptr);
    ASSERT_EQ(code(), "      ");
    // The layout lines give 3 * 2 copies of AB and 1 * 1 of ABC.
    ASSERT_EQ(list->count, 7);
    const zddeslayoutentry* e = list->first;
    // The step in x runs fastest: the fifth copy is column 1 of row 1, at (1 * 100, 1 * 50).
    const float expect[6][2] = {{0, 0}, {100, 0}, {200, 0}, {0, 50}, {100, 50}, {200, 50}};
    for (int i = 0; i < 6; ++i, e = e->link) {
        EXPECT_STREQ(e->name, "AB");
        EXPECT_EQ(e->number, i + 1);
        EXPECT_FLOAT_EQ(e->placement.tx, expect[i][0]);
        EXPECT_FLOAT_EQ(e->placement.ty, expect[i][1]);
    }
    EXPECT_STREQ(e->name, "ABC");
    // Copy numbers run on across the names and do not restart at ABC.
    EXPECT_EQ(e->number, 7);

    // Every copy read (AB stops at ABC: one line each) into sections of 200.
    ddes_layout_build(doc_, nullptr, list, tune().c_str(), true);
    ASSERT_EQ(code(), "      ");
    zitemtree* d1 = section_find_child_cur(
        section_find_child_cur(section_find_child_cur(doc_->root, "S"), "D"), "D1");
    ASSERT_NE(d1, nullptr);
    EXPECT_NE(section_find_line(d1, 700), nullptr);
    EXPECT_EQ(section_find_line(d1, 800), nullptr);
    // The second copy is shifted by one step, so its segment starts at 0 + 100.
    EXPECT_FLOAT_EQ(item_as_line(section_find_line(d1, 200)->item)->seg.start.x, 100.0f);
}

TEST_F(DdesRead, TooManyCopiesOrPairsAreRefused)
{
    // 101 * 100 = 10100 copies, just over DDES_LAYOUT_MAX of 10000.
    file("DDES2\nM\n%\nL\nA\n0 0 101 100 1 1 0 0 0\nEND\n");
    ddes_layout_list(doc_->name, nullptr);
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
    // make_unique zeroes the struct, so the table starts with a count of 0.
    auto attrs = std::make_unique<zddesattrs>();
    for (int i = 0; i < DDES_ATTR_MAX; ++i)
        ASSERT_EQ(ddes_attr_code(attrs.get(), i, 2), 901 + i);
    // A known pair is still found in a full table: code 5 went in sixth, hence 906. Only a new
    // pair is refused with 0.
    EXPECT_EQ(ddes_attr_code(attrs.get(), 5, 2), 906);
    EXPECT_EQ(ddes_attr_code(attrs.get(), 1000, 2), 0);
    EXPECT_EQ(code(), "UILSPA");
}

// JPEG bytes of a w x h picture at the resolution.
std::vector<uint8_t> jpeg_bytes(int w, int h, int dpi)
{
    zitem* item = nullptr;
    uint8_t* rows = image_alloc(w, h, 24, dpi, 0, &item);
    for (int i = 0; i < w * h * 3; ++i)
        rows[i] = static_cast<uint8_t>(i % 251);
    image_of_item(item)->data_loaded = 1;
    image_item_init(item_as_image(item), 0, "P.JPG", w, h);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(picture_data_build_default(item));
    const zimage* raster = image_of_item(item);
    // The bytes are copied out before the item that holds them is freed.
    std::vector<uint8_t> bytes(raster->data, raster->data + raster->data_size);
    image_item_free(&item);
    return bytes;
}

TEST_F(DdesRead, ImagesArePlacedAndScaled)
{
    const std::vector<uint8_t> jpeg = jpeg_bytes(100, 50, 254);   // 10 x 5 mm
    const std::string data(jpeg.begin(), jpeg.end());
    // The record states the byte count of the picture, and the raw bytes follow on the next line.
    const std::string n = std::to_string(jpeg.size());
    // A picture of 20 x 20 at (3, 4); a negative length and one past the
    // end skip their records, and reading goes on after each.
    file("DDES2\nM\n*\nP\nIMAGE 3 4 20 20 " + n + "\n" + data +
         "LINE 0 0 10 0 101 0.7112 0 0\nIMAGE 0 0 1 1 -5\nLINE 0 0 20 0 101 0.7112 0 0\n"
         "IMAGE 0 0 1 1 99999\nLINE 0 0 30 0 101 0.7112 0 0\nEND\n");
    ddes_restore(doc_, nullptr, tune().c_str(), "P", false, nullptr, true, false);
    ASSERT_EQ(code(), "      ");
    const zitem* image = nullptr;
    std::vector<float> lines;
    // The test does not fix which section holds the picture, so it looks through all three and
    // tells the items apart by kind.
    for (const char* name : {"D1", "D2", "D3"}) {
        zitemtree* d = section_find_child_cur(doc_->root, name);
        for (int l = 100; d != nullptr && section_find_line(d, l) != nullptr; l += 100) {
            const zitem* it = section_find_line(d, l)->item;
            if (it->kind == TIMAGE)
                image = it;
            if (it->kind == TLINE)
                lines.push_back(item_as_line(it)->seg.length);
        }
    }
    // Sorting makes the comparison independent of the order of sections.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<float>{10.0f, 20.0f, 30.0f}));
    ASSERT_NE(image, nullptr);
    const zimageitem* im = item_as_image(image);
    EXPECT_FLOAT_EQ(im->placement.tx, 3.0f);
    EXPECT_FLOAT_EQ(im->placement.ty, 4.0f);
    // The scales stretch the natural size to the size asked for: 20 / 10 = 2 across and 20 / 5 = 4
    // in y.
    EXPECT_NEAR(im->placement.a, 2.0f, 1e-4f);
    EXPECT_NEAR(im->placement.d, 4.0f, 1e-4f);
    // The corners span the 20 x 20 millimetres asked for.
    EXPECT_NEAR(im->corners[1].x - im->corners[0].x, 20.0f, 1e-3f);
    EXPECT_NEAR(im->corners[2].y - im->corners[0].y, 20.0f, 1e-3f);
}

TEST_F(DdesRead, PictureBytesThatDoNotDecodeGiveNoItem)
{
    // The length 6 covers "not a" and its newline, so the next record starts exactly at LINE.
    file("DDES2\nM\n*\nP\nIMAGE 0 0 1 1 6\nnot a\nLINE 0 0 10 0 101 0.7112 0 0\nEND\n");
    ddes_restore(doc_, nullptr, tune().c_str(), "P", false, nullptr, true, false);
    ASSERT_EQ(code(), "      ");
    zitemtree* d1 = section_find_child_cur(doc_->root, "D1");
    ASSERT_NE(d1, nullptr);
    // The bad picture sets no error code and takes no line number, so the segment is the first and
    // only item.
    EXPECT_EQ(section_find_line(d1, 100)->item->kind, TLINE);
    EXPECT_EQ(section_find_line(d1, 200), nullptr);
}

}  // namespace
