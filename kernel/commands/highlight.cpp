// Highlight display of the current document. The kernel draws nothing
// itself: it keeps the flag the host reads and the list of selected items.

#include "kernel/commands/highlight.h"

#include "kernel/model/document.h"
#include "kernel/model/item.h"

void highlight_reset(int flag)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr)
        return;
    doc->highlight = 0;
    if (flag != 0)
        itemlist_free(&doc->selected);
}
