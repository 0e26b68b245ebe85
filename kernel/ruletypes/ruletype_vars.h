// Rule-type variables: the definitions TYPES.TP%d. of a document's user rule
// types written from their text form (name, help, kind number, two values
// texts, rotary text, label, drawing name), turned back into it, compared
// with it, read as a composite rule from a drawing, and the side flip of
// one-sided special rules. Every change drops the in-memory table.

#pragma once

#include <cstddef>

#include "kernel/core/varname.h"

struct zdoc_tag;
struct zvarindex;

constexpr int RULETYPE_TEXT_MAX = 131;     // name, help and label
constexpr int RULETYPE_DRAWING_MAX = 299;  // WNAME$
constexpr int RULETYPE_WORD_MAX = 4095;    // one word of a values text
constexpr int RULETYPE_VALUES_LEN = 4096;  // buffers of the values texts (with the terminator)

// The text form of a definition; ruletype_get_texts fills one.
struct zruletypetexts {
    char name[RULETYPE_TEXT_MAX + 1];
    char help[RULETYPE_TEXT_MAX + 1];
    int kind;                                // generation code (0 or more) or special kind -1..-14
    char first[RULETYPE_VALUES_LEN];
    char second[RULETYPE_VALUES_LEN];
    char rotary[RULETYPE_VALUES_LEN];
    char label[RULETYPE_TEXT_MAX + 1];
    char drawing[RULETYPE_DRAWING_MAX + 1];
};

// Word n of a blank-separated text (from 1; a negative n counts from the
// end) read as a number (mixed fractions allowed). A missing word sets
// "UIDMIS", one that is no number "UIDINV", a word over 4095 characters
// "UITBUF"; the result is then 0.
float text_word_real(const char* text, int n);
// Appends " %7.4f" of a real member (0 when missing, its code cleared) to a
// text of cap bytes, with one more blank first when the text is not empty.
void types_value_append(zdoc_tag* doc, zvarindex* record, const char* keyword, char* text, size_t cap);
// Makes sure the TYPES. group exists and defines TYPES. + name (an existing
// one is no error); gives the parsed name.
zvarname types_var_define(zdoc_tag* doc, const char* name);
// Defines the record TYPES.TP%d. and its member TCODE ("UIVDEF" cleared).
void ruletype_record_define(zdoc_tag* doc, int index);
// The first definition 1..NTYPE whose TCODE equals code (code 0 or more) or
// whose NAME$ equals name (negative code).
bool ruletype_find_def(zdoc_tag* doc, zvarindex* group, const char* name, int* index, int code);
// Writes one definition from its text form and returns its TCODE (index +
// 40): in place of the definition with TCODE match_code (0 or more) or with
// the same name (negative), else as a new one. 0 when the TYPES. look-up
// fails; "UITBUF" (nothing written) for a name, help or label over 131
// bytes, a drawing name over 299 or a values word over 4095 characters.
int ruletype_define(zdoc_tag* doc, const char* name, const char* help, int kind, const char* first,
                    const char* second, const char* rotary, const char* label, const char* drawing,
                    int match_code);
// The text form of definition index, or of the definition named by
// texts->name when that is given and found (then true); false otherwise.
bool ruletype_get_texts(zdoc_tag* doc, int index, zruletypetexts* texts);
// Whether a definition equals a text form, every number within 0.005.
bool ruletype_matches_texts(zdoc_tag* doc, zvarindex* record, int kind, const char* first,
                            const char* second, const char* rotary, const char* label, const char* drawing);
// A composite rule read from a drawing: WNAME$, the pieces LEN%d / TYP%d of
// its cutting items along x, MPERF and LANDL.
void ruletype_composite_from_file(zdoc_tag* doc, int index, const char* file);
// Sets EDGEBD to 0 and WNAME$ to the drawing name.
void ruletype_edge_band_set(zdoc_tag* doc, int index, const char* drawing);
// Negates the width of one-sided special rules (GENTP 13, SIDBEV, HNOTCH)
// when the design's side changes, noting the old widths for undo, and
// reloads the table when one changed; 0 without TYPES.NTYPE, else 1.
int ruletypes_flip_widths(zdoc_tag* doc);
