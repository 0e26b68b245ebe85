// Channel outlines: a closed chain of lines of the channel types (99, 100,
// 101 and 215) drawn around a crease end, whose pairs of opposite sides give
// the channel's width.
#pragma once

struct zitem;

// Accepts the chain when its first item is a line or arc of type 100 or 101,
// every item a line or arc of type 99, 100, 101 or 215, and its last end
// meets its first start (within 0.005). The sides (items of types 100 and
// 101, straight or arcs of radius 6 or more) are paired with the opposite
// side that fits best; the widths of the pairs are grouped (within 0.02)
// and weighed by the lengths of their sides. Main width: the heaviest group;
// second width: the heaviest of the others, 0 when above 1.6 times the main
// one. The widths are written only when a pair is found. False, with
// nothing written, for a chain that is not a channel outline.
bool channel_outline_width(const zitem* chain, float* main_width, float* second_width);

// The area enclosed by a closed chain (arcs followed within 0.001).
float chain_enclosed_area(const zitem* chain);

// True when the point lies inside the closed chain (arcs followed within 0.001).
bool chain_contains_point(const zitem* chain, float x, float y);
