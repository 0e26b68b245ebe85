// Crossing splits of item trees: two trees (or one tree with itself) are
// walked together, close pairs of leaf items intersected, and both items cut
// at their crossings. New pieces follow the item they come from in its chain
// and in the tree. Pieces of the marking splits carry 30000 added to their
// rule-type code (types below 2767 only), every piece but the last.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitemtree;
struct zisectresult;
struct zdoc_tag;
struct zitem;
struct zsize_tag;

constexpr int16_t crossing_mark = 30000;        // added to the rule type of a marked piece
constexpr int16_t crossing_mark_below = 2767;   // only types below this are marked

void itemtree_split_crossings_tol(zitemtree* a, zitemtree* b, float tolerance);
// At tolerance 0.005.
void itemtree_split_crossings(zitemtree* a, zitemtree* b);
// Splits until the limit of crossings is reached; returns the count. Pairs of
// two marked items both shorter than 0.1 are not intersected again.
int itemtree_split_crossings_max(int limit, zitemtree* a, zitemtree* b);
// The crossings the counting split meets between the items as they stand,
// up to the limit, without cutting anything (the split itself also counts
// where the pieces it cut meet again).
int itemtree_count_crossings_max(int limit, zitemtree* a, zitemtree* b);
// What the counting split would do with the ordered pair of leaves (A's
// item cut first), without cutting: the crossings it would count (0 when
// their boxes stay apart), or -1 when it would cut either item.
int leaf_pair_crossings_uncut(const zitemtree* la, const zitemtree* lb);
// As the counting split, also cutting line/arc items that lie on one another
// at the ends of their common stretch.
int itemtree_split_crossings_overlap(int limit, zitemtree* a, zitemtree* b);
// Type mode 0 splits both items; 1 to 4 only pairs whose B item has type 1
// (1, 2) or 1 or 14 (3, 4), splitting the B item; 2 and 4 give every piece but
// the last the pointage 2. Nothing is marked, bridges are not carried.
void itemtree_split_crossings_typed(zitemtree* a, zitemtree* b, float tolerance, int type_mode);
// Collects crossing points without splitting: no further pair once the count
// passes limit - 3, and never more than limit points.
void itemtree_crossing_points(int limit, float tolerance, zitemtree* a, zitemtree* b, int* count,
                              zcoord_tag* points);
// Splits crossings of line/arc items where one of the pair folds; pairs that
// share an end and stroked graphic sections are left alone. Nothing is marked.
void itemtree_split_fold_crossings(zdoc_tag* doc, zitemtree* a, zitemtree* b);
// Swaps the two parameters of each record and sorts by the new first (stable).
void crossings_sort_for_second(zisectresult* records, int count);
// Cuts the leaf's item at the crossings (first parameters, ascending).
void leaf_item_split_at_crossings(const zisectresult* records, int count, bool mark, zitemtree* leaf);
void leaf_item_split_plain(const zisectresult* records, int count, bool pointage_flag, zitemtree* leaf);
// One cut of an item: its parameter and point.
struct zcut {
    float t;
    zcoord_tag p;
};
// The cut list of the item at the records' first parameters (ascending): its
// start, the crossings, its end. On a straight item a crossing closer than the
// tolerance to an end is dropped; a cut not past the one before is dropped; a
// cut at the point of the one before, past the middle, takes its place.
// out holds count + 2 cuts at the most; returns how many were written.
int crossing_cut_list(const zitem* item, const zisectresult* records, int count, zcut* out);
// True when the item is a straight line whose carrier passes the box, grown
// by g, wholly on one side: nothing in the box comes within g of the line.
bool line_clear_of_box(const zitem* item, const zsize_tag& box, float g);
