// Clipping items by regions: a chain is cut where it crosses the boundary of
// a closed region (or of every region bounded by the loops of another
// chain), each piece is classified inside, outside or on the boundary, and
// the pieces of the unwanted side are removed or given another line type.
#pragma once

#include <cstdint>

struct zitem;
struct zitemtree;

// The arguments of items_clip_by_region_ex.
struct zclipargs {
    zitem* region;         // closed chain
    zitemtree* region_tree;   // null: a tree is built over a copy of the region
    uint8_t side;          // 0 keeps the inside, 1 the outside
    uint8_t retype;        // re-type the unwanted side instead of removing it
    int16_t new_type;      // with retype: the type for the unwanted side (0 none)
    uint8_t keep_boundary; // items on the boundary stay whatever their type
    zitem** chain;         // the clipped chain, changed in place
};
// Clips the chain. A region tree given is freed with the region chain's
// items; without one the region chain is left untouched.
void items_clip_by_region_ex(zclipargs args);
void items_clip_by_region(zitem* region, zitemtree* region_tree, uint8_t side, uint8_t retype, int16_t new_type,
                          zitem** chain);
// Clips by every region bounded by the closed loops of the region chain,
// each outer loop with its holes; the region chain is left untouched.
void items_clip_by_chain_regions(const zitem* region, uint8_t side, uint8_t retype, zitem** chain);
// Beziers whose control points lie on the chord (within 0.005) become
// straight lines with the bezier's type, subtype and pointage.
void chain_beziers_to_lines(zitem** chain);
