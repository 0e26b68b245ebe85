// Faces of a folded design placed in 3D across their hinges: the second face
// of each hinge is turned about the fold line by the fold's angle from its
// first face, which the fold order has placed before. Also the rigid move of
// a whole design and the driver that places every hinge in fold order.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct ztransform3d;

// Places the fold's second face from its first (through the main fold for a
// fold of kind 4), closing the seam between their meshes when seam is set
// and the design has bend meshes on. Returns 1 and marks the fold not a
// hinge when it has no second face, else 0.
int fold_place_face2(zdoc_tag* doc, zfolddesign* design, zfold* fold, bool seam);
// The second face of a fold between two flat faces turned about the fold's
// end1; nothing when the document has no fold model or a face is missing.
void fold_place_flat_face2(zdoc_tag* doc, zfolddesign* design, zfold* fold);
// Applies m after every placement of the design (only after its base
// transform when the design moves by it), each re-orthonormalised.
void folddesign_move_rigid(const ztransform3d* m, zfolddesign* design);
// Places the faces of the folds of the chain from first on that are not
// marked "not a hinge", walking from the base face outward: the folds at a
// placed face are taken in chain order, each turned (faces swapped) so that
// its first face is the placed one, and its second face placed from it
// (fold_place_face2). Hinges (state 0) carry faces first; a fold closing a
// loop (state 2) carries one only when no hinge reaches it. A fold whose two
// faces are placed already closes a loop and moves neither. Faces the walk
// cannot reach from the base face
// (or a design without one) are placed from the first face of their first
// fold left, which keeps its frame. Returns the last placing result.
int folds_place_outward(zdoc_tag* doc, zfolddesign* design, zfold* first, bool seam);
// folds_place_outward with the seam flag.
int folds_build_bend_meshes(zdoc_tag* doc, zfolddesign* design, zfold* first);
// folds_build_bend_meshes over the design's fold chain; once its corners are
// collected, every face's vertex arrays are built anew first and the corners
// welded afterwards, so the board comes out the same however often it runs.
int folddesign_build_bend_meshes(zdoc_tag* doc, zfolddesign* design);
// Builds the vertex arrays of the design's faces (meshing them first when
// the design has bend meshes on), places every hinge in fold order closing
// the seams, then collects the corner welds when the mesh pass asked for it
// and applies them; returns the weld result, else the last placing result.
int folddesign_build_meshes(zdoc_tag* doc, zfolddesign* design);
// The meshes of the fold model made anew (foldmodel_rebuild_meshes), then for
// every folded design of the document's fold model: faces marked visited,
// curved folds changed, corner groups freed, then folddesign_build_meshes,
// and the design's side-wall record, made from the old meshes, let go.
// Returns the last result (0 without designs).
int foldmodel_build_all_meshes(zdoc_tag* doc);
