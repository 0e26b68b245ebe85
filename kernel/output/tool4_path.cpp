// The tool-4 path between score ends: relief angles from the free angle
// beside each crease end, the depth of each connection, the loop along the
// outline, and the pairing, reordering and bridging of cut score ends.

#include "kernel/output/tool4_path.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/path_follow.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/point_marks.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/scan.h"
#include "kernel/output/score_ends.h"
#include "kernel/output/stage_cc4.h"
#include "kernel/output/tool4_connect.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"

namespace {

constexpr float ring_first = 3.175f;       // the innermost search circle
// These are 10, 30 and 40 degrees and so on in radians, the unit of the angles throughout.
constexpr float angle_10 = 0.174532f, angle_30 = 0.523596f, angle_40 = 0.698128f;
constexpr float angle_70 = 1.221724f, angle_90 = 1.5707964f, angle_130 = 2.268916f;
constexpr float angle_165 = 2.879778f;
constexpr float pair_reach = 0.79375f;
constexpr float straight_offset = 3.1369f;

float dir_angle(const zcoord_tag& p, const zcoord_tag& q)
{
    return static_cast<float>(std::atan2(static_cast<double>(q.y) - p.y, static_cast<double>(q.x) - p.x));
}

// Reduces an angle to a turn in [0, 2 pi), so that turns can be compared by size: minus 90 degrees
// becomes 270.
float to_turn(double a)
{
    float r = angle_norm_pi(a);
    if (r < 0.0f) r += geom_2pi;
    return r;
}

void tool4_side(zdoc_tag* doc, zchannelstage* st, zscoreend* a, zscoreend* b, float y)
{
    if (y >= ring_first) {
        tool4_between(doc, st, a, b, y, false);
        return;
    }
    const float d = point_dist(a->end.x, a->end.y, b->start.x, b->start.y);
    // Coincident ends would divide by zero, so they get angle 0.
    const float s = d > 0.0f ? 1.7f * y / d : 0.0f;
    tool4_connect(doc, st, a, b, s, s, 0.3f * std::fabs(y) + ring_first, false);
    tool4_span_add(st, b);
}

}  // namespace

// Piecewise linear, with pieces that meet at their limits, so a small change in the free angle
// never makes the relief angle jump: 70 degrees gives 15, 90 gives 35, 130 gives 60 and 180 about
// 76.7. Below 10 degrees the result is negative. Keep the constants in step when changing one
// piece.
float relief_of_free_angle(float phi)
{
    if (phi < angle_70) return (phi - angle_10) * 0.25f;
    if (phi < angle_90) return phi - 0.959926f;
    if (phi < angle_130) return (phi - 0.593409f) * 0.625f;
    return (phi + 0.87266f) / 3.0f;
}

// Finds the free angle phi between the crease at x and the nearest cut, turning clockwise from the
// crease for side 0 and counter-clockwise for side 1. The relief angle is then set back from that
// cut by relief_of_free_angle and given relative to theta, the direction of the other end. With
// the crease at 90 degrees, theta 0, side 0 and no cut near, phi is 180, the free offset -90 and
// the relief angle about -13.3.
void relief_angle(zdoc_tag* doc, zchannelstage* st, const zscoreend* p, const zcoord_tag& x, float d, float theta,
                  int side, float* relief, float* free_offset, float* phi_out)
{
    const zcoord_tag near = side == 0 ? p->near2 : p->near1;
    const zcoord_tag far = side == 0 ? p->far2 : p->far1;
    const float beta = dir_angle(near, far);
    // The search stays within 0.4 of the distance to the other end. A distance of 0 gives reach 0,
    // which skips the scan and leaves phi at pi.
    const float reach = std::min(st->channel_gap, 0.4f * d);
    // Five circles sample the cuts, the last one at the reach itself: a reach of 6 gives a step of
    // 0.70625 and radii from 3.175 to 6.
    const float step = (reach - ring_first) / 4.0f;
    float phi = geom_pi;
    bool any = false;
    if (st->cuts != nullptr && reach > 0.0f) {
        zitem* clip = nullptr;
        item_new(&clip, TLINE);
        seg_full_circle(&item_as_line(clip)->seg, x.x, x.y, reach);
        zscandata* scan = nullptr;
        scan_start_section(doc, st->cuts, clip, geom_tol, xform_identity, &scan);
        zitem* it = nullptr;
        while (scan != nullptr && scan_next(&scan, &it)) {
            if (it == nullptr) continue;
            if (it->kind != TLINE) {
                if (it->kind == TSECTION || it->kind == TNULL) item_free(&it);
                continue;
            }
            // Cuts of input type 10 and above do not limit the free angle.
            if (!(channel_input_type(st, it->type) < 10)) continue;
            for (int ring = 0; ring < 5; ++ring) {
                zgeomline_tag circle;
                seg_full_circle(&circle, x.x, x.y, ring_first + ring * step);
                int16_t count = 0;
                zcoord_tag y1, y2;
                seg_intersect(&item_as_line(it)->seg, &circle, &count, &y1, &y2);
                for (int i = 0; i < count && i < 2; ++i) {
                    const zcoord_tag& y = i == 0 ? y1 : y2;
                    const float toward = dir_angle(x, y);
                    // The order of subtraction sets the sense of the turn: with the crease at 90
                    // degrees and a cut seen at 30, side 0 gets 60 and side 1 gets 300.
                    const float a = to_turn(side == 0 ? static_cast<double>(beta) - toward
                                                      : static_cast<double>(toward) - beta);
                    // The first crossing replaces the default of pi even when it is larger, say
                    // 200 degrees; after that only smaller turns count.
                    if (!any || a < phi) phi = a;
                    any = true;
                }
            }
        }
        if (scan != nullptr) scan_end(&scan);
        item_free(&clip);
    }
    const float delta = angle_norm_pi(side == 0 ? static_cast<double>(beta) - theta : static_cast<double>(theta) - beta);
    const float r = angle_norm_pi(static_cast<double>(delta) - phi);
    const float e = angle_norm_pi(static_cast<double>(r) + relief_of_free_angle(to_turn(phi)));
    *relief = e;
    *free_offset = r;
    if (phi_out != nullptr) *phi_out = phi;
}

// Both ends are measured against the line between the near points, q looking back along it, hence
// theta plus pi. The depth is g except in the middle case below.
void tool4_depth(zdoc_tag* doc, zchannelstage* st, const zscoreend* p, const zscoreend* q, float g, float* e0,
                 float* e1, float* depth)
{
    const float d = point_dist(p->near2.x, p->near2.y, q->near1.x, q->near1.y);
    const float theta = dir_angle(p->near2, q->near1);
    float r0 = 0, r1 = 0;
    // Passing side 0 here and side 1 for q makes p use its second crease point and q its first,
    // the two that face each other.
    relief_angle(doc, st, p, p->end, d, theta, 0, e0, &r0);
    relief_angle(doc, st, q, q->start, d, theta + geom_pi, 1, e1, &r1);
    if (std::fabs(*e0) < 1e-5f) *e0 = 1e-5f;
    if (std::fabs(*e1) < 1e-5f) *e1 = 1e-5f;
    // Close ends whose nearest cuts lie within 10 degrees of the connecting line: each relief
    // angle is held to at most k beyond its cut. k grows with the square of the distance up to 40
    // degrees; with g = 3 and d = 4.625, half of 9.25, it is 10 degrees.
    if (d < g + 6.25f && std::fabs(r0) < angle_10 && std::fabs(r1) < angle_10) {
        const float k = (d / (g + 6.25f)) * (d / (g + 6.25f)) * angle_40;
        *e0 = std::min(*e0, r0 + k);
        *e1 = std::min(*e1, r1 + k);
        *depth = g;
    } else if (std::fabs(*e0 - *e1) > angle_30 && (*e0 > -angle_10 || *e1 > -angle_10) && r0 < 0.0f && r1 < 0.0f) {
        *depth = d < 19.05f ? d * 4.7625f / 19.05f : 4.7625f;
    } else {
        *depth = g;
    }
}

// Adds two parts in travel order, p's end to q's start and then across q to its end, so that a
// following call with q as its first end continues the chain.
void tool4_between(zdoc_tag* doc, zchannelstage* st, zscoreend* p, zscoreend* q, float g, bool clearance)
{
    float e0 = 0, e1 = 0, depth = 0;
    tool4_depth(doc, st, p, q, g, &e0, &e1, &depth);
    tool4_connect(doc, st, p, q, e0, e1, depth, clearance);
    tool4_span_add(st, q);
}

void tool4_span_add(zchannelstage* st, const zscoreend* q)
{
    const float d = point_dist(q->start.x, q->start.y, q->end.x, q->end.y);
    if (!(d > geom_tol)) return;
    // With a tool 3 wide, spans over 1.8 get the half circle and shorter ones a straight line.
    if (d > 0.6f * st->tool4_width) {
        // A half circle of the tool-4 width about the middle of the creases' near points.
        const zcoord_tag centre = point_mid(q->near1, q->near2);
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = 40;
        it->pointage = 4;
        zgeomline_tag& g = item_as_line(it)->seg;
        g.start = q->start;
        g.end = q->end;
        g.centre = centre;
        g.radius = st->tool4_width;
        // The half circle turns away from the crease. A fixed counter-clockwise
        // half turn does that only on the outline, which runs counter-clockwise;
        // an inner cut runs whichever way it was drawn, and a fixed sense would
        // then swing the tool across the crease's channel for half of them. So
        // the sense is taken from the side the crease leaves on: the same as a
        // sweep of pi on the outline, the mirror of it where the cut runs the
        // other way.
        const zcoord_tag a{q->start.x - centre.x, q->start.y - centre.y};
        // With the start to the left of the centre and the crease leaving upwards, the cross
        // product is negative, so the sweep is +pi and the arc passes below.
        const zcoord_tag away{q->far1.x - q->near1.x, q->far1.y - q->near1.y};
        g.sweep = vec_cross(&a, &away) > 0.0f ? -geom_pi : geom_pi;
        g.length = geom_pi * g.radius;
        arc_recompute(&g);
        itemlist_append(&st->tool4, it);
    } else {
        tool4_line_add(&st->tool4, q->start, q->end);
    }
}

// Treats the list as a ring, the last end joining the first, so its order must be the order of
// travel. Pairs moved in by score_ends_reorder are joined only if that ran before.
void outline_tool4(zdoc_tag* doc, zchannelstage* st)
{
    zscoreend* head = st->outline_ends;
    const float g = st->channel_gap - st->tool4_width;
    for (zscoreend* p = head; p != nullptr; p = p->next) {
        zscoreend* q = p->next != nullptr ? p->next : head;
        // Coinciding near points give no direction to measure angles from, so the pair is
        // reported, the cursor is put there, and both the connection and q's span are left out.
        if (point_same(&p->near2, &q->near1)) {
            console_write_line("Warning: tool 4 not end to end.");
            view_point_set(p->near2.x, p->near2.y);
            view_cursor_update();
            continue;
        }
        tool4_between(doc, st, p, q, g, true);
    }
}

// Finds the two ends of one cut by following the cuts from an end's near point back to itself;
// half the items of that round trip lead to the far end. Halves of one to three items are
// accepted, so a path of 2 to 7 items passes. Records the partners, whether the cut counts as
// straight, and its bulge as a signed offset.
void score_ends_pair(zdoc_tag* doc, zchannelstage* st)
{
    (void)doc;
    const float display = zdispfmt != nullptr ? zdispfmt->gap : 0.254f;
    for (zscoreend* q = st->cut_ends; q != nullptr; q = q->next) {
        if (q->partner != nullptr) continue;
        zcoord_tag target = q->near1;
        zitem* path = section_path_follow(st->cuts, q->near1, 0.0f, &target, PATH_KEEP_LEFT, display);
        const int m = itemlist_count(path) / 2;
        if (path == nullptr || m > 3 || m < 1) {
            itemlist_free(&path);
            continue;
        }
        zitem* item_m = path;
        for (int i = 1; i < m; ++i) item_m = item_m->link;
        const zcoord_tag f = item_end_point_val(item_m);
        zscoreend* partner = nullptr;
        for (zscoreend* s = q->next; s != nullptr; s = s->next)
            if (std::fabs(s->near1.x - f.x) < pair_reach && std::fabs(s->near1.y - f.y) < pair_reach) {
                partner = s;
                break;
            }
        if (partner != nullptr) {
            const zcoord_tag nn = q->near1;
            uint8_t straight = m == 1 ? 1 : 0;
            float x = 0.0f;
            const zgeomline_tag& first = item_as_line(path)->seg;
            // Length over radius is the sweep, so a single arc turning more than a third of a
            // radian, about 19 degrees, counts as curved. A negative radius marks a straight line.
            const bool long_arc = first.radius >= 0.0f && first.length * 3.0f > first.radius;
            if (m <= 1 && !long_arc) {
                x = straight_offset;
            } else {
                straight = 0;
                zitem* mid_item = path;
                // Stops at the middle item for an odd m; for m = 2 it stays on the first, whose
                // end is the middle of the path.
                for (int i = 1; i < (m - 1) / 2 + 1; ++i) mid_item = mid_item->link;
                zcoord_tag mpt;
                if (m % 2 == 1) {
                    const zgeomline_tag& ms = item_as_line(mid_item)->seg;
                    seg_point_at(&ms, ms.length * 0.5f, &mpt);
                } else {
                    mpt = item_end_point_val(mid_item);
                }
                zcoord_tag uf;
                float dl = 0;
                point_unit_dir(&nn, &f, &uf, &dl);
                const zcoord_tag v{mpt.x - nn.x, mpt.y - nn.y};
                // The distance of the path's middle from the chord, positive when it lies to the
                // right going from q to its partner. The partner sees the chord reversed and so
                // gets the opposite sign.
                x = vec_cross(&v, &uf);
            }
            q->pair_offset = x;
            partner->pair_offset = -x;
            q->axis = partner->axis = straight;
            q->partner = partner;
            partner->partner = q;
        }
        itemlist_free(&path);
    }
}

// Moves a curved pair of single ends into the outline's ring next to the outline end that shares
// e's first crease, so that the loop takes them in. It needs the partners from score_ends_pair,
// and must run before score_ends_bridge, which would otherwise join the pair on its own.
void score_ends_reorder(zchannelstage* st)
{
    for (zscoreend** pe = &st->cut_ends; *pe != nullptr;) {
        zscoreend* e = *pe;
        zscoreend* f = e->partner;
        if (!(e->single && !e->axis && f != nullptr && f->single)) {
            pe = &e->next;
            continue;
        }
        zscoreend* c = nullptr;
        zscoreend* b = nullptr;
        zscoreend* prev = nullptr;
        for (zscoreend* o = st->outline_ends; o != nullptr; prev = o, o = o->next)
            if (o->crease1 == e->crease1 || o->crease2 == e->crease1) {
                c = o;
                b = prev;
                break;
            }
        if (c == nullptr) {
            pe = &e->next;
            continue;
        }
        // When c heads the list, its predecessor in the ring is the last end.
        if (b == nullptr) {
            b = st->outline_ends;
            while (b->next != nullptr) b = b->next;
        }
        const zscoreend* after = c->next != nullptr ? c->next : st->outline_ends;
        const zcoord_tag d1{c->near1.x - b->near2.x, c->near1.y - b->near2.y};
        const zcoord_tag d2{e->near1.x - c->near1.x, e->near1.y - c->near1.y};
        const zcoord_tag d3{after->near1.x - e->near1.x, after->near1.y - e->near1.y};
        // The way from b through c and e to the end after c must turn the same way at c and at e,
        // or the pair stays where it is. A zero cross product counts as a right turn.
        const bool turn12 = vec_cross(&d1, &d2) > 0.0f, turn23 = vec_cross(&d2, &d3) > 0.0f;
        if (turn12 != turn23) {
            pe = &e->next;
            continue;
        }
        // e and its partner leave the cut list ...
        *pe = e->next;
        for (zscoreend** pf = &st->cut_ends; *pf != nullptr; pf = &(*pf)->next)
            if (*pf == f) {
                *pf = f->next;
                break;
            }
        // ... and enter the outline list beside c.
        if (turn12) {
            // After a left turn the ring reads b, c, e, f, after.
            f->next = c->next;
            e->next = f;
            c->next = e;
        } else {
            zscoreend** pc = &st->outline_ends;
            while (*pc != c) pc = &(*pc)->next;
            // After a right turn the ring reads b, f, e, c, after.
            f->next = e;
            e->next = c;
            *pc = f;
        }
    }
}

// Draws a closed loop round each remaining pair: out to the partner, across it, back along the
// other side and across the first end.
void score_ends_bridge(zdoc_tag* doc, zchannelstage* st)
{
    for (zscoreend* p = st->cut_ends; p != nullptr; p = p->next) {
        zscoreend* q = p->partner;
        if (q == nullptr) continue;
        q->partner = nullptr;   // each pair is joined once
        const float x = p->pair_offset;
        if (p->axis) {
            tool4_connect(doc, st, p, q, angle_165, angle_165, x, false);
            tool4_span_add(st, q);
            tool4_connect(doc, st, q, p, angle_165, angle_165, x, false);
            tool4_span_add(st, p);
        } else {
            // The two sides pass 3.175 either side of the path's middle, measured from the chord.
            // A bulge of 5 gives -1.825, a flat connection that follows the bulge, and 8.175 on
            // the way back, which goes through tool4_between.
            tool4_side(doc, st, p, q, ring_first - x);
            tool4_side(doc, st, q, p, x + ring_first);
        }
    }
}
