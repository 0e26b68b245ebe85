// Changed-area boxes and their free list.

#include "kernel/runtime/area_boxes.h"

namespace {

zareabox* free_list = nullptr;

}  // namespace

zareabox* areabox_new(zareabox** out)
{
    zareabox* b = free_list;
    if (b) free_list = b->next;
    else b = new zareabox;
    b->box = zsize_tag{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
    b->next = nullptr;
    *out = b;
    return b;
}

void areabox_free(zareabox** box)
{
    if (!*box) return;
    (*box)->next = free_list;
    free_list = *box;
    *box = nullptr;
}

void areabox_list_free(zareabox** list)
{
    while (*list) {
        zareabox* b = *list;
        *list = b->next;
        areabox_free(&b);
    }
}

void areabox_pool_reset()
{
    while (free_list) {
        zareabox* b = free_list;
        free_list = b->next;
        delete b;
    }
}

int areabox_pool_size()
{
    int n = 0;
    for (const zareabox* b = free_list; b; b = b->next) ++n;
    return n;
}
