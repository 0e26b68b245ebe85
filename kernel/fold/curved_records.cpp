// Curved folds and curved faces: making and releasing the records with the
// vertex arrays, strip outlines, rulings and fold slots they own. Curved-face
// records are recycled through one free list.

#include "kernel/fold/curved_records.h"

#include <cstdlib>

#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

namespace {
zcurvedface* curvedface_free_list = nullptr;
}

zcurvedfold* curvedfold_new()
{
    return static_cast<zcurvedfold*>(std::calloc(1, sizeof(zcurvedfold)));
}

void curvedfold_free(zcurvedfold** fold)
{
    if (!fold || !*fold) return;
    for (zcurvedpath& p : (*fold)->path) std::free(p.vertices);
    std::free(*fold);
    *fold = nullptr;
}

zcurvedface* curvedface_new()
{
    zcurvedface* face = curvedface_free_list;
    if (face) {
        curvedface_free_list = face->free_next;
        *face = zcurvedface{};
        return face;
    }
    return static_cast<zcurvedface*>(std::calloc(1, sizeof(zcurvedface)));
}

void curvedface_free(zcurvedface** face)
{
    if (!face || !*face) return;
    zcurvedface* f = *face;
    for (zcurvedstrip& s : f->strips) {
        std::free(s.rulings);
        if (s.tree)
            itemtree_free(&s.tree);
        else
            itemlist_free(&s.items);
        s = zcurvedstrip{};
    }
    std::free(f->slots);
    std::free(f->slot_frames);
    f->slots = nullptr;
    f->slot_frames = nullptr;
    f->free_next = curvedface_free_list;
    curvedface_free_list = f;
    *face = nullptr;
}

void curvedface_pool_purge()
{
    while (curvedface_free_list) {
        zcurvedface* next = curvedface_free_list->free_next;
        std::free(curvedface_free_list);
        curvedface_free_list = next;
    }
}
