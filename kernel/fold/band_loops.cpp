// Bend bands of a fold: the loops between two side paths, kept as item
// chains in loop records, and the side of the path each loop lies on.

#include "kernel/fold/band_loops.h"

#include <cmath>

#include "kernel/contour/loop.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

constexpr int16_t type_cut = 1;
constexpr int16_t type_crease = 2;
constexpr int16_t type_bridge = 99;
constexpr float thin_ratio = 0.005f;

float gap(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

zitem* last_of(zitem* list)
{
    while (list && list->link) list = list->link;
    return list;
}

void add_line(zitem** chain, const zcoord_tag& p, const zcoord_tag& q)
{
    if (gap(p, q) > geom_tol) itemlist_add_line(chain, type_crease, &p, &q);
}

// Signed distance of p from the path's nearest item (positive on its left).
float side_of(const zitem* path, const zcoord_tag& p)
{
    zcoord_tag foot{};
    float along = 0;
    const zitem* it = chain_nearest_point(path, &p, &foot, &along);
    if (!it) return 0;
    zcoord_tag dir{};
    item_dir_at_param(it, item_length(it) > 0 ? along / item_length(it) : 0.0f, &dir);
    return dir.x * (p.y - foot.y) - dir.y * (p.x - foot.x);
}

// A point well inside the loop's chain: the middle of its longest item moved
// a little to the inside (the left of a counter-clockwise chain).
zcoord_tag inside_point(const zitem* chain)
{
    const zitem* best = chain;
    for (const zitem* it = chain; it; it = it->link)
        if (item_length(it) > item_length(best)) best = it;
    zcoord_tag m{}, d{};
    item_mid_point(best, &m);
    item_dir_at_param(best, 0.5f, &d);
    const float s = path_signed_area(chain) >= 0 ? 1.0f : -1.0f;
    const float step = 0.01f;
    return zcoord_tag{m.x - s * d.y * step, m.y + s * d.x * step};
}

}  // namespace

zloop* band_loops_build(zitem** path_a, const zitem* path_b, int32_t ignored, int16_t* inner)
{
    (void)ignored;
    if (inner) *inner = 0;
    if (!path_a) return nullptr;
    itemlist_drop_type(type_bridge, path_a);
    if (!*path_a || !path_b) return nullptr;
    if ((*path_a)->type == type_cut) (*path_a)->type = type_crease;
    zitem* tail = last_of(*path_a);
    if (tail->type == type_cut) tail->type = type_crease;

    zitem* chain = itemlist_copy(*path_a);
    zitem* back = itemlist_copy(path_b);
    itemlist_drop_type(type_bridge, &back);
    if (!back) {
        itemlist_free(&chain);
        return nullptr;
    }
    chain_reverse(&back);
    add_line(&chain, item_end_point_val(tail), item_start_point_val(back));
    const zcoord_tag back_end = item_end_point_val(last_of(back));
    itemlist_concat(back, &chain);
    add_line(&chain, back_end, item_start_point_val(*path_a));

    const double area = path_signed_area(chain);
    if (std::fabs(area) < thin_ratio * itemlist_length(chain)) {
        itemlist_free(&chain);
        return nullptr;
    }
    zloop* list = nullptr;
    zloop* loop = nullptr;
    loop_new(&loop);
    loop->items = chain;
    loop->kind = area > 0 ? LOOP_CCW : LOOP_CW;
    looplist_append(loop, &list);
    // Path b runs back on the left of path a: the band lies on its first face.
    if (inner) *inner = side_of(*path_a, inside_point(chain)) > 0 ? 1 : 0;
    return list;
}

void band_loops_close(zloop** loops, const zitem* path, zloop** other_loops)
{
    if (!loops || !path) return;
    for (zloop* l = *loops; l;) {
        zloop* next = l->next;
        if (l->items) {
            const zcoord_tag s = item_start_point_val(l->items);
            const zcoord_tag e = item_end_point_val(last_of(l->items));
            if (gap(s, e) > geom_tol) {
                zcoord_tag fs{}, fe{};
                float along = 0;
                chain_nearest_point(path, &s, &fs, &along);
                chain_nearest_point(path, &e, &fe, &along);
                add_line(&l->items, e, fe);
                add_line(&l->items, fe, fs);
                add_line(&l->items, fs, s);
            }
        }
        if (other_loops && l->items && side_of(path, inside_point(l->items)) < 0) {
            looplist_unlink(l, loops);
            looplist_append(l, other_loops);
        }
        l = next;
    }
}
