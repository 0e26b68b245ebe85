// Design overlays (plotting layers): the main design in the top-level
// section "S" and overlay n in "O%d", with their names in "O%dN$" and their
// number in "ZNOL"; the layer table that a host reads and sets, and the order
// in which the overlays are plotted.

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_types.h"
#include "kernel/layout/layout_record.h"

struct zdoc_tag;
struct zitemtree;
struct zseldata;
struct zcriterion;

// "ZNOL" truncated; 0 without a document or the variable.
int overlay_count(zdoc_tag* doc);
// The section path of overlay n into path (at least 16 bytes): ":S:U" for
// the main design (0), ":O%d" for an overlay.
void overlay_section_path(int n, char* path);
// Fills the table of a design (document kinds 0, 1 and 4; others leave it
// untouched): names, classes and, with a filter, whether it plots each one.
// An overlay whose section is missing ends the table there and lowers "ZNOL".
void overlays_used_get(zdoc_tag* doc, const zseldata* filter, zoverlaysused* table);
// "ZNOL" := the table's count; the filter's line criterion selects exactly
// the plotted entries (lines 10 to 20 too with the flag).
void overlays_used_set(zdoc_tag* doc, const zoverlaysused* table, zseldata* filter, bool lines_10_20);
// The line criterion of the plotted entries: 10..20 first with the flag, then
// the line of each plotted entry's section (100 for a missing one); null when
// nothing is plotted and the flag is off.
zcriterion* filter_lines_from_overlays(zdoc_tag* doc, const zoverlaysused* table, bool lines_10_20);
// True when the filter has no line criterion, or a section of that name
// lies at one of its lines (from each range's low line up in steps of 100).
bool filter_plots_section(zdoc_tag* doc, const zseldata* filter, const char* name);
// The overlay numbers 0.."ZNOL" sorted by the line numbers of their sections
// (stable) into numbers (KVD_OVERLAYS_MAX + 1 entries); returns "ZNOL", or 0
// when it is missing or a section is missing.
int overlays_in_plot_order(zdoc_tag* doc, int16_t* numbers);
