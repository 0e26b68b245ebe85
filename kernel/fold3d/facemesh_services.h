// Fold-geometry services of the face-mesh contour build kept beside it:
// perforation spurs in dense outlines, perforation items split for side
// walls, cut stretches turned into runs of their own, band vertices matched
// across a band, and the inner polygon split in two or cleared of crossings.
#pragma once

#include <cstdint>

struct zitem;
struct zcontour;
struct zdoc_tag;
struct zface;
struct zfolddesign;
struct zedgerun;
struct zloop;
struct zpointtree;

// In a list with more than 29 items of types 103 or 105, puts a spur of two
// straight lines (out to the item's left by its length and back) in front of
// every eighth such item; true when it put one.
bool dense_outline_tidy(zitem* items);
// Items of type 105 are split at their middle, or opposite the middle of
// the reference's nearest item; with mode 1 their first and last 0.02 become
// cut items (type 1). Returns the last such end piece, or null.
zitem* wall_items_split(int mode, const zitem* reference, zitem* items);
// Cut stretches that carry a band of their own (perforations, stretches
// along a type-107 chain, long stretches of edge-crushed board) become runs
// inserted after their run, while fewer than the run limit exist; nothing
// when the face's outline has tear lines. True when it made runs.
bool edgeruns_split_cut_stretches(zdoc_tag* doc, const zfolddesign* design, const zface* face,
                                  const zcontour* chains107, zedgerun* runs, int* n);
// Splits the end items of cut-like runs where the joints of their corners
// end, so the band quads of both sides meet at shared vertices.
void edgeruns_split_cut_ends(const zfolddesign* design, zedgerun* runs, int n);
// For every item end of a, splits the item of b with the smallest offset
// from it (below the width) whose foot lies more than the margin inside it,
// and a second item within 0.005 of that offset; type-105 items stay whole.
void band_vertices_match(zitem* a, zitem* b, float width, float margin);
// When the polygon falls into exactly two loops, each of area at least
// 1.5 % of its length, the polygon becomes the first and the second is
// returned; otherwise null and nothing changes.
zitem* outline_split_two(zitem** inner);
// Cuts a self-crossing polygon into loops and keeps the one of largest area;
// true when it changed the polygon.
bool inner_repair_crossings(zitem** inner);
// The list (consumed) cut at its own crossings and rebuilt into loops
// (mode 7, 0.005), the loops' chains one after another as one chain.
zitem* chain_rebuild_loops(zitem* list);
// Splits a line or arc at half its length (at its start below 0.001).
void item_split_half(zitem* item);

// The shortest run of consecutive fold items longer than 0.4 along the band
// line of a fold of the face (its left band side, else its fold line); 1.5
// when no run is shorter.
float face_min_fold_stretch(const zfolddesign* design, const zface* face);
// More than 29 items of types 103 or 105.
bool outline_is_dense(const zitem* outline);
// Deletes every inner item whose middle lies on a hole (within 0.005); the
// hole item under it becomes a cut (type 1). True when one was deleted.
bool holes_absorb_inner_items(zloop* holes, zitem** inner);
// The items (consumed) replace the face's inner items. With an inner-line
// section, the section's items are replaced by them (numbered below 29900),
// the face lists the section's items, and the faces of the design's copies
// that share the section take them (through the build's hooks); otherwise the
// old list is freed.
void face_inner_items_set(zdoc_tag* doc, const zfolddesign* design, zface* face, zitem* items);
// For the first and last point of every contour, the nearest item of the
// chain is split at the foot when the foot lies more than 0.1 from its ends.
void outline_split_near_chain_ends(const zcontour* contours, zitem* chain);
// For the start point of every item of the list and every contour whose
// extent (grown by 0.005) holds it: the contour's nearest item is split
// there when the point lies on it, more than 0.005 from its ends.
void contours_split_at_points(const zitem* points, zcontour* contours);
// Deletes every wall item whose start, middle or end is no point of the tree.
void walls_drop_unmeshed(const zpointtree* tree, zitem** walls);
// At every change of rule type to or from 103 along the line of a fold of
// the face, an item of the face's outline shorter than 0.045 there is
// removed: its neighbours meet at the point and the one before it takes the
// fold item's rule type.
void face_outline_merge_103_slivers(const zfolddesign* design, zface* face);
