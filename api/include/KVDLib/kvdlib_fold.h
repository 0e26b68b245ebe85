// Records the fold facade fills for the host: triangle meshes of faces and
// board edges, the corrugated edge profile and the board's build-up. The
// host owns the arrays they point to and hands them back to the facade's
// free members.
#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_geom.h"

namespace KVDLib {

// Triangles with eight floats a vertex: position x, y, z, normal x, y, z,
// texture u, v; three vertex indexes a triangle.
struct zpolygondata2 {
    int32_t nvertices;
    int32_t ntriangles;
    float* vertices;
    int32_t* triangles;
};

// Triangles with a bare point a vertex.
struct zfacepolygondata {
    int32_t nvertices;
    int32_t ntriangles;
    zcoord3* vertices;
    int32_t* triangles;
};

constexpr int KVD_CORRUGATION_PARTS = 14;

// One part of the corrugated edge profile: a liner (kind 1) or the two
// parts of a medium (2 and 3), with its colour 0x00BBGGRR, thickness,
// extent (x min, x max, y min, y max) and points.
struct zcorrugationpart {
    int32_t colour;
    float thickness;
    int32_t kind;
    float extent[4];
    int32_t npoints;
    zcoord_tag* points;
};

struct zcorrugationedge {
    float extent[4];
    int32_t nmediums;
    int32_t nliners;
    int32_t nparts;
    zcorrugationpart parts[KVD_CORRUGATION_PARTS];
};

// A layer of the board's build-up: its first value (position) and caliper,
// or for a flute its first value and height.
struct zboardlayer2 {
    float first;
    float value;
};

struct zboardinfo2 {
    int16_t nliners;
    int16_t nmediums;
    int16_t extra_liner;     // 1 with the liner "BRD.LIN3B"
    int16_t options;         // low half of "BRD.WOPT"
    float profile_length;    // length over which the edge texture repeats
    zboardlayer2 liners[5];
    zboardlayer2 mediums[4];
    zboardlayer2 flutes[6];  // 0 the extra liner, k the flute of medium k - 1
};

}  // namespace KVDLib
