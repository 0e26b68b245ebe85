// Corners between consecutive edge runs of a face: where the first band ends
// and the next begins, the extended bands trimmed to those corners, and the
// two joint lines of every corner cut by the crease profile.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;
struct zedgerun;

// The crossing of chains A and B nearest to the end of A and the start of
// B, taken only beyond the fraction fa of A and before the fraction fb of B.
bool chains_crossing_best(const zitem* a, const zitem* b, float fa, float fb, zcoord_tag* p);
// Builds the corner between run a and the following run b; x is the band
// width scale; outline items may be split and given the cut type.
void edgerun_join_next(float x, zedgerun* a, zedgerun* b, zitem** outline);
// Gives the outline stretch along the chain the cut type (1), joined; a
// stretch over the list's end is walked with wrap-around.
void outline_mark_cut_along(const zitem* chain, zitem** outline);
// Splits the outline item the point lies on, away from its ends.
void outline_split_at_point(const zcoord_tag& point, zitem* outline);
// Gives every run without joints straight joints cut by the profile.
int edgeruns_fill_missing_joints(zedgerun* runs, int n);
// Makes the two joints of a corner that run between the same two points
// share their inner vertices.
void edgerun_match_joint_vertices(zedgerun* runs, int n);
