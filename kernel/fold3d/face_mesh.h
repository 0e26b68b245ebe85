// The flat mesh of a face: `zfacemesh` with its flat points, triangles,
// edge-fold quads, thick edges and the strip records that tell the 3D
// vertex builder how the board bends near creases. One record a face, on
// its own free list; the face-mesh pass fills it, the face's release frees it.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/fold3d/crease_profile.h"

struct zitem;
struct zfold;
struct zfolddesign;
struct zface;
struct zfacevertices;

// One strip record: six flat-vertex indexes and what the strip builders
// keep about them (band, bend, inner-line and wall strips share the form).
struct zstrip {
    int32_t v[6];       // flat-vertex indexes (-1 unused)
    int32_t partner;    // band strip sharing the first vertex, -1 none
    int16_t fold;       // index in the mesh's fold list, -1 none
    int16_t fold2;      // second fold of an ambiguous band strip, -1 none
    int16_t mark;       // 1: a fold-line vertex lies within 0.5 of the first vertex
    int16_t type;       // line type of the fold line or item
    float dir3[3];      // 3D unit direction in design space (face_bend_data_build)
    zcoord_tag foot;    // foot on the fold line (line strips: third vertex; walls: the end)
    zcoord_tag dir;     // unit direction across the crease, or the item's start direction
    float value;        // relative position, profile coordinate, length or width
};
static_assert(sizeof(zstrip) == 17 * 4, "a strip record is seventeen words");

// An edge drawn along the board thickness.
struct zthickedge {
    int32_t start;
    int32_t end;
    int16_t type;
};

// Where a fold meets a face mesh: the band strip whose first vertex is
// nearest the fold's middle, the one on the other side of the middle (-1
// none) and the weight of the first. All zero until worked out.
struct zfoldanchor {
    int32_t first;
    int32_t second;
    float weight;
};

// Counts are 32-bit: a face of many holes passes 32,767 vertices or
// triangles, and no file stores them.
struct zfacemesh {
    int32_t nvertices;      // 3D vertices: nflat, doubled with the thickness shown
    int32_t nflat;          // flat vertices
    int32_t ntriangles;
    int32_t ndraw;          // draw records (the mesh builder's)
    int32_t noutline;       // the first noutline flat vertices start the outline items
    int32_t nsidewalls;     // the mesh builder's; 0 without thickness
    int32_t nquads;         // edge-fold quads
    int32_t nthick;         // thick edges
    int16_t nfolds;
    int16_t released;       // 1 once pushed; guards a second release through another owner
    int32_t nband;
    int32_t nbend;
    int32_t nline;          // inner-line and wall strips
    zfolddesign* design;
    zfold** folds;          // folds touching the face, room for nfolds + 1 (owned)
    int32_t* quads;         // four vertex indexes a quad (owned)
    zthickedge* thick;      // owned
    int32_t* triangles;     // three flat-vertex indexes a triangle (owned)
    zcoord_tag* points;     // nflat flat points (owned)
    int32_t* index_buffer;  // the mesh builder's (owned)
    int32_t* draw_records;  // two words each (owned)
    float* outline_lengths; // running outline lengths (owned)
    zstrip* band_strips;    // nband (owned)
    zstrip* bend_strips;    // nbend (owned)
    zstrip* line_strips;    // nline (owned)
    int32_t* pervertex;     // nflat strip numbers, -1 free (owned)
    zcreaseprofile crease_offsets;  // plain crease
    zcreaseprofile board_offsets;   // fold lines of type 4 or 9
    zitem* outline;         // the outline the mesh was built from (owned)
    zfoldanchor* fold_anchors;  // nfolds entries, made at the first seam (owned)
    zsize_tag outline_box;
    // The vertex arrays made from this mesh, one per caliper, set of hinge
    // angles and bend parameters; shared by every copy of the source design
    // that uses the mesh (owned, freed with the mesh).
    zfacevertices* variants;
    // Wall runs, one per outline edge of a wall type in outline order: run k
    // starts at run_points[runs[2k]] and has runs[2k + 1] points; its four
    // indexes are top start, top end, bottom end, bottom start, the bottom
    // layer at layer_count on.
    int32_t layer_count;
    int32_t run_count;
    int32_t* runs;          // two a run (owned)
    int32_t* run_points;    // four a run (owned)
    // Side-wall topology (side walls of the design's edge meshes): a corner
    // kind per wall edge, the top and bottom mesh vertex of each wall
    // vertex of the top ring, and the wall vertices at both ends of each
    // edge; the bottom ring repeats the top one at side_ring.
    int32_t* side_kinds;    // side_edge_count (owned)
    int32_t* side_top;      // side_ring (owned)
    int32_t* side_bottom;   // side_ring (owned)
    int32_t* side_edges;    // two a wall edge (owned)
    int32_t side_ring;
    int32_t side_edge_count;
    int16_t draw_thick;     // 1: the index buffer was written for two layers
    int16_t hinges_taken;   // 1: folds holds the face's hinge folds for the variant cache
    zfacemesh* next;
};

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
    int32_t uses;               // holders sharing the record; 1 when made
    int32_t released;           // 1 while on the free list
    float centre[3];            // bounding sphere of the written positions
    float radius;
    int32_t capacity;           // vertices the position and normal arrays hold
    float caliper;              // caliper of the variant; 0 one layer
    int16_t hold[2];            // a variant with either set is never taken again
    int16_t chained;            // 1: on a mesh's variant chain, which owns it
    zfacevertices* next;        // the next variant of the mesh
};

// A zeroed record from the free list.
zfacemesh* facemesh_new();
// Frees every array and the outline and clears them; the record keeps its counts.
void facemesh_clear(zfacemesh* mesh);
// Clears the record and pushes it unless it was pushed already; 1 when
// pushed. The holder is cleared either way.
int facemesh_free(zfacemesh** mesh);
// Records waiting on the free list (tests).
int facemesh_pool_count();
// Frees the wall runs and the side-wall topology and clears their counts.
void facemesh_walls_free(zfacemesh* mesh);
// Frees every vertex-array variant of the mesh; faces that used one must
// have dropped it first (face_vertices_drop).
void facemesh_variants_free(zfacemesh* mesh);
// Lets go of the face's vertex arrays and mesh: a face showing the outline
// section of a source design's face only clears its reference (the mesh is
// that face's), any other frees its mesh.
void face_mesh_drop(zface* face);
// Clears the face's reference to its vertex arrays; a record on its mesh's
// variant chain stays there, any other is released (facevertices_free).
void face_vertices_drop(zface* face);

// A zeroed vertex-array record with one use, from the free list when one waits.
zfacevertices* facevertices_new();
// Drops the holder's use of the record and clears the holder; the last use
// frees the arrays and pushes the record on the free list. 1 when pushed; a
// record already released (reached again through a second owner) is left
// alone and gives 0.
int facevertices_free(zfacevertices** record);
// Frees the record's arrays and pushes it on the free list whatever its
// uses (a variant chain letting go of its records); a released record stays.
void facevertices_recycle(zfacevertices* record);
// Vertex-array records waiting on the free list (tests).
int facevertices_pool_count();
// Frees the arrays and clears their fields and the mesh link; the record
// and its uses stay, so the next mesh build fills it again.
void facevertices_arrays_release(zfacevertices* record);
