// Frame strips and carrier cuts in the waste regions of a sheet.

#include "kernel/tooling/waste_strips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/geom/chain_split.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/tooling/tool_contours.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/contour/double_lines.h"
#include "kernel/tooling/waste_classify.h"
#include "kernel/tooling/tool_sections.h"
#include "kernel/tooling/waste_region.h"
#include "kernel/tooling/waste_regions.h"

namespace {

// The one tolerance of this code: points closer than this count as the same, items shorter than
// this are dropped, and it is added to the strip distance and to contour boxes.
constexpr float SAME = 0.005f;
// Lower limit of the offset distance, applied only when the slot width comes from the document and
// not from the caller.
constexpr float STRIP_MIN_DISTANCE = 4.0f;
// How far the frame run is offset to make the return path that closes an open inner side.
constexpr float OUTSIDE_FRAME = 30.0f;
constexpr float CARRIER_BOX = 0.01f;
constexpr int16_t TYPE_FRAME = 14;
constexpr int16_t TYPE_JOIN = 99;
constexpr int16_t TYPE_STRIP_RULE = 93;
constexpr int16_t TYPE_CARRIER = 94;
constexpr int16_t TYPE_SCRAP = 96;
// A working mark set on the items of the second offset, so that they can be told from the region's
// own outline after the boolean.
constexpr int16_t TYPE_OFFSET_SIDE = 101;
constexpr int VISITS_MAX = 100000;   // regions a frame-strip pass visits at most

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Starts from 0, so a read that writes nothing gives 0, and an infinite or NaN value gives 0 too.
// Anything else comes back multiplied by the document's unit.
float real_var(zdoc_tag* doc, const char* name)
{
    float v = 0.0f;
    var_get_real(doc, name, &v);
    msgcode_clear();
    return std::isfinite(v) ? v * doc->unit : 0.0f;
}

bool chain_holds_type(const zitem* chain, int16_t type)
{
    for (; chain; chain = chain->link)
        if (chain->type == type)
            return true;
    return false;
}

// Builds a temporary tree from a copy of the outline, so the outline itself is not touched. The
// nodes and the copied items are released in two steps, nodes first. The copy and the tree are
// made anew on each call, which matters inside loops.
int16_t locate_in(const zitem* outline, const zcoord_tag& p, float tolerance)
{
    zitemtree* t = nullptr;
    zitem* probe = itemlist_copy(outline);
    chain_to_temp_tree(probe, &t);
    const int16_t where = itemtree_locate_point_tol(&p, t, tolerance);
    itemtree_free_nodes(&t);
    itemlist_free(&probe);
    msgcode_clear();
    return where;
}

// The frame strip of one frame region: the pockets along its inner side
// narrower than twice the distance are cut off into new regions.
void frame_strip_cut(zdoc_tag* doc, zwasteregion* r, float slot, float d, bool caller_width, const zregionedge* side,
                     zitemtree* upper, zwasteregion** fresh)
{
    // Narrow places are found by offsetting the inner side by d and then back again: what the
    // second offset does not regain is too narrow. The marked items in that difference become the
    // cutting chains. The region's own outline stays untouched until region_split_by_chains, so
    // the early returns leave it as it was.
    zitem* copy = itemlist_copy(r->outline);
    if (zitem* j = chain_join_tangent_closed(&copy, SAME, 0))
        copy = j;
    // The frame lines' first connected chain; the copy restarts after the
    // frame item where that chain ends.
    std::vector<zitem*> v;
    // The frame items are copied a second time because items_follow_chains regroups them, while v
    // must keep the outline's own order.
    zitem* frame_items = nullptr;
    for (zitem* it = copy; it; it = it->link) {
        v.push_back(it);
        if (it->type == TYPE_FRAME) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append(&frame_items, c);
        }
    }
    zitem* frame = nullptr;
    std::vector<zitem*> runs = items_follow_chains(frame_items);
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i == 0)
            frame = runs[i];
        else
            itemlist_free(&runs[i]);
    }
    // The value v.size() means not found yet. Without a frame it stays so, and the modulo in the
    // walk below turns it into index 0.
    size_t run_end = v.size();
    if (frame) {
        zcoord_tag fs{}, fe{};
        chain_end_points(frame, &fs, &fe);
        for (size_t i = 0; i < v.size() && run_end == v.size(); ++i) {
            const zcoord_tag ve = item_end_point_val(v[i]);
            if (v[i]->type == TYPE_FRAME && point_same(&ve, &fe))
                run_end = i;
        }
        if (run_end == v.size())
            run_end = 0;
    }
    // The items between two frame runs form one group. A group that returns
    // to where it left the frame (one-ups joined to the frame at one point)
    // is a loop of its own; the open groups are chained in order.
    zitem* inner = nullptr;
    zitem* loops = nullptr;
    zitem* group = nullptr;
    // Closes the current group, if there is one, and hands its items on. A loop has its corners
    // closed here, on its own; the open groups have theirs closed later, as one chain.
    auto group_end = [&]() {
        if (!group)
            return;
        zcoord_tag gs{}, ge{};
        chain_end_points(group, &gs, &ge);
        if (point_same(&gs, &ge)) {
            chain_close_corners(true, &group);
            itemlist_concat(group, &loops);
        } else {
            itemlist_concat(group, &inner);
        }
        group = nullptr;
    };
    // Starting just behind the frame run keeps a group from being split where the outline's list
    // happens to begin. With 6 items and run_end 4 the order is 5, 0, 1, 2, 3, 4. An empty v skips
    // the loop, so the modulo never sees 0.
    for (size_t n = 1; n <= v.size(); ++n) {
        zitem* it = v[(run_end + n) % v.size()];
        if (it->type == TYPE_FRAME) {
            group_end();
            continue;
        }
        // Leaving these out opens gaps in the group, which chain_close_corners closes afterwards.
        if (it->type == TYPE_JOIN || item_length(it) < SAME)
            continue;
        zitem* c = item_copy(it);
        c->link = nullptr;
        itemlist_append(&group, c);
    }
    group_end();
    itemlist_free(&copy);
    // The outline holds nothing but frame, joining lines and tiny items, so there is no inner side
    // to offset.
    if (!inner && !loops) {
        itemlist_free(&frame);
        return;
    }
    zcoord_tag s{}, e{};
    bool bridged = false;
    if (inner) {
        chain_close_corners(false, &inner);
        chain_end_points(inner, &s, &e);
        if (frame && !point_same(&s, &e)) {
            // An open inner side must become a ring before it is offset. The frame run, moved away
            // by 30, serves as the way back, and chain_bridge_ends takes it over.
            zitem* outer = chain_offset(OUTSIDE_FRAME, 1, false, frame);
            msgcode_clear();
            if (outer) {
                chain_bridge_ends(outer, &inner);
                bridged = true;
            }
        }
    }
    // The loops are added only after the bridging, because chain_bridge_ends works from the end
    // points of the whole chain and would otherwise join the wrong ends.
    itemlist_concat(loops, &inner);
    // With loops alone, s and e are both still zero and compare equal, so a region with a frame
    // counts as closed in that case too.
    const bool closed_plain = frame && !bridged && point_same(&s, &e);
    // The chain is reversed for the offset only and turned back straight after, because the
    // boolean below needs it in its first direction.
    chain_reverse(&inner);
    float used = d;
    zitem* off = frame_strip_offset(inner, d, &used);
    chain_reverse(&inner);
    if (!off) {
        itemlist_free(&inner);
        itemlist_free(&frame);
        return;
    }
    off = chain_keep_largest_loop(off);
    if (off && path_signed_area(off) < 0.0)
        chain_reverse(&off);
    // Decides whether enough is left after the offset. For a region of area 10000 the rest must
    // reach 3000 with the document's width, but only 40 with a caller's width. Below either limit
    // the region stays uncut.
    const double area = std::fabs(path_signed_area(r->outline));
    const float len_ratio = caller_width ? 0.02f : 0.3f;
    const float area_ratio = caller_width ? 0.004f : 0.3f;
    if (!off || itemlist_length(off) < len_ratio * itemlist_length(inner)
        || std::fabs(path_signed_area(off)) < area_ratio * area) {
        itemlist_free(&off);
        itemlist_free(&inner);
        itemlist_free(&frame);
        return;
    }
    for (zitem* it = off; it; it = it->link) {
        it->type = 1;
        it->pointage = 0;
    }
    // The contours are built from copies, which is why off is freed right after.
    zcontour* parts = items_to_contours(off);
    itemlist_free(&off);
    contours_drop_small(&parts);
    zitem* joined = contourlist_join_chains(&parts);
    // Going back 0.1 further than the way in makes the result overlap the inner side wherever
    // there is room, so the difference keeps the narrow places and no slivers along the rest.
    // After 4.0 in, it goes 4.1 back. It must start from used, not d, as the first offset may have
    // settled on another distance.
    zitem* again = joined ? chain_offset(used + 0.1f, 1, true, joined) : nullptr;
    msgcode_clear();
    itemlist_free(&joined);
    if (!again) {
        itemlist_free(&inner);
        itemlist_free(&frame);
        return;
    }
    if (zitem* j = chain_join_tangent_closed(&again, 0.01f, 0))
        again = j;
    for (zitem* it = again; it; it = it->link)
        it->type = TYPE_OFFSET_SIDE;
    // For a plain closed inner side the narrow places are what the second offset covers beyond it;
    // for a bridged ring they are what the second offset fails to cover. The second operand goes
    // in as a copy that is not freed here, while the first is freed below.
    zloop* strip = nullptr;
    if (closed_plain)
        region_boolean(again, itemlist_copy(inner), nullptr, REGION_A_MINUS_B, &strip);
    else
        region_boolean(inner, itemlist_copy(again), nullptr, REGION_A_MINUS_B, &strip);
    msgcode_clear();
    itemlist_free(&again);
    itemlist_free(&inner);
    itemlist_free(&frame);
    section_drop_thin_pieces(0.8f * used, side, &strip);
    // Only the marked items are new lines across the waste; the rest of each difference loop
    // already lies on the inner side and must not become a cut.
    zitem* sides = nullptr;
    for (zloop* l = strip; l; l = l->next)
        for (zitem* it = l->items; it; it = it->link)
            if (it->type == TYPE_OFFSET_SIDE) {
                zitem* c = item_copy(it);
                c->link = nullptr;
                itemlist_append(&sides, c);
            }
    looplist_free(&strip);
    if (!sides)
        return;
    zcontour* cs = items_to_contours(sides);
    itemlist_free(&sides);
    std::vector<zitem*> chains;
    for (zcontour* c = cs; c; c = c->next) {
        chain_join_tangent(c->items, 0.05f, false);
        chains.push_back(c->items);
        // The chain now belongs to the vector, so the contour has to let go of it before
        // contourlist_free.
        c->items = nullptr;
    }
    contourlist_free(&cs);
    // The narrowing has to come first, since it looks for places on the uncut outline, and
    // region_split_by_chains then uses up the chains.
    chains_bridge_narrow(chains, slot, r);
    region_split_by_chains(doc, chains, slot, r, fresh);
    r->state = WASTE_FRAME;
    if (!caller_width && upper)
        region_test_upper_board(upper, r);
}

// Two regions whose outlines hold the same joining line, one the reverse of
// the other, are one piece of waste that a cut along the frame strip only
// seems to part: the line and its partner go and the two outlines join into
// the first region's. False when they share no joining line.
bool outlines_merge_at_join(zwasteregion* keep, zwasteregion* other)
{
    std::vector<zitem*> a, b;
    for (zitem* it = keep->outline; it; it = it->link)
        a.push_back(it);
    for (zitem* it = other->outline; it; it = it->link)
        b.push_back(it);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i]->type != TYPE_JOIN)
            continue;
        const zcoord_tag as = item_start_point_val(a[i]), ae = item_end_point_val(a[i]);
        for (size_t k = 0; k < b.size(); ++k) {
            if (b[k]->type != TYPE_JOIN)
                continue;
            const zcoord_tag bs = item_start_point_val(b[k]), be = item_end_point_val(b[k]);
            // A partner runs the other way, so the start of one must meet the end of the other and
            // the reverse. Lines running in the same direction are not a pair.
            if (!point_same(&as, &be) || !point_same(&ae, &bs))
                continue;
            // keep: after the line round to it; then other the same way.
            zitem* out = nullptr;
            zitem** tail = &out;
            // Relinks all items but the skipped one, beginning behind it. With 5 items in a, i =
            // 2, and 3 items in b, k = 0, the result is a3, a4, a0, a1, b1, b2. It stays connected
            // because a1 ends where the joining line began, which is where b1 starts.
            auto take = [&tail](std::vector<zitem*>& v, size_t skip) {
                for (size_t n = 1; n < v.size(); ++n) {
                    zitem* it = v[(skip + n) % v.size()];
                    it->link = nullptr;
                    *tail = it;
                    tail = &it->link;
                }
            };
            take(a, i);
            take(b, k);
            a[i]->link = nullptr;
            b[k]->link = nullptr;
            item_free(&a[i]);
            item_free(&b[k]);
            keep->outline = out;
            // The items now hang in keep's outline, so other must forget them before the caller
            // frees it. Both trees were built on the old outlines and go as well.
            other->outline = nullptr;
            itemtree_free(&keep->tree);
            itemtree_free(&other->tree);
            extent_init(&keep->box);
            itemlist_extent(keep->outline, &keep->box);
            return true;
        }
    }
    return false;
}

// The regions of one frame region's cut that a joining line alone parts
// go back into one: into the region itself where it takes part.
void regions_rejoin_at_joins(zwasteregion* r, zwasteregion** fresh)
{
    // The search starts over after each merge, because the list has changed and the joined outline
    // may hold further joining lines. Each merge removes one region, so the loop ends. The region
    // r stands first and k is greater than i, so r can only be the one that is kept, never the one
    // freed.
    for (bool again = true; again;) {
        again = false;
        std::vector<zwasteregion*> all{r};
        for (zwasteregion* n = *fresh; n; n = n->next)
            all.push_back(n);
        for (size_t i = 0; i < all.size() && !again; ++i)
            for (size_t k = i + 1; k < all.size() && !again; ++k) {
                if (!outlines_merge_at_join(all[i], all[k]))
                    continue;
                wasteregion_unlink(all[k], fresh);
                wasteregion_free(&all[k]);
                again = true;
            }
    }
}

}  // namespace

// The distance is half the slot plus the glue allowance plus the tolerance. A caller's width of 6
// gives 3.005, with no glue and no lower limit. A document slot of 3 with glue 1 gives 2.505,
// which is raised to 4.
void frame_strip_distance(zdoc_tag* doc, float width, float* slot, float* distance)
{
    const bool given = width > 0.0f;
    *slot = given ? width : real_var(doc, "MSTRP.SLOTW");
    const float glue = given ? 0.0f : real_var(doc, "MSTRP.GLOFF");
    *distance = *slot / 2.0f + glue + SAME;
    if (!given)
        *distance = std::max(*distance, STRIP_MIN_DISTANCE);
}

// An offset that fails at exactly d may succeed slightly beside it, so for d = 4 the distances 4,
// 4.12 and about 3.87 are tried in turn. Callers must go on with the value in used, which is left
// unchanged when all three fail. The returned chain belongs to the caller.
zitem* frame_strip_offset(const zitem* chain, float d, float* used)
{
    const float tries[3] = {d, 1.03f * d, 0.94f * 1.03f * d};
    for (float t : tries) {
        zitem* off = chain_offset(t, 1, true, chain);
        msgcode_clear();
        if (off) {
            *used = t;
            return off;
        }
    }
    return nullptr;
}

// Uses up the chain passed in and returns one loop of it, or null for an empty chain. Size is box
// width plus height, not area: a 30 by 10 loop (40) beats an 18 by 18 one (36). On a tie the
// earlier loop wins.
zitem* chain_keep_largest_loop(zitem* chain)
{
    zloop* loops = chain_to_loops(chain);
    zloop* best = nullptr;
    float best_size = -1.0f;
    for (zloop* l = loops; l; l = l->next) {
        zsize_tag b{};
        extent_init(&b);
        itemlist_extent(l->items, &b);
        const float size = (b.xmax - b.xmin) + (b.ymax - b.ymin);
        if (size > best_size) {
            best = l;
            best_size = size;
        }
    }
    zitem* out = best ? best->items : nullptr;
    // The chosen items are taken out of their loop first, or freeing the loops would free the
    // result too.
    if (best)
        best->items = nullptr;
    looplist_free(&loops);
    return out;
}

// Cuts the list apart in place, without copying, so the caller's pointer afterwards reaches only
// the first loop. A loop ends where an item returns to the loop's start or where the next item
// does not continue from it. A full circle is therefore a loop by itself.
zloop* chain_to_loops(zitem* chain)
{
    zloop* head = nullptr;
    zloop** tail = &head;
    while (chain) {
        zitem* start = chain;
        const zcoord_tag s = item_start_point_val(start);
        zitem* it = start;
        while (it->link) {
            const zcoord_tag e = item_end_point_val(it);
            if (point_same(&e, &s))
                break;
            const zcoord_tag n = item_start_point_val(it->link);
            if (!point_same(&e, &n))
                break;
            it = it->link;
        }
        // The rest of the list must be picked up before the link is cut.
        chain = it->link;
        it->link = nullptr;
        zloop* l = nullptr;
        loop_new(&l);
        l->items = start;
        *tail = l;
        tail = &l->next;
    }
    return head;
}

// Removes contours with less than a tenth of the largest one's area: with 500 as the largest,
// those under 50 go. The comparison is strict, so the largest stays, and if all areas are zero
// nothing is removed.
void contours_drop_small(zcontour** contours)
{
    double largest = 0.0;
    for (zcontour* c = *contours; c; c = c->next)
        largest = std::max(largest, std::fabs(path_signed_area(c->items)));
    for (zcontour** link = contours; *link;) {
        zcontour* c = *link;
        if (std::fabs(path_signed_area(c->items)) < 0.1 * largest) {
            *link = c->next;
            // Detached from its followers first, so that freeing the list from here releases this
            // contour alone.
            c->next = nullptr;
            contourlist_free(&c);
            continue;
        }
        link = &c->next;
    }
}

// Works on a copy, so the input stays with the caller. Each connected chain becomes one contour,
// which takes its type from the chain's first item and its box grown by the tolerance.
zcontour* items_to_contours(const zitem* items)
{
    zcontour* list = nullptr;
    zcontour** tail = &list;
    for (zitem* c : items_follow_chains(itemlist_copy(items))) {
        zcontour* k = contour_new();
        k->items = c;
        k->type = c->type;
        zsize_tag b{};
        extent_init(&b);
        itemlist_extent(c, &b);
        extent_grow(&b, SAME, &k->box);
        *tail = k;
        tail = &k->next;
    }
    return list;
}

namespace {

// The signed position of a point of an item's carrier, measured from the
// item's start along its direction; an arc's points behind its start (nearer
// to it backwards than to its end forwards) come out negative.
float carrier_position(const zitem* it, const zcoord_tag& x)
{
    const zgeomline_tag& g = item_as_line(it)->seg;
    // A negative radius marks a straight line. The position is the projection on its direction:
    // from (0,0) to (10,0), the point (-2,5) gives -2. The length check keeps the division from
    // meeting zero.
    if (g.radius < 0.0f) {
        if (g.length < SAME)
            return 0.0f;
        return ((x.x - g.start.x) * (g.end.x - g.start.x) + (x.y - g.start.y) * (g.end.y - g.start.y)) / g.length;
    }
    const double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
    const double a1 = std::atan2(x.y - g.centre.y, x.x - g.centre.x);
    // The angle is measured in the arc's own sense of travel and brought into one full turn, so
    // the position first runs from 0 up to the circumference.
    double phi = g.sweep >= 0.0f ? a1 - a0 : a0 - a1;
    const double two_pi = 2.0 * 3.14159265358979323846;
    phi = std::fmod(phi, two_pi);
    if (phi < 0.0)
        phi += two_pi;
    const double r = g.radius, c = two_pi * r;
    double p = phi * r;
    // The part of the circle not covered by the arc is halved: the half next to the end counts
    // forwards, the other backwards. With a circumference of 100 and an arc of 40 the limit is 70,
    // so position 80 becomes -20.
    if (p > g.length + 0.5 * (c - g.length))
        p -= c;
    return static_cast<float>(p);
}

// Where the carriers (whole line, whole circle) of two line or arc items
// meet; of two meetings the one that leaves the shorter total length.
bool carriers_meet(const zitem* a, const zitem* b, zcoord_tag* x)
{
    if (a->kind != TLINE || b->kind != TLINE || item_length(a) < SAME || item_length(b) < SAME)
        return false;
    // The intersection takes its input from the shared work record and leaves its result there, so
    // the fields must be filled before the call and the points read before another intersection
    // runs.
    zisectwork.seg_a = item_as_line(a)->seg;
    zisectwork.seg_b = item_as_line(b)->seg;
    zisectwork.a_unbounded = 1;
    zisectwork.b_unbounded = 1;
    zisectwork.tolerance = SAME;
    isect_compute();
    if (zisectwork.count < 1)
        return false;
    const float lb = item_length(b);
    // The length a would have when ending at p plus the length b would have when starting there.
    auto total = [&](const zcoord_tag& p) {
        return std::fabs(carrier_position(a, p)) + std::fabs(lb - carrier_position(b, p));
    };
    *x = zisectwork.a1;
    if (zisectwork.count == 2 && total(zisectwork.a2) < total(*x))
        *x = zisectwork.a2;
    return true;
}

// Neither item turns back when a's end, b's start move to x.
bool keeps_direction_end(const zitem* a, const zcoord_tag& x)
{
    // The new end must lie ahead of a's start. Zero is refused too, as the item would vanish.
    return carrier_position(a, x) > 0.0f;
}

bool keeps_direction_start(const zitem* b, const zcoord_tag& x)
{
    // The same rule seen from the other side: the new start must lie before b's end.
    return carrier_position(b, x) < item_length(b);
}

void end_move(zitem* it, const zcoord_tag& x, bool at_start)
{
    item_end_point_set(it, x, at_start);
    item_seg_recompute(it);
}

// Leaves an item of no length in the chain; chain_close_corners removes it when it rebuilds the
// list.
void shrink_to_point(zitem* it, const zcoord_tag& x)
{
    seg_point(&item_as_line(it)->seg, &x);
}

// p and q meet where their carriers cross, and mid between them shrinks to a
// point there, when neither p nor q would turn back; false leaves all three.
bool meet_over(zitem* p, zitem* mid, zitem* q)
{
    // All tests come before the first move, so a refusal finds the three items unchanged.
    zcoord_tag y{};
    if (!carriers_meet(p, q, &y) || !keeps_direction_end(p, y) || !keeps_direction_start(q, y))
        return false;
    end_move(p, y, false);
    shrink_to_point(mid, y);
    end_move(q, y, true);
    return true;
}

}  // namespace

// Closes each gap between neighbours, and with closing also the one from last to first. It extends
// or trims both to their crossing, else sacrifices one of them for its outer neighbour, else puts
// in a straight line. Items are changed in place and the list is relinked, so the head may change
// and old item pointers may be freed.
void chain_close_corners(bool closing, zitem** chain)
{
    std::vector<zitem*> v;
    for (zitem* it = *chain; it; it = it->link)
        v.push_back(it);
    if (v.empty())
        return;
    const size_t n = v.size();
    std::vector<zitem*> bridge(n, nullptr);   // a connecting line after item i
    for (size_t i = 0; i < n; ++i) {
        if (i + 1 == n && (!closing || n < 2))
            break;
        const size_t j = (i + 1) % n;
        zitem* a = v[i];
        zitem* b = v[j];
        const zcoord_tag ae = item_end_point_val(a), bs = item_start_point_val(b);
        if (point_same(&ae, &bs))
            continue;
        zcoord_tag x{};
        bool met = false;
        if (carriers_meet(a, b, &x)) {
            const bool a_ok = keeps_direction_end(a, x), b_ok = keeps_direction_start(b, x);
            if (a_ok && b_ok) {
                end_move(a, x, false);
                end_move(b, x, true);
                met = true;
            } else if (!a_ok && b_ok && (i > 0 || closing) && n > 2) {
                // The first would turn back: the item before it meets the
                // second, the first shrinks to a point there.
                zitem* prev = v[(i + n - 1) % n];
                const zcoord_tag pe = item_end_point_val(prev), as = item_start_point_val(a);
                met = point_same(&pe, &as) && meet_over(prev, a, b);
            } else if (a_ok && !b_ok && (j + 1 < n || closing) && n > 2) {
                // The second would turn back: the first meets the item after
                // it, the second shrinks to a point there.
                zitem* next = v[(j + 1) % n];
                const zcoord_tag be = item_end_point_val(b), ns = item_start_point_val(next);
                met = point_same(&be, &ns) && meet_over(a, b, next);
            }
        }
        if (!met) {
            const zcoord_tag from = item_end_point_val(a), to = item_start_point_val(b);
            // The connecting line takes over its predecessor's type, except that it must not pass
            // for a strip rule and gets type 1 then.
            bridge[i] = item_new_line_typed(&from, &to, a->type == TYPE_STRIP_RULE ? 1 : a->type, a->pointage);
        }
    }
    *chain = nullptr;
    zitem** tail = chain;
    // Appends one item to the rebuilt list or frees it when it is shorter than the tolerance,
    // which is how the items shrunk to a point disappear.
    auto keep = [&tail](zitem* it) {
        it->link = nullptr;
        if (item_length(it) < SAME) {
            item_free(&it);
            return;
        }
        *tail = it;
        tail = &it->link;
    };
    for (size_t i = 0; i < n; ++i) {
        keep(v[i]);
        if (bridge[i])
            keep(bridge[i]);
    }
}

// Makes a ring of two open chains: A to B and C to D become A..B, a line B to C, C..D, a line D to
// A. Lines are left out where the ends already meet. The second chain is taken over, and an empty
// first chain simply becomes the second, with no closing line.
void chain_bridge_ends(zitem* other, zitem** chain)
{
    if (!other)
        return;
    if (!*chain) {
        *chain = other;
        return;
    }
    zcoord_tag cs{}, ce{}, os{}, oe{};
    chain_end_points(*chain, &cs, &ce);
    chain_end_points(other, &os, &oe);
    const int16_t type = other->type;
    if (!point_same(&ce, &os))
        itemlist_append(chain, item_new_line_typed(&ce, &os, type, other->pointage));
    // Read before the two chains are joined, like the end points above, so that the closing line
    // does not depend on other afterwards.
    const int16_t pointage = other->pointage;
    itemlist_concat(other, chain);
    if (!point_same(&oe, &cs))
        itemlist_append(chain, item_new_line_typed(&oe, &cs, type, pointage));
}

// Replaces a cutting chain by one straight line across the narrow place where such a line stays
// near the chain's ends and within the region. Chains that do not qualify are left as they are.
// The region must still have its uncut outline.
void chains_bridge_narrow(std::vector<zitem*>& chains, float width, const zwasteregion* region)
{
    for (zitem*& c : chains) {
        zcoord_tag s{}, e{};
        chain_end_points(c, &s, &e);
        float fs = 0.0f, fe = 0.0f;
        zcoord_tag ps{}, pe{};
        const zitem* is = itemlist_nearest_item(region->outline, &s, &fs, &ps);
        const zitem* ie = itemlist_nearest_item(region->outline, &e, &fe, &pe);
        if (!is || !ie)
            continue;
        // How far an end may move to reach a corner of the outline. With the ends 8 apart and a
        // width of 3 this is 2 + 0.3 = 2.3.
        const float p = dist(s, e) / 4.0f + width / 10.0f;
        // Moves to the nearer end of the outline item when that is close enough, at no cost.
        // Otherwise the chain's end stays and the distance to that corner is added, so candidates
        // that reach a corner are preferred. An arc turning more than 0.2 is not left for its end.
        auto connect = [p](const zitem* it, const zcoord_tag& end, float* cost) {
            zcoord_tag a{}, b{};
            item_end_points(it, &a, &b);
            const zcoord_tag near = dist(a, end) <= dist(b, end) ? a : b;
            const bool wide_arc = it->kind == TLINE && item_as_line(it)->seg.radius > 0.0f
                                  && std::fabs(item_as_line(it)->seg.sweep) > 0.2f;
            if (dist(near, end) < p && !wide_arc)
                return near;
            *cost += dist(end, near);
            return end;
        };
        // The nearest point to from on the item alone.
        auto foot_on = [](const zitem* it, const zcoord_tag& from) {
            zcoord_tag foot{};
            float f = 0.0f;
            // A copy with its link cut limits the nearest search to this one item; with the link
            // it would go on along the outline.
            zitem* only = item_copy(it);
            only->link = nullptr;
            itemlist_nearest_item(only, &from, &f, &foot);
            item_free(&only);
            return foot;
        };
        float cost1 = 0.0f, cost2 = 0.0f;
        const zcoord_tag a1 = connect(is, s, &cost1);
        const zcoord_tag foot1 = foot_on(ie, a1);
        cost1 += dist(a1, foot1);
        const zcoord_tag a2 = connect(ie, e, &cost2);
        const zcoord_tag foot2 = foot_on(is, a2);
        cost2 += dist(a2, foot2);
        zcoord_tag from = a1, to = foot1;
        // Of the two candidates, one fixed at the chain's start and one at its end, the cheaper is
        // taken, and on a tie the second. Either way the line runs from the start side to the end
        // side.
        if (cost2 <= cost1) {
            from = foot2;
            to = a2;
        }
        // Both ends must stay within half the width of the chain's own ends. A width of 0
        // therefore replaces nothing.
        if (dist(from, s) >= width / 2.0f || dist(to, e) >= width / 2.0f || dist(from, to) < SAME)
            continue;
        zitem* line = item_new_line_typed(&from, &to, c->type, c->pointage);
        zitem* probe = item_copy(line);
        probe->link = nullptr;
        // The clipping works on a copy, so the line itself stays whole. The length left over is
        // what lies outside the region; up to one hundredth is accepted, such as 0.2 on a line of
        // 20.
        items_clip_by_chain_regions(region->outline, 1, 0, &probe);
        const float outside = itemlist_length(probe);
        itemlist_free(&probe);
        if (outside > 0.01f * item_length(line)) {
            item_free(&line);
            continue;
        }
        itemlist_free(&c);
        c = line;
    }
}

// Compares each item of each piece with each item of the list and stops at the first meeting.
// There is no box test beforehand, so the cost grows with the product of the two. Without pieces
// or items the answer is false.
bool edges_cross_tree(const zregionedge* pieces, const zitem* items)
{
    for (const zregionedge* e = pieces; e; e = e->next)
        for (const zitem* a = e->chain; a; a = a->link)
            for (const zitem* b = items; b; b = b->link) {
                int16_t n = 0;
                zisectresult res[isect_result_max];
                item_intersect(a, b, &n, res);
                if (n > 0)
                    return true;
            }
    return false;
}

namespace {

// One piece of a strip section: an outer loop and the loops of its holes.
struct zstrippiece {
    // These loops are only borrowed; they stay linked in the list they came from.
    std::vector<zloop*> loops;   // the outer loop first
};

// The loops grouped into pieces: a loop inside an odd number of others is a
// hole of the innermost loop around it; the others start pieces.
std::vector<zstrippiece> loops_to_pieces(zloop* loops)
{
    std::vector<zloop*> all;
    for (zloop* l = loops; l; l = l->next)
        all.push_back(l);
    const size_t n = all.size();
    std::vector<double> area(n);
    std::vector<zsize_tag> box(n);
    for (size_t i = 0; i < n; ++i) {
        area[i] = std::fabs(path_signed_area(all[i]->items));
        extent_init(&box[i]);
        if (all[i]->items)
            itemlist_extent(all[i]->items, &box[i]);
    }
    // inside[i]: the loops around loop i.
    std::vector<std::vector<size_t>> around(n);
    for (size_t i = 0; i < n; ++i) {
        if (!all[i]->items)
            continue;
        zcoord_tag probe{};
        // One point, the middle of the loop's first item, stands for the whole loop. That suffices
        // as long as the loops do not cross each other.
        chain_point_at(all[i]->items, item_length(all[i]->items) / 2.0f, &probe);
        for (size_t k = 0; k < n; ++k) {
            // Only a loop of larger area can lie around another, so the cheap comparisons spare
            // most tree builds, and two loops of equal area cannot contain each other.
            if (k == i || !all[k]->items || area[k] <= area[i] || !extent_overlap(&box[k], &box[i]))
                continue;
            if (locate_in(all[k]->items, probe, SAME) == LOCATE_INSIDE)
                around[i].push_back(k);
        }
    }
    std::vector<zstrippiece> pieces;
    std::vector<size_t> piece_of(n, SIZE_MAX);
    // All pieces are started before any hole is assigned, so a hole finds its parent whatever the
    // list order. Of three nested loops the outer starts a piece, the middle is its hole and the
    // innermost starts a piece again.
    for (size_t i = 0; i < n; ++i)
        if (around[i].size() % 2 == 0) {
            piece_of[i] = pieces.size();
            pieces.push_back(zstrippiece{{all[i]}});
        }
    for (size_t i = 0; i < n; ++i) {
        if (around[i].size() % 2 == 0)
            continue;
        // The innermost loop around it: the smallest.
        size_t parent = around[i][0];
        for (size_t k : around[i])
            if (area[k] < area[parent])
                parent = k;
        if (piece_of[parent] != SIZE_MAX)
            pieces[piece_of[parent]].loops.push_back(all[i]);
        else {
            piece_of[i] = pieces.size();
            pieces.push_back(zstrippiece{{all[i]}});
        }
    }
    return pieces;
}

// True when the piece is not worth a cut. The tests run from cheap to costly on the total length c
// of all its loops, the length o of the offset side in it, and the area a without the holes.
bool strip_piece_drop(float x, const zregionedge* side, const zstrippiece& p)
{
    zsize_tag b{};
    extent_init(&b);
    if (p.loops[0]->items)
        itemlist_extent(p.loops[0]->items, &b);
    const float w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    float c = 0.0f, o = 0.0f;
    double a = 0.0;
    zitem* items = nullptr;   // copies of every loop's items, for the shrink and crossing tests
    for (size_t i = 0; i < p.loops.size(); ++i) {
        const zitem* l = p.loops[i]->items;
        c += itemlist_length(l);
        for (const zitem* it = l; it; it = it->link)
            if (it->type == TYPE_OFFSET_SIDE)
                o += item_length(it);
        const double la = std::fabs(path_signed_area(l));
        a += i == 0 ? la : -la;
        zitem* copy = itemlist_copy(l);
        // Holes run against the outer loop, as the offset expects.
        if ((path_signed_area(copy) > 0.0) != (i == 0))
            chain_reverse(&copy);
        itemlist_concat(copy, &items);
    }
    // Catches slivers: a strip 50 long and 0.08 wide has area 4 and a length round it of about
    // 100, so it falls below the limit of 5.
    bool drop = a < 0.05 * c;
    if (!drop) {
        // Small in both directions, or bounded to a good part by the offset side. With c = 100, an
        // offset side of 38 suffices alone, while one of 28 also needs a box width or height of at
        // most x.
        const bool narrow = (o >= 0.28f * c && (w <= x || h <= x || o >= 0.38f * c)) || (w < x && h < x);
        if (narrow && o >= 0.28f * c) {
            drop = true;
        } else if (narrow) {
            // Reached only by pieces small both ways with little offset side. They are shrunk by
            // 0.4 of the radius of a circle of equal area. A 2 by 2 square keeps about 30 percent
            // of its area and is dropped; a 0.5 by 2 strip keeps under 8 percent and stays.
            zitem* shrunk = chain_offset(-0.4f * static_cast<float>(std::sqrt(a / 3.1415925)), 1, true, items);
            msgcode_clear();
            drop = shrunk && std::fabs(path_signed_area(shrunk)) > 0.12 * a;
            itemlist_free(&shrunk);
        } else {
            // A dead end of another item close to the offset side, away from its ends.
            for (const zitem* it = items; it && !drop; it = it->link) {
                if (it->type == TYPE_OFFSET_SIDE)
                    continue;
                const zcoord_tag pt = item_end_point_val(it);
                for (const zitem* sd = items; sd && !drop; sd = sd->link) {
                    if (sd->type != TYPE_OFFSET_SIDE)
                        continue;
                    zitem* one = item_copy(sd);
                    one->link = nullptr;
                    float f = 0.0f;
                    zcoord_tag foot{};
                    itemlist_nearest_item(one, &pt, &f, &foot);
                    const float dd = dist(pt, foot), len = item_length(one), at = f * len;
                    item_free(&one);
                    // A distance within the tolerance is a proper junction and does not count. For
                    // x = 3.2 the end must be nearer than 0.64, and an end 0.5 away must also lie
                    // more than 1.5 from both ends of the offset item.
                    drop = dd < 0.2f * x && dd > SAME && at > 3.0f * dd && len - at > 3.0f * dd;
                }
            }
            if (!drop)
                drop = edges_cross_tree(side, items);
        }
    }
    itemlist_free(&items);
    return drop;
}

}  // namespace

// Removes whole pieces, the outer loop together with its holes, so that no hole is left behind
// without its surroundings. The list is edited in place.
void section_drop_thin_pieces(float x, const zregionedge* side, zloop** pieces)
{
    std::vector<zstrippiece> grouped = loops_to_pieces(*pieces);
    std::vector<zloop*> dropped;
    size_t kept = 0;
    for (const zstrippiece& p : grouped) {
        if (strip_piece_drop(x, side, p))
            dropped.insert(dropped.end(), p.loops.begin(), p.loops.end());
        else
            ++kept;
    }
    if (kept == 0) {
        looplist_free(pieces);
        return;
    }
    for (zloop* d : dropped) {
        for (zloop** link = pieces; *link; link = &(*link)->next)
            if (*link == d) {
                *link = d->next;
                // Cut from its followers so that only this loop is freed and the rest of the list
                // survives.
                d->next = nullptr;
                looplist_free(&d);
                break;
            }
    }
}

// Cuts the region once for each chain whose ends lie on its outline. The region keeps the longer
// part, and the shorter becomes a new region in fresh. The chains are used up, either built into
// an outline or freed, and the vector comes back empty. The state of the region itself is left to
// the caller.
void region_split_by_chains(zdoc_tag* doc, std::vector<zitem*>& chains, float width, zwasteregion* region,
                            zwasteregion** fresh)
{
    (void)width;
    zitem* fixed_edge = nullptr;
    zitemref fixed{};
    if (doc_path_resolve(doc, ":FSTRIP:STRIPOUT:DIE:FIXED", &fixed) && fixed.section) {
        fixed_edge = section_curves_kept(fixed.section, [](const zitem* it) { return it->type == 175; });
    }
    msgcode_clear();
    struct keyed {
        zitem* chain;
        float key;
    };
    std::vector<keyed> order;
    // Needed for the way round across the outline's start: with a total of 100 and ends at 5 and
    // 95, the key is 10, not 90.
    const float total = itemlist_length(region->outline);
    for (zitem* c : chains) {
        if (!c)
            continue;
        zcoord_tag s{}, e{}, f{};
        chain_end_points(c, &s, &e);
        float as = 0.0f, ae = 0.0f;
        chain_nearest_point(region->outline, &s, &f, &as);
        chain_nearest_point(region->outline, &e, &f, &ae);
        // Turned so that its start comes first along the outline.
        if (ae < as) {
            chain_reverse(&c);
            std::swap(as, ae);
        }
        // The key is the shorter way round between the ends, not the way
        // forward from the earlier end: the outline's start lies wherever
        // the build left it, and a chain whose short side straddles it
        // would otherwise be keyed with nearly the whole outline and cut
        // after the larger pieces.
        order.push_back({c, std::min(ae - as, total - (ae - as))});
    }
    chains.clear();
    std::stable_sort(order.begin(), order.end(), [](const keyed& a, const keyed& b) { return a.key < b.key; });
    for (keyed& k : order) {
        zitem* c = k.chain;
        zcoord_tag s{}, e{};
        chain_end_points(c, &s, &e);
        // Tested for each chain against the current outline, because an earlier cut may have taken
        // away the stretch this chain ended on.
        if (itemlist_min_dist(&s, region->outline) > SAME || itemlist_min_dist(&e, region->outline) > SAME) {
            itemlist_free(&c);
            continue;
        }
        zitem* ring = itemlist_copy(region->outline);
        chain_cut_at_point(&s, &ring);
        zitem* back = chain_split_at_point(&e, &ring);   // ring: s to e, back: e to s
        // The chain bounds both parts, so one gets a reversed copy and the other the chain itself.
        zitem* rev = itemlist_copy(c);
        chain_reverse(&rev);
        itemlist_concat(rev, &ring);   // s..e along the outline, then e..s along the chain
        zitem* other = c;
        itemlist_concat(back, &other);   // s..e along the chain, then e..s along the outline
        // The choice goes by length, not by area, so the region may keep the part with the smaller
        // area.
        zitem* longer = ring;
        zitem* shorter = other;
        if (itemlist_length(ring) < itemlist_length(other))
            std::swap(longer, shorter);
        // Both parts are brought to positive area, so the shared chain runs in opposite directions
        // in the two outlines.
        if (path_signed_area(longer) < 0.0)
            chain_reverse(&longer);
        if (path_signed_area(shorter) < 0.0)
            chain_reverse(&shorter);
        itemlist_free(&region->outline);
        region->outline = longer;
        // The tree and the box belong to the old outline, and the next chain is tested against the
        // new one.
        itemtree_free(&region->tree);
        extent_init(&region->box);
        itemlist_extent(region->outline, &region->box);
        zwasteregion* n = wasteregion_new();
        n->state = WASTE_FRAME;
        n->outline = shorter;
        extent_init(&n->box);
        itemlist_extent(n->outline, &n->box);
        if (fixed_edge) {
            zcoord_tag inner{};
            // An interior point decides for the whole new region. Without a fixed edge, or with
            // the point inside or on it, the state set above stays.
            chain_interior_point(n->outline, &inner);
            if (locate_in(fixed_edge, inner, SAME) == LOCATE_OUTSIDE)
                n->state = WASTE_LOWER_HOLE;
        }
        wasteregion_append(n, fresh);
    }
    itemlist_free(&fixed_edge);
}

// For each region with a frame item: cut along carriers, cut off the narrow strips, rejoin what
// only a joining line parts, then classify and append the new regions. A caller's width switches
// off the board tests and the clearing of conflicts.
void regions_cut_frame_strips(zdoc_tag* doc, int mode, float width, const zregionedge* side, zwasteregion** regions)
{
    float slot = 0.0f, d = 0.0f;
    frame_strip_distance(doc, width, &slot, &d);
    const bool caller_width = width > 0.0f;
    zitemtree* strip = layout_root_section(doc, "STRIP");
    zitemtree* upper = layout_root_section(doc, "MSTRIP");
    zitem* carriers = section_curves_kept(strip, [mode](const zitem* it) {
        return it->type == TYPE_CARRIER || (mode < 3 && it->type == TYPE_SCRAP);
    });
    if (carriers)
        chain_dedupe_all(SAME, &carriers);
    std::vector<zitem*> carrier_chains = items_follow_chains(carriers);
    int visits = 0;
    // Regions appended during the loop are reached by it as well, and those that hold frame items
    // are cut again. The visit limit keeps this from going on without end.
    for (zwasteregion* r = *regions; r && visits < VISITS_MAX; r = r->next, ++visits) {
        if (!r->outline || !chain_holds_type(r->outline, TYPE_FRAME))
            continue;
        r->origin = WASTE_ORIGIN_FRAME;
        zwasteregion* fresh = nullptr;
        std::vector<zitem*> cuts;
        zsize_tag grown{};
        extent_grow(&r->box, CARRIER_BOX, &grown);
        for (zitem* c : carrier_chains) {
            zsize_tag b{};
            extent_init(&b);
            itemlist_extent(c, &b);
            if (!extent_overlap(&b, &grown))
                continue;
            zcoord_tag s{}, e{}, mid{};
            chain_end_points(c, &s, &e);
            // A carrier cuts the region only when both ends lie on its outline and its middle lies
            // inside, which rules out carriers that run along the edge or outside.
            if (itemlist_min_dist(&s, r->outline) > SAME || itemlist_min_dist(&e, r->outline) > SAME)
                continue;
            chain_point_at(c, itemlist_length(c) / 2.0f, &mid);
            if (locate_in(r->outline, mid, CARRIER_BOX) != LOCATE_INSIDE)
                continue;
            // A copy, because the split uses up its chains while the same carrier may have to cut
            // other regions too.
            cuts.push_back(itemlist_copy(c));
        }
        if (!cuts.empty()) {
            region_split_by_chains(doc, cuts, 0.0f, r, &fresh);
            r->state = WASTE_FRAME;
            if (!caller_width && upper)
                region_test_upper_board(upper, r);
        }
        // Works on what the carriers left of the region and adds to the same list, so the
        // rejoining below sees the pieces of both cuts.
        frame_strip_cut(doc, r, slot, d, caller_width, side, upper, &fresh);
        regions_rejoin_at_joins(r, &fresh);
        for (zwasteregion* n = fresh; n; n = n->next) {
            n->origin = WASTE_ORIGIN_STRIP;
            if (caller_width)
                continue;
            if (upper)
                region_test_upper_board(upper, n);
            for (const zitem* it = n->outline; it; it = it->link) {
                if (it->type != TYPE_STRIP_RULE)
                    continue;
                // Looks for the region already in the list that shares this strip rule; the last
                // one found counts. The new regions are not in the list yet, so they cannot match
                // themselves.
                zwasteregion* match = nullptr;
                for (zwasteregion* o = *regions; o; o = o->next)
                    for (const zitem* x = o->outline; x; x = x->link)
                        if (item_same_tol(x, it, SAME))
                            match = o;
                if (match && match->state == WASTE_CONFLICT)
                    match->state = WASTE_FRAME;
            }
        }
        wasteregion_append(fresh, regions);
    }
    // The cuts were made with copies, so the carrier chains are still owned here.
    for (zitem* c : carrier_chains)
        itemlist_free(&c);
}
