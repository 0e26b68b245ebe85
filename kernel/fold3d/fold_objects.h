// Records the fold model holds beside its designs: 3D solids of a folded
// design (a handle string drawn as a tube) on their free lists, and the
// curve records that tie designs and folds together with transforms. Both
// are released with the fold model.
#pragma once

#include <cstdint>

#include "kernel/fold/surface_colour.h"
#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zitem;
struct zfold;
struct zfolddesign;

struct zsolidpart {
    zitem* items;                 // owned
    zsolidpart* next;
};

struct zsolidpoint {
    zcoord3 point;
    zsolidpoint* next;
};

// A quad mesh of a solid (heap arrays, owned).
struct zsolidmesh {
    int32_t nvertices;
    int32_t nquads;
    float* vertices;
    float* normals;
    int32_t* quads;
    int32_t* index;
    float centre[3];
    float radius;
    zsurfacecolour colour;
    int16_t shared;               // 1 when made
    zsolidmesh* next;
};

// A 3D solid of a folded design; type 1 a string.
struct zsolid {
    int16_t type;
    void* buffer;                 // heap (owned)
    int32_t npoints;
    zcoord3* points;              // heap (owned)
    zcoord3* points2;             // heap, only beside points (owned)
    zsolidpart* parts;
    zsolidpoint* spoints;
    float centre[3];
    float radius;
    zsolidmesh* meshes;
    char name[32];
    zsolid* next;
};

// Zeroed records from their free lists, else the heap.
zsolid* solid_new();
zsolidpart* solidpart_new();
zsolidpoint* solidpoint_new();
// Made with shared 1.
zsolidmesh* solidmesh_new();
// Each solid with its parts' item lists, parts, points, point arrays, meshes
// with their arrays and its buffer back to the free lists; the head cleared.
void solidlist_free(zsolid** chain);
// Solids and meshes handed out and not yet released.
int solids_live();
int solidmeshes_live();
// The 3D object records of a fold model (its objects chain).
void foldmodel_objects_release(zsolid** chain);

// An entry of a curve member: a design whose transform it holds, or a fold.
struct zcurveentry {
    zfolddesign* design;
    zfold* fold;
    ztransform3d transform;
    zcurveentry* next;
};

struct zcurvemember {
    zcurveentry* entries;         // owned
    zcurvemember* next;
};

// A curve record: two lists of members (heap records, owned).
struct zfoldcurve {
    zcurvemember* members[2];
    zfoldcurve* next;
};

// Frees every curve record of the document's fold model with its member
// lists and entries, and clears the current curve record.
void foldmodel_curves_release(zdoc_tag* doc);
