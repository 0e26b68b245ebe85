// Item classification against a region for the region booleans and the
// clipping code: every item of a chain is labelled inside, outside or on the
// boundary in its line-number word, labelled items are grouped into pieces,
// closed pieces found twice are removed, and the two bridge lines of a
// bridged hole are marked so that they count as neither side.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zchainpiece;

// Classes held in the line-number word while an operation runs.
constexpr int16_t SIDE_ON = 0;
constexpr int16_t SIDE_INSIDE = 1;
constexpr int16_t SIDE_OUTSIDE = 2;
constexpr int16_t SIDE_NO_REGION = 3;
constexpr int16_t SIDE_DEGENERATE = 98;
constexpr int16_t SIDE_TWIN_BRIDGE = 99;
constexpr int16_t type_twin_bridge = 32767;   // rule type of a marked pair of hole bridges

// Stores the class of every item of the chain against the region. With keep
// an item already inside stays inside (only better classes are written).
void chain_classify_by_region(zitemtree* region, bool keep, zitem* chain);
// True when exactly two straight items of the region, of opposite
// directions, cross the stretch from p1 to p2 (and no arc does).
void region_boundary_doubled(zitemtree* region, const zcoord_tag* p1, const zcoord_tag* p2, bool* doubled);
// The two probe points a hundredth either side of the line from s to e at
// its middle m, to test for a slit; false when s and e are one point.
bool line_slit_probes(const zcoord_tag& s, const zcoord_tag& e, const zcoord_tag& m, zcoord_tag* p1, zcoord_tag* p2);
// Copies the items of class 0 or k into pieces: class k to the wanted list,
// class 0 joined into runs to the boundary list; reversed with the flag.
void chain_group_by_class(const zitem* chain, int16_t k, bool reverse, zchainpiece** wanted,
                          zchainpiece** boundary);
// The same, the pieces taking the items themselves out of the chain, which
// keeps the rest in order.
void chain_group_by_class_take(zitem** chain, int16_t k, bool reverse, zchainpiece** wanted, zchainpiece** boundary);
// Takes every closed piece out of the list; of two equal closed pieces of the
// same sense one goes to the kept list, of opposite sense both are freed.
void pieces_drop_duplicate_loops(zchainpiece** kept, zchainpiece** list);
// Pairs of code-99 lines and arcs joining the same two points in opposite
// directions get code 32767.
void chain_mark_twin_bridges(zitem* chain);
// A piece record for the chain with its end points; appended at the tail.
zchainpiece* chainpiece_append(zitem* items, zchainpiece** list);
void chainpiece_refresh(zchainpiece* piece);
// Frees every piece's items and pushes the records.
void chainpiece_list_free(zchainpiece** list);
