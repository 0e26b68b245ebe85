// Waste regions of a layout sheet: one record per closed piece of waste (or
// per one-up outline and hole while the regions are built), with the
// boundary pieces it is built from. Both record kinds come from pools of
// their own and are kept in singly linked lists.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zplacement;
struct zwasteregion;

// States of a waste region.
constexpr int32_t WASTE_UNSET = 0;
constexpr int32_t WASTE_ENCLOSED = 2;      // enclosed by one one-up (also a one-up's hole)
constexpr int32_t WASTE_LOWER_HOLE = 3;    // covered by a lower stripping hole
constexpr int32_t WASTE_UPPER_TOOL = 4;    // holds upper-board tooling
constexpr int32_t WASTE_FRAME = 5;         // edge waste on the lower edge, or a frame piece
constexpr int32_t WASTE_CONFLICT = 6;      // 6 and 7 alternate along a conflict corridor
constexpr int32_t WASTE_ALTERNATE = 7;
constexpr int32_t WASTE_EDGE = 8;          // edge waste away from the lower edge

// Origin marks.
constexpr uint32_t WASTE_ORIGIN_STRIP = 1;   // split off by a frame strip
constexpr uint32_t WASTE_ORIGIN_FRAME = 2;   // the outline holds sheet-frame lines

// Kinds of boundary pieces.
constexpr int32_t EDGE_JOIN_CROSSING = -1;   // joining line that crosses stripping rules
constexpr int32_t EDGE_JOIN = 0;             // joining line (rule type 99), or a loose rule chain
constexpr int32_t EDGE_HOLE = 1;             // contour of a hole
constexpr int32_t EDGE_CUT = 2;              // stripping-rule cut, partnered across
constexpr int32_t EDGE_FRAME = 3;            // piece of the sheet frame
constexpr int32_t EDGE_ONEUP = 10;           // piece of a one-up outline, reversed

struct zregionedge {
    int32_t kind;
    zitem* chain;            // owned
    zsize_tag box;
    zwasteregion* owner;
    zregionedge* partner;    // the reversed twin across a cut or joining line, or null
    zwasteregion* oneup;     // for a one-up piece, the outline region it came from
    zregionedge* next;
};

struct zwasteregion {
    int32_t state;
    uint8_t fixed;                 // the classification decided the state for good
    uint32_t origin;
    zregionedge* edges;            // boundary pieces in order, or null once rebuilt; owned
    zitem* outline;                // the closed chain; owned
    zitemtree* tree;               // an item tree over a copy of the outline, or null; owned
    zsize_tag box;                 // extent of the outline (or of the pieces)
    const zplacement* placement;   // the one-up placement it came from, or null
    zwasteregion* next;
};

// A cleared record from the pool (else the heap).
zwasteregion* wasteregion_new();
// Links the record at the list's tail.
void wasteregion_append(zwasteregion* region, zwasteregion** list);
// Takes the region out of the list; false when it was not there. Its next link is cleared.
bool wasteregion_unlink(zwasteregion* region, zwasteregion** list);
// Frees the record's outline, tree and pieces and returns it to the pool; the pointer is cleared.
void wasteregion_free(zwasteregion** region);
// Frees every record of the list; the head is cleared.
void wasteregion_list_free(zwasteregion** list);
int wasteregion_list_count(const zwasteregion* list);

// A cleared piece from the pool (else the heap).
zregionedge* regionedge_new();
// Frees the chains of the pieces and returns them to the pool; the head is cleared.
void regionedge_list_free(zregionedge** list);

// Recomputes the piece's box from its chain.
void regionedge_box_update(zregionedge* edge);
// The region's box becomes the union of its pieces' boxes (each recomputed)
// and every piece's owner the region.
void wasteregion_edges_update(zwasteregion* region);

// A copy of the region's outline, or while it still has pieces, of their
// chains joined in order.
zitem* wasteregion_outline_copy(const zwasteregion* region);
