// Pattern units of rule types: one period of a user rule type as plain line
// and arc items in a local frame (x along the rule from the start of the
// period, y across it), built when the rule-type table is built and repeated
// along every line of that type by the special-rule expansion.

#pragma once

struct zdoc_tag;
struct zvarindex;
struct zruletype;

// Builds the pattern unit of an entry whose kind and numbers the table build
// has read, from its definition record (members that only the unit reads:
// LEN%d / TYP%d, HNOTCH, WIDTH) and, for notches, the document's CAL and
// UNI$ (the document's unit factor is set on the way). Sets the entry's
// pattern, pattern length and, where the kind says so, width, period and
// generation code. False, with no pattern, for a definition whose numbers
// give no unit (a slanted cut shorter than the width, a scallop or zigzag
// without a width, a zigzag without a period, an S-rule without a bend, a
// recompensation notch of angle 1); the caller makes it incomplete.
bool ruletype_pattern_build(zdoc_tag* doc, zvarindex* record, zruletype* entry);
