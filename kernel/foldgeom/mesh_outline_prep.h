// Small edits of the chains that the fold-model build and the face meshes
// work on before a face is split or meshed: the ends of a test chain pulled
// in so that only its inner course is tested.
#pragma once

struct zitem;

// Cuts the chain's first item to its part after 0.2 of its length and its
// last item to its part before 0.8 of its length (for a chain of one item,
// both on that item).
void chain_ends_shorten(zitem* chain);
