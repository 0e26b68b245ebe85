// The ejection rubber of a die: the section tree ("RUBBER" with one "RT%d"
// section per rubber type, "RCOVER:COVER", "RLAYOUT"), the "RUBT." and
// "RUBP." settings read into records, and the small lookups the rubber
// routines share (type of a piece, section of a type, selection of a type,
// cover type, piece colours, change notes over the type sections).

#pragma once

#include <cstdint>
#include <vector>

struct zdoc_tag;
struct zitemtree;

// Line types on rubber pieces.
constexpr int RUBBER_LT_EDGE = 220;      // rubber edge
constexpr int RUBBER_LT_SLIT = 221;      // slit (an item and its reverse, side by side)
constexpr int RUBBER_LT_HINGE = 14;      // where two parts of one piece meet
constexpr int RUBBER_LT_BUILD = 99;      // construction items
// Children of "RUBBER" at this line or above are not rubber types.
constexpr int RUBBER_TYPE_LINE_LIMIT = 14900;
// Largest counts read from "RUBT.NTYPES" and "RUBP.NSELS" (the numbers must
// fit the six characters of a variable name part, "R%d" and "RS%d").
constexpr int RUBBER_TYPES_MAX = 99999;
constexpr int RUBBER_SELS_MAX = 9999;

// The rubber parameters.
struct zrubparams {
    bool use_sep;          // "RUBP.USESEP" > 0
    bool slot_sep;         // "RUBP.SLTSEP" > 0
    int32_t sep_kind;      // "RUBP.SEPTYP"
    float sep_dist;        // "RUBP.DSTSEP"
    float sep_width;       // "RUBP.SEPWD"
    float slot_width;      // "RUBP.SSEPWD" (1.0 when undefined)
    float end_dist;        // "RUBP.SEPIST"
};

// One selection, "RUBP.RS%d.".
struct zrubsel {
    float width;    // rubber width
    float reach;    // separator reach
    bool slotted;
};

// One rubber type, "RUBT.R%d.".
struct zrubtype {
    int32_t profile;   // 1 turned flattest, 2 no separators unless slotted, 3 cover
};

// Reads the rubber settings. sels gets "RUBP.NSELS" records, types
// "RUBT.NTYPES" records (index i: number i + 1); a count outside 0..99999
// (types) or 0..9999 (selections) gives none.
void rubber_params_read(zdoc_tag* doc, zrubparams* params, std::vector<zrubsel>* sels,
                        std::vector<zrubtype>* types);
// In place: a trailing "@" goes; then, when a backslash follows the first
// character, only the text after the last backslash stays.
void rubber_name_strip(char* text);
// The 1-based selection whose "RUBP.RS%d.TYPE$" names the type (both
// stripped, compared exactly; the last match wins); -1 for none.
int rubber_type_selection(zdoc_tag* doc, const char* type_name);
// The highest "RT%d" number among the children of "RUBBER" below line
// 14900; a child whose name does not read so counts 0.
int rubber_type_max(zitemtree* rubber);
// The type number of a piece: from its parent when that is named "RT...",
// else from the parent's parent; 0 when the name does not read "RT%d".
int rubber_piece_type(const zitemtree* piece);
// The type section of a piece (parent or grandparent as above); null when
// the piece hangs nowhere.
zitemtree* rubber_piece_type_section(zitemtree* piece);
// The section "RT%d" (index + 1) of "RUBBER", made at the first free line
// of 100, 200, ... when missing; null without "RUBBER" or a free line.
zitemtree* rubber_type_section(zdoc_tag* doc, int type_index);
// Change notes of the type sections from index + 1 up to the highest type:
// after the change (after set) or before it.
void rubber_types_note(zdoc_tag* doc, int type_index, bool after);
// Index of the first type (counting while "RUBT.R%d.PROFIL" is defined)
// with profile 3; -1 when none.
int rubber_cover_type(zdoc_tag* doc);

struct zrgb8 {
    int r, g, b;
};
// The fill colour of label number n (15 colours in turn).
zrgb8 rubber_piece_colour(int label);

// Blank-padded 10-character section name as a terminated text, trailing
// blanks removed.
void rubber_section_name(const zitemtree* node, char out[11]);
// Real value of a setting, or the given value when it is undefined.
float rubber_var_real(zdoc_tag* doc, const char* name, float undefined);
// Same for a name built from a format with one number.
float rubber_var_real_n(zdoc_tag* doc, const char* format, int n, float undefined);
