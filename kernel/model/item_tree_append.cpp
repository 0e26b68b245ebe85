// Appends in rising line order. An item above every line of a section goes,
// in the balanced insert, down the right-hand side: past each inner node
// whose right part spans less than its left, and splits the first node that
// does not (or the last entry). Only the ranges decide that walk, and on the
// right-hand side every node's range ends at the section's last line, so the
// run keeps the spine and takes the boxes of its nodes when they are done.

#include "kernel/model/item_tree_append.h"

#include <cstddef>

#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

// Kind, box, range and flag of an inner node from its two children, as the
// upward refresh takes them.
void inner_from_children(zitemtree* p)
{
    const zitemtree* l = p->left;
    const zitemtree* r = p->right;
    p->kind = (l->kind >= TREE_SECTIONS || r->kind >= TREE_SECTIONS) ? TREE_SECTIONS : TREE_ITEMS;
    p->extent = itemtree_children_box(l, r);
    p->first = l->first;
    p->last = r->last;
    p->noextent = (l->noextent || r->noextent) ? 1 : 0;
}

// The spine nodes from `from` down are done: refreshed bottom up.
void spine_close_from(zitemappend* run, size_t from)
{
    for (size_t i = run->spine.size(); i-- > from;) inner_from_children(run->spine[i]);
    run->spine.resize(from);
}

// Takes up the section's right-hand side; false when the section is not one
// that appends can go into (fewer than two entries, or an odd node).
bool run_start(zitemappend* run, zitemtree* section)
{
    if (section->header == nullptr || section->kind != TREE_SECTIONS || section->left == nullptr ||
        section->right == nullptr)
        return false;
    run->spine.clear();
    zitemtree* q = section->right;
    while (q->kind != TREE_LEAF && q->header == nullptr) {
        if (q->left == nullptr || q->right == nullptr) {
            run->spine.clear();
            return false;
        }
        run->spine.push_back(q);
        q = q->right;
    }
    run->tail = q;
    run->section = section;
    return true;
}

}  // namespace

bool itemtree_append_item(zitemappend* run, zdoc_tag* doc, zitem** item, zitemtree* section)
{
    const zitem* it = *item;
    if (run->section != section) itemtree_append_flush(run);
    if (it->kind == TSECTION || it->kind == TIMAGE) {
        itemtree_append_flush(run);
        return false;
    }
    if (run->section == nullptr && !run_start(run, section)) return false;
    const int last = run->tail->last;
    if (it->line <= last) {
        itemtree_append_flush(run);
        return false;
    }
    zitemtree* n = itemtree_node_for_item(doc, item);
    if (doc) doc->flag1 = 0;
    // The insert's walk: past each node whose right part spans less than
    // its left, else a split of that node; the last entry is split when the
    // walk gets there.
    size_t d = 0;
    for (; d < run->spine.size(); ++d) {
        const zitemtree* q = run->spine[d];
        if (!((last - q->right->first) < (q->left->last - q->first))) break;
    }
    zitemtree* q = d < run->spine.size() ? run->spine[d] : run->tail;
    if (d < run->spine.size()) spine_close_from(run, d);
    // The new node takes q's place with q and the item's leaf below it; it
    // starts as q was, as the insert's split has it.
    run->spine.push_back(itemtree_node_split(q, n, false));
    run->tail = n;
    return true;
}

void itemtree_append_flush(zitemappend* run)
{
    zitemtree* section = run->section;
    if (section == nullptr) return;
    spine_close_from(run, 0);
    // The section and what lies above it, as the last insert's refresh
    // leaves them.
    itemtree_update_up(section->left);
    run->section = nullptr;
    run->tail = nullptr;
}

zsize_tag itemtree_children_box(const zitemtree* l, const zitemtree* r)
{
    if (l->header && l->header->sclass == 991 && r->kind == TREE_LEAF) return l->extent;
    zsize_tag box = r->extent;
    extent_union(&l->extent, &box);
    return box;
}
