// Following an arc, circle or line between two points: the item a line
// option names is rewritten so that it runs from one point to the other along
// its own carrier. FOLLOWARC and the follow of mixed paths use it.

#pragma once

struct zcoord_tag;
struct zitem;

// The item at the line of value v in the section of text t (0 for the view's
// section), running from a to b: a line or arc item as it is, a construction
// circle as a full-circle arc with the default attributes (and automatic
// bridges). The sense of an arc is its own (clockwise for a negative sweep),
// turned round with reverse; points that coincide give the full circle in
// that sense. Returns the caller's copy, or null with "UILDAT" (an item that
// cannot serve), "UILCON" (a point off the carrier) or the fetch's code.
zitem* line_arc_follow(const zcoord_tag* a, const zcoord_tag* b, int v, int t, bool reverse);
