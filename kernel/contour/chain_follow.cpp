// Chain following over a temporary section tree of the input items: every
// growth step looks up the items with an end near the chain's end in an
// index of end points, and the chain grows only through a single fitting,
// unused candidate. Items taken into a chain are marked in the tree by 30000
// added to their pointage.

#include "kernel/contour/chain_follow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/ruletype_records.h"

namespace {

constexpr int16_t pointage_mark = 30000;   // added to the pointage of a taken item

// Rule kinds whose rules must keep their direction.
bool rule_kind_fixed(int32_t kind)
{
    return kind == 3 || (kind >= 9 && kind <= 12);
}

int16_t pointage_plain(const zitem* item)
{
    return item->pointage >= pointage_mark ? static_cast<int16_t>(item->pointage - pointage_mark) : item->pointage;
}

struct follow_run {
    zdoc_tag* doc;
    zitemtree* tree;
    bool bucketed;
    int mode;
    float cos_angle;
    bool bend_test;     // modes 1 and 4
    bool any_curve;     // modes 2 to 4 consider every curve
    bool reversible;    // modes 0 to 2
    float gap;
    bool bridging;
    // End points of the tree's items by grid cell: every item that can reach
    // a joint has an end within the gap (or the point tolerance) of it, so
    // the 3 x 3 cells around the joint hold all candidates.
    float cell;
    std::vector<std::pair<int64_t, zitem*>> ends;   // sorted by cell
    // Open-addressed table of the cells in `ends`: key and first position
    // (position -1 marks a free slot).
    std::vector<std::pair<int64_t, int32_t>> slots;
    uint64_t slot_mask;
    std::vector<zitem*>* near;                       // the candidates of one joint
};

int64_t cell_key(const follow_run& run, float x, float y, int dx, int dy)
{
    const int64_t cx = static_cast<int64_t>(std::floor(x / run.cell)) + dx;
    const int64_t cy = static_cast<int64_t>(std::floor(y / run.cell)) + dy;
    return static_cast<int64_t>((static_cast<uint64_t>(cx) << 32) ^ static_cast<uint32_t>(cy));
}

uint64_t slot_hash(int64_t key)
{
    return static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull >> 17;
}

void ends_index(follow_run* run, zitem* order)
{
    run->cell = 2.0f * std::fmax(run->gap, geom_tol);
    run->ends.reserve(2 * static_cast<size_t>(itemlist_count(order)));
    for (zitem* it = order; it != nullptr; it = it->link) {
        if (!item_is_curve(it)) continue;
        zcoord_tag s, e;
        item_end_points(it, &s, &e);
        const int64_t ks = cell_key(*run, s.x, s.y, 0, 0), ke = cell_key(*run, e.x, e.y, 0, 0);
        run->ends.push_back({ks, it});
        if (ke != ks) run->ends.push_back({ke, it});
    }
    std::sort(run->ends.begin(), run->ends.end());
    size_t size = 16;
    while (size < 2 * run->ends.size())
        size *= 2;
    run->slots.assign(size, {0, -1});
    run->slot_mask = size - 1;
    for (size_t i = 0; i < run->ends.size(); ++i) {
        if (i > 0 && run->ends[i].first == run->ends[i - 1].first)
            continue;
        uint64_t h = slot_hash(run->ends[i].first) & run->slot_mask;
        while (run->slots[h].second >= 0)
            h = (h + 1) & run->slot_mask;
        run->slots[h] = {run->ends[i].first, static_cast<int32_t>(i)};
    }
}

// Position of the cell's first entry in `ends`, or -1.
int32_t cell_start(const follow_run& run, int64_t key)
{
    for (uint64_t h = slot_hash(key) & run.slot_mask;; h = (h + 1) & run.slot_mask) {
        const auto& slot = run.slots[h];
        if (slot.second < 0)
            return -1;
        if (slot.first == key)
            return slot.second;
    }
}

bool may_reverse(const follow_run& run, const zitem* item)
{
    if (!run.reversible) return false;
    if (item->type < 41 || item->type > 79 || run.doc == nullptr) return true;
    const zruletype* rt = rule_type_find(run.doc, item->type);
    return rt == nullptr || !rule_kind_fixed(rt->kind);
}

bool has_bridges(const zitem* item)
{
    if (item->kind != TLINE || item_as_line(item)->bridges == nullptr) return false;
    zbridgework work;
    bridge_pattern_of_item(item, &work);
    return work.count > 0 || work.value_count > 0;
}

// The end of `item` facing the joint J: when gap bridging is on, a line or
// arc longer than 0.005 reaches J from within the gap on its carrier.
bool end_reaches(const follow_run& run, const zitem* item, const zcoord_tag& end, const zcoord_tag& j)
{
    if (run.bridging && item->kind == TLINE && item_length(item) > geom_tol) {
        if (point_dist(j.x, j.y, end.x, end.y) >= run.gap) return false;
        zcoord_tag foot;
        float along = 0.0f, offset = 0.0f;
        seg_project_point(&item_as_line(item)->seg, &j, &foot, &along, &offset);
        return std::fabs(offset) < geom_tol;
    }
    return point_same(&end, &j);
}

struct candidate_pick {
    int accepted = 0;
    zitem* item = nullptr;
    bool matches = false;
    bool reversed = false;
};

// Examines every item with an end near the joint j, with direction d
// there, as a candidate. Forward growth looks for items that start at j;
// backward growth for items that end at j.
void scan_joint(const follow_run& run, const zitem* end_item, const zitem* end_source, const zcoord_tag& j,
                const zcoord_tag& d, bool forward, candidate_pick* pick)
{
    std::vector<zitem*>& near = *run.near;
    near.clear();
    // Only the cells that the square of half-width `reach` about the joint
    // overlaps can hold a candidate's end: at most 2 x 2 of them.
    const float reach = 0.5f * run.cell;
    const int x0 = static_cast<int>(std::floor((j.x - reach) / run.cell) - std::floor(j.x / run.cell));
    const int x1 = static_cast<int>(std::floor((j.x + reach) / run.cell) - std::floor(j.x / run.cell));
    const int y0 = static_cast<int>(std::floor((j.y - reach) / run.cell) - std::floor(j.y / run.cell));
    const int y1 = static_cast<int>(std::floor((j.y + reach) / run.cell) - std::floor(j.y / run.cell));
    for (int dx = std::max(x0, -1); dx <= std::min(x1, 1); ++dx)
        for (int dy = std::max(y0, -1); dy <= std::min(y1, 1); ++dy) {
            const int64_t key = cell_key(run, j.x, j.y, dx, dy);
            const int32_t first = cell_start(run, key);
            if (first < 0) continue;
            for (size_t at = static_cast<size_t>(first); at < run.ends.size() && run.ends[at].first == key; ++at)
                near.push_back(run.ends[at].second);
        }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    for (zitem* n : near) {
        const bool matches = n->type == end_item->type && pointage_plain(n) == end_item->pointage;
        // The item the chain's end was copied from. A grid-bucketed tree
        // repeats line numbers across its buckets (and not every such tree
        // is recognised as bucketed), so a same number alone does not tell;
        // a copy moved onto a joint by gap bridging no longer coincides with
        // it, so the item it was taken from is known by its address as well.
        if (n == end_source || (n->line == end_item->line && item_same_tol(n, end_item, geom_tol))) continue;
        if (!matches && !run.any_curve) continue;
        zcoord_tag s, e;
        item_end_points(n, &s, &e);
        // The end of n that must meet the joint unturned, and the other one.
        const zcoord_tag& near_end = forward ? s : e;
        const zcoord_tag& far_end = forward ? e : s;
        const float t_near = forward ? 0.0f : 1.0f;
        const float t_far = forward ? 1.0f : 0.0f;
        bool accepted = false;
        bool reversed = false;
        if (end_reaches(run, n, near_end, j)) {
            accepted = true;
            if (run.bend_test) {
                zcoord_tag dn;
                item_dir_at_param(n, t_near, &dn);
                accepted = dn.x * d.x + dn.y * d.y > run.cos_angle;
            }
        } else if (may_reverse(run, n) && point_same(&far_end, &j)) {
            accepted = true;
            reversed = true;
            if (run.bend_test) {
                zcoord_tag dn;
                item_dir_at_param(n, t_far, &dn);
                accepted = dn.x * d.x + dn.y * d.y < -run.cos_angle;
            }
        }
        if (!accepted) continue;
        ++pick->accepted;
        pick->item = n;
        pick->matches = matches;
        pick->reversed = reversed;
    }
}

// One growth step at the chain's tail (forward) or head; false when the chain
// stops. *source is the tree item that end of the chain was copied from.
bool grow(const follow_run& run, zitem** head, zitem** tail, zitem** source, bool forward)
{
    const zitem* end_item = forward ? *tail : *head;
    zcoord_tag j;
    zcoord_tag d;
    if (forward) item_end_point(end_item, &j);
    else item_start_point(end_item, &j);
    item_dir_at_param(end_item, forward ? 1.0f : 0.0f, &d);
    candidate_pick pick;
    scan_joint(run, end_item, *source, j, d, forward, &pick);
    if (pick.accepted != 1 || !pick.matches || pick.item->pointage >= pointage_mark) return false;
    zitem* copy = item_copy(pick.item);
    pick.item->pointage = static_cast<int16_t>(pick.item->pointage + pointage_mark);
    *source = pick.item;
    if (pick.reversed) item_reverse(copy);
    if (run.bridging && copy->kind == TLINE) {
        const zcoord_tag near_end = forward ? item_start_point_val(copy) : item_end_point_val(copy);
        if (point_dist(near_end.x, near_end.y, j.x, j.y) > geom_tol) item_trim_at_point(forward ? 2 : 1, &j, copy);
    }
    if (forward) {
        (*tail)->link = copy;
        *tail = copy;
    } else {
        copy->link = *head;
        *head = copy;
    }
    return true;
}

bool tree_bucketed(zitemtree* tree)
{
    const zitemtree* first = section_find_line(tree, tree->first);
    return first != nullptr && first->header != nullptr;
}

}  // namespace

zcontour* chain_follow(zdoc_tag* doc, zitem* items, int mode, float angle, float gap)
{
    if (items == nullptr) return nullptr;
    follow_run run{};
    run.doc = doc;
    run.mode = mode;
    run.cos_angle = std::cos(angle);
    run.bend_test = mode == CHAIN_SAME_ATTRS_BEND || mode == CHAIN_ANY_FIXED_BEND;
    run.any_curve = mode >= CHAIN_ANY && mode <= CHAIN_ANY_FIXED_BEND;
    run.reversible = mode <= CHAIN_ANY;
    run.bridging = gap > geom_tol;
    run.gap = run.bridging ? gap : geom_tol;
    run.tree = section_build_grid(doc, items, nullptr);
    if (run.tree == nullptr) return nullptr;
    run.bucketed = tree_bucketed(run.tree);
    zitem* order = nullptr;
    section_item_list(run.tree, &order);
    std::vector<zitem*> near;
    run.near = &near;
    ends_index(&run, order);
    zcontour* result = nullptr;
    zcontour** result_tail = &result;
    for (zitem* seed = order; seed != nullptr; seed = seed->link) {
        if (seed->pointage >= pointage_mark || !item_is_curve(seed)) continue;
        if (mode == CHAIN_BRIDGED && !has_bridges(seed)) continue;
        zitem* head = item_copy(seed);
        zitem* tail = head;
        seed->pointage = static_cast<int16_t>(seed->pointage + pointage_mark);
        zitem* tail_source = seed;
        zitem* head_source = seed;
        while (grow(run, &head, &tail, &tail_source, true)) {
        }
        while (grow(run, &head, &tail, &head_source, false)) {
        }
        zcontour* c = contour_new();
        c->items = head;
        itemlist_extent(head, &c->box);
        extent_grow(&c->box, geom_tol, &c->box);
        *result_tail = c;
        result_tail = &c->next;
    }
    itemtree_free(&run.tree);
    return result;
}
