// Documents, views and the current context: document and view records with
// their defaults, copy, release and clearing, the chain of documents that
// share one owner, finding documents by name, and the current document, view
// and fold model with the stack that saves them around nested work.

#include "kernel/model/document.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/contour/congruent.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/console.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/model/doc_fold_hooks.h"
#include "kernel/runtime/plot_style_lookup.h"
#include "kernel/layout/layout_record.h"
#include "kernel/tooling/rubber_data.h"
#include "kernel/output/stage_record.h"
#include "kernel/model/cmd_log.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/draw/pick.h"
#include "kernel/draw/snap_handles.h"

namespace {

zdoc_tag* current_doc = nullptr;
zview_tag* current_view = nullptr;
zfoldmodel* current_foldmodel = nullptr;

// Saved current contexts; nodes are recycled through their own free list.
struct zcontextnode {
    zdoc_tag* doc;
    zview_tag* view;
    zcontextnode* next;
};
zcontextnode* context_stack = nullptr;
zcontextnode* context_free_list = nullptr;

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
    varstore_release(&doc->vars);
    ruletypes_table_free(doc);
    doc_explode_cache_free(doc);
    if (doc->layout) zlayout_release(doc);
    if (doc->fold && doc_fold_hooks.release) doc_fold_hooks.release(doc);
    undo_history_clear(doc, &doc->journal);
    doc_program_lines_free(doc);
    textblk_free(&doc->lpvar.item_text);
    textblk_free(&doc->lpvar.override_text);
    doc->lpvar.oneup = nullptr;
    doc->fonts = font_list_free(doc->fonts);
    if (doc->rubber) rubber_data_free(doc);
    itemlist_free(&doc->items);
    itemlist_free(&doc->selected);
    itemlist_free(&doc->marks);
    textblk_free(&doc->oneup.text1);
    textblk_free(&doc->oneup.text2);
    filter_reset(&doc->filter);
    cong_state_free(doc);
    builtin_lists_release(doc);
}

}  // namespace

zdoc_fold_hooks doc_fold_hooks{};

// ---- Current context

zdoc_tag* current_doc_get() { return current_doc; }
zview_tag* current_view_get() { return current_view; }
zfoldmodel* current_foldmodel_get() { return current_foldmodel; }
void current_doc_set(zdoc_tag* doc) { current_doc = doc; }
void current_view_set(zview_tag* view) { current_view = view; }
void current_foldmodel_set(zfoldmodel* fold) { current_foldmodel = fold; }

void context_push(zdoc_tag* doc, zview_tag* view)
{
    zcontextnode* n = context_free_list;
    if (n) context_free_list = n->next;
    else n = new zcontextnode;
    n->doc = current_doc;
    n->view = current_view;
    n->next = context_stack;
    context_stack = n;
    current_doc = doc;
    current_view = view;
    current_foldmodel = doc ? doc->fold : nullptr;
}

void context_pop()
{
    if (zcontextnode* n = context_stack) {
        context_stack = n->next;
        current_doc = n->doc;
        current_view = n->view;
        n->next = context_free_list;
        context_free_list = n;
    }
    current_foldmodel = current_doc ? current_doc->fold : nullptr;
}

int context_depth()
{
    int n = 0;
    for (zcontextnode* c = context_stack; c; c = c->next) n++;
    return n;
}

// ---- Documents

void doc_init(zdoc_tag* doc)
{
    *doc = zdoc_tag{};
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
    doc_bridge_table_init(doc);
    doc->serial = ++doc_serial_counter;
    doc->setting16b = 1;
}

zdoc_tag* doc_new()
{
    zdoc_tag* doc = new zdoc_tag;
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
        glyph_cache_free();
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
    glyph_cache_free();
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
    if (current_doc == doc) current_doc = nullptr;
    doc_release_contents(doc);
    glyph_cache_free();
    delete doc;
}

void doc_clear(zdoc_tag* doc, zview_tag* view)
{
    if (!doc) return;
    cong_state_free(doc);
    displist_clear();
    undo_history_clear(doc, &doc->journal);
    if (view) {
        itemlist_free(&view->list_a);
        itemlist_free(&view->list_b);
    }
    if (!doc->open) return;
    doc->open = 0;
    if (view) {
        view->state = 0;
        view->line_mode = 0;
        view->state2 = 0;
    }
    varindex_free(doc, false, &doc->vars.root);
    doc->vars.plain_counter = VARSLOT_TOP_FIRST - 1;
    ruletypes_table_free(doc);
    builtin_lists_release(doc);
    glyph_cache_free();
    if (!zstate || zstate->depth <= 0) console_write_line("  Workspace clear.");
    doc->use_count--;
    itemref_init(doc, doc->root, &doc->pos);
    if (view) itemref_init(doc, doc->root, &view->cur);
    doc->oneup.active = nullptr;
    if (current_foldmodel && doc_fold_hooks.clear) doc_fold_hooks.clear(current_foldmodel);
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
    return current_doc ? current_doc->unit : DOC_UNIT_DEFAULT;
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
    if (d != current_doc) doc_free(d);
    ref->doc = nullptr;
}

// ---- Views

void view_init(zview_tag* view)
{
    *view = zview_tag{};
    current_view = view;
    view->setting1 = 1;
    view->setting2 = 256;
    view->setting4 = 1;
    view->cur_dir = 1e11f;
    view->cur_line = 0;
    view->line_step = 100;
    view->default_step = 100;
    view->fixed_plot_xform = xform_identity;
    itemref_init(current_doc, current_doc ? current_doc->root : nullptr, &view->cur);
    filter_init(&view->filter);
    filter_init(&view->display.filter);
    view->setting7 = 1;
    view->real7 = 1.0f;
    current_view = nullptr;
}

void view_reset(zview_tag* view)
{
    filter_reset(&view->filter);
    itemlist_free(&view->list_a);
    itemlist_free(&view->list_b);
    stage_record_free(&view->stages);
    snapmark_list_free(&view->snapmarks);
    refitem_list_free(&view->snap_arcs);
    view_handles_free(&view->handles);
    view->snap = zviewsnap{};
    itemlist_free(&view->labels);
    itemlist_free(&view->plot_overlay);
    filter_reset(&view->display.filter);
    view->state = 0;
    view->line_mode = 0;
    view->state2 = 0;
    itemref_init(current_doc, current_doc ? current_doc->root : nullptr, &view->cur);
}

void view_attach(zdoc_tag* doc, zview_tag* view, bool fresh_filter)
{
    itemref_copy(&doc->pos, &view->window);
    view->window_xform1 = xform_identity;
    view->window_xform2 = xform_identity;
    view->fixed_plot_xform = xform_identity;
    view->window_flag = 1;
    if (fresh_filter) filter_reset(&view->filter);
    stage_record_free(&view->stages);
    stage_record_new(&view->stages);
    view->stages->flags = {0, 1, 1};
    if (fresh_filter && zstate) view->print_style = zstate->style_list;
}

float doc_grain_view(zdoc_tag* doc)
{
    float grain = 0.0f;
    var_get_real(doc, "GRAIN", &grain);
    if (zstate && zstate->back_side == 1) grain = 3.0f - grain;
    return grain;
}

// ---- Overlay texts and the view's saved state

namespace {

constexpr int OVERLAY_TEXT_MAX = 512;

// The current section of the document (the view's when there is one).
zitemtree* current_section_of(zdoc_tag* doc)
{
    if (current_view && current_view->cur.section) return current_view->cur.section;
    return doc ? doc->pos.section : nullptr;
}

// Appends ",c" for overlay n when its section exists; false when the text
// would pass its room.
bool overlay_class_append(zdoc_tag* doc, int n, char* out, size_t cap)
{
    zitemtree* s = overlay_section_find(doc, n);
    if (!s || !s->header) return true;
    size_t len = std::strlen(out);
    int w = std::snprintf(out + len, cap - len, ",%d", s->header->sclass / 100);
    if (w < 0 || static_cast<size_t>(w) >= cap - len) {
        out[len] = '\0';
        return false;
    }
    return true;
}

}  // namespace

void overlay_list_default(zdoc_tag* doc, char* out)
{
    std::strcpy(out, "0.1,0.2");
    float count = 0.0f;
    zitemtree* section = current_section_of(doc);
    if (!doc || !var_get_real(doc, "ZNOL", &count) || !section_find_line(section, 10)) {
        out[0] = '\0';
        msgcode_clear();
        return;
    }
    int n = static_cast<int16_t>(std::lround(count));
    for (int k = 0; k <= n; k++) {
        if (!overlay_class_append(doc, k, out, OVERLAY_TEXT_MAX)) break;
    }
    msgcode_clear();
}

bool view_restore_state(zdoc_tag* doc, zview_tag* view, bool from_scratch)
{
    char text[4097];
    zitemtree* section = current_section_of(doc);
    if (from_scratch) {
        text[0] = '\0';
        if (section_find_line(section, 10)) {
            std::strcpy(text, "0.1,0.2");
            overlay_class_append(doc, 0, text, sizeof text);
        }
    } else if (var_get_string(doc, "STATE.OVSON$", text)) {
        if (text[0] == '\0') {
            std::strcpy(text, "0.1,0.2");
        } else if (!std::strstr(text, "0.1,0.2")) {
            char joined[4097 + 8];
            std::snprintf(joined, sizeof joined, "0.1,0.2,%s", text);
            std::snprintf(text, sizeof text, "%s", joined);
        }
    } else {
        overlay_list_default(doc, text);
    }
    if (text[0] == '\0') std::strcpy(text, "0..290");

    if (zcriterion* c = range_list_parse(text, CK_LINES)) {
        c->next = view->filter.criteria;
        view->filter.criteria = c;
    }
    float x = 0.0f, y = 0.0f;
    if (var_get_real(doc, "STATE.CURX", &x) && var_get_real(doc, "STATE.CURY", &y)) {
        view->cur_point = {x, y};
    }
    // A saved print style that this session has not defined leaves the
    // current one; the restore itself goes on.
    if (msgcode_ok() && var_get_string(doc, "STATE.PSTYL$", text))
        if (zplotstyle* style = plotstyle_named(text)) view->print_style = style;
    if (msgcode_ok()) return true;
    msgcode_clear();
    return false;
}
