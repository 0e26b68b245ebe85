// A loop of faces laid out as a linkage of bars: each bar carries one fold of
// the loop, the panel up to the next fold, the transform that places its
// design in the loop's common flat frame, the panel's width across the folds
// and how its interior angle maps to its fold's angle. The loop search and
// the tube solver work on it; also the sets of designs glued together.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zfolddesign;
struct zface;
struct zfold;
struct zgluearea;
struct zfoldgroup;
struct zfoldgroupentry;
struct zfoldstep;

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

constexpr int folddesign_glued_max = 100;

// Extends the array of count designs breadth first with the designs glued to
// them: each glue area in a state above 0 (state 2 only with with_state2)
// adds its partner's design when that is another design not yet listed and
// the array holds fewer than limit. Returns the new count.
int folddesigns_glued(zfolddesign** designs, int count, bool with_state2, int limit);
// The design first, then the designs glued to it (at most
// folddesign_glued_max, the size out must have). Returns the count.
int folddesign_glued_set(zfolddesign* design, zfolddesign** out, bool with_state2);
// Each step's design becomes the last of the design and those glued to it
// (without state-2 glue) whose work chain holds the step's fold; null when none.
void foldsteps_assign_designs(zfolddesign* design, int n, zfoldstep* const* steps);
// The design a glue area's partner lies in (its own partner design without a
// partner); null when none.
zfolddesign* glue_area_glued_design(const zgluearea* area);
// True when the design's work chain holds the fold.
bool folddesign_work_holds(const zfolddesign* design, const zfold* fold);

// The glue area in state 1 of the design hanging at the fold (the area when
// attached, else the partner of an area whose partner is attached); the last.
zgluearea* glue_area_by_fold(const zfolddesign* design, const zfold* fold);
// Lays out n steps of the entry from slot start (faces by slot, or the
// group's when null) in the common frame of the first bar free of glue, with
// the panel widths, the senses and the steps' targets as interior angles (a
// kind-4 fold's doubled away from flat); the last glue area of the steps goes
// to *glue. False when n is outside 1..16 or no bar among the first nine is
// free of glue.
bool foldlinkage_build(const zfoldgroupentry* entry, zface* const* faces, int n, int start, zfoldlinkage* linkage,
                       int mode, zgluearea** glue);
// The senses of a four-bar loop without glue areas, from the directions of
// the panels' outline items along their folds.
void foldlinkage_four_senses(zfoldbar* bars);
// A new array (the caller frees it) of the distinct source designs of the n
// designs, in order of first appearance; their number goes to *count.
zfolddesign** folddesigns_distinct_sources(zfolddesign* const* designs, int n, int* count);
// A linkage of n folds of one design (faces by slot), start 0, each step in
// the design, among it and those glued to it, whose work chain holds it.
bool foldlinkage_from_folds(zfolddesign* design, zfold* const* folds, zface* const* faces, int n,
                            zfoldlinkage* linkage);
