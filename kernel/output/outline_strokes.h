// Single-stroke tool paths of outlined shapes: the closed outline of a glyph
// or mark becomes the paths a tool of a given width runs once along the
// middle of each stroke, small closed shapes an inward loop.
#pragma once

#include "kernel/core/geom_types.h"

struct zcontour;
struct zdoc_tag;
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
// a copy of A of type 18 carrying it, a line or an arc along the middle curve
// of the two edges. best is the best stroke width so far; it is lowered to
// this pair's width when the pair is taken. work is the outline's edges in
// order (or null): steeply facing edges on one smooth run of it never pair.
zitem* stroke_centre_line(const zitem* a, const zitem* b, float w, float search, zitemtree* outline,
                          float* best, const zitem* work = nullptr);
// Whether a and b lie on one run of the list whose items meet end to start
// turning less than 15 degrees.
bool edges_smoothly_joined(const zitem* a, const zitem* b, const zitem* work);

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
// its boundary away from its ends nor have its middle outside it. With
// check, a span end at the list's own start or end must lie within the
// tolerance. Lengths are then refreshed and tiny pieces dropped. With join,
// pieces inside a longer one's span go and pieces meeting a longer one
// across a gap below 0.7 x are joined halfway, unless another piece ends
// nearer to that point.
void outline_pieces_merge(float x, zitemtree* region, bool join, bool check, zitem** list);

// Frees and unlinks every item of rule type 99.
void itemlist_drop_type99(zitem** list);
// Each item's stored length again: a line the distance of its ends, an arc
// its centre and sweep from its ends (sense kept), a nearly straight arc
// becoming a line.
void stroke_pieces_refresh(zitem* list);

// Whether a join line (or arc) must not be used: with an outline, when it
// crosses an outline item (type 99 ignored) more than 0.02 w + 0.005 from
// its ends or its middle lies outside; for each contour, when it crosses the
// contour's chain inside an item or at two places or more. With loose, a
// crossing at an item's end counts only at a shallow angle or on an arc of
// radius at most 1.3 w.
bool join_blocked(const zitem* join, zitemtree* outline, const zcontour* contours, float w, bool loose);
// Joins open contour ends that continue each other, cheapest first (turning
// angles and gap against w): a sharp corner where both end items are
// straight and meet steeply inside the outline, else a blending arc, else
// the join itself. The joined contours become one, type 18.
void stroke_ends_join(float w, zitemtree* outline, zcontour** list);
// Removes, one at a time, the contours shorter than 5.5 w that lie within
// 0.8 w of a contour at least as long (nearest first).
void stroke_short_remove(float w, zcontour** list);
// Extends each open end onto the nearest point of another contour longer
// than 2 w within 4 w ahead (its own beyond 3 w of run), by the allowed join
// of smallest sweep; the contour met is cut there when the point is within
// 0.4 w of its end. A contour still shorter than w goes.
void stroke_ends_extend(float w, zitemtree* outline, zcontour** list);
// Pulls each open end back so that it stays half a width inside the
// outline, not past another contour's end on its end item and not at all
// where another contour touches it; contours shorter than 0.7 w go.
void stroke_ends_trim(float w, zitemtree* outline, zcontour** list);

// Texts turned into etch paths: every item of the list (consumed) is
// exploded; each text's glyphs become single-stroke paths of width 0.08 x
// its size (with plot text value 3, or without a font, their strokes as they
// are); type-99 items are dropped. With mirror each text's result is
// mirrored about the line through its box centre across its baseline. Every
// result item gets pointage 0, cleared flags and the code, or with
// code_from_line and a line number above 30000 the line number less 30000.
zitem* outline_text_items(zdoc_tag* doc, zitem* items, int plot_text, int16_t code, bool mirror,
                          bool code_from_line);
