// The inner polygon of a face: the flat middle the bands of its edge runs
// leave, built from the trimmed band edges and the cut stretches, repaired
// (gaps, spikes, back-tracks, runs of joint lines), given the corner notches,
// and the work outline kept consistent with the band contours.
#pragma once

struct zitem;
struct zcontour;
struct zedgerun;

// The inner polygon of n runs; joints that are pieces of the cut stretch
// replace the outline stretch they run along.
zitem* inner_outline_build(zedgerun* runs, int n, zitem** outline, zcontour* sidecontours, float x,
                           bool dense);
// Replaces the outline stretch between the chain's ends by a copy of the
// chain when the two lengths agree within 0.3.
void outline_replace_stretch(const zitem* chain, zitem** outline);
// Removes items on either side of gaps between consecutive items.
void chain_repair_gaps(zitem** chain);
// Collapses short spikes and removes back-tracks along straight items; true
// when it changed the chain.
bool chain_repair_spikes(zitem** chain);
// Joins runs of collinear joint lines followed by a cut line that ends on
// their line.
void chain_merge_joint_runs(zitem* chain);
// Notches the outline at joint lines of a fold-side contour between x and 2x long.
void contour_notch_short_joints(float x, zcontour* contour, zitem** outline);
// Inserts the notch contours into the polygon; a large part cut off by a
// notch is returned as a polygon of its own (the first only).
zitem* polygon_insert_notches(const zcontour* notches, zitem** polygon);
// Splits outline items at contour vertices lying on them.
void outline_split_at_contour_vertices(const zcontour* contours, zitem* outline);
// Splits notch items of the outline at straight joints of joint lines, then
// turns every notch item into a cut item.
void outline_split_at_straight_joints(const zcontour* contours, zitem** outline);
