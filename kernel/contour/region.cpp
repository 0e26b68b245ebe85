// Region booleans and the join of kept boundary pieces into loops. The side
// codes live in the items' line-number words for the length of one call;
// the join keeps a tail for every appended piece so that a take-back always
// cuts where the last piece began.

#include "kernel/contour/region.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/geom/chain_split.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/loop_nest.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/record_pool.h"
#include "kernel/contour/region_classify.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"

namespace {

// Nodes go back here in regionlist_free with their old contents, so region_new has to take them
// zeroed. The pool is shared by every call in the process.
zrecordpool<zregionnode> region_pool;

// Both the widest gap a chain steps over to the next wanted piece and the distance at which a
// point counts as lying on a piece.
constexpr float join_tol = 0.02f;
// Tested on x and y separately, so a diagonal gap just under 0.0212 still closes a chain.
constexpr float close_tol = 0.015f;
// Least area per unit of boundary length, 0.00375. A long strip of width w and length L has area
// w*L and a boundary of about 2*L, so it survives only when w is at least about 0.0075.
constexpr float sliver_ratio = 0.75f * 0.005f;

// A position on a piece: the item, its index and the foot point.
struct zpiecepos {
    // Counts from 0 at the head of the piece; -1 means no item was found.
    int index;
    zitem* item;
    zcoord_tag foot;
    float along;   // along the whole piece
    float dist;
};

// Measures the point against each item and keeps the smallest distance. The comparison is strict,
// so at a joint shared by two items the earlier one wins. An empty piece gives index -1 and
// distance 1e10, which fails every tolerance test made on the result.
zpiecepos piece_nearest(zitem* items, const zcoord_tag& p)
{
    zpiecepos best{-1, nullptr, {}, 0.0f, 1e10f};
    float run = 0.0f;
    int i = 0;
    for (zitem* it = items; it != nullptr; it = it->link, ++i) {
        zcoord_tag f;
        float al = 0.0f, d = 0.0f;
        item_nearest_point(&p, it, &f, &al, &d);
        // The lengths of the items already passed are added: with items of length 3 and 5, a foot
        // 2 along the second one lies at 5.
        if (d < best.dist) best = zpiecepos{i, it, f, run + al, d};
        run += item_length(it);
    }
    return best;
}

// Copies of the part of the piece between two positions (from before to).
zitem* piece_sub(zitem* items, const zpiecepos& from, const zpiecepos& to)
{
    zitem* out = nullptr;
    zitem* tail = nullptr;
    int i = 0;
    // Only indexes from.index to to.index are copied. When both positions fall on the same item,
    // the single copy is trimmed at both ends, so from must lie before to on it.
    for (zitem* it = items; it != nullptr && i <= to.index; it = it->link, ++i) {
        if (i < from.index) continue;
        zitem* c = item_copy(it);
        c->link = nullptr;
        if (i == from.index) {
            // An end already at the foot point is left alone, which avoids a trim that would cut
            // nothing or everything.
            const zcoord_tag s = item_start_point_val(c);
            if (!point_same(&s, &from.foot)) item_trim_at_point(2, &from.foot, c);
        }
        if (i == to.index) {
            const zcoord_tag e = item_end_point_val(c);
            if (!point_same(&e, &to.foot)) item_trim_at_point(1, &to.foot, c);
        }
        // Trimming near a joint can leave a remnant of almost no length. It is dropped, so the
        // result can be null when the two positions nearly coincide; callers have to allow for
        // that.
        if (item_length(c) < geom_tol) {
            item_free(&c);
            continue;
        }
        itemlist_append_tail(c, &out, &tail);
    }
    return out;
}

// Takes the piece out without freeing it. A piece that is not on the list leaves the list as it
// is, but its next field is cleared in either case, so a caller walking the list must not step on
// from p afterwards.
void piece_unlink(zchainpiece* p, zchainpiece** list)
{
    zchainpiece** s = list;
    while (*s != nullptr && *s != p) s = &(*s)->next;
    if (*s == p) *s = p->next;
    p->next = nullptr;
}

// A bridging piece whose interior joint touches a wanted piece's end is cut there.
void pieces_split_at_touches(zchainpiece* wanted, zchainpiece* bridging)
{
    for (zchainpiece* b = bridging; b != nullptr; b = b->next) {
        zitem* prev = b->items;
        for (zitem* it = prev != nullptr ? prev->link : nullptr; it != nullptr; prev = it, it = it->link) {
            // The walk begins at the second item, so only joints inside the piece are tested and
            // its own two ends never cause a cut.
            const zcoord_tag j = item_start_point_val(it);
            bool touch = false;
            for (zchainpiece* w = wanted; w != nullptr && !touch; w = w->next)
                touch = point_same(&j, &w->start) || point_same(&j, &w->end);
            if (!touch) continue;
            // The chain is cut before the refreshes, because both halves have to be measured as
            // separate pieces: b now ends at the joint where n begins.
            prev->link = nullptr;
            zchainpiece* n = chainpiece_new();
            n->items = it;
            chainpiece_refresh(n);
            chainpiece_refresh(b);
            n->next = b->next;
            b->next = n;
            b = n;
            break;
        }
    }
}

// Lengthens each piece for as long as exactly one other piece starts at its end. Two or more
// starters make a junction, where the choice is left to pieces_build_loops; none means a loose
// end. With pieces A-B, B-C, C-D and C-E, the first two become A-C and the growth stops at C.
void pieces_join_unique(zchainpiece** list)
{
    for (zchainpiece* p = *list; p != nullptr; p = p->next) chainpiece_refresh(p);
    for (zchainpiece* q = *list; q != nullptr; q = q->next) {
        for (;;) {
            // A piece that has closed on itself is a finished loop; going on would attach another
            // piece that merely touches its start.
            if (point_same(&q->start, &q->end)) break;
            zchainpiece* only = nullptr;
            int n = 0;
            for (zchainpiece* p = *list; p != nullptr; p = p->next)
                if (p != q && point_same(&p->start, &q->end)) {
                    only = p;
                    ++n;
                }
            if (n != 1) break;
            piece_unlink(only, list);
            itemlist_concat(only->items, &q->items);
            // The items now belong to q, so the emptied record is released without them.
            only->items = nullptr;
            chainpiece_release(&only);
            chainpiece_refresh(q);
        }
    }
}

bool piece_along(zitem* items, const zcoord_tag& p)
{
    return piece_nearest(items, p).dist <= join_tol;
}

// Joins pieces that share a stretch, so that the stretch is held once. Each merge changes P and
// removes Q, which makes the running walks and P's box stale, so the search begins again from the
// head of the list. The guard caps the number of passes.
void pieces_merge_overlaps(zchainpiece** list)
{
    bool merged = true;
    int guard = 0;
    while (merged && ++guard < 10000) {
        merged = false;
        for (zchainpiece* p = *list; p != nullptr && !merged; p = p->next) {
            zsize_tag pb;
            itemlist_extent(p->items, &pb);
            for (zchainpiece* q = p->next; q != nullptr && !merged; q = q->next) {
                zsize_tag qb;
                itemlist_extent(q->items, &qb);
                // Cheap rejection by boxes before the four point-to-piece measurements, each of
                // which walks a whole piece.
                if (!extent_overlap_tol(&pb, &qb, join_tol)) continue;
                const bool qs_on_p = piece_along(p->items, q->start), qe_on_p = piece_along(p->items, q->end);
                const bool ps_on_q = piece_along(q->items, p->start), pe_on_q = piece_along(q->items, p->end);
                // Both ends of one piece on the other do not make it lie along
                // it (it may bulge away between them): that is tested too, so
                // that no stretch of boundary is dropped for a coincidence of ends.
                if (qs_on_p && qe_on_p && chain_lies_along_chain(q->items, p->items)) {
                    // Q lies along P: dropped.
                } else if (ps_on_q && pe_on_q && chain_lies_along_chain(p->items, q->items)) {
                    // P lies along Q, so P's record takes over Q's longer chain. Clearing q->items
                    // keeps the clean-up below from freeing what P now holds.
                    itemlist_free(&p->items);
                    p->items = q->items;
                    q->items = nullptr;
                } else if (qs_on_p && pe_on_q) {
                    // Q begins on P and runs past its end. With P covering 0 to 10 and Q covering
                    // 6 to 15 on one line, only the part from 10 to 15 is copied and put after P.
                    const zpiecepos at = piece_nearest(q->items, p->end);
                    zpiecepos end{-1, nullptr, q->end, 0, 0};
                    int n = 0;
                    for (zitem* it = q->items; it != nullptr; it = it->link) ++n;
                    end.index = n - 1;
                    itemlist_concat(piece_sub(q->items, at, end), &p->items);
                } else if (qe_on_p && ps_on_q) {
                    // The mirror case: Q runs into P from before its start. With Q covering 0 to
                    // 10 and P covering 6 to 15, the part from 0 to 6 becomes the head and P
                    // follows it.
                    const zpiecepos at = piece_nearest(q->items, p->start);
                    zpiecepos start{0, q->items, q->start, 0, 0};
                    zitem* head = piece_sub(q->items, start, at);
                    itemlist_concat(p->items, &head);
                    p->items = head;
                } else {
                    continue;
                }
                piece_unlink(q, list);
                // The extension cases used copies made by piece_sub, so Q's own items are still
                // here to be freed.
                itemlist_free(&q->items);
                chainpiece_release(&q);
                // Pieces matched within a tolerance meet only roughly. Each item's end is moved to
                // the exact start of the next, even for differences below what point_same notices,
                // before tangent neighbours are joined.
                for (zitem* it = p->items; it != nullptr && it->link != nullptr; it = it->link) {
                    const zcoord_tag s = item_start_point_val(it->link);
                    const zcoord_tag e = item_end_point_val(it);
                    if (!point_same(&s, &e) || s.x != e.x || s.y != e.y) item_end_point_set(it, s, false);
                }
                chain_join_tangent(p->items, geom_tol, false);
                merged = true;
                break;
            }
            if (merged) break;
        }
    }
    for (zchainpiece* p = *list; p != nullptr; p = p->next) chainpiece_refresh(p);
}

// Adds alternative routes where two bridging pieces overlap: one piece up to the meeting point,
// then on along the other. The originals stay on the list, since the new pieces are built from
// copies, and piece_bridge_find may pick either.
void pieces_add_combinations(zchainpiece** list)
{
    // The pieces present at entry are noted first, so that a combination appended during the walk
    // is not combined again.
    std::vector<zchainpiece*> entry;
    for (zchainpiece* p = *list; p != nullptr; p = p->next) entry.push_back(p);
    for (size_t i = 0; i < entry.size(); ++i) {
        zchainpiece* p = entry[i];
        for (size_t j = i + 1; j < entry.size(); ++j) {
            zchainpiece* q = entry[j];
            zitem* made = nullptr;
            auto on = [](zitem* items, const zcoord_tag& pt) { return piece_nearest(items, pt).dist <= geom_tol; };
            auto upto = [](zitem* items, const zcoord_tag& pt) {
                const zpiecepos at = piece_nearest(items, pt);
                return piece_sub(items, zpiecepos{0, items, item_start_point_val(items), 0, 0}, at);
            };
            auto after = [](zitem* items, const zcoord_tag& pt) {
                const zpiecepos at = piece_nearest(items, pt);
                int n = 0;
                for (zitem* it = items; it != nullptr; it = it->link) ++n;
                return piece_sub(items, at, zpiecepos{n - 1, chain_last(items), item_end_point_val(chain_last(items)), 0, 0});
            };
            // Four ways to meet, tried in turn: Q starts on P, P starts on Q, Q ends on P, P ends
            // on Q. The first two keep the lead-in of one and the whole of the other; the last two
            // keep one whole and the rest of the other.
            if (on(p->items, q->start)) {
                made = upto(p->items, q->start);
                itemlist_concat(itemlist_copy(q->items), &made);
            } else if (on(q->items, p->start)) {
                made = upto(q->items, p->start);
                itemlist_concat(itemlist_copy(p->items), &made);
            } else if (on(p->items, q->end)) {
                made = itemlist_copy(q->items);
                itemlist_concat(after(p->items, q->end), &made);
            } else if (on(q->items, p->end)) {
                made = itemlist_copy(p->items);
                itemlist_concat(after(q->items, p->end), &made);
            }
            if (made != nullptr) {
                chainpiece_append(made, list);
                // At most one combination is made for each first piece, which keeps growth linear:
                // four pieces at entry give at most three more.
                break;
            }
        }
    }
}

// Bridge mode 0: a bridging piece from the cursor to the chain's start or
// the start of a piece of the check list (the wanted pieces, or, asked
// again, the bridging pieces themselves, so that a run of them is walked).
zchainpiece* piece_bridge_find(zchainpiece* bridging, const zcoord_tag& cursor, const zcoord_tag& start,
                               zchainpiece* check)
{
    // The whole list is tried at the tight radius before a looser one is allowed. A piece starting
    // 0.018 from the cursor is considered only in the second round, after every piece within 0.01
    // has failed. The same radius applies to both ends.
    for (float r : {0.01f, 0.02f, 0.03f})
        for (zchainpiece* b = bridging; b != nullptr; b = b->next) {
            if (!point_within(&b->start, &cursor, r)) continue;
            if (point_within(&b->end, &start, r)) return b;
            // When the check list is the bridging list itself, b must not count as its own
            // continuation, as a nearly closed piece otherwise would.
            for (zchainpiece* c = check; c != nullptr; c = c->next)
                if (c != b && point_within(&b->end, &c->start, r)) return b;
        }
    return nullptr;
}

// Bridge mode 1: the part of a bridging piece from near the cursor to near
// the chain's start or a wanted piece's start, as a new piece after it.
zchainpiece* piece_bridge_cut(zchainpiece** bridging, const zcoord_tag& cursor, const zcoord_tag& start,
                              zchainpiece* wanted)
{
    for (zchainpiece* b = *bridging; b != nullptr; b = b->next) {
        const float total = itemlist_length(b->items);
        const zpiecepos c = piece_nearest(b->items, cursor);
        // The cursor has to lie on the piece with some length left ahead of it; from the very end
        // there is nothing to walk.
        if (!(c.dist <= join_tol) || !(c.along < total - geom_tol)) continue;
        zpiecepos t{-1, nullptr, {}, 0, 1e10f};
        zcoord_tag target{};
        // Pieces are walked forward only. With the cursor at 3 along a piece, a target at 7 is
        // accepted and one at 2 is refused, however close it lies to the piece.
        auto try_target = [&](const zcoord_tag& p) {
            const zpiecepos q = piece_nearest(b->items, p);
            if (q.dist <= join_tol && q.along > c.along) {
                t = q;
                target = p;
                return true;
            }
            return false;
        };
        // The chain's own start is tried before the wanted pieces, so a chance to close the loop
        // comes first.
        bool found = try_target(start);
        for (zchainpiece* w = wanted; w != nullptr && !found; w = w->next) found = try_target(w->start);
        if (!found) continue;
        // The stretch is the whole piece, so the piece itself is handed out and no copy is made.
        if (c.along <= geom_tol && t.along >= total - geom_tol) return b;
        zitem* part = piece_sub(b->items, c, t);
        // piece_sub gives nothing for a stretch shorter than geom_tol. A straight line carrying
        // the type and pointage of the piece's first item stands in, so the caller still gets a
        // usable piece.
        if (part == nullptr) part = item_new_line_typed(&cursor, &target, b->items->type, b->items->pointage);
        zchainpiece* n = chainpiece_new();
        n->items = part;
        chainpiece_refresh(n);
        // The source piece stays on the list and can be cut again for another chain. The new one
        // is linked in too, because the caller unlinks whatever it is given from that list.
        n->next = b->next;
        b->next = n;
        return n;
    }
    return nullptr;
}

// Moves the start of an item to exactly p, so that neighbours share identical coordinates and not
// merely close ones. An item already there is not touched.
void item_start_to(zitem* it, const zcoord_tag& p)
{
    const zcoord_tag s = item_start_point_val(it);
    if (s.x == p.x && s.y == p.y) return;
    if (it->kind == TBEZIER) item_as_bezier(it)->start = p;
    else item_set_start(&p, it);
}

// Wraps a finished chain as a loop at the end of the list. The loop takes over the chain, and its
// tree is built over those same items, so gaps are closed before the tree is made.
void loop_emit(zitem* chain, int16_t bridge_mode, zloop** loops)
{
    if (bridge_mode == 1) chain_close_gaps(chain);
    zloop* l = nullptr;
    loop_new(&l);
    // Exactly ten characters are copied, blanks included and without a terminating zero.
    std::memcpy(l->name, "H         ", 10);
    l->group = 1000;
    l->items = chain;
    l->tree = loop_tree_build(chain);
    looplist_append(l, loops);
}

// The box loop_tree_build would give the chain's tree.
zsize_tag chain_tree_box(const zitem* chain)
{
    zsize_tag box;
    extent_init(&box);
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        // These kinds must be passed over just as the tree build does, or the early box test in
        // regionlist_union would work with a different box from the tree's.
        if (it->kind == TCONLINE || it->kind == TMASK) continue;
        zsize_tag b;
        item_extent(const_cast<zitem*>(it), &b);
        extent_union(&b, &box);
    }
    return box;
}

// The old nodes go first because the conversion can replace the items they refer to. The chain is
// passed by address, since its head may be replaced as well.
void region_tree_rebuild(zitem** chain, zitemtree** tree)
{
    if (*tree != nullptr) itemtree_free_nodes(tree);
    chain_beziers_to_lines(chain);
    *tree = loop_tree_build(*chain);
}

}  // namespace

// A zeroed node has no items and no tree; a null tree is how the union recognises a region whose
// tree is not built yet.
zregionnode* region_new()
{
    zregionnode* r = pool_take_zeroed(region_pool);
    return r;
}

// Takes over the chain and adds it as the last region. A chain with negative signed area is
// reversed, so that all regions run the same way round, which the forward-only joining of pieces
// relies on. A null chain adds no region.
void region_node_close(zitem* chain, zregionnode** list)
{
    if (chain == nullptr) return;
    if (path_signed_area(chain) < 0) chain_reverse(&chain);
    zregionnode* r = region_new();
    r->items = chain;
    zregionnode** s = list;
    while (*s != nullptr) s = &(*s)->next;
    *s = r;
}

void regionlist_free(zregionnode** list)
{
    while (*list != nullptr) {
        // The successor is read before the node is pushed, since pool_push overwrites next with
        // the pool's own link.
        zregionnode* r = *list;
        *list = r->next;
        // With a tree present the items are freed through it; otherwise the chain is freed
        // directly. A caller that wants to keep the items must free the tree nodes and clear items
        // beforehand.
        if (r->tree != nullptr) itemtree_free(&r->tree);
        else itemlist_free(&r->items);
        pool_push(region_pool, r);
    }
}

// Builds chains greedily: takes a wanted piece, then keeps adding the nearest wanted piece that
// starts at the cursor, or failing that a bridging piece. Both lists are used up. With close set,
// a chain that cannot be closed is shortened or dropped; without it, an open chain goes on to the
// area test as it stands.
void pieces_build_loops(zchainpiece** wanted, zchainpiece** bridging, bool close, int16_t bridge_mode,
                        zloop** loops)
{
    // The order matters: duplicates go before anything is cut, and bridging pieces are split at
    // wanted ends before they are combined or merged.
    pieces_drop_duplicate_loops(wanted, bridging);
    pieces_split_at_touches(*wanted, *bridging);
    if (bridge_mode == 0) {
        pieces_add_combinations(bridging);
    } else {
        pieces_join_unique(wanted);
        pieces_merge_overlaps(bridging);
    }
    // One allowance for all chains of the call, spent by additions and take-backs alike. Four
    // wanted and three bridging pieces give 13 steps. In mode 1 a bridging piece can be cut again
    // and again, so the lists running out would not by itself end the loop.
    int budget = 6;
    for (zchainpiece* p = *wanted; p != nullptr; p = p->next) ++budget;
    for (zchainpiece* p = *bridging; p != nullptr; p = p->next) ++budget;
    while (*wanted != nullptr) {
        zchainpiece* first = *wanted;
        *wanted = first->next;
        zitem* chain = first->items;
        const zcoord_tag start = first->start;
        zcoord_tag cursor = first->end;
        chainpiece_release(&first);
        // Holds the last item of each piece in the chain, the first piece included, so its size
        // stays one above appended.
        std::vector<zitem*> tails{chain_last(chain)};
        int appended = 0;
        bool closed = point_same(&start, &cursor);
        while (!closed && budget > 0) {
            --budget;
            zchainpiece* take = nullptr;
            float best = 1e10f;
            for (zchainpiece* p = *wanted; p != nullptr; p = p->next) {
                const float d = point_dist(p->start.x, p->start.y, cursor.x, cursor.y);
                if (d < best) {
                    best = d;
                    take = p;
                }
            }
            zchainpiece** from = wanted;
            if (take == nullptr || !(best < join_tol)) {
                take = nullptr;
                if (appended <= budget + appended) {
                    if (bridge_mode == 0) {
                        // A bridge that leads straight to the chain's start or to a wanted piece
                        // is preferred; only then is one accepted that leads to a further bridge.
                        take = piece_bridge_find(*bridging, cursor, start, *wanted);
                        if (take == nullptr) take = piece_bridge_find(*bridging, cursor, start, *bridging);
                    } else {
                        take = piece_bridge_cut(bridging, cursor, start, *wanted);
                    }
                    from = bridging;
                }
            }
            if (take != nullptr) {
                piece_unlink(take, from);
                // The gap allowed by the tolerance is closed by moving the new piece's start; the
                // part of the chain already built stays put.
                item_start_to(take->items, cursor);
                cursor = take->end;
                // Noted before the join, while the piece can still be walked alone. The items are
                // moved and not copied, so the pointer stays good in the chain.
                zitem* last = chain_last(take->items);
                itemlist_concat(take->items, &chain);
                take->items = nullptr;
                chainpiece_release(&take);
                tails.push_back(last);
                ++appended;
                closed = point_same(&start, &cursor);
                continue;
            }
            if (!close) break;
            zcoord_tag s, e;
            chain_end_points(chain, &s, &e);
            // No continuation was found, but the ends are near enough to count as closed; the
            // start is moved onto the end further down.
            if (std::fabs(s.x - e.x) < close_tol && std::fabs(s.y - e.y) < close_tol) {
                closed = true;
                break;
            }
            // Mode 0 does not take pieces back, and a chain of its first piece alone has nothing
            // to give up, so the chain is dropped.
            if (bridge_mode == 0 || appended == 0) {
                itemlist_free(&chain);
                break;
            }
            // Take back the last appended piece: cut after the tail before it.
            tails.pop_back();
            // With tails a, c and f, f is popped and everything after c is freed, so the cursor
            // returns to the end of c. The removed piece is not put back on its list, which lets
            // the next step find another continuation.
            zitem* keep = tails.back();
            itemlist_free(&keep->link);
            cursor = item_end_point_val(keep);
            --appended;
        }
        if (chain == nullptr) continue;
        if (close) {
            bool back = false;
            chain_drop_closing_backtrack(&chain, &back);
            if (!back && chain != nullptr) {
                // Makes the loop close exactly. The end is read only after the backtrack removal,
                // which may have changed the chain.
                const zcoord_tag e = item_end_point_val(chain_last(chain));
                item_start_to(chain, e);
            }
        }
        if (chain == nullptr) continue;
        const double area = std::fabs(path_signed_area(chain));
        // Drops slivers left between nearly coincident boundaries. The measure is relative: a loop
        // with a boundary of 40 needs an area of at least 0.15.
        if (area < itemlist_length(chain) * sliver_ratio) {
            itemlist_free(&chain);
            continue;
        }
        loop_emit(chain, bridge_mode, loops);
    }
    // The wanted list is empty by now; bridging pieces that no chain used are freed here.
    chainpiece_list_free(bridging);
}

// Splits both outlines where they cross, classifies each against the other and joins the pieces
// the mode asks for. A is only read, as the work is done on a copy; B and its tree are used up, so
// the caller must not touch them afterwards.
void region_boolean(const zitem* a, zitem* b, zitemtree* b_tree, int16_t mode, zloop** loops)
{
    *loops = nullptr;
    zitem* ca = itemlist_copy(a);
    if (b_tree != nullptr) itemtree_free_nodes(&b_tree);
    chain_mark_twin_bridges(ca);
    chain_mark_twin_bridges(b);
    zitemtree* ta = loop_tree_build(ca);
    zitemtree* tb = loop_tree_build(b);
    itemtree_split_crossings_tol(ta, tb, geom_tol);
    // Splitting has added items and Bezier curves become lines, so both trees are built anew
    // before anything is located in them.
    region_tree_rebuild(&ca, &ta);
    region_tree_rebuild(&b, &tb);
    // Classes into side tables first: the trees read line numbers while locating.
    std::vector<int16_t> sa, sb;
    chain_classify_by_region(tb, false, ca);
    for (zitem* it = ca; it != nullptr; it = it->link) sa.push_back(it->line);
    {
        // Restore A's line numbers for its tree before B is located in it.
        itemtree_free_nodes(&ta);
        ta = loop_tree_build(ca);
    }
    chain_classify_by_region(ta, false, b);
    size_t i = 0;
    // Building A's tree again renumbered its items, so the saved classes are written back before
    // the grouping reads them.
    for (zitem* it = ca; it != nullptr; it = it->link) it->line = sa[i++];
    // The mode's two bits pick the class kept from each outline. Modes 0 to 3 give A and B the
    // codes 1 and 1, 2 and 1, 1 and 2, 2 and 2. Each grouping call is also told whether the other
    // outline's code is 2.
    const int16_t code_a = static_cast<int16_t>((mode & 1) + 1);
    const int16_t code_b = mode > 1 ? 2 : 1;
    zchainpiece* wanted = nullptr;
    zchainpiece* bridging = nullptr;
    chain_group_by_class(ca, code_a, code_b == 2, &wanted, &bridging);
    chain_group_by_class(b, code_b, code_a == 2, &wanted, &bridging);
    itemtree_free(&ta);
    itemtree_free(&tb);
    pieces_build_loops(&wanted, &bridging, true, 1, loops);
}

// Answers the simple cases by position alone and leaves the rest to region_boolean. B and its tree
// are used up on every path; A stays the caller's, and a tree built here for A is freed here. A
// null B gives no loops, whatever the mode.
void region_combine(zitem* a, zitemtree* a_tree, zitem* b, zitemtree* b_tree, int16_t mode, zloop** loops)
{
    *loops = nullptr;
    if (b == nullptr) {
        if (b_tree != nullptr) itemtree_free(&b_tree);
        return;
    }
    if (b_tree == nullptr) b_tree = loop_tree_build(b);
    zitemtree* own_a = nullptr;
    if (a_tree == nullptr) a_tree = own_a = loop_tree_build(a);
    auto boolean = [&]() {
        region_boolean(a, b, b_tree, mode, loops);
        int16_t count = 0;
        if (*loops != nullptr) {
            looplist_nest(true, loops, &count);
            looplist_join_groups(*loops);
        }
        if (own_a != nullptr) itemtree_free_nodes(&own_a);
    };
    bool cross = false;
    // The union takes the full route in any case, so the crossing test would be wasted on it.
    if (mode != REGION_OR) itemtrees_cross(a_tree, b_tree, &cross);
    if (mode == REGION_OR || cross) return boolean();
    // Without crossings, one point off the other boundary settles where a whole chain lies. Item
    // starts are tried until one is found; 0 means every start lies on the boundary. The bridged
    // flag covers only the points tried up to then.
    auto first_off = [](const zitem* chain, zitemtree* tree, bool* bridged) {
        *bridged = false;
        for (const zitem* it = chain; it != nullptr; it = it->link) {
            const zcoord_tag s = item_start_point_val(it);
            float angle = 0.0f;
            uint8_t br = 0;
            const int16_t code = itemtree_locate_point_ex(&s, tree, geom_tol, &angle, &br);
            if (br != 0) *bridged = true;
            if (code != LOCATE_ON) return code;
        }
        return static_cast<int16_t>(0);
    };
    bool bridged = false;
    const int16_t d = first_off(b, a_tree, &bridged);
    if (mode == REGION_AND && bridged) return boolean();
    if (mode == REGION_B_MINUS_A && d != LOCATE_OUTSIDE) return boolean();
    int16_t e = -1;
    // For the intersection, B inside A already decides the result, so A need not be located in B.
    if (!(mode == REGION_AND && d == LOCATE_INSIDE)) {
        bool br2 = false;
        e = first_off(a, b_tree, &br2);
        if (mode == REGION_B_MINUS_A && e != LOCATE_OUTSIDE) return boolean();
    }
    if (own_a != nullptr) itemtree_free_nodes(&own_a);
    zitem* result = nullptr;
    bool b_is_result = false;
    // B is the result when it lies inside A, when it is to be kept and lies outside A, or when the
    // two outlines coincide at every start. A inside B gives a copy of A. An intersection of
    // separate outlines leaves result null and no loop is made.
    if (mode == REGION_AND && d == LOCATE_INSIDE) b_is_result = true;
    else if (mode == REGION_B_MINUS_A) b_is_result = true;
    else if (mode == REGION_AND && e == LOCATE_INSIDE) result = itemlist_copy(a);
    else if (mode == REGION_AND && d == 0 && e == 0) b_is_result = true;
    if (b_is_result) {
        // Only the nodes are freed, because the items live on in the new loop.
        itemtree_free_nodes(&b_tree);
        result = b;
    } else {
        itemtree_free(&b_tree);
    }
    if (result != nullptr) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = result;
        *loops = l;
    }
}

// Unites the regions pair by pair: outlines are split against each other, stretches hidden by
// another region are reclassified, and those still marked outside are joined into loops. The
// region list is used up. An empty list gives no loops and a count of 0.
void regionlist_union(zregionnode** regions, bool inside_mark, bool rebuild, bool nest, bool crossing_check,
                      int16_t bridge_mode, zloop** loops, int16_t* count)
{
    *loops = nullptr;
    *count = 0;
    std::vector<zregionnode*> v;
    for (zregionnode* r = *regions; r != nullptr; r = r->next) v.push_back(r);
    // Each item's line word holds its side (outside, inside, on, twin bridge)
    // from here on: a split piece copies its parent's, and the classification
    // rewrites it. Location walks a tree in its leaves' order and a split
    // builds its new leaves in place, so neither reads these words; only a
    // tree build numbers the items, and it is built once a region, the sides
    // put back after it.
    std::vector<zsize_tag> boxes(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        zregionnode* r = v[i];
        // A tree handed in would refer to items that the conversions below may replace.
        if (r->tree != nullptr) itemtree_free_nodes(&r->tree);
        chain_mark_twin_bridges(r->items);
        chain_beziers_to_lines(&r->items);
        itemlist_beziers_to_arcs(nullptr, &r->items);
        boxes[i] = chain_tree_box(r->items);
        for (zitem* it = r->items; it != nullptr; it = it->link) {
            int16_t side = SIDE_OUTSIDE;
            if (it->type == type_twin_bridge) side = type_twin_bridge;
            else if (inside_mark && it->pointage == 32767) side = SIDE_INSIDE;
            it->line = side;
        }
    }
    // A region's tree is built only once another region's box comes near it
    // (the box is the tree's then).
    std::vector<int16_t> saved;
    std::vector<zsize_tag> grown(v.size());
    auto tree_of = [&](size_t i) {
        zregionnode* r = v[i];
        if (r->tree == nullptr) {
            saved.clear();
            for (const zitem* it = r->items; it != nullptr; it = it->link) saved.push_back(it->line);
            r->tree = loop_tree_build(r->items);
            size_t k = 0;
            for (zitem* it = r->items; it != nullptr; it = it->link) it->line = saved[k++];
            // The box is taken afresh from the tree and grown again, so later comparisons in the
            // pair loop use matching values.
            boxes[i] = r->tree->extent;
            extent_grow(&boxes[i], geom_tol, &grown[i]);
        }
        return r->tree;
    };
    for (size_t i = 0; i < v.size(); ++i) extent_grow(&boxes[i], geom_tol, &grown[i]);
    for (size_t i = 0; i < v.size(); ++i) {
        for (size_t j = i + 1; j < v.size(); ++j) {
            // Ten regions make 45 pairs, most of the cost being in the trees. A region whose box
            // stays more than the tolerance away from all others gets no tree and keeps its sides
            // as first set.
            if (!extent_overlap(&grown[i], &boxes[j])) continue;
            zitemtree* ti = tree_of(i);
            zitemtree* tj = tree_of(j);
            bool split = true;
            if (crossing_check) {
                // Regions that do not cross still hide one inside the other.
                bool cross = false;
                itemtrees_cross(ti, tj, &cross);
                split = cross;
            }
            // The new pieces take the side of the item they come from.
            if (split) itemtree_split_crossings_tol(ti, tj, geom_tol);
            // Done both ways, since either region can hide parts of the other, and done even when
            // nothing was split.
            chain_classify_by_region(tj, true, v[i]->items);
            chain_classify_by_region(ti, true, v[j]->items);
        }
    }
    zchainpiece* wanted = nullptr;
    zchainpiece* bridging = nullptr;
    for (size_t i = 0; i < v.size(); ++i)
        chain_group_by_class_take(&v[i]->items, SIDE_OUTSIDE, false, &wanted, &bridging);
    // The pieces hold the items the trees point at: the trees' nodes go first.
    for (zregionnode* r : v)
        if (r->tree != nullptr) itemtree_free_nodes(&r->tree);
    // The items have been taken and the tree nodes freed, so only the region records are left to
    // go back to the pool.
    regionlist_free(regions);
    pieces_build_loops(&wanted, &bridging, rebuild, bridge_mode, loops);
    *count = static_cast<int16_t>(looplist_count(*loops));
    // Nesting needs closed loops, so it is skipped when open chains were allowed. Joining groups
    // can merge loops, hence the count taken again afterwards.
    if (rebuild && nest && *loops != nullptr) {
        looplist_nest(true, loops, count);
        looplist_join_groups(*loops);
        *count = static_cast<int16_t>(looplist_count(*loops));
    }
}

// Gathers curves in scan order and cuts the run at closing section items. In class mode 0 the
// sequence section, a, b, section, section, c gives the chains a-b and c. The caller owns the
// chains.
void section_region_chains(zitemtree* section, int16_t class_mode, std::vector<zitem*>* chains)
{
    zitemref ref;
    itemref_init_cur(section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, xform_identity, 1, &scan);
    zitem* chain = nullptr;
    zitem* tail = nullptr;
    zitem* item = nullptr;
    // Each item the scan delivers is dealt with here: it is either freed or linked into the
    // current chain.
    while (scan != nullptr && scan_next(&scan, &item) != nullptr) {
        if (item == nullptr) continue;
        if (item->kind == TSECTION) {
            const zsectitem* s = item_as_section(item);
            bool close = false;
            // A section item ahead of the first curve, or directly after another one, closes
            // nothing, so no empty chain is ever stored.
            if (chain != nullptr) {
                // Class mode 0: every section item, at any depth, closes the
                // region gathered so far. The classified loop sections hold an
                // outline with its holes bridged into it, and the one-up
                // outlines united by LOOPONEUP are read as one region per loop
                // section whether they stand apart or below one section each.
                if (class_mode == 0) close = true;
                else close = item->sclass >= 1000 && item->sclass <= 1999 && s->stroke >= 1;
            }
            if (close) {
                chains->push_back(chain);
                chain = tail = nullptr;
            }
            item_free(&item);
            continue;
        }
        if (!item_is_curve(item)) {
            item_free(&item);
            continue;
        }
        item->link = nullptr;
        itemlist_append_tail(item, &chain, &tail);
    }
    if (scan != nullptr) scan_end(&scan);
    // No section item follows the last region, so it is stored after the scan.
    if (chain != nullptr) chains->push_back(chain);
}

void section_regions_collect(zitemtree* section, int16_t class_mode, zregionnode** regions)
{
    std::vector<zitem*> chains;
    section_region_chains(section, class_mode, &chains);
    for (zitem* chain : chains) region_node_close(chain, regions);
}

// Replaces the target's content by the union of its own regions and those of the optional source.
// The source tree is freed here, and as the arguments are passed by value only the local pointer
// can be cleared: the caller's copy must not be used again.
void section_union_regions(zunionargs args)
{
    zitemtree* target = args.target;
    if (target == nullptr) return;
    zregionnode* regions = nullptr;
    // Must come before the target is cleared, since the scan reads the regions from it.
    section_regions_collect(target, 0, &regions);
    // The regions hold copies: the target's content goes.
    itemtree_node_clear(target);
    if (args.source != nullptr) {
        zregionnode* more = nullptr;
        section_regions_collect(args.source, 0, &more);
        itemtree_free(&args.source);
        zregionnode** tail = &regions;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = more;
    }
    // The target's regions come first in the list and the source's after them.
    regions_unite_into(&regions, args.frame != 0, args.extra, target);
}

// Takes the whole region list from the caller, unites it and files the resulting loops under the
// target. The caller's pointer is cleared at once, as the nodes are freed during the union.
void regions_unite_into(zregionnode** list, bool frame, zloop* extra, zitemtree* target)
{
    zregionnode* regions = *list;
    *list = nullptr;
    zloop* loops = nullptr;
    int16_t count = 0;
    // No items are marked inside beforehand, loops must close and are nested, every pair with
    // overlapping boxes is split, and whole bridging pieces are used.
    regionlist_union(&regions, false, true, true, false, 0, &loops, &count);
    if (frame && loops != nullptr) {
        // The tree refers to items that are about to be dropped, so its nodes go first and a new
        // tree is built over what remains. Only the first loop is treated this way.
        if (loops->tree != nullptr) itemtree_free_nodes(&loops->tree);
        chain_drop_box_edge_items(&loops->items);
        if (loops->items != nullptr) loops->tree = loop_tree_build(loops->items);
    }
    if (loops != nullptr) classify_loops(target, 0, 0, 0, false, &loops, count);
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    int16_t stroke = 0;
    zitemtree* t = target;
    loops_build(7, geom_tol, &t, &rest, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    // The extra loops join after loops_build, so they pass through the last classification only.
    // They become part of the list, and count grows with them.
    if (extra != nullptr) looplist_append_list(extra, &loops, &count);
    if (loops != nullptr) classify_loops(target, 0, 7, 0, false, &loops, count);
    view_line_to_end(target);
}
