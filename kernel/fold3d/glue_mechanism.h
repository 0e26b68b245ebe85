// The glue mechanism records of a folded design and the queries the fold
// model asks of them: a fold's slot and role, the faces a mechanism carries,
// its bend radius. A glue mechanism that places a fold's faces itself keeps
// the fold-order walk and the face placing away from that fold; the solvers
// (kernel/foldgeom) are reached through mechanism_hooks.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct zface;
struct zgluearea;

// One arm of a two-arm glue mechanism: its fold slots 0 to 18 (17 and 18
// hold the partners of slots 1 and 2), the words of its set-up, the lengths
// and results of its planar linkage, and the glue fields that the glue-area
// builder fills.
struct zmechanismarm {
    zfold* folds[19];
    int32_t setup[11];
    float base_half;              // L1: half the length of the arm's base line
    float rise;                   // t = (1 - m) L1
    float arm_length;             // L2: length of the standing panel
    float height;                 // r = sqrt(1 - m^2) L2
    float apex_height;            // z of the apex point
    float apex_depth;             // y of the apex point
    float top_y;                  // y of the top point
    float top_x;                  // half spread of the two top corners
    float span;                   // L3: the span whose chord closes the linkage
    float flap;                   // L4: length of the top flap
    float glue_half_span;
    float glue_edge;
    float glue_mid;
    float glue_x;
    float glue_y;
    zfolddesign* string_design;   // the design carrying the arm's string
    zgluearea* glue_area;
};

// One corner of a tube mechanism: its two input angles, the solved apex and
// edge angles with the directions they come from, its panel length and flat
// base point, and its fold slots 0 to 4.
struct zmechanismcorner {
    float alpha;
    float beta;
    float apex_angle;
    float edge_angle1;
    float edge_angle2;
    float sin_alpha;
    float cos_alpha;
    float sin_beta;
    float cos_beta;
    float length;
    zcoord3 apex;
    zcoord3 edge1;
    zcoord3 edge2;
    zcoord_tag base;
    int32_t setup[4];
    zfold* folds[5];
};

// The dimples of a mechanism's curved panel, in the panel's own frame: x
// runs along its first side from the origin, y across it. Filled by the
// dimple scatter (kernel/foldgeom) and read when the panel is drawn.
constexpr int dimple_spots_max = 20;
struct zdimpleblock {
    zcoord_tag spots[dimple_spots_max];
    float offsets[dimple_spots_max];  // depth offset of each spot
    zcoord_tag origin;                // flat start of the first side
    zcoord_tag direction;             // unit flat direction of the first side
    float length;                     // first side's length
    float width;                      // panel width across the first side
    int32_t count;
    float size;                       // spot size, the radius of each spot's kernel
    int32_t kind;                     // 1 to 5: the panel's shape
    float base_y;                     // flat y from which kinds 1 and 2 clear their edge
    zfold* bound_fold;                // the fold along the first side
};

// One glue mechanism of a folded design (the design's `mechanisms` chain):
// kinds 1 to 3 have two arms (3 the mirror image of 2), 4 and above are
// tubes of four corners. The glue folds glue its flaps to other panels.
struct zmechanism {
    zmechanismarm arms[2];
    zmechanismcorner corners[4];
    zface* dimple_face;           // the face the dimples were placed on; null: not placed
    zdimpleblock dimples;
    float spot_base;              // base of the dimple spot size; 0 takes the panel's bend radius
    float width;                  // distance between the base lines of the arms
    zcoord3 points[16];           // the solved points (arm 1 0..7, arm 2 8..15; a tube 4 per corner)
    int16_t kind;
    int16_t mirrored;             // 1: lies reversed on the design
    int16_t active;               // 1: erected and locked
    int16_t closed;
    int16_t solved;
    zfold* solve_cache;           // the driving fold it was placed through
    zfold* glue_fold1;
    zfold* glue_fold2;
    zgluearea* glue_area1;        // the glue areas of the two glue folds
    zgluearea* glue_area2;
    zface* face1;                 // the faces the mechanism's strings hang on
    zface* face2;
    zmechanism* next;
};

// The solvers live above this folder and are reached through these hooks
// (filled at start-up): a two-arm mechanism solved and placed, a tube
// solved from its folds' angles and placed, a glue area attached to its
// partner (the side that moves chosen), a design rebuilt after one of its
// glue areas was attached. A hook left null does nothing.
struct zmechanismhooks {
    void (*solve)(zdoc_tag* doc, zfolddesign* design, zmechanism* mechanism);
    void (*tube_solve)(zfolddesign* design, zmechanism* mechanism);
    void (*glue_attach)(zdoc_tag* doc, zgluearea* area);
    void (*design_rebuild)(zdoc_tag* doc, zfolddesign* design);
    // The dimples of a curved mechanism panel (kernel/foldgeom/dimples.h):
    // whether the face carries them, and a mapped point and normal moved by
    // them at a flat point.
    int (*dimples_scatter)(zfolddesign* design, zface* face);
    void (*dimples_apply)(zfolddesign* design, zface* face, const zcoord_tag* flat, zcoord3* point, zcoord3* normal);
    // Clears the placement state of every mechanism of the design and the
    // fold geometry's jitter state (kernel/foldgeom/glue_mechanisms.h).
    void (*mechanisms_reset)(zfolddesign* design);
};
extern zmechanismhooks mechanism_hooks;

// A zeroed mechanism record (heap).
zmechanism* mechanism_new();
// Frees every record of the chain; the holder is cleared.
void mechanismlist_free(zmechanism** chain);

// The fold's slot in the first mechanism of the design holding it, that
// mechanism in *mechanism: 1 for the glue fold of one of its glue areas, else its
// slot in the arms (0 to 16, arm 2 and higher slots winning) or the corners
// (0 to 4, the last match); -1 when none holds it. *mechanism is set to
// null first unless the design has no mechanisms or the fold is null.
int mechanism_fold_slot(const zfolddesign* design, const zfold* fold, zmechanism** mechanism);
// The same slot, without the mechanism.
int mechanism_fold_slot_of(const zfolddesign* design, const zfold* fold);
// Role 0 to 4 of the fold in the design's glue mechanisms: mode 0 asks any
// mechanism, modes 1 and 2 only active two-arm ones (tubes always answer),
// and only mode 2 reports role 4 (slot 16). 0 when the design has none.
int glue_mechanism_role(const zfolddesign* design, int mode, const zfold* fold);
// Whether the mechanism is active and at least two folds of the design
// joining the face lie in it.
bool mechanism_face_shared(const zfolddesign* design, const zmechanism* mechanism, const zface* face);
// True when both folds lie in one mechanism (the first holding each); that
// mechanism is solved first unless it is solved already.
bool mechanism_solve_for_folds(zdoc_tag* doc, zfolddesign* design, const zfold* a, const zfold* b);
// The last active mechanism of kind 1, or null.
zmechanism* mechanism_find_active_kind1(const zfolddesign* design);
// The bend radius of a curved face whose folds lie in a mechanism: a
// quarter of the first corner's length for a tube, else half (a two-fold
// face through slot 14) or a fifth of arm 1's standing panel. 0 when neither
// of the face's first two folds lies in a mechanism.
float mechanism_bend_radius(const zfolddesign* design, const zface* face);
// After the driving fold changed: the fold's role (mode 2), 0 without
// mechanisms. For role 3 on a design in its folded state, unattached glue
// areas are attached and the mechanisms not yet placed (all after an
// attach) are solved through the driving fold.
int folddesign_mechanisms_update(zdoc_tag* doc, zfolddesign* design, zfold* fold);
// Solves every glue mechanism of the design again (tubes by their folds'
// angles), when it has some and its bend-mesh flag is set; nothing else.
void folddesign_mechanisms_rebuild(zdoc_tag* doc, zfolddesign* design);
