// Tests of the loaded fonts: stroke-font files written by the tests through
// the workspace writer, TrueType faces from the installed DejaVu fonts, the
// outline cache and groups, the pair advance and range width arithmetic,
// and the metrics measured on outlines.

#include "kernel/ruletypes/font_data.h"

#include <cmath>

#include "kernel/core/zstate.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/ruletypes/font_test_fixture.h"
#include "kernel/ruletypes/ttf_outline.h"
#include "platform/win/codepage.h"

namespace {

using FontData = FontFileTest;

float W(const zfontdata* f, int c)
{
    return f->w[c - FONT_FIRST_CODE];
}

TEST_F(FontData, StrokeFontFileGivesConstantsTablesAndKerning)
{
    write_font("TEST.FT",
               {{"FSIZE", 20.0f}, {"EM", 30.0f}, {"W32", 5.0f}, {"W65", 10.0f}, {"W66", 12.0f},
                {"X65", 1.5f}, {"Y65", 2.5f}, {"K16706", 4.4f},   // A, B
                {"K16840", -3.6f},                                   // A, code 200
                {"K65", 7.0f}, {"W31", 9.0f}, {"W256", 9.0f}, {"W1A", 9.0f}, {"FSIZEX", 99.0f},
                {"EMX", 99.0f}, {"Q65", 9.0f}},
               {});
    zfontdata* f = font_data_load("TEST.FT", "Face");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(code(), "      ");
    EXPECT_FALSE(f->truetype);
    EXPECT_EQ(f->style, 0);
    EXPECT_STREQ(f->file_name.data(), "TEST.FT");
    EXPECT_STREQ(f->face_name.data(), "Face");
    EXPECT_EQ(f->fsize, 20.0f);
    EXPECT_EQ(f->em, 30.0f);
    EXPECT_EQ(W(f, 32), 5.0f);
    EXPECT_EQ(W(f, 65), 10.0f);
    EXPECT_EQ(f->x[65 - 32], 1.5f);
    EXPECT_EQ(f->y[65 - 32], 2.5f);
    // Only the two valid pairs, in index order; the values rounded.
    int pairs = 0;
    while (pairs < FONT_KERN_PAIRS && f->kern_pairs[pairs][1] != 0)
        ++pairs;
    ASSERT_EQ(pairs, 2);
    EXPECT_EQ(f->kern_pairs[0][0], 65);
    EXPECT_EQ(f->kern_pairs[0][1], 66);
    EXPECT_EQ(f->kern_values[0], 4);
    EXPECT_EQ(f->kern_pairs[1][1], 200);
    EXPECT_EQ(f->kern_values[1], -3);   // integer part of -3.6 + 0.5
    for (int c = 33; c <= 255; ++c)
        if (c != 65 && c != 66) {
            EXPECT_EQ(W(f, c), 0.0f) << c;
        }
    // Defaults of the measured values.
    EXPECT_FLOAT_EQ(f->frac_left, 0.3f);
    EXPECT_FLOAT_EQ(f->frac_right, 0.35f);
    EXPECT_FLOAT_EQ(f->digit_ratio, 0.15f);
    EXPECT_FLOAT_EQ(f->weight, 100.0f);

    // Found again, not loaded again.
    EXPECT_EQ(font_data_load("TEST.FT", "Other face"), f);
    EXPECT_EQ(font_data_list_head(), f);
}

TEST_F(FontData, DefaultsAndRefusals)
{
    write_font("PLAIN.FT", {{"W65", 10.0f}}, {});
    write_font("ZERO.FT", {{"FSIZE", 0.0f}}, {});
    write_font("NEGEM.FT", {{"EM", -1.0f}}, {});
    zfontdata* f = font_data_load("PLAIN.FT", "");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fsize, 36.0f);
    EXPECT_EQ(f->em, 40.0f);
    // Refused fonts: null and no message code left behind.
    for (const char* name : {"ZERO.FT", "NEGEM.FT", "MISSING.FT", "", " X.FT", "TTF X", "TTF"}) {
        EXPECT_EQ(font_data_load(name, "Arial"), nullptr) << name;
        EXPECT_EQ(code(), "      ") << name;
    }
    // A file that is no workspace.
    write_bytes(path("JUNK.FT"), std::vector<uint8_t>(3000, 0x41));
    EXPECT_EQ(font_data_load("JUNK.FT", ""), nullptr);
    EXPECT_EQ(code(), "      ");
    // Only the loaded one is listed.
    EXPECT_EQ(font_data_list_head(), f);
    EXPECT_EQ(f->next, nullptr);
}

// A font file that was not found is not looked for again during the command
// that looked for it (every text of a design in a missing font would search
// the folders anew); the next command, or giving the fonts back, finds it.
TEST_F(FontData, AMissingFontFileIsLookedForAgainByTheNextCommand)
{
    EXPECT_EQ(font_data_load("LATE.FT", ""), nullptr);
    write_font("LATE.FT", {{"W65", 10.0f}}, {});
    EXPECT_EQ(font_data_load("LATE.FT", ""), nullptr);
    EXPECT_EQ(code(), "      ");
    const int command = zstate->command;
    zstate->command = -1;   // a number no handler runs: only counted
    command_dispatch();
    zstate->command = command;
    zfontdata* f = font_data_load("LATE.FT", "");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(W(f, 65), 10.0f);

    EXPECT_EQ(font_data_load("LATER.FT", ""), nullptr);
    write_font("LATER.FT", {{"W65", 11.0f}}, {});
    font_data_release_all();
    f = font_data_load("LATER.FT", "");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(W(f, 65), 11.0f);
}

// A font file named with a folder is looked for by its bare name; a name
// that is only a folder is refused.
TEST_F(FontData, FontFilesAreOpenedByTheirBareNames)
{
    write_font("BARE.FT", {{"W65", 10.0f}}, {});
    for (const char* name : {"C:\\FONTS\\BARE.FT", "../../elsewhere/BARE.FT", "/abs/BARE.FT"}) {
        zfontdata* f = font_data_load(name, "");
        ASSERT_NE(f, nullptr) << name;
        EXPECT_STREQ(f->file_name.data(), name);   // kept as given
        EXPECT_EQ(W(f, 65), 10.0f);
    }
    for (const char* name : {"../", "FONTS\\", "..", "C:"}) {
        EXPECT_EQ(font_data_load(name, ""), nullptr) << name;
        EXPECT_EQ(code(), "      ");
    }
}

TEST_F(FontData, PairAdvanceAndRangeWidthOfAStrokeFont)
{
    write_font("K.FT",
               {{"FSIZE", 20.0f}, {"EM", 40.0f}, {"W32", 5.0f}, {"W65", 10.0f}, {"W66", 12.0f},
                {"K16706", 10.0f}, {"K16840", 20.0f}},
               {});
    zfontdata* f = font_data_load("K.FT", "");
    ASSERT_NE(f, nullptr);
    // A before B: (10 x 40 / 200 + 10) x 2 / 20; A before C: no pair.
    EXPECT_FLOAT_EQ(char_pair_advance(f, "A", "B", 2.0f), 1.2f);
    EXPECT_FLOAT_EQ(char_pair_advance(f, "A", "C", 2.0f), 1.0f);
    // A pair whose second code is above 127.
    EXPECT_FLOAT_EQ(char_pair_advance(f, "A", "\xC8", 2.0f), (20.0f * 40 / 200 + 10) * 2 / 20);
    // Without a width, or below 32: the width of the space.
    EXPECT_FLOAT_EQ(char_pair_advance(f, "C", "A", 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(char_pair_advance(f, "\t", "A", 2.0f), 0.5f);

    // One character: its width, no spacing.
    EXPECT_FLOAT_EQ(text_range_width(f, 0.1f, "A", 0, 1, 2.0f), 10.0f * 2 / 20);
    // AB with spacing 0.1 at size 2: advance(A before B) + W[B] x 2 / FSIZE + 0.2.
    EXPECT_FLOAT_EQ(text_range_width(f, 0.1f, "AB", 0, 2, 2.0f), 1.2f + 12.0f * 2 / 20 + 0.2f);
    // A range inside a longer text.
    EXPECT_FLOAT_EQ(text_range_width(f, 0.0f, "xABx", 1, 3, 2.0f), 1.2f + 1.2f);
    EXPECT_EQ(text_range_width(f, 0.1f, "AB", 1, 1, 2.0f), 0.0f);
    EXPECT_EQ(text_range_width(f, 0.1f, "AB", 2, 1, 2.0f), 0.0f);
    // The built-in font: one unit of size per character.
    EXPECT_EQ(text_range_width(nullptr, 0.0f, "ABC", 0, 3, 2.0f), 6.0f);
}

TEST_F(FontData, StrokeOutlinesAreReadOnceAndCached)
{
    write_font("O.FT", {{"W65", 10.0f}, {"W42", 7.0f}},
               {{65, {{0, 0, 5, 10}, {5, 10, 10, 0}}}, {91, {{0, 0, 0, 30}}}, {42, {{0, 0, 1, 1}}}});
    zfontdata* f = font_data_load("O.FT", "");
    ASSERT_NE(f, nullptr);
    zitem* a = nullptr;
    glyph_outline_get("A", f, &a);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->kind, TSECTION);
    EXPECT_EQ(a->sclass, 1001);
    EXPECT_EQ(item_as_section(a)->stroke, 10);
    std::vector<zitem*> items;
    for (zitem* it = a; it != nullptr; it = it->link)
        items.push_back(it);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1]->kind, TLINE);
    EXPECT_FLOAT_EQ(item_as_line(items[1])->seg.end.y, 10.0f);
    EXPECT_EQ(items[3]->kind, TNULL);
    zitem* again = nullptr;
    glyph_outline_get("A", f, &again);
    EXPECT_EQ(again, a);
    // A code without a section: null, cached too; below 32: null.
    zitem* b = nullptr;
    glyph_outline_get("B", f, &b);
    EXPECT_EQ(b, nullptr);
    EXPECT_TRUE(f->outline_cached['B' - 32]);
    glyph_outline_of_char('\t', f, &b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(code(), "      ");
    // Read straight from the file: a list of its own, the same section.
    zitem* fresh = nullptr;
    glyph_outline_read(65, f, &fresh);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, a);
    EXPECT_EQ(fresh->sclass, 1001);
    EXPECT_EQ(itemlist_count(fresh), 4);
    itemlist_free(&fresh);
    glyph_outline_read(66, f, &fresh);
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(code(), "      ");

    // A double-byte character of a stroke font is drawn and measured as "*".
    codepage_set(932);
    zitem* star = nullptr;
    glyph_outline_of_char('*', f, &star);
    ASSERT_NE(star, nullptr);
    zitem* wide = nullptr;
    glyph_outline_get("\x82\xA0", f, &wide);
    EXPECT_EQ(wide, star);
    EXPECT_FLOAT_EQ(char_pair_advance(f, "\x82\xA0", "A", 36.0f), 7.0f);
    codepage_set(0);

    // A vertical "[": no slant; its signed area is zero, so the weight is 15 squared.
    font_slant_measure(f);
    EXPECT_TRUE(f->slant_measured);
    EXPECT_EQ(f->slant, 0.0f);
    EXPECT_FLOAT_EQ(f->weight, 225.0f);
}

// While a workspace file is open (a restore replaying its commands) font
// files are not read: nothing is loaded or cached until it is closed.
TEST_F(FontData, FontFilesWaitWhileAWorkspaceFileIsOpen)
{
    write_font("B.FT", {{"W65", 10.0f}}, {{65, {{0, 0, 5, 10}}}});
    zstate->wsfile_flags[0] = 1;
    EXPECT_EQ(font_data_load("B.FT", ""), nullptr);
    EXPECT_EQ(code(), "      ");
    zstate->wsfile_flags[0] = 0;
    zfontdata* f = font_data_load("B.FT", "");
    ASSERT_NE(f, nullptr);
    zstate->wsfile_flags[0] = 1;
    zitem* a = nullptr;
    glyph_outline_get("A", f, &a);
    EXPECT_EQ(a, nullptr);
    EXPECT_FALSE(f->outline_cached['A' - 32]);
    zstate->wsfile_flags[0] = 0;
    glyph_outline_get("A", f, &a);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(code(), "      ");
}

TEST_F(FontData, StrokeAngleWeighsStraightSteepItems)
{
    write_font("S.FT", {{"W47", 10.0f}, {"W54", 10.0f}, {"X54", 2.0f}},
               {{91, {{0, 0, 3, 30}, {3, 30, 4, 30}}},   // a steep stroke and a flat one
                {47, {{0, 0, 2, 0}, {2, 0, 12, 20}, {12, 20, 10, 20}, {10, 20, 0, 0}}},
                {53, {{0, 0, 6, 0}}},
                {54, {{3, 0, 3, 10}}}});
    zfontdata* f = font_data_load("S.FT", "");
    ASSERT_NE(f, nullptr);
    font_metrics_measure(f);
    EXPECT_NEAR(f->slant, std::atan(3.0 / 30.0), 1e-6);
    EXPECT_TRUE(f->metrics_measured);
    // The bar angle of "/": 0.3 - atan(10 / 20) + slant, at most nothing below 0.
    float bar = 0.3f - static_cast<float>(std::atan(0.5)) + f->slant;
    EXPECT_NEAR(f->bar_angle, bar > 0 ? bar : 0.0f, 1e-6);
    // The fraction bar follows the crossings of "/" at half height (x 5 and
    // 7), in units of the font size, moved by 0.96 tan(bar) - 0.5 tan(slant).
    double shift = 0.96 * std::tan(f->bar_angle) - 0.5 * std::tan(f->slant);
    EXPECT_NEAR(f->frac_left, 5.0 / 36 + shift, 1e-5);
    EXPECT_NEAR(f->frac_right, 7.0 / 36 + shift, 1e-5);
    // The digits' box, unslanted with each reference point at the origin:
    // "5" spans 0..6, "6" (moved by -2) 1 - 10 tan(slant)..1; ratio 1 - 6 / W["6"].
    EXPECT_NEAR(f->digit_ratio, 1.0f - 6.0f / 10.0f, 1e-5);
    f->frac_left = 99.0f;
    font_metrics_measure(f);   // measured once only
    EXPECT_EQ(f->frac_left, 99.0f);

    // Without the digits the ratio keeps its default.
    write_font("N.FT", {{"W54", 10.0f}}, {});
    zfontdata* n = font_data_load("N.FT", "");
    ASSERT_NE(n, nullptr);
    font_metrics_measure(n);
    EXPECT_FLOAT_EQ(n->digit_ratio, 0.15f);
    EXPECT_FLOAT_EQ(n->frac_left, 0.3f);
    EXPECT_FLOAT_EQ(n->frac_right, 0.35f);
}

TEST_F(FontData, TrueTypeFacesAreLoadedPerFaceWithDigitWidths)
{
    zfontdata* arial = font_data_load("TTF R", "Arial");
    zfontdata* courier = font_data_load("TTF R", "Courier New");
    ASSERT_NE(arial, nullptr);
    ASSERT_NE(courier, nullptr);
    EXPECT_NE(arial, courier);
    EXPECT_EQ(font_data_load("TTF R", "Arial"), arial);
    EXPECT_TRUE(arial->truetype);
    EXPECT_EQ(arial->style, 1);
    EXPECT_FLOAT_EQ(arial->fsize, FONT_FSIZE_TRUETYPE);
    float five = ttf_pair_advance("Arial", 1, FONT_FSIZE_TRUETYPE, "5", "|");
    EXPECT_GT(five, 0.0f);
    for (int c = 32; c <= 255; ++c)
        EXPECT_EQ(W(arial, c), five);
    EXPECT_EQ(font_data_load("TTF R", "No Such Face"), nullptr);
    EXPECT_EQ(font_data_load("TTF Q", "Arial"), nullptr);

    // Widths come from the face, with kerning and spacing as it measures them.
    EXPECT_FLOAT_EQ(text_range_width(arial, 0.0f, "xABC", 1, 4, 2.0f),
                    ttf_text_width("Arial", 1, 0.0f, 2.0f, "ABC", 3));
    EXPECT_FLOAT_EQ(char_pair_advance(arial, "W", "i", 1.0f), ttf_pair_advance("Arial", 1, 1.0f, "W", "i"));
}

// The sections of a TrueType outline: with several loop groups one
// sub-section per group under "P1", else the items directly in "P1".
TEST_F(FontData, TrueTypeOutlinesAreGroupedByOuterLoops)
{
    zfontdata* f = font_data_load("TTF R", "DejaVu Sans");
    ASSERT_NE(f, nullptr);
    struct Case {
        char c;
        int groups;
    };
    for (Case c : {Case{'O', 0}, Case{'B', 0}, Case{'i', 2}, Case{'%', 3}}) {
        char text[2] = {c.c, '\0'};
        zitem* list = nullptr;
        glyph_outline_get(text, f, &list);
        ASSERT_NE(list, nullptr) << c.c;
        ASSERT_EQ(list->kind, TSECTION);
        EXPECT_EQ(std::string(item_as_section(list)->name, 2), "P1");
        EXPECT_EQ(list->sclass, 1000);
        EXPECT_EQ(item_as_section(list)->stroke, 10);
        int sections = 0, depth = 0, max_depth = 0, curves = 0;
        for (zitem* it = list; it != nullptr; it = it->link) {
            if (it->kind == TSECTION) {
                ++depth;
                max_depth = std::max(max_depth, depth);
                if (it != list) {
                    ++sections;
                    EXPECT_EQ(item_as_section(it)->stroke, 20);
                    EXPECT_EQ(std::string(item_as_section(it)->name, 2), "P" + std::to_string(sections));
                }
            } else if (it->kind == TNULL) {
                --depth;
            } else {
                ++curves;
            }
        }
        EXPECT_EQ(depth, 0) << c.c;
        EXPECT_EQ(sections, c.groups) << c.c;
        EXPECT_GT(curves, 2);
        zitem* again = nullptr;
        glyph_outline_get(text, f, &again);
        EXPECT_EQ(again, list);
    }
    // A double-byte character of a TrueType face is outlined anew for the
    // caller at every request.
    codepage_set(932);
    zitem* a = nullptr;
    zitem* b = nullptr;
    bool owned = false;
    glyph_outline_get("\x82\xA0", f, &a, &owned);
    EXPECT_TRUE(owned);
    ASSERT_NE(a, nullptr);
    glyph_outline_get("\x82\xA0", f, &b, &owned);
    EXPECT_NE(a, b);
    itemlist_free(&a);
    itemlist_free(&b);
    codepage_set(0);
}

TEST_F(FontData, TrueTypeMetricsFollowTheFace)
{
    zfontdata* regular = font_data_load("TTF R", "DejaVu Sans");
    zfontdata* italic = font_data_load("TTF I", "DejaVu Sans");
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(italic, nullptr);
    font_metrics_measure(regular);
    font_metrics_measure(italic);
    EXPECT_NEAR(regular->slant, 0.0f, 0.01f);
    EXPECT_GT(italic->slant, 0.1f);
    EXPECT_LT(italic->slant, 0.4f);
    EXPECT_LT(regular->frac_left, regular->frac_right);
    EXPECT_GT(regular->digit_ratio, 0.0f);
    EXPECT_LT(regular->digit_ratio, 1.0f);
    EXPECT_GT(regular->weight, 0.0f);

    font_data_codes_clear();
    regular->code = 42;
    font_data_codes_clear();
    EXPECT_EQ(regular->code, 0);
}

}  // namespace
