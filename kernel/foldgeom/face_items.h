// Where items lie against the faces, loops and folds of a folded design: the
// filters that drop items on an outline, inside a loop or along a chain, the
// look-ups of the fold or face an item belongs to, the conversions of rule
// types by position, and the fold line stretched to its faces' edges.
// "On" a chain means its nearest point coincides with the point (0.005);
// "inside" a loop means the point location answers 1 at 0.005.
#pragma once

#include <cstdint>

struct zitem;
struct zcoord_tag;
struct zfolddesign;
struct zface;

// Among the faces of the design other than the one to skip, the outline item
// mid point or end point farthest from the point: it goes to out and its face
// is returned (the first found on a tie; null, out untouched, when no other
// face has an outline item).
zface* face_farthest_point(const zfolddesign* design, const zface* skip, const zcoord_tag* point,
                           zcoord_tag* out);
