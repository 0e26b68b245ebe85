// Loaded fonts: the process-wide list of fonts that texts are measured and
// drawn with. A stroke font is read from a font file (a workspace block file
// whose variables hold the size constants, advance widths, origins and
// kerning pairs, and whose sections ":C<code>" hold the outlines); a
// TrueType face gets its widths and outlines from the GDI stand-in. Outlines
// are read on first use and cached per font; a few metrics measured on the
// font's own outlines serve the layout of fractions and symbols.

#pragma once

#include <array>
#include <cstdint>

struct zitem;

constexpr int FONT_FILE_NAME_LEN = 260;    // file name or TrueType style name
constexpr int FONT_FACE_NAME_LEN = 52;
constexpr int FONT_CODES = 224;            // character codes 32..255
constexpr int FONT_FIRST_CODE = 32;
constexpr int FONT_KERN_PAIRS = 200;
constexpr float FONT_FSIZE_DEFAULT = 36.0f;
constexpr float FONT_EM_DEFAULT = 40.0f;
constexpr float FONT_FSIZE_TRUETYPE = 184.64627f;

// One loaded font (owned by the process-wide font list).
struct zfontdata {
    std::array<char, FONT_FILE_NAME_LEN> file_name;  // as passed in, or the TrueType style name
    std::array<char, FONT_FACE_NAME_LEN> face_name;
    float fsize;                 // outline units per unit of text size
    float em;                    // scales the kerning values
    float slant;                 // radians, measured on "["
    float frac_left;             // fraction-bar left, 0.3 until measured
    float frac_right;            // fraction-bar right, 0.35 until measured
    float bar_angle;             // radians
    float digit_ratio;           // digit-width ratio, 0.15 until measured
    uint8_t slant_measured;
    uint8_t metrics_measured;
    float weight;                // 100 until measured
    int16_t code;                // document font code last handed out with this font
    int16_t export_number;       // running number of the font in a PostScript export (0 none)
    std::array<float, FONT_CODES> w;   // advance widths, outline units
    std::array<float, FONT_CODES> x;   // reference point of each outline
    std::array<float, FONT_CODES> y;
    std::array<std::array<uint8_t, 2>, FONT_KERN_PAIRS> kern_pairs;  // (first, second); ends at second 0
    std::array<int16_t, FONT_KERN_PAIRS> kern_values;                // 1/200 of EM
    std::array<uint8_t, FONT_CODES> outline_cached;
    std::array<zitem*, FONT_CODES> outlines;   // item streams, owned
    uint8_t truetype;
    int32_t style;               // TrueType style code 1..4; 0 for a stroke font
    zfontdata* next;
};

// The loaded font of that file name (and, for a TrueType style name, face
// name): found in the list or loaded and appended. Null when the font cannot
// be loaded; never leaves a message code.
zfontdata* font_data_load(const char* file_name, const char* face_name);
// A cleared font with the defaults of an unmeasured font.
zfontdata* font_data_new();
// Frees a list of fonts with their cached outlines.
void font_data_list_free(zfontdata* list);
// Frees the process-wide list of loaded fonts (documents freed, released or cleared).
void font_data_release_all();
// The head of the process-wide list (tests and the export of the font list).
zfontdata* font_data_list_head();
// Sets the code of every loaded font to 0.
void font_data_codes_clear();

// The outline of the character at the start of text (one byte, or two for a
// double-byte character) as an item stream beginning with its section item;
// null when the font has none. Single-byte outlines stay in the font's cache
// (the caller must not free them); a double-byte outline of a TrueType face
// is made for this call and belongs to the caller (*owned set true).
void glyph_outline_get(const char* text, zfontdata* font, zitem** out, bool* owned = nullptr);
void glyph_outline_of_char(unsigned char c, zfontdata* font, zitem** out);
// Reads the section ":C<code>" of a stroke font's file; null when missing.
void glyph_outline_read(int code, zfontdata* font, zitem** out);

// Advance of the first character when the second follows, at text size.
float char_pair_advance(zfontdata* font, const char* first, const char* second, float size);
// Width of the characters start..end-1 (0-based) at the given size with the
// extra character spacing (a fraction of the size).
float text_range_width(zfontdata* font, float spacing, const char* text, int start, int end, float size);

// Derived metrics, each measured at most once per font.
void font_slant_measure(zfontdata* font);
void font_metrics_measure(zfontdata* font);

// Measuring steps (exposed for tests).
void glyph_stroke_angle(const zitem* outline, float* angle);
bool glyph_width_at_height(const zitem* outline, float fraction, float box[4], float* left, float* right);
