// Loops of a face beside its outline (holes and fold-side loops): a band for
// a crease lying in a slot, loop vertices snapped onto band-contour
// vertices, repeated loops dropped, and loop items split at bend lines.
#pragma once

struct zitem;
struct zloop;
struct zcontour;
struct zfolddesign;

// Band contours for every loop holding exactly one fold line (a quad of role
// 2 and two end triangles of role 1); the band rectangles are appended to
// the loop list as new loops of kind 3.
zcontour* slot_crease_contours(const zfolddesign* design, zloop** loops);
// Moves loop vertices onto the nearest contour vertex closer than 0.01.
void loops_snap_to_contours(const zcontour* contours, zloop* loops);
// Removes loops that repeat another loop: equal boxes and the same
// vertices; the one with more fold-line length stays (the earlier on a tie).
void looplist_drop_duplicates(zloop** loops);
// Splits the items of every hole and fold-side loop where the bend lines
// cross them (0.02).
void loops_split_at_bend_lines(const zitem* bends, zloop* holes, zloop* sideloops);
