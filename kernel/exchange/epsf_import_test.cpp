// Tests of the PostScript and Illustrator reader: header acceptance, the
// error codes of the body, paths and their paint sections, colours, groups,
// compound paths and clip groups, texts, encoding vectors and raster images.

#include "kernel/exchange/epsf_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/image_record.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

struct memory_file {
    std::string text;
    size_t at = 0;
};

int32_t memory_read(void* user, char* buf, int32_t cap)
{
    memory_file* m = static_cast<memory_file*>(user);
    size_t n = m->text.size() - m->at;
    if (n > static_cast<size_t>(cap))
        n = static_cast<size_t>(cap);
    if (n > 0)
        std::memcpy(buf, m->text.data() + m->at, n);
    m->at += n;
    return static_cast<int32_t>(n);
}

std::string ai3(const std::string& body, const std::string& prolog = "")
{
    return "%!PS-Adobe-3.0\n" + prolog + "%%EndSetup\n" + body + "\n%%Trailer\n";
}

std::string name_of(const zitem* it)
{
    std::string n(item_as_section(it)->name, section_name_len);
    while (!n.empty() && n.back() == ' ')
        n.pop_back();
    return n;
}

std::string text_of(const zitem* it)
{
    char buf[200];
    int16_t len = 0;
    textblk_get_max(item_as_text(it)->text, buf, sizeof buf, &len);
    return std::string(buf, static_cast<size_t>(len));
}

class EpsfImport : public CommandDocTest {
protected:
    void TearDown() override
    {
        release();
        CommandDocTest::TearDown();
    }
    void release()
    {
        for (zitem* it : items_)
            epsf_item_free(&it);
        items_.clear();
        itemlist_free(&fonts_);
        epsf_colours_free(&colours_);
    }
    // Opens the text, pulls every item and closes; the code of the close.
    std::string read(const std::string& text, bool keep_open = false)
    {
        release();
        file_.text = text;
        file_.at = 0;
        iofnptrs fns{&file_, memory_read, nullptr, nullptr};
        char code[7] = "      ";
        epsf_in_open("MEM.AI", &fns, code);
        version_ = epsf_in_state()->version;
        if (keep_open)
            return std::string(code, 6);
        for (zitem* it = epsf_in_next(); it != nullptr; it = epsf_in_next())
            items_.push_back(it);
        epsf_in_close(&fonts_, &colours_, code);
        return std::string(code, 6);
    }
    std::vector<const zitem*> of_kind(zitemtype k) const
    {
        std::vector<const zitem*> v;
        for (const zitem* it : items_)
            if (it->kind == k)
                v.push_back(it);
        return v;
    }
    const zitem* section(const std::string& name) const
    {
        for (const zitem* it : items_)
            if (it->kind == TSECTION && name_of(it) == name)
                return it;
        return nullptr;
    }
    memory_file file_;
    std::vector<zitem*> items_;
    zitem* fonts_ = nullptr;
    zepsfcolour* colours_ = nullptr;
    int version_ = 0;
};

TEST_F(EpsfImport, HeaderGivesVersionOrRefusesTheFile)
{
    struct row {
        const char* first;
        int version;
        const char* code;
    } rows[] = {
        {"%!PS-Adobe-5.0 EPSF-3.0", 5, "      "},
        {"%!PS-Adobe-3.0 EPSF-3.0", 3, "      "},
        {"%!PS-Adobe-3.0", 3, "      "},
        {"%!PS-Adobe-2.0", 2, "      "},
        {"%!PS-Adobe-4.0", 0, "MISVER"},
        {"\x01\x02preview%!PS-Adobe-3.0", 3, "      "},
        {"plain text", 0, "MISVER"},
    };
    for (const row& r : rows) {
        const std::string code = read(std::string(r.first) + "\n%%EndSetup\n%%Trailer\n");
        EXPECT_EQ(code, r.code) << r.first;
        EXPECT_EQ(version_, r.version) << r.first;
    }
    char id[8];
    epsf_in_driver_id(id);
    EXPECT_EQ(std::string(id, 5), "EPSFb");
}

TEST_F(EpsfImport, ErrorsOfTheBodyGiveTheirCodeAndNoItem)
{
    struct row {
        const char* body;
        const char* code;
    } rows[] = {
        {"A", "ILGNOP"},
        {"2 A", "ILGVOP"},
        {"1 A", "      "},
        {"10 10 m 20 20 m", "NOPATH"},
        {"10 10 l", "NOPATH"},
        {"U", "ILGGRP"},
        {"u u U", "ILGGRP"},
        {"(\\n)", "OFFCHR"},
        {"!", "NOAIOP"},
        {"#", "NOAIOP"},
        {"$", "NOAIOP"},
        {"^", "NOAIOP"},
        {".5 w", "OFFCHR"},
        {"5. w", "OFFCHR"},
        {"-2.5 0 m", "      "},
        {"Q", "ILGGRP"},
        {"*U", "ILGGRP"},
        {"3 J", "ILGVOP"},
        {"2 g", "ILGVOP"},
        {"0 0 0 k", "ILGNOP"},
        {"` ! . ) ~ 1 A", "      "},
        {"{ ! { . } ) } 1 A", "      "},
        {"0 0 0 1 k 10 10 m 100 10 l S 2 A", "ILGVOP"},
        // Operands past any drawing (an infinity in a double, or in a float) fail their operator.
        {"10 10 m 100000000000000000000000000000000000000000 10 l S", "ILGVOP"},
        {"10000000000000000000000000000000 0 m", "ILGVOP"},
        {"0 0 10000000000000000000000000000000 1 k", "ILGVOP"},
        {"100000000000000000000000000000000 n 1 A", "      "},   // no operator reads it
    };
    for (const row& r : rows) {
        EXPECT_EQ(read(ai3(r.body)), r.code) << r.body;
        if (r.code[0] != ' ') {
            EXPECT_TRUE(items_.empty()) << r.body;
        }
    }
    // A body that runs into the end of the file.
    EXPECT_EQ(read("%!PS-Adobe-3.0\n%%EndSetup\n0 0 m\n"), "OFFCHR");
    // Without "%%EndSetup" no body is read: nothing, and no code.
    EXPECT_EQ(read("%!PS-Adobe-3.0\n10 10 m 20 10 l S\n%%Trailer\n"), "      ");
    EXPECT_TRUE(items_.empty());
}

TEST_F(EpsfImport, FillGivesGroupAndPaintSectionsWithTheClosingLine)
{
    ASSERT_EQ(read(ai3("0 0 0 1 k 10 10 m 100 10 l 100 50 l 10 50 l f")), "      ");
    ASSERT_GE(items_.size(), 8u);
    ASSERT_EQ(items_[0]->kind, TSECTION);
    EXPECT_EQ(name_of(items_[0]), "G1");
    EXPECT_EQ(items_[0]->sclass, 1001);
    EXPECT_EQ(item_as_section(items_[0])->stroke, 10);
    EXPECT_EQ(name_of(items_[1]), "P1");
    EXPECT_EQ(item_as_section(items_[1])->stroke, 20);
    const auto lines = of_kind(TLINE);
    ASSERT_EQ(lines.size(), 4u);
    const float k = 2.8346457f;
    const zgeomline_tag& last = item_as_line(lines[3])->seg;
    EXPECT_NEAR(last.start.x, 10 / k, 1e-4);
    EXPECT_NEAR(last.start.y, 50 / k, 1e-4);
    EXPECT_NEAR(last.end.x, 10 / k, 1e-4);
    EXPECT_NEAR(last.end.y, 10 / k, 1e-4);
    EXPECT_NEAR(item_as_line(lines[0])->seg.length, 90 / k, 1e-4);
    EXPECT_EQ(lines[0]->type, 14);
    EXPECT_EQ(items_.back()->kind, TNULL);
    ASSERT_NE(colours_, nullptr);
    EXPECT_FLOAT_EQ(colours_->black, 100.0f);

    // A gap of 0.004 points needs no closing line; "s" leaves the path open.
    read(ai3("10 10 m 100 10 l 100 50 l 10.004 10.004 l f"));
    EXPECT_EQ(of_kind(TLINE).size(), 3u);
    read(ai3("10 10 m 100 10 l 100 50 l s"));
    EXPECT_EQ(of_kind(TLINE).size(), 2u);
    // Beziers stay beziers, in millimetres.
    read(ai3("0 0 m 72 0 72 72 0 72 c S"));
    ASSERT_EQ(of_kind(TBEZIER).size(), 1u);
    EXPECT_NEAR(item_as_bezier(of_kind(TBEZIER)[0])->end.y, 25.4, 1e-4);
}

TEST_F(EpsfImport, CharacterFfPausesTheParse)
{
    // The first pull parses up to the pause and hands out the first item; the
    // rest of the body is parsed by the pulls after it.
    read(ai3("10 10 m 20 20 l S \xff 30 30 m 40 40 l S"), true);
    zitem* first = epsf_in_next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(name_of(first), "S1");
    EXPECT_FALSE(epsf_in_state()->trailer);
    items_.push_back(first);
    for (zitem* it = epsf_in_next(); it != nullptr; it = epsf_in_next())
        items_.push_back(it);
    char code[7] = "      ";
    epsf_in_close(&fonts_, &colours_, code);
    EXPECT_EQ(std::string(code, 6), "      ");
    EXPECT_EQ(of_kind(TLINE).size(), 2u);
    EXPECT_NE(section("S2"), nullptr);
}

TEST_F(EpsfImport, StrokeCodesAndWidths)
{
    read(ai3("2 J 1 j 72 w 10 10 m 20 20 l S"));
    const zitem* s = section("S1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(item_as_section(s)->stroke, 8);
    EXPECT_NEAR(item_as_section(s)->stroke_width, 25.4, 1e-4);
    read(ai3("2 J 1 j 10 10 m 20 20 l 30 10 l B"));
    ASSERT_NE(section("G1"), nullptr);
    EXPECT_EQ(item_as_section(section("G1"))->stroke, 18);
    EXPECT_EQ(item_as_section(section("P1"))->stroke, 20);
}

TEST_F(EpsfImport, ColoursAreNumberedInTheOrderTheyAppear)
{
    read(ai3("0.333 g 0.333 G 0.5 g 0 0 0 0.5 k 0 0 0 0.5004 k 1 0 0 0 (Spot) 0 x 1 0 0 0 (*Red) 0 X "
             "1 0 0 0 (Spot) 1 x"));
    std::vector<const zepsfcolour*> v;
    for (const zepsfcolour* c = colours_; c != nullptr; c = c->next)
        v.push_back(c);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0]->black, 66.0f);
    EXPECT_NEAR(v[1]->black, 66.7, 1e-4);
    EXPECT_FLOAT_EQ(v[2]->black, 50.0f);   // the process colour of the same percentages shares it
    EXPECT_EQ(std::string(v[3]->name, 4), "Spot");
    EXPECT_EQ(std::string(v[4]->name, 4), "_Red");
    EXPECT_FLOAT_EQ(v[5]->cyan, 0.0f);     // tint 1
    // Names are matched on their first 20 characters.
    read(ai3("1 0 0 0 (A colour name of many characters one) 0 x 1 0 0 0 (A colour name of many characters two) 0 x"));
    EXPECT_EQ(colours_->next, nullptr);
}

TEST_F(EpsfImport, CompoundPathIsOneShapeOfLoops)
{
    read(ai3("*u 0 0 m 100 0 l 100 100 l 0 100 l f 20 20 m 80 20 l 80 80 l 20 80 l f *U"));
    int g = 0, p_loops = 0;
    for (const zitem* it : items_) {
        if (it->kind == TSECTION && name_of(it)[0] == 'G')
            ++g;
        if (it->kind == TSECTION && name_of(it)[0] == 'P')
            ++p_loops;
    }
    EXPECT_EQ(g, 1);
    EXPECT_EQ(p_loops, 2);
    EXPECT_EQ(of_kind(TLINE).size(), 8u);
    // Each loop section holds one closed rectangle.
    int depth = 0, in_loop = 0;
    for (const zitem* it : items_) {
        if (it->kind == TSECTION && ++depth == 2)
            in_loop = 0;
        else if (it->kind == TLINE)
            ++in_loop;
        else if (it->kind == TNULL && depth-- == 2) {
            EXPECT_EQ(in_loop, 4);
        }
    }
}

TEST_F(EpsfImport, ClipGroupsClipTheirContent)
{
    const std::string clip = "0 0 m 50 0 l 50 50 l 0 50 l h ";
    const std::string bar = "0 0 0 1 k -20 10 m 100 10 l 100 20 l -20 20 l f ";
    auto check = [&](const char* what) {
        ASSERT_FALSE(of_kind(TLINE).empty()) << what;
        for (const zitem* l : of_kind(TLINE)) {
            const zgeomline_tag& s = item_as_line(l)->seg;
            EXPECT_GE(std::min(s.start.x, s.end.x), -1e-3) << what;
            EXPECT_LE(std::max(s.start.x, s.end.x), 50 / 2.8346457 + 1e-3) << what;
        }
        ASSERT_FALSE(items_.empty());
        EXPECT_EQ(name_of(items_[0])[0], 'F') << what;
    };
    ASSERT_EQ(read(ai3("q " + clip + "W n " + bar + "Q")), "      ");
    check("clip group");
    ASSERT_EQ(read(ai3(clip + "W n " + bar)), "      ");
    check("W without q");
    // A compound path inside the clip group is clipped, not lost.
    ASSERT_EQ(read(ai3("q " + clip + "W n *u " + bar + "*U Q")), "      ");
    check("compound content");
}

TEST_F(EpsfImport, LimitsOfNestingAreGroupErrors)
{
    std::string deep;
    for (int k = 0; k < 20; ++k)
        deep += "q ";
    EXPECT_EQ(read(ai3(deep)), "ILGGRP");
    std::string compound;
    for (int k = 0; k < 20; ++k)
        compound += "*u ";
    EXPECT_EQ(read(ai3(compound)), "ILGGRP");
    std::string groups;
    for (int k = 0; k < 101; ++k)
        groups += k % 2 == 0 ? "q " : "*u ";
    EXPECT_EQ(read(ai3(groups)), "ILGGRP");
}

TEST_F(EpsfImport, TextsOfIllustrator3)
{
    ASSERT_EQ(read(ai3("0 To 1 0 0 1 100 200 0 Tp /_F 12 Tf (Hello) Tx (\\r) TX (W\\157rld\\101) Tx (\\r) TX TO")),
              "      ");
    const auto texts = of_kind(TPLOTTEXT);
    ASSERT_EQ(texts.size(), 2u);
    const zplottext* t = item_as_text(texts[0]);
    EXPECT_NEAR(t->size, 3.048, 1e-4);
    EXPECT_EQ(t->font, 41);
    EXPECT_EQ(t->just, 6);
    EXPECT_EQ(text_of(texts[0]), "Hello");
    EXPECT_EQ(text_of(texts[1]), "WorldA");
    EXPECT_NEAR(t->pos.x, (100 - 12 * 0.23) / 2.8346457, 1e-3);
    ASSERT_NE(fonts_, nullptr);
    EXPECT_EQ(fonts_->seq, 41);
    EXPECT_EQ(text_of(fonts_), "F");
    ASSERT_NE(section("T2"), nullptr);   // "G" and "T" sections around each text
    EXPECT_EQ(section("G1")->sclass, 1000);
    // Fonts are numbered from 41; the 42nd is 0.
    read(ai3(""), true);
    for (int k = 0; k < 41; ++k)
        EXPECT_EQ(epsf_in_font_code("Font" + std::to_string(k)), 41 + k);
    EXPECT_EQ(epsf_in_font_code("Font0"), 41);
    EXPECT_EQ(epsf_in_font_code("One too many"), 0);
    char code[7] = "      ";
    epsf_in_close(&fonts_, &colours_, code);
}

TEST_F(EpsfImport, TextsOfIllustrator88)
{
    // "z" sets font, size 10, leading 14 and right alignment (3); the array
    // before "e" is the text matrix; every "t" ends a line one leading lower.
    const std::string body = "/_Helvetica 10 14 0 3 z [1 0 0 1 100 200]e (One) t (Two) t T";
    ASSERT_EQ(read("%!PS-Adobe-2.0\n%%EndSetup\n" + body + "\n%%Trailer\n"), "      ");
    const auto texts = of_kind(TPLOTTEXT);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(text_of(texts[0]), "One");
    EXPECT_EQ(text_of(texts[1]), "Two");
    EXPECT_EQ(item_as_text(texts[0])->just, 8);
    EXPECT_NEAR(item_as_text(texts[0])->size, 10 * 0.254, 1e-4);
    EXPECT_NEAR(item_as_text(texts[0])->pos.y - item_as_text(texts[1])->pos.y, 14 / 2.8346457, 1e-3);
    EXPECT_EQ(text_of(fonts_), "Helvetica");
    // The same operators in a version-3 file are no text operators.
    ASSERT_EQ(read(ai3(body)), "      ");
    EXPECT_TRUE(of_kind(TPLOTTEXT).empty());
}

TEST_F(EpsfImport, EncodingVectorRecodesTexts)
{
    const std::string prolog = "[\n39/quotesingle 96/grave 128/Adieresis/Aring\nTE\n";
    read(ai3("0 To 1 0 0 1 0 0 0 Tp /F 10 Tf (\\200\\201\\047x) Tx (\\r) TX TO", prolog));
    ASSERT_EQ(of_kind(TPLOTTEXT).size(), 1u);
    EXPECT_EQ(text_of(of_kind(TPLOTTEXT)[0]), "\xC4\xC5'x");
    read(ai3("", "/CorelDrawRencodeVect [\n16#80/grave/A\n]\n"), true);
    std::string text = "\x80\x81z";
    epsf_in_text_recode(&text);
    EXPECT_EQ(text, "`\x95z");   // a name the table does not know gives a bullet
    char code[7];
    epsf_in_close(&fonts_, &colours_, code);
    // A code past the range of a long names nothing: the names after it
    // are passed over until the next code.
    read(ai3("", "[\n88888888888888888888888888 /grave/acute 128/Adieresis\nTE\n"), true);
    text = "\x80";
    epsf_in_text_recode(&text);
    EXPECT_EQ(text, "\xC4");
    epsf_in_close(&fonts_, &colours_, code);
    // A vector that begins with a letter is not read.
    read(ai3("", "[\nx 128/grave\nTE\n"), true);
    text = "\x80";
    epsf_in_text_recode(&text);
    EXPECT_EQ(text, "\x80");
    epsf_in_close(&fonts_, &colours_, code);
}

TEST_F(EpsfImport, RasterImagesBecomePictures)
{
    const std::string image = "[1 0 0 1 0 0] 0 0 2 1 0 0 8 4 XI\n%00000000FFFFFFFF\n%%EndData\n";
    ASSERT_EQ(read(ai3(image)), "      ");
    const auto pictures = of_kind(TIMAGE);
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_NE(section("IMAG1"), nullptr);
    EXPECT_EQ(section("IMAG1")->sclass, 1000);
    const zimage* raster = image_of_item(pictures[0]);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(raster->width, 2);
    uint8_t row[6];
    int32_t len = 0;
    ASSERT_TRUE(image_row_get(raster, 0, row, &len));
    EXPECT_EQ(std::vector<int>(row, row + 6), (std::vector<int>{255, 255, 255, 0, 0, 0}));
    // Under a clip group the picture's section takes a copy of the clip path,
    // and content after it is still clipped.
    read(ai3("q 0 0 m 50 0 l 50 50 l 0 50 l h W n " + image + "0 0 0 1 k -20 10 m 100 10 l 100 20 l -20 20 l f Q"));
    ASSERT_NE(section("IMAG1"), nullptr);
    EXPECT_EQ(section("IMAG1")->sclass, 992);
    ASSERT_NE(section("CLIP"), nullptr);
    EXPECT_EQ(section("CLIP")->sclass, 991);
    EXPECT_NE(section("F1"), nullptr);
    // RGB data and rows wider than a pooled buffer are passed over.
    EXPECT_EQ(read(ai3("[1 0 0 1 0 0] 0 0 2 1 0 0 8 3 XI\n%00000000FFFFFFFF\n%%EndData\n")), "      ");
    EXPECT_TRUE(of_kind(TIMAGE).empty());
    EXPECT_EQ(read(ai3("[1 0 0 1 0 0] 0 0 18001 1 0 0 8 4 XI\n%00000000FFFFFFFF\n%%EndData\n")), "      ");
    EXPECT_TRUE(of_kind(TIMAGE).empty());
}

TEST_F(EpsfImport, ImageRowsRunOnAcrossDataLines)
{
    // Three CMYK pixels a row: the first row is assembled from two data lines
    // (an empty line between data lines is passed over), the second row is
    // left short and so stays as the picture was made. The operands are read
    // as integers: bits "8.0" and components "4.5" are 8 and 4.
    ASSERT_EQ(read(ai3("[1 0 0 1 0 0] 0 0 3 2 0 0 8.0 4.5 XI\n%00000000FF00FF00\n%0000FF00\n\n%80808080\n"
                       "%%EndData\n")),
              "      ");
    const auto pictures = of_kind(TIMAGE);
    ASSERT_EQ(pictures.size(), 1u);
    const zimage* raster = image_of_item(pictures[0]);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(raster->width, 3);
    ASSERT_EQ(raster->height, 2);
    uint8_t row[9];
    int32_t len = 0;
    ASSERT_TRUE(image_row_get(raster, 0, row, &len));
    EXPECT_EQ(std::vector<int>(row, row + 9), (std::vector<int>{255, 255, 255, 0, 255, 0, 255, 255, 0}));
    ASSERT_TRUE(image_row_get(raster, 1, row, &len));
    EXPECT_EQ(std::vector<int>(row, row + 9), (std::vector<int>(9, 0)));
}

TEST_F(EpsfImport, OverlongTokensAreCut)
{
    const std::string digits(6000, '7');
    const std::string letters(6000, 'a');
    EXPECT_EQ(read(ai3(digits + " n 1 A /" + letters + " (" + letters + ") " + letters + " 1 A")), "      ");
    EXPECT_EQ(read(ai3("[" + letters)), "NOESTP");
    read(ai3("", "[\n1/" + std::string(60, 'g') + "\nTE\n"), true);
    EXPECT_EQ(std::strlen(epsf_in_state()->glyphs[0]), static_cast<size_t>(EPSF_IN_GLYPH_LEN - 1));
    char code[7];
    epsf_in_close(&fonts_, &colours_, code);
}

TEST_F(EpsfImport, FileThatCannotBeOpenedLeavesItsCode)
{
    char code[7] = "      ";
    epsf_in_open("NO_SUCH_DIR/NONE.AI", nullptr, code);
    EXPECT_EQ(std::string(code, 6), "UFANEX");
    EXPECT_EQ(epsf_in_next(), nullptr);
    epsf_in_close(&fonts_, &colours_, code);
    EXPECT_EQ(std::string(code, 6), "UFANEX");
}

} // namespace
