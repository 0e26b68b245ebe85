// The side flip of a document: the geometry of the top-level entries
// mirrored in place (placed designs through their placements), with the
// layout's sheet kept at the origin and its rubber pieces reversed.

#include "kernel/draw/side_flip.h"

#include <vector>

#include "kernel/geom/chain.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/zstate.h"

namespace {

// Mirrors a document by negating x in the named sections directly under its root, each transformed
// in place. For a document of kind 3 the mirror also carries a shift worked out from the sheet's
// extent, so that must be known before any entry is changed. Once all entries are mirrored, the
// pieces under RUBBER and RCOVER have their item order reversed.
constexpr int FIRST_ENTRY_LINE = 100;
constexpr int LAST_ENTRY_LINE = 10100;
constexpr int RUBBER_PIECE_CLASS = 1000;
constexpr int16_t REVERSED_FROM_LINE = 29900;

// The named sub-sections directly in a section.
void named_children(zitemtree* node, std::vector<zitemtree*>* out)
{
    std::vector<zitemtree*> entries;
    section_entries(node, true, &entries);
    for (zitemtree* e : entries)
        if (e->header != nullptr)
            out->push_back(e);
}

// Follows the left links through unnamed inner nodes to the first leaf or named sub-section. An
// empty section also answers true.
bool starts_with_item(zitemtree* node)
{
    zitemtree* n = node->left;
    while (n != nullptr && n->kind != TREE_LEAF && n->header == nullptr)
        n = n->left;
    return n == nullptr || n->kind == TREE_LEAF;
}

// A rubber piece's items turned end for end: taken out, reversed and put
// back behind line 29900.
void piece_reverse(zdoc_tag* doc, zitemtree* piece)
{
    zitem* items = nullptr;
    section_item_list(piece, &items);
    // The copy has to exist before the tree is emptied, as the items are put back from it.
    zitem* copy = itemlist_copy(items);
    itemtree_clear(piece);
    piece->left = piece->right = nullptr;
    chain_reverse(&copy);
    int16_t line = REVERSED_FROM_LINE;
    while (copy != nullptr) {
        zitem* it = copy;
        // The next item is fetched before the link is cut, so each item goes in singly.
        copy = copy->link;
        it->link = nullptr;
        if (line < LINE_LAST)
            ++line;
        it->line = line;
        itemtree_insert_item(doc, &it, piece);
    }
}

void rubber_pieces_reverse(zdoc_tag* doc)
{
    for (const char* name : {"RUBBER", "RCOVER"}) {
        zitemtree* top = section_find_child(doc, doc->root, name);
        std::vector<zitemtree*> subs;
        named_children(top, &subs);
        for (zitemtree* sub : subs) {
            std::vector<zitemtree*> pieces;
            named_children(sub, &pieces);
            for (zitemtree* p : pieces) {
                if (p->header->name[0] != 'R' || p->header->sclass != RUBBER_PIECE_CLASS)
                    continue;
                if (starts_with_item(p)) {
                    piece_reverse(doc, p);
                    continue;
                }
                // A piece that begins with a sub-section is reversed part by part; the parts keep
                // their own order.
                std::vector<zitemtree*> parts;
                named_children(p, &parts);
                for (zitemtree* part : parts)
                    piece_reverse(doc, part);
            }
        }
    }
}

}  // namespace

void document_side_mirror(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    ztransform_tag t{0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f};
    bool layout = doc->kind == 3;
    if (layout) {
        zitemref sheet{};
        if (doc_path_resolve(doc, ":SHEET", &sheet) && sheet.section != nullptr &&
            !extent_is_empty(&sheet.section->extent)) {
            zsize_tag mirrored{};
            extent_transform(&t, &sheet.section->extent, &mirrored);
            // A sheet spanning x 20 to 120 mirrors to -120 to -20, so tx becomes 120 and the sheet
            // ends up at 0 to 100.
            t.tx = -mirrored.xmin;
            t.ty = -mirrored.ymin;
        }
        // A layout without a sheet is still mirrored, with no shift, and no message code from the
        // lookup remains.
        msgcode_clear();
    }
    std::vector<zitemtree*> entries;
    named_children(doc->root, &entries);
    for (zitemtree* e : entries) {
        if (e->first < FIRST_ENTRY_LINE || e->first > LAST_ENTRY_LINE)
            continue;
        if (e->header->sclass == 11 || e->header->sclass == 13)
            continue;
        section_transform_items(t, e);
        itemtree_update_up(e);
    }
    // Mirroring turns a clockwise outline counter-clockwise; reversing the pieces afterwards
    // restores their running sense.
    if (layout)
        rubber_pieces_reverse(doc);
}
