// Outline corners, gaps and offsets of the fold geometry: the face, bend and
// tear outlines taken from drawn designs seldom meet exactly; these routines
// close their gaps, join their corners, offset them with fallbacks and turn a
// face outline into the clean loop set the face mesh needs. The tolerances
// are part of the behaviour.
#pragma once

struct zitem;
struct zfolddesign;
struct zcontour;
struct zitemtree;

// Joins the corners of a closed chain whose neighbours r and p (cyclic) do
// not meet, f their gap: their crossing within 0.2 f; else, below a gap of
// 1, r's end or p's start (the one whose distance to the other item's
// carrier is smaller); else their crossing within the connector's length
// when both turns into and out of the connector are sharper (dot below
// 0.97). Both are trimmed to a corner found; without one a line is linked
// between them, code 105 between two cut rules, else the code of the
// design's nearest fold line within 0.1 of its middle, else 1. Tangent
// neighbours are joined (0.005) at the end.
void outline_close_corners(const zfolddesign* design, zitem* chain);
// For each pair p, q (not cyclic) that does not meet, x their gap: p's end
// and q's start are trimmed to their targets (their own ends, or the foot of
// one on the other when nearer than x / 2) and a straight copy of p between
// the targets is linked between them, code 105 between two cut rules, else
// 102. Returns the code of the last connector made, 0 when the last pair met.
int chain_insert_connectors(zitem* chain);
// The offset of the chain by d, or null: the plain offset, else three
// offsets in a row of chain_offset_retry by 0.4 d, 0.4 d and 0.2 d. The
// chain itself is not changed.
zitem* chain_offset_safe(float d, zitem** chain);
// The offset core on a copy; when it fails, on a copy without its inner
// items shorter than 0.4 |d| (their neighbours joined) and with its short
// ends trimmed (chain_trim_short_ends); then the same with |d|. Null when
// every try fails.
zitem* chain_offset_retry(float d, const zitem* chain);
// With b = min(0.5 |d|, 0.4 x the chain's length): the first item goes when
// shorter than b, then the last item when shorter than b.
void chain_trim_short_ends(float d, zitem** chain);

// The face-outline clean-up before meshing: items of code 99 are left out
// and gaps up to 0.025 closed; the loops of the rest (mode 7, 0.005) are
// kept, at most 101 of them (while there are more, every loop whose |area| is
// at most 1.3 times the smallest goes), and become the chain (which gets its
// old items back when no loop is left). A non-empty chain's loops are then
// classified into inside and outside (0.02); with holes asked for, the loop
// sections that are neither the outer boundary nor outlines are dropped
// (outline_holes_collect). The chain is read back in line order and tangent
// neighbours joined within 0.02; an outline of open runs that gives no loop
// there is left as it was.
void face_outline_loops(zitem** chain, bool with_holes);

// An offset bend line between two contours of cut rules: its first item
// extended back by 1.4 x caliper + 0.005 is cut with the previous contour's
// last item, its last item extended as far is cut with the next contour's
// first item; where they cross, both items are trimmed to the crossing and
// the matching flag is set. An offset line whose first item is a cut rule
// (code 1) is left alone.
void bend_offset_join(float caliper, zcontour* contour, zcontour* next, zitem* offset, bool* start_joined,
                      bool* end_joined);

// Snaps nearly shared ends of the chain: for each end of each item, the
// ends of later items within 0.015 are tallied (repeats counted), and when
// more than one was found so are the ends of the tree's line items inside
// the end's box widened by 0.015. The point counted most (the first on
// ties) becomes every end of the chain's lines within 0.015 of it.
void chain_snap_ends(const zitemtree* tree, zitem* chain);
