// Chain queries. Distances along a chain add the stored length of each
// line/arc item and the integrated length of each bezier; nearest-point
// searches skip an item whose box or circle cannot beat the best so far,
// which changes no result (a strictly smaller distance is needed to win).

#include "kernel/geom/chain_query.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/geom/intersect.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/geom/extent.h"
#include "kernel/core/item.h"

namespace {

// Plain comparisons: the library's fmax and fmin are calls, and the bound
// below runs once for every item of every query.
inline float bmax(float a, float b) { return a > b ? a : b; }
inline float bmin(float a, float b) { return a < b ? a : b; }

// A lower bound of item_nearest_point's distance from p (0 when unknown).
float item_dist_bound(const zcoord_tag* p, const zitem* item)
{
    if (item->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(item)->seg;
        // A radius above 0 marks an arc; any other value is measured as a straight line between
        // the end points.
        if (s.radius > 0.0f) {
            float dx = p->x - s.centre.x, dy = p->y - s.centre.y;
            // Outside the circle's box the box gap is a cheap bound; else the ring's.
            float gx = std::fabs(dx) - s.radius, gy = std::fabs(dy) - s.radius;
            if (gx > 0.0f || gy > 0.0f)
                return bmax(gx, gy);
            // The arc is part of the circle, so the distance to the whole circle can't exceed the
            // distance to the arc. With radius 5 and p at 3 from the centre, the bound is 2.
            return std::fabs(std::sqrt(dx * dx + dy * dy) - s.radius);
        }
        float gx = bmax(bmax(bmin(s.start.x, s.end.x) - p->x, p->x - bmax(s.start.x, s.end.x)), 0.0f);
        float gy = bmax(bmax(bmin(s.start.y, s.end.y) - p->y, p->y - bmax(s.start.y, s.end.y)), 0.0f);
        // The larger of the two axis gaps is at most the true distance to the box, and it is 0 for
        // a point inside, so the bound may be low but never too high.
        return bmax(gx, gy);
    }
    if (item->kind == TBEZIER) {
        const zbezier* z = item_as_bezier(item);
        // A bezier stays inside the hull of its four control points, so their box encloses the
        // curve without evaluating it.
        float x0 = bmin(bmin(z->start.x, z->end.x), bmin(z->control1.x, z->control2.x));
        float x1 = bmax(bmax(z->start.x, z->end.x), bmax(z->control1.x, z->control2.x));
        float y0 = bmin(bmin(z->start.y, z->end.y), bmin(z->control1.y, z->control2.y));
        float y1 = bmax(bmax(z->start.y, z->end.y), bmax(z->control1.y, z->control2.y));
        float gx = bmax(bmax(x0 - p->x, p->x - x1), 0.0f);
        float gy = bmax(bmax(y0 - p->y, p->y - y1), 0.0f);
        return bmax(gx, gy);
    }
    // Other kinds get a value that drops them once a nearer item has set best. While best is still
    // at its starting value the margin lets them through to the exact measurement.
    return 1e10f;
}

// The bound past which an item cannot have a distance below best (a margin
// for the float rounding of the exact distance).
inline float beat_limit(float best)
{
    // The relative part covers rounding at large distances, and the absolute part keeps a margin
    // when best is 0. For best = 2 the limit is 2.0003.
    return best * (1.0f + 1e-4f) + 1e-4f;
}

// True when the bound shows the item cannot have a distance below best.
bool cannot_beat(float bound, float best)
{
    return bound > beat_limit(best);
}

// When nothing is found, item stays null, dist stays 1e10 and the lengths stay 0; callers must
// test item before using the foot.
struct nearest_hit {
    const zitem* item = nullptr;
    zcoord_tag foot{0.0f, 0.0f};
    float along = 0.0f;       // along the chain
    float item_along = 0.0f;  // along the item
    float item_len = 0.0f;
    float dist = 1e10f;
};

// Walks the chain once, measuring exactly only those items whose quick bound could still win, and
// keeps the best hit together with its distance along the chain. It is the common search behind
// chain_nearest_point, itemlist_nearest_item and itemlist_nearest_foot.
nearest_hit nearest_of(const zitem* chain, const zcoord_tag* p)
{
    nearest_hit h;
    float best = 1e10f;
    float limit = beat_limit(best);
    // The square is kept beside the limit so that the tests below need no root. Both must be
    // updated together whenever best changes.
    float limit2 = limit * limit;
    float cum = 0.0f;
    const float px = p->x, py = p->y;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        float len;
        bool skip;
        if (it->kind == TLINE) {
            // Lines and arcs, nearly every item of a chain, tested inline and
            // without a root: a line against the distance to its box, an arc
            // against its ring (the distance to the whole circle).
            const zgeomline_tag& s = item_as_line(it)->seg;
            len = s.length;
            if (s.radius > 0.0f) {
                const float dx = px - s.centre.x, dy = py - s.centre.y;
                const float b2 = dx * dx + dy * dy;
                // Squared form of "the distance to the circle exceeds the limit". With radius 5
                // and limit 2, points farther than 7 or nearer than 3 from the centre are skipped.
                // The inner test needs inner above 0: a negative value such as -3 would square to
                // 9 and wrongly skip points near the centre.
                const float outer = s.radius + limit, inner = s.radius - limit;
                skip = b2 > outer * outer || (inner > 0.0f && b2 < inner * inner);
            } else {
                const float gx = bmax(bmax(bmin(s.start.x, s.end.x) - px, px - bmax(s.start.x, s.end.x)), 0.0f);
                const float gy = bmax(bmax(bmin(s.start.y, s.end.y) - py, py - bmax(s.start.y, s.end.y)), 0.0f);
                skip = gx * gx + gy * gy > limit2;
            }
        } else {
            // The length is needed even for an item that is then skipped, because it goes into the
            // running sum.
            len = item_length(it);
            skip = item_dist_bound(p, it) > limit;
        }
        if (!skip) {
            zcoord_tag foot;
            float along = 0.0f, d = 0.0f;
            item_nearest_point(p, it, &foot, &along, &d);
            // The strict comparison lets the earlier item win a tie, for example at a joint that
            // belongs to two items.
            if (d < best) {
                best = d;
                limit = beat_limit(best);
                limit2 = limit * limit;
                h.item = it;
                h.foot = foot;
                h.along = cum + along;
                h.item_along = along;
                h.item_len = len;
                h.dist = d;
            }
        }
        // Skipped items count too; otherwise the distance along the chain would come out short for
        // every later hit.
        cum += len;
    }
    return h;
}

}  // namespace

zitem* chain_nearest_point(const zitem* chain, const zcoord_tag* p, zcoord_tag* foot, float* along)
{
    nearest_hit h = nearest_of(chain, p);
    // Without a hit neither output is written, so callers must check the result before reading
    // them.
    if (h.item == nullptr)
        return nullptr;
    *foot = h.foot;
    *along = h.along;
    return const_cast<zitem*>(h.item);
}

// The fraction is the hit's distance along its own item divided by that item's length, not along
// the list. An item of length 0 gives 0, which avoids a division by zero. Without a hit the
// outputs are left untouched.
zitem* itemlist_nearest_item(const zitem* list, const zcoord_tag* p, float* fraction, zcoord_tag* foot)
{
    nearest_hit h = nearest_of(list, p);
    if (h.item == nullptr)
        return nullptr;
    *foot = h.foot;
    *fraction = h.item_len > 0.0f ? h.item_along / h.item_len : 0.0f;
    return const_cast<zitem*>(h.item);
}

// Each output may be null. Without a hit foot is left untouched, but item_along becomes 0 and dist
// becomes 1e10.
zitem* itemlist_nearest_foot(const zitem* list, const zcoord_tag* p, zcoord_tag* foot, float* item_along, float* dist)
{
    nearest_hit h = nearest_of(list, p);
    if (foot != nullptr && h.item != nullptr)
        *foot = h.foot;
    if (item_along != nullptr)
        *item_along = h.item_along;
    if (dist != nullptr)
        *dist = h.dist;
    return const_cast<zitem*>(h.item);
}

zitem* chain_nearest_seg_point(const zitem* list, const zcoord_tag* p, float* along, zcoord_tag* foot)
{
    const zitem* best_item = nullptr;
    float best = 1e10f;
    float cum = 0.0f;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        // Items passed over here add nothing to cum, so the distance returned runs over line/arc
        // items of nonzero type only. It can differ from that of chain_nearest_point on the same
        // list.
        if (it->kind != TLINE || it->type == 0)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (!cannot_beat(item_dist_bound(p, it), best)) {
            zcoord_tag f;
            float a = 0.0f, off = 0.0f, d;
            seg_project_point(&s, p, &f, &a, &off);
            // A projection that falls before the start or past the end is moved to that end, and
            // the distance is then measured to the end point. Only between the ends is the
            // perpendicular offset the distance, and as it carries a sign its absolute value is
            // taken.
            if (a <= 0.0f) {
                f = s.start;
                a = 0.0f;
                d = point_dist(p->x, p->y, f.x, f.y);
            } else if (a >= s.length) {
                f = s.end;
                a = s.length;
                d = point_dist(p->x, p->y, f.x, f.y);
            } else {
                d = std::fabs(off);
            }
            if (d < best) {
                best = d;
                best_item = it;
                *foot = f;
                *along = cum + a;
            }
        }
        // Added outside the bound test, so that an item which cannot win still moves the later
        // ones along.
        cum += s.length;
    }
    return const_cast<zitem*>(best_item);
}

float itemlist_min_dist(const zcoord_tag* p, const zitem* list)
{
    // This value is also the result for an empty list, so callers see a huge distance rather than
    // an error.
    float best = 1e11f;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        if (cannot_beat(item_dist_bound(p, it), best))
            continue;
        zcoord_tag foot;
        float along = 0.0f, d = 0.0f;
        item_nearest_point(p, it, &foot, &along, &d);
        best = std::fmin(best, d);
    }
    return best;
}

float item_abs_dist(const zcoord_tag* p, const zitem* item)
{
    zcoord_tag foot;
    float along = 0.0f, d = 0.0f;
    item_nearest_point(p, item, &foot, &along, &d);
    return std::fabs(d);
}

// ---- Points at distances ----

namespace {

// The line/arc item holding distance d (or the last one) and the rest of d on it.
const zitem* seg_item_at(const zitem* chain, float d, float* rest)
{
    const zitem* last = nullptr;
    float cum = 0.0f, last_cum = 0.0f;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        float len = item_as_line(it)->seg.length;
        // A distance exactly at a joint belongs to the earlier item. With lengths 10 and 15, d =
        // 10 gives the first item with rest 10, and d = 12 the second with rest 2. A negative d
        // gives the first item with a negative rest.
        if (cum + len >= d) {
            *rest = d - cum;
            return it;
        }
        last = it;
        // The sum before the last item is kept so that an overshoot is still measured from that
        // item's start: with lengths 10 and 15, d = 30 gives rest 20 on the second.
        last_cum = cum;
        cum += len;
    }
    *rest = d - last_cum;
    // Null when the chain has no line/arc item; beziers are neither returned nor counted in the
    // distance.
    return last;
}

}  // namespace

zitem* chain_point_at(const zitem* chain, float d, zcoord_tag* out)
{
    float rest = 0.0f;
    const zitem* it = seg_item_at(chain, d, &rest);
    if (it == nullptr)
        return nullptr;
    const zgeomline_tag& s = item_as_line(it)->seg;
    // Both ends are clamped: a rest beyond the item gives its stored end point, and a negative one
    // its start.
    if (rest > s.length)
        *out = s.end;
    else
        seg_point_at(&s, std::fmax(rest, 0.0f), out);
    return const_cast<zitem*>(it);
}

void chain_point_at_offset(const zitem* chain, float d, float offset, zcoord_tag* out)
{
    float rest = 0.0f;
    const zitem* it = seg_item_at(chain, d, &rest);
    // A chain without line/arc items gives the origin, which can't be told from a real point by
    // the output alone.
    if (it == nullptr) {
        *out = zcoord_tag{0.0f, 0.0f};
        return;
    }
    const zgeomline_tag& s = item_as_line(it)->seg;
    zcoord_tag pt, n;
    // Unlike chain_point_at, the rest is passed on unclamped, so a distance outside the chain
    // reaches seg_point_at as it is. A positive offset then moves the point against the normal.
    seg_point_at(&s, rest, &pt);
    seg_normal_at(&s, &pt, &n);
    *out = zcoord_tag{pt.x - offset * n.x, pt.y - offset * n.y};
}

void item_eval_at_length(zdoc_tag* doc, const zitem* item, float d, zpcurvepoint* out)
{
    if (item->kind == TBEZIER) {
        const zbezier* z = item_as_bezier(item);
        // Length along a bezier isn't proportional to its parameter. So the curve is turned into
        // arcs, the point at distance d is found on those, and its nearest point on the bezier
        // gives the parameter to evaluate. The result is therefore approximate, within the
        // tolerances used.
        zitem* arcs = bezier_to_arcs(doc, 0.0254f, 0, z->pointage, z->type, z->subtype, &z->start,
                                     &z->control1, &z->control2, &z->end);
        // If the conversion yields no arcs, the start point stands in and the curve is evaluated
        // near its beginning.
        zcoord_tag q = z->start;
        if (arcs != nullptr)
            chain_point_at(arcs, d, &q);
        // The arcs are a temporary list owned here; only the point q is used from now on.
        itemlist_free(&arcs);
        float t = 0.0f;
        zcoord_tag foot;
        bezier_nearest_point(&q, 0.02f, z, &t, &foot);
        zpcurve form;
        item_to_pcurve(item, &form);
        pcurve_eval(&form, t, out);
        return;
    }
    *out = zpcurvepoint{};
    // Items that are neither bezier nor line/arc leave the zeroed result, with a zero tangent as
    // well.
    if (item->kind != TLINE)
        return;
    const zgeomline_tag& s = item_as_line(item)->seg;
    seg_point_at(&s, d, &out->point);
    seg_dir_at(&s, &out->point, &out->tangent);
    // The parameter isn't clamped, so d = 15 on an item of length 10 gives 1.5. Speed is the
    // length because the parameter covers the whole item in one unit.
    out->t = s.length > 0.0f ? d / s.length : 0.0f;
    out->speed = s.length;
}

void chain_eval_at_length(zdoc_tag* doc, const zitem* chain, float d, zcoord_tag* point,
                          zcoord_tag* dir)
{
    *point = zcoord_tag{0.0f, 0.0f};
    *dir = zcoord_tag{1.0f, 0.0f};
    const zitem* last = nullptr;
    float cum = 0.0f;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        // Beziers count here, unlike in chain_point_at, so the same d can fall on a different item
        // in a mixed chain. A chain without curve items keeps the defaults set above, the origin
        // and direction (1, 0).
        if (!item_is_curve(it))
            continue;
        float len = item_length(it);
        // At a joint the earlier item wins, so at a corner the direction is that of the item
        // arriving there, not of the one leaving.
        if (cum + len >= d) {
            zpcurvepoint q;
            item_eval_at_length(doc, it, std::fmax(d - cum, 0.0f), &q);
            *point = q.point;
            *dir = q.tangent;
            return;
        }
        last = it;
        cum += len;
    }
    // Past the end of the chain, the result is the end point and end direction of its last curve
    // item.
    if (last != nullptr) {
        item_end_point(last, point);
        item_dir_at_param(last, 1.0f, dir);
    }
}

// The position along the segment is a0 + x, so x counts from the record's own origin; the offset
// is then applied against the normal, as in chain_point_at_offset.
void seg_point_offset_at(const zsegoffset* rec, float x, const zgeomline_tag* seg, zcoord_tag* out)
{
    zcoord_tag pt, n;
    seg_point_at(seg, rec->a0 + x, &pt);
    seg_normal_at(seg, &pt, &n);
    *out = zcoord_tag{pt.x - rec->offset * n.x, pt.y - rec->offset * n.y};
}

void seg_point_offset_at_joint(const zsegoffset* rec, float x, const zgeomline_tag* seg,
                               const zitem* next, zcoord_tag* out)
{
    float d = rec->a0 + x;
    // Up to geom_tol before the segment's end its own normal is used. From there on, if an item
    // follows, the offset is taken square to that item's starting direction, so the point fits the
    // next item at a corner.
    if (next == nullptr || d < seg->length - geom_tol) {
        seg_point_offset_at(rec, x, seg, out);
        return;
    }
    zcoord_tag pt, t;
    seg_point_at(seg, d, &pt);
    item_dir_at_param(next, 0.0f, &t);
    // Left of travel is the tangent turned a quarter counter-clockwise.
    *out = zcoord_tag{pt.x - rec->offset * t.y, pt.y + rec->offset * t.x};
}

// ---- Rays and rectangles ----

float ray_nearest_item_dist(const zitem* list, const zitem* excluded, const zcoord_tag* p,
                            float limit, const zcoord_tag* v)
{
    // Starting at the limit makes it both the cut-off and the answer when nothing is hit. The two
    // probe lines have that length only if v is a unit vector.
    float best = limit;
    zgeomline_tag fwd, back;
    zcoord_tag q{p->x + limit * v->x, p->y + limit * v->y};
    zcoord_tag r{p->x - limit * v->x, p->y - limit * v->y};
    seg_set_line(&fwd, p, &q);
    seg_set_line(&back, p, &r);
    auto take = [&](int16_t n, const zcoord_tag& a, const zcoord_tag& b) {
        for (int i = 0; i < n && i < 2; ++i) {
            const zcoord_tag& x = i == 0 ? a : b;
            float d = point_dist(p->x, p->y, x.x, x.y);
            // Crossings within geom_tol of p are ignored, so an item that passes through p itself
            // doesn't give a distance of 0.
            if (d > geom_tol && d < best)
                best = d;
        }
    };
    for (const zitem* it = list; it != nullptr; it = it->link) {
        if (it == excluded || it->kind != TLINE)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        int16_t n = 0;
        zcoord_tag a, b;
        seg_intersect(&fwd, &s, &n, &a, &b);
        if (n > 0) {
            take(n, a, b);
        } else if (excluded == nullptr) {
            // The backward line is tried only when no item is excluded, and only for items the
            // forward line misses. The result is a plain distance and doesn't tell which side was
            // hit.
            seg_intersect(&back, &s, &n, &a, &b);
            if (n > 0)
                take(n, a, b);
        }
    }
    return best;
}

int seg_split_by_rect(const zgeomline_tag* seg, const zcoord_tag* m, float a, float b,
                      const zcoord_tag* u, int* count, zgeomline_tag out[rect_split_outputs])
{
    // n is u turned a quarter counter-clockwise. Since u is used unscaled, it must be a unit
    // vector for a and b to be the true side lengths along u and n.
    const zcoord_tag n{-u->y, u->x};
    const float ha = a / 2.0f, hb = b / 2.0f;
    zcoord_tag corner[4] = {
        {m->x - ha * u->x - hb * n.x, m->y - ha * u->y - hb * n.y},
        {m->x + ha * u->x - hb * n.x, m->y + ha * u->y - hb * n.y},
        {m->x + ha * u->x + hb * n.x, m->y + ha * u->y + hb * n.y},
        {m->x - ha * u->x + hb * n.x, m->y - ha * u->y + hb * n.y},
    };
    // Up to two crossings per side, then the end.
    constexpr int max_points = 9;
    zcoord_tag pts[max_points + 1];
    double key[max_points + 1];
    int np = 0;
    // A crossing at a corner can be reported by both sides that meet there. The duplicate only
    // creates a piece of length 0, which is dropped further down.
    for (int i = 0; i < 4; ++i) {
        zgeomline_tag side;
        seg_set_line(&side, &corner[i], &corner[(i + 1) % 4]);
        int16_t k = 0;
        zcoord_tag p1, p2;
        seg_intersect(seg, &side, &k, &p1, &p2);
        if (k >= 1)
            pts[np++] = p1;
        if (k >= 2)
            pts[np++] = p2;
    }
    const bool arc = seg->radius >= 0.0f;
    double a0 = 0.0;
    if (arc)
        a0 = std::atan2(static_cast<double>(seg->start.y) - seg->centre.y,
                        static_cast<double>(seg->start.x) - seg->centre.x);
    for (int i = 0; i < np; ++i) {
        if (!arc) {
            key[i] = point_dist(seg->start.x, seg->start.y, pts[i].x, pts[i].y);
            continue;
        }
        double ang = std::atan2(static_cast<double>(pts[i].y) - seg->centre.y,
                                static_cast<double>(pts[i].x) - seg->centre.x) - a0;
        ang = angle_norm_pi(ang);
        // Brings the angle back into the direction of the sweep. For a sweep of 4, a crossing 3.5
        // past the start arrives as about -2.783; that is below 4 - 2pi, about -2.283, so a full
        // turn is added and it is 3.5 again. A tiny negative angle from rounding at the start
        // stays as it is.
        if (seg->sweep > 0.0f && ang < 0.0 && ang < seg->sweep + 1e-5 - geom_2pi_d)
            ang += geom_2pi_d;
        else if (seg->sweep < 0.0f && ang > 0.0 && ang > seg->sweep + geom_2pi_d - 1e-5)
            ang -= geom_2pi_d;
        key[i] = ang;
    }
    // Insertion sort of the crossings by distance or absolute angle.
    for (int i = 1; i < np; ++i) {
        // Absolute values are compared because the keys of a clockwise arc are negative; this way
        // the order follows travel in both directions. Points and keys must be swapped together.
        for (int j = i; j > 0 && std::fabs(key[j - 1]) > std::fabs(key[j]); --j) {
            std::swap(key[j - 1], key[j]);
            std::swap(pts[j - 1], pts[j]);
        }
    }
    // The end is added after sorting, so it closes the last piece whatever rounding did to the
    // keys.
    pts[np] = seg->end;
    key[np] = arc ? seg->sweep : seg->length;
    ++np;
    int found = 0;
    zcoord_tag prev = seg->start;
    double prev_key = 0.0;
    for (int i = 0; i < np; ++i) {
        // Copying the segment keeps the centre and radius; the ends, the length and, for an arc,
        // the sweep are replaced for the piece.
        zgeomline_tag piece = *seg;
        piece.start = prev;
        piece.end = pts[i];
        zcoord_tag mid;
        if (arc) {
            // The middle of an arc piece is found by angle, since the midpoint of its chord lies
            // off the arc and could fall on the other side of a rectangle edge.
            double am = a0 + (prev_key + key[i]) / 2.0;
            mid = zcoord_tag{static_cast<float>(seg->centre.x + seg->radius * std::cos(am)),
                             static_cast<float>(seg->centre.y + seg->radius * std::sin(am))};
            piece.sweep = static_cast<float>(key[i] - prev_key);
            piece.length = std::fabs(seg->radius * piece.sweep);
        } else {
            mid = point_mid(prev, pts[i]);
            piece.length = point_dist(prev.x, prev.y, pts[i].x, pts[i].y);
        }
        prev = pts[i];
        prev_key = key[i];
        zcoord_tag w{mid.x - m->x, mid.y - m->y};
        // The dot and cross products give the midpoint's coordinates along u and n. The pieces are
        // cut at the edges, so this one point decides for the whole piece. One running along an
        // edge does not reach half a side plus geom_tol and counts as inside.
        bool outside = std::fabs(vec_dot(*u, w)) >= ha + geom_tol || std::fabs(vec_cross(u, &w)) >= hb + geom_tol;
        if (!outside || piece.length < geom_tol)
            continue;
        // Counting goes on when the array is full, so the count may exceed rect_split_outputs and
        // callers must not use it as an index unchecked.
        if (found < rect_split_outputs)
            out[found] = piece;
        ++found;
    }
    // For one or two pieces, out[0] is then the first and out[1] the last. A single piece
    // therefore appears in both places.
    if (found >= 1 && found < 3)
        out[1] = out[found - 1];
    *count = found;
    return found;
}

// ---- Shape comparison ----

namespace {

bool same_within(const zitem* a, const zitem* b, float tol, bool exact_same)
{
    if (a->kind != b->kind)
        return false;
    zcoord_tag sa, ea, sb, eb;
    // Items without end points never match, not even themselves.
    if (item_end_points(a, &sa, &ea) == 0 || item_end_points(b, &sb, &eb) == 0)
        return false;
    auto near = [&](const zcoord_tag& p, const zcoord_tag& q) {
        return exact_same ? point_same(&p, &q) : point_dist(p.x, p.y, q.x, q.y) < tol;
    };
    // The ends may match in either order, so an item equals its own reverse.
    if (!((near(sa, sb) && near(ea, eb)) || (near(sa, eb) && near(ea, sb))))
        return false;
    // Equal ends aren't enough: an arc and its chord, or the two halves of a circle, share them.
    // The midpoints tell these apart.
    zcoord_tag ma, mb;
    item_mid_point(a, &ma);
    item_mid_point(b, &mb);
    return near(ma, mb);
}

}  // namespace

bool item_same(const zitem* a, const zitem* b)
{
    // With the exact flag points are compared by point_same, and the tolerance passed here plays
    // no part.
    return same_within(a, b, geom_tol, true);
}

bool item_same_tol(const zitem* a, const zitem* b, float tolerance)
{
    return same_within(a, b, tolerance, false);
}

namespace {

bool has_match(const zitem* item, const zitem* list, float tol, bool same_type)
{
    // Matches aren't used up, so several items may match the same one in the list; callers compare
    // counts and lengths as well.
    for (const zitem* it = list; it != nullptr; it = it->link)
        if ((!same_type || it->type == item->type) && item_same_tol(item, it, tol))
            return true;
    return false;
}

// Every curve item of A longer than x has a match within x in B; false when
// no item of A is longer than x.
bool long_items_match(const zitem* a, const zitem* b, float x)
{
    bool any = false;
    for (const zitem* it = a; it != nullptr; it = it->link) {
        // Items no longer than x are ignored. The test runs one way only, so an extra long item in
        // B goes unnoticed here.
        if (!item_is_curve(it) || !(item_length(it) > x))
            continue;
        any = true;
        if (!has_match(it, b, x, false))
            return false;
    }
    return any;
}

}  // namespace

bool chain_same_shape(const zitem* a, const zitem* b)
{
    const int na = itemlist_count(a), nb = itemlist_count(b);
    if (std::abs(na - nb) > 2)
        return false;
    if (a == nullptr)
        return true;
    if (std::fabs(itemlist_length(a) - itemlist_length(b)) > 0.06f)
        return false;
    int unmatched = 0;
    // Counting stops at the third unmatched item, which is enough for the test below.
    for (const zitem* it = a; it != nullptr && unmatched < 3; it = it->link)
        if (!has_match(it, b, 0.02f, false))
            ++unmatched;
    if (unmatched == 0)
        return true;
    // The integer division allows no unmatched item below 6 items, one from 6 and two from 12.
    // From 18 on the capped count of 3 always passes, and the midpoint test decides.
    if (unmatched > na / 6)
        return false;
    // Chains divided differently can still cover the same path, so the midpoint of each item of a,
    // matched or not, must lie within 0.025 of b.
    for (const zitem* it = a; it != nullptr; it = it->link) {
        zcoord_tag m, foot;
        float along = 0.0f;
        item_mid_point(it, &m);
        if (chain_nearest_point(b, &m, &foot, &along) == nullptr || !(point_dist(m.x, m.y, foot.x, foot.y) <= 0.025f))
            return false;
    }
    return true;
}

bool chain_same_shape_xform(const zitem* a, const ztransform_tag* t, const zitem* b)
{
    // The transform works in place, so it is applied to a copy that is freed before returning; a
    // stays unchanged.
    zitem* copy = itemlist_copy(a);
    itemlist_transform(t, copy);
    bool same = chain_same_shape(copy, b);
    itemlist_free(&copy);
    return same;
}

bool chain_same_items(const zitem* a, const zitem* b)
{
    if (itemlist_count(a) != itemlist_count(b))
        return false;
    if (a == nullptr)
        return true;
    if (std::fabs(itemlist_length(a) - itemlist_length(b)) > 0.06f)
        return false;
    // Stricter than chain_same_shape: the counts must be equal, each item of a needs a match of
    // its own type code, and there is no second chance by midpoints.
    for (const zitem* it = a; it != nullptr; it = it->link)
        if (!has_match(it, b, 0.02f, true))
            return false;
    return true;
}

bool chain_same_items_xform(const zitem* a, const ztransform_tag* t, const zitem* b)
{
    zitem* copy = itemlist_copy(a);
    itemlist_transform(t, copy);
    bool same = chain_same_items(copy, b);
    itemlist_free(&copy);
    return same;
}

bool chain_same_joined(const zitem* a, const zitem* b, float x)
{
    zitem* ca = itemlist_copy(a);
    zitem* cb = itemlist_copy(b);
    // Joining first removes differences in how a run is divided: a line of 25 then equals lines of
    // 10 and 15. It works in place, hence the copies.
    chain_join_tangent_ex(ca, geom_tol, 1);
    chain_join_tangent_ex(cb, geom_tol, 1);
    bool same = std::abs(itemlist_count(ca) - itemlist_count(cb)) <= 1 &&
                std::fabs(itemlist_length(ca) - itemlist_length(cb)) <= x && long_items_match(ca, cb, x);
    itemlist_free(&ca);
    itemlist_free(&cb);
    return same;
}

bool chain_match_xform_tol(const zitem* a, const ztransform_tag* t, const zitem* b, float x)
{
    // The counts and lengths are those of a before the transform, so the comparison presumes a
    // transform that keeps lengths.
    if (std::abs(itemlist_count(a) - itemlist_count(b)) > 1)
        return false;
    if (std::fabs(itemlist_length(a) - itemlist_length(b)) > x)
        return false;
    zitem* copy = itemlist_copy(a);
    itemlist_transform(t, copy);
    // False when a has no curve item longer than x, so two empty chains don't match here although
    // chain_same_shape accepts them.
    bool same = long_items_match(copy, b, x);
    itemlist_free(&copy);
    return same;
}

bool chain_match_xform(const zitem* a, const ztransform_tag* t, const zitem* b)
{
    return chain_match_xform_tol(a, t, b, 0.02f);
}
