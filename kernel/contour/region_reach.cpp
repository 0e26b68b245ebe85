// Region mode of the joined offset: the reach finder and the variable offset.
// A probe of length R leaves each sample point to the left of the item; the
// slots and bands of the rules and the obstacles shorten it. Neighbouring
// samples are joined by straight or concentric pieces typed by what limited
// them (103 free, 102 following a rule).

#include "kernel/contour/region_reach.h"

#include <algorithm>
#include <cmath>

#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Sentinel above the distances handled here: a best or reach still at this value means that no
// crossing or record has been found yet.
constexpr float no_reach = 1e10f;
// Caps the recursion of refine_between, where each level halves the gap, so bisection ends even if
// the limit between samples becomes tiny.
constexpr int refine_levels = 30;
// Marks the temporary item that region_corner_arc makes at a corner. It is not in the run, so
// regionrec_probe_cross has to look up the run item starting at the same point.
constexpr int16_t aux_probe_type = 13;

const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }
zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }

// A negative radius marks a straight segment, so the radius has to be tested before centre or
// sweep is used.
bool seg_is_arc(const zgeomline_tag& s) { return s.radius >= 0.0f; }

float dist(const zcoord_tag& a, const zcoord_tag& b) { return point_dist(a.x, a.y, b.x, b.y); }

zcoord_tag along_dir(const zcoord_tag& p, const zcoord_tag& u, float d) { return {p.x + d * u.x, p.y + d * u.y}; }

zitem* probe_item(const zcoord_tag& p, const zcoord_tag& q)
{
    return item_new_line_typed(&p, &q, 0, 0);
}

// The point of the rule nearest to p (its end when the foot falls outside).
zcoord_tag rule_nearest(const zgeomline_tag& r, const zcoord_tag& p, float* along)
{
    zcoord_tag foot;
    float off = 0.0f;
    seg_project_point(&r, &p, &foot, along, &off);
    // The clamped position matters as much as the point: region_reach_at compares along with half
    // the rule's length to choose the nearer rule end.
    if (*along <= 0.0f) {
        *along = 0.0f;
        return r.start;
    }
    if (*along >= r.length) {
        *along = r.length;
        return r.end;
    }
    return foot;
}

bool slot_index_is_side(const zregionrec* rec, int index)
{
    // Six-item slots: sides 0 and 3; four-item band slots (type 16): 0 and 2.
    int n = 0;
    for (const zitem* it = rec->slot; it != nullptr; it = it->link)
        ++n;
    return n == 4 ? (index == 0 || index == 2) : (index == 0 || index == 3);
}

// Treats the run as closed: nothing links to the first item, so its predecessor is the last one.
// An item that is not in the run also gets the last item.
const zitem* item_before(const zitem* run, const zitem* item)
{
    const zitem* prev = nullptr;
    const zitem* last = nullptr;
    for (const zitem* it = run; it != nullptr; it = it->link) {
        if (it->link == item)
            prev = it;
        last = it;
    }
    return prev != nullptr ? prev : last;
}

}  // namespace

// Angle at v turning counter-clockwise from a to b, from 0 up to a full turn. With v at the
// origin, a at (1,0) and b at (0,-1), the cross product is -1 and the dot product 0, so -90
// degrees becomes 270.
float angle_between_at(const zcoord_tag& a, const zcoord_tag& v, const zcoord_tag& b)
{
    const zcoord_tag u{a.x - v.x, a.y - v.y}, w{b.x - v.x, b.y - v.y};
    const double cross = static_cast<double>(u.x) * w.y - static_cast<double>(u.y) * w.x;
    const double dot = static_cast<double>(u.x) * w.x + static_cast<double>(u.y) * w.y;
    // Nearly collinear arms are settled by the dot product, so rounding noise in the cross product
    // cannot turn an angle of about 0 into almost a full turn. The threshold is absolute, so very
    // short arms also end here.
    if (std::fabs(cross) < 9.999999747e-6)
        return dot > 0.0 ? 0.0f : geom_pi;
    float len = 0.0f, ang = 0.0f;
    vec_polar(dot, cross, &len, &ang);
    if (ang < 0.0f)
        ang += geom_2pi;
    return ang;
}

// Finds the path points 2.5*M before and after the foot of p, stepping into the neighbouring item
// when this one is too short. Returns true when the path nearly reverses at a joint it stepped
// over, where the two points span no usable sector.
bool probe_window_points(const zitem* run, const zitem* item, const zcoord_tag& p, zcoord_tag* before,
                         zcoord_tag* after)
{
    const float d = 2.5f * regionwork().M;
    const zgeomline_tag& s = seg_of(item);
    zcoord_tag foot;
    float b = 0.0f, off = 0.0f;
    seg_project_point(&s, &p, &foot, &b, &off);
    b = std::clamp(b, 0.0f, s.length);
    bool back = false;
    // Without a run there is no neighbour to step into, so the point stops at the item's own
    // start.
    if (b - d >= 0.0f || run == nullptr) {
        seg_point_at(&s, std::max(0.0f, b - d), before);
    } else {
        const zitem* pv = item_before(run, item);
        const zgeomline_tag& ps = seg_of(pv);
        zcoord_tag a1, a2;
        seg_end_dir(&ps, &a1);
        seg_start_dir(&s, &a2);
        back = vec_dot(a1, a2) < -0.9f;
        // The rest of the distance is measured back from the neighbour's end: with d = 5 and b =
        // 2, the point lies 3 before that end. It goes back one item at most and stops at that
        // item's start.
        seg_point_at(&ps, std::max(0.0f, ps.length - (d - b)), before);
    }
    if (b + d <= s.length || run == nullptr) {
        seg_point_at(&s, std::min(s.length, b + d), after);
    } else {
        const zitem* nx = item->link != nullptr ? item->link : run;
        const zgeomline_tag& ns = seg_of(nx);
        zcoord_tag a1, a2;
        seg_end_dir(&s, &a1);
        seg_start_dir(&ns, &a2);
        back = back || vec_dot(a1, a2) < -0.9f;
        seg_point_at(&ns, std::min(ns.length, d - (s.length - b)), after);
    }
    return back;
}

// Gives the length of the probe still connected to its start after clipping by the band. A
// remaining piece that begins further out does not count, so the result is then 0 and the point is
// the probe's start.
float region_probe_clip(const zitem* probe, const zitem* band, zcoord_tag* point)
{
    zitem* copy = item_copy(probe);
    copy->link = nullptr;
    items_clip_by_region(const_cast<zitem*>(band), nullptr, 0, 0, 0, &copy);
    const zgeomline_tag& ps = seg_of(probe);
    float len = 0.0f;
    *point = ps.start;
    if (copy != nullptr && point_same(&seg_of(copy).start, &ps.start)) {
        len = seg_of(copy).length;
        *point = seg_of(copy).end;
    }
    itemlist_free(&copy);
    return len;
}

// Tells how the slot of one record stops the probe. 0 means it does not, and the distance is the
// full probe length; 1 is a crossing of an edge that is not a side; 2 is a side crossing or a
// probe blocked at its start; 3 means further crossings beyond the nearest, or a probe blocked at
// its start while heading for the rule.
int regionrec_probe_cross(const zitem* run, const zitem* item, const zitem* probe, const zregionrec* rec,
                          zcoord_tag* point, float* distance)
{
    const zregionwork& w = regionwork();
    const zgeomline_tag& ps = seg_of(probe);
    const zcoord_tag& p = ps.start;
    float angle = 0.0f;
    uint8_t bridged = 0;
    const int16_t loc = itemtree_locate_point(&p, rec->slot_tree, &angle, &bridged);
    // Location codes 2 and 3 are decided by the nearest crossing. For the others the distance
    // starts at 0, and the probe has to pass the tests further down to be let go.
    if (loc == 2 || loc == 3) {
        int code = 0;
        float best = no_reach;
        bool farther = false;
        int index = 0;
        for (const zitem* it = rec->slot; it != nullptr; it = it->link, ++index) {
            int16_t n = 0;
            zcoord_tag x[2];
            seg_intersect(&ps, &seg_of(it), &n, &x[0], &x[1]);
            for (int i = 0; i < n && i < 2; ++i) {
                // A crossing at a joint of two slot items counts once.
                const float t = dist(p, x[i]);
                if (t < best) {
                    // Slot items come in no order of distance, so a nearer crossing found later
                    // turns the old best into a farther one. Crossings at 4 and then 2 give best 2
                    // and code 3; two crossings within the tolerance leave the code to the edge.
                    if (best < no_reach && best > t + geom_tol)
                        farther = true;
                    best = t;
                    *point = x[i];
                    code = slot_index_is_side(rec, index) ? 2 : 1;
                } else if (t > best + geom_tol) {
                    farther = true;
                }
            }
        }
        if (best >= no_reach) {
            *distance = ps.length;
            *point = ps.end;
            return 0;
        }
        *distance = best;
        return farther ? 3 : code;
    }
    *distance = 0.0f;
    *point = p;
    const zitem* on = item;
    // The corner item has no neighbours of its own, so the run item starting at the same point
    // stands in for it when the path around p is examined. Without such an item the probe counts
    // as blocked.
    if (item != nullptr && item->type == aux_probe_type) {
        on = nullptr;
        for (const zitem* it = run; it != nullptr; it = it->link)
            if (point_same(&seg_of(it).start, &seg_of(item).start)) {
                on = it;
                break;
            }
        if (on == nullptr)
            return 2;
    }
    zitem* inside = item_copy(probe);
    inside->link = nullptr;
    items_clip_by_region(rec->slot, nullptr, 0, 0, 0, &inside);
    const bool any = inside != nullptr;
    itemlist_free(&inside);
    // Clipping by the slot leaves nothing of the probe, so it cannot get out and is blocked.
    if (!any)
        return 2;
    const zgeomline_tag& rs = seg_of(rec->rule);
    float along = 0.0f;
    zcoord_tag f = rule_nearest(rs, p, &along);
    // Close to a rule end the direction to the nearest point is too short to be meaningful, so the
    // middle of the rule is aimed at instead.
    const bool near_end = dist(f, rs.start) < 1.0f || dist(f, rs.end) < 1.0f;
    if (near_end)
        seg_point_at(&rs, 0.5f * rs.length, &f);
    zcoord_tag u;
    float pf = 0.0f;
    point_unit_dir(&p, &f, &u, &pf);
    const zcoord_tag pv{ps.end.x - p.x, ps.end.y - p.y};
    const float toward = vec_dot(u, pv);
    // The dot product is the probe length times the cosine of its angle to the rule direction.
    // Away from the rule ends the bound of -0.2 still counts angles up to about 101 degrees as
    // heading for the rule.
    if (near_end ? toward >= 0.0f : toward >= -0.2f * ps.length)
        return 3;
    zcoord_tag before, after;
    if (probe_window_points(run, on, p, &before, &after))
        return 2;
    if (near_end) {
        zcoord_tag q1, q2;
        seg_point_at(&ps, 1.0f, &q1);
        seg_point_at(&ps, ps.length - 1.0f, &q2);
        const float a = angle_between_at(before, p, after);
        // Near a rule end the probe is let go only if points near both its ends lie in the sector
        // swept counter-clockwise from the path before p to the path after it.
        if (!(a > angle_between_at(before, p, q1) && a > angle_between_at(before, p, q2)))
            return 2;
    }
    *distance = ps.length;
    *point = ps.end;
    (void)w;
    return 0;
}

// Finds how far a probe from p along the unit vector u may go. Each nearby record proposes a
// distance from its slot crossing and its band, the smallest wins, and obstacles may then shorten
// it further. The result stays between min_reach and R.
void region_reach_at(const zitem* run, const zitem* item, const zcoord_tag& p, const zcoord_tag& u, zreach* out)
{
    const zregionwork& w = regionwork();
    out->reach = no_reach;
    out->limited = false;
    out->status = 0;
    out->probe_end_dist = no_reach;
    const zcoord_tag q = along_dir(p, u, w.R);
    zitem* probe = probe_item(p, q);
    // The probe has length R, so a square reaching R to each side of p holds it in whatever
    // direction u points.
    const zsize_tag box{p.x - w.R, p.x + w.R, p.y - w.R, p.y + w.R};
    std::vector<const zregionrec*> near;
    regionrecs_meeting(box, &near);
    for (const zregionrec* rec : near) {
        zcoord_tag x;
        float n = 0.0f;
        int s = regionrec_probe_cross(run, item, probe, rec, &x, &n);
        if (s == 0)
            continue;
        float b = no_reach;
        float along = 0.0f;
        const zgeomline_tag& rs = seg_of(rec->rule);
        const zcoord_tag f = rule_nearest(rs, p, &along);
        float angle = 0.0f;
        uint8_t bridged = 0;
        // A start point located in the band itself has no room at all, which the lower bound below
        // turns into min_reach.
        if (itemtree_locate_point(&p, rec->band_tree, &angle, &bridged) == 1) {
            b = 0.0f;
        } else {
            zcoord_tag clip_end;
            const float bb = region_probe_clip(probe, rec->band, &clip_end);
            const zcoord_tag& near_end = along < 0.5f * rs.length ? rs.start : rs.end;
            const float d = dist(near_end, x);
            // The room between the slot crossing and the band. The formulas below add a share of
            // it to n, so the reach passes smoothly from the slot to the band.
            float o = bb - n;
            // The band ends the probe no later than the slot does, and within half of R, so the
            // band distance is used unscaled and the status records this case.
            if (o <= 0.0f && s < 2 && 0.5f * w.R > bb) {
                out->status = 2;
                b = bb;
            } else {
                // A band that cuts the probe is handled like a side crossing. The branch for s ==
                // 1 below is therefore reached only when the band leaves practically the whole
                // probe.
                if (bb < w.R - geom_tol)
                    s = 2;
                // A crossing within M of the nearer rule end gets no extra room: the reach stops
                // at the slot.
                if (d <= w.M) {
                    b = n;
                } else if (s == 1) {
                    // The share grows with the distance from the rule end. If K3 is 1, it is 0 at
                    // d = M and K2 at d = W.
                    b = (w.K3 * d - w.M) / (w.W - w.M) * w.K2 * o + n;
                } else {
                    if (s > 1 && n <= 0.0f && bb >= d) {
                        // A probe blocked at its start has its room faded in near the rule end:
                        // for s == 2 the factor is 0.5 at d = 2.5*M and full from 4*M on, while
                        // for s == 3 it is full from M + W on.
                        const float qf = s == 2 ? (d - w.M) / (3.0f * w.M) : (d - w.M) / w.W;
                        if (qf > 0.0f && qf < 1.0f)
                            o *= qf;
                    }
                    b = w.K1 * o + n;
                }
            }
        }
        if (b < out->reach) {
            out->reach = b;
            // The lower bound is applied before the offset point is computed, so point and reach
            // agree. Status 1 later makes region_item_offset treat the sample as following a rule.
            if (out->reach < w.min_reach) {
                out->reach = w.min_reach;
                out->status = 1;
            }
            out->offset_point = along_dir(p, u, out->reach);
            out->probe_end_dist = dist(f, out->offset_point);
            out->limited = true;
        }
    }
    if (!out->limited) {
        out->reach = w.R;
        out->offset_point = q;
    }
    // Obstacles are tested against the probe as the rules left it, and skipped when the reach is
    // already at its minimum since they could not shorten it.
    if (w.obstacles != nullptr && out->reach > w.min_reach) {
        const float v = std::max(out->reach - w.Q2, w.Q2);
        zgeomline_tag shortened{};
        seg_set_line(&shortened, &p, &out->offset_point);
        bool cut = false;
        for (const zitem* ob = w.obstacles; ob != nullptr; ob = ob->link) {
            if (ob->kind != TLINE)
                continue;
            const zgeomline_tag& os = seg_of(ob);
            const zcoord_tag c = seg_is_arc(os) ? os.centre : point_mid(os.start, os.end);
            // Coarse filter by the obstacle's centre, or the middle of a straight one: it must lie
            // within v of the probe's end on both axes. A reach of 10 with Q2 = 3 gives v = 7.
            if (std::fabs(c.x - out->offset_point.x) > v || std::fabs(c.y - out->offset_point.y) > v)
                continue;
            int16_t n = 0;
            zcoord_tag x[2];
            seg_intersect(&shortened, &os, &n, &x[0], &x[1]);
            for (int i = 0; i < n && i < 2; ++i) {
                const float t = dist(p, x[i]);
                if (t < out->reach) {
                    out->reach = t;
                    cut = true;
                }
            }
        }
        if (cut) {
            out->reach = std::max(out->reach, w.min_reach);
            out->offset_point = along_dir(p, u, out->reach);
            out->limited = true;
            // No rule belongs to this end point, so a fixed distance is stored. The status is left
            // as the rules set it, so an obstacle alone gives a limited sample with status 0.
            out->probe_end_dist = 2.0f * w.M;
        }
    }
    item_free(&probe);
}

// Takes one sample at a clamped position, probing against the item's normal. The sample keeps
// pointers to run and item, which must outlive it, and next is left for the caller to set.
void regionsample_make(const zitem* run, const zitem* item, float along, zregionsample* sample)
{
    const zgeomline_tag& s = seg_of(item);
    along = std::clamp(along, 0.0f, s.length);
    seg_point_at(&s, along, &sample->point);
    zcoord_tag n;
    seg_normal_at(&s, &sample->point, &n);
    const zcoord_tag u{-n.x, -n.y};
    zreach r{};
    region_reach_at(run, item, sample->point, u, &r);
    sample->along = along;
    sample->limited = r.limited ? 1 : 0;
    sample->reach = r.reach;
    sample->probe_end_dist = r.probe_end_dist;
    sample->offset_point = r.offset_point;
    sample->items = run;
    sample->item = item;
    sample->status = r.status;
}

namespace {

// Bisects the interval between a and its successor until the gap is within the limit. New samples
// go into the list between the two, so the order along the item is kept.
void refine_between(zregionsample* a, int depth)
{
    const zregionwork& w = regionwork();
    zregionsample* b = a->next;
    if (b == nullptr || depth >= refine_levels)
        return;
    float limit = w.step;
    if (a->limited || b->limited) {
        const float small = 0.3f * std::min(a->reach, b->reach);
        // Near a limit the spacing follows the smaller reach but is not driven below 0.35*M by it.
        // With M = 10 and step = 20, reaches of 40 and 30 give 9, while reaches of 40 and 5 give
        // 3.5 instead of 1.5.
        limit = 0.35f * w.M > small ? 0.35f * w.M : std::min(w.step, small);
    }
    const float gap = b->along - a->along;
    const zgeomline_tag& s = seg_of(a->item);
    // An arc is also split when the gap exceeds half its radius, about half a radian, because
    // straight pieces between distant samples would leave the curve. Gaps up to 0.5 are exempt, so
    // tiny arcs are not split endlessly.
    const bool arc_far = seg_is_arc(s) && gap > std::max(0.5f, 0.5f * s.radius);
    if (!(gap > limit) && !arc_far)
        return;
    zregionsample* m = regionsample_new();
    regionsample_make(a->items, a->item, 0.5f * (a->along + b->along), m);
    m->next = b;
    a->next = m;
    // Refining the left half inserts samples only between a and m, so m still links to b when the
    // right half is refined.
    refine_between(a, depth + 1);
    refine_between(m, depth + 1);
}

}  // namespace

// Expects the two end samples of an item: only the interval from first to its successor is
// refined.
void regionsample_refine(zregionsample* first)
{
    refine_between(first, 0);
}

// Samples the item, refines the samples and joins neighbouring offset points into typed pieces.
// The item itself may be changed into its chord, which brk reports; brk is not cleared here, so
// the caller must initialise it. An item shorter than the tolerance gives no pieces and its own
// start as both ends.
void region_item_offset(const zitem* run, zitem* item, bool* brk, zitem** out, zcoord_tag* start, zcoord_tag* end)
{
    *out = nullptr;
    zgeomline_tag& s = seg_of(item);
    *start = s.start;
    *end = s.start;
    if (s.length < geom_tol)
        return;
    zregionsample* a = regionsample_new();
    zregionsample* b = regionsample_new();
    auto make_ends = [&]() {
        regionsample_make(run, item, 0.0f, a);
        regionsample_make(run, item, s.length, b);
        a->next = b;
        b->next = nullptr;
    };
    make_ends();
    // On a counter-clockwise arc the probes run towards the centre. With radius 5 and reach 8 they
    // would pass it by 3 and the offset would turn inside out, so the arc is replaced by its
    // chord.
    if (s.radius > 0.0f && s.sweep > 0.0f &&
        (a->reach > s.radius - geom_tol || b->reach > s.radius - geom_tol)) {
        const zcoord_tag p = s.start, q = s.end;
        seg_set_line(&s, &p, &q);
        *brk = true;
        // An arc whose ends coincide has no chord to offset. Releasing from a also covers b, which
        // is linked behind it.
        if (s.length < geom_tol) {
            regionsample_list_release(&a);
            return;
        }
        // The chord has other normals and another length than the arc, so the end samples must be
        // taken again.
        make_ends();
    }
    *start = a->offset_point;
    *end = b->offset_point;
    regionsample_refine(a);
    zitem* tail = nullptr;
    for (zregionsample* x = a; x->next != nullptr; x = x->next) {
        const zregionsample* y = x->next;
        zitem* c = item_copy(item);
        // The copy brings along the item's link, bridge pattern and subtype, which belong to the
        // original and are reset for each piece.
        c->link = nullptr;
        item_bridge_pattern_set(nullptr, c);
        c->subtype = 0;
        zgeomline_tag& g = seg_of(c);
        // Equal reach at both ends of an arc gives a concentric arc; a changing reach, or a
        // straight item, gives a straight piece.
        if (std::fabs(x->reach - y->reach) > geom_tol || !seg_is_arc(s)) {
            seg_set_line(&g, &x->offset_point, &y->offset_point);
        } else {
            g.start = x->offset_point;
            g.end = y->offset_point;
            g.centre = s.centre;
            g.radius = dist(g.start, s.centre);
            g.sweep = s.sweep;
            arc_recompute(&g);
        }
        // One end with status 0 is enough to make the piece free. It follows a rule only when both
        // ends were held by one, and pointage 2 then marks that the band decided at either end.
        if (x->status == 0 || y->status == 0) {
            c->type = region_type_free;
            c->pointage = 4;
        } else {
            c->type = region_type_follow;
            c->pointage = x->status == 2 || y->status == 2 ? 2 : 3;
        }
        itemlist_append_tail(c, out, &tail);
    }
    regionsample_list_release(&a);
    if (*out != nullptr)
        chain_join_tangent(*out, geom_tol, false);
}

// Shapes the arc that joins two offset ends around the corner z. The reach along the bisector
// decides whether it keeps its curve, is bent inwards or becomes a chord; unless it ends as one
// chord, it is split in two at that point and the second half is linked after it.
void region_corner_arc(const zitem* run, const zcoord_tag& z, zitem* arc)
{
    const zregionwork& w = regionwork();
    zgeomline_tag& a = seg_of(arc);
    const float h = dist(z, a.start), g = dist(z, a.end);
    if (h < w.min_reach + geom_tol && g < w.min_reach + geom_tol) {
        arc->type = region_type_follow;
        arc->pointage = 3;
    } else {
        arc->type = region_type_free;
    }
    const float chord = dist(a.start, a.end);
    // The chord can equal h + g only when z lies on it, for example 3 and 4 with a chord of 7. The
    // two ends then face opposite ways from z.
    const bool through = chord >= h + g - geom_tol && h > 0.1f && g > 0.1f;
    float m = 1e11f;
    if (through) {
        for (const zregionrec* rec = w.rule_recs; rec != nullptr; rec = rec->next) {
            zitem* copy = item_copy(arc);
            copy->link = nullptr;
            items_clip_by_region(rec->band, nullptr, 0, 0, 0, &copy);
            float kept = 0.0f;
            for (const zitem* it = copy; it != nullptr; it = it->link)
                kept += seg_of(it).length;
            itemlist_free(&copy);
            // The arc lost length to the band, so it runs into it. The nearest of these rules
            // limits the depth below.
            if (kept < a.length - geom_tol) {
                float along = 0.0f;
                const zcoord_tag f = rule_nearest(seg_of(rec->rule), z, &along);
                m = std::min(m, dist(z, f));
            }
        }
    } else {
        const float dh = std::fabs(h - g);
        // Ends at very different distances from z are joined straight. Distances 6 and 4 differ by
        // 2, less than 0.4*10, and stay curved; 9 and 2 differ by 7, more than 4.4, and give a
        // chord.
        const bool bend = (dh > geom_tol && 0.4f * (h + g) > dh) || (dh <= geom_tol && h > 0.1f);
        if (!bend) {
            const zcoord_tag p = a.start, q = a.end;
            seg_set_line(&a, &p, &q);
            return;
        }
    }
    // Half the signed sweep added to the start's direction from z gives the bisector on the side
    // where the arc runs.
    const float a0 = std::atan2(a.start.y - z.y, a.start.x - z.x);
    const zcoord_tag bis = vec_from_angle(a0 + 0.5f * a.sweep);
    const zcoord_tag tip = along_dir(z, bis, 1.0f);
    zitem* aux = item_new_line_typed(&z, &tip, aux_probe_type, 0);
    zreach r{};
    region_reach_at(run, aux, z, bis, &r);
    item_free(&aux);
    float depth = r.reach;
    // m still holds its start value of 1e11 when no band was touched, and then sets no bound.
    if (through && m < 1e10f)
        depth = std::min(depth, std::max(0.0f, (m - w.M) * w.K1));
    const zcoord_tag x = along_dir(z, bis, depth);
    bool ccw = a.sweep > 0.0f;
    // The geometric mean of the end distances is the depth expected of a smooth join: 9 and 4 give
    // 6. A shorter reach means the arc would go too far out, so it is redrawn through x, provided
    // that this curve turns clockwise.
    if (depth < std::sqrt(h * g) - geom_tol) {
        zgeomline_tag c{};
        seg_arc_3points(&a.start, &x, &a.end, &c);
        if (!(c.radius > 0.0f && c.sweep < 0.0f)) {
            const zcoord_tag p = a.start, q = a.end;
            seg_set_line(&a, &p, &q);
            return;
        }
        a.centre = c.centre;
        ccw = false;
    }
    // The copy is made after type and pointage are set, so both halves carry the same ones.
    zitem* second = item_copy(arc);
    second->link = arc->link;
    arc->link = second;
    zgeomline_tag& b = seg_of(second);
    const zcoord_tag s0 = a.start, e0 = a.end;
    // Each piece keeps the centre found so far and the sense; its ends move
    // and its centre, radius and sweep follow them.
    a.end = x;
    a.sweep = ccw ? 1.0f : -1.0f;
    b = a;
    b.start = x;
    b.end = e0;
    a.start = s0;
    arc_recompute(&a);
    arc_recompute(&b);
    // The bound is just above pi, so a half circle passes despite rounding. If either half turns
    // further, both become straight, which keeps the joint at x.
    if (std::fabs(a.sweep) > 3.1416027f || std::fabs(b.sweep) > 3.1416027f) {
        seg_set_line(&a, &s0, &x);
        seg_set_line(&b, &x, &e0);
    }
}
