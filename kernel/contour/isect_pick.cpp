// Picking and joining intersections: a chosen intersection of two items,
// and the trim or extension that makes the first item end where the second
// begins, searched on generous extensions of both curves.

#include "kernel/contour/isect_pick.h"

#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/isect_choose.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"

namespace {

// Joins two curves at an intersection, or reports one chosen by number. Joining works in curve
// parameters, where 0 is an item's start and 1 its end: both items are lengthened, the extended
// pieces are intersected, the crossing nearest the joint is mapped back to the original
// parameters, and the originals are recut there. Construction items have no useful ends, so they
// are turned into segments first. Failure to pick or join is signalled by the message code
// "UILCON".
constexpr double pi = 3.14159265358979323846;

bool is_arc(const zitem* it)
{
    // The kind is tested first because only a TLINE may be read as a line; a radius above zero
    // then tells an arc from a straight line.
    return it->kind == TLINE && item_as_line(it)->seg.radius > 0;
}

float item_sweep(const zitem* it)
{
    return std::fabs(item_as_line(it)->seg.sweep);
}

// The parameter whose point lies at distance d from the point at t = from,
// searched between lo and hi in six halvings.
float reach_param(const zpcurve* form, float from, float lo, float hi, float d)
{
    zcoord_tag base;
    pcurve_point_at(form, from, &base);
    // The halving assumes that distance grows steadily away from the base point. Over a range of 4
    // the result is good to about 0.06. If d is never reached, the result closes in on the far
    // bound, such as 4.9375 when searching from 1 to 5.
    float mid = 0.5f * (lo + hi);
    for (int i = 0; i < 6; ++i) {
        mid = 0.5f * (lo + hi);
        zcoord_tag p;
        pcurve_point_at(form, mid, &p);
        const float dist = point_dist(p.x, p.y, base.x, base.y);
        const bool farther = dist > d;
        // Forward search: the upper bound moves down when farther; backward the lower bound moves up.
        if (hi > from) {
            if (farther) hi = mid;
            else lo = mid;
        } else {
            if (farther) lo = mid;
            else hi = mid;
        }
    }
    return mid;
}

float forward_reach(const zitem* it, const zpcurve* form, float gap)
{
    if (is_arc(it)) {
        const float s = item_sweep(it);
        // Past half a turn, the arc is extended over half of its remaining opening: a sweep of 270
        // degrees reaches 315, parameter 1.167. Shorter arcs reach 270 degrees from their start,
        // so a quarter arc gets parameter 3, but never more than 5.
        if (s > pi) return static_cast<float>((s / 2 + pi) / s);
        return std::fmin(4.712389f / s, 5.0f);
    }
    // Other curves run on until they are five gaps away from their end, or close to parameter 5.
    return reach_param(form, 1.0f, 1.0f, 5.0f, 5 * gap);
}

float back_extension(const zitem* it)
{
    if (it->kind == TBEZIER) return 0.0f;
    if (is_arc(it)) {
        const float s = item_sweep(it);
        // The added sweep stays just short of closing the circle and within half a turn. A quarter
        // arc has c = pi, so it is extended by 2 of its own lengths instead of 4.
        const float c = static_cast<float>(std::fmin(2 * pi - s - 1e-5, pi));
        return 4 * s > c ? c / s : 4.0f;
    }
    return 4.0f;
}

float chord(const zitem* it)
{
    const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
    return point_dist(s.x, s.y, e.x, e.y);
}

// A temporary line/arc for a construction item, lengthened over the other's box.
zitem* conline_temp(const zitem* con, const zitem* other)
{
    // The caller owns the returned item and must free it. A straight one is stretched so that a
    // crossing anywhere in the other item's box falls on it; an arc needs no stretching.
    zitem* it = nullptr;
    item_new(&it, TLINE);
    zgeomline_tag& seg = item_as_line(it)->seg;
    seg_from_conline(item_as_conline(con), &seg);
    it->type = con->type;
    if (seg.radius <= 0) {
        zsize_tag box;
        item_extent(const_cast<zitem*>(other), &box);
        conline_extend_to_box(&box, &seg);
    }
    return it;
}

}  // namespace

void conline_extend_to_box(const zsize_tag* box, zgeomline_tag* seg)
{
    if (seg->radius > 0 || seg->length <= 0) return;
    const zcoord_tag corners[4] = {{box->xmin, box->ymin}, {box->xmax, box->ymin}, {box->xmax, box->ymax},
                                   {box->xmin, box->ymax}};
    const float ux = (seg->end.x - seg->start.x) / seg->length, uy = (seg->end.y - seg->start.y) / seg->length;
    // Starting from the segment's own range means it can only grow. A segment from (0,0) to (1,0)
    // with a box from x = -3 to 5 gets lo = -3, hi = 5 and length 8.
    float lo = 0.0f, hi = seg->length;
    for (const zcoord_tag& c : corners) {
        const float d = (c.x - seg->start.x) * ux + (c.y - seg->start.y) * uy;
        lo = std::fmin(lo, d);
        hi = std::fmax(hi, d);
    }
    // The old start is kept because both new ends are measured from it.
    const zcoord_tag s = seg->start;
    seg->start = {s.x + ux * lo, s.y + uy * lo};
    seg->end = {s.x + ux * hi, s.y + uy * hi};
    seg->length = hi - lo;
}

void circle_point_toward_line(const zgeomline_tag* arc, const zgeomline_tag* line, zcoord_tag* normal,
                              float* radius)
{
    *radius = arc->radius;
    if (line->length < geom_tol) {
        *normal = {1.0f, 0.0f};
        return;
    }
    const float dx = line->end.x - line->start.x, dy = line->end.y - line->start.y;
    *normal = {dy / line->length, -dx / line->length};
    // The normal points from the centre towards the line's carrier, or the radius turns.
    const float side = (line->start.x - arc->centre.x) * normal->x + (line->start.y - arc->centre.y) * normal->y;
    // The wanted point is the centre plus radius times normal. For centre (0,0), radius 2 and a
    // line from (0,5) to (10,5), the normal is (0,-1) and side is -5, so the radius becomes -2 and
    // the point is (0,2).
    if (side < 0) *radius = -*radius;
}

int items_intersection_pick(const zitem* a, const zitem* b, int16_t pick, zcoord_tag* out)
{
    if (a->kind == TCONLINE && b->kind == TCONLINE) {
        zgeomline_tag sa{}, sb{};
        seg_from_conline(item_as_conline(a), &sa);
        seg_from_conline(item_as_conline(b), &sb);
        const int mode = pick >= 6 ? (pick > 6 ? 1 : 0) : pick;
        seg_intersection_mark(&sa, &sb, true, true, mode, out);
        // Here 2 only means that a point was found; it is not a count of crossings. The message
        // code must be clear on entry for this test to hold.
        return msgcode_ok() ? 2 : 0;
    }
    zitem* ta = a->kind == TCONLINE ? conline_temp(a, b) : nullptr;
    zitem* tb = b->kind == TCONLINE ? conline_temp(b, a) : nullptr;
    int16_t n = 0;
    zisectresult res[isect_result_max];
    item_intersect(ta != nullptr ? ta : a, tb != nullptr ? tb : b, &n, res);
    item_free(&ta);
    item_free(&tb);
    if (n <= 0) {
        msgcode_set("UILCON");
        return 0;
    }
    int k = 0;
    // Pick 0 takes the first result, 1 to 5 the last, and 6 upwards count from the first, limited
    // to the last: with two results, 6 gives the first and 9 the second.
    if (pick >= 1 && pick <= 5) k = n - 1;
    else if (pick >= 6) k = std::min(pick - 5, static_cast<int>(n)) - 1;
    *out = {res[k].x, res[k].y};
    return n;
}

void items_extend_to_meet(const zitem* a, const zitem* b, zitem** new_a, zitem** new_b)
{
    *new_a = nullptr;
    *new_b = nullptr;
    const zcoord_tag ae = item_end_point_val(a), bs = item_start_point_val(b);
    const float gap = point_dist(ae.x, ae.y, bs.x, bs.y);
    zpcurve fa{}, fb{};
    item_to_pcurve(a, &fa);
    item_to_pcurve(b, &fb);
    const float l = forward_reach(a, &fa, gap);
    float back = 0.0f;
    if (is_arc(b)) {
        const float s = item_sweep(b);
        // The forward reach mirrored about the arc's start: a quarter arc gives 1 - 3 = -2.
        back = 1.0f - (s > pi ? static_cast<float>((s / 2 + pi) / s) : std::fmin(4.712389f / s, 5.0f));
    } else {
        back = reach_param(&fb, 0.0f, -4.0f, 0.0f, 5 * gap);
    }
    const float ea = back_extension(a), eb = back_extension(b);
    zitem* ca = item_copy(a);
    zitem* cb = item_copy(b);
    // The copies must not stay linked into the chain of the originals.
    ca->link = cb->link = nullptr;
    pcurve_piece_to_item(&fa, -ea, l, ca);
    pcurve_piece_to_item(&fb, back, 1.0f + eb, cb);
    int16_t n = 0;
    zisectresult res[isect_result_max];
    item_intersect_tol(ca, cb, geom_tol, &n, res);
    if (n <= 0) {
        item_free(&ca);
        item_free(&cb);
        return;
    }
    const float span_a = l + ea, span_b = 1.0f + eb - back;
    // Parameter shifts are squared and weighted by the root of the chord, so moving the joint by
    // the same fraction costs more on the longer item. Chords of 100 and 4 weigh 10 and 2.
    const float ka = std::sqrt(chord(a)), kb = std::sqrt(chord(b));
    double best = 1e20;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // Positions on the original parameters of A and B: the pieces searched
        // run from -ea to l and from back to 1 + eb, so the distance from the
        // joint is measured from A's end (1) and B's start (0) over those spans.
        const double pa = -ea + res[i].ta * span_a;
        const double pb = back + res[i].tb * span_b;
        const double m = (pa - 1) * (pa - 1) * ka + pb * pb * kb;
        if (m < best) {
            best = m;
            k = i;
        }
    }
    const zcoord_tag p{res[k].x, res[k].y};
    const zcoord_tag as = item_start_point_val(a), be = item_end_point_val(b);
    // The cut is made from the original curve, as ca holds the extended piece. For a quarter arc
    // with ea = 2 and l = 3, a result at ta = 0.7 maps to -2 + 0.7 * 5 = 1.5, lengthening the arc
    // by half; a value below 1 trims it.
    pcurve_piece_to_item(&fa, 0.0f, -ea + res[k].ta * span_a, ca);
    pcurve_piece_to_item(&fb, back + res[k].tb * span_b, 1.0f, cb);
    // Setting the ends exactly gives both pieces the same joint and keeps the outer ends free of
    // rounding from the recut.
    item_set_ends(&as, &p, ca);
    item_set_ends(&p, &be, cb);
    *new_a = ca;
    *new_b = cb;
}

void items_join_picked(zpickpair pair)
{
    zitem* a = *pair.a;
    zitem* b = *pair.b;
    zitem* na = nullptr;
    zitem* nb = nullptr;
    if (a != nullptr && b != nullptr && item_is_curve(a) && item_is_curve(b)) items_extend_to_meet(a, b, &na, &nb);
    if (na != nullptr) {
        na->link = a->link;
        nb->link = b->link;
        na->line = a->line;
        nb->line = b->line;
        // The originals are freed here, so pointers to them held elsewhere become invalid; the
        // pair's slots receive the replacements.
        item_free(pair.a);
        item_free(pair.b);
        *pair.a = na;
        *pair.b = nb;
        return;
    }
    if (a != nullptr && b != nullptr && a->kind == TLINE && b->kind == TLINE) {
        zgeomline_tag& sa = item_as_line(a)->seg;
        zgeomline_tag& sb = item_as_line(b)->seg;
        auto on = [](const zgeomline_tag& s, const zcoord_tag& p) {
            zcoord_tag f;
            float d = 0, o = 0;
            seg_project_point(&s, &p, &f, &d, &o);
            // Only the offset from the carrier counts, not the position along it, so collinear
            // lines with a gap between them also pass.
            return std::fabs(o) < geom_tol;
        };
        if (on(sb, sa.start) && on(sb, sa.end) && on(sa, sb.start) && on(sa, sb.end)) {
            const zcoord_tag be = sb.end;
            // A takes over the whole stretch up to B's end, and B stays in place as a zero-length
            // line there, so the number of items does not change.
            seg_move_end(1, &be, &sa);
            sb.start = be;
            sb.end = be;
            sb.length = 0.0f;
            sb.radius = -1.0f;
            sb.sweep = 0.0f;
            return;
        }
    }
    // Reached with both items unaltered.
    msgcode_set("UILCON");
}
