// Division of one face into the contours a face mesh triangulates: the
// outline is cut into edge runs (a fold stretch with the cut stretch after
// it), every run gets a band shaped by its crease profile, the bands meet at
// the corners, and what the bands leave is the flat inner polygon; creases
// lying in slots of the face get bands of their own.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zloop;
struct zcontour;
struct zdoc_tag;
struct zface;
struct zfolddesign;
struct zedgerun;

// The mesh contours of the face, the caller's to free. Their kind is the
// mesh role: 0 plain polygon, 1 band end piece, 2 crease band, 5 band along
// a cut stretch. outline is the work outline (items are split in it and
// notches inserted); sidecontours the contours of the face's fold sides;
// holes the face's hole loops; sideloops the fold-side loops (slot creases
// are appended, repeats removed); chains107 the chains of the face's
// type-107 lines (may be null); stretch the shortest fold stretch of the
// face's folds; dense tells that the outline holds many perforation items;
// walls receives the wall edges. A face that gives no usable run is one
// plain polygon of its outline, and so is a face of more than 600 runs.
zcontour* face_contours_build(zdoc_tag* doc, zfolddesign* design, zface* face, zitem** outline,
                              zcontour* sidecontours, zloop* holes, zloop** sideloops,
                              const zcontour* chains107, float stretch, bool dense, zitem** walls);
// The runs of the work outline (consumed) in the array: a run closes where
// a fold item follows cut items, where a perforated stretch (103) meets a
// crease (2), or at a corner near a fold end. The fold stretch still open
// at the end and the cut items after it (with the cut items before the
// first run) go to *fold_out and *cut_out. Returns the number of runs, or
// -1 (everything freed) when they would not fit the array.
int edgeruns_divide(const zfolddesign* design, const zface* face, zitem* work, bool has107, zedgerun* runs,
                    zitem** fold_out, zitem** cut_out);
// One contour of role 0 holding the items (not copied), extent set; with
// dense the perforation spurs are put in first.
zcontour* contour_from_items(bool dense, zitem* items);
// Whether an end of a fold of the face lies nearer to the point than the threshold.
bool fold_end_near_point(const zfolddesign* design, const zface* face, const zcoord_tag& point,
                         float threshold);
// Closes the gaps between consecutive items of a closed chain: the fold
// item (or, between two of a kind, the longer) keeps its end.
void contour_close_joints(zitem* items);
