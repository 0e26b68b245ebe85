// Fold all: the step that moves the folds of the folded designs to a target
// angle (all folds, laying flat, or one fold with its family) and brings the
// 3D model up to date. The fold model's link list names the designs and folds
// that move; mechanisms move theirs first, otherwise the fold-all plan gives
// the signed targets, the angles are applied and the meshes refreshed.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfold;
struct zfolddesign;
struct zfoldplan;
struct zlinknode;

// The whole step: the link list filled for the design (every fold with
// select_all, else the fold's family), mechanisms or the plan, the angles
// applied, the meshes refreshed; the link list is left empty on every path.
void foldall_to_angle(zdoc_tag* doc, zfolddesign* design, zfold* fold, int select_all, float degrees);
// The same step on the link list the caller built (and empties): mode 2
// forces it, other modes return at once when every linked fold stands at
// its target.
void foldstep_to_angle(zdoc_tag* doc, int mode, float degrees);
// Fills the link list for the design; the result of the last change (1
// added, 2 removed, 0 none). The folds' changed marks are clear afterwards.
int foldall_select(zdoc_tag* doc, zfolddesign* design, zfold* fold, int select_all);
// Adds the fold to the link list (1) or removes it when there (2); the fold
// is marked changed either way.
int linklist_toggle(zdoc_tag* doc, zfolddesign* design, zfold* fold);
// Toggles the fold's family: the folds resolving to its main fold, else the
// members of its fold group, else the fold alone. 0 when the fold is marked
// changed already.
int linklist_add_fold_family(zdoc_tag* doc, zfolddesign* design, zfold* fold);
// Hands the linked folds to the mechanisms of their designs (solve state
// reset first); the last non-zero status, 0 when no mechanism took a fold.
int foldall_mechanisms(zdoc_tag* doc, float degrees);
// Writes the angles of a fold-all step: linked folds outside the plan the
// common target (signed by their reversed flag), planned folds their planned
// angles; every fold whose angle really changed is marked, a planned one
// also storing its angle in its design's fold groups of kinds 6 to 8.
void foldall_apply_angles(zdoc_tag* doc, const zfoldplan* plan, float degrees);
// 1 when some linked fold still differs from the target.
int fold_targets_pending(zdoc_tag* doc, float degrees);
// Tube panels of the linked designs laid back before a step: for a design
// whose tube panels are found (four of them) and whose linked folds hold one
// panel's hinge, rolled panel faces are meshed again, every panel's hinge and
// glue fold is marked changed and its other folds are laid flat (pi).
void flat_faces_reset(zdoc_tag* doc);
// Releases the face meshes of the listed designs (not of designs made from a
// 3D object, nor of boards thinner than 0.1), to be built again on the next
// request, and frees every node of the list; the holder becomes null.
void linked_designs_release(zdoc_tag* doc, zlinknode** list);
// The same entry, for callers outside the fold step.
void linked_designs_release_entry(zdoc_tag* doc, zlinknode** list);
