// Bending of a curved crease: each vertex of a crease path is a degree-four
// vertex (crease behind, ruling of one side, crease ahead, ruling of the other
// side) solved for its fold angles, walking out from a start segment held flat.
// The folded model calls curvedfold_bend_paths with a fold's bend angle.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/fold/curved_records.h"

// Arc cosine: 0 for x of 1 or more, pi for x of -1 or less.
float acos_clamped(float x);
// As acos_clamped, but never below 1e-5.
float acos_clamped_min(float x);

// Solves a degree-four vertex. Creases 0 to 3 run in counter-clockwise order;
// sector i lies between crease i and i + 1 with sine sines[i] and cosine
// cosines[i]; angles[i] is the dihedral angle at crease i (pi flat), angles[0]
// given. Writes angles[1..3] and returns 1; when the vertex cannot be solved
// returns 0 with angles[1] = angles[3] = pi and angles[2] = angles[0]. Of the
// branches the one with side creases nearest flat and the opposite crease
// nearest angles[0] is kept.
int vertex4_solve(const float sines[4], const float cosines[4], float angles[4]);

// Writes the flat unit direction from each vertex to the next (count - 1
// entries; the zero vector for points closer than 0.005) and copies the two
// flat rulings of every vertex into side1 and side2.
void curvedpath_prepare_flat(const zcurvedpath* path, zcoord_tag* segments, zcoord_tag* side1, zcoord_tag* side2);
// Copies the 3D rulings of every vertex of the path from the two work arrays.
void curvedpath_store_rulings(zcurvedpath* path, const zcoord3* side1, const zcoord3* side2);

// Writes the 3D position and both 3D rulings of every vertex of path 0 (and of
// path 1 when two paths are in use) for the bend angle theta (pi flat), in the
// fold's flat coordinates: the start segment and the rulings of the side held
// fixed there stay in z = 0. With one path the start is the middle vertex, with
// two the junction (path 0's last vertex, where path 1 starts). Flat data,
// counts and path 2 are left alone; a path 0 of fewer than two vertices is not
// bent. Work arrays are sized from the vertex count.
void curvedfold_bend_paths(zcurvedfold* fold, float theta);
