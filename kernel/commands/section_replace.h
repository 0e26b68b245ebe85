// Section commands that fill sections from other geometry: REPLACE puts a
// copy of a section in place of each selected line, EXPANDSP turns chains of
// user line types into sections of their drawn geometry.
#pragma once

struct zitem;
struct zitemtree;

// Pours an item stream (a section item, its content with nested sections
// opened by section items and closed by null items, then a closing null
// item) into parent as a new section named name (10 characters, blank-padded)
// at line; the first section item gives the class, and the stroke and width
// unless it includes a design. The stream is consumed; returns the new node.
zitemtree* itemstream_to_sections(zitem* stream, const char* name10, int line, zitemtree* parent);

// REPLACE [SNAmes prefix] [section options] [item-class options] [item
// references]: each selected line is replaced by a copy of the source
// section, moved to the line's start, as the section prefix<counter> at the
// line's number. A name longer than 10 characters gives "USNLNG" before the
// line goes.
void replace_cmd();
// EXPANDSP [item references]: repeatedly the first chain of joined lines of
// one user line type (41 to 79) in one section is deleted and its special-rule
// expansion put in its place as the section "SP<line>". Sections made by the
// command are not searched again.
void expandsp_cmd();
