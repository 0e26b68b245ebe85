// Compacting font codes: one map from every entry's code to its rank, applied
// once to every text and dimension of the tree, so no item is renumbered twice.

#include "kernel/ruletypes/font_codes.h"

#include <algorithm>
#include <map>
#include <vector>

#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// Visits the node before its children and looks up each item's old code once, so a new code is
// never mapped again. A code without an entry in the map stays.
void items_refont(zitemtree* node, const std::map<int, int>& map)
{
    if (node == nullptr)
        return;
    if (node->item != nullptr) {
        zitem* it = node->item;
        if (it->kind == TPLOTTEXT || (it->kind >= TDISTANCE && it->kind <= TDIAMETER)) {
            auto found = map.find(it->type);
            if (found != map.end())
                it->type = static_cast<int16_t>(found->second);
        }
    }
    // The placed node's own item has been handled by now; only what lies below it keeps its codes.
    if (node->kind == TREE_PLACED)
        return;
    items_refont(node->left, map);
    items_refont(node->right, map);
}

}  // namespace

void font_codes_compact(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    zfontentry* list = font_table_build(doc);
    std::vector<int> codes;
    for (const zfontentry* e = list; e != nullptr; e = e->next)
        codes.push_back(e->code);
    std::vector<int> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    // Entries that share a code share one rank: 45, 41, 45, 50 becomes 41, 45, 50 and maps to 41,
    // 42, 43.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::map<int, int> map;
    bool changes = false;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const int to = FONT_CODE_FIRST + static_cast<int>(i);
        map[sorted[i]] = to;
        changes = changes || sorted[i] != to;
    }
    if (changes) {
        int n = 0;
        for (zfontentry* e = list; e != nullptr && msgcode_ok(); e = e->next) {
            // Works on a copy, so the list keeps the old codes that the write-back below needs.
            zfontentry copy = *e;
            copy.code = static_cast<int16_t>(map[e->code]);
            copy.data = nullptr;
            copy.next = nullptr;
            // Entries keep their position; n is raised before the write, so it also counts one
            // that fails.
            font_entry_write(doc, ++n, &copy);
        }
        if (msgcode_ok()) {
            items_refont(doc->root, map);
        } else {
            // Entries written so far go back to their codes: the texts were
            // not touched yet.
            const zmsgcode code = zstate->msgcode;
            // The first error is set aside during the write-back and then restored, replacing any
            // that the write-back raises.
            msgcode_clear();
            int k = 0;
            for (zfontentry* e = list; e != nullptr && k < n; e = e->next) {
                zfontentry copy = *e;
                copy.data = nullptr;
                copy.next = nullptr;
                font_entry_write(doc, ++k, &copy);
            }
            zstate->msgcode = code;
        }
    }
    font_list_free(list);
    // Runs on every path, even when no code changed or a write failed.
    font_table_reload(doc);
}
