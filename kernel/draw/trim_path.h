// Cutting items by a path: the side of a cutting path on which each piece of
// an item lies, found from the senses in which the item crosses the path
// items, so that lines and arcs may be cut back or extended to the path and
// the pieces on one side kept. The path is one chain of lines, arcs and
// beziers; items are lines, arcs and beziers.
#pragma once

#include <vector>

struct zitem;

// One crossing of an item with a path item: the item parameter and its class
// (0 tangent, 1 and 2 the two senses within the item, 3 and 4 the same beyond
// its ends, 5 an item end).
struct zcutparam {
    float t;
    int cls;
};

// The net sense of the crossings of the items with the path: true when the
// path counts as positive.
bool path_crossing_sense(const zitem* path, const std::vector<zitem*>& items);
// One flag per item (0 or 1) from the sense of its first crossing along the path.
void path_side_flags(const zitem* path, const std::vector<zitem*>& items, bool positive,
                     std::vector<int>* flags);
// Sorts the crossings and merges those closer than 0.1 along an item of the
// length; keeps the last crossing before the start and the first after the end.
void cut_params_merge(float length, std::vector<zcutparam>* params);
// Cuts a copy of the item by the path. Kept pieces are appended to kept and
// dropped ones to dropped (both null-linked lists); an item without a
// crossing goes whole to kept. left: LEFt was given.
void item_cut_by_path(const zitem* item, const zitem* path, int side_flag, bool positive, bool left,
                      zitem** kept, zitem** dropped);
// Reverses the chain when its signed area is below -0.005.
void path_make_ccw(zitem** path);
