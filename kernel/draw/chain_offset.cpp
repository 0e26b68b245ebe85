// Offsets of closed chains used when older workspaces are upgraded: the
// chain offset of the contour code with extended corners, the distance
// turned by the chain's orientation so that a positive one enlarges it, and
// the result retyped.

#include "kernel/draw/chain_offset.h"

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item.h"

namespace {

void retype(zitem* it, int old_type, int new_code)
{
    if (it->type == old_type)
        it->type = static_cast<int16_t>(new_code);
    else if (old_type == 92 && it->type == 95)
        it->type = 177;
    else if (old_type == 12 && new_code == 171 && it->type == 4)
        it->type = 171;
}

bool closed_line_chain(const zitem* chain)
{
    if (chain == nullptr)
        return false;
    for (const zitem* it = chain; it != nullptr; it = it->link)
        if (it->kind != TLINE)
            return false;
    zcoord_tag s, e;
    chain_end_points(chain, &s, &e);
    return point_same(&s, &e);
}

}  // namespace

void chain_offset_retype(const zitem* chain, int old_type, int new_code, int unused1, float distance, int unused2,
                         zitem** out)
{
    (void)unused1;
    (void)unused2;
    zitem* work = itemlist_copy(chain);
    if (distance != 0.0f && closed_line_chain(work)) {
        const float d = path_signed_area(work) >= 0.0 ? distance : -distance;
        zitem* moved = itemlist_copy(work);
        chain_offset_closed(d, OFFSET_CORNER_EXTEND, &moved);
        // A chain without an offset keeps its place rather than vanish from
        // the upgraded workspace.
        if (moved != nullptr) {
            itemlist_free(&work);
            work = moved;
        }
    }
    for (zitem* it = work; it != nullptr; it = it->link)
        retype(it, old_type, new_code);
    itemlist_concat(work, out);
}
