// Moves of whole subtrees between item-tree nodes: the nodes below are
// relinked, never copied, so items keep their identity and the references
// that name sections inside the moved contents stay valid.

#include "kernel/model/tree_moves.h"

#include <initializer_list>

#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

// Header parents of the sections directly below `node` point to `section`.
void header_parents_below(zitemtree* node, zitemtree* section)
{
    for (zitemtree* c : {node->left, node->right}) {
        if (c == nullptr)
            continue;
        if (c->header != nullptr)
            c->header->parent = section;
        else if (c->kind >= TREE_SECTIONS)
            header_parents_below(c, section);
    }
}

}  // namespace

void itemtree_move_children(zitemtree* source, zitemtree* target)
{
    if (source == nullptr || target == nullptr || source == target)
        return;
    itemtree_clear(target);
    target->left = source->left;
    target->right = source->right;
    target->item = nullptr;
    source->left = nullptr;
    source->right = nullptr;
    int32_t kind = source->kind;
    if (target->header != nullptr && kind < TREE_SECTIONS)
        kind = TREE_SECTIONS;
    if (target->header == nullptr && kind == TREE_LEAF)
        kind = TREE_ITEMS;
    target->kind = kind;
    target->extent = source->extent;
    target->noextent = source->noextent;
    if (target->header == nullptr && target->left != nullptr) {
        target->first = target->left->first;
        target->last = (target->right != nullptr ? target->right : target->left)->last;
    }
    for (zitemtree* c : {target->left, target->right})
        if (c != nullptr)
            c->parent = target;
    header_parents_below(target, target);

    extent_init(&source->extent);
    source->noextent = 0;
    if (source->header == nullptr)
        source->kind = TREE_ITEMS;
    itemtree_update_up(source);
    itemtree_update_up(target);
}
