// Section trees from item lists: numbering the items and inserting them into
// a new section node, which the caller names and places.

#include "kernel/model/section_build.h"

#include "kernel/runtime/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

int automatic_step(const zitem* list)
{
    int n = 0;
    for (const zitem* it = list; it; it = it->link)
        n++;
    if (n <= 299)
        return 100;
    return n <= 2999 ? 10 : 1;
}

void free_rest(zitem* list)
{
    while (list) {
        zitem* next = list->link;
        list->link = nullptr;
        item_free(&list);
        list = next;
    }
}

// Moves the items into a new tree; with step 0 they keep their lines.
void build(zdoc_tag* doc, zitem* list, int step, bool keep, zitemtree** out)
{
    *out = nullptr;
    int line = LINE_FIRST * 100;
    while (list) {
        zitem* item = list;
        list = list->link;
        item->link = nullptr;
        if (!keep) {
            if (line > LINE_LAST) {
                msgcode_set("UILSPA");
                item_free(&item);
                free_rest(list);
                return;
            }
            item->line = static_cast<int16_t>(line);
            line += step;
        }
        if (!*out)
            *out = section_node_new("");
        itemtree_insert_item(doc, &item, *out);
    }
}

}  // namespace

void section_build(zdoc_tag* doc, zitem* list, int step, zitemtree** out)
{
    build(doc, list, step > 0 ? step : automatic_step(list), false, out);
}

void section_build_cur(zitem* list, int step, zitemtree** out)
{
    section_build(current_doc_get(), list, step, out);
}

void section_build_keep_lines(zdoc_tag* doc, zitem* list, zitemtree** out)
{
    build(doc, list, 0, true, out);
}
