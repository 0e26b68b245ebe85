// Fold labels at points: the reference text "(path,l.ll)" of the design line
// nearest to a point of a face, and the stretch of a line that lies across
// a face outline.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemref;

// Reach of a label: lines farther from the point label nothing.
constexpr float FOLD_LABEL_REACH = 7.0f;
// Longest section path a label is written with; a line below a longer path
// labels nothing.
constexpr int FOLD_LABEL_PATH_MAX = 255;
// Room a caller gives the label text.
constexpr int FOLD_LABEL_TEXT_SIZE = FOLD_LABEL_PATH_MAX + 40;

// Writes into text (FOLD_LABEL_TEXT_SIZE bytes) the label of the line item
// nearest to the point (face coordinates, mapped by the reference's
// placement) among the sections of classes 0..2, 23, 100..899 and 991 up
// below the reference, within 7.0; fold and crease lines count 0.03 farther,
// so that another line at the same distance wins. Returns the text's length
// (0 and an empty text when no line is near).
int fold_label_at_point(const zitemref* reference, const zcoord_tag& point, char* text);

// The stretch of the straight line (start to end) inside the closed chain:
// the crossings of the line with the chain, sorted along the line. With more
// than two, the first consecutive pair more than 0.005 apart whose middle
// lies inside the chain (outputs unchanged when none does); otherwise the
// first and the last crossing (both the origin without a crossing).
void line_span_in_outline(const zitem* chain, const zitem* line, zcoord_tag* first, zcoord_tag* second);
