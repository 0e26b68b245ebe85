// Tests of the GDI stand-in: face enumeration by name and character set,
// text extents, native glyph outlines and the global-memory blocks. They use
// the DejaVu fonts that the build installs and test relations, not pixels.

#include "platform/win/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Found {
    std::vector<LOGFONTA> fonts;
};

int collect(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param)
{
    reinterpret_cast<Found*>(param)->fonts.push_back(*font);
    return 1;
}

Found enumerate(const char* face, BYTE charset)
{
    Found f;
    LOGFONTA lf{};
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
    lf.lfCharSet = charset;
    HDC dc = CreateCompatibleDC(nullptr);
    EnumFontFamiliesExA(dc, &lf, collect, reinterpret_cast<LPARAM>(&f), 0);
    DeleteDC(dc);
    return f;
}

LOGFONTA font_at(const char* face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0)
{
    LOGFONTA lf{};
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    return lf;
}

LONG extent(const LOGFONTA& lf, const char* text, int extra = 0)
{
    HFONT f = CreateFontIndirectA(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, f);
    SetTextCharacterExtra(dc, extra);
    SIZE s{};
    BOOL ok = GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
    DeleteObject(f);
    DeleteDC(dc);
    return ok ? s.cx : -1;
}

std::vector<uint8_t> native_outline(const LOGFONTA& lf, UINT ch, DWORD* size_out)
{
    HFONT f = CreateFontIndirectA(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, f);
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    GLYPHMETRICS gm{};
    DWORD size = GetGlyphOutlineA(dc, ch, GGO_NATIVE, &gm, 0, nullptr, &m);
    *size_out = size;
    std::vector<uint8_t> buf;
    if (size != GDI_ERROR && size > 0) {
        buf.resize(size);
        EXPECT_EQ(GetGlyphOutlineA(dc, ch, GGO_NATIVE, &gm, size - 1, buf.data(), &m), GDI_ERROR);
        EXPECT_EQ(GetGlyphOutlineA(dc, ch, GGO_NATIVE, &gm, size, buf.data(), &m), size);
    }
    DeleteObject(f);
    DeleteDC(dc);
    return buf;
}

uint32_t le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST(GdiFaces, InstalledFamiliesAndWindowsNamesAreFoundWithoutRegardToCase)
{
    Found sans = enumerate("dejavu sans", DEFAULT_CHARSET);
    ASSERT_FALSE(sans.fonts.empty());
    EXPECT_STREQ(sans.fonts[0].lfFaceName, "DejaVu Sans");
    EXPECT_EQ(sans.fonts[0].lfCharSet, ANSI_CHARSET);   // the first set of a Latin face
    EXPECT_GT(sans.fonts[0].lfHeight, 0);
    EXPECT_GT(sans.fonts[0].lfWidth, 0);
    for (const LOGFONTA& lf : sans.fonts)
        EXPECT_NE(lf.lfCharSet, DEFAULT_CHARSET);   // real sets only

    Found arial = enumerate("Arial", DEFAULT_CHARSET);
    ASSERT_FALSE(arial.fonts.empty());
    EXPECT_STREQ(arial.fonts[0].lfFaceName, "Arial");
    // Windows names come from fontconfig's alias rules: a fixed-pitch name
    // gets a fixed-pitch face, a proportional one a proportional face.
    for (const char* name : {"Times New Roman", "Courier New", "Helvetica"})
        EXPECT_FALSE(enumerate(name, DEFAULT_CHARSET).fonts.empty()) << name;
    EXPECT_EQ(extent(font_at("Courier New", 40), "iii"), extent(font_at("Courier New", 40), "WWW"));
    EXPECT_LT(extent(font_at("Arial", 40), "iii"), extent(font_at("Arial", 40), "WWW"));

    EXPECT_TRUE(enumerate("No Such Face", DEFAULT_CHARSET).fonts.empty());
    // A set the face does not cover enumerates nothing; one it covers only that set.
    EXPECT_TRUE(enumerate("DejaVu Sans", SHIFTJIS_CHARSET).fonts.empty());
    Found cyrillic = enumerate("DejaVu Sans", RUSSIAN_CHARSET);
    ASSERT_EQ(cyrillic.fonts.size(), 1u);
    EXPECT_EQ(cyrillic.fonts[0].lfCharSet, RUSSIAN_CHARSET);
}

TEST(GdiFaces, AliasesCanBeAddedAndRemoved)
{
    gdi_face_alias_set("Plotter Face", "DejaVu Serif");
    EXPECT_FALSE(enumerate("PLOTTER FACE", DEFAULT_CHARSET).fonts.empty());
    gdi_face_alias_set("Plotter Face", "");
    EXPECT_TRUE(enumerate("Plotter Face", DEFAULT_CHARSET).fonts.empty());
    // An alias of a family that is not installed names nothing.
    gdi_face_alias_set("Ghost", "Not Installed Family");
    EXPECT_TRUE(enumerate("Ghost", DEFAULT_CHARSET).fonts.empty());
    gdi_face_alias_set("Ghost", "");
}

TEST(GdiFaces, EnumerationLogRecordsTheSetsAskedFor)
{
    gdi_enum_log_reset();
    enumerate("DejaVu Sans", SHIFTJIS_CHARSET);
    enumerate("DejaVu Sans", DEFAULT_CHARSET);
    BYTE sets[4] = {};
    ASSERT_EQ(gdi_enum_log(sets, 4), 2);
    EXPECT_EQ(sets[0], SHIFTJIS_CHARSET);
    EXPECT_EQ(sets[1], DEFAULT_CHARSET);
}

TEST(GdiText, ExtentsGrowWithTextHeightAndCharacterExtra)
{
    LOGFONTA lf = font_at("DejaVu Sans", 999);
    LONG a = extent(lf, "A");
    LONG ab = extent(lf, "AB");
    LONG abc = extent(lf, "ABC");
    EXPECT_GT(a, 0);
    EXPECT_GT(ab, a);
    EXPECT_GT(abc, ab);
    EXPECT_EQ(extent(lf, ""), 0);
    // Every character gets the extra space.
    EXPECT_EQ(extent(lf, "ABC", 10), abc + 30);
    // Twice the height, about twice the width.
    LONG big = extent(font_at("DejaVu Sans", 1998), "ABC");
    EXPECT_NEAR(static_cast<double>(big) / abc, 2.0, 0.02);
    // A narrower logical width narrows the text.
    LOGFONTA narrow = lf;
    Found f = enumerate("DejaVu Sans", DEFAULT_CHARSET);
    narrow.lfWidth = f.fonts[0].lfWidth * 999 / f.fonts[0].lfHeight / 2;
    EXPECT_NEAR(static_cast<double>(extent(narrow, "ABC")) / abc, 0.5, 0.02);
    // Bold is wider than regular; a monospaced face gives equal widths.
    EXPECT_GT(extent(font_at("DejaVu Sans", 999, FW_BOLD), "ABC"), abc);
    LOGFONTA mono = font_at("Courier New", 999);
    EXPECT_EQ(extent(mono, "iii"), extent(mono, "WWW"));
}

// Fonts of one face share its file but each keeps its own size.
TEST(GdiText, FontsOfOneFaceKeepTheirOwnSizes)
{
    LOGFONTA small = font_at("DejaVu Sans", 999);
    LOGFONTA large = font_at("DejaVu Sans", 1998);
    HFONT a = CreateFontIndirectA(&small);
    HFONT b = CreateFontIndirectA(&large);
    HDC da = CreateCompatibleDC(nullptr);
    HDC db = CreateCompatibleDC(nullptr);
    SelectObject(da, a);
    SelectObject(db, b);
    SIZE s1{}, s2{}, s3{};
    ASSERT_TRUE(GetTextExtentPoint32A(da, "Text", 4, &s1));
    ASSERT_TRUE(GetTextExtentPoint32A(db, "Text", 4, &s2));
    ASSERT_TRUE(GetTextExtentPoint32A(da, "Text", 4, &s3));
    EXPECT_EQ(s1.cx, s3.cx);
    EXPECT_NEAR(static_cast<double>(s2.cx) / s1.cx, 2.0, 0.02);
    EXPECT_NEAR(static_cast<double>(s2.cy) / s1.cy, 2.0, 0.02);
    DeleteObject(a);
    ASSERT_TRUE(GetTextExtentPoint32A(db, "Text", 4, &s3));
    EXPECT_EQ(s2.cx, s3.cx);
    DeleteObject(b);
    DeleteDC(da);
    DeleteDC(db);
}

TEST(GdiText, AFaceThatIsNotInstalledGetsTheDefaultFace)
{
    EXPECT_EQ(extent(font_at("No Such Face", 999), "Text"), extent(font_at("DejaVu Sans", 999), "Text"));
}

// A family with more faces than its four plain styles (DejaVu Sans comes with
// an ExtraLight face of the same family name, whose file name sorts before
// the regular one) gives its regular face for the regular style: the stem of
// an "l" is as wide as DejaVu Sans Book's (184 units of 2048).
TEST(GdiText, ARegularStyleIsTheFamilysRegularFaceNotALightOne)
{
    LOGFONTA lf = font_at("DejaVu Sans", -2048);
    HFONT f = CreateFontIndirectA(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, f);
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    GLYPHMETRICS gm{};
    ASSERT_NE(GetGlyphOutlineA(dc, 'l', GGO_METRICS, &gm, 0, nullptr, &m), GDI_ERROR);
    EXPECT_NEAR(static_cast<double>(gm.gmBlackBoxX), 184.0, 4.0);
    DeleteObject(f);
    DeleteDC(dc);
}

TEST(GdiText, CallsWithoutAFontFail)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SIZE s{};
    EXPECT_FALSE(GetTextExtentPoint32A(dc, "A", 1, &s));
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', GGO_NATIVE, nullptr, 0, nullptr, &m), GDI_ERROR);
    DeleteDC(dc);
}

TEST(GdiOutline, NativeOutlinesAreWholePolygonsOfLineAndCurveRecords)
{
    LOGFONTA lf = font_at("DejaVu Sans", 999);
    struct Case {
        UINT ch;
        int polygons;
    };
    for (Case c : {Case{'O', 2}, Case{'I', 1}, Case{'B', 3}, Case{'i', 2}}) {
        DWORD size = 0;
        std::vector<uint8_t> buf = native_outline(lf, c.ch, &size);
        ASSERT_FALSE(buf.empty()) << c.ch;
        int polygons = 0;
        uint32_t pos = 0;
        while (pos < size) {
            uint32_t cb = le32(&buf[pos]);
            ASSERT_GE(cb, static_cast<uint32_t>(TTPOLYGONHEADER_SIZE));
            ASSERT_LE(pos + cb, size);
            EXPECT_EQ(le32(&buf[pos + 4]), TT_POLYGON_TYPE);
            uint32_t q = pos + TTPOLYGONHEADER_SIZE;
            while (q < pos + cb) {
                uint16_t type = buf[q] | (buf[q + 1] << 8);
                uint16_t n = buf[q + 2] | (buf[q + 3] << 8);
                EXPECT_TRUE(type == TT_PRIM_LINE || type == TT_PRIM_QSPLINE);
                EXPECT_GT(n, 0);
                q += TTPOLYCURVE_HEAD_SIZE + n * POINTFX_SIZE;
            }
            EXPECT_EQ(q, pos + cb);
            pos += cb;
            ++polygons;
        }
        EXPECT_EQ(polygons, c.polygons) << c.ch;
    }
    // A blank has no outline.
    DWORD size = 1;
    EXPECT_TRUE(native_outline(lf, ' ', &size).empty());
    EXPECT_EQ(size, 0u);
}

TEST(GdiMemory, BlocksAreZeroedAndLockable)
{
    HGLOBAL g = GlobalAlloc(GHND, 64);
    auto* p = static_cast<uint8_t*>(GlobalLock(g));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0);
    p[63] = 7;
    EXPECT_FALSE(GlobalUnlock(g));   // no lock left
    EXPECT_EQ(GlobalFree(g), nullptr);
}

}  // namespace
