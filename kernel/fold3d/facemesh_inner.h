// Inner cut lines and slits of a face mesh: the inner-line chains cut to the
// plain contours, the thin loops around them with the two contours that fill
// each loop (so the chains become mesh edges), the split points that give
// their bridges a vertex, the outer-boundary vertex left of every hole a slit
// joins in, and long bands along cut stretches cut across their middle.
#pragma once

struct zitem;
struct zloop;
struct zcontour;
struct zfolddesign;

// Half the width of the loop around an inner-line chain.
constexpr float inner_loop_half_width = 0.1f;

// Keeps of the inner-line chains only the parts inside a plain contour (kind
// 0) and outside every hole; a chain falling into parts becomes one chain a
// part, a chain left with nothing goes.
void inner_lines_cut_contours(const zfolddesign* design, const zcontour* contours, const zloop* holes,
                              zcontour** chains);
// The loops around the open inner-line chains (their items of type 14),
// pointed at the chain's ends and a half width to each side at its inner
// vertices (a single piece gets its middle as one), and for each loop the two
// contours (kind 0) that fill it, one on each side of the chain, appended to
// extra. Closed chains and chains shorter than the loop's width get none.
zloop* inner_lines_loops(const zfolddesign* design, int mode, zcontour** chains, zcontour** extra);
// For every inner loop, a ray of 30 runs left from its left-most point; the
// nearest hole item it crosses is split there and a zero-length line at the
// crossing is returned (one for every loop that meets a hole).
zitem* inner_loops_bridge_points(const zloop* inner_loops, zloop* holes);
// For every hole that a pair of slit items (type 99) joins into the item
// list, splits the outer item that a horizontal ray from the hole's left-most
// point to the left meets first, so the slit lands on a vertex.
void outline_hole_bridge_points(zitem* items);
// outline_hole_bridge_points on every plain contour holding slit items.
void contours_prepare_triangulation(zcontour* contours);
// Doubled-line contours (kind 5, five items or more) whose straight runs
// are drawn in halves: an item counts when its successor carries it straight
// on to twice its length (within 0.005; at any length when the contour holds
// a perforation item). With exactly two such items ending apart, the contour
// is cut in two from the end of the first to the end of the second (the
// second half a new contour of kind 5 right after it). The part between the
// two, without its last item, is offset inwards by the shorter of the two
// lengths; for the start of every further item of the offset, a line from the
// nearest point of the part through that start, as far again, goes to the
// wall list, else one line between the two ends.
void cut_bands_split_long(zcontour* contours, zitem** walls);
