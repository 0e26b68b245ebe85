// Extents that need the workspace model: a section node's extent grown by its
// stroke, and an item's extent with its text first measured in the
// document's font. The boxes of items themselves are in kernel/geom/extent.h.

#include "kernel/model/upper_calls.h"
#include "kernel/model/extent.h"

#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

void node_extent_stroked(const zitemtree* node, zsize_tag* out)
{
    *out = node->extent;
    const zsection_header* h = node->header;
    if (h != nullptr && node->kind != TREE_PLACED && h->stroke % 10 > 0 &&
        !extent_is_empty(out))
        extent_grow(out, h->stroke_width, out);
}

void item_extent_ex(zdoc_tag* doc, zitem* item, bool full, zsize_tag* out)
{
    if (doc != nullptr && item->kind == TPLOTTEXT)
        ruletype_calls.plottext_measure(doc, item_as_text(item));
    item_extent_full(item, full, out);
}
