// Base-face change: another face of a folded design becomes the face that
// stays in place. The fold tree is re-rooted, frames reset or kept, bend
// meshes rebuilt and, for a change of the whole set of designs the latest
// fold set-up made, the set is rebuilt and its glue areas attached again.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zface;
struct zfolddesign;

// What a base-face change asks of the fold geometry (kernel/foldgeom fills
// it in foldgeom_build_hooks_install); a step whose hook is unset is left out.
struct zbasefacehooks {
    // The other tear-away pieces of the changed design's set take matching base faces.
    void (*pieces_propagate)(zdoc_tag* ws, zfolddesign* changed, zface* base, zfolddesign* first);
    // The face mesh variants and the mesh buffer record of a design let go.
    void (*release_buffers)(zdoc_tag* ws, zfolddesign* design);
    // The whole set rebuilt after the change: the chain from `first`, its
    // sources rebuilt and their copies placed from them.
    int32_t (*rebuild_chain)(zdoc_tag* ws, zfolddesign* first, bool sources_only);
    // The faces of every source design prepared and given their further
    // items before the set is rebuilt.
    void (*extra_items_init)(zdoc_tag* ws);
    // The closure definitions of the chain's tube ends read again.
    void (*closures_read)(zdoc_tag* ws, zfolddesign* first);
};
extern zbasefacehooks base_face_hooks;

// Change kinds: 1 and 2 concern the whole set of designs.
constexpr int BASE_CHANGE_ONE = 0;
constexpr int BASE_CHANGE_WHOLE = 1;

// For every design of the latest set-up's chain that has a base face, the
// design's frame becomes the base face's frame.
void base_frames_restore(zdoc_tag* ws);

// Frees a malloc'ed block and clears the pointer.
void params_free(float** pointer);

// Makes the face (or, with face null, the current or first face) the base
// face of the design: the design itself, or, when it is the head of the
// latest set-up's chain, the first whole design of that chain holding the
// face. keep resets the base frame, keep_angles 0 flattens every fold of a
// whole-set change, grain 1 or 2 sets the designs' grain flag, record notes
// the design in the fold model, type 1 or 2 changes the whole set. Selecting
// the current base face again on the head of a set of several designs
// clears it. Returns 1 when the fold model's stop flag is clear afterwards.
uint8_t base_face_change(zdoc_tag* ws, zfolddesign* design, zface* face, int keep, int keep_angles, int grain,
                         int record, int type);
