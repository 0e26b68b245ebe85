// Print items of a design: the count "TYPES.NITEMS" and, per item n, its
// name "TYPES.I%d.NAME$", the overlays it prints "TYPES.I%d.OV$" and its rule
// type "TYPES.I%d.ID". Missing variables are no errors: counts become 0,
// texts empty.

#pragma once

#include <cstdint>

struct zdoc_tag;

constexpr int PRINTITEM_NAME_LEN = 50;      // name field, terminator included
constexpr int PRINTITEM_OVERLAYS_LEN = 302; // overlay list field, terminator included

// 1 with the count of print items, or 0 with 0 when the document has none.
int printitem_count_get(zdoc_tag* doc, int16_t* count);
// The name of print item n (at most 49 characters) into name
// (PRINTITEM_NAME_LEN bytes); empty when n is out of range.
void printitem_name_at(zdoc_tag* doc, int n, char* name);
// The overlay list of print item n (at most 301 characters) into text
// (PRINTITEM_OVERLAYS_LEN bytes), empty when n is out of range; 0 when the
// document has no print items, else 1.
int printitem_overlay_text(zdoc_tag* doc, int n, char* text);
// The number of the first print item whose name equals the text exactly;
// 0 for an empty name, no document, no items or no match.
int printitem_index_by_name(zdoc_tag* doc, const char* name);
