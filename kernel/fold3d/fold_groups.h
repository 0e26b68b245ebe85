// Fold groups (folds coupled by a loop of faces, each kind turning its folds
// together) with their free list, and the fold-all plan of target angles that
// the folding drivers fill and apply. Groups hang on their folded design.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zfold;
struct zface;
struct zfolddesign;
struct zgluearea;

constexpr int foldgroup_max_folds = 16;
constexpr int foldgroup_max_faces = 5;

// One loop of faces and the folds that close it. Kinds: 0 several folds
// between two faces, 1 a tube of four panels, 2 such a tube closed through a
// glued flap (glued_design set), 3 two pairs of coinciding folds, 4 a narrow
// strip between two mirror-image curved folds, 5 three faces two of whose
// folds share both ends (vertex their common end).
struct zfoldgroup {
    int32_t kind;
    int32_t nfolds;
    int32_t nfaces;
    zfold* folds[foldgroup_max_folds];
    zface* faces[foldgroup_max_faces];
    zfolddesign* glued_design;
    zcoord_tag vertex;
    float angles[foldgroup_max_folds];  // kinds 6 to 8: the last angle stored for each fold slot
    zfoldgroup* next;             // the design's group chain; the free list while pooled
};

// A zeroed group from the free list (else the heap) of the kind, with n
// folds and faces (n at most 16; faces beyond the fifth slot are not kept),
// fold and face i in slot (start + i) mod n, appended to the design's group
// chain.
zfoldgroup* foldgroup_new(zfolddesign* design, zfolddesign* glued, int kind, zfold* const* folds,
                          zface* const* faces, int n, int start);
// Pushes the group on the free list; the holder keeps its value.
void foldgroup_free(zfoldgroup** group);
// Every group of the chain back to the free list; the head is cleared.
void foldgrouplist_free(zfoldgroup** chain);
// The folds of the design's kind-3 groups that hold the fold take its bend
// angle and its two fold-angle values and are marked changed. Returns 1
// when at least one other fold was changed so, else 0.
int fold_group_sync_angle(zfolddesign* design, const zfold* fold);
// Unless the fold stands within 1e-4 of flat (|angle| near pi), its bend
// angle goes into the angle table of every group of kinds 6 to 8 of the
// design that holds it, at the fold's slot.
void fold_group_angle_store(zfolddesign* design, const zfold* fold);

// The half rule of a gusset or a narrow strip: the angle halfway from flat
// (pi or -pi by its sign) to x, and its converse, doubled away from flat.
float fold_angle_half(float x);
float fold_angle_double(float x);
// The angle each fold of a group takes for the group's angle x: a kind-5
// group's fold x itself, any other group's the half value.
float group_half_angle(const zfoldgroup* group, float x);
// A group's folds from its angle x: kind 5 the main fold x and both side
// folds its half, any other group its first two folds the half. The first
// two folds (and kind 5's third) are marked changed.
void group_set_angle(zfoldgroup* group, float x);
// The other folds of a group follow the fold whose bend angle was just set:
// kind 5 from the main fold, the side folds take its half, from a side fold,
// both sides take its angle and the main fold its double; any other group
// its first two folds take all three angle values.
void group_angle_from_fold(zfoldgroup* group, const zfold* fold);

// One fold of a plan: state 0 still to be solved, 1 driving (a given
// target), 2 solved without change, 3 solved and changed; target in radians.
struct zfoldstep {
    zfold* fold;
    zfolddesign* design;
    zgluearea* glue;
    int16_t state;
    float target;
};

// One fold group met by a plan, with the step of each of its folds (slot i
// the group's fold i; as many slots as a group holds folds).
struct zfoldgroupentry {
    zfoldgroup* group;
    int16_t done;
    zfoldstep* slots[foldgroup_max_folds];
};

// The target angles of a fold-all or fold-step (heap arrays of their
// capacities; nothing is written past them).
struct zfoldplan {
    zfoldgroupentry* groups;
    int32_t ngroups;
    zfoldstep* steps;
    int32_t nsteps;
    int32_t group_capacity;
    int32_t step_capacity;
};

// Frees both arrays and clears their pointers; the counts stay.
void foldall_plan_free(zfoldplan* plan);
