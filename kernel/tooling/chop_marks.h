// The last stages of the stripping grid: vertices where grid lines cross,
// grid lines cut where they cross die lines, stripping bridges and the
// pointage of every grid item, and hooks where a grid line runs out at the
// sheet edge.
#pragma once

struct zchopctx;
struct zcontour;
struct zdoc_tag;
struct zitem;

// Splits, once for every pair, the item of a line of b that a line of a
// crosses more than 0.5 from both of its ends.
void grid_split_at_crossings(zcontour* a, zcontour* b);
// Cuts the lines where the die lines cross them (not at a line's own ends);
// the parts after a cut become lines of their own after it.
void grid_split_at_die_lines(const zchopctx* ctx, zcontour* lines);
// Bridges of every item longer than twice the bridge width ("STRIP.NBRI",
// "STRIP.WBRI": one bridge of that width, or the document's bridge table)
// and the pointage "STRIP.POI" (1.5 stands for 255; 2 undefined).
void grid_bridges_set(const zchopctx* ctx, zcontour* lines);
// A hook at the end of the chain's last item: length h, fillet radius r
// (none unless 0.005 < r < h), side rule 1 right, 2 left, 3 right unless it
// ends backwards, 4 the opposite of 3; types 2 and 4 bridge the fillet.
// Nothing is added for a hook of length 0.
void hook_add(float h, float r, int side, int type, zitem* chain);
// Hooks at the ends of the grid lines that run out at the sheet edge, the
// single lines first cut to a standard length where one is in use and fits.
void grid_hooks_add(const zchopctx* ctx, zcontour* lines);
