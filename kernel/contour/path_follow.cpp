// Path following: the walk driver, the candidate cache around the current
// item, the choice of the first item, one step with its candidate records
// and their ordering keys, the clean-up of the finished path, and the
// retries over several gap sizes. Construction lines are followed as
// unbounded carriers; the pieces walked on them become line items.

#include "kernel/contour/path_follow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/doubles.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/display_hooks.h"

int path_step_bound = path_step_max;

namespace {

bool path_has_filter = false;    // the run's filter limits the items followed
int16_t bezier_running = 0;      // running number of converted beziers in the cache

constexpr float path_no_distance = 1e20f;
constexpr int16_t type_closing_line = 32764;   // the straight line a step draws across a gap

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

bool seg_is_arc(const zgeomline_tag& s) { return s.radius >= 0.0f; }

bool item_is_con(const zitem* it) { return it->kind == TCONLINE; }

// The geometry walked on an item: a line or arc item's segment, or a
// construction item's carrier from its point (a line 100 long, or its whole
// circle).
zgeomline_tag walk_seg(const zitem* it)
{
    if (it->kind != TCONLINE)
        return seg_of(it);
    zgeomline_tag s{};
    seg_from_conline(item_as_conline(it), &s);
    return s;
}

bool seg_full_circle_like(const zgeomline_tag& s, float gap)
{
    return s.radius >= 0.0f && geom_2pi * s.radius < s.length + gap;
}

zsize_tag seg_box(const zgeomline_tag& s, float m)
{
    zsize_tag b;
    seg_x_range(&s, m, &b.xmin, &b.xmax);
    seg_y_range(&s, m, &b.ymin, &b.ymax);
    return b;
}

bool box_within(const zsize_tag& inner, const zsize_tag& outer)
{
    return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin &&
           inner.ymax <= outer.ymax;
}

bool box_meets(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

float dist2(const zcoord_tag& a, const zcoord_tag& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// ---- Candidate cache

// The boxes of the cached candidates grown by the reach of the crossing
// search (twice the gap), kept while the cache and the reach stay: a step
// looks only at the candidates whose box meets its item's.
struct zcandboxes {
    std::vector<const zitem*> items;
    std::vector<zsize_tag> boxes;   // empty box for a construction item
    std::vector<zsize_tag> near;    // the same grown by the point tolerance only
    float reach = -1.0f;
    bool valid = false;
};
zcandboxes cand_boxes;

void cand_boxes_build(float reach)
{
    if (cand_boxes.valid && cand_boxes.reach == reach)
        return;
    cand_boxes.items.clear();
    cand_boxes.boxes.clear();
    cand_boxes.near.clear();
    for (const zitem* b = zpathstate.candidates; b != nullptr; b = b->link) {
        if (b->kind != TLINE && b->kind != TCONLINE)
            continue;
        const bool con = item_is_con(b);
        cand_boxes.items.push_back(b);
        cand_boxes.boxes.push_back(con ? zsize_tag{1.0f, -1.0f, 1.0f, -1.0f} : seg_box(seg_of(b), reach));
        cand_boxes.near.push_back(con ? zsize_tag{1.0f, -1.0f, 1.0f, -1.0f} : seg_box(seg_of(b), geom_tol));
    }
    cand_boxes.reach = reach;
    cand_boxes.valid = true;
}

// The section whose candidate cache outlives a walk (see path_cache_hold).
const zitemtree* cache_hold_section = nullptr;

bool cache_held()
{
    return cache_hold_section != nullptr && zpathstate.ref.section == cache_hold_section &&
           zpathstate.ref.placed_count == 0 && !zpathstate.ref.has_placement && !path_has_filter;
}

void cache_clear()
{
    cand_boxes.valid = false;
    itemlist_free(&zpathstate.candidates);
    zpathstate.candidates_box = zsize_tag{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
}

// The held section's cache set aside while a walk over another section runs
// (a walk round a loop just found, say), and whether the cache in use is the
// held section's.
struct zheldcache {
    zitem* candidates = nullptr;
    zsize_tag box{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
    bool live_is_held = false;
};
zheldcache held_cache;

// At the start of a walk: a walk over the held section takes up its cache
// again, any other walk starts from an empty one.
void cache_begin_walk()
{
    const bool held = cache_held();
    if (held == held_cache.live_is_held) {
        if (!held)
            cache_clear();
        return;
    }
    if (held) {
        cache_clear();
        zpathstate.candidates = held_cache.candidates;
        zpathstate.candidates_box = held_cache.box;
        held_cache.candidates = nullptr;
    } else {
        itemlist_free(&held_cache.candidates);
        held_cache.candidates = zpathstate.candidates;
        held_cache.box = zpathstate.candidates_box;
        zpathstate.candidates = nullptr;
        cand_boxes.valid = false;
        cache_clear();
    }
    held_cache.live_is_held = held;
}

bool cache_filled()
{
    return zpathstate.candidates_box.xmin <= zpathstate.candidates_box.xmax;
}

}  // namespace

// Refills the cache for the item's box grown by the margin, unless that box
// lies within the cached one. A construction item always refills: it clips
// the scan itself and leaves the cached box empty.
void pathcand_cache_fill(const zitem* item, float margin)
{
    const bool con = item_is_con(item);
    zsize_tag box{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
    if (!con) {
        const zsize_tag want = seg_box(seg_of(item), margin);
        if (cache_filled() && box_within(want, zpathstate.candidates_box))
            return;
        // The cache reaches past the wanted box by the box's own size, at
        // least 16 and at most 40. A step needs only the wanted box; the pad
        // is for speed: the next items of a walk round a panel usually lie
        // inside it, so the section is scanned again less often.
        const float pad = std::fmin(std::fmax(16.0f, std::fmax(want.xmax - want.xmin, want.ymax - want.ymin)), 40.0f);
        box = zsize_tag{want.xmin - pad, want.xmax + pad, want.ymin - pad, want.ymax + pad};
    }
    cand_boxes.valid = false;
    itemlist_free(&zpathstate.candidates);
    zpathstate.candidates_box = box;
    zitem* mask = con ? nullptr : item_new_mask_box(box);
    const zitem* clip = con ? item : mask;
    zscandata* scan = nullptr;
    scan_start(&zpathstate.ref, clip, geom_tol, path_has_filter ? &zpathstate.filter : nullptr, 0, xform_identity,
               1, &scan);
    zitem* tail = nullptr;
    zitem* got = nullptr;
    while (scan != nullptr && scan_next(&scan, &got) != nullptr) {
        if (got == nullptr)
            continue;
        got->link = nullptr;
        if (got->kind == TLINE) {
            if (seg_of(got).length > geom_tol && (con || box_meets(seg_box(seg_of(got), geom_tol), box))) {
                got->line = 0;
                itemlist_append_tail(got, &zpathstate.candidates, &tail);
            } else {
                item_free(&got);
            }
        } else if (got->kind == TCONLINE) {
            got->line = 0;
            itemlist_append_tail(got, &zpathstate.candidates, &tail);
        } else if (got->kind == TBEZIER) {
            zitem* pieces = got;
            itemlist_beziers_to_arcs(current_doc_get(), &pieces);
            ++bezier_running;
            while (pieces != nullptr) {
                zitem* p = pieces;
                pieces = p->link;
                p->link = nullptr;
                if (p->kind == TLINE && seg_of(p).length > geom_tol) {
                    p->line = bezier_running;
                    itemlist_append_tail(p, &zpathstate.candidates, &tail);
                } else {
                    item_free(&p);
                }
            }
        } else {
            item_free(&got);
        }
    }
    if (scan != nullptr)
        scan_end(&scan);
    item_free(&mask);
}

// ---- Crossings of the probe with one cached item

// Orders the crossings ascending along the probe (an exchange sort: few
// records, and equal positions keep their order).
void ray_crossings_sort(zpathcrossings* r)
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 1; i < r->n; ++i)
            if (r->ta[i] < r->ta[i - 1]) {
                std::swap(r->ta[i], r->ta[i - 1]);
                std::swap(r->tb[i], r->tb[i - 1]);
                std::swap(r->pa[i], r->pa[i - 1]);
                std::swap(r->pb[i], r->pb[i - 1]);
                swapped = true;
            }
    }
}

namespace {

void isl_add(zpathcrossings* r, const zcoord_tag& pa, float ta, const zcoord_tag& pb, float tb)
{
    for (int i = 0; i < r->n; ++i)
        if (point_same(&r->pa[i], &pa) && point_same(&r->pb[i], &pb))
            return;
    if (r->n >= 6)
        return;
    r->pa[r->n] = pa;
    r->ta[r->n] = ta;
    r->pb[r->n] = pb;
    r->tb[r->n] = tb;
    ++r->n;
}

void isl_move(zpathcrossings* r, int from, int to)
{
    r->pa[to] = r->pa[from];
    r->pb[to] = r->pb[from];
    r->ta[to] = r->ta[from];
    r->tb[to] = r->tb[from];
}

// The squared tolerance under which two results count as one, from the
// crossing angle at the first result.
float isect_angle_tolerance(const zgeomline_tag& a, const zgeomline_tag& b, const zpathcrossings& r)
{
    if (r.n == 0)
        return 2.5e-5f;
    zcoord_tag u, v;
    seg_dir_at(&a, &r.pa[0], &u);
    seg_dir_at(&b, &r.pb[0], &v);
    const float s = std::fabs(vec_cross(&u, &v));
    if (s < 1e-5f)
        return 1000.0f * 1000.0f;
    const float t = 2.0f * geom_tol / s;
    return t * t;
}

// Adds the ends of A lying within the gap of B and those of B within the gap
// of A. An unbounded segment (a construction carrier) has no ends of its own
// and limits no distance along it.
void isect_near_end_add(const zgeomline_tag& a, bool a_unb, const zgeomline_tag& b, bool b_unb, float gap,
                        zpathcrossings* r)
{
    zcoord_tag foot;
    float along = 0.0f, off = 0.0f;
    if (!a_unb)
        for (const zcoord_tag* e : {&a.start, &a.end}) {
            seg_project_point(&b, e, &foot, &along, &off);
            if (std::fabs(off) <= gap && (b_unb || (along >= -gap && along <= b.length + gap)))
                isl_add(r, *e, e == &a.start ? 0.0f : a.length, foot, along);
        }
    if (!b_unb)
        for (const zcoord_tag* e : {&b.start, &b.end}) {
            seg_project_point(&a, e, &foot, &along, &off);
            if (std::fabs(off) <= gap && (a_unb || (along >= -gap && along <= a.length + gap)))
                isl_add(r, foot, along, *e, e == &b.start ? 0.0f : b.length);
        }
}

// Where the probe A meets item B: joints first, then crossings, then (when
// fewer than possible were found) ends within the gap; positions clamped.
// An unbounded A (a construction probe) runs on from its start without end:
// what lies behind its start is clamped onto the start; an unbounded B is
// not clamped at all.
// At a joint of a line and an arc, true when no second crossing can follow:
// the arc sweeps less than 2.45 radians and its other end lies ahead of the
// joint as seen along the line coming into it.
bool isect_arc_tangent_test(const zgeomline_tag& a, const zgeomline_tag& b, const zcoord_tag& at)
{
    const zgeomline_tag& arc = seg_is_arc(a) ? a : b;
    const zgeomline_tag& ln = seg_is_arc(a) ? b : a;
    const zcoord_tag& other = point_same(&arc.start, &at) ? arc.end : arc.start;
    const zcoord_tag& lfar = point_same(&ln.start, &at) ? ln.end : ln.start;
    const zcoord_tag out{at.x - lfar.x, at.y - lfar.y};
    const zcoord_tag to{other.x - at.x, other.y - at.y};
    return std::fabs(arc.sweep) < 2.45f && vec_dot(out, to) > 0.0f;
}

// The boxes of the probe and of the item grown by the crossing search's
// reach and by the point tolerance, which the candidate search keeps.
struct isectboxes {
    zsize_tag a_reach, b_reach, a_near, b_near;
};

void path_isect_item(bool closing, float gap, const zgeomline_tag& a, bool a_unb, const zgeomline_tag& b,
                     bool b_unb, const isectboxes& boxes, zpathcrossings* r)
{
    r->n = 0;
    const bool arcs = seg_is_arc(a) || seg_is_arc(b);
    const bool bounded = !a_unb && !b_unb;
    if (bounded && point_same(&a.start, &b.start) && point_same(&a.end, &b.end) &&
        std::fabs(a.radius - b.radius) < geom_tol && (!seg_is_arc(a) || std::fabs(a.sweep - b.sweep) < 1e-5f)) {
        isl_add(r, a.start, 0.0f, a.start, 0.0f);
        isl_add(r, a.end, a.length, a.end, b.length);
        return;
    }
    if (a.length < geom_tol || b.length < geom_tol)
        return;
    // Bounded segments whose boxes lie apart by more than the gap (twice:
    // an end within the gap of the other's extension along it) give nothing.
    if (bounded && !box_meets(boxes.a_reach, boxes.b_reach))
        return;
    const int possible = arcs ? 2 : 1;
    bool second = possible == 2;
    struct joint {
        const zcoord_tag* pb;
        const zcoord_tag* pa;
        float ta, tb;
    } joints[4] = {{&b.start, &a.end, a.length, 0.0f},
                   {&b.end, &a.end, a.length, b.length},
                   {&b.start, &a.start, 0.0f, 0.0f},
                   {&b.end, &a.start, 0.0f, b.length}};
    for (int j = 0; j < 4 && bounded; ++j) {
        if (!point_same(joints[j].pb, joints[j].pa))
            continue;
        zcoord_tag at = *joints[j].pa;
        float ta = joints[j].ta, tb = joints[j].tb;
        if (seg_is_arc(a) != seg_is_arc(b) && isect_arc_tangent_test(a, b, at))
            second = false;
        if (j == 2 && a.length < b.length && std::fabs(a.radius - b.radius) < geom_tol) {
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&b, &a.end, &foot, &along, &off);
            if (std::fabs(off) < geom_tol && along > geom_tol && along < b.length + geom_tol) {
                at = a.end;
                ta = a.length;
                tb = along;
            }
        }
        isl_add(r, at, ta, at, tb);
        break;
    }
    if (r->n == 0 || second) {
        if (!bounded || box_meets(boxes.a_near, boxes.b_near)) {
            zisectwork.seg_a = a;
            zisectwork.seg_b = b;
            zisectwork.a_unbounded = a_unb ? 1 : 0;
            zisectwork.b_unbounded = b_unb ? 1 : 0;
            zisectwork.tolerance = geom_tol;
            const int n = isect_compute_bounded();
            if (n >= 1)
                isl_add(r, zisectwork.a1, zisectwork.ta1, zisectwork.b1, zisectwork.tb1);
            if (n >= 2)
                isl_add(r, zisectwork.a2, zisectwork.ta2, zisectwork.b2, zisectwork.tb2);
        }
    }
    if (r->n < possible && !closing && gap > 0.0f) {
        const float tol2 = isect_angle_tolerance(a, b, *r);
        isect_near_end_add(a, a_unb, b, b_unb, gap, r);
        if (r->n >= 2) {
            // Ordered along A; the first and the last are used, or when they
            // lie together, the one result whose points on A and B are closest.
            if (r->n > 2)
                ray_crossings_sort(r);
            const int last = r->n - 1;
            if (dist2(r->pa[0], r->pa[last]) < tol2 || dist2(r->pb[0], r->pb[last]) < tol2) {
                int keep = 0;
                for (int i = 1; i < r->n; ++i)
                    if (dist2(r->pa[i], r->pb[i]) < dist2(r->pa[keep], r->pb[keep]))
                        keep = i;
                isl_move(r, keep, 0);
                r->n = 1;
            } else {
                isl_move(r, last, 1);
                r->n = 2;
            }
        }
    }
    for (int i = 0; i < r->n; ++i) {
        if (r->ta[i] < 0.0f) {
            r->ta[i] = 0.0f;
            r->pa[i] = a.start;
        } else if (r->ta[i] > a.length && !a_unb) {
            r->ta[i] = a.length;
            r->pa[i] = a.end;
        }
        if (b_unb)
            continue;
        if (r->tb[i] < 0.0f) {
            r->tb[i] = 0.0f;
            r->pb[i] = b.start;
        } else if (r->tb[i] > b.length) {
            r->tb[i] = b.length;
            r->pb[i] = b.end;
        }
    }
}

// ---- Candidate search

bool point_on_seg(const zgeomline_tag& s, const zcoord_tag& p, float* along)
{
    zcoord_tag foot;
    float off = 0.0f;
    seg_project_point(&s, &p, &foot, along, &off);
    return std::fabs(off) < geom_tol && *along > -geom_tol && *along < s.length + geom_tol;
}

// The allowance of point_may_lie_in for the point: four times the point
// tolerance and a share for the float rounding of its coordinates.
float point_seg_margin(const zcoord_tag& p)
{
    return 4.0f * geom_tol + 1e-5f * (std::fabs(p.x) + std::fabs(p.y));
}

// The box of a line's ends, or of an arc's whole circle, with the scale of
// the segment's coordinates, for point_may_lie_in.
struct zwalkedbox {
    float xlo, xhi, ylo, yhi, scale;
    const zitem* item;
};

zwalkedbox seg_point_box(const zgeomline_tag& s)
{
    zwalkedbox b;
    if (s.radius < 0.0f) {
        const bool xs = s.start.x < s.end.x, ys = s.start.y < s.end.y;
        b.xlo = xs ? s.start.x : s.end.x;
        b.xhi = xs ? s.end.x : s.start.x;
        b.ylo = ys ? s.start.y : s.end.y;
        b.yhi = ys ? s.end.y : s.start.y;
        b.scale = std::fabs(s.start.x) + std::fabs(s.start.y) + std::fabs(s.end.x) + std::fabs(s.end.y);
    } else {
        b.xlo = s.centre.x - s.radius;
        b.xhi = s.centre.x + s.radius;
        b.ylo = s.centre.y - s.radius;
        b.yhi = s.centre.y + s.radius;
        b.scale = std::fabs(s.centre.x) + std::fabs(s.centre.y) + s.radius;
    }
    b.item = nullptr;
    return b;
}

// False only when p is plainly too far from the segment for point_on_seg to
// hold: outside its box (seg_point_box) grown by the point's margin
// (point_seg_margin) and a wide allowance for the float rounding of the
// segment. Saves the projection (an arc tangent for arcs) for the items of a
// long path that lie elsewhere. A coordinate that is not a number makes the
// allowance one too, and so the answer true.
bool point_may_lie_in(const zwalkedbox& b, const zcoord_tag& p, float margin)
{
    const float m = margin + 1e-5f * b.scale;
    return !(p.x < b.xlo - m || p.x > b.xhi + m || p.y < b.ylo - m || p.y > b.yhi + m);
}

// The boxes point_may_lie_in tests for the line items of the path walked
// so far, in one array. A walk only appends to its path while it steps, so
// the array grows from the last item seen; path_follow empties it when a walk
// begins.
struct zwalkedboxes {
    std::vector<zwalkedbox> boxes;
    const zitem* head = nullptr;   // the path the boxes belong to
    const zitem* last = nullptr;   // its last item already looked at
};
zwalkedboxes walked_boxes;

void walked_boxes_reset()
{
    walked_boxes.boxes.clear();
    walked_boxes.head = nullptr;
    walked_boxes.last = nullptr;
}

void walked_boxes_update()
{
    if (walked_boxes.head != zpathstate.path)
        walked_boxes_reset();
    if (zpathstate.path == nullptr)
        return;
    walked_boxes.head = zpathstate.path;
    const zitem* it = walked_boxes.last != nullptr ? walked_boxes.last->link : zpathstate.path;
    for (; it != nullptr; it = it->link) {
        walked_boxes.last = it;
        if (it->kind != TLINE)
            continue;
        zwalkedbox b = seg_point_box(seg_of(it));
        b.item = it;
        walked_boxes.boxes.push_back(b);
    }
}

// A candidate point lying on the current item no farther than the reach past
// where the walk entered it, or on an item walked before, is behind the walk.
// Where the walk entered the current item is measured once per search
// (*entered_known).
bool path_point_behind(const zcoord_tag& q, bool* entered_known, float* entered)
{
    const zitem* k = zpathstate.current;
    if (k != nullptr && k->kind == TLINE) {
        float along = 0.0f;
        if (point_on_seg(seg_of(k), q, &along)) {
            if (!*entered_known) {
                point_on_seg(seg_of(k), zpathstate.current_start, entered);
                *entered_known = true;
            }
            if (along <= *entered + zpathstate.reach)
                return true;
        }
    }
    walked_boxes_update();
    const float margin = point_seg_margin(q);
    for (const zwalkedbox& b : walked_boxes.boxes) {
        float along = 0.0f;
        if (point_may_lie_in(b, q, margin) && point_on_seg(seg_of(b.item), q, &along))
            return true;
    }
    return false;
}

}  // namespace

void pathcand_add(const zcoord_tag& p, float d, const zcoord_tag& q, float qd, const zgeomline_tag& cs, zpathcandsearch* s)
{
    const zgeomline_tag& ks = s->ks;
    const bool con = item_is_con(s->source);
    if (point_same(&p, &ks.start)) {
        if (!s->wrap)
            return;
        d = ks.length + d;
    }
    if (d > s->best + geom_tol)
        return;
    if (d < s->best) {
        if (zpathstate.path_type == PATH_TYPE_TRACE && cs.length < ks.length && std::fabs(qd - cs.length) < geom_tol)
            return;
        bool touch_best = true;
        bool behind = false;
        if (s->check) {
            // Only a point on a line or arc can lie behind the walk; a
            // construction candidate is never put back.
            if (seg_is_arc(ks) && point_dist(q.x, q.y, ks.centre.x, ks.centre.y) < ks.radius - geom_tol) {
                touch_best = false;
            } else if (!con && path_point_behind(q, &s->entered_known, &s->entered)) {
                d = ks.length + d;
                if (!(d < s->best))
                    return;
                behind = true;
            }
        }
        // The junction moves only to one plainly nearer (or, put back behind
        // the walk, to any nearer one), so the candidates of a cluster of
        // crossings within the point tolerance stay at the first one found.
        if (touch_best && (behind || d < s->best - geom_tol)) {
            pathcand_list_release(&s->list);
            s->counter = 0;
            s->best = d;
            s->best_point = p;
        }
    }
    zpathcand* c = pathcand_new();
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->seg = cs;
    pathcand_arc_flatten(c);
    c->junction = p;
    c->junction_along = d;
    c->start = q;
    c->start_along = qd;
    if (con) {
        // A construction candidate is drawn with the document's line.
        const zdoc_tag* doc = current_doc_get();
        c->construction = s->source->mode == 0 ? 1 : 2;
        c->type = doc != nullptr ? doc->line_type : 1;
        c->pointage = doc != nullptr ? doc->line_pointage : 2;
        c->flag = doc != nullptr && doc->con_candidate_flag != 0 ? 32767 : s->source->flags2;
        ++s->counter;
    } else {
        c->type = s->source->type;
        c->pointage = s->source->pointage;
        c->subtype = s->source->subtype;
        c->flag = s->source->flags2;
        c->bridges = item_as_line(s->source)->bridges;
        if (zpathstate.start_line < 1 || s->source->line != zpathstate.start_line)
            ++s->counter;
    }
    c->next = s->list;
    s->list = c;
}

namespace {

// Gathers the continuation candidates along the probe from the cache.
void path_candidates_at(const zitem* probe, float gap, zpathcandsearch* s)
{
    s->k = probe;
    s->entered_known = false;
    s->best = path_no_distance;
    s->list = nullptr;
    s->counter = 0;
    s->ks = walk_seg(probe);
    const zgeomline_tag& a = s->ks;
    const bool a_unb = item_is_con(probe);
    const bool closing = probe->type == 32767;
    // Bounded pairs whose boxes grown by the reach do not meet cross nowhere
    // (path_isect_item's own first test), so they are passed over here.
    const float reach = std::max(geom_tol, 2.0f * gap);
    cand_boxes_build(reach);
    isectboxes boxes;
    boxes.a_reach = seg_box(a, reach);
    boxes.a_near = seg_box(a, geom_tol);
    zpathcrossings r;
    for (size_t i = 0; i < cand_boxes.items.size(); ++i) {
        const zitem* b = cand_boxes.items[i];
        if (!a_unb && b->kind == TLINE && !box_meets(boxes.a_reach, cand_boxes.boxes[i]))
            continue;
        s->source = b;
        boxes.b_reach = cand_boxes.boxes[i];
        boxes.b_near = cand_boxes.near[i];
        const zgeomline_tag bs = walk_seg(b);
        path_isect_item(closing, gap, a, a_unb, bs, item_is_con(b), boxes, &r);
        for (int i = 0; i < r.n; ++i)
            pathcand_add(r.pa[i], r.ta[i], r.pb[i], r.tb[i], bs, s);
    }
}

// ---- Choosing the next item

// A monotone measure in [0, 8) of the angle of the pair (x, y).
float pair_key(float x, float y)
{
    if (x < 0.0f)
        return y > 0.0f ? x + 7.0f + y : 5.0f - x + y;
    return y < 0.0f ? 3.0f - x - y : x + 1.0f - y;
}

float seg_arc_key(const zgeomline_tag& s)
{
    return s.radius > 0.0f ? arc_turn_key(&s) : 0.0f;
}

}  // namespace

void pathcand_note(bool reversed, float key, const zpathcand* c, zpathchoice* ch)
{
    if (key < ch->key) {
        ch->key = key;
        ch->cand = c;
        ch->reversed = reversed;
    }
}

namespace {

zitem* path_walked = nullptr;  // the item a step last took into the path

// Where the walk enters the current item: a construction item is always
// entered at its point.
void current_start_set(const zitem* s)
{
    if (s->kind == TCONLINE)
        zpathstate.current_start = item_as_conline(s)->point;
    else
        item_start_point(s, &zpathstate.current_start);
}

void path_append(zitem* item)
{
    item->link = nullptr;
    itemlist_concat(item, &zpathstate.path);
}

// A line item in place of a construction item: a construction line becomes
// its line from its point (100 long), a construction circle its full circle,
// drawn with the document's line.
void con_to_line(zitem** item)
{
    if ((*item)->kind == TCONLINE)
        conline_to_item(item);
}

// The current item, ending at the point, appended to the path (a
// construction item as a line item; *k then names the new item).
void path_append_item_to(zitem** k, const zcoord_tag& x)
{
    con_to_line(k);
    zcoord_tag e;
    item_end_point(*k, &e);
    if (!point_same(&e, &x))
        item_trim_at_point(1, &x, *k);
    path_append(*k);
    path_walked = *k;
}

// A straight gap line from the step's start to its target, with the current
// item's attributes. The current item itself keeps its line type: it lies in
// the path already, and marked as a gap line (32766) the finish would take it
// for one and reduce it with the gap line into a single straight piece, so
// that a path closed across a gap lost the item walked before it.
void path_append_closing_line(const zitem* k, const zcoord_tag& from, const zcoord_tag& to)
{
    zitem* l = item_copy(k);
    l->link = nullptr;
    con_to_line(&l);
    item_bridge_pattern_set(nullptr, l);
    seg_set_line(&seg_of(l), &from, &to);
    l->type = type_closing_line;
    path_append(l);
}

// A construction line through the point along the direction.
zitem* con_line_through(const zcoord_tag& p, const zcoord_tag& dir)
{
    zitem* it = nullptr;
    item_new(&it, TCONLINE);
    zconline* c = item_as_conline(it);
    c->type = 0;
    c->mode = 0;
    c->point = p;
    c->vector = dir;
    return it;
}

// A new item from a candidate, restarted at its start point. A construction
// candidate gives a construction item through the point (a circle: its full
// circle beginning there), turned when reversed.
zitem* item_from_candidate(const zpathcand* c, bool reversed, float gap)
{
    zitem* it = nullptr;
    if (c->construction != 0) {
        zcoord_tag dir;
        if (c->construction == 1) {
            float len = 0.0f;
            point_unit_dir(&c->seg.start, &c->seg.end, &dir, &len);
        } else {
            dir = zcoord_tag{c->seg.start.x - c->seg.centre.x, c->seg.start.y - c->seg.centre.y};
        }
        it = con_line_through(c->seg.centre, dir);
        if (c->construction == 1)
            item_as_conline(it)->point = c->seg.start;
        else
            it->mode = c->seg.sweep >= 0.0f ? 1 : 2;
        conline_rebase(reversed, &c->start, &it);
        if (it->kind == TLINE) {
            it->type = c->type;
            it->pointage = c->pointage;
        }
        return it;
    }
    item_new(&it, TLINE);
    seg_of(it) = c->seg;
    it->type = c->type;
    it->pointage = c->pointage;
    it->subtype = c->subtype;
    const float old_length = c->seg.length;
    if (c->bridges != nullptr) {
        zlineitem tmp{};
        tmp.kind = TLINE;
        tmp.bridges = c->bridges;
        tmp.seg = c->seg;
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        bridge_pattern_of_item(&tmp, &w);
        item_bridge_pattern_set(&w, it);
    }
    seg_restart_at(seg_full_circle_like(c->seg, gap), reversed, &c->start, c->start_along, &it);
    if (it != nullptr)
        bridge_layout(reversed ? 5 : 4, old_length, it);
    return it;
}

}  // namespace

// The next item from the candidates at X (distance d along K), or a
// continuation of K, or none. Going straightest, directions are measured
// from a reference direction: the walk's direction along a start item,
// otherwise the direction from X to the target (K's own when X is there).
zitem* pathcand_choose(float gap, zitem** kp, zpathcand* list, const zcoord_tag& x, float d,
                       const zcoord_tag* target, bool circle)
{
    zitem* k = *kp;
    const bool kcon = item_is_con(k);
    const zgeomline_tag ks = walk_seg(k);
    zcoord_tag u;
    seg_dir_at(&ks, &x, &u);
    const float b = seg_arc_key(ks);
    const int16_t side = zpathstate.side;
    zcoord_tag ref = u;
    if (side == PATH_STRAIGHTEST) {
        if (zpathstate.path_type == PATH_TYPE_START_ITEM) {
            ref = zcoord_tag{std::cos(zpathstate.direction), std::sin(zpathstate.direction)};
        } else if (target != nullptr && !point_same(&x, target)) {
            float len = 0.0f;
            point_unit_dir(&x, target, &ref, &len);
        }
    }
    const bool several = list != nullptr && list->next != nullptr;
    zpathchoice best, other;
    zcoord_tag kstart = ks.start;
    for (const zpathcand* c = list; c != nullptr; c = c->next) {
        const zgeomline_tag& cs = c->seg;
        const float t = seg_param_tolerance(&cs);
        zcoord_tag v;
        seg_dir_at(&cs, &c->start, &v);
        const zcoord_tag& from = side == PATH_STRAIGHTEST ? ref : u;
        float cr = vec_cross(&from, &v);
        const float e = vec_dot(from, v);
        if (side == PATH_KEEP_LEFT)
            cr = -cr;
        else if (side == PATH_STRAIGHTEST)
            cr = std::fabs(cr);
        const bool full = seg_full_circle_like(cs, gap);
        const float ak = seg_arc_key(cs);
        // Where the candidate's start lies beside K decides which best it
        // competes for: keeping right, a start to the left of K (keeping
        // left, to its right), the sides swapped on a counter-clockwise arc.
        bool other_side = false;
        if (!point_same(&c->start, &c->junction)) {
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point_left(&ks, &c->start, &foot, &along, &off);
            // Measured from outside the circle on a counter-clockwise arc:
            // its sides swap.
            if (ks.radius > 0.0f && ks.sweep > 0.0f)
                off = -off;
            const bool beside = side == PATH_KEEP_RIGHT ? off >= geom_tol : (side == PATH_KEEP_LEFT && off <= -geom_tol);
            float ka = 0.0f;
            other_side = beside && !point_on_seg(cs, kstart, &ka);
        }
        const bool con = c->construction != 0;
        for (int dir = 0; dir < 2; ++dir) {
            const bool rev = dir == 1;
            if (!rev && !(con || full || c->start_along < cs.length - geom_tol))
                continue;
            if (rev && (zpathstate.path_type == PATH_TYPE_TRACE || !(con || full || c->start_along > geom_tol)))
                continue;
            if (side == PATH_STRAIGHTEST && several && !con) {
                // Among several, one that would run back onto K is not taken.
                float along = 0.0f;
                const zcoord_tag& far = rev ? cs.start : cs.end;
                if (point_on_seg(ks, far, &along) && along < ks.length - geom_tol)
                    continue;
            }
            float key;
            if (side == PATH_STRAIGHTEST)
                key = rev ? pair_key(cr, -e) : pair_key(cr, e);
            else
                key = rev ? pair_key(cr, e) + b - ak : pair_key(-cr, -e) + b + ak;
            if (side != PATH_STRAIGHTEST) {
                if (key > t + 8.0f)
                    key -= 8.0f;
                else if (key <= t)
                    key += 8.0f;
            }
            if (circle) {
                // Around a closing circle, ways that end inside it come last.
                const zcoord_tag& far = rev ? cs.start : cs.end;
                if (point_dist(far.x, far.y, ks.centre.x, ks.centre.y) < ks.radius)
                    key = 9.0f;
            }
            pathcand_note(rev, key, c, other_side ? &other : &best);
        }
    }
    if (best.cand == nullptr) {
        best = other;
    } else if (other.cand != nullptr && other.key < best.key - 1e-5f) {
        zcoord_tag w;
        float len = 0.0f;
        point_unit_dir(&x, &other.cand->start, &w, &len);
        if (dir_pseudo_angle(-vec_dot(u, w), -vec_cross(&u, &w)) < best.key - 1e-5f)
            best = other;
    }
    if (best.cand == nullptr)
        return nullptr;
    // Going on along K rather than turning back (a construction line runs
    // on without end).
    bool go_on = false;
    if (side == PATH_STRAIGHTEST) {
        // Straight on along K unless K ends within the gap of X or the
        // candidate is straighter than K itself.
        const bool ends_here = !kcon && point_dist(x.x, x.y, ks.end.x, ks.end.y) <= gap;
        go_on = !ends_here && pair_key(std::fabs(vec_cross(&ref, &u)), vec_dot(ref, u)) <= best.key;
    } else if (best.key > 4.0f - 2.0f * std::fabs(b) - 1e-5f) {
        if (kcon)
            go_on = best.key > 4.0f + b;   // b: the circle's own turn (0 on a line)
        else
            go_on = d < ks.length - geom_tol && best.key >= 4.0f + 2.0f * b &&
                    point_dist(x.x, x.y, ks.end.x, ks.end.y) > 0.006f;
    }
    if (go_on) {
        zitem* rest = item_copy(k);
        rest->link = nullptr;
        if (kcon)
            conline_rebase(false, &x, &rest);
        else
            item_trim_at_point(2, &x, rest);
        path_append_item_to(&k, x);
        *kp = nullptr;
        return rest;
    }
    const zpathcand* c = best.cand;
    path_append_item_to(&k, x);
    if (!point_same(&c->start, &x))
        path_append_closing_line(k, x, c->start);
    *kp = nullptr;
    return item_from_candidate(c, best.reversed, gap);
}

zitem* path_close_circle(const zitem* k, float gap, zcoord_tag* at)
{
    zcoord_tag c;
    if (item_is_con(k))
        c = item_as_conline(k)->point;
    else
        item_start_point(k, &c);
    const float r = zpathstate.far_reach > 0.0f ? zpathstate.far_reach : 1.4f * gap;
    if (r < geom_tol)
        return nullptr;
    const float sweep = zpathstate.side == PATH_KEEP_RIGHT ? geom_2pi : -geom_2pi;
    zgeomline_tag circle{};
    circle.centre = c;
    circle.radius = r;
    circle.start = circle.end = zcoord_tag{c.x, c.y - r};
    circle.sweep = sweep;
    circle.length = geom_2pi * r;
    std::vector<const zitem*> walked;
    for (const zitem* it = zpathstate.path; it != nullptr; it = it->link)
        walked.push_back(it);
    // How far round from the lowest point, in the circle's sense.
    auto round_from_bottom = [&](const zcoord_tag& p) {
        float a = std::atan2(p.y - c.y, p.x - c.x) + geom_half_pi;
        if (sweep < 0.0f)
            a = -a;
        while (a < 0.0f)
            a += geom_2pi;
        while (a >= geom_2pi)
            a -= geom_2pi;
        return a;
    };
    for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
        if ((*it)->kind != TLINE)
            continue;
        int16_t n = 0;
        zcoord_tag p1, p2;
        seg_intersect(&circle, &seg_of(*it), &n, &p1, &p2);
        if (n < 1)
            continue;
        const zcoord_tag p = n == 2 && round_from_bottom(p2) > round_from_bottom(p1) ? p2 : p1;
        zitem* out = nullptr;
        item_new(&out, TLINE);
        zgeomline_tag& g = seg_of(out);
        g = circle;
        g.start = g.end = p;
        out->type = 32767;
        out->pointage = k->pointage;
        *at = p;
        return out;
    }
    return nullptr;
}

namespace {

// True when the walk ends on S: the target lies on it, beyond its start (or
// anywhere on a full circle).
bool path_ends_on(const zitem* s, const zcoord_tag& e, float gap)
{
    const zgeomline_tag ss = walk_seg(s);
    zcoord_tag foot;
    float along = 0.0f, off = 0.0f;
    seg_project_point(&ss, &e, &foot, &along, &off);
    const bool unbounded = item_is_con(s);
    const bool on_s = std::fabs(off) < geom_tol && (unbounded || along < ss.length + geom_tol) && along > -geom_tol;
    const bool circle = seg_is_arc(ss) && ss.length + gap > geom_2pi * ss.radius;
    return on_s && (circle || point_dist(e.x, e.y, ss.start.x, ss.start.y) > geom_tol);
}

}  // namespace

// One step of the walk from K. False when the walk cannot go on. *cont is
// set when a start line is in force and every candidate found came from it
// (the walk of a start item stays on the pieces of one bezier).
bool path_step(float gap, zitem** kp, zitem** next, bool* cont, const zcoord_tag* target)
{
    *next = nullptr;
    if (cont != nullptr)
        *cont = false;
    zitem* k = *kp;
    const float margin = k->type == 32767 ? 0.5f * gap : gap;
    pathcand_cache_fill(k, margin);
    zpathcandsearch s{};
    s.wrap = seg_full_circle_like(walk_seg(k), gap);
    s.check = true;
    if (zpathstate.candidates != nullptr)
        path_candidates_at(k, gap, &s);
    // A junction within 1.3 gaps of where the walk entered a line or arc: a
    // circle about K's start, begun where it crosses the path walked, finds
    // the way on past the clutter there. Not where the walk ends on K: the
    // walk closes there and goes no further.
    bool circle = false;
    zitem* entered = nullptr;
    if (k->kind == TLINE && zpathstate.candidates != nullptr &&
        ((s.list != nullptr && s.best < zpathstate.reach && zpathstate.side != PATH_STRAIGHTEST) ||
         k->type == 32766) &&
        !(target != nullptr && path_ends_on(k, *target, gap))) {
        zcoord_tag at;
        zitem* c = path_close_circle(k, gap, &at);
        if (c != nullptr) {
            pathcand_list_release(&s.list);
            if (s.best < path_no_distance)
                path_append_item_to(&k, s.best_point);
            else
                path_append(k);
            entered = k;
            k = c;
            *kp = c;
            zpathstate.current = c;
            zpathstate.current_start = at;
            pathcand_cache_fill(k, 0.5f * gap);
            s = zpathcandsearch{};
            s.wrap = true;
            s.check = true;
            if (zpathstate.candidates != nullptr)
                path_candidates_at(k, gap, &s);
            circle = true;
        }
    }
    // The step is K's: the walk's closing and repeat tests look at K (now in
    // the path), not at the circle. A circle the walk does not go on along is
    // dropped.
    auto drop_circle = [&]() {
        if (!circle)
            return;
        if (*kp != nullptr)
            item_free(kp);
        path_walked = entered;
    };
    if (cont != nullptr)
        *cont = zpathstate.start_line >= 1 && s.counter == 0;
    if (s.list == nullptr) {
        if (!item_is_con(k)) {
            drop_circle();
            return false;
        }
        // Nothing ahead on a construction line: the walk turns back along
        // it on a gap piece (along a start item it runs on to the target).
        // Only lines come here: a construction circle is made a full-circle
        // arc item wherever the walk takes one up (conline_rebase), and
        // negating its vector would only start it half a turn further round.
        zitem* back = item_copy(k);
        back->link = nullptr;
        zconline* c = item_as_conline(back);
        if (zpathstate.path_type != PATH_TYPE_START_ITEM && c->mode == 0)
            c->vector = zcoord_tag{-c->vector.x, -c->vector.y};
        conline_to_item(&back);
        back->type = 32765;
        if (zpathstate.path_type == PATH_TYPE_START_ITEM && target != nullptr)
            item_trim_at_point(1, target, back);
        *next = back;
        return true;
    }
    *next = pathcand_choose(gap, kp, s.list, s.best_point, s.best, target, circle);
    pathcand_list_release(&s.list);
    drop_circle();
    return true;
}

// The cached item picked as the first one: nearest the wanted direction.
zitem* path_start_pick(float search, float gap, const zcoord_tag& x, float angle)
{
    const zitem* win = nullptr;
    bool win_rev = false;
    float win_score = 1e30f, win_along = 0.0f;
    zcoord_tag win_foot{};
    for (const zitem* it = zpathstate.candidates; it != nullptr; it = it->link) {
        if (it->kind != TLINE && it->kind != TCONLINE)
            continue;
        const bool con = item_is_con(it);
        const zgeomline_tag s = walk_seg(it);
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&s, &x, &foot, &along, &off);
        if (std::fabs(off) > search)
            continue;
        const bool full = seg_full_circle_like(s, gap);
        const bool fwd = con || full || (along < s.length - geom_tol && along > -geom_tol);
        const bool rev = zpathstate.path_type != PATH_TYPE_TRACE &&
                         (con || full || (along > geom_tol && along < s.length + geom_tol));
        zcoord_tag dir;
        seg_dir_at(&s, &foot, &dir);
        const float a = std::atan2(dir.y, dir.x);
        for (int k = 0; k < 2; ++k) {
            if ((k == 0 && !fwd) || (k == 1 && !rev))
                continue;
            const float score = std::fabs(angle_norm_pi(static_cast<double>(a) + (k == 1 ? geom_pi_d : 0.0) - angle));
            if (score < win_score) {
                win_score = score;
                win = it;
                win_rev = k == 1;
                win_foot = foot;
                win_along = along;
            }
        }
    }
    if (win == nullptr)
        return nullptr;
    zitem* c = item_copy(win);
    c->link = nullptr;
    if (item_is_con(c)) {
        conline_rebase(win_rev, &win_foot, &c);
        return c;
    }
    const float old_length = seg_of(c).length;
    seg_restart_at(seg_full_circle_like(seg_of(win), gap), win_rev, &win_foot, win_along, &c);
    if (c != nullptr)
        bridge_layout(win_rev ? 5 : 4, old_length, c);
    return c;
}

// The first item of the path; the start point (and the target when equal)
// moves to its foot on it. The wider margins are tried while no cached item
// lies within the search distance (four times the margin) of the point: the
// cache spans 4 units around the probe, so it is hardly ever empty, and
// widening only for an empty cache would never reach a start point a little
// off its line.
zitem* path_start_item(zcoord_tag* p, zcoord_tag* target, float angle, float gap)
{
    zitem* probe = item_new_line(p, p);
    float margin = 0.0f;
    for (float m : {0.005f, 0.015f, 0.04f}) {
        margin = m;
        pathcand_cache_fill(probe, m);
        bool any = false;
        for (const zitem* it = zpathstate.candidates; it != nullptr && !any; it = it->link) {
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            const zgeomline_tag is = walk_seg(it);
            seg_project_point(&is, p, &foot, &along, &off);
            any = std::fabs(off) <= 4.0f * m &&
                  (item_is_con(it) || (along > -4.0f * m && along < is.length + 4.0f * m));
        }
        if (any)
            break;
    }
    item_free(&probe);
    zitem* s = path_start_pick(4.0f * margin, gap, *p, angle);
    if (s != nullptr) {
        const bool same = point_same(p, target);
        current_start_set(s);
        *p = zpathstate.current_start;
        if (same)
            *target = *p;
    }
    return s;
}

namespace {

// A start item that came from a bezier (its line number is the bezier's
// running number): the cache is filled over the diagonal of its box and the
// start item chosen again from it; the start line becomes its number.
void path_start_box(float gap, zcoord_tag* p, zcoord_tag* target, float angle, zitem** s)
{
    if (*s == nullptr || (*s)->line < 1)
        return;
    // The extent of what the cache holds: a bezier met by the first fill is
    // there whole, so the refill covers all of its pieces.
    zsize_tag box{1e30f, -1e30f, 1e30f, -1e30f};
    for (const zitem* it = zpathstate.candidates; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zsize_tag b = seg_box(seg_of(it), 0.0f);
        box = zsize_tag{std::min(box.xmin, b.xmin), std::max(box.xmax, b.xmax), std::min(box.ymin, b.ymin),
                        std::max(box.ymax, b.ymax)};
    }
    if (box.xmin > box.xmax)
        box = zpathstate.candidates_box;
    zitem* diag = item_copy(*s);
    diag->link = nullptr;
    item_bridge_pattern_set(nullptr, diag);
    const zcoord_tag a{box.xmin, box.ymin}, b{box.xmax, box.ymax};
    seg_set_line(&seg_of(diag), &a, &b);
    pathcand_cache_fill(diag, 0.0f);
    item_free(&diag);
    zitem* again = path_start_item(p, target, angle, gap);
    if (again != nullptr) {
        item_free(s);
        *s = again;
    }
    zpathstate.start_line = (*s)->line;
}

// The walk of a start item: from S on along the continuations the candidate
// search keeps on S's own bezier, until a continuation leaves it or would
// retrace S. False when a step fails (the path is freed by the caller).
bool path_walk_start_item(float gap, zcoord_tag p, const zcoord_tag& target, zitem* s)
{
    int steps = 0;
    zitem* n = nullptr;
    for (;;) {
        if (++steps > path_step_bound) {
            item_free(&s);
            return false;
        }
        zpathstate.current = s;
        current_start_set(s);
        // The step may take S into the path or free it: the retrace test
        // runs on a copy of S as it was walked.
        zitem* walked = item_copy(s);
        walked->link = nullptr;
        zitem* k = s;
        bool cont = false;
        if (!path_step(gap, &k, &n, &cont, &target)) {
            item_free(&k);
            item_free(&walked);
            return false;
        }
        // An item the step did not take into the path is done with.
        item_free(&k);
        const bool back = n != nullptr && item_is_reverse(walked, n);
        item_free(&walked);
        if (n == nullptr || !cont || back) {
            item_free(&n);
            break;
        }
        s = n;
        n = nullptr;
    }
    zitem* head = zpathstate.path;
    if (head != nullptr && head->kind == TLINE) {
        zgeomline_tag& hs = seg_of(head);
        if (!point_same(&hs.start, &p))
            seg_move_end(2, &p, &hs);
        const zitem* tail = head;
        while (tail->link != nullptr)
            tail = tail->link;
        path_cursor_show(tail);
    }
    return true;
}

// Moves p to the nearest crossing on the probe, if there is one; the probe
// is freed.
bool probe_to_nearest_crossing(zitem* probe, float gap, zcoord_tag* p)
{
    cache_clear();
    pathcand_cache_fill(probe, geom_tol);
    zpathcandsearch s{};
    path_candidates_at(probe, gap, &s);
    const bool found = s.list != nullptr;
    if (found)
        *p = s.best_point;
    pathcand_list_release(&s.list);
    item_free(&probe);
    return found;
}

// The start probe of an around-the-point run: a line from p to the right
// edge of the section; p moves to the nearest crossing on it. A section that
// holds items without extent (construction items) has no right edge to aim
// at when the filter lets them or lines through: the probe is then a
// construction line from p along +x.
bool path_start_probe(zcoord_tag* p, float gap)
{
    const zitemtree* sec = zpathstate.ref.section;
    const zseldata& f = zpathstate.filter;
    if (sec != nullptr && sec->noextent &&
        (!path_has_filter || filter_accepts_all_kinds(&f) || f.kinds[FK_STRAIGHT] != 0 || f.kinds[FK_CONLINE] != 0)) {
        return probe_to_nearest_crossing(con_line_through(*p, zcoord_tag{1.0f, 0.0f}), gap, p);
    }
    zsize_tag box = zpathstate.ref.section != nullptr ? zpathstate.ref.section->extent
                                                     : zsize_tag{0.0f, 0.0f, 0.0f, 0.0f};
    if (zpathstate.ref.has_placement) {
        float xmax = -1e30f;
        for (float x : {box.xmin, box.xmax})
            for (float y : {box.ymin, box.ymax}) {
                zcoord_tag m;
                xform_apply_point(x, y, &zpathstate.ref.placement, &m);
                xmax = std::max(xmax, m.x);
            }
        box.xmax = xmax;
    }
    const zcoord_tag q{box.xmax + 1.0f, p->y};
    if (!(q.x > p->x))
        return false;
    return probe_to_nearest_crossing(item_new_line(p, &q), gap, p);
}

bool seg_same_item(const zgeomline_tag& a, const zgeomline_tag& b)
{
    return point_same(&a.start, &b.start) && point_same(&a.end, &b.end) && std::fabs(a.radius - b.radius) < geom_tol &&
           (!seg_is_arc(a) || std::fabs(a.sweep - b.sweep) < 1e-5f);
}

}  // namespace

void pathcand_arc_flatten(zpathcand* c)
{
    zgeomline_tag& s = c->seg;
    if (s.radius < 0.0f)
        return;
    const float r = s.radius, l = s.length;
    if (r < geom_tol || (l * l / (8.0f * r) < geom_tol + 5e-6f * r && (std::fabs(s.sweep) < geom_pi || l < geom_tol))) {
        s.radius = -1.0f;
        s.sweep = 0.0f;
        s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
    }
}

int path_closes_at(const zitem* item)
{
    int run = 0;
    bool repeat = false;
    for (const zitem* it = zpathstate.path; it != nullptr && it != item && !repeat; it = it->link) {
        if (it->type == 32767) {
            repeat = ++run > 10;
        } else {
            run = 0;
        }
        if (it->kind == TLINE && item->kind == TLINE && seg_same_item(seg_of(it), seg_of(item)))
            repeat = true;
    }
    if (!repeat)
        return 0;
    path_closed_report(item);
    return 1;
}

void path_closed_report(const zitem* item)
{
    zcoord_tag at{};
    const bool has_start = item != nullptr && item->kind == TLINE;
    if (has_start)
        at = seg_of(item).start;
    if (zpathstate.path_type == PATH_TYPE_PLAIN || zpathstate.path_type == PATH_TYPE_AROUND) {
        // Only marks: the path in hand must keep its items (the walk frees it).
        zitem* copy = itemlist_copy(zpathstate.path);
        chain_remove_backtracks_marked(&copy);
        itemlist_free(&copy);
    }
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (has_start && doc != nullptr && view != nullptr && view->displayed)
        view->cur_point = at;
}

void path_cursor_show(const zitem* item)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (item == nullptr || doc == nullptr || view == nullptr || !doc->displayed || !view->displayed)
        return;
    if (item->kind == TLINE && item->type < 32764) {
        const zgeomline_tag& s = seg_of(item);
        view->cur_point = s.end;
        view->cur_dir = seg_end_angle(&s);
    }
    display_cursor_update();
}

void path_drop_flat_loop(zitem** path)
{
    if (*path == nullptr)
        return;
    zcoord_tag s, e;
    chain_end_points(*path, &s, &e);
    if (point_same(&s, &e) && std::fabs(path_signed_area(*path)) >= 0.03 * itemlist_length(*path))
        return;
    itemlist_free(path);
}

void path_finish(float gap)
{
    const float n = 0.2f * gap + geom_tol;
    auto is_gap_piece = [](const zitem* it) { return it->type >= 32764; };
    zitem** slot = &zpathstate.path;
    zitem* a = nullptr;
    while (*slot != nullptr) {
        zitem* it = *slot;
        if (!is_gap_piece(it) || a == nullptr) {
            if (!is_gap_piece(it))
                a = it;
            slot = &it->link;
            continue;
        }
        // Reduce the run of gap pieces to the first one.
        while (it->link != nullptr && is_gap_piece(it->link)) {
            zitem* dead = it->link;
            it->link = dead->link;
            dead->link = nullptr;
            item_free(&dead);
        }
        zitem* b = it->link;
        if (b == nullptr)
            break;
        zgeomline_tag& sa = seg_of(a);
        zgeomline_tag& sb = seg_of(b);
        bool joined = false;
        zisectwork.seg_a = sa;
        zisectwork.seg_b = sb;
        zisectwork.a_unbounded = 0;
        zisectwork.b_unbounded = 0;
        zisectwork.tolerance = geom_tol;
        isect_compute();
        const int cnt = zisectwork.count;
        for (int i = 0; i < cnt && i < 2 && !joined; ++i) {
            const float ta = i == 0 ? zisectwork.ta1 : zisectwork.ta2;
            const float tb = i == 0 ? zisectwork.tb1 : zisectwork.tb2;
            const zcoord_tag xa = i == 0 ? zisectwork.a1 : zisectwork.a2;
            if (ta > sa.length - n && ta < sa.length + gap && tb < n && tb > -gap) {
                item_trim_at_point(1, &xa, a);
                item_trim_at_point(2, &xa, b);
                joined = true;
            }
        }
        // After a closing line, A may have been walked away from where B
        // begins: both meet at their starts, and A is turned to end there.
        for (int i = 0; i < cnt && i < 2 && !joined && it->type == type_closing_line; ++i) {
            const float ta = i == 0 ? zisectwork.ta1 : zisectwork.ta2;
            const float tb = i == 0 ? zisectwork.tb1 : zisectwork.tb2;
            const zcoord_tag xa = i == 0 ? zisectwork.a1 : zisectwork.a2;
            if (ta < geom_tol && ta > -gap && tb < geom_tol && tb > -gap) {
                item_reverse(a);
                item_trim_at_point(1, &xa, a);
                item_trim_at_point(2, &xa, b);
                joined = true;
            }
        }
        // A lone item between two gap pieces faces the item before it.
        if (!joined && b->link != nullptr && is_gap_piece(b->link)) {
            const zcoord_tag ae = item_end_point_val(a);
            const zcoord_tag bs = item_start_point_val(b), be = item_end_point_val(b);
            if (point_dist(ae.x, ae.y, be.x, be.y) < point_dist(ae.x, ae.y, bs.x, bs.y)) item_reverse(b);
        }
        if (!joined) {
            // A retraced along B: B takes over from A's start.
            zcoord_tag f1, f2;
            float g1 = 0.0f, o1 = 0.0f, g2 = 0.0f, o2 = 0.0f;
            seg_project_point(&sb, &sa.start, &f1, &g1, &o1);
            seg_project_point(&sb, &sa.end, &f2, &g2, &o2);
            if (std::fabs(o1) < n && std::fabs(o2) < n && g1 > g2) {
                item_set_start(&sa.start, b);
                sa = seg_of(b);
                it->link = b->link;
                b->link = nullptr;
                item_free(&b);
                zitem* dead = it;
                *slot = dead->link;
                dead->link = nullptr;
                item_free(&dead);
                continue;
            }
            zcoord_tag ae = sa.end, bs = sb.start;
            zgeomline_tag& gl = seg_of(it);
            seg_set_line(&gl, &ae, &bs);
            it->type = a->type;
            it->pointage = a->pointage;
            it->subtype = a->subtype;
            slot = &it->link;
            continue;
        }
        *slot = b;
        it->link = nullptr;
        item_free(&it);
    }
    // A short last piece that does not continue the path is dropped.
    zitem* prev = nullptr;
    zitem* last = zpathstate.path;
    while (last != nullptr && last->link != nullptr) {
        prev = last;
        last = last->link;
    }
    if (prev != nullptr) {
        zcoord_tag pe = item_end_point_val(prev), ls = item_start_point_val(last);
        if (!point_same(&pe, &ls) && item_length(last) <= gap + geom_tol) {
            prev->link = nullptr;
            item_free(&last);
        }
    }
    zitem* first = zpathstate.path;
    if (first == nullptr)
        return;
    for (zitem** sl = &first->link; *sl != nullptr;) {
        zitem* it = *sl;
        if (is_gap_piece(it)) {
            it->type = first->type;
            it->pointage = first->pointage;
            it->subtype = first->subtype;
        }
        if (item_length(it) < geom_tol) {
            *sl = it->link;
            it->link = nullptr;
            item_free(&it);
            continue;
        }
        sl = &it->link;
    }
}

zitem* outline_scan_next(zscandata** scan)
{
    zitem* item = nullptr;
    while (*scan != nullptr && scan_next(scan, &item) != nullptr) {
        if (item == nullptr)
            continue;
        if ((item->kind == TLINE || item->kind == TBEZIER) && item_length(item) > geom_tol) {
            item->link = nullptr;
            return item;
        }
        item_free(&item);
    }
    return nullptr;
}

void path_close_overlap(zitem** path)
{
    zitem* f = *path;
    if (f == nullptr || f->link == nullptr)
        return;
    zitem* prev = f;
    while (prev->link->link != nullptr)
        prev = prev->link;
    zitem* l = prev->link;
    zgeomline_tag& fs = seg_of(f);
    const zgeomline_tag& ls = seg_of(l);
    if (std::fabs(fs.radius - ls.radius) >= geom_tol || point_same(&fs.end, &ls.start) || !point_same(&ls.end, &fs.start))
        return;
    zgeomline_tag moved = fs;
    seg_move_end(2, &ls.start, &moved);
    zcoord_tag foot;
    float along = 0.0f, off = 0.0f;
    seg_project_point(&moved, &fs.start, &foot, &along, &off);
    if (std::fabs(off) <= geom_tol && along >= -geom_tol && along <= moved.length + geom_tol) {
        fs = moved;
        prev->link = nullptr;
        item_free(&l);
    }
}

zitem* path_follow(zitemref ref, const zseldata* filter, zcoord_tag p, float angle, zcoord_tag* target,
                   int16_t side, int16_t type, float gap)
{
    zpathstate.ref = ref;
    path_has_filter = filter != nullptr;
    if (filter != nullptr)
        zpathstate.filter = *filter;
    zpathstate.path = nullptr;
    walked_boxes_reset();
    cache_begin_walk();
    zpathstate.path_type = type;
    zpathstate.reach = 1.3f * gap;
    zpathstate.far_reach = 1.4f * gap;
    zpathstate.side = side;
    zpathstate.start_line = 0;
    angle = angle_norm_pi(angle);
    zcoord_tag e = *target;
    if (type == PATH_TYPE_CLOSE) {
        e = p;
    } else if (type == PATH_TYPE_AROUND) {
        if (!path_start_probe(&p, gap)) {
            if (!cache_held())
                cache_clear();
            return nullptr;
        }
        e = p;
        angle = side != PATH_KEEP_LEFT ? -geom_half_pi : geom_half_pi;
    }
    zitem* s = path_start_item(&p, &e, angle, gap);
    zpathstate.direction = angle;
    zitem* n = nullptr;
    bool failed = s == nullptr;
    bool done = false;
    if (!failed && type == PATH_TYPE_START_ITEM) {
        path_start_box(gap, &p, &e, angle, &s);
        failed = !path_walk_start_item(gap, p, e, s);
        done = true;
    }
    int steps = 0;
    while (!failed && !done) {
        if (++steps > path_step_bound) {
            // S is not in the path yet.
            item_free(&s);
            failed = true;
            break;
        }
        zpathstate.current = s;
        current_start_set(s);
        zitem* k = s;
        path_walked = nullptr;
        const bool stepped = path_step(gap, &k, &n, nullptr, &e);
        // When the step took K into the path (a construction item as the line
        // item that replaced it), S is gone and `walked` is that item.
        zitem* walked = k == nullptr ? path_walked : nullptr;
        if (walked != nullptr)
            s = nullptr;
        if (n != nullptr || type != PATH_TYPE_TRACE) {
            const zitem* on = walked != nullptr ? walked : s;
            if (path_ends_on(on, e, gap)) {
                if (walked == nullptr) {
                    con_to_line(&s);
                    path_append(s);
                    walked = s;
                    s = nullptr;
                }
                zcoord_tag end;
                item_end_point(walked, &end);
                // The walk goes on in the direction it leaves E: along the
                // next item when the walked one already ended there (a turn
                // at E), else along the walked one.
                const bool ended_at_e = point_same(&end, &e);
                if (!ended_at_e)
                    item_trim_at_point(1, &e, walked);
                zcoord_tag dir;
                if (ended_at_e && n != nullptr) {
                    const zgeomline_tag ns = walk_seg(n);
                    seg_dir_at(&ns, &e, &dir);
                } else {
                    seg_dir_at(&seg_of(walked), &e, &dir);
                }
                zpathstate.direction = std::atan2(dir.y, dir.x);
                item_free(&n);
                path_cursor_show(walked);
                done = true;
                break;
            }
            if (walked != nullptr && path_closes_at(walked)) {
                if (type == PATH_TYPE_TRACE) {
                    item_free(&n);
                    path_cursor_show(walked);
                    done = true;
                } else {
                    failed = true;
                }
                break;
            }
        }
        if (!stepped) {
            if (type == PATH_TYPE_TRACE) {
                if (walked == nullptr) {
                    con_to_line(&s);
                    path_append(s);
                }
                done = true;
            } else {
                item_free(&s);
                failed = true;
            }
            break;
        }
        if (n == nullptr && type == PATH_TYPE_TRACE) {
            if (walked == nullptr) {
                con_to_line(&s);
                path_append(s);
            }
            done = true;
            break;
        }
        if (walked == nullptr)
            item_free(&s);
        s = n;
        n = nullptr;
        if (s == nullptr)
            done = true;
    }
    zpathstate.current = nullptr;
    if (!cache_held())
        cache_clear();
    if (failed) {
        item_free(&n);
        itemlist_free(&zpathstate.path);
        return nullptr;
    }
    zitem* path = zpathstate.path;
    if (type != PATH_TYPE_START_ITEM && path != nullptr) {
        if (type == PATH_TYPE_AROUND)
            path_drop_flat_loop(&zpathstate.path);
        if (zpathstate.path != nullptr)
            path_finish(gap);
        if (type == PATH_TYPE_AROUND)
            path_close_overlap(&zpathstate.path);
        path = zpathstate.path;
    }
    zpathstate.path = nullptr;
    if (path != nullptr) {
        zcoord_tag ps;
        chain_end_points(path, &ps, target);
    }
    return path;
}

void path_cache_hold(const zitemtree* section)
{
    cache_hold_section = section;
}

void path_cache_release()
{
    cache_hold_section = nullptr;
    cache_clear();
    // The set-aside cache goes with its box: the next section held starts
    // from an empty cache, not from a box that claims items it never had.
    itemlist_free(&held_cache.candidates);
    held_cache = zheldcache{};
}

zitem* section_path_follow(zitemtree* tree, zcoord_tag p, float angle, zcoord_tag* target, int16_t side, float gap)
{
    zitemref ref;
    itemref_init_cur(tree, &ref);
    return path_follow(ref, nullptr, p, angle, target, side, PATH_TYPE_PLAIN, gap);
}

zitem* section_path_follow_between(zitemtree* tree, zcoord_tag p1, zcoord_tag p2, float angle)
{
    if (!point_same(&p1, &p2))
        angle = std::atan2(p2.y - p1.y, p2.x - p1.x);
    for (float gap : {0.001f, 0.01f}) {
        zcoord_tag target = p2;
        zitem* path = section_path_follow(tree, p1, angle, &target, PATH_KEEP_LEFT, gap);
        if (path != nullptr)
            return path;
    }
    return nullptr;
}

zitem* item_path_follow(zitemtree* tree, const zitem* item, int16_t side, bool join)
{
    if (item == nullptr || item->kind != TLINE)
        return nullptr;
    const zgeomline_tag& s = seg_of(item);
    zcoord_tag mid, dir;
    seg_point_at(&s, 0.5f * s.length, &mid);
    seg_dir_at(&s, &mid, &dir);
    const float angle = std::atan2(dir.y, dir.x);
    zitem* path = nullptr;
    for (float gap : {0.001f, 0.01f, 0.03f, 0.1f}) {
        zcoord_tag target = mid;
        path = section_path_follow(tree, mid, angle, &target, side, gap);
        if (path != nullptr)
            break;
    }
    if (path == nullptr)
        return nullptr;
    // The first item moves to the end so that the path begins after it.
    zitem* first = path;
    if (first->link != nullptr) {
        path = first->link;
        first->link = nullptr;
        itemlist_concat(first, &path);
    }
    if (join)
        chain_join_tangent(path, geom_tol, true);
    else
        chain_join_tangent(first, geom_tol, true);
    return path;
}

zitem* chain_loop_around_point(zitem** chain, zcoord_tag p)
{
    zitemtree* tree = nullptr;
    section_build_cur(*chain, 0, &tree);
    *chain = nullptr;
    zitem* found = nullptr;
    if (tree != nullptr) {
        zitemref ref;
        itemref_init_cur(tree, &ref);
        for (float gap : {0.005f, 0.0127f, 0.127f, 0.79375f, 1.5875f, 2.0f, 2.5f, 3.0f}) {
            zcoord_tag target = p;
            zitem* path = path_follow(ref, nullptr, p, geom_half_pi, &target, PATH_KEEP_LEFT, PATH_TYPE_AROUND, gap);
            if (path != nullptr && std::fabs(path_signed_area(path)) > 0.005 * itemlist_length(path)) {
                found = path;
                break;
            }
            itemlist_free(&path);
        }
        itemtree_free(&tree);
    }
    return found;
}

zitem* path_follow_try(zdoc_tag* doc, zitemtree* tree, zcoord_tag p, const zseldata* filter, float gap)
{
    if (tree == nullptr)
        tree = doc != nullptr ? doc->root : nullptr;
    if (tree == nullptr)
        return nullptr;
    zitemref ref;
    itemref_init(doc, tree, &ref);
    zcoord_tag target = p;
    zitem* path = path_follow(ref, filter, p, geom_half_pi, &target, PATH_KEEP_LEFT, PATH_TYPE_PLAIN, gap);
    if (!msgcode_ok()) {
        itemlist_free(&path);
        msgcode_clear();
    }
    return path;
}

zitem* path_follow_retry(zdoc_tag* doc, zitemtree* tree, zcoord_tag p, const zseldata* filter)
{
    static constexpr float gaps[] = {0.127f, 1.5875f, 0.79375f, 0.0127f};
    zitem* path = nullptr;
    for (float gap : gaps) {
        path = path_follow_try(doc, tree, p, filter, gap);
        if (path != nullptr && std::fabs(path_signed_area(path)) >= 0.01 * itemlist_length(path))
            break;
        itemlist_free(&path);
    }
    if (path == nullptr) {
        // Again over a copy of the lines with double lines removed.
        zitemtree* source = tree != nullptr ? tree : (doc != nullptr ? doc->root : nullptr);
        zitem* lines = nullptr;
        if (source != nullptr) {
            zseldata f;
            filter_init(&f);
            filter_key11_upto(16, false, &f);
            zitemref ref;
            itemref_init(doc, source, &ref);
            zscandata* scan = nullptr;
            scan_start(&ref, nullptr, geom_tol, &f, 0, xform_identity, 1, &scan);
            zitem* tail = nullptr;
            zitem* got = nullptr;
            while (scan != nullptr && scan_next(&scan, &got) != nullptr) {
                if (got == nullptr)
                    continue;
                got->link = nullptr;
                if (got->kind == TLINE || got->kind == TBEZIER)
                    itemlist_append_tail(got, &lines, &tail);
                else
                    item_free(&got);
            }
            if (scan != nullptr)
                scan_end(&scan);
            filter_reset(&f);
        }
        zitemtree* work = lines != nullptr ? section_build_from_1(doc, lines) : nullptr;
        if (work != nullptr) {
            itemtree_remove_doubles(work, work, 0.015f);
            msgcode_clear();
            for (float gap : gaps) {
                path = path_follow_try(doc, work, p, nullptr, gap);
                if (path != nullptr)
                    break;
            }
            itemtree_free(&work);
        }
    }
    if (path == nullptr) {
        msgcode_set("UINPTH");
        return nullptr;
    }
    chain_rotate_to_corner(&path);
    if (path->link != nullptr)
        chain_join_tangent(path, geom_tol, true);
    return path;
}

namespace {

// The items of the section near the clip item (not copies): lines and arcs only.
std::vector<zitem*> section_items_near(zdoc_tag* doc, zitemtree* tree, const zitem* clip, float t)
{
    std::vector<zitem*> v;
    zscandata* scan = nullptr;
    scan_start_section(doc, tree, clip, t, xform_identity, &scan);
    zitem* got = nullptr;
    while (scan != nullptr && scan_next(&scan, &got) != nullptr) {
        if (got == nullptr)
            continue;
        if (got->kind == TLINE) {
            if (seg_of(got).length > geom_tol)
                v.push_back(got);
        } else if (got->kind == TSECTION || got->kind == TNULL) {
            item_free(&got);
        }
    }
    if (scan != nullptr)
        scan_end(&scan);
    return v;
}

// A new piece with the segment and the attributes of the item.
zitem* trace_piece(const zitem* attrs, const zgeomline_tag& s)
{
    zitem* h = item_copy(attrs);
    h->link = nullptr;
    item_bridge_pattern_set(nullptr, h);
    seg_of(h) = s;
    return h;
}

zgeomline_tag seg_reversed(const zgeomline_tag& s)
{
    zgeomline_tag r = s;
    r.start = s.end;
    r.end = s.start;
    r.sweep = -s.sweep;
    return r;
}

}  // namespace

zitem* outline_trace_by_turn(zdoc_tag* doc, zitemtree* tree, zcoord_tag p, float angle, int16_t side, float t)
{
    if (tree == nullptr)
        return nullptr;
    const zsize_tag sq{p.x - t, p.x + t, p.y - t, p.y + t};
    zitem* probe = item_new_mask_box(sq);
    std::vector<zitem*> near = section_items_near(doc, tree, probe, t);
    item_free(&probe);
    zitem* first = nullptr;
    float best = 1e30f;
    zcoord_tag s{};
    for (zitem* it : near) {
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&seg_of(it), &p, &foot, &along, &off);
        along = std::max(0.0f, std::min(along, seg_of(it).length));
        seg_point_at(&seg_of(it), along, &foot);
        const float d = point_dist(p.x, p.y, foot.x, foot.y);
        if (d < best) {
            best = d;
            first = it;
            s = foot;
        }
    }
    if (first == nullptr)
        return nullptr;
    zgeomline_tag hs = seg_of(first);
    zcoord_tag dir;
    seg_dir_at(&hs, &s, &dir);
    if (dir.x * std::cos(angle) + dir.y * std::sin(angle) < 0.0f)
        hs = seg_reversed(hs);
    seg_move_end(2, &s, &hs);
    zitem* h = trace_piece(first, hs);
    zpathstate.path = nullptr;
    bool tested = false;
    for (int steps = 0; steps < path_step_bound; ++steps) {
        const zgeomline_tag& cur = seg_of(h);
        if (tested) {
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&cur, &s, &foot, &along, &off);
            if (std::fabs(off) <= t && point_dist(s.x, s.y, cur.start.x, cur.start.y) > geom_tol &&
                along < cur.length + t && along > -t) {
                seg_move_end(1, &foot, &seg_of(h));
                path_append(h);
                if (!point_same(&foot, &s))
                    path_append(trace_piece(h, [&] {
                        zgeomline_tag l{};
                        seg_set_line(&l, &foot, &s);
                        return l;
                    }()));
                zitem* path = zpathstate.path;
                zpathstate.path = nullptr;
                return path;
            }
        }
        tested = true;
        std::vector<zitem*> cands = section_items_near(doc, tree, h, t);
        zcoord_tag hd;
        seg_dir_at(&cur, &cur.end, &hd);
        const zitem* win = nullptr;
        zgeomline_tag win_seg{};
        float win_along = 0.0f, win_turn = -10.0f;
        zcoord_tag win_on_h{}, win_on_item{};
        for (zitem* it : cands) {
            const zgeomline_tag& is = seg_of(it);
            zcoord_tag pts[4];
            int n = 0;
            int16_t cnt = 0;
            zcoord_tag x1, x2;
            seg_intersect_tol(&cur, &is, t, &cnt, &x1, &x2);
            if (cnt >= 1)
                pts[n++] = x1;
            if (cnt >= 2)
                pts[n++] = x2;
            if (n == 0) {
                for (const zcoord_tag* e : {&is.start, &is.end}) {
                    zcoord_tag foot;
                    float along = 0.0f, off = 0.0f;
                    seg_project_point(&cur, e, &foot, &along, &off);
                    if (std::fabs(off) <= t && along > -t && along < cur.length + t)
                        pts[n++] = *e;
                }
            }
            for (int k = 0; k < n; ++k) {
                zcoord_tag fh;
                float ah = 0.0f, oh = 0.0f;
                seg_project_point(&cur, &pts[k], &fh, &ah, &oh);
                if (!(point_dist(pts[k].x, pts[k].y, cur.start.x, cur.start.y) > t) || !(ah < cur.length + t))
                    continue;
                for (int dirn = 0; dirn < 2; ++dirn) {
                    const zgeomline_tag cs = dirn == 0 ? is : seg_reversed(is);
                    zcoord_tag fi;
                    float ai = 0.0f, oi = 0.0f;
                    seg_project_point(&cs, &pts[k], &fi, &ai, &oi);
                    if (!(ai > -t) || !(ai < cs.length - t))
                        continue;
                    zcoord_tag cd, hdir;
                    seg_dir_at(&cs, &fi, &cd);
                    seg_dir_at(&cur, &fh, &hdir);
                    float cr = vec_cross(&hdir, &cd);
                    const float dt = vec_dot(hdir, cd);
                    const float turn = dt < -0.999f ? -geom_pi : std::atan2(side == 1 ? -cr : cr, dt);
                    const bool good_side = side == 1 ? cr > 0.0f : !(cr > 0.0f);
                    bool take = false;
                    if (good_side)
                        take = win == nullptr || ah < win_along - t || (std::fabs(ah - win_along) <= t && turn > win_turn);
                    else
                        take = ah > cur.length - t && (win == nullptr || (win_along > cur.length - t && turn > win_turn));
                    if (take) {
                        win = it;
                        win_seg = cs;
                        win_along = ah;
                        win_turn = turn;
                        win_on_h = fh;
                        win_on_item = fi;
                    }
                }
            }
        }
        if (win == nullptr) {
            item_free(&h);
            itemlist_free(&zpathstate.path);
            return nullptr;
        }
        seg_move_end(1, &win_on_h, &seg_of(h));
        if (path_closes_at(h)) {
            item_free(&h);
            itemlist_free(&zpathstate.path);
            return nullptr;
        }
        path_append(h);
        zgeomline_tag next = win_seg;
        if (!point_same(&win_on_h, &win_on_item)) {
            zgeomline_tag l{};
            seg_set_line(&l, &win_on_h, &win_on_item);
            path_append(trace_piece(h, l));
            seg_move_end(2, &win_on_item, &next);
        } else {
            seg_move_end(2, &win_on_h, &next);
        }
        h = trace_piece(win, next);
    }
    item_free(&h);
    itemlist_free(&zpathstate.path);
    return nullptr;
}
