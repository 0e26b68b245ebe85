// Contours and contour lists: `zcontour`, the system's general record for one
// chain of items with its extent box and attribute fields its user fills in,
// and every operation on singly linked lists of them. Records are recycled
// through one free list: a recycled record keeps its old attribute fields,
// only `items` and `next` are cleared.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;

struct zloop;

struct zcontour {
    zitem* items;       // the chain; owned
    zsize_tag box;      // extent box of the chain, set by the maker
    int16_t type;       // rule or line type code
    int16_t code;       // a second code chosen by the user
    float value;        // a measure chosen by the user
    int16_t lclass;     // length class or count
    int16_t state;      // state or class of the record
    float value2;
    zcoord_tag point;   // a reference point
    union {             // an item or a value, by user
        zitem* ref_item;
        float ref_value;
    };
    int32_t word1;
    int16_t kind;
    int16_t kind2;
    float value3;
    int32_t word2;
    zcontour* next;
};

// A record from the free list (else a zeroed new one) with items and next cleared.
zcontour* contour_new();
// Sets the box to its chain's extent, the empty box when it has no chain.
void contour_box_update(zcontour* c);
// Pushes a record that is out of every list; the chain is not freed. Returns the record.
zcontour* contour_release(zcontour** contour);
// Links the record (or list) at the tail; returns the address of the link
// that now holds it, or null (list unchanged) for a null record.
zcontour** contourlist_append(zcontour* contour, zcontour** list);
int contourlist_count(const zcontour* first);
// Removes a record that is in the list and clears its next; returns its
// former successor (null for an empty list).
zcontour* contourlist_unlink(zcontour* contour, zcontour** list);
void contourlist_remove(zcontour* contour, zcontour** list);
// Frees every chain and pushes every record.
void contourlist_free(zcontour** list);
// Unlinks every contour of the type (its `type` field) into a new list, in order.
zcontour* contourlist_take_type(int16_t type, zcontour** list);
// Drops the records without a chain.
void contourlist_drop_empty(zcontour** list);
// Drops (chain freed, record pushed) the records whose chain is shorter than
// the limit; a chain of exactly the limit stays.
void contourlist_drop_short(float limit, zcontour** list);
// Keeps only the record of largest box width plus height (the first on a tie).
void contourlist_keep_largest(zcontour** list);
// A copy of every record in list order, attribute fields (kind among them)
// and extent box included, each with a copy of its chain.
zcontour* contourlist_copy(const zcontour* list);
// Copies of all chains in list order as one chain; null for an empty list.
zitem* contourlist_copy_chains(const zcontour* first);
// One loop per contour, in order, holding a copy of its chain with tangent
// neighbours joined within 0.01.
zloop* contours_copy_joined(const zcontour* first);
// All chains in list order as one chain, gaps under 0.01 between consecutive
// items closed; every record is pushed and the head cleared.
zitem* contourlist_join_chains(zcontour** list);
// Lowers *distance to the nearest approach of the point to the line and arc
// items of the records whose box overlaps the square of half-width margin
// about the point.
void contourlist_point_distance(const zcontour* first, float margin, const zcoord_tag* point,
                                float* distance);

// Records waiting on the free list (tests and diagnostics).
int contour_pool_count();
