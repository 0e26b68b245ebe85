// Chain edits of the face preparation for meshing. The cuts are made at
// points on the items themselves, so lines stay lines and arcs keep their
// centre and radius.

#include "kernel/foldgeom/mesh_outline_prep.h"

#include "kernel/core/item.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"

namespace {

// The point at a fraction of the item's own length.
zcoord_tag item_point_at(zitem* item, float fraction)
{
    zitem* rest = item->link;
    item->link = nullptr;
    zcoord_tag p;
    chain_point_at(item, fraction * item_length(item), &p);
    item->link = rest;
    return p;
}

}  // namespace

void chain_ends_shorten(zitem* chain)
{
    if (!chain)
        return;
    zitem* last = chain;
    while (last->link)
        last = last->link;
    const zcoord_tag end_cut = item_point_at(last, 0.8f);
    const zcoord_tag start_cut = item_point_at(chain, 0.2f);
    item_trim_at_point(2, &start_cut, chain);
    item_trim_at_point(1, &end_cut, last);
}
