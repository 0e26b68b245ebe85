// The 3D vertex arrays of a face: every flat vertex of the face's mesh mapped
// onto the face in its own frame and, with the board thickness shown, doubled
// into a front and a back layer; crease bands, bend strips and cut walls follow
// the bent crease cross-sections. Also the glue strips drawn on a face.
#pragma once

#include <cstdint>

#include "kernel/fold3d/face_mesh.h"

struct zdoc_tag;
struct zface;
struct zfolddesign;
struct zgluearea;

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

// Fills the bend data of the face's vertex-array record from its mesh: the
// mesh folds' angles and bent cross-sections (buffers made with room for
// the fold count + 2 when missing) and the 3D direction of every strip
// record. Returns the mesh's fold count (0 without mesh or record).
int face_bend_data_build(zfolddesign* design, zface* face);
// One fold of the design for each fold of the mesh, written to out (room
// for the mesh's fold count): the mesh's own folds when the mesh belongs to
// the design, else the fold with the same mid point or the one whose line
// comes nearest to the middle of the mesh fold's line (null entries when
// the design has no folds). Returns out, or null when the mesh has no folds.
zfold** face_folds_in_design(const zfolddesign* design, zfacemesh* mesh, zfold** out);
