// The release of the records that higher folders hang on a document or a
// view: rule types and fonts, the explode cache, layout, fold model, undo
// history, rubber data, congruent tracking and builtin lists of a document;
// stage record, snap marks, snap arcs and handle list of a view. The model's
// document release calls these through doc_hooks.

#include "kernel/commands/doc_release.h"

#include "kernel/builtins/builtin_operands.h"
#include "kernel/contour/congruent.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/draw/pick.h"
#include "kernel/draw/snap_handles.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/layout/layout_record.h"
#include "kernel/model/document.h"
#include "kernel/output/stage_record.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/tooling/rubber_data.h"

namespace {

void doc_records_free(zdoc_tag* doc)
{
    ruletypes_table_free(doc);
    doc_explode_cache_free(doc);
    if (doc->layout) zlayout_release(doc);
    if (doc->fold) foldmodel_release(doc);
    undo_history_clear(doc, &doc->journal);
    doc->fonts = font_list_free(doc->fonts);
    if (doc->rubber) rubber_data_free(doc);
    cong_state_free(doc);
    builtin_lists_release(doc);
}

void view_records_free(zview_tag* view)
{
    stage_record_free(&view->stages);
    snapmark_list_free(&view->snapmarks);
    refitem_list_free(&view->snap_arcs);
    view_handles_free(&view->handles);
}

}  // namespace

void doc_hooks_install()
{
    doc_hooks.records_free = doc_records_free;
    doc_hooks.view_records_free = view_records_free;
    doc_hooks.caches_free = glyph_cache_free;
    doc_hooks.lists_release = builtin_lists_release;
}
