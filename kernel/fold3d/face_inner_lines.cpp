// Inner cut lines of a face. Cut lines of type 261 are chained as type 1
// (marked in their flags byte for the length of one call) and get their
// type back afterwards; chains are the contour records of kernel/contour.

#include "kernel/fold3d/face_inner_lines.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/doubles.h"
#include "kernel/contour/loop_build.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

// Written over the whole flags2 byte of a 261 item that face_inner_lines_rebuild turns into type
// 1, and tested by equality; the byte's earlier content is not kept, and it ends as 0.
constexpr uint8_t FLAG_261 = 2;

void ends_of(const zcontour* c, zcoord_tag* s, zcoord_tag* e)
{
    chain_end_points(c->items, s, e);
}

float dist_pp(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

void contour_free(zcontour* c, zcontour** list)
{
    // Unlinked first, while the record and its next pointer are still valid.
    contourlist_unlink(c, list);
    itemlist_free(&c->items);
    contour_release(&c);
}

}  // namespace

// An inner item goes when its middle lies within lim of the outline and it runs nearly parallel to
// the outline there. Both tests are needed: a line that merely crosses or touches the outline near
// its middle is close but not parallel, and stays.
void face_inner_items_drop_on_outline(const zfolddesign* design, const zitem* outline, zitem** inner)
{
    // Grows with the board: caliper 0.5 gives 0.05 + 0.1 = 0.15.
    const float lim = 0.1f * design->caliper + 0.1f;
    if (!*inner)
        return;
    for (zitem* it = (*inner)->link; it;) {
        zitem* next = it->link;
        zcoord_tag m, d, foot, od;
        item_mid_point(it, &m);
        item_dir_at_param(it, 0.5f, &d);
        float along;
        zitem* o = chain_nearest_point(outline, &m, &foot, &along);
        if (o && dist_pp(foot, m) <= lim) {
            item_dir_near_point(o, &m, &foot, &od);
            // The absolute value lets an item drawn against the outline's direction count too.
            // Read as a cosine, 0.99 allows a turn of about 8 degrees.
            if (std::fabs(vec_dot(d, od)) > 0.99f) {
                zitem* gone = it;
                itemlist_delete(inner, &gone);
            }
        }
        it = next;
    }
}

// Moves the contours whose two ends coincide by point_same from the list to the returned one,
// keeping their order; contours without items stay behind. Ends that only nearly meet are left for
// contours_join_open.
zcontour* contours_take_closed(zcontour** list)
{
    zcontour* closed = nullptr;
    for (zcontour* c = *list; c;) {
        zcontour* next = c->next;
        zcoord_tag s, e;
        ends_of(c, &s, &e);
        if (c->items && point_same(&s, &e)) {
            contourlist_unlink(c, list);
            c->next = nullptr;
            contourlist_append(c, &closed);
        }
        c = next;
    }
    return closed;
}

// Each item keeps its end, and the item after it is moved to meet it; the last wraps round to the
// first, so the chain must be a loop. A contour shorter than m loses its items, but its record
// stays in the caller's list.
void contour_trim_joints(float m, zcontour* contour)
{
    if (itemlist_length(contour->items) < m) {
        itemlist_free(&contour->items);
        return;
    }
    for (zitem* it = contour->items; it; it = it->link) {
        zitem* succ = it->link ? it->link : contour->items;
        zcoord_tag e = item_end_point_val(it);
        item_end_point_set(succ, e, true);
    }
}

void contours_drop_short(float m, zcontour** list)
{
    for (zcontour* c = *list; c;) {
        zcontour* next = c->next;
        if (itemlist_length(c->items) < m)
            contour_free(c, list);
        c = next;
    }
}

// Chains the open contours end to end within tol and moves those that become loops to *closed. A
// contour grows only at its end, by the one neighbour that has an end there; what finds no unique
// neighbour stays in *open.
void contours_join_open(zcontour** open, zcontour** closed)
{
    const float tol = 0.025f;
    zcontour* newly = nullptr;
    bool changed = true;
    // Another pass is made after a change because a join or a closed loop leaving the list can
    // turn an ambiguous meeting into a unique one. Every change takes one contour out of *open, so
    // the passes run out by themselves.
    for (int round = 0; changed && round < 10000; round++) {
        changed = false;
        for (zcontour* r = *open; r;) {
            zcontour* next = r->next;
            zcoord_tag s, e;
            ends_of(r, &s, &e);
            if (dist_pp(s, e) <= tol) {
                contourlist_unlink(r, open);
                r->next = nullptr;
                contourlist_append(r, &newly);
                changed = true;
                r = next;
                continue;
            }
            int count = 0;
            zcontour* best = nullptr;
            bool best_at_end = false;
            float bd = 1e30f;
            for (zcontour* o = *open; o; o = o->next) {
                if (o == r)
                    continue;
                zcoord_tag os, oe;
                ends_of(o, &os, &oe);
                // Both ends of the other contour are tried, since open chains may run in either
                // direction.
                for (int k = 0; k < 2; k++) {
                    float d = dist_pp(k == 0 ? os : oe, e);
                    if (d > tol)
                        continue;
                    count++;
                    if (d < bd) {
                        bd = d;
                        best = o;
                        best_at_end = k == 1;
                    }
                }
            }
            // Two or more ends near e are a branch, and no choice is made: with ends 0.01 and 0.02
            // away count is 2, and r stays as it is although the first is nearer.
            if (count >= 2 || !best) {
                r = next;
                continue;
            }
            // best may be the very contour next points at, so next must not be used after this;
            // the loop stays on r and reads r->next anew.
            contourlist_unlink(best, open);
            if (best_at_end)
                chain_reverse(&best->items);
            itemlist_concat(best->items, &r->items);
            // The items belong to r now, so the record is released without them.
            best->items = nullptr;
            contour_release(&best);
            changed = true;
            // r is tested once more at once, with its new end.
        }
    }
    // This comes before the trimming: with the same tol, no contour left in newly is short enough
    // for contour_trim_joints to empty it.
    contours_drop_short(tol, &newly);
    contours_drop_short(tol, open);
    for (zcontour* c = newly; c; c = c->next)
        contour_trim_joints(tol, c);
    while (newly) {
        zcontour* c = newly;
        newly = c->next;
        c->next = nullptr;
        contourlist_append(c, closed);
    }
}

namespace {

// The named entries of the section, in line order.
void section_entries(zitemtree* node, std::vector<zitemtree*>* out)
{
    for (zitemtree* c : {node->left, node->right}) {
        if (!c || c->kind < TREE_SECTIONS)
            continue;
        // A node with a header is an entry and is not searched further; one without is only a
        // branch on the way to entries.
        if (c->header)
            out->push_back(c);
        else
            section_entries(c, out);
    }
}

}  // namespace

void section_keep_first_class1000(zitemtree* section)
{
    if (!section)
        return;
    // The entries are collected before anything is unlinked, so the walk never runs over a tree
    // that is changing. Entries of other classes are left alone.
    std::vector<zitemtree*> entries;
    section_entries(section, &entries);
    bool first = true;
    for (zitemtree* n : entries) {
        if (n->header->sclass != 1000)
            continue;
        if (first) {
            first = false;
            continue;
        }
        itemtree_unlink(n);
        itemtree_free(&n);
    }
}

namespace {

// Removes the doubles of the list against the tree (or among themselves
// when tree is null) and re-threads the list; the tree's items are
// re-threaded into *tree_items when given.
void itemlist_remove_doubles(zitem** list, zitemtree* tree, float tol, zitem** tree_items)
{
    if (!*list)
        return;
    zitemtree* own = nullptr;
    // The items move into a temporary tree for the comparison. If no tree results, the list stays
    // empty.
    section_build(nullptr, *list, 0, &own);
    *list = nullptr;
    if (!own)
        return;
    itemtree_remove_doubles(own, tree ? tree : own, tol);
    // Threaded before the nodes are freed: only the nodes go, the surviving items live on in
    // *list, in the tree's order.
    section_item_list(own, list);
    itemtree_free_nodes(&own);
    if (tree && tree_items)
        section_item_list(tree, tree_items);
}

// Builds and classifies the loops of the face's tree; only the first group
// section stays, and the outline is threaded from the tree again.
void face_loops_classify(zface* face)
{
    if (!face->tree)
        return;
    // A message code raised by the classification alone is cleared again, while one that was
    // already set on entry is kept for the caller.
    const bool had_code = !msgcode_ok();
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    loops_build_classify(zloopbuildargs{0, 0.01f, face->tree, &rest, &a, &b, &open});
    itemlist_free(&rest);
    if (!had_code)
        msgcode_clear();
    section_keep_first_class1000(face->tree);
    section_item_list(face->tree, &face->outline);
    face->state = 2;
}

}  // namespace

// Hands the inner items to the caller, who must give them back through face_inner_give. A section
// hanging under a parent keeps its node and is only emptied, with its extent reset, so the
// parent's link stays good; a tree of its own loses its nodes.
zitem* face_inner_take(zface* face)
{
    zitem* inner = nullptr;
    zitemtree* t = face->inner_tree;
    if (t && t->parent) {
        section_item_list(t, &inner);
        itemtree_free_nodes(&t->left);
        itemtree_free_nodes(&t->right);
        extent_init(&t->extent);
        t->noextent = 0;
    } else if (t) {
        section_item_list(t, &inner);
        itemtree_free_nodes(&face->inner_tree);
    } else {
        inner = face->inner_items;
    }
    face->inner_items = nullptr;
    return inner;
}

// Takes over the items; null is allowed and adds nothing to an existing tree. inner_items is then
// threaded from the tree again, so list and tree hold the same items.
void face_inner_give(zface* face, zitem* items)
{
    if (face->inner_tree) {
        if (items)
            section_append_items(nullptr, items, face->inner_tree, 29900);
    } else {
        section_build(nullptr, items, 0, &face->inner_tree);
    }
    face->inner_items = nullptr;
    if (face->inner_tree)
        section_item_list(face->inner_tree, &face->inner_items);
}

void face_inner_lines_rebuild(zfolddesign* design, zface* face)
{
    zitem* inner = face_inner_take(face);
    if (inner) {
        itemlist_split_wide_arcs(inner);
        face_inner_items_drop_on_outline(design, face->outline, &inner);
        itemlist_remove_doubles(&inner, face->tree, geom_tol, &face->outline);
        // The outline was just threaded anew from the face's tree, so its joints are closed again
        // before it is used.
        if (face->outline) {
            if (fold_build_hooks.close_gaps)
                fold_build_hooks.close_gaps(face->outline, 0.015f);
            else
                chain_close_gaps(face->outline);
        }
    }
    zitem* cuts = nullptr;
    zitem* others = nullptr;
    while (inner) {
        zitem* it = inner;
        inner = it->link;
        it->link = nullptr;
        // Disguised as type 1, these lines land in cuts and can chain with the ordinary cut lines.
        if (it->type == 261) {
            it->type = 1;
            it->flags2 = FLAG_261;
        }
        itemlist_append(it->type == 1 ? &cuts : &others, it);
    }
    itemlist_remove_doubles(&others, nullptr, geom_tol, nullptr);
    zcontour* open = cuts ? chain_follow(nullptr, cuts, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
    for (zcontour* c = open; c; c = c->next)
        for (zitem* it = c->items; it; it = it->link)
            if (it->flags2 == FLAG_261) {
                it->type = 261;
                it->flags2 = 0;
            }
    // Exact loops leave first, so their ends do not count as neighbours and block a join in
    // contours_join_open.
    zcontour* closed = contours_take_closed(&open);
    contours_join_open(&open, &closed);
    zitem* lines = contourlist_join_chains(&open);
    zitem* loops = contourlist_join_chains(&closed);
    itemlist_concat(others, &lines);
    // Closed cut loops become part of the face's outline: the old nodes are freed while the
    // outline list keeps the items, the loops are appended, and tree and classification are made
    // again from the result.
    if (loops) {
        itemlist_remove_doubles(&loops, face->tree, geom_tol, &face->outline);
        if (face->tree)
            itemtree_free_nodes(&face->tree);
        itemlist_concat(loops, &face->outline);
        face_tree_rebuild(nullptr, face);
        face_loops_classify(face);
    } else if (face->state == 2) {
        face_loops_classify(face);
    }
    if (lines) {
        // Cut lines and the other items were kept apart until now, so doubles between the two
        // groups can only be found here.
        itemlist_remove_doubles(&lines, nullptr, 0.01f, nullptr);
        itemlist_arcs_to_lines_ex(&lines, design->no_folds ? -1.0f : 0.0f, 0.5f);
    }
    face_inner_give(face, lines);
}

void face_inner_items_simplify(zface* face)
{
    constexpr int many_items = 500;
    int n = 0;
    for (const zitem* it = face->inner_items; it; it = it->link)
        n++;
    // 499 items are left untouched, 500 are merged.
    if (n < many_items)
        return;
    // The section may hang in the design's tree and be shared by the
    // design's copies: it keeps its node and is emptied and refilled in
    // place, its old items leaving with it.
    zitem* items = face->inner_tree ? itemlist_copy(face->inner_items) : face->inner_items;
    face->inner_items = nullptr;
    if (face->inner_tree) {
        // The old items go with the clearing, which is why items is a copy when there is a tree.
        itemtree_clear(face->inner_tree);
        extent_init(&face->inner_tree->extent);
        face->inner_tree->noextent = 0;
    }
    // Runs of connected items, each merged on its own.
    zitem* merged = nullptr;
    while (items) {
        zitem* last = items;
        // A run lasts while each item ends where the next one starts: A-B, B-C, D-E gives one run
        // of two items and one of a single item.
        while (last->link) {
            const zcoord_tag e = item_end_point_val(last), s = item_start_point_val(last->link);
            if (!point_same(&e, &s))
                break;
            last = last->link;
        }
        zitem* run = items;
        items = last->link;
        last->link = nullptr;
        collinear_merge(&run);
        itemlist_concat(run, &merged);
    }
    if (face->inner_tree) {
        if (merged)
            section_append_items(nullptr, merged, face->inner_tree, 29900);
    } else {
        section_build(nullptr, merged, 0, &face->inner_tree);
    }
    if (face->inner_tree)
        section_item_list(face->inner_tree, &face->inner_items);
    else
        face->inner_items = merged;
}
