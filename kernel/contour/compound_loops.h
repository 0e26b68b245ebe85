// Shapes of imported drawings: a compound path (several subpaths painted as
// one shape) rebuilt as its closed loops, and the content of a clip group
// clipped by the closed loops of its clipping path. Both work on item streams
// (a section item opens a section, a null item closes it).
#pragma once

#include <cstdint>

struct zitem;

// The stream of a compound path (one or two section items, the segments of
// every subpath, the closing null items) rebuilt in place as its closed
// loops: with more than one loop each loop goes into a copy of the innermost
// header named "P" and a running number, and the outer header loses its
// class, stroke code and width; one loop keeps the headers as they are.
void compound_to_loop_sections(zitem** stream);

// Clips the content stream by the closed loops of the clip path's lines and
// beziers (the clip path is left as it is) and replaces it by the result:
// every top-level section of class above 1000 becomes a section "F<n>" (stroke
// code 10) holding the outline of its filled area within the loops, every
// other one a section "L<n>" (stroke code 0) holding its lines within the
// loops; n is the next value of *counter, the class is kept. Items other than
// lines and beziers (texts, pictures) go into the result unclipped.
void items_clip_by_path(const zitem* clip_path, int16_t* counter, zitem** content);
