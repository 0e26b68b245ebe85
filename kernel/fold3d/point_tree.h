// Point tree of a face mesh: the distinct flat points of a face kept in a
// binary tree of boxes, so that a point is found again within 0.005. Built
// once over the outline's points, grown by insertion while contour vertices
// are added; a point's place in the array is its flat-vertex index. Beside it,
// a plain tally of distinct points with counts.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;

struct zpointnode {
    zsize_tag box;      // a leaf: its point widened by 0.005; inner: union of the children
    int32_t point;      // a leaf's point index, -1 for an inner node
    int32_t left;       // child node indexes, -1 for a leaf
    int32_t right;
    int32_t size;       // points below the node
};

// Where a search starts: the stored area cut into cells, each naming the
// lowest node under which lies every leaf whose box meets the cell (-1 for a
// cell no leaf box meets). A search then skips the levels above that node.
struct zpointgrid {
    int32_t* start;         // owned; nx * ny entries, null while there is no grid
    int32_t nx, ny;
    int32_t built_count;    // point count when the grid was made
    double x0, y0;          // lower corner of cell 0
    double cell_w, cell_h;
    double inv_w, inv_h;
};

struct zpointtree {
    zcoord_tag* points;     // owned; point_capacity entries
    int32_t count;
    int32_t next_node;
    int32_t point_capacity;
    int32_t node_capacity;  // twice the point capacity
    int32_t root;           // -1 while empty
    zpointnode* nodes;      // owned
    zpointgrid grid;        // owned; made over trees of 32 points and more
};

// A tree over the first count points, which it copies into an array of
// capacity entries (at least count); insertions past it grow the arrays.
// Over no points the tree is empty (root -1) and finds nothing.
zpointtree point_boxtree_build(const zcoord_tag* points, int32_t count, int32_t capacity);
// Frees the point and node arrays and clears the record.
void pointtree_free(zpointtree* tree);
// Frees only the node array and the start cells (the points stay for the
// caller to take).
void pointtree_free_nodes(zpointtree* tree);
// Appends the point, placing its leaf next to the subtree whose box grows
// least (the first point of an empty tree becomes its root); returns its
// index. Full arrays are grown; stored indexes stay valid.
int32_t pointtree_add(zpointtree* tree, const zcoord_tag& p);
// The first stored point strictly within 0.005 of p in both coordinates
// (point_same), -1 when none.
int32_t pointtree_find(const zpointtree* tree, const zcoord_tag& p);
// The same search reporting every hit: returns the first, *second the last
// hit after it (-1 when at most one point matches).
int32_t pointtree_find_two(const zpointtree* tree, const zcoord_tag& p, int32_t* second);
// The point's index when stored, else the index it is added at.
int32_t pointtree_find_or_add(zpointtree* tree, const zcoord_tag& p);
// Deletes from the list every item whose start, middle or end point is not
// stored; the kept items keep their order.
void pointtree_filter_items(const zpointtree* tree, zitem** items);

// Distinct points with a count each; the arrays grow as points are added.
struct zpointtally {
    zcoord_tag* points;     // owned
    int32_t* counts;        // owned
    int32_t count;
    int32_t capacity;
};
// Adds amount to the count of the nearest listed point when it lies within
// 0.005 (the first of equal distances), else appends p with count 1.
// Returns the entry's index.
int32_t point_tally_add(const zcoord_tag& p, zpointtally* tally, int32_t amount);
void point_tally_free(zpointtally* tally);
