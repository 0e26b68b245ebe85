// Fold-geometry services of the face-mesh contour build: outline spurs,
// perforation splits, extra runs from cut stretches, band vertex matching
// and the repairs of the inner polygon.

#include "kernel/fold3d/facemesh_services.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

// The item must be a line: callers test kind against TLINE first or take the item from a search
// for line segments. The reference points into the item itself, so lengths have to be read again
// after a split.
zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

bool perforation(int16_t t)
{
    return t == 103 || t == 105;
}

// Splits the item at the point at distance d along it; returns the copy.
zitem* split_at_length(zitem* item, float d)
{
    // The item keeps the part before the point, and the part behind it becomes its link. Callers
    // rely on this order when they retype or split one of the pieces further.
    zcoord_tag p{};
    seg_point_at(&seg_of(item), d, &p);
    item_split_at(item, &p);
    return item->link;
}

// Splits the nearest line item of the chain at the foot of p when the foot
// lies more than lo from its start and hi from its end.
void split_nearest_at(zitem* chain, const zcoord_tag& p, float lo, float hi)
{
    zcoord_tag foot{};
    float along = 0.0f;
    zitem* it = chain_nearest_seg_point(chain, &p, &along, &foot);
    if (!it)
        return;
    // The foot is projected again onto the chosen item, because lo and hi are compared with the
    // distance from that item's own start. An item of length lo + hi or less can never be split
    // here.
    float off = 0.0f;
    float a = 0.0f;
    seg_project_point(&seg_of(it), &foot, &foot, &a, &off);
    if (a > lo && a < seg_of(it).length - hi)
        item_split_at(it, &foot);
}

}  // namespace

void item_split_half(zitem* item)
{
    if (item->kind != TLINE)
        return;
    const float len = seg_of(item).length;
    split_at_length(item, len < 0.001f ? 0.0f : len / 2.0f);
}

// Works in two passes: the first counts and changes nothing at 29 or fewer, the second links the
// spurs in. With 30 straight perforation items, spurs go in front of the 8th, 16th and 24th, which
// adds six items. The list head never changes, since the first item cannot be the eighth, so the
// caller's pointer stays valid.
bool dense_outline_tidy(zitem* items)
{
    int count = 0;
    for (const zitem* it = items; it; it = it->link)
        if (perforation(it->type))
            ++count;
    if (count <= 29)
        return false;
    bool put = false;
    int k = 0;
    zitem* prev = nullptr;
    for (zitem* it = items; it; prev = it, it = it->link) {
        // The order of the tests matters: k advances just for perforation items that are lines, so
        // curved ones count towards the limit of 29 but not towards the eighth.
        if (!perforation(it->type) || it->kind != TLINE || ++k % 8 != 0 || !prev)
            continue;
        const zgeomline_tag& s = seg_of(it);
        zcoord_tag right{};
        seg_normal_at(&s, &s.start, &right);
        // Subtracting the right normal leads to the left. For an item from (0, 0) to (2, 0) with
        // right normal (0, -1), the tip is (0, 2).
        const zcoord_tag tip = {s.start.x - right.x * s.length, s.start.y - right.y * s.length};
        zitem* out = line_of_type(s.start, tip, 14);
        zitem* back = line_of_type(tip, s.start, 14);
        // The spur returns to the item's start, so the outline stays connected. The loop goes on
        // behind the item and does not visit the new type-14 lines.
        prev->link = out;
        out->link = back;
        back->link = it;
        put = true;
    }
    return put;
}

// Each straight type-105 item is cut in two, and with mode 1 both outer ends are then cut off as
// well. An item of length 10 split at its middle gives 0.02, 4.98, 4.98 and 0.02, the outer two of
// type 1. The returned piece still belongs to the list; it is null in other modes or when no
// second half was longer than 0.04.
zitem* wall_items_split(int mode, const zitem* reference, zitem* items)
{
    zitem* last_end = nullptr;
    for (zitem* it = items; it; it = it->link) {
        if (it->type != 105 || it->kind != TLINE)
            continue;
        zgeomline_tag& s = seg_of(it);
        float at = s.length / 2.0f;
        if (reference) {
            const zcoord_tag m = item_half_point(it);
            zcoord_tag foot{};
            float along = 0.0f;
            const zitem* r = chain_nearest_point(reference, &m, &foot, &along);
            if (r) {
                const zcoord_tag rm = item_half_point(r);
                float off = 0.0f;
                float a = 0.0f;
                seg_project_point(&s, &rm, &foot, &a, &off);
                // A split point within 0.1 of an end, or beyond it, is not used and the item's
                // middle stays in force. This also holds for items of 0.2 or shorter.
                if (a > 0.1f && a < s.length - 0.1f)
                    at = a;
            }
        }
        zitem* second = split_at_length(it, at);
        if (mode == 1) {
            if (seg_of(it).length > 0.04f) {
                // it: [0.02 end piece][rest]
                zitem* rest = split_at_length(it, 0.02f);
                it->type = 1;
                (void)rest;
            }
            if (seg_of(second).length > 0.04f) {
                zitem* tail = split_at_length(second, seg_of(second).length - 0.02f);
                tail->type = 1;
                last_end = tail;
                second = tail;
            }
        }
        // Moves on to the last piece made from this item, so the loop does not split the new
        // type-105 pieces again.
        it = second;
    }
    return last_end;
}

// A stretch that is taken moves from its run's cut_items to the fold_items of a new run directly
// behind it. Runs that already have a fixed band are passed over. The array must have room for
// edgerun_max entries, as the shift writes to index *n while *n is below that limit.
bool edgeruns_split_cut_stretches(zdoc_tag* doc, const zfolddesign* design, const zface* face,
                                  const zcontour* chains107, zedgerun* runs, int* n)
{
    for (const zitem* it = face ? face->outline : nullptr; it; it = it->link)
        if (it->type == 108 || it->type == 109)
            return false;
    bool made = false;
    // The limit grows with the board: a caliper of 0.5 gives 1.7 * 0.5 + 1 = 1.85.
    const float long_stretch = 1.7f * design->caliper + 1.0f;
    for (int i = 0; i < *n && *n < edgerun_max; ++i) {
        zitem* cut = runs[i].cut_items;
        if (!cut || runs[i].fixed_band)
            continue;
        const zcontour* match = nullptr;
        if (fold_build_hooks.nearest_of_list) {
            match = fold_build_hooks.nearest_of_list(cut, const_cast<zcontour*>(chains107));
        } else {
            // Without the hook, the first chain in list order that passes within 0.1 plus the
            // caliper of the stretch's middle is taken, even if a later one is nearer.
            const zcoord_tag mid = chain_half_point(cut);
            for (const zcontour* c = chains107; c && !match; c = c->next)
                if (chain_point_dist(c->items, &mid) < 0.1f + design->caliper)
                    match = c;
        }
        // A long stretch goes apart when the design crushes its cut edges
        // or is a tear-away design, or when the stretch runs along its tear
        // lines.
        const bool take = cut->type == 105 || match ||
                          (itemlist_length(cut) >= long_stretch &&
                           (design->edge_crush || design->tearaway_flag ||
                            (fold_build_hooks.tear_pieces && fold_build_hooks.tear_pieces(doc, design, face, cut))));
        if (!take)
            continue;
        // Copies from the back so that no run is overwritten before it has moved. With three runs
        // and i = 0, run 2 goes to slot 3 and run 1 to slot 2, which frees slot 1.
        for (int k = *n; k > i + 1; --k)
            runs[k] = runs[k - 1];
        runs[i + 1] = zedgerun{};
        runs[i + 1].fold_items = cut;
        // The band points at the matched chain's own items without copying them, so chains107 has
        // to outlive the use of the runs.
        runs[i + 1].fixed_band = match ? match->items : nullptr;
        // The new run now holds the stretch; clearing the pointer keeps two runs from holding the
        // same items.
        runs[i].cut_items = nullptr;
        ++*n;
        // Steps over the run just inserted, so the next pass looks at the run that followed
        // before.
        ++i;
        made = true;
    }
    return made;
}

// The run's own end joint splits its last item, and the end joint of the run before it splits its
// first. The runs form a ring, so run 0 looks back to run n - 1. Whether a run is cut-like is
// judged by the type of its first item.
void edgeruns_split_cut_ends(const zfolddesign* /*design*/, zedgerun* runs, int n)
{
    for (int i = 0; i < n; ++i) {
        zedgerun& r = runs[i];
        if (!r.fold_items || (r.fold_items->type != 1 && r.fold_items->type != 105))
            continue;
        if (r.joint_end) {
            zitem* last = chain_last(r.fold_items);
            const zcoord_tag e = chain_last_point(r.joint_end);
            // The margins are 0.06 from the item's start and 0.02 from its end, and the other way
            // round for the first item below, so the shorter piece may lie at the corner.
            split_nearest_at(last, e, 0.06f, 0.02f);
        }
        const zedgerun& p = runs[(i + n - 1) % n];
        if (p.joint_end) {
            zitem* first = r.fold_items;
            // The first item is unhooked so that the search cannot pick a later item of the run.
            // The rest is hooked on again behind chain_last, because the item may have become two
            // by then.
            zitem* keep = first->link;
            first->link = nullptr;
            split_nearest_at(first, chain_last_point(p.joint_end), 0.02f, 0.06f);
            chain_last(first)->link = keep;
        }
    }
}

void band_vertices_match(zitem* a, zitem* b, float width, float margin)
{
    // The end points are copied before anything is split, so the loop below works on a fixed set
    // of points.
    std::vector<zcoord_tag> ends;
    for (const zitem* it = a; it; it = it->link)
        ends.push_back(item_end_point_val(it));
    // A first pass over b finds the smallest offset among the lines on which the foot falls, and a
    // second one splits. Because best_off starts at the width, an item exactly that far away does
    // not count. With a width of 0.5, a point 0.3 beside a line of length 10 with its foot at 4
    // leaves pieces of 4 and 6.
    for (const zcoord_tag& p : ends) {
        zitem* best = nullptr;
        float best_off = width;
        for (zitem* it = b; it; it = it->link) {
            if (it->kind != TLINE)
                continue;
            zcoord_tag foot{};
            float along = 0.0f;
            float off = 0.0f;
            seg_project_point(&seg_of(it), &p, &foot, &along, &off);
            if (along < 0.0f || along > seg_of(it).length)
                continue;
            if (std::fabs(off) < best_off) {
                best_off = std::fabs(off);
                best = it;
            }
        }
        if (!best)
            continue;
        for (zitem* it = b; it; it = it->link) {
            // Type-105 items took part in the search above, so one of them can set the smallest
            // offset. It then stays whole, and just other items at about that offset are split.
            if (it->kind != TLINE || it->type == 105)
                continue;
            zcoord_tag foot{};
            float along = 0.0f;
            float off = 0.0f;
            seg_project_point(&seg_of(it), &p, &foot, &along, &off);
            if (it != best && !(std::fabs(std::fabs(off) - best_off) < geom_tol))
                continue;
            // A foot at or within the margin of an end makes no split, as b already has a vertex
            // there and a tiny piece would result.
            if (along > margin && along < seg_of(it).length - margin) {
                item_split_at(it, &foot);
                it = it->link;
            }
        }
    }
}

namespace {

// The loops of the list cut at its own crossings (mode 7, 0.005); the list
// is consumed.
zloop* loops_of_self_split(zitem* list)
{
    if (!list)
        return nullptr;
    // Passing the same tree twice cuts the list against itself.
    zitemtree* tree = loop_work_tree(list);
    itemtree_split_crossings(tree, tree);
    return loops_of_tree(tree, 7, geom_tol, nullptr, nullptr);
}

}  // namespace

zitem* chain_rebuild_loops(zitem* list)
{
    zloop* loops = loops_of_self_split(list);
    zitem* chain = nullptr;
    for (zloop* l = loops; l; l = l->next) {
        itemlist_concat(l->items, &chain);
        // The items now belong to the chain, so the loop must let go of them before looplist_free
        // runs.
        l->items = nullptr;
    }
    looplist_free(&loops);
    return chain;
}

// The cutting is done on a copy, so the polygon is untouched when the test fails. The area is
// signed, so a loop of negative area fails too. A 10 by 10 square passes with 100 against 0.6,
// while a sliver of 10 by 0.01 has 0.1 against about 0.3 and fails. The caller owns the returned
// list.
zitem* outline_split_two(zitem** inner)
{
    zloop* loops = loops_of_self_split(itemlist_copy(*inner));
    zitem* second = nullptr;
    if (loops && loops->next && !loops->next->next) {
        bool big = true;
        for (zloop* l = loops; l; l = l->next)
            big = big && path_signed_area(l->items) >= 0.015 * itemlist_length(l->items);
        if (big) {
            itemlist_free(inner);
            *inner = itemlist_copy(loops->items);
            second = itemlist_copy(loops->next->items);
        }
    }
    looplist_free(&loops);
    return second;
}

bool inner_repair_crossings(zitem** inner)
{
    if (!*inner)
        return false;
    zloop* loops = loops_of_self_split(itemlist_copy(*inner));
    bool changed = false;
    // A single loop means there is nothing to choose between, and the polygon keeps its own items
    // instead of getting a copy.
    if (loops && loops->next) {
        zloop* best = nullptr;
        double best_area = 0.0;
        for (zloop* l = loops; l; l = l->next) {
            const double area = path_signed_area(l->items);
            if (!best || area > best_area) {
                best = l;
                best_area = area;
            }
        }
        // If no loop has a positive area the polygon stays as it was, since any choice would put a
        // degenerate or reversed loop in its place.
        if (best_area > 0.0) {
            itemlist_free(inner);
            *inner = itemlist_copy(best->items);
            changed = true;
        }
    }
    looplist_free(&loops);
    return changed;
}

float face_min_fold_stretch(const zfolddesign* design, const zface* face)
{
    float best = 1.5f;
    for (const zfold* f = design ? design->folds : nullptr; f; f = f->next) {
        if (f->face1 != face && f->face2 != face)
            continue;
        float run = 0.0f;
        // The loop has no end condition because the null behind the last item must still be
        // handled: it closes the run in progress before the break. Fold items of 3, then a cut,
        // then fold items of 0.5 and 0.3 give runs of 3 and 0.8, so the result is 0.8.
        for (const zitem* it = f->line_left ? f->line_left : f->line_item;; it = it->link) {
            if (it && item_is_fold_line(it)) {
                run += item_length(it);
                continue;
            }
            if (run > 0.4f && run < best)
                best = run;
            run = 0.0f;
            if (!it)
                break;
        }
    }
    return best;
}

// Uses the same limit as dense_outline_tidy, and the two should change together. The spurs put in
// there are of type 14, so they do not alter the answer.
bool outline_is_dense(const zitem* outline)
{
    int n = 0;
    for (const zitem* it = outline; it; it = it->link)
        n += it->type == 103 || it->type == 105;
    return n > 29;
}

bool holes_absorb_inner_items(zloop* holes, zitem** inner)
{
    bool changed = false;
    // The slot is the link that leads to the current item, or the head itself, so deleting the
    // first item needs no special case. After a deletion it stays put and already shows the next
    // item.
    zitem** slot = inner;
    while (*slot) {
        zitem* it = *slot;
        const zcoord_tag m = item_half_point(it);
        zitem* under = nullptr;
        for (zloop* h = holes; h && !under; h = h->next)
            for (zitem* r = h->items; r && !under; r = r->link) {
                float along = 0.0f, dist = 1e10f;
                zcoord_tag foot;
                item_nearest_point(&m, r, &foot, &along, &dist);
                // The first hole item within the tolerance is taken, which at a joint of two hole
                // items is the earlier one in the list.
                if (dist <= geom_tol)
                    under = r;
            }
        if (!under) {
            slot = &it->link;
            continue;
        }
        under->type = 1;
        *slot = it->link;
        it->link = nullptr;
        item_free(&it);
        changed = true;
    }
    return changed;
}

// Takes ownership of the items in both cases, and null empties the face's inner items. Without a
// section the face owns its list and frees the old one itself.
void face_inner_items_set(zdoc_tag* doc, const zfolddesign* design, zface* face, zitem* items)
{
    if (!face->inner_tree) {
        itemlist_free(&face->inner_items);
        face->inner_items = items;
        return;
    }
    // The listed items belong to the section: they leave with it, and the
    // section takes the new ones, which the copies sharing it then see.
    itemtree_clear(face->inner_tree);
    // The list pointed at items of the section just cleared, so it is dropped without being freed.
    face->inner_items = nullptr;
    if (items)
        section_append_items(doc, items, face->inner_tree, 29900);
    section_item_list(face->inner_tree, &face->inner_items);
    // Comes last because by now both the section and this face's list hold the new items.
    if (fold_build_hooks.extra_propagate)
        fold_build_hooks.extra_propagate(doc, design, face);
}

// There is no limit on how far the chain may be from the contour's end. Splits take effect at
// once, so when a closed contour's last point equals its first, the foot falls on the new vertex
// and no second split follows.
void outline_split_near_chain_ends(const zcontour* contours, zitem* chain)
{
    for (const zcontour* c = contours; c; c = c->next) {
        if (!c->items)
            continue;
        const zcoord_tag ends[2] = {chain_first_point(c->items), chain_last_point(c->items)};
        for (const zcoord_tag& p : ends) {
            float best_dist = 1e10f, best_along = 0.0f;
            zcoord_tag best_foot{};
            zitem* best = itemlist_nearest_foot(chain, &p, &best_foot, &best_along, &best_dist);
            if (best && best_along > 0.1f && best_along < item_length(best) - 0.1f)
                item_split_at_point(best, &best_foot);
        }
    }
}

void contours_split_at_points(const zitem* points, zcontour* contours)
{
    for (const zitem* pt = points; pt; pt = pt->link) {
        const zcoord_tag p = item_start_point_val(pt);
        for (zcontour* c = contours; c; c = c->next) {
            // A cheap test that spares the search through the items. It relies on the contour's
            // box being up to date, as a contour with an outdated box could be passed over. The
            // splits below lie on the contour and do not call for a new box.
            if (p.x < c->box.xmin - geom_tol || p.x > c->box.xmax + geom_tol || p.y < c->box.ymin - geom_tol ||
                p.y > c->box.ymax + geom_tol)
                continue;
            float best_dist = 1e10f, best_along = 0.0f;
            zcoord_tag best_foot{};
            zitem* best = itemlist_nearest_foot(c->items, &p, &best_foot, &best_along, &best_dist);
            // The split is made at the given point and not at its foot, so the new vertex has the
            // same coordinates as the item start it has to match.
            if (best && best_dist <= geom_tol && best_along > geom_tol && best_along < item_length(best) - geom_tol)
                item_split_at_point(best, &p);
        }
    }
}

void walls_drop_unmeshed(const zpointtree* tree, zitem** walls)
{
    zitem** slot = walls;
    while (*slot) {
        zitem* it = *slot;
        const zcoord_tag a = item_start_point_val(it);
        const zcoord_tag m = item_half_point(it);
        const zcoord_tag b = item_end_point_val(it);
        // A negative result means that the tree does not hold the point. One missing point out of
        // the three is enough to delete the item.
        if (pointtree_find(tree, a) >= 0 && pointtree_find(tree, m) >= 0 && pointtree_find(tree, b) >= 0) {
            slot = &it->link;
            continue;
        }
        *slot = it->link;
        it->link = nullptr;
        item_free(&it);
    }
}

void face_outline_merge_103_slivers(const zfolddesign* design, zface* face)
{
    if (!design || !face || !face->outline)
        return;
    for (const zfold* f = design->folds; f; f = f->next) {
        if (f->face1 != face && f->face2 != face)
            continue;
        bool has103 = false;
        for (const zitem* it = f->line_item; it; it = it->link)
            has103 = has103 || it->type == 103;
        if (!has103)
            continue;
        for (const zitem* it = f->line_item; it && it->link; it = it->link) {
            const zitem* nx = it->link;
            // Just a step into or out of type 103 counts: 2 to 103 does, 1 to 2 does not.
            if ((it->type == 103) == (nx->type == 103))
                continue;
            const zcoord_tag p = item_end_point_val(it);
            // The short outline item at the point, with its neighbours.
            zitem* prev = nullptr;
            zitem* last = face->outline;
            while (last->link)
                last = last->link;
            for (zitem* o = face->outline; o; prev = o, o = o->link) {
                if (item_length(o) >= 0.045f || chain_point_dist(o, &p) > geom_tol)
                    continue;
                // The outline is treated as closed, so the first item's predecessor is the last
                // item and the last item's successor is the first.
                zitem* before = prev ? prev : (last != o ? last : nullptr);
                zitem* after = o->link ? o->link : (face->outline != o ? face->outline : nullptr);
                // With one or two items in the outline there are no two distinct neighbours to
                // join, so it is left alone.
                if (!before || !after || before == after)
                    break;
                // The neighbours keep their outer ends and both inner ends move to the point. With
                // items (0, 0)-(4, 0), (4, 0)-(4.03, 0), (4.03, 0)-(10, 0) and the point (4.02,
                // 0), what remains is (0, 0)-(4.02, 0) and (4.02, 0)-(10, 0).
                const zcoord_tag a = item_start_point_val(before);
                const zcoord_tag b = item_end_point_val(after);
                item_set_ends(&a, &p, before);
                item_set_ends(&p, &b, after);
                before->type = it->type;
                if (prev)
                    prev->link = o->link;
                else
                    face->outline = o->link;
                // The item is unlinked before it is freed, and the loop must end here because o is
                // no longer valid. So each type change removes at most one item.
                o->link = nullptr;
                item_free(&o);
                break;
            }
        }
    }
}
