// Region mode of the joined offset: smoothing the free ends of the rule
// runs merged into an outline.
#pragma once

struct zitem;

// For each stretch of more than one free item after a rule run item p
// (mirrored, the run's other end, with flip): the first item r is laid
// straight across to the cut item (the one whose start lies near or beyond
// p's end), turned ahead along p with a slant of 0.35 of its length when
// that shortcut stays inside the chain's region, otherwise square to p when
// it turned back; then the joint after r is rounded (or cut straight).
void region_outline_smooth_runs(const zitem* chain_region, bool flip, zitem** list);
// Both ends of every run of the closed outline: rotated to its first type-102
// item, smoothed, reversed, rotated again, smoothed with flip, reversed back.
void region_outline_smooth_ends(const zitem* chain_region, zitem** list);
