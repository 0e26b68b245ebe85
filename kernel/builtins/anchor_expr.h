// Reference expressions for picked points: a point picked near a design is
// written as expression text that names the nearest start, end or middle of a
// nearby line or arc plus the remaining offset, so that a recorded program
// follows the geometry when it changes. Every length in the text is a
// multiple of #M (one millimetre) or #I (one inch), so the text is valid in
// metric and inch documents alike.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zseldata;

// Room a caller gives anchor_expression_build and the length writers.
constexpr int ANCHOR_TEXT_SIZE = 4096;

// Builds the expression text of the picked point (millimetres) into out
// (out_size bytes, at least ANCHOR_TEXT_SIZE): the start, end or middle of
// the line or arc of the current document that lies nearest on each axis,
// as START(:path,l.ll), (XORD(..)+dx,YORD(..)+dy) or VECADD(..,(dx,dy)).
// view_filter is the current view's filter (its overlay choice decides which
// overlays of a design take part; null: every overlay); box, when not null,
// is the extent of the referenced item: distances outside it count extra.
// Lines in sections of classes 99 to 999 never anchor. Returns 1 for a text
// built on anchors, 0 for the plain coordinates "(x,y)". Sets no message
// code of its own; a failing scan leaves its code.
int anchor_expression_build(const zseldata* view_filter, const zsize_tag* box, zcoord_tag picked, char* out,
                            int out_size);

// The anchor record of one call: the box, the picked point and the anchor
// points kept for X and Y.
struct zanchorcand {
    bool has_box;
    zsize_tag box;
    zcoord_tag picked;
    zcoord_tag last;        // the last accepted candidate
    zcoord_tag x_anchor;
    zcoord_tag y_anchor;
};

// Scores the candidate point for the axis (1 X, 2 Y) with the weight; when
// it beats *best (strictly), stores the score, the anchor text
// "name(path,l.ll)" in text (ANCHOR_TEXT_SIZE bytes) and the point. path is
// the absolute section path of the candidate's item, line its line number.
// Returns true on a win.
bool anchor_candidate_try(int axis, zcoord_tag point, const char* name, const char* path, int line, double weight,
                          float* best, zanchorcand* cand, char* text);

// A length in millimetres as unit-independent text: "%6.4f*#I" of the value
// in inches in an inch document (unit factor not 1), else "%4.2f*#M".
void length_expr_format(double mm, char* out, int out_size);
// The same with a "+" in front unless the text begins with "-".
void length_expr_format_signed(double mm, char* out, int out_size);
