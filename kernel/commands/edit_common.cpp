// Item references of the editing commands: the references of an option,
// read as every command reads them, and the leaf behind a scanned item.

#include "kernel/commands/edit_common.h"

#include "kernel/draw/refset.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"

// These helpers turn an option's item references into a scan and lead from a scanned item back to
// its tree node. edit_scan_start reads the references, refuses those that pass through a placed
// document and sets up the scan. A scanned item may be a copy or the tree's own, so
// edit_scanned_leaf finds the node and edit_scanned_drop decides whether to free.
zrefset* edit_refs_get(int k, const zitemref* base)
{
    if (!opt_given(k) || opt_value_count(k) < 2)
        return nullptr;
    return opt_get_item_refs(k, 0, base, nullptr);
}

void edit_refs_writable(const zrefset* refs)
{
    for (const zrefset* r = refs; r && msgcode_ok(); r = r->next)
        if (r->ref.placed_count > 0)
            msgcode_set("UISWRT");
}

zscandata* edit_scan_start(zview_tag* view, zrefset** refs)
{
    zitemref ref = view->cur;
    *refs = edit_refs_get(KW_NONE, &ref);
    // *refs stays set when a reference is refused, so the caller has the list even with a null
    // scan.
    edit_refs_writable(*refs);
    if (!msgcode_ok())
        return nullptr;
    zseldata filter{};
    filter_init(&filter);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &filter, *refs, 1, ztransform_tag{0, 0, 1, 0, 0, 1}, nullptr, 3, &s);
    return s;
}

zitemtree* edit_scanned_leaf(const zscandata* s, const zitem* item)
{
    if (!s || !item || s->pending || s->li <= 0)
        return nullptr;
    zitemtree* n = s->node[static_cast<size_t>(s->li)];
    // Line and kind must both match, or the node does not stand for the item in hand.
    if (!n || n->kind != TREE_LEAF || !n->item || n->item->line != item->line || n->item->kind != item->kind)
        return nullptr;
    return n;
}

bool edit_scan_may_lend(const zscandata* s, const zrefset* refs)
{
    return s && !refs && !s->pipeline && !s->proc_filter.windows && !s->report_outside && !s->special_rules &&
           s->bridges_mode == 0 && s->dimtext_mode == 0 && s->group_stroke < 10 && s->copy_limit == 0 &&
           !s->pending;
}

namespace {

bool sections_within(const zitemtree* n, int depth, int levels)
{
    if (!n || n->kind == TREE_LEAF || n->kind == TREE_ITEMS || n->kind == TREE_PLACED)
        return true;
    // Only a node with a header adds a level; others merely join branches. With levels at 1, a
    // section inside a section reaches 2 and fails.
    const int d = depth + (n->header ? 1 : 0);
    return d <= levels && sections_within(n->left, d, levels) && sections_within(n->right, d, levels);
}

}  // namespace

bool edit_sections_within(const zitemtree* section, int levels)
{
    return section && sections_within(section->left, 0, levels) && sections_within(section->right, 0, levels);
}

void edit_scanned_drop(const zscandata* s, zitem** item)
{
    // A lent item belongs to the tree and is only forgotten; without a scan the item counts as
    // owned.
    if (*item && (!s || s->copy_items || (*item)->kind == TNULL || (*item)->kind == TSECTION))
        item_free(item);
    *item = nullptr;
}
