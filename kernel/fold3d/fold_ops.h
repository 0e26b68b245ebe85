// Small operations of the fold model: appending to and finding in its chains
// of designs, faces, folds and glue areas, the fold line tests and filters,
// surface colours, and the release of a design's derived 3D data. A null
// chain is empty; positions in chains are 1-based, 0 meaning absent.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zseldata;
struct zsurfacecolour;
struct zfolddesign;
struct zface;
struct zfold;
struct zgluearea;
struct zcurvedface;
struct zcurvedfold;
struct zcoord_tag;
struct zfoldplan;
struct zloop;

// Base colour, ambient 0.3 of it, specular white scaled by the shininess
// percentage, emission and the reserved words 0.
void material_colour_set(uint32_t rgb, zsurfacecolour* colour);

zfold* fold_append(zfold* fold, zfold** chain);
zface* face_append(zface* face, zface** chain);
void glue_area_append(zgluearea* area, zgluearea** chain);
// Appends to the face's own glue areas (linked through face_next).
void face_glue_area_append(zgluearea* area, zface* face);
// Unlinks the fold from the chain and releases it (it must be in the chain).
void fold_remove(zfold* fold, zfold** chain);

// Frees every weld group's pair array and the group array; weld_mode 0.
void folddesign_special_free(zfolddesign* design);
// nfolds and nfaces from the chains.
void folddesign_counts_update(zfolddesign* design);
// The fold chain takes the work chain's order.
void folddesign_folds_from_worklist(zfolddesign* design);
// Releases the meshes of the design and of every design built from the same
// source: with the fold geometry started, everything fold_ops_hooks'
// family release lets go (face meshes and their variants, mesh buffers, side
// walls, hinge buffers, special records); before that, the face meshes of
// them all and the special records of the others. A mesh two faces share is
// released once; shared vertex arrays lose one use a face.
void folddesign_release_meshes_of_source(zdoc_tag* doc, zfolddesign* design);
// The fold geometry's calls this file makes (filled at start-up).
struct zfoldopshooks {
    void (*family_meshes_release)(zdoc_tag* doc, zfolddesign* design);
};
extern zfoldopshooks fold_ops_hooks;
// Drops the derived 3D data of a design before it is rebuilt: its weld
// groups, the face meshes of its family (folddesign_release_meshes_of_source),
// with them its faces' vertex arrays, and in every design built from it
// (itself too once it is its own source) its curved-face and curved-fold
// records and bend-mesh flag.
void folddesign_clear_derived(zdoc_tag* doc, zfolddesign* design);
// Releases the geometry records a design's faces and folds carry (face
// meshes, vertex arrays (a use each when shared), curved-face and
// curved-fold records, bend parameters, the outline with holes joined in)
// and the design's weld groups; the faces and
// folds stay. Nothing for a design that moves only by its base transform.
void folddesign_geometry_release(zdoc_tag* doc, zfolddesign* design);

// The n-th design (the first for n <= 1; null past the end).
zfolddesign* foldmodel_design_at(zdoc_tag* doc, int n);
int folddesign_index(zdoc_tag* doc, const zfolddesign* design);
zfolddesign* foldmodel_design_of_fold(zdoc_tag* doc, const zfold* fold);
// The n-th face (the first for n <= 1; null past the end).
zface* folddesign_face_at(const zfolddesign* design, int n);
int16_t folddesign_face_index(const zfolddesign* design, const zface* face);
int fold_worklist_index(const zfolddesign* design, const zfold* fold);
// The last fold slot holding the fold; -1 when none (or no record or slots).
int curvedface_fold_slot(const zcurvedface* curved, const zfold* fold);
// Marks both faces visited and for rebuilding (rebuild flag 1) and the
// fold's curved record changed; returns that record (null for a straight
// fold).
zcurvedfold* fold_mark_changed(zfold* fold);
// Swaps the faces, side items and ends and turns the direction round; the
// line items stay.
void fold_swap_sides(zfold* fold);

// Every step with a state above 0 whose fold is in no group of kind 4 or 5
// of the step's design gives the fold its target angle; the kind-3 groups
// holding the fold follow it.
void foldplan_apply_free_folds(zdoc_tag* doc, const zfoldplan* plan);

// Reduces the loop list to at most 101 loops (looplist_reduce); returns 101.
int looplist_reduce_101(zloop** list);

// Fold rule types, and 101, 103, 108, 109.
bool ruletype_is_fold_or_marked(int16_t type);
bool item_is_fold_or_marked(const zitem* item);
// Fold rule types and the tear lines 108, 109.
bool item_is_fold_or_tear(const zitem* item);
bool item_is_fold_line(const zitem* item);
// The filter of fold lines: mode 1 only creases, else creases, cuts and
// marked lines.
void fold_line_filter_init(int mode, zseldata* filter);
// Minimum corner 1e11, maximum corner -1e11 (min x, y, z, max x, y, z).
void box3_set_empty(float box[6]);
// Cuts the item at the point: it keeps the part before, a copy linked after
// it the part after; returns the copy.
zitem* item_split_at_point(zitem* item, const zcoord_tag* p);
// Cuts every line or arc of the list of length L into int(L / step) + 1 equal
// pieces (nothing for one piece), the pieces following it in order.
void items_subdivide(float step, zitem* list);
// The face's outline becomes the chain (taken over): the face's section
// emptied and refilled when it has one (the faces of other designs sharing
// that section take the new outline), else the old outline freed. A chain
// whose area is below 0.005 of its length is freed and a copy of the old
// outline without its code-0 items is used instead; a clockwise outline is
// turned round.
void face_outline_replace(zdoc_tag* doc, zface* face, zitem* outline);
// The copy lets go of its own holes (freed unless shared) and takes the
// face's loop list, marked shared so that nothing done to the copy frees it.
void face_holes_share(const zface* face, zface* copy);
// The faces of the other designs of the fold model (those built from the
// design's source; all others when design is null) that share the face's
// outline section take its outline and loop lists.
void face_props_propagate(zdoc_tag* doc, const zfolddesign* design, const zface* face);
