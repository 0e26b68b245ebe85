// Chain geometry tests shared by the loop, region and path code and called
// directly by the fold, tooling and output code: retracing items, fractions
// at points, fold line types, the winding walk of point location, overlap
// and proximity of segments and items, and small ordering keys. Points
// coincide within 0.005 in x and y.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zdoc_tag;
struct zlocatectx;

// True when B (the item after A in a chain) leads back along A to A's start;
// only A's start and B's end are compared.
bool item_is_reverse(const zitem* a, const zitem* b);
// The fraction along the item of the point's projection: a line/arc by its
// carrier (0 below length 0.005), a construction item by its segment (a
// construction line over the document's unit factor), a bezier by the
// parameter of its nearest point searched with the tolerance.
void item_fraction_at_point(const zcoord_tag* p, const zitem* item, float tolerance, float* fraction);
// True for the codes a design folds or tears along.
bool ruletype_is_fold(int16_t code);
// ruletype_is_fold of the code that governs the item (a user code through the
// document; without a document a user code is no fold).
bool ruletype_is_fold_item(zdoc_tag* doc, const zitem* item);

// Adds the turning angle of the collected chain, seen from the context's
// point, to the accumulator; stops with the on flag at the item the point
// lies on; frees the collected chain.
void locate_winding_add(zlocatectx* ctx);
// The same walk streamed: the elements of one run (line, arc or bezier
// items read in place, and chords standing for far parts of the outline) are
// handed in chain order; locate_winding_end adds the run's angle to the
// accumulator. The bridged and on flags are set as the collected walk sets
// them.
void locate_winding_item(zlocatectx* ctx, const zitem* item);
void locate_winding_chord(zlocatectx* ctx, const zcoord_tag& s, const zcoord_tag& e);
void locate_winding_end(zlocatectx* ctx);
// Inserts one split parameter of the context's bezier into its piece list
// (six entries at most; a point coinciding with a neighbour is not added).
void winding_piece_insert(float t, zlocatectx* ctx);
// Appends the item to the collected chain (its type becomes 82); a gap to
// the chain's tail sets the bridged flag.
void locate_append(zitem* item, zlocatectx* ctx);

// Two segments and the largest distance found between them.
struct zsegpair {
    zgeomline_tag a;
    zgeomline_tag b;
    float distance;
};
// True when A and B overlap along more than 0.005 and stay within the
// tolerance of each other; the largest distance goes to pair->distance.
bool seg_overlap_within(float tolerance, zsegpair* pair);
// A's start, end and middle lie within the tolerance of B.
bool item_near_item(const zitem* a, const zitem* b, float tolerance);
// Line/arc: the carrier offset is below the tolerance; bezier: the distance
// to its nearest point.
bool point_near_item(const zcoord_tag* p, const zitem* item, float tolerance);
// An item of the tree that covers the item (the shorter of the two lies
// within the tolerance of the longer), or null in *out.
void itemtree_find_covering(const zitem* item, const zsize_tag* box, const zitemtree* node, float tolerance,
                            const zitem** out);
// Sets *flag when some item of one tree crosses some item of the other.
void itemtrees_cross(const zitemtree* a, const zitemtree* b, bool* flag);
// Width plus height of a box: the size measure of loops and contours.
float box_size(const zsize_tag& box);
// A monotone substitute in [0, 8) for the angle of a unit direction.
float dir_pseudo_angle(float c, float s);
// Ordering key of an arc leaving a point, by the path follower's turning side.
float arc_turn_key(const zgeomline_tag* arc);
// The parameter in [0, 1] at which a bezier's x is greatest.
void bezier_xmax_param(float x0, float x1, float x2, float x3, float* t);

// Crossings of an interior-point scan line: at most 48 values, ascending.
constexpr int crossing_list_max = 48;
struct zcrossinglist {
    int16_t count;
    float values[crossing_list_max];
};
// Inserts in order unless the value lies within 0.005 of a neighbour; a full
// list keeps 48 values.
void crossing_list_insert(float x, zcrossinglist* list);
