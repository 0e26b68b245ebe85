// Chain operations on item lists whose curves follow each other end to
// start: turning items and chains end for end.
#pragma once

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
