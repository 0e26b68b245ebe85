// The workspace-level handling of documents and views that builds on higher
// folders: CLEar of a workspace, a view attached to a document with a fresh
// stage record, the default overlay text and the view state restored from the
// variables a workspace saved.

#include "kernel/commands/doc_views.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/contour/congruent.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/displist.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/layout/layout_record.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/output/stage_record.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/plot_style_lookup.h"
#include "kernel/runtime/undo_journal.h"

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
    if (zfoldmodel* fold = current_foldmodel_get()) foldmodel_designs_clear(fold);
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

namespace {

constexpr int OVERLAY_TEXT_MAX = 512;

// The current section of the document (the view's when there is one).
zitemtree* current_section_of(zdoc_tag* doc)
{
    zview_tag* view = current_view_get();
    if (view && view->cur.section) return view->cur.section;
    return doc ? doc->pos.section : nullptr;
}

// Appends ",c" for overlay n when its section exists; false when the text
// would pass its room.
bool overlay_class_append(zdoc_tag* doc, int n, char* out, size_t cap)
{
    zitemtree* s = overlay_section_find(doc, n);
    if (!s || !s->header) return true;
    size_t len = std::strlen(out);
    char number[16] = ",";
    const size_t w = static_cast<size_t>(std::to_chars(number + 1, number + sizeof number, s->header->sclass / 100).ptr - number);
    if (w >= cap - len) {
        out[len] = '\0';
        return false;
    }
    std::memcpy(out + len, number, w);
    out[len + w] = '\0';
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
            // The two overlay lines go first; the text keeps what fits.
            static constexpr char lead[] = "0.1,0.2,";
            constexpr size_t lead_len = sizeof lead - 1;
            const size_t kept = std::min(std::strlen(text), sizeof text - 1 - lead_len);
            std::memmove(text + lead_len, text, kept);
            std::memcpy(text, lead, lead_len);
            text[lead_len + kept] = '\0';
        }
    } else {
        overlay_list_default(doc, text);
    }
    if (text[0] == '\0') std::strcpy(text, "0..290");

    // The text holds item numbers (0.1 is line 10, 3 is line 300); a text
    // that does not read leaves the view showing every line.
    if (!filter_line_ranges_from_text(text, &view->filter))
        msgcode_clear();
    // The layer locks the workspace saved ("STATE.OVSLK$") are loaded with the
    // layers, so the editing commands see them; a layout reads its lock list
    // by layer class, a design by overlay number.
    layer_locks_load(doc, doc->kind == DOC_LAYOUT);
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
