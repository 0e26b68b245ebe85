// Hatch rows clipped by loops. The rows are swept upwards across each loop
// group's items sorted by height: a row meets only the items near it, is cut
// at their crossings as one crossing split would cut it, and its pieces are
// classified by the same sequence of point locations as the general clip
// (region_clip.cpp, region_classify.cpp). A location is answered from the
// row itself when the point is provably on the outline (within half the
// tolerance of a straight item) or clear of it (then the winding number comes
// from the signed crossings to its right); any other point is located in full.

#include "kernel/contour/hatch_rows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/geom/chain_split.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region_classify.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/section_region.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

namespace {

constexpr float split_tol = 0.02f;         // crossing tolerance of the general clip
constexpr float end_tol_wide = 0.0075f;    // its end tolerance for the pieces of a cut
constexpr double band = 0.05;              // items farther from a row cannot meet it or its probes
constexpr double clear = 0.02;             // a point this far from every item is off the outline
constexpr double join_clear = 0.1;         // and this far from every join whose two ends differ
constexpr double row_slack = 1e-3;         // points this close to a row's height are read on it

// One item of the outline with its box.
struct zrowitem {
    zitem* item;
    int index;        // place in the group's chain
    bool arc;
    double xlo, xhi, ylo, yhi;
    zsize_tag box;
};

// A y-monotone stretch of the closed outline for the crossing count: a
// straight item, the part of an arc between its top and bottom points, or
// the join between two ends that differ. Walking order gives the sign.
struct zmono {
    double xa, ya, xb, yb;   // its ends
    double cx, cy, r;        // arc parts: the circle
    int side;                // 0 straight; arc parts +1 right half, -1 left half
    double ylo, yhi;
};

// A join between two item ends that are the same point but not equal.
struct zjoin {
    double xlo, xhi, ylo, yhi;
};

// Records sorted by the low end of their height range, the ones reaching a
// row kept active as the rows rise.
template <class T>
struct zsweep {
    std::vector<T> all;
    std::vector<const T*> active;
    size_t next = 0;
    double margin = 0.0;
    void sort()
    {
        std::sort(all.begin(), all.end(), [](const T& a, const T& b) { return a.ylo < b.ylo; });
    }
    void advance(double c)
    {
        while (next < all.size() && all[next].ylo - margin <= c) active.push_back(&all[next++]);
        size_t k = 0;
        for (const T* t : active)
            if (t->yhi + margin >= c) active[k++] = t;
        active.resize(k);
    }
};

// A stretch of a row near which a location must look at the items.
struct zdanger {
    double lo, hi;
    const zrowitem* item;   // null for a join
};

struct zcrossing {
    double x;
    int sign;
};

// The work record of one loop group.
struct zgroup {
    zitem* region = nullptr;
    zsweep<zrowitem> items;
    zsweep<zmono> monos;
    zsweep<zjoin> joins;
    zitemtree* tree = nullptr;   // built for full locations only
    zlocateprep prep;
    bool prepared = false;

    // Per row.
    double c = 0.0;
    std::vector<zdanger> danger;
    std::vector<double> reach;        // running largest hi of danger, in lo order
    std::vector<zcrossing> crossings; // sorted by x
    std::vector<int> above;           // suffix sums of the crossing signs
};

double seg_point_dist(double px, double py, double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0, dy = y1 - y0;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0.0 ? ((px - x0) * dx + (py - y0) * dy) / l2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

void mono_add(zgroup* g, double xa, double ya, double xb, double yb, int side, double cx, double cy, double r)
{
    zmono m{xa, ya, xb, yb, cx, cy, r, side, std::min(ya, yb), std::max(ya, yb)};
    g->monos.all.push_back(m);
}

void join_add(zgroup* g, const zcoord_tag& a, const zcoord_tag& b)
{
    mono_add(g, a.x, a.y, b.x, b.y, 0, 0, 0, 0);
    g->joins.all.push_back(zjoin{std::min<double>(a.x, b.x), std::max<double>(a.x, b.x),
                                 std::min<double>(a.y, b.y), std::max<double>(a.y, b.y)});
}

// The arc's y-monotone parts: cut where it passes its top or bottom point.
void arc_monos(zgroup* g, const zgeomline_tag& s)
{
    const double cx = s.centre.x, cy = s.centre.y, r = s.radius;
    const double a0 = std::atan2(static_cast<double>(s.start.y) - cy, static_cast<double>(s.start.x) - cx);
    const double sweep = s.sweep;
    const double dir = sweep >= 0.0 ? 1.0 : -1.0;
    // Offsets along the sweep where the angle is a quarter or three quarters turn.
    std::vector<double> cuts;
    for (int k = -4; k <= 4; ++k) {
        const double extreme = geom_pi_d * 0.5 + k * geom_pi_d;
        const double u = (extreme - a0) * dir;
        if (u > 0.0 && u < std::fabs(sweep)) cuts.push_back(u);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(std::fabs(sweep));
    double u0 = 0.0;
    double xa = s.start.x, ya = s.start.y;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const double u1 = cuts[i];
        const bool last = i + 1 == cuts.size();
        const double a1 = a0 + dir * u1;
        double xb = s.end.x, yb = s.end.y;
        if (!last) {
            xb = cx;
            yb = std::sin(a1) > 0.0 ? cy + r : cy - r;
        }
        const double mid = a0 + dir * 0.5 * (u0 + u1);
        mono_add(g, xa, ya, xb, yb, std::cos(mid) >= 0.0 ? 1 : -1, cx, cy, r);
        xa = xb;
        ya = yb;
        u0 = u1;
    }
}

// Reads the group's items into the sweeps; false when the group needs the
// general clip (beziers, arcs over half a turn, a run that does not close).
bool group_prepare(zitem* region, zgroup* g)
{
    g->region = region;
    g->items.margin = band;
    g->joins.margin = join_clear;
    int index = 0;
    const zitem* run_first = nullptr;
    zcoord_tag prev_end{};
    auto close_run = [&]() {
        if (run_first == nullptr) return true;
        const zcoord_tag s = item_start_point_val(run_first);
        if (!point_same(&prev_end, &s)) return false;
        if (prev_end.x != s.x || prev_end.y != s.y) join_add(g, prev_end, s);
        return true;
    };
    for (zitem* it = region; it != nullptr; it = it->link, ++index) {
        if (it->kind != TLINE) return false;
        const zgeomline_tag& s = item_as_line(it)->seg;
        const bool arc = s.radius > 0.0f;
        if (!arc && !(s.radius < 0.0f)) return false;
        if (arc && !(std::fabs(s.sweep) <= geom_pi)) return false;
        if (run_first != nullptr && !point_same(&prev_end, &s.start)) {
            if (!close_run()) return false;
            run_first = nullptr;
        }
        if (run_first == nullptr) run_first = it;
        else if (prev_end.x != s.start.x || prev_end.y != s.start.y) join_add(g, prev_end, s.start);
        zsize_tag box;
        item_extent(it, &box);
        g->items.all.push_back(zrowitem{it, index, arc, box.xmin, box.xmax, box.ymin, box.ymax, box});
        if (arc) arc_monos(g, s);
        else mono_add(g, s.start.x, s.start.y, s.end.x, s.end.y, 0, 0, 0, 0);
        prev_end = s.end;
    }
    if (!close_run()) return false;
    g->items.sort();
    g->monos.sort();
    g->joins.sort();
    return true;
}

void group_release(zgroup* g)
{
    if (g->prepared) locate_prep_release(&g->prep);
    if (g->tree != nullptr) itemtree_free(&g->tree);
    else itemlist_free(&g->region);
    g->region = nullptr;
}

zitemtree* group_tree(zgroup* g)
{
    if (g->tree == nullptr) g->tree = loop_tree_build(g->region);
    return g->tree;
}

int16_t locate_full(zgroup* g, const zcoord_tag& p, float tol)
{
    if (!g->prepared) {
        itemtree_locate_prepare(group_tree(g), &g->prep);
        g->prepared = true;
    }
    float angle = 0.0f;
    uint8_t bridged = 0;
    return itemtree_locate_point_prepared(&p, &g->prep, tol, &angle, &bridged);
}

// The danger stretches and the signed crossings of the row at height c.
void row_prepare(zgroup* g, double c)
{
    g->c = c;
    g->items.advance(c);
    g->monos.advance(c);
    g->joins.advance(c);
    g->danger.clear();
    for (const zrowitem* ri : g->items.active) {
        if (c < ri->ylo - clear || c > ri->yhi + clear) continue;
        double lo = ri->xlo - clear, hi = ri->xhi + clear;
        if (!ri->arc) {
            const zgeomline_tag& s = item_as_line(ri->item)->seg;
            const double dx = static_cast<double>(s.end.x) - s.start.x, dy = static_cast<double>(s.end.y) - s.start.y;
            const double len = std::hypot(dx, dy);
            if (len > 0.0) {
                const double nx = -dy / len, ny = dx / len;
                const double off = (c - s.start.y) * ny;
                if (std::fabs(nx) < 1e-9) {
                    if (std::fabs(off) > clear) continue;
                } else {
                    const double xa = s.start.x + (-clear - off) / nx, xb = s.start.x + (clear - off) / nx;
                    lo = std::max(lo, std::min(xa, xb));
                    hi = std::min(hi, std::max(xa, xb));
                    if (lo > hi) continue;
                }
            }
        }
        g->danger.push_back(zdanger{lo, hi, ri});
    }
    for (const zjoin* j : g->joins.active)
        g->danger.push_back(zdanger{j->xlo - join_clear, j->xhi + join_clear, nullptr});
    std::sort(g->danger.begin(), g->danger.end(), [](const zdanger& a, const zdanger& b) { return a.lo < b.lo; });
    g->reach.resize(g->danger.size());
    double far = -1e300;
    for (size_t i = 0; i < g->danger.size(); ++i) {
        far = std::max(far, g->danger[i].hi);
        g->reach[i] = far;
    }
    // Half-open crossings of the ray along the row: a stretch counts when
    // the row lies at or above its lower end and below its upper end.
    g->crossings.clear();
    for (const zmono* m : g->monos.active) {
        const bool up = m->yb > m->ya;
        if (!(m->ylo <= c && c < m->yhi)) continue;
        double x;
        if (m->side == 0) {
            x = m->xa + (c - m->ya) * (m->xb - m->xa) / (m->yb - m->ya);
        } else {
            const double h = c - m->cy;
            x = m->cx + m->side * std::sqrt(std::max(0.0, m->r * m->r - h * h));
        }
        g->crossings.push_back(zcrossing{x, up ? 1 : -1});
    }
    std::sort(g->crossings.begin(), g->crossings.end(),
              [](const zcrossing& a, const zcrossing& b) { return a.x < b.x; });
    g->above.assign(g->crossings.size() + 1, 0);
    for (size_t i = g->crossings.size(); i-- > 0;) g->above[i] = g->above[i + 1] + g->crossings[i].sign;
}

// The location code of a point of the row, as itemtree_locate_point_prepared
// gives it against the group's outline.
int16_t row_locate(zgroup* g, const zcoord_tag& p, float tol)
{
    if (std::fabs(p.y - g->c) > row_slack) return locate_full(g, p, tol);
    const double px = p.x, py = p.y;
    bool unsure = false;
    const auto first_after = std::upper_bound(g->danger.begin(), g->danger.end(), px,
                                              [](double x, const zdanger& d) { return x < d.lo; });
    for (size_t i = static_cast<size_t>(first_after - g->danger.begin()); i-- > 0 && g->reach[i] >= px;) {
        const zdanger& d = g->danger[i];
        if (d.hi < px) continue;
        if (d.item == nullptr) {
            unsure = true;
            continue;
        }
        const zgeomline_tag& s = item_as_line(d.item->item)->seg;
        if (!d.item->arc) {
            const double dist = seg_point_dist(px, py, s.start.x, s.start.y, s.end.x, s.end.y);
            // Within half the tolerance of a straight item of some length is
            // on the outline; beyond twice it the item cannot claim the point.
            if (dist < 0.5 * tol && s.length > geom_tol * 1.01f) return LOCATE_ON;
            if (dist <= 2.0 * tol + 1e-4) unsure = true;
        } else {
            const double dc = std::fabs(std::hypot(px - s.centre.x, py - s.centre.y) - s.radius);
            if (dc <= tol + 1e-4) unsure = true;
        }
    }
    if (unsure) return locate_full(g, p, tol);
    const size_t k = static_cast<size_t>(
        std::upper_bound(g->crossings.begin(), g->crossings.end(), px,
                         [](double x, const zcrossing& c) { return x < c.x; }) -
        g->crossings.begin());
    return g->above[k] != 0 ? LOCATE_INSIDE : LOCATE_OUTSIDE;
}

bool boxes_close(const zsize_tag& p, const zsize_tag& q, float x)
{
    return p.xmax + x > q.xmin && q.xmax + x > p.xmin && p.ymax + x > q.ymin && q.ymax + x > p.ymin;
}

// The pieces of one row as the crossing split leaves them: a piece that is
// cut keeps its place and gets its pieces as children, in order.
struct zpnode {
    zlineitem item;
    zsize_tag box;
    int parent;
    int first;   // first child in the pool
    int count;   // children; 0 for a piece
};

struct zrowcut {
    std::vector<zpnode> pool;
    const zrowitem* with = nullptr;
    zsize_tag with_box{};
    std::vector<int> stack;
    bool bends = false;   // a cut moves a point of the outline off its item
};

// True when the crossing split would cut the outline's item at a point off
// it (a piece's end taken for a crossing just beyond it): the outline then
// bends there, which the general clip's locations see.
bool cut_bends_item(const zitem* e, const zisectresult& r)
{
    const zgeomline_tag& s = item_as_line(e)->seg;
    const zcoord_tag p{r.x, r.y};
    if (point_same(&p, &s.start) || point_same(&p, &s.end)) return false;
    double off;
    if (s.radius < 0.0f) off = seg_point_dist(p.x, p.y, s.start.x, s.start.y, s.end.x, s.end.y);
    else off = std::fabs(std::hypot(p.x - s.centre.x, p.y - s.centre.y) - s.radius);
    return off > 1e-4;
}

// Cuts the piece where the item crosses it, as the crossing split does for
// one pair of leaves (the item itself is left whole).
void piece_meet(zrowcut* rc, int at)
{
    const zitem* e = rc->with->item;
    zlineitem piece = rc->pool[static_cast<size_t>(at)].item;
    const float clear_gap = 2.0f * split_tol + 0.01f;
    if (line_clear_of_box(e, rc->pool[static_cast<size_t>(at)].box, clear_gap) ||
        line_clear_of_box(&piece, rc->with_box, clear_gap))
        return;
    int16_t n = 0;
    zisectresult res[isect_result_max];
    item_intersect_tol(e, &piece, split_tol, &n, res);
    if (n <= 0) return;
    for (int i = 0; i < n; ++i)
        if (cut_bends_item(e, res[i])) rc->bends = true;
    crossings_sort_for_second(res, n);
    zcut cuts[isect_result_max + 2];
    const int m = crossing_cut_list(&piece, res, n, cuts);
    if (m < 3) return;
    zpcurve form;
    item_to_pcurve(&piece, &form);
    const int first = static_cast<int>(rc->pool.size());
    zsize_tag box;
    extent_init(&box);
    for (int k = 0; k + 1 < m; ++k) {
        zpnode child{piece, {}, at, 0, 0};
        pcurve_piece_to_item(&form, k == 0 ? 0.0f : cuts[k].t, cuts[k + 1].t, &child.item);
        item_end_point_set(&child.item, cuts[k].p, true);
        item_end_point_set(&child.item, cuts[k + 1].p, false);
        if (k + 2 < m && child.item.type < crossing_mark_below)
            child.item.type = static_cast<int16_t>(child.item.type + crossing_mark);
        item_extent(&child.item, &child.box);
        extent_union(&child.box, &box);
        rc->pool.push_back(child);
    }
    rc->pool[static_cast<size_t>(at)].first = first;
    rc->pool[static_cast<size_t>(at)].count = m - 1;
    for (int up = at; up >= 0; up = rc->pool[static_cast<size_t>(up)].parent)
        extent_union(&box, &rc->pool[static_cast<size_t>(up)].box);
}

// Walks the pieces of the row in order along it, with a stack of its own:
// pieces cut again and again nest deep. A node that near turns down is
// passed over with all below it; each uncut piece reached goes to leaf.
template <class Near, class Leaf>
void pieces_walk(zrowcut* rc, Near near, Leaf leaf)
{
    std::vector<int>& stack = rc->stack;
    stack.assign(1, 0);
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const zpnode& node = rc->pool[static_cast<size_t>(at)];
        if (!near(node)) continue;
        if (node.count == 0) {
            leaf(at);
            continue;
        }
        for (int k = node.count; k-- > 0;) stack.push_back(node.first + k);
    }
}

// Meets the item with every piece of the row near it, in order along the
// row (a piece cut here is not met again).
void row_meet(zrowcut* rc)
{
    pieces_walk(
        rc, [rc](const zpnode& node) { return boxes_close(node.box, rc->with_box, split_tol); },
        [rc](int at) { piece_meet(rc, at); });
}

// The pieces in order along the row.
void row_pieces(zrowcut* rc, std::vector<int>* out)
{
    pieces_walk(
        rc, [](const zpnode&) { return true; }, [out](int at) { out->push_back(at); });
}

// The classification walk of region_classify.cpp over the pieces of the
// rows, carried from piece to piece and row to row.
struct zclassifywalk {
    bool first = true;
    zcoord_tag prev_end{};
    int16_t b = 0;
};

bool piece_degenerate(const zitem* it)
{
    return item_as_line(it)->seg.length < geom_tol;
}

// The class of one piece (its type loses the crossing mark).
int16_t piece_classify(zgroup* g, zclassifywalk* w, zitem* it)
{
    zcoord_tag s, e;
    item_end_points(it, &s, &e);
    const bool c = !w->first && point_same(&s, &w->prev_end);
    w->first = false;
    w->prev_end = e;
    if (piece_degenerate(it)) {
        const int16_t side = point_within(&s, &e, 0.0005f) ? SIDE_DEGENERATE : SIDE_ON;
        if (!c) w->b = row_locate(g, e, geom_tol);
        if (it->type >= crossing_mark) it->type = static_cast<int16_t>(it->type - crossing_mark);
        return side;
    }
    if (!c) w->b = row_locate(g, s, geom_tol);
    int16_t result = w->b;
    int16_t got = w->b;
    bool located = false;
    if (it->type >= crossing_mark) {
        got = row_locate(g, e, w->b != 0 ? geom_tol : end_tol_wide);
        located = true;
        it->type = static_cast<int16_t>(it->type - crossing_mark);
    } else if (w->b == 0) {
        got = row_locate(g, e, end_tol_wide);
        located = true;
    } else {
        w->b = row_locate(g, e, geom_tol);
    }
    if (located) {
        if (got == 0) result = 0;
        else if (got != w->b) result = w->b != 0 ? 0 : got;
        else result = got;
        w->b = got;
    }
    if (result == 0) {
        zcoord_tag m;
        item_mid_point(it, &m);
        result = row_locate(g, m, geom_tol);
        if (result == 0) {
            zcoord_tag p1, p2;
            if (line_slit_probes(s, e, m, &p1, &p2)) {
                bool doubled = false;
                region_boundary_doubled(group_tree(g), &p1, &p2, &doubled);
                if (doubled) {
                    const int16_t l1 = locate_full(g, p1, geom_tol), l2 = locate_full(g, p2, geom_tol);
                    if (l1 == l2) result = l1;
                }
            }
        }
    }
    return result;
}

// Cuts one row at its crossings with the group's items, met in chain order,
// and appends the pieces inside to the list.
void row_clip(zgroup* g, zclassifywalk* w, const zitem* row, zrowcut* rc, std::vector<int>* order, zitem** out,
              zitem** tail)
{
    std::vector<const zrowitem*>& near = g->items.active;
    std::sort(near.begin(), near.end(), [](const zrowitem* a, const zrowitem* b) { return a->index < b->index; });
    rc->pool.clear();
    rc->bends = false;
    zpnode whole{*item_as_line(row), {}, -1, 0, 0};
    whole.item.link = nullptr;
    item_extent(&whole.item, &whole.box);
    rc->pool.push_back(whole);
    for (const zrowitem* ri : near) {
        rc->with = ri;
        rc->with_box = ri->box;
        row_meet(rc);
    }
    if (rc->bends) {
        // The general clip of this row alone, against a copy of the outline.
        zitem* part = item_copy(row);
        items_clip_by_region_ex(zclipargs{g->region, nullptr, 0, 0, 0, 0, &part});
        for (zitem* it = part; it != nullptr;) {
            zitem* next = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, out, tail);
            it = next;
        }
        w->first = true;
        return;
    }
    order->clear();
    row_pieces(rc, order);
    for (const int at : *order) {
        zlineitem& piece = rc->pool[static_cast<size_t>(at)].item;
        const int16_t side = piece_classify(g, w, &piece);
        const bool stays = side != SIDE_ON ? side == SIDE_INSIDE : ruletype_is_fold(piece.type);
        if (!stays) continue;
        zitem* kept = item_copy(&piece);
        kept->line = 0;
        itemlist_append_tail(kept, out, tail);
    }
}

// The rows are straight horizontal lines of some length, no bridges, types
// the crossing split marks, in ascending height.
bool rows_fit(const zitem* rows)
{
    float last = -1e30f;
    for (const zitem* r = rows; r != nullptr; r = r->link) {
        if (r->kind != TLINE) return false;
        const zlineitem* l = item_as_line(r);
        if (!(l->seg.radius < 0.0f) || l->seg.start.y != l->seg.end.y || !(l->seg.length >= geom_tol)) return false;
        if (l->bridges != nullptr || r->type < 0 || r->type >= crossing_mark_below) return false;
        if (l->seg.start.y < last) return false;
        last = l->seg.start.y;
    }
    return true;
}

zitem* group_clip(zgroup* g, const zitem* rows)
{
    zitem* out = nullptr;
    zitem* tail = nullptr;
    zclassifywalk w;
    zrowcut rc;
    std::vector<int> order;
    for (const zitem* row = rows; row != nullptr; row = row->link) {
        row_prepare(g, item_as_line(row)->seg.start.y);
        row_clip(g, &w, row, &rc, &order, &out, &tail);
    }
    return out;
}

}  // namespace

zitem* hatch_rows_clip_by_loops(zloop* loops, zitem* rows)
{
    if (!rows_fit(rows)) return chain_clip_by_loops(zcliploopsargs{loops, rows});
    zitem* out = nullptr;
    zloop* loop = loops;
    while (loop != nullptr) {
        zloop* next = loop->next;
        zitem* region = loop_take_items(loop);
        loop_release(&loop);
        loop = next;
        if (region == nullptr) continue;
        if (rows == nullptr) {
            itemlist_free(&region);
            continue;
        }
        zgroup g;
        zitem* part = nullptr;
        if (group_prepare(region, &g)) {
            part = group_clip(&g, rows);
            group_release(&g);
            if (next == nullptr) itemlist_free(&rows);
        } else {
            part = chain_part_in_region(region, &rows, next == nullptr);
        }
        itemlist_concat(part, &out);
    }
    itemlist_free(&rows);
    return out;
}
