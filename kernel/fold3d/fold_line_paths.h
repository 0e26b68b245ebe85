// Side paths of a fold line: measures with which the fold line taken from
// its faces' outlines chooses between the two ways round an outline, the
// straighter path winning.
#pragma once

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
