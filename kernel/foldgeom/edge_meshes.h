// Edge meshes of folded designs: every face's mesh of a design on one vertex
// numbering in the base face's frame, the triangles of all faces merged into
// the shared side-wall mesh of the source design, and the side-wall records
// shared by the copies that stand in one fold pose; with their release and
// the refresh of copies whose pose no longer fits their meshes.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zsidewall;

// The design's side-wall record: the one in use, else one of the source's
// chain standing in the same fold pose, else a new one filled from every
// face's mesh and pushed on the source's chain. Null for a design without
// a source design or faces.
zsidewall* sidewall_mesh_get(zdoc_tag* doc, zfolddesign* design);
// Builds the source design's shared side-wall mesh: the bottom and top
// triangles of every face and two triangles a wall edge.
void design_mesh_combine(zdoc_tag* doc, zfolddesign* source);

// Drops the design's side-wall record: a record another design of the
// model still uses is handed to it, else it leaves the source's chain and
// is freed.
void folddesign_mesh_release(zdoc_tag* doc, zfolddesign* design, bool release_profile);
// Releases the face meshes of every copy of the source in the chain whose
// hinge angles or bend parameters no longer fit its variants and rebuilds
// those copies' meshes.
void design_copies_refresh(zdoc_tag* doc, zfolddesign* first, zfolddesign* source);
