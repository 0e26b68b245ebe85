// The collection of one line range for the paste copies, through the
// collector that the copy and move commands share.

#include "kernel/commands/paste_copy.h"

#include "kernel/core/geom_types.h"
#include "kernel/runtime/item_collect.h"

zitem* paste_range_collect(const zitemref* ref, int16_t first, int16_t last, const ztransform_tag& xform)
{
    zargholder holder{0, nullptr, first, last};
    opt_collect_items(ref, false, false, &xform, true, &holder);
    return holder.items;
}
