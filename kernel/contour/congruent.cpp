// Congruent-section tracking: ending it.

#include "kernel/contour/congruent.h"

#include "kernel/model/document.h"
#include "kernel/model/item.h"

void cong_state_free(zdoc_tag* doc)
{
    if (!doc) return;
    zcongcopy* c = doc->congruent.copies;
    while (c) {
        zcongcopy* next = c->next;
        itemlist_free(&c->items);
        delete c;
        c = next;
    }
    doc->congruent = zcongruent_state{};
}
