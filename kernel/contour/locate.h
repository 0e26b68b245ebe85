// Point location against outlines: the work record of one location, shared by
// the winding walk (chain_geom.h) and the location drivers. Location codes:
// 0 on the outline, 1 inside, 2 outside, 3 no items.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/geom/pcurve.h"

struct zitem;

constexpr int16_t LOCATE_ON = 0;
constexpr int16_t LOCATE_INSIDE = 1;
constexpr int16_t LOCATE_OUTSIDE = 2;
constexpr int16_t LOCATE_NO_ITEMS = 3;

constexpr int locate_piece_max = 6;

// One entry of the piece list of a bezier: a parameter, its point and the
// direction angle from the located point to it.
struct zlocatepiece {
    float t;
    zcoord_tag point;
    float angle;
};

// The work record of one location (local to the call).
struct zlocatectx {
    const zcoord_tag* point;   // the point located
    float* angle;              // accumulated turning angle (the caller's variable)
    float xmin, ymin, xmax, ymax;   // the square of half-width tolerance about the point
    float tolerance;
    zitem* head;               // the collected chain
    zitem* tail;
    uint8_t bridged;           // the collected items do not form one connected chain
    uint8_t on;                // the point was found on an item
    // The streamed walk of one run (locate_winding_item, _chord, _end): the
    // elements are handed in order and read in place, nothing is copied.
    double run_sum;            // turning angle of the run so far
    zcoord_tag run_end;        // end of the last element handed in
    float run_a0;              // angle from the point to that end
    uint8_t run_open;          // an element was handed in
    uint8_t run_stop;          // the point lies on an element of this run
    zpcurve curve;             // parametric form of the current bezier
    int16_t piece_count;
    zlocatepiece pieces[locate_piece_max];   // kept in increasing parameter order
};

// A context for the point with the tolerance box about it; the angle pointer
// is the caller's accumulator (set to 0 here).
void locate_ctx_init(zlocatectx* ctx, const zcoord_tag* point, float tolerance, float* angle);

struct zitemtree;
struct zloop;

// ---- Locating points against the outline of an item tree

// Location code of the point against the outline of the tree's line, arc and
// bezier items read in line order; the total turning angle seen from the
// point and whether the items break into separate runs are handed back. A
// null or empty tree gives LOCATE_NO_ITEMS.
int16_t itemtree_locate_point_ex(const zcoord_tag* point, zitemtree* tree, float tolerance, float* angle,
                                 uint8_t* bridged);
int16_t itemtree_locate_point_tol(const zcoord_tag* point, zitemtree* tree, float tolerance);
// itemtree_locate_point_ex at tolerance 0.005.
int16_t itemtree_locate_point(const zcoord_tag* point, zitemtree* tree, float* angle, uint8_t* bridged);
// The first determinate location of the chain's points (item starts, then
// midpoints of items whose start is on the outline, the last item's end);
// 0 when every point tried is on the outline or the chain is empty.
int16_t chain_locate_against_tree(const zitem* chain, zitemtree* tree);

// An outline prepared for many locations: its runs are found once (the
// plain location walks every item for them each time). The tree must not
// change while the record is in use; release it with locate_prep_release.
struct zlocateprep {
    zitemtree* tree;                 // the outline
    int count;                       // its curve items
    bool broken;                     // the items break into separate runs
    std::vector<zitemtree*> runs;    // trees of copies, one per run, when broken
};
void itemtree_locate_prepare(zitemtree* tree, zlocateprep* prep);
void locate_prep_release(zlocateprep* prep);
// itemtree_locate_point_ex against a prepared outline (the same codes).
int16_t itemtree_locate_point_prepared(const zcoord_tag* point, const zlocateprep* prep, float tolerance,
                                       float* angle, uint8_t* bridged);
// chain_locate_against_tree against a prepared outline.
int16_t chain_locate_prepared(const zitem* chain, const zlocateprep* prep);
// True when loop A (with its tree) lies inside loop B.
bool loop_inside_loop(const zloop* a, const zloop* b);
// loop_inside_loop with B's outline prepared in PREP, which keeps it for the
// next test against the same B (prepared afresh when PREP holds another
// outline; start PREP with a null tree, release it when done). B's tree must
// not change while PREP holds it.
bool loop_inside_loop_prepared(const zloop* a, const zloop* b, zlocateprep* prep);
// The point of greatest x of the outline, the item holding it and the
// parameter on that item. An inner node without children sets "WILNON" and
// gives a null item.
void itemtree_rightmost_point(const zitemtree* tree, zcoord_tag* point, zitem** item, float* param);
// The loop whose tree box reaches furthest right (ties within 0.005 of
// overlapping boxes go to the larger signed area).
void looplist_pick_rightmost(zloop* list, zloop** choice);
// The nearest crossing of a horizontal ray from the point to the right with
// the tree's items: its point, item and parameter on the item.
void itemtree_ray_right(zitemtree* tree, const zcoord_tag* point, bool* found, zcoord_tag* cross, zitem** item,
                        float* param);
// A point inside the outline found by scan lines across its box; with the
// weighted flag the search starts towards the box's upper right.
void itemtree_interior_point_ex(zitemtree* tree, bool weighted, zcoord_tag* point);
void itemtree_interior_point(zitemtree* tree, zcoord_tag* point);
// A point inside the closed shape of the chain, at least 0.02 from the chain
// where the search finds one (a second search runs on the chain turned a
// quarter turn about the origin).
void chain_interior_point(const zitem* chain, zcoord_tag* point);
