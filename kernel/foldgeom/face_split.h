// A face cut in two along a new fold line: one part stays the old face, the
// other becomes a new face of the design, and a new fold joins them. The cut
// is worked out in a local frame (the caller's 2D transform, optionally
// mirrored) on a copy of the face's outline; the results go back to flat
// design coordinates.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zfolddesign;
struct zface;
struct zfold;

// Cuts the face along the line A-B. `outline` is the face's closed outline in
// the frame (consumed): the part from B to A, closed by a line A-B of the rule
// type, becomes the new face (its rule-type 105 items made 1; it gets the old
// face's print items and frame); the part from A to B, closed by B-A, becomes
// the old face's outline and outside section. The new fold from A to B joins
// the new face to the old; it is linked after the design's last fold with
// append_at_end, else at the head of the fold chain, and goes to *fold.
// Returns the new face (null, nothing changed, for an empty outline).
zface* face_split_by_line(zdoc_tag* doc, zfolddesign* design, zface* face, const zcoord_tag* a,
                          const zcoord_tag* b, int16_t rule_type, const ztransform_tag* frame, zitem* outline,
                          bool append_at_end, zfold** fold);

// Cuts the face for a tube mechanism: the line A-B is moved sideways by
// -offset (to its left for a positive offset), lengthened by 8 calipers at
// both ends and trimmed to the outline crossings nearest its middle; where it
// meets the cross line at the board's fold offset + 0.75 calipers the fold line
// bends onto that cross line (rule types 101 and 102), else it is one line of
// type 101. The part ahead of the fold line becomes a new face, the other stays
// the old face; with mirror the work is done mirrored in y and the parts come
// back unmirrored. The new fold (type 101, faces and ends exchanged so that the
// old face comes first) is linked after the design's last fold and goes to
// *fold; a and b receive the fold's ends in the frame. Returns the new face
// (null, nothing changed, for an empty outline).
zface* face_split_for_mechanism(zdoc_tag* doc, zfolddesign* design, zface* face, zcoord_tag* a, zcoord_tag* b,
                                float offset, bool mirror, const ztransform_tag* frame, zitem* outline,
                                zfold** fold);

// The face's outside section emptied and refilled (below line 29900) with the
// outline (consumed), which the face's outline threads again; its second
// outline is dropped.
void face_outline_install(zdoc_tag* doc, zface* face, zitem* outline);
