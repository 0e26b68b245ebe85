// Display lists, the pending refresh box, redraw box lists and the view
// visibility predicates. The display hook does nothing: the host draws.

#include "kernel/draw/displist.h"

#include <cmath>

#include "kernel/draw/explode_cache.h"
#include "kernel/draw/pick.h"
#include "kernel/geom/xform.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"

namespace {

// The comparison is strict, so ten nodes are still searched pair by pair and an eleventh makes
// refreshbox_merge_step collapse the list.
constexpr int MERGE_ALL_ABOVE = 10;

bool shown()
{
    const zview_tag* view = current_view_get();
    const zdoc_tag* doc = current_doc_get();
    return view && doc && view->displayed && doc->displayed;
}

void refresh_box_clear(zdisplay_work* d)
{
    extent_init(&d->refresh_box);
}

}  // namespace

bool refresh_box_is_empty(const zsize_tag* box)
{
    // Only xmin is tested. The negated comparison also makes a NaN count as empty.
    return !(std::fabs(box->xmin) < extent_empty_limit);
}

void displist_clear()
{
    if (!zstate) return;
    zdisplay_work& d = zstate->display;
    for (zitem*& list : d.lists) itemlist_free(&list);
    d.count = 0;
}

void displist_begin()
{
    // A refresh already pending is left alone, because starting over would discard the box
    // collected so far.
    if (!zstate || zstate->display.refresh_pending || !shown()) return;
    displist_clear();
    refresh_box_clear(&zstate->display);
    zstate->display.refresh_pending = 1;
}

void displist_refresh_section(const zitemref* ref)
{
    if (!zstate) return;
    zdisplay_work& d = zstate->display;
    // The flag falls before the test for a shown view, so a hidden view loses its pending refresh
    // but keeps its lists. It rises again only after a non-empty box is stored.
    d.refresh_pending = 0;
    ui_noop();
    if (!shown()) return;
    displist_clear();
    if (!ref || !ref->section || itemtree_is_empty(ref->section)) return;
    zsize_tag box;
    node_extent_stroked(ref->section, &box);
    if (refresh_box_is_empty(&box)) return;
    d.refresh_box = box;
    d.refresh_pending = 1;
}

void displist_refresh_add(zitem* section_item)
{
    if (!zstate || !section_item || !shown()) return;
    zdisplay_work& d = zstate->display;
    zsize_tag box;
    item_extent(section_item, &box);
    if (d.refresh_pending) {
        // Unites with the box collected so far. With no refresh pending, the stored box is
        // overwritten below instead, so an earlier refresh adds nothing to the new one.
        if (!refresh_box_is_empty(&box)) extent_union(&box, &d.refresh_box);
        return;
    }
    d.refresh_box = box;
    if (!refresh_box_is_empty(&box)) d.refresh_pending = 1;
}

void refresh_box_add_section(const zitemref* ref)
{
    if (!zstate || !ref || !ref->section || !shown()) return;
    zsize_tag box;
    node_extent_stroked(ref->section, &box);
    if (!refresh_box_is_empty(&box)) extent_union(&box, &zstate->display.refresh_box);
}

void displist_add_items(zitem* chain)
{
    if (!zstate || !chain) return;
    zdisplay_work& d = zstate->display;
    // A count below 1 means no list is open, so the slot is set to null before itemlist_concat
    // appends to it.
    if (d.count < 1) {
        d.count = 1;
        d.lists[0] = nullptr;
    }
    itemlist_concat(chain, &d.lists[0]);
    const zdoc_tag* doc = current_doc_get();
    if (doc && doc->displayed) ui_noop();
}

bool displist_shown()
{
    return shown();
}

void item_display(const zitemref* ref, const zitem* item)
{
    if (!item || !shown()) return;
    doc_explode_cache_free(current_doc_get());
    if (ref && ref->has_placement) {
        // The caller's item is const and must keep its own frame, so the placement is undone on a
        // copy, which is freed after the hook.
        zitem* copy = item_copy(item);
        if (copy->kind == TLINE) {
            lineitem_unapply_xform(&ref->placement, copy);
        } else {
            ztransform_tag inverse;
            xform_invert(ref->placement, &inverse);
            xform_apply_item(&inverse, copy);
        }
        ui_noop();
        item_free(&copy);
        return;
    }
    ui_noop();
}

void displist_item_count(int key, int* count)
{
    *count = 0;
    if (key == 0) {
        if (!zstate) return;
        const zdisplay_work& d = zstate->display;
        for (int i = 0; i < d.count && i < DISPLIST_MAX; ++i) *count += itemlist_count(d.lists[i]);
        return;
    }
    const zdoc_tag* doc = current_doc_get();
    if (!doc) return;
    for (const zitem* it = doc->items; it; it = it->link)
        if (it->type == key) ++*count;
}

// ---- Box nodes

zboxnode* refreshbox_new(zboxnode** out)
{
    return areabox_new(out);
}

void refreshbox_release(zboxnode** node)
{
    areabox_free(node);
}

void refreshbox_list_release(zboxnode** list)
{
    areabox_list_free(list);
}

bool refreshbox_merge_step(zboxnode* list, bool* merged)
{
    *merged = false;
    if (!list) return false;
    int n = 0;
    for (const zboxnode* b = list; b; b = b->next) ++n;
    if (n > MERGE_ALL_ABOVE) {
        for (zboxnode* b = list->next; b; b = b->next) extent_union(&b->box, &list->box);
        // The boxes must be united before their nodes are released. The head survives, so the
        // caller's list pointer stays valid.
        refreshbox_list_release(&list->next);
        *merged = true;
        return true;
    }
    for (zboxnode* a = list; a; a = a->next) {
        // Walking by the address of the link lets b be cut out without tracking its predecessor.
        // The search returns after one merge, because the grown box may now reach nodes already
        // passed over.
        for (zboxnode** link = &a->next; *link; link = &(*link)->next) {
            zboxnode* b = *link;
            if (!extent_overlap(&a->box, &b->box)) continue;
            extent_union(&b->box, &a->box);
            *link = b->next;
            b->next = nullptr;
            refreshbox_release(&b);
            *merged = true;
            return true;
        }
    }
    return false;
}

void boxlist_add(zboxnode** list, const zsize_tag* box, bool merge_all)
{
    zsize_tag grown;
    // Stored boxes carry the margin too, so near neighbours join: 0..1 and 1.008..2 become
    // -0.005..1.005 and 1.003..2.005, which overlap.
    extent_grow(box, geom_tol, &grown);
    if (merge_all) {
        if (!*list) {
            refreshbox_new(list);
            (*list)->box = grown;
        } else {
            extent_union(&grown, &(*list)->box);
        }
        return;
    }
    for (zboxnode* b = *list; b; b = b->next) {
        if (!extent_overlap(&grown, &b->box)) continue;
        extent_union(&grown, &b->box);
        bool merged = true;
        while (merged) refreshbox_merge_step(*list, &merged);
        return;
    }
    // No merge step runs on this path, so a list of separate boxes can grow past ten nodes until a
    // later joining box collapses it.
    zboxnode* node = nullptr;
    refreshbox_new(&node);
    node->box = grown;
    node->next = *list;
    *list = node;
}

void boxlist_add_item(zboxnode** list, zitem* item, bool merge_all)
{
    if (!item) return;
    zsize_tag box;
    item_extent(item, &box);
    boxlist_add(list, &box, merge_all);
}

// ---- View predicates

void view_display_set_active(zviewdisplay* display, bool flag)
{
    // While locked, neither value is stored; only a request to activate sets a message.
    if (!display->locked) {
        display->active = flag ? 1 : 0;
        return;
    }
    if (flag) msgcode_set("ADVERS");
}

bool filter_line_accepts(const zseldata* filter, int16_t line)
{
    if (!filter) return true;
    const zcriterion* last = nullptr;
    for (const zcriterion* c = filter->criteria; c; c = c->next)
        if (c->key == CK_LINES) last = c;
    if (!last) return true;
    // The criterion may carry a chain of ranges, and one match is enough. Bounds are included:
    // 100..200 accepts both 100 and 200.
    for (; last; last = last->next_range)
        if (last->v.i.lo <= line && line <= last->v.i.hi) return true;
    return false;
}

bool itemref_view_visible(const zitemref* ref, bool* visible, zitemref* out, int* depth)
{
    *visible = false;
    *depth = 0;
    const zview_tag* view = current_view_get();
    if (!view || !ref || !ref->section) return false;
    const zitemref* pos = &view->cur;
    // The reference is the view's section or encloses it. The view's own position goes out, and
    // neither the line filter nor the depth limit is consulted.
    if (itemref_contains(ref, pos)) {
        *visible = true;
        *depth = itemref_equal(ref, pos) ? 1 : 0;
        itemref_copy(pos, out);
        return true;
    }
    if (!itemref_contains(pos, ref)) return false;
    itemref_copy(ref, out);
    // A direct child of the view's section has depth 2. With the view at the root and B inside A,
    // the climb goes from B to A once and ends at 3.
    int d = 2;
    // Placement levels below the view's own, the section levels of the
    // innermost design up to its root, then from the outermost placing node
    // beyond the view's depth up the parent links to the child of the view's
    // section. That child's line is the one the view's filter judges: a
    // design placed in a sub-section is judged by the sub-section's line, not
    // by the line of its placing node.
    d += ref->placed_count > pos->placed_count ? ref->placed_count - pos->placed_count : 0;
    const zitemtree* child = ref->section;
    if (ref->placed_count > pos->placed_count) {
        for (int guard = 0; child && guard < 10000; ++guard) {
            const zitemtree* parent = child->header ? child->header->parent : nullptr;
            if (!parent) break;
            child = parent;
            ++d;
        }
        child = ref->placed[pos->placed_count];
    }
    // Stops with child directly under the view's section, so that child->first is the line to
    // judge. The guard bounds the climb even if the parent links form a ring.
    for (int guard = 0; child && guard < 10000; ++guard) {
        const zitemtree* parent = child->header ? child->header->parent : nullptr;
        if (!parent || parent == pos->section) break;
        child = parent;
        ++d;
    }
    *depth = d;
    *visible = filter_line_accepts(&view->filter, child ? child->first : 0);
    const int16_t limit = view->display.depth_limit;
    // A limit of 3 hides depth 3 and still shows depth 2; a limit below 1 hides nothing.
    if (limit >= 1 && d >= limit) *visible = false;
    return *visible;
}

void pickresult_free(zpickresult* pick)
{
    pick->found = 0;
    item_free(&pick->item1);
    item_free(&pick->item2);
}

void pick_box_corners(zcoord_tag* lower, zcoord_tag* upper, float margin, zcoord_tag* c1,
                      zcoord_tag* c2)
{
    // The caller's corners are changed in place. With margin 1, (0,0) and (10,4) become (1,1) and
    // (9,3), giving c1 (9,1) and c2 (1,3).
    if (margin > geom_tol) {
        lower->x += margin;
        lower->y += margin;
        upper->x -= margin;
        upper->y -= margin;
    }
    *c1 = {upper->x, lower->y};
    *c2 = {lower->x, upper->y};
}

void display_mode_set(zviewdisplay* display, bool on)
{
    if (display == nullptr) return;
    // Only switching on is refused: a locked display can still be switched off here, while
    // view_display_set_active stores nothing under a lock.
    if (on && display->locked) {
        msgcode_set("ADVERS");
        return;
    }
    display->draw_mode = on ? 1 : 0;
}
