// Contour repairs. An open contour's ends are its chain's first start and
// last end; the nearest pair of ends of two different open contours is
// joined by turning the chains so the ends meet, then linking them.

#include "kernel/contour/contour_repair.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/region.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/item_tree.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/core/item.h"

namespace {

// These routines repair contours by editing item chains in place: they bridge or trim gaps, turn
// and link chains, split items where another chain meets them, merge touching loops, and remove or
// retype items. Chains are singly linked through `link`, so whoever takes an item out must also
// mend the link or head that pointed to it. When two contours are joined, the absorbed record
// gives up its `items` before it goes to the pool, and the survivor's box is rebuilt. Distances up
// to TINY generally count as contact, which avoids bridging lines of almost no length.
constexpr float TINY = 0.005f;
constexpr float GAP_FACTOR = 0.1f;
// From this limit on, contours_join_nearest closes chains on themselves only once a single contour
// is left, so a chain that may still find a partner stays open.
constexpr float WIDE_LIMIT = 10.0f;

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return point_dist(a.x, a.y, b.x, b.y);
}

// Compares only the first start with the last end, so gaps inside the chain go unnoticed. A
// distance of exactly TINY counts as closed.
bool is_open(const zitem* chain)
{
    if (!chain)
        return false;
    zcoord_tag s{}, e{};
    chain_end_points(chain, &s, &e);
    return dist(s, e) > TINY;
}

// Starts from an initialised box, because a union into the old one could never shrink it.
void box_refresh(zcontour* c)
{
    extent_init(&c->box);
    for (zitem* it = c->items; it; it = it->link) {
        zsize_tag b;
        item_extent(it, &b);
        extent_union(&b, &c->box);
    }
}

}  // namespace

// The result describes the gap as it was measured, not what was done. With limit 2, factor 0.1 and
// length 20, a gap of 0.8 gets its closing line and the result is still true, since 0.8 exceeds
// 0.5.
bool chain_close_small_gap(float limit, float factor, zitem** chain)
{
    if (!*chain)
        return false;
    zcoord_tag s{}, e{};
    chain_end_points(*chain, &s, &e);
    float gap = dist(s, e);
    if (gap > TINY && gap < limit && gap < factor * itemlist_length(*chain))
        chain_last(*chain)->link = item_new_line_typed(&e, &s, 1, 0);
    return gap > 0.5f;
}

// Joins at most one pair per call; a caller that wants more joins repeats the call while it
// returns true. The closing of small gaps at the end runs whether or not a pair was found.
bool contours_join_nearest(float limit, zcontour** list)
{
    // The nearest pair of ends of two open contours: A's end at B's start
    // after turning A (end_a false) or B (start_b false) round.
    zcontour* best_a = nullptr;
    zcontour* best_b = nullptr;
    bool a_end = true, b_start = true;
    float best = 1e10f;
    for (zcontour* a = *list; a; a = a->next) {
        if (!is_open(a->items))
            continue;
        zcoord_tag as{}, ae{};
        chain_end_points(a->items, &as, &ae);
        for (zcontour* b = a->next; b; b = b->next) {
            if (!is_open(b->items))
                continue;
            zcoord_tag bs{}, be{};
            chain_end_points(b->items, &bs, &be);
            const struct {
                float d;
                bool ae, bs;
            } pairs[] = {{dist(ae, bs), true, true}, {dist(ae, be), true, false},
                         {dist(as, bs), false, true}, {dist(as, be), false, false}};
            // The strict comparison keeps the first pairing on a tie, and end to start comes first
            // because it needs no turning.
            for (const auto& p : pairs)
                if (p.d < best && p.d < limit) {
                    best = p.d;
                    best_a = a;
                    best_b = b;
                    a_end = p.ae;
                    b_start = p.bs;
                }
        }
    }
    bool joined = best_a != nullptr;
    if (joined) {
        if (!a_end)
            chain_reverse(&best_a->items);
        if (!b_start)
            chain_reverse(&best_b->items);
        // Read after the turning, since a reversed chain has a different first and last item.
        zcoord_tag ae = item_end_point_val(chain_last(best_a->items));
        zcoord_tag bs = item_start_point_val(best_b->items);
        zitem* last = chain_last(best_a->items);
        if (dist(ae, bs) > TINY) {
            last->link = item_new_line_typed(&ae, &bs, 1, 0);
            last = last->link;
        }
        last->link = best_b->items;
        // The items now belong to best_a. Clearing the pointer keeps the released record from
        // sharing them, and the record must leave the list before the pool reuses its next.
        best_b->items = nullptr;
        contourlist_remove(best_b, list);
        contour_release(&best_b);
        box_refresh(best_a);
    }
    // Counted after the join. With limit 12 and two contours that were just joined, the count is 1
    // and the remaining contour may still be closed on itself.
    int count = contourlist_count(*list);
    if (limit < WIDE_LIMIT || count == 1)
        for (zcontour* c = *list; c; c = c->next)
            chain_close_small_gap(limit, GAP_FACTOR, &c->items);
    return joined;
}

// Moves ends only where two lines or arcs follow each other. The result is true when at least one
// gap wider than the tolerance was left, which includes the gap between last and first item of an
// open chain.
bool contour_close_gaps(zitem* chain, float tolerance)
{
    bool wide = false;
    for (zitem* it = chain; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        // The last item is paired with the first, so the seam of a ring is handled too. A chain of
        // one item would pair with itself and is skipped.
        zitem* next = it->link ? it->link : chain;
        if (next == it || next->kind != TLINE)
            continue;
        zgeomline_tag& a = item_as_line(it)->seg;
        zgeomline_tag& b = item_as_line(next)->seg;
        // Ends that coincide as points do (both coordinates strictly less
        // than 0.005 apart) meet; any other gap up to the tolerance closes.
        if (point_same(&a.end, &b.start))
            continue;
        const float d = dist(a.end, b.start);
        if (d > tolerance) {
            wide = true;
            continue;
        }
        // The shorter item gives way: with lengths 10 and 2 the second item's start moves to
        // a.end, and equal lengths move the first item. In the trim calls selector 1 moves an
        // item's end and 2 its start. The target point belongs to the item that stays put.
        if (a.length > b.length)
            item_trim_at_point(2, &a.end, next);
        else
            item_trim_at_point(1, &b.start, it);
    }
    return wide;
}

// Either point may be null and is then ignored. Only the two outer ends of each chain are
// compared, so a point close to the middle of a chain does not count.
bool ends_near_list(const zcontour* list, const zcoord_tag* a, const zcoord_tag* b, float limit)
{
    for (const zcontour* c = list; c; c = c->next) {
        if (!c->items)
            continue;
        zcoord_tag s{}, e{};
        chain_end_points(c->items, &s, &e);
        for (const zcoord_tag* p : {a, b})
            if (p && (dist(*p, s) < limit || dist(*p, e) < limit))
                return true;
    }
    return false;
}

// Tries the first start and then each end, which covers the joints of a connected chain because a
// later start equals the end before it. For an empty chain the result is the point itself.
void item_ends_nearest(const zitem* chain, const zcoord_tag* point, zcoord_tag* out)
{
    *out = *point;
    if (!chain)
        return;
    float best = 1e10f;
    auto consider = [&](const zcoord_tag& p) {
        const float d = dist(p, *point);
        if (d < best) {
            best = d;
            *out = p;
        }
    };
    consider(item_start_point_val(chain));
    for (const zitem* it = chain; it; it = it->link)
        consider(item_end_point_val(it));
}

// Tries both ends of each item, so the items need not be connected. An empty list leaves *out
// untouched, so the caller has to preset it.
void item_end_nearest(const zitem* item, const zcoord_tag* point, zcoord_tag* out)
{
    float best = 1e10f;
    for (const zitem* it = item; it; it = it->link)
        for (const zcoord_tag& p : {item_start_point_val(it), item_end_point_val(it)}) {
            const float d = dist(p, *point);
            if (d < best) {
                best = d;
                *out = p;
            }
        }
}

bool point_in_box_tol(const zcoord_tag* point, const zsize_tag* box)
{
    return point->x >= box->xmin - TINY && point->x <= box->xmax + TINY && point->y >= box->ymin - TINY &&
           point->y <= box->ymax + TINY;
}

// The stored box decides whether a chain is measured at all, so boxes must be current before the
// call.
bool point_near_contours(const zcoord_tag* point, const zcontour* list)
{
    constexpr float NEAR = 0.01f;
    for (const zcontour* c = list; c; c = c->next) {
        if (!c->items || !point_in_box_tol(point, &c->box))
            continue;
        if (itemlist_min_dist(point, c->items) <= NEAR)
            return true;
    }
    return false;
}

bool item_mid_off_contour(const zcontour* contour, const zitem* item)
{
    constexpr float OFF = 0.1f;
    // Two inner points are tested, at 2 and 6 on an item of length 8, and both must lie more than
    // 0.1 away. The ends are left out, so an item that merely starts or stops on the contour can
    // still pass.
    const float length = item_length(item);
    for (float f : {0.25f, 0.75f}) {
        zcoord_tag p{};
        chain_point_at(item, f * length, &p);
        if (itemlist_min_dist(&p, contour->items) <= OFF)
            return false;
    }
    return true;
}

// Weighs by length: an item counts in full when its ends and mid point are within the limit,
// otherwise not at all. Items of 5 and 4 on the contour and one of 1 off it give 9 against a
// threshold of 8, so the result is true. An empty list gives false.
bool items_on_contour_count(const zcontour* contour, const zitem* list, float limit)
{
    constexpr float SHARE = 0.8f;
    float on = 0, all = 0;
    for (const zitem* it = list; it; it = it->link) {
        const float length = item_length(it);
        all += length;
        zcoord_tag mid{};
        item_mid_point(it, &mid);
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        if (itemlist_min_dist(&s, contour->items) <= limit && itemlist_min_dist(&e, contour->items) <= limit &&
            itemlist_min_dist(&mid, contour->items) <= limit)
            on += length;
    }
    return all > 0 && on > SHARE * all;
}

// Takes the first pair in list order that has ends within the limit, not the nearest pair, and
// links the chains without a bridging line, so the gap itself remains. It returns at once after a
// join because b has been released.
bool contours_join_first_pair(float limit, zcontour** list)
{
    for (zcontour* a = *list; a; a = a->next) {
        if (!a->items)
            continue;
        zcoord_tag as{}, ae{};
        chain_end_points(a->items, &as, &ae);
        for (zcontour* b = a->next; b; b = b->next) {
            if (!b->items)
                continue;
            zcoord_tag bs{}, be{};
            chain_end_points(b->items, &bs, &be);
            const bool ae_bs = dist(ae, bs) < limit, ae_be = dist(ae, be) < limit;
            const bool as_bs = dist(as, bs) < limit, as_be = dist(as, be) < limit;
            if (!(ae_bs || ae_be || as_bs || as_be))
                continue;
            // The first chain turns only when its end reaches neither end of b. If only the two
            // starts are close, turning a is enough; if only a's start and b's end are close, the
            // test below turns b as well.
            if (!ae_bs && !ae_be)
                chain_reverse(&a->items);
            zcoord_tag e = item_end_point_val(chain_last(a->items));
            if (!(dist(e, item_start_point_val(b->items)) < limit))
                chain_reverse(&b->items);
            chain_last(a->items)->link = b->items;
            b->items = nullptr;
            contourlist_remove(b, list);
            contour_release(&b);
            box_refresh(a);
            return true;
        }
    }
    return false;
}

// Each end of the chain may grow by one new line of type 107 towards the nearest end of a type 107
// line in the list. The list is only read, and the chain keeps its direction.
void chain_extend_to_type107(const zitem* list, zitem** chain)
{
    constexpr float FAR = 30.0f;
    if (!*chain)
        return;
    zcoord_tag ends[2];
    // Both ends are taken once. A line put before the head leaves the last item's end where it
    // was, so ends[1] still holds in the second round.
    chain_end_points(*chain, &ends[0], &ends[1]);
    for (int k = 0; k < 2; k++) {
        zcoord_tag best{};
        float bd = 1e10f;
        for (const zitem* it = list; it; it = it->link) {
            if (it->type != 107 || it->kind != TLINE)
                continue;
            for (const zcoord_tag& p : {item_start_point_val(it), item_end_point_val(it)}) {
                const float d = dist(p, ends[k]);
                if (d < bd) {
                    bd = d;
                    best = p;
                }
            }
        }
        // Closer than TINY the end already touches, and 30 or more is too far. With no candidate
        // bd is still 1e10, so this test rejects that case too.
        if (!(bd > TINY && bd < FAR))
            continue;
        if (k == 0) {
            zitem* line = item_new_line_typed(&best, &ends[0], 107, 0);
            line->link = *chain;
            *chain = line;
        } else {
            chain_last(*chain)->link = item_new_line_typed(&ends[1], &best, 107, 0);
        }
    }
}

// The first and last items are never dropped, since a removal needs a neighbour on both sides to
// take up the gap. Both neighbours must be lines or arcs.
void chain_drop_short_items(float limit, zitem** list)
{
    zitem* prev = *list;
    while (prev && prev->link && prev->link->link) {
        zitem* it = prev->link;
        zitem* next = it->link;
        if (!(item_length(it) < limit) || prev->kind != TLINE || next->kind != TLINE) {
            // prev advances only when nothing was removed, so several short items in a row are
            // tested against the same predecessor.
            prev = it;
            continue;
        }
        zcoord_tag at = item_end_point_val(prev);
        int16_t count = 0;
        zcoord_tag p1{}, p2{};
        // Extends both neighbours by up to twice the limit to find a common corner. Without a
        // crossing `at` keeps prev's end and the following item is pulled to it; of two crossings
        // the one nearer to that end is used.
        seg_intersect_tol(&item_as_line(prev)->seg, &item_as_line(next)->seg, 2 * limit, &count, &p1, &p2);
        if (count > 0)
            at = count > 1 && dist(p2, at) < dist(p1, at) ? p2 : p1;
        prev->link = next;
        item_free(&it);
        item_trim_at_point(1, &at, prev);
        item_trim_at_point(2, &at, next);
    }
}

namespace {

// A join is refused when a clash contour has an end this close to either end of the gap: with
// limit 5, closer than 2.
constexpr float CLASH_FACTOR = 0.4f;
constexpr int GRID_SPAN_MAX = 64;   // cells a side before an item goes to the wide list

// A grid over the items of the contours with the contour holding each item.
struct zgapgrid {
    // Must be set before the first add, because the cell numbers of stored items depend on it.
    float cell = 1;
    // Entries are never taken out. An item shortened by a cut keeps its old cells, which still
    // cover it, so a visitor has to measure the real distance. No item may be freed while the grid
    // is in use.
    std::unordered_map<int64_t, std::vector<zitem*>> cells;
    std::vector<zitem*> wide;
    std::unordered_map<const zitem*, zcontour*> owner;

    // Packs x into the upper and y into the lower 32 bits. Masking y stops a negative number from
    // spilling into the x half: cell (1, -1) gives 0x1FFFFFFFF.
    static int64_t key(int64_t ix, int64_t iy)
    {
        return static_cast<int64_t>((static_cast<uint64_t>(ix) << 32) ^ (static_cast<uint64_t>(iy) & 0xffffffffu));
    }
    // Floor, not truncation, keeps cells equally wide around zero: with cell 2, -0.5 falls in cell
    // -1 and 0.5 in cell 0.
    int64_t ix(float v) const { return static_cast<int64_t>(std::floor(v / cell)); }

    void add(zitem* it, zcontour* c)
    {
        owner[it] = c;
        zsize_tag b;
        item_extent(it, &b);
        const int64_t x0 = ix(b.xmin), x1 = ix(b.xmax), y0 = ix(b.ymin), y1 = ix(b.ymax);
        // A very long item would fill a large number of cells. With cell 2, an item from x 0 to
        // 130 spans cells 0 to 65 and goes to the wide list, which every look-up visits.
        if (x1 - x0 >= GRID_SPAN_MAX || y1 - y0 >= GRID_SPAN_MAX) {
            wide.push_back(it);
            return;
        }
        for (int64_t gx = x0; gx <= x1; gx++)
            for (int64_t gy = y0; gy <= y1; gy++)
                cells[key(gx, gy)].push_back(it);
    }
    // Cells store items, not contours, so after a join or cut only this map has to change.
    void reown(zitem* chain, zcontour* c)
    {
        for (zitem* it = chain; it; it = it->link)
            owner[it] = c;
    }
    // Every item whose cells meet the box, each once.
    template <typename F>
    void each_in(float xmin, float ymin, float xmax, float ymax, F visit)
    {
        std::vector<zitem*> seen;
        const int64_t x0 = ix(xmin), x1 = ix(xmax), y0 = ix(ymin), y1 = ix(ymax);
        for (int64_t gx = x0; gx <= x1; gx++)
            for (int64_t gy = y0; gy <= y1; gy++) {
                auto f = cells.find(key(gx, gy));
                if (f == cells.end())
                    continue;
                // The visitor must not add items to the grid, since growing this vector would
                // break the iteration.
                for (zitem* it : f->second)
                    if (std::find(seen.begin(), seen.end(), it) == seen.end()) {
                        seen.push_back(it);
                        visit(it);
                    }
            }
        for (zitem* it : wide)
            visit(it);
    }
};

float seg_point_dist(const zcoord_tag& p, const zcoord_tag& a, const zcoord_tag& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    // The parameter is clamped so that points beyond an end measure to that end. For a (0,0), b
    // (4,0) and p (7,4), t is 1.75, becomes 1, and the distance is 5. A zero-length segment uses
    // a.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return static_cast<float>(std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
}

// The items of the chain up to and including the one that ends at the
// foot stay; the rest (the item holding the foot split there) is returned.
zitem* chain_cut_at(zitem* chain, zitem* at, const zcoord_tag& foot, zgapgrid* grid)
{
    zitem* head_rest = nullptr;
    // A foot on the item's start cuts before the item and avoids a piece of almost no length. The
    // head is excluded because nothing precedes it.
    if (dist(item_start_point_val(at), foot) <= TINY && at != chain) {
        zitem* prev = list_find_prev(chain, at);
        prev->link = nullptr;
        head_rest = at;
    } else if (dist(item_end_point_val(at), foot) <= TINY) {
        // Null when the item is the last one: nothing is cut off then, and the caller makes no new
        // contour.
        head_rest = at->link;
        at->link = nullptr;
    } else {
        zcontour* own = grid->owner[at];
        item_split_at(at, &foot);
        // The second half is a new item and would be missed by later look-ups without this. The
        // first half stays in the cells it already has.
        grid->add(at->link, own);
        head_rest = at->link;
        at->link = nullptr;
    }
    return head_rest;
}

}  // namespace

// Each end of an open contour looks for the nearest item of another contour within the limit. The
// end is then snapped to it, linked to that contour's end, or run into its side, which cuts that
// contour in two. Clash contours are only read.
void contours_close_gaps(float limit, const zcontour* clash, zcontour** list)
{
    if (!*list || !(limit > 0))
        return;
    // Cells about as large as the items (at least the limit) keep every item
    // in a few cells and every look-up to a few cells.
    zgapgrid grid;
    double sum = 0;
    int n = 0;
    for (zcontour* c = *list; c; c = c->next)
        for (zitem* it = c->items; it; it = it->link, n++)
            sum += item_length(it);
    grid.cell = std::max({limit, 0.01f, n ? static_cast<float>(sum / n) : 0.0f});
    for (zcontour* c = *list; c; c = c->next)
        for (zitem* it = c->items; it; it = it->link)
            grid.add(it, c);
    // Item counts by record, kept up to date by hand so that choosing which chain to turn needs no
    // repeated walks.
    std::unordered_map<zcontour*, int> nitems;
    std::vector<zcontour*> touched;   // boxes to take again at the end
    std::unordered_map<zcontour*, bool> gone;   // joined into another, released after the pass
    auto count_of = [&](zcontour* c) {
        auto f = nitems.find(c);
        if (f != nitems.end())
            return f->second;
        const int n = itemlist_count(c->items);
        nitems[c] = n;
        return n;
    };
    // The first pass leaves crowded places alone. The second drops that test, so what is still
    // open gets a join, but it takes no part in contours of state 2.
    for (int pass = 0; pass < 2; pass++) {
        // A snapshot: contours cut off during this pass are tried in the next one, and joined ones
        // stay in it, which is why gone is tested below.
        std::vector<zcontour*> open;
        for (zcontour* c = *list; c; c = c->next)
            if (is_open(c->items) && !(pass == 1 && c->state == 2))
                open.push_back(c);
        for (zcontour* a : open) {
            for (int side = 0; side < 2; side++) {
                // Tested for each side, because work on the start may have absorbed this contour
                // into another or closed it.
                if (gone[a] || !is_open(a->items))
                    break;
                // Taken again for each side, since joining at the start can change the chain and
                // its direction.
                zcoord_tag as{}, ae{};
                chain_end_points(a->items, &as, &ae);
                const zcoord_tag e = side == 0 ? as : ae;
                zitem* best_item = nullptr;
                zcontour* best_c = nullptr;
                zcoord_tag foot{};
                float best = 1e10f;
                // The square also returns items beyond the limit, so the measured distance
                // decides. Items of this contour are skipped, or an end would find its own chain.
                grid.each_in(e.x - limit, e.y - limit, e.x + limit, e.y + limit, [&](zitem* it) {
                    zcontour* c = grid.owner[it];
                    if (c == a || gone[c] || (pass == 1 && c->state == 2))
                        return;
                    zcoord_tag f;
                    float along = 0, d = 1e10f;
                    item_nearest_point(&e, it, &f, &along, &d);
                    if (d < best && d < limit) {
                        best = d;
                        best_item = it;
                        best_c = c;
                        foot = f;
                    }
                });
                if (!best_c)
                    continue;
                if (pass == 0) {
                    bool crowded = false;
                    // Looks for a third open contour with a loose end closer than the limit to the
                    // planned joint. Such an end may be the better partner, so the choice is put
                    // off to the second pass.
                    grid.each_in(std::min(e.x, foot.x) - limit, std::min(e.y, foot.y) - limit,
                                 std::max(e.x, foot.x) + limit, std::max(e.y, foot.y) + limit, [&](zitem* it) {
                                     zcontour* c = grid.owner[it];
                                     if (crowded || c == a || c == best_c || gone[c])
                                         return;
                                     // Loose ends belong to the first or last item of a chain;
                                     // items in between cannot crowd the joint.
                                     const bool first = c->items == it, last = it->link == nullptr;
                                     if ((!first && !last) || !is_open(c->items))
                                         return;
                                     if ((first && seg_point_dist(item_start_point_val(it), e, foot) < limit) ||
                                         (last && seg_point_dist(item_end_point_val(it), e, foot) < limit))
                                         crowded = true;
                                 });
                    if (crowded)
                        continue;
                }
                if (clash && ends_near_list(clash, &e, &foot, CLASH_FACTOR * limit))
                    continue;
                if (best <= TINY) {
                    // Ends that (nearly) meet already are only snapped together.
                    if (side == 0)
                        item_trim_at_point(2, &foot, a->items);
                    else
                        item_trim_at_point(1, &foot, chain_last(a->items));
                    // Only the end point has moved; the two contours stay separate records.
                    continue;
                }
                zcoord_tag cs{}, ce{};
                chain_end_points(best_c->items, &cs, &ce);
                // A closed contour has no loose ends, so a foot on its seam is handled like a foot
                // on its side.
                const bool open_c = dist(cs, ce) > TINY;
                const bool at_start = open_c && dist(foot, cs) <= TINY, at_end = open_c && dist(foot, ce) <= TINY;
                if (at_start || at_end) {
                    // x runs into the joint, y out of it; where both chains end
                    // (or both start) there, the one of fewer items is turned.
                    zcontour* x = a;
                    // This assignment already fits an end that meets a start; the branches below
                    // bring the other three cases into the same form.
                    zcontour* y = best_c;
                    if (side == 0 && at_end) {
                        x = best_c;
                        y = a;
                    } else if (side == 1 && at_end) {
                        if (count_of(best_c) <= count_of(a))
                            chain_reverse(&best_c->items);
                        else {
                            chain_reverse(&a->items);
                            x = best_c;
                            y = a;
                        }
                    } else if (side == 0 && at_start) {
                        if (count_of(a) <= count_of(best_c))
                            chain_reverse(&a->items);
                        else {
                            chain_reverse(&best_c->items);
                            x = best_c;
                            y = a;
                        }
                    }
                    // The record of more items keeps the joined chain.
                    zcontour* keep = count_of(x) >= count_of(y) ? x : y;
                    zcontour* drop = keep == x ? y : x;
                    zitem* tail = chain_last(x->items);
                    // Read from the chains after any turning, so the joint runs exactly from the
                    // last point of x to the first of y.
                    const zcoord_tag from = item_end_point_val(tail), to = item_start_point_val(y->items);
                    zitem* joint = item_new_line_typed(&from, &to, 1, 0);
                    grid.add(joint, keep);
                    // Has to happen before drop->items is cleared, or the absorbed items would
                    // still map to a record that is about to be released.
                    grid.reown(drop->items, keep);
                    tail->link = joint;
                    joint->link = y->items;
                    // The joined chain begins with x even when the record of y is the one that is
                    // kept.
                    keep->items = x->items;
                    drop->items = nullptr;
                    // Both counts were stored when keep was chosen. Counting afresh here would run
                    // on into the chain just linked.
                    nitems[keep] = count_of(x) + count_of(y) + 1;
                    // The record stays in the list until the pass ends, because the snapshot of
                    // open contours may still point to it.
                    gone[drop] = true;
                    touched.push_back(keep);
                } else {
                    zitem* rest = chain_cut_at(best_c->items, best_item, foot, &grid);
                    if (rest) {
                        zcontour* c2 = contour_new();
                        c2->items = rest;
                        c2->type = best_c->type;
                        // The state is carried over because the second pass reads it to decide
                        // whether the contour takes part.
                        c2->state = best_c->state;
                        c2->next = best_c->next;
                        best_c->next = c2;
                        // chain_cut_at registered a split-off half under the old contour, so the
                        // whole remainder is moved to its new record here.
                        grid.reown(rest, c2);
                        nitems[c2] = itemlist_count(rest);
                        nitems[best_c] = itemlist_count(best_c->items);
                        touched.push_back(c2);
                        touched.push_back(best_c);
                    }
                    if (side == 0) {
                        // Runs from the foot to the end because it goes before the head; at the
                        // other side it runs from the end to the foot. Either way the chain keeps
                        // one direction.
                        zitem* joint = item_new_line_typed(&foot, &e, 1, 0);
                        joint->link = a->items;
                        a->items = joint;
                        grid.add(joint, a);
                    } else {
                        zitem* joint = item_new_line_typed(&e, &foot, 1, 0);
                        chain_last(a->items)->link = joint;
                        grid.add(joint, a);
                    }
                    nitems[a] = count_of(a) + 1;
                    touched.push_back(a);
                }
            }
        }
        // One walk takes the joined records out (the record may come back
        // from the pool as a new contour).
        for (zcontour** link = list; *link;) {
            zcontour* c = *link;
            if (!gone[c]) {
                link = &c->next;
                continue;
            }
            *link = c->next;
            c->next = nullptr;
            // Both maps are keyed by address. A leftover entry would make a reused record look
            // joined or give it an old count.
            gone.erase(c);
            nitems.erase(c);
            contour_release(&c);
        }
    }
    // The vector may hold duplicates and released records. Walking the live list and searching the
    // sorted addresses refreshes a box once and never reads through a stored pointer.
    std::sort(touched.begin(), touched.end());
    for (zcontour* c = *list; c; c = c->next)
        if (std::binary_search(touched.begin(), touched.end(), c))
            box_refresh(c);
}

namespace {

// A loop that has grown may now touch one it was tried against before, so the walk is repeated, at
// most this often.
constexpr int MERGE_PASSES = 3;
// The union's area must be close to the sum of both areas, which rejects loops that overlap much.
// Areas 10 and 10 with an overlap of 1 give 19, inside 18 to 22; an overlap of 3 gives 17 and they
// stay apart.
constexpr double MERGE_LOW = 0.9, MERGE_HIGH = 1.1;

void chain_box(zitem* chain, zsize_tag* box)
{
    extent_init(box);
    for (zitem* it = chain; it; it = it->link) {
        zsize_tag b;
        item_extent(it, &b);
        extent_union(&b, box);
    }
}

bool boxes_overlap(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin <= b.xmax + TINY && b.xmin <= a.xmax + TINY && a.ymin <= b.ymax + TINY && b.ymin <= a.ymax + TINY;
}

// Some vertex of one chain lies within 0.005 of the other chain.
bool chains_touch(const zitem* a, const zitem* b)
{
    // Both directions are needed: a corner of one chain may rest on the middle of a long side
    // while no corner of the other chain is near.
    for (int k = 0; k < 2; k++) {
        const zitem* x = k ? b : a;
        const zitem* y = k ? a : b;
        for (const zitem* it = x; it; it = it->link) {
            const zcoord_tag p = item_start_point_val(it);
            if (itemlist_min_dist(&p, y) <= TINY)
                return true;
        }
    }
    return false;
}

// The union of the two loops' chains when it is one loop (its chain), else
// null; neither loop is changed.
zitem* union_single(zloop* a, zloop* b)
{
    if (a->tree)
        itemtree_free_nodes(&a->tree);
    if (b->tree)
        itemtree_free_nodes(&b->tree);
    zloop* loops = nullptr;
    region_combine(a->items, nullptr, itemlist_copy(b->items), nullptr, REGION_OR, &loops);
    zitem* out = nullptr;
    // More than one resulting loop means the shapes did not fuse into a single outline, so the
    // result is discarded and null returned.
    if (loops && !loops->next) {
        if (loops->tree)
            itemtree_free_nodes(&loops->tree);
        out = loops->items;
        // Detached so that freeing the loop list does not take the returned chain along.
        loops->items = nullptr;
    }
    looplist_free(&loops);
    return out;
}

// Passes ownership of the chain to a and destroys b, so a caller walking the list must have read
// b's next beforehand.
void loop_take_union(zloop* a, zitem* chain, zloop* b, zloop** list)
{
    itemlist_free(&a->items);
    a->items = chain;
    looplist_unlink(b, list);
    loop_free(&b);
}

}  // namespace

zloop* loops_merge_overlapping(zloop* list)
{
    for (int pass = 0; pass < MERGE_PASSES; pass++) {
        bool merged = false;
        for (zloop* a = list; a; a = a->next) {
            zsize_tag ba;
            chain_box(a->items, &ba);
            for (zloop* b = a->next; b;) {
                zloop* next = b->next;
                zsize_tag bb;
                chain_box(b->items, &bb);
                if (!boxes_overlap(ba, bb) || !chains_touch(a->items, b->items)) {
                    b = next;
                    continue;
                }
                zitem* u = union_single(a, b);
                // Absolute values, because the sign of an area depends on the direction of the
                // chain.
                const double sum = std::fabs(path_signed_area(a->items)) + std::fabs(path_signed_area(b->items));
                const double area = u ? std::fabs(path_signed_area(u)) : 0;
                if (u && area >= MERGE_LOW * sum && area <= MERGE_HIGH * sum) {
                    loop_take_union(a, u, b, &list);
                    // The loop has grown, and the remaining candidates of this walk must be tested
                    // against its new box.
                    chain_box(a->items, &ba);
                    merged = true;
                } else {
                    itemlist_free(&u);
                }
                b = next;
            }
        }
        if (!merged)
            break;
    }
    return list;
}

// Merges whenever the union is one loop, with no test on area. Loops before a are tried too, so
// the head of the list may change.
void loops_merge_touching(zloop** list)
{
    for (zloop* a = *list; a; a = a->next) {
        zsize_tag ba;
        chain_box(a->items, &ba);
        // A loop grown by a union is tried again against every other loop.
        for (bool again = true; again;) {
            again = false;
            for (zloop* b = *list; b;) {
                zloop* next = b->next;
                zsize_tag bb;
                if (b == a) {
                    b = next;
                    continue;
                }
                chain_box(b->items, &bb);
                if (boxes_overlap(ba, bb) && chains_touch(a->items, b->items)) {
                    if (zitem* u = union_single(a, b)) {
                        loop_take_union(a, u, b, list);
                        chain_box(a->items, &ba);
                        // Each union removes one loop from the list, so the repetition comes to an
                        // end.
                        again = true;
                    }
                }
                b = next;
            }
        }
    }
}

void items_drop_near_fold_lines(const zcontour* contours, zitem** list)
{
    constexpr float NEAR = 0.04f;
    for (zitem* it = *list; it;) {
        zitem* next = it->link;
        zcoord_tag mid{};
        // Only the mid point is measured: a long item that crosses a fold line stays unless its
        // middle lies within 0.04 of it.
        item_mid_point(it, &mid);
        bool near = false;
        for (const zcontour* c = contours; c && !near; c = c->next) {
            if (!point_in_box_tol(&mid, &c->box))
                continue;
            // Contour items of type 0 or below do not count as fold lines here.
            for (const zitem* f = c->items; f && !near; f = f->link)
                near = f->type > 0 && item_abs_dist(&mid, f) <= NEAR;
        }
        if (near)
            itemlist_delete(list, &it);
        it = next;
    }
}

void arcs_merge_collinear(zitem* list)
{
    constexpr float CONTINUES = 0.97f;
    constexpr float SPREAD = 0.05f;
    // A positive radius marks an arc; straight lines carry a negative one, as straight_line tests.
    auto is_arc = [](const zitem* it) { return it && it->kind == TLINE && item_as_line(it)->seg.radius > 0; };
    for (zitem* a = list; a && a->link;) {
        zitem* b = a->link;
        if (!is_arc(a) || !is_arc(b) || a->type != b->type || item_pair_turn_dot(a, b) <= CONTINUES) {
            a = b;
            continue;
        }
        const zcoord_tag s = item_start_point_val(a), j = item_end_point_val(a), e = item_end_point_val(b);
        zgeomline_tag arc{};
        // The trial arc runs through the first start, the joint and the second end. It replaces
        // both arcs only if their mid points lie close to it as well.
        seg_arc_3points(&s, &j, &e, &arc);
        // The shorter arc sets the allowance: lengths 2 and 6 give 0.05 * 2 + 0.005 = 0.105.
        const float limit = SPREAD * std::fmin(item_length(a), item_length(b)) + TINY;
        zcoord_tag ma{}, mb{}, foot{};
        item_mid_point(a, &ma);
        item_mid_point(b, &mb);
        float along = 0, da = 1e10f, db = 1e10f;
        // A scratch copy carries the trial arc, so a is unchanged if the merge is refused.
        zitem* probe = item_copy(a);
        item_as_line(probe)->seg = arc;
        item_nearest_point(&ma, probe, &foot, &along, &da);
        item_nearest_point(&mb, probe, &foot, &along, &db);
        item_free(&probe);
        if (!(arc.radius > 0) || da > limit || db > limit) {
            a = b;
            continue;
        }
        // a stays the current item after a merge, so a run of matching arcs can collapse into one.
        item_as_line(a)->seg = arc;
        a->link = b->link;
        item_free(&b);
    }
}

// A jog is two short items q and r between two long ones p and s. It is removed by extending or
// trimming p and s to a common point; the result tells whether at least one was removed.
bool chain_remove_jogs(float caliper, int mode, zitem** chain)
{
    constexpr int JOG_MIN_ITEMS = 6;
    constexpr float END_NEAR = 0.025f;
    // Outside mode 1 the limit grows with the caliper but is at least 0.7: a caliper of 0.3 gives
    // 0.5 and so 0.7, while 0.6 gives 0.995.
    const float short_limit = mode == 1 ? 0.5f : std::fmax(1.65f * caliper + TINY, 0.7f);
    const float long_limit = mode == 1 ? 3.0f : 0.1f;
    const float tolerance = mode == 1 ? 0.5f : 0.082f;
    bool removed = false;
    // Each round that continues removes two items, so the initial count is more than enough
    // rounds.
    int guard = itemlist_count(*chain);
    for (bool again = true; again && guard-- > 0;) {
        again = false;
        // Rebuilt each round, because a removal frees two of the items it points to.
        std::vector<zitem*> v = itemlist_to_vector(*chain);
        const size_t n = v.size();
        if (n < JOG_MIN_ITEMS)
            break;
        for (size_t i = 0; i < n && !again; i++) {
            zitem* p = v[i];
            // Indices wrap round, so a jog across the seam is found: with 8 items and i = 6, the
            // four are 6, 7, 0 and 1.
            zitem* q = v[(i + 1) % n];
            zitem* r = v[(i + 2) % n];
            zitem* s = v[(i + 3) % n];
            if (p->kind != TLINE || s->kind != TLINE)
                continue;
            if (!(item_length(q) < short_limit && item_length(r) < short_limit && item_length(p) > long_limit &&
                  item_length(s) > long_limit))
                continue;
            // Mode 1 wants type 14 on both sides; otherwise exactly one of the two long items must
            // be of type 1.
            const bool types_fit = mode == 1 ? (p->type == 14 && s->type == 14) : ((p->type == 1) != (s->type == 1));
            if (!types_fit)
                continue;
            const zcoord_tag pe = item_end_point_val(p), ss = item_start_point_val(s);
            int16_t count = 0;
            zcoord_tag x1{}, x2{};
            seg_intersect_tol(&item_as_line(p)->seg, &item_as_line(s)->seg, tolerance, &count, &x1, &x2);
            bool have = count > 0;
            zcoord_tag at = count > 1 && dist(x2, pe) < dist(x1, pe) ? x2 : x1;
            // In this mode the crossing must also lie within 0.025 of one of the jog's three
            // corners, which rules out a meeting point away from the jog.
            if (have && mode == 1) {
                const zcoord_tag ends[] = {item_start_point_val(q), item_end_point_val(q), item_end_point_val(r)};
                have = false;
                for (const zcoord_tag& e : ends)
                    have = have || dist(e, at) <= END_NEAR;
            }
            if (!have) {
                // Without a usable crossing the jog still goes if p's end and s's start nearly
                // coincide; s is then drawn to p's end.
                if (!(dist(pe, ss) < END_NEAR))
                    continue;
                at = pe;
            }
            // Take q and r out of the chain (either may be its head).
            for (zitem* gone : {q, r}) {
                itemlist_unlink(gone, chain);
                item_free(&gone);
            }
            item_trim_at_point(1, &at, p);
            item_trim_at_point(2, &at, s);
            removed = again = true;
        }
    }
    return removed;
}

namespace {

constexpr int16_t CODE_LEFT_OUT = 99;
constexpr int16_t CODE_PERFORATION = 3;
constexpr int16_t CODE_PLAIN = 14;

// A radius of exactly zero is neither straight here nor an arc in arcs_merge_collinear.
bool straight_line(const zitem* it)
{
    return it && it->kind == TLINE && item_as_line(it)->seg.radius < 0;
}

// Offset of p from the line through a and b (0 for a degenerate line).
float line_offset(const zcoord_tag& p, const zcoord_tag& a, const zcoord_tag& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l = std::sqrt(dx * dx + dy * dy);
    if (l <= 0)
        return dist(p, a);
    // Cross product over length, measured to the endless line and not just the stretch between a
    // and b. For a (0,0), b (4,0) and p (1,3) it is 12 / 4 = 3.
    return static_cast<float>(std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / l);
}

// Merges the short item into the straight neighbour before it (into_prev)
// or after it when the item's far end lies within limit of the neighbour's
// line: the neighbour's shared end moves to that far end.
bool smooth_into(zitem* shortit, zitem* neighbour, bool into_prev, float limit)
{
    // Only the neighbour's geometry changes here. Unlinking and freeing the short item is left to
    // the caller, which does so when the result is true.
    if (!straight_line(neighbour) || neighbour->type != shortit->type)
        return false;
    zgeomline_tag& n = item_as_line(neighbour)->seg;
    const zcoord_tag far = into_prev ? item_end_point_val(shortit) : item_start_point_val(shortit);
    if (!(line_offset(far, n.start, n.end) < limit))
        return false;
    item_trim_at_point(into_prev ? 1 : 2, &far, neighbour);
    return true;
}

}  // namespace

void chain_smooth_short_runs(float limit_a, float limit_b, zitem** chain)
{
    zitem* prev = nullptr;
    for (zitem* it = chain ? *chain : nullptr; it;) {
        zitem* next = it->link;
        const bool walking_ok = it->type != CODE_LEFT_OUT && it->type != CODE_PERFORATION && it->type != CODE_PLAIN;
        // The predecessor is tried first and the successor only if that fails, so at most one
        // neighbour is moved.
        if (walking_ok && item_length(it) < limit_a &&
            ((prev && smooth_into(it, prev, true, limit_b)) || (next && smooth_into(it, next, false, limit_b)))) {
            if (prev)
                prev->link = next;
            else
                *chain = next;
            item_free(&it);
            // prev is kept, so the next short item can be merged into the same, now longer,
            // neighbour.
            it = next;
            continue;
        }
        prev = it;
        it = next;
    }
}

namespace {

constexpr int16_t CODE_CONNECTOR = 105;
constexpr int16_t CODE_CONNECTOR_OTHER = 102;
constexpr int16_t CODE_CUT = 1;
constexpr float SECOND_SPLIT_SLACK = 0.005f;
constexpr int OVERLAP_RUN_MAX = 3;

struct zsplitcand {
    zitem* item;
    zcoord_tag foot;
    float dist;
};

bool is_connector(const zitem* it)
{
    return it->type == CODE_CONNECTOR || it->type == CODE_CONNECTOR_OTHER;
}

// The item's ends and mid point lie within 0.005 of the other item.
bool item_on_item(const zitem* it, const zitem* other)
{
    // The ends alone would also match a chord with the arc above it; the mid point tells them
    // apart.
    zcoord_tag mid{};
    item_mid_point(it, &mid);
    for (const zcoord_tag& p : {item_start_point_val(it), item_end_point_val(it), mid})
        if (!(item_abs_dist(&p, other) <= TINY))
            return false;
    return true;
}

}  // namespace

void items_split_at_crossings(const zitem* list, zitem* chain, float limit, float margin)
{
    for (const zitem* li = list; li; li = li->link) {
        // Only the end of each list item is used as a splitting point, not its start.
        const zcoord_tag p = item_end_point_val(li);
        std::vector<zsplitcand> cands;
        for (zitem* it = chain; it; it = it->link) {
            if (it->type == CODE_CONNECTOR || it->kind != TLINE)
                continue;
            zsplitcand c{it, {}, 0};
            float along = 0;
            item_nearest_point(&p, it, &c.foot, &along, &c.dist);
            // The margin keeps a split from leaving a very short piece: on an item of length 10
            // with margin 0.5 the foot must lie between 0.5 and 9.5.
            if (c.dist < limit && along > margin && along < item_length(it) - margin)
                cands.push_back(c);
        }
        if (cands.empty())
            continue;
        size_t best = 0;
        for (size_t k = 1; k < cands.size(); k++)
            if (cands[k].dist < cands[best].dist)
                best = k;
        // Where two items pass through the same spot, both should be split. At most one further
        // item is taken, and its distance may exceed the best by no more than 0.005.
        for (size_t k = 0; k < cands.size(); k++)
            if (k != best && cands[k].dist <= cands[best].dist + SECOND_SPLIT_SLACK) {
                item_split_at(cands[k].item, &cands[k].foot);
                break;
            }
        item_split_at(cands[best].item, &cands[best].foot);
    }
}

bool chain_drop_overlaps(zitem** list)
{
    bool changed = false;
    // Items lying on a neighbour.
    zitem* prev = nullptr;
    for (zitem* it = *list; it;) {
        zitem* next = it->link;
        // prev is the last item kept. Of two identical neighbours the first is removed because it
        // lies on the second, which then has nothing left to match and stays.
        if ((prev && item_on_item(it, prev)) || (next && item_on_item(it, next))) {
            if (prev)
                prev->link = next;
            else
                *list = next;
            item_free(&it);
            changed = true;
        } else {
            prev = it;
        }
        it = next;
    }
    // A short run between two connectors that meet.
    for (zitem* p = *list; p; p = p->link) {
        if (!is_connector(p))
            continue;
        const zcoord_tag end = item_end_point_val(p);
        zitem* q = p->link;
        // The connector directly after p is not tested, as it simply continues the chain. q stops
        // on the second, third or fourth item after p, so the run removed has one to three items;
        // the check below covers the fourth.
        for (int k = 1; q && k <= OVERLAP_RUN_MAX; k++, q = q->link) {
            if (k > 1 && is_connector(q) && dist(item_start_point_val(q), end) <= TINY)
                break;
        }
        if (!q || q == p->link || !is_connector(q) || dist(item_start_point_val(q), end) > TINY)
            continue;
        // Frees the run up to q; p's link points at freed memory until it is set to q just after.
        for (zitem* r = p->link; r != q;) {
            zitem* n = r->link;
            item_free(&r);
            r = n;
        }
        p->link = q;
        changed = true;
    }
    // Two connectors of code 105 in a row become cut lines.
    if (itemlist_count(*list) > 3)
        for (zitem* p = *list; p && p->link; p = p->link)
            if (p->type == CODE_CONNECTOR && p->link->type == CODE_CONNECTOR) {
                // The walk then moves to an item that is no longer 105, so of three in a row the
                // third keeps its type.
                p->type = CODE_CUT;
                p->link->type = CODE_CUT;
                changed = true;
            }
    return changed;
}

void items_copy_type_at_ends(const zitem* list, zitem* chain)
{
    for (const zitem* li = list; li; li = li->link) {
        if (li->pointage != 3)
            continue;
        zcoord_tag mid{}, foot{};
        item_mid_point(li, &mid);
        float along = 0;
        // The nearest chain item takes over type and pointage only if it passes within TINY of the
        // list item's mid point. If two list items hit the same chain item, the later one wins.
        zitem* at = chain_nearest_point(chain, &mid, &foot, &along);
        if (at && dist(foot, mid) <= TINY) {
            at->type = li->type;
            at->pointage = li->pointage;
        }
    }
}

namespace {

constexpr float LINK_REACH = 0.02f;
constexpr float LINK_CLOSED_BACK = 0.015f;

}  // namespace

// Splices each contour's chain into *items behind the item whose end is nearest to the chain's
// start. A chain spliced in earlier is part of *items from then on, so later contours may attach
// to it.
void contours_link_at_ends(zcontour* list, bool link, zitem** items)
{
    for (zcontour* c = list; c; c = c->next) {
        if (!c->items)
            continue;
        const zcoord_tag start = item_start_point_val(c->items);
        zitem* at = nullptr;
        float best = LINK_REACH;
        for (zitem* it = *items; it; it = it->link) {
            const float d = dist(item_end_point_val(it), start);
            // Accepts a distance of exactly 0.02 for the first find; after that only a smaller one
            // counts, so the earliest item wins a tie.
            if (d <= best && (!at || d < best)) {
                best = d;
                at = it;
            }
        }
        if (!at)
            continue;
        zitem* chain = c->items;
        // The chain passes to *items here. The record stays in the caller's list without a chain
        // and with the empty box.
        c->items = nullptr;
        contour_box_update(c);
        zcoord_tag s{}, e{};
        chain_end_points(chain, &s, &e);
        zitem* last = chain_last(chain);
        zitem* after = at->link;
        at->link = chain;
        last->link = after;
        if (!link)
            continue;
        if (dist(s, e) <= TINY) {
            // A closed chain hangs off points a little back along both neighbours.
            zcoord_tag back{};
            // The item before the chain is shortened by 0.015: at length 1 it ends at 0.985. The
            // clamp keeps an item shorter than that from a negative position.
            seg_point_at(&item_as_line(at)->seg, std::max(0.0f, item_length(at) - LINK_CLOSED_BACK), &back);
            item_trim_at_point(1, &back, at);
            item_trim_at_point(2, &back, chain);
            if (after) {
                zcoord_tag fwd{};
                seg_point_at(&item_as_line(after)->seg, std::min(item_length(after), LINK_CLOSED_BACK), &fwd);
                item_trim_at_point(2, &fwd, after);
                item_trim_at_point(1, &fwd, last);
            }
        } else {
            // An open chain keeps its shape; the items around it are moved to meet its two ends.
            item_trim_at_point(1, &s, at);
            if (after)
                item_trim_at_point(2, &e, after);
        }
    }
}

namespace {

constexpr float CORNER_REACH = 0.25f;

}  // namespace

// Both inputs end up in *chain and *list is cleared, so the items keep a single owner. With
// reverse set, the list's chain comes first.
void chains_corner_join(bool reverse, zitem** list, zitem** chain)
{
    if (!*list) 
        return;
    if (!*chain) {
        *chain = *list;
        *list = nullptr;
        return;
    }
    // first runs into second at the corner.
    zitem* first = reverse ? *list : *chain;
    zitem* second = reverse ? *chain : *list;
    zitem* a = chain_last(first);
    zitem* b = second;
    const zcoord_tag ae = item_end_point_val(a), bs = item_start_point_val(b);
    int16_t count = 0;
    zcoord_tag p1{}, p2{};
    if (a->kind == TLINE && b->kind == TLINE) {
        // The reach depends on the shorter item, which keeps a short one from being stretched far:
        // lengths 4 and 10 give 1.
        const float reach = CORNER_REACH * std::min(item_length(a), item_length(b));
        seg_intersect_tol(&item_as_line(a)->seg, &item_as_line(b)->seg, reach, &count, &p1, &p2);
    }
    if (count > 0) {
        // Of two crossings the one the two items overhang least.
        const zcoord_tag at =
            count > 1 && dist(p2, ae) + dist(p2, bs) < dist(p1, ae) + dist(p1, bs) ? p2 : p1;
        item_trim_at_point(1, &at, a);
        item_trim_at_point(2, &at, b);
        a->link = b;
    } else if (dist(ae, bs) > TINY) {
        // With no crossing in reach, a straight line fills the gap and both items keep their
        // shape.
        zitem* bridge = item_new_line_typed(&ae, &bs, 1, 0);
        a->link = bridge;
        bridge->link = b;
    } else {
        a->link = b;
    }
    *chain = first;
    *list = nullptr;
}

void items_retype_long_perforations(zdoc_tag* doc, zcontour* list)
{
    constexpr float MAX_REPEATS = 74.0f;
    constexpr int16_t NO_GENTP = 32767;
    if (doc == nullptr)
        return;
    for (zcontour* c = list; c != nullptr; c = c->next) {
        zitem* first = c->items;
        // The first item's type decides for the whole chain, and types outside the user range are
        // left alone.
        if (first == nullptr || first->type < RULETYPE_USER_FIRST || first->type > RULETYPE_USER_LAST)
            continue;
        const zruletype* e = rule_type_find(doc, first->type);
        // The test on the period also protects the division below. A rule whose gentp is 32767
        // leaves the chain unchanged.
        if (e == nullptr || e->kind != RTK_PLAIN || e->period < TINY || e->gentp == NO_GENTP)
            continue;
        float length = 0.0f;
        for (const zitem* it = first; it != nullptr; it = it->link)
            length += item_length(it);
        // The chain is retyped once its repeats exceed 74: with period 0.5, length 36.5 gives
        // exactly 74 and stays, while 37 gives 75.
        if (length / e->period + 1.0f <= MAX_REPEATS)
            continue;
        // Every item takes the new type, including items that differed from the first.
        for (zitem* it = first; it != nullptr; it = it->link)
            it->type = e->gentp;
    }
}
