// The tear-away pieces of a folded design: its faces cut into regions by the
// tear-away lines of the flat design, the regions held together by fold or
// crease lines grouped into pieces, the pieces ordered by area and kept on
// the design until the piece designs are built from them.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zcontour;
struct zfold;
struct zfolddesign;
struct zregion;
struct zitem;
struct zfoldlink;
struct zface;

// Cuts the faces of the design into regions along the tear-away contours
// (a contour's type is its rule type, its code how it tears: 3 to 5 tear,
// as does rule type 205), groups them and stores the pieces on the design
// (piece_count, piece_regions, a copy of the contours in tear_contours).
// Inner folds (fold records lying inside faces, only read) split the regions
// they cross. Returns the design, or null when the contour list is null
// (nothing is done then).
zfolddesign* tearaway_pieces_find(zdoc_tag* doc, const zcontour* contours, const zfold* inner_folds,
                                  zfolddesign* design);
// The build's entry: tearaway_pieces_find with the folds that found no face.
void folddesign_apply_contours(zdoc_tag* ws, zcontour* contours, zfold* dropped, zfolddesign* design);

// The items a face's trace takes besides its outline and the tear chains:
// its hole items (rule type 0, pointage 1, the hole flag 3 in the subtype
// byte) and its inner lines (rule type 1 unless 2 or 8, pointage 0) less
// the curves of pointage 6, with the outline's cut lines no inner item runs
// along; items along a tear-away contour (0.04), doubles (0.04) and items
// shorter than 0.1 on a chain go. Returns a new list (null when empty).
zitem* face_inner_items(zdoc_tag* doc, const zface* face, const zcontour* tears, const zcontour* chains);
// The inner items (consumed) chained into spare pieces: items of one rule
// type and pointage joined end to end where they bend by at most 50
// degrees; the items of a piece whose points at a quarter and at three
// quarters of its length lie more than 0.1 off the outline get the hole flag.
zcontour* face_spare_pieces(zdoc_tag* doc, zitem* inner, const zitem* outline);

// True when regions a and b of the design hold together: along a crease of
// rule type 2 or 8 within one face, along a fold line between two faces, or
// through a fold of the design joining their faces whose line lies on both;
// a join at a tear chain (within 0.01) does not hold. Shared lines within one
// face become twin fold records in both regions.
bool regions_connected(zfolddesign* design, const zcontour* tear_chains, zregion* a, zregion* b);
// Renumbers the group numbers of the regions densely 0, 1, ... in the
// ascending order of the numbers in use (any value); returns their count.
int16_t region_groups_make_dense(zregion* regions);
// Cuts each tear-away contour where a fold of the design ends on its first
// item more than 0.5 x caliper + 2.5 from that item's ends.
void tear_contours_split_at_folds(zfolddesign* design, zcontour* contours);
// Splits each region along every inner fold whose ends lie on its path and
// whose middle lies inside it; both halves get a fold record of the line.
void regions_split_by_inner_folds(const zfold* inner_folds, zregion** regions);

// Cuts the two faces of the fold along the tear chain instead of the fold
// line: each face keeps the longer part of its outline between the fold's
// ends and is closed by the chain (brought out to the faces' joint outline
// along the fold); the fold takes the first of the new line items (turned
// to run its way) and every further one becomes a fold between the same
// faces with the fold's angles. The new items and the chain are consumed.
void fold_resplit_along_contour(zfolddesign* design, zfold* fold, zitem* new_items, zitem** chain);
// For every fold of the table holding tear contours: each contour turned to
// run the fold's way, the fold's line items lying along it (0.005) taken
// out as the fold's new lines, and the fold's faces cut along the contour
// (fold_resplit_along_contour); the entry is marked pending.
void folds_of_piece_join(zfolddesign* design, zfoldlink* links, int32_t count);

// Drops the tear chains that run along a curved fold (one whose middle lies
// within 0.25 of the chain) or whose middle lies inside a face such a fold
// joins: glued and curved creases are not torn.
void tear_chains_drop_on_curved_folds(const zfolddesign* design, zcontour** chains);

// True when the two chains, both passing through p, leave it in nearly
// opposite directions: the points 1 along each (towards its longer side)
// give unit directions from p whose dot product is below -limit.
bool chains_turn_back(const zitem* r, const zitem* q, zcoord_tag p, float limit);
// A chain from a to b through pieces of the list: from a, a piece with an
// end within 2 of the current point is taken (turned to start there) and the
// walk goes on from its far end until b is within 2; a dead end drops the
// last piece taken. Straight connectors (rule type 1) join a, the pieces and
// b where they do not meet. The pieces used are copied; the list is left as
// it was. Null when a and b are closer than 0.005 or no way is found.
zitem* contour_bridge(const zcontour* list, zcoord_tag a, zcoord_tag b);
// Joins open contours into closable paths: two contours meeting end to end,
// with no third there, are joined where they go on without turning back;
// the nearest ends of two contours more than 0.005 apart are bridged through
// copies of the spare pieces (a bridge becomes a contour of its own); spare pieces
// whose two ends both touch contour ends move to the contours.
void contours_close_paths(zcontour** spare, zcontour** contours);

// Bridges every break between consecutive items of the chain. Along a
// reference chain whose first item has no pointage 3, a break becomes three
// straight lines out to the parallel of the reference at the mean offset
// of the break's two ends, along it and back (feet less than 1 apart along
// the reference are pushed apart to 1, the ends following); the outer lines
// get rule type 1, the middle one the code. With pointage 3 one straight
// line of the code. Returns copies of the middle lines when there are at
// least two and their offsets agree within 0.005, else null (the bridges
// stay in the chain either way).
zitem* chain_bridge_offset(zitem** chain, const zitem* reference, int16_t code);
// Clips the list to the outline and, when both ends of the item lie on the
// outline, cuts it at its points nearest the outline in its first and its
// second half and joins those ends to the outline with straight lines of
// rule type 1.
void chain_extend_to_outline(const zitem* outline, const zitem* item, zitem** list);
// chain_extend_to_outline with the outlines of the faces whose outlines pass
// through the item's middle, united, else of the face holding it; nothing
// without one.
void tear_line_to_outline(const zfolddesign* design, const zitem* item, zitem** list);

// A copy of the chain's part between the distances d0 < d1 along it (items
// within 0.005 of either distance are left out or kept whole).
zitem* chain_part_between(const zitem* chain, float d0, float d1);
// The stretch [from, to] of the line item (of length len) that the item j
// runs along: false when either end of j lies tol or more off the line.
bool item_stretch_along(const zitem* j, const zitem* line, float len, float tol, float* from, float* to);
