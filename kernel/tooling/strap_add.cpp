// STRAPADD: the two paths followed over copies of the tack lines, the tack
// lines they double removed by the double-line pass, the region closed by
// two straight lines and the cutting lines clipped to it, all written as a
// labelled line "STRAP".

#include "kernel/tooling/strap_add.h"

#include <vector>

#include "kernel/contour/doubles.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/tooling/tack_commands.h"

namespace {

// Builds a closed outline from four points and the document's tack lines, fills it with clipped
// copies of the cutting lines and files the result in a new section. The work runs on detached
// lists threaded through each item's link, so gathering paths and cuts leaves the document's own
// items in place. Doubled tack lines are taken out only once both paths are found. The command
// reads its values first, then builds, and numbers and inserts the items last.
constexpr int16_t cut_type = 1;

// Copies of the document's own line, arc and bezier items of the type (placed
// designs are not entered), in tree order.
void items_of_type(const zitemtree* n, int16_t type, bool beziers, zitem** tail_head, zitem*** tail)
{
    if (n == nullptr || n->kind == TREE_PLACED)
        return;
    if (n->kind == TREE_LEAF) {
        const zitem* it = n->item;
        if (it != nullptr && it->type == type && (it->kind == TLINE || (beziers && it->kind == TBEZIER))) {
            zitem* c = item_copy(it);
            // The copy ends the list for now, so it must not carry over a link from the original.
            c->link = nullptr;
            **tail = c;
            *tail = &c->link;
        }
        return;
    }
    items_of_type(n->left, type, beziers, tail_head, tail);
    items_of_type(n->right, type, beziers, tail_head, tail);
}

zitem* copies_of_type(zdoc_tag* doc, int16_t type, bool beziers)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    items_of_type(doc->root, type, beziers, &head, &tail);
    return head;
}

// A detached section holding the list (consumed), numbered 100, 200, ...
zitemtree* section_of(zdoc_tag* doc, zitem* list)
{
    zitemtree* s = section_node_new("");
    int line = 100;
    while (list != nullptr) {
        zitem* it = list;
        list = it->link;
        it->link = nullptr;
        // Numbers past LINE_LAST are clamped, not refused, so in a very long list the remaining
        // items share the last number.
        it->line = static_cast<int16_t>(line < LINE_LAST ? line : LINE_LAST);
        line += 100;
        itemtree_insert_item(doc, &it, s);
    }
    return s;
}

void chain_restyle(zitem* chain, int16_t type, int16_t pointage)
{
    for (zitem* it = chain; it != nullptr; it = it->link) {
        it->type = type;
        it->pointage = pointage;
    }
}

// Joins a whole chain, not just one item: the links inside the second list stay as they are.
// Either list may be empty.
zitem* list_tail_append(zitem* head, zitem* more)
{
    if (head == nullptr)
        return more;
    zitem* t = head;
    while (t->link != nullptr)
        t = t->link;
    t->link = more;
    return head;
}

}   // namespace

zitem* strap_build(zdoc_tag* doc, zcoord_tag p1, zcoord_tag p2, zcoord_tag p3, zcoord_tag p4)
{
    zitem* tacks = copies_of_type(doc, strap_tack_type, true);
    if (tacks == nullptr) {
        msgcode_set("WILNON");
        return nullptr;
    }
    // A negative dot product means P3 to P4 runs against P1 to P2, and the outline would cross
    // itself. With P1 (60,0), P2 (60,20), P3 (10,20), P4 (10,0) it is 20 * -20 = -400, so P3 and
    // P4 change places.
    if ((p2.x - p1.x) * (p4.x - p3.x) + (p2.y - p1.y) * (p4.y - p3.y) < 0.0f)
        std::swap(p3, p4);
    zitemtree* tree = section_of(doc, tacks);
    // The directions matter: P3 to P1, then P2 to P4, lets the two straight lines join the paths
    // end to end into one loop.
    zitem* path1 = section_path_follow_between(tree, p3, p1, 0.0f);
    zitem* path2 = path1 != nullptr ? section_path_follow_between(tree, p2, p4, 0.0f) : nullptr;
    // Freed before the check so that the failure return does not leak the tree.
    itemtree_free(&tree);
    if (path1 == nullptr || path2 == nullptr) {
        itemlist_free(&path1);
        msgcode_set("UINPTH");
        return nullptr;
    }
    // The tack lines that the paths double leave the document.
    zseldata filter;
    filter_init(&filter);
    rule_type_criterion_set(strap_tack_type, &filter);
    // Each path is copied because section_of consumes its list, while the path itself is still
    // needed for the region.
    for (zitem* path : {path1, path2}) {
        zitem* copy = nullptr;
        zitem** tail = &copy;
        for (const zitem* it = path; it != nullptr; it = it->link) {
            *tail = item_copy(it);
            (*tail)->link = nullptr;
            tail = &(*tail)->link;
        }
        zitemtree* doubled = section_of(doc, copy);
        doubles_pass_run(nullptr, doc, doc->root, doubled, &filter, strap_double_tolerance, false);
        itemtree_free(&doubled);
    }
    filter_reset(&filter);
    // Restyled before the lists are joined; afterwards the closing lines, which keep the tack type
    // and their own pointage, would be overwritten too.
    chain_restyle(path1, strap_type, strap_path_pointage);
    chain_restyle(path2, strap_type, strap_path_pointage);
    zitem* across = item_new_line_typed(&p1, &p2, strap_tack_type, strap_end_pointage);
    zitem* back = item_new_line_typed(&p4, &p3, strap_tack_type, strap_end_pointage);
    zitem* region = path1;
    region = list_tail_append(region, across);
    region = list_tail_append(region, path2);
    region = list_tail_append(region, back);
    // The cutting lines, arcs and beziers inside the region's box, clipped
    // to the region.
    zsize_tag box;
    // The box is a cheap first test that spares far-off cuts the clipping. Boxes that merely touch
    // it pass, since the comparisons include equality.
    extent_init(&box);
    for (zitem* it = region; it != nullptr; it = it->link) {
        zsize_tag b;
        item_extent(it, &b);
        extent_union(&b, &box);
    }
    zitem* cuts = nullptr;
    zitem** tail = &cuts;
    for (zitem* c = copies_of_type(doc, cut_type, true); c != nullptr;) {
        // Saved first, because the item is then either relinked into cuts or freed.
        zitem* next = c->link;
        c->link = nullptr;
        zsize_tag b;
        item_extent(c, &b);
        if (b.xmax >= box.xmin && b.xmin <= box.xmax && b.ymax >= box.ymin && b.ymin <= box.ymax) {
            *tail = c;
            tail = &c->link;
        } else {
            item_free(&c);
        }
        c = next;
    }
    // Only the pieces inside the strap stay (side 0), whichever way round
    // the four points trace it.
    if (cuts != nullptr)
        items_clip_by_chain_regions(region, 0, 0, &cuts);
    // These are clipped copies, so the document's own cutting lines keep their type and full
    // length.
    chain_restyle(cuts, strap_type, strap_path_pointage);
    return list_tail_append(region, cuts);
}

void strap_add()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || !doc->in_use || view == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (opt_value_count(kwno::K_POSITIONAL) < 8) {
        msgcode_set("UIDMIS");
        return;
    }
    const float unit = doc_unit_factor();
    const int v = opt_first_value(kwno::K_POSITIONAL);
    zcoord_tag p[4];
    // Values are taken in x, y pairs: k = 2 reads v + 4 and v + 5, which become P3.
    for (int k = 0; k < 4; ++k)
        p[k] = {optval_get_length(v + 2 * k, unit), optval_get_length(v + 2 * k + 1, unit)};
    // One check after the last value covers all eight, so building never starts from a bad point.
    if (!msgcode_ok())
        return;
    zitem* strap = strap_build(doc, p[0], p[1], p[2], p[3]);
    if (!msgcode_ok() || strap == nullptr) {
        itemlist_free(&strap);
        return;
    }
    int count = 0;
    for (const zitem* it = strap; it != nullptr; it = it->link)
        ++count;
    if (count > LINE_LAST / 100) {
        itemlist_free(&strap);
        msgcode_set("UILSPA");
        return;
    }
    view_new_labelled_line("STRAP");
    // The new section is looked up 100 lines before the view's current line, so this relies on the
    // view standing there after the labelled line is written.
    zitemtree* section = msgcode_ok() ? section_find_line(view->cur.section, view->cur_line - 100) : nullptr;
    if (section == nullptr || section->header == nullptr) {
        if (msgcode_ok())
            msgcode_set("UILSPA");
        itemlist_free(&strap);
        return;
    }
    int line = 100;
    while (strap != nullptr) {
        zitem* it = strap;
        strap = it->link;
        // Unhooked before insertion so that each item enters the section alone; strap already
        // holds the rest.
        it->link = nullptr;
        it->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc, &it, section);
        line += 100;
    }
}
