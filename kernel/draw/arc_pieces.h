// Circular arcs under transforms that are not similarities (stretches,
// shears, unequal scales): the image of an arc is an ellipse piece, which an
// item cannot hold, so it is replaced by a run of circular arcs through
// points of the image. Text strokes and the readers of foreign drawings use it.
#pragma once

struct zitem;
struct ztransform_tag;

// Cuts the arc at the head of the list into n pieces of equal sweep in its
// own circle and makes each piece the arc through the mapped start, middle
// and end of that piece (the last piece ends at the arc's own mapped end).
// The first piece stays in the head item; the others are copies linked in
// behind it. Nothing happens for n below 1 or when the head is no arc.
void arc_split_transform(const ztransform_tag* xform, int n, zitem** head);

// Maps the arc at the head of the list by the transform whose image ellipse
// has the axis factors fx and fy, in as many pieces as the tolerance asks
// for. With bridges the pieces share the arc's bridges out: the count is
// raised to an odd multiple of the bridge count and the middle piece of each
// run gets one bridge of the pattern's width (at most 0.8 of its length).
// When no piece is needed the arc is freed and unlinked from the list.
void arc_transform_pieces(const ztransform_tag* xform, float fx, float fy, float tolerance, bool bridges,
                          zitem** head);
