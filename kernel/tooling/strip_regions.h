// Stripping regions of a layout: the closed regions that a design's cuts
// enclose, built once per design and layer class, placed at every one-up of
// a layout section, and united where one-ups overlap; with the routines that
// close the outer boundary of a design's cuts across small gaps.
#pragma once

#include <cstdint>

struct zitem;
struct zitemref;
struct zcontour;
struct zloop;
struct zdoc_tag;
struct zwasteregion;

// The outer regions of the one-ups of the section, overlapping ones united;
// the holes (the one-ups' own and the pockets between united one-ups) are
// appended to *holes. Bridges of the cuts are dropped unless kept.
zwasteregion* layout_strip_regions(const zitemref* section, zwasteregion** holes, bool keep_bridges);
// The regions of every one-up of the section before uniting: each design's
// counter-clockwise loops with an area above 25 become outer regions, its
// clockwise loops hole regions (appended to *holes), placed where the one-up
// sits. A design without cuts gives no regions.
zwasteregion* layout_oneup_regions(const zitemref* section, zwasteregion** holes, bool keep_bridges);
// The loops the cuts of the design (rule types 1, 99 and wide waves and
// zigzags expanded; type 4 when the outline needs them) enclose, for the
// layer class (0: every section). Null when the design has no cuts.
zloop* design_cut_loops(zdoc_tag* design, int16_t layer_class, bool keep_bridges);
// Follows the outer boundary counter-clockwise from the contour reaching
// furthest right, each step taking the contour whose near end lies within
// the gap and turns furthest left. When it closes, the joints between its
// pieces are cut or bridged and the boundary's pieces lead the list. True
// when the boundary closed.
bool chains_follow_outer(float gap, zcontour** list);
// chains_follow_outer with a gap of 1.2, then of 4.
bool chains_follow_outer_twice(zcontour** list);
// Bridges gaps below the given width at the ends of long open chains with
// straight lines of the chain's type and pointage; the list is replaced by
// the joined chains.
void chains_bridge_gaps(float gap, zitem** list);
// A straight sample of the item's rule type expanded: a zigzag or slanted
// perforation is wide when its height exceeds 2.01, any other rule when its
// smallest arc radius exceeds 1.51. False for a code without an entry.
bool ruletype_wave_is_wide(zdoc_tag* doc, const zitem* item, float* height);
// The smallest arc radius (100 without arcs) of a 40-long sample of the
// item's rule type, expanded; its height in *height.
float ruletype_pattern_measure(zdoc_tag* doc, const zitem* item, float* height);
