// Small edits of the chains that the fold-model build and the face meshes
// work on before a face is split or meshed: the ends of a test chain pulled
// in so that only its inner course is tested, the longest chord of a region
// along a line, and loops lying inside others moved to the holes.
#pragma once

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
