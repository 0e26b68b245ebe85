// A loop of faces laid out as a linkage of bars: each bar carries one fold of
// the loop, the panel up to the next fold, the transform that places its
// design in the loop's common flat frame and the panel's width across the
// folds. The loop search measures loops with it.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zfolddesign;
struct zface;
struct zfold;
struct zgluearea;
struct zfoldgroup;
struct zfoldgroupentry;

// One bar of a linkage.
struct zfoldbar {
    zfold* fold;                  // the fold at the start of the bar
    zfold* side_fold;             // the fold as seen from the bar's face
    zfold* next_fold;             // the fold at the end of the bar
    zcoord_tag hinge_point;       // mid point (mean of its kind-4/5 group's mid points)
    zface* face;                  // the panel up to the next fold
    zfolddesign* design;
    zgluearea* glue;
    zfoldgroup* group;            // kind-4 or kind-5 group holding the fold
    float length;                 // panel width up to the next bar's hinge point
    zcoord_tag dir;               // unit direction in the common frame
    ztransform_tag plane;         // places the bar's design in the common frame
    int16_t state;
    int16_t sense;                // 0 same, 1 negated, 2 plus pi, 3 pi minus the angle
    float angle;                  // the step's target as the linkage's angle
};

// n bars and the scratch bar n that receives the closing transform.
struct zfoldlinkage {
    zfoldbar bars[17];
    int32_t n;
};

// The glue area in state 1 of the design hanging at the fold (the area when
// attached, else the partner of an area whose partner is attached); the last.
zgluearea* glue_area_by_fold(const zfolddesign* design, const zfold* fold);
// Lays out n steps of the entry from slot start (faces by slot, or the
// group's when null); the last glue area of the steps goes to *glue. False
// when n is outside 1..16 or no bar among the first nine is free of glue.
bool foldlinkage_build(const zfoldgroupentry* entry, zface* const* faces, int n, int start, zfoldlinkage* linkage,
                       int mode, zgluearea** glue);
// A linkage of n folds of one design (faces by slot), start 0.
bool foldlinkage_from_folds(zfolddesign* design, zfold* const* folds, zface* const* faces, int n,
                            zfoldlinkage* linkage);
