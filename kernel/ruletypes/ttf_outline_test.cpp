// Tests of the TrueType layer: the parse of native outlines written by hand,
// style codes, the face lookup by code page, and widths and outlines of the
// installed DejaVu faces (relations, not pixels).

#include "kernel/ruletypes/ttf_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/font_data.h"

namespace {

// Native outline buffers, written as GDI lays them out.
struct NativeWriter {
    std::vector<uint8_t> b;
    size_t polygon = 0;
    void u16(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void fixed(double v)
    {
        double ip = std::floor(v);
        u16(static_cast<uint32_t>((v - ip) * 65536.0));
        u16(static_cast<uint16_t>(static_cast<int16_t>(ip)));
    }
    void point(double x, double y)
    {
        fixed(x);
        fixed(y);
    }
    void begin(double x, double y)
    {
        polygon = b.size();
        u32(0);
        u32(TT_POLYGON_TYPE);
        point(x, y);
    }
    void record(uint16_t type, const std::vector<std::pair<double, double>>& pts)
    {
        u16(type);
        u16(static_cast<uint32_t>(pts.size()));
        for (auto& p : pts)
            point(p.first, p.second);
    }
    void end()
    {
        uint32_t cb = static_cast<uint32_t>(b.size() - polygon);
        for (int i = 0; i < 4; ++i)
            b[polygon + i] = static_cast<uint8_t>(cb >> (8 * i));
    }
};

std::vector<zitem*> items_of(zitem* list)
{
    std::vector<zitem*> v;
    for (zitem* it = list; it != nullptr; it = it->link)
        v.push_back(it);
    return v;
}

constexpr float S = TTF_POINT_SCALE;

TEST(TtfParse, FixedValuesAreScaledAndLinesNumberedInOrder)
{
    NativeWriter w;
    w.begin(0, 0);
    w.record(TT_PRIM_LINE, {{12.5, 0}, {12.5, 10}});
    w.end();
    zitem* list = nullptr;
    ttf_outline_parse(w.b.data(), static_cast<uint32_t>(w.b.size()), &list);
    std::vector<zitem*> v = items_of(list);
    ASSERT_EQ(v.size(), 3u);   // two lines and the closing line
    const zgeomline_tag& first = item_as_line(v[0])->seg;
    EXPECT_FLOAT_EQ(first.end.x, 3.625f);   // 12.5 x 0.29
    EXPECT_FLOAT_EQ(first.radius, -1.0f);
    EXPECT_NEAR(first.length, 3.625f, 1e-5);
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i]->kind, TLINE);
        EXPECT_EQ(v[i]->line, static_cast<int16_t>(100 * (i + 1)));
        EXPECT_EQ(v[i]->type, 14);
        EXPECT_EQ(v[i]->pointage, 0);
    }
    const zgeomline_tag& closing = item_as_line(v[2])->seg;
    EXPECT_FLOAT_EQ(closing.start.y, 10 * S);
    EXPECT_FLOAT_EQ(closing.end.x, 0.0f);
    itemlist_free(&list);
}

TEST(TtfParse, RepeatedPointsAndClosedContoursAddNoLine)
{
    NativeWriter w;
    // A point within 0.005 (after scaling) of the current one, and a last
    // point on the start: two lines only.
    w.begin(0, 0);
    w.record(TT_PRIM_LINE, {{10, 0}, {10.01, 0}, {10, 10}, {0, 0}});
    w.end();
    zitem* list = nullptr;
    ttf_outline_parse(w.b.data(), static_cast<uint32_t>(w.b.size()), &list);
    std::vector<zitem*> v = items_of(list);
    ASSERT_EQ(v.size(), 3u);
    // The second line starts at the repeated point (it became the current point).
    EXPECT_NEAR(item_as_line(v[1])->seg.start.x, 10.01 * S, 1e-4);
    EXPECT_FLOAT_EQ(item_as_line(v[2])->seg.end.x, 0.0f);
    itemlist_free(&list);
}

// The closing line needs a gap of at least 0.005 after scaling: a contour
// whose last curve ends 0.01 units short (0.0029 scaled) is left open, one
// that ends 0.02 short (0.0058) is closed by a line.
TEST(TtfParse, AClosingLineOnlyAcrossAGapOfAtLeastTheTolerance)
{
    for (const auto& c : {std::make_pair(0.01, 1u), std::make_pair(0.02, 2u)}) {
        NativeWriter w;
        w.begin(0, 0);
        w.record(TT_PRIM_QSPLINE, {{10, 10}, {c.first, 0}});
        w.end();
        zitem* list = nullptr;
        ttf_outline_parse(w.b.data(), static_cast<uint32_t>(w.b.size()), &list);
        std::vector<zitem*> v = items_of(list);
        ASSERT_EQ(v.size(), c.second) << c.first;
        EXPECT_EQ(v[0]->kind, TBEZIER);
        EXPECT_NEAR(item_as_bezier(v[0])->control1.x, 2.0 * 10 / 3 * S, 1e-4);   // (s + 2k) / 3
        if (v.size() == 2) {
            EXPECT_NEAR(item_as_line(v[1])->seg.start.x, 0.02 * S, 1e-5);
            EXPECT_FLOAT_EQ(item_as_line(v[1])->seg.end.x, 0.0f);
        }
        itemlist_free(&list);
    }
}

TEST(TtfParse, QuadraticRecordsBecomeCubicsThroughMidpoints)
{
    NativeWriter w;
    w.begin(0, 0);
    w.record(TT_PRIM_QSPLINE, {{10, 10}, {20, 10}, {30, 0}});
    w.end();
    zitem* list = nullptr;
    ttf_outline_parse(w.b.data(), static_cast<uint32_t>(w.b.size()), &list);
    std::vector<zitem*> v = items_of(list);
    ASSERT_EQ(v.size(), 3u);   // two beziers and the closing line
    ASSERT_EQ(v[0]->kind, TBEZIER);
    ASSERT_EQ(v[1]->kind, TBEZIER);
    const zbezier* a = item_as_bezier(v[0]);
    const zbezier* b = item_as_bezier(v[1]);
    EXPECT_FLOAT_EQ(a->end.x, 15 * S);   // midpoint of B0 and B1
    EXPECT_FLOAT_EQ(a->end.y, 10 * S);
    EXPECT_NEAR(a->control1.x, (0 + 2 * 10) / 3.0 * S, 1e-4);
    EXPECT_NEAR(a->control2.x, (15 + 2 * 10) / 3.0 * S, 1e-4);
    EXPECT_FLOAT_EQ(b->start.x, a->end.x);
    EXPECT_FLOAT_EQ(b->end.x, 30 * S);
    EXPECT_EQ(v[2]->kind, TLINE);
    EXPECT_EQ(v[1]->line, 200);
    itemlist_free(&list);
}

TEST(TtfParse, DamagedBuffersEndTheParseSafely)
{
    NativeWriter w;
    w.begin(0, 0);
    w.record(TT_PRIM_LINE, {{10, 0}, {10, 10}});
    w.end();
    std::vector<uint8_t> good = w.b;
    zitem* list = nullptr;
    // Cut anywhere: no read past the end.
    for (size_t n = 0; n < good.size(); ++n) {
        ttf_outline_parse(good.data(), static_cast<uint32_t>(n), &list);
        itemlist_free(&list);
    }
    // A byte count beyond the buffer, a zero byte count, a record claiming
    // more points than it holds, an unknown polygon type.
    std::vector<uint8_t> bad = good;
    bad[0] = 0xFF;
    ttf_outline_parse(bad.data(), static_cast<uint32_t>(bad.size()), &list);
    EXPECT_EQ(list, nullptr);
    bad = good;
    bad[0] = 0;
    ttf_outline_parse(bad.data(), static_cast<uint32_t>(bad.size()), &list);
    EXPECT_EQ(list, nullptr);
    bad = good;
    bad[TTPOLYGONHEADER_SIZE + 2] = 200;
    ttf_outline_parse(bad.data(), static_cast<uint32_t>(bad.size()), &list);
    EXPECT_EQ(list, nullptr);   // the record is dropped and the contour stays at its start
    bad = good;
    bad[4] = 25;
    ttf_outline_parse(bad.data(), static_cast<uint32_t>(bad.size()), &list);
    EXPECT_EQ(list, nullptr);
}

TEST(TtfFaces, StyleCodes)
{
    struct Case {
        const char* style;
        const char* face;
        int code;
    };
    const Case cases[] = {
        {"TTF R", "Arial", 1},   {"TTF I", "Arial", 2},   {"TTF B", "Arial", 3},
        {"TTF BI", "Arial", 4},  {"TTF BX", "Arial", 0},  {"TTF X", "Arial", 0},
        {"TTF-R", "Arial", 1},   // the fourth character is not looked at
        {"TTF", "Arial", 0},     {"HELVET.FT", "Arial", 0}, {"TTF R", "No Such Face", 0},
        {"TTF B", "dejavu serif", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ttf_style_code(c.style, c.face), c.code) << c.style << " " << c.face;
}

TEST(TtfFaces, LookupByCodePageAndByTheFirst31Characters)
{
    LOGFONTA lf;
    codepage_set(1252);
    gdi_enum_log_reset();
    ASSERT_TRUE(ttf_face_find("DejaVu Sans", &lf));
    BYTE sets[4] = {};
    ASSERT_EQ(gdi_enum_log(sets, 4), 1);
    EXPECT_EQ(sets[0], DEFAULT_CHARSET);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);

    // A face without a Shift-JIS variant is found by the second enumeration.
    codepage_set(932);
    gdi_enum_log_reset();
    ASSERT_TRUE(ttf_face_find("DejaVu Sans", &lf));
    ASSERT_EQ(gdi_enum_log(sets, 4), 2);
    EXPECT_EQ(sets[0], SHIFTJIS_CHARSET);
    EXPECT_EQ(sets[1], DEFAULT_CHARSET);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    codepage_set(0);

    EXPECT_FALSE(ttf_face_find("No Such Face", &lf));
    EXPECT_EQ(lf.lfFaceName[0], '\0');

    const std::string name31 = "Plotter Lettering Face For Test";   // 31 characters
    ASSERT_EQ(name31.size(), 31u);
    gdi_face_alias_set(name31.c_str(), "DejaVu Sans");
    EXPECT_TRUE(ttf_face_find((name31 + "XXXXXXXXX").c_str(), &lf));   // 40 characters
    EXPECT_EQ(std::string(lf.lfFaceName), name31);
    gdi_face_alias_set(name31.c_str(), "");
}

TEST(TtfMeasure, WidthsFollowTextSizeAndSpacing)
{
    const char* face = "DejaVu Sans";
    float w1 = ttf_text_width(face, 1, 0.0f, 1.0f, "ABC", 3);
    float w2 = ttf_text_width(face, 1, 0.0f, 2.0f, "ABC", 3);
    EXPECT_GT(w1, 0.0f);
    EXPECT_NEAR(w2, 2 * w1, 1e-4);
    EXPECT_GT(ttf_text_width(face, 1, 0.0f, 1.0f, "ABCD", 4), w1);
    EXPECT_GT(ttf_text_width(face, 1, 0.1f, 1.0f, "ABC", 3), w1);
    EXPECT_GT(ttf_text_width(face, 3, 0.0f, 1.0f, "ABC", 3), w1);   // bold
    EXPECT_EQ(ttf_text_width("No Such Face", 1, 0.0f, 1.0f, "ABC", 3), 0.0f);
    // A capital is about one text size wide or less; "W" is wider than "i".
    EXPECT_LT(w1 / 3, 1.0f);
    EXPECT_GT(ttf_pair_advance(face, 1, 1.0f, "W", "i"), ttf_pair_advance(face, 1, 1.0f, "i", "W"));
    EXPECT_NEAR(ttf_pair_advance(face, 1, 3.0f, "A", "B"), 3 * ttf_pair_advance(face, 1, 1.0f, "A", "B"), 1e-4);
    EXPECT_EQ(ttf_pair_advance("No Such Face", 1, 2.5f, "A", "B"), 2.5f);
}

TEST(TtfMeasure, OutlinesAreInOutlineUnits)
{
    zitem* list = nullptr;
    ttf_char_outline("DejaVu Sans", 1, 'H', &list);
    ASSERT_NE(list, nullptr);
    zsize_tag box;
    itemlist_extent(list, &box);
    float height = box.ymax - box.ymin;
    // The capital height of a face is a little below one text size.
    EXPECT_GT(height, 0.6f * FONT_FSIZE_TRUETYPE);
    EXPECT_LT(height, 1.1f * FONT_FSIZE_TRUETYPE);
    EXPECT_NEAR(box.ymin, 0.0f, 1.0f);   // on the base line
    for (zitem* it = list; it != nullptr; it = it->link)
        EXPECT_EQ(it->kind, TLINE);   // H is all straight
    itemlist_free(&list);

    ttf_char_outline("DejaVu Sans", 1, 'O', &list);
    int beziers = 0;
    for (zitem* it = list; it != nullptr; it = it->link)
        beziers += it->kind == TBEZIER;
    EXPECT_GT(beziers, 4);
    itemlist_free(&list);

    ttf_char_outline("DejaVu Sans", 1, ' ', &list);
    EXPECT_EQ(list, nullptr);
    ttf_char_outline("No Such Face", 1, 'H', &list);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
