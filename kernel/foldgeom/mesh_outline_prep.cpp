// Chain edits of the face preparation for meshing. The cuts are made at
// points on the items themselves, so lines stay lines and arcs keep their
// centre and radius.

#include "kernel/foldgeom/mesh_outline_prep.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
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
