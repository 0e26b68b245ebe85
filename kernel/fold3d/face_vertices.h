// The 3D vertex arrays of a face: every flat vertex of the face's mesh mapped
// onto the face in its own frame and, with the board thickness shown, doubled
// into a front and a back layer; crease bands, bend strips and cut walls follow
// the bent crease cross-sections. Also the glue strips drawn on a face.
#pragma once

#include <cstdint>

#include "kernel/fold3d/crease_profile.h"

struct zdoc_tag;
struct zface;
struct zfacemesh;
struct zfolddesign;
struct zgluearea;

// The vertex arrays of a face, owned by the face. With V flat vertices,
// entries 0 to V - 1 are the front layer; with thickness V to 2V - 1 are the
// back layer, entry V + i belonging to flat vertex i.
struct zfacevertices {
    float* positions;           // three floats a vertex, face space (owned)
    float* normals;             // three floats a vertex (owned)
    zfacemesh* mesh;            // the flat mesh the arrays were built from
    zcreasesection* profiles;   // one bent cross-section per mesh fold, room for nfolds + 2 (owned)
    float* angles;              // one bend angle per mesh fold, room for nfolds + 2 (owned)
    int16_t nprofiles;
    int16_t nangles;
    float* bend_params;         // copy of the face's five bend parameters (owned)
    float thickness;            // half caliper the arrays were built for; 0 one layer
    int32_t uses;
    float centre[3];            // bounding sphere of the written positions
    float radius;
    int32_t capacity;           // vertices the position and normal arrays hold
    zfacevertices* next;
};

// A zeroed record.
zfacevertices* facevertices_new();
// Frees the arrays and the record; the holder is cleared.
void facevertices_free(zfacevertices** record);

// Whether the thickness is shown for the design: the document's fold model
// shows it and the caliper exceeds 0.1.
bool folddesign_thickness_shown(const zdoc_tag* doc, const zfolddesign* design);

// Fills positions, normals and the bounding sphere of the face's vertex
// arrays from its flat mesh (record may be the face's own or another), then
// the glue strips on the face. Arrays made for another thickness setting or
// for fewer vertices are made anew. Nothing without a mesh.
void face_vertices_build(zdoc_tag* doc, zfolddesign* design, zface* face, zfacevertices* record);

// The two layers of a strip vertex: false when the vertex takes the plain
// offset along the normal; otherwise the flat point, the offset along the
// normal and the tilt towards the strip's direction of each layer, and the
// vertex's place among the strip's six vertex words (-1 for bend strips).
bool bend_vertex_offsets(zdoc_tag* doc, zfolddesign* design, zface* face, zfacevertices* record,
                         zcoord_tag q, int32_t vertex, zcoord_tag* pA, float* offA, float* sinA,
                         zcoord_tag* pB, float* offB, float* sinB, int32_t* position);

// The small raised strip of a kind-2 glue area over its face: positions and
// normals of its strip points (arrays made when missing).
void glue_strip_vertices(zfolddesign* design, zface* face, zgluearea* area);

// Margins of a side wall for the caliper: *m1 := min(c / 10, 0.4); returns
// min(*m1, 0.06).
float side_wall_margins(float caliper, float* m1);

// The face's vertex arrays, built with its mesh when the face has none yet
// (and the mesh pass when the face has no mesh); null when no mesh can be made.
zfacevertices* face_mesh_build_thick(zdoc_tag* doc, zfolddesign* design, zface* face);
