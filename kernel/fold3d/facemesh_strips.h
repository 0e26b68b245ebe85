// Strip records, thick edges and triangles of a face mesh: the band strips
// of every crease band (its two end lines with their six station vertices),
// strips of inner cut lines and of wall edges, the edges drawn along the
// board thickness, and the triangles of every mesh contour.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zcontour;
struct zfold;
struct zfolddesign;
struct zpointtree;
struct zstrip;
struct zthickedge;

// One fold of a face with its line turned to run with the outline, in
// order along the outline.
struct zedgerecord {
    zfold* fold;
    zitem* line;        // owned copy
    float position;     // distance of the fold's middle along the outline
    uint8_t moved;      // the middle lies farther than 0.015 from the saved outline
};

// Fold-like rule types: the fold types and 101, 103, 108, 109.
bool ruletype_is_fold_like(int16_t type);

// The twelve stations of a band contour whose fold-like item is f: p[k]
// and q[k] for k = 0..5 (p[0] the end of f, q[0] its start). False when the
// contour has fewer than eleven items.
bool band_stations(const zcontour* band, const zitem* f, zcoord_tag p[6], zcoord_tag q[6]);

// Band strips (at most capacity) of the crease bands of the contours, which
// are marked role 2; every vertex a strip claims gets its number in
// pervertex (tree->count values, the rest -1). An end line shared with a
// band recorded before is not recorded twice. Returns the strip count.
int32_t facemesh_band_records(zcontour* contours, const zpointtree* tree, const zedgerecord* records,
                              int32_t nrecords, int32_t capacity, zstrip* strips, int32_t* pervertex);
// Marks the strip whose first vertex is nearest to p, when nearer than 0.5.
void strips_mark_near_point(zstrip* strips, int32_t n, const zcoord_tag* points, const zcoord_tag& p);

// One strip per chain, numbered from first: its start and the ends of its
// first five items (a shorter chain repeats its last end).
void facemesh_line_records(const zcontour* chains, const zpointtree* tree, int32_t first, zstrip* strips,
                           int32_t* pervertex);
// One strip per wall item, the first at strips[k0] numbered first + k0.
void facemesh_wall_records(const zitem* walls, const zitem* outline, const zpointtree* tree, int32_t first,
                           int32_t k0, zstrip* strips, int32_t* pervertex);

// The edges along the board thickness (malloc'ed, null when none).
zthickedge* facemesh_thick_edges(bool thick, const zcontour* contours, const zpointtree* tree, int32_t* count);

// Drops items shorter than 0.009 from a list of two or more; the item
// after a dropped one (the first after the last) starts where it started.
void itemlist_drop_short_joined(zitem** list);

// Appends the triangles of every contour to *triangles (realloc'ed as it
// fills; *capacity triangles of room) and returns how many were written.
// Band contours give their profile quads in two triangles each; other
// contours are triangulated through their start points.
int32_t facemesh_triangulate(const zfolddesign* design, const zcontour* contours, const zpointtree* tree,
                             int32_t** triangles, int32_t* capacity);
