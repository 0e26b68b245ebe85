// Mesh contours minus loops. Every contour is compared with the loops whose
// extent reaches it; crossing and enclosing loops are subtracted one by one
// through the region combination, loops inside a contour are nested into it
// as holes. Seam pieces (type 99) of a contour that already has holes are
// taken out first so a new hole can merge with an old one.

#include "kernel/fold3d/facemesh_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/loop_nest.h"
#include "kernel/contour/region.h"
#include "kernel/contour/section_region.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/small_loops.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

constexpr int16_t role_band = 2;
constexpr int many_loops = 20;

int64_t combine_calls = 0;

void combine(zitem* a, zitemtree* a_tree, zitem* b, zitemtree* b_tree, int16_t mode, zloop** loops)
{
    ++combine_calls;
    region_combine(a, a_tree, b, b_tree, mode, loops);
}


bool inside(const zcoord_tag& p, zitemtree* tree)
{
    return itemtree_locate_point_tol(&p, tree, 0.005f) == LOCATE_INSIDE;
}

zcoord_tag first_vertex(const zitem* chain)
{
    return item_start_point_val(chain);
}

// A loop record for the chain; group 1000 makes it the head of its group
// when nesting bridges holes into it.
zloop* loop_of(zitem* items)
{
    zloop* l = nullptr;
    loop_new(&l);
    l->items = items;
    l->group = 1000;
    return l;
}

void loop_tree_rebuild(zloop* l)
{
    if (l->tree)
        itemtree_free_nodes(&l->tree);
    if (l->items)
        l->tree = loop_tree_build(l->items);
}

double loop_area(const zloop* l)
{
    return l ? path_signed_area(l->items) : 0.0;
}

// Loops of the chain's pieces without its seam items, built at 0.005.
zloop* loops_without_seams(const zitem* chain)
{
    zitem* rest = nullptr;
    zitem* tail = nullptr;
    for (const zitem* it = chain; it; it = it->link)
        if (it->type != 99)
            itemlist_append_tail(item_copy(it), &rest, &tail);
    if (!rest)
        return nullptr;
    zitemtree* tree = loop_work_tree(rest);
    zitem* left = nullptr;
    float a = 0.0f, b = 0.0f;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(7, 0.005f, &tree, &left, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&left);
    if (tree)
        itemtree_free(&tree);
    for (zloop* l = loops; l; l = l->next)
        if (l->tree)
            itemtree_free_nodes(&l->tree);
    return loops;
}

// The loops of a union other than the one that became the hole: those whose
// interior point lies inside the contour are islands of it (a ring of holes
// encloses them) and join the extra loops; the rest are freed.
void islands_keep(zloop* others, zitemtree* tq, zloop** extra)
{
    while (others) {
        zloop* l = others;
        others = l->next;
        l->next = nullptr;
        if (l->tree)
            itemtree_free_nodes(&l->tree);
        zcoord_tag pt{};
        if (l->items)
            chain_interior_point(l->items, &pt);
        if (l->items && inside(pt, tq)) {
            looplist_append(l, extra);
        } else {
            loop_free(&l);
        }
    }
}

// Unites h with the seam loop g it crosses (g is left to the caller). The
// region combination is taken when its first loop holds at least 99 % of
// both areas, else the section regions are added. h becomes the largest
// loop of the union, closed again without seam pieces where it has some.
// The union's other loops lying inside the contour (tree tq) join the extra
// loops: where the two holes close into a ring, the face inside the ring is
// an island that must stay. False, with h unchanged, only when neither way
// gives a loop: the old hole then stays as it was.
bool hole_unite_seam(zitem** h, double ah, const zloop* g, zitemtree* tq, zloop** extra)
{
    zitemtree* th = loop_tree_build(*h);
    zitemtree* tg = loop_tree_build(g->items);
    itemtree_split_crossings(th, tg);
    itemtree_free_nodes(&th);
    itemtree_free_nodes(&tg);
    chain_unmark_types(*h);
    chain_unmark_types(g->items);
    const double ag = std::fabs(loop_area(g));
    zloop* u = nullptr;
    combine(*h, nullptr, itemlist_copy(g->items), nullptr, REGION_OR, &u);
    zitem* items = nullptr;
    zloop* others = nullptr;
    if (!u || path_signed_area(u->items) < 0.99 * ah || path_signed_area(u->items) < 0.99 * ag) {
        looplist_free(&u);
        items = hole_region_add(*h, g->items, &others);
    } else {
        zloop* big = looplist_largest(u);
        looplist_unlink(big, &u);
        items = loop_take_items(big);
        loop_free(&big);
        others = u;
        if (chain_has_seams_or_gaps(items)) {
            // A hole of the union bridged into it comes back from the
            // closing as an inner loop of its own.
            itemlist_drop_type(99, &items);
            looplist_append(face_outline_build(0.005f, &items), &others);
        }
    }
    if (!items) {
        looplist_free(&others);
        return false;
    }
    islands_keep(others, tq, extra);
    itemlist_free(h);
    *h = items;
    return true;
}

}  // namespace

zitem* hole_region_add(const zitem* h, const zitem* g, zloop** others)
{
    *others = nullptr;
    zitemtree* target = nullptr;
    zitemtree* source = nullptr;
    section_build(nullptr, itemlist_copy(h), 0, &target);
    section_build(nullptr, itemlist_copy(g), 0, &source);
    if (!target || !source) {
        if (target)
            itemtree_free(&target);
        if (source)
            itemtree_free(&source);
        return nullptr;
    }
    section_region_add({0.005f, source, target});
    zitem* united = section_curve_list(target);
    itemtree_free(&target);
    zloop* loops = loops_without_seams(united);
    itemlist_free(&united);
    zloop* big = looplist_largest(loops);
    if (!big) {
        looplist_free(&loops);
        return nullptr;
    }
    looplist_unlink(big, &loops);
    zitem* items = loop_take_items(big);
    loop_free(&big);
    *others = loops;
    return items;
}

int64_t facemesh_fit_combine_count()
{
    return combine_calls;
}

bool chain_has_seams_or_gaps(zitem* chain)
{
    bool found = false;
    for (zitem* it = chain; it; it = it->link) {
        if (found)
            return true;
        if (it->type == 100)
            it->type = 3;
        if (it->type == 99) {
            found = true;
            continue;
        }
        if (it->link) {
            const zcoord_tag e = item_end_point_val(it);
            const zcoord_tag s = item_start_point_val(it->link);
            if (std::fabs(e.x - s.x) >= 0.005f || std::fabs(e.y - s.y) >= 0.005f)
                found = true;
        }
    }
    return found;
}

void chain_merge_short_pieces(float length, float tol, zitem** list)
{
    zitem** slot = list;
    while (*slot) {
        zitem* p = *slot;
        zitem* n = p->link;
        const bool straight = p->kind == TLINE && n && n->kind == TLINE && item_as_line(p)->seg.radius < 0.0f
                              && item_as_line(n)->seg.radius < 0.0f;
        if (!straight || p->type == 3 || p->type == 14 || n->type != p->type || n->type == 99
            || item_length(p) >= length) {
            slot = &p->link;
            continue;
        }
        const zcoord_tag s = item_start_point_val(p);
        const zcoord_tag joint = item_end_point_val(p);
        const zcoord_tag e = item_end_point_val(n);
        zgeomline_tag merged{};
        seg_set_line(&merged, &s, &e);
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&merged, &joint, &foot, &along, &off);
        if (std::fabs(off) > tol || merged.length <= 0.0f) {
            slot = &p->link;
            continue;
        }
        item_set_start(&s, n);
        *slot = n;
        item_free(&p);
    }
}

void looplist_sort_by_right(zloop** loops)
{
    std::vector<std::pair<float, zloop*>> v;
    for (zloop* l = *loops; l; l = l->next) {
        zsize_tag box;
        itemlist_extent(l->items, &box);
        v.push_back({l->items ? box.xmax : -1e30f, l});
        if (l->tree)
            itemtree_free_nodes(&l->tree);
    }
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    zloop** tail = loops;
    for (auto& e : v) {
        *tail = e.second;
        tail = &e.second->next;
    }
    *tail = nullptr;
}

bool looplist_split_pinched(zloop* loops)
{
    bool any = false;
    for (zloop* l = loops; l; l = l->next) {
        std::vector<zitem*> v;
        for (zitem* it = l->items; it; it = it->link)
            v.push_back(it);
        bool done = false;
        for (size_t qi = 0; qi + 1 < v.size() && !done; ++qi) {
            zitem* q = v[qi];
            const auto cut = [](const zitem* it) { return it->type == 1 || it->type == 261; };
            if (!cut(q) || !cut(v[qi + 1]))
                continue;
            const zcoord_tag qe = item_end_point_val(q);
            for (size_t pi = 0; pi < v.size(); ++pi) {
                const zcoord_tag pe = item_end_point_val(v[pi]);
                if (pi == qi || !point_same(&qe, &pe))
                    continue;
                const size_t a = std::min(qi, pi), b = std::max(qi, pi);
                // Only the first such point is taken: where the later item
                // ends the list, the loop stays whole.
                if (b + 1 >= v.size()) {
                    done = true;
                    break;
                }
                // One loop from a's successor to b, the other from b's
                // successor over the list's end back to a.
                zitem* first = v[a + 1];
                v[b]->link = nullptr;
                zitem* second = v[b + 1];
                v[v.size() - 1]->link = v[0] == first ? nullptr : v[0];
                v[a]->link = nullptr;
                if (l->tree)
                    itemtree_free_nodes(&l->tree);
                l->items = first;
                zloop* n = loop_of(second);
                n->next = l->next;
                l->next = n;
                l = n;
                any = done = true;
                break;
            }
        }
    }
    return any;
}

void contour_subtract_many_loops(const zloop* loops, zcontour* contour)
{
    zloop* list = loop_of(contour->items);
    contour->items = nullptr;
    for (const zloop* l = loops; l; l = l->next) {
        zitem* h = itemlist_copy(l->items);
        if (path_signed_area(h) > 0.0)
            chain_reverse(&h);
        looplist_append(loop_of(h), &list);
    }
    for (zloop* l = list; l; l = l->next)
        loop_tree_rebuild(l);
    int16_t count = 0;
    looplist_nest(true, &list, &count);
    looplist_join_groups(list);
    contour->items = loop_take_items(list);
    looplist_free(&list);
    contour_box_update(contour);
}

void contour_subtract_loop(const zface* face, const zitem* loop, zcontour* q)
{
    if (!q->items || !loop)
        return;
    zitem* p = itemlist_copy(q->items);
    chain_merge_short_pieces(0.02f, 0.01f, &p);
    const double ap = path_signed_area(p);
    zitem* h = itemlist_copy(loop);
    if (path_signed_area(h) < 0.0)
        chain_reverse(&h);
    const double ah = path_signed_area(h);
    zitemtree* tp = loop_tree_build(p);
    zitemtree* th = loop_tree_build(h);
    const bool cross = itemtree_intersects(tp, th);
    bool hole_inside = false;
    if (!cross) {
        if (!inside(first_vertex(h), tp)) {
            if (inside(first_vertex(p), th)) {
                itemlist_free(&q->items);
                contour_box_update(q);
            }
            itemtree_free_nodes(&tp);
            itemtree_free_nodes(&th);
            itemlist_free(&p);
            itemlist_free(&h);
            return;
        }
        hole_inside = true;
    }
    itemtree_free_nodes(&th);

    // Seam pieces: the contour's old holes come back as loops of their own.
    zloop* seams = nullptr;
    bool had_seams = false;
    for (const zitem* it = p; it && !had_seams; it = it->link)
        had_seams = it->type == 99;
    if (had_seams) {
        zloop* parts = loops_without_seams(p);
        zloop* big = looplist_largest(parts);
        if (big) {
            double sum = std::fabs(loop_area(big));
            for (zloop* l = parts; l; l = l->next) {
                if (l == big)
                    continue;
                if (loop_area(l) < 0.0)
                    chain_reverse(&l->items);
                sum += loop_area(l);
            }
            // The contour without its seam pieces is kept when its largest
            // loop and the seam loops together still hold 90 % of the
            // contour's area; a seam that cut most of it away keeps the copy
            // with the seam pieces. The largest loop's area is taken, not
            // the contour's own: that plus the seam loops' areas never falls
            // below 90 % of itself, so the check would never act.
            if (sum >= 0.9 * ap) {
                looplist_unlink(big, &parts);
                itemtree_free_nodes(&tp);
                itemlist_free(&p);
                p = loop_take_items(big);
                loop_free(&big);
                tp = loop_tree_build(p);
                seams = parts;
                parts = nullptr;
            }
        }
        looplist_free(&parts);
    }

    zloop* extra = nullptr;
    bool hole_in_seam = false;
    zitemtree* tq = seams ? loop_tree_build(q->items) : nullptr;
    for (zloop* g = seams; g;) {
        zloop* next = g->next;
        zitemtree* tg = loop_tree_build(g->items);
        zitemtree* th2 = loop_tree_build(h);
        const bool g_cross = itemtree_intersects(tg, th2);
        bool remove = false;
        if (g_cross) {
            itemtree_free_nodes(&tg);
            itemtree_free_nodes(&th2);
            remove = hole_unite_seam(&h, ah, g, tq, &extra);
        } else {
            if (inside(first_vertex(g->items), th2))
                remove = true;
            else if (inside(first_vertex(h), tg))
                hole_in_seam = true;
            itemtree_free_nodes(&tg);
            itemtree_free_nodes(&th2);
        }
        if (remove) {
            looplist_unlink(g, &seams);
            loop_free(&g);
        }
        g = next;
    }
    if (tq)
        itemtree_free_nodes(&tq);

    zloop* r = nullptr;
    bool unchanged = false;
    bool pinched = false;
    if (hole_in_seam) {
        itemlist_free(&h);
        r = loop_of(p);
        p = nullptr;
    } else if (hole_inside) {
        r = loop_of(p);
        p = nullptr;
        looplist_append(loop_of(h), &r);
        h = nullptr;
    } else {
        const double a = path_signed_area(p);
        const double b = path_signed_area(h);
        itemtree_free_nodes(&tp);
        zitemtree* th3 = loop_tree_build(h);
        zitem* pc = itemlist_copy(p);
        combine(h, th3, pc, nullptr, REGION_B_MINUS_A, &r);
        itemtree_free_nodes(&th3);
        small_loops_drop_by(0.1f, 0.05f, &r);
        if (a > b) {
            if (!r) {
                r = loop_of(p);
                p = nullptr;
            } else if (face && face->curved && !had_seams && loop_area(r) < a - 0.05) {
                pinched = looplist_split_pinched(r);
            } else if (!r->next && loop_area(r) < 0.995 * a - std::fabs(b)) {
                unchanged = true;
            }
        }
    }
    if (tp)
        itemtree_free_nodes(&tp);
    itemlist_free(&p);
    itemlist_free(&h);
    if (unchanged) {
        looplist_free(&r);
        looplist_free(&seams);
        looplist_free(&extra);
        return;
    }
    itemlist_free(&q->items);
    if (!r) {
        contour_box_update(q);
        looplist_free(&seams);
        looplist_free(&extra);
        return;
    }
    // Islands that a union of holes enclosed (extra loops) complete R as
    // well: taken only with seam loops left or several loops of R, an
    // island would be lost whenever the difference came out as one loop.
    if (seams || extra || (r->next && !pinched)) {
        while (seams) {
            zloop* g = seams;
            seams = g->next;
            g->next = nullptr;
            if (loop_area(g) > 0.0)
                chain_reverse(&g->items);
            looplist_append(g, &r);
        }
        small_loops_drop_by(0.1f, 0.05f, &r);
        looplist_append(extra, &r);
        extra = nullptr;
        for (zloop* l = r; l; l = l->next) {
            loop_tree_rebuild(l);
            l->group = 1000;
        }
        int16_t count = 0;
        if (r) {
            looplist_nest(true, &r, &count);
            looplist_join_groups(r);
        }
    }
    zcontour* after = q;
    for (zloop* l = r; l; l = l->next) {
        if (!l->items)
            continue;
        zitem* items = loop_take_items(l);
        if (after == q && !q->items) {
            q->items = items;
            contour_box_update(q);
            continue;
        }
        zcontour* n = contour_new();
        *n = *q;
        n->items = items;
        contour_box_update(n);
        n->next = after->next;
        after->next = n;
        after = n;
    }
    if (!q->items)
        contour_box_update(q);
    looplist_free(&r);
}

void loops_contours_ensure(zloop* chain)
{
    for (zloop* l = chain; l; l = l->next)
        if (!l->tree && l->items)
            l->tree = loop_tree_build(l->items);
}

void facemesh_fit_contours(float caliper, const zface* face, zloop** loops, zcontour** contours, zloop* others)
{
    if (!*loops)
        return;
    looplist_sort_by_right(loops);
    for (zcontour* c = *contours; c; c = c->next) {
        chain_merge_short_pieces(0.02f, 0.01f, &c->items);
        contour_box_update(c);
    }
    for (zloop** slot = loops; *slot;) {
        zloop* l = *slot;
        if (l->tree)
            itemtree_free_nodes(&l->tree);
        if (l->items && path_signed_area(l->items) < 0.0)
            chain_reverse(&l->items);
        if (l->items)
            outline_remove_notches(caliper, &l->items);
        if (!l->items) {
            *slot = l->next;
            l->next = nullptr;
            loop_free(&l);
            continue;
        }
        l->tree = loop_tree_build(l->items);
        slot = &l->next;
    }
    loops_contours_ensure(others);

    for (zcontour* s = *contours; s;) {
        zcontour* old_next = s->next;
        if (s->kind == role_band || !s->items) {
            s = old_next;
            continue;
        }
        zitemtree* ts = loop_tree_build(s->items);
        zcoord_tag s_inner{};
        bool s_inner_set = false;
        std::vector<const zloop*> first, second;
        for (const zloop* list : {static_cast<const zloop*>(*loops), static_cast<const zloop*>(others)}) {
            for (const zloop* l = list; l; l = l->next) {
                if (!l->tree || !extent_overlap(&l->tree->extent, &s->box))
                    continue;
                if (itemtree_intersects(l->tree, ts)) {
                    first.push_back(l);
                    continue;
                }
                if (!s_inner_set) {
                    chain_interior_point(s->items, &s_inner);
                    s_inner_set = true;
                }
                if (inside(s_inner, l->tree)) {
                    first.push_back(l);
                    continue;
                }
                zcoord_tag l_inner;
                chain_interior_point(l->items, &l_inner);
                if (inside(l_inner, ts))
                    second.push_back(l);
            }
        }
        itemtree_free_nodes(&ts);
        // Copies: a cut may change the loops' chains no more than the contour's.
        std::vector<zitem*> cuts;
        for (const zloop* l : first)
            cuts.push_back(itemlist_copy(l->items));
        if (static_cast<int>(second.size()) > many_loops) {
            zloop* group = nullptr;
            for (const zloop* l : second)
                looplist_append(loop_of(itemlist_copy(l->items)), &group);
            contour_subtract_many_loops(group, s);
            looplist_free(&group);
        }
        // The loops inside are cut out one by one as well, after the
        // crossing and enclosing ones, also where they were joined in
        // together above.
        for (const zloop* l : second)
            cuts.push_back(itemlist_copy(l->items));
        for (zitem*& cut : cuts) {
            for (zcontour* qc = s; qc && qc != old_next;) {
                zcontour* next = qc->next;
                contour_subtract_loop(face, cut, qc);
                qc = next;
            }
            itemlist_free(&cut);
        }
        s = old_next;
    }
}
