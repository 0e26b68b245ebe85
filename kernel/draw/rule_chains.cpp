// Rule chains of an output stream: items of one code and pointage joined end
// to start through a grid of their end points, so that a long die regroups in
// time proportional to its size.

#include "kernel/draw/rule_chains.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

struct end_key {
    int64_t x;
    int64_t y;
    bool operator==(const end_key& o) const { return x == o.x && y == o.y; }
};
struct end_key_hash {
    size_t operator()(const end_key& k) const
    {
        return std::hash<int64_t>()(k.x * 73856093LL ^ k.y * 19349663LL);
    }
};

// Cells of twice the tolerance: a point within the tolerance of p lies in
// p's cell or one of its eight neighbours.
constexpr double cell = 2.0 * geom_tol;

end_key key_of(const zcoord_tag& p)
{
    return {static_cast<int64_t>(std::floor(p.x / cell)), static_cast<int64_t>(std::floor(p.y / cell))};
}

struct chain_items {
    std::vector<zitem*> items;
    std::vector<zcoord_tag> starts;
    std::vector<zcoord_tag> ends;
    std::vector<bool> taken;
    std::unordered_map<end_key, std::vector<size_t>, end_key_hash> grid;

    void add_point(const zcoord_tag& p, size_t i)
    {
        std::vector<size_t>& cellv = grid[key_of(p)];
        if (cellv.empty() || cellv.back() != i)
            cellv.push_back(i);
    }
    // The first untaken item (list order) of the code and pointage with an
    // end at p; *at_start tells which end.
    size_t find(const zcoord_tag& p, int16_t type, int16_t pointage, bool* at_start) const
    {
        const end_key k = key_of(p);
        size_t best = SIZE_MAX;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto it = grid.find({k.x + dx, k.y + dy});
                if (it == grid.end())
                    continue;
                for (size_t i : it->second) {
                    if (i >= best || taken[i] || items[i]->type != type || items[i]->pointage != pointage)
                        continue;
                    if (point_same(&starts[i], &p)) {
                        best = i;
                        *at_start = true;
                    } else if (point_same(&ends[i], &p)) {
                        best = i;
                        *at_start = false;
                    }
                }
            }
        return best;
    }
};

}  // namespace

void rule_paths_prepare(zitem** list)
{
    if (list == nullptr || *list == nullptr)
        return;
    chain_items c;
    c.items = itemlist_to_vector(*list);
    const size_t n = c.items.size();
    c.starts.resize(n);
    c.ends.resize(n);
    c.taken.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
        c.items[i]->link = nullptr;
        if (!item_is_curve(c.items[i]))
            continue;
        item_end_points(c.items[i], &c.starts[i], &c.ends[i]);
        c.add_point(c.starts[i], i);
        c.add_point(c.ends[i], i);
    }
    std::vector<zitem*> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (c.taken[i])
            continue;
        c.taken[i] = true;
        zitem* seed = c.items[i];
        if (!item_is_curve(seed)) {
            out.push_back(seed);
            continue;
        }
        std::deque<zitem*> chain{seed};
        zcoord_tag head = c.starts[i];
        zcoord_tag tail = c.ends[i];
        bool at_start = false;
        // Forward from the tail: an item ending there is turned.
        for (size_t j; (j = c.find(tail, seed->type, seed->pointage, &at_start)) != SIZE_MAX;) {
            c.taken[j] = true;
            if (!at_start)
                item_reverse(c.items[j]);
            chain.push_back(c.items[j]);
            tail = at_start ? c.ends[j] : c.starts[j];
            if (point_same(&tail, &head))
                break;
        }
        // Backward from the head, unless the chain closed: an item starting there is turned.
        while (!point_same(&tail, &head)) {
            const size_t j = c.find(head, seed->type, seed->pointage, &at_start);
            if (j == SIZE_MAX)
                break;
            c.taken[j] = true;
            if (at_start)
                item_reverse(c.items[j]);
            chain.push_front(c.items[j]);
            head = at_start ? c.ends[j] : c.starts[j];
        }
        out.insert(out.end(), chain.begin(), chain.end());
    }
    *list = itemlist_from_vector(out);
}
