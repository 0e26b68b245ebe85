// Selection filters: which items a scan hands out (item kinds, line ranges of
// the start section, section classes, rule types, lengths, angles, names...),
// built from command options, from range texts such as "0..2,100.." and from a
// few standard sets. Criteria are small linked lists of ranges recycled through
// one free list; scans copy a filter into every level of placed designs.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;
struct zitemtree;
struct zsection_header;
struct zscandata;

// Kind flags of a filter (index into zseldata::kinds).
enum zfilterkind : int {
    FK_STRAIGHT = 0,
    FK_ARC = 1,
    FK_BEZIER = 2,
    FK_CONLINE = 3,
    FK_TEXT = 4,
    FK_DIMENSION = 5,
    FK_ARROW = 6,
    FK_FILL = 7,
    FK_STROKE = 8,
    FK_IMAGE = 9,
    FK_MASK = 10,
    FK_GRAPHICS = 11,
    FK_FILEWIN = 12,
    FK_COUNT = 13
};

// Criterion keys.
enum zcritkey : int32_t {
    CK_LINES = 8,
    CK_SUBTYPE = 9,
    CK_TYPE = 10,
    CK_GENTYPE = 11,
    CK_FLAT = 12,
    CK_ROTARY = 13,
    CK_SIZE = 14,
    CK_ORIENT = 15,
    CK_SLANT = 16,
    CK_LENGTH = 17,
    CK_RADIUS = 18,
    CK_POINTAGE = 19,
    CK_SLOTWIDTH = 20,
    CK_BRIDGES = 21,
    CK_CORNERS = 22,
    CK_WIDTH = 23,
    CK_VALUE = 24,
    CK_CLASS = 25,
    CK_SNAME = 26,
    CK_INCLUDE = 27,
    CK_WINDOW = 28,
    CK_SWIDTH = 33,
    CK_PRINTNUM = 34,
    CK_FONTTYPE = 35,
    CK_LINTYPE = 36,
    CK_LINPOI = 37,
    CK_BRINUM = 38,
    CK_BRIWIDTH = 39,
    CK_LINLEN = 40,
    CK_LINROT = 41,
    CK_TEXSIZE = 42,
    CK_TEXROT = 43,
    CK_NICKWIDTH = 44
};

constexpr int16_t RANGE_OPEN_HIGH = 32767;  // an integer range "a.." ends here
constexpr int CRITERION_TEXT_SIZE = 260;

// One range of a criterion. The first node of a key is linked into the
// filter's list through `next`; the key's further ranges hang behind it
// through `next_range`.
struct zcriterion {
    int32_t key;
    zcriterion* next;
    zcriterion* next_range;
    union {
        struct { int16_t lo, hi; } i;
        struct { float lo, hi; } r;
        char text[CRITERION_TEXT_SIZE];
        zsize_tag box;
    } v;
};

// A selection filter. Copied by value it shares its criterion lists; only
// filter_copy and filter_transform make independent lists.
struct zseldata {
    std::array<uint8_t, FK_COUNT> kinds;  // 1 = accept
    zcriterion* criteria;                 // one criterion per key
    zcriterion* windows;                  // key-28 window boxes
    int16_t depth_limit;                  // section levels below the start; 0 = none
    int16_t graphics_mode;                // 0 none, 1 FILL/STROKE/GRAPHics, 2 NOGRAPHics
};

// The interpreter's default filter, rebuilt per command from its options.
extern zseldata seldata_global;
// Released criterion nodes, linked through `next`; never returned to the heap.
extern zcriterion* criteria_free_list;

// ---- Construction and reset ---------------------------------------------------

// All 13 kinds, no criteria, depth 0, graphics mode 0.
void filter_init(zseldata* filter);
// All 13 kind flags set; everything else untouched.
void filter_init_kinds(zseldata* filter);
// Only the fill and stroke flags (7, 8).
void filter_init_kinds_78(zseldata* filter);
// Only flags 0, 1, 2, 7 and 8.
void filter_init_kinds_geometry(zseldata* filter);
// Flags 0..6, 10, 12; no criteria; depth 0; graphics mode 2.
void filter_init_no_graphics(zseldata* filter);
// All flags, both lists released, depth 0, mode 0. A null filter is ignored.
void filter_reset(zseldata* filter);
// Resets seldata_global and the path-display flag of the interpreter state.
void filter_global_reset();
// The path-display flag: when set, path texts are always written absolute.
bool filter_path_absolute();
void filter_path_absolute_set(bool absolute);
// Deep copy (flags, both lists, depth, mode); returns dst.
zseldata* filter_copy(const zseldata* src, zseldata* dst);
// The 13 kind flags only.
void filter_copy_kinds(zseldata* dst, const zseldata* src);

// ---- Criterion nodes and lists -------------------------------------------------

zcriterion* criterion_node_alloc();
void criterion_release(zcriterion** node);
void criteria_release(zcriterion** node);
zcriterion* criterion_copy(const zcriterion* node);
zcriterion* criteria_copy(const zcriterion* list);

zcriterion* filter_find_key(const zseldata* filter, int32_t key);
void filter_remove_key(int32_t key, zseldata* filter);
void filter_copy_criterion(const zseldata* src, int32_t key, zseldata* dst);
void filter_set_value(int32_t key, int16_t v, zseldata* filter);
zcriterion* filter_add_value(int32_t key, int16_t v, zseldata* filter);
void filter_add_range(int32_t key, int16_t lo, int16_t hi, zseldata* filter);
void filter_remove_value(int32_t key, int16_t v, zseldata* filter);
// Replaces the rule-type criterion of the filter by the single type (added
// when missing).
void rule_type_criterion_set(int16_t type, zseldata* filter);
bool filter_exclude_range(zseldata* filter, int32_t key, int16_t d, int16_t w);
void filter_exclude_104(zseldata* filter);

// ---- Tests -------------------------------------------------------------------------

bool filter_accepts_all_kinds(const zseldata* filter);
bool filter_accepts_kind(const zitem* item, const zseldata* filter);
// The full item test: kinds, graphics mode and the item-attribute criteria.
bool item_filter_match(zdoc_tag* doc, zseldata filter, const zitem* item);
bool filter_has_value(int32_t key, int16_t v, const zseldata* filter);
bool filter_has_int_range(const zseldata* filter, int32_t key, int16_t v);
bool filter_has_real_range(const zseldata* filter, int32_t key, float x);
bool filter_has_line(const zseldata* filter, int16_t line);
bool filter_section_class_ok(const zseldata* filter, const zitemtree* node);
bool filter_lines_name_match(zitemtree* owner, const zseldata* filter, const char* name);
// The 10-character name without trailing blanks (one blank when all blank);
// out must hold 11 bytes.
void section_name_text(const zsection_header* header, char* out);
void filter_xform_kind(const zseldata* filter, int32_t* out);

// ---- Range texts ----------------------------------------------------------------------

// "0..2,100.." -> chain of ranges of the key (through next_range); null for a
// null, empty or separators-only text.
zcriterion* range_list_parse(const char* text, int32_t key);
// Rule-type codes 0..272 of a class as " a..b  c..d"; out must hold
// RANGE_FORMAT_SIZE bytes.
constexpr int RANGE_FORMAT_SIZE = 2048;
void range_list_format(int cls, bool with_2_to_5, char* out);
// Line-number criteria (key 8) from a text of item-number ranges: words
// split at blanks and commas, each "a..b", "..b", "a.." or "a" with item
// numbers (12.5 is line 1250; "a.." ends at 32767). The ranges go as one
// criterion at the head of the filter's list. A word longer than 131
// characters, or one that is no range, gives "UIRERR" and adds nothing.
bool filter_line_ranges_from_text(const char* text, zseldata* filter);
// One range whose bounds are numbers or expressions: "..b" (count 0), "a"
// (count 1), "a.." (high 9.9e9, count 0) or "a..b" (count 2). A bound that
// does not evaluate is left unchanged; the message code stays blank.
void range_item_parse_num(const char* text, float* lo, float* hi, int* count);
// The same split; each bound present must be a short number (digits_only) or
// evaluate.
bool range_text_valid(const char* text, bool digits_only);
// The value text is a short number inside the range text's bounds.
bool text_in_int_range(const char* value_text, const char* range_text);
// True when an option text holds only literals: option words, numbers and
// ranges, quoted texts without brackets and item reference texts.
bool option_text_is_literal(const char* text);
// The filter of an option text such as "TYPES 1..9,13 LEVEL 2": 1 with the
// filter in out (sharing seldata_global's lists), 0 with the message code set.
// A text that is not all literals is refused with "UIDINV" and never run.
int filter_from_option_text(zdoc_tag* doc, const char* text, zseldata* out);
void filter_from_texts(const char* class_text, const char* type_text, zseldata* out);
void filter_from_texts_key10(const char* class_text, const char* type_text, zseldata* out);
void filter_from_texts_view(const char* class_text, const char* type_text, zseldata* out);
// filter_from_texts ("0..2,1000..", the rule types of class 1, with classes 2
// to 5 when asked).
void filter_for_class_types(bool with_2_to_5, zseldata* out);
// The layer filter of a document: filter_from_texts_key10 ("0..2,1000..",
// "1,99") and the codes of its rule types that stand for layers of their
// own: kinds 5 to 9, 12 and 16, a wave with a partial cut, and user or notch
// types of generation code 1.
void filter_for_layers(zdoc_tag* doc, zseldata* out);
// Limits the line criterion of the filter to the overlays (layers of a
// layout) of the current document that are not locked: one range k*100 per
// open entry of the root among the wanted ones; 0..0 when none is open. Left
// unchanged when the document has no lock that matters.
void filter_limit_overlays(zseldata* filter);

// ---- Standard filters --------------------------------------------------------------------

void filter_key10_range(bool flag, zseldata* out);
void filter_key11_upto(int n, bool with99, zseldata* out);
void filter_standard_types(zseldata* filter);
void filter_init_sections_std(zseldata* filter);
void filter_classes_design(zseldata* filter);
void filter_classes_standard(zseldata* filter);
void filter_restrict_to_lines(zseldata* filter);
void filter_tool_types(zseldata* filter, int tool);
void filter_drop_tool_types(zseldata* filter);
// Copy of a filter as seen through a placement: length bounds scaled, the
// orientation range rotated; window boxes kept only under the identity.
void filter_transform(zseldata filter, const ztransform_tag& placement, zseldata* out);
void criteria_transform(const zcriterion* list, zcriterion** out, const ztransform_tag& placement, float scale);

// ---- Line lists of a scan -----------------------------------------------------------------

// Sets "UILSPA" when a list would pass its 800 ranges (the range is not written).
void scan_lines_from_filter(zscandata* scan, int wanted, const zseldata* filter);
void filter_lines_from_paths(zdoc_tag* doc, int count, const char* const* paths, zseldata* filter);
int scan_lines_add_section(zdoc_tag* doc, const char* name, zscandata* scan);
void filter_standard_sections(zdoc_tag* doc, int mode, zscandata* scan);
void doc_std_sections_add(zdoc_tag* doc, zscandata* scan);
void scan_lines_rulepath(zdoc_tag* doc, zscandata* scan);
