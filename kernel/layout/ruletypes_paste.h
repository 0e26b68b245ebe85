// User rule types of lines copied out of a placed design into the current
// document: each copied line, arc or bezier of a user rule type takes the
// code of the same definition in the current document, which receives a
// copy of the definition when it has none.

#pragma once

struct zdoc_tag;
struct zitem;
struct zitemref;

// 1 with the target's code of a definition with the same name and the same
// properties as the source's definition of code; 0 (code -1) otherwise.
int ruletype_find_equal(zdoc_tag* target, zdoc_tag* source, int code, int* out_code);
// Maps the user rule types (41..79) of the lines, arcs and beziers of the
// item stream, copied from the section of source, onto the current
// document's definitions, adding those it lacks (names then made unique).
// Acts only while COPYC runs, or DUPlicate in a layout, and only when the
// source lies inside a placed design.
void ruletypes_map_pasted(const zitemref* source, zitem* items);
