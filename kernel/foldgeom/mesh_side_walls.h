// Side walls of thick face meshes: which wall runs of a face mesh become wall
// edges and how their corners join (the side-wall topology kept in the
// mesh), the wall vertices with positions, normals smoothed across smooth
// corners and texture coordinates along the board's flutes, the wall
// triangles, and whether two copies of a design stand in the same fold pose.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zface;
struct zfacemesh;
struct zfolddesign;
struct zfold;
struct ztransform3d;

// Corner kinds at the end of a wall edge.
enum : int32_t {
    wall_corner_loop_end = 1,   // the next run does not start where this one ends
    wall_corner_smooth = 2,     // the next edge shares the wall vertex
    wall_corner_grain = 3,      // smooth, along and across the grain: own vertices, one normal
    wall_corner_sharp = 4,      // own vertices and normals
    wall_corner_curved = 5,     // a run of three or more points
};

// The flute layers and pitch the wall texture is measured in.
struct zwallflutes {
    int16_t layers;
    float pitch;
};

// Texture coordinates (in flute pitches) of the wall edge between mesh
// vertices start and end (taken modulo the outline's point count). With two
// or more flute layers u runs along the outline: in mode 2 from the running
// outline lengths, else from 0 over the edge's length; wrap keeps only the
// fractional part of u0, with its sign. With fewer layers the start point is projected on the
// grain (outline_param_at): an edge across the flutes gets u0 in [0, 0.9996]
// and u1 = u0 + 0.0004 and returns true; any other u1 follows its length.
bool wall_edge_texcoords(const zfolddesign* design, const zfacemesh* mesh, const zwallflutes& flutes, int mode,
                         int32_t start, int32_t end, bool wrap, float* u0, float* u1);

// Makes every face's mesh and gives each mesh without one its side-wall
// topology (corner kinds, wall vertices of the top ring, wall edges); does
// nothing more when the first face's mesh has one already. Returns the
// first face's mesh, or null.
zfacemesh* sidewall_topology_build(zdoc_tag* doc, zfolddesign* design);

// Positions and normals of both wall rings (2 side_ring entries each, three
// floats a vertex): positions from the given top and bottom layer arrays,
// normals from the face's vertex arrays turned by the frame when one is
// given, smoothed across kind 2 and 3 corners by the edges' lengths.
void mesh_vertex_normals(const zface* face, const zfacemesh* mesh, const float* top, const float* bottom,
                         const ztransform3d* frame, float* positions, float* normals);
// The same in face space from the face's own vertex arrays.
void sidewall_vertices(zdoc_tag* doc, zfolddesign* design, zface* face, const zfacemesh* mesh, float* positions,
                       float* normals);
// Two floats (u, v) per wall vertex of both rings. Sets the design's and its
// source's pattern length when it has none.
void sidewall_texcoords(zdoc_tag* doc, zfolddesign* design, zface* face, float* out);
// Two triangles per wall edge, three indexes each, offset by base.
void sidewall_triangles_at(const zfacemesh* mesh, int32_t base, int32_t* out);
void sidewall_triangles(const zfacemesh* mesh, int32_t* out);

// Whether the copy b stands in the fold pose of a: fold angles within 1e-5,
// the bend parameters of the faces whose curved record has strips alike, the
// same base face number.
bool fold_pose_equal(const zfolddesign* a, const zfolddesign* b);
