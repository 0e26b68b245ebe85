// Point tree of a face mesh: the distinct flat points of a face kept in a
// binary tree of boxes, so that a point is found again within 0.005. Built
// once over the outline's points, grown by insertion while contour vertices
// are added; a point's place in the array is its flat-vertex index.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zpointnode {
    zsize_tag box;      // a leaf: its point widened by 0.005; inner: union of the children
    int32_t point;      // a leaf's point index, -1 for an inner node
    int32_t left;       // child node indexes, -1 for a leaf
    int32_t right;
    int32_t size;       // points below the node
};

struct zpointtree {
    zcoord_tag* points;     // owned; point_capacity entries
    int32_t count;
    int32_t next_node;
    int32_t point_capacity;
    int32_t node_capacity;  // twice the point capacity
    int32_t root;           // -1 while empty
    zpointnode* nodes;      // owned
};

// A tree over the first count points, which it copies into an array of
// capacity entries (at least count); room for capacity - count insertions.
zpointtree pointtree_build(const zcoord_tag* points, int32_t count, int32_t capacity);
// Frees the point and node arrays and clears the record.
void pointtree_free(zpointtree* tree);
// Frees only the node array (the points stay for the caller to take).
void pointtree_free_nodes(zpointtree* tree);
// Appends the point, placing its leaf next to the subtree whose box grows
// least; returns its index, or -1 (nothing stored) when the tree is full.
int32_t pointtree_add(zpointtree* tree, const zcoord_tag& p);
// The first stored point within 0.005 of p (both coordinates), -1 when none.
int32_t pointtree_find(const zpointtree* tree, const zcoord_tag& p);
// The same search reporting every hit: returns the first, *second the last
// hit after it (-1 when at most one point matches).
int32_t pointtree_find_two(const zpointtree* tree, const zcoord_tag& p, int32_t* second);
// The point's index when stored, else the index it is added at (-1 full).
int32_t pointtree_find_or_add(zpointtree* tree, const zcoord_tag& p);
