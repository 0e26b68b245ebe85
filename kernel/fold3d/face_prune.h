// Pruning of the faces a face walk leaves: clockwise loops taken for want of
// a better one become holes of the face that holds them (or stay, turned,
// when they hold the whole design), faces that hang on the design by nothing
// are removed, and curved creases get a narrow bend strip face.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;
struct zfolddesign;
struct zface;

// True when a clockwise loop was turned into a hole or dropped.
bool folddesign_prune_faces(zfolddesign* design, zitem** unfoldable);
// Among the faces of the chain that are not outer_taken and hold the point
// inside, the one of smallest signed area; null when none.
zface* faces_smallest_containing(zface* chain, zcoord_tag p);
// Replaces *item by the last item of the list with the same ends; null when
// none matches.
void item_matching_in(zitem** item, zitem* list);
// Removes faces held by fewer two-sided folds than the design's threshold;
// every fold still naming a removed face is released with it.
void folddesign_drop_stray_faces(zfolddesign* design);
// Cuts a bend strip face off every face along each of its truly curved
// creases (the strip's far side a new straight fold); a crease whose strip
// would leave the face, or that is nearly straight, is straightened in both
// faces and taken out of the unfoldable items.
void folddesign_split_curved_crease_faces(zfolddesign* design, zitem** unfoldable);
// Deletes from the unfoldable items every item nearest to the mid point of
// an item of the chain within 0.02.
void unfoldable_drop_along(const zitem* chain, zitem** unfoldable);
// The three outer lines of the bend strip of a curved crease from a to b:
// b to g (type 102), g to i (101) and i to a (102), at height w on the left
// of a to b, g and i 0.1 w in from the ends. w = band + rise + 3 + 0.13 |ab|.
zitem* curved_strip_outer_lines(zcoord_tag a, zcoord_tag b, float band, float rise);
