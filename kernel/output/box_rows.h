// Box rows: a list of boxed items put in rows or columns from a chosen
// corner of the sheet, optionally serpentine. The one-up sequencing of the
// output's "L1" placements orders its placed items with it.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// The box of a listed item; the caller says where it is kept.
using zboxof = zsize_tag (*)(const zitem* item);

// Start corners and arrangements of boxes_sort_rows.
enum zboxcorner : int { BOXES_BOTTOM_LEFT = 1, BOXES_BOTTOM_RIGHT = 2, BOXES_TOP_LEFT = 3, BOXES_TOP_RIGHT = 4 };
enum zboxarrange : int { BOXES_ROWS = 1, BOXES_COLUMNS = 2, BOXES_ROWS_SERPENTINE = 3, BOXES_COLUMNS_SERPENTINE = 4 };

// Reorders the list in place: rows (or columns) starting at the corner's
// side, each running away from the corner's side; serpentine arrangements
// turn round after each row. A row is started by the box whose near edge is
// nearest the corner's side (the first in list order on ties) and takes
// every box whose far edge lies no further than that box's middle plus
// 0.005. A corner or an arrangement outside 1..4 leaves the list as it is.
void boxes_sort_rows(int corner, int arrangement, zboxof box_of, zitem** list);
