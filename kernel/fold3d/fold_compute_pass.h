// The flat mesh of one face of a folded design with bend meshes on: holes,
// fold-side loops and inner cut lines cut in, the face divided into crease
// bands, walls and flat polygons, the strip records that tell the 3D vertex
// builder how the board bends, and the triangles.
#pragma once

struct zitem;
struct zdoc_tag;
struct zface;
struct zfolddesign;

// Builds the face's mesh record anew (taking one from the free list when the
// face has none; arrays of an earlier pass are freed first). outline is the
// work outline, the caller's, at first a copy of the face's outline: it is
// split, re-typed and re-ordered and ends as the face's final outline. The
// face's second-outline state and type-107 flag are set, the design's weld
// mode becomes 1. Returns the design.
zfolddesign* fold_compute_pass(zdoc_tag* doc, zfolddesign* design, zface* face, zitem** outline);
