// Offset by line type. The closed chain is restarted at a long item, cut into
// runs of one offset distance, each run offset as an open chain, and the
// offset runs (pieces) joined to their neighbours: at a crossing of the two,
// at the crossing of their extended end items, or by a straight bridge.

#include "kernel/commands/offset_by_type.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

constexpr float TOL = 0.005f;

struct zpiece {
    zitem* items;
    bool marked;
};

float item_offset(const zitem* it, float base, float cut, float other, float varnish)
{
    if (it->pointage == 0)
        return 0.0f;
    if (it->type == OFFSET_TYPE_CUT)
        return cut - base;
    if (it->type == OFFSET_TYPE_VARNISH)
        return varnish - base;
    return other - base;
}

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return point_dist(a.x, a.y, b.x, b.y);
}

zcoord_tag chain_start(const zitem* c)
{
    return item_start_point_val(c);
}

zcoord_tag chain_end(zitem* c)
{
    return item_end_point_val(chain_last(c));
}

// The part of the chain before (keep_first) or after the point on the item.
void chain_cut(zitem** chain, zcoord_tag p, const zitem* item, float fraction, bool keep_first)
{
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(*chain, &p, item, fraction, &first, &second);
    itemlist_free(chain);
    if (keep_first) {
        itemlist_free(&second);
        *chain = first;
    } else {
        itemlist_free(&first);
        *chain = second;
    }
}

// The item of the chain nearest to p, its distance and the parameter there.
const zitem* chain_nearest(const zitem* chain, const zcoord_tag& p, float* d, float* fraction, bool* at_start,
                           bool* at_end)
{
    const zitem* best = nullptr;
    *d = 1e10f;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, e = 0;
        item_nearest_point(&p, it, &foot, &along, &e);
        if (e < *d) {
            *d = e;
            best = it;
            float len = item_length(it);
            *fraction = len > 0 ? along / len : 0.0f;
            *at_start = it == chain && along <= TOL;
            *at_end = it->link == nullptr && along >= len - TOL;
        }
    }
    return best;
}

zitem* line_like(const zitem* tmpl, const zcoord_tag& a, const zcoord_tag& b)
{
    return item_new_line_typed(&a, &b, tmpl->type, tmpl->pointage);
}

bool is_line(const zitem* it)
{
    return it->kind == TLINE && item_as_line(it)->seg.radius <= 0.0f;
}

// Crossing of the unbounded carriers of two straight items.
bool carriers_cross(const zitem* a, const zitem* b, zcoord_tag* x)
{
    zcoord_tag a0 = item_start_point_val(a), a1 = item_end_point_val(a);
    zcoord_tag b0 = item_start_point_val(b), b1 = item_end_point_val(b);
    double dax = a1.x - a0.x, day = a1.y - a0.y, dbx = b1.x - b0.x, dby = b1.y - b0.y;
    double den = dax * dby - day * dbx;
    double la = std::hypot(dax, day), lb = std::hypot(dbx, dby);
    if (la < 1e-9 || lb < 1e-9 || std::fabs(den) < 1e-6 * la * lb)
        return false;
    double t = ((b0.x - a0.x) * dby - (b0.y - a0.y) * dbx) / den;
    x->x = static_cast<float>(a0.x + t * dax);
    x->y = static_cast<float>(a0.y + t * day);
    return true;
}

// Step 1 of the corner join: both pieces cut at a usable mutual crossing.
bool join_at_crossing(zitem** a, zitem** b)
{
    float la = itemlist_length(*a), lb = itemlist_length(*b);
    float best = 1e30f;
    const zitem* bi_a = nullptr;
    const zitem* bi_b = nullptr;
    zisectresult hit{};
    float ca = 0;
    for (const zitem* ia = *a; ia; ia = ia->link) {
        float lia = item_length(ia);
        float cb = 0;
        for (const zitem* ib = *b; ib; ib = ib->link) {
            float lib = item_length(ib);
            int16_t n = 0;
            zisectresult res[isect_result_max];
            item_intersect_tol(ia, ib, TOL, &n, res);
            for (int k = 0; k < n; k++) {
                float al_a = ca + lia * res[k].ta;
                float al_b = cb + lib * res[k].tb;
                if (al_a <= 0.2f * la || al_b >= 0.8f * lb)
                    continue;
                float cost = (la - al_a) + al_b;
                if (cost < best) {
                    best = cost;
                    bi_a = ia;
                    bi_b = ib;
                    hit = res[k];
                }
            }
            cb += lib;
        }
        ca += lia;
    }
    if (!bi_a)
        return false;
    zcoord_tag p{hit.x, hit.y};
    chain_cut(b, p, bi_b, hit.tb, false);
    chain_cut(a, p, bi_a, hit.ta, true);
    return true;
}

// Step 2: the point where A's last item, run on past its end, meets B (or
// where B's first item, run back before its start, meets A), the smallest
// sum of run-on E and the distance F outside the item met winning.
bool extension_point(zitem* a, zitem* b, zcoord_tag* x)
{
    zitem* last = chain_last(a);
    zcoord_tag aend = chain_end(a), bstart = chain_start(b);
    float limit = 3.0f * dist(aend, bstart) + TOL;
    float best = 1e30f;
    auto consider = [&](float e, float f, zcoord_tag p) {
        if (e > TOL && e + f < limit && e + f < best) {
            best = e + f;
            *x = p;
        }
    };
    for (zitem* ib = b; ib; ib = ib->link) {
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect_extended(last, ib, &n, res);
        for (int k = 0; k < n; k++)
            if (res[k].ta > 1.0f && res[k].tb >= -1e-4f && res[k].tb <= 1.0001f)
                consider(dist(aend, zcoord_tag{res[k].x, res[k].y}), 0.0f, zcoord_tag{res[k].x, res[k].y});
    }
    for (zitem* ia = a; ia; ia = ia->link) {
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect_extended(b, ia, &n, res);
        for (int k = 0; k < n; k++)
            if (res[k].ta < 0.0f && res[k].tb >= -1e-4f && res[k].tb <= 1.0001f)
                consider(dist(bstart, zcoord_tag{res[k].x, res[k].y}), 0.0f, zcoord_tag{res[k].x, res[k].y});
    }
    // Both end items run on: the crossing lies outside both pieces.
    zcoord_tag p;
    if (is_line(last) && is_line(b) && carriers_cross(last, b, &p)) {
        zcoord_tag l0 = item_start_point_val(last);
        zcoord_tag b1 = item_end_point_val(b);
        bool beyond_a = (p.x - aend.x) * (aend.x - l0.x) + (p.y - aend.y) * (aend.y - l0.y) > 0;
        bool before_b = (p.x - bstart.x) * (b1.x - bstart.x) + (p.y - bstart.y) * (b1.y - bstart.y) < 0;
        if (beyond_a && before_b)
            consider(dist(aend, p), dist(bstart, p), p);
    }
    return best < 1e29f;
}

// Step 3: A and B cut at or extended to x; false when x lies back at A's
// start or at B's end.
bool join_at_point(zitem** a, zitem** b, zcoord_tag x)
{
    float d = 0, f = 0;
    bool at_start = false, at_end = false;
    const zitem* ia = chain_nearest(*a, x, &d, &f, &at_start, &at_end);
    if (d <= TOL) {
        chain_cut(a, x, ia, f, true);
    } else {
        if (at_start)
            return false;
        zitem* last = chain_last(*a);
        last->link = line_like(last, chain_end(*a), x);
    }
    const zitem* ib = chain_nearest(*b, x, &d, &f, &at_start, &at_end);
    if (d <= TOL) {
        chain_cut(b, x, ib, f, false);
    } else {
        if (at_end)
            return false;
        zitem* head = line_like(*b, x, chain_start(*b));
        head->link = *b;
        *b = head;
    }
    return *a && *b;
}

// Step 4: a straight bridge from A's end to B's start, both pieces cut back
// where they cross it.
bool join_by_bridge(zitem** a, zitem** b)
{
    zcoord_tag s = chain_end(*a), e = chain_start(*b);
    float blen = dist(s, e);
    if (blen > TOL) {
        zitem* bridge = item_new_line_typed(&s, &e, 0, 0);
        // A's crossing farthest along the bridge.
        const zitem* cut_item = nullptr;
        zisectresult cut{};
        float far = -1;
        for (const zitem* ia = (*a)->link; ia; ia = ia->link) {
            int16_t n = 0;
            zisectresult res[isect_result_max];
            item_intersect_tol(ia, bridge, TOL, &n, res);
            for (int k = 0; k < n; k++) {
                float al = res[k].tb * blen;
                if (al > TOL && al < blen - TOL && al > far) {
                    far = al;
                    cut_item = ia;
                    cut = res[k];
                }
            }
        }
        if (cut_item) {
            s = zcoord_tag{cut.x, cut.y};
            chain_cut(a, s, cut_item, cut.ta, true);
        }
        cut_item = nullptr;
        float near = 1e30f;
        for (const zitem* ib = *b; ib && ib->link; ib = ib->link) {
            int16_t n = 0;
            zisectresult res[isect_result_max];
            item_intersect_tol(ib, bridge, TOL, &n, res);
            for (int k = 0; k < n; k++) {
                float al = res[k].tb * blen;
                if (al > TOL && al < blen - TOL && al < near) {
                    near = al;
                    cut_item = ib;
                    cut = res[k];
                }
            }
        }
        if (cut_item) {
            e = zcoord_tag{cut.x, cut.y};
            chain_cut(b, e, cut_item, cut.ta, false);
        }
        item_free(&bridge);
        if (!*a || !*b)
            return false;
        if (dist(s, e) > TOL) {
            zitem* last = chain_last(*a);
            last->link = line_like(last, s, e);
        }
    }
    return true;
}

bool corner_join(zitem** a, zitem** b)
{
    if (!*a || !*b)
        return false;
    if (join_at_crossing(a, b))
        return *a && *b;
    zcoord_tag x;
    if (extension_point(*a, *b, &x))
        return join_at_point(a, b, x);
    return join_by_bridge(a, b);
}

// Joins every piece to the next, the last to the first; false when a piece
// vanished.
bool pieces_join(std::vector<zpiece>& pieces)
{
    size_t n = pieces.size();
    if (n < 2)
        return true;
    bool ok = true;
    for (size_t i = 0; i < n; i++) {
        zpiece& a = pieces[i];
        zpiece& b = pieces[(i + 1) % n];
        if (!corner_join(&a.items, &b.items)) {
            itemlist_free(&a.items);
            itemlist_free(&b.items);
            ok = false;
        }
    }
    return ok;
}

// A piece shorter than the gaps around it and than both neighbours, with
// the neighbours close together, shrinks to one item spanning the gap.
void pieces_collapse(std::vector<zpiece>& pieces, float e)
{
    size_t n = pieces.size();
    if (n < 3)
        return;
    for (size_t i = 0; i < n; i++) {
        zitem*& p = pieces[(i + n - 1) % n].items;
        zitem*& q = pieces[i].items;
        zitem*& r = pieces[(i + 1) % n].items;
        if (!p || !q || !r)
            continue;
        float lp = itemlist_length(p), lq = itemlist_length(q), lr = itemlist_length(r);
        zcoord_tag pe = chain_end(p), qs = chain_start(q), qe = chain_end(q), rs = chain_start(r);
        float lim = 1.2f * e + TOL;
        if ((lq < dist(pe, qs) || lq < dist(qe, rs)) && lim > dist(pe, rs) && lim > lq && lq < lp && lq < lr) {
            itemlist_free(&q->link);
            item_set_ends(&pe, &rs, q);
        }
    }
}

}  // namespace

void chain_offset_by_type(float base, float cut, float other, float varnish, zitem** chain)
{
    if (!*chain)
        return;
    float e = std::fmax(std::fabs(cut - base), std::fabs(other - base));
    zitem* longest_marked = nullptr;
    zitem* longest_plain = nullptr;
    float h = 0, g = 0;
    for (zitem* it = *chain; it; it = it->link) {
        float len = item_length(it);
        if (it->pointage != 0 && len > h) {
            h = len;
            longest_marked = it;
        } else if (it->pointage == 0 && len > g) {
            g = len;
            longest_plain = it;
        }
    }
    if (!longest_marked)
        return;
    chain_rotate_to_item(h > g + e + TOL || !longest_plain ? longest_marked : longest_plain, chain);

    // Runs of one distance, each offset (or left where it is).
    std::vector<zpiece> pieces;
    auto close_run = [&](zitem* run, float l) {
        bool marked = run->pointage != 0;
        zitem* moved = nullptr;
        if (std::fabs(l) > TOL) {
            moved = itemlist_copy(run);
            chain_offset_core(l, OFFSET_CORNER_EXTEND, false, &moved);
        }
        if (moved && itemlist_length(moved) > 0.2f * itemlist_length(run) + 0.1f) {
            itemlist_free(&run);
            pieces.push_back({moved, marked});
        } else {
            itemlist_free(&moved);
            pieces.push_back({run, marked});
        }
    };
    zitem* run = nullptr;
    zitem* run_tail = nullptr;
    float l = 0;
    zitem* it = *chain;
    *chain = nullptr;
    while (it) {
        zitem* next = it->link;
        it->link = nullptr;
        float o = item_offset(it, base, cut, other, varnish);
        if (run && std::fabs(o - l) > TOL) {
            close_run(run, l);
            run = run_tail = nullptr;
        }
        itemlist_append_tail(it, &run, &run_tail);
        l = o;
        it = next;
    }
    if (run)
        close_run(run, l);

    // The first piece continues the last one.
    if (pieces.size() > 1) {
        zpiece& first = pieces.front();
        zpiece& last = pieces.back();
        if (dist(chain_start(first.items), chain_end(last.items)) <= TOL && first.items->type == last.items->type) {
            chain_last(last.items)->link = first.items;
            pieces.erase(pieces.begin());
        }
    }

    std::vector<zpiece> copies;
    for (const zpiece& p : pieces)
        copies.push_back({itemlist_copy(p.items), p.marked});
    if (pieces_join(pieces)) {
        for (zpiece& p : copies)
            itemlist_free(&p.items);
    } else {
        for (zpiece& p : pieces)
            itemlist_free(&p.items);
        pieces.clear();
        for (zpiece& p : copies) {
            if (h > 3 * g && !p.marked)
                itemlist_free(&p.items);
            else
                pieces.push_back(p);
        }
        pieces_collapse(pieces, e);
        pieces_join(pieces);
    }
    zitem* out = nullptr;
    for (zpiece& p : pieces)
        itemlist_concat(p.items, &out);
    chain_close_gaps(out);
    *chain = out;
}
