// Joined offset of item chains and the closing of its runs into outlines.
// The corner walk follows the chain run by run; the outlines are united by
// the region union, which drops the marked copies of open runs.

#include "kernel/contour/offset_joined.h"

#include <cmath>

#include "kernel/geom/intersect.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_assemble.h"
#include "kernel/contour/region_reach.h"
#include "kernel/contour/region_work.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/zstate.h"

namespace {

// Largest int16_t value, put on the copied input side of an open run's band outside region mode so
// that it differs from the offset side.
constexpr int16_t band_copy_pointage = 0x7fff;

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

// An empty list gives null, so callers here pass lists they know to hold an item.
zitem* last_of(zitem* list)
{
    while (list != nullptr && list->link != nullptr)
        list = list->link;
    return list;
}

// A straight copy of the item between two points, without bridges.
zitem* straight_copy(const zitem* tmpl, const zcoord_tag& p, const zcoord_tag& q)
{
    // Type, pointage and the other attributes come from the template; the link is cleared so that
    // the copy enters a list alone, whatever followed the template.
    zitem* c = item_copy(tmpl);
    c->link = nullptr;
    item_bridge_pattern_set(nullptr, c);
    seg_set_line(&seg_of(c), &p, &q);
    return c;
}

// A negative d moves to the other side of the normal. For travel along +x the right-hand normal is
// (0,-1), so d = 1 takes (0,0) to (0,-1).
zcoord_tag moved_along(const zcoord_tag& p, const zcoord_tag& n, float d)
{
    return zcoord_tag{p.x + d * n.x, p.y + d * n.y};
}

void normal_at_start(const zitem* it, zcoord_tag* n)
{
    seg_normal_at(&seg_of(it), &seg_of(it).start, n);
}

void normal_at_end(const zitem* it, zcoord_tag* n)
{
    seg_normal_at(&seg_of(it), &seg_of(it).end, n);
}

// Takes ownership of the chain. A chain that is empty, or becomes empty once its tiny items are
// dropped, adds no region, so callers may pass null.
void outline_add(zitem* chain, zjoinoffset* w)
{
    int16_t n = 0;
    itemlist_drop_tiny_n(&chain, &n);
    if (chain == nullptr)
        return;
    zregionnode* r = region_new();
    r->items = chain;
    r->tree = nullptr;
    r->next = nullptr;
    if (w->outlines_tail != nullptr)
        w->outlines_tail->next = r;
    else
        w->outlines = r;
    w->outlines_tail = r;
    w->newest = r;
}

// The closed pieces trimmed at their first self-crossing, or closed by a
// straight item when there is no usable crossing.
void pieces_close(zitem** pieces)
{
    // Pieces whose ends already meet are left untouched, even when they cross themselves further
    // along.
    zcoord_tag s, e;
    chain_end_points(*pieces, &s, &e);
    if (point_same(&s, &e))
        return;
    zitem* hit_a = nullptr;
    zitem* hit_b = nullptr;
    zcoord_tag hit{};
    zitem* last = last_of(*pieces);
    // The outer loop stops at the first a with a crossing, but the inner loop runs on, so the last
    // b crossing that a is kept. This leaves the longest stretch from a.
    for (zitem* a = *pieces; a != nullptr && hit_a == nullptr; a = a->link) {
        for (zitem* b = a->link; b != nullptr; b = b->link) {
            int16_t n = 0;
            zcoord_tag x1, x2;
            seg_intersect(&seg_of(a), &seg_of(b), &n, &x1, &x2);
            if (n <= 0)
                continue;
            // Neighbours touch at their common joint. Counting that contact would cut a chain at
            // its first corner.
            if (point_same(&x1, &seg_of(b).start) && b == a->link)
                continue;
            // The last item merely ending on the first is not taken as a crossing either.
            if (point_same(&x1, &seg_of(b).end) && b == last && a == *pieces)
                continue;
            hit_a = a;
            hit_b = b;
            hit = x1;
        }
    }
    if (hit_a != nullptr) {
        // The trimming below destroys pieces, so a full copy is kept until the loop has proved
        // large enough.
        zitem* keep = itemlist_copy(*pieces);
        // Pieces before a and after b go.
        zitem* before = *pieces;
        if (before != hit_a) {
            zitem* p = before;
            while (p->link != hit_a)
                p = p->link;
            p->link = nullptr;
            itemlist_free(&before);
        }
        itemlist_free(&hit_b->link);
        // The end of b and the start of a both move to the crossing, so the kept stretch begins
        // and ends at one point.
        seg_move_end(1, &hit, &seg_of(hit_b));
        seg_move_end(2, &hit, &seg_of(hit_a));
        *pieces = hit_a;
        // The loop must enclose more than 0.005 times its length: one 40 long needs an area above
        // 0.2. A thinner one is discarded and the untrimmed copy put back, to be closed by the
        // straight below.
        if (itemlist_length(*pieces) * 0.005 < std::fabs(path_signed_area(*pieces))) {
            itemlist_free(&keep);
            return;
        }
        itemlist_free(pieces);
        *pieces = keep;
        chain_end_points(*pieces, &s, &e);
    }
    // Runs from the end back to the start, and is reached both without a crossing and after a
    // rejected loop.
    itemlist_concat(straight_copy(*pieces, e, s), pieces);
}

float list_length(const zitem* list)
{
    float l = 0.0f;
    for (const zitem* it = list; it != nullptr; it = it->link)
        l += seg_of(it).length;
    return l;
}

// Region mode: a straight item of type 14 in every gap between pieces.
void pieces_close_gaps(zitem* pieces)
{
    // Only gaps between linked pieces are filled. The one from the last piece back to the first is
    // left to the closing decision and pieces_close.
    for (zitem* a = pieces; a != nullptr && a->link != nullptr; a = a->link) {
        const zcoord_tag e = seg_of(a).end, n = seg_of(a->link).start;
        if (point_same(&e, &n))
            continue;
        zitem* g = straight_copy(a, e, n);
        g->type = 14;
        g->link = a->link;
        a->link = g;
        // Stepping onto the inserted item makes the loop go on with the piece after the gap.
        a = g;
    }
}

// Region mode: whether the pieces of a run are closed into an outline; the
// pieces may be replaced by the loops assembled from them (*rebuilt).
bool region_pieces_closed(bool run_closed, float run_gap, zitem** pieces, bool* rebuilt)
{
    // Decides in stages: ends that meet are closed as they stand, clearly open runs are refused,
    // and the rest are closed if a long enough loop can be assembled from them or, with nothing
    // assembled, if the gap of the input run is small.
    const zregionwork& rw = regionwork();
    zcoord_tag ps, pe;
    chain_end_points(*pieces, &ps, &pe);
    if (run_closed && point_same(&ps, &pe))
        return true;
    const float len = list_length(*pieces);
    // The input gap must be under R, the ends of the pieces nearer than a quarter of their length,
    // and there must be three pieces or more. Pieces 40 long may have their ends less than 10
    // apart.
    if (!(run_gap < rw.R && 0.25f * len > point_dist(ps.x, ps.y, pe.x, pe.y) && itemlist_count(*pieces) >= 3))
        return false;
    // The section is built from a copy, so the pieces survive when the assembly is refused.
    zitem* copy = itemlist_copy(*pieces);
    zitemtree* tree = nullptr;
    section_build_cur(copy, 1, &tree);
    // With length 20 and R = 3, a gap of 1.5 passes as it is below both 2 and 3, while a gap of
    // 2.5 fails.
    if (tree == nullptr)
        return run_gap < 0.79375f || (run_gap < 0.1f * len && run_gap < rw.R);
    zitem* rest = nullptr;
    float area_a = 0.0f, area_b = 0.0f;
    int32_t open = 0;
    loops_build_classify(zloopbuildargs{3, geom_tol, tree, &rest, &area_a, &area_b, &open});
    itemlist_free(&rest);
    zitem* assembled = nullptr;
    section_item_list(tree, &assembled);
    const float got = list_length(assembled);
    // Loops holding no more than 40 percent of the length have lost too much of the run to stand
    // for it.
    if (assembled != nullptr && got > 0.4f * len) {
        // The assembled items are copied before the tree is freed, and the old pieces go only once
        // their replacement exists.
        zitem* keep = itemlist_copy(assembled);
        itemtree_free(&tree);
        itemlist_free(pieces);
        *pieces = keep;
        *rebuilt = true;
        return true;
    }
    itemtree_free(&tree);
    // The pointer is only compared with null here, as the tree has been freed. Something assembled
    // but too short means open; nothing assembled leaves the decision to the gap.
    if (assembled != nullptr)
        return false;
    return run_gap < 0.79375f || (run_gap < 0.1f * len && run_gap < rw.R);
}

}  // namespace

// The two formulas for c meet at l = h, where both give 5. With R = 4, h is 2 and a chord of 1
// gets c = 2.75, while a chord from (0,0) to (2,0) gets its centre at (1,10).
void connector_bend(zitem* connector)
{
    zgeomline_tag& s = seg_of(connector);
    const zcoord_tag a = s.start, b = s.end;
    const float l = point_dist(a.x, a.y, b.x, b.y);
    const float h = 0.5f * regionwork().R;
    const float c = l < h ? l * 4.5f / h + 0.5f : 5.0f;
    const zcoord_tag m = point_mid(a, b);
    s.centre = zcoord_tag{m.x + c * (a.y - b.y), m.y + c * (b.x - a.x)};
    s.radius = point_dist(s.centre.x, s.centre.y, a.x, a.y);
    // Positive because the centre lies to the left of travel. At c = 5 the chord spans
    // 2*atan(0.1), about 0.2 rad; shorter chords are bent more.
    s.sweep = 0.2f;
    arc_recompute(&s);
}

void chain_drop_backtracks(zitem** list)
{
    if (*list == nullptr)
        return;
    // Start and first item are saved before anything is removed, since the whole list may cancel
    // out.
    const zcoord_tag first_start = item_start_point_val(*list);
    zitem* first_copy = item_copy(*list);
    first_copy->link = nullptr;
    // Every removal restarts the scan from the head, because it makes new neighbours: in A B B' A'
    // dropping B B' brings A and A' together.
    for (bool again = true; again;) {
        again = false;
        zitem** slot = list;
        while (*slot != nullptr && (*slot)->link != nullptr) {
            zitem* a = *slot;
            zitem* b = a->link;
            const zgeomline_tag& sa = seg_of(a);
            const zgeomline_tag& sb = seg_of(b);
            zcoord_tag ma, mb;
            seg_point_at(&sa, 0.5f * sa.length, &ma);
            seg_point_at(&sb, 0.5f * sb.length, &mb);
            // The middles are compared as well as the ends, so going out along a line and back
            // along an arc is not taken for a retrace.
            if (point_same(&sa.start, &sb.end) && point_same(&ma, &mb)) {
                *slot = b->link;
                b->link = nullptr;
                a->link = nullptr;
                item_free(&a);
                item_free(&b);
                again = true;
                break;
            }
            slot = &a->link;
        }
    }
    // The list must not end empty: offsetrun_close reads the end points of its items straight
    // afterwards.
    if (*list == nullptr) {
        item_bridge_pattern_set(nullptr, first_copy);
        seg_set_line(&seg_of(first_copy), &first_start, &first_start);
        *list = first_copy;
        return;
    }
    item_free(&first_copy);
}

// Needs run_start and prev set whenever there are pieces. A run whose ends meet gives the offset
// curve itself as outline, an open one a band of input copy, connector, pieces and connector. The
// pieces are consumed either way.
void offsetrun_close(zjoinoffset* w)
{
    if (w->pieces == nullptr)
        return;
    // The input chain is cut after prev for the moment, so that run_start heads a list of just
    // this run; it is linked again before returning.
    zitem* after = w->prev->link;
    w->prev->link = nullptr;
    ++w->runs;
    zcoord_tag rs = item_start_point_val(w->run_start), re = item_end_point_val(w->prev);
    const bool run_closed = point_same(&rs, &re);
    zitem* pieces = w->pieces;
    w->pieces = nullptr;
    zitem* outline = nullptr;
    bool closed = run_closed;
    bool rebuilt = false;
    if (w->region) {
        // The gaps are filled first, because the decision that follows measures the length and
        // number of the pieces.
        pieces_close_gaps(pieces);
        closed = region_pieces_closed(run_closed, point_dist(rs.x, rs.y, re.x, re.y), &pieces, &rebuilt);
    }
    if (closed) {
        pieces_close(&pieces);
        // Pieces of a right offset keep their direction and those of a left offset are turned.
        // Rebuilt loops need not follow the direction of the pieces, so their signed area decides
        // and a negative one is turned.
        if (rebuilt ? path_signed_area(pieces) < 0.0 : !w->right)
            chain_reverse(&pieces);
        if (w->region)
            for (zitem* it = pieces; it != nullptr; it = it->link)
                if (it->type != region_type_follow) {
                    it->type = region_type_free;
                    it->pointage = 4;
                    it->subtype = 0;
                }
        outline = pieces;
    } else {
        zitem* copy = itemlist_copy(w->run_start);
        chain_drop_backtracks(&copy);
        // One side is reversed so that the band runs counter-clockwise. For (0,0)-(10,0) with its
        // right offset at y = -1, the path is (10,0), (0,0), (0,-1), (10,-1) and back, with area
        // +10.
        if (w->right)
            chain_reverse(&copy);
        else
            chain_reverse(&pieces);
        for (zitem* it = copy; it != nullptr; it = it->link) {
            it->type = w->region ? region_type_clear : 0;
            it->pointage = w->region ? 0 : band_copy_pointage;
            it->subtype = 0;
        }
        // The four ends are read before the lists are joined, since afterwards last_of would find
        // the end of the whole outline.
        zcoord_tag x1 = item_end_point_val(last_of(copy));
        zcoord_tag x2 = item_start_point_val(pieces);
        zcoord_tag x3 = item_end_point_val(last_of(pieces));
        zcoord_tag x4 = item_start_point_val(copy);
        zitem* c1 = straight_copy(copy, x1, x2);
        zitem* c2 = straight_copy(c1, x3, x4);
        bool twisted = false;
        if (w->region) {
            const zregionwork& rw = regionwork();
            int16_t n = 0;
            zcoord_tag p1, p2;
            for (zitem* c : {c1, c2}) {
                c->type = rw.conn_type;
                // Connectors no longer than min_reach stay straight.
                if (seg_of(c).length > rw.min_reach)
                    connector_bend(c);
            }
            // The connectors as the band holds them, bent, decide whether it
            // is twisted.
            seg_intersect(&seg_of(c1), &seg_of(c2), &n, &p1, &p2);
            // A crossing away from all four corners means the band folds over itself. Connectors
            // that merely share a corner do not count.
            twisted = n > 0 && !point_same(&p1, &x1) && !point_same(&p1, &x2) && !point_same(&p1, &x3) &&
                      !point_same(&p1, &x4);
        }
        outline = copy;
        itemlist_concat(c1, &outline);
        itemlist_concat(pieces, &outline);
        itemlist_concat(c2, &outline);
        // A twisted band is freed and adds no outline.
        if (twisted)
            itemlist_free(&outline);
    }
    outline_add(outline, w);
    // The caller's walk and later runs need the chain whole again.
    w->prev->link = after;
    // The next run starts at the current item, or at null when the chain is finished.
    w->run_start = w->cur;
}

// The list is treated as a ring: the first item has the last as its predecessor and the last has
// the first as its successor. Types change during the walk, so a join item can also inherit from a
// join item typed just before it.
void joinitems_retype(zitem* list, int16_t saved_type)
{
    if (list == nullptr)
        return;
    zitem* last = last_of(list);
    zitem* q = last;
    for (zitem* s = list; s != nullptr; q = s, s = s->link) {
        if (s->type != joinitem_type)
            continue;
        zitem* p = s->link != nullptr ? s->link : list;
        auto continues = [](const zitem* a, const zitem* b) {
            if (a->type == joinitem_type || a->kind != TLINE || b->kind != TLINE)
                return false;
            const zgeomline_tag& sa = seg_of(a);
            const zgeomline_tag& sb = seg_of(b);
            if (!point_same(&sa.end, &sb.start))
                return false;
            zcoord_tag ta, tb;
            seg_end_dir(&sa, &ta);
            seg_start_dir(&sb, &tb);
            // A dot product above 0.995 allows a turn of about 5.7 degrees.
            return vec_dot(ta, tb) > 0.995f;
        };
        // In a list of one item q is s itself, which is no neighbour.
        const bool from_q = q != s && continues(q, s);
        bool into_p = false;
        if (p != s && p->type != joinitem_type && p->kind == TLINE) {
            const zgeomline_tag& ss = seg_of(s);
            const zgeomline_tag& sp = seg_of(p);
            if (point_same(&ss.end, &sp.start)) {
                zcoord_tag ts, tp;
                seg_end_dir(&ss, &ts);
                seg_start_dir(&sp, &tp);
                into_p = vec_dot(ts, tp) > 0.995f;
            }
        }
        const zitem* from = nullptr;
        if (from_q && into_p)
            from = item_length(q) > item_length(p) ? q : p;
        else if (from_q)
            from = q;
        else if (into_p)
            from = p;
        if (from != nullptr) {
            s->type = from->type;
            s->pointage = from->pointage;
        } else {
            // Only the type is set here; the pointage stays as it was copied from the corner's
            // item.
            s->type = saved_type;
        }
    }
}

// Each loop of the chain is walked once. The turn at each corner decides between a join, a break
// of the run or neither; pieces gather in w.pieces until offsetrun_close makes an outline of them,
// and the outlines are then united. In region mode region_join_begin and region_join_end take the
// place of the plain splitting and union.
void chain_offset_joined(float distance, bool region, bool mitre, bool closed, const zitem* chain, zitem** out)
{
    *out = nullptr;
    if (region && !regionwork_valid(regionwork())) {
        // A work area that could not end its refinements is refused at once.
        msgcode_set("UIDVAL");
        return;
    }
    if (chain == nullptr)
        return;
    zjoinoffset w{};
    w.region = region;
    zregionjoin rj{};
    zloop* runs = nullptr;
    if (region) {
        // The chain is prepared on a copy: the caller's items stay as they are.
        distance = -regionwork().R;
        region_join_begin(chain, &rj, &runs);
    } else {
        looplist_from_chain(zchainloopsargs{false, true, false, const_cast<zitem*>(chain), &runs});
    }
    w.right = distance > 0.0f;
    const float ad = std::fabs(distance);
    // Overwritten at every join, so it ends as the type of the item that follows the last join
    // made.
    int16_t saved_type = 0;
    bool join_made = false;   // a join item was typed 299 and waits for its type
    for (zloop* run = runs; run != nullptr; run = run->next) {
        zitem* first = run->items;
        if (first == nullptr)
            continue;
        zcoord_tag prevend, np;
        if (closed) {
            // The last item stands before the first, so the corner where the loop closes is
            // handled like the others.
            w.prev = last_of(first);
            normal_at_end(w.prev, &np);
            prevend = moved_along(seg_of(w.prev).end, np, distance);
            if (region) {
                zregionsample smp{};
                regionsample_make(first, w.prev, seg_of(w.prev).length, &smp);
                prevend = smp.offset_point;
            }
        } else {
            // Without a predecessor the first item's own normal serves for both, giving cross 0
            // and dot 1, and so no join at an open start.
            w.prev = nullptr;
            normal_at_start(first, &np);
            prevend = moved_along(seg_of(first).start, np, distance);
        }
        w.run_start = first;
        bool no_offset = false;
        bool asked_break = false;
        for (zitem* cur = first; cur != nullptr; cur = cur->link) {
            w.cur = cur;
            const zgeomline_tag& cs = seg_of(cur);
            zcoord_tag nc;
            normal_at_start(cur, &nc);
            if (w.prev != nullptr)
                normal_at_end(w.prev, &np);
            else
                np = nc;
            const float cross = np.x * nc.y - np.y * nc.x;
            const float dot = np.x * nc.x + np.y * nc.y;
            // Positive where the offsets separate, negative where they overlap. At a left quarter
            // turn the normals go from (0,-1) to (1,0), so cross is 1: distance 1 gives a join and
            // -1 a break.
            const float s = cross * distance;
            bool join = false;
            // An item that vanished or asked for a break is cut off on both sides: before itself
            // further down, and here before its successor.
            bool brk = no_offset || asked_break;
            if (!brk) {
                zcoord_tag rs = item_start_point_val(w.run_start);
                // Back at the start of the run, the run is complete. This also holds for the first
                // item, where offsetrun_close finds no pieces and returns.
                brk = point_same(&cs.start, &rs);
            }
            bool reversal_test = false;
            if (s < -geom_tol) {
                brk = true;
            } else if (s > geom_tol) {
                join = true;
                reversal_test = true;
            } else {
                // With hardly any cross product the path goes either straight on or straight back;
                // only going back needs a join.
                join = dot < -0.5f;
                reversal_test = join;
                if (!join && !region && w.prev != nullptr) {
                    const zgeomline_tag& ps = seg_of(w.prev);
                    // Outside region mode, two arcs bending opposite ways are put into separate
                    // runs.
                    if (ps.radius > 0.0f && cs.radius > 0.0f && (ps.sweep > 0.0f) != (cs.sweep > 0.0f))
                        brk = true;
                }
            }
            // At a near reversal the cross product hardly tells the side, so a point a quarter
            // along the previous item is projected onto this one. If its side disagrees with the
            // sign of the distance, the join becomes a break. An exact retrace has off = 0, which
            // breaks for a negative distance and joins for a positive one.
            if (reversal_test && dot < -0.99f && w.prev != nullptr) {
                const zgeomline_tag& ps = seg_of(w.prev);
                zcoord_tag q, foot;
                seg_point_at(&ps, 0.25f * ps.length, &q);
                float along = 0.0f, off = 0.0f;
                seg_project_point(&cs, &q, &foot, &along, &off);
                if (cs.radius >= 0.0f && cs.sweep > 0.0f)
                    off = -off;
                if ((off < 0.0f) != (distance < 0.0f)) {
                    join = false;
                    brk = true;
                }
            }
            zitem* off_item = nullptr;
            zcoord_tag os, oe;
            asked_break = false;
            if (region) {
                region_item_offset(first, cur, &asked_break, &off_item, &os, &oe);
            } else {
                lineitem_offset(cur, distance, false, geom_tol, &off_item, &os, &oe);
                zcoord_tag ne;
                normal_at_end(cur, &ne);
                // These ends stand in when the item has no offset, so that the next corner still
                // has a prevend; a real offset item replaces them with its own.
                os = moved_along(cs.start, nc, distance);
                oe = moved_along(cs.end, ne, distance);
                if (off_item != nullptr) {
                    os = seg_of(off_item).start;
                    oe = seg_of(off_item).end;
                }
            }
            no_offset = off_item == nullptr;
            // The old run is closed before anything of this item is added, as w.pieces must hold
            // only pieces up to prev.
            if ((no_offset || brk || asked_break) && w.prev != nullptr)
                offsetrun_close(&w);
            if (no_offset || brk || asked_break)
                w.run_start = cur;
            if (join && !point_same(&prevend, &os)) {
                float len = 0.0f, angle = 0.0f;
                vec_polar(dot, cross, &len, &angle);
                // The angle is brought to the side of the offset: 0 to 2pi on the right, 0 to -2pi
                // on the left. A reversal of pi thus becomes -pi on the left and still goes round
                // the outside.
                if (w.right) {
                    if (angle < 0.0f)
                        angle += geom_2pi;
                } else if (angle > 0.0f) {
                    angle -= geom_2pi;
                }
                zitem* tmpl = item_copy(cur);
                tmpl->link = nullptr;
                item_bridge_pattern_set(nullptr, tmpl);
                if (!region) {
                    saved_type = cur->type;
                    join_made = true;
                    // The working type lets joinitems_retype find these items again after the
                    // union.
                    tmpl->type = joinitem_type;
                }
                // Joined to the last item of a run that does not close, the
                // first item has no corner at its start: an arc about its
                // start would run from the far end's offset with the radius of
                // the distance, its ends off its circle. A straight item
                // closes the outline there.
                const zcoord_tag prev_end = w.prev != nullptr ? item_end_point_val(w.prev) : cs.start;
                if (!point_same(&prev_end, &cs.start)) {
                    itemlist_concat(straight_copy(tmpl, prevend, os), &w.pieces);
                    item_free(&tmpl);
                } else if (mitre) {
                    // Each arm is |tan(angle/2) * distance| long, at most twice the distance. A
                    // quarter turn gives arms of exactly the distance, which meet in one point;
                    // beyond about 127 degrees the cap leaves a gap that a third straight bridges.
                    const float h = 0.5f * angle;
                    const float c = std::cos(h);
                    float factor = std::fabs(c) < 0.1f ? 2.0f : std::sin(h) / c;
                    if (std::fabs(factor) > 2.0f)
                        factor = 2.0f;
                    const float l = std::fabs(factor * distance);
                    // Directions of travel: the right-hand normals turned back a quarter turn.
                    const zcoord_tag dp{-np.y, np.x};
                    const zcoord_tag dc{-nc.y, nc.x};
                    zcoord_tag p1{prevend.x + l * dp.x, prevend.y + l * dp.y};
                    zcoord_tag p2{os.x - l * dc.x, os.y - l * dc.y};
                    // Ends that nearly meet are made equal, so both arms share one exact point and
                    // no sliver is made between them.
                    if (point_within(&p1, &p2, geom_tol))
                        p2 = p1;
                    itemlist_concat(straight_copy(tmpl, prevend, p1), &w.pieces);
                    if (point_dist(p1.x, p1.y, p2.x, p2.y) > geom_tol)
                        itemlist_concat(straight_copy(tmpl, p1, p2), &w.pieces);
                    itemlist_concat(straight_copy(tmpl, p2, os), &w.pieces);
                    item_free(&tmpl);
                } else {
                    zgeomline_tag& a = seg_of(tmpl);
                    a.start = prevend;
                    a.end = os;
                    a.centre = cs.start;
                    a.radius = ad;
                    a.sweep = angle;
                    // The length is set by hand since the fields are filled directly: a quarter
                    // turn at distance 1 gives 1.57.
                    a.length = std::fabs(angle) * ad;
                    if (region)
                        region_corner_arc(first, cs.start, tmpl);
                    // The template itself goes into the pieces here, so it is not freed as in the
                    // other two branches.
                    itemlist_concat(tmpl, &w.pieces);
                }
            }
            if (off_item != nullptr)
                itemlist_concat(off_item, &w.pieces);
            prevend = oe;
            w.prev = cur;
        }
        // With cur null, closing the last run leaves no start for another one.
        w.cur = nullptr;
        if (w.prev != nullptr)
            offsetrun_close(&w);
        itemlist_free(&w.pieces);
    }
    looplist_free(&runs);
    if (region) {
        region_join_end(&rj, &w.outlines, closed, out);
        return;
    }
    zloop* loops = nullptr;
    int16_t count = 0;
    regionlist_union(&w.outlines, true, closed, false, true, 0, &loops, &count);
    for (zloop* l = loops; l != nullptr; l = l->next) {
        itemlist_concat(l->items, out);
        // The items now belong to *out; clearing the pointer keeps looplist_free from taking them
        // along.
        l->items = nullptr;
        itemtree_free_nodes(&l->tree);
    }
    looplist_free(&loops);
    if (*out != nullptr) {
        int16_t n = 0;
        itemlist_drop_tiny_n(out, &n);
        // Join items of type-0 input take their type back too (a saved type
        // of 0 left them with the working type 299).
        if (join_made)
            joinitems_retype(*out, saved_type);
        // Comes after the retyping, so that the joining sees final types and not the working type.
        chain_join_tangent(*out, geom_tol, true);
    }
}
