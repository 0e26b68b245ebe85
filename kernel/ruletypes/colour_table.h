// The colour table of a document: named CMYK colours kept in the records
// TYPES.C%d. (numbered from 1 without gaps). Reading and writing colours,
// finding or adding a colour without near duplicates, the colours of the
// CMYK and FCMYK options, merging the colours of another document, the
// display colour of a rule type and the free lists of colour and style records.

#pragma once

#include <cstdint>

#include "kernel/ruletypes/colour_entries.h"
#include "kernel/core/varname.h"

struct zdoc_tag;
struct zitemtree;
struct zseldata;
struct zplotstyle;
struct zstyleentry;

constexpr int COLOUR_TABLE_MAX = 1000;   // colours colour_add_cmyk can hold
constexpr int COLOUR_NONE = 1000;        // the "-" answer of the option readers

// Copies at most n characters of text into out (n + 1 bytes): the whole text
// when it ends within them, else the n characters without trailing blanks.
void text_copy_n_trimmed(const char* text, int n, char* out);

// Defines TYPES.C%d. and writes its four values and its name (cut to 20
// characters; no NAME$ when the name is empty or begins with a blank).
void colour_write(zdoc_tag* doc, int n, const zcolourentry* colour);
// The same from separate values; a null name deletes NAME$.
void colour_define(zdoc_tag* doc, int n, float cyan, float magenta, float yellow, float black, const char* name);
// Makes sure TYPES. exists and defines TYPES. + name.
zvarname colour_var_define(zdoc_tag* doc, const char* name);
// The four values of colour n as whole numbers; all -1 for a null document
// or a missing colour (no message code left).
void colour_get_cmyk(zdoc_tag* doc, int n, int16_t out[4]);
// Colours 1, 2, ... as a list of records, in order.
zcolourentry* colour_list_read(zdoc_tag* doc);
void colour_list_free(zcolourentry** list);
void colour_record_free(zcolourentry** holder);
void colour_record_new(zcolourentry** holder);
// The number of an equal or near colour, or of a new one appended for the
// value; 0 with a message code set on entry, and "UILSPA" (0, nothing
// written) when the document already has 1000 colours.
int colour_add_cmyk(zdoc_tag* doc, float cyan, float magenta, float yellow, float black);
// The colour of the current command's CMYK option (FCMYK for the fill
// colour): 1000 for the text "-", else the colour found or added, named by
// the option's text when it has one; 0 without the option.
int colour_from_cmyk_option(zdoc_tag* doc);
int colour_from_fcmyk_option();
// Merges candidate colours colours[old..total-1] into the table whose
// colours are colours[0..old-1]: each candidate maps to a near colour or is
// added (compacted into the array and written as colour position + 1). With a
// section tree, a candidate k (1-based among them) that no section uses as
// class 1000 + k mod 1000 is dropped (mapping -1). mapping[j - old] is the
// 0-based position of candidate j; count receives the colours now held.
void colours_merge(zdoc_tag* doc, zitemtree* tree, zcolourentry* colours, int old, int total, int* count,
                   int* mapping);
// Whether a named section anywhere below the node has the class.
bool section_tree_uses_class(const zitemtree* tree, int cls);

// The display colour (packed RGB) of a rule-type code in the document's line
// style; 0 while the document has none.
uint32_t rule_type_display_colour(zdoc_tag* doc, int code, bool keep_counter_codes);
uint32_t rule_type_colour(zdoc_tag* doc, int code);

// Style records and entries from their free lists (or the heap), cleared.
zplotstyle* style_record_new();
zstyleentry* style_entry_new();
// Returns a style with its entries to the free lists (the entries' filters
// are reset).
void style_record_free(zplotstyle* style);
// True when the filter accepts every item kind and its criteria are all on
// keys 9, 10, 19 or 20, so that its answers can be cached by code,
// pointage and flag byte.
bool style_filter_cacheable(const zseldata* filter);
