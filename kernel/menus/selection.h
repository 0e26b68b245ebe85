// The selection list of SELection: items or sections of the current view
// kept as runs of lines per section, with the reference texts of their
// sections, and written as a text of item references that the option parser
// reads back as the same items.

#pragma once

#include <cstdint>

struct zcoord_tag;
struct zdoc_tag;
struct zview_tag;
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
// Merges entry e (e >= 2) into the entry before it (lists joined, last line
// and line after taken over) and moves the later entries down.
void sel_entry_remove(int e);
// Sets the lines before and after entry e from its section (a run in the
// view's current section ends at the view's current line), then merges it
// with the neighbours of the same path that its run touches. Returns the
// entry's position afterwards.
int sel_entry_lines_fix(const zitemtree* section, int e);
// The position for a run of the path starting at line: after the entries of
// that path whose runs end before it; with no entry of the path, the end.
// *shared is the path's last entry (0 when none), whose text a new entry
// shares; last_of_path is that entry (sel_text_find) when the caller has it.
int sel_run_order(const char* path, int length, int16_t line, int* shared, int last_of_path = -1);
// GROUP with CLAss or CLAsses: selects the sections below node (top itself
// excepted) whose class matches, without entering a selected one; with
// in_window_only only those whose box meets the view's window.
void sel_tree_walk(zitemtree* node, zitemtree* top, bool in_window_only, const zview_tag* view);
// GROUP with a plain argument: the sections met by a processed scan of the
// argument's references; for each section met, the first of it and its
// enclosing sections whose class matches is selected, and the scan does not
// enter it. Sections without sub-sections are not entered either.
void sel_scan_sections(zdoc_tag* doc);
// The item selection: the references of the plain argument (or the section
// worked on) through a processed scan with the command's item filter and the
// attribute options. Without names the list is kept as the one entry "*";
// otherwise a list past 789 entries or 4,799 characters of text is compacted
// on the way (*lifted set when a run was lifted). Stops at 799 entries.
void sel_scan_items(zdoc_tag* doc, bool names, bool* lifted);

// SELection COOrd with a point: picks the item nearest the point (within the
// pick aperture) among the items of the current view, and makes it the
// document's selected item and the selection list's only entry. A point near
// no item selects nothing. "UIPNOC" when the document is not drawn in a view.
void select_at_point(const zcoord_tag& point);
