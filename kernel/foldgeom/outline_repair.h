// Repairs of face outlines, their loops and their inner items: closed runs
// pulled out of a chain, slits cut out of loops, the contour of the largest
// box, and the filters that drop inner items lying along an outline or
// inside a loop.
#pragma once

#include <cstdint>

struct zitem;
struct zloop;
struct zcontour;
struct zfolddesign;

// For each item p: the last later item s whose end comes back within 0.035
// of p's end after more than 0.2 of length is the end of a closed run; the
// run is taken out when the item after s goes on nearly straight from p (dot
// above 0.92) or s is the last item (a run ending on an item of line type 99
// stays unless keep_flagged). A run whose |area| is below 0.01 of its length
// is freed; the others become loops of the result when make_loops, else
// they stay in the chain.
zloop* chain_extract_loops(zitem** chain, bool keep_flagged, bool make_loops);
// Cuts the slits out of the loops: two neighbours p and r (cyclic) of about
// one length (p above 0.4, within 0.24) where r runs back over p to its
// start; the slit line from the fold-back point to p's end goes to *out and
// p and r are cut back to that point (only in loops of four or more items).
// Returns whether any loop changed.
bool loops_cut_slits(zloop* loops, zitem** out);
// Unlinks and returns the contour of the largest box area (the first on a
// tie); null for an empty list.
zcontour* contour_largest_by_box(zcontour** list);
// Deletes every item but the first whose mid point lies within 0.1 x caliper
// + 0.1 of the chain and runs parallel to it there (|dot| above 0.99).
// Returns whether it deleted any.
bool items_along_chain_remove(const zfolddesign* design, const zitem* chain, zitem** list);
// Deletes every item whose mid point lies inside one of the loops. Returns
// whether it deleted any.
bool items_in_loops_remove(const zloop* loops, zitem** list);
// Arcs of loops that would not fit a mesh budget made into lines: the loops'
// items are copied with their arcs and beziers made into lines (the default
// chord rule) and weighed at 6 per item plus 18 per loop. Within 10000 the
// loops keep their curves. Above it the conversion is done again from the
// loops' own items with the coarser tolerances 0.5, 1, 2 and 4 until the
// weight fits (after 4 whatever it weighs), and each loop takes its
// converted items. Returns whether the loops were converted.
bool loops_arcs_to_lines_budget(zloop* loops);
// The same budget over the chains of a contour list: within it the contours
// keep their curves, above it each takes its converted items.
bool contours_arcs_to_lines_budget(zcontour* contours);


// Groups the contours whose ends meet (0.005) and whose directions go on
// there (dot above 0.95) into chains, turning a contour round as needed; a
// group grows until it closes, and two contours are not joined when an item
// of the list crosses between them (chain_crosses_between). A chain of more
// than 100 items is split at its corners sharper than 1.13621 radians; a
// piece still over 100 items keeps only its first item, followed by a copy
// of it of code 3, which marks it for the caller. Returns the list.
zcontour* chains_join_by_direction(const zitem* list, zcontour* contours);

struct zdoc_tag;

// The list (consumed) is cut where its direction turns by more than 50
// degrees. A piece along which a nearly straight contour of the list runs
// (its length at most 1.05 x the line between its ends, its ends within
// 0.4 x the piece's length, at most 1, of the piece's ends) takes the
// contour's ends as its own. The pieces are followed again into chains,
// which are returned; the contours are left as they are.
zcontour* chain_regroup_on_contours(zdoc_tag* doc, zitem* list, const zcontour* contours);
// A chain of fold lines set against an outline of at least two items: the
// chain starts at its longest fold-line item; the outline items lying within
// 0.02 of it (ends and middle) are ordered along it, and where two of them
// leave more than 0.02 of the chain between them the chain is split at both;
// a piece there that is one straight line of code 1, shorter than 0.1 of the
// chain, with both ends on items of code 205 of the contours, becomes code 105.
void fold_lines_merge_with_outline(const zitem* outline, zitem** chain, const zcontour* contours);
