// Shared picture records: use counting and the process-wide shared list.

#include "kernel/ruletypes/picture.h"

#include "kernel/model/item.h"
#include "kernel/ruletypes/image_record.h"

namespace {

// Keeps shared picture records in one process-wide list, newest first: image items raise and lower
// a record's use count, and both ways of freeing a record unlink it before deleting it, so a walk
// never meets freed memory.
zpicture* picture_list = nullptr;

void list_remove(zpicture* p)
{
    // Walking the links rather than the records lets the head be removed like any other; an
    // unlisted record changes nothing.
    for (zpicture** at = &picture_list; *at; at = &(*at)->next) {
        if (*at == p) {
            *at = p->next;
            return;
        }
    }
}

}  // namespace

zpicture* picture_new()
{
    zpicture* p = new zpicture{};
    p->next = picture_list;
    picture_list = p;
    return p;
}

void picture_use(zimageitem* item)
{
    if (item && item->picture) item->picture->use_count++;
}

void picture_release(zimageitem* item)
{
    if (!item || !item->picture) return;
    zpicture* p = item->picture;
    p->use_count--;
    if (p->use_count > 0 || p->locked || p->keep) return;
    list_remove(p);
    image_free(&p->raster);
    delete p;
    item->picture = nullptr;
}

int picture_list_count()
{
    int n = 0;
    for (zpicture* p = picture_list; p; p = p->next) n++;
    return n;
}

zpicture* picture_list_first()
{
    return picture_list;
}

void picture_free(zpicture* record)
{
    if (!record) return;
    list_remove(record);
    image_free(&record->raster);
    delete record;
}
