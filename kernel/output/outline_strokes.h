// Single-stroke tool paths of outlined shapes: the closed outline of a glyph
// or mark becomes the paths a tool of a given width runs once along the
// middle of each stroke, small closed shapes an inward loop.
#pragma once

#include "kernel/geom/geom_types.h"

struct zitem;
struct zitemtree;

constexpr int16_t STROKE_TYPE = 18;   // "Die etch"

// The tool paths of the outline (line/arc and bezier items, not changed) for
// a tool of width w: small closed shapes (below 3.5 w both ways, inside no
// other shape's box) offset inward by 0.5 w (else 0.25 w, 0.12 w); the
// centre lines of facing edges up to 3.2 w apart. Items of type 18, pointage
// 0, flags cleared; nearly straight arcs are lines. An empty list when
// nothing fits. Sets no message code.
zitem* outline_items(float w, const zitem* items);

// The centre segment of the facing edges A and B (B runs against A), or null:
// a copy of A of type 18 carrying it. best is the best stroke width so far;
// it is lowered to this pair's width when the pair is taken.
zitem* stroke_centre_line(const zitem* a, const zitem* b, float w, float search, zitemtree* outline,
                          float* best);

// Whether the straight line item crosses a line or arc of the region (type
// 99 ignored) more than m from both its ends; the crossing nearest the
// line's start in *out. False when the line is at most 2 m long.
bool line_crosses_region(const zitem* line, zitemtree* region, float m, zcoord_tag* out);

// Merges nearly collinear pieces of the list in place: a piece and its
// successor (with check, every later piece) whose shorter one lies within a
// lateral tolerance of the longer one's carrier and whose spans overlap or
// nearly meet become one line (a straight piece longer than 2 x) or one arc
// through the span (at most 2.5 radians, the shorter piece within the
// tolerance of it). Tolerance 0.015 x and span margin 0.05 x grow by 1.8 per
// pass up to 0.085 x and 0.7 x. With a region, a merged piece must not cross
// its boundary away from its ends nor have its middle outside it.
void outline_pieces_merge(float x, zitemtree* region, bool check, zitem** list);

// Frees and unlinks every item of rule type 99.
void itemlist_drop_type99(zitem** list);
// Each item's stored length again: a line the distance of its ends, an arc
// its centre and sweep from its ends (sense kept), a nearly straight arc
// becoming a line.
void stroke_pieces_refresh(zitem* list);
