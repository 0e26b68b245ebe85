// Separators of rubber pieces: narrow gaps across the rubber edge at regular
// distances, written as bridges of explicit positions on the outline items.
// A rebuilt piece loses all its bridges, has its tangent neighbours joined
// and gets its separators anew; near a parallel crease the separator reach
// stops at the crease.

#pragma once

#include <vector>

#include "kernel/tooling/rubber_model.h"

struct zdoc_tag;
struct zitem;

// Most separator positions on one edge chain.
constexpr int RUBBER_SEP_MAX = 500;

// A piece being rebuilt: its outline (owned by the caller), type index and
// selection index (-1 for none).
struct zrubpiece {
    zitem* outline;
    int type_index;
    int sel_index;
};

// A crease rule of the die (a copy, owned by the list) with its rule width.
struct zrubcrease {
    zitem* item;
    float width;
};
void rubber_creases_free(std::vector<zrubcrease>* creases);

// Clears every bridge of the outline and joins tangent neighbours across the
// closed outline; with "RUBP.USESEP" on and both records present, places the
// separators of the type's selection. *outline is replaced by the result.
void rubber_piece_rebuild(zdoc_tag* doc, const zrubparams& params, const std::vector<zrubsel>& sels,
                          const std::vector<zrubtype>& types, int type_index, zitem** outline);
// Places the separators on the piece (its outline is replaced). Pieces
// without a type or selection record get none.
void rubber_separators_place(zdoc_tag* doc, const zrubparams& params, const std::vector<zrubsel>& sels,
                             const std::vector<zrubtype>& types, zrubpiece* piece);
// As rubber_separators_place with the crease list given.
void rubber_separators_place_creases(const zrubparams& params, const std::vector<zrubsel>& sels,
                                     const std::vector<zrubtype>& types, const std::vector<zrubcrease>& creases,
                                     zrubpiece* piece);
// The crease rules of the die (copies with their widths).
std::vector<zrubcrease> rubber_crease_rules(zdoc_tag* doc);
// True when a start point of the list lies farther than the width from the
// axis through the box centre and the start point farthest from it.
bool chain_wider_than(const zitem* list, float width);
// Removes the most crowded of the count positions (sorted, along a chain of
// the total length; closed for a ring).
void rubber_separator_drop(float* positions, int* count, float total, bool closed);
// The reach of a separator at distance d along the item, shortened to stop at
// a crease that runs parallel on the item's right within 8.
float rubber_separator_reach(const zitem* item, float d, const std::vector<zrubcrease>& creases, float reach);
// The number of separators aimed at on an edge chain of length L with the
// distance s0 (ring or circle, wide piece), before the one added for the
// drop step.
int rubber_separator_target(float length, float s0, bool ring_or_circle, bool wide);
// The positions along the edge chain (at most 500), the distance shrunk in
// passes until the target is met; returns their count.
int rubber_separator_positions(const zitem* chain, bool circle, const zrubparams& params, float w, int target,
                               float* positions);
