// The kernel's list of references to placed designs.

#include "kernel/model/placed_list.h"

#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {
zplacedref* kernel_list = nullptr;
}  // namespace

zplacedref** placed_list() { return &kernel_list; }

void placed_list_add(zdoc_tag* design)
{
    if (!design) return;
    // Tail points at a link, not at a node, so an empty list needs no case of its own: the new
    // node then goes straight into kernel_list.
    zplacedref** tail = &kernel_list;
    while (*tail) tail = &(*tail)->next;
    *tail = new zplacedref{design, nullptr};
    design->use_count++;
}

void placed_list_pop(zplacedref** list)
{
    if (!list || !*list) return;
    zplacedref* head = *list;
    *list = head->next;
    zdoc_tag* doc = head->doc;
    // The node is unlinked and deleted before the use is dropped, because freeing the design calls
    // placed_list_forget, which walks the kernel's list and would otherwise delete this same node.
    delete head;
    if (doc && --doc->use_count < 1 && !doc_free_deferred(doc)) doc_free(doc);
}

void placed_list_forget(const zdoc_tag* doc)
{
    for (zplacedref** r = &kernel_list; *r != nullptr;) {
        if ((*r)->doc == doc) {
            // r stays where it is after a removal, since *r already holds the following node and
            // that one must be tested too.
            zplacedref* gone = *r;
            *r = gone->next;
            delete gone;
        } else {
            r = &(*r)->next;
        }
    }
}

void placed_list_free(zplacedref** list)
{
    while (list && *list) placed_list_pop(list);
}

void design_change_note(zdoc_tag* design)
{
    if (design == nullptr)
        return;
    for (zplacedref* r = *placed_list(); r != nullptr; r = r->next)
        if (r->doc == design)
            return;
    placed_list_add(design);
}
