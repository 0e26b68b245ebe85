// Highlight display of the current document. The kernel draws nothing
// itself: it keeps the flag the host reads and the list of selected items.

#include "kernel/commands/highlight.h"

#include "kernel/builtins/builtin_operands.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/pick.h"
#include "kernel/menus/selection.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"

// Keeps the current document's highlight flag and its selected items. One function clears the flag
// and can free the list; the other replaces both the document's selected item and the selection
// list with what a pick at a point finds.
void highlight_reset(int flag)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr)
        return;
    doc->highlight = 0;
    if (flag != 0)
        itemlist_free(&doc->selected);
}

void select_at_point(const zcoord_tag& point)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || view == nullptr || !doc->displayed) {
        msgcode_set("UIPNOC");
        return;
    }
    itemlist_free(&doc->selected);
    sel_clear();
    displist_clear();
    static zpickresult pick;
    pickresult_init(&pick);
    pick_point_in_view(&view->cur, view->filter, point, false, false, 15, pick_tolerance(view), &pick);
    if (msgcode_ok() && pick.item1 != nullptr && pick.section1 != nullptr) {
        // The document and the selection list each get their own copy, so neither depends on the
        // pick result, which is freed just below.
        doc->selected = item_copy(pick.item1);
        sel_item_add(pick.path1, pick.path1_len, pick.section1, item_copy(pick.item1), pick.item1->line);
    }
    pickresult_free(&pick);
}
