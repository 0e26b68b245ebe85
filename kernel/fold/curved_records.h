// Records of curved folds and curved faces: a fold that bends the board along
// rulings instead of turning about a hinge carries a zcurvedfold, and a face
// bent by such folds a zcurvedface divided into strips. They are released here
// with what they own; the folded model calls these with its folds and faces.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zitem;
struct zitemtree;
struct zfold;
struct zface;
struct zfoldgroup;
struct zcurvedstrip;

// One sample of a curved crease: the flat point, a flat ruling into each side,
// and the 3D position and rulings the bending writes.
struct zcurvedvertex {
    zcoord_tag point;
    zcoord_tag ruling1;
    zcoord_tag ruling2;
    zcoord3 position;
    zcoord3 ruling1_3d;
    zcoord3 ruling2_3d;
    int16_t line_type;
};

// A crease path: its vertices (a heap array of `capacity`, owned), ends and
// the strips of face 1 and face 2 it bounds.
struct zcurvedpath {
    zcurvedstrip* strip1;
    zcurvedstrip* strip2;
    zcoord_tag start;
    zcoord_tag end;
    int32_t count;
    int32_t capacity;
    zcurvedvertex* vertices;
};

// Held in a fold's mechanism field; owned by the fold.
struct zcurvedfold {
    zface* face1;
    zface* face2;
    int32_t path_count;   // 1 or 2 paths in use
    zcurvedpath path[3];  // path 2: a main fold's path seen from its other face
    int32_t changed;      // set when the fold is marked changed
};

// The main path of a curved fold: a main fold's crease seen from its other face.
constexpr int curvedfold_main_path = 2;

// A straight ruling of a strip: from a vertex of the strip's first path to one
// of its second path, or, with no second vertex, to the strip's far line. The
// vertices point into the paths' arrays (not owned).
struct zruling {
    zcurvedvertex* first;
    zcurvedvertex* second;  // null when the ruling ends on a far line
    zgeomline_tag line;     // flat line from the first vertex's point (radius -1)
};

struct zcurvedstrip {
    zitem* items;          // closed outline of the strip (owned)
    zitemtree* tree;       // section built from the items (owned)
    zsize_tag box;
    zcurvedpath* path1;    // not owned
    zcurvedpath* path2;
    zfold* fold1;          // bounding folds, not owned
    zfold* fold2;
    zfold* rfold1;
    zfold* rfold2;
    uint8_t rev1;
    uint8_t rev2;
    uint8_t chain_ruled;
    uint8_t split;
    int32_t nrulings;
    zruling* rulings;      // heap array (owned)
};

// A division line two strips share.
struct zstripjoin {
    zcoord_tag start;
    zcoord_tag end;
    int16_t strip1;
    int16_t strip2;
    int16_t contact_start;
    int16_t contact_end;
};

constexpr int curvedface_max_strips = 6;
constexpr int curvedface_max_joins = 5;

// Hung on a face's curved field; null for a flat face.
struct zcurvedface {
    int32_t nstrips;
    int32_t njoins;
    zcurvedstrip strips[curvedface_max_strips];
    zstripjoin joins[curvedface_max_joins];
    int32_t nslots;            // fold slots 0..nslots are allocated
    zfold** slots;             // heap array of nslots + 1
    ztransform3d* slot_frames; // heap array of nslots + 1
    uint8_t simple;            // one strip covers the whole face
    // The bent-face geometry of a simple face and what the mapping caches;
    // the fields marked (cone) are written only when the bending folds meet.
    uint8_t cone_flag;         // the two bending folds meet
    uint8_t flip_flag;         // normals of the bent face are negated
    uint8_t interior_cached;   // interior_point is valid
    zfoldgroup* gusset_group;  // kind-5 group whose side folds both lie on the face
    float bend_line_step;      // spacing of the face mesh along the bends
    zfold* bend_fold1;         // first bending fold; set when bent by its folds
    zfold* bend_fold2;         // second bending fold, may be null
    zcoord3 bend_across;       // unit, across the first fold in the tangent plane
    zcoord3 bend_normal;       // unit normal of the initial tangent plane
    zcoord3 ref_normal;        // reference normal of the face
    zcoord_tag interior_point; // flat point inside the face outline
    zcoord_tag bend_origin2d;  // crossing of the folds (cone), else first fold's first end
    zcoord_tag bend_dir2d;     // unit flat direction of the first fold, with the outline
    zcoord_tag bend_perp2d;    // its right perpendicular
    zcoord3 bend_origin3d;     // apex (cone), else 3D start of the first fold
    zcoord3 cone_axis;         // (cone)
    zcoord3 cone_dir;          // (cone)
    zcoord3 bend_dir3d;        // unit 3D direction of the first fold
    float bend_width;          // width across the fold, or arc length of a cone
    float cone_angle;          // (cone)
    float cone_offset;         // (cone)
    float bend_radius;
    float cone_sin;            // (cone)
    float cone_cos;            // (cone)
    zcurvedface* free_next;    // link while on the free list
};

// A zeroed curved-fold record from the heap.
zcurvedfold* curvedfold_new();
// Frees the three vertex arrays and the record; clears the pointer.
void curvedfold_free(zcurvedfold** fold);
// A zeroed curved-face record from the free list, else the heap.
zcurvedface* curvedface_new();
// Frees every strip's rulings and tree (or items when it has no tree) and the
// slot arrays, and puts the record on the free list; clears the pointer.
void curvedface_free(zcurvedface** face);
// Frees the records waiting on the curved-face free list to the heap.
void curvedface_pool_purge();
