// Counter channel profile and arc merging of short chain items.

#include "kernel/tooling/channel_profile.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

zitem* profile_line(float x0, float y0, float x1, float y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 14;
    const zcoord_tag p{x0, y0}, q{x1, y1};
    seg_set_line(&item_as_line(it)->seg, &p, &q);
    return it;
}

// The point d along the pair q then n.
void pair_point_at(const zitem* q, const zitem* n, float d, zcoord_tag* out)
{
    // A distance up to the length of q is measured on q, and the rest is carried over to n. With
    // lengths 2 and 6 the halfway point, d = 4, lies 2 along n.
    const zgeomline_tag& sq = item_as_line(q)->seg;
    if (d <= sq.length)
        seg_point_at(&sq, d, out);
    else
        seg_point_at(&item_as_line(n)->seg, d - sq.length, out);
}

float arc_deviation(const zgeomline_tag& arc, const zcoord_tag& p)
{
    zcoord_tag foot{};
    float along = 0.0f, offset = 0.0f;
    seg_project_point(&arc, &p, &foot, &along, &offset);
    return std::fabs(offset);
}

}  // namespace

zitem* chain_arcs_merge(zitem* chain, float a, float b)
{
    bool merged = false;
    zitem* q = chain;
    while (q != nullptr && q->link != nullptr) {
        zitem* n = q->link;
        if (q->kind != TLINE || n->kind != TLINE) {
            q = n;
            continue;
        }
        const zgeomline_tag& sq = item_as_line(q)->seg;
        const zgeomline_tag& sn = item_as_line(n)->seg;
        // The pair is left alone only when both items are at least a long, so one short item is
        // enough to draw a longer neighbour into an arc.
        if (!(sq.length < a || sn.length < a)) {
            q = n;
            continue;
        }
        zcoord_tag mid{}, qmid{}, nmid{};
        pair_point_at(q, n, (sq.length + sn.length) * 0.5f, &mid);
        seg_point_at(&sq, sq.length * 0.5f, &qmid);
        seg_point_at(&sn, sn.length * 0.5f, &nmid);
        zgeomline_tag arc{};
        seg_arc_3points(&sq.start, &mid, &sn.end, &arc);
        if (arc_deviation(arc, sq.end) <= b && arc_deviation(arc, qmid) <= b &&
            arc_deviation(arc, nmid) <= b) {
            item_as_line(q)->seg = arc;
            // q takes over the link of n before n is cut loose and freed, so the rest of the chain
            // stays attached. sn refers into n and must not be used after this.
            q->link = n->link;
            n->link = nullptr;
            item_free(&n);
            merged = true;
            // The new arc may take in the following item as well. Each merge removes one item, so
            // the loop ends.
            continue;  // q again with its new next item
        }
        q = n;
    }
    if (merged) {
        zitem* head = chain;
        zitem* joined = chain_join_tangent_closed(&head, b, 1);
        return joined != nullptr ? joined : head;
    }
    return chain;
}

zitem* cntp_channel_profile(float width)
{
    const float h = width * 0.5f;
    zitem* a = profile_line(0.0f, h, -h, h);
    zitem* b = profile_line(-h, h, -h, -h);
    zitem* c = profile_line(-h, -h, 0.0f, -h);
    a->link = b;
    b->link = c;
    // For a width of 10 the items are 5, 10 and 5 long, far above 0.03, so the three straight
    // lines come back unmerged.
    return chain_arcs_merge(a, 0.03f, 0.005f);
}
