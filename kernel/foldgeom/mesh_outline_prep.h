// Small edits of the chains that the fold-model build and the face meshes
// work on before a face is split or meshed: the ends of a test chain pulled
// in so that only its inner course is tested, the longest chord of a region
// along a line, and loops lying inside others moved to the holes.
#pragma once

struct zcontour;
struct zitem;
struct zitemtree;
struct zloop;

// Cuts the chain's first item to its part after 0.2 of its length and its
// last item to its part before 0.8 of its length (for a chain of one item,
// both on that item).
void chain_ends_shorten(zitem* chain);
// The crossings of the straight line item with the chain's lines and arcs,
// in order along the line (crossings within 0.005 of the one before
// dropped); of the spans between consecutive crossings the longest whose
// middle lies inside the region (0.005) is taken. A line of type 14 across
// it, from the first crossing to the second, is appended to *out and the
// reverse line returned; the chain's items are split at both ends (not
// within 0.005 of an item's end). Null, with nothing changed, when no span
// lies inside.
zitem* chord_longest_inside(const zitem* line, zitem* chain, zitemtree* region, zitem** out);
// Loops of *loops lying inside a larger one of them (width plus height of
// the extent larger, the boxes overlapping, an interior point inside at
// 0.005) move to *holes. A closed hole of *holes whose item starts meet the
// item starts of a loop around it at two or more points leaves *holes, cut
// at those points into open chains whose items are appended to *pieces.
void nested_loops_separate(zloop** loops, zloop** holes, zitem** pieces);
// The contour's closed outline with a band along its inside: the outline is
// offset inwards by 0.03 x area / length, narrowed by 0.015 (down to 0.015)
// while one of the regions lies in the band between them (crossing the inset,
// or inside the outline and outside the inset). The largest loop of the
// inset (type 14) and the outline are joined across the band at x1 and at x2
// by the longest vertical chord inside the band (chord_longest_inside): the
// contour keeps the part of the band from the x1 chord to the x2 chord along
// the outline, a new contour of the same kind after it the rest, both
// counter-clockwise. False, with nothing changed, when the outline is not
// closed, no inset results or a chord does not join outline and inset.
bool region_inset_split(const zcontour* regions, zcontour* contour, float x1, float x2);
// Vertical cuts of an outline at its corrugation markers: of the items of
// type 99 that start where another one ends, the start points of such pairs
// give the lowest and the highest marker. Between their x positions, a cut
// runs down across the outline's extent from its highest corner, and one up
// from its lowest; the first outline item each cut crosses is split there
// when the crossing lies more than 0.2 from that item's ends.
void corrugation_marker_cuts(zitem* list);
// Cuts the doubled-line contours (kind 5) of more than 3 items whose first
// and third items are cut lines (type 1) into rungs where the chain ends on
// them: every start or end point of the chain lying within 0.1 of the third
// item and more than half the length of the chain's first item (and more
// than 0.005) from that item's ends. At each such point, taken in order
// along the item, the contour is cut across to its first item, the new part
// becoming a contour of kind 5 after it; the other chain's nearest item is
// split at the point's foot (not within 0.005 of that item's ends).
void ladder_rungs_cut(const zitem* chain, zcontour** contours, zitem* other);
