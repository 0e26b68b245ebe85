// Completion of the fold groups after a fold-order walk: strips between two
// mirror-image curved folds, faces joined by several folds, copies of
// three-face groups for their partner folds, the settling of tube groups,
// and the angle coupling that lets every group fold as one mechanism.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct zfoldgroup;

constexpr int foldgroup_max_copies = 40;

// Kind-4 groups (put at the head of the chain) for narrow strips between two
// mirror-image curved folds.
void folddesign_strip_groups(zfolddesign* design);
// Kind-0 groups for faces joined by two or more folds, all taking one angle.
void folddesign_parallel_groups(zfolddesign* design);
// Copies of kind-5 groups with the odd fold replaced by its kind-0 partner
// (at most 40 a call).
void foldgroups_copy_triangles(zfolddesign* design);
// Rotates the fold slots of kind-1 groups (this and later groups of the
// chain) to a canonical start; group folds of state 1 become state 2.
void foldgroups_arrange(zfoldgroup* groups);
// Drops or turns tube groups with narrow panels, runs the trial fold and
// gives opposite panels of equal width matching angles.
void folddesign_settle_tubes(zdoc_tag* doc, zfolddesign* design);
// The trial fold of a tube group: the fold after the flat or loop-closing
// reference fold is made the fold model's only linked fold and folded to its
// own angle by a forced fold step, with the group standing alone on the
// design for the time of the step. Returns that fold; null when the group
// has no reference.
zfold* tubegroup_trial_fold(zdoc_tag* doc, zfolddesign* design, zfoldgroup* group);
// The fold step on the fold model's linked folds (mode, angle in degrees),
// filled at start-up by the fold geometry; null does no step.
extern void (*foldstep_hook)(zdoc_tag* doc, int mode, float degrees);
// Kind-3 pairs and kind-0 groups share their angles (up to 10 passes).
void foldgroups_sync_angles(zfolddesign* design);
// The reflection in the line through a and b.
void xform_mirror_line(const zcoord_tag* a, const zcoord_tag* b, ztransform_tag* out);
