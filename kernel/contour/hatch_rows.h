// Hatch rows clipped by loops: horizontal lines cut where they cross each loop
// group's outline and kept where inside, found by sweeping the rows across the
// outline's edges sorted by height instead of splitting item trees.
#pragma once

struct zitem;
struct zloop;

// The same result as chain_clip_by_loops (section_region.h) for a chain of
// horizontal straight lines in ascending height: the parts inside each loop
// in turn, in loop order; loops and rows are consumed. A loop group with
// beziers, long arcs or runs that do not close, and rows that are not such
// lines, go through chain_clip_by_loops' own clip.
zitem* hatch_rows_clip_by_loops(zloop* loops, zitem* rows);
