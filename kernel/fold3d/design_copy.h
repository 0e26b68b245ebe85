// Copies of a folded design kept in step with their source: after the source
// is rebuilt, each copy takes its new faces, folds, crease paths, curved
// faces, fold groups and glue areas while keeping its own placement, fold
// angles and bend parameters. Faces, folds and strips of the two designs are
// paired by geometry (outline centres, mid points, places in a chain).
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;
struct zcurvedstrip;

// Refreshes the copy from its source; returns folddesign_build_meshes of the
// copy. A copy whose fold count differs (or that had none) gets new folds
// in the source's work-chain order, each keeping the angles of the old fold
// between the same faces; its old folds are freed. When the source's folds
// moved in the flat, the copy's old folds move with them and the copy moves
// back rigidly, so that its faces stay where they were.
int folddesign_copy_refresh(zdoc_tag* doc, zfolddesign* source, zfolddesign* copy);

// The copy's folds from the source's work chain. Restructured: new folds in
// that order (the old chain is left to the caller); else each source fold
// overwrites its match among the copy's folds, which keeps its links and
// angles. A fold made anew takes the angles (and a missing name) of the old
// fold between the same faces; with keep mode 0 also, when there is none,
// of the old fold nearest by mid point, and is then turned end for end when
// its first face lies on its right.
void folddesign_folds_copy(zfolddesign* source, zfolddesign* copy, bool restructured, int keep_mode,
                           zface* old_faces, zfold* old_folds);

// The parts of a refresh, in the order it runs them. A fresh face chain for
// the copy from the source's faces (outline items, polygon and vertex arrays
// shared, loop lists and bend parameters copied).
void folddesign_faces_copy(const zfolddesign* source, zfolddesign* copy);
// The copy's linked folds matched by mid point, or made from the source's
// (face 1 matched among old_faces), each given the source fold's contents.
void folddesign_linked_folds_copy(zfolddesign* source, zfolddesign* copy, zface* old_faces);
// Fold contents, curved faces and path strips taken over fold by fold and
// face by face in chain order, then the fold groups.
void folddesign_copy_links_remap(zfolddesign* source, zfolddesign* copy);
// The paths of the copy's linked folds pointed at the copy's strips.
void folddesign_linked_paths_remap(zfolddesign* source, zfolddesign* copy);
// The source's glue areas copied into a copy that has none.
void folddesign_glue_areas_copy(const zfolddesign* source, zfolddesign* copy);
// The source's fold groups (its own and unowned ones) copied with the copy's
// faces and counterpart folds; a group whose face the copy lacks is dropped.
void folddesign_groups_copy(const zfolddesign* source, zfolddesign* copy);
// Fold t of the copy takes fold f's crease paths (when it has them), fresh
// copies of its line, second item list, merged line and side lists, and the
// copy's faces at the places of f's side faces.
void fold_copy_contents(const zfolddesign* source, zfolddesign* copy, const zfold* f, zfold* t);
// A copy of f's crease-path record for t, faces mapped, each path with its
// own vertex arrays.
void fold_paths_copy(const zfolddesign* source, zfolddesign* copy, const zfold* f, zfold* t);
// The strips of t's paths become the copy's strips at the places of f's.
void fold_paths_strips_remap(const zfolddesign* source, zfolddesign* copy, const zfold* f, zfold* t);
// A copy of sf's curved-face record for cf: folds and fold slots mapped to
// their counterparts, strip items copied, rulings left for the rebuild.
void face_curved_copy(const zfolddesign* source, zfolddesign* copy, const zface* sf, zface* cf);

// The face of the chain whose outline box centre (then lower-left corner,
// then interior point) is nearest to the face's; null for a null face.
zface* face_match_in(const zface* face, zface* chain);
// The copy's strip at the strip's place (face position, strip index).
zcurvedstrip* strip_match_in(const zfolddesign* source, zfolddesign* copy, const zcurvedstrip* strip);
// Best fold of the design's fold chain (same hinge state, nearest mid point,
// then nearest length) and/or of its linked-fold chain (nearest mid point).
zfold* fold_match_in(const zfolddesign* design, bool use_folds, bool use_linked, const zfold* fold);
// The copy's fold that corresponds to a fold of the source; null for null.
zfold* fold_counterpart(const zfolddesign* source, const zfolddesign* copy, const zfold* fold);
// The fold of the design's fold chain whose mid point is nearest.
zfold* fold_nearest_by_mid(const zfolddesign* design, const zfold* fold);
// The fold of the chain whose mid point is nearest; the fold itself when
// the chain is empty.
zfold* fold_nearest_in_chain(zfold* fold, zfold* chain);
// Smallest x and y over the end points of the chain's folds (1e10 each for
// an empty chain).
void folds_min_corner(const zfold* chain, zcoord_tag* out);
// Moves every fold's ends, mid point, line and second item list.
void folds_translate(const zcoord_tag* offset, zfold* chain);
// Composes m (applied first) into every curve-record entry of the design.
void foldmodel_links_transform(zdoc_tag* doc, const ztransform3d* m, const zfolddesign* design);
// Copies the five-float bend block, allocating the target when missing; a
// null source frees and clears the target.
void bend_params_copy(const float* source, float** target);
// Both null, or positions within 0.005 and angles within 1e-5.
bool bend_params_equal(const float* a, const float* b);
