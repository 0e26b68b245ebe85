// Emptying a document's contents apart from its section tree.

#include "kernel/menus/doc_contents.h"

#include "kernel/contour/congruent.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/var_store.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/undo_journal.h"

// Empties a document in two steps: selection, caches and undo history go for any document, while
// variables and rule types go only if in_use is set, after that flag is cleared. A null document
// is ignored.
void doc_contents_free(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    itemlist_free(&doc->selected);
    cong_state_free(doc);
    doc_explode_cache_free(doc);
    undo_history_clear(doc, &doc->journal);
    doc_hooks.lists_release(doc);
    if (doc->in_use) {
        doc->in_use = 0;
        varindex_free(doc, false, &doc->vars.root);
        varstore_release(&doc->vars);
        varstore_init(&doc->vars);
        ruletypes_table_free(doc);
    }
    // Outside the in_use test, so the count also drops for a document not in use.
    doc->use_count--;
    itemref_init_cur(doc->root, &doc->pos);
    doc->oneup.active = nullptr;
}
