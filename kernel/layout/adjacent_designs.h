// Adjacent designs overlay: a design edited on its own from a layout shows
// the cut lines of the neighbouring one-ups around its own one-up, copied
// into its coordinates as the plotting layer "Adjacent Designs".

#pragma once

struct zdoc_tag;
struct zview_tag;

// Rebuilds the layer of the design: 0 when the design is not edited from a
// layout (no one-up line or owner, no one-up at that line of the owner's
// "L1", or no placement); otherwise 1, also when no overlay could be made.
// A made layer is plotted in the view's filter and moved to the first place.
int adjacent_designs_refresh(zdoc_tag* design, zview_tag* view);
