// Centre crosses and the cached view box: small drawing services of the
// drawing commands and the change recording.

#include "kernel/draw/draw_helpers.h"

#include "kernel/draw/new_items.h"
#include "kernel/geom/point.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int32_t KEY_WINDOW = 28;

}  // namespace

void cross_mark_append(float x, float y, float r, int16_t type, zitem** list)
{
    zitem* h = nullptr;
    item_new(&h, TLINE);
    // The option codes are the command's own: a bad TYPe or SUBTYPE has been
    // reported to it already, and the cross keeps what could be read.
    zmsgcode before = zstate->msgcode;
    item_attrs_from_options(current_doc_get(), h);
    zstate->msgcode = before;
    h->type = type;
    h->flags2 = 0;
    zgeomline_tag& s = item_as_line(h)->seg;
    s.start = zcoord_tag{x - r, y};
    s.end = zcoord_tag{x + r, y};
    s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
    s.radius = -1.0f;
    s.centre = zcoord_tag{0.0f, 0.0f};
    s.sweep = 0.0f;
    itemlist_append(list, h);
    zitem* v = item_copy(h);
    zgeomline_tag& t = item_as_line(v)->seg;
    t.start = zcoord_tag{x, y - r};
    t.end = zcoord_tag{x, y + r};
    itemlist_append(list, v);
}

zsize_tag* view_extent_cache(zsize_tag* box)
{
    zview_tag* view = current_view_get();
    zseldata& f = view->filter;
    if (f.windows == nullptr) {
        zcriterion* c = criterion_node_alloc();
        c->key = KEY_WINDOW;
        c->next = nullptr;
        c->next_range = nullptr;
        extent_untransform(&view->window_xform1, &view->window_box, &c->v.box);
        f.windows = c;
    }
    *box = f.windows->v.box;
    return box;
}

