// Design measures: extents of the design taken from the item tree, divided by
// the document's unit factor so that callers compare them with values the
// user typed.

#include "kernel/builtins/design_measure.h"

#include <algorithm>

#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/zstate.h"

namespace {

float larger_side(const zsize_tag& box)
{
    if (extent_is_empty(&box))
        return 0.0f;
    return std::max(box.xmax - box.xmin, box.ymax - box.ymin);
}

}  // namespace

float design_larger_size(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr)
        return 0.0f;
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    if (doc->kind == DOC_LAYOUT) {
        const zmsgcode kept = zstate->msgcode;
        zitemref from{};
        itemref_init(doc, doc->root, &from);
        zitemref l1{};
        section_path_find(":L1", 3, &from, &l1);
        float size = msgcode_ok() && l1.section != nullptr ? larger_side(l1.section->extent) : 0.0f;
        zstate->msgcode = kept;
        return size / unit;
    }
    return larger_side(doc->root->extent) / unit;
}
