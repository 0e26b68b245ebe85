// Chain geometry tests. The winding walk turns the direction from the located
// point along each collected item: lines and arcs by a closed formula whose
// branch comes from the point's side of the chord or its distance from the
// centre, beziers piece by monotone piece, bisecting a piece that passes
// near the point until its side is known.

#include "kernel/contour/chain_geom.h"

#include <cmath>

#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/path_state.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/rule_type_class.h"

namespace {

constexpr float reverse_sweep_tol = 0.0001f;  // sweeps of a retraced arc cancel within this
constexpr int16_t locate_item_type = 82;      // type code of collected items
constexpr int bisect_rounds_max = 64;         // halvings of one bezier piece
constexpr double half_pi = geom_pi_d / 2.0;

float angle_from(const zcoord_tag* p, const zcoord_tag& q)
{
    return static_cast<float>(std::atan2(static_cast<double>(q.y) - p->y, static_cast<double>(q.x) - p->x));
}

// Returns the angle equal to a1 - a0 up to full turns that lies within pi of r, so r picks the
// branch. With a0 = 3.0, a1 = -3.0 and r = pi/2 the difference -6.0 becomes 0.283, a small left
// turn across the atan2 cut; r = 3 pi/2 would give 6.566.
double turn(double a0, double a1, double r)
{
    return angle_norm_pi(a1 - a0 - r) + r;
}

bool box_meets(const zlocatectx* ctx, float xmin, float xmax, float ymin, float ymax)
{
    return !(xmax < ctx->xmin || xmin > ctx->xmax || ymax < ctx->ymin || ymin > ctx->ymax);
}

// Side value of P against the chord s -> e: positive when P lies to the right.
double chord_side(const zcoord_tag* p, const zcoord_tag& s, const zcoord_tag& e, double d)
{
    // Dividing by the chord length d makes this a signed distance that can be compared with the
    // tolerance; the caller keeps d away from zero. For a chord (0, 0) -> (10, 0) and P = (3, -2)
    // it gives 2.
    return ((static_cast<double>(e.y) - s.y) / d) * (static_cast<double>(p->x) - s.x) -
           ((static_cast<double>(e.x) - s.x) / d) * (static_cast<double>(p->y) - s.y);
}

// The branch offset of a line or arc item; false when P lies on it.
bool seg_branch(const zlocatectx* ctx, const zgeomline_tag& s, double* r)
{
    const zcoord_tag* p = ctx->point;
    const double t = ctx->tolerance;
    const bool straight = s.radius < 0.0f;
    const double d = straight ? s.length : point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
    const double h = d >= geom_tol ? chord_side(p, s.start, s.end, d) : 0.0;
    if (straight) {
        zsize_tag box;
        extent_of_points(&s.start, &s.end, &box);
        // Away from the line the turn is clearly less than pi, and offset 0 finds it. Close to the
        // line it approaches pi and rounding could flip its sign, so the side decides: positive
        // when P is on the left, negative on the right.
        if (d < geom_tol || !box_meets(ctx, box.xmin, box.xmax, box.ymin, box.ymax)) *r = 0.0;
        else if (h < -t) *r = half_pi;
        else if (h > t) *r = -half_pi;
        else return false;
        return true;
    }
    const bool ccw = s.sweep > 0.0f;
    // f is positive on the side to which the arc bulges, whichever way it sweeps.
    double f = ccw ? h : -h;
    // With the ends together the chord has no side. A sweep of pi or more is then a nearly full
    // circle and goes on to the distance test; a shorter one is a tiny arc whose turn is near 0.
    if (d < geom_tol) f = std::fabs(s.sweep) >= geom_pi ? 1.0 : -1e10;
    if (f < -t) {
        *r = ccw ? half_pi : -half_pi;
        return true;
    }
    // On the bulge side the circle decides. For the counterclockwise half circle (1, 0) -> (-1, 0)
    // round the origin, P = (0, 0.5) is inside and the turn is 4.069; P = (0, 2) is outside and
    // sees -0.927, the same as for the chord.
    const double c = point_dist(p->x, p->y, s.centre.x, s.centre.y);
    if (c < s.radius - t) *r = ccw ? 3.0 * half_pi : -3.0 * half_pi;
    else if (c > s.radius + t) *r = ccw ? -half_pi : half_pi;
    else return false;
    return true;
}

// The branch offset of one monotone bezier piece between two entries of the
// piece list; false when P lies on the piece.
bool piece_branch(const zlocatectx* ctx, const zlocatepiece& e0, const zlocatepiece& e1, double* r)
{
    const zcoord_tag* p = ctx->point;
    zsize_tag box;
    extent_of_points(&e0.point, &e1.point, &box);
    if (!box_meets(ctx, box.xmin, box.xmax, box.ymin, box.ymax)) {
        // A monotone piece stays inside the box of its ends, so from outside that box it turns
        // like its chord. Only the sign matters, so the cross product is not divided by the
        // length.
        const double side = (static_cast<double>(e1.point.y) - e0.point.y) * (static_cast<double>(p->x) - e0.point.x) -
                            (static_cast<double>(e1.point.x) - e0.point.x) * (static_cast<double>(p->y) - e0.point.y);
        *r = side >= 0.0 ? -half_pi : half_pi;
        return true;
    }
    const int sx = e0.point.x < e1.point.x ? 1 : -1;
    const int sy = e0.point.y < e1.point.y ? 1 : -1;
    const int pp = sx * sy;
    float t0 = e0.t, t1 = e1.t;
    zcoord_tag q0 = e0.point, q1 = e1.point;
    for (int round = 0; round < bisect_rounds_max; ++round) {
        const float tm = 0.5f * (t0 + t1);
        zcoord_tag m;
        pcurve_point_at(&ctx->curve, tm, &m);
        // For each axis, in the direction of travel, 1 means that P is still ahead of the
        // midpoint, 0 that it is level with it and -1 that it has been passed.
        const int ix = m.x < ctx->xmin ? sx : (m.x <= ctx->xmax ? 0 : -sx);
        const int iy = m.y < ctx->ymin ? sy : (m.y <= ctx->ymax ? 0 : -sy);
        if (ix + iy == 0) {
            // One axis ahead and the other passed puts P beside the curve. For (0, 0) -> (4, 4)
            // with midpoint (2, 2), P = (3, 1) has ix = 1, iy = -1 and pp = 1, so it lies to the
            // right and the turn is between -2 pi and 0, here -2.214. Both zero means that the
            // midpoint is within the tolerance box.
            if (ix == pp) *r = -geom_pi_d;
            else if (ix == -pp) *r = geom_pi_d;
            else return false;
            return true;
        }
        if (ix + iy < 1) {
            t1 = tm;
            q1 = m;
        } else {
            t0 = tm;
            q0 = m;
        }
        const float wx = std::fabs(q1.x - q0.x);
        const float wy = std::fabs(q1.y - q0.y);
        // What is left of the piece is a sliver level with P or has shrunk to a point, so P is
        // taken to lie on it.
        if (wx >= geom_tol && wy < geom_tol && iy == 0) return false;
        if (wx < geom_tol && (ix == 0 || wy < geom_tol)) return false;
    }
    return false;  // halved down to float resolution next to the point
}

// The turning angle of a bezier item from entry angle a0 to a1; false when P
// lies on it (the angle so far is still added).
bool bezier_turn(zlocatectx* ctx, const zitem* item, const zcoord_tag& s, float a0, const zcoord_tag& e,
                 float a1, double* sum)
{
    item_to_pcurve(item, &ctx->curve);
    ctx->piece_count = 2;
    ctx->pieces[0] = zlocatepiece{0.0f, s, a0};
    ctx->pieces[1] = zlocatepiece{1.0f, e, a1};
    float params[isect_split_max];
    int n = 0;
    const zpcurve_cubic& k = ctx->curve.cubic;
    // The roots of x'(t) and y'(t) are gathered in one list, n running on between the calls.
    // Splitting there makes the pieces monotone in both axes, which piece_branch relies on.
    quadratic_roots_unit(3.0 * k.ax, 2.0 * k.bx, k.cx, &n, params);
    quadratic_roots_unit(3.0 * k.ay, 2.0 * k.by, k.cy, &n, params);
    for (int i = 0; i < n; ++i) winding_piece_insert(params[i], ctx);
    for (int i = 0; i + 1 < ctx->piece_count; ++i) {
        double r = 0.0;
        if (!piece_branch(ctx, ctx->pieces[i], ctx->pieces[i + 1], &r)) return false;
        *sum += turn(ctx->pieces[i].angle, ctx->pieces[i + 1].angle, r);
    }
    return true;
}

bool point_within_seg(const zgeomline_tag& s, const zcoord_tag& p, float* along, float* offset)
{
    zcoord_tag foot;
    seg_project_point(&s, &p, &foot, along, offset);
    return *along > -geom_tol && *along < s.length + geom_tol;
}

bool boxes_meet_grown(const zsize_tag& a, const zsize_tag& b, float margin)
{
    return !(a.xmin - margin > b.xmax + margin || b.xmin - margin > a.xmax + margin ||
             a.ymin - margin > b.ymax + margin || b.ymin - margin > a.ymax + margin);
}

}  // namespace

bool item_is_reverse(const zitem* a, const zitem* b)
{
    if (a->kind != b->kind) return false;
    if (a->kind == TLINE) {
        const zgeomline_tag& sa = item_as_line(a)->seg;
        const zgeomline_tag& sb = item_as_line(b)->seg;
        if (!point_same(&sa.start, &sb.end)) return false;
        if (std::fabs(sa.radius - sb.radius) > geom_tol) return false;
        return sa.radius <= 0.0f || std::fabs(sa.sweep + sb.sweep) < reverse_sweep_tol;
    }
    if (a->kind == TBEZIER) {
        const zbezier* ba = item_as_bezier(a);
        const zbezier* bb = item_as_bezier(b);
        return point_same(&ba->start, &bb->end) && point_same(&ba->control1, &bb->control2) &&
               point_same(&ba->control2, &bb->control1);
    }
    return false;
}

// For a line this is the projected distance over the length, not clamped here: 15 along a length
// of 10 gives 1.5. For a bezier it is the curve parameter, not a share of the length. Lines that
// are too short and other kinds leave 0.
void item_fraction_at_point(const zcoord_tag* p, const zitem* item, float tolerance, float* fraction)
{
    *fraction = 0.0f;
    zcoord_tag foot;
    float along = 0.0f, offset = 0.0f;
    if (item->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(item)->seg;
        if (s.length < geom_tol) return;
        seg_project_point(&s, p, &foot, &along, &offset);
        *fraction = along / s.length;
    } else if (item->kind == TCONLINE) {
        const zconline* con = item_as_conline(item);
        zgeomline_tag s;
        seg_from_conline(con, &s);
        seg_project_point(&s, p, &foot, &along, &offset);
        float divisor = s.length;
        // In mode 0 with a current document the unit factor replaces the length, so the result is
        // a scaled distance and not a share of the line.
        if (con->mode == 0 && current_doc_get() != nullptr) divisor = doc_unit_factor();
        if (divisor > 0.0f) *fraction = along / divisor;
    } else if (item->kind == TBEZIER) {
        float t = 0.0f;
        bezier_nearest_point(p, tolerance, item_as_bezier(item), &t, &foot);
        *fraction = t;
    }
}

bool ruletype_is_fold(int16_t code)
{
    return (code >= 2 && code <= 6) || code == 8 || code == 9 || code == 15 || code == 206 || code == 223 ||
           code == 224 || (code >= 251 && code <= 256);
}

bool ruletype_is_fold_item(zdoc_tag* doc, const zitem* item)
{
    int16_t code = item->type;
    // Codes 41 to 79 are resolved through the document, so without one they do not count as folds;
    // the other codes are tested as they are.
    if (code >= 41 && code <= 79) {
        if (doc == nullptr) return false;
        code = ruletype_plain_code(doc, item);
    }
    return ruletype_is_fold(code);
}

// Adds the turn along the collected list to *ctx->angle, so several lists accumulate until
// locate_ctx_init zeroes it. A closed chain gives about 2 pi or -2 pi when it goes once round the
// point and about 0 when the point is outside. The list is freed, and the context can collect
// anew.
void locate_winding_add(zlocatectx* ctx)
{
    const zcoord_tag* p = ctx->point;
    double sum = 0.0;
    if (ctx->head != nullptr) {
        zcoord_tag s = item_start_point_val(ctx->head);
        float a0 = angle_from(p, s);
        for (const zitem* it = ctx->head; it != nullptr; it = it->link) {
            const zcoord_tag e = item_end_point_val(it);
            const float a1 = angle_from(p, e);
            double r = 0.0;
            bool off_path = true;
            if (it->kind == TLINE) {
                off_path = seg_branch(ctx, item_as_line(it)->seg, &r);
                if (off_path) sum += turn(a0, a1, r);
            } else if (it->kind == TBEZIER) {
                off_path = bezier_turn(ctx, it, s, a0, e, a1, &sum);
            } else {
                continue;
            }
            if (!off_path) {
                ctx->on = 1;
                break;
            }
            // The next item is measured from this end and not from its own start, so a gap is
            // folded into its turn and the sum has no break.
            a0 = a1;
            s = e;
        }
    }
    *ctx->angle += static_cast<float>(sum);
    itemlist_free(&ctx->head);
    ctx->tail = nullptr;
}

namespace {

// Opens one streamed element: the bridged flag from its start against the
// last end, the entry angle at the run's first element. *prev is where the
// walk stands (the last end, or the element's own start when it is the
// first); false once the run has stopped on an element.
bool stream_enter(zlocatectx* ctx, const zcoord_tag& start, const zcoord_tag& end, zcoord_tag* prev)
{
    if (ctx->run_open) {
        if (!point_same(&ctx->run_end, &start)) ctx->bridged = 1;
    } else {
        ctx->run_open = 1;
        ctx->run_end = start;
        ctx->run_a0 = angle_from(ctx->point, start);
    }
    *prev = ctx->run_end;
    // The end moves on even after a stop, so gaps in the rest of the run still set the bridged
    // flag.
    ctx->run_end = end;
    return ctx->run_stop == 0;
}

void stream_seg(zlocatectx* ctx, const zgeomline_tag& seg)
{
    zcoord_tag prev;
    if (!stream_enter(ctx, seg.start, seg.end, &prev)) return;
    const float a1 = angle_from(ctx->point, seg.end);
    double r = 0.0;
    if (!seg_branch(ctx, seg, &r)) {
        ctx->run_stop = 1;
        ctx->on = 1;
        return;
    }
    ctx->run_sum += turn(ctx->run_a0, a1, r);
    ctx->run_a0 = a1;
}

}  // namespace

// Streamed counterpart of locate_winding_add: items come one by one, nothing is collected, and the
// sum waits in run_sum for locate_winding_end. Kinds other than lines and beziers leave the run
// untouched.
void locate_winding_item(zlocatectx* ctx, const zitem* item)
{
    if (item->kind == TLINE) {
        stream_seg(ctx, item_as_line(item)->seg);
        return;
    }
    if (item->kind != TBEZIER) return;
    const zbezier* b = item_as_bezier(item);
    zcoord_tag prev;
    if (!stream_enter(ctx, b->start, b->end, &prev)) return;
    const float a1 = angle_from(ctx->point, b->end);
    if (!bezier_turn(ctx, item, prev, ctx->run_a0, b->end, a1, &ctx->run_sum)) {
        ctx->run_stop = 1;
        ctx->on = 1;
        return;
    }
    ctx->run_a0 = a1;
}

void locate_winding_chord(zlocatectx* ctx, const zcoord_tag& s, const zcoord_tag& e)
{
    zgeomline_tag seg{};
    seg_set_line(&seg, &s, &e);
    seg.centre = s;
    seg.sweep = 0.0f;
    stream_seg(ctx, seg);
}

// Has to follow the last element of a run, because only here does the sum reach *ctx->angle. The
// next element opens a new run with its own entry angle; the on and bridged flags stay set.
void locate_winding_end(zlocatectx* ctx)
{
    *ctx->angle += static_cast<float>(ctx->run_sum);
    ctx->run_sum = 0.0;
    ctx->run_open = 0;
    ctx->run_stop = 0;
}

void winding_piece_insert(float t, zlocatectx* ctx)
{
    const int n = ctx->piece_count;
    if (n >= locate_piece_max) return;
    zcoord_tag q;
    pcurve_point_at(&ctx->curve, t, &q);
    int at = 0;
    while (at < n && ctx->pieces[at].t <= t) ++at;
    // A split that falls on a neighbouring point, such as an extreme at an end or one shared by x
    // and y, would make a piece of no size and is dropped.
    if (at > 0 && point_same(&q, &ctx->pieces[at - 1].point)) return;
    if (at < n && point_same(&q, &ctx->pieces[at].point)) return;
    for (int i = n; i > at; --i) ctx->pieces[i] = ctx->pieces[i - 1];
    ctx->pieces[at] = zlocatepiece{t, q, angle_from(ctx->point, q)};
    ctx->piece_count = static_cast<int16_t>(n + 1);
}

// Hands the item over to the context: its link and type are overwritten, and locate_winding_add
// frees it.
void locate_append(zitem* item, zlocatectx* ctx)
{
    item->link = nullptr;
    if (ctx->tail != nullptr) {
        const zcoord_tag e = item_end_point_val(ctx->tail);
        const zcoord_tag s = item_start_point_val(item);
        if (!point_same(&e, &s)) ctx->bridged = 1;
        ctx->tail->link = item;
    } else {
        ctx->head = item;
    }
    ctx->tail = item;
    item->type = locate_item_type;
}

// Keeps the pointers to the point and the angle, so both must outlive the context. Everything else
// is reset, so a list still collected in it would be lost.
void locate_ctx_init(zlocatectx* ctx, const zcoord_tag* point, float tolerance, float* angle)
{
    *ctx = zlocatectx{};
    ctx->point = point;
    ctx->angle = angle;
    *angle = 0.0f;
    ctx->tolerance = tolerance;
    ctx->xmin = point->x - tolerance;
    ctx->xmax = point->x + tolerance;
    ctx->ymin = point->y - tolerance;
    ctx->ymax = point->y + tolerance;
}

// Measures the overlap as a range lo..hi along b, from the ends of either segment that project
// onto the other. For b (0, 0) -> (10, 0) and a (4, 0.02) -> (14, 0.02) the range is 4 to 10 and
// the distance 0.02.
bool seg_overlap_within(float tolerance, zsegpair* pair)
{
    const zgeomline_tag& a = pair->a;
    const zgeomline_tag& b = pair->b;
    float m = 0.0f;
    float lo = 1e30f, hi = -1e30f;
    float along = 0.0f, offset = 0.0f;
    auto widen = [&lo, &hi](float v) {
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    };
    for (const zcoord_tag* q : {&a.start, &a.end}) {
        if (point_within_seg(b, *q, &along, &offset)) {
            widen(along);
            m = std::fmax(m, std::fabs(offset));
        }
    }
    if (point_within_seg(a, b.start, &along, &offset)) {
        widen(0.0f);
        m = std::fmax(m, std::fabs(offset));
    }
    if (point_within_seg(a, b.end, &along, &offset)) {
        widen(b.length);
        m = std::fmax(m, std::fabs(offset));
    }
    pair->distance = m;
    // Segments that only touch have a range of no length; if nothing projects, hi stays far below
    // lo and the result is false as well.
    if (!(hi - lo > geom_tol)) return false;
    zcoord_tag mid;
    // The ends alone do not show an arc bowing away from a line, so the middle of the range is
    // measured too.
    seg_point_at(&b, 0.5f * (lo + hi), &mid);
    const bool inside = point_within_seg(a, mid, &along, &offset);
    const float g = std::fabs(offset);
    if (inside) m = std::fmax(m, g);
    pair->distance = m;
    return tolerance >= m && tolerance > g;
}

bool point_near_item(const zcoord_tag* p, const zitem* item, float tolerance)
{
    zcoord_tag foot;
    float along = 0.0f, dist = 0.0f;
    if (item->kind == TLINE) {
        seg_project_point(&item_as_line(item)->seg, p, &foot, &along, &dist);
        return std::fabs(dist) < tolerance;
    }
    if (item->kind == TBEZIER) {
        item_nearest_point(p, item, &foot, &along, &dist);
        return dist < tolerance;
    }
    return false;
}

// Samples a at both ends and at parameter 0.5 against b. The test is one-sided: b may extend
// beyond a, which is why the tree search passes the shorter item first.
bool item_near_item(const zitem* a, const zitem* b, float tolerance)
{
    if (!item_is_curve(a)) return false;
    zcoord_tag q = item_start_point_val(a);
    if (!point_near_item(&q, b, tolerance)) return false;
    q = item_end_point_val(a);
    if (!point_near_item(&q, b, tolerance)) return false;
    zpcurve form;
    item_to_pcurve(a, &form);
    pcurve_point_at(&form, 0.5f, &q);
    return point_near_item(&q, b, tolerance);
}

// Searches left before right and stops at the first item found, which need not be the closest.
// Each level clears *out, so the right branch may be entered only while it is null.
void itemtree_find_covering(const zitem* item, const zsize_tag* box, const zitemtree* node, float tolerance,
                            const zitem** out)
{
    *out = nullptr;
    if (node == nullptr) return;
    zsize_tag grown;
    extent_grow(&node->extent, tolerance, &grown);
    if (!extent_overlap(&grown, box)) return;
    if (node->kind == TREE_LEAF) {
        const zitem* other = node->item;
        if (other == nullptr) return;
        const bool item_shorter = item_length(item) <= item_length(other);
        const bool near = item_shorter ? item_near_item(item, other, tolerance) : item_near_item(other, item, tolerance);
        if (near) *out = other;
        return;
    }
    itemtree_find_covering(item, box, node->left, tolerance, out);
    if (*out == nullptr) itemtree_find_covering(item, box, node->right, tolerance, out);
}

void itemtrees_cross(const zitemtree* a, const zitemtree* b, bool* flag)
{
    if (*flag || a == nullptr || b == nullptr) return;
    if (!boxes_meet_grown(a->extent, b->extent, geom_tol)) return;
    const bool a_leaf = a->kind == TREE_LEAF;
    const bool b_leaf = b->kind == TREE_LEAF;
    if (a_leaf && b_leaf) {
        if (a->item == nullptr || b->item == nullptr) return;
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(a->item, b->item, &n, res);
        if (n > 0) *flag = true;
        return;
    }
    // Splits the node that is not a leaf or, of two inner nodes, the one with the larger box, so
    // that the box test can cut off pairs early.
    if (!b_leaf && (a_leaf || box_size(b->extent) > box_size(a->extent))) {
        itemtrees_cross(a, b->left, flag);
        itemtrees_cross(a, b->right, flag);
    } else {
        itemtrees_cross(a->left, b, flag);
        itemtrees_cross(a->right, b, flag);
    }
}

float box_size(const zsize_tag& box)
{
    return (box.xmax - box.xmin) + (box.ymax - box.ymin);
}

// Maps a unit direction to 0..8, growing with its angle and without trigonometry: (1, 0) gives 0,
// 45 degrees 1, (0, 1) 2, (-1, 0) 4 and (0, -1) 6. It is meant for ordering, since it is not
// proportional to the angle.
float dir_pseudo_angle(float c, float s)
{
    if (s >= 0.0f) return c >= 0.0f ? 1.0f + s - c : 3.0f - s - c;
    return c <= 0.0f ? 5.0f - s + c : 7.0f + s + c;
}

float arc_turn_key(const zgeomline_tag* arc)
{
    // k falls as the radius grows, and both formulas give 1 at radius 1: 0.5 gives 1.5 and 4 gives
    // 0.25. The key's sign also depends on the global path side, so keys compare only while that
    // stays the same.
    const float rho = arc->radius;
    float k = rho <= 1.0f ? 2.0f - rho : 1.0f / rho;
    if (arc->sweep < 0.0f) k = -k;
    return zpathstate.side != 0 ? 0.1f * k : -0.1f * k;
}

void bezier_xmax_param(float x0, float x1, float x2, float x3, float* t)
{
    // b, c and d are the power coefficients, so the extremes solve 3 d u^2 + 2 c u + b = 0. For x
    // = 0, 3, 3, 0 they are 9, -9 and 0, the quadratic case gives u = 0.5, and x there is 2.25.
    const double b = 3.0 * (static_cast<double>(x1) - x0);
    const double c = 3.0 * (static_cast<double>(x2) - x1) - b;
    const double d = static_cast<double>(x3) - x0 - b - c;
    double cand[4] = {0.0, 1.0, 0.0, 0.0};
    int n = 2;
    if (std::fabs(d) < 1e-8) {
        if (std::fabs(c) > 1e-8) cand[n++] = -b / (2.0 * c);
    } else {
        const double disc = c * c - 3.0 * d * b;
        if (disc > 0.0) {
            const double sq = std::sqrt(disc);
            cand[n++] = (sq - c) / (3.0 * d);
            cand[n++] = (-sq - c) / (3.0 * d);
        }
    }
    double best_t = 0.0, best_x = -1e300;
    for (int i = 0; i < n; ++i) {
        // A root outside the curve is clamped to an end, which is a candidate anyway. Equal values
        // keep the first candidate, so a constant x gives 0.
        const double u = std::fmin(std::fmax(cand[i], 0.0), 1.0);
        const double x = x0 + u * (b + u * (c + u * d));
        if (x > best_x) {
            best_x = x;
            best_t = u;
        }
    }
    *t = static_cast<float>(best_t);
}

void crossing_list_insert(float x, zcrossinglist* list)
{
    const int n = list->count;
    int at = 0;
    while (at < n && list->values[at] <= x) ++at;
    // The values are sorted, so comparing x with its two neighbours is enough to find a duplicate.
    if (at > 0 && std::fabs(x - list->values[at - 1]) < geom_tol) return;
    if (at < n && std::fabs(list->values[at] - x) < geom_tol) return;
    if (n < crossing_list_max) {
        for (int i = n; i > at; --i) list->values[i] = list->values[i - 1];
        list->values[at] = x;
        list->count = static_cast<int16_t>(n + 1);
        return;
    }
    // Full: a value among the first three pushes the last one out; a later
    // one takes the place of the value at its position (none past the end).
    if (at < 3) {
        for (int i = n - 1; i > at; --i) list->values[i] = list->values[i - 1];
        list->values[at] = x;
    } else if (at < n) {
        list->values[at] = x;
    }
}
