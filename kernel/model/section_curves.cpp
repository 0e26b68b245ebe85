// Beziers of section trees converted into lines and arcs. A section whose
// own entries are all lines, arcs and beziers is rebuilt from its converted
// curves (numbered from line 100); in a section that also holds other items
// or sub-sections each bezier is replaced where it stands by its pieces,
// which share its line number, so that nothing else of the section is lost.

#include "kernel/model/section_curves.h"

#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

// The section's own entries in line order: leaves, and the sub-section nodes
// (not descended into).
void own_entries(zitemtree* node, zitemtree* section, std::vector<zitemtree*>* leaves,
                 std::vector<zitemtree*>* subs)
{
    if (node == nullptr)
        return;
    if (node != section && node->header != nullptr) {
        subs->push_back(node);
        return;
    }
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr)
            leaves->push_back(node);
        return;
    }
    own_entries(node->left, section, leaves, subs);
    own_entries(node->right, section, leaves, subs);
}

void convert_section(zdoc_tag* doc, zitemtree* section, int depth)
{
    std::vector<zitemtree*> leaves, subs;
    own_entries(section->left, section, &leaves, &subs);
    own_entries(section->right, section, &leaves, &subs);
    // Sub-sections of this design first; placed designs belong to their own documents.
    if (depth < 64)
        for (zitemtree* sub : subs)
            if (sub->kind != TREE_PLACED)
                convert_section(doc, sub, depth + 1);
    bool any_bezier = false, only_curves = subs.empty();
    for (const zitemtree* leaf : leaves) {
        any_bezier |= leaf->item->kind == TBEZIER;
        only_curves &= item_is_curve(leaf->item);
    }
    if (!any_bezier)
        return;
    if (only_curves) {
        zitem* list = nullptr;
        zitem* tail = nullptr;
        for (const zitemtree* leaf : leaves) {
            zitem* c = item_copy(leaf->item);
            if (c != nullptr)
                itemlist_append_tail(c, &list, &tail);
        }
        itemlist_beziers_to_arcs_ex(nullptr, false, &list);
        zitemtree* built = nullptr;
        section_build(doc, list, 0, &built);
        itemtree_clear(section);
        if (built != nullptr) {
            itemtree_move_content(built, section);
            itemtree_update_up(section->left);
        }
        return;
    }
    for (zitemtree* leaf : leaves) {
        if (leaf->item->kind != TBEZIER)
            continue;
        const int16_t line = leaf->item->line;
        zitem* pieces = leaf->item;
        leaf->item = item_copy(pieces);  // the leaf keeps a copy until it is freed
        pieces->link = nullptr;
        itemlist_beziers_to_arcs_ex(nullptr, false, &pieces);
        itemtree_unlink(leaf);
        itemtree_node_free(&leaf);
        while (pieces != nullptr) {
            zitem* piece = pieces;
            pieces = pieces->link;
            piece->link = nullptr;
            piece->line = line;
            itemtree_insert_item(doc, &piece, section);
        }
    }
}

}  // namespace

void section_tree_beziers_to_arcs(zdoc_tag* doc, zitemtree* section)
{
    if (section == nullptr)
        return;
    convert_section(doc, section, 0);
}
