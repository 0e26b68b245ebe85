// Chain edits of the face preparation for meshing. The cuts are made at
// points on the items themselves, so lines stay lines and arcs keep their
// centre and radius.

#include "kernel/foldgeom/mesh_outline_prep.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop_build.h"
#include "kernel/fold3d/bend_line_split.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/path_area.h"
#include "kernel/core/item.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

// The point at a fraction of the item's own length.
zcoord_tag item_point_at(zitem* item, float fraction)
{
    zitem* rest = item->link;
    item->link = nullptr;
    zcoord_tag p;
    chain_point_at(item, fraction * item_length(item), &p);
    item->link = rest;
    return p;
}

}  // namespace

void chain_ends_shorten(zitem* chain)
{
    if (!chain)
        return;
    zitem* last = chain;
    while (last->link)
        last = last->link;
    const zcoord_tag end_cut = item_point_at(last, 0.8f);
    const zcoord_tag start_cut = item_point_at(chain, 0.2f);
    item_trim_at_point(2, &start_cut, chain);
    item_trim_at_point(1, &end_cut, last);
}

namespace {

constexpr float PREP_TOL = 0.005f;

float dist(zcoord_tag a, zcoord_tag b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Splits the chain's item nearest to p at its foot, unless the foot lies
// within 0.005 of that item's ends.
void chain_split_near(zitem* chain, zcoord_tag p)
{
    zcoord_tag foot{};
    float along = 0;
    zitem* it = chain_nearest_point(chain, &p, &foot, &along);
    if (!it || it->kind != TLINE)
        return;
    zcoord_tag s{}, e{};
    item_end_points(it, &s, &e);
    if (dist(foot, s) > PREP_TOL && dist(foot, e) > PREP_TOL)
        item_split_at(it, &foot);
}

// Where the point lies against the closed chain (a locate code).
int16_t chain_locate(const zitem* chain, zcoord_tag p)
{
    zitemtree* tree = loop_work_tree(itemlist_copy(chain));
    const int16_t where = itemtree_locate_point_tol(&p, tree, PREP_TOL);
    if (tree)
        itemtree_free(&tree);
    return where;
}

zsize_tag chain_box(const zitem* chain)
{
    zsize_tag b{};
    itemlist_extent(const_cast<zitem*>(chain), &b);
    return b;
}

}  // namespace

zitem* chord_longest_inside(const zitem* line, zitem* chain, zitemtree* region, zitem** out)
{
    if (!line || line->kind != TLINE || !region)
        return nullptr;
    const zgeomline_tag& l = item_as_line(line)->seg;
    const float len = dist(l.start, l.end);
    if (!(len > 0))
        return nullptr;
    const zcoord_tag u{(l.end.x - l.start.x) / len, (l.end.y - l.start.y) / len};
    struct zhit {
        float at;
        zcoord_tag p;
    };
    std::vector<zhit> hits;
    for (const zitem* it = chain; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        int16_t n = 0;
        zcoord_tag p[2]{};
        seg_intersect(&l, &item_as_line(it)->seg, &n, &p[0], &p[1]);
        for (int k = 0; k < n && k < 2; k++)
            hits.push_back({(p[k].x - l.start.x) * u.x + (p[k].y - l.start.y) * u.y, p[k]});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const zhit& a, const zhit& b) { return a.at < b.at; });
    std::vector<zhit> kept;
    for (const zhit& h : hits)
        if (kept.empty() || h.at - kept.back().at > PREP_TOL)
            kept.push_back(h);
    int best = -1;
    float best_len = 0;
    for (size_t i = 0; i + 1 < kept.size(); i++) {
        const float span = kept[i + 1].at - kept[i].at;
        const zcoord_tag mid{0.5f * (kept[i].p.x + kept[i + 1].p.x), 0.5f * (kept[i].p.y + kept[i + 1].p.y)};
        if (span > best_len && itemtree_locate_point_tol(&mid, region, PREP_TOL) == LOCATE_INSIDE) {
            best = static_cast<int>(i);
            best_len = span;
        }
    }
    if (best < 0)
        return nullptr;
    const zcoord_tag a = kept[best].p, b = kept[best + 1].p;
    itemlist_append(out, item_new_line_typed(&a, &b, 14, 0));
    chain_split_near(chain, a);
    chain_split_near(chain, b);
    return item_new_line_typed(&b, &a, 14, 0);
}

void nested_loops_separate(zloop** loops, zloop** holes, zitem** pieces)
{
    // Loops inside a larger loop of the list become holes.
    std::vector<zloop*> inner;
    for (zloop* l = *loops; l; l = l->next) {
        if (!l->items)
            continue;
        const zsize_tag lb = chain_box(l->items);
        zcoord_tag in{};
        chain_interior_point(l->items, &in);
        for (zloop* m = *loops; m; m = m->next) {
            if (m == l || !m->items)
                continue;
            const zsize_tag mb = chain_box(m->items);
            if ((mb.xmax - mb.xmin) + (mb.ymax - mb.ymin) <= (lb.xmax - lb.xmin) + (lb.ymax - lb.ymin) ||
                !extent_overlap(&lb, &mb))
                continue;
            if (chain_locate(m->items, in) == LOCATE_INSIDE) {
                inner.push_back(l);
                break;
            }
        }
    }
    for (zloop* l : inner) {
        looplist_unlink(l, loops);
        l->next = nullptr;
        looplist_append(l, holes);
    }
    // Holes that meet the loop around them at two or more corners are cut
    // there into open pieces.
    for (zloop* h = *holes; h;) {
        zloop* next = h->next;
        if (!h->items || h->kind == LOOP_OPEN) {
            h = next;
            continue;
        }
        zcoord_tag in{};
        chain_interior_point(h->items, &in);
        std::vector<zcoord_tag> shared;
        for (const zloop* m = *loops; m && shared.empty(); m = m->next) {
            if (!m->items || chain_locate(m->items, in) != LOCATE_INSIDE)
                continue;
            for (const zitem* it = h->items; it; it = it->link) {
                const zcoord_tag s = item_start_point_val(it);
                for (const zitem* o = m->items; o; o = o->link)
                    if (dist(s, item_start_point_val(o)) <= PREP_TOL) {
                        shared.push_back(s);
                        break;
                    }
            }
            if (shared.size() < 2)
                shared.clear();
        }
        if (shared.size() >= 2) {
            // Rotate the closed chain to start at the first shared corner;
            // every further shared corner then ends one open chain.
            zitem* items = loop_take_items(h);
            std::vector<zitem*> v = itemlist_unlink_to_vector(items);
            size_t start = 0;
            for (size_t i = 0; i < v.size(); i++)
                if (dist(item_start_point_val(v[i]), shared.front()) <= PREP_TOL) {
                    start = i;
                    break;
                }
            std::rotate(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(start), v.end());
            for (zitem* it : v)
                itemlist_append(pieces, it);
            looplist_remove(h, holes);
        }
        h = next;
    }
}

namespace {

zitem* chain_last_item(zitem* chain)
{
    while (chain && chain->link)
        chain = chain->link;
    return chain;
}

// The vertical line at x across the box, 1 beyond it at both ends.
zitem* vertical_across(float x, const zsize_tag& box)
{
    const zcoord_tag a{x, box.ymin - 1.0f}, b{x, box.ymax + 1.0f};
    return item_new_line_typed(&a, &b, 14, 0);
}

// True when some line or arc of a crosses or touches one of b.
bool chains_cross(const zitem* a, const zitem* b)
{
    for (const zitem* p = a; p; p = p->link) {
        if (p->kind != TLINE)
            continue;
        for (const zitem* q = b; q; q = q->link) {
            if (q->kind != TLINE)
                continue;
            int16_t n = 0;
            zcoord_tag h1{}, h2{};
            seg_intersect(&item_as_line(p)->seg, &item_as_line(q)->seg, &n, &h1, &h2);
            if (n > 0)
                return true;
        }
    }
    return false;
}

// The closed runs of the chain (a run ends where it comes back to its
// start); the one with the largest area is kept, counter-clockwise, the
// others are freed.
zitem* largest_closed_run(zitem* chain)
{
    zitem* best = nullptr;
    double best_area = 0;
    while (chain) {
        const zcoord_tag s = item_start_point_val(chain);
        zitem* last = chain;
        while (last->link && dist(item_end_point_val(last), s) > PREP_TOL)
            last = last->link;
        zitem* rest = last->link;
        last->link = nullptr;
        double area = path_signed_area(chain);
        if (area < 0) {
            chain_reverse(&chain);
            area = -area;
        }
        if (area > best_area) {
            itemlist_free(&best);
            best = chain;
            best_area = area;
        } else {
            itemlist_free(&chain);
        }
        chain = rest;
    }
    return best;
}

// The region lies (in part) between the outline and the inset: its items
// cross the inset, or its first point lies inside the outline and outside
// the inset.
bool region_in_band(const zitem* region, const zitem* outline, const zitem* inset)
{
    if (!region)
        return false;
    if (chains_cross(region, inset))
        return true;
    const zcoord_tag p = item_start_point_val(region);
    return chain_locate(outline, p) == LOCATE_INSIDE && chain_locate(inset, p) != LOCATE_INSIDE;
}

// The items of the closed chain from the item starting at a up to the item
// ending at b, unlinked from it (null when a or b is not an item end).
zitem* closed_part(zitem** chain, zcoord_tag a, zcoord_tag b)
{
    zitem* from = nullptr;
    for (zitem* it = *chain; it && !from; it = it->link)
        if (dist(item_start_point_val(it), a) <= PREP_TOL)
            from = it;
    if (!from)
        return nullptr;
    chain_rotate_to_item(from, chain);
    zitem* to = *chain;
    while (to && dist(item_end_point_val(to), b) > PREP_TOL)
        to = to->link;
    if (!to)
        return nullptr;
    zitem* part = *chain;
    *chain = to->link;
    to->link = nullptr;
    return part;
}

// The band between the closed outline and the inset inside it as one closed
// run: the outline from its start, across to the nearest corner of the
// inset, the inset backwards round to that corner, and back.
zitem* keyhole_band(const zitem* outline, const zitem* inset)
{
    const zcoord_tag o = item_start_point_val(outline);
    zitem* hole = itemlist_copy(inset);
    zitem* nearest = hole;
    for (zitem* it = hole; it; it = it->link)
        if (dist(item_start_point_val(it), o) < dist(item_start_point_val(nearest), o))
            nearest = it;
    chain_rotate_to_item(nearest, &hole);
    chain_reverse(&hole);
    const zcoord_tag i = item_end_point_val(chain_last_item(hole));
    zitem* band = itemlist_copy(outline);
    itemlist_append(&band, item_new_line_typed(&o, &i, 14, 0));
    itemlist_concat(hole, &band);
    itemlist_append(&band, item_new_line_typed(&i, &o, 14, 0));
    return band;
}

zcontour* contour_of(zitem* items, int16_t kind)
{
    zcontour* c = contour_new();
    c->items = items;
    c->kind = kind;
    contour_box_update(c);
    return c;
}

}  // namespace

bool region_inset_split(const zcontour* regions, zcontour* contour, float x1, float x2)
{
    if (!contour || !contour->items)
        return false;
    const zitem* last = contour->items;
    while (last->link)
        last = last->link;
    if (dist(item_start_point_val(contour->items), item_end_point_val(last)) > PREP_TOL)
        return false;
    zitem* outline = itemlist_copy(contour->items);
    double area = path_signed_area(outline);
    if (area < 0) {
        chain_reverse(&outline);
        area = -area;
    }
    const float length = itemlist_length(outline);
    if (!(area > 0) || !(length > 0)) {
        itemlist_free(&outline);
        return false;
    }
    // The inset: narrowed by 0.015 while a region lies in the band it leaves,
    // down to 0.015.
    zitem* inset = nullptr;
    for (float d = static_cast<float>(0.03 * area / length);; d = std::max(0.015f, d - 0.015f)) {
        itemlist_free(&inset);
        inset = largest_closed_run(chain_offset(-d, 0, false, outline));
        bool clear = inset != nullptr;
        for (const zcontour* r = regions; r && clear; r = r->next)
            clear = !region_in_band(r->items, outline, inset);
        if (clear || d <= 0.015f)
            break;
    }
    if (!inset) {
        itemlist_free(&outline);
        return false;
    }
    for (zitem* it = inset; it; it = it->link)
        it->type = 14;
    // The band between them, cut across at both x positions. The inset is
    // kept apart by its first item, which every split leaves first.
    zitem* const inset_head = inset;
    zitemtree* region = loop_work_tree(keyhole_band(outline, inset));
    zitem* band = outline;
    itemlist_concat(inset, &band);
    zsize_tag box = chain_box(band);
    zcoord_tag outer[2]{}, inner[2]{};
    int chords = 0;
    for (float x : {x1, x2}) {
        zitem* line = vertical_across(x, box);
        zitem* across = nullptr;
        zitem* back = chord_longest_inside(line, band, region, &across);
        itemlist_free(&line);
        if (back) {
            const zcoord_tag a = item_start_point_val(across), b = item_end_point_val(across);
            // Which end lies on the outline (the items before the inset).
            zitem* before = band;
            while (before->link != inset_head)
                before = before->link;
            before->link = nullptr;
            const float da = itemlist_min_dist(&a, band), db = itemlist_min_dist(&b, band);
            before->link = inset_head;
            if ((da <= PREP_TOL) != (db <= PREP_TOL)) {
                outer[chords] = da <= PREP_TOL ? a : b;
                inner[chords] = da <= PREP_TOL ? b : a;
                chords++;
            }
        }
        itemlist_free(&back);
        itemlist_free(&across);
        if (chords < (x == x1 ? 1 : 2))
            break;
    }
    itemtree_free(&region);
    // Outline and inset apart again.
    zitem* before = band;
    while (before->link != inset_head)
        before = before->link;
    before->link = nullptr;
    outline = band;
    inset = inset_head;
    bool made = chords == 2 && dist(outer[0], outer[1]) > PREP_TOL && dist(inner[0], inner[1]) > PREP_TOL;
    zitem* p = made ? closed_part(&outline, outer[0], outer[1]) : nullptr;
    zitem* r = p ? closed_part(&inset, inner[0], inner[1]) : nullptr;
    if (!p || !r || !outline || !inset) {
        itemlist_free(&p);
        itemlist_free(&r);
        itemlist_free(&outline);
        itemlist_free(&inset);
        return false;
    }
    // First: the outline from chord 1 to chord 2, in, the inset back, out.
    // Second: the rest of the outline, in, the rest of the inset back, out.
    zitem* first = p;
    itemlist_append(&first, item_new_line_typed(&outer[1], &inner[1], 14, 0));
    chain_reverse(&r);
    itemlist_concat(r, &first);
    itemlist_append(&first, item_new_line_typed(&inner[0], &outer[0], 14, 0));
    zitem* second = outline;
    itemlist_append(&second, item_new_line_typed(&outer[0], &inner[0], 14, 0));
    chain_reverse(&inset);
    itemlist_concat(inset, &second);
    itemlist_append(&second, item_new_line_typed(&inner[1], &outer[1], 14, 0));
    itemlist_free(&contour->items);
    contour->items = first;
    contour_box_update(contour);
    zcontour* c2 = contour_of(second, contour->kind);
    c2->next = contour->next;
    contour->next = c2;
    return true;
}

void corrugation_marker_cuts(zitem* list)
{
    // The start points of the marker pairs (one ending where the other
    // starts): the lowest and the highest.
    std::vector<const zitem*> markers;
    for (zitem* it = list; it; it = it->link)
        if (it->type == 99)
            markers.push_back(it);
    bool found = false;
    zcoord_tag lo{}, hi{};
    for (const zitem* a : markers)
        for (const zitem* b : markers) {
            if (a == b || dist(item_start_point_val(a), item_end_point_val(b)) > PREP_TOL)
                continue;
            for (const zcoord_tag p : {item_start_point_val(a), item_start_point_val(b)}) {
                if (!found || p.y < lo.y)
                    lo = p;
                if (!found || p.y > hi.y)
                    hi = p;
                found = true;
            }
        }
    if (!found)
        return;
    const float xmin = std::min(lo.x, hi.x) - PREP_TOL, xmax = std::max(lo.x, hi.x) + PREP_TOL;
    zsize_tag box{};
    bool any = false;
    for (zitem* it = list; it; it = it->link) {
        if (it->type == 99 || it->kind != TLINE)
            continue;
        zsize_tag b{};
        item_extent(it, &b);
        if (!any)
            box = b;
        box.xmin = std::min(box.xmin, b.xmin);
        box.ymin = std::min(box.ymin, b.ymin);
        box.xmax = std::max(box.xmax, b.xmax);
        box.ymax = std::max(box.ymax, b.ymax);
        any = true;
    }
    if (!any)
        return;
    // From the outline's highest corner between the two down across its
    // extent, then from its lowest up.
    for (bool down : {true, false}) {
        bool have = false;
        zcoord_tag from{};
        for (const zitem* it = list; it; it = it->link) {
            if (it->type == 99 || it->kind != TLINE)
                continue;
            const zcoord_tag e = item_end_point_val(it);
            if (e.x < xmin || e.x > xmax)
                continue;
            if (!have || (down ? e.y > from.y : e.y < from.y))
                from = e;
            have = true;
        }
        if (!have)
            continue;
        const zcoord_tag to{from.x, down ? box.ymin - 1.0f : box.ymax + 1.0f};
        zgeomline_tag cut{};
        seg_set_line(&cut, &from, &to);
        zitem* hit = nullptr;
        zcoord_tag at{};
        float best = 1e10f;
        for (zitem* it = list; it; it = it->link) {
            if (it->type == 99 || it->kind != TLINE)
                continue;
            int16_t n = 0;
            zcoord_tag h[2]{};
            seg_intersect(&cut, &item_as_line(it)->seg, &n, &h[0], &h[1]);
            for (int k = 0; k < n && k < 2; k++) {
                const float d = dist(from, h[k]);
                if (d > PREP_TOL && d < best) {
                    best = d;
                    hit = it;
                    at = h[k];
                }
            }
        }
        if (!hit)
            continue;
        zcoord_tag s{}, e{};
        item_end_points(hit, &s, &e);
        if (dist(at, s) > 0.2f && dist(at, e) > 0.2f)
            item_split_at(hit, &at);
    }
}

namespace {

// The foot of p on the single item, and its distance along the item.
zcoord_tag item_foot(const zitem* item, zcoord_tag p, float* along)
{
    zitem* one = item_copy(item);
    one->link = nullptr;
    zcoord_tag foot = p;
    *along = 0.0f;
    chain_nearest_point(one, &p, &foot, along);
    itemlist_free(&one);
    return foot;
}

}  // namespace

void ladder_rungs_cut(const zitem* chain, zcontour** contours, zitem* other)
{
    if (!chain || !contours)
        return;
    const float margin = std::max(0.5f * item_length(const_cast<zitem*>(chain)), PREP_TOL);
    for (zcontour* c = *contours; c;) {
        zcontour* after = c->next;
        zitem* first = c->items;
        zitem* third = first && first->link ? first->link->link : nullptr;
        if (c->kind != 5 || itemlist_count(c->items) <= 3 || first->type != 1 || !third || third->type != 1) {
            c = after;
            continue;
        }
        const float len = item_length(third);
        struct Cut {
            float along;
            zcoord_tag at;     // the foot on the third item
            zcoord_tag point;  // the chain's end point
        };
        std::vector<Cut> cuts;
        for (const zitem* it = chain; it; it = it->link) {
            zcoord_tag s{}, e{};
            item_end_points(const_cast<zitem*>(it), &s, &e);
            for (const zcoord_tag& p : {s, e}) {
                float along = 0.0f;
                const zcoord_tag foot = item_foot(third, p, &along);
                if (dist(foot, p) > 0.1f || along <= margin || along >= len - margin)
                    continue;
                bool seen = false;
                for (const Cut& k : cuts)
                    seen = seen || dist(k.at, foot) <= PREP_TOL;
                if (!seen)
                    cuts.push_back({along, foot, p});
            }
        }
        std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.along < b.along; });
        // The feet across on the first item are taken before any cut, while
        // the item is whole.
        std::vector<zcoord_tag> across;
        for (const Cut& k : cuts) {
            float along = 0.0f;
            across.push_back(item_foot(first, k.at, &along));
        }
        for (size_t i = 0; i < cuts.size(); ++i) {
            if (dist(cuts[i].at, across[i]) <= PREP_TOL)
                continue;
            zitem* chord = item_new_line(&cuts[i].at, &across[i]);
            // The rung to cut is the piece of this contour that still holds
            // both ends of the chord.
            for (zcontour* piece = c; piece != after; piece = piece->next)
                if (contour_split_along_chord(chord, nullptr, 0.0f, piece)) {
                    piece->kind = 5;
                    piece->next->kind = 5;
                    break;
                }
            itemlist_free(&chord);
            if (other)
                chain_split_near(other, cuts[i].point);
        }
        c = after;
    }
}
