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

// The face's vertex arrays, made with its mesh when missing. The mesh and
// its variants belong to the face of the source design showing the same
// outline section and are shared by the copies: a variant of the caliper
// shown (within 0.005) whose recorded hinge angles (within 1e-5) and bend
// parameters match the design's is taken again, its use count raised;
// otherwise a new variant is made. Returns null when no mesh can be made
// (a face without outline). The mesh keeps a copy of the outline it was
// made from; its index buffer holds every triangle reversed (bottom layer),
// then every triangle on the top layer, then with the thickness shown a
// quad per outline edge of rule type 1, 105, 107 or 261 and the edge-fold
// quads; the draw records give each primitive's first index and kind, the
// last one the index count.
zfacevertices* face_mesh_build(zdoc_tag* doc, zfolddesign* design, zface* face);
// The same operation.
zfacevertices* face_mesh_build_thick(zdoc_tag* doc, zfolddesign* design, zface* face);
// The faces showing the same outline section in the other copies of the
// design's source take the face's mesh, and with it its variant chain; a
// mesh of their own is given up.
void face_mesh_share(zdoc_tag* doc, zfolddesign* design, zface* face);
// Drops the face's use of its vertex arrays; the reference is always
// cleared. The last use takes the variant off the chain it hangs on (the
// mesh of the face or of the same face in another copy) and frees it.
void face_mesh_release(zdoc_tag* doc, zfolddesign* design, zface* face);
// Every face of every design that has a mesh (or whose design has bend
// meshes on) gets its mesh and vertex arrays made anew, the old ones freed:
// the meshes follow a changed board.
void foldmodel_rebuild_meshes(zdoc_tag* doc, int32_t mode);
