// Item clipping to a box. Lines are cut slab by slab; arcs at their crossings
// with the four edges, keeping the spans whose middles lie inside; beziers on
// parameter intervals between their x and y extremes (where the curve is
// monotone, so each edge cuts an interval at most once), found by false
// position. Pieces after the first are copies of the item.

#include "kernel/model/item_clip.h"

#include <array>
#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"

namespace {

// Takes doubles so that a middle point computed in double is compared as it is, without first
// being rounded to the float precision of the box.
bool point_in_box(double x, double y, const zsize_tag* box)
{
    return x >= box->xmin && x <= box->xmax && y >= box->ymin && y <= box->ymax;
}

// The segment's ranges against the box with the boundary counted as inside,
// so that a line lying along an edge is kept.
bool seg_touches_box(const zgeomline_tag* seg, const zsize_tag* box)
{
    float lo, hi;
    seg_x_range(seg, 0.0f, &lo, &hi);
    if (!(box->xmax >= lo && hi >= box->xmin)) return false;
    seg_y_range(seg, 0.0f, &lo, &hi);
    // A horizontal line at y = ymax has lo = hi = ymax and passes both comparisons.
    return box->ymax >= lo && hi >= box->ymin;
}

// Appends a piece: the item itself for the first, a copy after that.
zitem* piece_of(zitem* item, bool* used)
{
    // The flag belongs to the caller's loop: if it is still false at the end, no piece took the
    // item and the caller has to free it.
    if (!*used) {
        *used = true;
        return item;
    }
    return item_copy(item);
}

}  // namespace

// Works in double on the four end coordinates and writes the segment back once both slabs have
// passed, x first, then y on the shortened line. The second slab also rejects lines that pass a
// corner: with a box 0..10, (-5,8)-(5,18) becomes (0,13)-(5,18) after x, and both y values are
// then above 10.
void line_clip_to_box(zitem* item, const zsize_tag* box, zitem** result)
{
    *result = nullptr;
    zgeomline_tag& s = item_as_line(item)->seg;
    double px = s.start.x, py = s.start.y, qx = s.end.x, qy = s.end.y;
    // One slab: both ends beyond one side drop the line; an end beyond a side
    // slides along the line onto it.
    auto slab = [](double* pa, double* pb, double* qa, double* qb, double lo, double hi) {
        if ((*pa < lo && *qa < lo) || (*pa > hi && *qa > hi)) return false;
        // After the test above, at most one end lies beyond a given side, so the two ends differ
        // in this coordinate and the divisor is not zero. With x limits 0..10, (-5,0)-(15,10)
        // first moves its start to (0,2.5), then its end to (10,7.5).
        for (double side : {lo, hi}) {
            const bool p_out = side == lo ? *pa < lo : *pa > hi;
            const bool q_out = side == lo ? *qa < lo : *qa > hi;
            if (p_out) {
                *pb = *pb + (*qb - *pb) * (side - *pa) / (*qa - *pa);
                *pa = side;
            } else if (q_out) {
                *qb = *qb + (*pb - *qb) * (side - *qa) / (*pa - *qa);
                *qa = side;
            }
        }
        return true;
    };
    // The second call swaps the roles of x and y, and reads the values the first call has already
    // moved.
    if (!slab(&px, &py, &qx, &qy, box->xmin, box->xmax) || !slab(&py, &px, &qy, &qx, box->ymin, box->ymax)) {
        item_free(&item);
        return;
    }
    s.start = zcoord_tag{static_cast<float>(px), static_cast<float>(py)};
    s.end = zcoord_tag{static_cast<float>(qx), static_cast<float>(qy)};
    // The stored length has to follow the moved ends.
    s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
    *result = item;
}

void arc_clip_to_box(zitem* item, const zsize_tag* box, zitem** result)
{
    *result = nullptr;
    // A copy, not a reference: the item itself becomes the first piece, and its segment is
    // overwritten while later pieces still need the original arc.
    const zgeomline_tag arc = item_as_line(item)->seg;
    // An arc shorter than the tolerance would yield no span below, so its start point alone
    // decides whether it stays.
    if (arc.length < geom_tol) {
        if (point_in_box(arc.start.x, arc.start.y, box)) *result = item;
        else item_free(&item);
        return;
    }
    // Cut list: positions along the arc with their points, the ends included.
    constexpr int cut_max = 10;
    // Ten places hold the two ends and up to two crossings with each of the four edges.
    std::array<float, cut_max> pos{};
    std::array<zcoord_tag, cut_max> pts{};
    int n = 0;
    auto insert = [&](float at, const zcoord_tag& p) {
        if (n >= cut_max) return;
        // A crossing projected slightly past an end is pulled back onto it; the empty span this
        // makes is skipped later.
        at = std::fmin(std::fmax(at, 0.0f), arc.length);
        int i = n;
        // Insertion keeps positions ascending and moves the points in step, so that pos[i] and
        // pts[i] describe the same cut.
        while (i > 0 && pos[static_cast<size_t>(i - 1)] > at) {
            pos[static_cast<size_t>(i)] = pos[static_cast<size_t>(i - 1)];
            pts[static_cast<size_t>(i)] = pts[static_cast<size_t>(i - 1)];
            --i;
        }
        pos[static_cast<size_t>(i)] = at;
        pts[static_cast<size_t>(i)] = p;
        ++n;
    };
    insert(0.0f, arc.start);
    insert(arc.length, arc.end);
    const zcoord_tag corners[4] = {{box->xmin, box->ymin}, {box->xmax, box->ymin}, {box->xmax, box->ymax},
                                   {box->xmin, box->ymax}};
    for (int e = 0; e < 4; ++e) {
        zgeomline_tag edge{};
        seg_set_line(&edge, &corners[e], &corners[(e + 1) % 4]);
        int16_t count = 0;
        zcoord_tag p[2];
        seg_intersect(&arc, &edge, &count, &p[0], &p[1]);
        for (int k = 0; k < count; ++k) {
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            // The crossing is turned into a distance along the arc, the measure by which the cuts
            // are sorted.
            seg_project_point(&arc, &p[k], &foot, &along, &off);
            insert(along, p[k]);
        }
    }
    // Positions grow from the start point whichever way the arc runs; the sign turns them into
    // angles.
    const float sense = arc.sweep > 0.0f ? 1.0f : -1.0f;
    float r0 = 0.0f, a0 = 0.0f;
    point_polar_to(&arc.centre, &arc.start, &r0, &a0);
    bool used = false;
    zitem* tail = nullptr;
    for (int i = 0; i + 1 < n; ++i) {
        const float span = pos[static_cast<size_t>(i + 1)] - pos[static_cast<size_t>(i)];
        if (span < geom_tol) continue;
        // No crossing lies between neighbouring cuts, so the middle of a span speaks for the whole
        // span. With radius 10, start angle 0 and a positive sweep, the span from 4 to 8 has its
        // middle at angle 0.6.
        const double mid = a0 + sense * (pos[static_cast<size_t>(i)] + 0.5 * span) / arc.radius;
        if (!point_in_box(arc.centre.x + arc.radius * std::cos(mid), arc.centre.y + arc.radius * std::sin(mid), box))
            continue;
        zitem* piece = piece_of(item, &used);
        zgeomline_tag& s = item_as_line(piece)->seg;
        // A later piece is copied from an item already shortened to the first piece, so the full
        // arc is restored before the ends are set. Radius and centre stay; length and sweep come
        // from the span, for example 4 / 10 = 0.4. Neighbouring spans that are both inside remain
        // separate pieces.
        s = arc;
        s.start = pts[static_cast<size_t>(i)];
        s.end = pts[static_cast<size_t>(i + 1)];
        s.length = span;
        s.sweep = sense * span / arc.radius;
        piece->link = nullptr;
        if (tail) tail->link = piece;
        else *result = piece;
        tail = piece;
    }
    if (!used) item_free(&item);
}

namespace {

// Parameter intervals of a bezier still inside the box.
struct interval_list {
    // Two axes with at most two extremes each give at most five intervals, and an edge can shorten
    // or drop intervals but not add any, so eight places suffice.
    std::array<float, 2> iv[8];
    int n = 0;
};

// Applies one edge from e0 to e1 (the box on its left) to every interval.
void bezier_apply_edge(const zpcurve& form, zcoord_tag e0, zcoord_tag e1, interval_list* list, bool* cut)
{
    double dx = static_cast<double>(e1.x) - e0.x;
    double dy = static_cast<double>(e1.y) - e0.y;
    // For an axis-parallel edge this sum equals its length, so side() below returns a true
    // distance, positive inside. For the bottom edge, run from left to right, it is p.y minus
    // ymin.
    const double norm = std::fabs(dx) + std::fabs(dy);
    if (norm <= 0.0) return;
    dx /= norm;
    dy /= norm;
    auto side = [&](double t) {
        zcoord_tag p;
        pcurve_point_at(&form, static_cast<float>(t), &p);
        return dx * (p.y - e0.y) - dy * (p.x - e0.x);
    };
    interval_list kept;
    for (int i = 0; i < list->n; ++i) {
        double t0 = list->iv[i][0], t1 = list->iv[i][1];
        double f0 = side(t0), f1 = side(t1);
        // The curve is monotone on the interval, so two outside ends mean that everything between
        // them is outside too. An end exactly on the edge counts as inside.
        if (f0 < 0.0 && f1 < 0.0) continue;
        if (!(f0 >= 0.0 && f1 >= 0.0)) {
            *cut = true;
            // False position between the interval's ends.
            double lo = t0, hi = t1, flo = f0, fhi = f1, t = t0;
            // Counts down the last steps: -1 until the two side values come within the tolerance
            // of each other, after which three more steps refine t. Twenty steps are the limit in
            // any case.
            int extra = -1;
            for (int step = 0; step < 20; ++step) {
                const double diff = std::fabs(fhi - flo);
                // Also protects the division below from a vanishing difference.
                if (diff < 1e-8) break;
                if (extra < 0 && diff < geom_tol) extra = 3;
                if (extra == 0) break;
                if (extra > 0) --extra;
                // Where the straight line through both side values reaches zero: values -2 at t =
                // 0 and 6 at t = 0.5 give t = 0.125.
                t = lo - flo * (hi - lo) / (fhi - flo);
                t = std::fmin(std::fmax(t, t0), t1);
                const double ft = side(t);
                // The new point replaces the end whose sign it shares, so the crossing stays
                // between lo and hi.
                if ((ft < 0.0) == (flo < 0.0)) {
                    lo = t;
                    flo = ft;
                } else {
                    hi = t;
                    fhi = ft;
                }
            }
            // The outside end moves to the crossing; the inside end keeps its parameter.
            if (f0 < 0.0) t0 = t;
            else t1 = t;
        }
        if (kept.n < 8) kept.iv[kept.n++] = {static_cast<float>(t0), static_cast<float>(t1)};
    }
    *list = kept;
}

}  // namespace

void bezier_clip_to_box(zitem* item, const zsize_tag* box, zitem** result)
{
    *result = nullptr;
    zpcurve form;
    item_to_pcurve(item, &form);
    const zbezier* z = item_as_bezier(item);
    zsize_tag curve;
    // The box starts from the two end points and grows by the extremes found below, which gives
    // the extent of the curve itself and not that of its control points.
    extent_of_points(&z->start, &z->end, &curve);
    std::array<float, 6> ext{};
    int next = 0;
    const zpcurve_cubic& k = form.cubic;
    for (int axis = 0; axis < 2; ++axis) {
        const double a = axis ? k.ay : k.ax;
        const double b = axis ? k.by : k.bx;
        const double c = axis ? k.cy : k.cx;
        double roots[2];
        int nr = 0;
        // The extremes are roots of the derivative 3at² + 2bt + c. Without a cubic term one root
        // is left: b = -30, c = 30 gives t = 0.5. A double root is left out because the coordinate
        // does not turn there.
        if (std::fabs(a) < 1e-8) {
            if (std::fabs(b) > 1e-8) roots[nr++] = -c / (2.0 * b);
        } else if (b * b - 3.0 * a * c > 0.0) {
            const double sq = std::sqrt(b * b - 3.0 * a * c);
            roots[nr++] = (sq - b) / (3.0 * a);
            roots[nr++] = (-b - sq) / (3.0 * a);
        }
        for (int i = 0; i < nr; ++i) {
            if (!(roots[i] > 0.0 && roots[i] < 1.0) || next >= static_cast<int>(ext.size())) continue;
            const float t = static_cast<float>(roots[i]);
            int j = next++;
            while (j > 0 && ext[static_cast<size_t>(j - 1)] > t) {
                ext[static_cast<size_t>(j)] = ext[static_cast<size_t>(j - 1)];
                --j;
            }
            ext[static_cast<size_t>(j)] = t;
            zcoord_tag p;
            pcurve_point_at(&form, t, &p);
            extent_add_point(&p, &curve);
        }
    }
    // The comparison is strict: a curve that merely touches the box, even along an edge, is
    // dropped, unlike a line.
    if (!(curve.xmax > box->xmin && box->xmax > curve.xmin && curve.ymax > box->ymin && box->ymax > curve.ymin)) {
        item_free(&item);
        return;
    }
    interval_list list;
    float from = 0.0f;
    for (int i = 0; i < next; ++i) {
        list.iv[list.n++] = {from, ext[static_cast<size_t>(i)]};
        from = ext[static_cast<size_t>(i)];
    }
    list.iv[list.n++] = {from, 1.0f};
    const zcoord_tag c00{box->xmin, box->ymin}, c10{box->xmax, box->ymin}, c11{box->xmax, box->ymax},
        c01{box->xmin, box->ymax};
    bool cut = false;
    // The corners run counterclockwise, which puts the box on the left of each edge as
    // bezier_apply_edge expects. Edges the curve does not pass are skipped, and each call works on
    // what the previous ones left.
    if (curve.ymin < box->ymin) bezier_apply_edge(form, c00, c10, &list, &cut);
    if (curve.xmax > box->xmax) bezier_apply_edge(form, c10, c11, &list, &cut);
    if (curve.ymax > box->ymax) bezier_apply_edge(form, c11, c01, &list, &cut);
    if (curve.xmin < box->xmin) bezier_apply_edge(form, c01, c00, &list, &cut);
    // No interval crossed an edge, so the item goes back with its curve as stored instead of being
    // rebuilt from the cubic form.
    if (!cut) {
        item->link = nullptr;
        *result = item;
        return;
    }
    // Clean-up: touching intervals merge, empty ones go.
    interval_list clean;
    for (int i = 0; i < list.n; ++i) {
        std::array<float, 2> v = list.iv[i];
        // Intervals split at an extreme share that parameter exactly, so uncut neighbours join
        // again: 0..0.5 and 0.5..0.8 become one piece 0..0.8.
        if (clean.n > 0 && clean.iv[clean.n - 1][1] >= v[0]) {
            clean.iv[clean.n - 1][1] = std::fmax(clean.iv[clean.n - 1][1], v[1]);
            continue;
        }
        clean.iv[clean.n++] = v;
    }
    bool used = false;
    zitem* tail = nullptr;
    for (int i = 0; i < clean.n; ++i) {
        if (!(clean.iv[i][0] + 1e-7f < clean.iv[i][1])) continue;
        zitem* piece = piece_of(item, &used);
        // The form was taken before any piece was written, so reusing the item as the first piece
        // does not disturb the later ones.
        pcurve_piece_to_item(&form, clean.iv[i][0], clean.iv[i][1], piece);
        piece->link = nullptr;
        if (tail) tail->link = piece;
        else *result = piece;
        tail = piece;
    }
    if (!used) item_free(&item);
}

void text_clip_to_box(zitem* item, const zsize_tag* box, zitem** result)
{
    zsize_tag e;
    item_extent_ex(nullptr, item, false, &e);
    if (e.xmax > box->xmin && box->xmax > e.xmin && e.ymax > box->ymin && box->ymax > e.ymin) {
        item->link = nullptr;
        *result = item;
        return;
    }
    *result = nullptr;
    item_free(&item);
}

void item_clip_to_box(zitem* item, const zsize_tag* box, zitem** result)
{
    *result = nullptr;
    if (!item) return;
    // Cuts the item off from its list, so that a kept item does not bring its former followers
    // into the result.
    item->link = nullptr;
    switch (item->kind) {
    case TLINE: {
        const zgeomline_tag& seg = item_as_line(item)->seg;
        if (!seg_touches_box(&seg, box)) {
            item_free(&item);
            return;
        }
        // A straight line carries a negative radius.
        if (seg.radius > 0.0f) arc_clip_to_box(item, box, result);
        else line_clip_to_box(item, box, result);
        return;
    }
    case TPLOTTEXT:
        text_clip_to_box(item, box, result);
        return;
    case TCONLINE: {
        // Construction items of this type are dropped without being clipped.
        if (item->type == 98) {
            item_free(&item);
            return;
        }
        zgeomline_tag seg{};
        bool hit = false;
        conline_clip_box(item_as_conline(item), box, &seg, &hit);
        if (hit) {
            zitem* real = nullptr;
            item_new(&real, TLINE);
            real->line = item->line;
            real->type = item->type;
            real->pointage = 0;
            item_as_line(real)->seg = seg;
            // A positive radius marks an arc, which still has to be cut at the box; a straight
            // segment is taken as conline_clip_box returned it.
            if (seg.radius > 0.0f) arc_clip_to_box(real, box, result);
            else *result = real;
        }
        item_free(&item);
        return;
    }
    case TBEZIER:
        bezier_clip_to_box(item, box, result);
        return;
    default:
        // Sections, null items, arrows, dimensions, masks, pictures and file
        // windows pass whole.
        *result = item;
        return;
    }
}

zitem* items_clip_to_box(zitem* list, const zsize_tag* box)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    while (list) {
        zitem* it = list;
        // The next item has to be read first, because clipping clears the link or frees the item.
        list = it->link;
        zitem* pieces = nullptr;
        item_clip_to_box(it, box, &pieces);
        if (pieces) itemlist_join_tail(pieces, &head, &tail);
    }
    return head;
}

void clipstage_counters_new(zclipstage* stage)
{
    // Has to run before the first clipstage_item, which reads and updates both depths;
    // clipstage_counters_free releases them.
    stage->depths = new int16_t[2]{0, 0};
}

void clipstage_counters_free(zclipstage* stage)
{
    delete[] stage->depths;
    // With the pointer cleared, a repeated call deletes null, which does nothing.
    stage->depths = nullptr;
}

// Has to see the items in scan order, since the depths carry over from call to call: a section
// raises the depth and a null item lowers it. If a section at depth 2 lies inside the box, whole
// becomes 2 and the items down to its end, nested sections included, are copied; the closing null
// item brings the depth to 1 and whole back to 0.
void clipstage_item(zclipstage* stage, zchainnode* out, const zitem* item)
{
    int16_t& whole = stage->depths[0];
    int16_t& depth = stage->depths[1];
    if (item->kind == TSECTION) {
        ++depth;
        const zsize_tag& e = item_as_section(item)->extent;
        const zsize_tag& b = stage->box;
        // The test on whole == 0 keeps the outermost such section as the one whose end stops the
        // copying.
        if (whole == 0 && depth > 1 && e.xmin >= b.xmin && e.xmax <= b.xmax && e.ymin >= b.ymin && e.ymax <= b.ymax)
            whole = depth;
    } else if (item->kind == TNULL) {
        --depth;
        if (depth < whole) whole = 0;
    }
    zitem* copy = item_copy(item);
    // Construction lines are clipped even inside a section copied whole, because clipping is what
    // turns them into real lines and arcs.
    if (depth < whole || whole == 0 || item->kind == TCONLINE) {
        zitem* pieces = nullptr;
        item_clip_to_box(copy, &stage->box, &pieces);
        itemseq_append_chain(out, pieces);
    } else {
        itemseq_append_item(out, copy);
    }
}
