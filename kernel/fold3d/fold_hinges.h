// Hinges of a folded design made again after its faces or folds changed:
// the face outlines along each fold given back their fold types, the fold's
// ends, direction and mid point taken from its line, the bend records of
// folds of one collinear set brought to one segment density, and the pose
// of the design set back so that the next mesh build places every face anew.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct zitem;

// Rebuilds the outlines of the fold's two faces along the fold: an outline
// item of rule type 1 lying on the fold's line or on one of its band lines
// (its ends and mid point within 0.01 of it) takes the rule type of the item
// of that line under its mid point; failing those, of a fold-type side of
// one of its band loops (the far face's edge across a bend band). With items (count of them), only those
// outline items are taken (the cut edges a caller has just made); without,
// every cut item along the fold.
void fold_hinge_build(zdoc_tag* doc, zfolddesign* design, zitem* const* items, int count, zfold* fold);
// The fold's ends and direction from its line; the mid point at half the
// line's length for a bent line (longer than 1.0001 x the chord + 0.02 and
// shorter than the chord + 1.5), else half way between the ends.
void fold_hinge_refresh(zfold* fold);
// Every fold's hinge built again (fold_hinge_build), returning at once when
// the fold model's stop flag is set, then each fold's hinge data refreshed
// and the design's fold and face counts taken again.
void folddesign_hinges_refresh(zdoc_tag* doc, zfolddesign* design);
// One relaxation step of the bend records: a fold of a collinear set (fold
// kind 2 or 4) whose bend entries are coarser than its main fold's first
// entry (segments per unit of length) takes that density, entry by entry,
// within 4 and 60 segments. In mode 2 the main fold's density is first
// taken over its band points between the fold's band indexes, when it has
// them. True when a count changed.
bool folddesign_bend_relax(zfolddesign* design, int mode);
// Sets the pose of the design back for the next mesh build to place its
// faces from the base face: the slot frames of curved faces set to the
// identity, then, unless the fold model's stop flag is set, the frame of
// every face but the base face (which keeps the design's placement).
void folddesign_pose_reset(zdoc_tag* doc, zfolddesign* design);
