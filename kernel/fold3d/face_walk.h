// The face walk: the closed loop of cut and crease lines around one panel,
// found by following the connected lines from a fold's middle, bridging the
// drawing's small gaps with a ladder of growing tolerances, refined and
// matched against the faces already found so that each panel becomes one
// face. Also attaches fold sides no walk reached to faces running along them.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/fold/gap_record.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zfolddesign;
struct zface;
struct zfold;

// One walk's state.
struct zfacewalk {
    zdoc_tag* doc;
    zitemtree* tree;
    const zcoord_tag* start;
    zcoord_tag start2;
    zitem* loop;
    zitem* cw_loop;
    zitem* retrace_loop;
    float dir;
    uint8_t degenerate;
    uint8_t clockwise;
    uint8_t second_start;
    uint8_t reverse;
    uint8_t fold_retrace;
    uint8_t fallback;
};

// Path follows the face walk has asked for since start-up (a figure the
// benchmarks report).
extern long face_walk_follow_count;

// The face on the left of the way from `from` to `to` through `mid` (mode 0,
// a fold side) or around a cut line (mode 1, fold null). An existing face
// holding the same loop is returned instead of a new one. Null when no loop
// closes: *failures is raised and, when no counter-clockwise loop was found,
// a copy of the fold line (or a line from `from` to `to`) joins *unfoldable
// with pointage 0. Sets no message code.
zface* face_walk_from_fold(zdoc_tag* ws, zdoc_tag* doc, const zgaprec* gap, zitemtree* region, zitemtree* tree,
                           zfolddesign* design, zfold* fold, zcoord_tag from, zcoord_tag to, const zcoord_tag* mid,
                           int mode, int32_t* failures, zitem** unfoldable);
// Gives the fold sides without a face the last face whose outline runs along
// them, moves the folds without any face to *dropped and rebuilds the work
// chain; unfoldable lines reached by an attached side are taken back.
void folds_attach_faces(zdoc_tag* doc, zfolddesign* design, zfold** dropped, int32_t* failures, zitem** unfoldable);

// Between begin and end, face_find_same looks the design's faces up in a box
// index of their extents (faces the walk adds or changes are kept in it)
// instead of going through the whole chain. The driver brackets its walks.
void face_walk_index_begin(zfolddesign* design);
void face_walk_index_end();
// The gap tolerances a walk tries after 0.127 and 0.0127: the steps 0.79375,
// 1.5875, 2.0, 2.5 and 3.0 up to the fixed gap g, then g, then the extra
// tolerance of a large-radius curved fold when it is above g.
std::vector<float> face_walk_ladder(float g, float extra);
// One walk with tolerance t: a counter-clockwise loop goes to walk->loop, a
// clockwise one to walk->cw_loop (or walk->retrace_loop when removing its
// backtracks shortened it); a loop whose area is below 10 t is dropped.
// Mode 1 turns a clockwise loop round instead.
void face_loop_walk(zfacewalk* walk, float t, int mode);
// The first face holding the walk's loop; a longer loop replaces its outline.
zface* face_find_same(zfolddesign* design, zfacewalk* walk);
// Whether the loop (with its extent) is the face's outline again.
bool face_same_loop(const zface* face, const zitem* loop, const zsize_tag* extent);
// Mode 0: the loop comes back to one of its vertices; mode 1: only when the
// two passes cross there.
bool loop_touches_itself(int mode, const zitem* loop);
// Every item start of a lies within 0.025 of b.
bool chain_starts_near(const zitem* a, const zitem* b);
// Removes neighbouring items that run back over each other.
void chain_remove_retraces(zitem** chain);
// Cuts out excursions that leave and return to one point; true when it did.
bool chain_remove_excursions(zitem** chain);
// Whether b runs back over a (same kind, swapped ends, equal radius and
// opposite sweep within 1e-4).
bool items_retrace(const zitem* a, const zitem* b);
// Builds the face's item tree from its outline (the tree takes the items).
void face_tree_rebuild(zdoc_tag* doc, zface* face);
// Frees what a face holds that no section owns: its tree with the outline
// (or the outline), the inner items and their tree. An outline shared with
// the source face is only let go of.
void face_items_free(zface* face);
