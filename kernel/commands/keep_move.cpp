// Keep-attached stretch. Each set's items become holders with their new ends;
// the joints list which old points moved where, so that items joined to a
// moved end follow it. The propagation is bounded to 8 passes so that no
// arrangement of items can keep it going.

#include "kernel/commands/keep_move.h"

#include <cmath>

#include "kernel/commands/lasso_move.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_stretch.h"
#include "kernel/tooling/rubber_edit.h"

namespace {

constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};
constexpr float tol = 0.005f;
constexpr int PASSES_MAX = 8;
constexpr double PI = 3.14159265358979323846;

int last_passes = 0;

bool same(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

bool is_arc(const zitem* it)
{
    return it->kind == TLINE && item_as_line(it)->seg.radius > 0.0f;
}

// Ends of an item as the stretch sees them (a dimension's measured points).
bool ends_of(const zitem* it, zcoord_tag* a, zcoord_tag* b)
{
    if (item_is_dimension(it)) {
        *a = item_as_dim(it)->p1;
        *b = item_as_dim(it)->p2;
        return true;
    }
    if (it->kind == TPLOTTEXT) {
        *a = *b = item_as_text(it)->pos;
        return true;
    }
    return item_end_points(it, a, b) != 0;
}

// The new place of a moved end o of the item.
zcoord_tag moved_end(const zitem* it, const zcoord_tag& o, const zcoord_tag& other, int keep, float tx, float ty,
                     bool is_start)
{
    double dist = std::hypot(tx, ty);
    zcoord_tag plain{o.x + tx, o.y + ty};
    if (dist < tol)
        return plain;
    double mx = tx / dist, my = ty / dist;
    if (keep == 1 || !is_arc(it)) {
        zcoord_tag s = is_start ? o : other, e = is_start ? other : o;
        double ux = e.x - s.x, uy = e.y - s.y, ul = std::hypot(ux, uy);
        if (ul < 1e-9)
            return plain;
        ux /= ul;
        uy /= ul;
        double dot = ux * mx + uy * my;
        if (std::fabs(dot) > 0.01)
            return zcoord_tag{static_cast<float>(o.x + ux * dist / dot), static_cast<float>(o.y + uy * dist / dot)};
        return plain;
    }
    // An arc end stays on the full circle: where the segment through the
    // translated point, square to the move and one radius to each side,
    // meets it; the meeting point nearer the translated point wins.
    const zgeomline_tag& g = item_as_line(it)->seg;
    double r = g.radius;
    double px = plain.x - g.centre.x, py = plain.y - g.centre.y;
    double dx = -my, dy = mx;
    double b = px * dx + py * dy;
    double c = px * px + py * py - r * r;
    double disc = b * b - c;
    if (disc >= 0.0) {
        double root = std::sqrt(disc);
        double best = 0.0;
        bool found = false;
        for (double s : {-b - root, -b + root}) {
            if (std::fabs(s) > r + tol)
                continue;
            if (!found || std::fabs(s) < std::fabs(best)) {
                best = s;
                found = true;
            }
        }
        if (found)
            return zcoord_tag{static_cast<float>(plain.x + dx * best), static_cast<float>(plain.y + dy * best)};
    }
    return zcoord_tag{static_cast<float>(g.centre.x + r * mx), static_cast<float>(g.centre.y + r * my)};
}

void joint_note(std::vector<zkeepjoint>* joints, const zcoord_tag& o, const zcoord_tag& n, bool translated_only)
{
    for (zkeepjoint& j : *joints) {
        if (same(j.old_point, o)) {
            if (!translated_only)
                j.new_point = n;
            return;
        }
    }
    joints->push_back({o, n});
}

const zkeepjoint* joint_at(const std::vector<zkeepjoint>& joints, const zcoord_tag& p)
{
    for (const zkeepjoint& j : joints)
        if (same(j.old_point, p))
            return &j;
    return nullptr;
}

void move_end_to(zdoc_tag* doc, zitem* it, const zcoord_tag& p)
{
    item_reverse(it);
    zcoord_tag q = p;
    item_move_start(doc, &q, it);
    item_reverse(it);
}

// A distance dimension follows its measured points: each looks for a joint
// on the ray through its extension point and moves with that joint's
// displacement, else with the translation. Where a joint was found the
// extension point keeps its offset from the joint and the dimension-line
// point slides along the old direction until it lies square to it again, so
// the dimension line keeps its distance from the geometry.
void fit_distance(zkeepholder* h, const std::vector<zkeepjoint>& joints, float tx, float ty)
{
    zdimitem* d = item_as_dim(h->item);
    zcoord_tag p1 = d->p1, p2 = d->p2;
    const zkeepjoint* j1 = keep_joint_on_ray(p1, d->p3, joints);
    const zkeepjoint* j2 = keep_joint_on_ray(p2, d->p4, joints);
    double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
    double fx = 0.0, ux = 0.0, uy = 0.0;
    if (len > 1e-9) {
        ux = (p2.x - p1.x) / len;
        uy = (p2.y - p1.y) / len;
        fx = ((d->place.pos.x - p1.x) * ux + (d->place.pos.y - p1.y) * uy) / len;
    }
    auto follow = [&](zcoord_tag* p, zcoord_tag* e, const zkeepjoint* j) {
        float mx = j ? j->new_point.x - j->old_point.x : tx;
        float my = j ? j->new_point.y - j->old_point.y : ty;
        *p = {p->x + mx, p->y + my};
        *e = {e->x + mx, e->y + my};
        if (j) {
            double along = (e->x - p->x) * ux + (e->y - p->y) * uy;
            *p = {static_cast<float>(p->x + ux * along), static_cast<float>(p->y + uy * along)};
        }
    };
    if (h->mode == 0 || h->mode == 1)
        follow(&d->p1, &d->p3, j1);
    if (h->mode == 0 || h->mode == 2)
        follow(&d->p2, &d->p4, j2);
    zcoord_tag n1 = d->p1, n2 = d->p2;
    d->place.pos = {static_cast<float>(n1.x + (n2.x - n1.x) * fx), static_cast<float>(n1.y + (n2.y - n1.y) * fx)};
    d->value = static_cast<float>(std::hypot(n2.x - n1.x, n2.y - n1.y));
}

// The holder of the arc a radius dimension measures: centred on the
// dimension's centre, with the arc point on it (within 0.005) between its
// start and its end; *along gets the arc point's distance from the start.
const zkeepholder* radius_arc(const zdimitem* d, const std::vector<zkeepholder>& holders, double* along)
{
    for (const zkeepholder& g : holders) {
        if (!g.item || !is_arc(g.item))
            continue;
        const zgeomline_tag& a = item_as_line(g.item)->seg;
        if (!same(a.centre, d->p4))
            continue;
        double r = a.radius;
        if (std::fabs(std::hypot(d->p2.x - a.centre.x, d->p2.y - a.centre.y) - r) > tol)
            continue;
        double t0 = std::atan2(a.start.y - a.centre.y, a.start.x - a.centre.x);
        double t = std::atan2(d->p2.y - a.centre.y, d->p2.x - a.centre.x);
        double turn = a.sweep < 0.0f ? t0 - t : t - t0;
        turn = std::fmod(turn, 2 * PI);
        if (turn < 0.0)
            turn += 2 * PI;
        double s = turn * r;
        if (s > 2 * PI * r - tol)
            s -= 2 * PI * r;
        if (s < -tol || s > a.length + tol)
            continue;
        *along = s;
        return &g;
    }
    return nullptr;
}

// A radius dimension follows its arc: a copy of the arc is moved as the arc
// is, the centre goes to the copy's centre and the arc point to the same
// fraction of the copy's length; the leader points and the text keep their
// places along the new direction (inside the arc scaled with the radius).
// Without its arc the dimension stays and only its value is refreshed.
void fit_radius(zdoc_tag* doc, zkeepholder* h, const std::vector<zkeepholder>& holders, int keep, float tx, float ty)
{
    zdimitem* d = item_as_dim(h->item);
    double along = 0.0;
    const zkeepholder* g = radius_arc(d, holders, &along);
    if (!g)
        return;
    const zgeomline_tag old = item_as_line(g->item)->seg;
    zitem* moved = item_copy(g->item);
    if (!moved)
        return;
    keep_apply_item(doc, tx, ty, g->mode, keep, g, moved);
    const zgeomline_tag seg = item_as_line(moved)->seg;
    item_free(&moved);
    if (seg.radius <= 0.0f || old.length <= 0.0f)
        return;
    zcoord_tag c = old.centre, arc_point{};
    seg_point_at(&seg, static_cast<float>(along / old.length * seg.length), &arc_point);
    double r0 = old.radius, r1 = std::hypot(arc_point.x - seg.centre.x, arc_point.y - seg.centre.y);
    double u0x = (d->p2.x - c.x) / r0, u0y = (d->p2.y - c.y) / r0;
    double u1x = r1 > 0.0 ? (arc_point.x - seg.centre.x) / r1 : u0x;
    double u1y = r1 > 0.0 ? (arc_point.y - seg.centre.y) / r1 : u0y;
    auto follow = [&](zcoord_tag* p) {
        double px = p->x - c.x, py = p->y - c.y;
        double a = px * u0x + py * u0y, o = u0x * py - u0y * px;
        if (a < r0)
            a *= r1 / r0, o *= r1 / r0;
        *p = {static_cast<float>(seg.centre.x + u1x * a - u1y * o), static_cast<float>(seg.centre.y + u1y * a + u1x * o)};
    };
    follow(&d->p1);
    follow(&d->p3);
    follow(&d->place.pos);
    d->p4 = seg.centre;
    d->p2 = arc_point;
}

// An angle dimension: when both legs find joints that moved alike it moves
// with them; otherwise one of the whole set moves with the lasso when the far
// end of a leg or its vertex lies on a line of the whole set. Its value stays.
void fit_angle(zkeepholder* h, const std::vector<zkeepholder>& holders, const std::vector<zkeepjoint>& joints,
               float tx, float ty)
{
    zdimitem* d = item_as_dim(h->item);
    const zkeepjoint* a = keep_joint_on_ray(d->p1, d->p3, joints);
    const zkeepjoint* b = keep_joint_on_ray(d->p2, d->p4, joints);
    ztransform_tag t = identity;
    if (a && b) {
        float ax = a->new_point.x - a->old_point.x, ay = a->new_point.y - a->old_point.y;
        float bx = b->new_point.x - b->old_point.x, by = b->new_point.y - b->old_point.y;
        if (std::fabs(ax - bx) <= tol && std::fabs(ay - by) <= tol) {
            t.tx = ax;
            t.ty = ay;
            xform_apply_item(&t, h->item);
            return;
        }
    }
    if (h->mode != 0)
        return;
    std::vector<zkeepholder> whole;
    for (const zkeepholder& g : holders) {
        if (g.mode == 0)
            whole.push_back(g);
    }
    zcoord_tag vertex{};
    angledim_vertex(d, &vertex);
    auto far_end = [&](const zcoord_tag& p, const zcoord_tag& q) {
        return std::hypot(p.x - vertex.x, p.y - vertex.y) >= std::hypot(q.x - vertex.x, q.y - vertex.y) ? p : q;
    };
    const zcoord_tag points[] = {far_end(d->p1, d->p3), far_end(d->p2, d->p4), vertex};
    for (const zcoord_tag& p : points) {
        if (keep_line_at_point(p, whole)) {
            t.tx = tx;
            t.ty = ty;
            xform_apply_item(&t, h->item);
            return;
        }
    }
}

}  // namespace

const zkeepjoint* keep_joint_on_ray(const zcoord_tag& p, const zcoord_tag& q, const std::vector<zkeepjoint>& joints)
{
    double ux = q.x - p.x, uy = q.y - p.y, ul = std::hypot(ux, uy);
    if (ul < 1e-9)
        return nullptr;
    ux /= ul;
    uy /= ul;
    const zkeepjoint* best = nullptr;
    double bound = 1e10;
    for (const zkeepjoint& j : joints) {
        double jx = j.old_point.x - q.x, jy = j.old_point.y - q.y;
        double cross = std::fabs(ux * jy - uy * jx);
        double along = ux * jx + uy * jy;
        if (cross < 0.01 && along > 0.0 && along < bound) {
            bound = along;
            best = &j;
        }
    }
    return best;
}

const zkeepholder* keep_line_at_point(const zcoord_tag& p, const std::vector<zkeepholder>& holders)
{
    const zkeepholder* found = nullptr;
    for (const zkeepholder& h : holders) {
        if (h.item->kind != TLINE)
            continue;
        zcoord_tag foot{};
        float along = 0.0f;
        zcoord_tag q = p;
        zitem* saved = h.item->link;
        h.item->link = nullptr;
        zitem* hit = chain_nearest_seg_point(h.item, &q, &along, &foot);
        h.item->link = saved;
        if (hit && same(foot, p))
            found = &h;
    }
    return found;
}

void keep_collect(zdoc_tag* doc, void* setp, int mode, int keep, float tx, float ty,
                  std::vector<zkeepholder>* holders, std::vector<zkeepjoint>* joints)
{
    zrefset* set = static_cast<zrefset*>(setp);
    if (!set)
        return;
    zitemref root;
    itemref_init(doc, doc->root, &root);
    zscandata* s = nullptr;
    proc_scan_setup(&root, &seldata_global, set, 1, identity, nullptr, 3, &s);
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        bool kept = it->kind == TLINE || it->kind == TPLOTTEXT || it->kind == TARROW || item_is_dimension(it) ||
                    it->kind == TBEZIER;
        zcoord_tag a{}, b{};
        if (!kept || !s->pos.section || !ends_of(it, &a, &b)) {
            item_free(&it);
            continue;
        }
        if (!rubber_copies_pending())
            change_note_old_record(doc, s, it);
        zkeepholder h{it, s->pos.doc ? s->pos.doc : doc, s->pos.section, a, b, mode};
        if (mode == 0) {
            h.start = {a.x + tx, a.y + ty};
            h.end = {b.x + tx, b.y + ty};
        } else if (!item_is_dimension(it) && it->kind != TPLOTTEXT) {
            bool start = mode == 1;
            zcoord_tag o = start ? a : b;
            zcoord_tag n = moved_end(it, o, start ? b : a, keep, tx, ty, start);
            (start ? h.start : h.end) = n;
            bool translated_only = std::fabs(n.x - (o.x + tx)) <= tol && std::fabs(n.y - (o.y + ty)) <= tol;
            joint_note(joints, o, n, translated_only);
        }
        holders->push_back(h);
        it = nullptr;
    }
    if (s)
        scan_end(&s);
}

void keep_apply_item(zdoc_tag* doc, float tx, float ty, int mode, int keep, const zkeepholder* h, zitem* it)
{
    bool arc = is_arc(it);
    zgeomline_tag before{};
    if (arc)
        before = item_as_line(it)->seg;
    if (mode == 0) {
        ztransform_tag t{tx, ty, 1, 0, 0, 1};
        xform_apply_item(&t, it);
        if (it->kind == TLINE && item_as_line(it)->seg.length < tol) {
            item_as_line(it)->seg.start = h->start;
            item_as_line(it)->seg.end = h->start;
        } else {
            zcoord_tag s = h->start;
            item_move_start(doc, &s, it);
            move_end_to(doc, it, h->end);
        }
    } else if (mode == 1) {
        zcoord_tag s = h->start;
        item_move_start(doc, &s, it);
    } else {
        move_end_to(doc, it, h->end);
    }
    if (arc && keep == 2 && mode != 0) {
        zgeomline_tag& g = item_as_line(it)->seg;
        float old_sweep = before.sweep;
        g.centre = before.centre;
        g.radius = before.radius;
        g.sweep = old_sweep;
        arc_recompute(&g);
        if (std::fabs(g.sweep - old_sweep) > PI) {
            g.sweep += g.sweep < old_sweep ? static_cast<float>(2 * PI) : static_cast<float>(-2 * PI);
            g.length = std::fabs(g.sweep) * g.radius;
        }
    }
}

void keep_move(zdoc_tag* doc, int keep, const zlassosets* sets, float tx, float ty)
{
    std::vector<zkeepholder> holders;
    std::vector<zkeepjoint> joints;
    keep_collect(doc, sets->start, 1, keep, tx, ty, &holders, &joints);
    if (msgcode_ok())
        keep_collect(doc, sets->end, 2, keep, tx, ty, &holders, &joints);
    if (msgcode_ok())
        keep_collect(doc, sets->whole, 0, keep, tx, ty, &holders, &joints);
    double dist = std::hypot(tx, ty);
    double mx = dist > 0 ? tx / dist : 0.0, my = dist > 0 ? ty / dist : 0.0;
    last_passes = 0;
    bool again = true;
    while (again && last_passes < PASSES_MAX && msgcode_ok()) {
        again = false;
        last_passes++;
        for (zkeepholder& h : holders) {
            if (h.mode != 0 || !(h.item->kind == TLINE || h.item->kind == TBEZIER || h.item->kind == TARROW))
                continue;
            zcoord_tag a{}, b{};
            ends_of(h.item, &a, &b);
            double dx = b.x - a.x, dy = b.y - a.y, dl = std::hypot(dx, dy);
            bool slanted = dl > 1e-9 && std::fabs((dx * mx + dy * my) / dl) > 0.01;
            const zkeepjoint* ja = joint_at(joints, a);
            const zkeepjoint* jb = joint_at(joints, b);
            if (ja && jb) {
                h.start = ja->new_point;
                h.end = jb->new_point;
            } else if (ja || jb) {
                again = true;
                const zkeepjoint* j = ja ? ja : jb;
                zcoord_tag o = ja ? a : b, other = ja ? b : a;
                float ddx = j->new_point.x - o.x, ddy = j->new_point.y - o.y;
                zcoord_tag n = j->new_point;
                (ja ? h.start : h.end) = n;
                if (slanted) {
                    zcoord_tag m{other.x + ddx, other.y + ddy};
                    (ja ? h.end : h.start) = m;
                    joints.push_back({other, m});
                }
            }
        }
    }
    if (!msgcode_ok()) {
        for (zkeepholder& h : holders)
            item_free(&h.item);
        return;
    }
    // Dimensions follow the joints and the moved lines.
    for (int mode : {0, 1, 2}) {
        for (zkeepholder& h : holders) {
            if (h.mode != mode || !item_is_dimension(h.item))
                continue;
            if (h.item->kind == TDISTANCE)
                fit_distance(&h, joints, tx, ty);
            else if (h.item->kind == TRADIUS)
                fit_radius(doc, &h, holders, keep, tx, ty);
            else if (h.item->kind == TANGLE)
                fit_angle(&h, holders, joints, tx, ty);
        }
    }
    // Written back: the other items first, then the dimensions.
    for (int pass = 0; pass < 2; pass++) {
        for (zkeepholder& h : holders) {
            if (!h.item || item_is_dimension(h.item) != (pass == 1))
                continue;
            zitem* it = h.item;
            if (it->kind == TLINE || it->kind == TARROW || it->kind == TBEZIER) {
                float old_length = it->kind == TLINE ? item_as_line(it)->seg.length : 0.0f;
                keep_apply_item(doc, tx, ty, h.mode, keep, &h, it);
                if (it->kind == TLINE)
                    bridge_layout(h.mode == 0 ? 1 : (h.mode == 1 ? 3 : 2), old_length, it);
            } else if (it->kind == TPLOTTEXT) {
                ztransform_tag t{tx, ty, 1, 0, 0, 1};
                xform_apply_item(&t, it);
            } else if (it->kind == TDISTANCE || it->kind == TRADIUS) {
                // The new measure in the dimension's units, as a new
                // dimension shows it, with text, arrows and extension lines
                // laid out against the geometry just written back. A layout
                // that finds no room keeps the fitted points.
                dimension_text_remeasure(doc, it);
                msgcode_clear();
            } else if (it->kind == TANGLE) {
                dim_end_length(doc, item_as_dim(it), 0.0f, false);
                msgcode_clear();
            }
            zitemref at;
            itemref_init(h.doc, h.section, &at);
            itemref_replace_item(it, &at);
            item_display(&at, it);
            h.item = nullptr;
        }
    }
}

int keep_last_passes()
{
    return last_passes;
}
