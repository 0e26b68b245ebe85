// The ends of distance dimensions moved along their measuring lines: the
// text follows the moved point, and the value, text and layout are renewed
// (a layout that no longer fits is laid out again quietly).

#include "kernel/ruletypes/dim_stretch.h"

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/ruletypes/dim_layout.h"

namespace {

// The value, text and layout of a distance dimension whose points moved.
void distdim_renew(zdoc_tag* doc, zdimitem* d)
{
    d->value = point_dist(d->p1.x, d->p1.y, d->p2.x, d->p2.y);
    dim_value_to_units(doc, d, 1.0f);
    dim_text_measure(doc, nullptr, d);
    if (!msgcode_ok())
        msgcode_clear();
    dim_layout_check(doc, d, DIM_REBUILD, nullptr, -1.0f, 0.0f, 0.0f);
    if (!msgcode_ok()) {
        msgcode_clear();
        dim_layout(doc, d, DIM_QUIET, false, false, nullptr, nullptr);
        msgcode_clear();
    }
}

// Moves the text of a distance dimension whose measuring line from a to b
// lost delta at its start (at_start) or gained it at its end.
void distdim_text_follow(zdimitem* d, zcoord_tag a, zcoord_tag b, zcoord_tag delta, bool at_start)
{
    zcoord_tag u;
    float length;
    point_unit_dir(&a, &b, &u, &length);
    zcoord_tag w{d->place.pos.x - a.x, d->place.pos.y - a.y};
    float t = vec_dot(u, w);
    float k;
    if (at_start)
        k = t < 0.0f ? 1.0f : (t < length ? 0.5f : 0.0f);
    else
        k = t > 0.0f && t < length ? 0.5f : (t >= length ? 1.0f : 0.0f);
    d->place.pos.x += k * delta.x;
    d->place.pos.y += k * delta.y;
}

} // namespace

void distdim_stretch_end(zdoc_tag* doc, const zcoord_tag* v, zitem* item)
{
    if (item->kind != TDISTANCE)
        return;
    zdimitem* d = item_as_dim(item);
    zgeomline_tag line;
    seg_set_line(&line, &d->p1, &d->p2);
    zcoord_tag target{d->p2.x + v->x, d->p2.y + v->y};
    zcoord_tag foot{};
    zcoord_tag u;
    float length;
    point_unit_dir(&d->p1, &d->p2, &u, &length);
    if (length < geom_tol)
        return;
    float t = vec_dot(u, zcoord_tag{target.x - d->p1.x, target.y - d->p1.y});
    foot = zcoord_tag{d->p1.x + t * u.x, d->p1.y + t * u.y};
    const zcoord_tag delta{foot.x - d->p2.x, foot.y - d->p2.y};
    const zcoord_tag a = d->p1, b = d->p2;
    d->p2 = foot;
    d->p4.x += delta.x;
    d->p4.y += delta.y;
    distdim_text_follow(d, a, b, delta, false);
    distdim_renew(doc, d);
}

void item_move_start(zdoc_tag* doc, const zcoord_tag* p, zitem* item)
{
    if (item->kind == TDISTANCE) {
        zdimitem* d = item_as_dim(item);
        zcoord_tag u;
        float length;
        point_unit_dir(&d->p1, &d->p2, &u, &length);
        if (length < geom_tol)
            return;
        float t = vec_dot(u, zcoord_tag{p->x - d->p1.x, p->y - d->p1.y});
        const zcoord_tag foot{d->p1.x + t * u.x, d->p1.y + t * u.y};
        const zcoord_tag delta{foot.x - d->p1.x, foot.y - d->p1.y};
        const zcoord_tag a = d->p1, b = d->p2;
        d->p1 = foot;
        d->p3.x += delta.x;
        d->p3.y += delta.y;
        distdim_text_follow(d, a, b, delta, true);
        distdim_renew(doc, d);
        return;
    }
    item_move_start_curve(p, item);
}
