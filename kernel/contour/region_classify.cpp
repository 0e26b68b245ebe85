// Item classification against a region: locations of the items' ends and
// middles (with a wider tolerance for pieces of a crossing split), doubled
// boundaries across slits, the grouping of classified items into pieces and
// the removal of closed pieces that exist twice.

#include "kernel/contour/region_classify.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

namespace {

constexpr float end_tolerance_wide = 0.0075f;
// The probes sit this far on either side of the middle, so the stretch between them is 0.02 long
// and can cross both lines of a narrow slit.
constexpr float slit_probe = 0.01f;

// A line is judged by its stored length, so a closed arc whose ends coincide still counts as a
// real item. Kinds other than lines and beziers are reported as not degenerate.
bool item_degenerate(const zitem* it)
{
    if (it->kind == TLINE) return item_as_line(it)->seg.length < geom_tol;
    if (it->kind == TBEZIER) {
        const zbezier* b = item_as_bezier(it);
        return point_same(&b->start, &b->control1) && point_same(&b->start, &b->control2) &&
               point_same(&b->start, &b->end);
    }
    return false;
}

template <class F>
void leaves_near(zitemtree* node, const zsize_tag& box, F&& fn)
{
    if (node == nullptr) return;
    const zsize_tag& b = node->extent;
    if (b.xmin > box.xmax || b.xmax < box.xmin || b.ymin > box.ymax || b.ymax < box.ymin) return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr && item_is_curve(node->item)) fn(node->item);
        return;
    }
    leaves_near(node->left, box, fn);
    leaves_near(node->right, box, fn);
}

}  // namespace

// The unit direction is turned a quarter left for p1 and right for p2. For s (0, 0), e (4, 0) and
// m (2, 0) the probes are (2, 0.01) and (2, -0.01).
bool line_slit_probes(const zcoord_tag& s, const zcoord_tag& e, const zcoord_tag& m, zcoord_tag* p1, zcoord_tag* p2)
{
    float d = 0.0f;
    zcoord_tag u;
    point_unit_dir(&s, &e, &u, &d);
    if (!(d > 0)) return false;
    *p1 = zcoord_tag{m.x - u.y * slit_probe, m.y + u.x * slit_probe};
    *p2 = zcoord_tag{m.x + u.y * slit_probe, m.y - u.x * slit_probe};
    return true;
}

// Two opposite unit directions add up to zero. A slit drawn from (0, 0) to (4, 0) and back gives
// (1, 0) and (-1, 0) and passes; two lines running the same way give (2, 0) and fail.
void region_boundary_doubled(zitemtree* region, const zcoord_tag* p1, const zcoord_tag* p2, bool* doubled)
{
    *doubled = false;
    zitem* probe = item_new_line_plain(p1, p2);
    zsize_tag box;
    extent_of_points(p1, p2, &box);
    // A level or upright probe has a box without height or width. The intersection below accepts
    // misses up to geom_tol, so the box grows by as much, or the walk would pass over items that
    // should be tested.
    extent_grow(&box, geom_tol, &box);
    int met = 0;
    bool arc = false;
    zcoord_tag dirs[2]{};
    int straight = 0;
    leaves_near(region, box, [&](const zitem* it) {
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect_tol(probe, it, geom_tol, &n, res);
        if (n <= 0) return;
        // Items are counted here, not crossing points. A bezier raises met but not straight, so
        // meeting one makes the final test fail.
        ++met;
        if (it->kind == TLINE && item_as_line(it)->seg.radius > 0) {
            arc = true;
            return;
        }
        if (it->kind != TLINE) return;
        // Two directions are stored but the count goes on, so a third line cannot write past the
        // array and still fails the final test.
        if (straight < 2) {
            float d = 0.0f;
            point_unit_dir(&item_as_line(it)->seg.start, &item_as_line(it)->seg.end, &dirs[straight], &d);
        }
        ++straight;
    });
    item_free(&probe);
    if (arc || met != 2 || straight != 2) return;
    *doubled = std::fabs(dirs[0].x + dirs[1].x) <= 1e-5f && std::fabs(dirs[0].y + dirs[1].y) <= 1e-5f;
}

// The side of the start, and where needed of the end, gives the class; the middle is located only
// when these leave it open. In keep mode the line word is read as the old class, so it must
// already hold one.
void chain_classify_by_region(zitemtree* region, bool keep, zitem* chain)
{
    if (chain == nullptr) return;
    // The region's runs are found once, at the first location that needs them.
    zlocateprep prep;
    bool prepared = false;
    auto locate_at = [&](const zcoord_tag& p, float tol) -> int16_t {
        if (!prepared) {
            itemtree_locate_prepare(region, &prep);
            prepared = true;
        }
        // Seen from a point whose tolerance square misses the box of an
        // outline in one run, the walk takes the whole outline as one chord
        // and finds the point outside: answered without the walk.
        if (!prep.broken && prep.count > 0) {
            const zsize_tag& x = prep.tree->extent;
            if (x.xmin > p.x + tol || x.xmax < p.x - tol || x.ymin > p.y + tol || x.ymax < p.y - tol)
                return SIDE_OUTSIDE;
        }
        float angle = 0.0f;
        uint8_t bridged = 0;
        return itemtree_locate_point_prepared(&p, &prep, tol, &angle, &bridged);
    };
    // The side each item hands on to the next one's start is worked out only
    // when that item needs it: items that are inside already (keep mode)
    // cannot change, so their ends are only noted. A noted end is located
    // with the wide tolerance when the side before it is on the outline, else
    // with the plain one; the wide answer decides unless it is "on" while
    // the plain one is not, and only then is the end before it needed.
    struct zhanded {
        zcoord_tag point;
        bool after_prev;   // the tolerance depends on the side before it
    };
    std::vector<zhanded> noted;
    int16_t b = SIDE_ON;
    auto side_of = [&](int k, auto&& self) -> int16_t {
        // Before the first noted end stands b, the last side actually worked out, which ends the
        // recursion.
        if (k < 0) return b;
        const zhanded& h = noted[static_cast<size_t>(k)];
        if (!h.after_prev) return locate_at(h.point, geom_tol);
        const int16_t wide = locate_at(h.point, end_tolerance_wide);
        if (wide != SIDE_ON) return wide;
        const int16_t plain = locate_at(h.point, geom_tol);
        if (plain == SIDE_ON) return SIDE_ON;
        return self(k - 1, self) == SIDE_ON ? wide : plain;
    };
    auto handed_side = [&]() {
        if (!noted.empty()) {
            b = side_of(static_cast<int>(noted.size()) - 1, side_of);
            noted.clear();
        }
        return b;
    };
    auto note_plain = [&](const zcoord_tag& p) {
        noted.clear();
        noted.push_back(zhanded{p, false});
    };
    note_plain(item_end_point_val(chain_last(chain)));
    zcoord_tag prev_end = noted.back().point;
    bool first = true;
    for (zitem* it = chain; it != nullptr; it = it->link) {
        zcoord_tag s, e;
        item_end_points(it, &s, &e);
        // The first item never counts as joined, so its start is not taken from the chain's end.
        // After a gap the side handed on says nothing about the new start.
        const bool c = !first && point_same(&s, &prev_end);
        first = false;
        prev_end = e;
        const bool settled = keep && it->line == SIDE_INSIDE;
        if (!item_is_curve(it)) {
            // Other kinds are classified by their start point.
            if (settled) continue;
            const int16_t r = locate_at(s, geom_tol);
            // With keep, a class moves from outside to on or inside, or from on to inside, and not
            // back. An item held as on stays on when this region says outside.
            if (!keep || r == SIDE_INSIDE || it->line == SIDE_OUTSIDE) it->line = r;
            continue;
        }
        if (item_degenerate(it)) {
            // Ends within 0.0005 give the class that the grouping drops without breaking a piece.
            // A slightly longer item becomes a boundary item instead, so the grouping keeps it and
            // no gap opens.
            if (!keep || it->line != SIDE_INSIDE)
                it->line = point_within(&s, &e, 0.0005f) ? SIDE_DEGENERATE : SIDE_ON;
            if (!c) note_plain(e);
            if (!keep && it->type >= crossing_mark) it->type = static_cast<int16_t>(it->type - crossing_mark);
            continue;
        }
        // Tested ahead of the crossing mark, because the value 32767 would pass for a marked type
        // and be reduced below. The pair gets its class without being located.
        if (it->type == type_twin_bridge) {
            note_plain(e);
            if (!keep || it->line != SIDE_INSIDE) it->line = SIDE_TWIN_BRIDGE;
            continue;
        }
        if (settled) {
            // The end noted next depends on the side before it, so after a gap the start is noted
            // first as its base.
            if (!c) note_plain(s);
            noted.push_back(zhanded{e, true});
            if (it->type >= crossing_mark) it->type = static_cast<int16_t>(it->type - crossing_mark);
            continue;
        }
        if (!c) {
            noted.clear();
            b = locate_at(s, geom_tol);
        } else {
            handed_side();
        }
        int16_t result = b;
        int16_t g = b;
        bool located = false;
        // A marked piece has its end located even when its start is clearly on one side. The mark
        // comes off here so that the type is the plain one again.
        if (it->type >= crossing_mark) {
            g = locate_at(e, b != 0 ? geom_tol : end_tolerance_wide);
            located = true;
            it->type = static_cast<int16_t>(it->type - crossing_mark);
        } else if (b == 0) {
            g = locate_at(e, end_tolerance_wide);
            located = true;
        } else {
            // The item keeps the side of its start, but the next item starts
            // at this end: an end on the boundary must not hand the side on.
            b = locate_at(e, geom_tol);
        }
        if (located) {
            // An end on the outline, or ends on two different sides, leave the class open at 0.
            // Start 2 and end 1 give 0, while start 0 and end 1 give 1, because a start on the
            // outline does not contradict the end.
            if (g == 0) result = 0;
            else if (g != b) result = b != 0 ? 0 : g;
            else result = g;
            b = g;
        }
        if (result == 0 && keep && it->line == SIDE_INSIDE) result = SIDE_INSIDE;
        if (result == 0) {
            // Zero still means undecided: an item with both ends on the outline may run along it,
            // through the inside or around the outside, and its middle tells which.
            zcoord_tag m;
            item_mid_point(it, &m);
            result = locate_at(m, geom_tol);
            // A line or arc whose middle is on the outline may lie on a slit, with the same side
            // left and right of it. That side then replaces the class; different sides leave the
            // item on the boundary.
            if (result == 0 && it->kind == TLINE) {
                zcoord_tag p1, p2;
                if (line_slit_probes(s, e, m, &p1, &p2)) {
                    bool doubled = false;
                    region_boundary_doubled(region, &p1, &p2, &doubled);
                    if (doubled) {
                        const int16_t l1 = locate_at(p1, geom_tol), l2 = locate_at(p2, geom_tol);
                        if (l1 == l2) result = l1;
                    }
                }
            }
        }
        if (!keep || result == SIDE_INSIDE || it->line == SIDE_OUTSIDE) it->line = result;
    }
    if (prepared) locate_prep_release(&prep);
}

zchainpiece* chainpiece_append(zitem* items, zchainpiece** list)
{
    zchainpiece* p = chainpiece_new();
    p->items = items;
    p->next = nullptr;
    chainpiece_refresh(p);
    zchainpiece** slot = list;
    while (*slot != nullptr) slot = &(*slot)->next;
    *slot = p;
    return p;
}

// The end points are stored copies that the joining and the duplicate search read, so this must
// run again after a piece's items change. An empty piece keeps the points it has.
void chainpiece_refresh(zchainpiece* piece)
{
    if (piece->items == nullptr) return;
    chain_end_points(piece->items, &piece->start, &piece->end);
}

void chainpiece_list_free(zchainpiece** list)
{
    while (*list != nullptr) {
        zchainpiece* p = *list;
        *list = p->next;
        itemlist_free(&p->items);
        chainpiece_release(&p);
    }
}

namespace {

// The grouping of chain_group_by_class; take(item) gives the item a piece
// holds (a copy, or the item itself taken from its chain).
template <class Take>
void group_by_class(const zitem* chain, int16_t k, bool reverse, zchainpiece** wanted, zchainpiece** boundary,
                    Take&& take)
{
    zchainpiece* bound = nullptr;
    zitem* cur = nullptr;
    zitem* tail = nullptr;
    int16_t cur_class = -1;
    // The reversal comes before the append, which records the end points in the final direction.
    // Each piece is turned by itself; the order of the pieces does not change.
    auto finish = [&]() {
        if (cur == nullptr) return;
        if (reverse) chain_reverse(&cur);
        chainpiece_append(cur, cur_class == k ? wanted : &bound);
        cur = nullptr;
        tail = nullptr;
    };
    int16_t prev_class = -1;
    for (const zitem* it = chain; it != nullptr;) {
        // Read before the item is taken, since it may be the chain's own and its link is cleared
        // below.
        const zitem* next = it->link;
        const int16_t cls = it->line;
        // Degenerate items leave prev_class alone, so classes 1, 98, 1 can still form one piece
        // when the ends meet. Another skipped class is remembered and ends the piece, so 1, 2, 1
        // gives two.
        if (cls == SIDE_DEGENERATE || (cls != 0 && cls != k)) {
            if (cls != SIDE_DEGENERATE) prev_class = cls;
            it = next;
            continue;
        }
        zitem* c = take(it);
        c->link = nullptr;
        it = next;
        bool joins = false;
        if (cur != nullptr && cls == prev_class) {
            const zcoord_tag e = item_end_point_val(tail), s = item_start_point_val(c);
            joins = point_same(&e, &s);
        }
        if (!joins) {
            // The old piece must be closed while cur_class still holds its class, which picks the
            // list it goes to.
            finish();
            cur_class = cls;
        }
        itemlist_append_tail(c, &cur, &tail);
        prev_class = cls;
    }
    finish();
    // Boundary pieces joined into runs.
    while (bound != nullptr) {
        zchainpiece* run = bound;
        bound = run->next;
        run->next = nullptr;
        std::vector<zchainpiece*> parts{run};
        zcoord_tag at = run->end;
        bool closed = point_same(&run->start, &run->end);
        // Each part found is taken out of bound, so it is used once and the search must end. The
        // run grows forward only, from its end.
        while (!closed) {
            zchainpiece** s = &bound;
            while (*s != nullptr && !point_same(&(*s)->start, &at)) s = &(*s)->next;
            if (*s == nullptr) break;
            zchainpiece* n = *s;
            *s = n->next;
            n->next = nullptr;
            parts.push_back(n);
            at = n->end;
            closed = point_same(&run->start, &at);
        }
        // Only a closed run is merged into one piece; the parts of an open one stay separate
        // pieces, one after another in path order.
        if (closed && parts.size() > 1) {
            for (size_t i = 1; i < parts.size(); ++i) {
                itemlist_concat(parts[i]->items, &run->items);
                parts[i]->items = nullptr;
                chainpiece_release(&parts[i]);
            }
            chainpiece_refresh(run);
            parts.resize(1);
        }
        zchainpiece** slot = boundary;
        while (*slot != nullptr) slot = &(*slot)->next;
        for (zchainpiece* p : parts) {
            *slot = p;
            slot = &p->next;
        }
        *slot = nullptr;
    }
}

}  // namespace

void chain_group_by_class(const zitem* chain, int16_t k, bool reverse, zchainpiece** wanted,
                          zchainpiece** boundary)
{
    group_by_class(chain, k, reverse, wanted, boundary, [](const zitem* it) { return item_copy(it); });
}

void chain_group_by_class_take(zitem** chain, int16_t k, bool reverse, zchainpiece** wanted, zchainpiece** boundary)
{
    // The pointers are gathered first because the grouping cuts the links of the items it takes.
    std::vector<zitem*> all;
    for (zitem* it = *chain; it != nullptr; it = it->link) all.push_back(it);
    std::vector<const zitem*> taken;
    group_by_class(*chain, k, reverse, wanted, boundary, [&taken](const zitem* it) {
        taken.push_back(it);
        return const_cast<zitem*>(it);
    });
    // The items left, in their order, make the chain again.
    zitem* head = nullptr;
    zitem* tail = nullptr;
    size_t t = 0;
    for (zitem* it : all) {
        // Both lists are in chain order, so one index is enough: from A, B, C, D with B and D
        // taken, the chain becomes A, C.
        if (t < taken.size() && taken[t] == it) {
            ++t;
            continue;
        }
        it->link = nullptr;
        itemlist_append_tail(it, &head, &tail);
    }
    *chain = head;
}

// Open pieces stay in the list. A closed piece without a twin among the later ones is freed, just
// like a pair of opposite sense.
void pieces_drop_duplicate_loops(zchainpiece** kept, zchainpiece** list)
{
    zchainpiece** s = list;
    while (*s != nullptr) {
        zchainpiece* p = *s;
        if (!point_same(&p->start, &p->end)) {
            s = &p->next;
            continue;
        }
        *s = p->next;
        // Cut off from the list, because chainpiece_list_free would otherwise free every piece
        // after it too.
        p->next = nullptr;
        zchainpiece** q = s;
        while (*q != nullptr &&
               !(point_same(&(*q)->start, &(*q)->end) && chain_lies_along_chain(p->items, (*q)->items)))
            q = &(*q)->next;
        if (*q != nullptr) {
            zchainpiece* twin = *q;
            *q = twin->next;
            twin->next = nullptr;
            // The sign of the signed area gives the sense, and an area of zero counts as positive.
            const bool same = (path_signed_area(p->items) >= 0) == (path_signed_area(twin->items) >= 0);
            chainpiece_list_free(&twin);
            if (same) {
                zchainpiece** k = kept;
                while (*k != nullptr) k = &(*k)->next;
                *k = p;
                continue;
            }
        }
        chainpiece_list_free(&p);
    }
}

void chain_mark_twin_bridges(zitem* chain)
{
    std::vector<zitem*> bridges;
    for (zitem* it = chain; it != nullptr; it = it->link)
        if (it->kind == TLINE && it->type == 99) bridges.push_back(it);
    for (size_t i = 0; i < bridges.size(); ++i)
        for (size_t j = i + 1; j < bridges.size(); ++j) {
            zcoord_tag as, ae, bs, be;
            item_end_points(bridges[i], &as, &ae);
            item_end_points(bridges[j], &bs, &be);
            if (point_same(&bs, &ae) && point_same(&be, &as)) {
                bridges[i]->type = type_twin_bridge;
                bridges[j]->type = type_twin_bridge;
            }
        }
}
