// Two-arm glue mechanisms: each arm solved as a planar linkage into eight 3D
// points, the second arm turned to face the first, every mechanism fold laid
// between two of the sixteen points in one common frame, and the folds'
// bend angles read back as signed dihedral angles. Also the setting of a
// mechanism fold's angle, which erects or releases the mechanism.
#pragma once

#include <cstdint>

#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zfold;
struct zfolddesign;
struct zlinknode;
struct zmechanism;

// Solves the arm (0 or 1) from the angles of its slots 0 and 5 into eight
// points. Lengths of at most 0.005 leave the arm flat; every point is finite.
void linkage_solve(zmechanism* mechanism, int arm, zcoord3 points[8]);
// Both arms, the sixteen points and the placement (face_frame_from_hinges).
void mechanism_solve(zdoc_tag* doc, zfolddesign* design, zmechanism* mechanism);
// Places the solved mechanism in 3D: its frame, the folds between their
// points, the faces it carries and, with a driving fold, the folds' angles.
// Marks it solved; returns 1.
int face_frame_from_hinges(zdoc_tag* doc, zfolddesign* design, zmechanism* mechanism);
// The signed angle in (-pi, pi] about the axis a to b from the half-plane
// through c to the half-plane through d.
float dihedral_angle(const zcoord3* a, const zcoord3* b, const zcoord3* c, const zcoord3* d);
// Sets the angle x on the folds of the list that lie in the mechanism
// (the first node names the design); returns the smallest status: 1 moved,
// 2 no effect, 3 unchanged, 0 when no fold of the list lies in it.
uint8_t mechanism_fold_set(zdoc_tag* doc, zlinknode* list, zmechanism* mechanism, float x);
// Decides whether the mechanism stands erected (active) and closed, attaching
// its glue areas on a design in its folded state, or undoing their joints
// (glue folds and groups removed, sources rebuilt, strings placed again) when
// it no longer closes. Entries of the model's link list naming a glue fold
// freed on the way are cleared, so a fold-all step walking the list goes on.
void mechanism_state_update(zdoc_tag* doc, zfolddesign* design, zmechanism* mechanism, bool keep_closed);
// The strip positions and edge directions of one fold copied into another.
void fold_strip_normals_copy(const zfold* source, zfold* target);
// Every fold of the mechanism flat (pi); the hinge partner slots 17 and 18
// right angles, or with flag set the angles of slots 1 and 2; the second
// arm's slots 14 and 15 flat.
void mechanism_angles_init(zmechanism* mechanism, int flag);
