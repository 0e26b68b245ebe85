// Panels around points. A horizontal ray from the point meets the nearest
// edge on its right; the path followed from there is the panel when it holds
// the point, otherwise the ray goes on past it. The filled panel adds the
// lines lying wholly inside the path and assembles outline and holes.

#include "kernel/draw/panel_at_point.h"

#include <cmath>

#include "kernel/contour/fold_gaps.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/path_follow.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/section_build.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float TINY = 0.005f;
constexpr float PANEL_GAP = 0.254f;
// The first crossing right of x0 + 0.005 of the horizontal ray through p with
// the items of the list; false when there is none.
bool ray_first_crossing(const zitem* items, zcoord_tag p, float x0, zcoord_tag* hit)
{
    bool found = false;
    zitem* ray = nullptr;
    item_new(&ray, TLINE);
    for (const zitem* it = items; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zsize_tag b;
        item_extent(const_cast<zitem*>(it), &b);
        if (b.ymin > p.y + TINY || b.ymax < p.y - TINY || b.xmax < x0)
            continue;
        zgeomline_tag& s = item_as_line(ray)->seg;
        s.start = {b.xmin - 1.0f, p.y};
        s.end = {b.xmax + 1.0f, p.y};
        s.radius = -1.0f;
        s.length = s.end.x - s.start.x;
        int16_t n = 0;
        zisectresult r[8];
        item_intersect(it, ray, &n, r);
        for (int i = 0; i < n && i < 8; i++) {
            if (r[i].x > x0 + TINY && (!found || r[i].x < hit->x)) {
                *hit = {r[i].x, r[i].y};
                found = true;
            }
        }
    }
    item_free(&ray);
    return found;
}

// The closed path of the design's lines around the point: a ray to the right
// meets an edge, the path is followed from there, and while it does not hold
// the point the ray goes on past it (a bounded number of times). Null with
// "UINPTH" when no path holds the point.
}  // namespace

zitem* panel_path_around_point(zdoc_tag* doc, zitemtree* tree, const zitem* items, zcoord_tag p)
{
    constexpr int PASSES_MAX = 64;
    float x0 = p.x;
    for (int pass = 0; pass < PASSES_MAX; pass++) {
        zcoord_tag hit{};
        if (!ray_first_crossing(items, p, x0, &hit))
            break;
        zitem* path = path_follow_retry(doc, tree, hit, nullptr);
        msgcode_clear();
        if (path) {
            double a = path_signed_area(path);
            float len = itemlist_length(path);
            if (std::fabs(a) > 0.005 * len) {
                zitemtree* t = nullptr;
                section_build(doc, itemlist_copy(path), 0, &t);
                int16_t where = t ? itemtree_locate_point_tol(&p, t, TINY) : 2;
                itemtree_free(&t);
                if (where == 1) {
                    if (a < 0)
                        chain_reverse(&path);
                    return path;
                }
            }
            itemlist_free(&path);
        }
        x0 = hit.x;
    }
    msgcode_set("UINPTH");
    return nullptr;
}

bool panel_at_point(zdoc_tag* doc, zcoord_tag p, zloop** loops, int16_t* count)
{
    *loops = nullptr;
    *count = 0;
    if (!doc || !doc->root)
        return false;
    zitemtree* tree = design_items_tree(doc, false);
    zitem* items = tree ? section_curve_list(tree) : nullptr;
    zitem* path = tree ? panel_path_around_point(doc, tree, items, p) : nullptr;
    itemtree_free(&tree);
    if (!path) {
        itemlist_free(&items);
        if (msgcode_ok())
            msgcode_set("UINPTH");
        return false;
    }
    // The lines wholly inside the path join it.
    zitemtree* inside_test = nullptr;
    section_build(doc, itemlist_copy(path), 0, &inside_test);
    zitem* tail = path;
    while (tail->link)
        tail = tail->link;
    while (items) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        zcoord_tag a = item_start_point_val(it);
        zcoord_tag b = item_end_point_val(it);
        zcoord_tag m{(a.x + b.x) / 2, (a.y + b.y) / 2};
        bool in = itemtree_locate_point_tol(&a, inside_test, TINY) == 1 &&
                  itemtree_locate_point_tol(&b, inside_test, TINY) == 1 &&
                  itemtree_locate_point_tol(&m, inside_test, TINY) == 1;
        if (in) {
            tail->link = it;
            tail = it;
        } else {
            item_free(&it);
        }
    }
    itemtree_free(&inside_test);
    zitemtree* panel = nullptr;
    section_build(doc, path, 0, &panel);
    if (!panel || !msgcode_ok()) {
        itemtree_free(&panel);
        return false;
    }
    zitem* rest = nullptr;
    float aa = 0, bb = 0;
    int32_t open = 0;
    int16_t stroke = 0;
    loops_build(0, PANEL_GAP, &panel, &rest, &aa, &bb, &open, loops, count, &stroke);
    itemlist_free(&rest);
    itemtree_free(&panel);
    if (!*loops && msgcode_ok())
        msgcode_set("UINPTH");
    return *loops != nullptr;
}
