// Holding region outlines clear of rules and obstacles.

#include "kernel/contour/region_repair.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/region_outline.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

namespace {

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

float list_length(const zitem* list)
{
    float l = 0.0f;
    for (const zitem* it = list; it != nullptr; it = it->link)
        l += seg_of(it).length;
    return l;
}

bool rotate_to(zitem** list, int16_t type)
{
    zitem head{};
    head.link = *list;
    bool found = false;
    chain_rotate_to_type(type, &head, 0, &found);
    *list = head.link;
    return found;
}

// Signed offset of p from the chord a-b and position along it; the offset is
// positive to the chord's right, so a dip (negative) lies to its left, on
// the side of the loop's own region.
void chord_place(const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& p, float* along, float* off)
{
    float l = 0.0f;
    const zcoord_tag u = point_unit_dir_xy(a.x, a.y, b.x, b.y, &l);
    const zcoord_tag d{p.x - a.x, p.y - a.y};
    *along = vec_dot(d, u);
    *off = -vec_cross(&u, &d);
}

float inside_length(zitem* region, const zitem* item, uint8_t side)
{
    zitem* c = item_copy(item);
    c->link = nullptr;
    items_clip_by_region(region, nullptr, side, 0, 0, &c);
    const float l = list_length(c);
    itemlist_free(&c);
    return l;
}

// Works one free stretch v[from..to]; true when the outline changed.
bool stretch_bridge(zitemtree* chain_tree, std::vector<zitem*>& v, size_t from, size_t to, zitem* copy,
                    bool reversed, bool* bridged)
{
    *bridged = false;
    const zregionwork& w = regionwork();
    if (to <= from)
        return false;
    const zcoord_tag ca = seg_of(v[from]).start, cb = seg_of(v[to]).end;
    const float chord_len = point_dist(ca.x, ca.y, cb.x, cb.y);
    if (chord_len < geom_tol)
        return false;
    float dip_off = -geom_tol, dip_at = 0.0f;
    bool dip = false, above = false;
    std::vector<float> pos(to - from + 1, 0.0f), off(to - from + 1, 0.0f);
    for (size_t k = from + 1; k <= to; ++k) {
        chord_place(ca, cb, seg_of(v[k]).start, &pos[k - from], &off[k - from]);
        if (off[k - from] < dip_off) {
            dip_off = off[k - from];
            dip_at = pos[k - from];
            dip = true;
        }
        above = above || off[k - from] > geom_tol;
    }
    if (!dip)
        return false;
    // K: the high item of the smallest position along the chord; E: the one
    // of the largest. The dip must lie between them: a dip before K takes
    // the stretch's first item as K (position 0), one past E the item after
    // the stretch as E (the chord's length).
    size_t kk = from, ee = to + 1;
    if (above) {
        bool have_k = false, have_e = false;
        float k_at = 0.0f, e_at = 0.0f;
        for (size_t k = from + 1; k <= to; ++k) {
            const size_t i = k - from;
            float pe = 0.0f, oe = 0.0f;
            chord_place(ca, cb, seg_of(v[k]).end, &pe, &oe);
            const bool steady = off[i] >= off[i - 1] - geom_tol && oe >= off[i - 1] - geom_tol;
            if (off[i] <= geom_tol || !steady)
                continue;
            if (pos[i] > geom_tol && (!have_k || pos[i] < k_at)) {
                kk = k;
                k_at = pos[i];
                have_k = true;
            }
            if (pos[i] < chord_len - geom_tol && (!have_e || pos[i] > e_at)) {
                ee = k;
                e_at = pos[i];
                have_e = true;
            }
        }
        if (have_k && dip_at <= k_at)
            kk = from;
        if (have_e && dip_at >= e_at)
            ee = to + 1;
    }
    // E past the list's end is its first item (the loop is closed); the
    // chord then ends at the end of the list's last item.
    if (kk + 1 >= ee)
        return false;
    const zcoord_tag s = seg_of(v[kk]).start, e = seg_of(v[ee - 1]).end;
    zitem* chord = item_new_line_typed(&s, &e, region_type_free, 4);
    const float cl = seg_of(chord).length;
    if (cl < geom_tol) {
        item_free(&chord);
        return false;
    }
    // The chord must lie mostly outside the outline and out of the rule bands.
    zitem* in = item_copy(chord);
    in->link = nullptr;
    items_clip_by_region(copy, nullptr, reversed ? 1 : 0, 0, 0, &in);
    bool ok = list_length(in) <= 0.5f * cl;
    for (const zitem* p = in; p != nullptr && ok; p = p->link)
        if (!point_same(&seg_of(p).start, &s))
            ok = point_same(&seg_of(p).end, &e);
    itemlist_free(&in);
    // Side 0 measures the part of the chord inside a band: a chord that
    // would cut through a rule's band is not used.
    for (const zregionrec* r = w.rule_recs; r != nullptr && ok; r = r->next)
        ok = inside_length(r->band, chord, 0) <= geom_tol * cl;
    if (!ok) {
        item_free(&chord);
        return false;
    }
    // The pocket: the items replaced and the chord back.
    zitem* pocket = nullptr;
    for (size_t k = kk; k < ee; ++k) {
        zitem* c = item_copy(v[k]);
        c->link = nullptr;
        itemlist_concat(c, &pocket);
    }
    zitem* back = item_copy(chord);
    back->link = nullptr;
    item_reverse(back);
    itemlist_concat(back, &pocket);
    zitem* k_item = v[kk];
    seg_of(k_item) = seg_of(chord);
    item_free(&chord);
    for (size_t k = kk + 1; k < ee; ++k) {
        v[k]->link = nullptr;
        item_free(&v[k]);
    }
    v.erase(v.begin() + static_cast<long>(kk + 1), v.begin() + static_cast<long>(ee));
    const size_t ki = kk;
    if (ki > 0)
        items_trim_to_crossing(1, v[ki - 1], v[ki - 1], k_item);
    if (v.size() > 1) {
        zitem* after = v[(ki + 1) % v.size()];
        float pa = 0.0f, po = 0.0f;
        chord_place(seg_of(k_item).start, seg_of(k_item).end, seg_of(after).start, &pa, &po);
        if (pa > 0.5f * seg_of(k_item).length)
            items_trim_to_crossing(2, k_item, after, after);
    }
    // Obstacles whose centre lies in the pocket are wrapped; else a long
    // chord bows inwards.
    zitem* circles = nullptr;
    zitemtree* pocket_tree = nullptr;
    chain_to_temp_tree(pocket, &pocket_tree);
    for (const zitem* o = w.obstacles; o != nullptr; o = o->link) {
        const zgeomline_tag& os = seg_of(o);
        float angle = 0.0f;
        uint8_t br = 0;
        if (itemtree_locate_point(&os.centre, pocket_tree, &angle, &br) == LOCATE_INSIDE) {
            zitem* c = item_new_circle(region_type_free, os.centre.x, os.centre.y, 2.0f * (os.radius + w.M));
            itemlist_concat(c, &circles);
        }
    }
    itemtree_free_nodes(&pocket_tree);
    if (circles != nullptr) {
        zitem* last = outline_notch_insert(k_item, circles);
        std::vector<zitem*> added;
        for (zitem* it = k_item->link; it != nullptr; it = it->link) {
            added.push_back(it);
            if (it == last)
                break;
        }
        v.insert(v.begin() + static_cast<long>(ki + 1), added.begin(), added.end());
        itemlist_free(&circles);
    } else if (seg_of(k_item).length >= 1.4f * w.R) {
        const zgeomline_tag ks = seg_of(k_item);
        zcoord_tag u;
        seg_start_dir(&ks, &u);
        const zcoord_tag mid = point_mid(ks.start, ks.end);
        float depth = std::min(0.35f * ks.length, w.Q0);
        const float step = 0.05f * w.W;
        while (depth > geom_tol) {
            const zcoord_tag m{mid.x - depth * u.y, mid.y + depth * u.x};
            zgeomline_tag arc{};
            seg_arc_3points(&ks.start, &m, &ks.end, &arc);
            zitem* probe = item_copy(k_item);
            probe->link = nullptr;
            seg_of(probe) = arc;
            const float inside = inside_length(pocket, probe, 0);
            item_free(&probe);
            if (inside <= 0.1f * w.W) {
                seg_of(k_item) = arc;
                break;
            }
            if (depth - step < step)
                depth = 0.0f;
            else
                depth -= step;
        }
    }
    // A bay the pocket begins in, or one reaching across the pocket's edge:
    // the stretch is bridged round it instead.
    *bridged = false;
    for (zloop* bay = w.bays; bay != nullptr && !*bridged; bay = bay->next) {
        if (bay->order != 0 || bay->items == nullptr)
            continue;
        bool meets = false;
        zitemtree* bt = nullptr;
        chain_to_temp_tree(bay->items, &bt);
        float angle = 0.0f;
        uint8_t br = 0;
        meets = itemtree_locate_point(&seg_of(pocket).start, bt, &angle, &br) == 1;
        itemtree_free_nodes(&bt);
        if (!meets) {
            // Side 1 keeps the bay's part outside the pocket: the bay reaches
            // across the pocket's edge when some of it, but not all, is left
            // (a bay wholly outside the pocket has nothing to do with it).
            zitem* c = itemlist_copy(bay->items);
            items_clip_by_region(pocket, nullptr, 1, 0, 0, &c);
            const float out = list_length(c);
            itemlist_free(&c);
            meets = out > geom_tol && out < list_length(bay->items) - geom_tol;
        }
        if (!meets)
            continue;
        const std::vector<zitem*> before = v;
        region_outline_bridge(chain_tree, pocket, bay, ki, v);
        if (v == before)
            continue;
        // The way round the bay is final: held apart from the free stretches
        // still to be worked (every such item ends as type 103).
        const std::unordered_set<const zitem*> old(before.begin(), before.end());
        for (zitem* it : v)
            if (old.count(it) == 0)
                it->type = region_type_clear;
        *bridged = true;
    }
    itemlist_free(&pocket);
    return true;
}

// The crossing of the item with the items of the list nearest the item's
// end (at_start: its start); false when none.
bool crossing_with(const zitem* item, const zitem* list, bool at_start, zcoord_tag* at)
{
    const zgeomline_tag& g = seg_of(item);
    const zcoord_tag ref = at_start ? g.start : g.end;
    float best = 1e30f;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        int16_t n = 0;
        zcoord_tag p1, p2;
        seg_intersect(&g, &seg_of(it), &n, &p1, &p2);
        for (int k = 0; k < n && k < 2; ++k) {
            const zcoord_tag& p = k == 0 ? p1 : p2;
            const float d = point_dist(p.x, p.y, ref.x, ref.y);
            if (d < best) {
                best = d;
                *at = p;
            }
        }
    }
    return best < 1e29f;
}

// Splits the closed list where the point lies and rotates it to begin
// there; false when the point is on none of its items.
bool rotate_to_point(zitem** list, const zcoord_tag& p)
{
    std::vector<zitem*> v = itemlist_to_vector(*list);
    for (size_t i = 0; i < v.size(); ++i) {
        const zgeomline_tag& g = seg_of(v[i]);
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&g, &p, &foot, &along, &off);
        if (std::fabs(off) > 0.01f || along < -geom_tol || along > g.length + geom_tol)
            continue;
        size_t first = i;
        if (along > g.length - geom_tol) {
            first = (i + 1) % v.size();
        } else if (along > geom_tol) {
            item_split_at(v[i], &p);
            v.insert(v.begin() + static_cast<long>(i + 1), v[i]->link);
            first = i + 1;
        }
        std::rotate(v.begin(), v.begin() + static_cast<long>(first), v.end());
        *list = itemlist_from_vector(v);
        return true;
    }
    return false;
}

}  // namespace

void region_outline_bridge(zitemtree* chain_tree, const zitem* x, zloop* bay, size_t r, std::vector<zitem*>& v)
{
    const zregionwork& w = regionwork();
    float dmin = 1e30f;
    for (const zregionrec* rec = w.rule_recs; rec != nullptr; rec = rec->next) {
        const zgeomline_tag& rs = seg_of(rec->rule);
        bool near = false;
        for (const zitem* xi = x; xi != nullptr && !near; xi = xi->link) {
            const zgeomline_tag& xs = seg_of(xi);
            float a0 = 0.0f, o0 = 0.0f, a1 = 0.0f, o1 = 0.0f;
            chord_place(xs.start, xs.end, rs.start, &a0, &o0);
            chord_place(xs.start, xs.end, rs.end, &a1, &o1);
            const bool overlaps = std::max(a0, a1) >= 0.0f && std::min(a0, a1) <= xs.length;
            const float lim = 4.0f * w.M + w.W;
            const bool right = (o0 > 0.0f && o0 <= lim) || (o1 > 0.0f && o1 <= lim);
            near = overlaps && right;
        }
        if (!near)
            continue;
        for (const zitem* b = bay->items; b != nullptr; b = b->link) {
            const zgeomline_tag& bs = seg_of(b);
            zcoord_tag mid;
            seg_point_at(&bs, 0.5f * bs.length, &mid);
            for (const zcoord_tag& q : {bs.start, mid}) {
                zcoord_tag foot;
                float along = 0.0f, off = 0.0f;
                seg_project_point(&rs, &q, &foot, &along, &off);
                zcoord_tag c;
                seg_point_at(&rs, std::clamp(along, 0.0f, rs.length), &c);
                dmin = std::min(dmin, point_dist(c.x, c.y, q.x, q.y));
            }
        }
    }
    if (dmin > 1e29f)
        return;
    bay->order = 1;
    float h = (dmin - w.M) * w.K1;
    if (bay->group != 0) {
        const float lim = 1.5f * w.R + 2.0f * w.G;
        float v_near = 1e30f;
        for (const zitem* b = bay->items; b != nullptr && chain_tree != nullptr; b = b->link) {
            zitem* near = nullptr;
            float d = 1e30f;
            zcoord_tag foot;
            section_nearest_item(chain_tree, &seg_of(b).start, lim, &near, &d, &foot);
            if (near != nullptr)
                v_near = std::min(v_near, d);
        }
        h = 0.6f * w.R + w.G;
        if (v_near < 2.0f * w.G)
            h = 0.5f * v_near;
        else if (v_near < lim)
            h = (v_near - 2.0f * w.G) * 0.4f + w.G;
    }
    if (h <= geom_tol)
        return;
    zitem* off = nullptr;
    chain_offset_joined(h, false, true, true, bay->items, &off);
    if (off == nullptr)
        return;
    if (path_signed_area(off) < 0.0)
        chain_reverse(&off);
    // The free stretch around r, between its type-102 neighbours.
    const size_t n = v.size();
    size_t a = r, b = r;
    size_t steps = 0;
    do {
        a = (a + n - 1) % n;
    } while (v[a]->type != region_type_follow && ++steps < n);
    steps = 0;
    do {
        b = (b + 1) % n;
    } while (v[b]->type != region_type_follow && ++steps < n);
    zcoord_tag pa, pb;
    if (v[a]->type != region_type_follow || a == b || !crossing_with(v[a], off, false, &pa) ||
        !crossing_with(v[b], off, true, &pb) || !rotate_to_point(&off, pa)) {
        itemlist_free(&off);
        return;
    }
    // The offset from pa on to pb.
    zitem* path = nullptr;
    for (zitem* it = off; it != nullptr;) {
        zitem* next = it->link;
        zgeomline_tag& g = seg_of(it);
        zcoord_tag foot;
        float along = 0.0f, o = 0.0f;
        seg_project_point(&g, &pb, &foot, &along, &o);
        const bool ends_here = std::fabs(o) <= 0.01f && along >= -geom_tol && along <= g.length + geom_tol;
        it->link = nullptr;
        if (ends_here && along > geom_tol)
            seg_move_end(1, &pb, &g);
        if (!ends_here || along > geom_tol)
            itemlist_concat(it, &path);
        else
            item_free(&it);
        if (ends_here) {
            itemlist_free(&next);
            break;
        }
        it = next;
    }
    off = nullptr;
    for (zitem* it = path; it != nullptr; it = it->link) {
        it->type = region_type_free;
        it->pointage = 4;
        it->subtype = 0;
    }
    seg_move_end(1, &pa, &seg_of(v[a]));
    seg_move_end(2, &pb, &seg_of(v[b]));
    // Items strictly between a and b (cyclic) give way to the path.
    std::vector<zitem*> kept;
    for (size_t i = (b + 0) % n;; i = (i + 1) % n) {
        kept.push_back(v[i]);
        if (i == a)
            break;
    }
    for (size_t i = (a + 1) % n; i != b; i = (i + 1) % n) {
        v[i]->link = nullptr;
        item_free(&v[i]);
    }
    std::vector<zitem*> nv(kept);
    for (zitem* it = path; it != nullptr; it = it->link)
        nv.push_back(it);
    v.swap(nv);
}

void region_outline_join_bays(zitemtree* chain_tree, zitem** list)
{
    zregionwork& w = regionwork();
    for (zloop* bay = w.bays; bay != nullptr && *list != nullptr; bay = bay->next) {
        if (bay->order != 0 || bay->items == nullptr)
            continue;
        zitemtree* t1 = nullptr;
        zitemtree* t2 = nullptr;
        chain_to_temp_tree(*list, &t1);
        chain_to_temp_tree(bay->items, &t2);
        bool cross = false;
        itemtrees_cross(t1, t2, &cross);
        itemtree_free_nodes(&t1);
        itemtree_free_nodes(&t2);
        if (!cross)
            continue;
        // Side 1 keeps the outline outside the bay as it is and re-types the
        // part inside the bay to 19: those are the items the bridge replaces.
        items_clip_by_region(bay->items, nullptr, 1, 1, 19, list);
        std::vector<zitem*> v = itemlist_to_vector(*list);
        size_t r = v.size(), last = v.size();
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i]->type == 19) {
                if (r == v.size())
                    r = i;
                last = i;
                v[i]->type = region_type_free;
            }
        if (r == v.size())
            continue;
        const size_t s = (last + 1) % v.size();
        zitem* x = item_new_line_plain(&seg_of(v[s]).start, &seg_of(v[r]).start);
        region_outline_bridge(chain_tree, x, bay, r, v);
        item_free(&x);
        *list = itemlist_from_vector(v);
    }
}

void region_outline_repair(zitemtree* chain_tree, zitem** list)
{
    const zregionwork& w = regionwork();
    if (*list == nullptr)
        return;
    itemlist_flat_arcs_to_lines(*list);
    zitem* copy = itemlist_copy(*list);
    const bool reversed = path_signed_area(copy) < 0.0;
    if (reversed)
        chain_reverse(&copy);
    for (const zregionrec* r = w.rule_recs; r != nullptr && *list != nullptr; r = r->next) {
        zitem* quad = lineitem_quad_outline(r->rule);
        if (quad == nullptr)
            continue;
        // Side 1 keeps the outline outside the quad as it is; the part
        // inside (the unwanted side) is re-typed 82, to be kept clear.
        items_clip_by_region(quad, nullptr, 1, 1, region_type_clear, list);
        itemlist_free(&quad);
    }
    for (const zitem* o = w.obstacles; o != nullptr && *list != nullptr; o = o->link) {
        const zgeomline_tag& os = seg_of(o);
        zitem* c = item_new_circle(region_type_clear, os.centre.x, os.centre.y, 2.0f * (os.radius + w.M));
        // As for the quads: the part inside the circle is re-typed 82.
        items_clip_by_region(c, nullptr, 1, 1, region_type_clear, list);
        itemlist_free(&c);
    }
    if (*list != nullptr && rotate_to(list, region_type_clear)) {
        std::vector<zitem*> v = itemlist_to_vector(*list);
        for (size_t i = 0; i < v.size();) {
            if (v[i]->type != region_type_free) {
                ++i;
                continue;
            }
            size_t j = i;
            float len = 0.0f;
            while (j < v.size() && v[j]->type == region_type_free)
                len += seg_of(v[j++]).length;
            if (len < 0.5f * w.R)
                for (size_t k = i; k < j; ++k)
                    v[k]->type = region_type_clear;
            i = j;
        }
        rotate_to(list, region_type_clear);
        itemlist_split_arcs_by_sweep(0.4f, *list);
        v = itemlist_to_vector(*list);
        // Stretches already worked are not worked again when a bay bridge
        // re-orders the loop and the scan starts over.
        std::unordered_set<const zitem*> seen;
        auto open = [&](size_t k) { return v[k]->type == region_type_free && seen.count(v[k]) == 0; };
        for (size_t i = 0; i < v.size();) {
            if (!open(i)) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j + 1 < v.size() && open(j + 1))
                ++j;
            const long before = static_cast<long>(v.size());
            bool bridged = false;
            stretch_bridge(chain_tree, v, i, j, copy, reversed, &bridged);
            *list = itemlist_from_vector(v);
            if (bridged) {
                // Each bay bridges once (it is marked used), so this ends.
                i = 0;
                continue;
            }
            const long next = static_cast<long>(j + 1) + static_cast<long>(v.size()) - before;
            const size_t end = static_cast<size_t>(std::max(next, static_cast<long>(i + 1)));
            for (size_t k = i; k < end && k < v.size(); ++k)
                seen.insert(v[k]);
            i = end;
        }
    }
    itemlist_free(&copy);
    for (zitem* it = *list; it != nullptr; it = it->link)
        if (it->type != region_type_follow) {
            it->type = region_type_free;
            it->pointage = 4;
            it->subtype = 0;
        }
}
