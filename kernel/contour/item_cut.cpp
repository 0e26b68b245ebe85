// Cutting a section item between two points. The copy that takes the part
// after the cut goes on the first line after the item's; the lines between
// move up by one to make that line free.

#include "kernel/contour/item_cut.h"

#include <cstring>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/segment.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

// Cuts, shortens or marks the item of one tree leaf and keeps line numbers, node ranges, boxes and
// undo notes in step. Old ranges are noted before the change they cover and new ranges after it. A
// real cut trims the item and a copy of it to the two outer parts, then places the copy in one of
// three ways: by rebuilding a rubber section, by inserting a new line in insert mode, or by
// hanging a new leaf into the tree. Leaf pointers held by a caller may therefore be stale or no
// longer name a leaf afterwards.
int16_t doubles_mark_type = 32767;
bool itemtree_cut_rebuilt = false;

namespace {

constexpr char rubber_prefix[] = ":RUBBER:RT";
constexpr int rubber_append_limit = 29900;

// Climbs to the nearest ancestor with a header, or to the topmost node when none has one. A leaf
// without a parent gives null, which the callers have to expect.
zitemtree* owning_section(zitemtree* leaf)
{
    zitemtree* n = leaf->parent;
    while (n != nullptr && n->header == nullptr && n->parent != nullptr) n = n->parent;
    return n;
}

bool insert_mode()
{
    return zstate != nullptr && zstate->command == cmdno::C_SPLIT && opt_given(kwno::K_ITEMREF);
}

bool rubber_section(const zitemref* ref)
{
    char path[ITEMREF_PATH_MAX];
    int len = 0;
    itemref_path(ref, path, &len, ITEMREF_PATH_MAX);
    // The size of the array counts the closing zero, so n is 10 here. The path must be longer than
    // that, so the bare prefix does not count as a rubber section.
    const int n = static_cast<int>(sizeof rubber_prefix) - 1;
    return len > n && std::strncmp(path, rubber_prefix, n) == 0;
}

// The bezier item becomes its piece from t0 to t1, keeping the given ends exactly.
void bezier_piece(zitem* item, float t0, float t1)
{
    zpcurve form;
    item_to_pcurve(item, &form);
    pcurve_piece_to_item(&form, t0, t1, item);
}

}  // namespace

zitemtree* itemtree_leaf_new(zitem* item, zitemtree** slot, zitemtree* parent)
{
    zitemtree* n = itemtree_node_new();
    n->kind = TREE_LEAF;
    n->parent = parent;
    n->item = item;
    n->first = n->last = item->line;
    if (item->kind == TLINE) {
        n->item = item;
        itemtree_leaf_refresh(n);
    }
    item_extent(item, &n->extent);
    *slot = n;
    return n;
}

void itemtree_shift_lines(zitemtree* subtree, int low, int high)
{
    if (subtree == nullptr) return;
    auto shift = [low, high](int16_t* v) {
        if (*v >= low && *v < high) *v = static_cast<int16_t>(*v + 1);
    };
    shift(&subtree->first);
    shift(&subtree->last);
    if (subtree->kind == TREE_LEAF) {
        if (subtree->item != nullptr) shift(&subtree->item->line);
        return;
    }
    // A node with a header has had its own range shifted above, but the lines inside it are
    // numbered separately and must not move with it.
    if (subtree->header != nullptr) return;
    itemtree_shift_lines(subtree->left, low, high);
    itemtree_shift_lines(subtree->right, low, high);
}

bool itemtree_cut_item_between(const zitemref* context, zdoc_tag* doc, zitemtree* leaf, int mode,
                               const zcoord_tag* a, const zcoord_tag* b)
{
    if (leaf == nullptr || leaf->kind != TREE_LEAF || leaf->item == nullptr) return true;
    zitem* item = leaf->item;
    if (item->type == doubles_mark_type || !item_is_curve(item)) return true;
    zitemtree* section = owning_section(leaf);
    zitemref ref;
    if (context != nullptr) itemref_copy(context, &ref);
    else itemref_init(doc, section, &ref);
    if (section != nullptr) ref.section = section;
    const int line = leaf->first;
    const bool inserting = insert_mode();
    if (mode < 3) {
        if (doc != nullptr) change_note_old_range_ref(&ref, line, line);
        if (mode == 0 || mode == 2) {
            // The first call drops the part before A, the second the part after B: a line from 0
            // to 10 with points at 3 and 5 keeps 3 to 5. The leaf is refreshed before its
            // ancestors, whose boxes depend on it.
            item_trim_at_point(2, a, item);
            item_trim_at_point(1, b, item);
            itemtree_leaf_refresh(leaf);
            itemtree_update_up(leaf);
            if (doc != nullptr) change_note_new_range_ref(&ref, line, line);
            return true;
        }
        item->type = doubles_mark_type;
        // In insert mode a marked item goes on to be cut below. Its old range has been noted
        // already, which is why the later note asks for mode 3 or more.
        if (!inserting) return true;
    }
    const bool rubber = section != nullptr && rubber_section(&ref);
    // A rubber section is numbered anew below, every line of it: its notes
    // cover the whole section (noting only the cut lines, and the section's
    // node as new, made UNDO delete the section).
    if (rubber && doc != nullptr) change_note_old_range_ref(&ref, LINE_FIRST, LINE_LAST);
    else if (inserting && mode >= 3 && doc != nullptr) change_note_old_range_ref(&ref, line, line);
    int free_line = line;
    if (!inserting) {
        // Looks for the first unused line after the item: with 100, 101, 102 and 110 in use it
        // stops at 103. An item on the last line starts past the limit and fails before its shape
        // is touched.
        int f = line + 1;
        while (f <= LINE_LAST && line_find_from(section, f) == f) ++f;
        if (f > LINE_LAST) {
            msgcode_set("UILSPA");
            return false;
        }
        free_line = f;
        if (doc != nullptr && !rubber) change_note_old_range_ref(&ref, line, free_line);
        if (free_line > line + 1) {
            // The shift starts at the section's children because it would stop at the section's
            // own header.
            itemtree_shift_lines(section->left, line + 1, free_line);
            itemtree_shift_lines(section->right, line + 1, free_line);
        }
    }
    // Copied while the item is still whole, since both parts are trimmed from the full shape.
    zitem* copy = item_copy(item);
    if (!inserting) copy->line = static_cast<int16_t>(line + 1);
    if (item->kind == TLINE) {
        item_trim_at_point(3, a, item);
        item_trim_at_point(4, b, copy);
    } else {
        float fa = 0.0f, fb = 1.0f;
        item_fraction_at_point(a, item, geom_tol, &fa);
        item_fraction_at_point(b, item, geom_tol, &fb);
        // Both ends and the parametric form are saved before the item is overwritten. Putting the
        // saved ends back keeps the outer ends free of rounding, so neighbours still meet them.
        const zcoord_tag start = item_as_bezier(item)->start;
        const zcoord_tag end = item_as_bezier(item)->end;
        zpcurve form;
        item_to_pcurve(item, &form);
        zcoord_tag at_b;
        pcurve_point_at(&form, fb, &at_b);
        bezier_piece(item, 0.0f, fa);
        item_as_bezier(item)->start = start;
        bezier_piece(copy, fb, 1.0f);
        item_as_bezier(copy)->start = at_b;
        item_as_bezier(copy)->end = end;
    }
    if (rubber) {
        zitem* list = nullptr;
        section_item_list(section, &list);
        // The copy is linked in behind the item just long enough for the list copy to take up both
        // parts in order. The link is then restored, so that the copy can be freed alone before
        // the tree is cleared.
        copy->link = item->link;
        item->link = copy;
        zitem* again = itemlist_copy(list);
        item->link = copy->link;
        item_free(&copy);
        itemtree_clear(section);
        itemtree_cut_rebuilt = true;
        extent_init(&section->extent);
        for (zitem* it = again; it != nullptr; it = it->link) it->line = 0;
        section_append_items(doc, again, section, rubber_append_limit);
        if (doc != nullptr) change_note_new_range_ref(&ref, LINE_FIRST, LINE_LAST);
        return false;
    }
    if (inserting) {
        // The new labelled line takes the copy (a failed insertion frees it).
        const bool placed = line_insert_item_copy(nullptr, false, copy) != nullptr && msgcode_ok_or_warning();
        itemtree_leaf_refresh(leaf);
        itemtree_update_up(leaf);
        if (doc != nullptr) {
            change_note_new_range_ref(&ref, line, line);
            if (placed) change_note_new_itemref(doc);
        }
        return false;
    }
    zitemtree* parent = leaf->parent;
    // When the leaf is the section's sole child, the copy fits into the empty right slot and the
    // tree needs no extra level.
    if (parent != nullptr && parent == section && parent->left == leaf && parent->right == nullptr) {
        itemtree_leaf_new(copy, &parent->right, parent);
        itemtree_leaf_refresh(leaf);
        parent->last = copy->line;
        itemtree_update_up(parent->right);
    } else {
        // Otherwise the leaf turns into an inner node with the two parts as its children. Its item
        // pointer is cleared first, so that the item hangs on one leaf alone.
        leaf->item = nullptr;
        leaf->kind = TREE_ITEMS;
        itemtree_leaf_new(item, &leaf->left, leaf);
        itemtree_leaf_new(copy, &leaf->right, leaf);
        leaf->first = item->line;
        leaf->last = copy->line;
        leaf->extent = leaf->left->extent;
        extent_union(&leaf->right->extent, &leaf->extent);
        itemtree_update_up(leaf);
    }
    // The ranges of the ancestors now end at least at the copy's line.
    for (zitemtree* p = leaf->parent; p != nullptr && p != section; p = p->parent)
        if (p->last < copy->line) p->last = copy->line;
    if (doc != nullptr) change_note_new_range_ref(&ref, line, free_line);
    return false;
}
