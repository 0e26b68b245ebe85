// A face's mesh with its vertex arrays on demand: the face-mesh pass runs
// when the face has no mesh, and the arrays are built when the face has
// none, or none for its mesh and the thickness now shown.
#pragma once

struct zdoc_tag;
struct zface;
struct zfacevertices;
struct zfolddesign;

// The face's vertex arrays, made with its mesh when missing; null when no
// mesh can be made (a face without outline).
zfacevertices* face_mesh_build_thick(zdoc_tag* doc, zfolddesign* design, zface* face);
