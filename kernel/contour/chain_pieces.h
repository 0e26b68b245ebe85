// Pieces of item chains: the part of a chain between two points,
// the small closed loops taken out of a chain put back, and the
// tidying of short items and small gaps along a chain.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;
struct zloop;

// Copies of the part of the chain running from a to b, each located by its
// nearest point on the chain (a point off the chain still cuts there); when
// b comes before a the piece runs over the chain's start; when a and b are
// the same point it is the whole chain started there. Null only for an empty
// chain. Callers that need both points on the chain test that first.
zitem* contour_cut_between(const zitem* contour, const zcoord_tag* a, const zcoord_tag* b);
// Puts loops taken out of a chain (the fold geometry's chain_extract_loops)
// back into the chain after the item whose end meets the
// loop's start (within 0.005), else after the item ending nearest to it; the
// loops' items move into the chain and the loop records are released.
void chain_put_loops(zloop** loops, zitem** chain);
// Removes items shorter than 0.012 whose neighbours' ends lie within 0.015
// (the neighbours meet at the gap's middle), closes gaps above 0.003 and up to
// 0.015 at their middle, then removes a short item (below 0.3) between two
// longer ones that run on nearly parallel (dot above 0.9) when it turns away
// from them (dot below 0.6), the outer items meeting at the gap's middle.
void chain_tidy(zitem** chain);
// Two consecutive lines become one when the shorter lies on the longer's
// line (offset below 0.005) and continues it by more than 0.005.
void chain_join_collinear_lines(zitem** chain);
// Passes over the list until none changes anything: an item and its
// successor (the successor starting where it ends), each longer than 40 % of
// their sum, become the straight line from the first's start to the
// second's end when the joint lies off that line by less than 0.4 and less
// than 0.07 of the sum. A successor that starts elsewhere is left alone,
// whatever its lengths: it belongs to another run (a hole list holds many
// loops), and a chord across the gap would join two loops into one line and
// lose both.
void collinear_merge(zitem** list);
