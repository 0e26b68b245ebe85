// Offsets of section outlines and of closed chains of older workspaces: the
// chain offset with extended corners, the distance turned by the chain's
// orientation so that a positive one enlarges it, hole modifiers merged
// first for stripping holes and board edges, and the result retyped.

#include "kernel/draw/chain_offset.h"

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/path_area.h"
#include "kernel/draw/tool_contours.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

// Pointage -1 keeps the item's own.
void retype(zitem* it, int old_type, int new_code, int pointage)
{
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

namespace {

// The offset behind both entry points. The upgrade form keeps pointages,
// retypes open chains item by item and keeps a closed chain that has no
// offset; the outline form ends without output then and gives an open chain
// the new code and pointage throughout.
void outline_offset(const zitem* chain, int section_code, int new_code, int pointage, float distance,
                    const zcontour* modifiers, bool upgrade, zitem** out)
{
    zitem* work = itemlist_copy(chain);
    const bool closed = closed_line_chain(work);
    if (closed && modifiers && (section_code == 175 || section_code == 176)) {
        zcontour* c = contour_new();
        c->items = work;
        contour_apply_modifiers(nullptr, modifiers, c);
        work = c->items;
        c->items = nullptr;
        contour_release(&c);
    }
    if (closed && work && distance != 0.0f) {
        const float d = path_signed_area(work) >= 0.0 ? distance : -distance;
        zitem* moved = itemlist_copy(work);
        chain_offset_closed(d, OFFSET_CORNER_EXTEND, &moved);
        if (moved != nullptr || !upgrade) {
            itemlist_free(&work);
            work = moved;
        }
    }
    if (!work)
        return;
    for (zitem* it = work; it != nullptr; it = it->link) {
        if (closed || upgrade) {
            retype(it, section_code, new_code, upgrade ? -1 : pointage);
        } else {
            it->type = static_cast<int16_t>(new_code);
            it->pointage = static_cast<int16_t>(pointage);
        }
    }
    itemlist_concat(work, out);
}

}  // namespace

void section_outline_offset(const zitem* chain, int section_code, int new_code, int pointage, float distance,
                            const zcontour* modifiers, zitem** out)
{
    outline_offset(chain, section_code, new_code, pointage, distance, modifiers, false, out);
}

void chain_offset_retype(const zitem* chain, int old_type, int new_code, int unused1, float distance, int unused2,
                         zitem** out)
{
    (void)unused1;
    (void)unused2;
    outline_offset(chain, old_type, new_code, -1, distance, nullptr, true, out);
}
