// Contour and item-list utilities of the fold model. Contours own their
// chains; a routine that makes loops or contours from them moves or copies
// the chains as its comment says.

#include "kernel/foldgeom/contour_utils.h"

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

constexpr float ENDS_NEAR = 0.1f;
constexpr double QUAD_FLAT = 0.001;

}  // namespace

zloop* contours_to_loops(zcontour** list)
{
    zloop* loops = nullptr;
    for (zcontour* c = *list; c;) {
        zcontour* next = c->next;
        zloop* l = nullptr;
        loop_new(&l);
        l->items = c->items;
        c->items = nullptr;
        if (path_signed_area(l->items) > 0)
            chain_reverse(&l->items);
        l->kind = LOOP_CW;
        looplist_append(l, &loops);
        c->next = nullptr;
        contour_release(&c);
        c = next;
    }
    *list = nullptr;
    return loops;
}

uint8_t chain_near_item_ends(const zitem* item, const zcontour* chains)
{
    const zcoord_tag s = item_start_point_val(item), e = item_end_point_val(item);
    for (const zcontour* c = chains; c; c = c->next)
        if (itemlist_min_dist(&s, c->items) <= ENDS_NEAR || itemlist_min_dist(&e, c->items) <= ENDS_NEAR)
            return 1;
    return 0;
}

void fold_unlink(zfold* fold, zfold** chain)
{
    for (zfold** link = chain; *link; link = &(*link)->next)
        if (*link == fold) {
            *link = fold->next;
            break;
        }
    fold->next = nullptr;
}

void band_quad_contour(const zcoord_tag* a1, const zcoord_tag* a2, const zcoord_tag* b1, const zcoord_tag* b2,
                       int kind, zcontour** list)
{
    zitem* first = item_new_line_typed(a1, a2, 0, 0);
    zitem* second = item_new_line_typed(b1, b2, 0, 0);
    auto split_mid = [](zitem* it) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        const zcoord_tag m{(s.start.x + s.end.x) / 2, (s.start.y + s.end.y) / 2};
        item_split_at(it, &m);
    };
    if (kind == 1 || kind == 2)
        split_mid(second);
    if (kind == 2 || kind == 3)
        split_mid(first);
    zitem* outline = first;
    itemlist_append(&outline, item_new_line_typed(a2, b1, 0, 0));
    itemlist_concat(second, &outline);
    itemlist_append(&outline, item_new_line_typed(b2, a1, 0, 0));
    itemlist_drop_tiny(&outline);
    if (!outline || path_signed_area(outline) < QUAD_FLAT * itemlist_length(outline)) {
        itemlist_free(&outline);
        return;
    }
    zcontour* c = contour_new();
    c->items = outline;
    contour_box_update(c);
    contourlist_append(c, list);
}
