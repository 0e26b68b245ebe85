// Region mode of the joined offset: holding an outline clear of the rules
// and obstacles and bridging the pockets where it dips between them.
#pragma once

struct zitem;

// Marks what lies inside the rules' quad outlines and the obstacles' grown
// circles (type 82, short free stretches between them too), then lays a
// straight chord (or a shallow arc, or wraps the obstacles inside) across
// every free stretch that dips between two higher points when the chord
// stays mostly outside the outline and out of the rule bands. Every item
// not of type 102 ends as type 103, pointage 4.
void region_outline_repair(zitem** list);
