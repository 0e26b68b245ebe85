// Region mode of the joined offset: the fillets of a finished outline. The
// free stretches (type 103) lose their small corners, get rounded joints
// sized by the room between the outline and the chain, and their ends are
// fitted to the rule-following stretches beside them by arcs or tangents.
#pragma once

struct zitem;
struct zitemtree;
struct zcoord_tag;

// Fillets the free stretches of the closed outline in place: tiny items
// dropped, tangent neighbours joined, corners merged, each joint rounded by
// the largest arc (up to 1.5*R) whose offsets of both items still cross,
// limited by the chain (chain_tree), the obstacles and the bays near it;
// open stretches keep their ends and get fitted arcs at both. The clearance
// of the corner merges is measured in union_tree (the chain tree when null).
void region_outline_fillet(zitemtree* chain_tree, zitemtree* union_tree, zitem** items);
// One pass of corner merges over the open chain (closed: the last item's
// successor is the first): items meeting at a crossing or across a small gap
// end at one point (an item between two that cross is removed), or two
// neighbours become one arc through their ends when nothing deviates from it
// by more than h*b/R (h the clearance in the tree). Every item becomes type
// 103. True when anything changed.
bool chain_merge_corners(zitemtree* tree, float a, float b, bool closed, zitem** chain);
// Where p and q, or p and an item after q, may be made to meet: a crossing of
// both (ends extended by 0.2, then 0.35 times the shorter length plus the
// gap) lying on both carriers, with directions there not opposed, or the
// middle of a gap shorter than both items, small against the deviation x.
bool items_merge_test(const zitem* p, const zitem* q, float x, zcoord_tag* at);
// Free items longer than 0.3*R split in two, then both ends of the open
// chain fitted (chain_fit_arc_start on the chain and on its reverse).
void chain_fit_ends(zitemtree* chain_tree, zitem** chain);
// Replaces the items near the chain's start by one straight, arc or tangent
// leading from its start to a later item, as far along as every point of
// the items replaced stays close to it (and, for a new arc or straight, it
// does not cross the chain tree). False when nothing was replaced.
bool chain_fit_arc_start(zitemtree* chain_tree, zitem** chain);
