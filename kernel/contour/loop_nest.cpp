// Loop nesting and hole bridging: the rightmost loop is an outline, the
// loops inside it its holes or deeper loops for a later pass; holes are
// joined to the nearest outline item on their right through two bridge lines.

#include "kernel/contour/loop_nest.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

namespace {

// Item type given to both bridge lines of a hole. loop_bridge_point looks for it so that a new
// bridge does not end on a point an earlier bridge already uses.
constexpr int16_t type_hole_bridge = 99;

// The extent of the tree is taken when there is one, so the tree has to match the chain; a chain
// edited without rebuilding its tree would give an outdated box here.
zsize_tag loop_box(const zloop* l)
{
    if (l->tree != nullptr) return l->tree->extent;
    zsize_tag b;
    itemlist_extent(l->items, &b);
    return b;
}

// Needed after each change to the chain of a loop that already has a tree. Only the nodes are
// freed, because the items still belong to the chain the new tree is built over.
void loop_retree(zloop* l)
{
    if (l->tree != nullptr) itemtree_free_nodes(&l->tree);
    l->tree = loop_tree_build(l->items);
}

}  // namespace

// Turns the chain round when the sign of its area disagrees with the kind, and sees that a tree is
// built for the final order. Zero area counts as counter-clockwise, so a flat chain asked for as
// LOOP_CW is reversed.
void loop_orient(zloop* loop, uint16_t kind)
{
    const double a = path_signed_area(loop->items);
    const bool ccw = a >= 0;
    if ((kind == LOOP_CCW) != ccw) {
        // The nodes go before the reversal because the tree is numbered in chain order, which
        // chain_reverse changes.
        if (loop->tree != nullptr) itemtree_free_nodes(&loop->tree);
        chain_reverse(&loop->items);
        loop->tree = loop_tree_build(loop->items);
    } else if (loop->tree == nullptr) {
        loop->tree = loop_tree_build(loop->items);
    }
    loop->kind = kind;
}

// Finds the leaf whose item runs upward through the band low..high and has the smallest end x.
// best_x is both input and output: passing the same variable for several trees gives the minimum
// over all of them, and out changes only on an improvement.
void itemtree_band_min_x(float low, float high, const zcoord_tag* point, zitemtree* node, float* best_x,
                         zitemtree** out)
{
    if (node == nullptr) return;
    const zsize_tag& b = node->extent;
    // A box starting right of best_x cannot improve it, so the branch is skipped. The test against
    // the point uses the right edge only: with the point at x 10, an item from x 5 to x 12 still
    // counts, and with x 5.
    if (point->x > b.xmax || b.ymax < low || b.ymin > high || b.xmin > *best_x) return;
    if (node->kind != TREE_LEAF) {
        itemtree_band_min_x(low, high, point, node->left, best_x, out);
        itemtree_band_min_x(low, high, point, node->right, best_x, out);
        return;
    }
    const zitem* it = node->item;
    if (it == nullptr || !item_is_curve(it)) return;
    const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
    // Only items rising by more than the tolerance pass. On a counter-clockwise outline or a
    // clockwise hole these have the interior of the region on their left, so they face a hole
    // lying to the left.
    if (!(e.y - s.y > geom_tol)) return;
    if (!(low < e.y && high > s.y)) return;
    const float x = std::min(s.x, e.x);
    if (x < *best_x) {
        *best_x = x;
        *out = node;
    }
}

// Moves the bridge start away from the rightmost point when an item facing some other height of
// the hole is clearly nearer. The hole must already be clockwise. On every early return point,
// item and fraction keep the caller's values.
void loop_bridge_point(zloop* result, zloop* hole, zcoord_tag* point, zitem** item, float* fraction)
{
    const zsize_tag hb = loop_box(hole);
    // x1 is the nearest item at the height of the point itself, x2 the nearest over the full
    // height of the hole. Both carry over from loop to loop.
    float x1 = 1e10f, x2 = 1e10f;
    zitemtree* k_leaf = nullptr;
    for (zloop* l = result; l != nullptr; l = l->next) {
        zitemtree* dummy = nullptr;
        itemtree_band_min_x(point->y - geom_tol, point->y + geom_tol, point, l->tree, &x1, &dummy);
        itemtree_band_min_x(hb.ymin - geom_tol, hb.ymax + geom_tol, point, l->tree, &x2, &k_leaf);
    }
    // The other place must be nearer by more than 0.02: with x1 at 20, an x2 of 19.99 changes
    // nothing, while 19.5 goes on.
    if (!(x2 < x1 - 0.02f) || k_leaf == nullptr) return;
    const zitem* k = k_leaf->item;
    const zcoord_tag ks = item_start_point_val(k), ke = item_end_point_val(k);
    const float high = hb.ymax + geom_tol, low = hb.ymin - geom_tol;
    // Picks the end of k to aim at, normally the left one within the band. For a band 0..10, k
    // from (20,2) to (25,8) gives its start, and from (25,2) to (20,8) its end. If k spans the
    // whole band its start is taken, which no hole item reaches, so the search below finds
    // nothing.
    const zcoord_tag v = (ke.y > high || (ks.y >= low && !(ks.x > ke.x))) ? ks : ke;
    for (zloop* l = result; l != nullptr; l = l->next)
        for (const zitem* it = l->items; it != nullptr; it = it->link) {
            if (it->type != type_hole_bridge) continue;
            const zcoord_tag bs = item_start_point_val(it), be = item_end_point_val(it);
            if (point_same(&bs, &v) || point_same(&be, &v)) return;
        }
    // A level probe from the left edge of the hole to v; its crossing furthest right on the hole
    // becomes the new start, so the bridge to v runs level.
    const zcoord_tag from{hb.xmin, v.y};
    zitem* probe = item_new_line_plain(&from, &v);
    float best = -1e10f;
    zitem* best_item = nullptr;
    zcoord_tag best_p{};
    float best_t = 0.0f;
    for (zitem* it = hole->items; it != nullptr; it = it->link) {
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        // Falling items form the right-hand side of a clockwise hole. Those whose ends do not
        // enclose the height of v are skipped before the costlier intersection.
        if (!(e.y < s.y) || !(s.y >= v.y - geom_tol && e.y <= v.y + geom_tol)) continue;
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(probe, it, &n, res);
        for (int i = 0; i < n; ++i)
            if (res[i].x > best) {
                best = res[i].x;
                best_item = it;
                best_p = {res[i].x, res[i].y};
                best_t = res[i].tb;
            }
    }
    item_free(&probe);
    if (best_item == nullptr || !(best_p.x > hb.xmin + geom_tol)) return;
    const zcoord_tag s = item_start_point_val(best_item), e = item_end_point_val(best_item);
    float frac = best_t;
    // A crossing on an existing end needs no new item; fraction 0 or 1 names that end, and no item
    // of zero length is made.
    if (point_same(&best_p, &s)) {
        frac = 0.0f;
    } else if (point_same(&best_p, &e)) {
        frac = 1.0f;
    } else {
        // The copy is taken before best_item is shortened, since it must still carry the whole
        // shape. best_item then ends at the crossing, the copy follows it in the chain, and
        // fraction 1 names the joint.
        zitem* second = item_copy(best_item);
        item_set_ends(&s, &best_p, best_item);
        item_set_ends(&best_p, &e, second);
        second->link = best_item->link;
        best_item->link = second;
        loop_retree(hole);
        frac = 1.0f;
    }
    *point = best_p;
    *item = best_item;
    *fraction = frac;
}

// Takes over the outline and all the holes: each hole ends up in result or is freed. Every placed
// hole is a record starting and ending with a bridge line, put between the two parts of the loop
// it was joined to.
void loop_bridge_holes(zloop* outline, zloop* holes, zloop** result)
{
    loop_orient(outline, LOOP_CCW);
    outline->next = nullptr;
    looplist_append(outline, result);
    while (holes != nullptr) {
        // The hole reaching furthest right goes first, so that holes further left can also be
        // joined to those already placed. best points at the link holding the hole, which lets it
        // be unlinked without knowing its predecessor.
        zloop** best = &holes;
        for (zloop** s = &holes; *s != nullptr; s = &(*s)->next)
            if (loop_box(*s).xmax > loop_box(*best).xmax) best = s;
        zloop* h = *best;
        *best = h->next;
        h->next = nullptr;
        loop_orient(h, LOOP_CW);
        // Brings the group below 1000 (1003 becomes 3), which makes looplist_join_groups merge the
        // hole into the head before it.
        h->group = static_cast<int16_t>(h->group % 1000);
        zcoord_tag p{};
        zitem* item = nullptr;
        float t = 0.0f;
        itemtree_rightmost_point(h->tree, &p, &item, &t);
        if (item == nullptr) {
            loop_free(&h);
            continue;
        }
        // Must come before the split below, as it may replace the start point, divide an item of
        // the hole and rebuild its tree.
        loop_bridge_point(*result, h, &p, &item, &t);
        zitem* before = nullptr;
        zitem* after = nullptr;
        chain_split_at_item_point(h->items, &p, item, t, &before, &after);
        itemtree_free(&h->tree);
        h->items = nullptr;
        // Rotates the closed chain to start and end at p: items a, b, c, d split after b give c,
        // d, a, b.
        itemlist_concat(before, &after);
        zitem* hole_chain = after;
        // The target: the nearest crossing to the right among the result's loops.
        zloop* target = nullptr;
        zcoord_tag q{};
        zitem* j = nullptr;
        float tj = 0.0f;
        float qx = 1e30f;
        // The result holds earlier outlines, holes and remainders too, so the nearest crossing on
        // any of them wins; of equal ones the first stays.
        for (zloop* l = *result; l != nullptr; l = l->next) {
            bool found = false;
            zcoord_tag c{};
            zitem* ci = nullptr;
            float cp = 0.0f;
            itemtree_ray_right(l->tree, &p, &found, &c, &ci, &cp);
            if (found && c.x > p.x - geom_tol && c.x < qx) {
                qx = c.x;
                q = c;
                j = ci;
                tj = cp;
                target = l;
            }
        }
        // Nothing lies to the right, so the hole is dropped. Its chain is already detached from
        // the record and has to be freed separately.
        if (target == nullptr) {
            itemlist_free(&hole_chain);
            loop_release(&h);
            continue;
        }
        // A hit on the very start of the chain would leave nothing before the split, so the point
        // is moved along the first item.
        if (j == target->items) {
            const zcoord_tag js = item_start_point_val(j);
            if (point_same(&q, &js)) {
                // Half the item, at most 0.1, along a line or arc; a bezier
                // (not parametrised by length) takes its middle point.
                const float len = item_length(j);
                const float move = std::min(0.5f * len, 0.1f);
                if (j->kind == TLINE) {
                    seg_point_at(&item_as_line(j)->seg, move, &q);
                    // An item 10 long is entered 0.1 along, fraction 0.01; one 0.1 long at 0.05,
                    // fraction 0.5.
                    tj = len > 0 ? move / len : 0.0f;
                } else {
                    // Whatever is not a line, arcs included, is entered at its middle point
                    // regardless of length.
                    item_mid_point(j, &q);
                    tj = 0.5f;
                }
            }
        }
        zitem* first = nullptr;
        zitem* second = nullptr;
        chain_split_at_item_point(target->items, &q, j, tj, &first, &second);
        // Flattens the whole chain of the target. The hole keeps its beziers unless a later hole
        // is joined to it.
        chain_beziers_to_lines(&first);
        chain_beziers_to_lines(&second);
        itemtree_free(&target->tree);
        target->items = nullptr;
        zitem* remainder = nullptr;
        if (first != nullptr && second != nullptr) {
            target->items = first;
            remainder = second;
        } else {
            // The split fell on an end of the chain. A first item shorter than 0.03 stays alone in
            // the target and the rest becomes the remainder; otherwise the target keeps everything
            // and the hole simply follows it.
            zitem* part = first != nullptr ? first : second;
            if (part != nullptr && part->link != nullptr && item_length(part) < 0.03f) {
                remainder = part->link;
                part->link = nullptr;
            }
            target->items = part;
        }
        target->tree = loop_tree_build(target->items);
        zloop* after_t = target->next;
        if (remainder != nullptr) {
            zloop* r = nullptr;
            loop_new(&r);
            r->link = target->link;
            std::copy(target->name, target->name + sizeof target->name, r->name);
            r->kind = target->kind;
            r->order = target->order;
            // Like the hole, the remainder gets a group below 1000 so that it can be merged back
            // into its head.
            r->group = static_cast<int16_t>(target->group % 1000);
            r->stroke = 0;
            r->items = remainder;
            r->tree = loop_tree_build(remainder);
            // The order target, hole, remainder is the path itself: the target ends at q, the
            // bridge leads to p, the hole runs round to p, the second bridge returns to q and the
            // remainder goes on from there.
            target->next = h;
            h->next = r;
            r->next = after_t;
        } else {
            target->next = h;
            h->next = after_t;
        }
        zitem* in = item_new_line_typed(&q, &p, type_hole_bridge, 0);
        zitem* out = item_new_line_typed(&p, &q, type_hole_bridge, 0);
        in->link = nullptr;
        out->link = nullptr;
        zitem* chain = in;
        itemlist_concat(hole_chain, &chain);
        itemlist_concat(out, &chain);
        h->items = chain;
        h->tree = loop_tree_build(chain);
    }
}

namespace {

// A loop to be nested, with its box and (once asked) its area kept at hand.
struct znestentry {
    zloop* loop;
    zsize_tag box;
    bool has_tree;
    // The area is measured on first request only, as most choices are settled by boxes; the chain
    // must not change while the loop is in the set.
    bool area_known;
    double area;
    uint32_t seq;   // place in the list of loops left (later loops get later places)
    double area_get()
    {
        if (!area_known) {
            area = path_signed_area(loop->items);
            area_known = true;
        }
        return area;
    }
};

// Boxes reaching this much less far right than the loops above them cannot
// take the choice of the rightmost loop (ties are within 0.005).
constexpr double pick_gap = 4.0 * geom_tol;

// The loops left to nest, found by box: by right edge for the choice of
// the outline, by left edge for the loops inside it, by place for the ones
// without a tree.
struct znestleft {
    // Entries are never erased, so an index stays valid as a key after remove. A loop added again
    // gets a new entry and a later place.
    std::vector<znestentry> all;
    std::set<std::pair<float, uint32_t>, std::greater<std::pair<float, uint32_t>>> by_right;
    std::set<std::pair<float, uint32_t>> by_left;
    std::set<uint32_t> untreed;     // by place
    std::vector<uint32_t> odd;      // boxes whose left edge lies right of their right edge
    uint32_t next_seq = 0;
    size_t size = 0;

    void add(zloop* l)
    {
        const uint32_t i = static_cast<uint32_t>(all.size());
        all.push_back({l, l->tree ? l->tree->extent : zsize_tag{}, l->tree != nullptr, false, 0.0, next_seq++});
        const znestentry& e = all.back();
        if (!e.has_tree) {
            untreed.insert(i);
        } else {
            by_right.insert({e.box.xmax, i});
            // Such a box may pass the inside test although its left edge lies beyond the range
            // searched in by_left, so it is listed apart and tested each time.
            if (e.box.xmin > e.box.xmax) odd.push_back(i);
            else by_left.insert({e.box.xmin, i});
        }
        ++size;
    }
    void remove(uint32_t i)
    {
        // The keys are rebuilt from the stored box, which therefore must stay as it was in add.
        const znestentry& e = all[i];
        if (!e.has_tree) {
            untreed.erase(i);
        } else {
            by_right.erase({e.box.xmax, i});
            if (e.box.xmin > e.box.xmax) odd.erase(std::find(odd.begin(), odd.end(), i));
            else by_left.erase({e.box.xmin, i});
        }
        --size;
    }
};

// looplist_pick_rightmost over the loops left, as a scan in their order
// would make it: the loop reaching furthest right, ties within the tolerance
// that overlap going to the larger area; the first loop left when none has
// a tree. Only the loops whose right edges lie in one run of gaps no wider
// than pick_gap below the furthest can change the scan: the first of them
// met resets it and every loop further left is skipped after it.
uint32_t nest_pick_rightmost(znestleft* left)
{
    // Loops without a tree are chosen only once no loop with one is left. The set must not be
    // empty.
    if (left->by_right.empty()) {
        uint32_t first = *left->untreed.begin();
        for (const uint32_t i : left->untreed)
            if (left->all[i].seq < left->all[first].seq) first = i;
        return first;
    }
    // With a gap limit of 0.02, right edges 100, 99.99, 99.975 and 99.9 give the first three: the
    // run goes on from neighbour to neighbour, not from the furthest.
    std::vector<uint32_t> near;
    double prev = left->by_right.begin()->first;
    for (const auto& [xmax, i] : left->by_right) {
        if (prev - xmax > pick_gap) break;
        near.push_back(i);
        prev = xmax;
    }
    // Ties depend on the order in which loops are met, so the scan needs list order rather than
    // order by edge.
    std::sort(near.begin(), near.end(), [left](uint32_t a, uint32_t b) { return left->all[a].seq < left->all[b].seq; });
    uint32_t choice = near.front();
    bool chosen = false;
    float best = -1e30f;
    double best_area = 0.0;
    for (const uint32_t i : near) {
        znestentry& e = left->all[i];
        const zsize_tag& b = e.box;
        if (!chosen || b.xmax > best + geom_tol) {
            choice = i;
            chosen = true;
            best = b.xmax;
            best_area = e.area_get();
            continue;
        }
        if (std::fabs(b.xmax - best) > geom_tol) continue;
        const zsize_tag& c = left->all[choice].box;
        const bool overlap = b.xmin < c.xmax && c.xmin < b.xmax && b.ymin < c.ymax && c.ymin < b.ymax;
        if (!overlap) continue;
        const double area = e.area_get();
        // The areas are signed: among tied, overlapping loops an area of 50 wins over one of -100.
        if (area > best_area) {
            choice = i;
            best_area = area;
            // A winner slightly further left must not lower the reference, or the tie range would
            // drift left with each change.
            best = std::fmax(best, b.xmax);
        }
    }
    return choice;
}

// The box test loop_inside_loop starts with.
bool nest_box_inside(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin > b.xmin - geom_tol && a.ymin > b.ymin - geom_tol && a.xmax < b.xmax + geom_tol &&
           a.ymax < b.ymax + geom_tol;
}

// The loops left inside the outline, in their order; they leave the set.
std::vector<zloop*> nest_take_inside(znestleft* left, uint32_t oi)
{
    const znestentry oe = left->all[oi];
    std::vector<uint32_t> inside;
    // An outline without a tree takes nothing, and loops without one are in neither set searched
    // here, so they are never found inside another.
    if (oe.has_tree) {
        zlocateprep prep{};   // the outline, prepared at the first loop that needs it
        auto test = [&](uint32_t i) {
            const znestentry& e = left->all[i];
            if (i != oi && nest_box_inside(e.box, oe.box) && loop_inside_loop_prepared(e.loop, oe.loop, &prep))
                inside.push_back(i);
        };
        const float from = oe.box.xmin - geom_tol;
        const float to = oe.box.xmax + geom_tol;
        // Starts at the first left edge strictly greater than from, as the box test demands. A
        // normal box starting at or beyond to would also end there and fail.
        for (auto it = left->by_left.upper_bound({from, UINT32_MAX}); it != left->by_left.end() && it->first < to; ++it)
            test(it->second);
        for (const uint32_t i : left->odd) test(i);
        locate_prep_release(&prep);
    }
    // The search ran by left edge; list order is restored because it decides the numbering and the
    // order of the records.
    std::sort(inside.begin(), inside.end(),
              [left](uint32_t a, uint32_t b) { return left->all[a].seq < left->all[b].seq; });
    std::vector<zloop*> out;
    for (const uint32_t i : inside) {
        left->remove(i);
        out.push_back(left->all[i].loop);
    }
    return out;
}

}  // namespace

// Each pass takes one outline out with the loops inside it, makes the direct ones its holes and
// returns the deeper ones to the set, so the set shrinks every time. For squares A around B around
// C, A gets hole B, and C becomes an outline in a later pass.
void looplist_nest(bool bridge, zloop** list, int16_t* count)
{
    znestleft left;
    for (zloop* l = *list; l != nullptr; l = l->next) {
        l->kind = path_signed_area(l->items) >= 0 ? LOOP_CCW : LOOP_CW;
        if (l->tree == nullptr) l->tree = loop_tree_build(l->items);
        left.add(l);
    }
    *list = nullptr;
    zloop* result = nullptr;
    zloop* holes_all = nullptr;
    while (left.size > 0) {
        const uint32_t oi = nest_pick_rightmost(&left);
        zloop* o = left.all[oi].loop;
        // The loops inside o leave in order; the rest stay.
        std::vector<zloop*> dv = nest_take_inside(&left, oi);
        left.remove(oi);
        o->next = nullptr;
        zloop* f = nullptr;
        zloop* d = nullptr;
        std::vector<bool> deeper(dv.size(), false);
        for (size_t i = 0; i < dv.size(); ++i) {
            zloop* l = dv[i];
            // Two different groups, both 1 or more, never form outline and hole: the loop waits
            // for a later pass even if nothing else encloses it.
            if (l->group >= 1 && o->group >= 1 && l->group != o->group) deeper[i] = true;
            for (size_t k = 0; k < dv.size() && !deeper[i]; ++k)
                if (k != i && loop_inside_loop(l, dv[k])) deeper[i] = true;
        }
        for (size_t i = 0; i < dv.size(); ++i) {
            dv[i]->next = nullptr;
            looplist_append(dv[i], deeper[i] ? &f : &d);
        }
        // Holes are numbered before deeper loops, continuing from the caller's count: from 0, one
        // hole and one deeper loop get 1000 and 2000.
        for (zloop* l = d; l != nullptr; l = l->next) l->order = 1000 * ++*count;
        for (zloop* l = f; l != nullptr; l = l->next) {
            l->order = 1000 * ++*count;
            left.add(l);
        }
        if (!bridge) {
            loop_orient(o, LOOP_CCW);
            // Outlines are put in front, so the last one chosen comes first; the holes are
            // gathered apart and follow all outlines at the end.
            o->next = result;
            result = o;
            for (zloop* l = d; l != nullptr; l = l->next) loop_orient(l, LOOP_CW);
            if (d != nullptr) looplist_append(d, &holes_all);
        } else {
            loop_bridge_holes(o, d, &result);
        }
    }
    if (!bridge && holes_all != nullptr) looplist_append(holes_all, &result);
    *list = result;
}

void looplist_nest_joined(zloop** list, int16_t* count)
{
    // Bridging leaves holes and remainders right behind their outline with groups below 1000, so
    // the join makes one chain of them. The outline needs a group above 999 to act as head.
    looplist_nest(true, list, count);
    looplist_join_groups(*list);
}
