// The cut lines inside a face: lines that close into loops become holes
// added to the face outline, open lines stay the face's inner items, and
// lines that merely double the outline or each other are removed.
#pragma once

struct zitem;
struct zitemtree;
struct zcontour;
struct zfolddesign;
struct zface;

// Takes the face's open inner items off the face (and its inside section).
// A section that hangs in the document under the face's node keeps its node
// there, emptied, so the document never holds a freed node; the items leave
// with the caller.
zitem* face_inner_take(zface* face);
// Gives the items (consumed) to the face as its inner items: appended to
// its inside section when it has one, else in a new section of their own.
void face_inner_give(zface* face, zitem* items);
// Sorts the face's inner items into inner loops (added to its outline; the
// face's state becomes 2) and open inner lines (its inner items again, their
// arcs turned into lines and their tree rebuilt).
void face_inner_lines_rebuild(zfolddesign* design, zface* face);
// Deletes every inner item after the first whose mid point lies within
// 0.1 x caliper + 0.1 of the outline, running parallel to it.
void face_inner_items_drop_on_outline(const zfolddesign* design, const zitem* outline, zitem** inner);
// Moves the closed contours (ends within 0.005) out into the returned list.
zcontour* contours_take_closed(zcontour** list);
// Joins open contours end to end where exactly one other end lies within
// 0.025 (a junction of several is left alone); contours that close move to
// the closed list with their joints trimmed.
void contours_join_open(zcontour** open, zcontour** closed);
// Frees a chain shorter than m; else starts every item exactly at the end
// of the one before it (the first at the last's end).
void contour_trim_joints(float m, zcontour* contour);
// Unlinks and frees the contours whose chain is shorter than m.
void contours_drop_short(float m, zcontour** list);
// Unlinks and frees every sub-section of class 1000 after the first.
void section_keep_first_class1000(zitemtree* section);
// A face with 500 or more inner items has each run of connected items merged
// into chords where it runs nearly straight (collinear_merge); its inner item
// tree is rebuilt from them.
void face_inner_items_simplify(zface* face);
