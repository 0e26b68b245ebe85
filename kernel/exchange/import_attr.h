// Import attribute records: the fixed-column texts "%sL%d$" and the count
// "%sNATTR" that describe the attributes of an imported file under the
// variable prefix of its format, their cutting into zimpattr entries for the
// host and for the import tuning, and the colour descriptions that PDF and
// PostScript attributes carry.

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_filekind.h"

struct zdoc_tag;
struct zitem;

// The attribute table that the import tuning matches; owned by its builder.
struct zimpattrtab {
    zimpattr* entries;
    int32_t count;
};

constexpr int COLOUR_DESC_LEN = 300;

// The number of records of the document's import kind ("%sNATTR"), 0 when
// the variable is missing. Leaves no message code.
int import_attr_count(zdoc_tag* doc);
// Reads the count and cuts records 1..count into the array, which holds
// capacity entries (no more are read). False, with the entries read so far,
// when a record is missing; leaves no message code.
bool import_attrs_read(zdoc_tag* doc, zimpattr* array, int capacity, int* count);
bool import_attrs_get(zdoc_tag* doc, zimpattr* array, int capacity, int* count);
// Cuts one record into the columns of the document's import kind, each
// trimmed of blanks at both ends.
void import_attr_cut(zdoc_tag* doc, const char* record, zimpattr* entry);
// Builds the tuning's table from the records under the prefix (its old array
// is freed); "DXF." and "ODA." get the two entries "[DIM]" and "[TEXT]" after
// the records.
void import_attrs_for_tuning(zdoc_tag* doc, const char* prefix, zimpattrtab* table);
void import_attrs_free(zimpattrtab* table);
void import_attr_clear(zimpattr* entry);
void import_attr_copy_columns(const zimpattr* from, zimpattr* to);
// For every document of the chain from doc on: marks it in use, defines the
// group of the prefix, writes the text of the i-th text item as "%sL%d$" and
// the count as "%sNATTR". The list is freed.
void import_attr_vars_write(zdoc_tag* doc, const char* prefix, zitem** texts);

// Colour descriptions. Texts are at most COLOUR_DESC_LEN - 1 characters;
// outputs hold COLOUR_DESC_LEN bytes.
void colour_desc_to_cmyk(const char* desc10, float* cyan, float* magenta, float* yellow, float* black);
void colour_percent_parse(const char* text, char* name, float* percent);
void colour_desc_canonical(const char* desc8, char* out);
void pdf_colour_canonical(const char* desc10, char* out);
// A new text (COLOUR_DESC_LEN bytes) that the caller frees with delete[].
char* colour_desc_display(const char* desc10);
void attr_display_text(char* out, const char* name, const char* width_text, const char* desc10);
