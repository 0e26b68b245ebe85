// Fold sides and wall bands of a face mesh: the loops that close the side
// chains of merged folds against the outline with the crease band along
// their fold line, the bands along the edges of holes with corner pieces,
// side contours cut by the mesh contours over them, and contour items split
// at the seam vertices of other contours.
#pragma once

#include <cstdint>

struct zitem;
struct zloop;
struct zcontour;
struct zface;
struct zfolddesign;

// Side loops of the face's fold sides (side chains of 1 or longer): a closed
// chain is a loop itself; an open chain is closed through the pocket beside
// it outside the outline, and where its fold line leaves the side loop a
// band loop along the fold and plain contours (appended to *sidecontours)
// fill the room between.
zloop* facemesh_fold_sides(const zfolddesign* design, const zface* face, zitem** outline,
                           zcontour** sidecontours);
// Where a type-14 item meets a following cut (type 1), a notch: the joint
// moves 0.02 aside, a 0.06 piece of the cut joins it, the type-14 item
// becomes type 102. Runs both ways round the contour.
void contour_notch_cut_joints(zcontour* contour);
// Two passes dropping the last and then the first item when shorter than
// 0.02 while more than one item is left.
void chain_drop_short_ends(zitem** list);
// Deletes items shorter than 0.007, closes gaps below limit by moving the
// item's end onto its successor's start, turns nearly straight arcs into lines.
void chain_drop_tiny_close_gaps(zitem** list, float limit);
// Bands along the edges of every hole, one per piece of one line type
// (role 5 along a cut with edge crush, else 2; a cut without edge crush has
// none), with corner contours (role 0) where neighbouring pieces leave a
// gap; wall loops get copies of them, walls the end lines of crushed cut
// bands. The holes are joined, made clockwise and lose their trees.
zcontour* facemesh_wall_contours(const zfolddesign* design, const zface* face, zloop* holes, zloop** wallloops,
                                 zitem** walls);
// The closed loop cut into its runs of one line type, in order (copies); a
// loop of one type is one contour.
zcontour* loop_split_by_type(const zitem* loop);
// Where the band edges of neighbouring pieces cross, both are cut back to
// the crossing, so the bands of a hole's inner corner do not overlap.
void band_ends_adjust(zitem* edge, zitem* next_edge);
// A 0.01 notch into the line (an item list) opposite every start point of
// the chain's items after the first.
void line_notch_at_vertices(const zitem* chain, zitem** line);
// Cuts every side contour by the mesh contours whose extents overlap it.
void facemesh_side_offsets(const zfolddesign* design, zcontour* mesh, zcontour** sides);
// A small corner triangle r (three items, area below offset squared) is cut
// out of b; otherwise r loses what b covers of it (dropped from the list
// when almost nothing is left, else rejoined as one type-14 chain).
void contour_cut_by_contour(float offset, zcontour* b, zcontour** list, zcontour** r);
// Splits items of the second list at the start points of the first list's
// seam items (type 99) lying on them away from their ends.
void facemesh_contours_snap(const zcontour* first, zcontour* second);
