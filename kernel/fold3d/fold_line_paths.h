// Side paths of a fold line: measures with which the fold line taken from
// its faces' outlines chooses between the two ways round an outline, the
// straighter path winning.
#pragma once

#include <cstdint>

struct zfolddesign;
struct zface;
struct zfold;
struct zitem;

// The sum of the angles (radians, 0 to pi each) between the path's chord,
// from its first start to its last end, and its first and last tangents;
// 0 for an empty path or one whose ends meet.
float path_end_angles(const zitem* path);
// The largest distance of the items' mid points and end points from the
// line through the path's chord; 0 for an empty path.
float path_max_deviation(const zitem* path);

// A fold none of whose line (the ends and mid points of its items) lies
// within 0.05 of the face's outline or holes gets no bend mesh
// (no_bend_mesh 1) and is returned; otherwise null and the fold unchanged.
zfold* fold_face_clear(zfold* fold, const zface* face);

// Moves each end of the fold onto a point lying on both face outlines:
// the end's nearest point of one outline, when that point's nearest point
// of the other outline is the same (within 0.005), tried from the first
// face, then from the second; a point other than the end and nearer than
// 0.5 replaces it.
void fold_ends_snap(zfold* fold);

// Cleans a copy of a face outline before side paths are cut from it: items
// shorter than 0.005 go, one piece after a break that ends back at the
// chain's start is dropped, bridge lines (rule type 99) shorter than 0.005
// go, and the stretch from a bridge line to the item that comes back to the
// bridge's start (a detour round a hole) is cut out.
void path_outline_clean(zitem** items);
// Cuts the chain at every break between items (an end more than 0.005 from
// the next start), frees the pieces that close on themselves and every open
// piece but the last, which is kept. Empty when no piece is open.
void path_drop_closing_piece(zitem** items);
// Splits an item of other where an item end of path lies within 0.02 of it
// and more than 0.005 from both its ends; 1 when anything was split.
uint8_t path_split_near(const zitem* path, zitem* other);
// Two straight items of path of one rule type whose joint lies within 0.07
// of other and off their common chord by less than 0.005 become one; every
// cut item (type 1) whose mid point lies within 0.07 of other takes the rule
// type of the item found there; then path_mark_fold_turns.
void path_trim_near(zitem* path, const zitem* other);
// Where two consecutive fold-type items meet at a turn (end tangents with a
// dot product below 0.9), one becomes a cut line (type 1): the shorter when
// one is more than four times longer than the other, else the one whose
// tangent at the joint is less aligned with the path's chord.
void path_mark_fold_turns(zitem* path);
// Gives the path's items the rule types of the outline items lying under
// their mid points (within 0.01 and 5e-6 of the outline's extent).
void path_types_from_outline(zitem** path, const zitem* outline);
// Consecutive straight items of one rule type whose joint lies within the
// tolerance of their common chord become one line.
void path_merge_collinear(zitem** path, float tolerance);
// Splits the items of the fold's line where an end of another fold of the
// design lies within 0.02 of them and more than 0.005 from the item's ends.
void fold_line_split_at_fold_ends(const zfolddesign* design, zfold* fold);
