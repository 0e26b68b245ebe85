// The clean outline of a face. Works on item chains of lines, arcs and
// beziers; the loop builder of kernel/contour finds the outer loop. Line type
// 99 marks auxiliary items that never reach the result.

#include "kernel/fold3d/face_outline.h"

#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/core/item.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

bool is_cut(const zitem* it)
{
    return it->type == 1 || it->type == 261;
}

bool is_straight(const zitem* it)
{
    return it->kind == TLINE && item_as_line(it)->seg.radius <= 0.0f;
}

// Distance from p to the carrier of an item (the infinite line of a straight
// item, the full circle of an arc) and p's position along it, not clamped to
// the item's ends; a bezier by its nearest point.
void carrier_project(const zitem* it, zcoord_tag p, float* along, float* off)
{
    if (is_straight(it)) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
        double l = std::hypot(dx, dy);
        if (l < 1e-9) {
            *along = 0;
            *off = point_dist(p.x, p.y, s.start.x, s.start.y);
            return;
        }
        double ux = dx / l, uy = dy / l, px = p.x - s.start.x, py = p.y - s.start.y;
        *along = static_cast<float>(px * ux + py * uy);
        *off = static_cast<float>(std::fabs(px * uy - py * ux));
        return;
    }
    zcoord_tag foot;
    item_project_point(&p, it, &foot, along, off);
    *off = std::fabs(*off);
}

float dist_to_segment(zcoord_tag p, zcoord_tag a, zcoord_tag b)
{
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return static_cast<float>(std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
}

void make_straight(zitem* it, zcoord_tag a, zcoord_tag b)
{
    zgeomline_tag& s = item_as_line(it)->seg;
    seg_set_line(&s, &a, &b);
    s.sweep = 0.0f;   // an arc made straight keeps no turn
}

}  // namespace

void chain_rotate_to_longest_cut(zitem** chain)
{
    // Cuts of the drawing (1), of the face mesh (102) and of the board
    // edge (261); a list without any keeps its first item.
    zitem* best = nullptr;
    float bl = 0.0f;
    for (zitem* it = *chain; it; it = it->link) {
        if (it->type != 1 && it->type != 102 && it->type != 261)
            continue;
        const float l = item_length(it);
        if (!best || l > bl) {
            bl = l;
            best = it;
        }
    }
    if (best && best != *chain)
        chain_rotate_to_item(best, chain);
}

void outline_merge_short_joints(zitem** outline, float a, float b)
{
    if (!*outline || !(*outline)->link)
        return;
    // Lines, arcs and beziers alike: q becomes the straight segment, in place
    // for a line or an arc; a bezier, whose record cannot hold a line, is
    // replaced by a line of its type and pointage. r ends with no length.
    for (zitem** slot = outline; *slot; slot = &(*slot)->link) {
        zitem* q = *slot;
        zitem* r = q->link ? q->link : *outline;
        if (r == q || q->type != r->type)
            continue;
        float lq = item_length(q), lr = item_length(r);
        if (lq <= 1e-4f || lr <= 1e-4f || (lq >= b && lr >= b))
            continue;
        zcoord_tag qs = item_start_point_val(q), qe = item_end_point_val(q);
        zcoord_tag rs = item_start_point_val(r), re = item_end_point_val(r);
        if (point_dist(rs.x, rs.y, qe.x, qe.y) > a)
            continue;
        const zitem* shorter = lq < lr ? q : r;
        const zitem* longer = lq < lr ? r : q;
        zcoord_tag far = shorter == q ? qs : re;
        float along, off;
        carrier_project(longer, far, &along, &off);
        if (off > a)
            continue;
        carrier_project(q, re, &along, &off);
        if (along <= lq)
            continue;
        if (dist_to_segment(qe, qs, re) > a)
            continue;
        if (q->kind == TLINE) {
            make_straight(q, qs, re);
        } else {
            zitem* line = item_new_line_typed(&qs, &re, 0, q->pointage);
            line->type = q->type;
            line->link = q->link;
            *slot = line;
            if (r == q->link)
                r = line->link;
            q->link = nullptr;
            item_free(&q);
            q = line;
        }
        if (r->kind == TLINE) {
            make_straight(r, re, re);
        } else {
            // A bezier cannot shrink to a point: it goes now rather than with
            // the items left without length at the end.
            zitem** rs_slot = outline;
            while (*rs_slot != r)
                rs_slot = &(*rs_slot)->link;
            *rs_slot = r->link;
            r->link = nullptr;
            item_free(&r);
            if (!*slot)
                break;
        }
    }
    itemlist_drop_tiny(outline);
}

void outline_remove_notches(float x, zitem** outline)
{
    if (!*outline)
        return;
    const float b = std::fmax(x, 0.2f);
    chain_rotate_to_longest_cut(outline);
    // Both ends of n on q's carrier, strictly between -0.4 b and 1.5 b along it.
    auto lies_along = [&](const zitem* q, const zitem* n) {
        for (zcoord_tag p : {item_start_point_val(n), item_end_point_val(n)}) {
            float along, off;
            carrier_project(q, p, &along, &off);
            if (off > 0.025f || along <= -0.4f * b || along >= 1.5f * b)
                return false;
        }
        return true;
    };
    auto fits = [&](const zitem* q, const zitem* n) {
        return is_cut(n) && item_length(n) < 1.5f * b && lies_along(q, n);
    };
    int rounds = 0;
    for (zitem* q = *outline; q && rounds < 100000; rounds++) {
        zitem* n = q->link;
        // q is a line or an arc (its carrier a line or a circle); a bezier
        // has no carrier to be cut or extended along.
        if (!is_cut(q) || q->kind != TLINE || item_length(q) >= 1.5f * b || !n || !fits(q, n)) {
            q = q->link;
            continue;
        }
        // The items after n are taken over whatever their type or length.
        while (n->link && lies_along(q, n->link))
            n = n->link;
        zcoord_tag end = item_end_point_val(n);
        zitem* after = n->link;
        n->link = nullptr;
        zitem* cut = q->link;
        itemlist_free(&cut);
        q->link = after;
        item_trim_at_point(1, &end, q);
    }
    itemlist_drop_tiny(outline);
}

void outline_straighten_zigzags(float x, zitem** outline)
{
    for (zitem* p = *outline; p; p = p->link) {
        zitem* run[5] = {p, nullptr, nullptr, nullptr, nullptr};
        bool ok = true;
        for (int k = 1; k < 5 && ok; k++) {
            run[k] = run[k - 1]->link;
            ok = run[k] != nullptr;
        }
        if (!ok)
            break;
        zcoord_tag a = item_start_point_val(p), e = item_end_point_val(run[4]);
        double dx = e.x - a.x, dy = e.y - a.y, l = std::hypot(dx, dy);
        if (l < 1e-6)
            continue;
        int tiny = 0;
        double prev = -1e30;
        for (int k = 0; k < 5 && ok; k++) {
            const zitem* it = run[k];
            float len = item_length(it);
            if (!is_straight(it) || len >= 0.3f * x || it->type == 99) {
                ok = false;
                break;
            }
            if (len < 0.1f * x)
                tiny++;
            zcoord_tag q = item_end_point_val(it);
            double px = q.x - a.x, py = q.y - a.y;
            double t = (px * dx + py * dy) / l;
            // Every end lies on the segment itself, not beyond its ends.
            if (dist_to_segment(q, a, e) > geom_tol || t < prev)
                ok = false;
            prev = t;
        }
        if (!ok || tiny > 1)
            continue;
        zitem* rest = run[4]->link;
        run[4]->link = nullptr;
        zitem* drop = p->link;
        itemlist_free(&drop);
        p->link = rest;
        make_straight(p, a, e);
    }
}

zloop* face_outline_build(float x, zitem** outline)
{
    if (!*outline)
        return nullptr;
    chain_close_gaps(*outline);
    itemlist_drop_tiny(outline);
    if (x > 0.01f) {
        outline_remove_notches(x, outline);
        outline_straighten_zigzags(x, outline);
    }
    outline_merge_short_joints(outline, 0.015f, 0.5f);
    itemlist_delete_type(99, outline);
    if (!*outline)
        return nullptr;
    zitem* fallback = itemlist_copy(*outline);
    float cut_len = 0.0f;
    zitem* typed = nullptr;
    for (zitem* it = *outline; it; it = it->link) {
        if (it->type == 1)
            cut_len += item_length(it);
        else
            itemlist_append(&typed, item_copy(it));
    }
    auto build = [](zitem* items, float tol) {
        zitemtree* tree = loop_work_tree(items);
        zitem* rest = nullptr;
        float aa, ab;
        int32_t open;
        zloop* loops = nullptr;
        int16_t count, stroke;
        loops_build(7, tol, &tree, &rest, &aa, &ab, &open, &loops, &count, &stroke);
        itemlist_free(&rest);
        if (tree)
            itemtree_free(&tree);
        return loops;
    };
    zloop* loops = build(*outline, geom_tol);
    *outline = nullptr;
    float got = 0.0f;
    for (zloop* l = loops; l; l = l->next)
        for (zitem* it = l->items; it; it = it->link)
            if (it->type == 1)
                got += item_length(it);
    if (got < cut_len - 0.05f) {
        looplist_free(&loops);
        loops = build(itemlist_copy(fallback), 0.01f);
    }
    zloop* outer = nullptr;
    for (zloop* l = loops; l;) {
        zloop* nx = l->next;
        if (l->kind == LOOP_CCW) {
            looplist_unlink(l, &loops);
            if (outer)
                loop_free(&outer);
            outer = l;
        }
        l = nx;
    }
    if (outer) {
        *outline = loop_take_items(outer);
        loop_free(&outer);
        itemlist_free(&fallback);
    } else {
        *outline = fallback;
    }
    for (zitem* it = *outline; it; it = it->link)
        for (const zitem* t = typed; t; t = t->link)
            if (item_same(it, t)) {
                it->type = t->type;
                break;
            }
    itemlist_free(&typed);
    // Splice the inner loops that touch the outline.
    for (int guard = 0; loops && guard < 10000; guard++) {
        zloop* touching = nullptr;
        zcoord_tag at{};
        for (zloop* l = loops; l; l = l->next) {
            if (l->tree)
                l->items = loop_take_items(l);
            for (zitem* it = l->items; it; it = it->link) {
                zcoord_tag s = item_start_point_val(it), foot;
                float along;
                if (chain_nearest_point(*outline, &s, &foot, &along) && point_same(&foot, &s)) {
                    touching = l;
                    at = s;
                    break;
                }
            }
        }
        if (!touching)
            break;
        zitem* chain = touching->items;
        touching->items = nullptr;
        chain_restart_at_point(&at, &chain);
        zitem* longest = itemlist_longest(*outline);
        zcoord_tag keep = item_start_point_val(longest);
        chain_restart_at_point(&at, outline);
        itemlist_concat(chain, outline);
        looplist_remove(touching, &loops);
        chain_restart_at_point(&keep, outline);
    }
    return loops;
}
