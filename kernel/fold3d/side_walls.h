// The side walls of a face's board edge: where the face's outline is cut,
// a band of quads joins the front layer of its vertex arrays to the back
// layer, so that a thick face drawn from both layers and its walls is a
// closed solid.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zface;

// The walls of one face, in the face's own space. Edge point k has the
// vertices 2k (front) and 2k + 1 (back).
struct zsidewalls {
    int32_t npoints;                  // edge points (outline vertices)
    int32_t nquads;                   // one a cut edge of the outline
    std::vector<zcoord3> positions;   // 2 npoints
    std::vector<zcoord3> normals;     // outward, shared by the walls meeting at a point
    std::vector<zcoord_tag> tex;      // u running length / profile length, v 0 front, 1 back
    std::vector<int32_t> triangles;   // two a quad, facing outwards
};

// Builds the walls of the face from its mesh's outline vertices (the first
// noutline flat vertices, in outline order) and its vertex arrays; edges
// along fold lines get none. Returns the quad count, 0 when the face's
// arrays have no back layer.
int32_t face_side_walls(const zface* face, float profile_length, zsidewalls* out);
