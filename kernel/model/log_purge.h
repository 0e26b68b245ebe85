// Purge of references to temporary sections from a document's command log:
// before a log is read, command lines that refer only to sections that exist
// for a while (top sections of class 11 or 13) are removed, references to
// them are blanked out of lines that keep others, and steps left empty go.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zundoline;

// Purges the document's log (its undo steps, newest first).
void log_purge_temporary_refs(zdoc_tag* doc);

// Blanks the references into temporary sections from the entry's text: the
// references start after the first occurrence of the keyword, or without one
// after the command word. Adds to the two counters and returns the number of
// references kept. The text is rewritten only when something was removed.
int logline_purge_item_refs(zundoline* entry, const char* keyword, int* removed, int* kept);

// Blanks the line numbers after the keyword that name a temporary section
// of the document's root section. Adds to the counters; returns the number
// of numbers kept.
int logline_purge_numbered_refs(zdoc_tag* doc, zundoline* entry, const char* keyword, int* removed, int* kept);

// 1 when the section path resolves, from the current view's position, into
// a temporary section; 0 otherwise (also without a current view, and for a
// path that does not resolve: its code is cleared).
int itemref_text_is_temporary(const char* text, int length);
