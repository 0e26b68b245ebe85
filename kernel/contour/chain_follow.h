// Chain following: a loose list of items becomes chains of lines, arcs and
// beziers that follow each other end to start, one `zcontour` per chain.
// A chain grows from a seed at both ends, one item at a time, and only
// through a joint where exactly one fitting item continues it.
#pragma once

#include <cstdint>

struct zitem;
struct zdoc_tag;
struct zcontour;

// Modes: which items may continue a chain, whether they may be reversed,
// whether the bend at a joint is limited, and which items seed chains.
enum zchainmode : int32_t {
    CHAIN_SAME_ATTRS = 0,        // same type code and pointage; reversible
    CHAIN_SAME_ATTRS_BEND = 1,   // as 0 with the bend limited by the angle
    CHAIN_ANY = 2,               // every curve is considered; reversible
    CHAIN_ANY_FIXED = 3,         // every curve; never reversed
    CHAIN_ANY_FIXED_BEND = 4,    // as 3 with the bend limited
    CHAIN_BRIDGED = 5            // same attributes, never reversed, seeds are bridged lines
};

// Consumes the item list and returns the new contour list (each record's
// chain of item copies with the chain's extent grown by 0.005), or null for
// an empty list. The document may be null; it serves the rule-type look-ups.
// The angle (radians) limits the bend in modes 1 and 4; a gap tolerance
// above 0.005 lets a line or arc that starts within it on the carrier join,
// its copy moved onto the joint.
zcontour* chain_follow(zdoc_tag* doc, zitem* items, int mode, float angle, float gap);
