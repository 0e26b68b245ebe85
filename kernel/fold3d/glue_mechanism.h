// The glue mechanism records of a folded design and the role a fold plays in
// them: a glue mechanism that places a fold's faces itself keeps the
// fold-order walk and the face placing away from that fold. Nothing sets up
// mechanisms yet, so every fold has role 0 (placed by its hinge).
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct zface;
struct zgluearea;

// One arm of a two-arm glue mechanism: its fold slots 0 to 18 (17 and 18
// hold the partners of slots 1 and 2), the length of its standing panel and
// the glue fields that the glue-area builder fills.
struct zmechanismarm {
    zfold* folds[19];
    float arm_length;
    float glue_half_span;
    float glue_edge;
    float glue_mid;
    float glue_x;
    float glue_y;
    zgluearea* glue_area;
};

// One corner of a tube mechanism: its panel length and fold slots 0 to 4.
struct zmechanismcorner {
    float length;
    zfold* folds[5];
};

// One glue mechanism of a folded design (the design's `mechanisms` chain):
// kinds 1 to 3 have two arms (3 the mirror image of 2), 4 and above are
// tubes of four corners. The glue folds glue its flaps to other panels.
struct zmechanism {
    zmechanismarm arms[2];
    zmechanismcorner corners[4];
    zface* dimple_face;
    float width;
    int16_t kind;
    int16_t mirrored;             // 1: lies reversed on the design
    int16_t active;               // 1: erected and locked
    int16_t closed;
    int16_t solved;
    zfold* solve_cache;
    zfold* glue_fold1;
    zfold* glue_fold2;
    zgluearea* glue_area1;        // the glue areas of the two glue folds
    zgluearea* glue_area2;
    zface* face1;                 // the faces the mechanism's strings hang on
    zface* face2;
    zmechanism* next;
};

// A zeroed mechanism record (heap).
zmechanism* mechanism_new();
// Frees every record of the chain; the holder is cleared.
void mechanismlist_free(zmechanism** chain);

// Role 0 to 4 of the fold in the design's glue mechanisms (mode 1 the flap
// test, mode 2 the placing test); 0 when the design has none.
int glue_mechanism_role(const zfolddesign* design, int mode, const zfold* fold);
// The role asked with mode 2, the mechanisms refreshed first where a role 3
// of a design with bend meshes needs it; 0 when the design has none.
int fold_mechanism_role_update(zdoc_tag* doc, zfolddesign* design, const zfold* fold);
// The fold's slot in the first glue mechanism of the design holding it: 1
// for a glue fold with its glue area, else its slot in the arms (0 to 16,
// arm 2 and higher slots winning) or the corners (0 to 4, the last match);
// -1 when none holds it.
int glue_mechanism_slot(const zfolddesign* design, const zfold* fold);
// Whether one glue mechanism of the design holds both folds (in its arms,
// corners or glue folds); false when the design has none.
bool glue_mechanism_holds_pair(const zfolddesign* design, const zfold* a, const zfold* b);
