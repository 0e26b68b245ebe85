// The entries of a document's rule-type and font tables: what the rule-type
// subsystem builds from the "TYPES." variables and hangs on the document, and
// what every folder that reads a rule's width, kind or parameters sees.

#pragma once

#include <array>
#include <cstdint>

struct zitem;
struct zfontdata;

constexpr float POINTAGE_WIDTH = 0.3556f;      // millimetres per point of pointage
constexpr float POINTAGE_255_WIDTH = 0.5334f;  // the width of pointage 255
constexpr int RULETYPE_NAME_LEN = 80;       // NAME$ as the table keeps it
constexpr int16_t RULETYPE_CODE_NONE = -99;  // TCODE outside 0..99
constexpr int16_t RULETYPE_GEN_NONE = 32767; // no generation code
constexpr int16_t RULETYPE_USER_FIRST = 41;  // user rule types 41..79
constexpr int16_t RULETYPE_USER_LAST = 79;

// Kinds of an entry: what its definition describes.
enum zruletypekind : int32_t {
    RTK_INCOMPLETE = 0,    // lacks a required field: never used as a pattern
    RTK_PLAIN = 1,         // bridged rule: CUT, GAP, LAND
    RTK_COMPOSITE = 2,     // pieces LEN%d / TYP%d read from a drawing
    RTK_ZIPPER = 3,
    RTK_WAVE = 4,
    RTK_ZIGZAG = 5,
    RTK_SRULE = 6,
    RTK_SPERF = 7,         // staggered perforation
    RTK_EPERF = 8,         // slanted perforation
    RTK_SCALLOP = 9,
    RTK_TACK_BRIDGE = 11,
    RTK_SIDE_BEVEL = 12,
    RTK_USER = 13,         // none of the special keywords
    RTK_NOTCH = 14,        // VNOTCH or HNOTCH
    RTK_TEAR_TAPE = 15,
    RTK_EDGE_BAND = 16,
    RTK_RECOMP = 17,       // recompensation notch
};

// One kind-dependent parameter: a kind reads the real, the whole number or
// the two halves, as its build stores it.
struct zruletypeparam {
    float real;
    int32_t whole;
    std::array<int16_t, 2> half;
};

// One rule-type entry of a document (a cache of TYPES.TP%d.).
//  kind 1: p1 CUT, p2 GAP, p3 half GAPTP / LANEND, p4 LAND2
//  kind 2: p1 LANDL               kind 3: p1 BASE, p2 RUN, p3 OFFSET, p4 RUN2, p5 WIDTH2
//  kind 4: p4 NICKW, p5 half PCUT  kind 5: p4 NICKW      kind 6: p3 SLEN
//  kind 7: p1 CUTLEN              kind 8: p1 CUTLEN, p2 OFFSET
//  kind 11: p1 TACKL, p2 TACKR
//  kinds 14, 17: p1 angle, p2 half horizontal / negative-angle flags, p3 half side flag
//  kinds 15, 16: p1 CUTLEN, p2 whole COLOR, or p2 OFFSET with CUTLEN
struct zruletype {
    std::array<char, RULETYPE_NAME_LEN + 1> name;  // NAME$
    int16_t code;          // TCODE in 0..99, else -99
    int16_t gentp;         // generation code (4 and 15 exchanged); 32767 none
    int16_t rotary;        // ROTARY (plain rules)
    float land;            // LAND
    float blend;           // BLEND
    float width;           // WIDTH, or the offset a notch computes
    float period;          // repeat distance of the pattern
    float pattern_length;  // length of the pattern unit as built
    int16_t burn_type;     // BURNTP
    float slot;            // SLOT: width of a burned slot
    float rule_height;     // RULHT
    zruletype* next;
    zitem* pattern;        // the pattern unit (owned)
    int32_t kind;          // zruletypekind
    zruletypeparam p1;
    zruletypeparam p2;
    zruletypeparam p3;
    zruletypeparam p4;
    zruletypeparam p5;
};

constexpr int FONT_ENTRY_FACE_LEN = 50;    // face name, without the terminator
constexpr int FONT_ENTRY_FILE_LEN = 260;   // font file or TrueType style name

// Load states of a font entry.
enum : int32_t {
    FONT_UNBOUND = 0,
    FONT_LOAD_FAILED = 1,
    FONT_LOADED = 2,
};

// One font entry of a document's font table (a cache of TYPES.F<n>.).
struct zfontentry {
    std::array<char, FONT_ENTRY_FACE_LEN + 1> face_name;   // NAME$
    std::array<char, FONT_ENTRY_FILE_LEN + 1> file_name;   // WNAME$
    int16_t code;          // TCODE
    int32_t load_state;    // FONT_UNBOUND, FONT_LOAD_FAILED, FONT_LOADED
    zfontdata* data;       // loaded font last bound (not owned; refreshed at every lookup)
    zfontentry* next;
};

struct zdoc_tag;

// Builds the document's rule-type table from its "TYPES." variables (see
// rule_type_table_build); filled by kernel/ruletypes at start-up
// (ruletypes_hooks_install), which owns the definitions.
extern int (*ruletype_table_builder)(zdoc_tag* doc);

// The entry of a code; on a miss the table is rebuilt and searched once
// more, so a code that is not defined costs a rebuild on every call. Null
// for a null document or an undefined code.
zruletype* rule_type_find(zdoc_tag* doc, int16_t code);
// The width of the slot a line needs in the die board: the entry's slot for
// a burned user type (burn type 1, kind outside 3..9, slot of at least
// 0.005), else the pointage times 0.3556 (0.5334 for pointage 255).
float rule_item_thickness(zdoc_tag* doc, const zitem* item);
