// Outer outline of the items behind an item reference: found by starting on
// the item that touches the right edge of their box and following the
// outline round, keeping right, with a gap tolerance.
#pragma once

struct zitem;
struct zitemref;
struct zseldata;

// The outer outline as a new item chain, or null (also for an empty box).
// The filter may be null (every item).
zitem* itemref_outer_outline(const zitemref* ref, const zseldata* filter, float gap);
