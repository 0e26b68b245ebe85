// OFFLINES: one chain of referenced lines offset by a distance and put in as
// a new labelled line "OFF", the referenced lines taken out unless CP keeps
// them.
#pragma once

struct zdoc_tag;
struct zitem;
struct zrefset;

// Copies of the items of every line range of every set (a scan of each range
// with tolerance 0.005, through the set's placement); section and null
// markers and lines shorter than 0.005 are left out.
zitem* refs_collect_items(const zrefset* refs);

// Replaces the beziers of the list by lines and arcs chain by chain: the
// items are followed into chains of connected items, each chain's beziers are
// converted and the chains are joined back into one list. Returns the number
// of chains: 0, 1, or -1 for more than one.
int itemlist_chain_beziers_to_arcs(zdoc_tag* doc, zitem** list);

void offlines_cmd();
