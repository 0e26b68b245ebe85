// Walks of a section that go through the scan engine: the curves of a
// section as one list, and the number of designs a section places.

#include "kernel/model/item_tree.h"

#include "kernel/geom/curve_convert.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"

// Drives the scan engine over one section and uses the items it delivers one at a time: lines and
// curves are gathered into a list, included sections are counted, or the line or arc reaching
// furthest right is found. Each walk starts from a fresh item reference with the identity
// transform. A delivered item belongs to the loop, which either links it into the result or frees
// it, so the list returned here is the caller's to free and is null when nothing matched.
zitem* section_curve_list(zitemtree* section)
{
    zitemref ref;
    itemref_init_cur(section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, xform_identity, 1, &scan);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        if (item->kind == TLINE || item->kind == TBEZIER) itemlist_append_tail(item, &head, &tail);
        else item_free(&item);
    }
    return head;
}

int section_count_placed(zdoc_tag* doc, zitemtree* section)
{
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, xform_identity, 1, &scan);
    int count = 0;
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        if (item->kind == TSECTION && item_as_section(item)->include) {
            count++;
            // The contents of a counted section are passed over, so sections placed inside it add
            // nothing to the count.
            scan_skip_section(scan);
        }
        item_free(&item);
    }
    return count;
}

namespace {

// Longest length that still counts as short, and also the lead in x a short piece needs over the
// best longer one.
constexpr float SHORT_ITEM = 0.022f;

// The point of a line or arc reaching furthest in +x.
zcoord_tag rightmost_point(const zgeomline_tag& seg)
{
    zcoord_tag p = seg.end.x > seg.start.x ? seg.end : seg.start;
    if (seg.radius > 0.0f) {
        zsize_tag box;
        seg_extent(&seg, &box);
        // The arc bulges past both ends: with centre (0,0) and radius 1, running from (0,-1) to
        // (0,1) through +x, the ends give x 0 but the box gives 1, so the point becomes (1,0).
        if (p.x < box.xmax - geom_tol) p = {seg.centre.x + seg.radius, seg.centre.y};
    }
    return p;
}

}  // namespace

void section_rightmost_line(zitemtree* section, float* x, float* y, zgeomline_tag* geom)
{
    zitemref ref;
    itemref_init_cur(section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, xform_identity, 1, &scan);
    bool have = false, have_short = false;
    zcoord_tag best{-1e10f, 0.0f}, best_short{-1e10f, 0.0f};
    zgeomline_tag best_seg{}, short_seg{};
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        zitem* pieces = nullptr;
        if (item->kind == TLINE) {
            pieces = item;
        } else if (item->kind == TBEZIER) {
            pieces = item;
            itemlist_beziers_to_arcs(current_doc_get(), &pieces);
        } else {
            item_free(&item);
            continue;
        }
        for (zitem* p = pieces; p; p = p->link) {
            if (p->kind != TLINE) continue;
            const zgeomline_tag& seg = item_as_line(p)->seg;
            zcoord_tag pt = rightmost_point(seg);
            if (seg.length > SHORT_ITEM) {
                if (!have || pt.x > best.x) {
                    best = pt;
                    // Kept by value, because the pieces are freed before the next item is fetched.
                    best_seg = seg;
                    have = true;
                }
            } else if (!have_short || pt.x > best_short.x) {
                best_short = pt;
                short_seg = seg;
                have_short = true;
            }
        }
        itemlist_free(&pieces);
    }
    // With the best longer piece at x 5.000, a short one at 5.010 loses and one at 5.030 wins;
    // without a longer piece the best short one is taken.
    if (have_short && (!have || best_short.x > best.x + SHORT_ITEM)) {
        best = best_short;
        best_seg = short_seg;
        have = true;
    }
    *x = have ? best.x : -1e10f;
    *y = have ? best.y : 0.0f;
    // When no line was found, geom keeps what the caller had in it and x stays at -1e10.
    if (have && geom) *geom = best_seg;
}
