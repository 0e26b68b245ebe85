// The gusset solver of the fold-all plan: three faces around a corner, a
// main fold and two side folds meeting it at the group's vertex. Each side
// fold bends half as far from flat as the main fold.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zfoldgroupentry;

// Kind 5: out[0] the main fold's angle, out[1] and out[2] the side folds'.
// A known side fold gives the main fold twice its bend; a known main fold
// gives both sides half of it. Returns 1, or 0 when no slot or every slot is
// known (or a slot is missing).
int foldgroup_solve_gusset(zdoc_tag* doc, zfolddesign* design, zfoldgroupentry* entry, float* out);
