// The loop builder: the loose line, arc and bezier items of a section become
// a graph of chains meeting at chain ends, small gaps are bridged, the graph
// is walked keeping to the right, and the walk's closed candidates and open
// pieces become `zloop` outlines, holes and open loops according to one of
// thirteen modes. Also the builder's steps, which a few other callers use.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zloop;
struct zloopcand;
struct zhalfchain;
struct zchainend;

// Turns the section's items into loops by mode (0 to 12). The tree may be
// emptied, freed and nulled or kept, by mode; rest, areas, open flag, loops,
// count and stroke flag are written (every one cleared first). When the
// crossing split of modes 3 to 6 meets 10000 crossings nothing is built and
// "UILSPA" is set: mode 3 keeps the tree as it was (its crossings are counted
// before any is cut), modes 4 to 6 free and null it. Mode 3 runs on the
// user's own section (HOLEs), which would otherwise lose its drawing without
// a word or be left cut by a command that failed; modes 4 to 6 work on trees
// their callers hand over.
void loops_build(int16_t mode, float tolerance, zitemtree** tree, zitem** rest, float* area_a, float* area_b,
                 int32_t* open_flag, zloop** loops, int16_t* count, int16_t* stroke_flag);

// True, with "UILSPA" set, when loops_build refuses the tree in the mode for
// its crossings before changing anything: mode 3 with 10000 or more (every
// pair of items counted both ways, nothing cut). A command can ask before it
// notes the section for UNDO.
bool loops_build_refuses(int16_t mode, zitemtree* tree);

// Whether loops_build may build its chains over the items of a section it
// frees or clears afterwards instead of over copies (on unless a test
// compares the two).
void loops_build_takeover_allow(bool allow);

// The arguments of loops_build_classify.
struct zloopbuildargs {
    int16_t mode;
    float tolerance;
    zitemtree* tree;
    zitem** rest;
    float* area_a;
    float* area_b;
    int32_t* open_flag;
    // The caller has asked loops_build_refuses of the tree already: its
    // crossings are not counted a second time.
    bool crossings_counted = false;
};
// loops_build, then the loops written into the tree (or, in mode 10, into
// the view's current section) as named sections by classify_loops.
void loops_build_classify(zloopbuildargs args);

// A new unnamed section that takes over the list's items, numbered 1, 2, 3, ...
// in list order: the work tree the loop builder is given.
zitemtree* loop_work_tree(zitem* list);
// The loops of a work tree's items by loops_build in the mode; the tree and
// the items left over are freed. Each loop holds its own chain, its type
// marks taken off, without a tree. count and open (may be null) receive the
// builder's loop count and open flag.
zloop* loops_of_tree(zitemtree* tree, int16_t mode, float tolerance, int16_t* count, int32_t* open);
// Mode 0, groups joined, and the loops written back into the section.
void section_build_loops(float tolerance, zitemtree* section);

// The arguments of looplist_from_chain.
struct zchainloopsargs {
    bool nest;      // holes bridged into their outlines
    bool orient;    // nest several loops, turn a single one counter-clockwise
    bool stop;      // a run also ends where it comes back to its first point
    zitem* chain;   // not changed
    zloop** out;
};
// Cuts a chain into connected runs, each copied into a loop; returns the
// number of loops (before nesting when orienting).
int16_t looplist_from_chain(zchainloopsargs args);

// ---- Builder steps

// Every line and arc of the section gets rule type 1.
void section_set_cut_type(zitemtree* tree);
// Collects the section's items into chains (copies) with their half-chain
// pairs and chain ends; a chain stops where not exactly one free item joins,
// except (stop flag clear) a chain whose first item has type 10, 12 or 41 to
// 80. The group code is 1000 unless a group section of class 1001 to 1999 is met.
void chains_from_section(zitemtree* tree, bool stop, int16_t* group, zhalfchain** halves, zchainend** ends);
// The chain end at the point (the first within 0.005), made at the head of
// the list when there is none; the half-chain is attached to it.
zchainend* chainend_attach(const zcoord_tag* point, zchainend** ends, zhalfchain* half);
// Removes the second of two chains between the same chain ends that retrace
// one another; returns the number removed.
int chains_remove_doubled(zhalfchain** halves, zchainend** ends);
// Frees the chain's items and unlinks both half-chains from their chain ends
// and from the list; the records go back to the pool.
void halfchain_pair_remove(zhalfchain* half, zhalfchain** halves);
// Bridges dangling chain ends across gaps up to the tolerance and collects
// the chains again; the bridge lines made go to *bridges.
void gaps_bridge(int16_t mode, int16_t* group, float tolerance, zhalfchain** halves, zchainend** ends,
                 zitem** bridges);
// The stub test of gap bridging: whether the chain (from the dangling end,
// shorter than the tolerance) starts near the item; *along tells whether it
// lies along it.
bool chain_stub_along(float tolerance, const zitem* item, const zitem* chain, bool* along);
// True when the closed path has almost no area (below 0.005 times the
// length) and no two of its non-neighbouring items cross.
bool path_is_degenerate(const zitem* chain, float length);
// Where a walk starts: the chain end or half-chain of the rightmost item.
void walk_start(zhalfchain* halves, zchainend** start, zhalfchain** first);
// The half-chain leaving the chain end that turns least (most to the right)
// from the direction of arrival.
void walk_next(const zhalfchain* arriving, zchainend* end, zhalfchain** chosen);
float halfchain_start_angle(const zhalfchain* half);
bool item_runs_down_at_xmax(const zitem* item);
bool joint_turn_test(const zitem* a, const zitem* b);
bool splice_turns_inward(const zitem* arriving, const zitem* leaving, const zitem* piece);
// The candidate's items rebuilt (copies) from its half-chains, starting
// inside the first one's first item.
void loopcand_items_rebuild(zhalfchain* first, zitem** chain);
void loopcands_merge_by_component(zloopcand** cands, int16_t mode, zloop** loops, int16_t* count);
void pieces_to_loops(int16_t mode, zhalfchain** pieces, zloop** loops, int16_t* count);
void candidates_to_loops(zloopcand** closed, int16_t group, uint16_t kind, zloop** loops, int16_t* count);
// 0 when the other loops lie inside the largest; 2 when as many or more lie
// outside; plus 1 when the largest is not closed.
int loops_outline_check(zloop* first);
// Orients each loop by its nesting level (odd counter-clockwise, even
// clockwise); the level goes to order.
void looplist_orient_by_depth(zloop* list);
// Stable order by (kind + 1) mod 3: clockwise, then open, then counter-clockwise.
void looplist_sort_by_kind(zloop** list);
