// Tests of DXF texts and dimensions: control codes, the justification of
// TEXT, the format codes and font keys of MTEXT, and the points, values and
// display texts of dimensions.

#include "kernel/readers/dxf_texts.h"

#include <cmath>

#include "kernel/readers/dxf_test_fixture.h"
#include "kernel/ruletypes/dim_text.h"

using namespace dxftest;

namespace {

class DxfTexts : public DxfTest {};

TEST_F(DxfTexts, ControlCodes)
{
    struct row {
        const char* in;
        const char* out;
    };
    const row rows[] = {
        {"45%%d", "45{o}"},       {"\\Pnext", "{nl}next"}, {"100%%%", "100%"},
        {"%%uunder", "under"},    {"<> mm", "{V} mm"},     {"%%c10 %%p0.1", "DIA10 +/-0.1"},
        {"\\A1;\\C3;x", "x"},     {"a\\A1;b", "a\\A1;b"},
    };
    for (const row& r : rows) {
        char t[DXF_NAME_BUF];
        std::strcpy(t, r.in);
        int delta = dxf_control_codes(t);
        EXPECT_STREQ(t, r.out) << r.in;
        EXPECT_EQ(delta, static_cast<int>(std::strlen(r.out)) - static_cast<int>(std::strlen(r.in)));
    }
    // Growth stops at the buffer.
    char big[DXF_NAME_BUF];
    std::string many;
    for (int i = 0; i < 255; ++i)
        many += "\\P";
    std::strcpy(big, many.c_str());
    dxf_control_codes(big);
    EXPECT_EQ(std::strlen(big), 511u);
}

TEST_F(DxfTexts, TextJustification)
{
    drawing e;
    auto text = [&](int h, int v) {
        e.p(0, "TEXT").p(8, "0").p(10, 1.0).p(20, 1.0).p(40, 2.0).p(1, "T").i(72, h).i(73, v);
        e.p(11, 10.0).p(21, 20.0).p(50, 90.0);
    };
    text(1, 0);
    text(4, 0);
    text(0, 0);
    text(2, 3);
    e.p(0, "TEXT").p(8, "0").p(10, 1.0).p(20, 1.0).p(40, 2.0).p(1, "   ");   // blank: nothing
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto t = r.of_kind(0, TPLOTTEXT);
    ASSERT_EQ(t.size(), 4u);
    // Font "txt" maps to Courier (code 42) with height factor 1.1.
    const float H = 2.2f;
    EXPECT_EQ(t[0]->just, 7 * 1000 + 42);
    // Alignment point moved down by 0.35 H turned by 90 degrees: +x.
    EXPECT_NEAR(item_as_text(t[0])->pos.x, 10 + 0.35f * H, 1e-4);
    EXPECT_NEAR(item_as_text(t[0])->pos.y, 20, 1e-4);
    EXPECT_NEAR(item_as_text(t[0])->size, H, 1e-5);
    EXPECT_NEAR(item_as_text(t[0])->angle, 3.14159265f / 2, 1e-5);
    EXPECT_EQ(t[1]->just, 4 * 1000 + 42);
    EXPECT_NEAR(item_as_text(t[1])->pos.x, 10, 1e-4);
    EXPECT_NEAR(item_as_text(t[1])->pos.y, 20, 1e-4);
    EXPECT_EQ(t[2]->just, 6 * 1000 + 42);     // baseline left at the insertion point
    EXPECT_NEAR(item_as_text(t[2])->pos.x, 1 + 0.35f * H, 1e-4);
    EXPECT_NEAR(item_as_text(t[2])->pos.y, 1 - 0.25f * H, 1e-4);
    EXPECT_EQ(t[3]->just, 2 * 1000 + 42);
}

TEST_F(DxfTexts, MultiLineTexts)
{
    drawing e;
    auto mtext = [&](const char* text, int attach) {
        e.p(0, "MTEXT").p(8, "0").p(10, 5.0).p(20, 5.0).p(40, 2.0).p(41, 50.0).i(71, attach).p(1, text);
    };
    mtext("{\\fArial|b1|i0;Hello}", 1);
    mtext("plain; after", 5);
    mtext("\\H2.5;\\C1;Colour", 7);
    mtext("\\U+0041\\U+0042", 5);
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto t = r.of_kind(0, TPLOTTEXT);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(text_of(t[0]), "Hello");
    EXPECT_EQ(texts(r.fonts), (std::vector<std::string>{"Helvetica", "Courier", "Arial|b1|i0"}));
    EXPECT_EQ(t[0]->just, 0 * 1000 + 43);
    EXPECT_NEAR(item_as_text(t[0])->pos.x, 5 - 0.31f * 2, 1e-4);
    EXPECT_NEAR(item_as_text(t[0])->pos.y, 5 + 0.35f * 2, 1e-4);   // top row: up, as TEXT's top
    EXPECT_EQ(text_of(t[1]), "plain; after");   // a ";" outside a code is text
    EXPECT_FLOAT_EQ(item_as_text(t[1])->pos.x, 5.0f * 1);   // middle centre: no shift
    EXPECT_NEAR(item_as_text(t[1])->pos.y, 5, 1e-4);
    EXPECT_EQ(text_of(t[2]), "Colour");
    EXPECT_EQ(t[2]->just / 1000, 6);
    EXPECT_NEAR(item_as_text(t[2])->pos.y, 5 - 0.35f * 2.2f, 1e-4);   // bottom row: down (Courier: height x 1.1)
    EXPECT_EQ(text_of(t[3]), "AB");
}

// The inline codes of MTEXT go and its words stay, wherever the codes stand;
// a font set before the first word is the text's font.
TEST(DxfMtextPlain, CodesGoAndWordsStay)
{
    struct row {
        const char* in;
        const char* out;
        const char* font;
    };
    const row rows[] = {
        {"\\pxqc;Centred text", "Centred text", ""},
        {"AB\\P\\fArial|b1;CD", "AB{nl}CD", ""},
        {"\\fArial|b1|i1;Bold only", "Bold only", "Arial"},
        {"line1\\Pline2\\Pline3", "line1{nl}line2{nl}line3", ""},
        {"x\\~y", "x y", ""},
        {"{\\C1;red} text", "red text", ""},
        {"\\A1;{\\H2.5x;\\LBig\\l} \\{kept\\} a\\\\b", "Big {kept} a\\b", ""},
        {"1\\S1^2; inch", "11/2 inch", ""},
        {"\\U+0041\\U+00E9", "A\xE9", ""},
        {"plain; after", "plain; after", ""},
    };
    for (const row& r : rows) {
        char font[DXF_NAME_BUF];
        int bold = 0, italic = 0;
        EXPECT_EQ(dxf_mtext_plain(r.in, font, &bold, &italic), r.out) << r.in;
        EXPECT_STREQ(font, r.font) << r.in;
        if (r.font[0] != '\0') {
            EXPECT_TRUE(bold == 1 && italic == 1) << r.in;
        }
    }
}

// The groups of an "Embedded Object" after the text's own do not replace its
// height and position.
TEST_F(DxfTexts, MultiLineEmbeddedObjectKeepsTheTextsValues)
{
    drawing e;
    e.p(0, "MTEXT").p(8, "0").p(10, 10.0).p(20, 10.0).p(40, 5.0).p(41, 100.0).i(71, 5).p(1, "Hello");
    e.p(101, "Embedded Object").i(70, 1).p(10, 1.0).p(20, 0.0).p(11, 10.0).p(21, 10.0).p(40, 100.0).p(41, 0.0);
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto t = r.of_kind(0, TPLOTTEXT);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_FLOAT_EQ(item_as_text(t[0])->size, 5.0f * 1.1f);   // the STANDARD style's font "txt"
    EXPECT_FLOAT_EQ(item_as_text(t[0])->pos.x, 10.0f);
    EXPECT_FLOAT_EQ(item_as_text(t[0])->pos.y, 10.0f);
}

// An MTEXT runs along its text direction (11, 21) when it has one, else at
// its rotation (50, degrees); its attachment offset turns with it.
TEST_F(DxfTexts, MultiLineTextsRunAlongTheirDirectionOrRotation)
{
    drawing e;
    auto mtext = [&](double rotation, double dx, double dy, bool direction) {
        e.p(0, "MTEXT").p(8, "0").p(10, 5.0).p(20, 5.0).p(40, 2.0).p(41, 50.0).i(71, 1).p(1, "T");
        if (rotation != 0.0)
            e.p(50, rotation);
        if (direction)
            e.p(11, dx).p(21, dy).p(31, 0.0);
    };
    mtext(90.0, 0, 0, false);     // rotation alone
    mtext(0.0, 0, 2, true);       // direction alone
    mtext(30.0, -1, 0, true);     // the direction wins over the rotation
    mtext(0.0, 0, 0, false);      // neither: level
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto t = r.of_kind(0, TPLOTTEXT);
    ASSERT_EQ(t.size(), 4u);
    const float pi = 3.14159265f;
    const float want[4] = {pi / 2, pi / 2, pi, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(item_as_text(t[i])->angle, want[i], 1e-5) << i;
    // Top left, height 2 x 1.1: (-0.31, +0.35) x 2.2 turned by 90 degrees.
    EXPECT_NEAR(item_as_text(t[0])->pos.x, 5 - 0.35f * 2.2f, 1e-4);
    EXPECT_NEAR(item_as_text(t[0])->pos.y, 5 - 0.31f * 2.2f, 1e-4);
    EXPECT_NEAR(item_as_text(t[3])->pos.x, 5 - 0.31f * 2.2f, 1e-4);
    EXPECT_NEAR(item_as_text(t[3])->pos.y, 5 + 0.35f * 2.2f, 1e-4);
}

TEST_F(DxfTexts, MultiLineChunksAreBounded)
{
    drawing e;
    e.p(0, "MTEXT").p(8, "0").p(10, 5.0).p(20, 5.0).p(40, 2.0).p(41, 50.0);
    for (int i = 0; i < 200; ++i)
        e.p(3, std::string(500, 'a'));
    e.p(1, "end");
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    auto t = r.of_kind(0, TPLOTTEXT);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_LE(textblk_length(item_as_text(t[0])->text), 32767);
}

drawing dimension(int type, const char* text, double x13, double y13, double x14, double y14, double x10,
                  double y10)
{
    drawing e;
    e.p(0, "DIMENSION").p(8, "0").p(2, "*D1").p(3, "STANDARD").p(10, x10).p(20, y10).p(11, 5.0).p(21, 22.0);
    e.p(13, x13).p(23, y13).p(14, x14).p(24, y14).i(70, type);
    if (text != nullptr)
        e.p(1, text);
    return e;
}

TEST_F(DxfTexts, Dimensions)
{
    drawing d;
    d.section("HEADER").p(9, "$DIMLFAC").p(40, 2.0).endsec();
    d.section("TABLES").p(0, "TABLE").p(2, "DIMSTYLE").p(0, "DIMSTYLE").p(2, "STANDARD").i(271, 2).p(0, "ENDTAB");
    d.endsec();
    d.section("ENTITIES");
    d.text += dimension(0, nullptr, 0, 0, 10, 5, 0, 20).text;
    d.text += dimension(0, "<>", 0, 0, 10, 5, 0, 20).text;
    d.text += dimension(0, "6.00", 0, 0, 6, 5, 0, 20).text;
    d.text += dimension(0, "12.00", 0, 0, 12, 5, 0, 20).text;
    d.text += dimension(0, " ", 0, 0, 10, 5, 0, 20).text;
    d.text += dimension(3, nullptr, 0, 0, 0, 0, 0, 0).text;   // all points together, no block: an item
    d.endsec().eof();
    result r;
    read(d.text, &r, "");
    ASSERT_EQ(r.code6(), "      ");
    auto dims = r.of_kind(0, TDISTANCE);
    ASSERT_EQ(dims.size(), 5u);
    const zdimitem* a = item_as_dim(dims[0]);
    EXPECT_FLOAT_EQ(a->p1.x, 0.0f);
    EXPECT_FLOAT_EQ(a->p1.y, 20.0f);
    EXPECT_FLOAT_EQ(a->p2.x, 10.0f);
    EXPECT_FLOAT_EQ(a->p2.y, 20.0f);
    EXPECT_FLOAT_EQ(a->p3.x, 0.0f);
    EXPECT_FLOAT_EQ(a->p4.y, 5.0f);
    EXPECT_FLOAT_EQ(a->value, 10.0f);
    EXPECT_EQ(a->dim_kind, TDISTANCE);
    EXPECT_STREQ(a->text, "20.00");   // $DIMLFAC 2
    EXPECT_EQ(a->numfmt, numfmt_code(0, 2, '.'));
    EXPECT_STREQ(item_as_dim(dims[1])->text, "20.00");   // <> cleared, then the factor
    EXPECT_STREQ(item_as_dim(dims[2])->text, "12.00");   // 6.00 for 6 cleared
    EXPECT_STREQ(item_as_dim(dims[3])->text, "24.00");
    EXPECT_FLOAT_EQ(item_as_dim(dims[4])->place.pos.x, 5.0f);   // single blank: centred
    EXPECT_EQ(r.of_kind(0, TDIAMETER).size(), 1u);
}

TEST_F(DxfTexts, DimensionTextsWithoutFactor)
{
    drawing d;
    d.section("ENTITIES");
    d.text += dimension(0, "<>", 0, 0, 12, 5, 0, 20).text;
    d.text += dimension(0, "12.00", 0, 0, 12, 5, 0, 20).text;
    d.text += dimension(1, nullptr, 0, 0, 10, 0, 10, 5).text;
    d.endsec().eof();
    result r;
    read(d.text, &r);
    ASSERT_EQ(r.code6(), "      ");
    auto dims = r.of_kind(0, TDISTANCE);
    ASSERT_EQ(dims.size(), 3u);
    EXPECT_STREQ(item_as_dim(dims[0])->text, "");
    EXPECT_STREQ(item_as_dim(dims[1])->text, "");
    // aligned: the dimension line runs along P13-P14 through P10
    EXPECT_NEAR(item_as_dim(dims[2])->p1.y, 5.0f, 1e-4);
    EXPECT_NEAR(item_as_dim(dims[2])->value, 10.0f, 1e-4);
}

} // namespace
