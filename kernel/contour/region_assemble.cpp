// Region mode of the joined offset: preparation before the corner walk and
// the filtering and assembly of the united outlines after it.

#include "kernel/contour/region_assemble.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/region_fillet.h"
#include "kernel/contour/region_notch.h"
#include "kernel/contour/region_outline.h"
#include "kernel/contour/region_repair.h"
#include "kernel/contour/region_runs.h"
#include "kernel/contour/region_smooth.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"
#include "kernel/core/zstate.h"

namespace {

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

float dist(const zcoord_tag& a, const zcoord_tag& b) { return point_dist(a.x, a.y, b.x, b.y); }

float list_length(const zitem* list)
{
    // An empty list gives 0. The links are followed to null, so a list linked into a ring would
    // never end.
    float l = 0.0f;
    for (const zitem* it = list; it != nullptr; it = it->link)
        l += seg_of(it).length;
    return l;
}

// Resets all three marks together, so an item that carried a run's marks (type follow, pointage 3)
// keeps none of them. The geometry is left alone.
void make_free(zitem* it)
{
    it->type = region_type_free;
    it->pointage = 4;
    it->subtype = 0;
}

void make_straight(zitem* it, const zcoord_tag& p, const zcoord_tag& q)
{
    seg_set_line(&seg_of(it), &p, &q);
}

// Gaps of 0.005 to N + 0.005 between a free item and a following rule run,
// or between a run and the following free item, closed by moving the run's
// end item (made straight) onto the free item's end.
void chain_close_small_gaps(zitem* list, float n)
{
    // The pairs are taken from a snapshot and the index wraps, so the gap between the last and
    // first item is tested too. A list of one item is skipped because it would be paired with
    // itself. With n = 2, a gap of 1.5 is closed and one of 2.1 stays.
    std::vector<zitem*> v = itemlist_to_vector(list);
    const size_t k = v.size();
    for (size_t i = 0; i < k && k > 1; ++i) {
        zitem* a = v[i];
        zitem* b = v[(i + 1) % k];
        const zcoord_tag ae = seg_of(a).end, bs = seg_of(b).start;
        const float g = dist(ae, bs);
        if (g < geom_tol || g > n + geom_tol)
            continue;
        // The run's item gives way and the free item keeps its shape. A gap between two items of
        // the same type is left open.
        if (a->type == region_type_free && b->type == region_type_follow)
            make_straight(b, ae, seg_of(b).end);
        else if (a->type == region_type_follow && b->type == region_type_free)
            make_straight(a, seg_of(a).start, bs);
    }
}

// The connected pieces of a list (a new piece wherever an item does not
// start at the end of the one before).
std::vector<zitem*> connected_pieces(zitem* list)
{
    // Takes the list over and cuts it in place, so each returned head is a separate list the
    // caller must free or pass on. The last item is not compared with the first: a piece that runs
    // across the list's ends comes back as two.
    std::vector<zitem*> out;
    while (list != nullptr) {
        zitem* head = list;
        zitem* it = list;
        while (it->link != nullptr && point_same(&seg_of(it).end, &seg_of(it->link).start))
            it = it->link;
        // The remainder is saved before the link is cut, otherwise the rest of the list would be
        // lost.
        list = it->link;
        it->link = nullptr;
        out.push_back(head);
    }
    return out;
}

zitem* last_of(zitem* list)
{
    while (list != nullptr && list->link != nullptr)
        list = list->link;
    return list;
}

// Splits the item in two at its middle; the second half follows it.
zitem* item_split_middle_after(zitem* it)
{
    zcoord_tag m;
    seg_point_at(&seg_of(it), 0.5f * seg_of(it).length, &m);
    // The split puts the second half directly behind the item, which is why the link can be
    // returned as that half.
    item_split_at(it, &m);
    return it->link;
}

// The per-loop filtering and repair: retraced stretches, the keep test,
// free items typed, runs merged in. False when the loop is dropped.
bool region_loop_filter(const zitem* chain_region, zitemtree* chain_tree, zregionjoin* rj, const zregionrun* runs,
                        zitem** items, bool* positive)
{
    // Retraced stretches go first, so the keep test judges the cleaned loop. A false result leaves
    // the items, if any, with the caller, which frees the loop.
    chain_drop_type_backtracks(items);
    if (*items == nullptr || !region_loop_keep(*items))
        return false;
    // From here on a loop has just two kinds of item, follow and free, which the gap closing and
    // the stretch search later depend on.
    for (zitem* it = *items; it != nullptr; it = it->link)
        if (it->type != region_type_follow)
            make_free(it);
    region_outline_merge_runs(runs, items);
    region_outline_smooth_ends(chain_region, items);
    if (*items == nullptr)
        return false;
    *positive = path_signed_area(*items) > 0.0;
    region_outline_repair(chain_tree, items);
    // The sign was taken before the repair, and the repair may have emptied the list, hence the
    // second null test.
    if (*positive && *items != nullptr)
        region_outline_join_bays(chain_tree, items);
    bool changed = false;
    if (*items != nullptr)
        region_notches_apply(rj->union_tree, items, &changed);
    // The tree is rebuilt before the fillet reads it. Without a union list, the union tree is
    // merely another name for the chain tree and must not be rebuilt here.
    if (changed && rj->union_list != nullptr)
        region_notches_rebuild(rj->union_list, rj->union_last, &rj->union_tree);
    region_outline_fillet(chain_tree, rj->union_tree, items);
    return *items != nullptr;
}

// Clips a copy of the rules by the loop with side 1 and reports whether anything is left. Clipping
// alters its list, so the caller's rules stay whole. Empty rules give false.
bool rules_partly_outside(const zitem* rules, zitem* loop)
{
    zitem* copy = itemlist_copy(rules);
    if (copy == nullptr)
        return false;
    items_clip_by_region(loop, nullptr, 1, 0, 0, &copy);
    const bool some = copy != nullptr;
    itemlist_free(&copy);
    return some;
}

}  // namespace

// Fills the join state that region_join_end later consumes and frees. The order matters: the rules
// are taken out of the prepared chain first, the trees are built from the results, and the runs
// are collected against those trees.
void region_join_begin(const zitem* chain, zregionjoin* rj, zloop** runs)
{
    zregionwork& w = regionwork();
    *rj = zregionjoin{};
    zitem* c = itemlist_copy(chain);
    region_chain_ready(&c);
    region_rules_prepare(&c, &rj->rules);
    rj->chain_list = itemlist_copy(c);
    // The extra runs are copied because the work area still needs its own list further down and
    // frees it in region_join_end.
    itemlist_concat(itemlist_copy(w.extra_runs), &rj->chain_list);
    // A second, independent copy: the items of the first pass to the chain tree, while this one
    // serves the end smoothing and is freed by itself.
    rj->chain_region = itemlist_copy(rj->chain_list);
    if (rj->chain_list != nullptr)
        section_build_cur(rj->chain_list, 1, &rj->chain_tree);
    if (rj->rules != nullptr)
        chain_to_temp_tree(rj->rules, &rj->rule_tree);
    if (c != nullptr)
        looplist_from_chain(zchainloopsargs{false, true, true, c, runs});
    itemlist_free(&c);
    zregionrun** tail = &rj->runs;
    for (zloop* run = *runs; run != nullptr; run = run->next) {
        itemtree_free_nodes(&run->tree);
        region_run_collect(rj->chain_tree, rj->rule_tree, run->items, &rj->runs);
        msgcode_clear();
    }
    // These marks let the later steps recognise rule stretches once the runs are merged into the
    // outlines.
    for (zregionrun* r = rj->runs; r != nullptr; r = r->next) {
        for (zitem* it = r->items; it != nullptr; it = it->link) {
            it->type = region_type_follow;
            it->pointage = 3;
            it->subtype = 0;
        }
        regionrun_drop_small_arcs(r);
        tail = &r->next;
    }
    (void)tail;
    // The extra runs join the list after the collecting loop, so they are not collected as runs
    // themselves.
    region_extra_runs_add(runs);
    // By default both names refer to one tree. region_join_end compares the two pointers so that
    // it is not freed twice.
    rj->union_tree = rj->chain_tree;
    if (w.bays != nullptr || w.notch_items != nullptr) {
        for (const zloop* run = *runs; run != nullptr; run = run->next)
            itemlist_concat(itemlist_copy(run->items), &rj->union_list);
        zitem* bays = nullptr;
        for (const zloop* b = w.bays; b != nullptr; b = b->next)
            itemlist_concat(itemlist_copy(b->items), &bays);
        // The type is set on the copies; the bays in the work area keep theirs.
        for (zitem* it = bays; it != nullptr; it = it->link) {
            it->type = 7;
            it->pointage = 0;
        }
        itemlist_concat(bays, &rj->union_list);
        rj->union_last = last_of(rj->union_list);
        // Drops the shared pointer before a separate tree is built over the runs and bays. The
        // chain tree itself remains owned by the join state.
        rj->union_tree = nullptr;
        if (rj->union_list != nullptr)
            chain_to_temp_tree(rj->union_list, &rj->union_tree);
    }
}

// Replaces the loop's rule stretches by nearby pieces of the rule outlines and moves the replaced
// stretches to out. A stretch with no piece close enough is still removed, which leaves the loop
// open there.
void region_outline_finish(const zitem* rule_outlines, zitem** loop, uint8_t side, zitem** out)
{
    const zregionwork& w = regionwork();
    // In this mode the stretches stay in place and merely lose their rule marks, so nothing is
    // added to out.
    if (w.no_rule_outlines) {
        for (zitem* it = *loop; it != nullptr; it = it->link)
            make_free(it);
        return;
    }
    if (*loop == nullptr)
        return;
    zitem* copy = itemlist_copy(*loop);
    // Small gaps are closed on a copy that serves as the clipping region; the loop itself keeps
    // its gaps.
    chain_close_small_gaps(copy, w.N);
    zitem* rest = itemlist_copy(rule_outlines);
    if (rest != nullptr)
        items_clip_by_region(copy, nullptr, side, 0, 0, &rest);
    itemlist_free(&copy);
    std::vector<zitem*> pieces;
    for (zitem* p : connected_pieces(rest)) {
        zcoord_tag s, e;
        chain_end_points(p, &s, &e);
        // Drops pieces that nearly close on themselves, since their ends cannot span a stretch.
        // For a length of 100, ends 9 apart are dropped and ends 11 apart are kept.
        if (dist(s, e) < 0.1f * list_length(p)) {
            itemlist_free(&p);
            continue;
        }
        // Turned round before matching, because the start of a piece is compared with the start of
        // a stretch and its end with the end.
        chain_reverse(&p);
        for (zitem* it = p; it != nullptr; it = it->link)
            make_free(it);
        pieces.push_back(p);
    }
    // Begin the loop at an item that follows no rule, so that no stretch wraps.
    std::vector<zitem*> v = itemlist_to_vector(*loop);
    // If every item follows a rule, first reaches the size, the replacement is skipped and the
    // loop is returned unchanged.
    size_t first = 0;
    while (first < v.size() && v[first]->type == region_type_follow)
        ++first;
    if (first < v.size())
        std::rotate(v.begin(), v.begin() + static_cast<long>(first), v.end());
    // The bound applies to both end distances added together. With M = 10 and N = 4 it is 18, the
    // larger of 18 and 8.4.
    const float limit = std::max(1.8f * w.M, 2.1f * w.N);
    std::vector<zitem*> kept;
    zitem* longest = nullptr;
    for (size_t i = 0; i < v.size() && first < v.size();) {
        if (v[i]->type != region_type_follow) {
            kept.push_back(v[i++]);
            continue;
        }
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1]->type == region_type_follow)
            ++j;
        // The mark on the last item decides for the whole stretch: with pointage 2 it stays in the
        // loop as it is.
        if (v[j]->pointage == 2) {
            for (; i <= j; ++i)
                kept.push_back(v[i]);
            continue;
        }
        // The end points are copied before the items leave the loop, as they are the places where
        // the replacement has to connect.
        const zcoord_tag before = seg_of(v[i]).start, after = seg_of(v[j]).end;
        v[j]->link = nullptr;
        zitem* stretch = v[i];
        // Relinked from the vector, since a stretch that ran across the original list's end has a
        // null link in its middle.
        for (size_t k = i; k < j; ++k)
            v[k]->link = v[k + 1];
        itemlist_concat(stretch, out);
        const zitem* best = nullptr;
        float best_sum = limit;
        for (const zitem* p : pieces) {
            zcoord_tag s, e;
            chain_end_points(p, &s, &e);
            const float sum = dist(s, before) + dist(e, after);
            // The strict comparison makes the first of equally near pieces win, and a sum equal to
            // the limit does not qualify.
            if (sum < best_sum) {
                best_sum = sum;
                best = p;
            }
        }
        if (best != nullptr) {
            // A copy is inserted so that one piece can serve several stretches; the originals are
            // freed after the loop.
            zitem* c = itemlist_copy(best);
            seg_move_end(2, &before, &seg_of(c));
            seg_move_end(1, &after, &seg_of(last_of(c)));
            for (zitem* it = c; it != nullptr; it = it->link) {
                zgeomline_tag& s = seg_of(it);
                // Pulling the ends to the stretch can swing an arc almost full circle. One above
                // three quarters of a turn is replaced by its chord. The ends are copied first
                // because the call rewrites the same segment.
                if (s.radius >= 0.0f && std::fabs(s.sweep) > 4.712389f) {
                    const zcoord_tag a = s.start, b = s.end;
                    seg_set_line(&s, &a, &b);
                }
            }
            chain_join_tangent(c, 0.03f, true);
            for (zitem* it = c; it != nullptr; it = it->link) {
                kept.push_back(it);
                if (longest == nullptr || seg_of(it).length > seg_of(longest).length)
                    longest = it;
            }
        }
        i = j + 1;
    }
    for (zitem* p : pieces)
        itemlist_free(&p);
    if (first >= v.size())
        return;
    // When something was inserted, the loop is made to begin in the middle of the longest inserted
    // item: that item is halved, the second half comes first and the first half last.
    if (longest != nullptr) {
        zitem* second = item_split_middle_after(longest);
        auto at = std::find(kept.begin(), kept.end(), longest);
        kept.insert(at + 1, second);
        std::rotate(kept.begin(), std::find(kept.begin(), kept.end(), second), kept.end());
    }
    *loop = itemlist_from_vector(kept);
}

void region_outlines_assemble(const zitem* rules, zitemtree* chain_tree, zitemtree* union_tree,
                              const zitem* rule_outlines, zloop** others, zloop** positives, zitem** out)
{
    zregionwork& w = regionwork();
    // Runs before the loops are read below, since the kinds tested there decide which are skipped,
    // filleted again or kept.
    region_loops_resolve(others, positives);
    zitem* cross = nullptr;
    zitem* shapes = nullptr;
    const zitem* before = nullptr;
    // Each item is passed with its neighbours, null at either end of the list. The list is freed
    // after the walk because the neighbours are still read during it.
    for (const zitem* q = w.notch_items; q != nullptr; before = q, q = q->link)
        region_notch_pair(before, q, q->link, &shapes, &cross);
    itemlist_free(&w.notch_items);
    zitem* taken = nullptr;
    if (rule_outlines != nullptr || w.no_rule_outlines) {
        // The two groups are clipped with opposite sides, 1 here and 0 for the positive loops.
        for (zloop* l = *others; l != nullptr; l = l->next)
            region_outline_finish(rule_outlines, &l->items, 1, &taken);
        for (zloop* l = *positives; l != nullptr; l = l->next) {
            if (l->kind == 1)
                continue;
            // A loop something was subtracted from is filleted again.
            if (l->kind == 2)
                region_outline_fillet(chain_tree, union_tree, &l->items);
            region_outline_finish(rule_outlines, &l->items, 0, &taken);
        }
    }
    itemlist_concat(cross, out);
    itemlist_concat(taken, out);
    itemlist_concat(shapes, out);
    for (zloop* l = *others; l != nullptr; l = l->next) {
        itemlist_concat(l->items, out);
        // Cleared because the items now belong to out; freeing the loop list would otherwise
        // destroy them.
        l->items = nullptr;
    }
    looplist_free(others);
    for (zloop* l = *positives; l != nullptr; l = l->next) {
        // Kind 2 is kept unconditionally, kind 0 when part of the rules survives the clip, and
        // kind 1 is dropped. Without rules, therefore, no loop of kind 0 is kept. Loops not kept
        // are freed with their items.
        const bool keep = l->kind == 2 || (l->kind == 0 && rules_partly_outside(rules, l->items));
        if (keep) {
            itemlist_concat(l->items, out);
            l->items = nullptr;
        }
    }
    looplist_free(positives);
}

// Unites the outlines, filters and sorts the resulting loops by sign, assembles them into out and
// then releases everything region_join_begin set up. With no outlines the loop lists stay empty,
// but the release still runs.
void region_join_end(zregionjoin* rj, zregionnode** outlines, bool closed, zitem** out)
{
    zregionwork& w = regionwork();
    zitem* rule_outlines = region_rule_outlines();
    zloop* loops = nullptr;
    int16_t count = 0;
    if (*outlines != nullptr)
        regionlist_union(outlines, true, closed, false, false, 0, &loops, &count);
    zloop* positives = nullptr;
    zloop* others = nullptr;
    while (loops != nullptr) {
        zloop* l = loops;
        looplist_unlink(l, &loops);
        // The nodes go before the filter edits the items, as the edits would leave the tree
        // pointing at changed or freed ones.
        itemtree_free_nodes(&l->tree);
        bool positive = false;
        if (!region_loop_filter(rj->chain_region, rj->chain_tree, rj, rj->runs, &l->items, &positive)) {
            loop_free(&l);
            continue;
        }
        l->kind = 0;
        looplist_append(l, positive ? &positives : &others);
    }
    // The runs were needed by the filter alone; the rules must last until the assembly has tested
    // the positive loops.
    regionrun_list_free(&rj->runs);
    region_outlines_assemble(rj->rules, rj->chain_tree, rj->union_tree, rule_outlines, &others, &positives, out);
    chain_pointage2_to_arcs(out);
    regionrec_list_free(&w.rule_recs);
    // Just the pointer is cleared, without a free of its own, after the rule records are released.
    rj->rules = nullptr;
    itemlist_free(&rule_outlines);
    looplist_free(&w.bays);
    itemlist_free(&w.extra_runs);
    if (rj->union_tree != rj->chain_tree)
        itemtree_free_nodes(&rj->union_tree);
    rj->union_tree = nullptr;
    itemlist_free(&rj->union_list);
    // The tree takes its items with it, so the list is freed separately only when no tree was
    // built.
    if (rj->chain_tree != nullptr)
        itemtree_free(&rj->chain_tree);
    else
        itemlist_free(&rj->chain_list);
    rj->chain_list = nullptr;
    itemlist_free(&rj->chain_region);
    itemtree_free_nodes(&rj->rule_tree);
}
