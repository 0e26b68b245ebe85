// Outline corners, gaps and offsets. Every routine edits item chains of line
// and arc items in place; the tolerances below are the fold model's own.

#include "kernel/foldgeom/outline_gaps.h"

#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/outline_holes.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

constexpr float OUTLINE_GAP = 0.025f;
constexpr float LOOP_TOL = 0.005f;
constexpr float CLASSIFY_TOL = 0.02f;
constexpr float JOIN_TOL = 0.02f;
constexpr int LOOPS_MAX = 101;
constexpr double SMALL_FACTOR = 1.3;

// The loops of the list (consumed) by the loop builder; the loops hold
// their own chains without trees.
zloop* loops_of(zitem* list, int16_t mode, float tolerance, int16_t* count, int32_t* open)
{
    zitemtree* tree = loop_work_tree(list);
    zitem* rest = nullptr;
    float a = 0, b = 0;
    zloop* loops = nullptr;
    int16_t stroke = 0;
    *count = 0;
    *open = 0;
    loops_build(mode, tolerance, &tree, &rest, &a, &b, open, &loops, count, &stroke);
    itemlist_free(&rest);
    if (tree)
        itemtree_free(&tree);
    for (zloop* l = loops; l; l = l->next) {
        if (l->tree)
            itemtree_free_nodes(&l->tree);
        chain_unmark_types(l->items);
    }
    return loops;
}

// Drops the smallest loops until at most LOOPS_MAX are left: each round
// every loop whose |area| is at most 1.3 times the smallest goes.
void loops_keep_largest_n(zloop** loops)
{
    while (looplist_count(*loops) > LOOPS_MAX) {
        double smallest = 1e300;
        for (zloop* l = *loops; l; l = l->next)
            smallest = std::fmin(smallest, std::fabs(path_signed_area(l->items)));
        for (zloop* l = *loops; l;) {
            zloop* next = l->next;
            if (std::fabs(path_signed_area(l->items)) <= SMALL_FACTOR * smallest) {
                looplist_unlink(l, loops);
                loop_free(&l);
            }
            l = next;
        }
    }
}

}  // namespace

void face_outline_loops(zitem** chain, bool with_holes)
{
    zitem* kept = itemlist_copy(*chain);
    itemlist_delete_type(99, chain);
    if (*chain)
        contour_close_gaps(*chain, OUTLINE_GAP);
    int16_t count = 0;
    int32_t open = 0;
    zloop* loops = *chain ? loops_of(*chain, 7, LOOP_TOL, &count, &open) : nullptr;
    *chain = nullptr;
    loops_keep_largest_n(&loops);
    for (zloop* l = loops; l; l = l->next) {
        itemlist_concat(l->items, chain);
        l->items = nullptr;
    }
    looplist_free(&loops);
    if (*chain)
        itemlist_free(&kept);
    else
        *chain = kept;
    if (!*chain)
        return;

    // An outline of open runs gives no loop here: it then stays as it is.
    zitem* before = itemlist_copy(*chain);
    loops = loops_of(*chain, 0, CLASSIFY_TOL, &count, &open);
    *chain = nullptr;
    zitemtree* target = section_node_new("");
    count = static_cast<int16_t>(looplist_count(loops));
    if (count > 0)
        classify_loops(target, 0, 0, 0, false, &loops, count);
    looplist_free(&loops);
    if (with_holes) {
        zloop* holes = nullptr;
        outline_holes_collect(target, &holes);
        looplist_free(&holes);
    }
    section_item_list(target, chain);
    itemtree_free_nodes(&target);
    if (*chain)
        itemlist_free(&before);
    else
        *chain = before;
    chain_join_tangent(*chain, JOIN_TOL, true);
}
