// Splitting a group into chains: the lines of a group are followed into
// chains (chains of equivalent rule types that continue each other are
// joined) and each chain becomes a sub-group of its own.
#pragma once

struct zcontour;
struct zdoc_tag;
struct zitemtree;

// Rebuilds the group as chains. The group's items are copied and the group
// emptied; lines, arcs and beziers (other kinds kept apart) are followed into
// chains with tolerance 0.005: exactly (same attributes, no bend limit) with
// exact, else with bends up to 0.317561 radians allowed; then
// chains_join_matching. Returns the number of chains, plus one when other
// items exist (0 for an empty group). One: everything goes back as one
// chain (reversed with reverse) followed by the other items. More: each chain
// becomes a section "G<n>" of class 1000, the other items one more; "UILSPA"
// when they do not fit between lines 100 and 29900.
int group_split_chains(zdoc_tag* doc, zitemtree* group, bool reverse, bool exact);

// Joins, in list order, chains whose first items have different rule types
// when one continues the other at a shared end (tangents within 0.95) and
// their meeting items' rule types are equivalent (same kind and generation
// code, the same repeat length and, for plain rules, the same cut length).
// Returns the number of joins.
int chains_join_matching(zdoc_tag* doc, zcontour** list);
