// Document skeleton: the standard sections that a new design, a new layout
// and the rebuilt tree of an import share, the blank root section they hang
// under, and the two construction lines through the origin of a design.

#pragma once

struct zdoc_tag;
struct zitemtree;

// Gives the node a new section header and makes it a named section: a name
// of ten blanks, class 0, stroke 0, no placement, no parent.
void section_make_blank(zitemtree* node);
// Adds two construction lines of rule type 31 and pointage 0 through the
// origin into the section: line 10 vertical, line 20 horizontal.
void section_add_axis_conlines(zdoc_tag* doc, zitemtree* section);
// Adds the standard sections under the root. A design (layout 0): "S" at
// line 100 with "D" (100) and "U" (200) below it and "U1" (15000) below "U".
// A layout: the groups "LAY." and "LAY.SHT1.", "LAY.CSHT" = 1, and the
// sections "SHEET" (100), "L1" (200) and "DIE" (300).
void document_sections_init(zdoc_tag* doc, zitemtree* root, int layout);
// Makes sure a design has its main sections: "S" (100) under the root with
// "D" (100) and "U" (200) below it and "U1" (15000) below "U", each found
// by name or made.
void document_main_design_ensure(zdoc_tag* doc, zitemtree* root);
// Scans the next run of digits of text (length characters) from *position
// (counted from 1) on and leaves *position past it. The run's value goes to
// *value unless a digit arrives when it already holds 3276 or more (then
// *value stays and the run is still passed over); without a digit before the
// end *value stays.
void text_scan_number(const char* text, int length, int* position, int* value);
