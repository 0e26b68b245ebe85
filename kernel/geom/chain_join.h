// Tangent joins of chains: consecutive line and arc items that continue each
// other within a tolerance become one item carrying both bridge patterns;
// and offsets of single line/arc items.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;

// Merges consecutive tangent line/arc items of the chain in place (merged
// items are freed). Types: 0 equal attributes, no bridges; 1 equal
// attributes, bridges combined; 2 any attributes, arcs allowed to bend
// (deviation scaled by the sweep); 3 as 2 with equal attributes; 4 as 1 with
// equal subtype bytes too; 5 as 0 for items at most 0.5 long.
void chain_join_tangent_ex(zitem* chain, float tolerance, int type);
// chain_join_tangent_ex with type 1 when the flag is set, else 0.
void chain_join_tangent(zitem* chain, float tolerance, bool with_bridges);
// Joins, flattens nearly straight arcs and, for a chain closed within the
// tolerance, joins across the closing point too. Returns the chain's first
// item; null when the chain is empty, not closed within the tolerance, or
// its last and first items do not join.
zitem* chain_join_tangent_closed(zitem** chain, float tolerance, int type);
// Joins forwards and backwards and keeps the chain's own items where the two
// results differ; the chain's first item stays the head of the list.
void chain_join_tangent_both(zitem* chain, float tolerance);
// Normalises a chain in place before an offset: consecutive tangent line/arc
// items are merged processing it forwards and backwards (as
// chain_join_tangent_both); the first item's record stays the chain's head.
void chain_merge_tangent(zitem* chain, float tolerance);

// A copy of the line/arc item offset by a to the right of travel, without a
// successor, and its new ends. Null (ends untouched) for an item shorter than
// 0.005 and for a result shorter than 0.005; an arc whose new radius or
// length falls below the limit becomes its chord (re-layout byte 251), kept
// only with the keep flag. Items of subtype 101 and type 32767 move by 0.
void lineitem_offset(const zitem* item, float a, bool keep, float limit, zitem** out,
                     zcoord_tag* start, zcoord_tag* end);
// A new list: the list's beziers converted to arcs, then every line/arc item
// offset as by lineitem_offset (other kinds are left out).
zitem* itemlist_offset_copy(zdoc_tag* doc, const zitem* list, float distance, bool keep, float limit);
// An arc (radius above 0.005) scaled about its centre to radius + distance;
// lines are unchanged.
void arc_grow_radius(zitem* item, float distance);
