// The extra fold lines of a flat design: lines of notch rule types collected
// from the design, those that belong to one side of a panel moved onto that
// side, trimmed at their corners and joined to the cut lines by short cut
// lines of a section "JOIN". The fold-model build reaches it through its hook.
#pragma once

#include "kernel/fold/gap_record.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zcontour;
struct zcoord_tag;

// Copies of the lines of notch rule types (codes 41 to 79 of kind 14) that
// the flat design `doc` holds inside the region's extent (mirrored by a
// negative "SIDE"), in sections of the fold classes and of the current print
// item's overlay and mate sections. Lines of a rule type with the side flag
// that have a face on one side only, the side its negative-angle flag and
// "SIDE" ask for, are moved into that face by the rule's width (their
// region item with them, the copy's pointage set to 1); a side line lying
// along another is dropped, one that would move across a cut line too.
// Crossing side lines overhanging by more than 0.1 are trimmed at the
// crossing; join lines (to the nearest plain extra line end, and from free
// ends to a cut line within 2) go into a section "JOIN" after the region's
// last line, a circle marking each in *markers. Returns the plain lines
// followed by the side lines (the caller's); null without any. Sets no
// message code.
zitem* fold_lines_collect(zdoc_tag* ws, zdoc_tag* doc, const zgaprec* gap, zitemtree* region, zitem** markers);
// Adds the extra fold lines to the crease chains of the fold-model build:
// copies of the straight lines and arcs of the list whose pointage is not 2
// (the lines left where they were drawn; the region holds them already as
// the crease types their rules generate), typed 8 when their rule's angle
// on their side is negative and 2 otherwise, chained through joints that
// bend by less than the angle (radians). A copy lying along a crease chain
// is not added; a chain of copies that continues a crease chain end to end
// (ends within 0.1, bend below the angle, no other line within 0.25 of the
// joint) joins it, every other one is appended to *chains. Sets no
// message code.
void fold_chains_add_extra(zdoc_tag* doc, const zitem* extra, float angle, zcontour** chains);
// The tear tapes among the items: a chain of type-9 lines paired with the
// nearest chain of type-4 lines beside it (closer than 12.71 to its middle,
// both longer than 5 and than that distance, neither under 0.6 of the
// other's length, and every item's start, middle and end within 12.71 of
// the other chain). Each tape is the type-9 chain, with the type-205 items
// of *items that close its two end gaps to the type-4 chain (start to start,
// end to end) moved into it, all retyped 107. The type-4 items and the
// type-9 chains left unpaired stay in *items. Returns the tapes (the
// caller's), null without any. Sets no message code.
zcontour* tear_tape_pairs(zitem** items);
// For every bridge of every line or arc of the contours (at its centre
// distance a, width w), a copy of the item's piece from a - h to a + h
// (h = (w + 0.3) / 2, kept within the item) of type 206 and pointage 0,
// without bridges. Returns the pieces (the caller's), null without any.
zitem* bridge_gap_items(const zcontour* contours);
// The cut line (a line or arc of type 1) of the region, and after it of the
// list, nearest to the point within the width of the item's rule type,
// other than the item itself (nor one lying on it the same way); its
// nearest point in *nearest. Null when none is that near. Region items are
// the region's own. Sets no message code.
zitem* line_nearest_cut(zdoc_tag* doc, zitemtree* region, zitem* items, const zitem* item, zcoord_tag point,
                        zcoord_tag* nearest);
