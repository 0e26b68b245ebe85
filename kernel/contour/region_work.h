// Region mode of the joined offset: the work area (a block of zstate), its
// setter, the rule, run and sample records with their free lists, and the
// preparation of the input chain and the rules before the corner walk.
// Rules get a slot (where the reach is measured) and a band (where the reach
// is nil); doubled items of the chain are classified or set aside.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/zstate.h"

struct zitem;
struct zitemtree;

// One prepared rule: the rule item (also in the caller's list of prepared
// rules), the stadium of half width M around it and the slot of half width w.
struct zregionrec {
    zitem* rule;
    zitem* band;
    zitemtree* band_tree;
    zitem* slot;
    zitemtree* slot_tree;
    zregionrec* next;
};

// One stretch of a run that follows rules (type 102).
struct zregionrun {
    zitem* items;
    zitem* copy;      // copy of the first item
    zitem* last;      // copy of the last item, reversed
    zcoord_tag start;
    zcoord_tag end;
    uint8_t cusp;
    zregionrun* next;
};

// One sample of the variable offset of an item.
struct zregionsample {
    zcoord_tag point;
    float along;
    uint8_t limited;
    float reach;
    float probe_end_dist;
    zcoord_tag offset_point;
    const zitem* items;   // head of the run
    const zitem* item;
    int32_t status;       // 0 free, 1 raised to the minimum reach, 2 short probe at a slot
    zregionsample* next;
};

// Rule types the region mode gives and reads.
constexpr int16_t region_type_follow = 102;   // keeps the reach from the rules
constexpr int16_t region_type_free = 103;
constexpr int16_t region_type_clear = 82;     // kept clear of rules and obstacles
constexpr int16_t region_type_gone = 99;      // doubled, taken out of the chain
constexpr int16_t region_type_class_a = 105;
constexpr int16_t region_type_class_b = 106;

// The work area in the interpreter state.
zregionwork& regionwork();
// True when R, W, M, G and step are finite and positive and W > M.
bool regionwork_valid(const zregionwork& w);
// Copies the parameters of p (its list fields are ignored) and takes over
// (the obstacle tree holds items of its own, not those of the obstacle list)
// *rules_in, *obstacles and *obstacle_tree (left null). Lists the work area
// held before are freed. Refuses with "UIDVAL", keeping nothing and leaving
// the caller's lists with the caller, unless regionwork_valid(p).
void regionwork_set(const zregionwork& p, zitem** rules_in, zitem** obstacles, zitemtree** obstacle_tree);
// Frees every list the work area holds and clears the list fields.
void regionwork_clear();

zregionrec* regionrec_new();
zregionrun* regionrun_new();
zregionsample* regionsample_new();
// Frees each record's rule item, band and slot (trees and items) and puts
// the records on their free list.
void regionrec_list_free(zregionrec** list);
// Frees each record's items, copy and last and puts the records back.
void regionrun_list_free(zregionrun** list);
// Puts the samples back on their free list.
void regionsample_list_release(zregionsample** list);
// Records waiting on the free lists (tests).
int regionrec_pool_count();
int regionsample_pool_count();

// The records of rule_recs whose slot box meets the box, in list order,
// found through a box tree over the slots (rebuilt when the list changed).
void regionrecs_meeting(const zsize_tag& box, std::vector<const zregionrec*>* out);

// Removes from *list its first item and every item whose ends both lie
// within tolerance of that item's carrier; the taken items are turned to run
// the first one's way and returned sorted by the position of their starts.
zitem* collinear_group_take(zitem** list, float tolerance);
// The item (consumed) cut at its crossings with the items of the tree
// (tolerance M of the work area, at most 100 points), as a list of pieces.
zitem* item_cut_at_tree_crossings(zitemtree* tree, zitem* item);
// Readies the input chain of the region mode: tangent neighbours joined,
// loops assembled through a tree (gaps to 0.79375) and threaded back into
// the chain, items of type 0 given the type, pointage and subtype of the
// nearest earlier typed item (and tangent neighbours joined again).
void region_chain_ready(zitem** chain);
// Prepares the chain in place: input rules cut at the chain go to *rules,
// doubled items are classified into notch_items, class_a, class_b, set
// aside in extra_runs or re-added as merged there-and-back pairs, and taken
// out of the chain.
void region_chain_prepare(zitem** chain, zitem** rules);
// region_chain_prepare, then one record per kept rule into rule_recs; the
// kept rule items are linked in *rules_out (owned by their records).
void region_rules_prepare(zitem** chain, zitem** rules_out);

// Walks the items of a tree whose boxes meet the box.
template <typename F>
void itemtree_each_in_box(const zitemtree* node, const zsize_tag& box, F&& f)
{
    if (node == nullptr)
        return;
    const zsize_tag& e = node->extent;
    if (!node->noextent && (e.xmin > box.xmax || e.xmax < box.xmin || e.ymin > box.ymax || e.ymax < box.ymin))
        return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr)
            f(node->item);
        return;
    }
    itemtree_each_in_box(node->left, box, f);
    itemtree_each_in_box(node->right, box, f);
}
