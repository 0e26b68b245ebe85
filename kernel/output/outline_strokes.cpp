// Single-stroke tool paths: small closed shapes are offset inward once;
// every other outline edge is paired with the edges facing it, and the
// middle of each pair, checked against the outline, becomes a centre line.

#include "kernel/output/outline_strokes.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/offset_piece.h"
#include "kernel/geom/path_area.h"
#include "kernel/draw/item_contours.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/output/stroke_vec.h"

namespace {

using namespace stroke_vec;

// A shape counts as small if both sides of its box are under this many stroke widths: at w = 1 a
// 3.4 by 3.0 shape does, a 3.6 by 1.0 shape does not.
constexpr float SMALL_LOOP_LIMIT = 3.5f;
// Insets in stroke widths, tried from the deepest down until one leaves something of the shape.
constexpr float INSET_STEPS[] = {0.5f, 0.25f, 0.12f};
constexpr float SEARCH_FACTOR = 3.2f;
constexpr float SPLIT_ARC_FACTOR = 2.0f;
// The cosine of the angle between two edge directions, about 72 degrees; edges that diverge more
// are not taken as two sides of one stroke.
constexpr float FACING_COS_MIN = 0.3f;
// Used in two places with the same meaning: a pair more than 1.25 times as wide as the current
// best is refused, and a pair narrower than 0.8 of the best drives out those kept before.
constexpr float BEST_KEEP = 0.8f;
constexpr float SHORT_SEGMENT = 0.07f;
constexpr float CORNER_LENGTH = 1.3f;
constexpr float CORNER_PULL = 0.8f;
constexpr float CROSS_TOL_FACTOR = 0.02f;

void mark_stroke(zitem* list)
{
    for (zitem* it = list; it; it = it->link) {
        // Copies of outline items bring their own type, pointage and flags along; all are
        // overwritten so that strokes look alike whatever edge they came from.
        it->type = STROKE_TYPE;
        it->pointage = 0;
        it->flags1 = 0;
        it->flags2 = 0;
    }
}

void append(zitem** head, zitem** tail, zitem* list)
{
    if (!list)
        return;
    if (*tail)
        (*tail)->link = list;
    else
        *head = list;
    *tail = list;
    // The list added may hold several items, so the tail moves on to its real end; otherwise the
    // next append would cut off the rest. Head and tail must belong together, both null for an
    // empty list.
    while ((*tail)->link)
        *tail = (*tail)->link;
}

bool box_strictly_inside(const zsize_tag& a, const zsize_tag& b)
{
    // The comparison is strict on all four sides, so shapes with equal or touching boxes do not
    // count as nested.
    return a.xmin > b.xmin && a.xmax < b.xmax && a.ymin > b.ymin && a.ymax < b.ymax;
}

// Small closed shapes leave the work list as inward loops.
void small_loops_offset(float w, zitem** work, zitem** loops)
{
    // The contours now hold the items, which is why the caller's pointer is cleared. Each shape's
    // items later go back to the work list or are freed with the contour list.
    zcontour* list = contourlist_from_items(nullptr, CONTOURS_CONNECTED, *work);
    *work = nullptr;
    zitem* rest = nullptr;
    zitem* rest_tail = nullptr;
    zitem* out = nullptr;
    zitem* out_tail = nullptr;
    for (zcontour* c = list; c; c = c->next) {
        const float bw = c->box.xmax - c->box.xmin - 2 * TOL, bh = c->box.ymax - c->box.ymin - 2 * TOL;
        bool small = bw < SMALL_LOOP_LIMIT * w && bh < SMALL_LOOP_LIMIT * w;
        // A small shape whose box lies inside another's, such as the hole of a letter, is not
        // treated as a loop of its own. It has to stay as one side of the stroke around it.
        for (zcontour* o = list; small && o; o = o->next)
            if (o != c && box_strictly_inside(c->box, o->box))
                small = false;
        zitem* offset = nullptr;
        if (small) {
            // The sign of the offset distance means inward only for one direction of travel, so
            // shapes with negative area are turned round first.
            if (path_signed_area(c->items) < 0)
                chain_reverse(&c->items);
            for (float f : INSET_STEPS) {
                // Each try starts from a new copy, because the offset works on the list it is
                // given and the original is still needed if none of the three steps leaves a
                // result.
                offset = itemlist_copy(c->items);
                chain_offset_closed(-f * w, OFFSET_CORNER_ARC, &offset);
                if (offset)
                    break;
            }
        }
        // Merging needs at least three pieces here; a loop of one or two is left as the offset
        // made it.
        if (offset && offset->link && offset->link->link)
            outline_pieces_merge(2 * w, nullptr, false, false, &offset);
        if (offset) {
            mark_stroke(offset);
            append(&out, &out_tail, offset);
        } else {
            append(&rest, &rest_tail, c->items);
            // The items have moved to the other list; without clearing the pointer,
            // contourlist_free would free them as well. For shapes that became loops it stays set,
            // and the originals go with the contour.
            c->items = nullptr;
        }
    }
    contourlist_free(&list);
    *work = rest;
    *loops = out;
}

zitem* line_item(vec a, vec b)
{
    const zcoord_tag p = pt(a), q = pt(b);
    return item_new_line_typed(&p, &q, STROKE_TYPE, 0);
}

bool crosses(vec a, vec b, zitemtree* outline, float tol)
{
    zitem* l = line_item(a, b);
    zcoord_tag at{};
    // A line that could not be made counts as not crossing. The point of crossing is of no
    // interest here, only whether there is one.
    const bool hit = l && line_crosses_region(l, outline, tol, &at);
    item_free(&l);
    return hit;
}

// Positions of points along a piece (line or arc) from its start, and their
// distance from its carrier.
struct carrier {
    bool straight;
    vec a, u;          // line: start and unit direction
    vec c;             // arc: centre
    double r, a0, sense;
    double length;
};

carrier carrier_of_seg(const zgeomline_tag& s)
{
    carrier k{};
    // A negative radius marks a straight segment throughout this code; the centre, radius and
    // sweep fields are read only for arcs.
    k.straight = s.radius < 0;
    k.a = v(s.start);
    k.length = k.straight ? 0 : std::fabs(s.sweep) * s.radius;
    if (k.straight) {
        const double l = len(sub(v(s.end), k.a));
        // A line without length gets an arbitrary unit direction, which avoids a division by zero.
        k.u = l > 0 ? mul(sub(v(s.end), k.a), 1 / l) : vec{1, 0};
        k.length = l;
    } else {
        k.c = v(s.centre);
        k.r = s.radius;
        k.a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
        k.sense = s.sweep >= 0 ? 1 : -1;
    }
    return k;
}

carrier carrier_of(const zitem* it) { return carrier_of_seg(item_as_line(it)->seg); }

double carrier_pos(const carrier& k, vec p)
{
    if (k.straight)
        return dot(sub(p, k.a), k.u);
    double d = (std::atan2(p.y - k.c.y, p.x - k.c.x) - k.a0) * k.sense;
    // Taking the half-way angle as reference puts the jump of 2 pi opposite the middle of the arc.
    // On a quarter arc of radius 10 starting at angle 0, a point at -0.1 rad gives position -1,
    // not 61.8.
    const double half = k.length / k.r / 2;
    // Angles measured around the middle of the arc, so that points just
    // before the start come out negative.
    while (d - half > M_PI)
        d -= 2 * M_PI;
    while (d - half < -M_PI)
        d += 2 * M_PI;
    return d * k.r;
}

double carrier_off(const carrier& k, vec p)
{
    // The distance is to the endless line or the full circle, so a point far beyond the ends can
    // still have distance 0. Callers look at carrier_pos as well.
    if (k.straight)
        return std::fabs(cross(sub(p, k.a), k.u));
    return std::fabs(len(sub(p, k.c)) - k.r);
}

vec carrier_point(const carrier& k, double t)
{
    // The inverse of carrier_pos. Positions below 0 or above the length are allowed and continue
    // along the line or circle.
    if (k.straight)
        return add(k.a, mul(k.u, t));
    const double ang = k.a0 + k.sense * t / k.r;
    return {k.c.x + k.r * std::cos(ang), k.c.y + k.r * std::sin(ang)};
}

bool piece_points(const zitem* it, vec pts[3])
{
    zcoord_tag s{}, e{}, m{};
    item_end_points(it, &s, &e);
    item_mid_point(it, &m);
    pts[0] = v(s);
    pts[1] = v(m);
    pts[2] = v(e);
    return true;
}

// The merged segment of pieces p and q, or false.
bool pieces_merged(zitem* p, zitem* q, double x, double h, double e, zitemtree* region, const vec* list_ends,
                   zgeomline_tag* out)
{
    // The longer piece supplies the carrier because its direction is the more reliable; with equal
    // lengths p is taken.
    const bool p_longer = item_length(p) >= item_length(q);
    zitem* l = p_longer ? p : q;
    zitem* sh = p_longer ? q : p;
    const carrier k = carrier_of(l);
    vec pts[3];
    piece_points(sh, pts);
    const double search = 2.4 * h;
    double o = 0, w = k.length;
    int o_at = -1, w_at = -1;
    // The span starts as the longer piece's own 0 to length and is stretched by the shorter one's
    // start, middle and end. o_at and w_at remember which point stretched it, and stay -1 where
    // the longer piece's own end is the extreme.
    for (int i = 0; i < 3; ++i) {
        if (carrier_off(k, pts[i]) > search)
            return false;
        const double t = carrier_pos(k, pts[i]);
        if (t < o) {
            o = t;
            o_at = i;
        }
        if (t > w) {
            w = t;
            w_at = i;
        }
    }
    // The combined span may exceed the two lengths by less than e. Pieces of 10 and 4 with a gap
    // of 0.3 span 14.3, so they merge only once e is above 0.3; overlapping pieces pass easily.
    if (!(k.length + item_length(sh) + e > w - o))
        return false;
    if (list_ends && k.straight && k.length > 2 * x) {
        // An extreme point at the list's own start or end must lie close to the carrier.
        for (int i : {o_at, w_at}) {
            if (i < 0)
                continue;
            const bool list_end = len(sub(pts[i], list_ends[0])) <= TOL || len(sub(pts[i], list_ends[1])) <= TOL;
            // Projecting onto the carrier would shift the end of the whole list sideways, so such
            // an end is held to h instead of the wider 2.4 h.
            if (list_end && carrier_off(k, pts[i]) > h)
                return false;
        }
    }
    zgeomline_tag seg{};
    const vec a = carrier_point(k, o), b = carrier_point(k, w);
    // A long straight carrier stays straight. Short or curved ones are fitted again with an arc,
    // which lets a row of small chords grow into a curve.
    if (k.straight && k.length > 2 * x) {
        const zcoord_tag pa = pt(a), pb = pt(b);
        seg_set_line(&seg, &pa, &pb);
    } else {
        // The middle point is kept within the longer piece's own stretch, so that the fit passes
        // through a place where there really is a piece: with length 10 and a span of 0 to 24, the
        // 12 becomes 10.
        const double tm = std::min(std::max((o + w) / 2, 0.0), k.length);
        const zcoord_tag pa = pt(a), pm = pt(carrier_point(k, tm)), pb = pt(b);
        seg_arc_3points(&pa, &pm, &pb, &seg);
        if (seg.radius > 0) {
            // A merge that would turn through more than 2.5 rad, about 143 degrees, is refused.
            if (std::fabs(seg.sweep) > 2.5f)
                return false;
            for (const vec& pt3 : pts)
                if (std::fabs(len(sub(pt3, v(seg.centre))) - seg.radius) > h)
                    return false;
        } else {
            // Three points in line fit a straight piece: the shorter piece
            // must lie within the lateral tolerance of it all the same.
            const double ab = len(sub(b, a));
            if (ab > 0) {
                const vec u = mul(sub(b, a), 1 / ab);
                for (const vec& pt3 : pts)
                    if (std::fabs(cross(sub(pt3, a), u)) > h)
                        return false;
            }
        }
    }
    if (region) {
        // The test runs on a copy carrying the new segment, so a refusal leaves both pieces
        // untouched. Crossings are looked for with straight results only; the location of the
        // middle point is checked for arcs too.
        zitem* probe = item_copy(l);
        item_as_line(probe)->seg = seg;
        zcoord_tag at{}, mid_point{};
        bool bad = seg.radius < 0 && line_crosses_region(probe, region, 0.0051f, &at);
        item_mid_point(probe, &mid_point);
        bad = bad || itemtree_locate_point_tol(&mid_point, region, TOL) == 2;
        item_free(&probe);
        if (bad)
            return false;
    }
    *out = seg;
    return true;
}

}  // namespace

namespace {

constexpr double JOIN_REACH = 0.7;        // times x
constexpr double JOIN_FAR = 0.6;
constexpr double JOIN_INSIDE_SPREAD = 1.3;

void piece_set_end(zitem* it, bool at_end, vec p)
{
    // Moving an end makes the stored length or arc values stale, so they are renewed here at once.
    zgeomline_tag& s = item_as_line(it)->seg;
    (at_end ? s.end : s.start) = pt(p);
    if (s.radius > 0)
        arc_recompute(&s);
    else
        s.length = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
}

// Whether a piece other than a and b has an end nearer to p than d.
bool other_end_near(const zitem* list, const zitem* a, const zitem* b, vec p, double d)
{
    for (const zitem* it = list; it; it = it->link) {
        if (it == a || it == b || it->kind != TLINE)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        // Callers pass the middle of a gap and the gap's full width as d. A third piece ending
        // that close means a junction, where pulling two ends together would leave the third one
        // hanging.
        if (len(sub(v(s.start), p)) < d || len(sub(v(s.end), p)) < d)
            return true;
    }
    return false;
}

// The join stage: pieces lying inside a longer one's span vanish, pieces
// that follow or precede a longer one across a small gap meet it halfway.
void pieces_join_gaps(double x, double h, zitemtree* region, zitem** list)
{
    const double search = 2.4 * h;
    for (zitem* p = *list; p; p = p->link) {
        for (zitem* q = p->link; q; q = q->link) {
            if (p->kind != TLINE || q->kind != TLINE)
                continue;
            const bool p_longer = item_length(p) >= item_length(q);
            zitem* l = p_longer ? p : q;
            zitem* sh = p_longer ? q : p;
            const double ll = item_length(l);
            // This also passes over pieces that were shrunk to a point earlier in the same run.
            if (item_length(sh) <= TOL || ll <= TOL)
                continue;
            const carrier k = carrier_of(l);
            zgeomline_tag& ss = item_as_line(sh)->seg;
            if (carrier_off(k, v(ss.start)) > search && carrier_off(k, v(ss.end)) > search)
                continue;
            // After this the shorter piece runs the same way as the longer, so s0 is its near end
            // when it follows and s1 its near end when it precedes.
            if (carrier_pos(k, v(ss.end)) < carrier_pos(k, v(ss.start)))
                item_reverse(sh);
            const vec s0 = v(ss.start), s1 = v(ss.end);
            const double t0 = carrier_pos(k, s0), t1 = carrier_pos(k, s1);
            if (t0 > 0 && t0 < ll && t1 > 0 && t1 < ll && carrier_off(k, s0) <= JOIN_INSIDE_SPREAD * search &&
                carrier_off(k, s1) <= JOIN_INSIDE_SPREAD * search) {
                // The piece is shrunk to a point and not unlinked, because both loops still hold
                // pointers into the list. The caller removes the points afterwards.
                seg_point(&ss, &ss.start);   // dropped below
                continue;
            }
            const zgeomline_tag& ls = item_as_line(l)->seg;
            const vec l0 = v(ls.start), l1 = v(ls.end);
            const double d1 = len(sub(l1, s0)), d2 = len(sub(l0, s1));
            // The shorter piece must really lead away: its far end has to be some distance from
            // the longer piece's other end. With ll = 5 and x = 1 that is more than 0.6 * (5 -
            // 0.7) = 2.58.
            const double far_limit = JOIN_FAR * (ll - JOIN_REACH * x);
            if (d2 > d1 && d1 < JOIN_REACH * x && d2 > far_limit && carrier_off(k, s0) <= search) {
                // Both pieces give way by half the gap and end on exactly the same point, so they
                // connect afterwards.
                const vec m = mid(l1, s0);
                if (!other_end_near(*list, l, sh, m, d1)) {
                    piece_set_end(l, true, m);
                    piece_set_end(sh, false, m);
                }
            } else if (d1 > d2 && d2 < JOIN_REACH * x && d1 > far_limit && carrier_off(k, s1) <= search) {
                const vec m = mid(l0, s1);
                const zcoord_tag mc = pt(m);
                // A null region means there is nothing to check against, and the point is
                // accepted.
                const bool outside = region && itemtree_locate_point_tol(&mc, region, TOL) == LOCATE_OUTSIDE;
                if (!outside && !other_end_near(*list, l, sh, m, d2)) {
                    piece_set_end(l, false, m);
                    piece_set_end(sh, true, m);
                }
            }
        }
    }
}

// The cleaning between the stages: lengths refreshed, tiny pieces dropped.
void pieces_clean(zitem** list)
{
    // The refresh comes first, so that the removal of tiny pieces works on current lengths.
    stroke_pieces_refresh(*list);
    itemlist_drop_tiny(list);
}

}  // namespace

// Merges in rounds of growing tolerance, so that close fits are settled before loose ones get a
// chance. Without check a piece is compared just with its neighbour in the list; with check it is
// compared with every later piece, and the list's two ends are guarded. The list is changed in
// place, and the caller's pointer may change in the cleaning at the end.
void outline_pieces_merge(float x, zitemtree* region, bool join, bool check, zitem** list)
{
    if (!list || !*list || !(x > 0))
        return;
    // h is the sideways tolerance and e the allowed gap. At x = 1, e runs 0.05, 0.09, 0.162,
    // 0.292, 0.525, 0.7, so the loop ends after six rounds, while h reaches its cap of 0.085 in
    // the fourth.
    double h = 0.015 * x, e = 0.05 * x;
    const double h_max = 0.085 * x, e_max = 0.7 * x;
    vec ends[2] = {};
    if (check) {
        zcoord_tag a{}, b{};
        // The ends are noted before the first merge, since merging replaces segments and would
        // shift the points to compare with.
        chain_end_points(*list, &a, &b);
        ends[0] = v(a);
        ends[1] = v(b);
    }
    for (int pass = 0; pass < 16; ++pass) {
        for (zitem* q = *list; q; q = q->link) {
            if (q->kind != TLINE)
                continue;
            zitem* prev = q;
            for (zitem* r = q->link; r;) {
                zgeomline_tag merged{};
                if (r->kind == TLINE && pieces_merged(q, r, x, h, e, region, check ? ends : nullptr, &merged)) {
                    // The longer piece takes the merged segment; q stands for it.
                    item_as_line(q)->seg = merged;
                    // r is unlinked behind prev, which need not be q when pieces in between did
                    // not fit. The loop goes on with the grown q, so one piece can take in several
                    // others in one round.
                    prev->link = r->link;
                    r->link = nullptr;
                    item_free(&r);
                    r = prev->link;
                    continue;
                }
                if (!check)
                    break;
                prev = r;
                r = r->link;
            }
        }
        if (e >= e_max)
            break;
        e = std::min(e * 1.8, e_max);
        h = std::min(h * 1.8, h_max);
    }
    pieces_clean(list);
    if (join) {
        pieces_join_gaps(x, h, region, list);
        int16_t count = 0;
        // This takes out the pieces that the joining shrank to points.
        itemlist_drop_tiny_n(list, &count);
        pieces_clean(list);
    }
}

void itemlist_drop_type99(zitem** list)
{
    // slot points at the link that leads to the current item, so removing the first item works
    // like any other. Bridge items of kinds other than line and Bezier stay.
    zitem** slot = list;
    while (*slot) {
        zitem* it = *slot;
        if (it->type == TYPE_BRIDGE_LINE && (it->kind == TLINE || it->kind == TBEZIER)) {
            *slot = it->link;
            // The link is cleared first so that freeing this item leaves the rest of the list
            // alone.
            it->link = nullptr;
            item_free(&it);
        } else {
            slot = &it->link;
        }
    }
}

void stroke_pieces_refresh(zitem* list)
{
    for (zitem* it = list; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zgeomline_tag& s = item_as_line(it)->seg;
        if (s.radius < 0) {
            s.length = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
        } else {
            // The arc's values are brought up to date before it is judged for flatness; a flat one
            // then becomes a line.
            arc_recompute(&s);
            item_flat_arc_to_line(it);
        }
    }
}

bool line_crosses_region(const zitem* line, zitemtree* region, float m, zcoord_tag* out)
{
    if (!line || line->kind != TLINE || !region)
        return false;
    const zgeomline_tag& ls = item_as_line(line)->seg;
    const vec a = v(ls.start), b = v(ls.end);
    const double l = len(sub(b, a));
    // Crossings within m of either end are ignored, so a line no longer than 2 m has nothing left
    // to test. With length 10 and m = 0.5, a crossing at 0.3 is passed over and one at 0.6 counts.
    // The check also keeps a line without length out of the division below.
    if (2 * m >= l)
        return false;
    const vec u = mul(sub(b, a), 1 / l);
    const zsize_tag box{static_cast<float>(std::min(a.x, b.x) - TOL), static_cast<float>(std::max(a.x, b.x) + TOL),
                        static_cast<float>(std::min(a.y, b.y) - TOL), static_cast<float>(std::max(a.y, b.y) + TOL)};
    bool found = false;
    double nearest = 1e30;
    // The tree's boxes lead to the items near the line.
    std::vector<const zitemtree*> todo{region};
    while (!todo.empty()) {
        const zitemtree* n = todo.back();
        todo.pop_back();
        if (!n)
            continue;
        const zsize_tag& e = n->extent;
        // A node without a valid extent is never skipped, since its box says nothing about what is
        // under it.
        if (!n->noextent && (e.xmin > box.xmax || e.xmax < box.xmin || e.ymin > box.ymax || e.ymax < box.ymin))
            continue;
        if (n->kind == TREE_LEAF) {
            const zitem* it = n->item;
            // Bridge lines do not count as outline, so a stroke may run across them.
            if (!it || it->kind != TLINE || it->type == TYPE_BRIDGE_LINE)
                continue;
            const zgeomline_tag& rs = item_as_line(it)->seg;
            int16_t cnt = 0;
            zcoord_tag p1{}, p2{};
            seg_intersect_tol(&ls, &rs, TOL, &cnt, &p1, &p2);
            for (int k = 0; k < cnt; ++k) {
                const vec p = v(k == 0 ? p1 : p2);
                const double t = dot(sub(p, a), u);
                // Of several crossings the one nearest the line's start is reported; out is not
                // written if there is none.
                if (t > m && t < l - m && t < nearest) {
                    nearest = t;
                    *out = pt(p);
                    found = true;
                }
            }
            continue;
        }
        // An explicit stack replaces recursion, so deep trees cost no call stack. Null children
        // may be pushed, as they are skipped when taken off.
        todo.push_back(n->right);
        todo.push_back(n->left);
    }
    return found;
}

namespace {

constexpr double MIDDLE_STRAIGHT_RADIUS = 10000;
constexpr double CENTRE_STRAIGHT_RADIUS = 1000;
constexpr double CENTRE_SWEEP_MAX = 2.0;
constexpr double SHIFT_DIR_SUM = 0.4;
constexpr double SMOOTH_COS_MIN = 0.82;
constexpr double SMOOTH_TURN_DEG = 15.0;
constexpr int CUT_ROUNDS = 48;
constexpr double CUT_PRECISION = 1e-5;

// A long stand-in of the item's carrier: the line extended far both ways,
// or the arc's full circle.
zgeomline_tag carrier_seg(const zgeomline_tag& s)
{
    zgeomline_tag c{};
    if (s.radius < 0) {
        // The line is lengthened by 100,000 units at both ends; the lower bound on the divisor
        // covers a segment whose ends coincide.
        const vec a = v(s.start), b = v(s.end);
        const vec u = mul(sub(b, a), 1 / std::max(len(sub(b, a)), 1e-12));
        const zcoord_tag p = pt(sub(a, mul(u, 1e5))), q = pt(add(b, mul(u, 1e5)));
        seg_set_line(&c, &p, &q);
    } else {
        seg_full_circle(&c, s.centre.x, s.centre.y, s.radius);
    }
    return c;
}

vec seg_at(const zgeomline_tag& s, double d)
{
    zcoord_tag p{};
    seg_point_at(&s, static_cast<float>(d), &p);
    return v(p);
}

double seg_len(const zgeomline_tag& s)
{
    // Computed from the ends or the sweep instead of the stored length, which may lag behind after
    // a change.
    return s.radius < 0 ? len(sub(v(s.end), v(s.start))) : std::fabs(s.sweep) * s.radius;
}

// Where the line through q along w crosses the edge: the distance along the
// edge, of two crossings the one nearest the edge's own stretch.
bool edge_cross_line(const zgeomline_tag& e, vec q, vec w, double* d)
{
    const vec s0 = v(e.start);
    if (e.radius < 0) {
        const vec dir = sub(v(e.end), s0);
        const double le = len(dir);
        if (le <= 0)
            return false;
        const vec du = mul(dir, 1 / le);
        // The cross product with the unit direction goes to zero as the two lines become parallel,
        // and no usable crossing is left. On a straight edge the distance found may lie outside
        // the edge; edge_cut clamps it.
        const double den = cross(du, w);
        if (std::fabs(den) < 1e-9)
            return false;
        *d = cross(sub(q, s0), w) / den;
        return true;
    }
    const vec c = v(e.centre);
    const double r = e.radius;
    const vec f = sub(q, c);
    // These are the terms of the quadratic for the points q + lam * w at distance r from the
    // centre. A negative discriminant means the line misses the circle.
    const double b = dot(f, w), cc = dot(f, f) - r * r, ww = dot(w, w);
    const double disc = b * b - ww * cc;
    if (disc < 0 || ww <= 0)
        return false;
    const double le = std::fabs(e.sweep) * r;
    const double a0 = std::atan2(e.start.y - c.y, e.start.x - c.x);
    const double sense = e.sweep >= 0 ? 1 : -1;
    const double half = std::fabs(e.sweep) / 2;
    double best = 1e30;
    bool found = false;
    for (double sign : {-1.0, 1.0}) {
        const double lam = (-b + sign * std::sqrt(disc)) / ww;
        const vec p = add(q, mul(w, lam));
        double ang = (std::atan2(p.y - c.y, p.x - c.x) - a0) * sense;
        while (ang - half > M_PI)
            ang -= 2 * M_PI;
        while (ang - half < -M_PI)
            ang += 2 * M_PI;
        const double dd = ang * r;
        // How far a crossing lies outside the arc's own stretch, 0 if on it. For a length of 10,
        // positions -2 and 13 give 2 and 3, so the first is chosen.
        const double off = dd < 0 ? -dd : dd > le ? dd - le : 0;
        if (off < best) {
            best = off;
            *d = dd;
            found = true;
        }
    }
    return found;
}

// The distance along the edge whose point projects onto the middle curve at
// position t (the projection runs forward along the edge).
double edge_cut(const zgeomline_tag& e, const carrier& m, double t)
{
    const double le = seg_len(e);
    vec q{}, w{};
    // The cutting line stands at right angles to the middle curve: the normal at t for a straight
    // one, the ray from the centre for an arc.
    if (m.straight) {
        q = add(m.a, mul(m.u, t));
        w = {-m.u.y, m.u.x};
    } else {
        const double ang = m.a0 + m.sense * t / m.r;
        q = m.c;
        w = {std::cos(ang), std::sin(ang)};
    }
    double d = 0;
    if (edge_cross_line(e, q, w, &d))
        return std::min(std::max(d, 0.0), le);
    // Without a crossing, the place is found by halving the edge until its projection reaches t.
    // This needs a projection that grows along the edge, which stroke_centre_line checks before
    // calling.
    double lo = 0, hi = seg_len(e);
    for (int k = 0; k < CUT_ROUNDS && hi - lo > CUT_PRECISION; ++k) {
        const double mid_d = (lo + hi) / 2;
        if (carrier_pos(m, seg_at(e, mid_d)) < t)
            lo = mid_d;
        else
            hi = mid_d;
    }
    return (lo + hi) / 2;
}

}  // namespace

bool edges_smoothly_joined(const zitem* a, const zitem* b, const zitem* work)
{
    if (!work)
        return false;
    const double turn_cos = std::cos(SMOOTH_TURN_DEG * M_PI / 180);
    // Walk forward from each of the two through items that meet end to start
    // with small turns, looking for the other.
    for (int pass = 0; pass < 2; ++pass) {
        // Either of the two may come first in the list, so the walk is tried from both. If the
        // starting item is not in the list, the pass ends without a result.
        const zitem* from = pass == 0 ? a : b;
        const zitem* to = pass == 0 ? b : a;
        const zitem* it = work;
        while (it && it != from)
            it = it->link;
        while (it && it->link) {
            const zitem* n = it->link;
            const vec e = v(item_end_point_val(it)), s = v(item_start_point_val(n));
            // The run breaks where the ends do not touch or the direction turns by more than 15
            // degrees; past that point the edges belong to different sides.
            if (len(sub(e, s)) > TOL || item_pair_turn_dot(it, n) < turn_cos)
                break;
            if (n == to)
                return true;
            it = n;
        }
    }
    return false;
}

// Returns a new item for the caller to own, or null if the pair is refused. The edges are
// projected onto a middle curve and cut back to their common stretch, and the line between the cut
// edges is checked against the outline. best is both limit and result: it must start large and is
// written only on success.
zitem* stroke_centre_line(const zitem* a, const zitem* b, float w, float search, zitemtree* outline, float* best,
                          const zitem* work)
{
    if (!a || !b || a->kind != TLINE || b->kind != TLINE)
        return nullptr;
    const zgeomline_tag& ea = item_as_line(a)->seg;
    zgeomline_tag eb = item_as_line(b)->seg;   // B reversed
    {
        // Opposite sides of a stroke run in opposite directions along the outline, so B is turned
        // to run with A. A copy is turned, because b is still linked in the work list.
        zitem* rb = item_copy(b);
        item_reverse(rb);
        eb = item_as_line(rb)->seg;
        item_free(&rb);
    }
    const double la = seg_len(ea), lb = seg_len(eb);
    if (la <= TOL || lb <= TOL)
        return nullptr;

    const vec as = v(ea.start), ae = v(ea.end), bs = v(eb.start), be = v(eb.end);
    // Directions are taken from start to end, so an arc counts by its chord.
    const vec da = unit(sub(ae, as)), db = unit(sub(be, bs));
    const double facing = dot(da, db);
    if (facing < FACING_COS_MIN)
        return nullptr;
    // The middle curve through the midpoints of the starts and of the ends,
    // and through where the carriers meet, or else the middle of the edges' middles.
    const vec m0 = mid(as, bs), m1 = mid(ae, be);
    if (len(sub(m1, m0)) <= TOL)
        return nullptr;
    bool meet = false;
    vec third = mid(seg_at(ea, la / 2), seg_at(eb, lb / 2));
    {
        // For a tapering stroke the carriers meet at the taper's tip. Edges (0, 1) to (10, 2) and
        // (0, -1) to (10, -2) meet at (-10, 0), in line with the middles (0, 0) and (10, 0), so
        // the middle curve is straight.
        const zgeomline_tag ca = carrier_seg(ea), cb = carrier_seg(eb);
        int16_t n = 0;
        zcoord_tag p1{}, p2{};
        seg_intersect_tol(&ca, &cb, TOL, &n, &p1, &p2);
        double nearest = 1e30;
        for (int k = 0; k < n; ++k) {
            const vec x = v(k == 0 ? p1 : p2);
            const double d0 = len(sub(x, m0)), d1 = len(sub(x, m1));
            // A meeting point on top of m0 or m1 is no use, because the fit needs three separate
            // points.
            if (d0 > TOL && d1 > TOL && std::min(d0, d1) < nearest) {
                nearest = std::min(d0, d1);
                third = x;
                meet = true;
            }
        }
    }
    zgeomline_tag middle{};
    {
        const zcoord_tag p = pt(m0), q = pt(third), r = pt(m1);
        seg_arc_3points(&p, &q, &r, &middle);
        if (!(middle.radius > 0) || middle.radius > MIDDLE_STRAIGHT_RADIUS) {
            seg_set_line(&middle, &p, &r);
        } else {
            // Only the circle counts: the curve runs the short way from m0 to m1.
            double sweep = std::atan2(m1.y - middle.centre.y, m1.x - middle.centre.x) -
                           std::atan2(m0.y - middle.centre.y, m0.x - middle.centre.x);
            // Brings the sweep into the range above -pi up to pi. From 170 to -170 degrees the
            // difference is -340, which becomes +20.
            while (sweep > M_PI)
                sweep -= 2 * M_PI;
            while (sweep <= -M_PI)
                sweep += 2 * M_PI;
            middle.start = p;
            middle.end = r;
            middle.sweep = static_cast<float>(sweep);
            middle.length = static_cast<float>(std::fabs(sweep) * middle.radius);
        }
    }
    const carrier m = carrier_of_seg(middle);
    // Both edges projected onto the middle curve; the common stretch.
    const double ta0 = carrier_pos(m, as), ta1 = carrier_pos(m, ae), tb0 = carrier_pos(m, bs), tb1 = carrier_pos(m, be);
    // Both edges must advance along the middle curve; the search in edge_cut depends on it.
    if (ta1 - ta0 <= TOL || tb1 - tb0 <= TOL)
        return nullptr;
    // If A covers 0 to 10 and B covers 4 to 15, the stretch from 4 to 10 is used. Edges that
    // merely follow one another have none and are refused.
    const double lo = std::max(ta0, tb0), hi = std::min(ta1, tb1);
    if (hi - lo <= TOL)
        return nullptr;
    // Both edges cut back to the common stretch.
    const double sa0 = edge_cut(ea, m, lo), sa1 = edge_cut(ea, m, hi);
    const double sb0 = edge_cut(eb, m, lo), sb1 = edge_cut(eb, m, hi);
    if (sa1 - sa0 <= TOL || sb1 - sb0 <= TOL)
        return nullptr;
    const vec cas = seg_at(ea, sa0), cae = seg_at(ea, sa1), cam = seg_at(ea, (sa0 + sa1) / 2);
    const vec cbs = seg_at(eb, sb0), cbe = seg_at(eb, sb1), cbm = seg_at(eb, (sb0 + sb1) / 2);
    for (const vec& p : {cas, cae, cam, cbs, cbe, cbm})
        if (carrier_off(m, p) > search)
            return nullptr;
    const double width = std::max(len(sub(cas, cbs)), len(sub(cae, cbe)));
    // The pair must be narrower than the search width and not much wider than the best so far:
    // with a best of 2, a width of 2.4 passes (1.92) and 2.6 does not (2.08).
    if (!(width < search) || *best < BEST_KEEP * width)
        return nullptr;
    // The centre segment through the middles of the cut edges.
    vec c0 = mid(cas, cbs), cm = mid(cam, cbm), c1 = mid(cae, cbe);
    auto centre_through = [](vec p, vec q, vec r) {
        zgeomline_tag c{};
        const zcoord_tag pp = pt(p), qq = pt(q), rr = pt(r);
        seg_arc_3points(&pp, &qq, &rr, &c);
        if (!(c.radius > 0) || c.radius > CENTRE_STRAIGHT_RADIUS)
            seg_set_line(&c, &pp, &rr);
        return c;
    };
    zgeomline_tag centre = centre_through(c0, cm, c1);
    if (meet && len(add(da, db)) >= SHIFT_DIR_SUM) {
        // Each end moved across so that it lies as far from A as from B.
        auto balance = [&](vec c, bool at_start) {
            zcoord_tag n{};
            const zcoord_tag q = pt(c);
            seg_normal_at(&centre, &q, &n);
            const vec nn = v(n);
            const vec fa = at_start ? cas : cae, fb = at_start ? cbs : cbe;
            const double oa = dot(sub(fa, c), nn), ob = dot(sub(fb, c), nn);
            // The two signed offsets along the normal are averaged. If A lies at 1.2 and B at
            // -0.8, the end moves by 0.2 and is then 1.0 from both. Both ends use the normals of
            // the old centre, which is replaced only after the two calls.
            return add(c, mul(nn, (oa + ob) / 2));
        };
        c0 = balance(c0, true);
        c1 = balance(c1, false);
        centre = centre_through(c0, cm, c1);
    }
    if (centre.radius > 0 && std::fabs(centre.sweep) >= CENTRE_SWEEP_MAX)
        return nullptr;
    const double lc = seg_len(centre);
    const double mean = (w + search) / 2;
    // A very short centre between distant edges is noise. At w = 1 and search 3.2 the mean is 2.1,
    // so lengths under 0.147 are refused when the width exceeds 2.1.
    if (lc < SHORT_SEGMENT * mean && width > mean)
        return nullptr;
    if (lc <= TOL)
        return nullptr;
    // The checks use points a little way in from the ends, since the centre may touch the outline
    // at the ends themselves.
    const vec p15 = seg_at(centre, 0.15 * lc), p85 = seg_at(centre, 0.85 * lc);
    auto ratio_ok = [](double x, double y, double f) {
        const double big = std::max(x, y), small = std::min(x, y);
        return big <= f * small + TOL;
    };
    // The centre must lie roughly midway between the edges. Distances of 1 and 1.8 pass at both
    // points; 1 and 2.5 pass only at the 85 percent point, where a factor of 3 is allowed.
    if (!ratio_ok(point_item_dist(p15, a), point_item_dist(p15, b), 2) ||
        !ratio_ok(point_item_dist(p85, a), point_item_dist(p85, b), 3))
        return nullptr;
    if (outline) {
        const zcoord_tag q15 = pt(p15), q85 = pt(p85);
        if (itemtree_locate_point_tol(&q15, outline, TOL) == 2 || itemtree_locate_point_tol(&q85, outline, TOL) == 2)
            return nullptr;
        // The probe lines end on the outline, so without a tolerance they would report their own
        // end points as crossings.
        const float tol = CROSS_TOL_FACTOR * w + TOL;
        if (crosses(p15, cas, outline, tol) || crosses(p15, cbs, outline, tol) || crosses(p85, cae, outline, tol) ||
            crosses(p85, cbe, outline, tol))
            return nullptr;
    }
    // Two parts of one gentle bend can face each other after the reversal without being two sides
    // of a stroke. This walk through the work list comes late, when the cheaper tests have sorted
    // out most pairs.
    if (facing < SMOOTH_COS_MIN && edges_smoothly_joined(a, b, work))
        return nullptr;
    // Edges meeting at one end: that end of the centre line is pulled inward.
    const bool meet_start = len(sub(cas, cbs)) <= TOL, meet_end = len(sub(cae, cbe)) <= TOL;
    if (meet_start || meet_end) {
        // The corner takes 0.8 w off the line, so it must be longer than 1.3 w to leave at least
        // half a width.
        if (lc <= CORNER_LENGTH * w)
            return nullptr;
        if (meet_start) {
            const zcoord_tag p = pt(seg_at(centre, CORNER_PULL * w));
            seg_move_end(0, &p, &centre);
        } else {
            const zcoord_tag p = pt(seg_at(centre, lc - CORNER_PULL * w));
            seg_move_end(1, &p, &centre);
        }
    }
    // Copying A carries its other item fields over; the segment, type and link are then set for
    // the stroke.
    zitem* out = item_copy(a);
    if (!out)
        return nullptr;
    item_as_line(out)->seg = centre;
    if (centre.radius < 0)
        item_as_line(out)->seg.length = static_cast<float>(seg_len(centre));
    out->type = STROKE_TYPE;
    out->link = nullptr;
    *best = static_cast<float>(width);
    return out;
}

// The given items are only read; the result is a new list owned by the caller, with the stroke
// centre lines first and the loops of small shapes after them. Null comes back for a missing list
// or a width that is not above zero.
zitem* outline_items(float w, const zitem* items)
{
    if (!items || !(w > 0))
        return nullptr;
    zitem* work = itemlist_copy(items);
    // Curves are turned into arcs first, because the pairing below takes just lines and arcs and
    // frees anything else in the work list.
    itemlist_beziers_to_arcs(nullptr, &work);
    itemlist_drop_type99(&work);
    zitem* loops = nullptr;
    small_loops_offset(w, &work, &loops);

    // The outline tree over a copy of what is left.
    zitemtree* outline = work ? loop_tree_build(itemlist_copy(work)) : nullptr;
    // Long arcs are halved.
    std::vector<zitem*> edges;
    for (zitem* it = work; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        // Edges are compared by their chords, and a long arc's chord says little about its
        // direction at either end. Both halves share the point m, so the run stays connected.
        if (it->kind == TLINE && item_as_line(it)->seg.radius > 0 && item_length(it) > SPLIT_ARC_FACTOR * w) {
            zcoord_tag m{};
            item_mid_point(it, &m);
            zitem* second = item_copy(it);
            zgeomline_tag& s1 = item_as_line(it)->seg;
            zgeomline_tag& s2 = item_as_line(second)->seg;
            s1.end = m;
            s2.start = m;
            arc_recompute(&s1);
            arc_recompute(&s2);
            edges.push_back(it);
            edges.push_back(second);
        } else if (it->kind == TLINE) {
            edges.push_back(it);
        } else {
            item_free(&it);
        }
        it = next;
    }
    const float search = SEARCH_FACTOR * w;
    // The work list in order, for the smooth-run test.
    for (size_t i = 0; i + 1 < edges.size(); ++i)
        edges[i]->link = edges[i + 1];
    const zitem* work_order = edges.empty() ? nullptr : edges.front();
    zitem* head = nullptr;
    zitem* tail = nullptr;
    // Edges whose boxes lie farther apart than the search width never pair.
    std::vector<zsize_tag> boxes(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
        seg_extent(&item_as_line(edges[i])->seg, &boxes[i]);
    // A cheap box test ahead of the costly pairing. It can refuse only pairs with more than the
    // search width between them in x or y, which stroke_centre_line would turn down anyway.
    auto apart = [&](size_t i, size_t j) {
        const zsize_tag& p = boxes[i];
        const zsize_tag& q = boxes[j];
        return p.xmin - q.xmax > search || q.xmin - p.xmax > search || p.ymin - q.ymax > search ||
               q.ymin - p.ymax > search;
    };
    for (size_t i = 0; i < edges.size(); ++i) {
        // The best width is kept per edge, so one edge's narrow partner does not shut out the
        // partners of another. Each pair comes up twice, once from either side.
        float best = 1e10f;
        std::vector<zitem*> kept;
        for (size_t j = 0; j < edges.size(); ++j) {
            if (i == j || apart(i, j))
                continue;
            const float before = best;
            zitem* c = stroke_centre_line(edges[i], edges[j], w, search, outline, &best, work_order);
            if (!c)
                continue;
            // Widths 2.0 and then 1.8 are both kept, as 1.6 is not above 1.8. A following 1.0 is
            // below 0.8 * 1.8 = 1.44, so the first two are freed and it stands alone.
            if (BEST_KEEP * before > best) {
                for (zitem* k : kept)
                    item_free(&k);
                kept.clear();
            }
            kept.push_back(c);
        }
        for (zitem* k : kept)
            append(&head, &tail, k);
    }
    for (zitem* e : edges) {
        // The links set for the smooth-run test are cleared, since each edge is freed by itself.
        // The outline tree was built over its own copies and remains usable.
        e->link = nullptr;
        item_free(&e);
    }
    // Merging against the outline comes before the centre lines are gathered into contours;
    // afterwards each contour is merged again on its own, without a region.
    outline_pieces_merge(w, outline, false, false, &head);
    zcontour* strokes = head ? contourlist_from_items(nullptr, CONTOURS_CONNECTED, head) : nullptr;
    head = nullptr;
    tail = nullptr;
    stroke_ends_join(w, outline, &strokes);
    for (zcontour* c = strokes; c; c = c->next)
        outline_pieces_merge(w, nullptr, false, false, &c->items);
    stroke_short_remove(w, &strokes);
    stroke_ends_extend(w, outline, &strokes);
    stroke_ends_trim(w, outline, &strokes);
    for (zcontour* c = strokes; c; c = c->next) {
        append(&head, &tail, c->items);
        // The items now belong to the result, and clearing the pointer keeps contourlist_free from
        // taking them along.
        c->items = nullptr;
    }
    contourlist_free(&strokes);
    for (tail = head; tail && tail->link;)
        tail = tail->link;
    if (outline)
        itemtree_free(&outline);
    // The centre lines are marked before the loops are added, as those were marked when they were
    // made. If nothing but small shapes was given, the head is null here and the loops become the
    // whole result.
    mark_stroke(head);
    stroke_pieces_refresh(head);
    append(&head, &tail, loops);
    itemlist_flat_arcs_to_lines(head);
    return head;
}
