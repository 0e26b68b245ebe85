// Notch shapes of the region mode.

#include "kernel/contour/region_notch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/region_outline.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/geom/item_measure.h"

namespace {

// The item is taken as a line item with no test of its kind here, so a caller walking mixed items
// has to test kind first, as probe_free_depth does.
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }
zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }

// d is a distance only while v has unit length; a negative d steps backwards, which is how the far
// end of a chord is set in.
zcoord_tag along(const zcoord_tag& p, const zcoord_tag& v, float d) { return zcoord_tag{p.x + d * v.x, p.y + d * v.y}; }

zitem* free_line(const zcoord_tag& p, const zcoord_tag& q, int16_t type = region_type_free)
{
    return item_new_line_typed(&p, &q, type, 4);
}

// The item starts as a straight one and its geometry is then overwritten. The sign of sweep gives
// the turning direction, so the length takes its absolute value. An arc shorter than geom_tol,
// such as one scaled to radius 0, becomes a straight segment again.
zitem* free_arc(const zcoord_tag& s, const zcoord_tag& e, const zcoord_tag& c, float radius, float sweep)
{
    zitem* it = free_line(s, e);
    zgeomline_tag& g = seg_of(it);
    g.centre = c;
    g.radius = radius;
    g.sweep = sweep;
    g.length = std::fabs(sweep) * radius;
    if (g.length < geom_tol)
        seg_set_line(&g, &s, &e);
    return it;
}

zcoord_tag toward(const zcoord_tag& from, const zcoord_tag& to, float f)
{
    return zcoord_tag{from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)};
}

}  // namespace

// Works in the chord's own frame, with u along it and n to its left, so exchanging A and B gives
// the shape on the other side. The new items are gathered in a local list and cleaned there before
// they join *shape, which may already hold shapes of earlier calls. The caller owns both lists.
void notch_shape_build(const zcoord_tag& a0, const zcoord_tag& b0, float depth, float angle, bool plain_ends,
                       bool split, zitem** shape, zitem** extra)
{
    const zregionwork& w = regionwork();
    const float k = notch_flank_factor(angle);
    float len = 0.0f;
    const zcoord_tag u = point_unit_dir_xy(a0.x, a0.y, b0.x, b0.y, &len);
    zcoord_tag a = a0, b = b0;
    if (!plain_ends) {
        // Each end moves by at most 0.4 of the chord, so at least a fifth of it remains and the
        // ends cannot swap. With N = 1 a chord of 10 becomes 8, and one of 2 is set in by 0.8 and
        // becomes 0.4. The length is measured again because the arc is derived from it.
        const float in = std::min(w.N, 0.4f * len);
        a = along(a0, u, in);
        b = along(b0, u, -in);
        len = point_dist(a.x, a.y, b.x, b.y);
    }
    const zcoord_tag n{-u.y, u.x};
    const float m = w.M;
    const zcoord_tag bs = along(b, n, m), ae = along(a, n, m);
    const zcoord_tag mid{0.5f * (bs.x + ae.x), 0.5f * (bs.y + ae.y)};
    // k is the centre's offset from the chord in units of half its length. Zero puts the centre on
    // the chord and gives a half circle, a positive k moves it left for a flatter arc, and a
    // negative k moves it right so that the arc overhangs the ends.
    const zcoord_tag c = along(mid, n, 0.5f * len * k);
    const float r = point_dist(c.x, c.y, ae.x, ae.y);
    // The flank angle is the half sweep; the arc bulges back over the chord.
    const float sweep = -2.0f * std::atan2(0.5f * len, 0.5f * len * k);
    zitem* items = nullptr;
    // The sag is counted from the chord already shifted left by M, so the arc reaches sag - M
    // beyond the real chord. That is why it is compared with depth - M. The test for a positive
    // sag also protects the division below.
    const float sag = r - 0.5f * len * k;
    if (sag > depth - m + geom_tol && sag > 0.0f) {
        // Both corners get the full arc scaled by f about bs and ae, which keeps the sweep and
        // brings the sag down to depth - M. For a chord of 10 at pi/2 with M = 0.5 and depth 2,
        // the sag is 5 and f = 0.3: two arcs of radius 1.5, with a straight from x = 7 to x = 3. A
        // depth below M gives f = 0 and leaves just the straight.
        const float f = std::max(0.0f, (depth - m) / sag);
        const zcoord_tag e1 = toward(bs, ae, f), s2 = toward(ae, bs, f);
        itemlist_concat(free_arc(bs, e1, toward(bs, c, f), f * r, sweep), &items);
        const float flat = point_dist(e1.x, e1.y, s2.x, s2.y);
        if (split && flat > w.notch_min + 0.01f) {
            float fl = 0.0f;
            const zcoord_tag v = point_unit_dir_xy(e1.x, e1.y, s2.x, s2.y, &fl);
            // The gap sits in the middle: a bottom of 4 with notch_min 1 leaves two pieces of 1.5.
            // The 0.01 in the test above keeps these pieces from shrinking to nothing.
            const float half = 0.5f * (flat - w.notch_min);
            itemlist_concat(free_line(e1, along(e1, v, half)), &items);
            itemlist_concat(free_line(along(s2, v, -half), s2), &items);
        } else {
            itemlist_concat(free_line(e1, s2), &items);
        }
        itemlist_concat(free_arc(s2, ae, toward(ae, c, f), f * r, sweep), &items);
    } else {
        itemlist_concat(free_arc(bs, ae, c, r, sweep), &items);
    }
    const zcoord_tag am = along(a, n, -m);
    if (plain_ends) {
        itemlist_concat(free_line(ae, am), &items);
    } else {
        // The cross item stands at the unmoved A, while the half circle below turns about the
        // set-in one.
        const zcoord_tag a0p = along(a0, n, m), a0m = along(a0, n, -m);
        itemlist_concat(free_line(a0p, a0m, region_type_follow), extra);
        // On a set-in chord shorter than 2M the half circle is left out, and the shape then ends
        // at ae.
        if (len >= 2.0f * m)
            itemlist_concat(free_arc(ae, am, a, m, -geom_pi), &items);
    }
    int16_t count = 0;
    // Arcs that collapsed at f = 0 are removed here, so a shape of depth 0 with plain ends keeps
    // its straight and its cross item. The count is not used.
    itemlist_drop_tiny_n(&items, &count);
    itemlist_concat(items, shape);
}

void notch_shape_extent(float length, float depth, float angle, zsize_tag* extent)
{
    // Measures a throwaway shape built along the x axis. An overhanging flank therefore shows as
    // xmin below 0 and xmax above length. Both lists are freed before returning.
    zitem* shape = nullptr;
    zitem* extra = nullptr;
    notch_shape_build(zcoord_tag{0.0f, 0.0f}, zcoord_tag{length, 0.0f}, depth, angle, true, false, &shape, &extra);
    *extent = zsize_tag{0.0f, length, 0.0f, 0.0f};
    // The first item replaces the preset extent instead of widening it; the preset, a flat strip
    // along the chord, remains if the shape is empty.
    bool first = true;
    for (const zitem* it = shape; it != nullptr; it = it->link) {
        float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;
        seg_x_range(&seg_of(it), 0.0f, &x0, &x1);
        seg_y_range(&seg_of(it), 0.0f, &y0, &y1);
        if (first) {
            *extent = zsize_tag{x0, x1, y0, y1};
            first = false;
            continue;
        }
        extent->xmin = std::min(extent->xmin, x0);
        extent->ymin = std::min(extent->ymin, y0);
        extent->xmax = std::max(extent->xmax, x1);
        extent->ymax = std::max(extent->ymax, y1);
    }
    itemlist_free(&shape);
    itemlist_free(&extra);
}

void region_notch_pair(const zitem* previous, const zitem* notch, const zitem* next, zitem** shapes, zitem** extra)
{
    const zregionwork& w = regionwork();
    const zgeomline_tag& s = seg_of(notch);
    float len = 0.0f;
    const zcoord_tag u = point_unit_dir_xy(s.start.x, s.start.y, s.end.x, s.end.y, &len);
    // The cap keeps A before B on a short item: at least twice geom_tol of chord remains between
    // them.
    const float in = std::min(-w.E1, 0.5f * len - geom_tol);
    const zcoord_tag a = along(s.start, u, in), b = along(s.end, u, -in);
    float push = 0.0f, depth = 0.0f;
    notch_depths(notch, &push, &depth);
    // Room left by collinear neighbours: one ending before A, one starting
    // after B. The limit is the signed gap from the neighbour's end to this
    // item's end, positive outwards; a neighbour ending between the start
    // and A gives a negative one, which still limits the shape.
    bool limited = false;
    float limit = 0.0f;
    // Writes the position along the notch item, counted from its start, even when the point is
    // refused for lying more than 0.1 off the carrier line.
    auto on_carrier = [&](const zcoord_tag& p, float* pos) {
        const zcoord_tag d{p.x - s.start.x, p.y - s.start.y};
        *pos = vec_dot(d, u);
        return std::fabs(vec_cross(&u, &d)) <= 0.1f;
    };
    float pos = 0.0f;
    if (previous != nullptr && on_carrier(seg_of(previous).end, &pos) && pos <= in) {
        limit = -pos;
        limited = true;
    }
    // With a length of 10 and a set-in of 1, a neighbour starting at 9.5 is accepted and gives a
    // gap of -0.5. The smaller of the two gaps decides, since one angle shapes both flanks.
    if (next != nullptr && on_carrier(seg_of(next).start, &pos) && pos >= len - in) {
        const float l = pos - len;
        limit = limited ? std::min(limit, l) : l;
        limited = true;
    }
    const float chord = point_dist(a.x, a.y, b.x, b.y);
    float angle = w.notch_angle;
    if (limited) {
        // Half of the gap beyond notch_base goes to this item. The set-in is added because
        // overhang is measured from A and B, not from the item's ends. A gap of 0.5 with
        // notch_base 0.5 and set-in 1 leaves room 1; a gap of -0.5 leaves 0.5.
        const float room = 0.5f * (limit - w.notch_base) + in;
        auto fits = [&](float t) {
            zsize_tag e{};
            notch_shape_extent(chord, depth, t, &e);
            return std::max(-e.xmin, e.xmax - chord) <= room;
        };
        if (!fits(angle)) {
            // Bisection toward pi/2, ending on the last angle that fits.
            float step = 0.5f * (geom_half_pi - angle);
            // pi/2 is the fallback when no trial fits; it is not tested against the room itself.
            float fitting = geom_half_pi;
            angle += step;
            while (std::fabs(step) > 0.0025f) {
                step *= 0.5f;
                const bool ok = fits(angle);
                if (ok)
                    fitting = angle;
                angle += ok ? -step : step;
            }
            // The loop changes the angle after its last test, so the final value has to be tested
            // once more before it is preferred to the last one that fitted.
            angle = fits(angle) ? angle : fitting;
        }
    }
    notch_shape_build(a, b, depth, angle, w.no_rule_outlines != 0, w.notch_both != 0, shapes, extra);
    // With the ends exchanged the shape falls on the other side of the item. It takes notch_angle
    // as it is, whatever the search above found.
    notch_shape_build(b, a, depth, w.notch_angle, w.no_rule_outlines != 0, w.notch_both != 0, shapes, extra);
}

namespace {

// Position of p along the notch item q and its signed distance (positive
// to the right of q).
void notch_place(const zgeomline_tag& q, const zcoord_tag& p, float* along, float* off)
{
    // Neither result is clamped: a point before the start gives a negative position and one past
    // the end a position above the length. Callers use this to see how far beyond the item a point
    // lies.
    float l = 0.0f;
    const zcoord_tag u = point_unit_dir_xy(q.start.x, q.start.y, q.end.x, q.end.y, &l);
    const zcoord_tag d{p.x - q.start.x, p.y - q.start.y};
    *along = vec_dot(d, u);
    *off = -vec_cross(&u, &d);
}

// The nearest distance from the foot along dir at which a probe of the
// given length meets the band (half width hw) of an item of the tree.
float probe_free_depth(zitemtree* tree, const zcoord_tag& foot, const zcoord_tag& dir, float length, float hw)
{
    // Without a tree nothing limits the depth, and the full length is returned, as it is when no
    // band is met.
    if (tree == nullptr)
        return length;
    const zcoord_tag end{foot.x + length * dir.x, foot.y + length * dir.y};
    // The probe and the bands are temporary items owned here; they exist so that seg_intersect can
    // be used on their segments.
    zitem* probe = item_new_line_plain(&foot, &end);
    // Widened by hw because an item passing beside the probe can still reach it with its band.
    zsize_tag box{std::min(foot.x, end.x) - hw, std::max(foot.x, end.x) + hw, std::min(foot.y, end.y) - hw,
                  std::max(foot.y, end.y) + hw};
    float best = length;
    itemtree_each_in_box(tree, box, [&](const zitem* it) {
        if (it->kind != TLINE)
            return;
        zitem* band = lineitem_band(it, hw);
        for (const zitem* b = band; b != nullptr; b = b->link) {
            int16_t n = 0;
            zcoord_tag p1, p2;
            seg_intersect(&seg_of(probe), &seg_of(b), &n, &p1, &p2);
            for (int k = 0; k < n && k < 2; ++k) {
                const zcoord_tag& p = k == 0 ? p1 : p2;
                best = std::min(best, point_dist(p.x, p.y, foot.x, foot.y));
            }
        }
        itemlist_free(&band);
    });
    item_free(&probe);
    return best;
}

}  // namespace

// Each item of the run has its end moved along the normal of q, and the start of the following
// item goes with it, so the outline stays joined. v must hold the whole outline in list order,
// because neighbours are found by index.
void region_notch_cut(zitemtree* union_tree, std::vector<zitem*>& v, zitem* q, float from, float to, float depth,
                      float step, size_t nearest, bool* changed)
{
    const zregionwork& w = regionwork();
    const zgeomline_tag& qs = seg_of(q);
    float ql = 0.0f;
    const zcoord_tag u = point_unit_dir_xy(qs.start.x, qs.start.y, qs.end.x, qs.end.y, &ql);
    // Only the end is tested, since the end is what gets moved; an item's start is moved through
    // its predecessor.
    auto in_reach = [&](const zitem* it) {
        float al = 0.0f, of = 0.0f;
        notch_place(qs, seg_of(it).end, &al, &of);
        return it->type == region_type_free && std::fabs(of) <= depth && al >= from && al <= to;
    };
    // The run of free items round the nearest one whose ends stay near q;
    // the outline is closed, so the run goes on across the list's ends.
    const size_t n = v.size();
    // The nearest item counts without a test. The run first grows backwards to find its beginning
    // a, then forwards, and count < n stops both walks once the whole outline is taken, so no item
    // is moved twice.
    size_t a = nearest, count = 1;
    while (count < n && in_reach(v[(a + n - 1) % n])) {
        a = (a + n - 1) % n;
        ++count;
    }
    while (count < n && in_reach(v[(a + count) % n]))
        ++count;
    float least = 1e30f;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = (a + k) % n;
        zgeomline_tag& g = seg_of(v[i]);
        float al = 0.0f, of = 0.0f;
        notch_place(qs, g.end, &al, &of);
        const float wd = std::fabs(of);
        const zcoord_tag foot{qs.start.x + al * u.x, qs.start.y + al * u.y};
        // Points from q toward the side the end is already on; an end exactly on the line goes to
        // the right.
        zcoord_tag dir = of >= 0.0f ? zcoord_tag{u.y, -u.x} : zcoord_tag{-u.y, u.x};
        // Zero beside q; beyond either end it grows by 0.3 of the distance past that end and
        // loosens the limit found by the probe.
        const float penalty = 0.3f * std::max({0.0f, -al, al - ql});
        float m = std::fabs(depth - wd) / 2.0f + depth + w.notch_base + w.G;
        m = std::min(m, probe_free_depth(union_tree, foot, dir, m, 0.5f * step + geom_tol) + penalty);
        const float aa = (2.2f * wd + w.M) / depth;
        // With depth 4.5, M 0.5, notch_base 0.5, no obstacle and an end 1 away, m - G is 6.75 and
        // bb is 14.5 / 3 = 4.83. Here aa is 2.7 / 4.5 = 0.6, so the blend gives 0.4 * 1 + 0.6 *
        // 4.83 = 3.3.
        float bb = ((m - w.G) * 2.0f + wd) / 3.0f;
        if (aa < 1.0f)
            bb = (1.0f - aa) * wd + aa * bb;
        // An end is not drawn closer to q, even where the probe finds little room.
        bb = std::max(bb, wd);
        if (penalty > 0.0f)
            bb = 0.81f * bb + 0.19f * wd;
        const zcoord_tag np{foot.x + bb * dir.x, foot.y + bb * dir.y};
        // The start is read afresh because the previous step may have moved it. Both items are set
        // as straight segments, so an arc in the run, or the item right after it, loses its curve.
        const zcoord_tag st = g.start;
        seg_set_line(&g, &st, &np);
        // In an outline of one item the successor would be the item itself, so its start is left
        // alone.
        if (n > 1) {
            zgeomline_tag& next = seg_of(v[(i + 1) % n]);
            const zcoord_tag ne = next.end;
            seg_set_line(&next, &np, &ne);
        }
        least = std::min(least, bb);
        *changed = true;
    }
    if (least < 1e29f) {
        float push = 0.0f, shape = 0.0f;
        notch_depths(q, &push, &shape);
        // The end that finished closest decides. At least M is kept as room, so a crowded notch
        // does not lose its depth entirely.
        const float room = std::max(least - w.notch_base, w.M);
        // The depth is stored as a fraction of notch_scale in 255 steps. A room of 2.8 at scale 4
        // gives 178.6 and is cut to 178. The change stays on the shared notch item, so shapes
        // built from it later are shallower too.
        if (shape > room)
            q->subtype = static_cast<uint8_t>(std::min(255.0f, room * 255.0f / w.notch_scale + 0.1f));
    }
}

void region_notches_apply(zitemtree* union_tree, zitem** items, bool* changed)
{
    const zregionwork& w = regionwork();
    *changed = false;
    for (zitem* q = w.notch_items; q != nullptr && *items != nullptr; q = q->link) {
        const zgeomline_tag& qs = seg_of(q);
        float push = 0.0f, shape = 0.0f;
        notch_depths(q, &push, &shape);
        zsize_tag e{};
        notch_shape_extent(qs.length, shape, w.notch_angle, &e);
        // The window is relative to q's start and includes any overhang of the flanks, widened by
        // notch_base at both ends.
        const float from = e.xmin - w.notch_base, to = e.xmax + w.notch_base;
        const float t = 0.3f * (to - from);
        if (!(t > geom_tol))
            continue;
        // Within D of q: some end or the middle of the item is.
        auto near_q = [&](const zitem* it) {
            const zgeomline_tag& g = seg_of(it);
            zcoord_tag mid;
            seg_point_at(&g, 0.5f * g.length, &mid);
            for (const zcoord_tag& p : {g.start, mid, g.end}) {
                float al = 0.0f, of = 0.0f;
                notch_place(qs, p, &al, &of);
                // Beside q this is 0 and the plain offset counts; past an end the distance is
                // taken to that end. A point 3 beyond and 4 to the side is 5 away.
                const float beyond = al < 0.0f ? -al : std::max(0.0f, al - qs.length);
                if (std::hypot(beyond, of) <= push)
                    return true;
            }
            return false;
        };
        // Long free items near q are split into pieces no longer than t.
        for (zitem* it = *items; it != nullptr; it = it->link) {
            zgeomline_tag& g = seg_of(it);
            if (it->type != region_type_free || g.length <= t || !near_q(it))
                continue;
            // Adding one after rounding down makes every piece shorter than t: a length of 20 with
            // t = 3 gives 7 pieces of about 2.86.
            const int pieces = static_cast<int>(std::floor(g.length / t)) + 1;
            // Worked out before cutting, because g refers to the first piece and its length
            // changes with the first split.
            const float part = g.length / static_cast<float>(pieces);
            zitem* cur = it;
            for (int k = 1; k < pieces; ++k) {
                zcoord_tag p;
                // The cut is measured from the start of the remaining piece, so the same distance
                // serves each time.
                seg_point_at(&seg_of(cur), part, &p);
                item_split_at(cur, &p);
                cur = cur->link;
            }
            // Resumes at the last piece, so that the new ones are not examined again.
            it = cur;
        }
        // Taken after the splitting and anew for each notch item, since new pieces change the
        // indices.
        std::vector<zitem*> v;
        for (zitem* it = *items; it != nullptr; it = it->link)
            v.push_back(it);
        // The nearest free item on each side of q whose end projects into the window.
        for (int side = 0; side < 2; ++side) {
            // The list size stands for nothing found. Starting bd at push means that an end must
            // be strictly nearer than the push-back to trigger a cut.
            size_t best = v.size();
            float bd = push;
            for (size_t i = 0; i < v.size(); ++i) {
                if (v[i]->type != region_type_free)
                    continue;
                float al = 0.0f, of = 0.0f;
                notch_place(qs, seg_of(v[i]).end, &al, &of);
                if (al < from || al > to || ((of < 0.0f) != (side == 0)))
                    continue;
                if (std::fabs(of) < bd) {
                    bd = std::fabs(of);
                    best = i;
                }
            }
            if (best < v.size())
                region_notch_cut(union_tree, v, q, from, to, push, t, best, changed);
        }
    }
}

void region_notches_rebuild(zitem* union_list, zitem* last, zitemtree** union_tree)
{
    const zregionwork& w = regionwork();
    if (union_list == nullptr || last == nullptr)
        return;
    // The tree's nodes go before the items they cover are freed.
    itemtree_free_nodes(union_tree);
    itemlist_free(&last->link);
    zitem* shapes = nullptr;
    zitem* extra = nullptr;
    for (const zitem* q = w.notch_items; q != nullptr; q = q->link) {
        const zgeomline_tag& s = seg_of(q);
        float len = 0.0f;
        const zcoord_tag u = point_unit_dir_xy(s.start.x, s.start.y, s.end.x, s.end.y, &len);
        // The same set-in as in region_notch_pair, so both place their shapes on the same chord;
        // change them together.
        const float in = std::min(-w.E1, 0.5f * len - geom_tol);
        const zcoord_tag a = along(s.start, u, in), b = along(s.end, u, -in);
        float push = 0.0f, depth = 0.0f;
        notch_depths(q, &push, &depth);
        notch_shape_build(a, b, depth, w.notch_angle, true, false, &shapes, &extra);
        notch_shape_build(b, a, depth, w.notch_angle, true, false, &shapes, &extra);
    }
    itemlist_free(&extra);
    // The shapes must be linked in before the tree is built, or it would not cover them. last
    // itself is kept, which lets a further call replace them.
    last->link = shapes;
    chain_to_temp_tree(union_list, union_tree);
}
