// LPVAR values: named values that design-language programs ask for while they
// lay out one-ups. A value is found among the known values, read from a
// variable of the current design or of the one-up design, or computed by a
// procedure file that a table of definitions ("&DEF.LPVAR.") names. The
// commands LPVARITEM, LPVAREXE and LPVARSET, the selection of the one-up
// workspace, and the pushing of results into compiled statements.

#pragma once

#include <cstdint>

struct zdoc_tag;

// LPVARITEM n [file m text]: loads, reloads or drops the one-up design and
// sets the current item; n of 100 or more selects the workspace of kind n - 100.
void cmd_lpvaritem(zdoc_tag* doc);
// LPVAREXE: evaluates the named value of the statement's positional text for
// value index n (1..10) one nesting depth down: "LPVARL" past ten depths,
// "LPVARN" when no definition names it, "UIDMIS" for an empty name or an
// empty or malformed definition. A procedure runs at a new execution level.
void cmd_lpvarexe(zdoc_tag* doc);
// LPVARSET [INItial]: INItial forgets the known values; otherwise the results
// of the depth's procedure become known values and the depth is left.
void cmd_lpvarset(zdoc_tag* doc);

// Makes the one-up workspace (kind 2, when a one-up design is loaded) or the
// current design's (any other kind) the one in force for the current document.
void workspace_select(int kind);
void lpvar_workspace_select(zdoc_tag* doc, int kind);

// The override text of an item text from the document's "TYPES." record:
// "OV$" of the first "TYPES.I<n>." whose "NAME$" is the text; "..." without
// one. out holds 4,097 bytes.
void item_override_lookup(zdoc_tag* doc, const char* text, int length, char* out, int* out_length);

// Pushes the real (or text) result of value index `index` that the depth
// below the current one left ("CICODE" for an index outside 1..10 or past the
// deepest depth).
void lpvar_constant_push(int index, bool text);

// Frees the result texts and the known values and clears the nesting (kernel
// start and reset).
void lpvar_reset();
