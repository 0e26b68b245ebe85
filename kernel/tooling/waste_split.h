// Splitting and merging of waste regions: boundary pieces split at points
// and crossings, regions cut in two along stripping-rule chains that run from
// boundary to boundary, and regions that only a joining line separates merged
// back into one.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zregionedge;
struct zwasteregion;

// Where a point lies on a region boundary.
struct zedgehit {
    zwasteregion* region;
    zregionedge* edge;
    zitem* item;          // the item of the piece's chain nearest the point
    zcoord_tag point;     // the nearest point on it
    float position;       // the fraction of the item at that point
};

// The boundary place within the tolerance of the point: with all false only
// the first region is searched (its box and owners recomputed first); a
// region is searched when its box grown by the tolerance holds the point
// (and the other end, when given). Joining lines (kind 0) never count; a
// crossing joining line counts only on its side towards the other end.
bool point_on_region_edge(zwasteregion* regions, const zcoord_tag* point, const zcoord_tag* other, float tolerance,
                          bool all, zedgehit* hit);
// Splits the piece (and its partner, the parts paired crosswise) at the
// point on the item; *before and *after are the pieces on either side of the
// point (the list may be rotated when the point is the start of its head).
void edge_split_at_point(zregionedge* edge, const zitem* item, const zcoord_tag* point, float position,
                         zregionedge** list, zregionedge** before, zregionedge** after);
// Splits every piece of the list whose box the item's segment reaches at the
// last crossing of the item with its chain (none at the chain's very ends).
void edges_split_by_item(const zitem* item, zregionedge** list);
// Splits every other piece of the list that the piece's chain crosses more
// than 0.005 from both ends of the crossed chain, at the last such crossing.
void edges_split_at_crossings(const zregionedge* edge, zregionedge* list);
// Cuts the regions along the loose pieces that run from a region's boundary
// to the same region's boundary; each cut leaves a partnered pair of cut
// pieces and a new region after the cut one. Pieces that cut nothing stay
// loose; a piece whose second end lies off its region is freed.
void regions_split_by_strip_edges(zregionedge** loose, zwasteregion** regions);
// Merges every two regions that a joining line and its partner connect.
void regions_merge_virtual(zwasteregion** regions);
