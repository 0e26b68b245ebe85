// Clipping items by regions: crossing splits at 0.02, classification of the
// clipped items against the region, and the keep, remove and re-type rules
// of the unwanted side.

#include "kernel/contour/region_clip.h"

#include "kernel/contour/chain_geom.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region_classify.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

namespace {

constexpr float clip_split_tol = 0.02f;
constexpr int16_t type_outside_fold = 31;
constexpr int16_t type_outside_cut = 34;
constexpr int16_t type_never_retyped = 102;

// An item tree over the chain whose items keep their line numbers' slots
// free for the side codes (the tree is built with fresh numbers).
zitemtree* tree_of(zitem* chain)
{
    return loop_tree_build(chain);
}

bool is_fold(int16_t type)
{
    return ruletype_is_fold(type);
}

}  // namespace

void chain_beziers_to_lines(zitem** chain)
{
    for (zitem** slot = chain; *slot != nullptr; slot = &(*slot)->link) {
        zitem* it = *slot;
        if (it->kind != TBEZIER) continue;
        const zbezier* b = item_as_bezier(it);
        zitem* line = item_new_collinear_line(&b->start, &b->end, &b->control1, &b->control2, it->type, it->subtype,
                                              it->pointage);
        // No line means that the control points do not lie on the chord, and the bezier stays as
        // it is.
        if (line == nullptr) continue;
        line->line = it->line;
        line->link = it->link;
        it->link = nullptr;
        item_free(&it);
        *slot = line;
    }
}

void items_clip_by_region_ex(zclipargs args)
{
    if (args.region == nullptr) return;
    if (args.chain == nullptr || *args.chain == nullptr) {
        // The tree passed in belongs to this call, so it is freed even when there is nothing to
        // clip.
        if (args.region_tree != nullptr) itemtree_free(&args.region_tree);
        return;
    }
    zitem* region = args.region;
    zitemtree* rtree = args.region_tree;
    if (rtree == nullptr) {
        // The split cuts the region's own items as well, so without a tree from the caller the
        // work is done on a copy.
        region = itemlist_copy(args.region);
        rtree = tree_of(region);
    }
    zitemtree* ctree = tree_of(*args.chain);
    itemtree_split_crossings_tol(rtree, ctree, clip_split_tol);
    // Splitting and straightening change the region's items and leave the old tree out of date.
    // Its nodes go, the items stay, and a new tree is built for the classification.
    itemtree_free_nodes(&rtree);
    chain_beziers_to_lines(&region);
    rtree = tree_of(region);
    chain_classify_by_region(rtree, false, *args.chain);
    itemtree_free(&rtree);
    itemtree_free_nodes(&ctree);
    const int16_t keep = args.side == 0 ? SIDE_INSIDE : SIDE_OUTSIDE;
    zitem** slot = args.chain;
    while (*slot != nullptr) {
        zitem* it = *slot;
        const int16_t d = it->line;
        const int16_t t = it->type;
        bool stays = true;
        if (d == SIDE_ON && args.keep_boundary) {
            stays = true;
        } else if (!args.retype) {
            // When removing, items off the boundary must be on the kept side, and items on it
            // survive only as folds.
            stays = d != SIDE_ON ? d == keep : is_fold(t);
        } else if (d != keep) {
            // A given new type applies to boundary items as well, except for type 102. Without
            // one, a fold on the unwanted side becomes 31 and another item there 34, while
            // boundary items are removed unless they are folds or already 31.
            if (args.new_type >= 1) {
                if (t != type_never_retyped) it->type = args.new_type;
            } else if (t == type_outside_fold) {
            } else if (is_fold(t)) {
                if (d >= 1) it->type = type_outside_fold;
            } else if (d >= 1) {
                it->type = type_outside_cut;
            } else {
                stays = false;
            }
        }
        // The line word held the class only for this operation and goes back to 0 before the chain
        // is handed on.
        it->line = 0;
        if (stays) {
            slot = &it->link;
        } else {
            *slot = it->link;
            it->link = nullptr;
            item_free(&it);
        }
    }
}

void items_clip_by_region(zitem* region, zitemtree* region_tree, uint8_t side, uint8_t retype, int16_t new_type,
                          zitem** chain)
{
    items_clip_by_region_ex(zclipargs{region, region_tree, side, retype, new_type, 0, chain});
}

void items_clip_by_chain_regions(const zitem* region, uint8_t side, uint8_t retype, zitem** chain)
{
    if (region == nullptr || chain == nullptr || *chain == nullptr) return;
    zloop* loops = nullptr;
    looplist_from_chain(zchainloopsargs{true, true, false, const_cast<zitem*>(region), &loops});
    if (loops == nullptr) return;
    zitem* clipped = *chain;
    *chain = nullptr;
    zitem* out = nullptr;
    while (loops != nullptr) {
        zloop* outer = loops;
        loops = outer->next;
        outer->next = nullptr;
        if (outer->tree != nullptr) itemtree_free_nodes(&outer->tree);
        // The loops up to the next group start belong to this outer loop. Their items join its
        // chain, so that one tree covers the outline and its holes.
        while (loops != nullptr && loops->group != LOOP_GROUP_START) {
            zloop* h = loops;
            loops = h->next;
            if (h->tree != nullptr) itemtree_free_nodes(&h->tree);
            itemlist_concat(h->items, &outer->items);
            h->items = nullptr;
            loop_release(&h);
        }
        zitem* merged = outer->items;
        outer->items = nullptr;
        loop_release(&outer);
        // Each region clips its own copy and the last one takes the original items, so none are
        // left over to free.
        zitem* target = loops == nullptr ? clipped : itemlist_copy(clipped);
        // The tree is passed along, so the call also frees the merged items.
        items_clip_by_region_ex(zclipargs{merged, tree_of(merged), side, retype, 0, 0, &target});
        itemlist_concat(target, &out);
    }
    *chain = out;
}
