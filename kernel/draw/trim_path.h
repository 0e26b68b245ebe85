// Cutting items by a path: the side of a cutting path on which each piece of
// an item lies, found from the senses in which the item crosses the path
// items, so that lines and arcs may be cut back or extended to the path and
// the pieces on one side kept. The path is one chain of lines, arcs and
// beziers; items are lines, arcs and beziers.
#pragma once

#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/geom/pcurve.h"

struct zitem;

// A cutting path prepared once: its items in chain order with their boxes
// and parametric forms. The chain itself stays the caller's.
struct zcutpath {
    std::vector<const zitem*> items;
    std::vector<zsize_tag> boxes;
    std::vector<zpcurve> forms;
};

void cutpath_prepare(const zitem* chain, zcutpath* out);

// One crossing of an item with path item `index`: the parameters on both and
// the item's tangent crossed with the path's there.
struct zpathcross {
    int index;
    float ta, tb;
    float cross;
};

// The crossings of the item with the path items in chain order; a line or an
// arc also meets the path beyond its ends.
void item_path_crossings(const zitem* item, const zcutpath& path, std::vector<zpathcross>* out);

// One crossing of an item with a path item: the item parameter and its class
// (0 tangent, 1 and 2 the two senses within the item, 3 and 4 the same beyond
// its ends, 5 an item end).
struct zcutparam {
    float t;
    int cls;
};

// The net sense of all crossings of the items with the path (lines and arcs
// along their carriers): true when the path counts as positive.
bool path_crossing_sense(const std::vector<zitem*>& items, const std::vector<std::vector<zpathcross>>& crossings);
// One flag per item (0 or 1) from the sense of its first crossing along the path.
void path_side_flags(const std::vector<zitem*>& items, const std::vector<std::vector<zpathcross>>& crossings,
                     bool positive, std::vector<int>* flags);
// Sorts the crossings and merges those closer than 0.1 along an item of the
// length; keeps the last crossing before the start and the first after the end.
void cut_params_merge(float length, std::vector<zcutparam>* params);
// Cuts a copy of the item by the path. Kept pieces are appended to kept and
// dropped ones to dropped (both null-linked lists); an item without a
// crossing goes whole to kept. left: LEFt was given.
void item_cut_by_path(const zitem* item, const std::vector<zpathcross>& crossings, int side_flag, bool positive,
                      bool left, zitem** kept, zitem** dropped);
// Reverses the chain when its signed area is below -0.005.
void path_make_ccw(zitem** path);
