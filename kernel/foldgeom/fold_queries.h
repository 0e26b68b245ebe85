// Small geometric questions the fold model asks of its records: the texture
// parameter of a point on a face outline, the runs of type-261 edges of a
// face, which fold joins two faces, the longest contour, spans of chains and
// the like. None keeps state; each answers from the records it is given.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;

struct zitem;
struct zcontour;
struct zfolddesign;
struct zface;
struct zfold;
struct zfacemesh;

// Texture parameter, in flute pitches, of the point p on a face outline whose
// edge runs from a to b. On a board whose word after the medium count is at
// most 1 the parameter is p projected on the grain axis ((0, 1) for grain 2,
// else (1, 0)) over the flute pitch, and sign is the cosine between the edge
// and that axis (its sign the edge's direction); the result is 1 when the
// edge runs square to the axis (|sign| below 0.1), else 0. Otherwise the
// parameter is the running length of the mesh outline up to the foot of p
// on its nearest run, over the pitch, sign 1 and the result 0. Without a
// pitch, or in the second case without outline points, parameter 0, sign 1
// and -1.
int32_t outline_param_at(const zfolddesign* design, const zfacemesh* mesh, const zcoord_tag* a,
                         const zcoord_tag* b, const zcoord_tag* p, float* sign, float* parameter);

// Appends to the result a contour (type 261, copied items) for every run of
// consecutive items of line type 261 of the chain. A run ends where the
// cosine of the turn to the next item is below the limit or, for a limit of
// 0.97 or more, where the next item is more than 2.5 times longer or
// shorter. A closed chain's run may go on over its end into its start.
void type261_runs_of_chain(float cos_limit, const zitem* chain, zcontour** result);
// The runs of the face's outline and of its hole loops, when the outline has
// a type-261 item; else an empty list.
zcontour* type261_runs(const zfolddesign* design, const zface* face, float cos_limit);

// ---- Faces and folds ----

// The last fold of the design that joins the face and is neither a nor b.
zfold* fold_between_faces_other(const zfolddesign* design, const zface* face, const zfold* a,
                                const zfold* b);
// True when a is b; false when either face is curved; else true when a fold
// joins the two with |angle| at least 3.1415827.
bool faces_joined_flat(const zfolddesign* design, const zface* a, const zface* b);
// A contour of one straight item of line type 2 from start to end of every
// fold joining the face.
zcontour* face_fold_segments(const zfolddesign* design, const zface* face);
// The fold whose line is nearest to the point, when nearer than 3.
zfold* fold_nearest_to_point(const zfolddesign* design, const zcoord_tag* point);
// The face other than skip whose outline is nearest to the point; null
// unless that distance is below the limit and no fold joins it to skip.
zface* face_nearest_to_point(const zface* skip, const zcoord_tag* point, float limit,
                             const zfolddesign* design);
// The last face whose outline is a strip: 2 x signed area / length below 1.005.
zface* face_small_outline(zface* const* faces, int32_t count);
// True when an item ends more than 0.01 from the next one's start, or two
// neighbours differ in line type.
bool chain_link_gaps(const zitem* chain);

// ---- Outlines and chains ----

// The contour of largest chain length (the first on a tie); null for none.
zcontour* contour_longest(const zcontour* list);
// Projects every item's start on the direction: the span between the
// extremes, whose points go to lowest and highest (0 for an empty chain).
float chain_extent_along(const zitem* chain, const zcoord_tag* dir, zcoord_tag* lowest, zcoord_tag* highest);
// The chain's crossings with the line through the point along the direction
// (reaching the chain's length to each side): the nearest and farthest by
// projection go out and their distance is returned; -2e10 (outputs
// untouched) for an empty chain or no crossing.
float chain_span_across(const zitem* chain, const zcoord_tag* point, const zcoord_tag* dir,
                        zcoord_tag* near_point, zcoord_tag* far_point);
// A tuck panel measured from its base: the face outline, the middle of the
// panel's base line and the unit direction into the panel; depth is filled.
struct ztuckpanel {
    const zitem* outline;
    zcoord_tag base;
    zcoord_tag inward;
    float depth;
};
// Depth of a tuck panel: with s half the span across the panel just inside its
// base, the walk steps by 1 from min(s, 4) to min(s, 30) measuring the span
// across the panel; the first step where it grows by more than 2.5 and by
// more than the previous growth plus 1 is the depth, else min(s, 30) at most
// 20. An outline the base line does not cross gives depth 0.
void face_panel_depth(ztuckpanel* panel);
// The contour nearest to the chain's middle point, when nearer than 12.71.
zcontour* chain_nearest_of_list(const zitem* chain, zcontour* list);
// Among the type-107 items of the face's hole loops, the end (start or end)
// nearest the point by |offset across| + |offset along| the item's start
// direction is written to out (untouched when there is none).
void tear_end_nearest(const zface* face, const zcoord_tag* point, zcoord_tag* out);

// Straight items of the line type joining the points of the fold's band
// (fold_band_indexes) from the point nearest its first end to the point
// nearest its second; null without a band or when the two are one point.
zitem* fold_band_segments(const zfolddesign* design, zfold* fold, int16_t type);
// The points along a chain where the weight carried by its items changes:
// every item's start and end are placed along the line from the chain's
// first point to its last (their projections on it), the lower of the two
// taking the item's weight (weights[k] for the k-th item, 1 without the
// array) and the higher giving it back. The ends are sorted unless sorted
// says they come in order already, ends within 0.005 merge (their weights
// added), and every place where the running weight changes is a corner
// point. Returns the straight items (of the first item's type) joining
// consecutive corner points; null with fewer than two.
zitem* chain_corner_points(const zitem* chain, bool sorted, const float* weights);

// For every gap above 0.01 between consecutive items of the fold's line:
// each of the fold's two faces whose outline passes through both ends of the
// gap is cut there, and of the two parts, each closed by the gap line, the
// one of smaller |area| becomes a loop of the fold's loops_left (first face)
// or loops_right (second face), the face recorded in face1_orig or
// face2_orig; a straight item of line type 0 across the gap is inserted into
// the line. The outlines are not changed.
void fold_faces_split(zfold* fold);

// ---- Tuck folds ----

// The folds of edge kind 2 of the face that tuck in: candidates are those
// folds, less (until 40 have been skipped) those whose start lies on one of
// the contours; a candidate stays when all eight probes (from 0.2 and 0.8 of
// its length, along and square to it, each as long as the larger side of
// the face's box) leave the outline beyond half their length, or, with a
// miss, when it is shorter than 0.2 of the face's longest plain fold and no
// other candidate is parallel to it and in line with it. Two kept folds
// facing each other across the face with more than 0.9 of the line between
// their middles inside it keep none. At most capacity kept folds are
// written to out and their number to count; the number skipped is returned.
int32_t face_tuck_folds(const zfolddesign* design, const zface* face, const zcontour* contours, zfold** out,
                        int32_t capacity, int32_t* count);

// The fold chains along a face outline: the items of each line type of the
// list (in order of first appearance) followed into contours (0.01 for fold
// and crease types, 0.22 otherwise), ordered by the place along the list of
// the point nearest each contour's middle. Neighbours of one line type (the
// last with the first) are merged where the turn at the joint is not
// clockwise, or, for type 1, where the directions agree (dot above 0.9);
// a joint that turns the wrong way for its types (both type 1: never; both
// of other types: cross product below -0.1; mixed: below 0 or dot above 0.4)
// is bridged by a line from 0.03 before the first's end to 0.03 after the
// second's start, split at its middle, each half ending its contour. Empty
// when contours exist but none is a real fold: one of a fold type whose
// nearest fold is not an inner fold, or of type 1 on a design with its
// tearaway_flag set.
zcontour* face_fold_chains(const zfolddesign* design, const zitem* list);

// Band lines refined near the ends of other folds: with L the board's fold
// offset (the caliper taken as at least 0.2), every end of a fold's band line
// (line_left; a fold without one takes part through a copy of its line that
// is not kept) that has the end of another fold within L not behind it gets
// the reach L / u (u 1 for ends pointing against each other, else the sine
// between them, at least 0.5) and the smaller of the two mean item lengths as
// its spacing; int(reach / (2.5 spacing) + 0.8) points are put evenly over the
// reach, none nearer than 0.7 spacing (0.2 on a curved fold) to a vertex.
// The items are split in place, so every vertex, those where the line turns
// among them, stays a point. Designs of fewer than two folds are left alone.
void foldlines_resample(zfolddesign* design);

// ---- Designs ----

// True when a picture item in a face section (lines 5 to 30000) of a source
// design of the current fold model (else the current document's) uses these pixel rows, so the picture or
// image that owns them must keep them. Fills the image records' texture
// test (image_texture_rows_test).
bool folddesign_uses_image(const unsigned char* rows);
// What the fold model's configurations ask of a save: 2 when one of them is
// marked changed, 1 when one holds a pose, else 0 (and 0 without a model).
int32_t folddesign_model_state(zdoc_tag* doc);
// What the workspace writer must save of the fold model: 2 when a face is
// curved, a fold has a second or third angle above 1e-4, a design has glue
// areas, a first liner thicker than 0.005, the fold builder's wall mark or
// tear-away pieces; else folddesign_model_state.
int32_t folddesign_save_state(zdoc_tag* doc);
// Over the linked designs of more than one member: 2 when a member carries
// a side-wall shift (its two further values) above 0.005 or a frame
// correction (the four further values of a second-kind member) above 1e-4;
// else 1 when a member was looked at; else 0.
int32_t foldmodel_offsets_state(zdoc_tag* doc);

// The section class of a packed colour (0x00BBGGRR) in the document's colour
// table: the number of the table's entry for its CMYK mix (an equal or near
// one, or a new one appended) plus 1000. A full table gives 1000 and leaves
// "UILSPA" set.
int32_t print_colour_index(zdoc_tag* doc, uint32_t colour);

// The crossing of the chain with the line from b on away from a (as long as
// the diagonal of the chain's box) that lies farthest along it goes to the
// result: 1, or 0 (result untouched) when the line crosses nothing.
int32_t chain_widest_crossing(const zitem* chain, const zcoord_tag* a, const zcoord_tag* b, zcoord_tag* result);

// True when face_nearest_to_point finds a face in a source design of the
// fold model with the design's tear-away set number and pieces above 0.
bool face_near_in_family(zdoc_tag* doc, const zfolddesign* design, const zface* face, const zcoord_tag* point,
                         float limit);
// True when the middle of some item of the chain lies (0.005) within the box
// of a face other than skip and on its outline, and that outline has an
// item of line type 107.
bool face_on_cut_lines(const zfolddesign* design, const zface* skip, const zitem* chain);
// Copies of the cut lines (type 1) of the chain whose mid point has no line
// item of the three lists within 0.005.
zitem* chain_items_untouched(zdoc_tag* doc, const zitem* chain, const zitem* a, const zitem* b, const zitem* c);
// True when a line item of the document other than the given one lies within
// 4 of the point (the scan runs over a box that wide around the point, at
// tolerance 0.005). False without a document.
bool probe_point_hits(zdoc_tag* doc, const zitem* item, const zcoord_tag* point);
// The stretch of the fold's line shared by two region outlines: copies of
// both are split at their crossings, the fold-like and crease items of a
// whose middle lies on b (0.005) are followed into chains, and chains whose
// middle lies farther than 0.1 from the fold's line are dropped; the kept
// chains are returned as one item list. When none is kept and the fold's
// middle lies on or inside both outlines, a copy of the fold's line is the
// result. The outlines are not changed.
zitem* fold_line_shared(const zfold* fold, const zitem* a, const zitem* b);
