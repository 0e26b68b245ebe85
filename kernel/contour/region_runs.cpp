// Region mode of the joined offset: rule runs. A copy of each run of the
// input chain is typed 102 where it lies in the band of a rule; consecutive
// stretches of that type become run records (joined across short gaps unless
// the chain turns back there), which are trimmed to the part the rules
// support, checked for a cusp and shifted sideways.

#include "kernel/contour/region_runs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// The two bounds are pi less and plus about 0.005, so a turn measured in [0, 2*pi) that falls
// between them means the next stretch heads straight back along the last one.
constexpr float turn_back_lo = 3.1365926f;
constexpr float turn_back_hi = 3.1465929f;
constexpr float small_arc_radius = 0.2f;
constexpr float wild_length = 10000.0f;
constexpr float wild_coord = 100000.0f;

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

// A radius of zero still counts as an arc; straight items are told apart by a negative radius, so
// a test against zero alone would take the wrong branch.
bool seg_is_arc(const zgeomline_tag& s) { return s.radius >= 0.0f; }

float dist(const zcoord_tag& a, const zcoord_tag& b) { return point_dist(a.x, a.y, b.x, b.y); }

// Unit vector of (dx, dy) and its length; (0, 0) for a length below 1e-6.
zcoord_tag unit_of(float dx, float dy, float* len)
{
    *len = std::hypot(dx, dy);
    if (*len < 1e-6f)
        return zcoord_tag{0.0f, 0.0f};
    return zcoord_tag{dx / *len, dy / *len};
}

// Gives null for an empty list. record_ends uses the result without a test, so a record must hold
// at least one item when its ends are refreshed.
zitem* last_of(zitem* list)
{
    while (list != nullptr && list->link != nullptr)
        list = list->link;
    return list;
}

// The new piece is a copy of the template, so it keeps the template's type until the caller sets
// another. It comes unlinked and belongs to the caller, which must link it into a list or free it.
zitem* straight(const zitem* tmpl, const zcoord_tag& p, const zcoord_tag& q)
{
    zitem* c = item_copy(tmpl);
    c->link = nullptr;
    item_bridge_pattern_set(nullptr, c);
    seg_set_line(&seg_of(c), &p, &q);
    return c;
}

float dir_angle_at_end(const zitem* it)
{
    zcoord_tag d;
    seg_end_dir(&seg_of(it), &d);
    return std::atan2(d.y, d.x);
}

float dir_angle_at_start(const zitem* it)
{
    zcoord_tag d;
    seg_start_dir(&seg_of(it), &d);
    return std::atan2(d.y, d.x);
}

// The turn is measured counterclockwise: from 3.0 to -3.0 the difference is -6.0, and one added
// turn makes it about 0.283.
float turn_0_2pi(float from, float to)
{
    float t = to - from;
    while (t < 0.0f)
        t += geom_2pi;
    while (t >= geom_2pi)
        t -= geom_2pi;
    return t;
}

// Unwraps the angle into (base, base + 2*pi].
float unwrap_above(float a, float base)
{
    // The base itself is excluded: an angle equal to the base comes back as base + 2*pi. Callers
    // rely on this, since a direction that matches the base then lies at the far end of the range
    // and fails tests such as "less than base + pi".
    while (a <= base)
        a += geom_2pi;
    while (a > base + geom_2pi)
        a -= geom_2pi;
    return a;
}

// The stored ends and the reversed copy of the last item are derived from the items, so this has
// to run again after the items change. region_run_collect measures the gap to the next group from
// the stored end, and stale values would join or split the wrong stretches.
void record_ends(zregionrun* r)
{
    chain_end_points(r->items, &r->start, &r->end);
    item_free(&r->last);
    r->last = item_copy(last_of(r->items));
    r->last->link = nullptr;
    item_reverse(r->last);
}

bool record_is_wild(const zregionrun* r)
{
    for (const zitem* it = r->items; it != nullptr; it = it->link) {
        const zgeomline_tag& s = seg_of(it);
        if (s.length < 0.0f || s.length > wild_length)
            return true;
        // The test is written as a negation on purpose: comparisons with NaN are false, so a NaN
        // coordinate also counts as wild, which a plain "greater than" would let through.
        for (const zcoord_tag& p : {s.start, s.end})
            if (!(std::fabs(p.x) <= wild_coord && std::fabs(p.y) <= wild_coord))
                return true;
    }
    return false;
}

// Copies of the rules of all records longer than 0.005.
zitem* rule_copies()
{
    // The copies form one list linked through their own links, detached from the records. The
    // caller owns it; regionrun_finish frees it once its records are done.
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (const zregionrec* r = regionwork().rule_recs; r != nullptr; r = r->next)
        if (seg_of(r->rule).length > geom_tol) {
            zitem* c = item_copy(r->rule);
            c->link = nullptr;
            itemlist_append_tail(c, &head, &tail);
        }
    return head;
}

// Whether the rule end e belongs to the item it: within hw of it, its foot
// inside the item's extent (within 0.005), and nearer to it than to the next
// item's end (plus 0.005), so that a rule ending at the far end of a short
// next item belongs to that item.
bool rule_end_on_item(const zitem* it, const zcoord_tag& e, float hw, zcoord_tag* foot, float* along)
{
    const zgeomline_tag& s = seg_of(it);
    float off = 0.0f;
    seg_project_point(&s, &e, foot, along, &off);
    // The foot may lie before the start or past the end of the item, so the position is checked as
    // well as the sideways distance.
    if (std::fabs(off) > hw || *along < -geom_tol || *along > s.length + geom_tol)
        return false;
    // Example: the item is 10 long and the next one turns off at a right angle for 0.02. A rule
    // end at the far end of that short item projects to 10 with an offset of 0.02, but its
    // distance to the next end is 0, and 0.02 is not below 0.005, so this item refuses it.
    return it->link == nullptr || std::fabs(off) < dist(e, seg_of(it->link).end) + geom_tol;
}

// Splits the first item a rule end belongs to (rule_end_on_item); the piece
// before the foot gets type 0.
void trim_start(zitem** items, const zitem* rules, float hw)
{
    // The search stops at the first item that a rule end belongs to; later items are left alone.
    // regionrun_finish runs it on the list and again on the reversed list. With one item from 0 to
    // 10 and rule ends at 3 and 7, the first run gives 0-3 type 0, and the second splits the rest
    // so that 7-10 is type 0 and 3-7 keeps type 102.
    for (zitem* it = *items; it != nullptr; it = it->link) {
        const zgeomline_tag& s = seg_of(it);
        float best = 1e30f;
        zcoord_tag at{};
        for (const zitem* r = rules; r != nullptr; r = r->link)
            for (const zcoord_tag& e : {seg_of(r).start, seg_of(r).end}) {
                zcoord_tag foot;
                float along = 0.0f;
                if (!rule_end_on_item(it, e, hw, &foot, &along))
                    continue;
                // Among the rule ends on this item the foot closest to its start wins, so the
                // supported part begins as early as a rule allows.
                if (along < best) {
                    best = along;
                    at = foot;
                }
            }
        if (best > 1e29f)
            continue;
        best = std::clamp(best, 0.0f, s.length);
        if (best < geom_tol) {
            // The record starts on the foot: a zero-length first piece marks it.
            zitem* z = straight(it, s.start, s.start);
            z->type = 0;
            z->link = it;
            if (it == *items) {
                *items = z;
            } else {
                // The list is singly linked, so the predecessor is searched from the head in order
                // to hang the marker piece before the item.
                zitem* p = *items;
                while (p->link != it)
                    p = p->link;
                p->link = z;
            }
        } else if (best > s.length - geom_tol) {
            // The foot is at the item's end, so the whole item lies before the support. Splitting
            // here would leave a sliver shorter than the tolerance.
            it->type = 0;
        } else {
            item_split_at(it, &at);
            it->type = 0;
        }
        return;
    }
}

// The items of the record after a turn of pi (within 0.005) that rules on
// both sides make a cusp get type 50 (60 when they carry a type already).
bool cusp_mark(zitem* items, const zitem* rules, float p2)
{
    // The scan begins at the first type-0 item, where trim_start found the support to begin, or at
    // the head when no item has that type.
    zitem* from = items;
    while (from != nullptr && from->type != 0)
        from = from->link;
    if (from == nullptr)
        from = items;
    for (zitem* p = from; p != nullptr && p->link != nullptr; p = p->link) {
        zitem* s = p->link;
        const float b = dir_angle_at_end(p);
        const float sa = unwrap_above(dir_angle_at_start(s), b);
        // The start direction of the next item was unwrapped above the end direction of this one,
        // so a reversal shows as a difference of pi. Other joints, smooth or merely sharp, are
        // passed over.
        if (!(sa > b + geom_pi - geom_tol && sa < b + geom_pi + geom_tol))
            continue;
        const zcoord_tag x = seg_of(s).start;
        // An item that still carries a type counts as support on its own side; only a type-0 piece
        // needs a rule to supply that side.
        bool left = p->type != 0, right = s->type != 0;
        for (const zitem* r = rules; r != nullptr; r = r->link) {
            const zgeomline_tag& rs = seg_of(r);
            // A rule takes part when one of its ends is within p2 of the cusp, or when the cusp
            // projects inside the rule's extent no farther than p2 from it.
            if (dist(x, rs.start) > p2 && dist(x, rs.end) > p2) {
                zcoord_tag foot;
                float along = 0.0f, off = 0.0f;
                seg_project_point(&rs, &x, &foot, &along, &off);
                if (std::fabs(off) > p2 || along < 0.0f || along > rs.length)
                    continue;
            }
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&seg_of(s), &(dist(x, rs.start) < dist(x, rs.end) ? rs.start : rs.end), &foot,
                              &along, &off);
            // Only a rule whose foot on s lies at the cusp point gives a direction.
            if (std::fabs(along) > geom_tol)
                continue;
            // The rule's direction is taken as leading away from the end nearer the cusp, hence
            // the half turn when that is its end point.
            float l = std::atan2(rs.end.y - rs.start.y, rs.end.x - rs.start.x);
            if (dist(x, rs.start) >= dist(x, rs.end))
                l += geom_pi;
            l = unwrap_above(l, b);
            // With the incoming direction at 0, a rule leaving at 2.0 supports the left side and
            // one leaving at 4.0 the right. One leaving at pi, straight back, falls in both ranges
            // and is enough by itself.
            if (l > b + geom_half_pi - geom_tol && l < b + geom_pi + geom_tol)
                left = true;
            if (l > b + geom_pi - geom_tol && l < b + 1.5f * geom_pi + geom_tol)
                right = true;
        }
        if (left && right) {
            // Both items of the joint are marked, the one before the turn as well as the one
            // after. regionrun_end_widths later reads 50 as the end to be lengthened and 60 as the
            // place to stop.
            p->type = p->type != 0 ? 60 : 50;
            s->type = s->type != 0 ? 60 : 50;
            return true;
        }
    }
    return false;
}

// Leading items no rule supports get type 20 (type 21 from the other end).
void mark_unsupported(zitem* items, const zitem* rules, float reach, int16_t mark, bool mirrored)
{
    // Marking goes on until the first supported item. When no item is supported the whole record
    // gets the mark, is dropped by drop_leading_type, and regionrun_finish then removes the empty
    // record.
    for (zitem* it = items; it != nullptr; it = it->link) {
        const zgeomline_tag& s = seg_of(it);
        const float a1 = std::atan2(s.end.y - s.start.y, s.end.x - s.start.x);
        // The last item has no successor to bound the sector, so half a turn to the left stands in
        // for the next item's direction.
        float a2 = a1 + geom_pi;
        if (it->link != nullptr) {
            const zgeomline_tag& n = seg_of(it->link);
            a2 = unwrap_above(std::atan2(n.end.y - n.start.y, n.end.x - n.start.x), a1);
        }
        bool supported = false;
        for (const zitem* r = rules; r != nullptr && !supported; r = r->link) {
            const zgeomline_tag& rs = seg_of(r);
            for (int k = 0; k < 2 && !supported; ++k) {
                const zcoord_tag& e = k == 0 ? rs.start : rs.end;
                zcoord_tag foot;
                float along = 0.0f, off = 0.0f;
                seg_project_point(&s, &e, &foot, &along, &off);
                const float clamped = std::clamp(along, 0.0f, s.length);
                zcoord_tag c;
                seg_point_at(&s, clamped, &c);
                if (dist(c, e) > reach)
                    continue;
                float d = std::atan2(rs.end.y - rs.start.y, rs.end.x - rs.start.x) + (k == 1 ? geom_pi : 0.0f);
                d = unwrap_above(d, a1);
                // On the reversed list the rules' side is swapped, so the angle is reflected about
                // the item's direction: with a1 = 0 a rule at 5.0 is tested as 1.283, and the
                // left-hand tests below serve both ends.
                if (mirrored)
                    d = a1 + (a1 + geom_2pi - d);
                // A rule end beside the item must lead off into its left half plane. One at or
                // past the item's end must lead into the corner between this item and the next,
                // since beyond the joint the next item bounds the free side.
                if (along < s.length - geom_tol)
                    supported = d > a1 + geom_tol && d < a1 + geom_pi - geom_tol;
                else
                    supported = d > a1 + geom_tol && d < std::max(a2, a1 + geom_tol);
            }
        }
        if (supported)
            return;
        it->type = mark;
    }
}

// The item the trimming search stops at: the first one a rule end belongs
// to (rule_end_on_item).
const zitem* supported_item(const zitem* items, const zitem* rules, float hw)
{
    for (const zitem* it = items; it != nullptr; it = it->link)
        for (const zitem* r = rules; r != nullptr; r = r->link)
            for (const zcoord_tag& e : {seg_of(r).start, seg_of(r).end}) {
                zcoord_tag foot;
                float along = 0.0f;
                if (rule_end_on_item(it, e, hw, &foot, &along))
                    return it;
            }
    return nullptr;
}

float start_dir_angle(const zgeomline_tag& s)
{
    zcoord_tag d;
    seg_start_dir(&s, &d);
    return std::atan2(d.y, d.x);
}

void free_before(zitem** items, zitem* keep)
{
    while (*items != nullptr && *items != keep) {
        zitem* it = *items;
        *items = it->link;
        it->link = nullptr;
        item_free(&it);
    }
}

// Extends the start of a record toward the rules near its supported item
// (flip: the end, the items reversed): the start is laid M beside the
// farthest point of the leading items along the reference rule's direction,
// or, when nothing lies ahead, a short straight of length M across to the
// first type-0 item's end.
void extend_start(zitem** items, const zitem* rules, float hw, bool flip)
{
    const zregionwork& w = regionwork();
    const zitem* sup = supported_item(*items, rules, hw);
    if (sup == nullptr)
        return;
    // The first type-0 item ends on the foot found by trim_start, so its end is where the rule
    // support begins. Without such an item the record is left as it is.
    zitem* s = *items;
    while (s != nullptr && s->type != 0)
        s = s->link;
    if (s == nullptr)
        return;
    const zcoord_tag se = seg_of(sup).end;
    const zcoord_tag p = seg_of(s).end;
    // This is the direction back along the type-0 item from its end; the rules' directions are
    // compared as angles above it.
    const float h = angle_norm_pi(static_cast<double>(dir_angle_at_end(s)) + geom_pi);
    const float reach = 2.0f * w.M + w.P1 + geom_tol;
    zgeomline_tag ref{};
    bool have_first = false, have_ref = false;
    zgeomline_tag first{};
    float best = 0.0f;
    bool have_best = false;
    for (const zitem* r = rules; r != nullptr; r = r->link) {
        zgeomline_tag c = seg_of(r);
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&c, &se, &foot, &along, &off);
        const float clamped = std::clamp(along, 0.0f, c.length);
        zcoord_tag near;
        seg_point_at(&c, clamped, &near);
        if (dist(near, se) > reach)
            continue;
        // The local copy is turned to start at the end nearer the supported item, so its direction
        // leads away from the record. The rule in the list is not changed.
        if (dist(c.end, se) < dist(c.start, se))
            seg_reverse(&c);
        if (!have_first) {
            first = c;
            have_first = true;
        }
        const float a = unwrap_above(start_dir_angle(c), h);
        if (a < h + geom_tol || a > h + geom_2pi - geom_tol)
            continue;
        // The start looks for the largest angle and the end, whose items are reversed, for the
        // smallest, which is the mirrored choice.
        const bool better = !have_best || (flip ? a < best : a > best);
        if (!better)
            continue;
        best = a;
        have_best = true;
        // The best angle is raised even when this rule starts more than hw from the support point.
        // A later rule must then beat that angle to become the reference; if none qualifies, the
        // first rule in reach is used.
        if (dist(c.start, p) <= hw) {
            ref = c;
            have_ref = true;
        }
    }
    if (!have_first)
        return;
    if (!have_ref)
        ref = first;
    zcoord_tag d;
    seg_start_dir(&ref, &d);
    zcoord_tag f;
    float along = 0.0f, off = 0.0f;
    seg_project_point(&ref, &p, &f, &along, &off);
    const zcoord_tag side = flip ? zcoord_tag{d.y, -d.x} : zcoord_tag{-d.y, d.x};
    // The farthest point of the items up to s along the probe.
    zitem* holder = nullptr;
    zcoord_tag far{};
    // Starting at the tolerance keeps points level with the support point from counting as ahead.
    // Each farther point raises the mark, and on a tie the later item holds it.
    float ahead = geom_tol;
    for (zitem* it = *items; it != nullptr; it = it->link) {
        const zgeomline_tag& g = seg_of(it);
        std::vector<zcoord_tag> pts{g.end};
        if (seg_is_arc(g)) {
            // An arc can reach farther than its end points: its extreme in the direction d is the
            // centre plus radius times d. That point counts only when it lies on the arc's own
            // stretch, away from both ends.
            const zcoord_tag q{g.centre.x + g.radius * d.x, g.centre.y + g.radius * d.y};
            zcoord_tag foot;
            float al = 0.0f, of = 0.0f;
            seg_project_point(&g, &q, &foot, &al, &of);
            if (al > geom_tol && al < g.length - geom_tol && std::fabs(of) < geom_tol)
                pts.push_back(q);
        }
        for (const zcoord_tag& q : pts) {
            const float t = (q.x - f.x) * d.x + (q.y - f.y) * d.y;
            if (t >= ahead) {
                ahead = t;
                holder = it;
                far = q;
            }
        }
        if (it == s)
            break;
    }
    // Nothing leads past the support, so the leading items go and the type-0 item becomes a
    // straight across. With the reference rule along +x, p at (5, 0) and no flip, it runs from (5,
    // M) to (5, 0).
    if (holder == nullptr) {
        free_before(items, s);
        const zcoord_tag st{p.x + w.M * side.x, p.y + w.M * side.y};
        seg_set_line(&seg_of(s), &st, &p);
        return;
    }
    free_before(items, holder);
    zgeomline_tag& g = seg_of(holder);
    zcoord_tag fx, gf;
    float al = 0.0f, of = 0.0f;
    seg_project_point(&g, &far, &gf, &al, &of);
    if (g.length - al > geom_tol && al > geom_tol) {
        item_trim_at_point(2, &far, holder);
        // 4.712389 is three quarters of a turn. An arc that still sweeps more than that after the
        // cut is replaced by its chord.
        if (seg_is_arc(g) && std::fabs(g.sweep) > 4.712389f) {
            const zcoord_tag a = g.start, b = g.end;
            seg_set_line(&g, &a, &b);
        }
    }
    const float t = (far.x - f.x) * d.x + (far.y - f.y) * d.y;
    fx = zcoord_tag{f.x + t * d.x, f.y + t * d.y};
    const zcoord_tag old = g.start;
    const zcoord_tag ns{fx.x + w.M * side.x, fx.y + w.M * side.y};
    // The old start is kept when the new one would come closer to the rule's start or to the foot
    // on it, so the change does not reduce an existing clearance: with the old start 0.3 from the
    // foot and M at 0.2, the old one stays.
    const bool nearer = dist(ns, ref.start) < dist(old, ref.start) - geom_tol || dist(ns, fx) < dist(old, fx) - geom_tol;
    const zcoord_tag st = nearer ? old : ns;
    const zcoord_tag en = g.end;
    seg_set_line(&g, &st, &en);
    // The holder is the head of the list by now, so unlinking it only moves the head. The list can
    // end up empty, which is why regionrun_finish tests it again before working the other end.
    if (g.length < geom_tol) {
        *items = holder->link;
        holder->link = nullptr;
        item_free(&holder);
    }
}

void drop_leading_type(zitem** items, int16_t type)
{
    while (*items != nullptr && (*items)->type == type) {
        zitem* it = *items;
        *items = it->link;
        it->link = nullptr;
        item_free(&it);
    }
}

// The record's items moved sideways by e1 (to the left for a positive e1).
void shift_sideways(zitem** items, float e1)
{
    // The offset is tried on a copy, so the original items are still intact for the fallback when
    // it fails or returns nothing.
    zitem* copy = itemlist_copy(*items);
    if (chain_offset_core(-e1, 0, true, &copy) == OFFSET_OK && copy != nullptr) {
        itemlist_free(items);
        *items = copy;
        return;
    }
    itemlist_free(&copy);
    // By hand: the first start along its normal, each end along the
    // bisector of its joint, and each later start by the same shift as the
    // end before it (moving the start along its own normal, as a plain
    // shift would, opens the joint wherever the items meet at an angle).
    float prev = e1;
    zcoord_tag prev_n{};
    bool have_prev = false;
    for (zitem* it = *items; it != nullptr; it = it->link) {
        zgeomline_tag& s = seg_of(it);
        zcoord_tag n0, n1;
        seg_normal_at(&s, &s.start, &n0);
        seg_normal_at(&s, &s.end, &n1);
        const zcoord_tag st = have_prev ? zcoord_tag{s.start.x - prev * prev_n.x, s.start.y - prev * prev_n.y}
                                        : zcoord_tag{s.start.x - e1 * n0.x, s.start.y - e1 * n0.y};
        zcoord_tag bis = n1;
        float k = e1;
        if (it->link != nullptr) {
            zcoord_tag nn;
            seg_normal_at(&seg_of(it->link), &seg_of(it->link).start, &nn);
            float len = 0.0f;
            const zcoord_tag sum{n1.x + nn.x, n1.y + nn.y};
            const zcoord_tag u = point_unit_dir_xy(0, 0, sum.x, sum.y, &len);
            const float c = vec_dot(u, n1);
            // Moving along the bisector needs e1 / c to keep the full shift on both items: at a
            // right-angle joint c is 0.707 and the joint moves 1.414 * e1. The cap of twice e1
            // takes over beyond a turn of 120 degrees. Where the items fold back the normals
            // cancel, and the item's own normal is used.
            if (len > 1e-6f && c > 1e-6f) {
                bis = u;
                k = std::copysign(std::min(std::fabs(e1 / c), 2.0f * std::fabs(e1)), e1);
            }
        }
        const zcoord_tag en{s.end.x - k * bis.x, s.end.y - k * bis.y};
        // Both new ends were computed before either move, because s refers to the live item and
        // the first move would change its normals.
        seg_move_end(2, &st, &s);
        seg_move_end(1, &en, &s);
        // Handing the end's shift on to the next start keeps the joint closed, since both points
        // then move by the same vector.
        prev = k;
        prev_n = bis;
        have_prev = true;
    }
}

// Widens one end of a record with a cusp (its start; the other end after a
// reversal, second set): the items before the first of type 0 or 50 go, the
// first item's start moves c to the left and its end a (along the bisector of
// the joint), a type-50 item reaching b further; the items up to the next of
// type 60 follow the same shift; the second pass closes back to the item
// after the shifted stretch.
void regionrun_end_widths(zitem** items, bool second)
{
    const zregionwork& w = regionwork();
    // Ea and Ec are full widths shared between the two sides, so each pass applies half; Eb is
    // applied in full.
    const float a = 0.5f * w.Ea, c = 0.5f * w.Ec, b = w.Eb;
    // Ec and Eb decide whether there is work: when both are near zero the record stays as it is,
    // whatever Ea is.
    if (std::fabs(c) < geom_tol && std::fabs(b) < geom_tol)
        return;
    while (*items != nullptr && (*items)->type != 0 && (*items)->type != 50) {
        zitem* it = *items;
        *items = it->link;
        it->link = nullptr;
        item_free(&it);
    }
    zitem* first = *items;
    if (first == nullptr)
        return;
    zitem* last = first;
    float start_shift = c;
    for (zitem* it = first; it != nullptr; it = it->link) {
        zgeomline_tag& s = seg_of(it);
        zcoord_tag n0, n1;
        seg_normal_at(&s, &s.start, &n0);
        seg_normal_at(&s, &s.end, &n1);
        zcoord_tag bis = n1;
        float k = a;
        if (it->link != nullptr) {
            zcoord_tag nn;
            seg_normal_at(&seg_of(it->link), &seg_of(it->link).start, &nn);
            float len = 0.0f;
            const zcoord_tag u = point_unit_dir_xy(0, 0, n1.x + nn.x, n1.y + nn.y, &len);
            const float cs = vec_dot(u, n1);
            // The bound on the cosine limits the stretched shift to ten times a. At a sharper
            // joint the item's own normal and the plain width are used.
            if (len > 1e-6f && cs > 0.1f) {
                bis = u;
                k = a / cs;
            }
        }
        zcoord_tag st{s.start.x - start_shift * n0.x, s.start.y - start_shift * n0.y};
        zcoord_tag en{s.end.x - k * bis.x, s.end.y - k * bis.y};
        if (it->type == 50) {
            zcoord_tag d;
            seg_end_dir(&s, &d);
            en = zcoord_tag{en.x + b * d.x, en.y + b * d.y};
        }
        if (seg_is_arc(s) && std::fabs(s.sweep) > 4.712389f)
            seg_set_line(&s, &s.start, &s.end);
        seg_move_end(2, &st, &s);
        seg_move_end(1, &en, &s);
        // Moving the ends can open an arc past three quarters of a turn, so the sweep is checked
        // again after the moves.
        if (seg_is_arc(s) && std::fabs(s.sweep) > 4.712389f) {
            const zcoord_tag p = s.start, q = s.end;
            seg_set_line(&s, &p, &q);
        }
        start_shift = k;
        last = it;
        // A type-60 item begins the other side of the cusp, which the pass from the other end
        // treats, so the shift stops in front of it.
        if (it->link == nullptr || it->link->type == 60)
            break;
    }
    if (second && last->link != nullptr) {
        // The shifted end no longer meets the item behind it, and this straight closes the gap.
        // With end arcs on it gets type 30, the mark by which regionrun_cut_end finds the piece to
        // round; otherwise it keeps the type of the item before it.
        zitem* back = straight(last, seg_of(last).end, seg_of(last->link).start);
        if (w.end_arcs)
            back->type = 30;
        back->link = last->link;
        last->link = back;
    }
}

void straighten_wide_arc(zgeomline_tag& s)
{
    if (seg_is_arc(s) && std::fabs(s.sweep) > 4.712389f) {
        const zcoord_tag a = s.start, b = s.end;
        seg_set_line(&s, &a, &b);
    }
}

}  // namespace

// Rounds the type-30 closing piece in two passes. The first cuts half its width off the items
// after it and leaves the cut piece as type 31. The second runs on the reversed list, takes the
// cut point from that type-31 piece, cuts the other side likewise and turns the closing piece into
// an arc between the cuts. Without the first pass there is no starting point for the arc.
void regionrun_cut_end(zitem** items, bool second)
{
    zitem** slot = items;
    bool have_a = false;
    zcoord_tag a{}, a_dir{};
    while (*slot != nullptr && (*slot)->type != 30) {
        zitem* it = *slot;
        // In the reversed list the type-31 piece starts at the first cut and runs toward the
        // closing piece. Its start and direction are all that is needed, so it is removed.
        if (second && it->type == 31) {
            a = seg_of(it).start;
            seg_start_dir(&seg_of(it), &a_dir);
            have_a = true;
            *slot = it->link;
            it->link = nullptr;
            item_free(&it);
            continue;
        }
        slot = &it->link;
    }
    zitem* t = *slot;
    if (t == nullptr)
        return;
    const float half = 0.5f * dist(seg_of(t).start, seg_of(t).end) - geom_tol;
    float sum = 0.0f;
    // Items that fit wholly inside the length to be cut are removed. With a half of 0.995 and
    // following items 0.4 and 2 long, the first goes and the second is split at 0.595.
    while (t->link != nullptr && sum + seg_of(t->link).length < half) {
        zitem* gone = t->link;
        sum += seg_of(gone).length;
        t->link = gone->link;
        gone->link = nullptr;
        item_free(&gone);
    }
    zitem* n = t->link;
    if (n == nullptr)
        return;
    const float rest = half - sum;
    // A split close to either end of the item would leave a sliver, so in that case the whole item
    // is taken as the cut piece.
    if (rest > geom_tol && rest < seg_of(n).length - geom_tol) {
        zcoord_tag p;
        seg_point_at(&seg_of(n), rest, &p);
        item_split_at(n, &p);
        straighten_wide_arc(seg_of(n->link));
    }
    straighten_wide_arc(seg_of(n));
    n->type = 31;
    if (!second || !have_a)
        return;
    // One arc from the first cut to the second, tangent to the pieces where
    // they can be: its centre where their normals at the cuts cross.
    const zcoord_tag b = seg_of(n).end;
    zcoord_tag b_dir;
    seg_end_dir(&seg_of(n), &b_dir);
    const zcoord_tag na{-a_dir.y, a_dir.x}, nb{-b_dir.y, b_dir.x};
    zcoord_tag c{0.5f * (a.x + b.x), 0.5f * (a.y + b.y)};
    // Parallel sides have parallel normals with no crossing, so the middle between the cuts stays
    // as centre. Two parallel sides cut level with each other are thus closed by a half circle.
    if (std::fabs(vec_cross(&na, &nb)) >= geom_tol)
        line_line_intersect(&a, &na, &b, &nb, &c);
    const zcoord_tag ca{a.x - c.x, a.y - c.y};
    zgeomline_tag& s = seg_of(t);
    const float r = dist(a, c);
    if (r < geom_tol) {
        seg_set_line(&s, &a, &b);
    } else {
        s.start = a;
        s.end = b;
        s.centre = c;
        s.radius = r;
        // The sign makes the arc leave the first cut in the direction of travel: from a = (1, 0)
        // about the origin, heading (0, 1), the cross product is positive and the sweep is
        // counterclockwise.
        arc_set_sweep(&s, vec_cross(&ca, &a_dir) >= 0.0f ? 1.0f : -1.0f);
        s.length = std::fabs(s.sweep) * r;
    }
    t->type = 0;
    // The arc already ends at the second cut, so the cut piece is skipped and freed. The type-30
    // item itself is reused, which keeps the links before it valid.
    t->link = n->link;
    n->link = nullptr;
    item_free(&n);
}

// Removes one closed detour: items that leave the end of q and come back to it, followed by an
// item that retraces the last of them. After q ends at A, the items A-B, B-C, C-A, A-C become just
// A-C. The first item stays and the chain remains connected; the search ends after one removal.
void chain_cut_at_first_detour(zitem** list)
{
    for (zitem* q = *list; q != nullptr; q = q->link) {
        const zcoord_tag qe = seg_of(q).end;
        zitem* before = q->link;
        if (before == nullptr)
            return;
        for (zitem* n = before->link; n != nullptr; before = n, n = n->link) {
            if (!point_same(&seg_of(n).start, &qe) || !point_same(&seg_of(n).end, &seg_of(before).start))
                continue;
            zitem* gone = q->link;
            before->link = nullptr;
            q->link = n;
            itemlist_free(&gone);
            return;
        }
    }
}

void regionrun_drop_small_arcs(zregionrun* run)
{
    if (run->items == nullptr)
        return;
    // The type is read before arcs are removed, because the first item may itself be one of them.
    const int16_t type = run->items->type;
    for (zitem** slot = &run->items; *slot != nullptr;) {
        zitem* it = *slot;
        const float r = seg_of(it).radius;
        // Straight items have a negative radius and pass, as does a radius of exactly zero.
        if (r > 0.0f && r < small_arc_radius) {
            *slot = it->link;
            it->link = nullptr;
            item_free(&it);
            continue;
        }
        slot = &it->link;
    }
    for (zitem* a = run->items; a != nullptr && a->link != nullptr; a = a->link) {
        const zcoord_tag e = seg_of(a).end, n = seg_of(a->link).start;
        if (point_same(&e, &n))
            continue;
        zitem* g = straight(a, e, n);
        g->type = type;
        g->link = a->link;
        a->link = g;
        // Stepping onto the new straight avoids testing the joint just closed.
        a = g;
    }
}

void region_extra_runs_add(zloop** runs)
{
    zregionwork& w = regionwork();
    // The list is taken over from the shared work state and that state is emptied, so the items
    // are now owned here and end up freed or in a loop.
    zitem* extra = w.extra_runs;
    w.extra_runs = nullptr;
    while (extra != nullptr) {
        zitem* it = extra;
        extra = it->link;
        it->link = nullptr;
        // Type 0 marks an item that region_bays_close has put into a bay. It must not become a
        // loop of its own as well, so this function has to run after the bays were closed.
        if (it->type == 0) {
            item_free(&it);
            continue;
        }
        // An open item has no inside, so it is paired with its reversed copy into a closed loop
        // that runs out and back.
        zitem* back = item_copy(it);
        back->link = nullptr;
        item_reverse(back);
        it->link = back;
        zloop* l = nullptr;
        loop_new(&l);
        l->items = it;
        zloop** end = runs;
        while (*end != nullptr)
            end = &(*end)->next;
        *end = l;
    }
}

void region_run_collect(zitemtree* chain_tree, zitemtree* rule_tree, const zitem* run, zregionrun** runs)
{
    const zregionwork& w = regionwork();
    zitem* copy = itemlist_copy(run);
    // Stretches inside a rule's band lie along the rule: they take type 102.
    // The clip keeps the outside so that the re-typed side is the inside;
    // keeping the inside would give the type to what leaves the rule.
    for (const zregionrec* r = w.rule_recs; r != nullptr && copy != nullptr; r = r->next)
        items_clip_by_region(r->band, nullptr, 1, 1, region_type_follow, &copy);
    // The bays are made while the stretches along the rules are already typed, since
    // region_bays_close takes the stretches between them as candidates. The copy must enclose a
    // positive area.
    if (w.extra_runs != nullptr && copy != nullptr && path_signed_area(copy) > 0.0)
        region_bays_close(rule_tree, &copy);
    zitem head{};
    head.link = copy;
    bool found = false;
    chain_rotate_to_type(region_type_follow, &head, 1, &found);
    copy = head.link;
    // No part of the run lies in the band of a rule, so it yields no record and the caller's list
    // is left unchanged.
    if (!found) {
        itemlist_free(&copy);
        return;
    }
    zregionrun* made = nullptr;
    zregionrun* tail = nullptr;
    zitem* it = copy;
    while (it != nullptr) {
        while (it != nullptr && it->type != region_type_follow)
            it = it->link;
        if (it == nullptr)
            break;
        zitem* group = nullptr;
        zitem* gtail = nullptr;
        for (; it != nullptr && it->type == region_type_follow; it = it->link) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append_tail(c, &group, &gtail);
        }
        const zcoord_tag gs = seg_of(group).start;
        bool join = false;
        float g = 0.0f;
        if (tail != nullptr) {
            g = dist(tail->end, gs);
            const zitem* rl = last_of(tail->items);
            const float turn = turn_0_2pi(dir_angle_at_end(rl), dir_angle_at_start(group));
            // A group that heads straight back is not joined at once; the chain ahead of the
            // previous end decides.
            bool ok = !(turn >= turn_back_lo && turn <= turn_back_hi);
            if (!ok) {
                zcoord_tag d;
                seg_end_dir(&seg_of(rl), &d);
                // The point one P1 beyond the previous end is compared with the chain. When the
                // chain comes within half of P1 of it, the two stretches belong to different sides
                // of a turn and remain separate records.
                const zcoord_tag ahead{tail->end.x + w.P1 * d.x, tail->end.y + w.P1 * d.y};
                zitem* near = nullptr;
                float nd = 1e10f;
                zcoord_tag foot;
                section_nearest_item(chain_tree, &ahead, w.P1, &near, &nd, &foot);
                ok = nd > 0.5f * w.P1;
            }
            join = g <= w.P1 && ok;
        }
        if (join) {
            // The filler is copied from the last item of the record, so it has type 102 like its
            // neighbours. Gaps under the tolerance are left, as a piece that short would have no
            // usable direction.
            if (g >= geom_tol)
                itemlist_concat(straight(last_of(tail->items), tail->end, gs), &tail->items);
            itemlist_concat(group, &tail->items);
        } else {
            zregionrun* r = regionrun_new();
            r->items = group;
            r->copy = item_copy(group);
            r->copy->link = nullptr;
            if (tail != nullptr)
                tail->next = r;
            else
                made = r;
            tail = r;
        }
        // The next group is measured against this end, so it is refreshed after each join and each
        // new record.
        record_ends(tail);
    }
    itemlist_free(&copy);
    for (zregionrun* r = made; r != nullptr; r = r->next) {
        chain_cut_at_first_detour(&r->items);
        record_ends(r);
    }
    // Finishing can remove records, even all of them, so the list is appended to the caller's only
    // afterwards.
    regionrun_finish(&made);
    zregionrun** end = runs;
    while (*end != nullptr)
        end = &(*end)->next;
    *end = made;
}

void regionrun_finish(zregionrun** runs)
{
    const zregionwork& w = regionwork();
    // The halved sum is the mean of P1 and P2; it is the farthest a rule end may lie from an item
    // and still belong to it.
    const float hw = 0.5f * (w.P1 + w.P2);
    zitem* rules = rule_copies();
    for (zregionrun** slot = runs; *slot != nullptr;) {
        zregionrun* r = *slot;
        // trim_start works on the front of a list, so the record is reversed for its other end and
        // then turned back. The cusp test and the marking below depend on the type-0 pieces left
        // by both runs.
        trim_start(&r->items, rules, hw);
        chain_reverse(&r->items);
        trim_start(&r->items, rules, hw);
        chain_reverse(&r->items);
        r->cusp = cusp_mark(r->items, rules, w.P2) ? 1 : 0;
        if (r->cusp) {
            regionrun_end_widths(&r->items, false);
            chain_reverse(&r->items);
            regionrun_end_widths(&r->items, true);
            // Joints that are nearly folded can throw points far out when widened. Such a record
            // is emptied here and removed by the common exit below.
            if (record_is_wild(r)) {
                itemlist_free(&r->items);
            } else {
                chain_reverse(&r->items);
                if (w.end_arcs && w.Ea > geom_tol) {
                    regionrun_cut_end(&r->items, false);
                    chain_reverse(&r->items);
                    regionrun_cut_end(&r->items, true);
                    chain_reverse(&r->items);
                }
            }
        } else {
            // The marks are set from both ends before anything is dropped, so each test sees the
            // full record. Type 21 is dropped while the list is still reversed and type 20 once it
            // is turned back, because only leading items are removed.
            mark_unsupported(r->items, rules, 0.5f * w.P1 + w.M + geom_tol, 20, false);
            chain_reverse(&r->items);
            mark_unsupported(r->items, rules, 0.5f * w.P1 + w.M + geom_tol, 21, true);
            drop_leading_type(&r->items, 21);
            chain_reverse(&r->items);
            drop_leading_type(&r->items, 20);
            if (r->items != nullptr) {
                extend_start(&r->items, rules, hw, false);
                chain_reverse(&r->items);
                if (r->items != nullptr)
                    extend_start(&r->items, rules, hw, true);
                chain_reverse(&r->items);
            }
            if (r->items != nullptr && std::fabs(w.E1) >= geom_tol)
                shift_sideways(&r->items, w.E1);
        }
        // Records that still have items get fresh ends; empty ones are unlinked. The slot does not
        // advance after a removal, since it already points to the following record.
        if (r->items != nullptr) {
            record_ends(r);
            slot = &r->next;
            continue;
        }
        *slot = r->next;
        r->next = nullptr;
        regionrun_list_free(&r);
    }
    itemlist_free(&rules);
}

// Pushes a spike out of the closed shape at the end of f: the end moves to a tip inside the bay,
// and new straights lead back to the old end. f stays in the list as the same item, so pointers
// held by region_bays_close remain usable.
void region_probe_extend(zitem* bay, zitemtree* rule_tree, bool decided, zitem* f, zitem* shape)
{
    const zregionwork& w = regionwork();
    zgeomline_tag& fs = seg_of(f);
    const zcoord_tag e = fs.end;
    // The shape is closed, so the item after the last one is the first.
    const zitem* after = f->link != nullptr ? f->link : shape;
    const zcoord_tag ae = seg_of(after).end;
    float d1 = 0.0f, d2 = 0.0f;
    const zcoord_tag a1 = unit_of(e.x - ae.x, e.y - ae.y, &d1);
    const zcoord_tag a2 = unit_of(fs.start.x - e.x, fs.start.y - e.y, &d2);
    float dl = 0.0f;
    // The spike mainly carries on away from the next item, pulled a quarter toward the start of f.
    // For an out-and-back pair from (0, 0) to (10, 0) the sum is (1, 0) - (0.25, 0), so the spike
    // goes on along +x.
    zcoord_tag probe = unit_of(a1.x + 0.25f * a2.x, a1.y + 0.25f * a2.y, &dl);
    if (dl < 1e-6f)
        return;

    zitem* near = nullptr;
    float dr = 1e10f;
    zcoord_tag foot{};
    if (!decided && rule_tree != nullptr)
        section_nearest_item(rule_tree, &e, 1.4f * w.W, &near, &dr, &foot);
    const bool rule_near = near != nullptr;
    float len = 2.0f * w.G;
    if (rule_near) {
        len = 100.0f * w.W;
        float dd = 0.0f;
        const zcoord_tag r = unit_of(foot.x - e.x, foot.y - e.y, &dd);
        const float m = vec_dot(r, probe);
        const float cr = vec_cross(&probe, &r);
        // The spike heads toward the rule but more than 30 degrees off its perpendicular, so it is
        // turned to run beside the rule. With r = (0, 1) and a probe of (0.8, 0.6), q is (1, 0)
        // and the new direction about (0.97, 0.24).
        if (dd > 1e-6f && m > 1e-5f && std::fabs(cr) > 0.5f) {
            // Along the rule, leaning a little toward it.
            const zcoord_tag q = cr >= 0.0f ? zcoord_tag{r.y, -r.x} : zcoord_tag{-r.y, r.x};
            float ql = 0.0f;
            const zcoord_tag t = unit_of(0.25f * r.x + q.x, 0.25f * r.y + q.y, &ql);
            if (ql > 1e-6f)
                probe = t;
        } else if (dd > 1e-6f && m > 1e-5f) {
            // Heading almost straight at the rule, the spike covers 15 percent of the way to it:
            // at a distance of 10 and m = 1 it is 1.5 long.
            len = std::min(0.15f * dr / m, 100.0f * w.W);
        }
    }

    // The probe reaches as far as the bay does.
    zitem* ray = straight(f, e, zcoord_tag{e.x + len * probe.x, e.y + len * probe.y});
    items_clip_by_region(bay, nullptr, 0, 0, 0, &ray);
    if (ray == nullptr)
        return;
    // Beside a rule the full length inside the bay is used; elsewhere 40 percent of it, so a ray
    // of 2*G lying wholly inside gives a spike of 0.8*G.
    float depth = seg_of(ray).length * (rule_near ? 1.0f : 0.4f);
    itemlist_free(&ray);
    if (depth <= 0.0f)
        return;
    zcoord_tag base = e;
    if (rule_near && depth > 1.2f * w.G + geom_tol) {
        // The return path goes through a base set 1.2*G ahead of the old end, so the spike opens
        // there and not at the corner itself. Its depth is shortened by the same amount.
        base = zcoord_tag{e.x + 1.2f * w.G * a1.x, e.y + 1.2f * w.G * a1.y};
        depth -= 1.2f * w.G;
    }
    const zcoord_tag tip{base.x + depth * probe.x, base.y + depth * probe.y};
    zitem* const next = f->link;
    zitem* back = straight(f, tip, base);
    zitem* tail = back;
    if (!point_same(&base, &e)) {
        tail->link = straight(f, base, e);
        tail = tail->link;
    }
    tail->link = next;
    // The end is moved only after the return pieces have been built from the old end, and f is
    // linked to them last.
    seg_move_end(1, &tip, &fs);
    f->link = back;
}

namespace {

// The rule item nearest to an end of a shape item, both ends of that item
// lying within 1.4*W of it and projecting inside it; null when none.
const zitem* tree_nearest_along_chain(zitemtree* rule_tree, const zitem* shape, float* distance)
{
    const zregionwork& w = regionwork();
    const zitem* best = nullptr;
    *distance = 1e10f;
    if (rule_tree == nullptr)
        return nullptr;
    const float lim = 1.4f * w.W;
    for (const zitem* it = shape; it != nullptr; it = it->link) {
        const zgeomline_tag& s = seg_of(it);
        for (const zcoord_tag& p : {s.start, s.end}) {
            zitem* near = nullptr;
            float d = 1e10f;
            zcoord_tag foot;
            section_nearest_item(rule_tree, &p, lim, &near, &d, &foot);
            if (near == nullptr || d >= *distance)
                continue;
            const zgeomline_tag& rs = seg_of(near);
            bool ok = true;
            // A near end is not enough: the rule must run beside the whole item, so both ends have
            // to lie within the limit and project inside the rule.
            for (const zcoord_tag& q : {s.start, s.end}) {
                zcoord_tag f2;
                float along = 0.0f, off = 0.0f;
                seg_project_point(&rs, &q, &f2, &along, &off);
                ok = ok && std::fabs(off) <= lim && along >= -geom_tol && along <= rs.length + geom_tol;
            }
            if (ok) {
                best = near;
                *distance = d;
            }
        }
    }
    return best;
}

float along_axis(const zcoord_tag& p, const zcoord_tag& o, const zcoord_tag& u)
{
    return (p.x - o.x) * u.x + (p.y - o.y) * u.y;
}

// The out-and-back shape of a pile laid along its longest item; the first
// items of the two passes go to *first and *second.
zitem* pile_shape(std::vector<zitem*>& pile, float t, zitem** first, zitem** second)
{
    // The longest item gives the most reliable axis; the others are turned to point the same way
    // and sorted by their start along it.
    zitem* longest = pile.front();
    for (zitem* p : pile)
        if (seg_of(p).length > seg_of(longest).length)
            longest = p;
    const zcoord_tag o = seg_of(longest).start;
    float l = 0.0f;
    const zcoord_tag u = unit_of(seg_of(longest).end.x - o.x, seg_of(longest).end.y - o.y, &l);
    for (zitem* p : pile)
        if (along_axis(seg_of(p).end, o, u) < along_axis(seg_of(p).start, o, u))
            item_reverse(p);
    std::stable_sort(pile.begin(), pile.end(), [&](const zitem* a, const zitem* b) {
        return along_axis(seg_of(a).start, o, u) < along_axis(seg_of(b).start, o, u);
    });
    std::vector<zitem*> merged;
    for (zitem* p : pile) {
        if (!merged.empty()) {
            zitem* m = merged.back();
            // Items whose starts differ by no more than t are taken as one, and the kept one is
            // lengthened if the other reaches farther. With t = 0.2, the items 0-5 and 0.1-7
            // become 0-7, while one starting at 2 stays separate.
            if (along_axis(seg_of(p).start, o, u) - along_axis(seg_of(m).start, o, u) <= t) {
                if (along_axis(seg_of(p).end, o, u) > along_axis(seg_of(m).end, o, u))
                    seg_move_end(1, &seg_of(p).end, &seg_of(m));
                item_free(&p);
                continue;
            }
        }
        merged.push_back(p);
    }
    pile.swap(merged);
    zitem* shape = nullptr;
    zitem* tail = nullptr;
    const size_t n = pile.size();
    itemlist_append_tail(pile[0], &shape, &tail);
    // The way out joins the ends and the way back joins the starts. For the items 0-5 and 3-9 the
    // shape runs 0, 5, 9, 3, 0, which covers the overlap from both sides.
    for (size_t i = 0; i + 1 < n; ++i)
        itemlist_append_tail(straight(pile[0], seg_of(pile[i]).end, seg_of(pile[i + 1]).end), &shape, &tail);
    // Back along the reversed pile: the last item reversed, then its starts.
    zitem* back = n > 1 ? pile[n - 1] : item_copy(pile[0]);
    back->link = nullptr;
    item_reverse(back);
    itemlist_append_tail(back, &shape, &tail);
    // The last item was reversed in place: its old start is now its end.
    for (size_t i = n - 1; i > 0; --i) {
        const zcoord_tag from = i == n - 1 ? seg_of(back).end : seg_of(pile[i]).start;
        itemlist_append_tail(straight(pile[0], from, seg_of(pile[i - 1]).start), &shape, &tail);
    }
    // Middle items of the pile were only needed for their ends.
    for (size_t i = 1; i + 1 < n; ++i)
        item_free(&pile[i]);
    *first = shape;
    *second = back;
    // The items now belong to the shape or are freed, so the caller may still read the size of the
    // pile but not follow its pointers.
    return shape;
}

}  // namespace

void region_bays_close(zitemtree* rule_tree, zitem** chain)
{
    zregionwork& w = regionwork();
    const float t = 0.2f * w.G + geom_tol;
    zitem head{};
    head.link = *chain;
    bool found = false;
    // Starting the list at a type-102 item keeps a stretch between rules from being cut in two by
    // the list's ends.
    chain_rotate_to_type(region_type_follow, &head, 0, &found);
    *chain = head.link;
    if (!found)
        return;
    std::vector<zitem*> v;
    for (zitem* it = *chain; it != nullptr; it = it->link)
        v.push_back(it);
    size_t i = 0;
    while (i < v.size()) {
        if (v[i]->type == region_type_follow) {
            ++i;
            continue;
        }
        const size_t s = i;
        while (i < v.size() && v[i]->type != region_type_follow)
            ++i;
        const size_t e = i - 1;
        zgeomline_tag chord{};
        // The chord closes the stretch from its end back to its start. A chord near zero length
        // has no direction to judge sides by, so such a stretch is not a bay.
        seg_set_line(&chord, &seg_of(v[e]).end, &seg_of(v[s]).start);
        bool bay = chord.length >= geom_tol;
        for (size_t k = s + 1; k <= e && bay; ++k) {
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&chord, &seg_of(v[k]).start, &foot, &along, &off);
            // All inner joints must lie on the same side of the chord, within the tolerance. A
            // stretch of a single item has none and passes.
            bay = off >= -geom_tol;
        }
        if (!bay)
            continue;
        zitem* loop = nullptr;
        zitem* ltail = nullptr;
        for (size_t k = s; k <= e; ++k) {
            zitem* c = item_copy(v[k]);
            c->link = nullptr;
            itemlist_append_tail(c, &loop, &ltail);
        }
        zitem* ch = straight(v[e], chord.start, chord.end);
        ch->type = 80;
        itemlist_append_tail(ch, &loop, &ltail);

        // Doubled items reaching into the bay are piled: the clip keeps what
        // of the copy lies inside the loop (side 0), so an item piles when
        // some of it lies in the bay. Side 1 would keep the part outside and
        // pile the items that pass the bay by.
        std::vector<zitem*> pile;
        for (zitem* x = w.extra_runs; x != nullptr; x = x->link) {
            zitem* probe = item_copy(x);
            probe->link = nullptr;
            items_clip_by_region(loop, nullptr, 0, 0, 0, &probe);
            if (probe == nullptr)
                continue;
            itemlist_free(&probe);
            zitem* c = item_copy(x);
            c->link = nullptr;
            pile.push_back(c);
            // Marks the item as used so that region_extra_runs_add does not make a separate loop
            // of it.
            x->type = 0;
        }
        if (pile.empty()) {
            itemlist_free(&loop);
            continue;
        }
        zitem* first = nullptr;
        zitem* second = nullptr;
        zitem* shape = pile_shape(pile, t, &first, &second);
        // The decision reads the pile as sorted and merged: its first item
        // starts the shape.
        const int16_t pile_type = first->type;
        // The size is that after merging, so several nearly equal items count as a single one.
        const bool several = pile.size() > 1;
        float nd = 1e10f;
        const zitem* nearest = tree_nearest_along_chain(rule_tree, shape, &nd);
        bool decided = false;
        // For types above 3, mode 0 decides to keep the bay clear in every case, mode 1 in none,
        // and other modes when a rule runs beside the shape closer than Q1.
        if (pile_type > 3)
            decided = w.bay_mode == 0 || (w.bay_mode != 1 && nearest != nullptr && nd < w.Q1);
        if (several || decided) {
            // Both passes get a spike at their end. After the reversal their old starts are their
            // ends, so the same two calls treat the other side, and the second reversal restores
            // the direction.
            region_probe_extend(loop, rule_tree, decided, first, shape);
            region_probe_extend(loop, rule_tree, decided, second, shape);
            chain_reverse(&shape);
            region_probe_extend(loop, rule_tree, decided, first, shape);
            region_probe_extend(loop, rule_tree, decided, second, shape);
            chain_reverse(&shape);
        } else if (nearest != nullptr) {
            // A single item beside a rule: a strip R deep on its far side.
            itemlist_free(&shape->link);
            // Only the first pass is kept, and its segment is copied before the strip is built.
            // With the rule on y = 0, an item from (0, 1) to (4, 1) and R = 2, the strip's far
            // corners are (4, 3) and (0, 3).
            const zgeomline_tag fs = seg_of(shape);
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&seg_of(nearest), &fs.end, &foot, &along, &off);
            float l = 0.0f;
            const zcoord_tag a = unit_of(fs.end.x - foot.x, fs.end.y - foot.y, &l);
            const zcoord_tag q1{fs.end.x + w.R * a.x, fs.end.y + w.R * a.y};
            const zcoord_tag q2{fs.start.x + w.R * a.x, fs.start.y + w.R * a.y};
            zitem* tail = shape;
            tail->link = straight(shape, fs.end, q1);
            tail = tail->link;
            tail->link = straight(shape, q1, q2);
            tail = tail->link;
            tail->link = straight(shape, q2, fs.start);
        } else {
            itemlist_free(&shape);
        }
        // The loop had to live until here because the spikes are clipped against it.
        itemlist_free(&loop);
        if (shape == nullptr)
            continue;
        chain_join_tangent(shape, geom_tol, false);
        zloop* l = nullptr;
        loop_new(&l);
        l->items = shape;
        // The group tells region_outline_bridge to measure the room of a decided bay in the chain
        // tree; the order stays 0 until that function uses the bay.
        l->group = decided ? 1 : 0;
        l->order = 0;
        l->next = w.bays;
        w.bays = l;
    }
}
