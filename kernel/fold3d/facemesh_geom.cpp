// Small chain measures shared by the face-mesh contour steps.

#include "kernel/fold3d/facemesh_geom.h"

#include <cmath>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/core/item.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

zcoord_tag chain_first_point(const zitem* chain)
{
    zcoord_tag p{};
    if (chain)
        item_start_point(chain, &p);
    return p;
}

zcoord_tag chain_last_point(const zitem* chain)
{
    zcoord_tag p{};
    if (!chain)
        return p;
    while (chain->link)
        chain = chain->link;
    item_end_point(chain, &p);
    return p;
}

zcoord_tag item_half_point(const zitem* item)
{
    zcoord_tag p{};
    if (item->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(item)->seg;
        seg_point_at(&s, s.length / 2.0f, &p);
    } else {
        item_mid_point(item, &p);
    }
    return p;
}

zcoord_tag chain_half_point(const zitem* chain)
{
    zcoord_tag p{};
    if (chain)
        chain_point_at(chain, itemlist_length(chain) / 2.0f, &p);
    return p;
}

float chain_point_dist(const zitem* chain, const zcoord_tag* p, zcoord_tag* foot, float* along)
{
    zcoord_tag f{};
    float a = 0.0f;
    if (!chain_nearest_point(chain, p, &f, &a))
        return 1e10f;
    if (foot)
        *foot = f;
    if (along)
        *along = a;
    return point_dist(p->x, p->y, f.x, f.y);
}

float point_gap(const zcoord_tag& p, const zcoord_tag& q)
{
    return point_dist(p.x, p.y, q.x, q.y);
}

zitem* line_of_type(const zcoord_tag& p, const zcoord_tag& q, int16_t type)
{
    return item_new_line_typed(&p, &q, type, 0);
}

void chain_keep_side(const zcoord_tag& p, bool keep_before, zitem** chain)
{
    if (!*chain)
        return;
    zitem* second = chain_split_at_point(&p, chain);
    if (keep_before) {
        itemlist_free(&second);
    } else {
        itemlist_free(chain);
        *chain = second;
    }
}

zitem* chain_copy_side(const zitem* chain, const zcoord_tag& p, bool before)
{
    zitem* copy = itemlist_copy(chain);
    chain_keep_side(p, before, &copy);
    return copy;
}

zitem* chain_reversed_copy(const zitem* chain)
{
    zitem* copy = itemlist_copy(chain);
    chain_reverse(&copy);
    return copy;
}

zcoord_tag item_end_dir(const zitem* item, bool at_end)
{
    zcoord_tag d{};
    item_dir_at_param(item, at_end ? 1.0f : 0.0f, &d);
    return d;
}
