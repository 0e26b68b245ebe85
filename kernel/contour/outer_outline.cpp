// Outer outline of the items behind an item reference.

#include "kernel/contour/outer_outline.h"

#include <cmath>

#include "kernel/geom/curve_convert.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/path_state.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/core/zstate.h"

namespace {
constexpr float PROBE_TOLERANCE = 0.01f;
constexpr int PROBE_CANDIDATES = 9;
constexpr float NO_POINT = -1e10f;

// Line, arc and bezier copies (longer than 0.005) behind the reference that
// pass the filter.
zitem* items_of(const zitemref* ref, const zseldata* filter)
{
    zscandata* scan = nullptr;
    scan_start(ref, nullptr, 0.005, filter, 0, xform_identity, 1, &scan);
    zitem* head = nullptr;
    zitem** tail = &head;
    while (zitem* item = outline_scan_next(&scan)) {
        *tail = item;
        tail = &item->link;
    }
    if (scan) scan_end(&scan);
    return head;
}

zitem* probe_line(float x0, float y0, float x1, float y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {x0, y0};
    s.end = {x1, y1};
    s.radius = -1.0f;
    s.length = std::hypot(x1 - x0, y1 - y0);
    return it;
}

bool touches(const zitem* it, const zitem* probe)
{
    zsize_tag a;
    zsize_tag b;
    item_extent(const_cast<zitem*>(it), &a);
    item_extent(const_cast<zitem*>(probe), &b);
    extent_grow(&b, PROBE_TOLERANCE, &b);
    return extent_overlap(&a, &b);
}

// The start point on a candidate: the middle of an item lying along the
// right edge, else its crossing with the probe of greatest x (*from: the
// item that gave the point).
void candidate_point(const zitem* it, const zitem* probe, float xmax, zcoord_tag* p, float* best_x,
                     const zitem** from)
{
    if (it->kind != TLINE) return;
    const zgeomline_tag& s = item_as_line(it)->seg;
    float margin = std::fmin(0.015f, 0.03f * s.length + 0.005f);
    if (s.start.x >= xmax - margin && s.end.x >= xmax - margin) {
        if (s.radius < 0.0f) *p = {(s.start.x + s.end.x) / 2.0f, (s.start.y + s.end.y) / 2.0f};
        else {
            double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x) + s.sweep / 2.0;
            *p = {static_cast<float>(s.centre.x + s.radius * std::cos(a0)),
                  static_cast<float>(s.centre.y + s.radius * std::sin(a0))};
        }
        *best_x = p->x;
        *from = it;
        return;
    }
    int16_t count = 0;
    zcoord_tag p1;
    zcoord_tag p2;
    seg_intersect_tol(&s, &item_as_line(probe)->seg, PROBE_TOLERANCE, &count, &p1, &p2);
    if (count >= 1 && p1.x > *best_x) {
        *p = p1;
        *best_x = p1.x;
        *from = it;
    }
    if (count >= 2 && p2.x > *best_x) {
        *p = p2;
        *best_x = p2.x;
        *from = it;
    }
}

// A start at the end point of its item may sit at a gap, where no item
// leaves the start and the walk finds no way on: the middle of the item
// starts the walk instead.
void start_off_end(const zitem* from, zcoord_tag* p)
{
    if (!from || from->kind != TLINE) return;
    const zgeomline_tag& s = item_as_line(from)->seg;
    if (std::hypot(s.end.x - p->x, s.end.y - p->y) > PROBE_TOLERANCE) return;
    seg_point_at(&s, s.length / 2, p);
}
}  // namespace

// The box the probes are laid along is that of the line, arc and bezier
// items behind the reference (with or without a filter), not the section's
// own box: texts, marks and other items widen that box, and a probe on its
// right edge then meets no line at all.
// Beziers are turned into arcs and lines before the probes: a bezier left
// as it is would be passed over, so that a curved right edge let the
// horizontal probe start the walk on the left edge, where going up keeps
// the shape on the right and the outline runs clockwise (an area of the
// wrong sign). The walk starts on the right edge whatever its items are.
zitem* itemref_outer_outline(const zitemref* ref, const zseldata* filter, float gap)
{
    if (!ref || !ref->section || extent_is_empty(&ref->section->extent)) return nullptr;
    zitem* items = items_of(ref, filter);
    if (!items) return nullptr;
    itemlist_beziers_to_arcs(ref->doc, &items);
    if (!items) return nullptr;
    zsize_tag box;
    itemlist_extent(items, &box);
    zcoord_tag start{0.0f, 0.0f};
    float best_x = NO_POINT;

    // The vertical probe on the right edge: of the first items it meets the
    // one reaching furthest up and down gives the start.
    zitem* probe = probe_line(box.xmax, box.ymin, box.xmax, box.ymax);
    const zitem* cand = nullptr;
    float reach = -1.0f;
    int seen = 0;
    for (zitem* it = items; it && seen < PROBE_CANDIDATES; it = it->link) {
        if (it->kind != TLINE || !touches(it, probe)) continue;
        ++seen;
        const zgeomline_tag& s = item_as_line(it)->seg;
        zsize_tag e;
        item_extent(it, &e);
        float r = std::fabs(s.end.y - s.start.y);
        if (s.radius > 0.0f) r = e.ymax - e.ymin;
        if (r > reach) {
            reach = r;
            cand = it;
        }
    }
    const zitem* from = nullptr;
    if (cand) candidate_point(cand, probe, box.xmax, &start, &best_x, &from);
    if (best_x <= NO_POINT) {
        item_free(&probe);
        float ym = (box.ymin + box.ymax) / 2.0f;
        probe = probe_line(box.xmin, ym, box.xmax, ym);
        for (zitem* it = items; it; it = it->link)
            if (touches(it, probe)) candidate_point(it, probe, box.xmax, &start, &best_x, &from);
    }
    if (best_x > NO_POINT) start_off_end(from, &start);
    item_free(&probe);
    itemlist_free(&items);
    if (best_x <= NO_POINT) return nullptr;
    zcoord_tag target = start;
    return path_follow(*ref, filter, start, static_cast<float>(M_PI / 2.0), &target, PATH_KEEP_RIGHT,
                       PATH_TYPE_PLAIN, gap);
}
