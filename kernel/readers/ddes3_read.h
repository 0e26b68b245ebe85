// DDES3 die-data files: the header, the sections (a layout or a design, then
// designs and blocks), the segment and include records, the registry of
// section names with include levels, the import attribute table, and the
// documents made from a file (one tree of numbered D sections per design or
// block). Every entry point reads the file twice: the first pass registers
// names and includes, the second builds.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KVDLib/kvdlib_geom.h"

struct iostat;
struct iofnptrs;
struct zdoc_tag;
struct zitem;
struct zitemtree;

constexpr int DDES3_LINE_MAX = 4096;
constexpr int IMPATTR_MAX = 99;
constexpr int CFF2_ATTR_MAX = 346;
constexpr int IMPATTR_NAME_LEN = 20;
constexpr int DDES3_NAME_LEN = 67;   // a 64-character name between two underscores
constexpr int DDES3_LAYOUT_NAME_LEN = 260;

// The import attribute table: one entry per combination of DDES3 code,
// pointage, tool name and rule-type name of a file.
struct zimpattrtable {
    int32_t entries[IMPATTR_MAX][4];   // code, pointage, tool index, type index (-1 none)
    char tools[IMPATTR_MAX][IMPATTR_NAME_LEN];
    char types[IMPATTR_MAX][IMPATTR_NAME_LEN];
    int32_t entry_count;
    int32_t tool_count;
    int32_t type_count;
    // The distinct (type, aux, pointage) line attributes of a CFF2 restore, in
    // order of first appearance, with a spare word each, and the items read.
    int32_t cff2_entries[CFF2_ATTR_MAX][4];
    int32_t cff2_count;
    int64_t cff2_items;
};

// A section name of the file (registry entry, newest first).
struct zddes3name {
    char name[DDES3_NAME_LEN];
    char alias[DDES3_NAME_LEN];
    int32_t kind;         // 1 layout, 2 design, 3 block, 0 only named by an INCLUDE
    int32_t membership;   // 1 the layout's, 2 a design's, 0 unknown
    int32_t level;        // include depth, -1 unknown
    std::vector<zddes3name*> refs;   // the sections this one includes
    int32_t referenced;
    zddes3name* next;
};

struct zddes3layoutentry {
    char name[DDES3_LAYOUT_NAME_LEN];
    int32_t zero;
    zddes3layoutentry* link;
    ztransform_tag placement;
};

// The designs or placements of a layout file.
struct zddes3layoutlist {
    int32_t count;
    zddes3layoutentry* first;
};

constexpr int DDES3_TUNE_ENTRIES = 200;
constexpr int DDES3_COMBOS = 100;
constexpr int DDES3_LAYER_LEN = 50;
constexpr int DDES3_COMBO_LEN = 100;

constexpr int DDES3_TYPE_NAME_LEN = 19;   // 18 characters
constexpr int DDES3_ALIAS_LEN = 17;       // 16 characters
constexpr int DDES3_SLOTS = 200;
constexpr int DDES3_SLOT_NAME_LEN = 50;

// A mapping entry the reader gathers for the import tuning: the four
// attribute texts (code, pointage, tool name, rule-type name), the layer code
// and the rule type: a kernel code, or with make_type the 0-based slot.
struct zddes3tuneentry {
    char column[4][DDES3_NAME_LEN];
    char target[DDES3_LAYER_LEN];
    int16_t make_type;
    int16_t rule_type;
    int16_t pointage;
};

// What a read gathers for the import tuning: the mapping entries and the
// rule types that need one of their own (slots), which are defined in
// types_doc when one is given.
struct zddes3tunelist {
    int32_t count;
    zddes3tuneentry entry[DDES3_TUNE_ENTRIES];
    zdoc_tag* types_doc;
    int32_t type_count;
    char type_name[DDES3_SLOTS][DDES3_SLOT_NAME_LEN];
};

// A rule type of the file: one per TABLE type and per type derived from one
// (another tool, a fitted perforation, a cut-off piece), in a list in order
// of creation; its 1-based position is its type index.
struct zddes3ruletype {
    int32_t slot;          // 1-based slot, 0 none
    int32_t slot_wanted;
    int32_t code;          // DDES3 rule-type code
    char name[DDES3_TYPE_NAME_LEN];
    float rule_height;
    float fourth;          // a fourth length, kept and copied only
    float cut;
    float gap;
    float table_pointage;  // points, 0 when not given
    float thickness;       // mm, set when a mapping entry replaced a segment's pointage
    float land;
    float land_end;
    uint8_t rotary;
    uint8_t side_bevel;
    uint8_t glue;
    char alias[DDES3_ALIAS_LEN];   // the tool the type was first used with
    float alias_pointage;
    // Special-rule values from the geometry of the rule.
    int32_t special_kind;
    float first;
    float second;
    float width;           // also the side-bevel width
    float run;
    float base;
    float zip_land;
    float blend;
    float offset;
    float nick_width;
    int32_t width_sign;
    zddes3ruletype* next;
};

// The type indexes one DDES3 code was used with in the first pass.
struct zddes3typeuse {
    int32_t code;
    int32_t without_index;
    std::vector<int32_t> indexes;
    zddes3typeuse* next;
};

// One slot of the ring of special-rule runs.
struct zddes3ringslot {
    int16_t type_index;
    float pointage;
    char tool[15];
};

// Error numbers a rejected record can have (1 to 10), with room for 0.
constexpr int DDES3_ERROR_KINDS = 11;

struct zddes3reader {
    iostat* channel;
    float unit_factor;
    int32_t line_count;
    int32_t recode;          // D sections carry attribute indexes as type codes
    uint8_t in_rule;         // between "RULE START" and "RULE END"
    uint8_t first_pass;
    uint8_t items_unused;    // plain segments need no item (a pass that frees them)
    int32_t tuning_mode;     // 2 with a tuning record
    int32_t layout;          // the first section is a LAYOUT
    int32_t letters[3];      // the header letters of the last section header
    int32_t include_counter;
    int32_t d_counter;
    int32_t ruletype_count;
    int32_t slot_count;
    int32_t path_counter;
    zddes3ruletype* ruletypes;
    zddes3typeuse* usage;    // built in the first pass, kept for the second
    zitemtree* rulepath;     // the RULEPATH tree, null until the first rule block
    zddes3tunelist* tune;    // mapping entries are gathered while set
    zimpattrtable* attrs;
    zddes3name* names;
    char section_name[DDES3_NAME_LEN];
    zddes3name* section_entry;   // the registry entry of the current section
    zddes3layoutlist* designs;
    zddes3layoutlist* placements;
    int32_t section_kind;    // 1 layout, 2 design, 3 block
    int32_t combo_count;     // layer combinations: text and layer code
    char combo_text[DDES3_COMBOS][DDES3_COMBO_LEN];
    char combo_code[DDES3_COMBOS][DDES3_LAYER_LEN];
    // Special-rule capture: one flag per family (zipper, wave, bevel), the
    // last special code, the first-side and second-side lists, and the ring.
    uint8_t capture[3];
    int16_t last_special;
    zitem* side1;
    zitem* side1_tail;
    zitem* side2;
    zitem* side2_tail;
    zddes3ringslot ring[2];
    int32_t ring_write;
    int32_t ring_read;
    int32_t error_count;     // rejected records
    int32_t error_number;    // the reason of the record being read (1 unrecognised)
    int32_t rejected[DDES3_ERROR_KINDS];   // records of the current section rejected, by error number
    char last_line[DDES3_LINE_MAX];
};

// ---- Attribute codes

// The attribute code of a combination: negative form -(g + 1), section form
// 900 + g, else g (g counts from 1; 0 for a full table). A negative code is
// an attribute code already and is only converted.
int ddes3_attr_code(zddes3reader* reader, int code, int pointage, int type_index, const char* tool,
                    bool negative_form, bool section_form);
// The layer codes of a DDES3 code (letters for a layout's own section).
void ddes3_layer_code_letters(int code, char* out, bool in_rule);
void ddes3_layer_code_numeric(int code, char* out, bool in_rule);

// The kernel rule type a DDES3 code stands for (a perforation of a rule type
// with the glue flag: the glue perforation).
int ddes3_kernel_rule_code(int code, const char* tool, bool glue = false);
// The layer code of a segment's combination; a new combination is kept in
// the reader (at most 100; further ones get "#$").
void ddes3_layer_combo(int code, int type_index, int pointage, const char* tool, char* out, zddes3reader* reader);
// The mapping entry of a segment, added when new (code up to 999, at most
// 200). For a slotted rule type with a TABLE pointage the pointage becomes
// that one; the type index is made positive (0 when no type is there); the
// negated side-bevel width of a slotted side-bevel type when asked.
void ddes3_tune_attr_add(zddes3reader* reader, int code, int* type_index, int* pointage, float* bevel_width,
                         const char* tool);
// After the read: the "??" layers become "NL" when some entry has "0", else "0".
void ddes3_tune_fix_unknown_layers(zddes3tunelist* list);
// Both passes over the file gathering the mapping entries.
void ddes3_collect_tuning(const char* file, zddes3tunelist* list);

// ---- Rule types

// Reads the TABLE after its opening line; false on a fault (the numbering
// or field rules broken, a value that does not read, no END).
bool ddes3_table_read(zddes3reader* reader);
bool ddes3_table_field(zddes3ruletype* type, int field, const char* value, const char* tail, float unit);
bool ddes3_table_field_allowed(int code, int field);
// A new rule type named "<base> <n>", appended.
zddes3ruletype* ddes3_ruletype_new(const char* name, int code, zddes3reader* reader);
zddes3ruletype* ddes3_ruletype_at(zddes3ruletype* list, int index);
// A copy of the type's values under a new number; the new index (negative
// when index is 0 or negative).
int ddes3_ruletype_clone(zddes3ruletype** out, const zddes3ruletype* type, int index, int code,
                         zddes3reader* reader);
void ddes3_type_usage_note(int type_index, int code, zddes3reader* reader);
bool ddes3_code_accepted(int code);
// "P<n>" points, else a thickness in file units as points; -1 when neither.
float ddes3_parse_pointage(const char* text, float unit);
// Settles the tool alias of a segment's rule type and, for perforations,
// the fit of the pattern (reading the line after the record); false rejects
// the segment (error 2 or 10).
bool ddes3_tool_alias(zddes3reader* reader, int* type_index, int code, float pointage, float length,
                      float* perf_offset, const char* tool);
// Cuts the piece a perforation does not fill off the segment (its start for
// a positive offset, its end for a negative one) and chains it behind.
void ddes3_perf_split(zitem* item, int type_index, int code, int pointage, float offset, const char* tool,
                      zddes3reader* reader);
void ddes3_ruletype_assign_slot(zddes3ruletype* type, zddes3reader* reader, bool force);
// Defines the type as TYPES.TP<n>. of the document; its TCODE.
int ddes3_ruletype_define(zdoc_tag* doc, const zddes3ruletype* type);
void ddes3_ruletypes_define_all(zddes3reader* reader);
void ddes3_ruletype_list_free(zddes3reader* reader);
void ddes3_type_usage_free(zddes3reader* reader);

// ---- Special rules

// Hands every item of a chain (null: the section ends) to the current list
// or to the capture of a special rule.
void ddes3_item_route(zitem* items, zitem** list, zitem** tail, zddes3reader* reader);
void ddes3_ring_push(zddes3reader* reader, int type_index, float pointage, const char* tool);
void ddes3_ring_pop(zddes3reader* reader, int* type_index, float* pointage, char* tool);
bool ddes3_special_recognise(zddes3reader* reader);
void ddes3_special_flush_plain(zddes3reader* reader, zitem* list);
void ddes3_capture_free(zddes3reader* reader);

// ---- Reader

void ddes3_reader_init(zddes3reader* reader, zddes3tunelist* tune, zimpattrtable* attrs, int recode,
                       bool first_pass);
// Opens the file (or the functions) and reads the three header lines; the
// extent (x1, x2, y1, y2) in millimetres when asked. On a fault the channel
// is closed and the message code set.
void ddes3_open(const char* name, const iofnptrs* fns, float* extent, zddes3reader* reader);
// The next logical line (cut to limit - 1 characters and at its first CR or
// LF; empty lines and, unless kept, backslash lines skipped); null at the end.
char* ddes3_read_line(zddes3reader* reader, char* buffer, int limit, bool keep_backslash);
void ddes3_close(zddes3reader* reader);
// Reads a section header and its body into *items; false at the end of the
// file or on a fault (the message code then says which).
bool ddes3_section_start(zdoc_tag* doc, zitem** items, zddes3reader* reader, char* name, bool first);
bool ddes3_section_body(zdoc_tag* doc, zitem** items, zddes3reader* reader);
// Every section without a document.
void ddes3_read_pass(zddes3reader* reader, int32_t* layout);
// Memberships, aliases and include levels after the first pass.
void ddes3_resolve_includes(zddes3reader* reader);
// The section tree of the items under a new root of the document.
zitemtree* ddes3_build_tree(zdoc_tag* doc, zddes3reader* reader, zitem* items, bool wrap);
void ddes3_rule_path_add(zdoc_tag* doc, zitem* items, zddes3reader* reader);
// Deletes every record of a list chained through `next` and empties it.
template <typename T>
void ddes3_list_delete(T** head)
{
    while (*head != nullptr) {
        T* next = (*head)->next;
        delete *head;
        *head = next;
    }
}

void ddes3_names_free(zddes3reader* reader);
// Closes the channel and frees everything the reader holds.
void ddes3_reader_release(zddes3reader* reader);

// The record reader for one body line: the items it gives (null when it gives
// none); *accepted false when the line was rejected.
zitem* ddes3_record(zdoc_tag* doc, const char* line, zddes3reader* reader, bool* accepted);

// The records of the body. A null document is the first pass, which only
// notes names, rule types and their use.
// LINE, ARC, CIRCLE and CORNER: the segment item (a chain when its bridges
// cut it) or null when the record fails.
zitem* ddes3_line_record(const char* line, zddes3reader* r);
zitem* ddes3_arc_record(const char* line, zddes3reader* r);
zitem* ddes3_circle_record(const char* line, zddes3reader* r);
zitem* ddes3_corner_record(const char* line, zddes3reader* r);
// The segment item of a record in drawing units: its rule type and pointage
// from the code, type index, tool and pointage text, its bridges (kind 1
// counted, 4 a corner) laid out; null with the reader's error number set
// when the type index is out of range or the bridges fail.
zitem* ddes3_segment_item(zddes3reader* r, int code, int type_index, int bridge_kind, int bridge_count,
                          float bridge_width, float x1, float y1, float x2, float y2, float cx, float cy,
                          float sweep, bool arc, const char* tool_field, const char* pointage_text);
// Settles the pattern of the bridges of a segment; the item may be cut into
// a chain of pieces. False when the record fails.
bool ddes3_bridges(zddes3reader* r, int kind, int count, float width, zitem* item);
// The text of the lines after a record: escapes decoded, a backslash at the
// end of a line continues with "{nl}"; false when no line follows.
bool ddes3_read_text(zddes3reader* r, std::string* out);
// A text item at (x, y) in file units with the size in hundredths of an inch,
// the angle in degrees and the justification 1..9, in the document's current
// font (none without a document).
zitem* ddes3_text_item(zdoc_tag* doc, zddes3reader* r, int just, float x, float y, float size, float angle,
                       const std::string& text);
// TEXT with the text of the lines after it.
zitem* ddes3_text_record(zdoc_tag* doc, const char* line, zddes3reader* r);
// ARROW and ARROWT (the text chained behind the arrow).
zitem* ddes3_arrow_record(zdoc_tag* doc, const char* line, zddes3reader* r);
// DIMH, DIMP, DIMA, DIMR and DIMD with the text of the lines after them.
zitem* ddes3_dim_record(zdoc_tag* doc, const char* line, zddes3reader* r);
// INCLUDE: true when accepted (the item may still be null): the first pass
// notes the block as used by the section read; then a design of a layout
// becomes a placement, any other block an include item.
bool ddes3_include_record(zdoc_tag* doc, zitem** out, const char* line, zddes3reader* r);
// The placement of an include: mirrored by mirror_x and mirror_y (1 or -1),
// turned by the angle in degrees and moved to (x, y) in file units.
void ddes3_placement_transform(float x, float y, float angle, int mirror_x, int mirror_y, ztransform_tag* out,
                               const zddes3reader* r);
// The include item "N<number>" that places the block with the placement.
zitem* ddes3_include_item(const char* block, const ztransform_tag& placement, int number);

// ---- Entry points

// The design (or, with no name, the first section and every other section
// as a document of its own name) into doc, whose name holds the file name.
void ddes3_restore(zdoc_tag* doc, const iofnptrs* fns, const char* design, int recode, bool wrap);
// Whether the file is a layout, its designs and their placements (lists of
// process-wide storage, reused by the next call).
void ddes3_load(zdoc_tag* doc, const iofnptrs* fns, int32_t* layout, zimpattrtable* attrs,
                zddes3layoutlist** designs, zddes3layoutlist** placements);
void ddes3_read_header_flags(const char* file, int32_t* layout, int32_t* c1, int32_t* c2, int32_t* c3);
void ddes3_layout_list_clear(zddes3layoutlist* list);
