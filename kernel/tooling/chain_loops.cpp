// The tooling pass flag and the splitting of item lists into loops.

#include "kernel/tooling/chain_loops.h"

#include "kernel/contour/loop.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

// Holds the flag and one walk that relinks items in place; a remainder that never returns to its
// start still becomes a last loop.
uint8_t tooling_pass_flag = 0;

void chain_split_loops(zitem* list, zloop** out)
{
    zitem* it = list;
    while (it != nullptr) {
        zitem* first = it;
        const zcoord_tag start = item_start_point_val(first);
        zitem* last = first;
        while (true) {
            const zcoord_tag e = item_end_point_val(last);
            if (point_same(&e, &start) || last->link == nullptr) break;
            last = last->link;
        }
        // Take the next item before cutting the link, or the rest of the list would be lost.
        it = last->link;
        last->link = nullptr;
        zloop* lp = nullptr;
        loop_new(&lp);
        lp->items = first;
        looplist_append(lp, out);
    }
}
