// Hatch descriptions: what a hatch group section (class 903) says about its
// hatch - spacing and angles of its lines, cross lines, pattern file, fill,
// outline and line style - read back from its sub-sections GFX, OL, TEXT
// and IL. The list of the distinct hatch styles of a document, which the
// design-language builtins and the report legends read, is kept here.

#pragma once

#include <array>
#include <cstdint>

struct zdoc_tag;
struct zitemtree;
struct zitemref;

constexpr int HATCH_GROUP_CLASS = 903;
constexpr int HATCH_NAME_MAX = 131;       // characters of a hatch's name
constexpr int HATCH_TYPE_TEXT_LEN = 256;
constexpr int HATCH_PATTERN_LEN = 260;

// The hatch description.
struct zhatchdesc {
    float spacing;            // distance between hatch lines, millimetres
    float hatch_angle;        // degrees, 0 <= a < 180, rounded to 0.01
    float cross_angle;        // degrees, same form
    float scale;              // pattern scale
    uint8_t has_cross;        // cross lines exist
    uint8_t outline_shown;    // 0 when the OL items have rule type 99
    int16_t styled;           // 1: colour, stroke and width on the IL (or OL) header
    std::array<char, HATCH_TYPE_TEXT_LEN> rule_type;  // decimal, zero-terminated; 99 is "0"
    int16_t pointage;
    uint16_t subtype;
    std::array<int32_t, 4> line_colour;   // cyan, magenta, yellow, black
    int32_t join;
    int32_t cap;
    float stroke_width;       // millimetres
    std::array<char, HATCH_NAME_MAX + 1> name;
    uint8_t no_hatch_lines;
    int32_t pattern;          // 1 when a pattern file name is present
    std::array<char, HATCH_PATTERN_LEN> pattern_file;
    int32_t has_fill;
    std::array<int32_t, 4> fill_colour;
    uint8_t fresh;            // 1 after hatchdesc_init, 0 once read
    // The comparison block of the hatch-style lists.
    int32_t extra_flag;
    uint8_t extra_byte;
    std::array<char, 135> extra_name;
    int32_t extra_a;
    int32_t extra_b;
    uint8_t extra_flag2;
    int32_t extra_c;
    int32_t extra_d;
};

zhatchdesc* hatchdesc_init(zhatchdesc* desc);

// Fills the description from the hatch group section. Missing sub-sections
// are no errors (their codes are cleared). 0 without a document or group.
int hatch_read(zdoc_tag* doc, zitemtree* group, zhatchdesc* desc);
// 1 with the description when the referenced section is a hatch group
// (class 903), else 0.
int hatch_record_read(const zitemref* section, zhatchdesc* desc);

// ---- The hatch list of a document

// True when the two hatch records describe the same hatch: names equal
// ignoring case, equal flags, spacings within 0.005 and equal angles
// (`angles_equal_deg`; not compared for a solid fill), the same pattern
// file (ignoring case) or the same line style, and with extras the
// comparison block too. A null record is equal to nothing.
bool hatch_record_equal(const zhatchdesc* a, const zhatchdesc* b, bool extras);

// The distinct hatch records of the hatch groups of the current document,
// cached for it: at most HATCH_LIST_MAX, a further distinct one is refused
// with "UILSPA" (the list keeps what it has).
constexpr int HATCH_LIST_MAX = 99;
struct zhatchlist {
    zdoc_tag* owner;
    int32_t count;
    zhatchdesc* records;   // HATCH_LIST_MAX records
};
// Null without a current document.
const zhatchlist* hatch_list_get();
void hatch_list_free();
// Frees the list when it was built for the document (whatever document it was
// built for when doc is null).
void hatch_list_release(const zdoc_tag* doc);
