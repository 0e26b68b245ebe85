// Loop commands: the closed regions a section's items form, added to or
// subtracted from the current section, offset as a kerf, cut to a window,
// drawn as one outline per one-up of a layout, and periphery items that lie
// too close to milling items marked. The region offset, union and window
// routines are shared with other commands.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zloop;
struct zseldata;

// LOOPADD, LOOPSUB, LOOPKERF, LOOPWIN, LOOPONEUP and COUNTERR.
void loopadd_cmd();
void loopsub_cmd();
void loopkerf_cmd();
void loopwin_cmd();
void looponeup_cmd();
void counterr_cmd();

// Offsets every closed region of the section by the offset (outlines grow
// and holes shrink for a positive offset) and writes the result back as
// classified loop sections. corner chooses extended (mitred) corners instead
// of arcs. Loops that vanish are dropped without a message.
void section_offset_regions(float offset, float tolerance, bool corner, zitemtree* section);
// Unites the overlapping regions of the section (one per sub-section) and
// writes them back as classified loop sections; the view's current line moves
// to the section's end.
void section_unite_regions(zitemtree* section);
// Keeps the lines and beziers of the section of which some part lies inside
// a closed region of the window items (offset first when |offset| > 0.005);
// everything else, texts included, goes. The window list is consumed.
void section_keep_in_window(zitem* window, float offset, float tolerance, zitemtree* section);
// Walks tree a and tree b together by their boxes and gives every item of b
// that has an item of a inside its window the type code. The window is b's
// box widened by margin (xmin and ymin added to b's minima, xmax and ymax to
// its maxima).
void itemtree_mark_near(const zsize_tag* margin, int16_t type, zitemtree* a, zitemtree* b);
// Sorts the list by line number and frees every item whose line number is
// not above the one before it.
void itemlist_sort_unique_lines(zitem** list);

// The outline of every one-up of ":L1" as a section "N<i>" in the section;
// unite merges overlapping outlines afterwards. Names of designs without
// items go to no_items, of designs without an outline to no_outline (each
// blank-separated, 4,096 bytes with the terminator). Returns false when
// ":L1" does not resolve (its code stays set).
bool oneup_outline_sections(const zseldata* filter, zitemtree* section, bool unite, float tolerance,
                            char* no_items, char* no_outline);
// Uniting takes one-up outlines that lie well apart from one another as
// they stand and unites each group of nearby ones on its own, which gives
// the same sections as the full union; false makes every union go the full
// way (the tests compare the two).
void oneup_unite_apart_allow(bool allow);
// Whether the last union of one-up outlines took them all as they stand.
bool oneup_unite_apart_taken();
// Whether the last union of one-up outlines united groups of them on their own.
bool oneup_unite_grouped_taken();
// One loop record per line of a section built from the united one-up
// outlines at the gap: direction 1 for a positive signed area, else 2.
void oneup_outline_loops(float gap, zloop** loops, int16_t* count);
// One loop record per line of the section (a copy of its items).
void section_lines_to_loops(zitemtree* section, zloop** loops, int16_t* count);
