// Face outlines made to follow their folds. The fold's line (or its second
// item list) replaces the outline's stretch between the fold ends; a fold on
// an outline edge only retypes it; a fold reaching past the outline is cut
// to it first. Outlines are closed chains in flat design coordinates.

#include "kernel/fold3d/fold_outlines.h"

#include <cmath>
#include <utility>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_strips.h"
#include "kernel/fold3d/facemesh_sides.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/inner_polygon.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float same_point = 0.005f;
constexpr float gap_limit = 0.01f;
constexpr int outline_line_limit = 29900;

float dist(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

zitem* last_of(zitem* list)
{
    while (list && list->link) list = list->link;
    return list;
}

zcoord_tag start_of(const zitem* list)
{
    zcoord_tag p{};
    if (list) item_start_point(list, &p);
    return p;
}

zcoord_tag end_of(const zitem* list)
{
    zcoord_tag p{};
    const zitem* l = list;
    while (l && l->link) l = l->link;
    if (l) item_end_point(l, &p);
    return p;
}

float nearest_on(const zitem* chain, const zcoord_tag& p, zcoord_tag* foot, float* along = nullptr)
{
    float a = 0;
    zcoord_tag f{};
    if (!chain_nearest_point(chain, &p, &f, &a)) return 1e10f;
    if (foot) *foot = f;
    if (along) *along = a;
    return dist(f, p);
}

const zitem* fold_list(const zfold* f) { return f->items2 ? f->items2 : f->line_item; }

// Whether the fold line runs against the closed chain: decided on the first
// fold item (longer than 0.025) whose points at 0.55 and 0.6 of its length
// lie within 0.1 (and 0.1 of its length) of the chain, else on the last
// item tried, by the positions a1, a2 of those points along the chain. A
// step of more than 0.05 of the item's length + 1.5 crosses the chain's
// start, which turns the sense of the step round.
bool fold_runs_against(const zitem* line, const zitem* chain)
{
    float a1 = 0, a2 = 0, u = 0;
    for (const zitem* it = line; it; it = it->link) {
        u = item_length(it);
        zcoord_tag m1{}, m2{};
        chain_point_at(it, 0.55f * u, &m1);
        chain_point_at(it, 0.6f * u, &m2);
        const float e1 = nearest_on(chain, m1, nullptr, &a1);
        const float e2 = nearest_on(chain, m2, nullptr, &a2);
        if (e1 < 0.1f && e2 < 0.1f && u > 0.025f && e1 < 0.1f * u && e2 < 0.1f * u)
            break;
    }
    const float step = a2 - a1;
    return (std::fabs(step) > 0.05f * u + 1.5f) != (step < 0);
}

// Joins b after a, b's first item made to start at a's end.
void join_after(zitem** a, zitem* b)
{
    if (!b) return;
    if (!*a) {
        *a = b;
        return;
    }
    const zcoord_tag at = end_of(*a);
    item_set_start(&at, b);
    last_of(*a)->link = b;
}

// Whether an item chain of the fold's side lists joins s and t (each end
// within 0.03 of one of them).
bool side_chain_joins(const zfold* fold, const zcoord_tag& s, const zcoord_tag& t)
{
    for (const zloop* list : {fold->side_list1, fold->side_list2})
        for (const zloop* l = list; l; l = l->link) {
            if (!l->items) continue;
            const zcoord_tag a = start_of(l->items), b = end_of(l->items);
            const bool a_on = dist(a, s) <= 0.03f || dist(a, t) <= 0.03f;
            const bool b_on = dist(b, s) <= 0.03f || dist(b, t) <= 0.03f;
            if (a_on && b_on) return true;
        }
    return false;
}

}  // namespace

void inserted_runs_resolve(const zfold* fold, const zitem* outline, zitem** piece)
{
    zitem* out = nullptr;
    zitem* it = *piece;
    *piece = nullptr;
    const int16_t first_type = it ? it->type : 1;
    while (it) {
        if (it->type != 0) {
            zitem* next = it->link;
            it->link = nullptr;
            join_after(&out, it);
            it = next;
            continue;
        }
        zitem* run = it;
        zitem* last = it;
        while (last->link && last->link->type == 0) last = last->link;
        zitem* after = last->link;
        last->link = nullptr;
        const zcoord_tag s = start_of(run), t = end_of(last);
        if (side_chain_joins(fold, s, t)) {
            const int16_t type = after ? after->type : first_type;
            for (zitem* r = run; r; r = r->link) r->type = type;
            join_after(&out, run);
        } else {
            itemlist_free(&run);
            // The outline's stretch only between ends that lie on it.
            const bool on = outline && itemlist_min_dist(&s, outline) <= same_point &&
                            itemlist_min_dist(&t, outline) <= same_point;
            join_after(&out, on ? contour_cut_between(outline, &s, &t) : nullptr);
        }
        it = after;
    }
    *piece = out;
}

zitem* fold_line_between(const zitem* list, const zcoord_tag* p, const zcoord_tag* q)
{
    if (!list) return nullptr;
    const float len = itemlist_length(list);
    float ap = 0, aq = 0;
    zcoord_tag fp{}, fq{};
    nearest_on(list, *p, &fp, &ap);
    nearest_on(list, *q, &fq, &aq);
    if (aq < ap) {
        std::swap(ap, aq);
        std::swap(fp, fq);
    }
    const zcoord_tag s = start_of(list), e = end_of(list);
    const zcoord_tag a = ap > same_point ? fp : s;
    const zcoord_tag b = aq < len - same_point ? fq : e;
    // The list is open: its piece from a to b never runs over its start.
    zitem* closed = itemlist_copy(list);
    zitem* piece = contour_cut_between(closed, &a, &b);
    itemlist_free(&closed);
    return piece;
}

void fold_line_close_gaps(zfold* fold)
{
    for (zitem* it = fold ? fold->line_item : nullptr; it && it->link; it = it->link) {
        zcoord_tag a{}, b{};
        item_end_point(it, &a);
        item_start_point(it->link, &b);
        // Ends that coincide (each coordinate strictly within 0.005) meet.
        if (point_same(&a, &b)) continue;
        zitem* bridge = nullptr;
        item_new(&bridge, TLINE);
        bridge->type = it->type;
        zgeomline_tag& s = item_as_line(bridge)->seg;
        s.start = a;
        s.end = b;
        s.radius = -1.0f;
        s.length = dist(a, b);
        bridge->link = it->link;
        it->link = bridge;
        it = bridge;
    }
}

bool fold_is_outline_edge(const zfold* fold)
{
    const zitem* line = fold ? fold->line_item : nullptr;
    if (!line || line->link || line->kind != TLINE || item_as_line(line)->seg.radius > 0) return false;
    if (fold->items2 && itemlist_count(fold->items2) > 3) return false;
    if (fold->side_list1 || fold->side_list2) return false;
    const float len = item_length(line);
    zcoord_tag m{};
    item_mid_point(line, &m);
    for (const zface* f : {fold->face1, fold->face2}) {
        if (!f) continue;
        zcoord_tag foot{};
        float along = 0;
        const zitem* e = chain_nearest_point(f->outline, &m, &foot, &along);
        if (!e || dist(foot, m) > same_point || item_length(e) < len - same_point) return false;
    }
    return true;
}

bool outline_edge_take_fold(const zfold* fold, zitem** chain)
{
    const zitem* r = nullptr;
    for (const zitem* it = fold->line_item; it; it = it->link)
        if (!r || item_length(it) > item_length(r)) r = it;
    if (!r || r->kind != TLINE || item_as_line(r)->seg.radius > 0) return false;
    zcoord_tag m{}, foot{};
    item_mid_point(r, &m);
    float along = 0;
    zitem* e = chain_nearest_point(*chain, &m, &foot, &along);
    if (!e || !point_same(&foot, &m) || !(item_length(e) > item_length(r) - same_point)) return false;
    e->type = r->type;
    if (!fold->items2) return true;
    zitem* second = itemlist_copy(fold->items2);
    zgeomline_tag es = item_as_line(e)->seg;
    const zcoord_tag d2 = {end_of(second).x - start_of(second).x, end_of(second).y - start_of(second).y};
    if (d2.x * (es.end.x - es.start.x) + d2.y * (es.end.y - es.start.y) < 0) chain_reverse(&second);
    for (zitem* s = second; s; s = s->link)
        for (const zcoord_tag p : {start_of(s), end_of(s)}) {
            // Split e where the point lies on it well inside both its ends.
            zcoord_tag f{};
            float t = 0, o = 0;
            const zgeomline_tag cur = item_as_line(e)->seg;
            seg_project_point(&cur, &p, &f, &t, &o);
            if (std::fabs(o) > same_point || t <= same_point || t >= cur.length - same_point) continue;
            zitem* tail = item_copy(e);
            item_set_ends(&cur.start, &f, e);
            item_set_ends(&f, &cur.end, tail);
            tail->link = e->link;
            e->link = tail;
            e = tail;
        }
    itemlist_free(&second);
    return true;
}

bool outline_trim_fold_line(const zitem* chain, zfold* fold, float x, int mode)
{
    if (!fold || !fold->line_item || !chain) return false;
    const float len = itemlist_length(fold->line_item);
    zcoord_tag a{}, b{};
    bool found = false;
    zitem* clipped = itemlist_copy(fold->line_item);
    zitem* region = itemlist_copy(chain);
    items_clip_by_region(region, nullptr, 0, 0, 0, &clipped);
    itemlist_free(&region);
    if (clipped) {
        bool gaps = false;
        for (const zitem* it = clipped; it && it->link; it = it->link) {
            zcoord_tag e{};
            item_end_point(it, &e);
            if (dist(e, start_of(it->link)) > same_point) gaps = true;
        }
        const float cl = itemlist_length(clipped);
        if (!gaps && (mode != 1 || cl > len - x)) {
            a = start_of(clipped);
            b = end_of(clipped);
            found = true;
        }
    }
    itemlist_free(&clipped);
    if (!found) {
        // The outline's points lying on the fold line give the cut points.
        float lo = 1e10f, hi = -1e10f;
        zcoord_tag plo{}, phi{};
        for (const zitem* it = chain; it; it = it->link)
            for (const zcoord_tag p : {start_of(it), end_of(it)}) {
                zcoord_tag foot{};
                float along = 0;
                if (nearest_on(fold->line_item, p, &foot, &along) > 0.01f) continue;
                if (along < lo) lo = along, plo = foot;
                if (along > hi) hi = along, phi = foot;
            }
        const float need = mode == 1 ? std::fmax(len / 2, len - x) : 1.0f;
        if (hi - lo > need) {
            a = plo;
            b = phi;
            found = true;
        }
    }
    if (!found) return false;
    zitem* cut = fold_line_between(fold->line_item, &a, &b);
    if (!cut) return false;
    itemlist_free(&fold->line_item);
    fold->line_item = cut;
    return true;
}

void outline_replace_by_second_items(const zfold* fold, zitem** chain)
{
    const zitem* second = fold ? fold->items2 : nullptr;
    if (!second || !*chain) return;
    float lo = 1e10f, hi = -1e10f, pos = 0;
    zcoord_tag slo{}, shi{};
    auto take = [&](const zcoord_tag& p, float at) {
        if (nearest_on(*chain, p, nullptr) > same_point) return;
        if (at < lo) lo = at, slo = p;
        if (at > hi) hi = at, shi = p;
    };
    take(start_of(second), 0);
    for (const zitem* it = second; it; it = it->link) {
        pos += item_length(it);
        zcoord_tag e{};
        item_end_point(it, &e);
        take(e, pos);
    }
    if (!(hi - lo > 10)) return;
    zitem* piece = fold_line_between(second, &slo, &shi);
    if (!piece) return;
    zcoord_tag clo{}, chi{};
    nearest_on(*chain, slo, &clo);
    nearest_on(*chain, shi, &chi);
    // The chain's direction against the second items' in the middle of the
    // span tells which stretch runs along them (the lengths do not: the
    // shared stretch may be the longer way round). The stretch of the chain
    // running from the piece's end round to its start stays.
    zcoord_tag mid{}, ds{}, dl{}, foot{}, on{};
    chain_eval_at_length(nullptr, second, (lo + hi) / 2, &mid, &ds);
    float along = 0;
    chain_nearest_point(*chain, &mid, &foot, &along);
    chain_eval_at_length(nullptr, *chain, along, &on, &dl);
    zitem* rest_a = contour_cut_between(*chain, &chi, &clo);
    zitem* rest_b = contour_cut_between(*chain, &clo, &chi);
    zitem* rest = rest_a;
    zitem* drop = rest_b;
    if (ds.x * dl.x + ds.y * dl.y < 0) {
        rest = rest_b;
        drop = rest_a;
        chain_reverse(&piece);
    }
    itemlist_free(&drop);
    if (!rest) {
        itemlist_free(&piece);
        return;
    }
    join_after(&rest, piece);
    itemlist_free(chain);
    *chain = rest;
}

bool item_is_short_stub(float caliper, const zitem* chain, const zitem* item)
{
    if (!item || item_length(item) >= 1.6f * std::fmax(caliper, 0.2f)) return false;
    if (item->type != 1 && item->type != 261) return false;
    const zitem* next = item->link ? item->link : chain;
    const zitem* prev = nullptr;
    for (const zitem* it = chain; it; it = it->link)
        if (it->link == item) prev = it;
    if (!prev) prev = last_of(const_cast<zitem*>(chain));
    zcoord_tag s{}, e{}, ns{}, pe{};
    item_start_point(item, &s);
    item_end_point(item, &e);
    item_end_point(next, &pe);
    item_start_point(prev, &ns);
    return dist(s, pe) <= 0.025f || dist(e, ns) <= 0.025f;
}

void outline_types_from_fold(const zfold* fold, float caliper, zitem* chain)
{
    auto parallel = [](const zitem* a, const zitem* b, const zcoord_tag& at) {
        zcoord_tag da{}, db{};
        float fa = 0, fb = 0;
        zcoord_tag foot{};
        itemlist_nearest_item(a, &at, &fa, &foot);
        itemlist_nearest_item(b, &at, &fb, &foot);
        item_dir_at_param(a, fa, &da);
        item_dir_at_param(b, fb, &db);
        return std::fabs(da.x * db.y - da.y * db.x) < 0.001f;
    };
    for (const zitem* g = fold->line_item; g; g = g->link) {
        if (!ruletype_is_fold(g->type)) continue;
        zcoord_tag m{}, foot{};
        item_mid_point(g, &m);
        float along = 0;
        zitem* k = chain_nearest_point(chain, &m, &foot, &along);
        if (!k || dist(foot, m) >= 0.07f || item_is_short_stub(caliper, chain, k)) continue;
        const zitem* one_g = g;
        if (parallel(k, one_g, foot)) k->type = g->type;
    }
    // An outline item whose middle lies within 0.07 of the fold line (0.07
    // included) takes the type of the fold item there.
    for (zitem* k = chain; k; k = k->link) {
        if (item_is_short_stub(caliper, chain, k)) continue;
        zcoord_tag m{}, foot{};
        item_mid_point(k, &m);
        float along = 0;
        const zitem* g = chain_nearest_point(fold->line_item, &m, &foot, &along);
        if (g && dist(foot, m) <= 0.07f && parallel(k, g, foot)) k->type = g->type;
    }
}

void outline_insert_fold_line(zfold* fold, bool edge, zitem** chain)
{
    chain_repair_spikes(chain);
    if (!*chain || !fold->line_item) return;
    zcoord_tag P = start_of(fold->line_item), Q = end_of(fold->line_item);
    zcoord_tag p{}, q{};
    float dP = nearest_on(*chain, P, &p), dQ = nearest_on(*chain, Q, &q);
    const auto between = [](float d) { return d > 0.05f && d < 12.0f; };
    if (between(dP) || between(dQ)) {
        // A fold that misses the outline narrowly is cut to it; when it
        // cannot be cut, its ends stay off the outline and it is not laid in.
        if (outline_trim_fold_line(*chain, fold, 12, 1)) {
            P = start_of(fold->line_item);
            Q = end_of(fold->line_item);
            dP = nearest_on(*chain, P, &p);
            dQ = nearest_on(*chain, Q, &q);
        }
    } else if (dP > 0.1f || dQ > 0.1f) {
        outline_replace_by_second_items(fold, chain);
        return;
    }
    if (dP > 0.1f || dQ > 0.1f) return;
    if (edge && outline_edge_take_fold(fold, chain)) return;
    // Taken in the outline's direction, the fold runs from p to q: the
    // outline's stretch from p to q is the one along the fold and goes; the
    // way on from q round to p stays, and the fold's piece closes it.
    if (fold_runs_against(fold->line_item, *chain))
        std::swap(p, q);
    zitem* F = fold_line_between(fold_list(fold), &p, &q);
    if (!F) return;
    if (dist(end_of(F), p) < dist(start_of(F), p)) chain_reverse(&F);
    for (zitem* it = F; it; it = it->link) it->pointage = 0;
    // The outline keeps its way on only between ends that lie on it.
    const bool on = itemlist_min_dist(&q, *chain) <= same_point && itemlist_min_dist(&p, *chain) <= same_point;
    zitem* keep = on ? contour_cut_between(*chain, &q, &p) : nullptr;
    if (!keep) {
        itemlist_free(&F);
        return;
    }
    inserted_runs_resolve(fold, *chain, &F);
    if (!F) {
        itemlist_free(&keep);
        return;
    }
    join_after(&keep, F);
    zitem* tail = last_of(keep);
    const zcoord_tag ts = start_of(tail), ks = start_of(keep);
    item_set_ends(&ts, &ks, tail);
    itemlist_free(chain);
    *chain = keep;
}

void fold_faces_outline_rebuild(zdoc_tag* doc, zfolddesign* design, zfold* fold)
{
    if (!fold || !fold->line_item) return;
    fold_line_close_gaps(fold);
    const bool edge = fold_is_outline_edge(fold);
    // A fold with the same face on both sides rebuilds that outline once: a
    // second pass would start from the outline the first one just emptied.
    zface* faces[2] = {fold->face1, fold->face2 != fold->face1 ? fold->face2 : nullptr};
    zitem* copies[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; i++) {
        zface* f = faces[i];
        if (!f) continue;
        if (f->outline) chain_close_gaps(f->outline);
        copies[i] = itemlist_copy(f->outline2 ? f->outline2 : f->outline);
        chain_repair_spikes(&copies[i]);
    }
    for (int i = 0; i < 2; i++) {
        zface* f = faces[i];
        if (!f) continue;
        zitem*& L = copies[i];
        if (fold->outline_first)
            outline_types_from_fold(fold, design ? design->caliper : 0.0f, L);
        else
            outline_insert_fold_line(fold, edge, &L);
        chain_drop_tiny_close_gaps(&L, gap_limit);
        // Holes along the fold follow it too; holes left empty go, and the
        // copies that share the face's holes take the shortened list.
        bool lost = false;
        for (zloop** at = &f->holes; *at;) {
            zloop* h = *at;
            itemtree_free(&h->tree);
            if (h->items) outline_insert_fold_line(fold, false, &h->items);
            if (!h->items) {
                *at = h->link;
                h->link = nullptr;
                looplist_free(&h);
                lost = true;
                continue;
            }
            at = &h->link;
        }
        if (lost) fold_build_hooks.loops_propagate(doc, design, f);
        itemlist_replace_type(L, 0, 1);
        chain_drop_tiny_close_gaps(&L, gap_limit);
        // An outline the fold emptied (nothing left after the tidying) is not
        // put in: the face keeps the outline it had rather than losing it.
        if (!L) continue;
        if (f->tree) {
            itemtree_node_clear(f->tree);
            f->outline = nullptr;
            section_append_items(doc, itemlist_copy(L), f->tree, outline_line_limit);
            section_item_list(f->tree, &f->outline);
        }
        if (f->outline2) {
            itemlist_free(&f->outline2);
            f->outline2 = itemlist_copy(L);
        }
        face_props_propagate(doc, design, f);
        if (zcurvedface* cf = f->curved)
            for (int s = 0; s < cf->nstrips && s < curvedface_max_strips; s++) {
                zcurvedstrip& st = cf->strips[s];
                if (!st.path1 || !st.items) continue;
                zitem* items = st.tree ? itemlist_copy(st.items) : st.items;
                if (!st.tree) st.items = nullptr;
                outline_insert_fold_line(fold, false, &items);
                strip_items_set(&st, items);
            }
    }
    for (zitem*& c : copies) itemlist_free(&c);
}
