// Line resequencing. A group's pieces become chains between the points
// where they branch (geometric mode) or are the group's own sections and
// lines (section mode); the chain ends are the nodes of a graph. Nodes of
// odd degree are paired by pen-up moves and the graph is drawn as one walk
// that uses every chain once, preferring at each node the chains of the
// rule code drawn last.

#include "kernel/tooling/reseq.h"
#include "kernel/core/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "kernel/geom/chain.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

// A chain of section mode, filled while the stream comes in.
struct zreseqchain {
    zitem* items;
    zitem* tail;
    zcoord_tag start;
    zcoord_tag end;
    bool has_start;
    zreseqchain* next;
};

namespace {

constexpr int KW_NEAR = 169;
constexpr int KW_TOP = 268;
constexpr int EXACT_MAX = 8;             // odd nodes left to the exhaustive pairing
constexpr int SECTION_ITEMS_MAX = 100;   // items of one "LINES" section
constexpr float CLOSE_CHAIN_GAP = 7.0f;  // a long chain ending this near its start counts as closed
constexpr int CLOSE_CHAIN_ITEMS = 5;
constexpr double NO_COST = 1e11;
constexpr float CELL = 0.01f;            // node index cell: twice the point tolerance

bool user_code(int16_t t) { return t >= 41 && t <= 79; }
bool one_way_code(int16_t t) { return t == 10 || t == 12; }

// One chain of the graph: its items in stored direction, its end nodes.
struct zrchain {
    zitem* items;
    int16_t code;
    int32_t count;      // items, nested sections counted item by item
    int32_t from;       // node at the stored start
    int32_t to;         // node at the stored end
    bool may_reverse;
};

struct zrnode {
    zcoord_tag p;
    std::vector<int32_t> halves;   // half-edge h: chain h / 2, leaving from its start (even) or end (odd)
    int32_t group;
    int32_t partner;
};

struct zrgraph {
    std::vector<zrchain> chains;
    std::vector<zrnode> nodes;
};

int32_t node_add(zrgraph* g, const zcoord_tag& p)
{
    g->nodes.push_back(zrnode{p, {}, 0, -1});
    return static_cast<int32_t>(g->nodes.size() - 1);
}

int32_t find_root(std::vector<int32_t>& parent, int32_t a)
{
    while (parent[static_cast<size_t>(a)] != a) {
        parent[static_cast<size_t>(a)] = parent[static_cast<size_t>(parent[static_cast<size_t>(a)])];
        a = parent[static_cast<size_t>(a)];
    }
    return a;
}

// Item ends within the point tolerance share one node: the points are
// hashed by cell, each cell holding a chain of its points.
struct znodeindex {
    std::unordered_map<uint64_t, int32_t> cells;   // first point of the cell
    std::vector<int32_t> next;                       // the cell's next point
    static int64_t cell_of(float v) { return static_cast<int64_t>(std::floor(v / CELL)); }
    static uint64_t key(int64_t cx, int64_t cy)
    {
        return (static_cast<uint64_t>(cx) << 32) ^ (static_cast<uint64_t>(cy) & 0xffffffffu);
    }
    int32_t find_or_add(std::vector<zcoord_tag>* points, const zcoord_tag& p)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e9f || std::fabs(p.y) > 1e9f) {
            points->push_back(p);   // a point no other can share
            next.push_back(-1);
            return static_cast<int32_t>(points->size() - 1);
        }
        const int64_t cx = cell_of(p.x), cy = cell_of(p.y);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto it = cells.find(key(cx + dx, cy + dy));
                if (it == cells.end())
                    continue;
                for (int32_t n = it->second; n >= 0; n = next[static_cast<size_t>(n)])
                    if (point_same(&(*points)[static_cast<size_t>(n)], &p))
                        return n;
            }
        points->push_back(p);
        const int32_t n = static_cast<int32_t>(points->size() - 1);
        auto [it, fresh] = cells.emplace(key(cx, cy), n);
        next.push_back(fresh ? -1 : it->second);
        it->second = n;
        return n;
    }
};

bool item_flippable(const zitem* it) { return !user_code(it->type) && !one_way_code(it->type); }

// A chain may be drawn against its direction when none of its items has a
// user rule code and, with a rule of code 10 or 12, it is neither closed
// nor a long chain ending near its start.
bool chain_may_reverse(const zitem* items, int count)
{
    bool one_way = false;
    const zitem* last = items;
    for (const zitem* it = items; it; it = it->link) {
        if (user_code(it->type))
            return false;
        if (one_way_code(it->type))
            one_way = true;
        last = it;
    }
    if (!one_way)
        return true;
    const zcoord_tag a = item_start_point_val(items), b = item_end_point_val(last);
    const float gap = std::hypot(a.x - b.x, a.y - b.y);
    if (point_same(&a, &b))
        return false;
    return !(count >= CLOSE_CHAIN_ITEMS && gap <= CLOSE_CHAIN_GAP);
}

// Geometric mode: the items (consumed) joined into chains between branch
// points. An item is only turned to continue a chain when its rule allows.
void graph_from_items(zitem* list, zrgraph* g)
{
    std::vector<zitem*> items = itemlist_to_vector(list);
    for (zitem* it : items)
        it->link = nullptr;
    const size_t n = items.size();
    std::vector<zcoord_tag> points;
    points.reserve(n * 2);
    znodeindex index;
    index.cells.reserve(n * 2);
    std::vector<int32_t> ends(n * 2);   // node of item i's start (2i) and end (2i + 1)
    for (size_t i = 0; i < n; ++i) {
        zcoord_tag s, e;
        item_end_points(items[i], &s, &e);
        ends[2 * i] = index.find_or_add(&points, s);
        ends[2 * i + 1] = index.find_or_add(&points, e);
    }
    // Incidences per point (item end ids), compressed.
    std::vector<int32_t> first(points.size() + 1, 0);
    for (int32_t p : ends)
        ++first[static_cast<size_t>(p) + 1];
    for (size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    std::vector<int32_t> inc(ends.size());
    {
        std::vector<int32_t> fill(first.begin(), first.end() - 1);
        for (size_t k = 0; k < ends.size(); ++k)
            inc[static_cast<size_t>(fill[static_cast<size_t>(ends[k])]++)] = static_cast<int32_t>(k);
    }
    auto degree = [&](int32_t p) { return first[static_cast<size_t>(p) + 1] - first[static_cast<size_t>(p)]; };
    // The other item end at a point of degree 2.
    auto other_end = [&](int32_t p, int32_t end_id) {
        const int32_t a = inc[static_cast<size_t>(first[static_cast<size_t>(p)])];
        const int32_t b = inc[static_cast<size_t>(first[static_cast<size_t>(p)]) + 1];
        return a == end_id ? b : a;
    };
    std::vector<uint8_t> used(n, 0);
    std::vector<int32_t> node_of_point(points.size(), -1);
    auto node_at = [&](int32_t p) {
        int32_t& nd = node_of_point[static_cast<size_t>(p)];
        if (nd < 0)
            nd = node_add(g, points[static_cast<size_t>(p)]);
        return nd;
    };
    // Whether item j (met at its end `end_id`) may join a chain that arrives
    // at that end: it continues in its own direction or may be turned.
    auto joinable = [&](int32_t end_id, bool arriving_at_start) {
        const size_t j = static_cast<size_t>(end_id / 2);
        if (used[j])
            return false;
        const bool at_start = (end_id % 2) == 0;
        return at_start == arriving_at_start || item_flippable(items[j]);
    };
    for (size_t seed = 0; seed < n; ++seed) {
        if (used[seed])
            continue;
        // Walk back to the chain's first item.
        size_t head = seed;
        int32_t head_start_end = static_cast<int32_t>(2 * seed);   // the end id at the chain's start
        used[seed] = 1;
        std::vector<std::pair<size_t, bool>> back;   // items before the seed, nearest first; flip flag
        for (;;) {
            const int32_t p = ends[static_cast<size_t>(head_start_end)];
            if (degree(p) != 2)
                break;
            const int32_t o = other_end(p, head_start_end);
            if (!joinable(o, false))
                break;
            const size_t j = static_cast<size_t>(o / 2);
            used[j] = 1;
            const bool flip = (o % 2) == 0;   // met at its start: turn it to end here
            back.emplace_back(j, flip);
            head = j;
            head_start_end = flip ? o + 1 : o - 1;
        }
        (void)head;
        zitem* chain = nullptr;
        zitem* tail = nullptr;
        for (auto it = back.rbegin(); it != back.rend(); ++it) {
            zitem* item = items[it->first];
            if (it->second)
                item_reverse(item);
            itemlist_append_tail(item, &chain, &tail);
        }
        itemlist_append_tail(items[seed], &chain, &tail);
        // Forward from the seed.
        int32_t tail_end = static_cast<int32_t>(2 * seed + 1);
        for (;;) {
            const int32_t p = ends[static_cast<size_t>(tail_end)];
            if (degree(p) != 2)
                break;
            const int32_t o = other_end(p, tail_end);
            if (!joinable(o, true))
                break;
            const size_t j = static_cast<size_t>(o / 2);
            used[j] = 1;
            const bool flip = (o % 2) == 1;
            if (flip)
                item_reverse(items[j]);
            itemlist_append_tail(items[j], &chain, &tail);
            tail_end = flip ? o - 1 : o + 1;
        }
        zrchain c{};
        c.items = chain;
        c.code = chain->type;
        c.count = itemlist_count(chain);
        c.from = node_at(ends[static_cast<size_t>(head_start_end)]);
        c.to = node_at(ends[static_cast<size_t>(tail_end)]);
        c.may_reverse = chain_may_reverse(chain, c.count);
        g->chains.push_back(c);
    }
}

// Half-edges attached in chain order; groups by union of chain ends.
void graph_link(zrgraph* g)
{
    for (size_t c = 0; c < g->chains.size(); ++c) {
        g->nodes[static_cast<size_t>(g->chains[c].from)].halves.push_back(static_cast<int32_t>(2 * c));
        g->nodes[static_cast<size_t>(g->chains[c].to)].halves.push_back(static_cast<int32_t>(2 * c + 1));
    }
    std::vector<int32_t> parent(g->nodes.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (const zrchain& c : g->chains) {
        const int32_t a = find_root(parent, c.from), b = find_root(parent, c.to);
        if (a != b)
            parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
    for (size_t k = 0; k < g->nodes.size(); ++k)
        g->nodes[k].group = find_root(parent, static_cast<int32_t>(k));
}

double dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The odd nodes in node order, after every group without one was opened.
std::vector<int32_t> odd_nodes_open(zrgraph* g)
{
    std::vector<uint8_t> has_odd(g->nodes.size(), 0), seen(g->nodes.size(), 0);
    for (const zrnode& nd : g->nodes)
        if (nd.halves.size() % 2 == 1)
            has_odd[static_cast<size_t>(nd.group)] = 1;
    const size_t count = g->nodes.size();
    for (size_t k = 0; k < count; ++k) {
        zrnode& nd = g->nodes[k];
        const size_t grp = static_cast<size_t>(nd.group);
        if (has_odd[grp] || seen[grp] || nd.halves.empty())
            continue;
        seen[grp] = 1;
        const int32_t h = nd.halves.back();
        nd.halves.pop_back();
        const zcoord_tag p = nd.p;
        const int32_t group = nd.group;
        const int32_t added = node_add(g, p);   // may move the node array
        g->nodes[static_cast<size_t>(added)].halves.push_back(h);
        g->nodes[static_cast<size_t>(added)].group = group;
        zrchain& c = g->chains[static_cast<size_t>(h / 2)];
        (h % 2 == 0 ? c.from : c.to) = added;
    }
    std::vector<int32_t> odd;
    for (size_t k = 0; k < g->nodes.size(); ++k)
        if (g->nodes[k].halves.size() % 2 == 1)
            odd.push_back(static_cast<int32_t>(k));
    return odd;
}

// Greedy pairing while more than EXACT_MAX odd nodes are left. Nodes are
// looked up in a grid over their box when the threshold covers few cells.
struct zpairgrid {
    zsize_tag box{};
    float cell = 1.0f;
    int nx = 1, ny = 1;
    std::vector<std::vector<int32_t>> cells;   // positions in the odd list
    void build(const zrgraph& g, const std::vector<int32_t>& odd)
    {
        box = {1e30f, -1e30f, 1e30f, -1e30f};
        for (int32_t n : odd) {
            const zcoord_tag& p = g.nodes[static_cast<size_t>(n)].p;
            box.xmin = std::min(box.xmin, p.x);
            box.xmax = std::max(box.xmax, p.x);
            box.ymin = std::min(box.ymin, p.y);
            box.ymax = std::max(box.ymax, p.y);
        }
        const double w = std::max(1e-3, static_cast<double>(box.xmax) - box.xmin);
        const double h = std::max(1e-3, static_cast<double>(box.ymax) - box.ymin);
        const double per = std::sqrt(w * h / std::max<size_t>(1, odd.size()));
        cell = static_cast<float>(std::max({per, w / 2048.0, h / 2048.0, 1e-3}));
        nx = std::max(1, std::min(2048, static_cast<int>(w / cell) + 1));
        ny = std::max(1, std::min(2048, static_cast<int>(h / cell) + 1));
        cells.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny), {});
        for (size_t k = 0; k < odd.size(); ++k)
            cells[index_of(g.nodes[static_cast<size_t>(odd[k])].p)].push_back(static_cast<int32_t>(k));
    }
    int cx(float x) const { return std::clamp(static_cast<int>((x - box.xmin) / cell), 0, nx - 1); }
    int cy(float y) const { return std::clamp(static_cast<int>((y - box.ymin) / cell), 0, ny - 1); }
    size_t index_of(const zcoord_tag& p) const
    {
        return static_cast<size_t>(cy(p.y)) * static_cast<size_t>(nx) + static_cast<size_t>(cx(p.x));
    }
};

// Positions of the odd list still to visit, in order: a bit per position.
struct zvisitset {
    std::vector<uint64_t> words;
    void init(size_t n)
    {
        words.assign((n + 63) / 64, 0);
        for (size_t k = 0; k < n; ++k)
            set(k);
    }
    void set(size_t k) { words[k / 64] |= uint64_t{1} << (k % 64); }
    void clear(size_t k) { words[k / 64] &= ~(uint64_t{1} << (k % 64)); }
    // The first position at or after k, or SIZE_MAX.
    size_t next(size_t k) const
    {
        size_t w = k / 64;
        if (w >= words.size())
            return SIZE_MAX;
        uint64_t bits = words[w] & (~uint64_t{0} << (k % 64));
        while (!bits) {
            if (++w >= words.size())
                return SIZE_MAX;
            bits = words[w];
        }
        return w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    }
};

struct zpairing {
    zrgraph* g;
    std::vector<int32_t> odd;            // odd nodes, node order
    std::vector<uint8_t> alive;          // per position in odd
    std::vector<int32_t> parent;         // union of groups (node ids)
    std::vector<int32_t> odd_in_group;   // per group root: odd nodes left
    std::vector<std::vector<int32_t>> members;   // per group root: alive positions in odd
    std::vector<int32_t> member_at;               // per position: its index in its group's members
    zvisitset visit;                     // alive positions not known to lack a partner
    zvisitset live;                      // alive positions
    size_t left = 0;

    int32_t group(int32_t node) { return find_root(parent, g->nodes[static_cast<size_t>(node)].group); }
    bool candidate(int32_t u, int32_t v, bool other_group_only)
    {
        return u != v && (!other_group_only || group(u) != group(v));
    }
    void member_drop(size_t k)
    {
        auto& m = members[static_cast<size_t>(group(odd[k]))];
        const int32_t at = member_at[k];
        m[static_cast<size_t>(at)] = m.back();
        member_at[static_cast<size_t>(m.back())] = at;
        m.pop_back();
    }
    void take(size_t a, size_t b)
    {
        const int32_t u = odd[a], v = odd[b];
        g->nodes[static_cast<size_t>(u)].partner = v;
        g->nodes[static_cast<size_t>(v)].partner = u;
        member_drop(a);
        member_drop(b);
        alive[a] = alive[b] = 0;
        visit.clear(a);
        visit.clear(b);
        live.clear(a);
        live.clear(b);
        left -= 2;
        const int32_t ga = group(u), gb = group(v);
        if (ga != gb) {
            // A node that found no partner may find one now only when its
            // group was small (its own nodes were no candidates): those few
            // are visited again.
            for (int32_t gr : {ga, gb})
                if (odd_in_group[static_cast<size_t>(gr)] < 3)
                    for (int32_t k : members[static_cast<size_t>(gr)])
                        visit.set(static_cast<size_t>(k));
            int32_t root = ga, other = gb;
            if (members[static_cast<size_t>(root)].size() < members[static_cast<size_t>(other)].size())
                std::swap(root, other);
            parent[static_cast<size_t>(other)] = root;
            odd_in_group[static_cast<size_t>(root)] += odd_in_group[static_cast<size_t>(other)];
            auto& into = members[static_cast<size_t>(root)];
            for (int32_t k : members[static_cast<size_t>(other)]) {
                member_at[static_cast<size_t>(k)] = static_cast<int32_t>(into.size());
                into.push_back(k);
            }
            std::vector<int32_t>().swap(members[static_cast<size_t>(other)]);
        }
        odd_in_group[static_cast<size_t>(group(u))] -= 2;
    }
};

// Greedy pairing while more than EXACT_MAX odd nodes are left. The odd
// nodes are visited in list order; the first with a candidate nearer than
// the threshold is paired with the first such candidate in list order. A
// node that found none is not visited again until the threshold grows or
// its group merges, since only those can give it one. When no node finds a
// candidate, the nearest pair of all is taken and the threshold follows its
// distance.
void pair_greedy(zpairing* s)
{
    zrgraph& g = *s->g;
    zpairgrid grid;
    grid.build(g, s->odd);
    s->visit.init(s->odd.size());
    s->live.init(s->odd.size());
    double d = 0.0;
    double last_threshold = 0.0;
    auto cell_items = [&](int x, int y) -> const std::vector<int32_t>& {
        return grid.cells[static_cast<size_t>(y) * static_cast<size_t>(grid.nx) + static_cast<size_t>(x)];
    };
    while (s->left > EXACT_MAX) {
        const double threshold = s->left > 1000 ? d * 4 + 20 : s->left > 100 ? d * 2 : s->left > 30 ? d * 1.1 : d + 0.005;
        // The threshold also grows without a new d where the count of odd
        // nodes falls to 30 (d + 0.005 exceeds 1.1 d for d below 0.05): the
        // nodes passed over may then have a candidate, and the visit starts
        // from the first one again.
        if (threshold > last_threshold)
            for (size_t a = 0; a < s->odd.size(); ++a)
                if (s->alive[a])
                    s->visit.set(a);
        last_threshold = threshold;
        const int reach = static_cast<int>(threshold / grid.cell) + 1;
        const bool by_grid = static_cast<double>(2 * reach + 1) * (2 * reach + 1) < static_cast<double>(s->left);
        bool taken = false;
        for (size_t a = s->visit.next(0); a != SIZE_MAX && !taken; a = s->visit.next(a + 1)) {
            const int32_t u = s->odd[a];
            const zcoord_tag& p = g.nodes[static_cast<size_t>(u)].p;
            const bool other_only = s->odd_in_group[static_cast<size_t>(s->group(u))] < 3;
            size_t hit = SIZE_MAX;
            auto consider = [&](size_t b) {
                if (b >= hit || !s->alive[b] || !s->candidate(u, s->odd[b], other_only))
                    return;
                if (dist(p, g.nodes[static_cast<size_t>(s->odd[b])].p) < threshold)
                    hit = b;
            };
            if (by_grid) {
                const int x0 = grid.cx(p.x), y0 = grid.cy(p.y);
                for (int y = std::max(0, y0 - reach); y <= std::min(grid.ny - 1, y0 + reach); ++y)
                    for (int x = std::max(0, x0 - reach); x <= std::min(grid.nx - 1, x0 + reach); ++x)
                        for (int32_t b : cell_items(x, y))
                            consider(static_cast<size_t>(b));
            } else {
                // In list order: the first candidate within the threshold is the one.
                for (size_t b = s->live.next(0); b != SIZE_MAX && hit == SIZE_MAX; b = s->live.next(b + 1))
                    consider(b);
            }
            if (hit != SIZE_MAX) {
                s->take(a, hit);
                taken = true;
            } else {
                s->visit.clear(a);
            }
        }
        if (taken)
            continue;
        // No pair within the threshold: the nearest pair of all.
        double best = NO_COST;
        size_t best_a = 0, best_b = 0;
        for (size_t a = 0; a < s->odd.size(); ++a) {
            if (!s->alive[a])
                continue;
            const int32_t u = s->odd[a];
            const zcoord_tag& p = g.nodes[static_cast<size_t>(u)].p;
            const bool other_only = s->odd_in_group[static_cast<size_t>(s->group(u))] < 3;
            double near = NO_COST;
            size_t near_b = SIZE_MAX;
            auto consider = [&](size_t b) {
                if (!s->alive[b] || !s->candidate(u, s->odd[b], other_only))
                    return;
                const double dd = dist(p, g.nodes[static_cast<size_t>(s->odd[b])].p);
                if (dd < near || (dd == near && b < near_b)) {
                    near = dd;
                    near_b = b;
                }
            };
            const int x0 = grid.cx(p.x), y0 = grid.cy(p.y);
            // Rings of cells outwards until nothing nearer than the best so
            // far (this node's or the best pair's) can lie further out.
            auto ring_cell = [&](int x, int y) {
                if (x < 0 || y < 0 || x >= grid.nx || y >= grid.ny)
                    return;
                for (int32_t b : cell_items(x, y))
                    consider(static_cast<size_t>(b));
            };
            for (int r = 0; r <= grid.nx + grid.ny; ++r) {
                if ((r - 1) * static_cast<double>(grid.cell) > std::min(near, best))
                    break;
                if (r == 0) {
                    ring_cell(x0, y0);
                    continue;
                }
                for (int x = x0 - r; x <= x0 + r; ++x) {
                    ring_cell(x, y0 - r);
                    ring_cell(x, y0 + r);
                }
                for (int y = y0 - r + 1; y <= y0 + r - 1; ++y) {
                    ring_cell(x0 - r, y);
                    ring_cell(x0 + r, y);
                }
            }
            if (near_b != SIZE_MAX && near < best) {
                best = near;
                best_a = a;
                best_b = near_b;
            }
        }
        if (best >= NO_COST)
            return;   // no pair possible
        s->take(best_a, best_b);
        d = best;
        for (size_t a = 0; a < s->odd.size(); ++a)
            if (s->alive[a])
                s->visit.set(a);
    }
}

// Exhaustive pairing of the last odd nodes: the arrangement s1 e1 s2 e2 ...
// of least pen-up travel; each end becomes the partner of the next start.
struct zexact {
    zpairing* s;
    std::vector<int32_t> nodes;     // remaining odd nodes
    std::vector<int32_t> grp;       // their group, changed while searching
    std::vector<uint8_t> used;
    std::vector<int32_t> order, best_order;
    bool near_given;
    zcoord_tag near;
    double best = NO_COST;

    zcoord_tag at(int k) const { return s->g->nodes[static_cast<size_t>(nodes[static_cast<size_t>(k)])].p; }
    void search(double cost)
    {
        const size_t n = nodes.size();
        if (order.size() == n) {
            best = cost;
            best_order = order;
            return;
        }
        for (size_t a = 0; a < n; ++a) {
            if (used[a])
                continue;
            double c = cost;
            if (order.empty())
                c = near_given ? dist(near, at(static_cast<int>(a))) : 0.0;
            else
                c += dist(at(order.back()), at(static_cast<int>(a)));
            if (!(c < best))
                continue;
            used[a] = 1;
            order.push_back(static_cast<int32_t>(a));
            const bool last_pair = order.size() + 1 == n;
            // A start in another group than the first: its group counts as
            // the first's for the rest of this branch.
            std::vector<std::pair<size_t, int32_t>> changed;
            const int32_t g1 = grp[static_cast<size_t>(order.front())];
            if (grp[a] != g1) {
                const int32_t ga = grp[a];
                for (size_t k = 0; k < n; ++k)
                    if ((!used[k] || k == a) && grp[k] == ga) {
                        changed.emplace_back(k, grp[k]);
                        grp[k] = g1;
                    }
            }
            for (size_t b = 0; b < n; ++b) {
                if (used[b] || (!last_pair && grp[b] != grp[a]))
                    continue;
                used[b] = 1;
                order.push_back(static_cast<int32_t>(b));
                search(c);
                order.pop_back();
                used[b] = 0;
            }
            for (auto& [k, old] : changed)
                grp[k] = old;
            order.pop_back();
            used[a] = 0;
        }
    }
};

// Orders the odd nodes into pen-up pairs; returns the start of the walk.
int32_t pair_odd_nodes(zrgraph* g, std::vector<int32_t> odd, bool near_given, const zcoord_tag& near)
{
    if (odd.empty())
        return g->nodes.empty() ? -1 : 0;
    if (odd.size() == 2 && near_given
        && dist(near, g->nodes[static_cast<size_t>(odd[1])].p) < dist(near, g->nodes[static_cast<size_t>(odd[0])].p))
        std::swap(odd[0], odd[1]);
    if (odd.size() < 3)
        return odd[0];
    zpairing s;
    s.g = g;
    s.odd = odd;
    s.alive.assign(odd.size(), 1);
    s.parent.resize(g->nodes.size());
    std::iota(s.parent.begin(), s.parent.end(), 0);
    s.odd_in_group.assign(g->nodes.size(), 0);
    for (int32_t n : odd)
        ++s.odd_in_group[static_cast<size_t>(g->nodes[static_cast<size_t>(n)].group)];
    s.members.assign(g->nodes.size(), {});
    s.member_at.assign(odd.size(), 0);
    for (size_t k = 0; k < odd.size(); ++k) {
        auto& m = s.members[static_cast<size_t>(g->nodes[static_cast<size_t>(odd[k])].group)];
        s.member_at[k] = static_cast<int32_t>(m.size());
        m.push_back(static_cast<int32_t>(k));
    }
    s.left = odd.size();
    pair_greedy(&s);
    zexact x{&s, {}, {}, {}, {}, {}, near_given, near};
    for (size_t k = 0; k < s.odd.size(); ++k)
        if (s.alive[k]) {
            x.nodes.push_back(s.odd[k]);
            x.grp.push_back(s.group(s.odd[k]));
        }
    if (x.nodes.empty())
        return odd[0];
    if (x.nodes.size() > EXACT_MAX) {
        // Not reached by the greedy stage's rules; paired in order rather
        // than searched.
        for (size_t k = 1; k + 1 < x.nodes.size(); k += 2) {
            g->nodes[static_cast<size_t>(x.nodes[k])].partner = x.nodes[k + 1];
            g->nodes[static_cast<size_t>(x.nodes[k + 1])].partner = x.nodes[k];
        }
        return x.nodes[0];
    }
    x.used.assign(x.nodes.size(), 0);
    x.search(0.0);
    if (x.best_order.size() != x.nodes.size())
        return x.nodes[0];
    for (size_t k = 1; k + 1 < x.best_order.size(); k += 2) {
        const int32_t e = x.nodes[static_cast<size_t>(x.best_order[k])];
        const int32_t st = x.nodes[static_cast<size_t>(x.best_order[k + 1])];
        g->nodes[static_cast<size_t>(e)].partner = st;
        g->nodes[static_cast<size_t>(st)].partner = e;
    }
    return x.nodes[static_cast<size_t>(x.best_order[0])];
}

// The walk: every chain once, pen-up moves along partner links only where a
// node has no chain left. A step prefers the chains of the rule code drawn
// last (code 2 at first). Gives the half-edges in walking order (-1 for a
// pen-up move); false when chains were left over.
bool graph_walk(zrgraph* g, int32_t start, std::vector<int32_t>* trail)
{
    const size_t nchains = g->chains.size();
    std::vector<uint8_t> used(nchains, 0);
    std::vector<uint8_t> partner_used(g->nodes.size(), 0);
    std::vector<size_t> cursor(g->nodes.size(), 0);
    // Stack of (node, half-edge used to arrive, -1 for a pen-up, -2 at the start).
    std::vector<std::pair<int32_t, int32_t>> stack;
    std::vector<int32_t> reversed;
    stack.emplace_back(start, -2);
    int16_t last_code = 2;
    size_t used_count = 0;
    while (!stack.empty()) {
        const int32_t v = stack.back().first;
        zrnode& nd = g->nodes[static_cast<size_t>(v)];
        size_t& cur = cursor[static_cast<size_t>(v)];
        while (cur < nd.halves.size() && used[static_cast<size_t>(nd.halves[cur] / 2)])
            ++cur;
        int32_t pick = -1;
        for (size_t k = cur; k < nd.halves.size(); ++k) {
            const int32_t h = nd.halves[k];
            if (used[static_cast<size_t>(h / 2)])
                continue;
            if (pick < 0)
                pick = h;
            if (g->chains[static_cast<size_t>(h / 2)].code == last_code) {
                pick = h;
                break;
            }
        }
        if (pick >= 0) {
            const zrchain& c = g->chains[static_cast<size_t>(pick / 2)];
            used[static_cast<size_t>(pick / 2)] = 1;
            ++used_count;
            last_code = c.code;
            stack.emplace_back(pick % 2 == 0 ? c.to : c.from, pick);
            continue;
        }
        if (nd.partner >= 0 && !partner_used[static_cast<size_t>(v)]) {
            partner_used[static_cast<size_t>(v)] = 1;
            partner_used[static_cast<size_t>(nd.partner)] = 1;
            stack.emplace_back(nd.partner, -1);
            continue;
        }
        reversed.push_back(stack.back().second);
        stack.pop_back();
    }
    trail->assign(reversed.rbegin(), reversed.rend());
    if (!trail->empty() && trail->front() == -2)
        trail->erase(trail->begin());
    return used_count == nchains;
}

// Section mode: a chain's items reversed with each nested section kept as
// one block in its own order.
void chain_reverse_blocks(zitem** items)
{
    std::vector<std::pair<zitem*, zitem*>> blocks;
    zitem* it = *items;
    while (it) {
        zitem* first = it;
        zitem* last = it;
        if (it->kind == TSECTION) {
            int depth = 0;
            for (zitem* k = it; k; k = k->link) {
                if (k->kind == TSECTION)
                    ++depth;
                else if (k->kind == TNULL)
                    --depth;
                last = k;
                if (depth == 0)
                    break;
            }
        }
        it = last->link;
        last->link = nullptr;
        blocks.emplace_back(first, last);
    }
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
        if (!head)
            head = b->first;
        else
            tail->link = b->first;
        tail = b->second;
    }
    *items = head;
}

const zitem* chain_last(const zitem* items)
{
    while (items && items->link)
        items = items->link;
    return items;
}

void out_append(zreseqstate* s, zitem* item) { itemlist_append_tail(item, &s->out, &s->out_tail); }

void out_append_list(zreseqstate* s, zitem* list)
{
    while (list) {
        zitem* next = list->link;
        list->link = nullptr;
        out_append(s, list);
        list = next;
    }
}

zitem* section_item_named(const char* name)
{
    zitem* sec = item_new_section();
    char padded[section_name_len + 1];
    std::snprintf(padded, sizeof padded, "%-10.10s", name);
    std::memcpy(item_as_section(sec)->name, padded, section_name_len);
    return sec;
}

// Resequences the collected group into the output.
void group_resequence(zreseqstate* s, float unit)
{
    zcoord_tag near{0, 0};
    const bool near_given = opt_given(KW_NEAR);
    if (near_given)
        opt_get_point(KW_NEAR, unit, &near);
    msgcode_clear();
    zrgraph g;
    if (s->section_mode) {
        for (zreseqchain* c = s->chains; c; c = c->next) {
            zrchain rc{};
            rc.items = c->items;
            rc.code = 0;
            for (const zitem* it = c->items; it; it = it->link)
                if (item_is_curve(it)) {
                    rc.code = it->type;
                    break;
                }
            rc.count = itemlist_count(c->items);
            rc.from = node_add(&g, c->start);
            rc.to = node_add(&g, c->end);
            rc.may_reverse = true;
            c->items = nullptr;
            g.chains.push_back(rc);
        }
    } else {
        graph_from_items(s->items, &g);
        s->items = nullptr;
        s->items_tail = nullptr;
    }
    if (g.chains.empty())
        return;
    graph_link(&g);
    std::vector<int32_t> odd = odd_nodes_open(&g);
    const int32_t start = pair_odd_nodes(&g, std::move(odd), near_given, near);
    std::vector<int32_t> trail;
    const bool whole = start >= 0 && graph_walk(&g, start, &trail);
    if (!whole)
        console_write_line("*** Problem in RESEQ process.");
    out_append(s, section_item_named(""));
    int section_no = 0;
    int in_section = 0;
    bool open = false;
    zcoord_tag last_end{0, 0};
    for (int32_t h : trail) {
        if (h < 0)
            continue;
        zrchain& c = g.chains[static_cast<size_t>(h / 2)];
        if (h % 2 == 1 && s->reverse) {
            if (s->section_mode)
                chain_reverse_blocks(&c.items);
            else if (c.may_reverse)
                chain_reverse(&c.items);
        }
        if (!s->section_mode && c.items) {
            const zcoord_tag first = item_start_point_val(c.items);
            if (!open || !point_same(&first, &last_end) || in_section + c.count > SECTION_ITEMS_MAX) {
                if (open)
                    out_append(s, item_new_end());
                char name[16];
                text_format(name, sizeof name, "LINES%d", ++section_no);
                out_append(s, section_item_named(name));
                open = true;
                in_section = 0;
            }
            in_section += c.count;
            last_end = item_end_point_val(chain_last(c.items));
        }
        out_append_list(s, c.items);
        c.items = nullptr;
    }
    // Chains the walk could not reach are not lost: each follows after a
    // pen-up move, in the order they were collected.
    for (zrchain& c : g.chains) {
        if (c.items == nullptr)
            continue;
        if (!s->section_mode) {
            if (open)
                out_append(s, item_new_end());
            char name[16];
            text_format(name, sizeof name, "LINES%d", ++section_no);
            out_append(s, section_item_named(name));
            open = true;
        }
        out_append_list(s, c.items);
        c.items = nullptr;
    }
    if (open)
        out_append(s, item_new_end());
    out_append(s, item_new_end());
}

zreseqchain* chain_open(zreseqstate* s)
{
    zreseqchain* c = new zreseqchain{};
    if (!s->chains)
        s->chains = c;
    else {
        zreseqchain* t = s->chains;
        while (t->next)
            t = t->next;
        t->next = c;
    }
    s->current = c;
    ++s->chain_count;
    return c;
}

void chains_free(zreseqstate* s)
{
    while (s->chains) {
        zreseqchain* c = s->chains;
        s->chains = c->next;
        itemlist_free(&c->items);
        delete c;
    }
    s->current = nullptr;
    s->chain_count = 0;
}

void chain_add(zreseqchain* c, zitem* copy) { itemlist_append_tail(copy, &c->items, &c->tail); }

// Drops the section and null items of a stream.
void stream_flatten(zitem** list)
{
    zitem* out = nullptr;
    zitem* tail = nullptr;
    while (*list) {
        zitem* it = *list;
        *list = it->link;
        it->link = nullptr;
        if (it->kind == TSECTION || it->kind == TNULL)
            item_free(&it);
        else
            itemlist_append_tail(it, &out, &tail);
    }
    *list = out;
}

}  // namespace

void reseq_feed(zreseqstate* s, const zitem* item, float unit)
{
    switch (item->kind) {
    case TSECTION:
        if (s->section_mode && s->level > 0) {
            if (s->level == 1 || !s->current)
                chain_open(s);
            chain_add(s->current, item_copy(item));
        }
        ++s->level;
        return;
    case TLINE:
    case TBEZIER: {
        ++s->lines;
        if (s->count < INT16_MAX)
            ++s->count;
        zitem* copy = item_copy(item);
        copy->link = nullptr;
        if (s->section_mode) {
            if (s->level <= 1 || !s->current)
                chain_open(s);
            zreseqchain* c = s->current;
            if (!c->has_start) {
                c->start = item_start_point_val(item);
                c->has_start = true;
            }
            c->end = item_end_point_val(item);
            chain_add(c, copy);
        } else {
            itemlist_append_tail(copy, &s->items, &s->items_tail);
        }
        return;
    }
    case TNULL:
        --s->level;
        if (s->level <= 0) {
            s->level = 0;
            if (s->lines > 0)
                group_resequence(s, unit);
            else
                msgcode_set("WILNON");
            chains_free(s);
            itemlist_free(&s->items);
            s->items_tail = nullptr;
            s->count = 0;
            s->lines = 0;
        } else if (s->section_mode && s->current) {
            chain_add(s->current, item_copy(item));
        }
        return;
    default:
        return;
    }
}

void reseq_state_init(zreseqstate* s)
{
    *s = zreseqstate{};
    s->section_mode = opt_given(KW_TOP) ? 1 : 0;
    s->reverse = 1;
}

void reseq_state_free(zreseqstate* s)
{
    chains_free(s);
    itemlist_free(&s->items);
    itemlist_free(&s->out);
    *s = zreseqstate{};
}

void reseq_items(int mode, float unit, zitem** list)
{
    zreseqstate s{};
    s.section_mode = (mode == 2 || mode == 4) ? 1 : 0;
    s.reverse = (mode == 0 || mode == 1 || mode == 2) ? 1 : 0;
    zitem* open = item_new_section();
    reseq_feed(&s, open, unit);
    item_free(&open);
    for (const zitem* it = *list; it; it = it->link)
        reseq_feed(&s, it, unit);
    zitem* close = item_new_end();
    reseq_feed(&s, close, unit);
    item_free(&close);
    if (!s.out) {   // no lines: the list stays as it was ("WILNON")
        reseq_state_free(&s);
        return;
    }
    itemlist_free(list);
    zitem* out = s.out;
    s.out = nullptr;
    s.out_tail = nullptr;
    itemlist_free_first(&out);   // the opening section
    itemlist_drop_last(&out);    // the closing null item
    if (mode == 0 || mode == 3 || mode == 4)
        stream_flatten(&out);
    *list = out;
    reseq_state_free(&s);
}

void reseq_by_rule_code(float unit, zitem** list)
{
    constexpr int CODE_MAX = 272;
    std::vector<zitem*> groups(CODE_MAX + 1, nullptr);
    std::vector<zitem*> tails(CODE_MAX + 1, nullptr);
    while (*list) {
        zitem* it = *list;
        *list = it->link;
        it->link = nullptr;
        if (!item_is_curve(it)) {
            item_free(&it);
            continue;
        }
        const int code = it->type >= 0 && it->type <= CODE_MAX ? it->type : 0;
        itemlist_append_tail(it, &groups[static_cast<size_t>(code)], &tails[static_cast<size_t>(code)]);
    }
    zitem* out = nullptr;
    zitem* tail = nullptr;
    for (zitem*& grp : groups) {
        if (!grp)
            continue;
        reseq_items(0, unit, &grp);
        itemlist_join_tail(grp, &out, &tail);
        grp = nullptr;
    }
    *list = out;
}

zitem* reseq_stage_item(void** data, const zitem* item, float unit)
{
    zreseqstate* s = static_cast<zreseqstate*>(*data);
    if (s == nullptr) {
        s = new zreseqstate{};
        reseq_state_init(s);
        *data = s;
    }
    reseq_feed(s, item, unit);
    zitem* out = s->out;
    s->out = s->out_tail = nullptr;
    return out;
}

void reseq_stage_release(void** data)
{
    zreseqstate* s = static_cast<zreseqstate*>(*data);
    if (s == nullptr)
        return;
    reseq_state_free(s);
    delete s;
    *data = nullptr;
}
