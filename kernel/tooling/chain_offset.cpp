// Offsets of section outlines: for stripping holes and board edges the hole
// modifiers are merged first, then the closed chain is offset and retyped
// through kernel/contour's offset_retype.

#include "kernel/tooling/chain_offset.h"

#include "kernel/contour/contour.h"
#include "kernel/contour/offset_retype.h"
#include "kernel/tooling/tool_contours.h"
#include "kernel/core/item.h"

void section_outline_offset(const zitem* chain, int section_code, int new_code, int pointage, float distance,
                            const zcontour* modifiers, zitem** out)
{
    zitem* work = itemlist_copy(chain);
    const bool closed = chain_is_closed_lines(work);
    if (closed && modifiers && (section_code == 175 || section_code == 176)) {
        zcontour* c = contour_new();
        c->items = work;
        contour_apply_modifiers(nullptr, modifiers, c);
        work = c->items;
        c->items = nullptr;
        contour_release(&c);
    }
    chain_offset_retyped(work, closed, section_code, new_code, pointage, distance, false, out);
}
