// Crease bands of a face mesh: joint bands, profile quads, bands cut by
// loops, edge records of the face's folds, quads merged along a fold line
// and edge-fold quads. A band is read from its fold item along the closed
// list: five pieces to P1..P5, the far edge, five pieces back to Q0.

#include "kernel/fold3d/facemesh_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/facemesh_fit.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_outline.h"
#include "kernel/fold3d/facemesh_strips.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

std::vector<zitem*> items_of(const zcontour* c)
{
    std::vector<zitem*> v;
    for (zitem* it = c->items; it; it = it->link)
        v.push_back(it);
    return v;
}

// Links the items in order as the contour's chain and sets its extent.
void contour_set_items(zcontour* c, const std::vector<zitem*>& v)
{
    for (size_t k = 0; k < v.size(); ++k)
        v[k]->link = k + 1 < v.size() ? v[k + 1] : nullptr;
    c->items = v.empty() ? nullptr : v[0];
    contour_box_update(c);
}


void item_shift(zitem* it, const zcoord_tag& u)
{
    if (it->kind != TLINE)
        return;
    seg_translate(&item_as_line(it)->seg, u);
}

zitem* item_reversed_copy(const zitem* it)
{
    zitem* c = item_copy(it);
    chain_reverse(&c);
    return c;
}

// The point at distance d along the item from its start (negative: from its end backwards).
zcoord_tag point_along(const zitem* it, float d)
{
    const float l = item_length(it);
    zcoord_tag p;
    seg_point_at(&item_as_line(it)->seg, d < 0 ? std::max(l + d, 0.0f) : std::min(d, l), &p);
    return p;
}

// The band's fold item among the items the predicate accepts. The far
// edge of a twelve-item band is the fold line offset and carries the fold's
// type as well, so the last such item would be the far edge: the band's
// stations, the profile quad an edge fold leaves out and its edge-fold quad
// would then be counted from the far edge, while the strips and triangles
// count them from the fold line, leaving a gap beside the fold line and a
// strip covered twice. The fold item is therefore the first accepted item
// with five profile pieces (pointage 2) on either side along the closed
// list (a band's list starts at its fold item); without one, the last
// accepted item.
template <typename Pred>
zitem* band_item_with_pieces(const std::vector<zitem*>& v, Pred accept)
{
    const int n = static_cast<int>(v.size());
    zitem* last = nullptr;
    for (int i = 0; i < n; ++i) {
        if (!accept(v[static_cast<size_t>(i)]))
            continue;
        last = v[static_cast<size_t>(i)];
        bool pieces = n >= 11;
        for (int k = 1; k <= 5 && pieces; ++k)
            pieces = v[static_cast<size_t>((i + k) % n)]->pointage == 2 &&
                     v[static_cast<size_t>((i - k + n) % n)]->pointage == 2;
        if (pieces)
            return v[static_cast<size_t>(i)];
    }
    return last;
}

bool is_edge_fold(const zfolddesign* design, const zitem* f)
{
    if (f->type == 4 || f->type == 9)
        return true;
    return design && design->has_edge_folds && std::fabs(fold_preset_at_item(design, f)) > 1e-5f;
}

// The item holding p (within 0.005) in the chain, or null.
zitem* item_holding(zitem* chain, const zcoord_tag& p, zitem** before)
{
    zitem* prev = nullptr;
    for (zitem* it = chain; it; it = it->link) {
        zcoord_tag foot;
        float along = 0.0f, dist = 1e10f;
        item_nearest_point(&p, it, &foot, &along, &dist);
        if (dist <= geom_tol) {
            if (before)
                *before = prev;
            return it;
        }
        prev = it;
    }
    return nullptr;
}

// Splits the item at p unless p is one of its ends.
void split_inside(zitem* it, const zcoord_tag& p)
{
    if (point_gap(item_start_point_val(it), p) > geom_tol && point_gap(item_end_point_val(it), p) > geom_tol)
        item_split_at_point(it, &p);
}

// Gives a plain contour the two points as vertices when both lie on it.
void plain_contour_take_points(zcontour* c, const zcoord_tag& a, const zcoord_tag& b)
{
    zitem* ia = item_holding(c->items, a, nullptr);
    zitem* ib = item_holding(c->items, b, nullptr);
    if (!ia || !ib)
        return;
    if (ia != ib && ia->link == ib && ia->kind == TLINE && ib->kind == TLINE && item_as_line(ib)->seg.radius < 0) {
        // Collinear neighbours meeting between the points become one line.
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        const zcoord_tag s = item_start_point_val(ia);
        item_project_point(&s, ib, &foot, &along, &off);
        if (std::fabs(off) <= geom_tol) {
            const zcoord_tag e = item_end_point_val(ib);
            seg_move_end(1, &e, &item_as_line(ia)->seg);
            ia->link = ib->link;
            ib->link = nullptr;
            item_free(&ib);
            ib = ia;
        }
    }
    split_inside(ia, a);
    if (zitem* again = item_holding(c->items, b, nullptr))
        split_inside(again, b);
    contour_box_update(c);
}

}  // namespace

void facemesh_join_contours(const zfolddesign* design, const zface* face, zitem* outline, zcontour* contours)
{
    (void)design;
    (void)face;
    for (zcontour* a = contours; a && a->next; a = a->next) {
        zcontour* b = a->next;
        if (a->kind != 2 || b->kind != 2 || !a->items || !b->items)
            continue;
        std::vector<zitem*> va = items_of(a), vb = items_of(b);
        if (va.size() != 12 || vb.size() != 12)
            continue;
        zitem* s = va[0];
        zitem* t = vb[0];
        if (s->type == t->type || s->kind != TLINE || t->kind != TLINE)
            continue;
        const zcoord_tag se = item_end_point_val(s);
        if (point_gap(se, item_start_point_val(t)) > geom_tol)
            continue;
        const zcoord_tag ds = item_end_dir(s, true), dt = item_end_dir(t, false);
        if (ds.x * dt.x + ds.y * dt.y <= 0.96f)
            continue;
        const zcoord_tag x = point_along(s, -0.02f);
        const zcoord_tag y = point_along(t, 0.02f);
        const zcoord_tag u{x.x - se.x, x.y - se.y};
        const zcoord_tag ts = item_start_point_val(t);
        const zcoord_tag v{y.x - ts.x, y.y - ts.y};
        item_trim_at_point(1, &x, s);
        item_trim_at_point(2, &y, t);
        {
            zcoord_tag p = item_start_point_val(va[6]);
            p.x += u.x;
            p.y += u.y;
            seg_move_end(0, &p, &item_as_line(va[6])->seg);
            zcoord_tag q = item_end_point_val(vb[6]);
            q.x += v.x;
            q.y += v.y;
            seg_move_end(1, &q, &item_as_line(vb[6])->seg);
        }
        for (int k = 1; k <= 5; ++k)
            item_shift(va[static_cast<size_t>(k)], u);
        for (int k = 7; k <= 11; ++k)
            item_shift(vb[static_cast<size_t>(k)], v);
        contour_box_update(a);
        contour_box_update(b);

        std::vector<zitem*> joint;
        joint.push_back(line_of_type(x, y, 104));
        for (int k = 11; k >= 7; --k)
            joint.push_back(item_reversed_copy(vb[static_cast<size_t>(k)]));
        const zcoord_tag pb = item_end_point_val(vb[6]);
        const zcoord_tag pa = item_start_point_val(va[6]);
        joint.push_back(line_of_type(pb, pa, 14));
        for (int k = 5; k >= 1; --k)
            joint.push_back(item_reversed_copy(va[static_cast<size_t>(k)]));
        zcontour* j = contour_new();
        j->kind = 2;
        contour_set_items(j, joint);
        j->next = b;
        a->next = j;

        // The outline gets a straight cut piece X to Y.
        zitem* near = itemlist_nearest_foot(outline, &x, nullptr, nullptr, nullptr);
        if (near) {
            zitem* next = near->link ? near->link : outline;
            item_trim_at_point(1, &x, near);
            item_trim_at_point(2, &y, next);
            zitem* piece = line_of_type(x, y, 1);
            piece->link = near->link;
            near->link = piece;
        }
        for (zcontour* c = contours; c; c = c->next)
            if (c->kind == 0 && c->items)
                plain_contour_take_points(c, pa, pb);
        a = j;
    }
    for (zitem* it = outline; it; it = it->link)
        if (it->type == 103)
            it->type = 1;
}

void band_split_into_profile_quads(const zfolddesign* design, zcontour* contours)
{
    for (zcontour* c = contours; c; c = c->next) {
        if (c->kind != 2 || !c->items)
            continue;
        std::vector<zitem*> v = items_of(c);
        const int n = static_cast<int>(v.size());
        if (n < 11)
            continue;
        int fi = -1;
        if (zitem* f = band_item_with_pieces(v, [](const zitem* it) { return ruletype_is_fold_like(it->type); }))
            fi = static_cast<int>(std::find(v.begin(), v.end(), f) - v.begin());
        if (fi < 0)
            for (int i = 0; i < n; ++i)
                if (v[static_cast<size_t>(i)]->type == 1)
                    fi = i;
        if (fi < 0)
            continue;
        zitem* s = v[static_cast<size_t>(fi)];
        const bool edge = is_edge_fold(design, s);
        zitem* pp[6];  // P side pieces: pp[k] ends at Pk (k 1..5)
        zitem* qq[6];  // Q side pieces: qq[k] starts at Qk (k 1..5)
        for (int k = 1; k <= 5; ++k) {
            pp[k] = v[static_cast<size_t>((fi + k) % n)];
            qq[k] = v[static_cast<size_t>((fi - k + n) % n)];
        }
        zcoord_tag p[6], q[6];
        p[0] = item_end_point_val(s);
        q[0] = item_start_point_val(s);
        for (int k = 1; k <= 5; ++k) {
            p[k] = item_end_point_val(pp[k]);
            q[k] = item_start_point_val(qq[k]);
        }
        std::vector<std::vector<zitem*>> quads;
        std::vector<int16_t> roles;
        // Quad 0: the fold item, the first pieces and the cross line.
        quads.push_back({s, item_copy(pp[1]), line_of_type(p[1], q[1], 14), item_copy(qq[1])});
        roles.push_back(4);
        for (int i = 1; i <= 4; ++i) {
            if (edge && i == 1)
                continue;
            quads.push_back({line_of_type(q[i], p[i], 14), item_copy(pp[i + 1]), line_of_type(p[i + 1], q[i + 1], 14),
                             item_copy(qq[i + 1])});
            roles.push_back(3);
        }
        for (zitem* it : v)
            if (it != s) {
                it->link = nullptr;
                item_free(&it);
            }
        zcontour* after = c;
        for (size_t k = 0; k < quads.size(); ++k) {
            zcontour* target = c;
            if (k > 0) {
                target = contour_new();
                target->next = after->next;
                after->next = target;
                after = target;
            }
            target->kind = roles[k];
            for (size_t m = 0; m < quads[k].size(); ++m)
                quads[k][m]->link = m + 1 < quads[k].size() ? quads[k][m + 1] : nullptr;
            zitem* list = quads[k][0];
            itemlist_drop_tiny(&list);
            target->items = list;
            contour_box_update(target);
        }
        c = after;
    }
}

void facemesh_curved_strips(const zfolddesign* design, float step, zloop* loops, zcontour** contours)
{
    band_split_into_profile_quads(design, *contours);
    for (zloop* l = loops; l; l = l->next) {
        if (!l->items)
            continue;
        const zcoord_tag a = item_start_point_val(l->items);
        const zcoord_tag b = chain_last_point(l->items);
        if (point_gap(a, b) > geom_tol)
            continue;
        zsize_tag lb;
        itemlist_extent(l->items, &lb);
        // The region of the loop is the same whichever way it runs (holes
        // come here clockwise); the region combination reads a clockwise
        // loop as the outside of its area, so it gets a counter-clockwise
        // copy.
        zitem* ccw = nullptr;
        zitemtree* ct = nullptr;
        zitemtree* lt = nullptr;
        for (zcontour* n = *contours; n; n = n->next) {
            if (n->kind < 2 || n->kind > 4 || !n->items || !extent_overlap(&lb, &n->box))
                continue;
            if (!ccw) {
                ccw = itemlist_copy(l->items);
                if (path_signed_area(ccw) < 0)
                    chain_reverse(&ccw);
                ct = loop_tree_build(ccw);
            }
            zloop* r = nullptr;
            region_combine(ccw, ct, itemlist_copy(n->items), nullptr, REGION_B_MINUS_A, &r);
            if (r) {
                // The loop gets vertices where the band crosses it.
                if (!lt)
                    lt = loop_tree_build(l->items);
                zitem* band = itemlist_copy(n->items);
                zitemtree* bt = loop_tree_build(band);
                itemtree_split_crossings_typed(bt, lt, geom_tol, 0);
                itemtree_free_nodes(&bt);
                itemlist_free(&band);
            }
            itemlist_free(&n->items);
            if (!r) {
                contour_box_update(n);
                continue;
            }
            n->items = loop_take_items(r);
            n->kind = 3;
            contour_box_update(n);
            zcontour* after = n;
            for (zloop* e = r->next; e; e = e->next) {
                zcontour* m = contour_new();
                m->kind = 3;
                m->items = loop_take_items(e);
                contour_box_update(m);
                m->next = after->next;
                after->next = m;
                after = m;
            }
            looplist_free(&r);
            n = after;
        }
        if (lt) {
            itemtree_free_nodes(&lt);
            // A tree the loop keeps is made again over its split items.
            if (l->tree) {
                itemtree_free_nodes(&l->tree);
                l->tree = loop_tree_build(l->items);
            }
        }
        if (ct)
            itemtree_free_nodes(&ct);
        itemlist_free(&ccw);
    }
    for (zcontour* c = *contours; c; c = c->next)
        if (c->kind != 1 && c->items && path_signed_area(c->items) > 0.015 * itemlist_length(c->items)) {
            chain_merge_short_pieces(step / 2, 0.025f, &c->items);
            contour_box_update(c);
        }
    band_contours_drop_empty(contours);
}

void band_contours_drop_empty(zcontour** contours)
{
    zcontour** slot = contours;
    while (*slot) {
        zcontour* c = *slot;
        if (c->items) {
            slot = &c->next;
            continue;
        }
        *slot = c->next;
        c->next = nullptr;
        contour_release(&c);
    }
}

zedgerecord* facemesh_edge_records(const zfolddesign* design, const zface* face, const zitem* outline,
                                   const zitem* saved, int32_t* count)
{
    *count = 0;
    int32_t n = 0;
    for (const zfold* f = design ? design->folds : nullptr; f; f = f->next)
        n += (f->face1 == face || f->face2 == face) && f->line_item;
    if (n == 0)
        return nullptr;
    zedgerecord* recs = static_cast<zedgerecord*>(std::calloc(static_cast<size_t>(n), sizeof(zedgerecord)));
    int32_t k = 0;
    for (zfold* f = design->folds; f; f = f->next) {
        if ((f->face1 != face && f->face2 != face) || !f->line_item)
            continue;
        const zitem* line = f->items2 ? f->items2 : f->line_item;
        const zcoord_tag m = item_half_point(line);
        float pos = 0.0f;
        zcoord_tag odir{1, 0}, foot{};
        if (const zitem* near = chain_nearest_point(outline, &m, &foot, &pos))
            seg_dir_at(&item_as_line(near)->seg, &foot, &odir);
        zitem* copy = itemlist_copy(line);
        zcoord_tag lfoot;
        float lalong = 0.0f;
        chain_point_dist(copy, &m, &lfoot, &lalong);
        zcoord_tag ldir{1, 0};
        float acc = 0.0f;
        for (const zitem* it = copy; it; it = it->link) {
            const float l = item_length(it);
            if (lalong <= acc + l || !it->link) {
                seg_dir_at(&item_as_line(it)->seg, &lfoot, &ldir);
                break;
            }
            acc += l;
        }
        if (ldir.x * odir.x + ldir.y * odir.y < 0)
            chain_reverse(&copy);
        recs[k].fold = f;
        recs[k].line = copy;
        recs[k].position = pos;
        recs[k].moved = chain_point_dist(saved, &m) > 0.015f;
        ++k;
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j + 1 < n - i; ++j)
            if (recs[j].position > recs[j + 1].position)
                std::swap(recs[j], recs[j + 1]);
    *count = n;
    return recs;
}

void edgerecords_free(zedgerecord** records, int32_t count)
{
    if (!*records)
        return;
    for (int32_t k = 0; k < count; ++k)
        itemlist_free(&(*records)[k].line);
    std::free(*records);
    *records = nullptr;
}

namespace {

// The single fold-like item of a four-item quad, else null.
zitem* quad_fold_item(const zcontour* c)
{
    if (c->kind != 3 && c->kind != 4)
        return nullptr;
    zitem* f = nullptr;
    int n = 0, folds = 0;
    for (zitem* it = c->items; it; it = it->link, ++n)
        if (ruletype_is_fold_like(it->type)) {
            f = it;
            ++folds;
        }
    return n == 4 && folds == 1 ? f : nullptr;
}

// The item k places after it along the closed list.
zitem* cyclic_after(zitem* head, zitem* it, int k)
{
    for (int i = 0; i < k; ++i)
        it = it->link ? it->link : head;
    return it;
}

zitem* last_item(zitem* head)
{
    while (head && head->link)
        head = head->link;
    return head;
}

// Merges quad b (released) into quad a when they follow each other.
bool quads_merge(zcontour* a, zcontour* b, zitem* fa, zitem* fb)
{
    if (point_gap(item_end_point_val(fa), item_start_point_val(fb)) > geom_tol)
        return false;
    zitem* a2 = cyclic_after(a->items, fa, 2);
    zitem* bl = last_item(b->items);
    if (point_gap(item_start_point_val(a2), item_start_point_val(bl)) > geom_tol)
        return false;
    // a from a2 round to fa, without the item between fa and a2.
    std::vector<zitem*> av;
    for (zitem* it = a2;;) {
        av.push_back(it);
        it = it->link ? it->link : a->items;
        if (it == a2)
            break;
    }
    zitem* end_line = cyclic_after(a->items, fa, 1);
    av.erase(std::remove(av.begin(), av.end(), end_line), av.end());
    // b from its fold item on, without its last item.
    std::vector<zitem*> bv;
    for (zitem* it = fb;;) {
        bv.push_back(it);
        it = it->link ? it->link : b->items;
        if (it == fb)
            break;
    }
    std::vector<zitem*> bdrop;
    bdrop.push_back(bv.back());
    bv.pop_back();
    const zcoord_tag e = item_end_point_val(fb);
    seg_move_end(1, &e, &item_as_line(fa)->seg);
    bdrop.push_back(fb);
    bv.erase(bv.begin());
    for (zitem* it : bv)
        av.push_back(it);
    for (zitem* it : bdrop) {
        it->link = nullptr;
        item_free(&it);
    }
    end_line->link = nullptr;
    item_free(&end_line);
    contour_set_items(a, av);
    b->items = nullptr;
    return true;
}

}  // namespace

void facemesh_edge_contours(const zedgerecord* records, int32_t count, zcontour** contours)
{
    std::vector<zcontour*> taken;
    zcontour** slot = contours;
    while (*slot) {
        zcontour* c = *slot;
        if (quad_fold_item(c)) {
            *slot = c->next;
            c->next = nullptr;
            taken.push_back(c);
        } else {
            slot = &c->next;
        }
    }
    std::vector<bool> used(taken.size(), false);
    std::vector<zcontour*> result;
    for (int32_t r = 0; r < count; ++r)
        for (const zitem* e = records[r].line; e; e = e->link) {
            std::vector<zcontour*> group;
            for (size_t k = 0; k < taken.size(); ++k) {
                if (used[k])
                    continue;
                const zcoord_tag m = item_half_point(quad_fold_item(taken[k]));
                zcoord_tag foot;
                float along = 0.0f, dist = 1e10f;
                item_nearest_point(&m, e, &foot, &along, &dist);
                if (dist <= geom_tol) {
                    used[k] = true;
                    group.push_back(taken[k]);
                }
            }
            size_t i = 0;
            while (i + 1 < group.size()) {
                zitem* fa = nullptr;
                for (zitem* it = group[i]->items; it; it = it->link)
                    if (ruletype_is_fold_like(it->type))
                        fa = it;
                zitem* fb = quad_fold_item(group[i + 1]);
                if (fa && fb && fa->kind == TLINE && quads_merge(group[i], group[i + 1], fa, fb)) {
                    contour_release(&group[i + 1]);
                    group.erase(group.begin() + static_cast<long>(i) + 1);
                } else {
                    ++i;
                }
            }
            result.insert(result.end(), group.begin(), group.end());
        }
    for (size_t k = 0; k < taken.size(); ++k)
        if (!used[k])
            *slot = taken[k], slot = &taken[k]->next;
    for (zcontour* c : result)
        *slot = c, slot = &c->next;
    *slot = nullptr;
}

// The band's item of type 4 or 9, else (with edge folds) of type 2 or 8 over
// a preset: the one along the fold line, not the far edge of the same type
// (see band_item_with_pieces).
zitem* contour_edge_fold_item(const zfolddesign* design, const zcontour* band)
{
    if (!band || band->kind != 2)
        return nullptr;
    std::vector<zitem*> v = items_of(band);
    zitem* hit = band_item_with_pieces(v, [](const zitem* it) { return it->type == 4 || it->type == 9; });
    if (hit || !design || !design->has_edge_folds)
        return hit;
    return band_item_with_pieces(v, [design](const zitem* it) {
        return (it->type == 2 || it->type == 8) && std::fabs(fold_preset_at_item(design, it)) > 1e-5f;
    });
}

int32_t* facemesh_edge_fold_quads(const zfolddesign* design, const zcontour* contours, const zpointtree* tree,
                                  int32_t* nquad)
{
    *nquad = 0;
    std::vector<int32_t> out;
    for (const zcontour* c = contours; c; c = c->next) {
        zitem* f = contour_edge_fold_item(design, c);
        if (!f)
            continue;
        const int n = itemlist_count(c->items);
        zitem* r = cyclic_after(c->items, f, 2);
        zitem* p = cyclic_after(c->items, r, n >= 8 ? n - 4 : 3);
        const int32_t rs = pointtree_find(tree, item_start_point_val(r));
        const int32_t re = pointtree_find(tree, item_end_point_val(r));
        const int32_t ps = pointtree_find(tree, item_start_point_val(p));
        const int32_t pe = pointtree_find(tree, item_end_point_val(p));
        if (rs < 0 || re < 0 || ps < 0 || pe < 0)
            continue;
        const bool flute_side = f->type == 8 || f->type == 9;
        if (flute_side == (design->has_flute > 0)) {
            out.insert(out.end(), {rs, pe, ps, re});
        } else {
            const int32_t u = tree->count;
            out.insert(out.end(), {pe + u, rs + u, re + u, ps + u});
        }
    }
    if (out.empty())
        return nullptr;
    *nquad = static_cast<int32_t>(out.size() / 4);
    int32_t* q = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * out.size()));
    std::copy(out.begin(), out.end(), q);
    return q;
}
