// Stroke codes of imported colour sections: a stroked fill counts as a stroke.

#include "kernel/contour/stroke_sections.h"

#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

void walk(zitemtree* node, int cls, bool nested, int depth)
{
    if (node == nullptr || node->kind == TREE_LEAF || depth > 10000)
        return;
    zsection_header* h = node->header;
    if (h != nullptr && node->kind != TREE_PLACED && h->sclass > cls && h->sclass < 2000 && h->stroke >= 11 &&
        h->stroke <= 19) {
        h->stroke = static_cast<int16_t>(h->stroke - 10);
        if (!nested)
            return;
    }
    walk(node->left, cls, nested, depth + 1);
    walk(node->right, cls, nested, depth + 1);
}

} // namespace

void stroke_sections_normalise(zdoc_tag* doc, zitemtree* section, int cls, bool nested)
{
    zitemtree* start = section != nullptr ? section : (doc != nullptr ? doc->root : nullptr);
    walk(start, cls, nested, 0);
}
