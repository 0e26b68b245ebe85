// Outline and loop repairs of the fold geometry. Each routine is one pass
// with fixed tolerances over an item chain, a loop list or a contour list;
// one that cannot repair leaves its input as it was.

#include "kernel/foldgeom/outline_repair.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/foldgeom/chain_editing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

// A run counts as returned when it ends within RUN_RETURN of where it began, but just after more
// than RUN_MIN of path, since a tiny item next to the start would pass the distance test on its
// own.
constexpr float RUN_RETURN = 0.035f;
constexpr float RUN_MIN = 0.2f;
// Cosine limit for the turn left in the chain once a run is taken out: 0.92 allows about 23
// degrees.
constexpr float RUN_STRAIGHT = 0.92f;
// Area per unit of path length below which a run encloses next to nothing and is dropped instead
// of becoming a loop.
constexpr float RUN_FLAT = 0.01f;
constexpr float SLIT_MIN = 0.4f;
constexpr float SLIT_LENGTHS = 0.24f;

float dist_pp(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A TLINE item holds both lines and arcs, told apart by a radius above 0. The kind test must come
// first, because item_as_line is meant for TLINE items.
bool is_straight(const zitem* it)
{
    return it->kind == TLINE && !(item_as_line(it)->seg.radius > 0);
}

// seg_move_end takes 1 for the end of the segment and 2 for its start; chain_end_move below uses
// the same codes.
void move_end(zitem* it, const zcoord_tag& p)
{
    seg_move_end(1, &p, &item_as_line(it)->seg);
}

void move_start(zitem* it, const zcoord_tag& p)
{
    seg_move_end(2, &p, &item_as_line(it)->seg);
}

}  // namespace

// For each item p, looks for a run of following items that comes back to p's end. A flat run is
// freed, a real one is moved to the returned loop list when make_loops is set and otherwise stays
// in the chain. Runs start after p, so the first item stays and *chain keeps its value. The caller
// owns the returned loops; null means none were made.
zloop* chain_extract_loops(zitem** chain, bool keep_flagged, bool make_loops)
{
    zloop* out = nullptr;
    for (zitem* p = *chain; p && p->link; p = p->link) {
        const zcoord_tag pe = item_end_point_val(p);
        zitem* s = nullptr;
        float run = 0;
        for (zitem* j = p->link; j; j = j->link) {
            run += item_length(j);
            // Later matches overwrite earlier ones, so s ends up closing the longest run, and
            // smaller loops inside it leave together with it.
            if (run > RUN_MIN && dist_pp(item_end_point_val(j), pe) <= RUN_RETURN)
                s = j;
        }
        // A run whose last item has type 99 is left in place unless the caller asks for such runs
        // too.
        if (!s || (s->type == 99 && !keep_flagged))
            continue;
        zitem* after = s->link;
        // With items left after the run, the chain must carry on nearly straight from p into them;
        // otherwise the return is an ordinary corner of the outline. A run that reaches the
        // chain's end has no such test.
        if (after) {
            zcoord_tag din, dout;
            item_dir_at_param(p, 1.0f, &din);
            item_dir_at_param(after, 0.0f, &dout);
            if (din.x * dout.x + din.y * dout.y <= RUN_STRAIGHT)
                continue;
        }
        zitem* run_items = p->link;
        // The run is cut off behind s so that area and length cover it alone. Every branch below
        // must then link the chain up again.
        s->link = nullptr;
        const double area = std::fabs(path_signed_area(run_items));
        const float length = itemlist_length(run_items);
        // A 1 by 1 square has area 1 against 0.01 * 4 = 0.04 and is kept as a loop; a path 5 out
        // and 5 back, 0.01 apart, has about 0.05 against 0.1 and is freed.
        if (area < RUN_FLAT * length) {
            p->link = after;
            itemlist_free(&run_items);
        } else if (make_loops) {
            p->link = after;
            zloop* l = nullptr;
            loop_new(&l);
            l->items = run_items;
            looplist_append(l, &out);
        } else {
            s->link = after;
        }
    }
    return out;
}

// Removes places where a loop runs out along a line and straight back. Each slit is appended to
// out as a single line, and the result tells whether any loop changed. Every pass leaves one of
// the two lines with no length and deletes it, so the inner loop ends.
bool loops_cut_slits(zloop* loops, zitem** out)
{
    bool any = false;
    for (zloop* l = loops; l; l = l->next) {
        bool changed = false;
        while (itemlist_count(l->items) >= 4) {
            zitem* cut_p = nullptr;
            for (zitem* p = l->items; p; p = p->link) {
                // The last item is paired with the first, so a slit across the loop's starting
                // point is found as well.
                zitem* r = p->link ? p->link : l->items;
                if (!is_straight(p) || !is_straight(r))
                    continue;
                const float lp = item_length(p), lr = item_length(r);
                // p must be longer than SLIT_MIN and r of similar length. The lower limit on lr
                // also guards the division by lr below.
                if (lp <= SLIT_MIN || std::fabs(lp - lr) >= SLIT_LENGTHS || lr < geom_tol)
                    continue;
                const zcoord_tag ps = item_start_point_val(p), rs = item_start_point_val(r),
                                 re = item_end_point_val(r);
                const float ux = (re.x - rs.x) / lr, uy = (re.y - rs.y) / lr;
                // p's start is measured in r's direction from r's start. With p from (0,0) to
                // (5,0) and r back to (0.1,0), the direction is (-1,0), along is 5 and off is 0,
                // so r doubles back over p.
                const float along = (ps.x - rs.x) * ux + (ps.y - rs.y) * uy;
                const float off = std::fabs(-(ps.x - rs.x) * uy + (ps.y - rs.y) * ux);
                if (off < geom_tol && along > lp - geom_tol)
                    cut_p = p;
            }
            if (!cut_p)
                break;
            zitem* r = cut_p->link ? cut_p->link : l->items;
            // The slit reaches from the shared tip to the far end of the shorter line. With
            // lengths 5 and 4.9 that is r's end: r shrinks to nothing and p keeps the remaining
            // 0.1.
            const zcoord_tag e = item_length(cut_p) > item_length(r) ? item_end_point_val(r)
                                                                     : item_start_point_val(cut_p);
            const zcoord_tag pe = item_end_point_val(cut_p);
            // The line must be made before the ends move; it takes its type and pointage from p.
            itemlist_append(out, item_new_line_typed(&e, &pe, cut_p->type, cut_p->pointage));
            move_end(cut_p, e);
            move_start(r, e);
            for (zitem* it = l->items; it;) {
                zitem* next = it->link;
                if (item_length(it) < geom_tol)
                    itemlist_delete(&l->items, &it);
                it = next;
            }
            changed = true;
        }
        if (changed) {
            any = true;
            // The tree still describes the uncut items, so it is rebuilt. The items are handed to
            // section_build, hence l->items is cleared first and then filled from the new tree.
            if (l->tree) {
                itemtree_free_nodes(&l->tree);
                zitem* items = l->items;
                l->items = nullptr;
                section_build(nullptr, items, 0, &l->tree);
                if (l->tree)
                    section_item_list(l->tree, &l->items);
            }
        }
    }
    return any;
}

// Unlinks the contour with the largest bounding box from the list and hands it to the caller; null
// for an empty list. On equal areas the earlier contour wins.
zcontour* contour_largest_by_box(zcontour** list)
{
    zcontour* best = nullptr;
    // Starting below zero lets a contour with an empty box, counted as area 0, still be chosen
    // when nothing larger exists.
    double area = -1;
    for (zcontour* c = *list; c; c = c->next) {
        zsize_tag box;
        itemlist_extent(c->items, &box);
        const double a = extent_is_empty(&box) ? 0.0 : double(box.xmax - box.xmin) * double(box.ymax - box.ymin);
        if (a > area) {
            area = a;
            best = c;
        }
    }
    if (best)
        contourlist_unlink(best, list);
    return best;
}

// Deletes items that run along the chain, judged at their midpoint by distance and direction. The
// scan begins at the second item, so the first one stays and *list keeps its value.
bool items_along_chain_remove(const zfolddesign* design, const zitem* chain, zitem** list)
{
    if (!chain || !*list)
        return false;
    // The allowed distance grows with the caliper: 0.5 gives 0.15.
    const float limit = 0.1f * design->caliper + 0.1f;
    bool any = false;
    for (zitem* it = (*list)->link; it;) {
        zitem* next = it->link;
        zcoord_tag m, foot, d, dc;
        item_mid_point(it, &m);
        float fraction = 0;
        const zitem* near = itemlist_nearest_item(chain, &m, &fraction, &foot);
        if (near && dist_pp(m, foot) <= limit) {
            item_dir_at_param(it, 0.5f, &d);
            item_dir_at_param(near, fraction, &dc);
            // The absolute value accepts either running direction; 0.99 allows about 8 degrees
            // between the two.
            if (std::fabs(d.x * dc.x + d.y * dc.y) > 0.99f) {
                itemlist_delete(list, &it);
                any = true;
            }
        }
        it = next;
    }
    return any;
}

// Deletes the items whose midpoint lies inside one of the loops. An item that crosses a loop's
// edge is therefore judged by its middle alone.
bool items_in_loops_remove(const zloop* loops, zitem** list)
{
    bool any = false;
    for (const zloop* l = loops; l && *list; l = l->next) {
        zitemtree* tree = nullptr;
        // The tree is built from a copy, so the loop keeps its own items.
        section_build(nullptr, itemlist_copy(l->items), 0, &tree);
        if (!tree)
            continue;
        for (zitem* it = *list; it;) {
            zitem* next = it->link;
            zcoord_tag m;
            item_mid_point(it, &m);
            if (itemtree_locate_point_tol(&m, tree, geom_tol) == LOCATE_INSIDE) {
                itemlist_delete(list, &it);
                any = true;
            }
            it = next;
        }
        itemtree_free(&tree);
    }
    return any;
}

namespace {

// A chain weighs 6 for each line and 18 for itself. A hundred chains of 20 lines come to 100 *
// (120 + 18) = 13800, which is over the budget; one chain of 1000 lines weighs 6018 and fits.
constexpr long MESH_BUDGET = 10000;
constexpr long WEIGHT_ITEM = 6;
constexpr long WEIGHT_LOOP = 18;
constexpr float BUDGET_TOLS[] = {0.5f, 1.0f, 2.0f, 4.0f};

// Copies of the chains with arcs made into lines by value a; returns their
// weight.
long chains_lines_weigh(const std::vector<zitem**>& chains, float a, std::vector<zitem*>* out)
{
    long weight = 0;
    for (zitem** c : chains) {
        zitem* copy = itemlist_copy(*c);
        itemlist_arcs_to_lines(&copy, a);
        weight += WEIGHT_ITEM * itemlist_count(copy) + WEIGHT_LOOP;
        out->push_back(copy);
    }
    return weight;
}

void lines_free(std::vector<zitem*>* lists)
{
    for (zitem*& c : *lists)
        itemlist_free(&c);
    lists->clear();
}

// The lines of the chains within the budget (the coarser tolerances in turn,
// the last whatever it weighs); false, with nothing made, when the chains'
// plain lines already fit.
bool chains_lines_in_budget(const std::vector<zitem**>& chains, std::vector<zitem*>* lines)
{
    if (chains_lines_weigh(chains, 0.0f, lines) <= MESH_BUDGET) {
        lines_free(lines);
        return false;
    }
    for (float tol : BUDGET_TOLS) {
        // Drops the copies of the previous, finer attempt, so that lines holds one set, in the
        // order of chains.
        lines_free(lines);
        if (chains_lines_weigh(chains, tol, lines) <= MESH_BUDGET)
            break;
    }
    return true;
}

}  // namespace

// Replaces the items of all loops by coarser lines when their plain lines exceed the budget. All
// loops share one budget and one tolerance. On false the loops are untouched and keep their arcs.
bool loops_arcs_to_lines_budget(zloop* loops)
{
    std::vector<zitem**> chains;
    for (zloop* l = loops; l; l = l->next)
        chains.push_back(&l->items);
    std::vector<zitem*> lines;
    if (!chains_lines_in_budget(chains, &lines))
        return false;
    size_t k = 0;
    for (zloop* l = loops; l; l = l->next, ++k) {
        // The tree's nodes describe the items about to be freed, so they go first; they are not
        // rebuilt here.
        if (l->tree)
            itemtree_free_nodes(&l->tree);
        itemlist_free(&l->items);
        // lines was filled in list order, so k matches the loop. The entry is cleared because the
        // loop now owns the chain.
        l->items = lines[k];
        lines[k] = nullptr;
    }
    return true;
}

// Same replacement for a contour list, which has no trees to clear.
bool contours_arcs_to_lines_budget(zcontour* contours)
{
    std::vector<zitem**> chains;
    for (zcontour* c = contours; c; c = c->next)
        chains.push_back(&c->items);
    std::vector<zitem*> lines;
    if (!chains_lines_in_budget(chains, &lines))
        return false;
    size_t k = 0;
    for (zcontour* c = contours; c; c = c->next, ++k) {
        itemlist_free(&c->items);
        c->items = lines[k];
        lines[k] = nullptr;
    }
    return true;
}

namespace {

constexpr float JOIN_TOUCH = 0.005f;
// Cosine limit: two chains may differ by about 18 degrees where they meet.
constexpr float JOIN_STRAIGHT = 0.95f;
constexpr int JOIN_MAX_ITEMS = 100;
constexpr float JOIN_CORNER = 1.13621f;
constexpr int16_t JOIN_MARK_CODE = 3;

zitem* chain_last(zitem* chain)
{
    while (chain && chain->link) chain = chain->link;
    return chain;
}

zcoord_tag chain_dir(zitem* chain, bool at_end)
{
    zcoord_tag d{};
    if (at_end)
        item_dir_at_param(chain_last(chain), 1.0f, &d);
    else
        item_dir_at_param(chain, 0.0f, &d);
    return d;
}

bool chain_closed(const zitem* chain)
{
    zcoord_tag s{}, e{};
    chain_end_points(chain, &s, &e);
    return dist_pp(s, e) <= JOIN_TOUCH;
}

// How a and b meet so that a runs into b: 0 not at all, 1 a's end at b's
// start, 2 a's end at b's end (b turned), 3 a's start at b's start (a turned).
int join_kind(zitem* a, zitem* b)
{
    zcoord_tag as{}, ae{}, bs{}, be{};
    chain_end_points(a, &as, &ae);
    chain_end_points(b, &bs, &be);
    auto dot = [](zcoord_tag u, zcoord_tag v) { return u.x * v.x + u.y * v.y; };
    const zcoord_tag da_end = chain_dir(a, true), da_start = chain_dir(a, false);
    const zcoord_tag db_start = chain_dir(b, false), db_end = chain_dir(b, true);
    if (dist_pp(ae, bs) <= JOIN_TOUCH && dot(da_end, db_start) > JOIN_STRAIGHT)
        return 1;
    // When both chains end at the point, their directions oppose, hence the minus sign. With a
    // running from 0 to 10 and b from 20 to 10, the dot product is -1 and the pair passes as kind
    // 2.
    if (dist_pp(ae, be) <= JOIN_TOUCH && -dot(da_end, db_end) > JOIN_STRAIGHT)
        return 2;
    if (dist_pp(as, bs) <= JOIN_TOUCH && -dot(da_start, db_start) > JOIN_STRAIGHT)
        return 3;
    // a's start at b's end is not reported here; join_one_pair tries both orders of a pair and
    // finds it as kind 1.
    return 0;
}

// Joins the first pair of open chains that fits and returns at once, since the list has changed.
// Each true means one contour fewer, which ends the caller's loop. A null list skips the crossing
// test.
bool join_one_pair(const zitem* list, zcontour** contours)
{
    for (zcontour* a = *contours; a; a = a->next) {
        if (!a->items || chain_closed(a->items))
            continue;
        for (zcontour* b = *contours; b; b = b->next) {
            if (b == a || !b->items || chain_closed(b->items))
                continue;
            const int kind = join_kind(a->items, b->items);
            if (kind == 0 || (list && chain_crosses_between(list, a, b)))
                continue;
            if (kind == 2)
                chain_reverse(&b->items);
            if (kind == 3)
                chain_reverse(&a->items);
            // Turning must come before this step, because it changes which item is last in a and
            // first in b.
            chain_last(a->items)->link = b->items;
            // b's items now belong to a, so they are detached before b is released.
            b->items = nullptr;
            contourlist_remove(b, contours);
            contour_release(&b);
            contour_box_update(a);
            return true;
        }
    }
    return false;
}

}  // namespace

// Joins chains until no pair fits, then breaks up contours of more than JOIN_MAX_ITEMS items at
// their corners. The head may change, so the caller must go on with the returned list.
zcontour* chains_join_by_direction(const zitem* list, zcontour* contours)
{
    while (join_one_pair(list, &contours)) {
    }
    zcontour** slot = &contours;
    while (*slot) {
        zcontour* c = *slot;
        if (itemlist_count(c->items) <= JOIN_MAX_ITEMS) {
            slot = &c->next;
            continue;
        }
        zitem* items = c->items;
        c->items = nullptr;
        zcontour* pieces = chains_split_at_corners(items, JOIN_CORNER);
        for (zcontour* p = pieces; p; p = p->next) {
            if (itemlist_count(p->items) <= JOIN_MAX_ITEMS)
                continue;
            // A piece that is still too long shrinks to its first item followed by a copy of that
            // item carrying JOIN_MARK_CODE.
            itemlist_free(&p->items->link);
            zitem* mark = item_copy(p->items);
            mark->type = JOIN_MARK_CODE;
            p->items->link = mark;
            contour_box_update(p);
        }
        // The pieces take c's place in the list, and slot then moves past them, so they are not
        // split again.
        zcontour* after = c->next;
        c->next = nullptr;
        contour_release(&c);
        *slot = pieces;
        while (*slot) slot = &(*slot)->next;
        *slot = after;
    }
    return contours;
}

namespace {

// 50 degrees in radians.
constexpr float REGROUP_CORNER = 50.0f * 0.01745329f;
constexpr float REGROUP_REACH_SHARE = 0.4f;
constexpr float REGROUP_REACH_MAX = 1.0f;
constexpr float REGROUP_SLACK = 1.05f;

float point_gap(const zcoord_tag& a, const zcoord_tag& b) { return point_dist(a.x, a.y, b.x, b.y); }

// Moves the chain's start (end when at_end) onto the point.
void chain_end_move(zitem* chain, bool at_end, const zcoord_tag& p)
{
    zitem* it = chain;
    if (at_end)
        while (it && it->link)
            it = it->link;
    if (it && it->kind == TLINE)
        seg_move_end(at_end ? 1 : 2, &p, &item_as_line(it)->seg);
}

}  // namespace

// Splits the list at its corners, snaps each piece's ends onto the first nearly straight contour
// that matches both, then joins the pieces into one chain again. The list is used up; the caller
// continues with the result.
zcontour* chain_regroup_on_contours(zdoc_tag* doc, zitem* list, const zcontour* contours)
{
    if (!list)
        return nullptr;
    zcontour* pieces = chains_split_at_corners(list, REGROUP_CORNER);
    for (zcontour* p = pieces; p; p = p->next) {
        if (!p->items)
            continue;
        zcoord_tag ps{}, pe{};
        chain_end_points(p->items, &ps, &pe);
        // A piece 2 long may move its ends by 0.8, one 5 long by the full 1.0, so short pieces are
        // not pulled out of shape.
        const float reach = std::min(REGROUP_REACH_SHARE * itemlist_length(p->items), REGROUP_REACH_MAX);
        for (const zcontour* c = contours; c; c = c->next) {
            if (!c->items)
                continue;
            zcoord_tag cs{}, ce{};
            chain_end_points(c->items, &cs, &ce);
            // A nearly straight contour running along the piece, end to end.
            if (itemlist_length(c->items) > REGROUP_SLACK * point_gap(cs, ce))
                continue;
            const bool same = point_gap(ps, cs) <= reach && point_gap(pe, ce) <= reach;
            const bool turned = point_gap(ps, ce) <= reach && point_gap(pe, cs) <= reach;
            if (!same && !turned)
                continue;
            // The contour may run against the piece; its ends are then swapped so that the piece
            // keeps its own direction.
            chain_end_move(p->items, false, same ? cs : ce);
            chain_end_move(p->items, true, same ? ce : cs);
            break;
        }
    }
    zitem* all = contourlist_join_chains(&pieces);
    return all ? chain_follow(doc, all, CHAIN_SAME_ATTRS, 0, geom_tol) : nullptr;
}

namespace {

constexpr float MERGE_NEAR = 0.02f;
constexpr float MERGE_SHORT_SHARE = 0.1f;
constexpr int16_t CODE_CUT = 1;
constexpr int16_t CODE_CONNECTOR = 105;
constexpr int16_t CODE_TEAR_JOIN = 205;

// The stretch of the chain that one outline item covers.
struct zmergerecord {
    float from, to;          // distances along the chain, from <= to
    zcoord_tag first, last;  // the points at from and to
};

// Splits the chain at the point when it lies inside one of its items.
void chain_split_at(zitem* chain, const zcoord_tag& p)
{
    for (zitem* it = chain; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zcoord_tag foot{};
        float along = 0, d = 1e10f;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (d > geom_tol)
            continue;
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        if (point_gap(s, p) > geom_tol && point_gap(e, p) > geom_tol)
            item_split_at(it, &p);
        return;
    }
}

bool touches_type(const zcoord_tag& p, const zcontour* contours, int16_t type)
{
    for (const zcontour* c = contours; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link)
            if (it->type == type && item_abs_dist(&p, it) <= geom_tol)
                return true;
    return false;
}

}  // namespace

// Finds the gaps between stretches of the chain that lie on the outline, and turns a short cut
// line filling such a gap into a connector when both its ends touch contour items of
// CODE_TEAR_JOIN. *chain may be given a new first item.
void fold_lines_merge_with_outline(const zitem* outline, zitem** chain, const zcontour* contours)
{
    if (itemlist_count(outline) < 2 || !chain || !*chain)
        return;
    // The chain starts at its longest fold-line item.
    zitem* longest = nullptr;
    for (zitem* it = *chain; it; it = it->link)
        if (ruletype_is_fold(it->type) && (!longest || item_length(it) > item_length(longest)))
            longest = it;
    zcoord_tag cs{}, ce{};
    chain_end_points(*chain, &cs, &ce);
    // Just a closed chain can be turned round to a new start. The old last item is linked to the
    // old first one, and the ring is opened before the longest fold item, from which distances are
    // then measured.
    if (longest && longest != *chain && point_gap(cs, ce) <= geom_tol) {
        zitem* last = *chain;
        while (last->link)
            last = last->link;
        zitem* before = *chain;
        while (before->link != longest)
            before = before->link;
        last->link = *chain;
        before->link = nullptr;
        *chain = longest;
    }
    std::vector<zmergerecord> records;
    for (const zitem* it = outline; it; it = it->link) {
        zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it), m{};
        item_mid_point(it, &m);
        // Start, end and middle must all lie near the chain; the middle rules out an item that
        // merely bridges two points of it.
        if (itemlist_min_dist(&s, *chain) > MERGE_NEAR || itemlist_min_dist(&e, *chain) > MERGE_NEAR ||
            itemlist_min_dist(&m, *chain) > MERGE_NEAR)
            continue;
        zmergerecord r{};
        chain_nearest_point(*chain, &s, &r.first, &r.from);
        chain_nearest_point(*chain, &e, &r.last, &r.to);
        // An outline item running against the chain gives its distances in reverse, so they are
        // swapped along with their points.
        if (r.from > r.to) {
            std::swap(r.from, r.to);
            std::swap(r.first, r.last);
        }
        records.push_back(r);
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const zmergerecord& a, const zmergerecord& b) { return a.from < b.from; });
    const float total = itemlist_length(*chain);
    for (size_t i = 0; i + 1 < records.size(); i++) {
        // Records that meet or overlap leave no gap to look at.
        if (records[i + 1].from - records[i].to <= MERGE_NEAR)
            continue;
        const zcoord_tag a = records[i].last, b = records[i + 1].first;
        // Splitting adds joints without moving the path, so the recorded points stay valid for
        // later gaps.
        chain_split_at(*chain, a);
        chain_split_at(*chain, b);
        // The piece between: one line of code 1 from a to b.
        for (zitem* it = *chain; it; it = it->link) {
            if (it->kind != TLINE || item_as_line(it)->seg.radius > 0 || it->type != CODE_CUT)
                continue;
            const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            const bool spans = (point_gap(s, a) <= geom_tol && point_gap(e, b) <= geom_tol) ||
                               (point_gap(s, b) <= geom_tol && point_gap(e, a) <= geom_tol);
            // On a chain 200 long with stretches 0 to 50 and 60 to 200, the line from 50 to 60 has
            // length 10, under the limit of 20, and qualifies if both ends touch.
            if (spans && item_length(it) < MERGE_SHORT_SHARE * total && touches_type(s, contours, CODE_TEAR_JOIN) &&
                touches_type(e, contours, CODE_TEAR_JOIN))
                it->type = CODE_CONNECTOR;
        }
    }
}
