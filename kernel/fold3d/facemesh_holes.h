// Holes of a face mesh: an outline vertex left of each group of holes where
// the triangulation bridges into them, open type-80 chains merged into the
// hole they belong to, hole items split at the vertices of faces meshed
// before, and side loops that touch the outline in one point notched.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zloop;
struct zcontour;
struct zface;
struct zfolddesign;

// Room of the work lists: hole groups of one outline, split points of one item.
constexpr int facemesh_hole_groups_max = 300;
constexpr int facemesh_item_splits_max = 20;

// For the left-most loop of every group of loops at one height, splits the
// outline item crossed by a ray from the loop's left-most vertex to the
// left, so the bridge into the hole lands on a vertex. Groups past the
// 300th get no split.
void facemesh_loops_split_outline(const zloop* loops, zitem* outline);
// Open loops of line type 80 go into the nearest hole within
// 2 × clamp(0.03 × caliper, 0.08, 0.36) + 0.02; the rest stay as type-1 loops
// at the list's end.
void facemesh_holes_prepare(const zfolddesign* design, zloop** holes);
// Splices the open chain (consumed) into the loop: the loop runs to the
// point nearest the chain's new start, along the chain, and back.
void chain_merge_into_loop(zitem** chain, zloop* hole);
// Splits the type-102 items of the holes at the flat vertices of the faces
// meshed before this one, more than 0.005 inside the item (at most 20
// points an item).
void facemesh_holes_split_at_faces(const zfolddesign* design, const zface* face, zloop* holes);
// -1 when no start point of the loop lies inside the outline tree, 0 when
// one lies outside, else the number of points on the outline (the first ten
// kept in out).
int loop_vertices_classify(const zitem* items, zitemtree* tree, zcoord_tag out[10]);
// True when the side loop is to be left out of the outline subtraction;
// a loop touching the outline in one point gets a 0.03 stretch along it.
bool loop_notch_at_outline(const zfolddesign* design, zitemtree* tree, zloop* loop);
// The outline less the regions of the side loops (those touching it in one
// point notched first, those with no vertex inside left out), united with
// the side contours (undone when the outline would lose more than 1 % of its
// area), and the holes (the list is emptied) joined into it: appended and
// rebuilt into loops, else nested and bridged, else subtracted one by one.
void facemesh_loops_into_outline(const zfolddesign* design, zloop** holes, zloop* sideloops,
                                 const zcontour* sidecontours, zitem** outline);
