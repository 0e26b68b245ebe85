// The fold kinematics' ordered chain as the fold geometry reads it: the
// fold model's first chain, a step of it from one entry towards another,
// where a face stands in it, and a walk across the faces of a design that
// takes its points from the chain's steps.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;
struct zfoldchain;

// The first kinematics chain of the document's fold model and the number of
// its entries; null and 0 when the document has no model or the model no
// chain.
zfoldchain* foldchain_first_count(zdoc_tag* doc, int32_t* count);
// Steps the chain from entry `from` towards entry `to` (both held within the
// chain), one entry at a time. Going forward it moves onto the next entry
// and exchanges the chain's point with that entry's; going back it
// exchanges with the entry it leaves, so a step back undoes a step forward.
// The chain ends standing at `to`. 1 when nothing moved, else 2.
int32_t foldchain_step(zfoldchain* chain, int32_t from, int32_t to);
// foldchain_step on the fold model's first chain; 1 without one.
int32_t fold_chain_step(zdoc_tag* doc, int32_t from, int32_t to);

// The place of the face in the chain, after the chain has stepped one entry
// on from where it stands: entries whose folds all stand at a half turn
// (|angle + pi| at most 1e-5) are passed over, and so is an entry whose
// point lies closer than 0.061 to the last entry counted. Returns the
// 1-based place among the counted entries (0 when the face is not among
// them) and whether it is the first or the last of them. The design and
// the word are the caller's context and not read.
int32_t face_sort_position(const zface* face, zfoldchain* chain, const zfolddesign* design, int32_t word,
                           bool* is_first, bool* is_last);

// A walk across the faces of a design: where it starts and ends, and the
// unit direction and length between the two.
struct zfoldwalk {
    zfolddesign* design;
    zface* face;
    zcoord_tag start;
    zcoord_tag end;
    zcoord_tag dir;
    float length;
};

// One face of a walk and the fold it is left by.
struct zfacefold {
    zface* face;
    zfold* fold;
};

// Walks from the walk's face: each round steps the document's kinematics
// chain one entry on and takes the chain's point as the next point; the
// direction runs from the previous point to it (towards the walk's end when
// the two lie within 0.005), and the fold of the face farthest ahead along
// it (else along the direction towards the end) is crossed to its other
// face. The walk stops at a face walked already, at a face without a fold
// ahead, or once capacity pairs are written. When no round moved the chain
// the result is 0 and the walk is unchanged; otherwise the walk takes the
// first point as its start and the last fold's mid point as its end, with
// the direction and length between them, and the number of pairs written
// to out is returned.
int32_t fold_walk_chain(zdoc_tag* doc, zfoldwalk* walk, zfacefold* out, int32_t capacity);
