// Closed chains offset and retyped, for the workspace upgrade and the section
// outline offset: the chain offset with extended corners, the distance turned
// by the chain's orientation, and the result retyped.

#include "kernel/contour/offset_retype.h"

#include "kernel/contour/chain_offset.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

// Pointage -1 keeps the item's own.
void retype(zitem* it, int old_type, int new_code, int pointage)
{
    // The tests exclude each other, so an item changes type once at most: with old type 92 and new
    // code 95, a 92 becomes 95 and is not carried on to 177.
    if (it->type == old_type) {
        it->type = static_cast<int16_t>(new_code);
        if (pointage >= 0)
            it->pointage = static_cast<int16_t>(pointage);
    } else if (old_type == 92 && it->type == 95) {
        it->type = 177;
    } else if (old_type == 12 && new_code == 171 && it->type == 4) {
        it->type = 171;
    }
}

}  // namespace

bool chain_is_closed_lines(const zitem* chain)
{
    if (chain == nullptr)
        return false;
    // Arcs are TLINE items too, told apart by their radius, so a closed chain containing arcs
    // passes.
    for (const zitem* it = chain; it != nullptr; it = it->link)
        if (it->kind != TLINE)
            return false;
    zcoord_tag s, e;
    chain_end_points(chain, &s, &e);
    return point_same(&s, &e);
}

void chain_offset_retyped(zitem* work, bool closed, int old_type, int new_code, int pointage, float distance,
                          bool upgrade, zitem** out)
{
    if (closed && work && distance != 0.0f) {
        // A positive offset goes to the right of travel, which is outward only when the signed
        // area is positive. A 10 by 10 square run clockwise has area -100, so distance 1 becomes d
        // = -1 and it still grows to 12 by 12.
        const float d = path_signed_area(work) >= 0.0 ? distance : -distance;
        // The offset consumes its input, so it works on a copy and work survives as the fallback.
        zitem* moved = itemlist_copy(work);
        chain_offset_closed(d, OFFSET_CORNER_EXTEND, &moved);
        if (moved != nullptr || !upgrade) {
            itemlist_free(&work);
            work = moved;
        }
    }
    if (!work)
        return;
    // Retyping comes before the concat, while work is still separate, so items already in *out
    // keep their types.
    for (zitem* it = work; it != nullptr; it = it->link) {
        if (closed || upgrade) {
            retype(it, old_type, new_code, upgrade ? -1 : pointage);
        } else {
            it->type = static_cast<int16_t>(new_code);
            it->pointage = static_cast<int16_t>(pointage);
        }
    }
    itemlist_concat(work, out);
}

void chain_offset_retype(const zitem* chain, int old_type, int new_code, int unused1, float distance, int unused2,
                         zitem** out)
{
    (void)unused1;
    (void)unused2;
    // The copy is needed because chain_offset_retyped takes over the chain it is given.
    zitem* work = itemlist_copy(chain);
    chain_offset_retyped(work, chain_is_closed_lines(work), old_type, new_code, -1, distance, true, out);
}
