// Fold sides and wall bands of a face mesh: pockets that close open side
// chains against the outline, crease bands along their fold lines, bands
// and corner pieces along the edges of holes, side contours cut by the mesh
// contours, and contour items split at seam vertices.

#include "kernel/fold3d/facemesh_sides.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {


zitem* last_of(zitem* list)
{
    while (list && list->link)
        list = list->link;
    return list;
}

// b minus a (a stays, b consumed) as loops. The region combination reads a
// clockwise loop as the outside of its area, so both loops are taken
// counter-clockwise: the region of a loop is the same whichever way it
// runs (a side loop is built clockwise).
zloop* region_minus(const zitem* a, zitem* b)
{
    zloop* r = nullptr;
    // A null b gives null, and so does a b that leaves no remainder, so callers read null as
    // nothing left.
    if (!b)
        return nullptr;
    // With nothing to subtract, b itself becomes the items of a single loop and keeps the
    // direction it came in.
    if (!a) {
        loop_new(&r);
        r->items = b;
        return r;
    }
    if (path_signed_area(b) < 0)
        chain_reverse(&b);
    // a is const and may have to be reversed, so the work is done on a copy.
    zitem* ac = itemlist_copy(a);
    if (path_signed_area(ac) < 0)
        chain_reverse(&ac);
    zitemtree* ta = loop_tree_build(ac);
    region_combine(ac, ta, b, nullptr, REGION_B_MINUS_A, &r);
    // The tree was built over ac, so its nodes are released before the items they were built from.
    itemtree_free_nodes(&ta);
    itemlist_free(&ac);
    return r;
}

double area_of(const zloop* loops)
{
    // The areas are signed: loops running opposite ways subtract from each other, and an empty
    // list gives 0.
    double a = 0.0;
    for (const zloop* l = loops; l; l = l->next)
        a += path_signed_area(l->items);
    return a;
}

bool chains_cross(const zitem* a, const zitem* b)
{
    zitemtree* ta = loop_tree_build(const_cast<zitem*>(a));
    zitemtree* tb = loop_tree_build(const_cast<zitem*>(b));
    const bool hit = itemtree_intersects(ta, tb);
    itemtree_free_nodes(&ta);
    itemtree_free_nodes(&tb);
    return hit;
}

// The item of the chain holding the point nearest to p; the point goes to foot.
zitem* nearest_item(zitem* chain, const zcoord_tag& p, zcoord_tag* foot, float* dist_out)
{
    return itemlist_nearest_foot(chain, &p, foot, nullptr, dist_out);
}

// Makes the closed chain start at its point nearest to p (splitting there).
void closed_start_at(zitem** chain, const zcoord_tag& p)
{
    zcoord_tag foot;
    zitem* it = nearest_item(*chain, p, &foot, nullptr);
    // An empty chain has no nearest item and is left alone.
    if (!it)
        return;
    zitem* start = it;
    // A foot within geom_tol of an existing joint uses that joint, because a split there would
    // leave an item shorter than the tolerance. At the end of the last item the start wraps round
    // to the head of the list.
    if (point_gap(item_start_point_val(it), foot) <= geom_tol)
        start = it;
    else if (point_gap(item_end_point_val(it), foot) <= geom_tol)
        start = it->link ? it->link : *chain;
    else
        start = item_split_at_point(it, &foot);
    chain_rotate_to_item(start, chain);
}

// Cuts the chain at the point nearest to p: returns the part after it, the
// chain keeps the part before.
zitem* chain_cut_at(zitem** chain, const zcoord_tag& p)
{
    zcoord_tag foot;
    zitem* it = nearest_item(*chain, p, &foot, nullptr);
    if (!it)
        return nullptr;
    zitem* rest = nullptr;
    if (point_gap(item_start_point_val(it), foot) <= geom_tol) {
        rest = it;
    } else if (point_gap(item_end_point_val(it), foot) <= geom_tol) {
        // At the end of the last item this gives null: nothing lies after the cut, the chain keeps
        // all its items and the caller sees null.
        rest = it->link;
    } else {
        rest = item_split_at_point(it, &foot);
    }
    // The foot lies on the very start, so there is no part before it: the whole chain is handed
    // back and the caller's pointer is cleared, which leaves one owner.
    if (rest == *chain) {
        *chain = nullptr;
        return rest;
    }
    // Finds the item in front of the cut and ends the kept part there. This also covers a fresh
    // split, where the new second half follows the first.
    for (zitem* x = *chain; x; x = x->link)
        if (x->link == rest) {
            x->link = nullptr;
            break;
        }
    return rest;
}

void loop_add(zitem* items, zloop** list)
{
    // The new loop takes ownership of the items; null items add no empty loop.
    if (!items)
        return;
    zloop* l = nullptr;
    loop_new(&l);
    l->items = items;
    looplist_append(l, list);
}

// Length of the chain's part inside the closed loop (by its pieces' middles).
float length_inside(const zitem* chain, const zitem* loop)
{
    zitem* pieces = itemlist_copy(chain);
    zitemtree* tl = loop_tree_build(const_cast<zitem*>(loop));
    zitemtree* tp = loop_tree_build(pieces);
    // Splitting at the crossings first leaves pieces that lie wholly inside or wholly outside, so
    // one middle point can decide for a whole piece.
    itemtree_split_crossings(tp, tl);
    itemtree_free_nodes(&tp);
    chain_unmark_types(pieces);
    float inside = 0.0f;
    for (const zitem* it = pieces; it; it = it->link) {
        const zcoord_tag m = item_half_point(it);
        // Everything not outside counts, so a piece running along the loop's own border is taken
        // as inside.
        if (itemtree_locate_point_tol(&m, tl, geom_tol) != LOCATE_OUTSIDE)
            inside += item_length(it);
    }
    itemtree_free_nodes(&tl);
    itemlist_free(&pieces);
    return inside;
}

// One side chain of a fold on the face: adds its loops and contours.
void fold_side_chain(const zfolddesign* design, const zfold* fold, bool second, const zitem* chain,
                     const zitem* outline, zloop** sideloops, zcontour** sidecontours)
{
    if (!chain || itemlist_length(chain) < 1.0f)
        return;
    zitem* k = itemlist_copy(chain);
    // Five types keep their meaning on the side; every other item of the copy becomes a plain type
    // 1.
    for (zitem* it = k; it; it = it->link)
        if (it->type != 2 && it->type != 8 && it->type != 107 && it->type != 223 && it->type != 224)
            it->type = 1;
    zcoord_tag s = chain_first_point(k), e = chain_last_point(k);
    // A closed chain needs no pocket and gets no crease band; the copy goes to the loop list as it
    // is.
    if (point_gap(s, e) <= geom_tol) {
        chain_drop_tiny_close_gaps(&k, 3.0f);
        loop_add(k, sideloops);
        return;
    }
    // Chains of the second side are turned round before s and e are taken, and the fold line is
    // turned to match further down, so the rest of the function handles both sides alike.
    if (second) {
        chain_reverse(&k);
        s = chain_first_point(k);
        e = chain_last_point(k);
    }
    // The closed case has already returned, so len is above geom_tol and can be divided by. d runs
    // from s to e and n points to its right: for d = (1, 0), n is (0, -1).
    const float len = point_gap(s, e);
    const zcoord_tag d{(e.x - s.x) / len, (e.y - s.y) / len};
    const zcoord_tag n{d.y, -d.x};
    float ymin = 0.0f;
    for (const zitem* it = k; it; it = it->link) {
        const zcoord_tag p = item_end_point_val(it);
        // Measures each item end to the left of the line s-e, so ymin is zero or negative and
        // tells how far the chain reaches to the right, into the pocket.
        ymin = std::min(ymin, (p.x - s.x) * -d.y + (p.y - s.y) * d.x);
    }
    float g = std::min(len, 20.0f);
    // The pocket must reach at least 2 beyond the deepest chain point. With len 50 and ymin -30, g
    // starts at 20 and is raised to 32.
    g = std::max(g, 2.0f - ymin);
    auto at = [&](const zcoord_tag& o, float a, float b) {
        return zcoord_tag{o.x + a * d.x + b * n.x, o.y + a * d.y + b * n.y};
    };
    // The pocket is a hexagon that widens away from the chain. For s = (0, 0), e = (10, 0) and g =
    // 10 it runs (10, 0), (17, -3), (17, -10), (-7, -10), (-7, -3), (0, 0); its closing line from
    // s to e is the type-14 one.
    const zcoord_tag h[6] = {e, at(e, 0.7f * g, 0.3f * g), at(e, 0.7f * g, g), at(s, -0.7f * g, g),
                             at(s, -0.7f * g, 0.3f * g), s};
    const int16_t types[6] = {1, 1, 10, 1, 1, 14};
    zitem* pocket = nullptr;
    for (int i = 0; i < 6; ++i)
        itemlist_append(&pocket, line_of_type(h[i], h[(i + 1) % 6], types[i]));
    if (path_signed_area(pocket) < 0)
        chain_reverse(&pocket);
    // Only the part of the pocket outside the outline is kept. The pocket is consumed here; null
    // means the outline covers it all.
    zloop* rest = region_minus(outline, pocket);
    if (!rest) {
        itemlist_free(&k);
        return;
    }
    // The remainder beside the chain: the loop nearest to both its ends.
    zloop* best = nullptr;
    float bestd = 1e10f;
    for (zloop* l = rest; l; l = l->next) {
        float ds = 0.0f, de = 0.0f;
        nearest_item(l->items, s, nullptr, &ds);
        nearest_item(l->items, e, nullptr, &de);
        // Several remainders can be left when the outline cuts through the pocket. The sum of both
        // distances favours the one touching the chain at s and at e, not just at one of them.
        if (ds + de < bestd) {
            bestd = ds + de;
            best = l;
        }
    }
    // The items are taken out before the list is freed, otherwise the chosen remainder would go
    // with it.
    zitem* r = best ? loop_take_items(best) : nullptr;
    looplist_free(&rest);
    // A remainder more than 0.02 away from the two ends together does not close this chain, and
    // the chain then gives no loop.
    if (!r || bestd > 0.02f) {
        itemlist_free(&r);
        itemlist_free(&k);
        return;
    }
    // Clockwise, the remainder runs from s along the outline to e and then back to s round the
    // outer rim. Starting it at s and cutting at e therefore leaves the outline part in r, which
    // is dropped, and the rim in f.
    if (path_signed_area(r) > 0)
        chain_reverse(&r);
    closed_start_at(&r, s);
    zitem* f = chain_cut_at(&r, e);
    itemlist_free(&r);
    if (!f) {
        itemlist_free(&k);
        return;
    }
    // f is taken apart for the side loop, while the whole rim is needed again for the room
    // contours.
    zitem* fcopy = itemlist_copy(f);
    // Side loop: F without its first item, the chain, F's first item.
    zitem* first = f;
    // f runs from e to s, so without its first item it ends where the chain copy starts, and the
    // chain ends at e, where the first item starts. The list is closed although it begins one
    // joint later.
    zitem* side = f->link;
    first->link = nullptr;
    itemlist_concat(itemlist_copy(k), &side);
    itemlist_concat(first, &side);
    {
        zitemtree* t = loop_tree_build(side);
        // The chain can touch or overlap the rim, so side is split at its own crossings before
        // stretches that run back over themselves are removed.
        itemtree_split_crossings(t, t);
        itemtree_free_nodes(&t);
        chain_unmark_types(side);
        chain_remove_backtracks(side);
    }

    // The fold line between the chain's ends.
    zitem* line = itemlist_copy(fold->items2 ? fold->items2 : fold->line_item);
    zcreaseprofile profile{};
    if (line)
        crease_profile_offsets(design, line->type, fold, &profile);
    if (line && second)
        chain_reverse(&line);
    if (line) {
        // Trims the fold line from both sides, first at s and then at e; either step can use it
        // up, hence the check between them.
        chain_keep_side(s, false, &line);
        if (line)
            chain_keep_side(e, true, &line);
    }
    // Without a stretch of fold line between the ends nothing is added for this chain, not even
    // the side loop built above.
    if (!line || itemlist_length(line) <= geom_tol) {
        itemlist_free(&line);
        itemlist_free(&side);
        itemlist_free(&fcopy);
        itemlist_free(&k);
        return;
    }
    // A line lying inside the side loop over its full length needs no band; only the side loop is
    // then added.
    if (length_inside(line, side) < itemlist_length(line) - geom_tol) {
        zitem* b = itemlist_copy(line);
        chain_drop_short_ends(&b);
        if (b)
            chain_offset_core(-profile.w, 1, false, &b);
        if (b) {
            // The ends of the offset line are noted before it is reversed. The band is then line
            // from s to e, across to bo, back along the offset line to bn, and across to s.
            const zcoord_tag bn = chain_first_point(b), bo = chain_last_point(b);
            chain_reverse(&b);
            zitem* band = itemlist_copy(line);
            itemlist_append(&band, line_of_type(e, bo, 1));
            itemlist_concat(itemlist_copy(b), &band);
            itemlist_append(&band, line_of_type(bn, s, 1));
            loop_add(band, sideloops);

            // The room lies between the offset line and the rim: bo to bn, across to s, along the
            // reversed rim to e, and back to bo. Its rim items become type 14, which the notching
            // below looks for.
            zitem* room = itemlist_copy(b);
            itemlist_append(&room, line_of_type(bn, s, 1));
            zitem* fr = itemlist_copy(fcopy);
            chain_reverse(&fr);
            for (zitem* it = fr; it; it = it->link)
                it->type = 14;
            itemlist_concat(fr, &room);
            itemlist_append(&room, line_of_type(e, bo, 1));
            if (path_signed_area(room) < 0)
                chain_reverse(&room);
            // What the side loop already covers is taken off the room, and each loop left becomes
            // a contour. next is read first because l is released in the body.
            for (zloop* l = region_minus(side, room), *next = nullptr; l; l = next) {
                next = l->next;
                l->next = nullptr;
                zcontour* c = contour_new();
                c->kind = 0;
                c->items = loop_take_items(l);
                loop_release(&l);
                // Notching moves item ends, so the box is computed after it.
                contour_notch_cut_joints(c);
                contour_box_update(c);
                contourlist_append(c, sidecontours);
            }
            itemlist_free(&b);
        }
    }
    chain_drop_tiny_close_gaps(&side, 3.0f);
    loop_add(side, sideloops);
    itemlist_free(&line);
    itemlist_free(&fcopy);
    itemlist_free(&k);
}

}  // namespace

zloop* facemesh_fold_sides(const zfolddesign* design, const zface* face, zitem** outline,
                           zcontour** sidecontours)
{
    zloop* loops = nullptr;
    if (!design || !outline)
        return nullptr;
    for (const zfold* f = design->folds; f; f = f->next) {
        // Both tests are made for each fold, since one fold can have the same face on its two
        // sides.
        if (f->side_face1 == face)
            for (const zloop* k = f->side_list1; k; k = k->next)
                fold_side_chain(design, f, false, k->items, *outline, &loops, sidecontours);
        if (f->side_face2 == face)
            for (const zloop* k = f->side_list2; k; k = k->next)
                fold_side_chain(design, f, true, k->items, *outline, &loops, sidecontours);
    }
    return loops;
}

void contour_notch_cut_joints(zcontour* contour)
{
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass reverses the contour, so after two passes it runs in its old direction again.
        // The sign of side changes with it, which puts the notches of both passes on the same side
        // of the contour.
        chain_reverse(&contour->items);
        const float side = pass == 0 ? 0.02f : -0.02f;
        for (;;) {
            zitem* s = nullptr;
            for (zitem* it = contour->items; it; it = it->link) {
                zitem* q = it->link ? it->link : contour->items;
                // A contour of one item is its own successor and is skipped. The search restarts
                // after every notch and comes to an end because each notched item turns into type
                // 102. Both items at such a joint must be lines.
                if (it->type == 14 && q->type == 1 && q != it) {
                    s = it;
                    break;
                }
            }
            if (!s)
                break;
            zitem* q = s->link ? s->link : contour->items;
            const zcoord_tag d = item_end_dir(s, true);
            const zcoord_tag se = item_end_point_val(s);
            // The new end lies 0.02 beside the old one, square to the direction of s. In the first
            // pass an item ending at (5, 0) and running along (1, 0) gets its end at (5, -0.02).
            const zcoord_tag x{se.x + side * d.y, se.y - side * d.x};
            zcoord_tag y;
            // The point on the cut is read before any end moves, and never beyond the end of a
            // short cut.
            seg_point_at(&item_as_line(q)->seg, std::min(0.06f, item_length(q)), &y);
            zitem* piece = line_of_type(x, y, q->type);
            piece->pointage = q->pointage;
            seg_move_end(1, &x, &item_as_line(s)->seg);
            seg_move_end(0, &y, &item_as_line(q)->seg);
            // The piece goes right behind s. When s is the last item, the piece becomes the new
            // tail and meets q at the head of the list.
            piece->link = s->link;
            s->link = piece;
            s->type = 102;
        }
    }
}

void chain_drop_short_ends(zitem** list)
{
    // At most two items go from each end: lengths 0.01, 0.01, 5, 0.01, 0.01 leave only the 5. A
    // single item stays however short it is.
    for (int pass = 0; pass < 2; ++pass) {
        if (*list && (*list)->link) {
            zitem* prev = *list;
            while (prev->link->link)
                prev = prev->link;
            if (item_length(prev->link) < 0.02f)
                item_free(&prev->link);
        }
        if (*list && (*list)->link && item_length(*list) < 0.02f)
            itemlist_free_first(list);
    }
}

void chain_drop_tiny_close_gaps(zitem** list, float limit)
{
    // Walking by the address of the link lets the first item be deleted in the same way as the
    // others.
    zitem** slot = list;
    while (*slot) {
        zitem* it = *slot;
        if (item_length(it) < 0.007f) {
            *slot = it->link;
            it->link = nullptr;
            item_free(&it);
        } else {
            slot = &it->link;
        }
    }
    for (zitem* r = *list; r; r = r->link) {
        if (item_is_circle(r) || r->kind != TLINE)
            continue;
        // The last item is followed by the first, so the list is treated as closed: an open chain
        // whose ends are nearer than limit gets closed too. Gaps left by the deletions above are
        // also caught here.
        zitem* s = r->link ? r->link : *list;
        const zcoord_tag a = item_end_point_val(r), b = item_start_point_val(s);
        const float gap = point_gap(a, b);
        if (gap > 0.0f && gap < limit)
            seg_move_end(1, &b, &item_as_line(r)->seg);
    }
    itemlist_flat_arcs_to_lines(*list);
}

void line_notch_at_vertices(const zitem* chain, zitem** line)
{
    if (!line || !*line || itemlist_length(*line) < geom_tol || !chain)
        return;
    // Begins at the second item, so only inner joints give a notch and a chain of one item gives
    // none.
    for (const zitem* it = chain->link; it; it = it->link) {
        const zcoord_tag v = item_start_point_val(it);
        zcoord_tag x;
        zitem* on = nearest_item(*line, v, &x, nullptr);
        if (!on || on->kind != TLINE)
            continue;
        zcoord_tag d;
        seg_dir_at(&item_as_line(on)->seg, &x, &d);
        // The tip lies 0.01 to the left of the line: on a line running along (1, 0), a foot at (4,
        // 0) gives the tip (4, 0.01).
        const zcoord_tag tip{x.x - 0.01f * d.y, x.y + 0.01f * d.x};
        zitem* after = on;
        if (point_gap(item_start_point_val(on), x) <= geom_tol) {
            // The notch goes in front of the item: after its predecessor.
            zitem* prev = nullptr;
            for (zitem* p = *line; p && p != on; p = p->link)
                prev = p;
            zitem* out = line_of_type(x, tip, on->type);
            zitem* back = line_of_type(tip, x, on->type);
            out->link = back;
            back->link = on;
            if (prev)
                prev->link = out;
            else
                *line = out;
            continue;
        }
        // After a split, on ends at the foot, so the notch can follow it in both cases; a foot
        // already at the end needs no split.
        if (point_gap(item_end_point_val(on), x) > geom_tol)
            item_split_at_point(on, &x);
        zitem* out = line_of_type(x, tip, on->type);
        zitem* back = line_of_type(tip, x, on->type);
        back->link = after->link;
        out->link = back;
        after->link = out;
    }
}

void facemesh_side_offsets(const zfolddesign* design, zcontour* mesh, zcontour** sides)
{
    const float x = board_fold_offset(design);
    zcontour* r = *sides;
    while (r) {
        // Read in advance, because the cut can remove r from the list and free it.
        zcontour* next = r->next;
        // The cut sets r to null when it drops the contour, which ends this loop. Otherwise r goes
        // on with its reduced shape and updated box to the next mesh contour.
        for (zcontour* b = mesh; b && r; b = b->next)
            if (b->items && r->items && extent_overlap(&b->box, &r->box))
                contour_cut_by_contour(x, b, sides, &r);
        r = next;
    }
}

void contour_cut_by_contour(float offset, zcontour* b, zcontour** list, zcontour** r)
{
    zcontour* rc = *r;
    if (!rc || !rc->items || !b->items)
        return;
    const double ar = path_signed_area(rc->items);
    // With offset 3 the limit is 9: a counter-clockwise triangle with legs 3 and 4 has area 6 and
    // is cut out of b, one with legs 4 and 5 has area 10 and is itself cut below.
    if (itemlist_count(rc->items) == 3 && ar < double(offset) * offset) {
        // Areas lost are measured whichever way the contours run.
        const double ab = std::fabs(path_signed_area(b->items));
        zloop* res = region_minus(rc->items, itemlist_copy(b->items));
        // b changes only if it loses more than 1 percent of its area, and it is left whole when
        // nothing would remain of it.
        if (res && std::fabs(area_of(res)) < 0.99 * ab) {
            itemlist_free(&b->items);
            b->items = looplist_take_items(res);
            res = nullptr;
            contour_box_update(b);
        }
        looplist_free(&res);
        return;
    }
    // Contours whose borders do not meet leave r unchanged.
    if (!chains_cross(rc->items, b->items))
        return;
    zloop* res = region_minus(b->items, itemlist_copy(rc->items));
    const double left = std::fabs(area_of(res));
    // A loss of up to 1 percent is ignored: of an area of 100, a remainder of 99.5 leaves r as it
    // was, while 98 replaces it.
    if (left >= 0.99 * std::fabs(ar)) {
        looplist_free(&res);
        return;
    }
    // Unlinked from the list before it is freed, and the caller's pointer is cleared so that it
    // stops using the contour.
    if (left < 0.001) {
        looplist_free(&res);
        contourlist_unlink(rc, list);
        itemlist_free(&rc->items);
        contour_release(&rc);
        *r = nullptr;
        return;
    }
    zitem* items = looplist_take_items(res);
    for (zitem* it = items; it; it = it->link)
        it->type = 14;
    // The remains can be several loops in one item list; they are linked into chains again and
    // contourlist_keep_largest thins these out before r gets its new items.
    zcontour* pieces = chain_follow(nullptr, items, CHAIN_ANY, 0.0f, geom_tol);
    contourlist_keep_largest(&pieces);
    itemlist_free(&rc->items);
    rc->items = contourlist_join_chains(&pieces);
    contour_box_update(rc);
}

void facemesh_contours_snap(const zcontour* first, zcontour* second)
{
    if (!second)
        return;
    for (const zcontour* c = first; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link) {
            if (it->type != 99)
                continue;
            const zcoord_tag v = item_start_point_val(it);
            for (zcontour* o = second; o; o = o->next) {
                zcoord_tag foot;
                float dist = 0.0f;
                zitem* near = nearest_item(o->items, v, &foot, &dist);
                if (!near || point_gap(foot, v) > geom_tol)
                    continue;
                // A point already at a joint needs no split, and one would create an item of
                // almost no length.
                if (point_gap(item_start_point_val(near), v) > geom_tol &&
                    point_gap(item_end_point_val(near), v) > geom_tol)
                    item_split_at_point(near, &v);
            }
        }
}

zcontour* loop_split_by_type(const zitem* loop)
{
    zitem* copy = itemlist_copy(loop);
    if (!copy)
        return nullptr;
    // Start at a change of type when there is one.
    for (zitem* it = copy; it->link; it = it->link)
        if (it->link->type != it->type) {
            // When the first and last items share a type, their run passes over the start of the
            // list. Types 1 1 2 2 1 are turned to 2 2 1 1 1 and give two runs, not three.
            if (last_of(copy)->type == copy->type)
                chain_rotate_to_item(it->link, &copy);
            break;
        }
    zcontour* list = nullptr;
    while (copy) {
        zitem* run = copy;
        zitem* end = copy;
        while (end->link && end->link->type == run->type)
            end = end->link;
        // Each run is unlinked from the copy and handed to its contour, so no items are left over
        // at the end.
        copy = end->link;
        end->link = nullptr;
        zcontour* c = contour_new();
        c->items = run;
        c->type = run->type;
        contour_box_update(c);
        contourlist_append(c, &list);
    }
    return list;
}

void band_ends_adjust(zitem* edge, zitem* next_edge)
{
    if (!edge || !next_edge)
        return;
    // Only the last item of one edge and the first of the next are compared, and both must be
    // straight; a radius of zero or more marks an arc here.
    zitem* a = last_of(edge);
    zitem* b = next_edge;
    if (a->kind != TLINE || b->kind != TLINE || item_as_line(a)->seg.radius >= 0 ||
        item_as_line(b)->seg.radius >= 0)
        return;
    const zgeomline_tag& sa = item_as_line(a)->seg;
    const zgeomline_tag& sb = item_as_line(b)->seg;
    const float dx1 = sa.end.x - sa.start.x, dy1 = sa.end.y - sa.start.y;
    const float dx2 = sb.end.x - sb.start.x, dy2 = sb.end.y - sb.start.y;
    const float den = dx1 * dy2 - dy1 * dx2;
    if (std::fabs(den) < 1e-9f)
        return;
    const float ex = sb.start.x - sa.start.x, ey = sb.start.y - sa.start.y;
    // t and u are the positions of the crossing along the two lines. For (0, 0)-(10, 0) and (8,
    // -2)-(8, 6), den is 80, t 0.8 and u 0.25, and the crossing is (8, 0).
    const float t = (ex * dy2 - ey * dx2) / den;
    const float u = (ex * dy1 - ey * dx1) / den;
    // Edges that do not cross strictly within both lines are left as they are.
    if (t <= 0.0f || t >= 1.0f || u <= 0.0f || u >= 1.0f)
        return;
    // Computed before either end moves, as sa and sb refer to the very segments being changed.
    const zcoord_tag c{sa.start.x + t * dx1, sa.start.y + t * dy1};
    seg_move_end(1, &c, &item_as_line(a)->seg);
    seg_move_end(0, &c, &item_as_line(b)->seg);
}

namespace {

// One piece of a hole with its band.
struct zwallrec {
    // The record owns its four lists until the end of the hole. Piece, end1, edge and end2 follow
    // each other head to tail and close the band.
    zitem* piece = nullptr;
    zitem* edge = nullptr;   // band edge, reversed, type 14
    zitem* end1 = nullptr;   // piece end to band-edge start
    zitem* end2 = nullptr;   // band-edge end to piece start
};

bool is_cut(int16_t type)
{
    // Type 261 counts as a cut when contours are chosen, but its band width comes from the crease
    // profile, as only type 1 is treated apart there.
    return type == 1 || type == 261;
}

zitem* reversed_list(const zitem* list)
{
    zitem* c = itemlist_copy(list);
    chain_reverse(&c);
    return c;
}

// A spike out to the left of the line at its middle and back, in place of the line.
zitem* line_with_spike(const zcoord_tag& a, const zcoord_tag& b, float height, int16_t type)
{
    const zcoord_tag m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const float l = point_gap(a, b);
    zitem* out = line_of_type(a, m, type);
    // Equal end points have no direction to set the spike off from, so the spike is left out.
    if (l > 0.0f) {
        // From (0, 0) to (0.03, 0) with height 0.021 the tip is (0.015, 0.021).
        const zcoord_tag tip{m.x - height * (b.y - a.y) / l, m.y + height * (b.x - a.x) / l};
        itemlist_append(&out, line_of_type(m, tip, type));
        itemlist_append(&out, line_of_type(tip, m, type));
    }
    itemlist_append(&out, line_of_type(m, b, type));
    return out;
}

zcontour* corner_contour(const zwallrec& r, const zwallrec& n)
{
    // The corner runs from the end of this piece to the start of the next, out along the next
    // band's end line, across to this band's edge, and back along this band's end line. The edges
    // are already reversed, so the next edge ends above its piece's start.
    const zcoord_tag pe = chain_last_point(r.piece);
    const zcoord_tag ns = chain_first_point(n.piece);
    const zcoord_tag ne = chain_last_point(n.edge);
    const zcoord_tag rs = chain_first_point(r.edge);
    const float gap = point_gap(pe, ns);
    zitem* items = nullptr;
    zitem* closing = nullptr;
    // The bounds allow for the rounding of float coordinates (a gap drawn
    // 0.035 wide at x = 10 measures 0.0349998).
    if (gap > 0.025f + 1e-5f && gap < 0.035f - 1e-5f) {
        items = line_with_spike(pe, ns, 0.021f, 1);
        const zcoord_tag g{ns.x - pe.x, ns.y - pe.y};
        // The width of the gap is set off on the closing line, at this band's end when the next
        // end line is a single item, otherwise at the next band's end. With g = (0.03, 0) and rs =
        // (10, 5), x is (10.03, 5). The rest of the line is notched opposite the joints of the
        // divided end line.
        if (itemlist_count(n.end2) == 1) {
            const zcoord_tag x{rs.x + g.x, rs.y + g.y};
            closing = line_of_type(ne, x, 1);
            line_notch_at_vertices(r.end1, &closing);
            itemlist_concat(line_with_spike(x, rs, 0.015f, 1), &closing);
        } else {
            const zcoord_tag x{ne.x - g.x, ne.y - g.y};
            closing = line_with_spike(ne, x, 0.015f, 1);
            zitem* rest = line_of_type(x, rs, 1);
            line_notch_at_vertices(n.end2, &rest);
            itemlist_concat(rest, &closing);
        }
    } else {
        items = line_of_type(pe, ns, 1);
        closing = line_of_type(ne, rs, 1);
    }
    itemlist_concat(reversed_list(n.end2), &items);
    itemlist_concat(closing, &items);
    itemlist_concat(reversed_list(r.end1), &items);
    itemlist_drop_tiny(&items);
    // Drops slivers by comparing area with outline length: an outline 4 long needs an area above
    // 0.02. Null tells the caller to add no corner.
    if (!items || std::fabs(path_signed_area(items)) <= 0.005 * itemlist_length(items)) {
        itemlist_free(&items);
        return nullptr;
    }
    zcontour* c = contour_new();
    c->kind = 0;
    c->items = items;
    contour_box_update(c);
    return c;
}

}  // namespace

zcontour* facemesh_wall_contours(const zfolddesign* design, const zface* face, zloop* holes, zloop** wallloops,
                                 zitem** walls)
{
    (void)face;
    zcontour* result = nullptr;
    const bool crush = design && design->edge_crush;
    for (zloop* h = holes; h; h = h->next) {
        if (!h->items)
            continue;
        chain_join_tangent(h->items, geom_tol, false);
        // Joining has changed the items, so a tree built over the old ones no longer fits.
        if (h->tree)
            itemtree_free_nodes(&h->tree);
        // All holes run the same way, so the negative offset below puts every band on the same
        // side of its edge.
        if (path_signed_area(h->items) > 0)
            chain_reverse(&h->items);
        zcontour* pieces = loop_split_by_type(h->items);
        std::vector<zwallrec> recs;
        for (zcontour* p = pieces; p; p = p->next) {
            const int16_t type = p->items->type;
            zcreaseprofile profile{};
            // A cut without edge crush still gets a narrow edge: it yields no band contour, but a
            // corner beside a crease needs its end line.
            float w = 0.02f;
            if (type != 1) {
                crease_profile_offsets(design, type, nullptr, &profile);
                w = profile.w;
            } else if (crush) {
                w = crease_band_width(design, 1);
            }
            zitem* edge = itemlist_copy(p->items);
            if (w > 0.0f)
                chain_offset_core(-w, 1, false, &edge);
            else
                itemlist_free(&edge);
            // A piece without width, or whose offset vanishes, gets no record and is freed with
            // the list; its neighbours then follow each other directly.
            if (!edge)
                continue;
            zwallrec r;
            r.piece = p->items;
            // Cleared so that freeing the contour list leaves the piece to the record.
            p->items = nullptr;
            r.edge = edge;
            recs.push_back(r);
        }
        contourlist_free(&pieces);
        // Must come before the edges are reversed below, while the last item of one edge still
        // faces the first of the next. A single record would be compared with itself and is
        // skipped.
        for (size_t i = 0; recs.size() > 1 && i < recs.size(); ++i)
            band_ends_adjust(recs[i].edge, recs[(i + 1) % recs.size()].edge);
        for (zwallrec& r : recs) {
            const int16_t type = r.piece->type;
            chain_reverse(&r.edge);
            for (zitem* it = r.edge; it; it = it->link)
                it->type = 14;
            r.end1 = line_of_type(chain_last_point(r.piece), chain_first_point(r.edge), 1);
            r.end2 = line_of_type(chain_last_point(r.edge), chain_first_point(r.piece), 1);
            r.end1->pointage = r.end2->pointage = 2;
            if (type != 1) {
                zcreaseprofile profile{};
                crease_profile_offsets(design, type, nullptr, &profile);
                line_split_by_profile(&profile, 0, &r.end1);
                line_split_by_profile(&profile, 1, &r.end2);
            } else if (crush) {
                zitem* ends[2] = {r.end1, r.end2};
                for (int e = 0; e < 2; ++e) {
                    const zcoord_tag m = item_half_point(ends[e]);
                    // Neighbouring bands can share an end line; the second is not added once its
                    // middle lies on an existing wall.
                    if (chain_point_dist(*walls, &m) > geom_tol) {
                        // end1 runs away from the piece and end2 towards it, so the first is
                        // turned and all walls run from band edge to piece.
                        zitem* copy = e == 0 ? reversed_list(ends[e]) : itemlist_copy(ends[e]);
                        copy->type = 1;
                        copy->link = *walls;
                        *walls = copy;
                    }
                }
                // Halved only after the walls took their copies, so each wall stays a single item.
                item_split_half(r.end1);
                item_split_half(r.end2);
            }
        }
        zcontour* made = nullptr;
        for (size_t i = 0; i < recs.size(); ++i) {
            const zwallrec& r = recs[i];
            const zwallrec& n = recs[(i + 1) % recs.size()];
            const bool cut = is_cut(r.piece->type);
            if (crush || !cut) {
                // Copies are used because the corners read the same parts again, also those of the
                // first record when the last one is handled.
                zitem* items = itemlist_copy(r.piece);
                itemlist_concat(itemlist_copy(r.end1), &items);
                itemlist_concat(itemlist_copy(r.edge), &items);
                itemlist_concat(itemlist_copy(r.end2), &items);
                zcontour* c = contour_new();
                c->kind = cut ? 5 : 2;
                c->items = items;
                contour_box_update(c);
                contourlist_append(c, &made);
            }
            // A corner needs a real gap between the pieces, and without edge crush at least one of
            // the two must be something other than a cut. A hole of one closed piece is its own
            // neighbour with no gap and gets none.
            if (point_gap(chain_last_point(r.piece), chain_first_point(n.piece)) > geom_tol &&
                (crush || !cut || !is_cut(n.piece->type)))
                if (zcontour* c = corner_contour(r, n))
                    contourlist_append(c, &made);
        }
        for (zwallrec& r : recs) {
            itemlist_free(&r.piece);
            itemlist_free(&r.edge);
            itemlist_free(&r.end1);
            itemlist_free(&r.end2);
        }
        // The wall loops get their own copies first, since the contours then pass to the result
        // and to its owner.
        for (const zcontour* c = made; c; c = c->next)
            loop_add(itemlist_copy(c->items), wallloops);
        contourlist_append(made, &result);
    }
    return result;
}
