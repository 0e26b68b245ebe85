// Open chains joined into the outline loops they cross, and self-crossing
// loops cleaned of their ears. The loops hold their chains as item lists
// (no trees); trees are built only for a test and taken down again.

#include "kernel/fold/outline_loops.h"

#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

constexpr int JOIN_PASSES = 3;
constexpr int CROSSINGS_MAX = 10000;
constexpr int EARS_MIN_CROSSINGS = 4;
constexpr float AREA_KEPT = 0.95f;
constexpr float DROPPED_SHARE = 0.2f;
constexpr float THIN_PART = 0.005f;   // a part's |area| per length below this is no part

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool point_on_chain(const zcoord_tag& p, const zitem* chain)
{
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 0;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (d <= OUTLINE_END_TOL)
            return true;
    }
    return false;
}

bool point_inside_loop(const zcoord_tag& p, zloop* loop)
{
    loop->tree = loop_tree_build(loop->items);
    const int16_t at = itemtree_locate_point_tol(&p, loop->tree, OUTLINE_END_TOL);
    msgcode_clear();
    loop->items = loop_take_items(loop);
    return at == LOCATE_INSIDE;
}

bool part_is_thin(const zitem* part)
{
    const float len = itemlist_length(part);
    return !part || std::fabs(path_signed_area(part)) < THIN_PART * len;
}

}  // namespace

bool chain_half_point(const zitem* chain, float* x, float* y)
{
    zcoord_tag p{};
    if (!chain_point_at(chain, 0.5f * itemlist_length(chain), &p))
        return false;
    *x = p.x;
    *y = p.y;
    return true;
}

zloop* open_chain_join(zloop* loop, zitem** chain)
{
    if (!loop || !loop->items || !chain || !*chain)
        return nullptr;
    zcoord_tag s{}, e{};
    chain_end_points(*chain, &s, &e);
    if (dist(s, e) <= OUTLINE_END_TOL || !point_on_chain(s, loop->items) || !point_on_chain(e, loop->items))
        return nullptr;
    zcoord_tag half{};
    if (!chain_half_point(*chain, &half.x, &half.y) || !point_inside_loop(half, loop))
        return nullptr;
    zitem* first = contour_cut_between(loop->items, &e, &s);
    zitem* second = contour_cut_between(loop->items, &s, &e);
    if (part_is_thin(first) || part_is_thin(second)) {
        itemlist_free(&first);
        itemlist_free(&second);
        return nullptr;
    }
    zitem* back = itemlist_copy(*chain);
    chain_reverse(&back);
    itemlist_concat(*chain, &first);
    *chain = nullptr;
    itemlist_concat(back, &second);
    itemlist_free(&loop->items);
    loop->items = first;
    zloop* other = nullptr;
    loop_new(&other);
    other->items = second;
    other->kind = loop->kind;
    return other;
}

int open_chains_join_all(zloop** loops, zloop** open)
{
    int joined = 0;
    for (int pass = 0; pass < JOIN_PASSES; pass++) {
        bool any = false;
        for (zloop** k = open; *k;) {
            zloop* chain = *k;
            zloop* made = nullptr;
            for (zloop* l = *loops; l && !made; l = l->next) {
                made = open_chain_join(l, &chain->items);
                if (made) {
                    made->next = l->next;
                    l->next = made;
                }
            }
            if (!made) {
                k = &chain->next;
                continue;
            }
            *k = chain->next;
            chain->next = nullptr;
            loop_free(&chain);
            any = true;
            joined++;
        }
        if (!any)
            break;
    }
    return joined;
}

void chain_ears_remove(zitem** chain)
{
    for (zitem* x = chain ? *chain : nullptr; x; x = x->link) {
        if (x->type < crossing_mark || !x->link)
            continue;
        const zcoord_tag p = item_end_point_val(x);
        zitem* y = x->link;
        while (y && dist(item_end_point_val(y), p) > OUTLINE_END_TOL)
            y = y->link;
        if (!y)
            continue;
        zitem* ear = x->link;
        x->link = y->link;
        y->link = nullptr;
        itemlist_free(&ear);
    }
}

bool crossing_loops_clean(zloop** loops)
{
    float dropped = 0, kept = 0;
    for (zloop** slot = loops; *slot;) {
        zloop* l = *slot;
        if (!l->items) {
            slot = &l->next;
            continue;
        }
        const float old_area = std::fabs(path_signed_area(l->items));
        const float len = itemlist_length(l->items);
        l->tree = loop_tree_build(l->items);
        const int crossings = itemtree_split_crossings_max(CROSSINGS_MAX, l->tree, l->tree);
        msgcode_clear();
        l->items = loop_take_items(l);
        if (crossings >= EARS_MIN_CROSSINGS)
            chain_ears_remove(&l->items);
        chain_unmark_types(l->items);
        if (std::fabs(path_signed_area(l->items)) >= AREA_KEPT * old_area) {
            kept += itemlist_length(l->items);
            slot = &l->next;
            continue;
        }
        dropped += len;
        *slot = l->next;
        l->next = nullptr;
        loop_free(&l);
    }
    return dropped > 0 && dropped >= DROPPED_SHARE * kept;
}
