// Region mode of the joined offset: filtering and assembly of the united
// outlines. Loops are kept by the length of their rule-following and free
// items, cleaned of retraced stretches, their short free stretches taken as
// rule-following, and loops lying inside others dropped or subtracted.

#include "kernel/contour/region_outline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/item_trim.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Values that region_loops_resolve writes into the kind of a loop. Its second pass takes any loop
// of kind 1 as inside, so loops must not arrive with that value.
constexpr uint16_t mark_inside = 1;
constexpr uint16_t mark_subtracted = 2;

// Gives a reference into the item, not a copy: it ends with the item and shows later changes to
// its geometry.
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

// Unit vector of (dx, dy) and its length; (0, 0) for a length below 1e-6.
zcoord_tag unit_of(float dx, float dy, float* len)
{
    *len = std::hypot(dx, dy);
    // Keeps the division below away from zero. The raw length is still reported through len, so a
    // caller can tell how short the vector was.
    if (*len < 1e-6f)
        return zcoord_tag{0.0f, 0.0f};
    return zcoord_tag{dx / *len, dy / *len};
}

float list_length(const zitem* list)
{
    float l = 0.0f;
    for (const zitem* it = list; it != nullptr; it = it->link)
        l += seg_of(it).length;
    return l;
}

// Rotates the closed chain to begin at an item of the type (mode as
// chain_rotate_to_type); false when it has none.
bool rotate_to_type(zitem** list, int16_t type, int mode)
{
    // chain_rotate_to_type works on a header whose link is the chain, so a temporary one on the
    // stack stands in for it.
    zitem head{};
    head.link = *list;
    bool found = false;
    chain_rotate_to_type(type, &head, mode, &found);
    *list = head.link;
    return found;
}

// True when any start or middle point of the chain, or its last end, is not
// outside the tree.
bool chain_inside_tree(const zitem* chain, zitemtree* tree)
{
    // One sampled point is enough, and a point on the boundary counts. A chain that only touches
    // the region, or lies in it partly, is therefore reported as inside.
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        const zgeomline_tag& s = seg_of(it);
        zcoord_tag m;
        seg_point_at(&s, 0.5f * s.length, &m);
        for (const zcoord_tag& p : {s.start, m}) {
            const int16_t loc = itemtree_locate_point_tol(&p, tree, geom_tol);
            if (loc == LOCATE_INSIDE || loc == LOCATE_ON)
                return true;
        }
        // Every other end is the start of the next item and is tested there, so only the last item
        // needs its end tested.
        if (it->link == nullptr) {
            const int16_t loc = itemtree_locate_point_tol(&s.end, tree, geom_tol);
            if (loc == LOCATE_INSIDE || loc == LOCATE_ON)
                return true;
        }
    }
    return false;
}

// Builds a temporary tree over a chain that stays usable. Where region_loops_resolve is done with
// such a tree, it frees the nodes alone and goes on using the items.
zitemtree* tree_of(zitem* chain)
{
    zitemtree* t = nullptr;
    chain_to_temp_tree(chain, &t);
    return t;
}

// Walks the links themselves, so the head needs no special case. Tree and items are freed before
// the record, and a loop that is not in the list is left alone. The caller must read l->next
// beforehand.
void loop_unlink_release(zloop** list, zloop* l)
{
    for (zloop** slot = list; *slot != nullptr; slot = &(*slot)->next)
        if (*slot == l) {
            *slot = l->next;
            l->next = nullptr;
            itemtree_free_nodes(&l->tree);
            itemlist_free(&l->items);
            loop_release(&l);
            return;
        }
}

}  // namespace

// Clear length weighs five times against a loop. With M = 1 and a clear length of 2, the follow
// and free items together must be longer than 2 + 10 = 12. Items of other types count on neither
// side, and an empty loop has a kept length of 0.
bool region_loop_keep(const zitem* items)
{
    float kept = 0.0f, clear = 0.0f;
    for (const zitem* it = items; it != nullptr; it = it->link) {
        if (it->type == region_type_follow || it->type == region_type_free)
            kept += seg_of(it).length;
        else if (it->type == region_type_clear)
            clear += seg_of(it).length;
    }
    return kept > 2.0f * regionwork().M + 5.0f * clear;
}

// Cuts out stretches that start at an item that is not free and come back to their own starting
// point, unless free items make up more than half of their length. A chain without free items is
// freed altogether.
void chain_drop_type_backtracks(zitem** list)
{
    // The search below does not run past the end of the list. Beginning at a free item, which is
    // never the start of a cut, keeps that item in the chain.
    if (!rotate_to_type(list, region_type_free, 0)) {
        itemlist_free(list);
        return;
    }
    zitem** slot = list;
    while (*slot != nullptr) {
        zitem* from = *slot;
        if (from->type == region_type_free) {
            slot = &from->link;
            continue;
        }
        const zcoord_tag start = seg_of(from).start;
        float free_len = 0.0f, other_len = 0.0f;
        zitem* back = nullptr;
        // Measures up to the first item that ends where this one started; later returns to the
        // same point are not looked at.
        for (zitem* it = from; it != nullptr; it = it->link) {
            (it->type == region_type_free ? free_len : other_len) += seg_of(it).length;
            if (point_same(&seg_of(it).end, &start)) {
                back = it;
                break;
            }
        }
        // With 4 of other items and 3 of free ones the stretch goes; with 3 and 4 it stays and the
        // search moves on by one item.
        if (back == nullptr || free_len > other_len) {
            slot = &from->link;
            continue;
        }
        *slot = back->link;
        // Ends the stretch at its last item, so that freeing it stops there. The slot already
        // points past it, and because the stretch returned to its start, the chain still joins up.
        back->link = nullptr;
        itemlist_free(&from);
    }
}

// Works in two passes: short free stretches become follow items with pointage 3, and then that
// pointage spreads over the whole follow stretch around them. region_outline_merge_runs looks for
// exactly these stretches.
void region_outline_short_stretches(zitem** list)
{
    const zregionwork& w = regionwork();
    if (*list == nullptr)
        return;
    rotate_to_type(list, region_type_free, 1);
    for (zitem* it = *list; it != nullptr;) {
        if (it->type != region_type_free) {
            it = it->link;
            continue;
        }
        zitem* first = it;
        float len = 0.0f;
        while (it != nullptr && it->type == region_type_free) {
            len += seg_of(it).length;
            it = it->link;
        }
        // The length of the whole stretch counts, not that of one item. With G = 10 the limit is
        // 9: free items of 4 and 4 are converted, items of 5 and 5 stay free.
        if (len < 0.9f * w.G)
            for (zitem* s = first; s != it; s = s->link) {
                s->type = region_type_follow;
                s->pointage = 3;
            }
    }
    bool all_follow = true;
    for (zitem* it = *list; it != nullptr;) {
        if (it->type != region_type_follow) {
            all_follow = false;
            it = it->link;
            continue;
        }
        zitem* first = it;
        bool three = false;
        // Runs over converted and original follow items alike, so a single item of pointage 3 is
        // enough to mark all its follow neighbours.
        while (it != nullptr && it->type == region_type_follow) {
            three = three || it->pointage == 3;
            it = it->link;
        }
        if (three)
            for (zitem* s = first; s != it; s = s->link)
                s->pointage = 3;
    }
    // No free or other item is left, so the outline is dropped; region_outline_merge_runs checks
    // for the emptied list right after the call.
    if (all_follow)
        itemlist_free(list);
}

// Copies the band of each rule record, shrinks some of them, unites them all and returns the items
// of the united loops in one list. That list can hold several closed outlines one after another;
// the caller owns it.
zitem* region_rule_outlines()
{
    const zregionwork& w = regionwork();
    if (w.no_rule_outlines)
        return nullptr;
    zregionnode* regions = nullptr;
    zregionnode* tail = nullptr;
    for (const zregionrec* r = w.rule_recs; r != nullptr; r = r->next) {
        zitem* band = itemlist_copy(r->band);
        const zgeomline_tag& rs = seg_of(r->rule);
        if (rs.radius < 0.0f) {
            // Compares directions without regard to which way the rule runs: a difference of 170
            // degrees is folded to 10, so the result lies between 0 and 90 degrees.
            float a = std::fabs(angle_norm_pi(static_cast<double>(seg_start_angle(&rs)) - w.ref_angle));
            if (a > geom_half_pi)
                a = geom_pi - a;
            if (a < w.angle_limit) {
                zitem* off = nullptr;
                // The offset builds a new chain and the copied band is only its source, so the
                // band is freed here. When the shrunk band vanishes, off stays null and the record
                // is skipped below.
                chain_offset_joined(-0.03f, false, false, true, band, &off);
                itemlist_free(&band);
                // The joined offset hands a shrunk outline back clockwise.
                if (off != nullptr && path_signed_area(off) < 0.0)
                    chain_reverse(&off);
                band = off;
            }
        }
        if (band == nullptr)
            continue;
        zregionnode* g = region_new();
        g->items = band;
        g->tree = nullptr;
        g->next = nullptr;
        if (tail != nullptr)
            tail->next = g;
        else
            regions = g;
        // Adding at the tail keeps the regions in the order of the rule records.
        tail = g;
    }
    if (regions == nullptr)
        return nullptr;
    zloop* loops = nullptr;
    int16_t count = 0;
    regionlist_union(&regions, true, true, false, false, 0, &loops, &count);
    zitem* out = nullptr;
    for (zloop* l = loops; l != nullptr; l = l->next) {
        // The items move to the result, so the loop's pointer is cleared; otherwise looplist_free
        // would free items that out still holds. The tree goes too, as its loop no longer has
        // items.
        itemlist_concat(l->items, &out);
        l->items = nullptr;
        itemtree_free_nodes(&l->tree);
    }
    looplist_free(&loops);
    return out;
}

namespace {

// The indices refer to the array the stretches were found in and are void as soon as items are put
// in or taken out.
struct stretch {
    int from, to;   // item indices, inclusive
};

// Finds the longest runs of pointage 3: the values 0 3 3 0 3 give {1, 2} and {4, 4}. A run that
// continues from the end of the list to its front comes out as two stretches.
std::vector<stretch> pointage3_stretches(const std::vector<zitem*>& v)
{
    std::vector<stretch> out;
    for (int i = 0; i < static_cast<int>(v.size());) {
        if (v[i]->pointage != 3) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < static_cast<int>(v.size()) && v[j + 1]->pointage == 3)
            ++j;
        out.push_back(stretch{i, j});
        i = j + 1;
    }
    return out;
}

// Turns the item into a straight line, even if it was an arc. A null start or end keeps the
// present one; both are copied first because seg_set_line overwrites the segment they come from.
void make_straight_to(zitem* it, const zcoord_tag* start, const zcoord_tag* end)
{
    zgeomline_tag& s = item_as_line(it)->seg;
    const zcoord_tag a = start != nullptr ? *start : s.start;
    const zcoord_tag b = end != nullptr ? *end : s.end;
    seg_set_line(&s, &a, &b);
}

// Halves each free item longer than the limit, but only once per call, so a half can still be
// longer than the limit.
void split_long_free(zitem* list, float limit)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (it->type != region_type_free || s.length <= limit)
            continue;
        zcoord_tag m;
        seg_point_at(&s, 0.5f * s.length, &m);
        item_split_at(it, &m);
        // Steps onto the new second half, and the loop then steps past it; otherwise this pass
        // would split it again.
        it = it->link;
    }
}

}  // namespace

// Replaces stretches of pointage 3 by copies of the recorded runs whose ends lie nearest, and
// pulls the neighbouring items back to make room. The array v is the working copy of the chain;
// links are rebuilt from it after each replacement. A stretch without a matching run stays as it
// is.
void region_outline_merge_runs(const zregionrun* runs, zitem** list)
{
    const zregionwork& w = regionwork();
    region_outline_short_stretches(list);
    if (*list == nullptr)
        return;
    // With M = 1, R = 4 and N = 5 this is max(7, 5.5) = 7.
    const float window = std::max(5.0f * w.M + 0.5f * w.R, 1.1f * w.N);
    std::vector<zitem*> v;
    for (zitem* it = *list; it != nullptr; it = it->link)
        v.push_back(it);
    // Stretches are worked in chain order. A stretch whose record ends at
    // the end of the next stretch or the one after takes those along (they
    // are not worked on their own); for the last stretches of the list
    // those lie past its end, round the closed chain at its front.
    std::vector<stretch> st = pointage3_stretches(v);
    size_t k = 0;
    while (k < st.size()) {
        const size_t n = st.size();
        const zcoord_tag a = seg_of(v[st[k].from]).start;
        const zcoord_tag b = seg_of(v[st[k].to]).end;
        // Ends of the next stretch and of the one after it, counted round the chain. With one
        // stretch both equal b, with two bm does, and the point_same tests below then rule them
        // out.
        const zcoord_tag bn = seg_of(v[st[(k + 1) % n].to]).end;
        const zcoord_tag bm = seg_of(v[st[(k + 2) % n].to]).end;
        const zregionrun* best = nullptr;
        // Starting at the window means that start and end distance together must stay below it,
        // not just each alone.
        float best_sum = window;
        size_t best_end = 0;
        for (const zregionrun* r = runs; r != nullptr; r = r->next) {
            if (r->items == nullptr)
                continue;
            const float ds = point_dist(r->start.x, r->start.y, a.x, a.y);
            if (ds >= window)
                continue;
            const float rl = list_length(r->items);
            float de = point_dist(r->end.x, r->end.y, b.x, b.y);
            size_t which = 0;
            // Reaching a later stretch earns a bonus of 0.2 of the run's length, or 0.4 for the
            // second one. With a run of 10, an end 3 from b and 4 from bn gives 4 - 2 = 2, so the
            // next stretch wins; de may even become negative.
            if (!point_same(&bn, &b) && point_dist(r->end.x, r->end.y, bn.x, bn.y) - 0.2f * rl < de) {
                de = point_dist(r->end.x, r->end.y, bn.x, bn.y) - 0.2f * rl;
                which = 1;
            }
            if (!point_same(&bm, &b) && point_dist(r->end.x, r->end.y, bm.x, bm.y) - 0.4f * rl < de) {
                de = point_dist(r->end.x, r->end.y, bm.x, bm.y) - 0.4f * rl;
                which = 2;
            }
            if (ds + de < best_sum) {
                best_sum = ds + de;
                best = r;
                best_end = which;
            }
        }
        if (best == nullptr) {
            ++k;
            continue;
        }
        // With three stretches, k = 2 and best_end = 1 lead to stretch 0, so here from is greater
        // than to.
        const bool wraps = k + best_end >= n;
        const int from = st[k].from, to = st[(k + best_end) % n].to;
        // The record stays untouched and can be used again for another stretch.
        zitem* copy = itemlist_copy(best->items);
        zcoord_tag cs, ce;
        chain_end_points(copy, &cs, &ce);
        zcoord_tag p1, p2;
        // A cusp run that covers just its own stretch moves the neighbours along the chord between
        // its ends; other cases move them along the normals at those ends.
        if (best->cusp && best_end == 0) {
            const float c = point_dist(cs.x, cs.y, ce.x, ce.y);
            // With a chord of 10 and N = 2 the points lie 2 and 8 along it; from N = 5 on they
            // would meet or pass each other, so both take the middle. The second test keeps a tiny
            // chord out of the division below.
            if (w.N >= 0.5f * c || c < geom_tol) {
                p1 = p2 = point_mid(cs, ce);
            } else {
                const zcoord_tag u{(ce.x - cs.x) / c, (ce.y - cs.y) / c};
                p1 = zcoord_tag{cs.x + w.N * u.x, cs.y + w.N * u.y};
                p2 = zcoord_tag{ce.x - w.N * u.x, ce.y - w.N * u.y};
            }
        } else {
            zcoord_tag n0, n1;
            seg_normal_at(&seg_of(copy), &cs, &n0);
            const zitem* cl = copy;
            while (cl->link != nullptr)
                cl = cl->link;
            seg_normal_at(&seg_of(cl), &ce, &n1);
            p1 = zcoord_tag{cs.x + w.N * n0.x, cs.y + w.N * n0.y};
            p2 = zcoord_tag{ce.x + w.N * n1.x, ce.y + w.N * n1.y};
        }
        const int size = static_cast<int>(v.size());
        // The chain is closed, so the neighbour of the first item is the last one and the other
        // way round.
        zitem* before = from > 0 ? v[from - 1] : v.back();
        zitem* after = to + 1 < size ? v[to + 1] : v.front();
        // A wrapping stretch starts past the first one, so the items kept
        // lie between the taken ones: before and after are never taken.
        const bool taken_before = !wraps && (before == v[to] || before == v[from]);
        const bool taken_after = !wraps && (after == v[from] || after == v[to]);
        // The neighbours end at p1 and p2, not at the ends of the copy. If only one item is kept,
        // it is both neighbours, and each call sets one of its ends.
        if (!taken_before)
            make_straight_to(before, nullptr, &p1);
        if (!taken_after)
            make_straight_to(after, &p2, nullptr);
        std::vector<zitem*> nv;
        size_t next_from = 0;
        if (!wraps) {
            nv.assign(v.begin(), v.begin() + from);
            for (zitem* c = copy; c != nullptr; c = c->link)
                nv.push_back(c);
            // Index of the first item behind the copy; stretches that begin before it are not
            // worked again.
            next_from = nv.size();
            nv.insert(nv.end(), v.begin() + to + 1, v.end());
            // Taken items are cut from the chain and freed one at a time; v still holds the old
            // pointers until the swap, so nothing may read them in between.
            for (int i = from; i <= to; ++i) {
                v[i]->link = nullptr;
                item_free(&v[i]);
            }
        } else {
            // The chain now begins after the stretches taken at its front
            // and ends with the copy; every stretch has been worked.
            nv.assign(v.begin() + to + 1, v.begin() + from);
            for (zitem* c = copy; c != nullptr; c = c->link)
                nv.push_back(c);
            next_from = nv.size();
            // With 10 items, from = 7 and to = 2, items 3 to 6 are kept and 0 to 2 and 7 to 9 are
            // freed.
            for (int i = 0; i < size; ++i) {
                if (i > to && i < from)
                    continue;
                v[i]->link = nullptr;
                item_free(&v[i]);
            }
        }
        v.swap(nv);
        // The array alone decides the order now: old links may lead to freed items or past the
        // copy, so every link is set anew.
        for (size_t i = 0; i + 1 < v.size(); ++i)
            v[i]->link = v[i + 1];
        if (!v.empty())
            v.back()->link = nullptr;
        // The indices have shifted, so the stretches are found again and work resumes at the first
        // one behind the copy. After a wrap next_from is the length of the list, which ends the
        // loop.
        st = pointage3_stretches(v);
        k = 0;
        while (k < st.size() && static_cast<size_t>(st[k].from) < next_from)
            ++k;
    }
    *list = v.empty() ? nullptr : v.front();
    for (zitem* it = *list; it != nullptr; it = it->link)
        it->line = 0;
    // Two passes can give quarters. With R = 8 an item of 10 is cut to 5 and 5, then to four of
    // 2.5; an item of 3 passes the first limit of 4 and is halved only by the second of 2.
    split_long_free(*list, 0.5f * w.R);
    split_long_free(*list, 0.25f * w.R);
}

// The first pass marks loops that lie in a longer loop of others. The second decides each loop of
// others: it stays only if the clip by the first deciding positive leaves its full length. If part
// is left, the loop is subtracted from that positive and then dropped. Marked loops are dropped,
// and so are all others when there are no positives.
void region_loops_resolve(zloop** others, zloop** positives)
{
    for (zloop* l = *others; l != nullptr; l = l->next) {
        // Only shorter loops can be marked, so two loops that overlap or touch never mark each
        // other.
        const float ll = list_length(l->items);
        zitemtree* t = tree_of(l->items);
        for (zloop** list : {others, positives})
            for (zloop* q = *list; q != nullptr; q = q->next)
                if (q != l && list_length(q->items) < ll && chain_inside_tree(q->items, t))
                    q->kind = mark_inside;
        itemtree_free_nodes(&t);
    }
    // The next loop is read first, because l may be released at the end of this step.
    for (zloop* l = *others; l != nullptr;) {
        zloop* next = l->next;
        bool keep = false;
        if (l->kind != mark_inside && *positives != nullptr) {
            const float ll = list_length(l->items);
            for (zloop* p = *positives; p != nullptr; p = p->next) {
                if (p->kind == mark_inside)
                    continue;
                // The clip changes the list it is given, so it works on a copy and l keeps its
                // items for the subtraction.
                zitem* outside = itemlist_copy(l->items);
                items_clip_by_region(p->items, nullptr, 1, 0, 0, &outside);
                const float out_len = list_length(outside);
                itemlist_free(&outside);
                // Nothing is left outside this positive, so it decides nothing and the next one is
                // tried. If that happens with all of them, l is dropped without a subtraction.
                if (out_len <= 0.0f)
                    continue;
                if (out_len >= ll - geom_tol) {
                    keep = true;
                } else {
                    zitem* sub = itemlist_copy(l->items);
                    chain_reverse(&sub);
                    zitemtree* st = tree_of(sub);
                    zloop* result = nullptr;
                    // Mode 1 takes the second region away from the first. The reversed copy and
                    // its tree are handed over and not used again here, while the old items of p
                    // remain ours and are freed below.
                    region_boolean(p->items, sub, st, 1, &result);
                    itemtree_free_nodes(&p->tree);
                    itemlist_free(&p->items);
                    // P keeps the first loop of the result; a subtraction that
                    // splits P gives each further loop a record of its own,
                    // linked after P and marked as P is.
                    zloop* at = p;
                    for (zloop* r = result; r != nullptr; r = r->next) {
                        // Takes the items out of the result loop, so that looplist_free below
                        // frees only the records.
                        zitem* items = loop_take_items(r);
                        if (r == result) {
                            p->items = items;
                            continue;
                        }
                        zloop* piece = nullptr;
                        loop_new(&piece);
                        piece->items = items;
                        piece->kind = mark_subtracted;
                        piece->next = at->next;
                        at->next = piece;
                        // Moving on to the new piece keeps the pieces in the order of the result.
                        // Later loops of others meet them as ordinary positives.
                        at = piece;
                    }
                    looplist_free(&result);
                    p->kind = mark_subtracted;
                }
                break;
            }
        }
        if (!keep)
            loop_unlink_release(others, l);
        l = next;
    }
}

// Replaces each run of items with pointage 2 by one arc, stored in the run's first item, so links
// from before the run stay valid. A run of one item keeps its geometry and only gets the new tags.
void chain_pointage2_to_arcs(zitem** list)
{
    for (zitem* it = *list; it != nullptr;) {
        if (it->pointage != 2) {
            it = it->link;
            continue;
        }
        zitem* first = it;
        int n = 0;
        zitem* last = it;
        while (it != nullptr && it->pointage == 2) {
            last = it;
            ++n;
            it = it->link;
        }
        if (n > 1) {
            // The arc passes through the end of the middle item: for n = 5 that is the third item,
            // for n = 4 the second and for n = 2 the first.
            const zitem* mid = first;
            for (int k = 0; k < (n - 1) / 2; ++k)
                mid = mid->link;
            // The arc is built in a separate segment, because its first point is read from the
            // very item it then overwrites.
            zgeomline_tag a{};
            seg_arc_3points(&seg_of(first).start, &seg_of(mid).end, &seg_of(last).end, &a);
            item_as_line(first)->seg = a;
            zitem* gone = first->link;
            // The first item is linked past the run and the run's end is cut, so only the items
            // between are freed.
            first->link = it;
            last->link = nullptr;
            itemlist_free(&gone);
        }
        first->type = region_type_free;
        first->pointage = 4;
        first->subtype = 0;
    }
}

// Builds a closed outline round the rule: one side reversed, a cap at the rule's start, the other
// side, and a cap at its end. Returns null if either side has no offset; otherwise the caller owns
// the chain.
zitem* lineitem_quad_outline(const zitem* rule)
{
    const zregionwork& w = regionwork();
    zitem* left = nullptr;
    zitem* right = nullptr;
    zcoord_tag s0, e0;
    lineitem_offset(rule, -w.W, false, geom_tol, &left, &s0, &e0);
    lineitem_offset(rule, w.W, false, geom_tol, &right, &s0, &e0);
    if (left == nullptr || right == nullptr) {
        item_free(&left);
        item_free(&right);
        return nullptr;
    }
    left->type = 14;
    right->type = 14;
    // The left side has to run back towards the rule's start, so that each piece begins where the
    // one before ended.
    item_reverse(left);
    const zgeomline_tag& rs = seg_of(rule);
    // How far the cap's two tips stand out; with W = 2 and R = 3 it is 1.3.
    const float k = 0.65f * std::min(w.W, w.R);
    auto end_cap = [&](const zcoord_tag& from, const zcoord_tag& at, const zcoord_tag& out_dir, const zcoord_tag& to) {
        // out_dir points away from the rule; the cap runs from one side to the other.
        const zcoord_tag q1{from.x + k * out_dir.x, from.y + k * out_dir.y};
        const zcoord_tag q2{to.x + k * out_dir.x, to.y + k * out_dir.y};
        zitem* cap = nullptr;
        // The cap goes out, back to the rule's end point and out again. With k = 1.3 its points
        // lie 0, 1.3, 0, 1.3 and 0 beyond the rule's end.
        const zcoord_tag pts[5] = {from, q1, at, q2, to};
        for (int i = 0; i < 4; ++i) {
            // The copy supplies the type and other attributes; its geometry is replaced by the
            // straight piece.
            zitem* c = item_copy(right);
            c->link = nullptr;
            seg_set_line(&item_as_line(c)->seg, &pts[i], &pts[i + 1]);
            itemlist_concat(c, &cap);
        }
        return cap;
    };
    zcoord_tag ds, de;
    seg_start_dir(&rs, &ds);
    seg_end_dir(&rs, &de);
    zitem* out = left;
    // The start direction points into the rule, so it is negated to make the cap stand outward.
    itemlist_concat(end_cap(seg_of(left).end, rs.start, zcoord_tag{-ds.x, -ds.y}, seg_of(right).start), &out);
    itemlist_concat(right, &out);
    itemlist_concat(end_cap(seg_of(right).end, rs.end, de, seg_of(left).start), &out);
    return out;
}

// Scales the subtype so that 255 stands for the full notch_scale. With subtype 51, notch_scale 10
// and notch_base 1, shape is 51 * 10 / 255 = 2 and push is 3.
void notch_depths(const zitem* notch_item, float* push, float* shape)
{
    const zregionwork& w = regionwork();
    *shape = static_cast<float>(notch_item->subtype) * w.notch_scale / 255.0f;
    *push = w.notch_base + *shape;
}

// The cotangent of the angle: 1 at 45 degrees, about 1.73 at 30. When the sine is below 0.01,
// which includes zero and negative sines, it returns 100, so there is no division by zero.
float notch_flank_factor(float angle)
{
    const float s = std::sin(angle);
    return s < 0.01f ? 100.0f : std::cos(angle) / s;
}

namespace {

// A circle the path is led round. pos is its centre's position along the item, used for sorting; a
// radius of 0 stands for an end point of the item.
struct wrap_circle {
    zcoord_tag c;
    float r;
    float pos;
};

// Turns v by the angle whose cosine is c and sine is s; a positive s turns counter-clockwise.
zcoord_tag rot(const zcoord_tag& v, float c, float s) { return zcoord_tag{c * v.x - s * v.y, s * v.x + c * v.y}; }

// The tangent point on the circle of the line from p that leaves the circle
// on its right (from_point), or of the line into p that does (into p).
zcoord_tag tangent_point(const zcoord_tag& p, const wrap_circle& k, bool from_point)
{
    float d = 0.0f;
    const zcoord_tag u = unit_of(k.c.x - p.x, k.c.y - p.y, &d);
    if (d <= k.r)
        return p;  // the point is on or inside the circle: no tangent
    // Right triangle of p, centre and tangent point: with d = 5 and r = 3, s is 0.6, c is 0.8 and
    // the tangent is 4 long.
    const float s = k.r / d, c = std::sqrt(std::max(0.0f, 1.0f - s * s));
    // A line leaving p must pass to the left of the centre. For a line into p the view from p is
    // reversed, so the turn is too.
    const zcoord_tag t = rot(u, c, from_point ? s : -s);
    const float l = d * c;
    return zcoord_tag{p.x + l * t.x, p.y + l * t.y};
}

// The direction of the tangent from circle a to circle b that keeps both on
// its right (a radius of 0 is a point).
zcoord_tag right_tangent_dir(const wrap_circle& a, const wrap_circle& b)
{
    float d = 0.0f;
    const zcoord_tag e = unit_of(b.c.x - a.c.x, b.c.y - a.c.y, &d);
    // The line turns from the centre line by the angle whose sine is the difference of radii over
    // the distance; equal radii give a parallel line. The clamp covers a circle lying inside the
    // other, where no such tangent exists.
    const float sb = d > 0.0f ? std::clamp((b.r - a.r) / d, -1.0f, 1.0f) : 0.0f;
    const float cb = std::sqrt(std::max(0.0f, 1.0f - sb * sb));
    return rot(e, cb, sb);
}

// Clockwise arc about the circle from a to b (nothing when they coincide).
zitem* wrap_arc(const zitem* tmpl, const wrap_circle& k, const zcoord_tag& a, const zcoord_tag& b)
{
    if (point_same(&a, &b))
        return nullptr;
    const float a1 = std::atan2(a.y - k.c.y, a.x - k.c.x);
    const float a2 = std::atan2(b.y - k.c.y, b.x - k.c.x);
    // Brought into the range above -360 up to 0 degrees, so the arc runs clockwise. From -170 to
    // 170 degrees the difference is 340, which becomes -20; from 170 to -170 it is -340 and stays.
    float sweep = a2 - a1;
    while (sweep > 0.0f)
        sweep -= geom_2pi;
    while (sweep <= -geom_2pi)
        sweep += geom_2pi;
    zitem* arc = item_copy(tmpl);
    arc->link = nullptr;
    // The pieces carry no bridge pattern of their own; the item's own record is not changed in
    // this respect.
    item_bridge_pattern_set(nullptr, arc);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.start = a;
    s.end = b;
    s.centre = k.c;
    s.radius = k.r;
    s.sweep = sweep;
    s.length = std::fabs(sweep) * k.r;
    return arc;
}

zitem* wrap_line(const zitem* tmpl, const zcoord_tag& a, const zcoord_tag& b)
{
    zitem* c = item_copy(tmpl);
    c->link = nullptr;
    item_bridge_pattern_set(nullptr, c);
    seg_set_line(&item_as_line(c)->seg, &a, &b);
    return c;
}

}  // namespace

// Replaces the item by a path of lines and clockwise arcs that keeps the circles on its right. The
// item is treated as the straight line between its ends, and the circles are only read. Returns
// the last piece, from which a caller can go on along the chain, or the item itself, unchanged,
// when no circle is wrapped.
zitem* outline_notch_insert(zitem* item, const zitem* circles)
{
    const zgeomline_tag& is = seg_of(item);
    const zcoord_tag p0 = is.start, p1 = is.end;
    float len = 0.0f;
    const zcoord_tag dir = unit_of(p1.x - p0.x, p1.y - p0.y, &len);
    std::vector<wrap_circle> ks;
    for (const zitem* c = circles; c != nullptr; c = c->link) {
        const zgeomline_tag& cs = seg_of(c);
        if (cs.radius <= 0.0f)
            continue;
        // Projection of the centre on the line: for an item along x from (0, 0), a circle at (3,
        // 4) gets position 3.
        const float pos = (cs.centre.x - p0.x) * dir.x + (cs.centre.y - p0.y) * dir.y;
        ks.push_back(wrap_circle{cs.centre, cs.radius, pos});
    }
    if (ks.empty())
        return item;
    std::stable_sort(ks.begin(), ks.end(), [](const wrap_circle& a, const wrap_circle& b) { return a.pos < b.pos; });
    // Only the circles the path meets are wrapped: the path keeps every
    // circle on its right, so at each one it turns right. A circle where it
    // would turn left lies on the right of the tangent between its
    // neighbours already (wrapped, the path went the long way round it and
    // crossed itself); it is passed by, and its neighbours are looked at again.
    {
        std::vector<wrap_circle> path;
        // The item's ends join as circles of radius 0, so the first and last real circle are
        // tested like the rest.
        path.push_back(wrap_circle{p0, 0.0f, 0.0f});
        path.insert(path.end(), ks.begin(), ks.end());
        path.push_back(wrap_circle{p1, 0.0f, len});
        for (size_t i = 1; i + 1 < path.size();) {
            const zcoord_tag in = right_tangent_dir(path[i - 1], path[i]);
            const zcoord_tag out = right_tangent_dir(path[i], path[i + 1]);
            // A positive cross product is a left turn. On a line from (0, 0) to (10, 0), a circle
            // of radius 1 at (5, -3) sends the path down and up again and is dropped; at (5, 0) it
            // sends it up and down and is kept.
            if (vec_cross(&in, &out) > 1e-5f) {
                path.erase(path.begin() + static_cast<long>(i));
                // The circle before now has a new outgoing tangent, so it is tested again; index 0
                // is the start point and is never tested.
                i = i > 1 ? i - 1 : 1;
                continue;
            }
            ++i;
        }
        ks.assign(path.begin() + 1, path.end() - 1);
        if (ks.empty())
            return item;
    }

    // Saved now, because the item's link is overwritten when the pieces are put in.
    zitem* const after = item->link;
    zitem* pieces = nullptr;
    auto add = [&](zitem* it) {
        if (it != nullptr)
            itemlist_concat(it, &pieces);
    };
    zcoord_tag at = tangent_point(p0, ks.front(), true);
    add(wrap_line(item, p0, at));
    for (size_t i = 0; i + 1 < ks.size(); ++i) {
        const wrap_circle& k1 = ks[i];
        const wrap_circle& k2 = ks[i + 1];
        const zcoord_tag u = right_tangent_dir(k1, k2);
        const zcoord_tag nr{u.y, -u.x};  // right normal of the tangent
        // The point opposite the right normal: for a tangent along +x the normal is (0, -1), so
        // the line touches the top of the circle and leaves it on the right.
        const zcoord_tag t1{k1.c.x - k1.r * nr.x, k1.c.y - k1.r * nr.y};
        const zcoord_tag t2{k2.c.x - k2.r * nr.x, k2.c.y - k2.r * nr.y};
        add(wrap_arc(item, k1, at, t1));
        add(wrap_line(item, t1, t2));
        // The next arc begins where this tangent arrives, which keeps the pieces joined.
        at = t2;
    }
    const zcoord_tag last = tangent_point(p1, ks.back(), false);
    add(wrap_arc(item, ks.back(), at, last));
    add(wrap_line(item, last, p1));

    // The item's own record takes the first piece's geometry.
    zitem* first = pieces;
    // Pointers to the item stay valid, so the link from the item before needs no change. The first
    // piece's record is then cut off and freed.
    item_as_line(item)->seg = seg_of(first);
    item->link = first->link;
    first->link = nullptr;
    item_free(&first);
    zitem* tail = item;
    while (tail->link != nullptr)
        tail = tail->link;
    tail->link = after;
    return tail;
}

// Looks for a crossing of a and c and moves an end of b to it, together with an end of c in mode 1
// or of a in the other mode. Without an accepted crossing it returns false and changes nothing.
bool items_trim_to_crossing(int mode, zitem* a, zitem* b, zitem* c)
{
    const float tol = regionwork().W;
    zgeomline_tag& sa = item_as_line(a)->seg;
    zgeomline_tag& sc = item_as_line(c)->seg;
    int16_t n = 0;
    zcoord_tag x[2];
    seg_intersect_tol(&sa, &sc, tol, &n, &x[0], &x[1]);
    const zcoord_tag* hit = nullptr;
    // The first crossing that passes the test is taken, even if the second would pass as well.
    for (int i = 0; i < n && i < 2 && hit == nullptr; ++i) {
        zcoord_tag foot;
        float along_a = 0.0f, along_c = 0.0f, off = 0.0f;
        seg_project_point(&sa, &x[i], &foot, &along_a, &off);
        seg_project_point(&sc, &x[i], &foot, &along_c, &off);
        if (mode == 1) {
            // The crossing must lie in the first half of c: with a length of 10, position 4 passes
            // and 6 does not.
            if (along_c <= 0.5f * sc.length && along_a <= sa.length + geom_tol)
                hit = &x[i];
        } else if (along_a >= 0.5f * sa.length && along_a <= sa.length + tol) {
            hit = &x[i];
        }
    }
    if (hit == nullptr)
        return false;
    // Both ends get the same point, so the two trimmed items meet exactly there.
    const zcoord_tag p = *hit;
    zgeomline_tag& sb = item_as_line(b)->seg;
    if (mode == 1) {
        seg_move_end(2, &p, &sc);
        seg_move_end(1, &p, &sb);
    } else {
        seg_move_end(1, &p, &sa);
        seg_move_end(2, &p, &sb);
    }
    return true;
}
