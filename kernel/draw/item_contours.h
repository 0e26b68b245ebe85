// Contours of connected items: a loose item list becomes one contour per
// chain of items that meet end to start, each chain grown from a seed only
// through joints where exactly one other line or bezier ends.
#pragma once

struct zcontour;
struct zitem;

// How chains grow in contourlist_from_items.
enum zcontourgrow : int {
    CONTOURS_SINGLE = 0,       // every item is a contour of its own
    CONTOURS_SAME_ATTRS = 1,   // only through items of the seed's code, subtype and pointage
    CONTOURS_CONNECTED = 2,    // through any line or bezier not yet in a chain
};

// Consumes the item list and returns its contours in seed order: each
// record's chain of item copies, gaps under 0.01 closed, with the chain's box
// grown by 0.005. A chain stops growing at a point within 0.005 of the stop
// chain when one is given. Null for an empty list.
zcontour* contourlist_from_items(const zitem* stop, int mode, zitem* items);
