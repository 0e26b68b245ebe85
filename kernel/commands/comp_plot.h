// COMPPLOT: the composite-plot overlay that the view keeps for the host, a
// list of copies of the referenced lines, arcs and beziers with two offsets.

#pragma once

// Frees the overlay; with SELection that is all. Otherwise the offsets are
// the first two values of OFFset (or OFFSET2) as signed integers (0 without
// either) and the overlay receives copies of the lines, arcs and beziers that
// a processed scan of the references yields, mapped by the transform options.
void compplot_cmd();
