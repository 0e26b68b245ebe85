// Fillets of the region outlines: corner merges, rounded joints sized by the
// room to the chain, tangent joins of arcs and fitted stretch ends.

#include "kernel/contour/region_fillet.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/geom/item_measure.h"

namespace {

constexpr float fillet_max_sweep = 4.712389f;  // arcs trimmed beyond three quarters turn go straight
constexpr int merge_rounds_max = 64;            // corner merges settle long before this

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

bool is_arc(const zgeomline_tag& s) { return s.radius > 0.0f; }

float dist(const zcoord_tag& a, const zcoord_tag& b) { return point_dist(a.x, a.y, b.x, b.y); }

zcoord_tag seg_mid(const zgeomline_tag& s)
{
    zcoord_tag m;
    seg_point_at(&s, 0.5f * s.length, &m);
    return m;
}

// Distance from p to the segment (to its nearer end beyond its extent).
float seg_point_dist(const zgeomline_tag& s, const zcoord_tag& p)
{
    zcoord_tag foot;
    float along = 0.0f, off = 0.0f;
    seg_project_point(&s, &p, &foot, &along, &off);
    if (along >= 0.0f && along <= s.length)
        return std::fabs(off);
    return std::min(dist(p, s.start), dist(p, s.end));
}

// The nearest item of the tree within the limit; its distance, or the limit
// when none.
float tree_nearest(zitemtree* tree, const zcoord_tag& p, float limit, zitem** item = nullptr)
{
    zitem* near = nullptr;
    float d = 1e10f;
    zcoord_tag foot{};
    if (tree != nullptr)
        section_nearest_item(tree, &p, limit, &near, &d, &foot);
    if (item != nullptr)
        *item = near;
    return near != nullptr ? std::min(d, limit) : limit;
}

void make_free(zitem* it)
{
    it->type = region_type_free;
    it->pointage = 4;
}

// Straightens an arc that sweeps beyond three quarters of a turn.
void straighten_wide(zgeomline_tag* s)
{
    if (is_arc(*s) && std::fabs(s->sweep) > fillet_max_sweep) {
        const zcoord_tag a = s->start, b = s->end;
        seg_set_line(s, &a, &b);
    }
}

// The deviation allowed at a joint with clearance h.
float merge_deviation(float h, float a)
{
    // Two straight pieces part at the knee. With R 10 and G 1 the knee is 9.3: a clearance of 4.3
    // allows (4.3 + 0.7) / 10 = 0.5 of a, and one of 20 allows 10.7 * 0.03 + 0.5 = 0.821 of a.
    // With a 0 the result is 0 at any clearance.
    const zregionwork& w = regionwork();
    const float knee = w.R - 0.7f * w.G;
    if (h < knee)
        return (h + 0.7f * w.G) * a / w.R;
    return ((h - knee) * 0.3f / w.R + 0.5f) * a;
}

float joint_clearance(zitemtree* tree, const zcoord_tag& x)
{
    const zregionwork& w = regionwork();
    zitem* near = nullptr;
    float h = tree_nearest(tree, x, 2.0f * w.R, &near);
    // A type 7 item nearer than 1.8 G makes the clearance negative. The arc fit then has a
    // negative limit, which no point can meet, so no arc replaces the pair there.
    if (near != nullptr)
        h += near->type == 7 ? -1.8f * w.G : 0.1f * w.G;
    return h;
}

// True when no start, middle or end point of the items lies farther than
// the limit from the segment.
bool items_within(const zgeomline_tag& s, const std::vector<const zgeomline_tag*>& items, float limit)
{
    for (const zgeomline_tag* g : items)
        if (seg_point_dist(s, g->start) > limit || seg_point_dist(s, seg_mid(*g)) > limit ||
            seg_point_dist(s, g->end) > limit)
            return false;
    return true;
}

// The start, middle and end points of the items an item replaced during a
// run of corner merges, so that a chain of merges cannot drift further from
// the outline than one merge may.
using mergepoints = std::unordered_map<const zitem*, std::vector<zcoord_tag>>;

std::vector<zcoord_tag> points_of(const mergepoints& map, const zitem* it)
{
    // An item without an entry has replaced nothing yet and answers for its own three points.
    const auto f = map.find(it);
    if (f != map.end())
        return f->second;
    const zgeomline_tag& s = seg_of(it);
    return {s.start, seg_mid(s), s.end};
}

bool points_within(const zgeomline_tag& s, const std::vector<zcoord_tag>& pts, float limit)
{
    for (const zcoord_tag& p : pts)
        if (seg_point_dist(s, p) > limit)
            return false;
    return true;
}

// Item q is merged into p: p answers for the points both replaced.
void points_merge(mergepoints* map, const zitem* p, const zitem* q)
{
    std::vector<zcoord_tag> pts = points_of(*map, p);
    const std::vector<zcoord_tag> more = points_of(*map, q);
    pts.insert(pts.end(), more.begin(), more.end());
    // The caller frees q afterwards, and a new item at the same address must not find its points.
    // Both point lists are copies, so the erase does not touch them.
    map->erase(q);
    (*map)[p] = std::move(pts);
}

bool merge_corners_pass(zitemtree* tree, float a, float b, bool closed, zitem** chain, mergepoints* map);

bool seg_crosses_tree(const zgeomline_tag& s, zitemtree* tree)
{
    if (tree == nullptr)
        return false;
    // The crossing test compares two trees, so the segment goes into a temporary item with a tree
    // of its own. Copying s over the new straight item lets the probe be an arc too.
    zitem* probe = item_new_line_typed(&s.start, &s.end, region_type_free, 4);
    seg_of(probe) = s;
    zitemtree* t = nullptr;
    chain_to_temp_tree(probe, &t);
    bool cross = false;
    itemtrees_cross(t, tree, &cross);
    itemtree_free_nodes(&t);
    item_free(&probe);
    return cross;
}

// The common outer tangent of two arcs of the same sense, when it touches
// both within their extents and passes near g's end: a straight item put
// between them (g ends and w begins at the touching points).
zitem* arcs_tangent_join(zitem* g, zitem* w)
{
    const zregionwork& rw = regionwork();
    zgeomline_tag& a = seg_of(g);
    zgeomline_tag& b = seg_of(w);
    if (!is_arc(a) || !is_arc(b) || (a.sweep > 0.0f) != (b.sweep > 0.0f))
        return nullptr;
    const float d = dist(a.centre, b.centre);
    const float dr = a.radius - b.radius;
    // The difference is the squared distance between the touching points. Radii 5 and 3 with
    // centres 10 apart give 100 - 4 = 96, so about 9.8. Equal centres and a circle inside the
    // other end here too, before the divisions by d.
    if (d * d - dr * dr <= 0.01f)
        return nullptr;
    const zcoord_tag e{(b.centre.x - a.centre.x) / d, (b.centre.y - a.centre.y) / d};
    const zcoord_tag el{-e.y, e.x};
    const float cs = dr / d, sn = std::sqrt(std::max(0.0f, 1.0f - cs * cs));
    // Counterclockwise arcs have the tangent on the right of the line from centre to centre,
    // clockwise ones on the left. For the radii 5 and 3, centres (0, 0) and (10, 0) and positive
    // sweeps, n is (0.2, -0.98), and the line runs from (1, -4.9) to (10.6, -2.94).
    const float sgn = a.sweep > 0.0f ? -1.0f : 1.0f;
    const zcoord_tag n{cs * e.x + sgn * sn * el.x, cs * e.y + sgn * sn * el.y};
    const zcoord_tag t1{a.centre.x + a.radius * n.x, a.centre.y + a.radius * n.y};
    const zcoord_tag t2{b.centre.x + b.radius * n.x, b.centre.y + b.radius * n.y};
    auto on_arc = [](const zgeomline_tag& s, const zcoord_tag& p) {
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&s, &p, &foot, &along, &off);
        return std::fabs(off) <= geom_tol && along >= -geom_tol && along <= s.length + geom_tol;
    };
    if (!on_arc(a, t1) || !on_arc(b, t2))
        return nullptr;
    zgeomline_tag line{};
    seg_set_line(&line, &t1, &t2);
    zcoord_tag foot;
    float along = 0.0f, off = 0.0f;
    // The new line must pass close to the old end of g, or the join would pull the outline away
    // from its corner.
    seg_project_point(&line, &a.end, &foot, &along, &off);
    if (std::fabs(off) > 0.036f * rw.R)
        return nullptr;
    // Trimmed on copies, so that g and w stay as they were when either would become too short. In
    // seg_move_end, 1 moves the end and 2 the start.
    zgeomline_tag na = a, nb = b;
    seg_move_end(1, &t1, &na);
    seg_move_end(2, &t2, &nb);
    if (na.length < geom_tol || nb.length < geom_tol)
        return nullptr;
    a = na;
    b = nb;
    if (line.length < geom_tol) {
        seg_move_end(2, &t1, &b);
        return nullptr;
    }
    return item_new_line_typed(&t1, &t2, region_type_free, 4);
}

// The offsets of g and w by k toward the inside of the turn, and where they
// cross (nearest the joint).
bool offsets_cross(const zitem* g, const zitem* w, float k, const zcoord_tag& joint, zcoord_tag* at)
{
    zitem* og = nullptr;
    zitem* ow = nullptr;
    zcoord_tag s, e;
    lineitem_offset(g, k, true, 0.1f, &og, &s, &e);
    lineitem_offset(w, k, true, 0.1f, &ow, &s, &e);
    bool found = false;
    if (og != nullptr && ow != nullptr) {
        int16_t n = 0;
        zcoord_tag p1, p2;
        seg_intersect(&seg_of(og), &seg_of(ow), &n, &p1, &p2);
        if (n >= 1) {
            *at = n == 2 && dist(p2, joint) < dist(p1, joint) ? p2 : p1;
            found = true;
        }
    }
    if (og != nullptr)
        item_free(&og);
    if (ow != nullptr)
        item_free(&ow);
    return found;
}

// The foot of p on the segment, when it lies inside it.
bool foot_inside(const zgeomline_tag& s, const zcoord_tag& p, zcoord_tag* foot)
{
    float along = 0.0f, off = 0.0f;
    seg_project_point(&s, &p, foot, &along, &off);
    return along > -geom_tol && along < s.length + geom_tol;
}

// The largest fillet offset the room around the joint allows.
float fillet_limit(zitemtree* chain_tree, const zcoord_tag& x, const zcoord_tag& u, const zcoord_tag& v, float cr)
{
    const zregionwork& w = regionwork();
    float lim = 1.5f * w.R;
    // The cosine of half the turn: 1 for straight on, about 0.707 for a right angle and nearly 0
    // for a reversal. It scales the room down as the corner gets sharper.
    const float c = std::sqrt(std::max(0.0f, 0.5f * vec_dot(u, v) + 0.50001f));
    // The distances to the chain and the obstacles limit the offset only where the joint does not
    // turn left. A left turn is held by the starting value of 1.5 R and the bays.
    if (cr <= 0.0f) {
        zitem* near = nullptr;
        const float m = tree_nearest(chain_tree, x, 2.5f * w.R, &near);
        if (near != nullptr)
            lim = std::min(lim, m * c);
        const float mo = tree_nearest(w.obstacle_tree, x, 2.5f * w.R, &near);
        if (near != nullptr)
            lim = std::min(lim, w.M + mo + w.Q2);
    }
    // Bays on the inner side of the turn.
    zcoord_tag bis{u.x + v.x, u.y + v.y};
    const float bl = std::hypot(bis.x, bis.y);
    bis = bl > 1e-6f ? zcoord_tag{bis.x / bl, bis.y / bl} : u;
    const zcoord_tag inner = cr > 0.0f ? zcoord_tag{-bis.y, bis.x} : zcoord_tag{bis.y, -bis.x};
    for (const zloop* bay = w.bays; bay != nullptr; bay = bay->next) {
        float best = 2.5f * w.R;
        zcoord_tag best_foot{};
        bool any = false;
        for (const zitem* it = bay->items; it != nullptr; it = it->link) {
            if (it->kind != TLINE)
                continue;
            const zgeomline_tag& s = seg_of(it);
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&s, &x, &foot, &along, &off);
            // A foot beyond the item is replaced by its nearer end, so the distance is to the item
            // and not to its extension.
            if (along < 0.0f || along > s.length)
                foot = dist(x, s.start) < dist(x, s.end) ? s.start : s.end;
            const float d = dist(x, foot);
            if (d <= best) {
                best = d;
                best_foot = foot;
                any = true;
            }
        }
        if (any && vec_dot(zcoord_tag{best_foot.x - x.x, best_foot.y - x.y}, inner) > 0.0f)
            lim = std::min(lim, (1.4f * w.G + best) * c);
    }
    return lim;
}

// Rounds the joint of g and w with the largest fitting arc; the new arc, or
// null when the joint stays.
zitem* joint_fillet(zitemtree* chain_tree, zitem* g, zitem* w)
{
    const zregionwork& rw = regionwork();
    zgeomline_tag& a = seg_of(g);
    zgeomline_tag& b = seg_of(w);
    const zcoord_tag x = a.end;
    zcoord_tag u, v;
    seg_end_dir(&a, &u);
    seg_start_dir(&b, &v);
    const float cr = vec_cross(&u, &v);
    const float top = fillet_limit(chain_tree, x, u, v, cr);
    if (top <= 0.0f)
        return nullptr;
    const float sign = cr > 0.0f ? -1.0f : 1.0f;
    // A halving search for the largest offset at which the offset items still cross. With top 8
    // and R 10, 8 fails, 4 crosses, 6 fails, 5 crosses, and 5.5 is the last try because the step
    // is down to 0.25, below 0.3. If top itself crosses, the first try ends the search.
    float k = top, step = 0.5f * top, best = 0.0f;
    zcoord_tag centre{};
    for (;;) {
        zcoord_tag at;
        const bool crossed = offsets_cross(g, w, sign * k, x, &at);
        if (crossed && k > best) {
            best = k;
            centre = at;
        }
        if (best >= top || step <= 0.03f * rw.R)
            break;
        k += crossed ? step : -step;
        step *= 0.5f;
    }
    if (best <= 0.03f * rw.R)
        return nullptr;
    zcoord_tag fa, fb;
    // The centre is equally far from both items, so its feet are the touching points. A foot
    // beyond an item's extent means that the arc does not fit there.
    if (!foot_inside(a, centre, &fa) || !foot_inside(b, centre, &fb))
        return nullptr;
    float a1 = std::atan2(fa.y - centre.y, fa.x - centre.x);
    float a2 = std::atan2(fb.y - centre.y, fb.x - centre.x);
    float sweep = a2 - a1;
    // Brought into the range above -pi up to pi, so that the arc takes the short way round: angles
    // 3 and -3 differ by -6, which becomes about 0.283.
    while (sweep > geom_pi)
        sweep -= 2.0f * geom_pi;
    while (sweep <= -geom_pi)
        sweep += 2.0f * geom_pi;
    if ((cr > 0.0f) != (sweep > 0.0f))
        return nullptr;
    zgeomline_tag arc{};
    arc.start = fa;
    arc.end = fb;
    arc.centre = centre;
    arc.radius = best;
    arc.sweep = sweep;
    arc.length = std::fabs(sweep) * best;
    if (arc.length < geom_tol || std::fabs(sweep) >= geom_pi)
        return nullptr;
    zgeomline_tag na = a, nb = b;
    seg_move_end(1, &fa, &na);
    seg_move_end(2, &fb, &nb);
    // This comes before the length test, because the chord that replaces a nearly full circle can
    // be far shorter than the arc.
    straighten_wide(&na);
    straighten_wide(&nb);
    if (na.length <= geom_tol || nb.length <= geom_tol)
        return nullptr;
    a = na;
    b = nb;
    zitem* it = item_new_line_typed(&fa, &fb, region_type_free, 4);
    seg_of(it) = arc;
    return it;
}

// One fillet pass over the stretch (threshold of the turn's cross product).
void fillet_pass(zitemtree* chain_tree, float threshold, bool closed, std::vector<zitem*>& v)
{
    for (size_t i = 0; i < v.size() && v.size() >= 2;) {
        // An open stretch has no joint after its last item; a closed one joins the last item to
        // the first through the remainder below.
        if (i + 1 >= v.size() && !closed)
            break;
        zitem* g = v[i];
        zitem* w = v[(i + 1) % v.size()];
        zcoord_tag u, d;
        seg_end_dir(&seg_of(g), &u);
        seg_start_dir(&seg_of(w), &d);
        // The cross product of the unit directions is the sine of the turn, so 0.05 stands for
        // about 2.9 degrees. Flatter joints are left alone.
        if (std::fabs(vec_cross(&u, &d)) <= threshold) {
            ++i;
            continue;
        }
        zitem* added = arcs_tangent_join(g, w);
        if (added == nullptr)
            added = joint_fillet(chain_tree, g, w);
        if (added != nullptr) {
            v.insert(v.begin() + static_cast<long>(i + 1), added);
            // Steps over the new item to w, so that the joints just made are not rounded again in
            // this pass.
            i += 2;
        } else {
            ++i;
        }
    }
}

void merge_until_settled(zitemtree* tree, float a, float b, bool whole, zitem** list)
{
    // One map serves all rounds, so an arc fitted late is still tested against the points gathered
    // earlier.
    mergepoints map;
    for (int round = 0; round < merge_rounds_max; ++round) {
        size_t n = 0;
        for (const zitem* it = *list; it != nullptr; it = it->link)
            ++n;
        if (n < (whole ? 3u : 2u) || !merge_corners_pass(tree, a, b, whole, list, &map))
            return;
    }
}

// Rotates the closed list to begin near a third of its length.
void rotate_to_third(std::vector<zitem*>& v)
{
    float total = 0.0f;
    for (const zitem* it : v)
        total += seg_of(it).length;
    float run = 0.0f;
    size_t at = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // The first item that starts at least a third of the way round becomes the head. Lengths
        // 4, 2, 3 and 3 add up to 12, and the second item starts at 4, so it is chosen.
        if (run >= total / 3.0f) {
            at = i;
            break;
        }
        run += seg_of(v[i]).length;
    }
    std::rotate(v.begin(), v.begin() + static_cast<long>(at), v.end());
}

// Works one free stretch (an open list, or the whole closed loop).
void stretch_fillet(zitemtree* chain_tree, zitemtree* union_tree, bool whole, zitem** list)
{
    const zregionwork& w = regionwork();
    zcoord_tag first_start, last_end;
    // Noted before anything moves, because an open stretch must still end at the points where its
    // neighbours in the outline meet it.
    chain_end_points(*list, &first_start, &last_end);
    itemlist_split_arcs_by_sweep(2.0f, *list);
    merge_until_settled(union_tree, w.R, 0.1f * w.R, whole, list);
    std::vector<zitem*> v = itemlist_to_vector(*list);
    // The first pass rounds slighter turns than the later two. Between passes the corners are
    // merged again, since new arcs can leave neighbours that fit one item, and a closed list has
    // its head moved on.
    for (int pass = 0; pass < 3 && !v.empty(); ++pass) {
        fillet_pass(chain_tree, pass == 0 ? 0.01f : 0.05f, whole, v);
        *list = itemlist_from_vector(v);
        if (pass < 2) {
            chain_merge_corners(union_tree, 0.18f * w.R, 0.07f * w.R, whole, list);
            v = itemlist_to_vector(*list);
            if (whole && v.size() >= 2) {
                rotate_to_third(v);
                *list = itemlist_from_vector(v);
            }
        }
    }
    for (zitem* it = *list; it != nullptr; it = it->link)
        make_free(it);
    // With a 0 the corner merges get no gap allowance, so these two rounds mostly fit arcs over
    // neighbours, within 0.1 R where the clearance is R.
    mergepoints map;
    for (int k = 0; k < 2 && *list != nullptr; ++k)
        merge_corners_pass(union_tree, 0.0f, 0.1f * w.R, whole, list, &map);
    if (!whole && *list != nullptr) {
        zitem* last = *list;
        while (last->link != nullptr)
            last = last->link;
        // Merges and fillets may have moved the outer ends. They are put back before the end fit,
        // which starts from these points.
        seg_move_end(2, &first_start, &seg_of(*list));
        seg_move_end(1, &last_end, &seg_of(last));
        chain_fit_ends(chain_tree, list);
    }
}

}  // namespace

// Looks first for a crossing of the two items or their extensions and falls back on the middle of
// the gap between them. The point is written only when the answer is true; moving the ends is left
// to the caller.
bool items_merge_test(const zitem* p, const zitem* q, float x, zcoord_tag* at)
{
    const zgeomline_tag& a = seg_of(p);
    const zgeomline_tag& b = seg_of(q);
    const float gap = dist(a.end, b.start);
    const float shorter = std::min(a.length, b.length);
    // Two reaches are tried, the shorter first: lengths 10 and 4 with a gap of 0.1 give 0.9 and
    // then 1.5.
    for (const float f : {0.2f, 0.35f}) {
        int16_t n = 0;
        zcoord_tag pts[2];
        seg_intersect_tol(&a, &b, f * shorter + gap, &n, &pts[0], &pts[1]);
        if (n == 2 && dist(pts[1], a.end) < dist(pts[0], a.end))
            std::swap(pts[0], pts[1]);
        for (int k = 0; k < n && k < 2; ++k) {
            const zcoord_tag& c = pts[k];
            zcoord_tag foot;
            float along = 0.0f, oa = 0.0f, ob = 0.0f;
            seg_project_point(&a, &c, &foot, &along, &oa);
            seg_project_point(&b, &c, &foot, &along, &ob);
            // The intersection runs with a wide tolerance, so its point is accepted only if it
            // lies within geom_tol of both curves or their extensions.
            if (std::fabs(oa) > geom_tol || std::fabs(ob) > geom_tol)
                continue;
            zcoord_tag du, dv;
            seg_dir_at(&a, &c, &du);
            seg_dir_at(&b, &c, &dv);
            const float t = vec_dot(du, dv);
            if (t <= -0.5f)
                continue;
            // Two arcs of one sense must also have chords that roughly agree. With equal tangents
            // t is 1 and the chords' cosine must reach 0.7, so they may differ by about 45
            // degrees.
            if (is_arc(a) && is_arc(b) && (a.sweep > 0.0f) == (b.sweep > 0.0f)) {
                float la = 0.0f, lb = 0.0f;
                const zcoord_tag ca = point_unit_dir_xy(a.start.x, a.start.y, a.end.x, a.end.y, &la);
                const zcoord_tag cb = point_unit_dir_xy(b.start.x, b.start.y, b.end.x, b.end.y, &lb);
                if (vec_dot(ca, cb) < 0.85f * t - 0.15f)
                    continue;
            }
            *at = c;
            return true;
        }
    }
    if (gap >= a.length || gap >= b.length)
        return false;
    const zcoord_tag mid = point_mid(a.end, b.start);
    if (gap < 0.1f * x) {
        *at = mid;
        return true;
    }
    zcoord_tag du, dv;
    seg_end_dir(&a, &du);
    seg_start_dir(&b, &dv);
    // With x 1, a gap under 0.1 has already passed whatever the directions. One up to 1.4 passes
    // when the directions differ by less than about 37 degrees; a sharper corner needs a gap below
    // 1 and below 0.3 of both lengths.
    if (gap <= 1.4f * x &&
        (vec_dot(du, dv) > 0.8f || (gap < x && gap < 0.3f * a.length && gap < 0.3f * b.length))) {
        *at = mid;
        return true;
    }
    return false;
}

bool chain_merge_corners(zitemtree* tree, float a, float b, bool closed, zitem** chain)
{
    mergepoints map;
    return merge_corners_pass(tree, a, b, closed, chain, &map);
}

namespace {

// Each joint gets up to three tries: moving both ends to one corner, dropping the item between two
// that meet, and one arc for two items. The last two free an item and stay at the same joint,
// which must end because the list gets shorter.
bool merge_corners_pass(zitemtree* tree, float a, float b, bool closed, zitem** chain, mergepoints* map)
{
    const zregionwork& w = regionwork();
    std::vector<zitem*> v = itemlist_to_vector(*chain);
    for (zitem* it : v)
        it->type = region_type_free;
    bool changed = false;
    for (size_t i = 0; i < v.size() && v.size() >= 2;) {
        const size_t n = v.size();
        if (i + 1 >= n && !closed)
            break;
        const size_t qi = (i + 1) % n;
        zitem* p = v[i];
        zitem* q = v[qi];
        zgeomline_tag& ps = seg_of(p);
        zgeomline_tag& qs = seg_of(q);
        // Capped again, because an item found near the limit adds 0.1 G to the distance.
        const float h = std::min(joint_clearance(tree, point_mid(ps.end, qs.start)), 2.0f * w.R);
        const float x = merge_deviation(h, a);
        zcoord_tag at;
        // A joint that already meets at the point is no change; counting it as one would keep the
        // rounds from settling.
        if (items_merge_test(p, q, x, &at) && (!point_same(&at, &ps.end) || !point_same(&at, &qs.start))) {
            zgeomline_tag np = ps, nq = qs;
            seg_move_end(1, &at, &np);
            seg_move_end(2, &at, &nq);
            if (np.length > geom_tol && nq.length > geom_tol) {
                ps = np;
                qs = nq;
                changed = true;
                ++i;
                continue;
            }
        }
        // The item between p and its next but one, when those two meet near it.
        const size_t ri = (qi + 1) % n;
        // In an open list the next but one must not wrap round to the front. The corner must also
        // lie within x of q, since it takes the place of the whole item.
        if (n >= 3 && (closed || ri > qi) && v[ri] != p && items_merge_test(p, v[ri], x, &at) &&
            seg_point_dist(qs, at) <= x) {
            zgeomline_tag np = ps, nr = seg_of(v[ri]);
            seg_move_end(1, &at, &np);
            seg_move_end(2, &at, &nr);
            if (np.length > geom_tol && nr.length > geom_tol) {
                ps = np;
                seg_of(v[ri]) = nr;
                points_merge(map, p, q);
                q->link = nullptr;
                item_free(&q);
                v.erase(v.begin() + static_cast<long>(qi));
                // The removed item stands before p only when a closed list wraps round: with five
                // items, i 4 and qi 0, the removal moves p to index 3.
                if (qi < i)
                    --i;
                changed = true;
                continue;
            }
        }
        // Two neighbours that together lie close to one arc become that arc.
        if (b > 0.0f && ps.length > geom_tol && qs.length > geom_tol) {
            // The arc's middle point lies halfway along both items together: lengths 2 and 6 give
            // 4, which is 2 along q.
            const float half = 0.5f * (ps.length + qs.length);
            zcoord_tag mid;
            if (half <= ps.length)
                seg_point_at(&ps, half, &mid);
            else
                seg_point_at(&qs, half - ps.length, &mid);
            zgeomline_tag arc{};
            seg_arc_3points(&ps.start, &mid, &qs.end, &arc);
            // The limit grows with the clearance and reaches 2 b at the cap of 2 R.
            const float lim = h * b / w.R;
            // The arc meets the items at three points but could bulge away between them, so the
            // gathered points of both are tested as well. A real arc must stay below half a turn;
            // a straight result passes.
            if (arc.length > geom_tol && (!is_arc(arc) || std::fabs(arc.sweep) < geom_pi) &&
                points_within(arc, points_of(*map, p), lim) && points_within(arc, points_of(*map, q), lim)) {
                ps = arc;
                points_merge(map, p, q);
                q->link = nullptr;
                item_free(&q);
                v.erase(v.begin() + static_cast<long>(qi));
                if (qi < i)
                    --i;
                changed = true;
                continue;
            }
        }
        ++i;
    }
    *chain = itemlist_from_vector(v);
    return changed;
}

}  // namespace

// Replaces as many leading items as it can by one segment from the chain's first point. Each k
// proposes a segment that runs into item k; the first proposal that fails ends the search and the
// last good one is used. False means that the chain is unchanged.
bool chain_fit_arc_start(zitemtree* chain_tree, zitem** chain)
{
    const zregionwork& w = regionwork();
    std::vector<zitem*> v = itemlist_to_vector(*chain);
    if (v.size() < 3)
        return false;
    const zcoord_tag s = seg_of(v[0]).start;
    // Both limits shrink with the distance between the chain's ends: ends 50 apart allow a
    // deviation of at most 2, whatever M is.
    const float c = dist(s, seg_of(v.back()).end);
    const float lim_a = std::min(0.25f * w.M, 0.04f * c);
    const float lim_b = std::min(w.M, 0.04f * c);
    size_t chosen = 0;
    zgeomline_tag cand_seg{};
    bool tangent = false;
    zcoord_tag touch{};
    for (size_t k = 1; k < v.size(); ++k) {
        const zgeomline_tag& g = seg_of(v[k]);
        const zcoord_tag p = g.start;
        if (dist(s, p) >= 2.5f * w.R)
            break;
        std::vector<const zgeomline_tag*> replaced;
        for (size_t j = 0; j < k; ++j)
            replaced.push_back(&seg_of(v[j]));
        zcoord_tag gd;
        seg_start_dir(&g, &gd);
        const float ca = std::atan2(p.y - s.y, p.x - s.x);
        // The angle from the chord to the start direction of item k. An arc leaves its chord by
        // half its sweep, so a sweep of 2 e lets the new arc run into item k without a corner; e
        // 0.1 gives 0.2.
        float e = std::atan2(gd.y, gd.x) - ca;
        while (e > geom_pi)
            e -= 2.0f * geom_pi;
        while (e <= -geom_pi)
            e += 2.0f * geom_pi;
        bool ok = false;
        zgeomline_tag cand{};
        bool tang = false;
        zcoord_tag t{};
        if (std::fabs(e) < 0.8f) {
            if (std::fabs(e) <= 0.01f)
                seg_set_line(&cand, &s, &p);
            else
                arc_from_chord(&cand, &s, &p, 2.0f * e);
            ok = 0.8f * cand.length > lim_a && !seg_crosses_tree(cand, chain_tree) &&
                 items_within(cand, replaced, lim_a);
        } else if (is_arc(g) && dist(s, g.centre) > g.radius + geom_tol) {
            const float d = dist(s, g.centre);
            const float base = std::atan2(s.y - g.centre.y, s.x - g.centre.x);
            // The touching points lie at this angle on either side of the direction to s. Radius 3
            // and distance 5 give acos(0.6), about 0.927, and a tangent of length 4.
            const float al = std::acos(std::clamp(g.radius / d, -1.0f, 1.0f));
            for (const float sgn : {1.0f, -1.0f}) {
                const float ang = base + sgn * al;
                const zcoord_tag tp{g.centre.x + g.radius * std::cos(ang), g.centre.y + g.radius * std::sin(ang)};
                zcoord_tag foot;
                float along = 0.0f, off = 0.0f;
                seg_project_point(&g, &tp, &foot, &along, &off);
                if (along <= geom_tol || along >= g.length - geom_tol)
                    continue;
                zcoord_tag td;
                seg_dir_at(&g, &tp, &td);
                // The line must arrive in the arc's running direction, which rules out the
                // touching point where the outline would turn back.
                if (vec_dot(td, zcoord_tag{tp.x - s.x, tp.y - s.y}) <= 0.0f)
                    continue;
                seg_set_line(&cand, &s, &tp);
                // The bit of item k before the touching point is cut away too, so it must also lie
                // near the line. Its pointer is taken out again below because the copy lives only
                // for this turn of the loop.
                zgeomline_tag part = g;
                seg_move_end(1, &tp, &part);
                replaced.push_back(&part);
                ok = cand.length > geom_tol && items_within(cand, replaced, lim_b);
                replaced.pop_back();
                if (ok) {
                    tang = true;
                    t = tp;
                    break;
                }
            }
        }
        if (!ok)
            break;
        chosen = k;
        cand_seg = cand;
        tangent = tang;
        touch = t;
    }
    if (chosen == 0)
        return false;
    // Item 0 takes the new geometry and the chosen item stays, so those in between are freed: with
    // chosen 3, items 1 and 2.
    for (size_t j = 1; j < chosen; ++j) {
        v[j]->link = nullptr;
        item_free(&v[j]);
    }
    seg_of(v[0]) = cand_seg;
    if (tangent)
        seg_move_end(2, &touch, &seg_of(v[chosen]));
    v.erase(v.begin() + 1, v.begin() + static_cast<long>(chosen));
    *chain = itemlist_from_vector(v);
    return true;
}

void chain_fit_ends(zitemtree* chain_tree, zitem** chain)
{
    const zregionwork& w = regionwork();
    // Halving the longer free items gives the fit more points at which it can end. After a split
    // the loop steps onto the second half, so that it is not halved again.
    for (zitem* it = *chain; it != nullptr; it = it->link) {
        if (it->type != region_type_free || seg_of(it).length <= 0.3f * w.R)
            continue;
        const zcoord_tag m = seg_mid(seg_of(it));
        zitem* after = it->link;
        item_split_at(it, &m);
        if (it->link != after)
            it = it->link;
    }
    chain_fit_arc_start(chain_tree, chain);
    // The end of the chain is fitted as the start of the reversed chain, and the second reversal
    // restores the direction.
    chain_reverse(chain);
    chain_fit_arc_start(chain_tree, chain);
    chain_reverse(chain);
}

void region_outline_fillet(zitemtree* chain_tree, zitemtree* union_tree, zitem** items)
{
    if (items == nullptr || *items == nullptr)
        return;
    if (union_tree == nullptr)
        union_tree = chain_tree;
    itemlist_drop_tiny(items);
    if (*items == nullptr)
        return;
    chain_join_tangent(*items, 0.05f, false);
    zitem head{};
    head.link = *items;
    bool found = false;
    chain_rotate_to_type(region_type_free, &head, 0, &found);
    *items = head.link;
    if (!found)
        return;
    std::vector<zitem*> v = itemlist_to_vector(*items);
    // When every item is free there are no fixed neighbours, and the outline is worked as one
    // closed loop whose ends need no restoring.
    const bool whole = std::all_of(v.begin(), v.end(), [](const zitem* it) { return it->type == region_type_free; });
    if (whole) {
        stretch_fillet(chain_tree, union_tree, true, items);
        if (*items != nullptr)
            chain_join_tangent(*items, 0.05f, false);
        return;
    }
    std::vector<zitem*> out;
    for (size_t i = 0; i < v.size();) {
        if (v[i]->type != region_type_free) {
            out.push_back(v[i++]);
            continue;
        }
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1]->type == region_type_free)
            ++j;
        // Cut off from the item behind it, so that the stretch can gain and lose items as a list
        // of its own. The entries of v for this run may be freed by that work and are not read
        // again.
        v[j]->link = nullptr;
        zitem* stretch = v[i];
        stretch_fillet(chain_tree, union_tree, false, &stretch);
        for (zitem* it = stretch; it != nullptr; it = it->link)
            out.push_back(it);
        i = j + 1;
    }
    *items = itemlist_from_vector(out);
    if (*items != nullptr)
        chain_join_tangent(*items, 0.05f, false);
}
