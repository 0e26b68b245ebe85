// Holes of a face mesh: outline splits for the bridges into hole groups,
// type-80 chains spliced into their hole, hole items split at the vertices
// of neighbouring meshes, and the notch of a side loop that touches the
// outline in a single point.

#include "kernel/fold3d/facemesh_holes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/loop_nest.h"
#include "kernel/contour/section_region.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

// The comparisons are strict, so ranges that merely touch, such as 0 to 5 and 5 to 9, do not
// overlap.
bool y_overlap(const zsize_tag& a, const zsize_tag& b)
{
    return a.ymin < b.ymax && b.ymin < a.ymax;
}

// The point at the distance along the chain (wrapping round its length)
// and the item holding it.
zcoord_tag chain_point_at(zitem* chain, float along, zitem** item)
{
    const float total = itemlist_length(chain);
    // On a loop of length 10 a distance of -0.2 becomes 9.8. A chain without length skips this, as
    // fmod by zero gives no number.
    if (total > 0.0f) {
        along = std::fmod(along, total);
        if (along < 0.0f)
            along += total;
    }
    for (zitem* it = chain; it; it = it->link) {
        const float l = item_length(it);
        // The last item takes whatever distance rounding leaves over, and the min below holds the
        // point at its end.
        if (along <= l || !it->link) {
            *item = it;
            zcoord_tag p;
            seg_point_at(&item_as_line(it)->seg, std::min(along, l), &p);
            return p;
        }
        along -= l;
    }
    *item = nullptr;
    return {0, 0};
}

// Splits the chain at p on the item (unless p is one of its ends) and
// returns the item that starts at p (null when p is the chain's end).
zitem* chain_split_at(zitem* item, const zcoord_tag& p)
{
    // Cutting at an end would leave a piece of no length, so the neighbouring item is returned
    // instead.
    if (point_gap(item_start_point_val(item), p) <= geom_tol)
        return item;
    if (point_gap(item_end_point_val(item), p) <= geom_tol)
        return item->link;
    return item_split_at_point(item, &p);
}

void tree_rebuild(zloop* l)
{
    // The tree is built from the loop's items, so this has to run after they are cut, joined or
    // replaced.
    if (l->tree)
        itemtree_free_nodes(&l->tree);
    l->tree = loop_tree_build(l->items);
}

}  // namespace

// Keeps the leftmost loops among those sharing a height range, then sends a ray left from each
// one's leftmost vertex and splits the outline where the ray first meets it. The outline is
// changed in place, so later rays meet the pieces of earlier splits.
void facemesh_loops_split_outline(const zloop* loops, zitem* outline)
{
    if (!loops || !outline)
        return;
    zsize_tag ob;
    itemlist_extent(outline, &ob);
    const float h = ob.ymax - ob.ymin;
    // The margin is a quarter of the height while that is below 25, then 25, and a sixtieth of the
    // height once that exceeds 25: heights 40, 600 and 2400 give 10, 25 and 40.
    const float f = h / 4 < 25 ? h / 4 : (h / 60 > 25 ? h / 60 : 25.0f);
    struct zentry {
        const zloop* loop;
        zsize_tag box;
    };
    std::vector<zentry> kept;
    for (const zloop* l = loops; l; l = l->next) {
        if (!l->items)
            continue;
        zentry e{l, {}};
        itemlist_extent(l->items, &e.box);
        int last = -1;
        bool right = false;
        for (size_t k = 0; k < kept.size(); ++k) {
            if (!y_overlap(kept[k].box, e.box))
                continue;
            last = static_cast<int>(k);
            right = right || e.box.xmin > kept[k].box.xmin;
        }
        // A loop to the right of any kept loop at its height is dropped. Otherwise it replaces the
        // last kept loop it overlaps, and any other overlapped ones stay.
        if (right)
            continue;
        if (last >= 0)
            kept[last] = e;
        else if (static_cast<int>(kept.size()) < facemesh_hole_groups_max)
            kept.push_back(e);
    }
    for (const zentry& e : kept) {
        zcoord_tag v = item_end_point_val(e.loop->items);
        for (const zitem* it = e.loop->items; it; it = it->link) {
            const zcoord_tag p = item_end_point_val(it);
            if (p.x < v.x)
                v = p;
        }
        zgeomline_tag ray{};
        const zcoord_tag far{ob.xmin, v.y};
        seg_set_line(&ray, &v, &far);
        zitem* best = nullptr;
        zcoord_tag best_p{-1e30f, 0};
        for (zitem* it = outline; it; it = it->link) {
            if (it->kind != TLINE)
                continue;
            const zcoord_tag s = item_start_point_val(it), t = item_end_point_val(it);
            // Only lines running downward past the vertex by more than f at both ends qualify.
            // With the vertex at height 50 and f = 10, a line must start above 60 and end below
            // 40, which keeps the cut away from its corners.
            if (!(s.y > v.y + f && t.y < v.y - f))
                continue;
            int16_t n = 0;
            zcoord_tag p1{}, p2{};
            seg_intersect(&item_as_line(it)->seg, &ray, &n, &p1, &p2);
            for (int k = 0; k < n; ++k) {
                const zcoord_tag& p = k == 0 ? p1 : p2;
                // The largest x still left of the vertex is the first outline line the ray meets.
                if (p.x > best_p.x && p.x < v.x - geom_tol) {
                    best_p = p;
                    best = it;
                }
            }
        }
        if (best)
            item_split_at_point(best, &best_p);
    }
}

// Opens the chain at the item nearest the hole, cuts a gap into the hole there and joins the two
// by two bridge lines into one closed loop. The chain is used up in every case, and *chain comes
// back null.
void chain_merge_into_loop(zitem** chain, zloop* hole)
{
    zitem* k = *chain;
    *chain = nullptr;
    if (!k || !hole->items) {
        itemlist_free(&k);
        return;
    }
    zitem* s = k;
    float best = 1e30f;
    for (zitem* it = k; it; it = it->link) {
        const zcoord_tag m = item_half_point(it);
        const float d = chain_point_dist(hole->items, &m);
        if (d < best) {
            best = d;
            s = it;
        }
    }
    // Rotating puts s at the head, so that removing it leaves an open chain running from pa to pb.
    chain_rotate_to_item(s, &k);
    for (zitem* it = k; it; it = it->link)
        it->type = 1;
    const zcoord_tag pa = item_end_point_val(s);
    const zcoord_tag pb = item_start_point_val(s);
    k = s->link;
    s->link = nullptr;
    item_free(&s);

    if (hole->tree)
        itemtree_free_nodes(&hole->tree);
    zitem* h = hole->items;
    float along_a = 0.0f, along_b = 0.0f;
    zcoord_tag a{}, b{};
    chain_point_dist(h, &pa, &a, &along_a);
    chain_point_dist(h, &pb, &b, &along_b);
    zitem* ia = nullptr;
    zitem* ib = nullptr;
    // Feet nearly on one spot would leave no gap, so each moves 0.2 outward: distances 5.00 and
    // 5.05 become 4.80 and 5.25. A distance pushed past either end of the loop is wrapped by
    // chain_point_at.
    if (point_gap(a, b) < 0.1f) {
        along_a -= 0.2f;
        along_b += 0.2f;
    }
    a = chain_point_at(h, along_a, &ia);
    b = chain_point_at(h, along_b, &ib);
    // Restart at b, then cut at a and drop the part after it.
    zitem* start = chain_split_at(ib, b);
    // A null start means that b is the end of the chain, which on a closed loop is also its start,
    // so no rotation is needed.
    if (start)
        chain_rotate_to_item(start, &h);
    zitem* ia2 = nullptr;
    float along2 = 0.0f;
    zcoord_tag a2{};
    // The split and the rotation have made the old distance and item of a stale, so a is located
    // again on the changed chain.
    chain_point_dist(h, &a, &a2, &along2);
    chain_point_at(h, along2, &ia2);
    if (ia2) {
        zitem* after = chain_split_at(ia2, a2);
        zitem* pred = nullptr;
        for (zitem* it = h; it && it != after; it = it->link)
            pred = it;
        // When a is already the chain's end, after is null and nothing is dropped.
        if (after && pred) {
            pred->link = nullptr;
            itemlist_free(&after);
        }
    }
    // The order closes the loop: the hole from b round to a, the bridge to pa, the chain to pb,
    // and the bridge back to b.
    itemlist_append(&h, item_new_line_typed(&a2, &pa, 14, 0));
    itemlist_concat(k, &h);
    itemlist_append(&h, item_new_line_typed(&pb, &b, 14, 0));
    for (zitem* it = h; it; it = it->link) {
        it->type = 0;
        it->pointage = 1;
    }
    chain_join_tangent(h, 0.01f, false);
    hole->items = h;
    tree_rebuild(hole);
}

// Takes the loops whose first item has type 80 out of the list, merges each into the nearest hole
// within the tolerance, and puts the rest back as loops of their own.
void facemesh_holes_prepare(const zfolddesign* design, zloop** holes)
{
    const float w = caliper_gap(design->caliper);
    // A gap of 0.5 gives a tolerance of 1.02.
    const float tol = 2 * w + 0.02f;
    std::vector<zitem*> chains;
    // slot points at the link to the current loop, so taking a loop out needs no previous pointer,
    // and slot stays put because it then already leads to the next one.
    for (zloop** slot = holes; *slot;) {
        zloop* l = *slot;
        if (!l->items || l->items->type != 80) {
            slot = &l->next;
            continue;
        }
        *slot = l->next;
        l->next = nullptr;
        zitem* k = loop_take_items(l);
        loop_release(&l);
        chain_join_tangent_closed(&k, 0.005f, 0);
        chains.push_back(k);
    }
    for (zitem*& k : chains) {
        if (!k)
            continue;
        const zcoord_tag e = item_start_point_val(k);
        // Nearness is judged by two points alone: the start of the first item and the end of the
        // second, or of the first when there is no second.
        const zcoord_tag g = item_end_point_val(k->link ? k->link : k);
        zsize_tag kb;
        itemlist_extent(k, &kb);
        zloop* best = nullptr;
        float best_d = 1e30f;
        for (zloop* l = *holes; l; l = l->next) {
            zsize_tag hb;
            itemlist_extent(l->items, &hb);
            if (!extent_overlap_tol(&hb, &kb, tol))
                continue;
            const float d = std::min(chain_point_dist(l->items, &e), chain_point_dist(l->items, &g));
            if (d < best_d) {
                best_d = d;
                best = l;
            }
        }
        if (best && best_d <= tol)
            chain_merge_into_loop(&k, best);
    }
    // Leftover chains are added only after all have been tried, so no chain is merged into another
    // one.
    for (zitem* k : chains) {
        if (!k)
            continue;
        for (zitem* it = k; it; it = it->link)
            it->type = 1;
        zloop* l = nullptr;
        loop_new(&l);
        l->items = k;
        looplist_append(l, holes);
    }
}

void facemesh_holes_split_at_faces(const zfolddesign* design, const zface* face, zloop* holes)
{
    for (zloop* l = holes; l; l = l->next) {
        bool split = false;
        for (zitem* r = l->items; r; r = r->link) {
            if (r->type != 102 || r->kind != TLINE)
                continue;
            zsize_tag e;
            {
                // itemlist_extent follows the links, so the item is unhooked for a moment to get
                // the box of it alone.
                zitem* keep = r->link;
                r->link = nullptr;
                itemlist_extent(r, &e);
                r->link = keep;
            }
            e = {e.xmin - geom_tol, e.xmax + geom_tol, e.ymin - geom_tol, e.ymax + geom_tol};
            const float len = item_length(r);
            std::vector<float> at;
            // Only faces ahead of this one in the design's chain are looked at, so the result
            // depends on meshing the faces in chain order.
            for (const zface* f = design->faces; f && f != face; f = f->next) {
                if (!f->mesh || f->mesh->nflat <= 0 || !f->mesh->points)
                    continue;
                zsize_tag fb;
                itemlist_extent(f->outline, &fb);
                if (!(fb.xmin <= e.xmax && e.xmin <= fb.xmax && fb.ymin <= e.ymax && e.ymin <= fb.ymax))
                    continue;
                for (int32_t k = 0; k < f->mesh->nflat; ++k) {
                    const zcoord_tag& p = f->mesh->points[k];
                    if (p.x < e.xmin || p.x > e.xmax || p.y < e.ymin || p.y > e.ymax)
                        continue;
                    zcoord_tag foot;
                    float along = 0.0f, d = 1e10f;
                    item_nearest_point(&p, r, &foot, &along, &d);
                    // The point must lie on the item and clear of both its ends, where a cut would
                    // leave an empty piece. Points beyond facemesh_item_splits_max are ignored.
                    if (d <= geom_tol && along > geom_tol && along < len - geom_tol
                        && static_cast<int>(at.size()) < facemesh_item_splits_max)
                        at.push_back(along);
                }
            }
            if (at.empty())
                continue;
            // Sorted distances let each cut be measured on the remaining piece: with 3, 3 and 7
            // the first cut is at 3, the repeat is skipped, and the last falls 4 along the
            // remainder.
            std::sort(at.begin(), at.end());
            zitem* piece = r;
            float done = 0.0f;
            for (float a : at) {
                zcoord_tag p;
                seg_point_at(&item_as_line(piece)->seg, a - done, &p);
                if (a - done <= geom_tol)
                    continue;
                piece = item_split_at_point(piece, &p);
                done = a;
            }
            // Going on from the last piece keeps the loop from examining the new pieces again.
            r = piece;
            split = true;
        }
        if (split && l->tree)
            tree_rebuild(l);
    }
}

// Returns -1 when no vertex lies inside the tree's region, 0 when some lie inside and some
// outside, and otherwise the number on the border, at most 10. Three inside and one on the border
// give 1; a loop wholly inside also gives 0.
int loop_vertices_classify(const zitem* items, zitemtree* tree, zcoord_tag out[10])
{
    int in = 0, outside = 0, on = 0;
    for (const zitem* it = items; it; it = it->link) {
        const zcoord_tag p = item_start_point_val(it);
        const int16_t code = itemtree_locate_point_tol(&p, tree, 0.03f);
        if (code == LOCATE_INSIDE)
            ++in;
        else if (code == LOCATE_OUTSIDE)
            ++outside;
        else if (code == LOCATE_ON && on < 10)
            out[on++] = p;
    }
    if (in == 0)
        return -1;
    return outside > 0 ? 0 : on;
}

// True tells the caller to leave the loop out, false to subtract it. A loop that only touches the
// outline from inside has one touching vertex widened into a short edge first.
bool loop_notch_at_outline(const zfolddesign* design, zitemtree* tree, zloop* loop)
{
    zcoord_tag pts[10];
    const int k = loop_vertices_classify(loop->items, tree, pts);
    if (k < 0)
        return true;
    if (k == 0)
        return false;
    // Half the perimeter times the caliper is about the area of a strip one caliper thick. A loop
    // of 20 by 0.5 at caliper 0.5 has area 10 against 10.25 and is left out as too thin.
    if (0.5 * itemlist_length(loop->items) * design->caliper > std::fabs(path_signed_area(loop->items)))
        return true;
    zcoord_tag p = pts[0];
    float best = 1e30f;
    zitem* near = nullptr;
    // Of several touching vertices only the one nearest to the outline is widened.
    for (int i = 0; i < k; ++i) {
        zitem* it = nullptr;
        float d = 1e10f;
        zcoord_tag foot;
        section_nearest_item(tree, &pts[i], 1.0f, &it, &d, &foot);
        if (it && d < best) {
            best = d;
            p = pts[i];
            near = it;
        }
    }
    zitem* d = nullptr;
    for (zitem* it = loop->items; it; it = it->link)
        if (point_gap(item_end_point_val(it), p) <= geom_tol)
            d = it;
    if (!d || !near)
        return true;
    zcoord_tag dir;
    seg_dir_at(&item_as_line(near)->seg, &p, &dir);
    // The item after the last one is the first, since the loop is closed.
    zitem* succ = d->link ? d->link : loop->items;
    zcoord_tag before, after;
    seg_point_at(&item_as_line(d)->seg, std::max(0.0f, item_length(d) - 0.015f), &before);
    seg_point_at(&item_as_line(succ)->seg, std::min(0.015f, item_length(succ)), &after);
    // The sign makes the new edge run the way the loop passes p, whichever way the outline item
    // points.
    const float t = (after.x - before.x) * dir.x + (after.y - before.y) * dir.y >= 0.0f ? 0.015f : -0.015f;
    // At p = (10, 5) with the direction (0, 1) and t = 0.015, the edge runs from (10, 4.985) to
    // (10, 5.015).
    const zcoord_tag x{p.x - t * dir.x, p.y - t * dir.y};
    const zcoord_tag y{p.x + t * dir.x, p.y + t * dir.y};
    zitem* stretch = item_new_line_typed(&x, &y, d->type, d->pointage);
    const zcoord_tag ds = item_start_point_val(d);
    item_set_ends(&ds, &x, d);
    stretch->link = d->link;
    d->link = stretch;
    // The next item must start where the new edge ends, or the loop would be left open.
    item_set_start(&y, succ);
    if (loop->tree)
        tree_rebuild(loop);
    return false;
}

namespace {

// A detached section tree holding a copy of the chain (null when empty).
zitemtree* region_tree_of(const zitem* chain)
{
    zitemtree* t = nullptr;
    if (chain)
        section_build(nullptr, itemlist_copy(chain), 0, &t);
    return t;
}

// The curves of the region tree as one list (null for no tree).
zitem* region_items(zitemtree* tree)
{
    return tree ? section_curve_list(tree) : nullptr;
}

void region_subtract(zitemtree** target, const zitem* chain)
{
    zitemtree* src = region_tree_of(chain);
    if (!src)
        return;
    // Taking something from no region leaves no region, so the source is just freed.
    if (!*target) {
        itemtree_free(&src);
        return;
    }
    section_region_subtract({geom_tol, src, *target});
}

void region_add(zitemtree** target, const zitem* chain)
{
    zitemtree* src = region_tree_of(chain);
    if (!src)
        return;
    // With no region yet, the added chain becomes the region.
    if (!*target) {
        *target = src;
        return;
    }
    section_region_add({geom_tol, src, *target});
}

double list_area(const zitem* items)
{
    return items ? path_signed_area(items) : 0.0;
}

}  // namespace

// Subtracts the side loops from the outline, adds the side contours, then works the holes in to
// leave a single list. The holes have up to three attempts, each tried when the one before gives
// no closed result. *holes is null afterwards.
void facemesh_loops_into_outline(const zfolddesign* design, zloop** holes, zloop* sideloops,
                                 const zcontour* sidecontours, zitem** outline)
{
    zitem* saved = itemlist_copy(*outline);
    zitemtree* tree = region_tree_of(*outline);
    for (zloop* l = sideloops; l && tree; l = l->next)
        if (l->items && !loop_notch_at_outline(design, tree, l))
            region_subtract(&tree, l->items);
    itemlist_free(outline);
    *outline = region_items(tree);
    // If the subtraction leaves nothing, the saved outline returns and the tree is rebuilt from
    // it, because the additions below need both to agree.
    if (!*outline) {
        *outline = saved;
        saved = nullptr;
        itemtree_free(&tree);
        tree = region_tree_of(*outline);
    }
    itemlist_free(&saved);

    for (const zcontour* n = sidecontours; n; n = n->next) {
        if (!n->items)
            continue;
        zitem* copy = itemlist_copy(*outline);
        const double a = list_area(copy);
        region_add(&tree, n->items);
        zitem* grown = region_items(tree);
        // An addition should not shrink the outline. From an area of 100 a result of 98 is undone
        // and one of 99.5 is kept; the signed area also catches a result that turned round.
        if (list_area(grown) < 0.99 * a) {
            itemlist_free(&grown);
            itemtree_free(&tree);
            // The tree gets its own copy of the chain, so copy itself can still become the
            // outline.
            tree = region_tree_of(copy);
            itemlist_free(outline);
            *outline = copy;
        } else {
            itemlist_free(&copy);
            itemlist_free(outline);
            *outline = grown;
        }
    }
    itemtree_free(&tree);

    zloop* h = itemchain_list_copy(*holes);
    zitem* p = looplist_take_items(*holes);
    *holes = nullptr;
    if (!h) {
        itemlist_free(&p);
        return;
    }
    // The second attempt uses up h, so h2 and the outline copy s are kept for the third.
    zloop* h2 = itemchain_list_copy(h);
    zitem* s = itemlist_copy(*outline);
    const float s_len = itemlist_length(s);

    itemlist_concat(p, outline);
    zitemtree* joined = nullptr;
    section_build(nullptr, *outline, 0, &joined);
    *outline = nullptr;
    if (joined) {
        section_build_loops(geom_tol, joined);
        *outline = region_items(joined);
        itemtree_free(&joined);
    }
    // Taking in holes must lengthen the outline, so a list hardly longer than before means they
    // were lost.
    if (!*outline || itemlist_length(*outline) < s_len + geom_tol || contour_close_gaps(*outline, 0.01f)) {
        itemlist_free(outline);
        zloop* loops = nullptr;
        zloop* outer = nullptr;
        loop_new(&outer);
        outer->items = itemlist_copy(s);
        outer->group = 1000;
        looplist_append(outer, &loops);
        while (h) {
            zloop* l = h;
            h = l->next;
            l->next = nullptr;
            // Holes are turned so that none has a positive area, opposite to an outline of
            // positive area.
            if (path_signed_area(l->items) > 0.0)
                chain_reverse(&l->items);
            l->group = 1000;
            looplist_append(l, &loops);
        }
        for (zloop* l = loops; l; l = l->next)
            tree_rebuild(l);
        int16_t count = 0;
        looplist_nest(true, &loops, &count);
        looplist_join_groups(loops);
        *outline = looplist_take_items(loops);
    }
    if (!*outline || contour_close_gaps(*outline, 0.01f)) {
        zitemtree* region = region_tree_of(s);
        double area = list_area(s);
        for (zloop* l = h2; l && region; l = l->next) {
            const double hole = std::fabs(list_area(l->items));
            zitem* before = region_items(region);
            region_subtract(&region, l->items);
            zitem* after = region_items(region);
            const double now = list_area(after);
            // With an area of 100 and a hole of 5, anything under 94.05 counts as a failed cut.
            // The region from before is then restored and that hole is left out, while the others
            // are still tried.
            if (now < 0.99 * (area - hole)) {
                itemtree_free(&region);
                region = region_tree_of(before);
            } else {
                area = now;
            }
            itemlist_free(&before);
            itemlist_free(&after);
        }
        itemlist_free(outline);
        *outline = region_items(region);
        itemtree_free(&region);
    }
    itemlist_free(&s);
    // h still holds loops only if the first attempt succeeded, as the second one empties it.
    looplist_free(&h);
    looplist_free(&h2);
}
