// NAMEADD: a text written as the line and bezier outlines of its font's
// glyphs, turned and mirrored about its position, in a rule type of its own,
// as a new labelled line "NAME".
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;

constexpr int16_t name_type_default = 107;

// The outlines of the text item in its font (its own glyphs), turned by
// angle radians about (px, py) and mirrored by negate (odd: left to right
// about the position's vertical; 2 or more: about its horizontal), each of
// the rule type. Null when nothing is drawn; "UICSYS" without the output's
// text strokes.
zitem* name_outlines(zdoc_tag* doc, const zitem* text, float angle, int negate, int16_t type);
// NAMEADD: "UIDMIS" without FONt or POSition.
void name_add();
