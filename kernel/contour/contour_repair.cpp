// Contour repairs. An open contour's ends are its chain's first start and
// last end; the nearest pair of ends of two different open contours is
// joined by turning the chains so the ends meet, then linking them.

#include "kernel/contour/contour_repair.h"

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"

namespace {

constexpr float TINY = 0.005f;
constexpr float GAP_FACTOR = 0.1f;
constexpr float WIDE_LIMIT = 10.0f;

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return point_dist(a.x, a.y, b.x, b.y);
}

bool is_open(const zitem* chain)
{
    if (!chain)
        return false;
    zcoord_tag s{}, e{};
    chain_end_points(chain, &s, &e);
    return dist(s, e) > TINY;
}

void box_refresh(zcontour* c)
{
    extent_init(&c->box);
    for (zitem* it = c->items; it; it = it->link) {
        zsize_tag b;
        item_extent(it, &b);
        extent_union(&b, &c->box);
    }
}

}  // namespace

bool chain_close_small_gap(float limit, float factor, zitem** chain)
{
    if (!*chain)
        return false;
    zcoord_tag s{}, e{};
    chain_end_points(*chain, &s, &e);
    float gap = dist(s, e);
    if (gap > TINY && gap < limit && gap < factor * itemlist_length(*chain))
        chain_last(*chain)->link = item_new_line_typed(&e, &s, 1, 0);
    return gap > 0.5f;
}

bool contours_join_nearest(float limit, zcontour** list)
{
    // The nearest pair of ends of two open contours: A's end at B's start
    // after turning A (end_a false) or B (start_b false) round.
    zcontour* best_a = nullptr;
    zcontour* best_b = nullptr;
    bool a_end = true, b_start = true;
    float best = 1e10f;
    for (zcontour* a = *list; a; a = a->next) {
        if (!is_open(a->items))
            continue;
        zcoord_tag as{}, ae{};
        chain_end_points(a->items, &as, &ae);
        for (zcontour* b = a->next; b; b = b->next) {
            if (!is_open(b->items))
                continue;
            zcoord_tag bs{}, be{};
            chain_end_points(b->items, &bs, &be);
            const struct {
                float d;
                bool ae, bs;
            } pairs[] = {{dist(ae, bs), true, true}, {dist(ae, be), true, false},
                         {dist(as, bs), false, true}, {dist(as, be), false, false}};
            for (const auto& p : pairs)
                if (p.d < best && p.d < limit) {
                    best = p.d;
                    best_a = a;
                    best_b = b;
                    a_end = p.ae;
                    b_start = p.bs;
                }
        }
    }
    bool joined = best_a != nullptr;
    if (joined) {
        if (!a_end)
            chain_reverse(&best_a->items);
        if (!b_start)
            chain_reverse(&best_b->items);
        zcoord_tag ae = item_end_point_val(chain_last(best_a->items));
        zcoord_tag bs = item_start_point_val(best_b->items);
        zitem* last = chain_last(best_a->items);
        if (dist(ae, bs) > TINY) {
            last->link = item_new_line_typed(&ae, &bs, 1, 0);
            last = last->link;
        }
        last->link = best_b->items;
        best_b->items = nullptr;
        contourlist_remove(best_b, list);
        contour_release(&best_b);
        box_refresh(best_a);
    }
    int count = contourlist_count(*list);
    if (limit < WIDE_LIMIT || count == 1)
        for (zcontour* c = *list; c; c = c->next)
            chain_close_small_gap(limit, GAP_FACTOR, &c->items);
    return joined;
}

bool contour_close_gaps(zitem* chain, float tolerance)
{
    bool wide = false;
    for (zitem* it = chain; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zitem* next = it->link ? it->link : chain;
        if (next == it || next->kind != TLINE)
            continue;
        zgeomline_tag& a = item_as_line(it)->seg;
        zgeomline_tag& b = item_as_line(next)->seg;
        const float d = dist(a.end, b.start);
        if (d <= TINY)
            continue;
        if (d > tolerance) {
            wide = true;
            continue;
        }
        if (a.length > b.length)
            item_trim_at_point(2, &a.end, next);
        else
            item_trim_at_point(1, &b.start, it);
    }
    return wide;
}
