// The record of one loaded font: its names, size constants, advance widths,
// outline origins, kerning pairs and cached outlines. The list of loaded fonts
// and their loading are kernel/ruletypes' (font_data.h); texts of the model
// read the record's metrics.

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
