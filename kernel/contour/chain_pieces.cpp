// Pieces of item chains cut out between two points, the small closed runs
// taken out of a chain put back, and the tidying of short items and gaps.
// Every routine works on copies or on the chain it is given; points are
// matched within 0.005 throughout.

#include "kernel/contour/chain_pieces.h"

#include <cmath>

#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

constexpr float same_tol = 0.005f;

float dist(zcoord_tag a, zcoord_tag b) { return std::hypot(a.x - b.x, a.y - b.y); }

zcoord_tag start_of(const zitem* it) { return item_start_point_val(it); }
zcoord_tag end_of(const zitem* it) { return item_end_point_val(it); }

zitem* last_of(zitem* chain)
{
    while (chain && chain->link) chain = chain->link;
    return chain;
}

// Copies of the parts of the chain before and after its point nearest to p.
void split_copy(const zitem* chain, const zcoord_tag* p, zitem** first, zitem** second)
{
    *first = *second = nullptr;
    float fraction = 0.0f;
    zcoord_tag foot{};
    const zitem* item = itemlist_nearest_item(chain, p, &fraction, &foot);
    if (!item) return;
    chain_split_at_item_point(chain, &foot, item, fraction, first, second);
}

void join(zitem** head, zitem* tail)
{
    if (!*head) {
        *head = tail;
        return;
    }
    last_of(*head)->link = tail;
}

// Moves the start (at_start) or the end of a curve item to the point.
void move_end(zitem* it, const zcoord_tag& p, bool at_start)
{
    if (it->kind == TLINE)
        seg_move_end(at_start ? 0 : 1, &p, &item_as_line(it)->seg);
    else
        item_end_point_set(it, p, at_start);
}

zcoord_tag dir_at(const zitem* it, float t)
{
    zcoord_tag d{};
    item_dir_at_param(it, t, &d);
    return d;
}

float dot(zcoord_tag a, zcoord_tag b) { return a.x * b.x + a.y * b.y; }

bool is_straight(const zitem* it) { return it->kind == TLINE && item_as_line(it)->seg.radius <= 0.0f; }

// Unlinks and frees the item after prev (or the head when prev is null).
void drop_after(zitem** chain, zitem* prev)
{
    zitem* it = prev ? prev->link : *chain;
    if (!it) return;
    if (prev)
        prev->link = it->link;
    else
        *chain = it->link;
    it->link = nullptr;
    item_free(&it);
}

}  // namespace

zitem* contour_cut_between(const zitem* contour, const zcoord_tag* a, const zcoord_tag* b)
{
    if (!contour)
        return nullptr;
    // The contour turned to start (and end) at a, then cut at b.
    zitem* before = nullptr;
    zitem* after = nullptr;
    split_copy(contour, a, &before, &after);
    join(&after, before);
    zitem* rotated = after;
    // From a point to the same point runs the whole chain, started there:
    // the fold bundles turn a closed outline to start at a point this way.
    if (dist(*a, *b) <= same_tol) return rotated;
    zitem* piece = nullptr;
    zitem* rest = nullptr;
    split_copy(rotated, b, &piece, &rest);
    itemlist_free(&rotated);
    itemlist_free(&rest);
    return piece;
}

void chain_put_loops(zloop** loops, zitem** chain)
{
    while (*loops) {
        zloop* lp = *loops;
        *loops = lp->next;
        lp->next = nullptr;
        zitem* run = lp->items;
        lp->items = nullptr;
        if (run) {
            const zcoord_tag s = start_of(run);
            zitem* at = nullptr;
            float best = 1e30f;
            for (zitem* it = *chain; it; it = it->link) {
                const float d = dist(end_of(it), s);
                if (d < best - 1e-7f) {
                    best = d;
                    at = it;
                }
                if (d <= same_tol) break;
            }
            zitem* tail = last_of(run);
            if (at) {
                tail->link = at->link;
                at->link = run;
            } else {
                tail->link = *chain;
                *chain = run;
            }
        }
        looplist_free(&lp);
    }
}

void chain_tidy(zitem** chain)
{
    // Pass 1: tiny items between close neighbours, then small gaps.
    for (zitem *prev = *chain, *it = prev ? prev->link : nullptr; it && it->link;) {
        zitem* next = it->link;
        const zcoord_tag pe = end_of(prev), ns = start_of(next);
        if (item_length(it) < 0.012f && dist(pe, ns) <= 0.015f) {
            const zcoord_tag m{(pe.x + ns.x) / 2, (pe.y + ns.y) / 2};
            drop_after(chain, prev);
            move_end(prev, m, false);
            move_end(next, m, true);
            it = next;
            continue;
        }
        prev = it;
        it = next;
    }
    for (zitem* it = *chain; it && it->link; it = it->link) {
        const zcoord_tag e = end_of(it), s = start_of(it->link);
        const float d = dist(e, s);
        if (d > 0.003f && d <= 0.015f) {
            const zcoord_tag m{(e.x + s.x) / 2, (e.y + s.y) / 2};
            move_end(it, m, false);
            move_end(it->link, m, true);
        }
    }
    // Pass 2: a short item turning away between two longer ones in line.
    for (zitem* a = *chain; a && a->link && a->link->link;) {
        zitem* b = a->link;
        zitem* c = b->link;
        const float lb = item_length(b);
        const zcoord_tag ta = dir_at(a, 1.0f);
        if (lb < 0.3f && item_length(a) > 0.3f && item_length(c) > 0.3f && dot(ta, dir_at(c, 0.0f)) > 0.9f &&
            dot(ta, dir_at(b, 0.0f)) < 0.6f) {
            const zcoord_tag ae = end_of(a), cs = start_of(c);
            const zcoord_tag m{(ae.x + cs.x) / 2, (ae.y + cs.y) / 2};
            drop_after(chain, a);
            move_end(a, m, false);
            move_end(c, m, true);
            continue;
        }
        a = b;
    }
}

void chain_join_collinear_lines(zitem** chain)
{
    for (zitem* a = *chain; a && a->link;) {
        zitem* b = a->link;
        if (!is_straight(a) || !is_straight(b)) {
            a = b;
            continue;
        }
        const zcoord_tag as = start_of(a), ae = end_of(a), bs = start_of(b), be = end_of(b);
        const float la = dist(as, ae), lb = dist(bs, be);
        const zcoord_tag ls = la >= lb ? as : bs, le = la >= lb ? ae : be;
        const float ll = std::fmax(la, lb);
        bool join_them = ll > 0.0f;
        if (join_them) {
            const zcoord_tag u{(le.x - ls.x) / ll, (le.y - ls.y) / ll};
            auto off = [&](zcoord_tag p) { return std::fabs((p.x - ls.x) * u.y - (p.y - ls.y) * u.x); };
            auto along = [&](zcoord_tag p) { return (p.x - ls.x) * u.x + (p.y - ls.y) * u.y; };
            const zcoord_tag ss = la >= lb ? bs : as, se = la >= lb ? be : ae;
            // The shorter lies on the longer's line and carries it on past its end.
            join_them = off(ss) < same_tol && off(se) < same_tol &&
                        (la >= lb ? along(be) > ll + same_tol : along(as) < -same_tol);
        }
        if (!join_them) {
            a = b;
            continue;
        }
        zgeomline_tag& seg = item_as_line(a)->seg;
        seg_set_line(&seg, &as, &be);
        a->link = b->link;
        b->link = nullptr;
        item_free(&b);
    }
}

void collinear_merge(zitem** list)
{
    for (bool changed = true; changed;) {
        changed = false;
        for (zitem* q = *list; q && q->link; q = q->link) {
            zitem* n = q->link;
            if (!item_is_curve(q) || !item_is_curve(n) || q->kind != TLINE) continue;
            const zcoord_tag qs = start_of(q), qe = end_of(q), ns = start_of(n), ne = end_of(n);
            // Only a successor that continues the item: a chord across a gap
            // would join two runs into one line.
            if (dist(qe, ns) > same_tol) continue;
            const float lq = item_length(q), ln = item_length(n), s = lq + ln;
            if (!(lq > 0.4f * s && ln > 0.4f * s)) continue;
            const float chord = dist(qs, ne);
            if (chord <= 0.0f) continue;
            const float off = std::fabs((qe.x - qs.x) * (ne.y - qs.y) - (qe.y - qs.y) * (ne.x - qs.x)) / chord;
            if (!(off < 0.4f && off < 0.07f * s)) continue;
            seg_set_line(&item_as_line(q)->seg, &qs, &ne);
            q->link = n->link;
            n->link = nullptr;
            item_free(&n);
            changed = true;
        }
    }
}
