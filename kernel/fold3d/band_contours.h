// Band contours of an edge run: one contour per fold item between the item
// and the band edge opposite it (fanned where that band stretch has several
// items), the fan of a cut stretch to a band corner, the wall edges of
// cut-like runs, and small notches of the outline at sharp band corners.
#pragma once

#include <cstdint>

struct zitem;
struct zcontour;
struct zfolddesign;
struct zedgerun;

// The band contours of run i of n; xb is the snap distance of band vertices.
// Notch contours go to *notches, wall edges to *walls; the outline receives
// the notches.
zcontour* edgerun_band_contours(const zfolddesign* design, zedgerun* runs, float xb, int i, int n,
                                zitem** outline, zcontour** notches, zitem** walls);
// Adds a copy of the item of the rule type (turned with reverse) in front of
// the wall list unless its middle already lies on the list, then splits the
// item (type 105 at 0.4 reversed, else 0.6; any other type in half).
void wall_edge_register(zitem* item, int16_t type, int reverse, zitem** walls);
// Re-routes a notch around the first (end 1) or last (end 2) cut item when
// it ends inside the notch lines; true when it did.
bool notch_reroute(zitem* k, zitem* l, int end, zitem* cutitems, zitem* outline);
// 0 when the notch lines cross no outline item away from their ends; 1 when
// the last such item is a cut item, 2 otherwise.
int notch_crossing_kind(const zitem* outline, const zitem* k, const zitem* l);
