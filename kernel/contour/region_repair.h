// Region mode of the joined offset: holding an outline clear of the rules
// and obstacles and bridging the pockets where it dips between them.
#pragma once

#include <cstddef>
#include <vector>

struct zitem;
struct zitemtree;
struct zloop;

// Marks what lies inside the rules' quad outlines and the obstacles' grown
// circles (type 82, short free stretches between them too), then lays a
// straight chord (or a shallow arc, or wraps the obstacles centred inside) across
// every free stretch that dips between two higher points when the chord
// stays mostly outside the outline and out of the rule bands. A stretch
// whose pocket begins inside an unused bay, or that a bay reaches across, is
// bridged round that bay instead (region_outline_bridge with the pocket; the
// room of a bay decided to keep clear is measured in the chain tree). Every
// item not of type 102 ends as type 103, pointage 4.
void region_outline_repair(zitemtree* chain_tree, zitem** list);
// Bridges the free stretch around v[r] past the bay: when a rule lies to
// the right of an item of the bridge chain x (within 4*M + W, overlapping it) the bay is
// used and its offset (mitre joins) by a distance from the rule's clearance
// (or, for a bay decided to keep clear, from the chain's) takes the place of
// the stretch between the stretch's type-102 neighbours.
void region_outline_bridge(zitemtree* chain_tree, const zitem* x, zloop* bay, size_t r, std::vector<zitem*>& v);
// For each unused bay whose items cross the outline: the outline items
// inside it are found and the stretch they make is bridged past the bay.
void region_outline_join_bays(zitemtree* chain_tree, zitem** list);
