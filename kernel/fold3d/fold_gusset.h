// The gusset solver of the fold-all plan: three faces around a corner, a
// main fold and two side folds meeting it at the group's vertex. Each side
// fold bends half as far from flat as the main fold.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zfoldgroupentry;
struct zfold;
struct zfoldgroup;

// Kind 5: out[0] the main fold's angle, out[1] and out[2] the side folds'.
// A known side fold gives the main fold twice its bend; a known main fold
// gives both sides half of it. Away from flat (angles below 3 in size) bent
// side folds are measured at the corner: a known side gives the main angle
// from the two measured sides, a known main fold has each side corrected by
// its measured error (written to the side folds). Straight side folds, or
// far faces without curved strips, keep the half rule. Returns 1, or 0 when
// no slot or every slot is known (or a slot is missing).
int foldgroup_solve_gusset(zdoc_tag* doc, zfolddesign* design, zfoldgroupentry* entry, float* out);
// Sets the side fold's angle to e, bends it and returns the dihedral angle
// the board makes at the group's corner, in [-pi, pi], negative with e. The
// side fold needs a curved crease and its far face curved strips; without
// a crease e comes back.
float gusset_side_angle(zdoc_tag* doc, zfolddesign* design, zfold* s, float e, zfoldgroup* group);
