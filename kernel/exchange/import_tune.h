// Import tuning: the tuning record that says how the attributes of a foreign
// file become rule types, pointages and targets, the reader of tuning text
// files, the matching of a file's attributes against the record's entries,
// and the options (side, grain, units, scale, layout) it gives an import.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zimpattrtab;
struct zitemtree;

constexpr int TUNE_ENTRIES = 200;
constexpr int TUNE_OPTIONS = 20;
constexpr int TUNE_COLUMN_LEN = 300;
constexpr int TUNE_TARGET_LEN = 50;
constexpr int TUNE_TYPE_NAME_LEN = 50;
constexpr int TUNE_FORMAT_LEN = 20;
constexpr int TUNE_LINE_MAX = 131;      // longest line of a tuning file

// One attribute-mapping entry.
struct ztunemapentry {
    char column[4][TUNE_COLUMN_LEN];    // "*" matches anything
    char target[TUNE_TARGET_LEN];       // layer or section name; "*" in a refining entry keeps the old one
    int16_t make_type;                  // the rule type is a user rule type of the tuning
    int16_t rule_type;                  // -1 keep; a code; with make_type the 0-based tuning rule type
    int16_t pointage;                   // -1 keep
    int16_t set;                        // 1 once refined or appended by tuning_entry_add
};

// The tuning record of an import.
struct zimporttune {
    char format[TUNE_FORMAT_LEN];       // format name of the import kind ("DXF", "PDF", ...)
    int32_t columns;                    // compared attribute columns (2 to 4)
    int32_t option_count;
    int32_t option[TUNE_OPTIONS];       // options 1..20 at 0..19
    float option_real[TUNE_OPTIONS];
    zdoc_tag* types_doc;                // "TYPES.TP%d." are the tuning's rule types
    int32_t type_count;
    char type_name[TUNE_ENTRIES][TUNE_TYPE_NAME_LEN];
    int32_t entry_count;
    ztunemapentry entry[TUNE_ENTRIES];
};

// A cleared record with its own (empty) rule-type document; null when out
// of memory.
zimporttune* tuning_new();
// Frees the record and its rule-type document; clears the pointer.
void tuning_free(zimporttune** tune);
// Releases what the rule-type document holds and starts it again empty.
void tuning_types_doc_reset(zimporttune* tune);

// Reads a tuning file into the record: 0 read; -1 the file cannot be opened;
// -2 it is empty; else the line (from 1) at which a fault stopped the read.
int tuning_file_read(const char* path, const char* format, int columns, zimporttune* tune);
// Why the last tuning_file_read stopped on a fault, in words ("the pointage
// 'x' is neither * nor a number of at most 4 digits"); empty after a read
// without a fault.
const char* tuning_fault_reason();
// Refines the entries that the new one covers (set flag 0 only) or appends
// it; with 200 entries a new one is dropped.
void tuning_entry_add(zimporttune* tune, const ztunemapentry* entry, int columns);

// True when text is an integer inside the range written as "a..b", "..b" or "a..".
bool text_in_range(const char* text, const char* range);

// What the options say for an import of the kind.
struct ztuneoptions {
    int32_t back_side;
    bool board_side;       // option 2 is 0
    bool grain;            // option 3 is 0
    int32_t units;         // 0 not given, 1 inch, 2 millimetre, 3 centimetre
    float scale;
    int32_t layout;        // 0 design, 1 layout, 2 detect
    float area;            // detection area
    int32_t detect_mode;
};
void import_tuning_options(int kind, const zimporttune* tune, ztuneoptions* out);
float import_unit_factor(int units);
void import_apply_side_grain_units(zdoc_tag* doc, int kind, float default_unit, int back_side, bool grain,
                                   bool board_side, bool layout, bool metric);

// Matching. used holds TUNE_ENTRIES flags; counter counts the user rule types made.
void import_match_one(zdoc_tag* doc, zimporttune* tune, int count, int columns, uint8_t* used, int* counter,
                      struct zimpattr* attr);
void import_match_all(zdoc_tag* doc, zimporttune* tune, zimpattrtab* table);
// Matches the attributes under the prefix and gives the lines and beziers of
// every attribute section their rule type and pointage. The table is built
// here and left to the caller (who frees it with import_attrs_free).
void import_apply_tuning(zdoc_tag* doc, int kind, const char* prefix, zimporttune* tune, zimpattrtab* table);
// The attribute number of a section class for the kind; 0 when the class is
// no attribute section's.
int import_attr_of_class(int kind, int sclass);
// The attribute class of a node of an import of the kind: its own section
// class when that is an attribute's, else its enclosing section's; 0 for
// no node.
int import_attr_class(int kind, const zitemtree* node);
// The target of the first entry whose column 2 is "[DIM]" (which 1) or
// "[TEXT]" (which 2), for DXF and converter imports; null otherwise.
const char* tuning_target_of(int kind, const zimporttune* tune, int which);
