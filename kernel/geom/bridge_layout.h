// Bridge layout along rules: where each bridge or nick of a line's pattern
// lies, and how the gaps follow when the line's length changes (trimmed,
// extended, cut, scaled). Editing code calls bridge_layout afterwards with
// the old length and the mode that says how the length changed.
#pragma once

struct zitem;
struct zbridgework;
struct zgeomline_tag;
struct zcoord_tag;

// Points where bridge i (1-based) begins and ends on the segment; returns its
// centre distance (with snap: its inner edge when the gap touches an end).
float bridge_gap_endpoints(const zgeomline_tag* seg, const zbridgework* work, int i,
                           zcoord_tag* gap_start, zcoord_tag* gap_end, bool snap);
// The same for nick i; -1 for a null work record or out point.
float nick_gap_endpoints(const zgeomline_tag* seg, const zbridgework* work, int i,
                         zcoord_tag* gap_start, zcoord_tag* gap_end, bool snap);
// Width of the opening a notch of a shape type needs on the rule.
float bridge_gap_width(int shape_type, float width);
// Turns even or first-offset bridges into explicit positions (kind 3).
void bridge_pattern_distribute(float length, zbridgework* work);
// Removes one position lying within 0.005 of the one before it; 1 when one was removed.
int bridge_positions_drop_duplicate(zbridgework* work);
// Re-lays the bridges and nicks after the line's length changed from old_length.
// Modes: 0 check, 1 scaled, 2 cut at the end, 3 cut at the start, 4 and 5 as
// 2 and 3 with the proportional count, 6 as 1 without the nick checks.
void bridge_layout(int mode, float old_length, zitem* item);
// Expands the item's pattern; even and first-offset bridges become explicit
// positions (kind 3) at their centres, each with the common width as its own.
void bridge_work_explicit(const zitem* item, zbridgework* work);
// Every line of the list with even or first-offset bridges gets them as
// explicit positions (individual widths cleared) and is interned again.
void itemlist_bridges_explicit(zitem* list);
// Re-checks the spacing of the bridges of every line of the list (layout mode
// 1 with the line's own length).
void itemlist_bridges_relayout(zitem* list);
