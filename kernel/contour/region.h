// Region booleans: the intersection, differences and union of two regions
// and the union of many, computed by splitting the boundaries at their
// crossings, classifying every boundary item against the other region,
// keeping the pieces of the wanted sides and joining them end to start into
// closed loops, with coincident boundary pieces as bridges.
#pragma once

#include <cstdint>
#include <vector>

struct zitem;
struct zitemtree;
struct zloop;
struct zchainpiece;

// Region modes.
constexpr int16_t REGION_AND = 0;         // A intersected with B
constexpr int16_t REGION_A_MINUS_B = 1;
constexpr int16_t REGION_B_MINUS_A = 2;
constexpr int16_t REGION_OR = 3;

// One region of a union: a closed chain and its tree (both owned).
struct zregionnode {
    zitem* items;
    zitemtree* tree;
    zregionnode* next;
};
zregionnode* region_new();
// Takes a new region for the chain (reversed when clockwise) at the end of the list.
void region_node_close(zitem* chain, zregionnode** list);
// Frees the regions with their trees and items.
void regionlist_free(zregionnode** list);

// A is copied; B's chain and tree are freed. The loops (group 1000, named
// "H", each with a tree) are neither nested nor grouped.
void region_boolean(const zitem* a, zitem* b, zitemtree* b_tree, int16_t mode, zloop** loops);
// Modes 0, 2 and 3, avoiding the piece work when the regions do not cross;
// boolean results are nested with bridged holes and grouped. A stays the
// caller's; B is freed or becomes the result.
void region_combine(zitem* a, zitemtree* a_tree, zitem* b, zitemtree* b_tree, int16_t mode, zloop** loops);
// The union of the regions (every boundary outside all others survives); the
// regions are freed.
void regionlist_union(zregionnode** regions, bool inside_mark, bool rebuild, bool nest, bool crossing_check,
                      int16_t bridge_mode, zloop** loops, int16_t* count);
// The arguments of section_union_regions.
struct zunionargs {
    uint8_t frame;          // drop the frame drawn around the regions from the first loop
    zitemtree* source;      // united into the target, then freed
    zloop* extra;           // loops added before the last classification
    int16_t extra_count;
    zitemtree* target;
};
// Unites the closed regions of the target section with those of the source
// and writes the result back into the target as classified loop sections.
void section_union_regions(zunionargs args);
// Unites the regions of the list (taken over, the list emptied) and writes
// the result into the target as section_union_regions does once it has
// collected them; the target's own content is left alone.
void regions_unite_into(zregionnode** list, bool frame, zloop* extra, zitemtree* target);
// The line and bezier items of a section gathered into one region per
// sub-section (class mode 0) or per stroked group section (class mode 1).
void section_regions_collect(zitemtree* section, int16_t class_mode, zregionnode** regions);
// The same chains (copies, in scan order) before region_node_close turns
// each counter-clockwise and makes it a region.
void section_region_chains(zitemtree* section, int16_t class_mode, std::vector<zitem*>* chains);
// Joins pieces end to start into closed loops; bridge mode 0 combines the
// bridging pieces, 1 cuts them where they are needed. Every piece is used or freed.
void pieces_build_loops(zchainpiece** wanted, zchainpiece** bridging, bool close, int16_t bridge_mode,
                        zloop** loops);
