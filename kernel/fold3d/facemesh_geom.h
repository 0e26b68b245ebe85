// Small chain measures the face-mesh contour steps share: end points,
// middles, nearest distances, straight typed lines and a chain cut at a
// point keeping one side.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zitem;

zcoord_tag chain_first_point(const zitem* chain);
zcoord_tag chain_last_point(const zitem* chain);
// The point at half the item's length along it.
zcoord_tag item_half_point(const zitem* item);
// The point at half the chain's length along it.
zcoord_tag chain_half_point(const zitem* chain);
// Distance from p to the nearest point of the chain (1e10 for an empty
// chain); foot and along (distance along the chain) when asked.
float chain_point_dist(const zitem* chain, const zcoord_tag* p, zcoord_tag* foot = nullptr,
                       float* along = nullptr);
float point_gap(const zcoord_tag& p, const zcoord_tag& q);
// A straight line item p to q of the rule type, pointage 0.
zitem* line_of_type(const zcoord_tag& p, const zcoord_tag& q, int16_t type);
// Keeps the part of the chain before (keep_before) or after its point
// nearest to p; the other part is freed. A side that is empty leaves the
// chain empty.
void chain_keep_side(const zcoord_tag& p, bool keep_before, zitem** chain);
// A copy of the chain's part before or after its point nearest to p.
zitem* chain_copy_side(const zitem* chain, const zcoord_tag& p, bool before);
// A reversed copy of the chain.
zitem* chain_reversed_copy(const zitem* chain);
// Unit direction at the end (at_end) or start of an item.
zcoord_tag item_end_dir(const zitem* item, bool at_end);

// A grid of cells over the line items of a list, for nearest-item queries
// on long outlines; items added later (pieces of splits) are found too.
// The items stay the list's.
struct zitemgrid {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float cell = 1.0f;
    int nx = 0;
    int ny = 0;
    bool typed_only = false;   // items of type code 0 stay out of the grid
    std::vector<std::vector<zitem*>> cells;
};
// Cells are sized for at least `expected` items (pieces still to come). With
// typed_only, items of type code 0 neither enter the grid nor are found.
void itemgrid_build(zitemgrid* grid, zitem* list, int expected = 0, bool typed_only = false);
void itemgrid_add(zitemgrid* grid, zitem* item);
// The line item nearest to p when nearer than max_dist (its foot and
// distance), else null.
zitem* itemgrid_nearest(const zitemgrid* grid, const zcoord_tag& p, float max_dist, zcoord_tag* foot,
                        float* dist);
