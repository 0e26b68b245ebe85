// Rulings of curved-face strips: the straight lines a strip bends along, one
// per crease vertex of its first path, ending on the partner path's vertex
// or on a far line across the strip, and the flat ruling directions they
// write into the crease vertices. Also the equalising of the vertex counts of
// the two paths that bound a strip.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;
struct zitem;
struct zitemtree;
struct zcurvedstrip;
struct zcurvedpath;
struct zruling;

// Rulings of every curved face (faces of kind 0 and 3, then 1, then 2);
// without a failure the folds' ruling directions are repaired, main-fold data
// copied into the collinear folds' paths and the bend-mesh flag set.
void folddesign_rulings_build(zdoc_tag* doc, zfolddesign* design, bool outline);
// Rulings of the face's strips in the given pass (0 to 2).
void face_rulings_build(zdoc_tag* doc, zfolddesign* design, zface* face, int pass, bool outline);

// Which of a fold's paths run along the strip.
struct zpathpick {
    int count;              // vertices they give
    zcoord_tag range_start;
    zcoord_tag range_end;
    zcoord_tag full_start;
    zcoord_tag full_end;
    bool off_strip;         // one of two paths lies off the strip
    bool first_off;         // it is the first
    zcurvedpath* first;
    zcurvedpath* last;
};
// 1 or 2; nothing picked (0) without a curved-fold record.
int fold_paths_pick(zfold* fold, bool main, const zcurvedstrip* strip, zpathpick* out);
// A frame with s at the origin and the unit direction u as its x axis.
struct zstripframe {
    zcoord_tag origin;
    zcoord_tag u;
};
// Width of the strip across the range a-b; the far line is the chord moved
// across the strip by it, the frame takes s-e onto the x axis.
float strip_far_line(zfolddesign* design, const zcurvedstrip* strip, int pass, zfold* fold,
                     const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& s, const zcoord_tag& e,
                     zcoord_tag* dir, zstripframe* frame, zgeomline_tag* chord, zgeomline_tag* far);
// The part [c, d] of the far line (of length far.length) between the fold
// lines of the strip that cross it.
void far_line_clip_range(const zcurvedstrip* strip, const zgeomline_tag& far, float width,
                         const zstripframe& frame, float* c, float* d);
// A point inside the strip, at least 0.1 from its outline where possible.
void strip_interior_point(const zitem* items, zitemtree* tree, zcoord_tag* out);
// Drops a first or last ruling that is short and crosses or turns from its
// neighbour; true when the last one was dropped.
bool strip_rulings_trim_ends(zcurvedstrip* strip);
// Copies the main folds' vertex data into the paths of their collinear folds.
void folddesign_paths_copy_from_main(zfolddesign* design);
// Makes the vertex counts of paths that bound one strip agree (mode 1 or 2,
// mode 2 first setting the main paths); true when a count changed.
bool folddesign_path_counts_equalise(zfolddesign* design, int mode);
// The fold's main path from its main fold's first path; a and b the indexes
// of that path's vertices nearest the fold's ends.
void fold_main_path_init(zfolddesign* design, zfold* fold, int* a, int* b);
// Kind of the face whose first strip it is; 0 for any other strip, for
// none, or when both its folds exist with fold kind 0.
int strip_face_kind(const zfolddesign* design, const zcurvedstrip* strip);
// The curved-face work of a design rebuild before the folds are bent: the
// update pass, then the path counts equalised until nothing changes (none
// after a failure).
void folddesign_curved_refresh(zdoc_tag* doc, zfolddesign* design);
// Sets the path's vertex count, growing its array (new vertices zeroed).
void curvedpath_count_set(zcurvedpath* path, int count);
