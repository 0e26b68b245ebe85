// Chain operations on item lists whose curves follow each other end to
// start: turning items and chains end for end, letting a closed chain begin
// elsewhere, sorting, clipping the ends and removing overhangs of outlines.
#pragma once

#include <cstdint>

struct zitem;

// Turns an item end for end: a line/arc with its bridge pattern, a bezier's
// points, an arrow's points and sweep; other kinds are unchanged.
void item_reverse(zitem* item);
// lineitem_reverse.
void lineitem_flip(zitem* item);
// lineitem_reverse for a line/arc, the bezier point reversal for any other kind.
void item_reverse_curve(zitem* item);
// Order reversed, every line/arc and bezier turned end for end.
void chain_reverse(zitem** chain);

struct zcoord_tag;

// Re-links the chain to start at the item (the old last item linked to the
// old first); returns the old last item. A chain already starting there, or
// an item not in it, is left as it is (the last item, or null, is returned).
zitem* chain_rotate_to_item(zitem* item, zitem** chain);
// Cuts a closed chain at its point nearest to p and re-links the two parts so
// that the chain starts and ends there. The old items are freed.
void chain_restart_at_point(const zcoord_tag* p, zitem** chain);
// Every line/arc running right to left is turned, then the list is sorted by
// start x ascending (items with equal keys keep their order).
void itemlist_sort_left_to_right(zitem** list);
// Removes and frees every item of the type code.
void itemlist_drop_type(int16_t type, zitem** list);
// The last item beginning at p (point_same) and its predecessor (null when it
// is the first); null when none begins there.
zitem* itemlist_find_start(const zcoord_tag* p, zitem* list, zitem** pred);
// A closed chain whose area is at least 0.998 of the circle of its length.
bool chain_is_circular(const zitem* chain);
// Clips the chain's ends to the verticals x = b (start) and x = c (end):
// leading items ending within 0.005 of b and trailing items starting within
// 0.005 of c are freed, the ends moved onto the verticals.
void chain_clip_x_ends(zitem** chain, float b, float c);
// Removes the overhangs of an outline walked in x: where the running
// direction turns, the part hanging over an earlier (or later) stretch is cut
// back to a vertical through the turning point. Arcs are split first and,
// with the clip flag, the ends clipped to b and c; finally the chain is
// joined tangentially.
void chain_drop_overhangs(zitem** chain, bool clip, float b, float c);

// Reversed stream, every section still opened by its section item and closed
// by its null item; line numbers mirrored per section (the top level only
// with the renumber-top flag). With the move flag the source is consumed.
void itemlist_reverse_nested(zitem** head, bool move, bool renumber_top, zitem** out);
