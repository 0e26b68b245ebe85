// Corners, blends and chamfers: BLEnd, CORner, BETween, CHAMFER and REBLEND
// join two lines of the design at a corner by an arc, a corner arc drawn as
// its tangent polygon, an arc through a point or a straight cut, moving the
// lines' ends, laying out their bridges again and adding the new item beside
// the first line.

#pragma once

struct zitem;
struct zitemref;

// The handler of the five commands (the command number tells them apart).
void blend_cmd();

// Chooses the joining ends of two lines and turns the lines so that the first
// ends and the second starts there. keep1 (0: not given) 2 joins the first
// line's start, another value its end; keep2 (0: not given) 1 joins the
// second line's end, another value its start; without keep2 the second
// line's end nearer the first's joining end. Without keep1 the nearest of the
// four end pairs (end-start, start-start, end-end, start-end; a later pair
// only when strictly nearer). Returns the distance of the joining ends.
float nearest_ends(zitem* first, zitem* second, int keep1, int keep2, bool* turned1, bool* turned2);

// Looks for a line item of the reference's section (other than lines line1
// and line2 of sections ref1 and ref2) with one end at p and the other at q,
// not a full circle. True with its line number and section reference.
bool old_blend_find(const zitemref* section, const zitemref* ref1, int line1, const zitemref* ref2,
                    int line2, const struct zcoord_tag* p, const struct zcoord_tag* q, int* line_out);
