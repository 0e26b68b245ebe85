// The clean outline of a face: tiny gaps closed, the notches and zig-zags
// that a board-thickness offset would show removed, short joints merged, the
// outer loop kept with the line types of its items restored, and every inner
// loop that touches it spliced in. Faces are meshed and split from it.
#pragma once

struct zitem;
struct zloop;

// Replaces *outline by its clean outer loop (or, when no outer loop can be
// built, by the cleaned input) and returns the inner loops that do not touch
// it (the caller's; null when none). x is the board offset: above 0.01 the
// notches and zig-zags of its size are removed.
zloop* face_outline_build(float x, zitem** outline);
// Where two short neighbours of one line type nearly continue each other
// (the far end of the shorter within a of the longer's carrier), the first
// becomes the straight segment over both and the second is dropped; items
// shorter than 0.005 are dropped at the end.
void outline_merge_short_joints(zitem** outline, float a, float b);
// Cuts off notches of cut lines shorter than 1.5 max(x, 0.2) that go out and
// come back along a cut line.
void outline_remove_notches(float x, zitem** outline);
// Five straight neighbours shorter than 0.3 x that stay on the segment from
// the first start to the fifth end become that segment.
void outline_straighten_zigzags(float x, zitem** outline);
// Restarts a closed chain at its longest item of line type 1, 102 or 261
// (the first of equal ones); a chain without such items is left as it is.
void chain_rotate_to_longest_cut(zitem** chain);
