// The selection list of SELection: items or sections of the current view
// kept as runs of lines per section, with the reference texts of their
// sections, and written as a text of item references that the option parser
// reads back as the same items.

#pragma once

#include <cstdint>

struct zcoord_tag;
struct zitem;
struct zitemtree;

// SELection: COOrd without a point clears the document's selected items;
// GROUP with CLAss or CLAsses selects whole sections by class; a plain
// argument, item-filter options or STROKE, SWIDth, FILL and COLOR select
// items; LN n takes only the n-th item and leaves the shown selection as it
// was; VARiable receives the selection as reference text. Codes: "UIDSTY" for
// an unknown STYle, "UITBUF" for a selection text beyond 9,600 characters or
// a written text beyond 4,084, and those of the option access and scans.
void selection_cmd();

// Frees the entries' item lists and empties the list.
void sel_clear();

// The class test of CLAss (equal) and CLAsses (value pairs low, high).
bool sel_class_match(int cls);

// Entry upkeep. A section is kept as the entry of its include line in its
// parent; an item joins the run of its section that ends on the line just
// before it, else opens an entry of its own. The item (a copy) belongs to
// the list afterwards.
void sel_section_add(zitemtree* node);
void sel_item_add(const char* path, int length, zitemtree* section, zitem* item, int16_t line);
// The last entry of the same path text, 0 when none. The entries of one
// path stay next to each other and the one asked for is mostly the last
// added: the search starts at the end.
int sel_text_find(const char* text, int length);
// Appends a path text for entry e ("UITBUF" at 9,600 characters).
void sel_text_append(const char* text, int length, int e);
// Merges entries of one section and lifts runs that cover their whole
// section to the section's include line in its parent, as far up as whole
// sections are covered; *lifted is set when one was lifted.
void sel_compact(bool* lifted);
// Writes the selection as reference text (at most 4,084 characters, else
// "UITBUF"): whole_section writes a single-line section as its line, join
// continues the parenthesis of the same path, lifted appends " LEV 0".
void sel_text_build(bool whole_section, bool lifted, bool join, char* text, int* length);
// Collapses the list into one entry "*" holding every item list.
void sel_all();

// SELection COOrd with a point: picks the item nearest the point (within the
// pick aperture) among the items of the current view, and makes it the
// document's selected item and the selection list's only entry. A point near
// no item selects nothing. "UIPNOC" when the document is not drawn in a view.
void select_at_point(const zcoord_tag& point);
