// Documents, views and the current context: document and view records with
// their defaults, copy, release and clearing, the chain of documents that
// share one owner, finding documents by name, and the pushing and popping of
// the current context (kernel/core) with the document's fold model.

#include "kernel/model/document.h"
#include "kernel/core/record_memory.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kernel/geom/xform.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/undo_pools.h"
#include "kernel/model/var_access.h"

zdoc_hooks doc_hooks = {};

namespace {

int32_t doc_serial_counter = 0;

// The chain head whose chained documents are being released: placements
// into them only drop their use, the release loop frees them.
zdoc_tag* chain_release_head = nullptr;

void strip_dir_copy(const char* name, char* out)
{
    std::snprintf(out, DOC_NAME_LEN, "%s", name ? name : "");
    path_strip_dir(out);
}

// Everything the document owns except its chained documents.
void release_own(zdoc_tag* doc)
{
    itemtree_free(&doc->root);
    // Values saved for UNDO (a whole record such as the rule-type table)
    // keep their members in cells of the variable store: they are released
    // while the store still holds them, else their members are lost.
    undo_history_clear(doc, &doc->journal);
    varstore_release(&doc->vars);
    if (doc_hooks.records_free) doc_hooks.records_free(doc);
    journal_program_lines_free(&doc->journal);
    textblk_free(&doc->lpvar.item_text);
    textblk_free(&doc->lpvar.override_text);
    doc->lpvar.oneup = nullptr;
    itemlist_free(&doc->items);
    itemlist_free(&doc->selected);
    itemlist_free(&doc->marks);
    textblk_free(&doc->oneup.text1);
    textblk_free(&doc->oneup.text2);
    filter_reset(&doc->filter);
}

void caches_free()
{
    if (doc_hooks.caches_free) doc_hooks.caches_free();
}

}  // namespace


// ---- Current context

void context_push(zdoc_tag* doc, zview_tag* view)
{
    context_save(doc, view);
    current_foldmodel_set(doc ? doc->fold : nullptr);
}

void context_pop()
{
    context_restore();
    zdoc_tag* doc = current_doc_get();
    current_foldmodel_set(doc ? doc->fold : nullptr);
}

// ---- Documents

void doc_init(zdoc_tag* doc)
{
    // Cleared in place: no record-sized temporary on the stack.
    doc->~zdoc_tag();
    new (doc) zdoc_tag{};
    doc->tolerance = DOC_TOLERANCE;
    doc->unit = 1.0f;
    doc->unit2 = 1.0f;
    doc->first_line = 100;
    varstore_init(&doc->vars);
    doc->pick = {1, 0, 0, 0};
    doc->pick_offset = 1.0f;
    doc->text_size = 2.5f;
    doc->text_font = 1;
    doc->text_just = 6;
    doc->text_format = 'U';
    doc->text_decimals = 99;
    doc->text_scale = 1.0f;
    doc->line_type = 1;
    doc->line_pointage = 2;
    doc->cdef_type = 34;
    doc->cdef_width = 5.08f;
    doc->cdef_length = 5.08f;
    undojournal_init(&doc->journal);
    itemref_init(doc, doc->root, &doc->pos);
    itemref_init(doc, doc->root, &doc->pos2);
    filter_init(&doc->filter);
    autobridge_defaults(&doc->bridge_table);
    doc->serial = ++doc_serial_counter;
    doc->setting16b = 1;
}

zdoc_tag* doc_new()
{
    void* block = ::operator new(sizeof(zdoc_tag));
    // The record spans a few pages the heap has often not yet used: one call
    // maps them all before they are cleared, instead of a fault for each.
    pages_populate(block, sizeof(zdoc_tag));
    zdoc_tag* doc = new (block) zdoc_tag;
    doc_init(doc);
    return doc;
}

void doc_copy(const zdoc_tag* source, zdoc_tag* out)
{
    *out = *source;
    out->vars.root = nullptr;
    out->vars.free_stack = nullptr;
    out->vars.pages.fill(nullptr);
    undojournal_init(&out->journal);
    out->items = nullptr;
    out->selected = nullptr;
    out->marks = nullptr;
    out->root = nullptr;
    itemref_init(out, nullptr, &out->pos);
    out->pos2.section = nullptr;
    out->oneup = zoneup_context{};
    out->congruent = zcongruent_state{};
    out->fold = nullptr;
    filter_init(&out->filter);
    out->mfg_links.fill(nullptr);
    out->next = nullptr;
    out->head = nullptr;
    out->fonts = nullptr;
    out->ruletypes = nullptr;
    out->font_table = nullptr;
    out->layout = nullptr;
    out->rubber = nullptr;
    out->lpvar = zlpvar_doc{};
}

// From the kernel's list of changed placed designs (placed_list.cpp, which
// includes this unit's header): drops every reference to a document that is
// being freed, without touching the document. The layout that chains a
// changed design may be closed before the list is saved or freed, and its
// designs go with it.
void placed_list_forget(const zdoc_tag* doc);

namespace {

// Frees the documents chained behind doc: first every chained tree, while
// every record still lives (their placements only drop uses), then the
// records. The caller has made doc the chain being released.
void chained_docs_free(zdoc_tag* doc)
{
    for (zdoc_tag* d = doc->next; d; d = d->next) itemtree_free(&d->root);
    while (zdoc_tag* d = doc->next) {
        doc->next = d->next;
        d->next = nullptr;
        d->head = nullptr;
        release_own(d);
        caches_free();
        placed_list_forget(d);
        delete d;
    }
}

}  // namespace

void doc_release_contents(zdoc_tag* doc)
{
    if (!doc) return;
    bool head = doc->head == nullptr;
    zdoc_tag* outer = chain_release_head;
    if (head && doc->next) chain_release_head = doc;
    release_own(doc);
    if (head && doc->next) chained_docs_free(doc);
    if (head) chain_release_head = outer;
}

void doc_tree_and_chain_free(zdoc_tag* doc)
{
    if (!doc) return;
    bool head = doc->head == nullptr;
    zdoc_tag* outer = chain_release_head;
    if (head) chain_release_head = doc;
    itemtree_free(&doc->root);
    chained_docs_free(doc);
    if (head) chain_release_head = outer;
}

void doc_reset(zdoc_tag* doc)
{
    doc_release_contents(doc);
    caches_free();
}

zdoc_tag* doc_chain_head(zdoc_tag* doc)
{
    return doc && doc->head ? doc->head : doc;
}

bool doc_free_deferred(const zdoc_tag* doc)
{
    return chain_release_head && doc && doc->head == chain_release_head;
}

void doc_free(zdoc_tag* doc)
{
    if (!doc) return;
    if (doc->head) {
        for (zdoc_tag* d = doc->head; d; d = d->next) {
            if (d->next == doc) {
                d->next = doc->next;
                break;
            }
        }
        doc->next = nullptr;
    }
    if (current_doc_get() == doc) current_doc_set(nullptr);
    doc_release_contents(doc);
    caches_free();
    placed_list_forget(doc);
    delete doc;
    // A design's records go back to the system once none is left in use.
    record_memory_trim();
}

zdoc_tag* doc_find_by_name(zdoc_tag* doc, const char* name)
{
    if (!doc) return nullptr;
    char want[DOC_NAME_LEN];
    strip_dir_copy(name, want);
    for (zdoc_tag* d = doc_chain_head(doc); d; d = d->next) {
        char have[DOC_NAME_LEN];
        strip_dir_copy(d->name, have);
        if (str_equal_nocase(want, have)) return d;
    }
    return nullptr;
}

zdoc_tag* doc_open_named(zdoc_tag* doc, const char* name)
{
    if (zdoc_tag* found = doc_find_by_name(doc, name)) return found;
    zdoc_tag* d = doc_new();
    strip_dir_copy(name, d->name);
    if (doc) {
        zdoc_tag* head = doc_chain_head(doc);
        d->head = head;
        zdoc_tag* last = head;
        while (last->next) last = last->next;
        last->next = d;
    }
    return d;
}

float doc_unit_factor()
{
    zdoc_tag* doc = current_doc_get();
    return doc ? doc->unit : DOC_UNIT_DEFAULT;
}

bool doc_name_get(const zdoc_tag* doc, char* out)
{
    if (!doc || !doc->open) return false;
    const zdoc_tag* src = doc;
    if (doc->oneup.active && doc->oneup.depth > 1 && doc->oneup.doc) src = doc->oneup.doc;
    std::memcpy(out, src->name, DOC_NAME_LEN);
    out[DOC_NAME_LEN - 1] = '\0';
    return true;
}

void itemref_release_doc(zitemref* ref)
{
    if (!ref || !ref->doc || !ref->flag2) return;
    zdoc_tag* d = doc_chain_head(ref->doc);
    if (d != current_doc_get()) doc_free(d);
    ref->doc = nullptr;
}

// ---- Views

void view_init(zview_tag* view)
{
    *view = zview_tag{};
    current_view_set(view);
    view->setting1 = 1;
    view->setting2 = 256;
    view->setting4 = 1;
    view->cur_dir = 1e11f;
    view->cur_line = 0;
    view->line_step = 100;
    view->default_step = 100;
    view->fixed_plot_xform = xform_identity;
    zdoc_tag* cur = current_doc_get();
    itemref_init(cur, cur ? cur->root : nullptr, &view->cur);
    filter_init(&view->filter);
    filter_init(&view->display.filter);
    view->setting7 = 1;
    view->real7 = 1.0f;
    current_view_set(nullptr);
}

void view_reset(zview_tag* view)
{
    filter_reset(&view->filter);
    itemlist_free(&view->list_a);
    itemlist_free(&view->list_b);
    if (doc_hooks.view_records_free) doc_hooks.view_records_free(view);
    view->snap = zviewsnap{};
    itemlist_free(&view->labels);
    itemlist_free(&view->plot_overlay);
    filter_reset(&view->display.filter);
    view->state = 0;
    view->line_mode = 0;
    view->state2 = 0;
    zdoc_tag* cur = current_doc_get();
    itemref_init(cur, cur ? cur->root : nullptr, &view->cur);
}

float doc_grain_view(zdoc_tag* doc)
{
    float grain = 0.0f;
    var_get_real(doc, "GRAIN", &grain);
    if (zstate && zstate->back_side == 1) grain = 3.0f - grain;
    return grain;
}
