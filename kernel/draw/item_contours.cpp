// Contours from a loose item list, over a temporary section tree of the
// items: every joint is looked up by a small box scan of the tree, and a
// chain grows through the joint only when exactly one other line or bezier
// ends there. Items taken into a chain are marked in the tree by the
// pointage 0x7fff.

#include "kernel/draw/item_contours.h"

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int16_t TAKEN = 0x7fff;
constexpr float JOINT_TOL = 0.01f;
constexpr float STOP_TOL = 0.005f;
constexpr float BOX_GROWTH = 0.005f;
const ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

struct grow_run {
    zdoc_tag* doc;
    zitemtree* tree;
    const zitem* stop;
    int mode;
    int16_t type;        // code, subtype and pointage of the chain's first item
    uint8_t subtype;
    int16_t pointage;
};

bool near(const zcoord_tag& a, const zcoord_tag& b)
{
    return point_dist(a.x, a.y, b.x, b.y) < JOINT_TOL;
}

// One growth step at point p: the chain's end (forward) or start. source is
// the tree item the chain's end item was copied from. Returns the tree item
// added, or null when the chain stops.
zitem* grow(const grow_run& run, const zcoord_tag& p, const zitem* source, bool forward, zitem** head,
            zitem** tail)
{
    if (run.stop != nullptr && itemlist_min_dist(&p, run.stop) < STOP_TOL)
        return nullptr;
    zscandata* scan = nullptr;
    scan_start_section(run.doc, run.tree, nullptr, geom_tol, identity, &scan);
    if (scan != nullptr)
        scan_clip_point(p, JOINT_TOL, scan);
    int count = 0;
    zitem* found = nullptr;
    bool found_reversed = false;
    zitem* n = nullptr;
    while (scan != nullptr && scan_next(&scan, &n) != nullptr) {
        if (n == nullptr)
            continue;
        if (n->kind == TNULL || n->kind == TSECTION) {
            item_free(&n);
            continue;
        }
        if ((n->kind != TLINE && n->kind != TBEZIER) || n == source)
            continue;
        zcoord_tag s{};
        zcoord_tag e{};
        item_end_points(n, &s, &e);
        // Forward growth wants an item that starts at p, backward growth one
        // that ends there; the other end means the copy is turned.
        const zcoord_tag& wanted = forward ? s : e;
        const zcoord_tag& other = forward ? e : s;
        if (near(wanted, p)) {
            ++count;
            found = n;
            found_reversed = false;
        } else if (near(other, p)) {
            ++count;
            found = n;
            found_reversed = true;
        }
    }
    if (scan != nullptr)
        scan_end(&scan);
    if (count != 1)
        return nullptr;
    if (run.mode == CONTOURS_CONNECTED) {
        if (found->pointage == TAKEN)
            return nullptr;
    } else if (found->type != run.type || found->subtype != run.subtype || found->pointage != run.pointage) {
        return nullptr;
    }
    zitem* copy = item_copy(found);
    copy->link = nullptr;
    found->pointage = TAKEN;
    if (found_reversed)
        item_reverse(copy);
    if (forward) {
        (*tail)->link = copy;
        *tail = copy;
    } else {
        copy->link = *head;
        *head = copy;
    }
    return found;
}

}  // namespace

zcontour* contourlist_from_items(const zitem* stop, int mode, zitem* items)
{
    if (items == nullptr)
        return nullptr;
    grow_run run{};
    run.doc = current_doc_get();
    run.stop = stop;
    run.mode = mode;
    run.tree = section_build_sequential(run.doc, items);
    if (run.tree == nullptr)
        return nullptr;
    zitem* order = nullptr;
    section_item_list(run.tree, &order);
    zcontour* result = nullptr;
    zcontour** result_tail = &result;
    for (zitem* seed = order; seed != nullptr; seed = seed->link) {
        if (seed->pointage == TAKEN)
            continue;
        zitem* head = item_copy(seed);
        head->link = nullptr;
        zitem* tail = head;
        run.type = seed->type;
        run.subtype = seed->subtype;
        run.pointage = seed->pointage;
        seed->pointage = TAKEN;
        if (mode != CONTOURS_SINGLE) {
            const zitem* end_source = seed;
            zcoord_tag p{};
            for (;;) {
                item_end_point(tail, &p);
                const zitem* next = grow(run, p, end_source, true, &head, &tail);
                if (next == nullptr)
                    break;
                end_source = next;
            }
            const zitem* start_source = seed;
            for (;;) {
                item_start_point(head, &p);
                const zitem* next = grow(run, p, start_source, false, &head, &tail);
                if (next == nullptr)
                    break;
                start_source = next;
            }
        }
        chain_close_gaps(head);
        zcontour* c = contour_new();
        c->items = head;
        itemlist_extent(head, &c->box);
        extent_grow(&c->box, BOX_GROWTH, &c->box);
        *result_tail = c;
        result_tail = &c->next;
    }
    itemtree_free(&run.tree);
    return result;
}
