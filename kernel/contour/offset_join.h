// Joining offset pieces: pieces whose offsets touch are gathered into
// clusters, a cluster's items go into one temporary item tree (the join
// tree), the outline is traced through it, each traced stretch is erased from
// the tree, and the traced paths are kept or dropped by their orientation and
// by how they meet what was kept already. Pieces that cross nothing pass
// through as they are. A loop of the other orientation is a hole of the
// result when it keeps the full distance from the closed pieces before their
// offset and lies inside what was kept (the hole of an outline bridged to it
// by a slit). The join tree is process-wide: not reentrant.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/contour/offset_piece.h"

struct zitem;
struct zitemtree;

// Result codes of the join.
constexpr int OFFSET_JOIN_OK = 0;
constexpr int OFFSET_JOIN_LOOPED = 1;     // tracing kept starting from the same two points
constexpr int OFFSET_JOIN_LOST = 2;       // a traced path was not found in the join tree

// The record of one cluster's join.
struct zoffsetjoin {
    zitem** out;
    zoffsetpiece* cluster;
    uint8_t closedpieces;
    uint8_t leftwise;
    uint8_t done;
    uint8_t startmatch;
    const std::vector<zgeomline_tag>* source;   // closed pieces before their offset, or null
    std::vector<zitem*>* holes;                 // loops of the other orientation, settled last
};

// Start guard of a cluster's tracing: the last two start points and how often
// a start repeated one of them.
struct zjoinguard {
    zcoord_tag p1{1e10f, 1e10f};
    zcoord_tag p2{1e10f, 1e10f};
    int repeats = 0;
};

// Notes a start point; true when it repeated one of the last two for the
// ninth time in a row (the join then ends with OFFSET_JOIN_LOOPED).
bool joinguard_repeats(zjoinguard* g, const zcoord_tag& p);

// Empties the join tree and its line counter.
void jointree_clear();
// The join tree (tests).
zitemtree* jointree_get();

// Builds the offset chain in *out from the pieces, which all end on the
// offset-piece pool. closed_results tells that an open piece's offset closed
// on itself. source holds the segments of the closed pieces before their
// offset; without it loops of the other orientation are dropped. Returns one
// of the codes above.
int offset_pieces_join(zoffsetpiece* pieces, float d, bool closed_results, zitem** out,
                       const std::vector<zgeomline_tag>* source = nullptr);
// Splits off and judges a loop at the path's end, and appends the rest to
// the output when it ends on a piece of the cluster.
void offset_path_take(zitem** path, zoffsetjoin* join);
// Appends the loop to the output or frees it; a loop of the other
// orientation goes to the join's hole candidates when it has them.
void offset_loop_keep(zitem** loop, zoffsetjoin* join);
// Appends every hole candidate of the join that keeps at least |d| - 0.005
// from the source segments and lies inside the output's loops (winding 1 in
// the orientation of the kept loops); frees the others.
void offset_holes_settle(zoffsetjoin* join, float d);
// Winding number of the closed loop about the point (+1 inside a
// counter-clockwise loop, -1 inside a clockwise one); 0 on the loop.
int loop_winding_at(const zitem* loop, const zcoord_tag* p);
// Removes the piece from the cluster and recycles it.
void offsetpiece_drop(zoffsetpiece* piece, zoffsetjoin* join);
// Removes from the join tree what the path covers; mode 0 at 0.005, mode 1 at 0.1.
void jointree_erase_path(const zitem* path, int mode, bool* erased);
// Replaces a join-tree item by its parts outside [g, h] (g at start, h at end foot).
void jointree_cut_item(zitem* k, const zcoord_tag* start, float g, const zcoord_tag* end_foot, float h,
                       bool* found);
// True when the path P then Q (Q starts where P ends) turns left at the joint.
bool items_turn_left(const zitem* p, const zitem* q);
// The signed area of the probe loop that items_turn_left measures (positive:
// left) and the reach it used.
double items_turn(const zitem* p, const zitem* q, float* reach = nullptr);
// True when some two items of the chain cross other than at a shared joint
// (the last and first items share one when the chain is closed).
bool chain_self_crosses(const zitem* chain, bool closed);
