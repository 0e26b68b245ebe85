// The base face of the pieces of a tear-away set: when one design of the set
// gets a new base face, every other piece takes the face that corresponds to
// it and is set back flat to be placed again from there.
#pragma once

struct zdoc_tag;
struct zface;
struct zfolddesign;

// For every piece (piece_index above 0) of the changed design's tear-away set
// in the chain from `first`, other than the changed design: a null base
// face clears its base face; a piece without a base face takes the widest of
// its faces whose inner point lies inside the new base face, else the one
// nearest to it, else the face farthest across the piece from it (every face
// of such a piece is set back to the flat frame); the piece's base face is
// then set (fold order decided anew) and its folds follow the directions of
// the changed design's folds.
void tearaway_base_face_propagate(zdoc_tag* ws, zfolddesign* changed, zface* base, zfolddesign* first);

// For every fold of the design with a second angle (above 0.01 in size)
// whose matching fold of the other design (by mid point) runs the other way,
// the second angle changes sign.
void folds_follow_direction(zfolddesign* design, const zfolddesign* other);
