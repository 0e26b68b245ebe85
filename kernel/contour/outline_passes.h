// The check before the loop builder's two clean-up passes over an outline
// tree: whether the double-line pass and the counting crossing split would
// leave the tree as it is. Leaves whose boxes come near are paired through a
// uniform grid and every such pair is put to the tests the two passes make,
// so that an outline of clean lines is not walked twice more.
#pragma once

struct zitemtree;

// True when a same-tree double-line pass at the tolerance would cut nothing,
// the counting crossing split would cut nothing and would count fewer than
// limit crossings (every ordered pair of items that meet counts, as the split
// counts them). False when either pass would change the tree, when the count
// reaches the limit, when the tree places another design, when a message code
// is set, and when the items are too crowded for the grid: the caller then
// runs both passes. The double-line settings are left as the pass leaves
// them when it finds nothing; the tree itself is not changed.
bool outline_passes_clear(zitemtree* tree, float tolerance, int limit);
