// Rule paths with holes and lead-ins: chains followed from the gathered
// rules, classed by length, holes placed (shared where chains meet), lead-ins
// for short chains, travel order, hole circles, and the checks on holes too
// close together.

#include "kernel/contour/rule_paths.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/chain_query.h"
#include "kernel/contour/region_work.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/contour/output_paths.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Marks the item put in front of a rule as its lead-in. rulepaths_build sets it on the joined
// lead, and leadins_take_rule_type later replaces it with the type of the item that follows.
constexpr int16_t leadin_type = 173;
// Hole centres strictly nearer than this to each other are reported by splitholes_mark_close; a
// distance of exactly this much passes.
constexpr float hole_clearance = 4.605f;

// Contour states.
constexpr int16_t HOLE_NONE = 0;
// The numeric order of the states matters. Tests for a value above zero mean that the contour has
// a point of its own, 3 to 5 are the inner places tried by contour_place_hole, and tests from
// LEADIN_START upward pick out the lead-ins.
constexpr int16_t HOLE_START = 1;
constexpr int16_t HOLE_END = 2;
constexpr int16_t LEADIN_START = 7;
constexpr int16_t LEADIN_END = 8;
// Negative on purpose, so that tests for a state above zero skip a contour that only uses another
// one's hole. That leaves one contour to draw the circle and to be found as the owner.
constexpr int16_t HOLE_SHARED = -1;

// A uniform grid over the boxes of the long and short chains, so that the
// hole and lead-in tests look only at chains near a point or a box. Each
// chain keeps its list (0 long, 1 short) and its place in that list, so the
// tests still find the first match in list order.
struct contourgrid {
    // The grid's lower corner and the reciprocal of the cell size; a coordinate becomes a column
    // by (x - x0) * inv.
    float x0 = 0.0f, y0 = 0.0f, inv = 1.0f;
    int nx = 1, ny = 1;
    std::vector<std::vector<int>> cells;
    std::vector<zcontour*> chains;
    std::vector<int> list_of;
    // The position within the contour's own list. Cells are visited in grid order, so the searches
    // compare this value to get the same answer as a walk along the list would give.
    std::vector<int> order;
    std::unordered_map<const zcontour*, int> id;
    // A chain filed in several cells is passed on once per visit, because its stamp is set to the
    // current gen when it is first met. All callers share this state, so a callback must not start
    // another visit on the same grid.
    std::vector<unsigned> stamp;
    unsigned gen = 0;

    // Turns a box grown by m into inclusive cell ranges. Places outside the grid are clamped into
    // the border cells, both when filing and when searching, so a box beyond the edge still meets
    // the chains filed there.
    void cell_range(const zsize_tag& b, float m, int* i0, int* i1, int* j0, int* j1) const
    {
        auto clampi = [](float v, int n) {
            // Written as a negated comparison so that a NaN also lands in cell 0 instead of
            // reaching the integer cast.
            if (!(v > 0.0f))
                return 0;
            return v >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(v);
        };
        *i0 = clampi((b.xmin - m - x0) * inv, nx);
        *i1 = clampi((b.xmax + m - x0) * inv, nx);
        *j0 = clampi((b.ymin - m - y0) * inv, ny);
        *j1 = clampi((b.ymax + m - y0) * inv, ny);
    }

    // Files both lists, the long one first. The grid keeps bare pointers, list positions and cells
    // taken from the boxes at this moment, so contours must not be released, moved within their
    // lists or given larger boxes while it is being searched.
    void build(zcontour* longs, zcontour* shorts)
    {
        zsize_tag all{1e30f, -1e30f, 1e30f, -1e30f};
        double span = 0.0;
        for (int l = 0; l < 2; ++l) {
            int k = 0;
            for (zcontour* c = l == 0 ? longs : shorts; c != nullptr; c = c->next, ++k) {
                id[c] = static_cast<int>(chains.size());
                chains.push_back(c);
                list_of.push_back(l);
                order.push_back(k);
                all.xmin = std::min(all.xmin, c->box.xmin);
                all.xmax = std::max(all.xmax, c->box.xmax);
                all.ymin = std::min(all.ymin, c->box.ymin);
                all.ymax = std::max(all.ymax, c->box.ymax);
                span += (c->box.xmax - c->box.xmin) + (c->box.ymax - c->box.ymin);
            }
        }
        stamp.assign(chains.size(), 0);
        if (chains.empty())
            return;
        const float w = all.xmax - all.xmin, h = all.ymax - all.ymin;
        // The cell size is the mean side of the chain boxes: width plus height summed over the
        // chains, divided by twice their number. Two chains with boxes of 10 by 0 and 0 by 30 give
        // 40 / 4 = 10. The next line raises it where needed, to keep about 1024 cells a side at
        // most and to avoid a zero size.
        float cell = static_cast<float>(span / (2.0 * static_cast<double>(chains.size())));
        cell = std::max({cell, w / 1024.0f, h / 1024.0f, 0.01f});
        // With an unusable extent the cell becomes huge, so that the chains share a very coarse
        // grid and the searches fall back to looking at nearly everything.
        if (!std::isfinite(cell) || !std::isfinite(w) || !std::isfinite(h))
            cell = 1e30f;
        x0 = all.xmin;
        y0 = all.ymin;
        inv = 1.0f / cell;
        nx = std::max(1, std::min(1024, static_cast<int>(w * inv) + 1));
        ny = std::max(1, std::min(1024, static_cast<int>(h * inv) + 1));
        cells.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny), {});
        for (size_t n = 0; n < chains.size(); ++n) {
            int i0, i1, j0, j1;
            // A chain goes into each cell its box touches, not only the cells its items cross.
            // Searches can therefore return chains that are not really near, and callers still
            // have to measure.
            cell_range(chains[n]->box, geom_tol, &i0, &i1, &j0, &j1);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i)
                    cells[static_cast<size_t>(j) * static_cast<size_t>(nx) + static_cast<size_t>(i)].push_back(
                        static_cast<int>(n));
        }
    }

    // Calls f(n) once for every chain whose cells meet the box grown by m.
    template <class F>
    void visit(const zsize_tag& b, float m, F f)
    {
        if (chains.empty())
            return;
        // Raising gen makes all old stamps stale without clearing them. When the counter wraps to
        // 0 the stamps are cleared once, since otherwise an old stamp could equal a new gen and
        // hide a chain.
        if (++gen == 0) {
            std::fill(stamp.begin(), stamp.end(), 0u);
            gen = 1;
        }
        int i0, i1, j0, j1;
        cell_range(b, m, &i0, &i1, &j0, &j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                for (int n : cells[static_cast<size_t>(j) * static_cast<size_t>(nx) + static_cast<size_t>(i)])
                    if (stamp[static_cast<size_t>(n)] != gen) {
                        stamp[static_cast<size_t>(n)] = gen;
                        f(n);
                    }
    }

    int index_of(const zcontour* c) const
    {
        auto it = id.find(c);
        return it == id.end() ? -1 : it->second;
    }
};

// What the placing steps pass around: the limits, the two lists being worked on, the groups that
// receive reports, and the grid over both lists. The lists are complete before the grid is built.
struct ruleruns {
    const zrulepathlimits* limits;
    zcontour* longs = nullptr;
    zcontour* shorts = nullptr;
    zcodegroups* groups;
    contourgrid grid;
};

// Points kept in unit cells; a point within the coincidence tolerance of a
// kept one counts as present.
struct pointset {
    std::unordered_map<uint64_t, std::vector<zcoord_tag>> cells;
    // Packs both cell numbers into one key, 32 bits each. This works because cell_of holds them
    // within plus or minus 1000000000, which fits in 32 bits with the sign.
    static uint64_t key(int64_t i, int64_t j)
    {
        return (static_cast<uint64_t>(i) << 32) ^ (static_cast<uint64_t>(j) & 0xffffffffu);
    }
    static int64_t cell_of(float v)
    {
        const float f = std::floor(v);
        return f > 1e9f ? 1000000000 : f < -1e9f ? -1000000000 : static_cast<int64_t>(f);
    }
    // True when a point within the tolerance was there already; else keeps it.
    bool insert_new(const zcoord_tag& p)
    {
        // The eight cells around are searched too, because two coincident points may lie on either
        // side of a cell border: x = 0.999 falls in cell 0 and x = 1.001 in cell 1.
        const int64_t i = cell_of(p.x), j = cell_of(p.y);
        for (int64_t a = i - 1; a <= i + 1; ++a)
            for (int64_t b = j - 1; b <= j + 1; ++b) {
                auto it = cells.find(key(a, b));
                if (it == cells.end())
                    continue;
                for (const zcoord_tag& q : it->second)
                    if (point_same(&q, &p))
                        return true;
            }
        cells[key(i, j)].push_back(p);
        return false;
    }
};

constexpr int LIST_LONG = 0;
constexpr int LIST_SHORT = 1;

zsize_tag point_box(const zcoord_tag& p, float x) { return zsize_tag{p.x - x, p.x + x, p.y - x, p.y + x}; }

zcoord_tag chain_start(const zcontour* c) { return item_start_point_val(c->items); }
zcoord_tag chain_end(const zcontour* c)
{
    const zitem* it = c->items;
    while (it->link != nullptr)
        it = it->link;
    return item_end_point_val(it);
}


// Lets c use the hole of d. The larger value wins and brings its code along, so with c at 3 and d
// at 2 the hole becomes 3 with c's code. Only d keeps a positive state, so only d will draw the
// circle.
void hole_share(zcontour* c, zcontour* d)
{
    if (c->value > d->value) {
        d->value = c->value;
        d->code = c->code;
    }
    c->point = d->point;
    c->state = HOLE_SHARED;
}

// The first contour before c (any when c is not in the list) with a hole at
// one of c's ends; c then shares it.
zcontour* contour_share_hole(zcontour* c, int list, ruleruns& r)
{
    const zcoord_tag s = chain_start(c), e = chain_end(c);
    const int ci = r.grid.index_of(c);
    // When c belongs to the searched list, only contours ahead of it qualify. When it does not, as
    // for a long contour searching the short list, the limit is set so high that all of them do.
    const int limit = ci >= 0 && r.grid.list_of[static_cast<size_t>(ci)] == list ? r.grid.order[static_cast<size_t>(ci)]
                                                                                  : 1 << 30;
    int best = -1;
    r.grid.visit(c->box, 2.0f * geom_tol, [&](int n) {
        const size_t k = static_cast<size_t>(n);
        if (r.grid.list_of[k] != list || r.grid.order[k] >= limit ||
            (best >= 0 && r.grid.order[k] > r.grid.order[static_cast<size_t>(best)]))
            return;
        const zcontour* d = r.grid.chains[k];
        // A state above zero restricts the match to contours that own their point; one that merely
        // shares a hole is passed over, and its owner is found instead.
        if (d->state > 0 && extent_overlap(&d->box, &c->box) && (point_same(&d->point, &s) || point_same(&d->point, &e)))
            best = n;
    });
    if (best < 0)
        return nullptr;
    zcontour* d = r.grid.chains[static_cast<size_t>(best)];
    hole_share(c, d);
    return d;
}

// Counts chain ends at the point, not chains: a closed chain that starts and ends there adds two.
int ends_at(const zcoord_tag& p, int list, ruleruns& r)
{
    int n = 0;
    r.grid.visit(point_box(p, 0.0f), 2.0f * geom_tol, [&](int k) {
        if (r.grid.list_of[static_cast<size_t>(k)] != list)
            return;
        const zcontour* d = r.grid.chains[static_cast<size_t>(k)];
        const zcoord_tag s = chain_start(d), e = chain_end(d);
        n += point_same(&s, &p) ? 1 : 0;
        n += point_same(&e, &p) ? 1 : 0;
    });
    return n;
}

// The contour being placed is in the grid itself and supplies one of the two ends when p is its
// own end. Exactly two then means that one further chain end meets it there, as where one rule
// simply continues another.
bool point_joins_two_ends(const zcoord_tag& p, ruleruns& r)
{
    return ends_at(p, LIST_LONG, r) + ends_at(p, LIST_SHORT, r) == 2;
}

// Measures to the line and arc items only. Beyond either end of an item the distance runs to that
// end point, otherwise it is the offset from the carrier. A chain with no such items gives 1e10,
// which reads as far away.
float contour_point_distance(const zcontour* d, const zcoord_tag& p)
{
    float best = 1e10f;
    for (const zitem* it = d->items; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&s, &p, &foot, &along, &off);
        float dist;
        if (along < 0.0f)
            dist = point_dist(p.x, p.y, s.start.x, s.start.y);
        else if (along > s.length)
            dist = point_dist(p.x, p.y, s.end.x, s.end.y);
        else
            dist = std::fabs(off);
        best = std::min(best, dist);
    }
    return best;
}

// The contour near the point that answers for it, and the count of chains
// without a hole elsewhere ending there.
const zcontour* contour_near_point_count(const zcoord_tag& p, float x, int list, const zcontour* self, int* count,
                                         ruleruns& r)
{
    *count = 0;
    // Chains that end at p and have no hole elsewhere are counted in count and do not become the
    // answer. The others compete by distance, and the nearest is returned only when it lies within
    // x.
    const zcontour* best = nullptr;
    float best_d = 1e10f;
    const zsize_tag sq = point_box(p, x);
    // The chains near the point, in list order.
    std::vector<std::pair<int, const zcontour*>> near;
    r.grid.visit(sq, 2.0f * geom_tol, [&](int k) {
        const size_t i = static_cast<size_t>(k);
        if (r.grid.list_of[i] == list && r.grid.chains[i] != self && extent_overlap(&r.grid.chains[i]->box, &sq))
            near.emplace_back(r.grid.order[i], r.grid.chains[i]);
    });
    // The comparisons below are strict, so of equally near chains the first one seen is kept.
    // Sorting by list position makes that the first in the list and not the first in cell order.
    std::sort(near.begin(), near.end(),
              [](const std::pair<int, const zcontour*>& a, const std::pair<int, const zcontour*>& b) {
                  return a.first < b.first;
              });
    for (const auto& entry : near) {
        const zcontour* d = entry.second;
        const zcoord_tag s = chain_start(d), e = chain_end(d);
        if (d->lclass > 0 && (point_same(&s, &p) || point_same(&e, &p))) {
            // A chain ending at p that has no hole of its own, or has it right here, is a possible
            // partner for a hole at p. One whose own hole or lead-in is elsewhere blocks the point
            // instead, as if it lay at distance 0.
            if (d->state < 1 || point_same(&d->point, &p)) {
                ++*count;
                continue;
            }
            if (best_d > 0.0f) {
                best = d;
                best_d = 0.0f;
            }
            continue;
        }
        const float dist = contour_point_distance(d, p);
        if (dist < best_d) {
            best_d = dist;
            best = d;
        }
    }
    return best_d <= x ? best : nullptr;
}

// Sets the state and the point together so that they agree. A state other than HOLE_START takes
// the chain's end, so callers pass only the start or end state.
void set_hole(zcontour* c, int16_t state)
{
    c->state = state;
    c->point = state == HOLE_START ? chain_start(c) : chain_end(c);
}

// Picks the end of a short contour that gets the hole. It tries in turn an existing hole to share,
// the end that is not blocked by a neighbour, the end where two chains do not merely meet, and the
// end with more partners. Class 0 is left without a hole here and gets a lead-in later.
void contour_choose_hole_end(zcontour* c, ruleruns& r)
{
    if (c->lclass == 0 || contour_share_hole(c, LIST_SHORT, r) != nullptr)
        return;
    // A neighbour within this distance of an end blocks a hole there. For a value of 2 the
    // distance is 1.4.
    const float x = 0.7f * c->value;
    const zcoord_tag s = chain_start(c), e = chain_end(c);
    int ns = 0, ne = 0;
    const zcontour* q = contour_near_point_count(s, x, LIST_SHORT, c, &ns, r);
    const zcontour* rr = contour_near_point_count(e, x, LIST_SHORT, c, &ne, r);
    // Both ends are blocked, so the state stays HOLE_NONE. rulepaths_build then gives the contour
    // a lead-in, or reports it where the pointage does not allow one.
    if (q != nullptr && rr != nullptr)
        return;
    if (q != nullptr) {
        set_hole(c, HOLE_END);
        return;
    }
    if (rr != nullptr) {
        set_hole(c, HOLE_START);
        return;
    }
    if (r.limits->flag == 0) {
        if (point_joins_two_ends(s, r)) {
            set_hole(c, HOLE_END);
            return;
        }
        if (point_joins_two_ends(e, r)) {
            set_hole(c, HOLE_START);
            return;
        }
    }
    // The hole goes to the end where more chains were counted, since those can share it: with ns =
    // 2 and ne = 1 the start is taken.
    if (ne < ns) {
        set_hole(c, HOLE_START);
    } else if (ns < ne) {
        set_hole(c, HOLE_END);
    } else {
        // The short list did not decide, so the long chains are counted instead. Only the counts
        // matter here, and a nearby long chain does not block an end. Another tie goes to the
        // start.
        contour_near_point_count(s, x, LIST_LONG, c, &ns, r);
        contour_near_point_count(e, x, LIST_LONG, c, &ne, r);
        set_hole(c, ns < ne ? HOLE_END : HOLE_START);
    }
}

// Inner hole candidates: the joints between the longest neighbours, then
// points along the longest item.
zcoord_tag contour_hole_candidate(const zcontour* c, int16_t state)
{
    struct joint {
        float rank;
        zcoord_tag p;
    };
    std::vector<joint> joints;
    const zitem* longest = c->items;
    for (const zitem* it = c->items; it != nullptr; it = it->link) {
        if (item_length(it) > item_length(longest))
            longest = it;
        // A joint ranks by the shorter of its two items, which favours joints with room on both
        // sides. Items of length 10, 4, 6 and 8 give ranks 4, 4 and 6, so the joint between the 6
        // and the 8 comes first; equal ranks keep chain order.
        if (it->link != nullptr)
            joints.push_back({std::min(item_length(it), item_length(it->link)), item_end_point_val(it)});
    }
    std::vector<zcoord_tag> places;
    for (int k = 0; k < 3 && !joints.empty(); ++k) {
        size_t best = 0;
        for (size_t i = 1; i < joints.size(); ++i)
            if (joints[i].rank > joints[best].rank)
                best = i;
        places.push_back(joints[best].p);
        joints.erase(joints.begin() + static_cast<long>(best));
    }
    const float fractions[3] = {0.5f, 0.25f, 0.75f};
    // Missing places are filled with the middle, the quarter and the three-quarter point of the
    // longest item, in that order. A single item of length 8 thus gives 4, 2 and 6 along it. An
    // item that is not a line or arc offers its start point each time.
    for (int k = 0; places.size() < 3; ++k) {
        zcoord_tag p = item_start_point_val(longest);
        if (longest->kind == TLINE) {
            const zgeomline_tag& s = item_as_line(longest)->seg;
            seg_point_at(&s, fractions[k] * s.length, &p);
        }
        places.push_back(p);
    }
    return places[static_cast<size_t>(state - 3)];
}

// The short contour nearest the point (by its items), when within x.
zcontour* contour_nearest_within(const zcoord_tag& p, float x, ruleruns& r)
{
    zcontour* best = nullptr;
    float best_d = x;
    int best_order = 1 << 30;
    r.grid.visit(point_box(p, x), 2.0f * geom_tol, [&](int k) {
        const size_t i = static_cast<size_t>(k);
        if (r.grid.list_of[i] != LIST_SHORT)
            return;
        const float d = contour_point_distance(r.grid.chains[i], p);
        if (d > x)
            return;
        if (best == nullptr || d < best_d || (d == best_d && r.grid.order[i] < best_order)) {
            best = r.grid.chains[i];
            best_d = d;
            best_order = r.grid.order[i];
        }
    });
    return best;
}

// True when the point lies on one of the contour's items (within 0.005 of
// its carrier, between its ends with 0.005 to spare).
bool point_on_contour_items(const zcontour* c, const zcoord_tag& p)
{
    for (const zitem* it = c->items; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&s, &p, &foot, &along, &off);
        if (std::fabs(off) <= geom_tol && along >= -geom_tol && along <= s.length + geom_tol)
            return true;
    }
    return false;
}

// True when some other long contour ends between 0.005 and x from the
// point, at a place on a contour that the point lies on too.
bool point_near_other_end(const zcontour* c, const zcoord_tag& p, float x, ruleruns& r)
{
    // The contours that p lies on, from both lists.
    std::vector<const zcontour*> under;
    r.grid.visit(point_box(p, 0.0f), 2.0f * geom_tol, [&](int k) {
        const zcontour* g = r.grid.chains[static_cast<size_t>(k)];
        if (point_on_contour_items(g, p))
            under.push_back(g);
    });
    if (under.empty())
        return false;
    bool found = false;
    const zsize_tag sq = point_box(p, x);
    r.grid.visit(sq, 2.0f * geom_tol, [&](int k) {
        const size_t i = static_cast<size_t>(k);
        const zcontour* d = r.grid.chains[i];
        if (found || r.grid.list_of[i] != LIST_LONG || d == c || !extent_overlap(&d->box, &sq))
            return;
        for (const zcoord_tag& e : {chain_start(d), chain_end(d)}) {
            const float de = point_dist(p.x, p.y, e.x, e.y);
            // An end at p itself does not count, because a hole at p would serve it as well; only
            // ends a short way off do.
            if (!(de > geom_tol && de < x))
                continue;
            for (const zcontour* g : under)
                if (point_on_contour_items(g, e))
                    found = true;
        }
    });
    return found;
}

// Finds the hole of a long contour by trying its start, its end and then three inner places, and
// keeps the first that is accepted. A matching hole of a short contour is shared on the way. Class
// 3 skips the search for a hole at its ends and goes straight to the candidates.
void contour_place_hole(zcontour* c, ruleruns& r)
{
    if (c->lclass != 3 &&
        (contour_share_hole(c, LIST_SHORT, r) != nullptr || contour_share_hole(c, LIST_LONG, r) != nullptr))
        return;
    for (int16_t state = HOLE_START; state <= 5; ++state) {
        const zcoord_tag p = state == HOLE_START ? chain_start(c)
                             : state == HOLE_END ? chain_end(c)
                                                 : contour_hole_candidate(c, state);
        // A short contour nearby either already has its hole at exactly this point, and it is
        // shared, or it makes the place unsuitable.
        zcontour* near = contour_nearest_within(p, 0.7f * c->value, r);
        if (near != nullptr && near->state > 0 && point_same(&near->point, &p)) {
            hole_share(c, near);
            return;
        }
        bool take;
        // The last candidate is taken without further tests, so each long contour leaves with a
        // hole or a shared one.
        if (state == 5)
            take = true;
        else if (near != nullptr)
            take = false;
        else if (state >= 3)
            take = true;
        else if (point_near_other_end(c, p, 1.3f * c->value, r))
            take = false;
        else
            take = r.limits->flag != 0 || !point_joins_two_ends(p, r);
        if (take) {
            c->state = state;
            c->point = p;
            return;
        }
    }
}

// Saves a hole where chains run on from each other: a contour with its own hole at one end drops
// it if a later chain in the long list has a hole at its other end. Class 3 keeps its own hole.
void contour_merge_end_hole(zcontour* c, ruleruns& r)
{
    if ((c->state != HOLE_START && c->state != HOLE_END) || c->lclass == 3)
        return;
    bool shared = false;
    r.grid.visit(point_box(c->point, 0.0f), 2.0f * geom_tol, [&](int k) {
        const zcontour* d = r.grid.chains[static_cast<size_t>(k)];
        if (r.grid.list_of[static_cast<size_t>(k)] == LIST_LONG && d->state == HOLE_SHARED &&
            point_same(&d->point, &c->point))
            shared = true;
    });
    // Another long contour relies on this hole, so it has to stay. This also stops a run of merges
    // from undoing itself: once c shares the hole of d, the turn of d finds c here and leaves the
    // hole alone.
    if (shared)
        return;
    // The first chain after c with a hole at c's other end.
    const zcoord_tag other = c->state == HOLE_START ? chain_end(c) : chain_start(c);
    const int ci = r.grid.index_of(c);
    // Only chains later in the list are considered, and the nearest in list order wins.
    const int after = ci >= 0 ? r.grid.order[static_cast<size_t>(ci)] : 1 << 30;
    zcontour* best = nullptr;
    int best_order = 1 << 30;
    r.grid.visit(point_box(other, 0.0f), 2.0f * geom_tol, [&](int k) {
        const size_t i = static_cast<size_t>(k);
        zcontour* d = r.grid.chains[i];
        if (r.grid.list_of[i] == LIST_LONG && r.grid.order[i] > after && r.grid.order[i] < best_order &&
            d->state > 0 && point_same(&d->point, &other)) {
            best = d;
            best_order = r.grid.order[i];
        }
    });
    if (best != nullptr)
        hole_share(c, best);
}

// The distance from the point to the nearest chain of either list: the
// search square doubles until what it found lies within it.
float lists_clearance(const zcoord_tag& p, ruleruns& r)
{
    contourgrid& g = r.grid;
    if (g.chains.empty())
        return 1e10f;
    const float cell = 1.0f / g.inv;
    const float gx1 = g.x0 + static_cast<float>(g.nx) * cell, gy1 = g.y0 + static_cast<float>(g.ny) * cell;
    for (float rad = cell;; rad *= 2.0f) {
        float best = 1e10f;
        g.visit(point_box(p, rad), 0.0f,
                [&](int k) { best = std::min(best, contour_point_distance(g.chains[static_cast<size_t>(k)], p)); });
        const bool all = p.x - rad <= g.x0 && p.x + rad >= gx1 && p.y - rad <= g.y0 && p.y + rad >= gy1;
        // A chain outside the square is farther away than rad, so a find within rad cannot be
        // beaten. A find beyond rad might be, as the square's corners reach farther than rad, and
        // the search goes on. It also ends once the square covers the whole grid.
        if (best <= rad || all || !std::isfinite(rad))
            return best;
    }
}

// The unit direction in which a line, arc or bezier leaves its start
// (at_end false) or arrives at its end; a bezier's comes from its nearest
// distinct control point.
zcoord_tag curve_end_dir(const zitem* it, bool at_end)
{
    zcoord_tag d{1.0f, 0.0f};
    if (it->kind == TLINE) {
        if (at_end)
            seg_end_dir(&item_as_line(it)->seg, &d);
        else
            seg_start_dir(&item_as_line(it)->seg, &d);
        return d;
    }
    if (it->kind != TBEZIER)
        return d;
    const zbezier* b = item_as_bezier(it);
    const zcoord_tag pts[4] = {b->start, b->control1, b->control2, b->end};
    for (int k = 1; k < 4; ++k) {
        // Control points closer than the tolerance to the end in question are passed over, since
        // their difference gives no usable direction and would divide by almost zero. If all of
        // them coincide, the default direction along x is returned.
        const zcoord_tag& from = at_end ? pts[3 - k] : pts[0];
        const zcoord_tag& to = at_end ? pts[3] : pts[k];
        const float dx = to.x - from.x, dy = to.y - from.y;
        const float len = std::hypot(dx, dy);
        if (len > geom_tol)
            return zcoord_tag{dx / len, dy / len};
    }
    return d;
}

// Gives a contour without a hole a straight lead-in. Points are tried in line with the chain
// before its start and beyond its end, at growing distances, and the end with more clearance wins.
// The finished line waits in ref_item until rulepaths_build joins it to the chain.
void contour_leadin(zcontour* c, float step, ruleruns& r)
{
    const float h = 0.5f * c->value;
    // For a value of 2 and a step of 1, h is 1 and the clearance asked for is 1.5, while the tried
    // distances d are 2, 3 and 4. One of the two ends having more than 1.5 is enough to stop.
    const float need = 0.5f * step + h;
    float cs = 0.0f, ce = 0.0f;
    zcoord_tag p{}, q{};
    bool room = false;
    for (int k = 1; k <= 3; ++k) {
        const float d = h + k * step;
        const zitem* first = c->items;
        const zitem* last = first;
        while (last->link != nullptr)
            last = last->link;
        const zcoord_tag ds = curve_end_dir(first, false), de = curve_end_dir(last, true);
        const zcoord_tag s = chain_start(c), e = chain_end(c);
        p = zcoord_tag{s.x - d * ds.x, s.y - d * ds.y};
        q = zcoord_tag{e.x + d * de.x, e.y + d * de.y};
        cs = lists_clearance(p, r);
        ce = lists_clearance(q, r);
        if (!(cs <= need && ce <= need)) {
            room = true;
            break;
        }
        // At the longest distance a smaller clearance is accepted, 1.2 in the same example. Below
        // that at both ends the lead-in is still made, but it is also reported as crowded.
        if (k == 3)
            room = cs > h + step / 5.0f || ce > h + step / 5.0f;
    }
    // The tolerance gives near ties to the start, which avoids reversing the chain for a
    // negligible gain.
    if (cs > ce - geom_tol) {
        c->state = LEADIN_START;
        c->point = p;
    } else {
        c->state = LEADIN_END;
        c->point = q;
        // The chain is turned round so that the lead-in runs into its first item in both cases.
        // The start read below is then the former end.
        chain_reverse(&c->items);
    }
    // A straight line with the first item's attributes; a bezier's record
    // has no room for a line, so the line is made new for it.
    const zcoord_tag s = chain_start(c);
    zitem* lead = nullptr;
    if (c->items->kind == TLINE) {
        lead = item_copy(c->items);
        item_bridge_pattern_set(nullptr, lead);
        seg_set_line(&item_as_line(lead)->seg, &c->point, &s);
    } else {
        lead = item_new_line(&c->point, &s);
        lead->line = c->items->line;
        lead->type = c->items->type;
        lead->pointage = c->items->pointage;
        // The subtype has to be carried over, because it holds the tool: rulepaths_build reads the
        // tool of a finished path from its first item, which will be this lead.
        lead->subtype = c->items->subtype;
    }
    lead->link = nullptr;
    c->ref_item = lead;
    if (!room) {
        // The group gets a copy, as the lead itself stays with the contour and is linked into its
        // chain later.
        zitem* report = item_copy(lead);
        report->link = nullptr;
        codegroups_add_chain(RULEPATH_LEADIN_CROWDED, report, r.groups);
    }
}

// Empties the short list into the long one, each contour going where it adds the least travel
// behind a contour of the same type. Those already inserted serve as neighbours for the next. This
// breaks the list positions held by the grid, so it must follow the last grid search.
void shortpaths_insert_by_travel(zcontour** shorts, zcontour** longs)
{
    while (*shorts != nullptr) {
        zcontour* s = *shorts;
        *shorts = s->next;
        s->next = nullptr;
        const zcoord_tag ss = chain_start(s), se = chain_end(s);
        zcontour* best = nullptr;
        float best_cost = 1e30f;
        for (zcontour* l = *longs; l != nullptr; l = l->next) {
            if (l->type != s->type)
                continue;
            const zcoord_tag le = chain_end(l);
            const float to = point_dist(le.x, le.y, ss.x, ss.y);
            // Behind the last contour there is no way onward to measure, so the way there counts
            // twice. With 3 to reach it the cost is 6, and a gap costing 2 + 3 = 5 between two
            // others is preferred.
            float cost = 2.0f * to;
            if (l->next != nullptr) {
                const zcoord_tag ns = chain_start(l->next);
                cost = to + point_dist(se.x, se.y, ns.x, ns.y);
            }
            if (cost < best_cost) {
                best_cost = cost;
                best = l;
            }
        }
        if (best != nullptr) {
            s->next = best->next;
            best->next = s;
        } else {
            // No contour of this type is in the long list yet; the appended one then becomes the
            // anchor for the rest of its type.
            contourlist_append(s, longs);
        }
    }
}

zitemtree* first_subsection_named(zitemtree* section, const char name[11])
{
    return section_find_named(name, 10, section);
}

void collect_circles(zitemtree* node, const zrulepathtype* table, int count, std::vector<const zitem*>* out)
{
    if (node == nullptr)
        return;
    if (node->item != nullptr) {
        const zitem* it = node->item;
        if (it->kind == TLINE && item_is_circle(it))
            for (int i = 0; i < count; ++i)
                if (table[i].code == it->type) {
                    out->push_back(it);
                    // Stops at the first matching row, so a circle is listed once even when
                    // several rows have the same code.
                    break;
                }
        return;
    }
    collect_circles(node->left, table, count, out);
    collect_circles(node->right, table, count, out);
}

}  // namespace

namespace {


zsize_tag chain_box(const zitem* chain)
{
    zsize_tag b;
    itemlist_extent(const_cast<zitem*>(chain), &b);
    return b;
}

// The tool of an output code, or null outside the table (codes 140 to 169).
const zruletool* tool_of(const zruletool* tools, int16_t code)
{
    if (tools == nullptr || code < ruletool_first || code > ruletool_last)
        return nullptr;
    return &tools[code - ruletool_first];
}

// The closed outline of a zone, widened by half the tool width, with its box for a quick
// rejection. The chain is owned by rulepaths_cut_by_zones, which frees it at the end.
struct zoneregion {
    zitem* chain;
    zsize_tag box;
};

}  // namespace

// Turns the path of a zone tool into a closed outline and leaves the path itself untouched, since
// it works on a copy. It looks for a place where the copy closes on itself, drops what lies
// outside that loop, and joins the ends with a line if there is none. The caller owns the result.
zitem* zone_region_from_path(const zitem* chain, float half_width)
{
    zitem* c = itemlist_copy(chain);
    if (c == nullptr)
        return nullptr;
    chain_reverse(&c);
    const zcoord_tag s0 = item_start_point_val(c);
    const zcoord_tag f1 = item_end_point_val(c);
    bool closed = false;
    for (zitem* it = c; it != nullptr; it = it->link) {
        const zcoord_tag e = item_end_point_val(it);
        // Back at the start, so the items after this one are overrun and go. A full circle is
        // recognised at its first item, because its end is its start.
        if (point_same(&e, &s0)) {
            itemlist_free(&it->link);
            closed = true;
            break;
        }
        // The first item is excluded because it trivially ends at its own end point.
        if (it != c && point_same(&e, &f1)) {
            // A loop from the first item's end back to it: the first item
            // and whatever follows the loop go.
            itemlist_free(&it->link);
            zitem* first = c;
            c = c->link;
            first->link = nullptr;
            item_free(&first);
            closed = true;
            break;
        }
    }
    if (!closed) {
        zcoord_tag s, e;
        chain_end_points(c, &s, &e);
        if (!point_same(&s, &e))
            itemlist_concat(item_new_line(&e, &s), &c);
    }
    // Gives the outline one direction of travel whichever way the zone was drawn, so that the
    // offset below goes to the same side.
    if (path_signed_area(c) < 0.0)
        chain_reverse(&c);
    chain_offset_closed(half_width, 0, &c);
    return c;
}

// Removes from the contours what lies in the zones and decides the hole of those affected. A
// contour may vanish, lose an end, or become two; one that is not cut but ends close to a zone
// gets its hole at the other end. It expects items, state and class to be filled in already.
void rulepaths_cut_by_zones(const zruletool* tools, const zitem* const* zones, int zone_count, zcontour** list)
{
    std::vector<zoneregion> regions;
    for (int z = 0; z < zone_count; ++z) {
        const zruletool* t = tool_of(tools, zones[z]->type);
        zitem* r = t != nullptr ? zone_region_from_path(zones[z], 0.5f * t->width) : nullptr;
        if (r != nullptr)
            regions.push_back(zoneregion{r, chain_box(r)});
    }
    zcontour** slot = list;
    while (*slot != nullptr) {
        zcontour* c = *slot;
        // Length, ends and box are taken before clipping. The length tells whether something was
        // cut, and the old ends tell which side survived.
        const float l0 = itemlist_length(c->items);
        zcoord_tag s, e;
        chain_end_points(c->items, &s, &e);
        const zsize_tag box = chain_box(c->items);
        for (const zoneregion& r : regions)
            if (c->items != nullptr && extent_overlap(&r.box, &box))
                items_clip_by_region(r.chain, nullptr, 0, 0, 0, &c->items);
        const float l = itemlist_length(c->items);
        // Both tests are needed: a contour is dropped only if clipping shortened it and left
        // practically nothing. One that was tiny from the start stays.
        if (l < l0 - geom_tol && l < geom_tol) {
            *slot = c->next;
            c->next = nullptr;
            itemlist_free(&c->items);
            contour_release(&c);
            continue;
        }
        if (l < l0 - geom_tol) {
            c->lclass = 2;
            c->state = HOLE_START;
            zcoord_tag ns, ne;
            chain_end_points(c->items, &ns, &ne);
            const bool at_s = point_same(&ns, &s), at_e = point_same(&ne, &e);
            // Both old ends survived, so the gap is inside. The front part keeps its hole at the
            // old start and the rear part gets one at the old end, which puts both away from the
            // cut.
            if (at_s && at_e) {
                // Cut inside: split after the last item followed by a gap.
                zitem* cut = nullptr;
                for (zitem* it = c->items; it->link != nullptr; it = it->link) {
                    const zcoord_tag a = item_end_point_val(it), b = item_start_point_val(it->link);
                    if (!point_same(&a, &b))
                        cut = it;
                }
                c->point = s;
                if (cut != nullptr) {
                    zcontour* d = contour_new();
                    *d = *c;
                    d->items = cut->link;
                    cut->link = nullptr;
                    d->state = HOLE_END;
                    d->point = ne;
                    d->next = c->next;
                    c->next = d;
                    // Moves past the new rear part. It is clipped and has its hole, and another
                    // turn could treat it as an uncut contour near a zone and move that hole.
                    slot = &d->next;
                    continue;
                }
            } else if (at_s) {
                c->point = ns;
            } else {
                c->state = HOLE_END;
                c->point = ne;
            }
        } else {
            for (const zoneregion& r : regions) {
                zsize_tag grown = r.box;
                grown.xmin -= 2.0f;
                grown.xmax += 2.0f;
                grown.ymin -= 2.0f;
                grown.ymax += 2.0f;
                if (!extent_overlap(&grown, &box))
                    continue;
                float along = 0.0f;
                zcoord_tag fs, fe;
                const float ds = chain_nearest_seg_point(r.chain, &s, &along, &fs) != nullptr
                                     ? point_dist(s.x, s.y, fs.x, fs.y)
                                     : 1e10f;
                const float de = chain_nearest_seg_point(r.chain, &e, &along, &fe) != nullptr
                                     ? point_dist(e.x, e.y, fe.x, fe.y)
                                     : 1e10f;
                // Neither end is within 2 of the outline, so this zone has no say. Otherwise the
                // hole goes to the end farther from it: with 1 at the start and 30 at the end, the
                // end is used. If several zones are near, the last one decides.
                if (ds > 2.0f && de > 2.0f)
                    continue;
                if (ds < de) {
                    c->state = HOLE_END;
                    c->point = e;
                } else {
                    c->state = HOLE_START;
                    c->point = s;
                }
            }
        }
        slot = &c->next;
    }
    for (zoneregion& r : regions)
        itemlist_free(&r.chain);
}

// Reports each lead-in that crosses an item away from its joining point, or whose starting point
// is closer than 2 to one. It must run while the leads are still in ref_item: joined to their
// chains they would be in the tree too and would be compared with themselves.
void leadins_check_clearance(const zcontour* contours, const zitem* items, zcodegroups* groups)
{
    std::vector<const zitem*> leads;
    for (const zcontour* c = contours; c != nullptr; c = c->next)
        if (c->state >= LEADIN_START && c->ref_item != nullptr)
            leads.push_back(c->ref_item);
    if (leads.empty())
        return;
    zitem* all = nullptr;
    zitem** tail = &all;
    auto add_copy = [&tail](const zitem* list) {
        for (const zitem* it = list; it != nullptr; it = it->link) {
            if (it->kind != TLINE)
                continue;
            // The tree is built from copies, strung together in one new list, so the links of the
            // contours and of the given items stay as they are. Both the tree nodes and the copies
            // are freed at the end.
            zitem* c = item_copy(it);
            c->link = nullptr;
            *tail = c;
            tail = &c->link;
        }
    };
    for (const zcontour* c = contours; c != nullptr; c = c->next)
        add_copy(c->items);
    add_copy(items);
    zitemtree* tree = nullptr;
    if (all != nullptr)
        chain_to_temp_tree(all, &tree);
    constexpr float near = 2.0f;
    for (const zitem* lead : leads) {
        const zgeomline_tag& ls = item_as_line(lead)->seg;
        zsize_tag box = chain_box(lead);
        box.xmin -= near;
        box.xmax += near;
        box.ymin -= near;
        box.ymax += near;
        bool crowded = false;
        itemtree_each_in_box(tree, box, [&](const zitem* it) {
            if (crowded || it->kind != TLINE)
                return;
            int16_t n = 0;
            zcoord_tag p1, p2;
            seg_intersect(&ls, &item_as_line(it)->seg, &n, &p1, &p2);
            bool crossed = false;
            for (int k = 0; k < n && k < 2; ++k) {
                const zcoord_tag& p = k == 0 ? p1 : p2;
                // The lead ends where its rule begins, so meeting there is expected and does not
                // count as a crossing.
                crossed = crossed || !point_same(&p, &ls.end);
            }
            if (crossed) {
                crowded = true;
                return;
            }
            // Distance is measured only to items the lead does not meet at all. That leaves out
            // its own rule, which would otherwise be tested although it touches the lead's end.
            if (n == 0) {
                zcoord_tag foot;
                float along = 0.0f, d = 0.0f;
                item_nearest_point(&ls.start, it, &foot, &along, &d);
                crowded = d < near;
            }
        });
        if (crowded) {
            zitem* copy = item_copy(lead);
            copy->link = nullptr;
            codegroups_add_chain(RULEPATH_LEADIN_CROWDED, copy, groups);
        }
    }
    itemtree_free_nodes(&tree);
    itemlist_free(&all);
}

// Rebuilds the path list: rule paths are gathered by table row, followed into contours, cut by
// zones, classed, given holes or lead-ins, ordered and turned back into paths along with their
// circles. The incoming paths are consumed, extra is only read, and the result is both returned
// and stored in paths.
zoutpath* rulepaths_build(zdoc_tag* doc, const zruletool* tools, const zrulepathtype* table, int count,
                          const zrulepathlimits* limits, bool mode, zoutpath* extra, const zitem* items,
                          zoutpath** paths, zcodegroups* groups)
{
    // Lists grow through their tails: a die has tens of thousands of rules.
    std::vector<zitem*> gathered(static_cast<size_t>(count), nullptr);
    std::vector<zitem**> gathered_tail(static_cast<size_t>(count));
    for (size_t i = 0; i < gathered.size(); ++i)
        gathered_tail[i] = &gathered[i];
    zoutpath* others = nullptr;
    zoutpath** others_tail = &others;
    while (*paths != nullptr) {
        zoutpath* p = *paths;
        *paths = p->next;
        p->next = nullptr;
        int entry = -1;
        const zitem* first = p->chain;
        if (first != nullptr && item_is_curve(first))
            for (int i = 0; i < count && entry < 0; ++i)
                if (table[i].type == first->type)
                    entry = i;
        if (entry < 0) {
            *others_tail = p;
            others_tail = &p->next;
            continue;
        }
        zitem** tail = gathered_tail[static_cast<size_t>(entry)];
        for (zitem* it = p->chain; it != nullptr; it = it->link) {
            // The path object is released below, so its tool and pointage travel on the items.
            // Only the low eight bits of the tool are kept. The pointage is inverted: 1 means that
            // the rule may have a lead-in.
            it->subtype = static_cast<uint8_t>(p->tool & 0xff);
            it->pointage = p->zero_pointage ? 0 : 1;
            *tail = it;
            tail = &it->link;
        }
        *tail = nullptr;
        gathered_tail[static_cast<size_t>(entry)] = tail;
        // The items now belong to the gathered chain, so the path must let go of them before its
        // release.
        p->chain = nullptr;
        outpath_release(&p);
    }
    // Zones: the paths of zone tools among the extra paths, or else among
    // the other paths.
    std::vector<zitem*> zones;
    for (const zoutpath* p = extra != nullptr ? extra : others; p != nullptr; p = p->next) {
        const zitem* first = p->chain;
        if (first == nullptr)
            continue;
        const zruletool* t = tool_of(tools, first->type);
        if (t != nullptr && t->kind == ruletool_zone)
            zones.push_back(itemlist_copy(p->chain));
    }
    ruleruns r;
    r.limits = limits;
    r.groups = groups;
    zcontour** long_tail = &r.longs;
    zcontour** short_tail = &r.shorts;
    for (int i = 0; i < count; ++i) {
        if (gathered[static_cast<size_t>(i)] == nullptr)
            continue;
        const zrulepathtype& t = table[i];
        // Each table row is followed by itself, so rules of different rows do not end up in one
        // chain. The row's angle is in degrees and is converted to radians here, 10 becoming about
        // 0.1745.
        zcontour* got = chain_follow(doc, gathered[static_cast<size_t>(i)], CHAIN_SAME_ATTRS_BEND,
                                     t.angle * 0.01745329f, 0.0254f);
        // Set before the zones are applied, because afterwards a state other than HOLE_NONE is the
        // sign that a zone has decided the hole.
        for (zcontour* c = got; c != nullptr; c = c->next) {
            c->type = t.type;
            c->code = t.code;
            c->value = t.value;
            c->ref_item = nullptr;
            c->state = HOLE_NONE;
            c->lclass = 0;
        }
        if (!zones.empty())
            rulepaths_cut_by_zones(tools, zones.data(), static_cast<int>(zones.size()), &got);
        while (got != nullptr) {
            zcontour* c = got;
            got = c->next;
            c->next = nullptr;
            const float l = itemlist_length(c->items);
            // Half the value is added to the length for the short and medium limits, the whole
            // value for the long one. With a short limit of 20 and a value of 2, a length of 18.5
            // gives 19.5 and counts as short: class 0, meant for a lead-in, if the pointage allows
            // it, else class 1, which tries for a hole.
            const float w = 0.5f * t.value + l;
            // A contour a zone gave its hole keeps the class the zone gave.
            if (c->state != HOLE_NONE) {
            } else if (w < limits->short_limit + geom_tol)
                c->lclass = c->items->pointage == 0 ? 1 : 0;
            else if (w < limits->medium_limit + geom_tol)
                c->lclass = 1;
            else
                c->lclass = limits->long_limit <= l + t.value ? 3 : 2;
            // Classes 2 and 3 go to the long list, the rest to the short one. Contours cut by a
            // zone come with class 2 and so count as long whatever length is left.
            zcontour*** tail = c->lclass >= 2 ? &long_tail : &short_tail;
            **tail = c;
            *tail = &c->next;
        }
    }
    // Has to wait until both lists are complete, and the searches up to the insertion by travel
    // depend on it.
    r.grid.build(r.longs, r.shorts);
    for (zcontour* c = r.shorts; c != nullptr; c = c->next)
        contour_choose_hole_end(c, r);
    // A separate pass, because a lead-in gives its contour a positive state, and the choice of
    // hole ends reads the states of the neighbours. Mixing the two passes would change the choices
    // for later contours.
    for (zcontour* c = r.shorts; c != nullptr; c = c->next) {
        if (c->state != HOLE_NONE)
            continue;
        if (c->items->pointage != 0)
            contour_leadin(c, limits->leadin_step, r);
        else
            codegroups_add_chain(RULEPATH_NO_LEADIN, itemlist_copy(c->items), groups);
    }
    for (zcontour* c = r.longs; c != nullptr; c = c->next)
        if (c->state == HOLE_NONE)
            contour_place_hole(c, r);
    // Needs the holes of all long contours in place, since it looks at chains further down the
    // list.
    for (zcontour* c = r.longs; c != nullptr; c = c->next)
        contour_merge_end_hole(c, r);
    shortpaths_insert_by_travel(&r.shorts, &r.longs);
    leadins_check_clearance(r.longs, items, groups);

    std::vector<zitem*> circles(static_cast<size_t>(count), nullptr);
    std::vector<zitem**> circle_tails(static_cast<size_t>(count));
    for (size_t i = 0; i < circles.size(); ++i)
        circle_tails[i] = &circles[i];
    std::vector<pointset> circle_centres(static_cast<size_t>(count));
    // The short contours are in this list by now, so the loop covers them all. It turns each chain
    // to start at the end nearer its hole, joins the lead-in, and collects the circles by table
    // row.
    for (zcontour* c = r.longs; c != nullptr; c = c->next) {
        if (c->state != HOLE_NONE) {
            const zcoord_tag s = chain_start(c), e = chain_end(c);
            if (point_dist(e.x, e.y, c->point.x, c->point.y) < point_dist(s.x, s.y, c->point.x, c->point.y))
                chain_reverse(&c->items);
        }
        if (c->state >= LEADIN_START && c->ref_item != nullptr) {
            zitem* lead = c->ref_item;
            c->ref_item = nullptr;
            lead->type = leadin_type;
            lead->link = c->items;
            c->items = lead;
        }
        // Contours with a shared hole are left out, as the owner draws it. Lead-ins are included
        // and get a circle at their starting point.
        if (c->state >= 1) {
            int entry = 0;
            for (int i = 0; i < count; ++i)
                if (table[i].code == c->code)
                    entry = i;
            // Two owners may still have holes at the same point; the second is dropped if it falls
            // under the same row, while other rows keep circles of their own.
            if (!circle_centres[static_cast<size_t>(entry)].insert_new(c->point)) {
                zitem* k = item_new_circle(c->code, c->point.x, c->point.y, c->value);
                k->link = nullptr;
                *circle_tails[static_cast<size_t>(entry)] = k;
                circle_tails[static_cast<size_t>(entry)] = &k->link;
            }
        }
    }
    zoutpath* result = nullptr;
    zoutpath** result_tail = &result;
    auto append = [&result_tail](zoutpath* p) {
        *result_tail = p;
        // Walks to the true end, because what is appended may be a whole list, as with the other
        // paths.
        while (*result_tail != nullptr)
            result_tail = &(*result_tail)->next;
    };
    // With mode set each circle becomes a path of its own with the tool of its row; without it the
    // circles of all rows are joined into a single path.
    if (mode) {
        for (int i = 0; i < count; ++i) {
            zitem* list = circles[static_cast<size_t>(i)];
            while (list != nullptr) {
                zitem* one = list;
                list = one->link;
                one->link = nullptr;
                zoutpath* p = outpath_from_chain(one);
                p->tool = table[i].kind;
                p->zero_pointage = 1;
                append(p);
            }
        }
    } else {
        zitem* all = nullptr;
        for (int i = 0; i < count; ++i)
            itemlist_concat(circles[static_cast<size_t>(i)], &all);
        if (all != nullptr)
            append(outpath_from_chain(all));
    }
    if (others != nullptr)
        append(others);
    while (r.longs != nullptr) {
        zcontour* c = r.longs;
        r.longs = c->next;
        c->next = nullptr;
        zoutpath* p = outpath_from_chain(c->items);
        // Reads back the tool that was stored on the items at the start. For a contour with a
        // lead-in the first item is the lead, which carries the same subtype.
        p->tool = c->items != nullptr ? c->items->subtype : 0;
        p->zero_pointage = mode ? 1 : 0;
        append(p);
        // The items now belong to the path, so they are taken from the contour before it is
        // released.
        c->items = nullptr;
        contour_release(&c);
    }
    outpathlist_sort_by_tool(&result);
    for (zitem*& z : zones)
        itemlist_free(&z);
    *paths = result;
    return result;
}

namespace {

bool type_is_code(int16_t type, const zrulepathtype* table, int count)
{
    for (int i = 0; i < count; ++i)
        if (table[i].code == type)
            return true;
    return false;
}

// Strings the matching leaves into one chain through their link fields, in tree order from left to
// right, without taking them out of the tree. Old links are overwritten. The section reported is
// the one holding the last match, the nearest node with a header above it or the one passed in.
void items_by_codes(zitemtree* node, zitemtree* section, const zrulepathtype* table, int count, zitem*** tail,
                    zitemtree** out_section)
{
    if (node == nullptr)
        return;
    if (node->header != nullptr)
        section = node;
    if (node->item != nullptr) {
        zitem* it = node->item;
        if (it->kind == TLINE && type_is_code(it->type, table, count)) {
            it->link = nullptr;
            **tail = it;
            *tail = &it->link;
            *out_section = section;
        }
        return;
    }
    items_by_codes(node->left, section, table, count, tail, out_section);
    items_by_codes(node->right, section, table, count, tail, out_section);
}

// The line and arc leaves of the tree whose box meets the box.
void leaves_near(zitemtree* node, const zsize_tag& box, std::vector<zitemtree*>* out)
{
    if (node == nullptr)
        return;
    if (node->item == nullptr && node->left == nullptr && node->right == nullptr)
        return;
    const zsize_tag& e = node->extent;
    // Boxes that only touch are accepted. A whole branch is skipped on its node's extent alone, so
    // the extents must be up to date for leaves to be found.
    if (e.xmin > box.xmax || e.xmax < box.xmin || e.ymin > box.ymax || e.ymax < box.ymin)
        return;
    if (node->item != nullptr) {
        if (node->item->kind == TLINE)
            out->push_back(node);
        return;
    }
    leaves_near(node->left, box, out);
    leaves_near(node->right, box, out);
}

// Must follow a change to a leaf's item: leaves_near rejects by extent, and with stale boxes here
// or further up the tree a moved item could be missed.
void leaf_refresh(zitemtree* leaf)
{
    item_extent(leaf->item, &leaf->extent);
    itemtree_update_up(leaf);
}

}  // namespace

// The items in the returned chain are still leaves of the tree, so the chain is only a view and
// must not be freed as a list of its own. Without a match it is null, and so is the section.
zitem* section_items_by_codes(zitemtree* section, const zrulepathtype* table, int count, zitemtree** out_section)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    *out_section = nullptr;
    items_by_codes(section, section, table, count, &tail, out_section);
    return head;
}

// Pulls circles that sit on the end of a rule back along the rule and shortens the rule to the new
// centre. This happens only if exactly one rule passes within the radius and it ends at the
// centre. The tree's items are changed in place.
void rulecircles_to_rule_ends(zitemtree* section, const zrulepathtype* table, int count, float allowance)
{
    // The circles are listed before the first one is changed, so the moves do not disturb the walk
    // through the tree.
    std::vector<zitemtree*> circles;
    {
        std::vector<zitemtree*> all;
        leaves_near(section, zsize_tag{-1e30f, 1e30f, -1e30f, 1e30f}, &all);
        for (zitemtree* n : all)
            if (item_is_circle(n->item) && type_is_code(n->item->type, table, count))
                circles.push_back(n);
    }
    for (zitemtree* cn : circles) {
        zgeomline_tag& circle = item_as_line(cn->item)->seg;
        const zcoord_tag m = circle.centre;
        const float r = circle.radius;
        std::vector<zitemtree*> near;
        leaves_near(section, point_box(m, r + geom_tol), &near);
        zitemtree* rule = nullptr;
        int counted = 0;
        bool runs_in = false;
        float width = 0.0f;
        for (zitemtree* n : near) {
            zitem* it = n->item;
            int entry = -1;
            for (int i = 0; i < count && entry < 0; ++i)
                if (table[i].type == it->type)
                    entry = i;
            if (entry < 0 || n == cn)
                continue;
            const zgeomline_tag& s = item_as_line(it)->seg;
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&s, &m, &foot, &along, &off);
            float d = std::fabs(off);
            if (along < 0.0f)
                d = point_dist(m.x, m.y, s.start.x, s.start.y);
            else if (along > s.length)
                d = point_dist(m.x, m.y, s.end.x, s.end.y);
            if (!(d < r))
                continue;
            ++counted;
            rule = n;
            runs_in = point_same(&s.start, &m) || point_same(&s.end, &m);
            width = table[entry].width;
        }
        // The rule and its width come from the last hit, which is reliable only because a single
        // hit is required here.
        if (counted != 1 || !runs_in)
            continue;
        // The distance from the centre at which a strip of this width meets the circle, by
        // Pythagoras. A radius of 2.5 and a width of 3 give 6.25 - 2.25 = 4, so 2, and an
        // allowance of 0.5 leaves a move of 1.5. A rule as wide as the circle or wider gives no
        // positive value and is skipped.
        const float h2 = r * r - 0.25f * width * width;
        if (!(h2 > 0.0f))
            continue;
        const float a = std::sqrt(h2) - allowance;
        zgeomline_tag& s = item_as_line(rule->item)->seg;
        // The move must be noticeable and must leave some of the rule, so short rules keep their
        // circle where it is.
        if (!(a > geom_tol) || !(a < s.length))
            continue;
        const bool at_end = point_same(&s.end, &m);
        zcoord_tag p;
        seg_point_at(&s, at_end ? s.length - a : a, &p);
        seg_move_end(at_end ? 1 : 2, &p, &s);
        circle.centre = p;
        // Start and end are set to the same point straight below the new centre, which keeps the
        // item a full circle of the old radius.
        circle.start = zcoord_tag{p.x, p.y - r};
        circle.end = circle.start;
        leaf_refresh(rule);
        leaf_refresh(cn);
    }
}

// Gives a lead-in at the head of a section the type of the rule item behind it, which removes the
// mark set by rulepaths_build. Only the innermost sections are changed; a section that contains
// others just passes the work down.
void leadins_take_rule_type(zitemtree* tree)
{
    if (tree == nullptr)
        return;
    zitem* list = nullptr;
    bool has_sections = false;
    // Sub-sections are walked first; a section without any gets the fix.
    std::vector<zitemtree*> stack{tree};
    while (!stack.empty()) {
        zitemtree* n = stack.back();
        stack.pop_back();
        // The starting node has a header too when it is a section, so it is excluded here;
        // otherwise the function would call itself on the same node without end.
        if (n != tree && n->header != nullptr) {
            has_sections = true;
            leadins_take_rule_type(n);
            continue;
        }
        if (n->item == nullptr) {
            // The right branch is pushed first so that the left one is taken first.
            if (n->right != nullptr)
                stack.push_back(n->right);
            if (n->left != nullptr)
                stack.push_back(n->left);
        }
    }
    if (has_sections)
        return;
    section_item_list(tree, &list);
    if (list != nullptr && list->kind == TLINE && list->type == leadin_type && list->link != nullptr)
        list->type = list->link->type;
}

// Reports pairs of holes that are too close, split by split, so circles in different splits are
// not compared. Splits are looked up by number from 1 until one is missing. If not even the first
// exists, the whole section is checked once as a single split.
void splitholes_mark_close(zitemtree* section, const zrulepathtype* table, int count, zcodegroups* groups)
{
    char name[11];
    for (int k = 1;; ++k) {
        split_section_name(k, name);
        zitemtree* split = first_subsection_named(section, name);
        if (split == nullptr && k > 1)
            break;
        if (split == nullptr)
            split = section;
        std::vector<const zitem*> circles;
        collect_circles(split, table, count, &circles);
        for (const zitem* a : circles) {
            const zcoord_tag ca = item_as_line(a)->seg.centre;
            for (const zitem* b : circles) {
                // Only the same item is skipped, so each close pair is met from both sides and
                // adds two lines between the centres, one in each direction.
                if (a == b)
                    continue;
                const zcoord_tag cb = item_as_line(b)->seg.centre;
                if (point_dist(ca.x, ca.y, cb.x, cb.y) < hole_clearance) {
                    zitem* report = nullptr;
                    itemlist_add_line(&report, 0, &ca, &cb);
                    codegroups_add_chain(RULEPATH_HOLES_CLOSE, report, groups);
                }
            }
        }
        if (split == section)
            break;
    }
}
