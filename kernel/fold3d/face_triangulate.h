// Face triangulation: a plane polygon given as an array of points (holes
// joined to the outer boundary by horizontal slits walked there and back)
// cut into triangles by bridging each hole and splitting along inner
// diagonals. Face meshes and the plain face polygons of the host use it.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;

// Mode 2: the polygon has no holes and no slits are looked for.
constexpr int32_t triangulate_no_slits = 2;

// Triangles of the polygon as three point indexes each (malloc'ed, the
// caller frees it; room for count + 6 triangles), their number in *ntri.
// Fewer than three points give none (null). The points stay the caller's.
int32_t* face_triangulate(const zcoord_tag* points, int32_t count, int32_t mode, int32_t* ntri);

// The two item-list tests of the mesh builders: the summed lengths of the
// items of one type code, and whether any item has it.
float itemlist_sum_by_type(const zitem* items, int16_t type);
bool itemlist_has_type(const zitem* items, int16_t type);
