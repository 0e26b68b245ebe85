// Adjacent designs overlay. The window is the one-up's cut-line box widened
// by the design's margin; the owner's "L1" is scanned outside the one-up's
// own lines and clipped to the window, and every line or arc found is mapped
// back by the inverse of the one-up's placement.

#include "kernel/layout/adjacent_designs.h"

#include <algorithm>

#include "kernel/geom/xform.h"
#include "kernel/lang/labels.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int ADJACENT_LABEL = 21;      // "Adjacent Designs"
constexpr int ADJACENT_LAYER_TYPE = 5;
constexpr int ADJACENT_LINE = 15000;    // the section "U1" of the copies
constexpr int ADJACENT_LIMIT = 29900;
constexpr int16_t COPY_RULE_TYPE = 14;
constexpr int16_t COPY_POINTAGE = 0;
constexpr float SCAN_TOL = 0.005f;
constexpr float WINDOW_MIN = 10.0f;

// A scan of the owner's "L1" over the line ranges with the cut-line filter;
// null on failure (no code left).
zscandata* l1_scan(zdoc_tag* owner, zitemtree* l1, const zseldata* filter, const int16_t* lo, const int16_t* hi,
                   int ranges)
{
    zitemref ref{};
    itemref_init(owner, l1, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, SCAN_TOL, filter, 0, xform_identity, 1, &scan);
    // A scan that could not be started counts as one that finds nothing: the code is cleared and
    // the caller's loops test for null.
    if (scan == nullptr) {
        msgcode_clear();
        return nullptr;
    }
    // The ranges are copied into the scan after its start, so they have to be in place before the
    // first scan_next; the caller's arrays are not needed afterwards.
    scan->line_count = static_cast<int16_t>(ranges);
    for (int i = 0; i < ranges; ++i) {
        scan->line_lo[i] = lo[i];
        scan->line_hi[i] = hi[i];
    }
    return scan;
}

}  // namespace

int adjacent_designs_refresh(zdoc_tag* design, zview_tag* view)
{
    if (design == nullptr || design->root == nullptr || design->oneup_line <= 0 || design->oneup_owner == nullptr)
        return 0;
    zdoc_tag* owner = design->oneup_owner;
    const int16_t line = design->oneup_line;
    zitemtree* l1 = l1_section(owner);
    msgcode_clear();
    zitemtree* oneup = l1 != nullptr ? section_find_line(l1, line) : nullptr;
    if (oneup == nullptr || oneup->header == nullptr || oneup->header->placement == nullptr)
        return 0;
    // Taken by value, so that the inverse computed after the scans does not reach back into the
    // one-up's header.
    const ztransform_tag placement = oneup->header->placement->xform;

    zseldata filter{};
    filter_key11_upto(1, false, &filter);
    // The box of the one-up's own cut lines.
    zsize_tag e;
    extent_init(&e);
    {
        const int16_t lo[1] = {line};
        const int16_t hi[1] = {line};
        zscandata* scan = l1_scan(owner, l1, &filter, lo, hi, 1);
        zitem* it = nullptr;
        while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
            if (it == nullptr)
                continue;
            // Items of kind TNULL and TSECTION add nothing to the box, but they are freed like the
            // others, since each item handed out belongs to this loop.
            if (it->kind != TNULL && it->kind != TSECTION) {
                zsize_tag b;
                item_extent(it, &b);
                extent_union(&b, &e);
            }
            item_free(&it);
        }
        if (scan != nullptr)
            scan_end(&scan);
        msgcode_clear();
    }
    // Without a single cut line the union stays empty, and the extent stored with the one-up's
    // section serves as the box.
    if (extent_is_empty(&e))
        e = oneup->extent;

    // The margin is a percentage of the box size added on each side, because each window edge is
    // measured from the opposite edge of the box. A box of 0..200 by 0..100 with margin 50 gives c
    // = 1.5, w = 300 and h = 150, so the window is -100..300 by -50..150.
    const double c = 1.0 + static_cast<double>(design->oneup_margin) / 100.0;
    // The lower bound keeps a window open around a flat box: a single vertical line at x = 5 with
    // margin 0 gives w = 10 and a window from -5 to 15.
    const double w = std::max(static_cast<double>(e.xmax) - e.xmin, static_cast<double>(WINDOW_MIN)) * c;
    const double h = std::max(static_cast<double>(e.ymax) - e.ymin, static_cast<double>(WINDOW_MIN)) * c;
    zsize_tag window;
    window.xmin = static_cast<float>(e.xmax - w);
    window.xmax = static_cast<float>(e.xmin + w);
    window.ymin = static_cast<float>(e.ymax - h);
    window.ymax = static_cast<float>(e.ymin + h);

    // The neighbours' cut lines in the window.
    zitem* list = nullptr;
    zitem* tail = nullptr;
    {
        const int16_t lo[2] = {0, static_cast<int16_t>(line + 2)};
        const int16_t hi[2] = {static_cast<int16_t>(line - 2), 30001};
        zscandata* scan = l1_scan(owner, l1, &filter, lo, hi, 2);
        // The window is in the layout's coordinates, so the clip has to work before the copies are
        // mapped back. It selects the lines that meet the box; a selected line keeps its full
        // length.
        if (scan != nullptr)
            scan_clip_box(window, scan);
        zitem* it = nullptr;
        while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
            if (it == nullptr)
                continue;
            if (it->kind != TLINE) {
                item_free(&it);
                continue;
            }
            // The item now belongs to the list, so its link is cleared before appending and the
            // loop's pointer is dropped afterwards.
            it->link = nullptr;
            itemlist_append_tail(it, &list, &tail);
            it = nullptr;
        }
        if (scan != nullptr)
            scan_end(&scan);
        msgcode_clear();
    }
    filter_reset(&filter);
    ztransform_tag inv{};
    xform_invert(placement, &inv);
    // From layout to design coordinates: with the one-up placed at (1000, 500), a neighbour's side
    // at x = 1195 becomes x = 195.
    itemlist_transform(&inv, list);
    itemlist_fill_type_pointage(list, COPY_POINTAGE, COPY_RULE_TYPE);

    const char* name = uilabel_get(ADJACENT_LABEL);
    int number = -1;
    zitemtree* section = overlay_find_by_name(design, name, &number);
    msgcode_clear();
    // An existing layer is only emptied and refilled, so repeated refreshes neither add a second
    // one nor disturb the order of the overlays.
    if (section != nullptr) {
        itemtree_clear(section);
    } else {
        const int n = overlay_add(design, view, name, ADJACENT_LAYER_TYPE, false);
        msgcode_clear();
        // No section has taken the copies at this point, so they are freed here.
        if (n < 1) {
            itemlist_free(&list);
            return 1;
        }
        // Moving the layer to the front gives the sections new lines, while the view's filter
        // refers to them by line. The old lines must therefore be noted after the layer is added
        // and before it is moved; otherwise the filter would select the wrong sections.
        int16_t old_lines[OVERLAY_LINES_LEN] = {};
        overlay_lines_map(design, old_lines);
        overlay_move_first(design, n);
        if (view != nullptr)
            filter_lines_remap(design, old_lines, &view->filter);
        section = overlay_find_by_name(design, name, &number);
        msgcode_clear();
        if (section == nullptr) {
            itemlist_free(&list);
            return 1;
        }
    }
    // With no neighbour in reach the list is empty, but the layer and its section are made all the
    // same.
    zitemtree* u1 = itemtree_node_new();
    section_name_insert(u1, "U1", ADJACENT_LINE, section);
    section_append_items(design, list, u1, ADJACENT_LIMIT);
    msgcode_clear();
    return 1;
}
