// One-ups of a layout: the include sections "N<n>" of the top-level section
// "L1", one per placed copy of a design. Counting them, walking them, and
// placing a design as a new one-up beside those already on the sheet.

#pragma once

#include <cstdint>

#include "kernel/model/section.h"
#include "kernel/model/item_tree.h"

struct zdoc_tag;

constexpr int LAYOUT_ONEUPS_MAX = 300;
constexpr int L1_LINE_LIMIT = 30000;
// Gap across and along between one-ups placed without a GAP of their own.
constexpr float ONEUP_DEFAULT_GAP = 10.0f;

// The section node "L1" of the document's root; null when missing (no
// message code is left).
zitemtree* l1_section(zdoc_tag* doc);
// The largest line number of the section's entries; 0 when it is empty.
int section_last_line(zitemtree* section);
// One-ups under "L1" (lines up to 30000) whose placed design's name equals
// the name without regard to case and, with a class other than 0, whose
// section class equals it; 0 without "L1".
int l1_count_design_refs(zdoc_tag* doc, const char* name, int cls);
// Entries of "L1" (lines up to 30000) that place a design; 0 without a
// document, item tree or "L1".
int l1_count_oneups(zdoc_tag* doc);
// Deletes the top-level sections "PASTE" and "REBUILD" when present.
void design_drop_paste_sections(zdoc_tag* doc);
// Places the design as one new one-up in the current document's "L1": turned
// a quarter when the layout's and the design's grains differ, mirrored when
// their sides differ, beside the one-ups already there (at the margins, to
// the right, above, else parked left of the sheet). With at_origin it keeps
// the identity. Returns 1 (also when the design has no lines and nothing is
// placed); a missing "L1" leaves the look-up's code.
int layout_oneup_place(zdoc_tag* design, bool at_origin, float gap_across, float gap_along);
// Lays the one-ups of the document's "L1" (lines up to 30000) out again, in
// line order, each by the rules of layout_oneup_place beside those already
// laid out, with the default gaps; a one-up whose design has no lines keeps
// its placement. Returns the number of one-ups; "USNNOT" without "L1".
int layout_step_repeat(zdoc_tag* layout);
// Appends every design-including section item of the section (a paste
// buffer) to "L1" as the next one-ups; "UILSPA" when "L1" would pass 300.
void layout_renumber_groups(zitemtree* section, int count);
// Clears the run-fixed flag of the quantity layout of the layout record's
// current layout index (when that index is above 0).
void layout_release_run_fixed(zdoc_tag* layout);
// The "SIDE" a placed design is saved with: the layout's side, negated when
// the design's first placement under ":L1" has a determinant of 0 or less.
// False (side untouched) when the design is not placed there.
bool placed_design_side(zdoc_tag* layout, const zdoc_tag* design, float layout_side, float* side);
