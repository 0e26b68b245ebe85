// Chain operations: turning items and whole chains end for end. A chain is
// an item list whose curves follow each other end to start.

#include "kernel/geom/chain.h"

#include <utility>

#include "kernel/geom/xform.h"
#include "kernel/model/item.h"

static void bezier_reverse_points(zitem* item)
{
    zbezier* b = item_as_bezier(item);
    std::swap(b->start, b->end);
    std::swap(b->control1, b->control2);
}

void item_reverse(zitem* item)
{
    switch (item->kind) {
    case TLINE:
        lineitem_reverse(item);
        break;
    case TBEZIER:
        bezier_reverse_points(item);
        break;
    case TARROW: {
        zarrowitem* a = item_as_arrow(item);
        std::swap(a->start, a->end);
        a->sweep = -a->sweep;
        break;
    }
    default:
        break;
    }
}

void lineitem_flip(zitem* item)
{
    lineitem_reverse(item);
}

void item_reverse_curve(zitem* item)
{
    if (item->kind == TLINE)
        lineitem_reverse(item);
    else if (item->kind == TBEZIER)
        bezier_reverse_points(item);
}

void chain_reverse(zitem** chain)
{
    zitem* out = nullptr;
    zitem* it = *chain;
    while (it != nullptr) {
        zitem* next = it->link;
        if (it->kind == TLINE)
            lineitem_reverse(it);
        else if (it->kind == TBEZIER)
            bezier_reverse_points(it);
        it->link = out;
        out = it;
        it = next;
    }
    *chain = out;
}
