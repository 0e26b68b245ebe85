// Design overlays (plotting layers): the main design in the top-level
// section "S" and overlay n in "O%d", with their names in "O%dN$", their
// number in "ZNOL" and the current one in "CUROL"; the layer table that a
// host reads and sets, the order in which the overlays are plotted, the
// making, finding, testing and reordering of overlays, and going to a layer
// and its work section (GOLAYER and the layer builtins).

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_types.h"
#include "kernel/layout/layout_record.h"

struct zdoc_tag;
struct zitemtree;
struct zseldata;
struct zcriterion;
struct zitemref;
struct zscandata;
struct zview_tag;

constexpr int OVERLAY_NUMBER_MAX = 99;   // overlays 1..99 of a design
constexpr int OVERLAY_LINE_LIMIT = 10200; // a new overlay goes 100 above the last line up to here
constexpr int TOP_SECTIONS_MAX = 1000;   // top-level sections one walk hands out

// The top-level sections of a section node (its named entries, not what lies
// inside them) with lines lo..hi, in line order, into out (at most max);
// returns their number.
int top_sections_list(zitemtree* root, int lo, int hi, zitemtree** out, int max);
// The first top-level section of the node with that name (compared blank-padded).
zitemtree* top_section_named(zitemtree* root, const char* name);

// "ZNOL" truncated; 0 without a document or the variable.
int overlay_count(zdoc_tag* doc);
// The section path of overlay n into path (at least 16 bytes): ":S:U" for
// the main design (0), ":O%d" for an overlay; the _top form gives ":S".
void overlay_section_path(int n, char* path);
void overlay_section_path_top(int n, char* path);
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
// Adds overlay "ZNOL" + 1 named name with the layer type as its section's
// class (at 100 above the root's last line up to 10200, or, with the
// document's reuse flag, a top-level section of its name that is there
// already), plots it in the view's filter, clears its lock and, with
// make_current, makes it the current overlay. Returns its number; -1 when
// the design has 99 overlays (nothing changes).
int overlay_add(zdoc_tag* doc, zview_tag* view, const char* name, int layer_type, bool make_current);
// The section of the highest overlay whose "O%dN$" equals the name exactly,
// with its number; null and -1 when none.
zitemtree* overlay_find_by_name(zdoc_tag* doc, const char* name, int* number);
// When the current overlay's section has class 99 (hidden), the main design
// becomes current ("CUROL" and the document's field 0).
void overlay_current_check(zdoc_tag* doc);
// Makes overlay n the first top-level section (line 100), moves the sections
// that were before it one place up and renumbers the print items' lists.
void overlay_move_first(zdoc_tag* doc, int n);
// Rebuilds the filter's line criterion after the top-level sections were
// renumbered: each overlay plotted under its old line (old_lines as
// overlay_lines_map gave them before) is plotted under its new one; 10..20
// stays at the head when it was there. A filter without a line criterion is
// left alone.
void filter_lines_remap(zdoc_tag* doc, const int16_t* old_lines, zseldata* filter);
// 1 when the overlay's section holds an item of a kind in lo..hi; 0
// otherwise or without the section.
int overlay_has_item_kind(zdoc_tag* doc, int n, int lo, int hi);
// 1 when the overlay's section holds a line, arc or bezier of the rule type.
int overlay_has_rule_type(zdoc_tag* doc, int n, int rule_type);
// The class of the top-level section that holds the reference's node; 0 at
// the root.
int section_top_class(const zitemref* ref);
// A copy of the reference, moved up to the top-level section that holds it.
void itemref_top_section(const zitemref* ref, zitemref* out);
// The scan's line list from the plotted entries of the table: the line of
// each plotted overlay's section (classes 11 and 13 only with include_all);
// a missing section ends the list.
void scan_lines_of_plotted(zdoc_tag* doc, const zoverlaysused* table, bool include_all, zscandata* scan);

// ---- Going to a layer: the layer of a name (a manufacturing layer by its
// section, else an overlay by its name variable) and its work section.

// Results of overlay_goto.
enum zoverlaygoto : int {
    OVL_FAILED = 0,
    OVL_ENTERED = 1,     // mode 0: the layer is empty
    OVL_HAS_ITEMS = 2,   // mode 0 only
    OVL_LOCKED = 3
};

// The layer of that name (":DIE" and the other manufacturing layers, else an
// overlay found by its name variable, made on first use unless mode is 0
// with class cls). Mode 0 only tests, 1 enters, 2 enters and empties; a
// locked layer is entered all the same (result 3).
int overlay_goto(const char* name, int mode, int cls);
// The class minus 2 of the manufacturing layer whose section name follows
// the leading ":" of name (classes 2 to 21); -1 otherwise.
int mfg_layer_class_index(const char* name);
// The section of the layer that receives new items: its last "U" section
// while that ends below line 20000, else the next one, made at 15000 (or
// past the base's last line). For a manufacturing layer the base is its
// "GEOM" section ("GEOM2" in "FSTRIP"), made when missing.
void overlay_work_section(const zitemref* layer, bool mfg, zitemref* out);
// The line of a new overlay in the root: 100 past the last line below 29000,
// 200 when no line lies past 100.
int overlay_line_next(zdoc_tag* doc);
