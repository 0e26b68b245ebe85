// Splitting chains at points. The item holding the point is cut on its
// parametric form; the rest of the chain is copied item by item.

#include "kernel/geom/chain_split.h"

#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

// Cuts a chain in two at a point on one of its items by building two new lists of copies, which
// the caller then owns; either may be null. Items before the cut go to the first list and items
// after it to the second. The cut item is copied twice, each copy is trimmed on the parametric
// form, and its cut end is set to the given point. Setting an end leaves length, radius and sweep
// as they were, and items of other kinds are unchanged.
void item_end_point_set(zitem* it, const zcoord_tag& p, bool at_start)
{
    if (it->kind == TLINE) {
        zgeomline_tag& s = item_as_line(it)->seg;
        (at_start ? s.start : s.end) = p;
    } else if (it->kind == TBEZIER) {
        zbezier* z = item_as_bezier(it);
        (at_start ? z->start : z->end) = p;
    }
}

namespace {

// An arc piece longer than the whole item plus its radius becomes its chord.
void limit_arc_piece(zitem* piece, const zitem* item)
{
    if (piece->kind != TLINE || item_as_line(piece)->seg.radius <= 0.0f)
        return;
    zgeomline_tag& s = item_as_line(piece)->seg;
    const zgeomline_tag& whole = item_as_line(item)->seg;
    // For an item of length 10 and radius 5, a piece longer than 15 plus geom_tol is replaced.
    if (s.length > whole.length + whole.radius + geom_tol) {
        s.radius = -1.0f;
        s.sweep = 0.0f;
        s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
    }
}

}  // namespace

void chain_split_at_item_point(const zitem* chain, zcoord_tag* point, const zitem* item, float fraction,
                               zitem** first, zitem** second)
{
    zitem* head1 = nullptr;
    zitem* tail1 = nullptr;
    zitem* head2 = nullptr;
    zitem* tail2 = nullptr;
    const zitem* it = chain;
    // If the item is not on the chain, this copies the whole chain to the first list and the
    // second stays null.
    for (; it != nullptr && it != item; it = it->link) {
        zitem* c = item_copy(it);
        if (c != nullptr)
            itemlist_append_tail(c, &head1, &tail1);
    }
    if (it == item && item != nullptr) {
        zcoord_tag s, e;
        item_end_points(item, &s, &e);
        // The start is tested first, so an item whose ends coincide goes whole to the second list.
        if (point_same(point, &s)) {
            *point = s;
            zitem* c = item_copy(item);
            if (c != nullptr)
                itemlist_append_tail(c, &head2, &tail2);
        } else if (point_same(point, &e)) {
            *point = e;
            zitem* c = item_copy(item);
            if (c != nullptr)
                itemlist_append_tail(c, &head1, &tail1);
        } else {
            zpcurve form;
            item_to_pcurve(item, &form);
            zitem* before = item_copy(item);
            zitem* after = item_copy(item);
            if (before != nullptr) {
                pcurve_piece_to_item(&form, 0.0f, fraction, before);
                // The end is set before the limit is applied, because a replacement chord is
                // measured between the final ends.
                item_end_point_set(before, *point, false);
                limit_arc_piece(before, item);
                itemlist_append_tail(before, &head1, &tail1);
            }
            if (after != nullptr) {
                pcurve_piece_to_item(&form, fraction, 1.0f, after);
                item_end_point_set(after, *point, true);
                limit_arc_piece(after, item);
                itemlist_append_tail(after, &head2, &tail2);
            }
        }
        // Goes past the cut item, whose remainder is already in the second list.
        it = item->link;
    }
    for (; it != nullptr; it = it->link) {
        zitem* c = item_copy(it);
        if (c != nullptr)
            itemlist_append_tail(c, &head2, &tail2);
    }
    *first = head1;
    *second = head2;
}
