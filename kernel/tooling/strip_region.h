// Stripping regions: the closed regions of a layout that the stripping tools
// work on, one record per outer region or hole, taken from a pool and kept in
// singly linked lists.
#pragma once

#include <cstdint>

#include "kernel/geom/geom_types.h"

struct zitem;
struct zitemtree;
struct zplacement;

constexpr int16_t STRIPREGION_OUTER = 1;
constexpr int16_t STRIPREGION_HOLE = 2;

struct zstripregion {
    int16_t kind;                  // STRIPREGION_OUTER or STRIPREGION_HOLE
    zitem* items;                  // the closed chain; owned
    zitemtree* tree;               // an item tree over a copy of the chain, or null; owned
    zsize_tag box;                 // extent of the chain
    const zplacement* placement;   // the one-up placement it came from, or null
    zstripregion* next;
};

// A cleared record from the pool (else the heap).
zstripregion* stripregion_new();
// Links the record at the list's tail.
void stripregion_append(zstripregion* region, zstripregion** list);
// Frees the record's chain and tree and returns it to the pool; the pointer is cleared.
void stripregion_free(zstripregion** region);
// Frees every record of the list; the head is cleared.
void stripregionlist_free(zstripregion** list);
int stripregionlist_count(const zstripregion* list);
