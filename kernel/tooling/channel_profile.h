// The cross-section of a counter channel and the merging of short chain
// items into arcs that shapes it.
#pragma once

struct zitem;

// The channel of width w in section: straight items of line type 14 from
// (0, w/2) to (-w/2, w/2), to (-w/2, -w/2), to (0, -w/2), short neighbours
// merged into arcs (0.03, 0.005). The caller owns the chain.
zitem* cntp_channel_profile(float width);

// Walks the chain: while an item or its next is shorter than a, the two are
// replaced by the arc through the first's start, the point halfway along
// both and the next's end, when the first's end and both middles lie within
// b of it. When anything merged, tangent neighbours of the chain are joined
// with tolerance b. Returns the chain's first item (the chain may change).
zitem* chain_arcs_merge(zitem* chain, float a, float b);
