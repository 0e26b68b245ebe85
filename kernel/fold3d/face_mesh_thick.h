// A face's mesh with its vertex arrays on demand: the face-mesh pass runs
// when the face has no mesh (with bend meshes off the outline polygon is
// triangulated instead), the arrays are built when the face has none, or
// none for its mesh and the thickness now shown, and the mesh's index buffer
// lists the bottom and top triangles and the side walls of its cut edges.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zface;
struct zfacevertices;
struct zfolddesign;

// The face's vertex arrays, made with its mesh when missing; null when no
// mesh can be made (a face without outline). The mesh keeps a copy of the
// outline it was made from; its index buffer holds every triangle reversed
// (bottom layer), then every triangle on the top layer, then with the
// thickness shown a quad per outline edge of rule type 1, 105, 107 or 261
// and the edge-fold quads; the draw records give each primitive's first
// index and kind, the last one the index count.
zfacevertices* face_mesh_build(zdoc_tag* doc, zfolddesign* design, zface* face);
// The same operation.
zfacevertices* face_mesh_build_thick(zdoc_tag* doc, zfolddesign* design, zface* face);
// Every face of every design that has a mesh (or whose design has bend
// meshes on) gets its mesh and vertex arrays made anew, the old ones freed:
// the meshes follow a changed board.
void foldmodel_rebuild_meshes(zdoc_tag* doc, int32_t mode);
