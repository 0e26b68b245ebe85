// Rubber pieces laid flat along their slits.

#include "kernel/tooling/rubber_slits.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/section_region.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"
#include "kernel/tooling/rubber_layout_names.h"
#include "kernel/tooling/rubber_model.h"
#include "kernel/tooling/tool_contours.h"

namespace {

// Points closer than this count as the same. It decides which ends meet, whether a slit lies on a
// pair and whether two hinges are one.
constexpr float SLIT_TOL = 0.005f;
constexpr float HINGE_HALF_RANGE = 1.0f;   // radians either side of the first guess

float dist(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Halfway between the end points, not along the curve. Its value does not depend on the item's
// direction, so the two opposite hinge lines of one cut give the same point.
zcoord_tag middle(const zitem* it)
{
    const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
    return zcoord_tag{(s.x + e.x) / 2, (s.y + e.y) / 2};
}

bool is_hinge(const zitem* it)
{
    return it->kind == TLINE && it->type == RUBBER_LT_HINGE;
}

int hinge_count(const zitem* loop)
{
    int n = 0;
    for (const zitem* it = loop; it != nullptr; it = it->link)
        n += is_hinge(it) ? 1 : 0;
    return n;
}

zitem* line_typed(zcoord_tag a, zcoord_tag b, int type)
{
    return item_new_line_typed(&a, &b, static_cast<int16_t>(type), 0);
}

zcoord_tag mapped(const ztransform_tag& t, zcoord_tag p)
{
    zcoord_tag out{};
    xform_apply_point(p.x, p.y, &t, &out);
    return out;
}

zcoord_tag box_centre(const zitem* list)
{
    zsize_tag b{};
    itemlist_extent(const_cast<zitem*>(list), &b);
    return zcoord_tag{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
}

// The first item (cyclically) not ending where the next begins; null when
// the loop has no gap.
zitem* gap_before(zitem* loop)
{
    // The last item is compared with the first, so an open chain reports its last item. A single
    // item is compared with itself and has no gap only when it is closed.
    for (zitem* it = loop; it != nullptr; it = it->link) {
        const zitem* next = it->link != nullptr ? it->link : loop;
        const zcoord_tag e = item_end_point_val(it), s = item_start_point_val(next);
        if (std::fabs(e.x - s.x) > SLIT_TOL || std::fabs(e.y - s.y) > SLIT_TOL)
            return it;
    }
    return nullptr;
}

// The item comes back with its link cleared and belongs to the caller; an item that is not in the
// list is left as it is.
void unlink_item(zitem** list, zitem* item)
{
    for (zitem** link = list; *link != nullptr; link = &(*link)->link) {
        if (*link == item) {
            *link = item->link;
            item->link = nullptr;
            return;
        }
    }
}

void insert_after(zitem** list, zitem* after, zitem* item)
{
    // No predecessor means the item becomes the new head.
    if (after == nullptr) {
        item->link = *list;
        *list = item;
        return;
    }
    item->link = after->link;
    after->link = item;
}

// The item of the list whose end point is nearest to p (the first of
// equals), leaving out one item.
zitem* nearest_end(zitem* list, zcoord_tag p, const zitem* skip, float* d)
{
    zitem* best = nullptr;
    float least = 0.0f;
    for (zitem* it = list; it != nullptr; it = it->link) {
        if (it == skip || !item_is_curve(it))
            continue;
        const float e = dist(item_end_point_val(it), p);
        if (best == nullptr || e < least) {
            best = it;
            least = e;
        }
    }
    // The distance is 0 when no item was found, so callers must test the returned item before they
    // trust it.
    if (d != nullptr)
        *d = least;
    return best;
}

// The lead-in of a ring: its items up to the first rubber edge are kept in
// front, the ring restarts at the vertex nearest to the lead-in's start.
void ring_restart_after_lead(zitem** loop)
{
    zitem* lead = *loop;
    zitem* last_lead = nullptr;
    for (zitem* it = lead; it != nullptr && it->type != RUBBER_LT_EDGE; it = it->link)
        last_lead = it;
    if (last_lead == nullptr || last_lead->link == nullptr)
        return;
    zitem* ring = last_lead->link;
    // Cut off from the ring so that the search and the rotation below see the ring's items only.
    last_lead->link = nullptr;
    const zcoord_tag start = item_start_point_val(lead);
    zitem* at = nearest_end(ring, start, nullptr, nullptr);
    // The item after the nearest end starts at that vertex and becomes the first. When the nearest
    // end belongs to the last item, the closed ring starts there already.
    if (at != nullptr && at->link != nullptr)
        chain_rotate_to_item(at->link, &ring);
    last_lead->link = ring;
}

// Moves the item's end (or start) onto p.
void item_end_to(zitem* it, zcoord_tag p, bool end)
{
    // Only a start point can be moved, so for the end the item is reversed, moved and reversed
    // back, which keeps its direction.
    if (end)
        item_reverse(it);
    item_move_start_curve(&p, it);
    if (end)
        item_reverse(it);
}

// Wherever two hinge lines follow each other (the outline read as closed),
// both go and the items around them meet halfway across the gap they leave.
void hinges_remove(zitem** outline)
{
    // Each round removes one pair and searches again from the head, since the removal changes the
    // neighbours. The guard ends the loop after 1000 pairs.
    for (int guard = 0; guard < 1000 && *outline != nullptr; ++guard) {
        zitem* before = nullptr;
        zitem* found = nullptr;
        for (zitem* it = *outline; it != nullptr; before = it, it = it->link) {
            const zitem* next = it->link != nullptr ? it->link : *outline;
            // The last test keeps a hinge that is alone in the list from pairing with itself.
            if (is_hinge(it) && is_hinge(next) && next != it) {
                found = it;
                break;
            }
        }
        if (found == nullptr)
            return;
        // When the pair spans the end of the list, its second hinge is the head.
        zitem* second = found->link != nullptr ? found->link : *outline;
        // A pair found at the head has the last item as its predecessor, because the outline is
        // read as closed.
        if (before == nullptr)
            itemlist_tail(*outline, &before);
        unlink_item(outline, found);
        unlink_item(outline, second);
        item_free(&found);
        item_free(&second);
        if (*outline == nullptr)
            return;
        if (before == found || before == second)
            before = nullptr;
        if (before == nullptr)
            itemlist_tail(*outline, &before);
        zitem* after = before->link != nullptr ? before->link : *outline;
        const zcoord_tag e = item_end_point_val(before), s = item_start_point_val(after);
        // Ends at (10, 0) and (10.4, 0), for example, both move to (10.2, 0), so neither neighbour
        // takes the whole shift.
        const zcoord_tag mid{(e.x + s.x) / 2, (e.y + s.y) / 2};
        item_end_to(before, mid, true);
        if (after != before)
            item_end_to(after, mid, false);
    }
}

}  // namespace

void rubber_slits_reinsert(zitem** chain, const zitem* slits)
{
    for (const zitem* s = slits; s != nullptr; s = s->link) {
        const zcoord_tag start = item_start_point_val(s);
        zitem* at = nullptr;
        // There is no break, so the last match counts. A second slit from the same point therefore
        // goes in behind the pair already inserted there.
        for (zitem* it = *chain; it != nullptr; it = it->link)
            if (item_is_curve(it) && dist(item_end_point_val(it), start) <= SLIT_TOL)
                at = it;
        if (at == nullptr)
            continue;
        zitem* forth = item_copy(s);
        zitem* back = item_copy(s);
        forth->link = back->link = nullptr;
        // One copy runs to the tip and the reversed one returns, so the chain stays connected: the
        // pair ends where the next item starts.
        item_reverse(back);
        insert_after(chain, at, forth);
        insert_after(chain, forth, back);
    }
}

bool rubber_slit_split_tidy(zitem** loop, zitem** slits)
{
    // A loop without a gap is left untouched, and its slits too.
    zitem* gap = gap_before(*loop);
    if (gap == nullptr)
        return false;
    const zitem* next = gap->link != nullptr ? gap->link : *loop;
    const zcoord_tag g0 = item_end_point_val(gap), g1 = item_start_point_val(next);
    // A pair going out and back from one end of the gap.
    for (zitem* a = *loop; a != nullptr && a->link != nullptr; a = a->link) {
        zitem* b = a->link;
        const zcoord_tag as = item_start_point_val(a);
        // The second item must end where the first starts, and that point must be one of the two
        // ends of the gap. Pairs elsewhere in the loop are slits still to be cut and stay.
        if (dist(item_end_point_val(b), as) > SLIT_TOL || (dist(as, g0) > SLIT_TOL && dist(as, g1) > SLIT_TOL))
            continue;
        // Taken while the pair still exists; it identifies the slit of the list that lies on the
        // pair.
        const zcoord_tag m = middle(a);
        zitem* pred = nullptr;
        for (zitem* s = *slits; s != nullptr; pred = s, s = s->link) {
            float fraction = 0.0f;
            zcoord_tag foot{};
            zitem* keep = s->link;
            // Detached for the call so that the nearest point is searched on this slit alone and
            // not on those behind it.
            s->link = nullptr;
            itemlist_nearest_item(s, &m, &fraction, &foot);
            s->link = keep;
            if (dist(foot, m) <= SLIT_TOL) {
                (pred != nullptr ? pred->link : *slits) = s->link;
                s->link = nullptr;
                item_free(&s);
                break;
            }
        }
        // Both are unlinked before either is freed, and the scan then ends, so one call removes
        // one pair at most.
        unlink_item(loop, a);
        unlink_item(loop, b);
        item_free(&a);
        item_free(&b);
        break;
    }
    // The pair was the whole loop. The caller is left with an empty entry, which the later
    // searches pass over.
    if (*loop == nullptr)
        return true;
    // Searched again because the item in front of the gap may have been part of the pair just
    // freed.
    zitem* open = gap_before(*loop);
    if (open != nullptr) {
        const zitem* after = open->link != nullptr ? open->link : *loop;
        const zcoord_tag s = item_end_point_val(open), e = item_start_point_val(after);
        zitem* at = nearest_end(*loop, s, nullptr, nullptr);
        insert_after(loop, at, line_typed(s, e, RUBBER_LT_SLIT));
    }
    return true;
}

zitem* rubber_piece_split_flat(zdoc_tag* doc, zitemtree* piece, bool ring)
{
    (void)doc;
    zitem* all = nullptr;
    section_item_list(piece, &all);
    // The cutting and turning below work on this copy, not on the items of the piece.
    zitem* first = itemlist_copy(all);
    zitem* slits = itemlist_take_doubled_rubber(&first);
    if (slits == nullptr || first == nullptr) {
        itemlist_free(&first);
        itemlist_free(&slits);
        return nullptr;
    }
    // Put back as out-and-back pairs, the slits make the chain pass through each tip, which is
    // where it has to be opened.
    rubber_slits_reinsert(&first, slits);
    std::vector<zitem*> loops{first};
    bool ring_done = !ring;
    // Each slit is cut on to the corner nearest its tip.
    while (slits != nullptr) {
        zitem* slit = slits;
        // Taken off the list before the cut, since the tidying below may free further slits from
        // the same list.
        slits = slit->link;
        slit->link = nullptr;
        // The reinsertion ties the slit's start to the outline, so its end is the tip inside the
        // rubber.
        const zcoord_tag w = item_end_point_val(slit);
        item_free(&slit);
        size_t at = 0;
        zitem* tip = nullptr;
        float least = 0.0f;
        // Earlier cuts have divided the outline, so the tip is looked up in every loop and the
        // nearest one is cut.
        for (size_t i = 0; i < loops.size(); ++i) {
            float d = 0.0f;
            zitem* it = nearest_end(loops[i], w, nullptr, &d);
            if (it != nullptr && (tip == nullptr || d < least)) {
                tip = it;
                least = d;
                at = i;
            }
        }
        if (tip == nullptr)
            continue;
        // The item ending at the tip is left out, as it would otherwise be its own nearest corner.
        zitem* corner = nearest_end(loops[at], w, tip, nullptr);
        if (corner == nullptr)
            continue;
        const zcoord_tag g = item_end_point_val(corner);
        // Done once, before the first cut: the lead-in is recognised by standing in front of the
        // first rubber edge, and restarting the chain at the tip would lose that order.
        if (!ring_done) {
            ring_restart_after_lead(&loops[at]);
            ring_done = true;
        }
        zitem* loop = loops[at];
        chain_restart_at_point(&w, &loop);
        zitem* second = chain_split_at_point(&g, &loop);
        // The split failed and at least one half is null. The surviving half goes back into its
        // place and this slit gives no hinge.
        if (loop == nullptr || second == nullptr) {
            loops[at] = loop != nullptr ? loop : second;
            itemlist_free(loop != nullptr ? &second : &loop);
            continue;
        }
        // One half runs from the tip to the corner and the other from the corner to the tip, so
        // each is closed by the same line in opposite directions. The shared middle is what
        // matches the parts again later.
        itemlist_append(&loop, line_typed(g, w, RUBBER_LT_HINGE));
        itemlist_append(&second, line_typed(w, g, RUBBER_LT_HINGE));
        rubber_slit_split_tidy(&loop, &slits);
        rubber_slit_split_tidy(&second, &slits);
        loops[at] = loop;
        // Kept right behind its other half, so the parts stay in order.
        loops.insert(loops.begin() + static_cast<std::ptrdiff_t>(at) + 1, second);
    }
    // The parts joined at their hinges, from a part with one hinge on.
    int start = -1;
    // A part with one hinge is an end of the row of parts; the last such part is taken. After a
    // single cut both parts qualify and the second one starts.
    for (size_t i = 0; i < loops.size(); ++i)
        if (loops[i] != nullptr && hinge_count(loops[i]) == 1)
            start = static_cast<int>(i);
    if (start < 0) {
        for (zitem*& l : loops)
            itemlist_free(&l);
        return nullptr;
    }
    zitem* part = loops[static_cast<size_t>(start)];
    loops.erase(loops.begin() + start);
    zitem* h = part;
    // Needs no test for the end of the list, since the start part was chosen for having exactly
    // one hinge.
    while (!is_hinge(h))
        h = h->link;
    // Two places are tracked for the current hinge: the old one, as the parts were cut, finds the
    // next part, and the new one, after turning, says where to attach it.
    zcoord_tag hinge_old = middle(h);
    ztransform_tag turn{};
    chain_turn_flattest(part, box_centre(part), &hinge_old, HINGE_HALF_RANGE, &turn);
    zcoord_tag hinge_new = mapped(turn, hinge_old);
    zitemtree* joined = nullptr;
    section_build(nullptr, part, 0, &joined);
    // Each pass attaches one part and goes on to that part's other hinge. It ends when a part has
    // no further hinge or none of the remaining parts shares the current one.
    for (bool more = true; more && joined != nullptr;) {
        more = false;
        int hit = -1;
        for (size_t i = 0; i < loops.size(); ++i)
            for (const zitem* it = loops[i]; it != nullptr; it = it->link)
                if (is_hinge(it) && dist(middle(it), hinge_old) <= SLIT_TOL)
                    hit = static_cast<int>(i);
        if (hit < 0)
            break;
        zitem* next = loops[static_cast<size_t>(hit)];
        loops.erase(loops.begin() + hit);
        // Its other hinge (the last that differs) leads on.
        zcoord_tag other{};
        bool has_other = false;
        for (const zitem* it = next; it != nullptr; it = it->link) {
            if (is_hinge(it) && dist(middle(it), hinge_old) > SLIT_TOL) {
                other = middle(it);
                has_other = true;
            }
        }
        // A pure shift that brings the hinge to its new place: from (10, 0) to (12, 1) it moves
        // the part by (2, 1).
        const ztransform_tag move{hinge_new.x - hinge_old.x, hinge_new.y - hinge_old.y, 1, 0, 0, 1};
        itemlist_transform(&move, next);
        const zcoord_tag centre = box_centre(next);
        ztransform_tag t{};
        // Compared with the first part the two points change roles: the hinge stands where the box
        // centre stood, and the part's centre where the hinge stood.
        chain_turn_flattest(next, hinge_new, &centre, HINGE_HALF_RANGE, &t);
        zitemtree* src = nullptr;
        section_build(nullptr, next, 0, &src);
        section_region_add(zsectregionargs{SLIT_TOL, src, joined});
        if (has_other) {
            // The next part is found by its hinge's place before any move;
            // it joins where this part carried that hinge.
            hinge_new = mapped(t, mapped(move, other));
            // Set to the place before the move, since that is where the next part still has its
            // copy of this hinge.
            hinge_old = other;
            more = true;
        }
    }
    // Parts that no hinge led to are freed here and do not appear in the outline.
    for (zitem*& l : loops)
        itemlist_free(&l);
    // Taken from the section before the tree is freed; with no joined section the result is null.
    zitem* outline = joined != nullptr ? section_curve_list(joined) : nullptr;
    itemtree_free(&joined);
    hinges_remove(&outline);
    // Codes left by the steps above do not reach the caller, but neither does one that was set
    // before the call.
    msgcode_clear();
    return outline;
}
