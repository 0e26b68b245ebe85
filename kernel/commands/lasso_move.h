// Lasso and point moves: MOVELASSO drags the items a lasso caught (wholly
// inside: moved; only one end inside: stretched at that end), with KEEp
// keeping directions, circles and joins; MOVEPOINT moves every line end that
// lies on one point.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zrefset;

// The three reference sets of a lasso move: the whole items, the items whose
// start moves and those whose end moves.
struct zlassosets {
    zrefset* whole;
    zrefset* start;
    zrefset* end;
};

// Moves the three sets by (tx, ty); with a KEEp value above 0 through
// keep_move. keep_given lets texts of the whole set move.
void lasso_move(zdoc_tag* doc, const zlassosets* sets, int keep, bool keep_given, float tx, float ty);

void movelasso_cmd();
void movepoint_cmd();
