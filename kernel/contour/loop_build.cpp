// The loop builder: chain collection into half-chain pairs and chain ends,
// doubled chains, gap bridging, the right-hand walk, and the modes that turn
// the walk's candidates into loops. End points are found through a hash grid
// so that large sections stay linear; the order of results follows the scan
// order of the section.

#include "kernel/contour/loop_build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/outline_passes.h"
#include "kernel/contour/doubles.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/loop_nest.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int crossing_limit = 10000;
constexpr int crossing_limit_none = 1 << 30;
constexpr int16_t pointage_probe = 32767;
constexpr int16_t type_hole_bridge = 99;
constexpr float grid_cell = 0.02f;
constexpr double pi = 3.14159265358979323846;

// Whether the builder may take the items of a section it consumes instead
// of copying them (cleared by tests to compare with the copying path).
bool takeover_allowed = true;

bool one_end_code(int16_t code)
{
    return code == 10 || code == 12 || (code >= 41 && code <= 80);
}

// The grid cell of a coordinate. Coordinates far past any drawing (a float
// reaches 3e38) share the outermost cells instead of overflowing the index.
int64_t cell_of(float v)
{
    constexpr double outermost = 4.0e18;
    const double c = std::floor(static_cast<double>(v) / grid_cell);
    if (!(c > -outermost))
        return static_cast<int64_t>(-outermost);
    if (!(c < outermost))
        return static_cast<int64_t>(outermost);
    return static_cast<int64_t>(c);
}

uint64_t cell_key(int64_t cx, int64_t cy)
{
    return (static_cast<uint64_t>(cx) << 32) ^ (static_cast<uint64_t>(cy) & 0xffffffffu);
}

// Calls fn for every key of the cells that the square of half-width 0.005
// about p touches.
template <class F>
void cells_near(const zcoord_tag& p, F&& fn)
{
    const int64_t x0 = cell_of(p.x - geom_tol), x1 = cell_of(p.x + geom_tol);
    const int64_t y0 = cell_of(p.y - geom_tol), y1 = cell_of(p.y + geom_tol);
    for (int64_t cx = x0; cx <= x1; ++cx)
        for (int64_t cy = y0; cy <= y1; ++cy) fn(cell_key(cx, cy));
}

uint64_t cell_hash(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

// Chain ends found by their points: an open-addressed table of grid cells
// (power-of-two size, at most half full), each holding its ends as a list
// through `next`, the last added first.
struct zendindex {
    std::vector<uint64_t> keys;
    std::vector<int32_t> heads;   // per slot: its last end + 1, 0 for an empty slot
    std::vector<zchainend*> ends;
    std::vector<int32_t> next;    // per end: the one added before it in its cell + 1, or 0
    std::vector<uint64_t> old_keys;   // the table being grown
    std::vector<int32_t> old_heads;
    size_t cells = 0;
    uint64_t mask = 0;
};

// Empties the index, its arrays keeping their room.
void endindex_clear(zendindex* x)
{
    x->keys.clear();
    x->heads.clear();
    x->ends.clear();
    x->next.clear();
    x->cells = 0;
    x->mask = 0;
}

size_t endindex_slot(const zendindex* x, uint64_t key)
{
    size_t i = cell_hash(key) & x->mask;
    while (x->heads[i] != 0 && x->keys[i] != key) i = (i + 1) & x->mask;
    return i;
}

void endindex_add(zendindex* x, uint64_t key, zchainend* e)
{
    if ((x->cells + 1) * 2 > x->heads.size()) {
        const size_t size = x->heads.empty() ? 64 : x->heads.size() * 2;
        x->old_keys.swap(x->keys);
        x->old_heads.swap(x->heads);
        x->keys.assign(size, 0);
        x->heads.assign(size, 0);
        x->mask = size - 1;
        for (size_t i = 0; i < x->old_heads.size(); ++i)
            if (x->old_heads[i] != 0) {
                const size_t j = endindex_slot(x, x->old_keys[i]);
                x->keys[j] = x->old_keys[i];
                x->heads[j] = x->old_heads[i];
            }
    }
    const size_t i = endindex_slot(x, key);
    if (x->heads[i] == 0) {
        x->keys[i] = key;
        ++x->cells;
    }
    x->ends.push_back(e);
    x->next.push_back(x->heads[i]);
    x->heads[i] = static_cast<int32_t>(x->ends.size());
}

zchainend* end_find(zendindex* index, const zcoord_tag& p)
{
    zchainend* found = nullptr;
    if (index->heads.empty()) return nullptr;
    cells_near(p, [&](uint64_t key) {
        if (found != nullptr) return;
        const size_t i = endindex_slot(index, key);
        for (int32_t k = index->heads[i]; k != 0; k = index->next[static_cast<size_t>(k - 1)]) {
            zchainend* e = index->ends[static_cast<size_t>(k - 1)];
            if (point_same(&e->point, &p)) {
                found = e;
                return;
            }
        }
    });
    return found;
}

zchainend* end_attach_indexed(const zcoord_tag& p, zchainend** ends, zhalfchain* half, zendindex* index)
{
    zchainend* e = end_find(index, p);
    if (e == nullptr) {
        e = chainend_new();
        e->point = p;
        e->next = *ends;
        *ends = e;
        endindex_add(index, cell_key(cell_of(p.x), cell_of(p.y)), e);
    }
    half->next_at_end = e->halves;
    e->halves = half;
    e->count++;
    half->end = e;
    return e;
}

void halfchain_push(zhalfchain* h, zhalfchain** list)
{
    h->next = *list;
    *list = h;
}

const zitem* chain_holder_items(const zhalfchain* h)
{
    return h->items != nullptr ? h->items : h->twin->items;
}

// A copy of the half-chain's items in its own direction.
zitem* half_items_copy(const zhalfchain* h)
{
    if (h->items != nullptr) return itemlist_copy(h->items);
    zitem* c = itemlist_copy(h->twin->items);
    chain_reverse(&c);
    return c;
}

// Where the half-chain arrives.
zchainend* half_arrival(const zhalfchain* h)
{
    return h->twin->end;
}

float dir_angle_at(const zitem* item, float t)
{
    zcoord_tag d;
    item_dir_at_param(item, t, &d);
    double a = std::atan2(static_cast<double>(d.y), static_cast<double>(d.x));
    if (a < 0) a += 2 * pi;
    return static_cast<float>(a);
}

float chain_length(const zitem* chain)
{
    return itemlist_length(chain);
}

void unlink_half_at_end(zhalfchain* h)
{
    zchainend* e = h->end;
    if (e == nullptr) return;
    zhalfchain** slot = &e->halves;
    while (*slot != nullptr && *slot != h) slot = &(*slot)->next_at_end;
    if (*slot == h) *slot = h->next_at_end;
    h->next_at_end = nullptr;
}

void unlink_half_from_list(zhalfchain* h, zhalfchain** list)
{
    zhalfchain** slot = list;
    while (*slot != nullptr && *slot != h) slot = &(*slot)->next;
    if (*slot == h) *slot = h->next;
    h->next = nullptr;
}

// ---- Chain collection

// The item ends by grid cell, built once: an open-addressed table of cell
// numbers (power-of-two size, at most three-quarters full), the key of each
// cell, and each cell's run of entries (item index * 2 + end) in scan order.
// A few flat arrays of 32-bit words keep a section of a million items to a
// few allocations that the heap can hand out again.
struct zcellindex {
    std::vector<uint32_t> slots;       // cell number + 1, 0 for an empty slot
    std::vector<uint64_t> keys;        // per cell
    std::vector<uint32_t> first;       // per cell: its first entry, then one past the last
    std::vector<int32_t> entries;
    uint64_t mask = 0;
};

// The cell number of the key; a missing key gets the next number.
uint32_t cellindex_add(zcellindex* x, uint64_t key)
{
    for (uint64_t i = cell_hash(key) & x->mask;; i = (i + 1) & x->mask) {
        const uint32_t c = x->slots[i];
        if (c == 0) {
            x->keys.push_back(key);
            x->slots[i] = static_cast<uint32_t>(x->keys.size());
            return x->slots[i] - 1;
        }
        if (x->keys[c - 1] == key) return c - 1;
    }
}

// Calls fn(entry) for the entries of the cell, in the order they were added.
template <class F>
void cellindex_each(const zcellindex& x, uint64_t key, F&& fn)
{
    if (x.slots.empty()) return;
    for (uint64_t i = cell_hash(key) & x.mask;; i = (i + 1) & x.mask) {
        const uint32_t c = x.slots[i];
        if (c == 0) return;
        if (x.keys[c - 1] == key) {
            for (uint32_t e = x.first[c - 1]; e < x.first[c]; ++e) fn(x.entries[e]);
            return;
        }
    }
}

struct zcollect {
    std::vector<zitem*> items;   // copies or the section's own items, scan order
    std::vector<uint8_t> used;
    // The ends of each item as collected (start, end) and whether its type
    // lets it join at one end only. An item is turned round only once it is
    // used, and a used item is looked at only for whether it has an end at a
    // point, which turning does not change.
    std::vector<zcoord_tag> ends;
    std::vector<uint8_t> one_end;
    zcellindex cells;
    std::vector<int> seen;       // scratch of junction
    std::vector<int> list;       // scratch of chains_collect
    std::vector<int> parent;     // component sets of chains_collect
    std::vector<uint32_t> cell_of_end;   // scratch of collect_index
    std::vector<zitemtree*> leaves;      // scratch of collect_take
    zendindex index;
    bool stop;
    size_t cursor;
};

// The collection's arrays are kept from one collection to the next (dropped
// after one of more than 65,536 items), so that building the loops of one
// design after another asks the heap for nothing new. A collection begun
// while the kept one is in use gets its own.
constexpr size_t collect_keep_max = 65536;
zcollect* collect_kept = nullptr;
bool collect_kept_busy = false;

zcollect* collect_begin(bool stop)
{
    zcollect* c = nullptr;
    if (!collect_kept_busy) {
        if (collect_kept == nullptr) collect_kept = new zcollect();
        c = collect_kept;
        collect_kept_busy = true;
    } else {
        c = new zcollect();
    }
    c->items.clear();
    c->used.clear();
    c->seen.clear();
    c->list.clear();
    c->leaves.clear();
    endindex_clear(&c->index);
    c->stop = stop;
    c->cursor = 0;
    return c;
}

void collect_end(zcollect* c)
{
    if (c != collect_kept) {
        delete c;
        return;
    }
    if (c->items.size() > collect_keep_max) {
        delete collect_kept;
        collect_kept = nullptr;
    }
    collect_kept_busy = false;
}

zcoord_tag end_of(const zitem* it, int which)
{
    return which == 0 ? item_start_point_val(it) : item_end_point_val(it);
}

void collect_index(zcollect* c)
{
    zcellindex& x = c->cells;
    const size_t n = c->items.size() * 2;
    size_t size = 16;
    while (size < n + n / 3) size *= 2;
    x.slots.assign(size, 0);
    x.mask = size - 1;
    x.keys.clear();
    // The cell of every end, counted per cell, then laid out by a counting sort.
    std::vector<uint32_t>& cell_of_end = c->cell_of_end;
    cell_of_end.resize(n);
    std::vector<uint32_t>& counts = x.first;
    counts.clear();
    c->ends.resize(n);
    c->one_end.resize(c->items.size());
    for (size_t i = 0; i < c->items.size(); ++i) {
        c->one_end[i] = one_end_code(c->items[i]->type) ? 1 : 0;
        for (int w = 0; w < 2; ++w) {
            const zcoord_tag p = end_of(c->items[i], w);
            c->ends[i * 2 + static_cast<size_t>(w)] = p;
            const uint32_t cell = cellindex_add(&x, cell_key(cell_of(p.x), cell_of(p.y)));
            if (cell >= counts.size()) counts.push_back(0);
            ++counts[cell];
            cell_of_end[i * 2 + static_cast<size_t>(w)] = cell;
        }
    }
    // counts becomes first: each cell's start, then one past the end.
    uint32_t run = 0;
    for (uint32_t& k : counts) {
        const uint32_t here = k;
        k = run;
        run += here;
    }
    counts.push_back(run);
    x.entries.resize(n);
    for (size_t e = 0; e < n; ++e) x.entries[x.first[cell_of_end[e]]++] = static_cast<int32_t>(e);
    // Each start moved to the next cell's start: shift back by one cell.
    for (size_t k = x.first.size() - 1; k > 0; --k) x.first[k] = x.first[k - 1];
    x.first[0] = 0;
}

// The free items that can join at p (the last found first) and the number of
// items other than skip with an end at p.
void junction(zcollect* c, const zcoord_tag& p, bool forward, int skip, std::vector<int>* list, int* count)
{
    list->clear();
    *count = 0;
    std::vector<int>& seen = c->seen;
    seen.clear();
    cells_near(p, [&](uint64_t key) {
        cellindex_each(c->cells, key, [&](int32_t e) {
            const int idx = e / 2;
            if (idx == skip || std::find(seen.begin(), seen.end(), idx) != seen.end()) return;
            const zcoord_tag* at = &c->ends[static_cast<size_t>(idx) * 2];
            const bool as = point_same(&at[0], &p), ae = point_same(&at[1], &p);
            if (!as && !ae) return;
            seen.push_back(idx);
            ++*count;
            if (c->used[idx]) return;
            bool counts = true;
            if (c->one_end[static_cast<size_t>(idx)]) counts = forward ? ae : as;
            if (counts) list->push_back(idx);
        });
    });
    // Items found first were scanned first; the list is a stack, the last found on top.
    std::sort(list->begin(), list->end(), [](int a, int b) { return a > b; });
}

int next_free(zcollect* c)
{
    while (c->cursor < c->items.size() && c->used[c->cursor]) ++c->cursor;
    return c->cursor < c->items.size() ? static_cast<int>(c->cursor) : -1;
}

// The section's curve items as copies in scan order; group sections set the code.
void collect_scan(zitemtree* tree, zcollect* c, int16_t* group)
{
    zitemref ref;
    itemref_init_cur(tree, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, xform_identity, 1, &scan);
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item) != nullptr) {
        if (item == nullptr) continue;
        if (item->kind == TSECTION) {
            if (item->sclass >= 1001 && item->sclass <= 1999) *group = item->sclass;
            item_free(&item);
            continue;
        }
        if (!item_is_curve(item)) {
            item_free(&item);
            continue;
        }
        item->link = nullptr;
        if (item->type >= crossing_mark) item->type = static_cast<int16_t>(item->type - crossing_mark);
        c->items.push_back(item);
        c->used.push_back(item->type == type_hole_bridge && item->pointage != pointage_probe ? 1 : 0);
    }
    if (scan != nullptr) scan_end(&scan);
}

// Taking a section's items instead of copying them by a scan. A scan of a
// section that places no design, unfiltered and unclipped, hands out a copy
// of every item in tree order (mapped by nothing) and an item for every named
// section it enters (the one it starts at, and each below whose header has a
// parent), before the section's content. The chains need the curve items and
// the class of those section items, so the walk below gives the same.
// It declines (and the scan runs) on a placing section, a tree deeper than a
// scan can go, a pending stop request or message code.
constexpr int take_depth_max = 1500;

struct ztakewalk {
    std::vector<zitemtree*>& leaves;   // leaves of curve items, in tree order
    int16_t group = 0;                // class of the last section item in the range
    bool ok = true;
};

void take_walk(zitemtree* n, int depth, bool root, ztakewalk* w)
{
    while (n != nullptr && w->ok) {
        if (depth >= take_depth_max || n->kind == TREE_PLACED || (n->header != nullptr && n->header->placement != nullptr)) {
            w->ok = false;
            return;
        }
        if (n->kind == TREE_LEAF) {
            if (n->item != nullptr && item_is_curve(n->item)) w->leaves.push_back(n);
            return;
        }
        if (n->header != nullptr && (root || n->header->parent != nullptr) && n->header->sclass >= 1001 &&
            n->header->sclass <= 1999)
            w->group = n->header->sclass;
        root = false;
        take_walk(n->left, depth + 1, false, w);
        n = n->right;
        ++depth;
    }
}

// As collect_scan with the curve items themselves moved out of their leaves;
// false, with nothing moved, where the scan must run. The section keeps
// everything else and is freed or cleared by the caller.
bool collect_take(zitemtree* tree, zcollect* c, int16_t* group)
{
    if (!takeover_allowed || tree->header == nullptr || !msgcode_ok() || (zstate != nullptr && zstate->interrupt))
        return false;
    ztakewalk w{c->leaves};
    take_walk(tree, 1, true, &w);
    if (!w.ok) return false;
    if (w.group != 0) *group = w.group;
    c->items.reserve(w.leaves.size());
    c->used.reserve(w.leaves.size());
    for (zitemtree* leaf : w.leaves) {
        zitem* item = leaf->item;
        leaf->item = nullptr;
        item->link = nullptr;
        if (item->type >= crossing_mark) item->type = static_cast<int16_t>(item->type - crossing_mark);
        c->items.push_back(item);
        c->used.push_back(item->type == type_hole_bridge && item->pointage != pointage_probe ? 1 : 0);
    }
    return true;
}

int find_root(std::vector<int>& parent, int a)
{
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

void chains_collect(zcollect* c, zhalfchain** halves, zchainend** ends)
{
    zendindex& index = c->index;
    std::vector<int>& parent = c->parent;
    parent.assign(1, 0);
    collect_index(c);
    std::vector<int>& list = c->list;
    int count = 0;
    int seed = next_free(c);
    while (seed >= 0) {
        c->used[seed] = 1;
        zitem* head = c->items[seed];
        zitem* tail = head;
        const bool through = !c->stop && one_end_code(head->type);
        int last = seed;
        int stopper = -1;
        for (;;) {
            const zcoord_tag p = item_end_point_val(tail);
            junction(c, p, true, last, &list, &count);
            int take = -1;
            if (!list.empty() && (count == 1 || through)) take = list.front();
            if (take < 0) {
                if (!list.empty()) stopper = list.front();
                break;
            }
            c->used[take] = 1;
            zitem* it = c->items[take];
            const zcoord_tag s = item_start_point_val(it);
            if (!point_same(&s, &p)) item_reverse(it);
            tail->link = it;
            tail = it;
            last = take;
        }
        int first = seed;
        int back_stopper = -1;
        for (;;) {
            const zcoord_tag p = item_start_point_val(head);
            junction(c, p, false, first, &list, &count);
            if (list.empty() || count != 1) {
                if (!list.empty()) back_stopper = list.front();
                break;
            }
            const int take = list.front();
            c->used[take] = 1;
            zitem* it = c->items[take];
            const zcoord_tag e = item_end_point_val(it);
            if (!point_same(&e, &p)) item_reverse(it);
            it->link = head;
            head = it;
            first = take;
        }
        zhalfchain* h1 = halfchain_new();
        zhalfchain* h2 = halfchain_new();
        h1->twin = h2;
        h2->twin = h1;
        h1->items = head;
        h2->items = nullptr;
        halfchain_push(h2, halves);
        halfchain_push(h1, halves);
        const zcoord_tag sp = item_start_point_val(head), ep = item_end_point_val(tail);
        zchainend* a = end_attach_indexed(sp, ends, h1, &index);
        zchainend* b = end_attach_indexed(ep, ends, h2, &index);
        if (a->component == 0 && b->component == 0) {
            parent.push_back(static_cast<int>(parent.size()));
            a->component = b->component = static_cast<int16_t>(std::min<size_t>(parent.size() - 1, 32767));
        } else if (a->component == 0) {
            a->component = b->component;
        } else if (b->component == 0) {
            b->component = a->component;
        } else if (a->component != b->component) {
            const int ra = find_root(parent, a->component), rb = find_root(parent, b->component);
            if (ra != rb) parent[rb] = ra;
        }
        if (stopper >= 0 && !c->used[stopper]) seed = stopper;
        else if (back_stopper >= 0 && !c->used[back_stopper]) seed = back_stopper;
        else seed = next_free(c);
    }
    for (zchainend* e = *ends; e != nullptr; e = e->next)
        if (e->component > 0 && e->component < static_cast<int>(parent.size()))
            e->component = static_cast<int16_t>(find_root(parent, e->component));
    // Items never taken (bridge lines of code 99) are freed.
    for (size_t i = 0; i < c->items.size(); ++i) {
        zitem* it = c->items[i];
        if (it->type == type_hole_bridge && it->pointage != pointage_probe) item_free(&c->items[i]);
    }
}

// An item tree over every item of the half-chains (the items move into it;
// the half-chains still point at them).
zitemtree* halves_to_tree(zhalfchain* halves, std::unordered_map<const zitem*, int>* owner,
                          std::vector<zhalfchain*>* order)
{
    zitemtree* root = section_node_new("");
    int line = 1;
    int n = 0;
    for (zhalfchain* h = halves; h != nullptr; h = h->next) {
        ++n;
        if (order != nullptr) order->push_back(h);
        for (zitem* it = h->items; it != nullptr; it = it->link) {
            zitem* next = it->link;
            it->line = static_cast<int16_t>(line < LINE_LAST ? line++ : LINE_LAST);
            zitem* leaf = it;
            itemtree_insert_item(nullptr, &leaf, root);
            it->link = next;
            if (owner != nullptr) (*owner)[it] = n;
        }
    }
    return root;
}

template <class F>
void tree_leaves_in_box(zitemtree* node, const zsize_tag& box, F&& fn)
{
    if (node == nullptr) return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr && item_is_curve(node->item) &&
            !(node->extent.xmin > box.xmax || node->extent.xmax < box.xmin || node->extent.ymin > box.ymax ||
              node->extent.ymax < box.ymin))
            fn(node);
        return;
    }
    if (node->extent.xmin > box.xmax || node->extent.xmax < box.xmin || node->extent.ymin > box.ymax ||
        node->extent.ymax < box.ymin)
        return;
    tree_leaves_in_box(node->left, box, fn);
    tree_leaves_in_box(node->right, box, fn);
}

void release_graph(zhalfchain** halves, zchainend** ends)
{
    halfchain_list_release(halves);
    chainend_list_release(ends);
}

// chains_from_section on a section the caller frees or clears right after:
// the chains are built over its own curve items when it holds only items.
void chains_take_from_section(zitemtree* tree, bool stop, int16_t* group, zhalfchain** halves, zchainend** ends)
{
    *group = 1000;
    *halves = nullptr;
    *ends = nullptr;
    if (tree == nullptr) return;
    zcollect* c = collect_begin(stop);
    if (!collect_take(tree, c, group)) collect_scan(tree, c, group);
    chains_collect(c, halves, ends);
    collect_end(c);
}

// Chains collected with the given stop flag from a work tree that is freed
// right after.
void collect_from_tree(zitemtree* tree, bool stop, int16_t* group, zhalfchain** halves, zchainend** ends)
{
    int16_t g = 1000;
    chains_take_from_section(tree, stop, &g, halves, ends);
    if (group != nullptr && g != 1000) *group = g;
}


}  // namespace

// ---------------------------------------------------------------------------

void section_set_cut_type(zitemtree* tree)
{
    if (tree == nullptr) return;
    zitem* list = nullptr;
    section_item_list(tree, &list);
    for (zitem* it = list; it != nullptr; it = it->link)
        if (it->kind == TLINE) it->type = 1;
}

void chains_from_section(zitemtree* tree, bool stop, int16_t* group, zhalfchain** halves, zchainend** ends)
{
    *group = 1000;
    *halves = nullptr;
    *ends = nullptr;
    if (tree == nullptr) return;
    zcollect* c = collect_begin(stop);
    collect_scan(tree, c, group);
    chains_collect(c, halves, ends);
    collect_end(c);
}

zchainend* chainend_attach(const zcoord_tag* point, zchainend** ends, zhalfchain* half)
{
    zchainend* e = *ends;
    while (e != nullptr && !point_same(&e->point, point)) e = e->next;
    if (e == nullptr) {
        e = chainend_new();
        e->point = *point;
        e->next = *ends;
        *ends = e;
    }
    half->next_at_end = e->halves;
    e->halves = half;
    e->count++;
    half->end = e;
    return e;
}

void halfchain_pair_remove(zhalfchain* half, zhalfchain** halves)
{
    zhalfchain* twin = half->twin;
    itemlist_free(&half->items);
    itemlist_free(&twin->items);
    unlink_half_at_end(half);
    unlink_half_at_end(twin);
    unlink_half_from_list(half, halves);
    unlink_half_from_list(twin, halves);
    halfchain_release(&half);
    halfchain_release(&twin);
}

bool path_is_degenerate(const zitem* chain, float length)
{
    if (!(std::fabs(path_signed_area(chain)) < 0.005 * length)) return false;
    std::vector<const zitem*> v;
    for (const zitem* it = chain; it != nullptr; it = it->link) v.push_back(it);
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            int16_t cnt = 0;
            zisectresult res[isect_result_max];
            item_intersect(v[i], v[j], &cnt, res);
            if (cnt > 0) return false;
        }
    return true;
}

int chains_remove_doubled(zhalfchain** halves, zchainend** ends)
{
    int removed = 0;
    for (zchainend* e = *ends; e != nullptr; e = e->next) {
        bool again = true;
        while (again) {
            again = false;
            for (zhalfchain* a = e->halves; a != nullptr && !again; a = a->next_at_end)
                for (zhalfchain* b = a->next_at_end; b != nullptr && !again; b = b->next_at_end) {
                    // A chain closed on one end point (a full circle) meets
                    // its own twin there: it is not doubled by itself (taken
                    // as a pair, the path out and back has no area and the
                    // circle would be removed).
                    if (b == a->twin || half_arrival(a) != half_arrival(b)) continue;
                    const float la = chain_length(chain_holder_items(a));
                    const float lb = chain_length(chain_holder_items(b));
                    if (!(std::fabs(la - lb) < geom_tol)) continue;
                    zitem* path = half_items_copy(a);
                    itemlist_concat(half_items_copy(b->twin), &path);
                    bool same = path_is_degenerate(path, la);
                    if (same) {
                        zsize_tag pb, bb;
                        itemlist_extent(path, &pb);
                        itemlist_extent(const_cast<zitem*>(chain_holder_items(b)), &bb);
                        same = std::fabs(pb.xmin - bb.xmin) <= geom_tol && std::fabs(pb.xmax - bb.xmax) <= geom_tol &&
                               std::fabs(pb.ymin - bb.ymin) <= geom_tol && std::fabs(pb.ymax - bb.ymax) <= geom_tol;
                    }
                    itemlist_free(&path);
                    if (same) {
                        halfchain_pair_remove(b, halves);
                        ++removed;
                        again = true;
                    }
                }
        }
    }
    return removed;
}

bool chain_stub_along(float tolerance, const zitem* item, const zitem* chain, bool* along)
{
    *along = false;
    const float length = chain_length(chain);
    if (!(length < tolerance)) return false;
    zcoord_tag s, e;
    chain_end_points(chain, &s, &e);
    auto dist = [&](const zcoord_tag& p, float* pos) {
        zcoord_tag foot;
        float a = 0.0f, off = 0.0f;
        item_project_point(&p, item, &foot, &a, &off);
        if (pos != nullptr) {
            const float len = item_length(item);
            *pos = std::min(a, len - a);
        }
        return std::fabs(off);
    };
    const float a = 0.3f * length + geom_tol;
    float ps = 0.0f, pe = 0.0f;
    const float ds = dist(s, &ps), de = dist(e, &pe);
    const float far_pos = ds >= de ? ps : pe;
    if (ds < a && de < a && far_pos > -0.1f) {
        bool all = true;
        for (const zitem* it = chain; it != nullptr && all; it = it->link) {
            zcoord_tag m;
            item_mid_point(it, &m);
            const zcoord_tag en = item_end_point_val(it);
            all = dist(m, nullptr) < a && dist(en, nullptr) < a;
        }
        *along = all;
    }
    return ds < a;
}

void gaps_bridge(int16_t mode, int16_t* group, float tolerance, zhalfchain** halves, zchainend** ends,
                 zitem** bridges)
{
    *bridges = nullptr;
    if (!(tolerance > geom_tol)) return;
    zchainend* dangling = nullptr;
    {
        zchainend** slot = ends;
        while (*slot != nullptr) {
            zchainend* e = *slot;
            if (e->count == 1) {
                *slot = e->next;
                e->next = dangling;
                dangling = e;
            } else {
                slot = &e->next;
            }
        }
    }
    if (dangling == nullptr) return;
    // Dangling ends in list order.
    {
        zchainend* rev = nullptr;
        while (dangling != nullptr) {
            zchainend* n = dangling->next;
            dangling->next = rev;
            rev = dangling;
            dangling = n;
        }
        dangling = rev;
    }
    std::unordered_map<const zitem*, int> owner;
    std::vector<zhalfchain*> order;
    zitemtree* temp = halves_to_tree(*halves, &owner, &order);
    zitem* extra = nullptr;
    int stubs = 0;
    zitem* made = nullptr;
    for (zchainend* e = dangling; e != nullptr; e = e->next) {
        zhalfchain* h = e->halves;
        if (h == nullptr) continue;
        const zcoord_tag p = e->point;
        zchainend* k = h->twin->end != nullptr && h->twin->end->count == 1 && h->twin->end != e ? h->twin->end
                                                                                                : nullptr;
        const bool from_p = h->items != nullptr;
        const zhalfchain* holder = from_p ? h : h->twin;
        int sect = 0;
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == holder) sect = static_cast<int>(i + 1);
        const float chain_len = chain_length(holder->items);
        // Distances along the stored chain of each item's start.
        std::unordered_map<const zitem*, float> cum;
        {
            float run = 0.0f;
            for (const zitem* it = holder->items; it != nullptr; it = it->link) {
                cum[it] = run;
                run += item_length(it);
            }
        }
        float best = 1e10f;
        zcoord_tag target{};
        zitemtree* target_leaf = nullptr;
        bool target_inside = false;
        zsize_tag box{p.x - tolerance, p.x + tolerance, p.y - tolerance, p.y + tolerance};
        tree_leaves_in_box(temp, box, [&](zitemtree* leaf) {
            zitem* x = leaf->item;
            if (item_length(x) < geom_tol) return;
            zcoord_tag f;
            float al = 0.0f, d = 0.0f;
            item_nearest_point(&p, x, &f, &al, &d);
            if (!(d <= tolerance) || !(d < best)) return;
            auto ow = owner.find(x);
            if (ow != owner.end() && ow->second == sect) {
                const float pos = cum[x] + al;
                const float from = from_p ? pos : chain_len - pos;
                if (from <= 5 * tolerance) return;
            }
            const zcoord_tag xs = item_start_point_val(x), xe = item_end_point_val(x);
            const float lim = 1.5f * d + geom_tol;
            const float de = point_dist(p.x, p.y, xe.x, xe.y), ds = point_dist(p.x, p.y, xs.x, xs.y);
            if (de <= lim && de <= best) {
                target = xe;
                best = de;
                target_inside = false;
            } else if (ds <= lim && ds <= best) {
                target = xs;
                best = ds;
                target_inside = false;
            } else {
                if (mode == 12) return;
                target = f;
                best = d;
                target_inside = !point_same(&f, &xs) && !point_same(&f, &xe);
            }
            target_leaf = leaf;
        });
        if (!(best <= tolerance) || target_leaf == nullptr) continue;
        zitem* x = target_leaf->item;
        if (target_inside) {
            zitem* after = item_copy(x);
            item_trim_at_point(1, &target, x);
            item_trim_at_point(2, &target, after);
            after->link = nullptr;
            itemlist_append(&extra, after);
            itemtree_leaf_refresh(target_leaf);
            itemtree_update_up(target_leaf);
        }
        bool along = false;
        bool stub = false;
        if (chain_len < tolerance) {
            zitem* g = half_items_copy(h);
            stub = chain_stub_along(tolerance, x, g, &along);
            itemlist_free(&g);
        }
        if (stub) {
            if (along) {
                ++stubs;
                for (zitem* it = holder->items; it != nullptr; it = it->link) {
                    it->type = type_hole_bridge;
                    it->pointage = 0;
                }
            }
            continue;
        }
        bool add = true;
        for (zitem* b = made; b != nullptr && add; b = b->link) {
            const zcoord_tag bs = item_start_point_val(b), be = item_end_point_val(b);
            if ((point_same(&bs, &p) && point_same(&be, &target)) || (point_same(&be, &p) && point_same(&bs, &target)))
                add = false;
            else if (k != nullptr && ((point_same(&bs, &k->point) && point_same(&be, &target)) ||
                                      (point_same(&be, &k->point) && point_same(&bs, &target)))) {
                add = false;
                if (item_length(b) > best) {
                    zlineitem* l = item_as_line(b);
                    seg_set_line(&l->seg, &target, &p);
                }
            }
        }
        if (add) {
            const zitem* last = chain_last(holder->items);
            const zcoord_tag stored_end = item_end_point_val(last);
            if (point_same(&stored_end, &target)) add = false;
        }
        if (add) {
            zitem* b = item_new_line_typed(&p, &target, 0, 0);
            b->link = nullptr;
            itemlist_append(&made, b);
        }
    }
    if (made != nullptr || extra != nullptr || stubs > 0) {
        if (mode == 4) itemlist_free(&extra);
        else itemlist_concat(extra, &made);
        release_graph(halves, ends);
        chainend_list_release(&dangling);
        if (mode != 4) {
            int line = LINE_LAST;
            for (zitem* b = made; b != nullptr; b = b->link) {
                zitem* c = item_copy(b);
                c->link = nullptr;
                c->line = static_cast<int16_t>(line);
                zitem* leaf = c;
                itemtree_insert_item(nullptr, &leaf, temp);
            }
            if (mode != 12) itemtree_split_crossings_tol(temp, temp, geom_tol);
            collect_from_tree(temp, mode != 1, group, halves, ends);
            itemtree_free(&temp);
            if (chains_remove_doubled(halves, ends) > 0) {
                zitemtree* again = halves_to_tree(*halves, nullptr, nullptr);
                release_graph(halves, ends);
                collect_from_tree(again, mode != 1, group, halves, ends);
                itemtree_free(&again);
            }
        } else {
            itemtree_free(&temp);
        }
        *bridges = made;
    } else {
        // The dangling ends go back at the end of the list.
        zchainend** slot = ends;
        while (*slot != nullptr) slot = &(*slot)->next;
        *slot = dangling;
        itemtree_free_nodes(&temp);
        if (mode == 4) {
            halfchain_list_free(halves);
            chainend_list_release(ends);
        }
    }
    // Tiny closed chains go.
    bool again = true;
    while (again) {
        again = false;
        for (zhalfchain* h = *halves; h != nullptr; h = h->next)
            if (h->end == h->twin->end && chain_length(chain_holder_items(h)) < geom_tol) {
                halfchain_pair_remove(h, halves);
                again = true;
                break;
            }
    }
}

float halfchain_start_angle(const zhalfchain* half)
{
    if (half->items != nullptr) return dir_angle_at(half->items, 0.001f);
    zitem* c = item_copy(chain_last(half->twin->items));
    item_reverse(c);
    const float a = dir_angle_at(c, 0.001f);
    item_free(&c);
    return a;
}

bool item_runs_down_at_xmax(const zitem* item)
{
    if (item->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(item)->seg;
        if (s.radius > 0) return s.sweep < 0;
        return s.start.y > s.end.y;
    }
    const zbezier* b = item_as_bezier(item);
    float t = 0.0f;
    bezier_xmax_param(b->start.x, b->control1.x, b->control2.x, b->end.x, &t);
    zcoord_tag d;
    item_dir_at_param(item, t, &d);
    return d.y < 0;
}

bool joint_turn_test(const zitem* a, const zitem* b)
{
    float ra = dir_angle_at(a, 0.999f) + static_cast<float>(pi);
    if (ra >= 2 * pi) ra -= static_cast<float>(2 * pi);
    return dir_angle_at(b, 0.001f) > ra;
}

namespace {

// The rightmost item of one half-chain's own items: the first of those whose
// box reaches farthest right, with the item before it.
float half_rightmost(const zhalfchain* h, const zitem** best, const zitem** before)
{
    float xmax = -1e30f;
    const zitem* prev = nullptr;
    for (const zitem* it = h->items; it != nullptr; prev = it, it = it->link) {
        zsize_tag b;
        item_extent(const_cast<zitem*>(it), &b);
        if (b.xmax > xmax) {
            xmax = b.xmax;
            *best = it;
            *before = prev;
        }
    }
    return xmax;
}

// The start of a walk from the rightmost item `best` (after `before`) of
// half-chain r.
void walk_start_at(zhalfchain* r, const zitem* best, const zitem* before, float xmax, zchainend** start,
                   zhalfchain** first)
{
    const zcoord_tag s = item_start_point_val(best), e = item_end_point_val(best);
    zchainend* at = nullptr;
    if (s.x < xmax - geom_tol && e.x < xmax - geom_tol) {
        *first = item_runs_down_at_xmax(best) ? r->twin : r;
    } else if (s.x > e.x) {
        if (before == nullptr) at = r->end;
        else *first = joint_turn_test(before, best) ? r->twin : r;
    } else {
        if (best->link == nullptr) at = half_arrival(r);
        else *first = joint_turn_test(best, best->link) ? r->twin : r;
    }
    if (at != nullptr) {
        float least = 1e30f;
        for (zhalfchain* h = at->halves; h != nullptr; h = h->next_at_end) {
            const float a = halfchain_start_angle(h);
            if (a < least) {
                least = a;
                *first = h;
            }
        }
    }
    if (*first != nullptr) *start = (*first)->end;
}

}  // namespace

void walk_start(zhalfchain* halves, zchainend** start, zhalfchain** first)
{
    *start = nullptr;
    *first = nullptr;
    zhalfchain* r = nullptr;
    const zitem* best = nullptr;
    const zitem* before = nullptr;
    float xmax = -1e30f;
    for (zhalfchain* h = halves; h != nullptr; h = h->next) {
        const zitem* b = nullptr;
        const zitem* p = nullptr;
        const float x = half_rightmost(h, &b, &p);
        if (b != nullptr && x > xmax) {
            xmax = x;
            best = b;
            before = p;
            r = h;
        }
    }
    if (r == nullptr) return;
    walk_start_at(r, best, before, xmax, start, first);
}

void walk_next(const zhalfchain* arriving, zchainend* end, zhalfchain** chosen)
{
    *chosen = end->halves;
    if (end->halves == nullptr || end->halves->next_at_end == nullptr) return;
    const float in = dir_angle_at(chain_last(arriving->items), 0.999f);
    float least = 1e30f;
    for (zhalfchain* h = end->halves; h != nullptr; h = h->next_at_end) {
        const float turn = angle_norm_pi(static_cast<double>(halfchain_start_angle(h)) - in);
        if (turn < least) {
            least = turn;
            *chosen = h;
        }
    }
}

bool splice_turns_inward(const zitem* arriving, const zitem* leaving, const zitem* piece)
{
    zcoord_tag a, b, p;
    item_dir_at_param(arriving, 1.0f, &a);
    item_dir_at_param(leaving, 0.0f, &b);
    item_dir_at_param(piece, 0.0f, &p);
    float l1 = 0, a1 = 0, l2 = 0, a2 = 0;
    vec_polar(-(a.x * b.x + a.y * b.y), -(a.x * b.y - a.y * b.x), &l1, &a1);
    vec_polar(-(a.x * p.x + a.y * p.y), -(a.x * p.y - a.y * p.x), &l2, &a2);
    return a2 > a1;
}

void loopcand_items_rebuild(zhalfchain* first, zitem** chain)
{
    *chain = nullptr;
    if (first == nullptr) return;
    zitem* copy = half_items_copy(first);
    if (copy != nullptr && copy->link == nullptr) {
        if (copy->kind == TBEZIER) itemlist_beziers_to_arcs(current_doc_get(), &copy);
        if (copy != nullptr && copy->link == nullptr) {
            zcoord_tag m;
            item_mid_point(copy, &m);
            if (copy->kind == TLINE) item_split_at(copy, &m);
        }
    }
    zitem* head_item = copy;
    zitem* rest = copy != nullptr ? copy->link : nullptr;
    if (head_item != nullptr) head_item->link = nullptr;
    for (zhalfchain* h = first->next; h != nullptr; h = h->next) itemlist_concat(half_items_copy(h), &rest);
    itemlist_concat(head_item, &rest);
    *chain = rest;
}

void candidates_to_loops(zloopcand** closed, int16_t group, uint16_t kind, zloop** loops, int16_t* count)
{
    *loops = nullptr;
    *count = 0;
    const bool real = group >= 1 && group != 1000;
    while (*closed != nullptr) {
        zloopcand* c = *closed;
        *closed = c->next;
        zitem* chain = nullptr;
        while (c->halves != nullptr) {
            zhalfchain* h = c->halves;
            c->halves = h->next;
            itemlist_concat(h->items, &chain);
            h->items = nullptr;
            halfchain_release(&h);
        }
        if (real)
            for (zitem* it = chain; it != nullptr; it = it->link)
                if (it->kind == TLINE && item_as_line(it)->bridges != nullptr) {
                    bridge_pattern_unref(item_as_line(it)->bridges);
                    item_as_line(it)->bridges = nullptr;
                }
        zloop* l = nullptr;
        loop_new(&l);
        l->items = chain;
        l->tree = loop_tree_build(chain);
        l->group = group;
        l->stroke = real ? 10 : 0;
        l->kind = kind;
        l->next = *loops;
        *loops = l;
        ++*count;
        c->halves = nullptr;
        c->next = nullptr;
        loopcand_list_free(&c);
    }
}

namespace {

// The walk: every half-chain is used once; closed candidates and open pieces
// (candidates of one half-chain with the chain end where they stop).
void walk_graph(zhalfchain** halves, zchainend** ends, zloopcand** closed, zloopcand** open)
{
    std::vector<zhalfchain*> path;
    std::unordered_map<zchainend*, size_t> leaving;   // chain end -> index in path of the half-chain leaving it
    // Fresh starts take the half-chain whose items reach farthest right (the
    // first in list order of equal ones), as walk_start does, from a heap
    // whose entries lapse once their half-chain has been walked.
    struct start_entry {
        float xmax;
        size_t order;
        zhalfchain* half;
        bool operator<(const start_entry& o) const { return xmax != o.xmax ? xmax < o.xmax : order > o.order; }
    };
    std::vector<start_entry> heap;
    // The half-chains leave the list at once, in its order; a walked one is
    // marked, and its link then serves the candidate lists.
    std::vector<zhalfchain*> all;
    for (zhalfchain* h = *halves; h != nullptr; h = h->next) {
        const zitem* b = nullptr;
        const zitem* p = nullptr;
        const float x = half_rightmost(h, &b, &p);
        if (b != nullptr) heap.push_back({x, all.size(), h});
        all.push_back(h);
    }
    // Each half-chain's place in the list, found by its address through an
    // open-addressed table at most half full; walked[place] marks it.
    std::vector<uint8_t> walked(all.size(), 0);
    size_t slots_size = 16;
    while (slots_size < all.size() * 2) slots_size *= 2;
    std::vector<uint32_t> slots(slots_size, 0);   // place + 1, 0 for an empty slot
    const uint64_t slot_mask = slots_size - 1;
    auto slot_of = [&](const zhalfchain* h) {
        size_t i = cell_hash(reinterpret_cast<uintptr_t>(h)) & slot_mask;
        while (slots[i] != 0 && all[slots[i] - 1] != h) i = (i + 1) & slot_mask;
        return i;
    };
    for (size_t k = 0; k < all.size(); ++k) {
        const size_t i = slot_of(all[k]);
        if (slots[i] == 0) slots[i] = static_cast<uint32_t>(k + 1);
    }
    auto mark_walked = [&](const zhalfchain* h) {
        const size_t i = slot_of(h);
        if (slots[i] != 0) walked[slots[i] - 1] = 1;
    };
    *halves = nullptr;
    std::make_heap(heap.begin(), heap.end());
    size_t remaining = all.size(), cursor = 0;
    zloopcand* closed_tail = nullptr;
    zloopcand* open_tail = nullptr;
    auto append = [](zloopcand* c, zloopcand** list, zloopcand** tail) {
        if (*tail == nullptr) {
            *tail = *list;
            while (*tail != nullptr && (*tail)->next != nullptr) *tail = (*tail)->next;
        }
        if (*tail != nullptr) (*tail)->next = c;
        else *list = c;
        *tail = c;
    };
    zchainend* at = nullptr;
    const zhalfchain* arriving = nullptr;
    size_t guard = 0;
    while (remaining > 0) {
        if (++guard > 10000000) break;
        zhalfchain* h = nullptr;
        if (path.empty() && arriving == nullptr) {
            while (!heap.empty() && walked[heap.front().order] != 0) {
                std::pop_heap(heap.begin(), heap.end());
                heap.pop_back();
            }
            if (!heap.empty()) {
                zhalfchain* r = heap.front().half;
                const zitem* b = nullptr;
                const zitem* p = nullptr;
                const float x = half_rightmost(r, &b, &p);
                zchainend* s = nullptr;
                walk_start_at(r, b, p, x, &s, &h);
            }
            if (h == nullptr) {
                while (cursor < all.size() && walked[cursor] != 0) ++cursor;
                if (cursor == all.size()) break;
                h = all[cursor];
            }
        } else {
            walk_next(arriving, at, &h);
            if (h == nullptr) {
                arriving = nullptr;
                continue;
            }
        }
        unlink_half_at_end(h);
        if (h->items == nullptr) {
            h->items = h->twin->items;
            h->twin->items = nullptr;
            chain_reverse(&h->items);
        }
        zhalfchain* t = h->twin;
        mark_walked(h);
        mark_walked(t);
        remaining -= remaining >= 2 ? 2 : remaining;
        h->next = nullptr;
        zchainend* j = t->end;
        unlink_half_at_end(t);
        halfchain_release(&t);
        h->twin = nullptr;
        bool dead = j->halves == nullptr;
        const zchainend* from = h->end;
        path.push_back(h);
        leaving.emplace(const_cast<zchainend*>(from), path.size() - 1);
        auto closes = leaving.find(j);
        if (closes != leaving.end()) {
            const size_t k = closes->second;
            zhalfchain* first = nullptr;
            zhalfchain** slot = &first;
            float len = 0.0f;
            for (size_t i = k; i < path.size(); ++i) {
                leaving.erase(path[i]->end);
                path[i]->next = nullptr;
                *slot = path[i];
                slot = &path[i]->next;
                len += chain_length(path[i]->items);
            }
            const bool whole = k == 0;
            path.resize(k);
            if (len > geom_tol) {
                zloopcand* none = nullptr;
                append(loopcand_new(first, nullptr, &none), closed, &closed_tail);
            } else {
                halfchain_list_free(&first);
            }
            if (whole) dead = false;
        }
        if (dead && !path.empty()) {
            zchainend* stop = j;
            zchainend* began = nullptr;
            zhalfchain* removed = nullptr;
            do {
                removed = path.back();
                path.pop_back();
                leaving.erase(removed->end);
                began = removed->end;
                removed->next = nullptr;
                zloopcand* none = nullptr;
                append(loopcand_new(removed, stop, &none), open, &open_tail);
                stop = began;
            } while (!path.empty() && began->halves == nullptr);
            // The turn at the chain end where the last removed piece began is
            // measured from the half-chain that arrived there, as if the piece
            // had never been walked: the smallest turn left is the next one
            // round that chain end, and the walk goes on along the face it was
            // tracing. Measured from the removed piece's own end direction (the
            // way it left, away from the chain end) the turns are taken from a
            // reference turned by the piece's angle, and the walk crossed into
            // a neighbouring face: a stray line touching an outline cut it
            // into loops that are not there.
            if (path.empty()) {
                arriving = nullptr;
                at = nullptr;
            } else {
                at = began;
                arriving = path.back();
            }
            continue;
        }
        // After a closure in the middle of the path the turn at J is measured
        // from the half-chain that first reached J, not from the one that has
        // just closed the loop: when the closing part came back along items
        // it had walked out on (overlapping copies of one line), the
        // closing half-chain points back the way the path came, and measured
        // from it the walk cut the outline round it into pieces.
        if (path.empty()) {
            arriving = nullptr;
            at = nullptr;
        } else {
            at = j;
            arriving = path.back();
        }
    }
    // Whatever the step bound left unwalked goes back on the list.
    zhalfchain** slot = halves;
    for (size_t k = 0; k < all.size(); ++k)
        if (walked[k] == 0) {
            zhalfchain* h = all[k];
            *slot = h;
            slot = &h->next;
        }
    *slot = nullptr;
    (void)ends;
}

// Frees the items of a list of candidates (their half-chains hold them).
zitem* cand_items_copy(const zloopcand* c)
{
    zitem* chain = nullptr;
    for (const zhalfchain* h = c->halves; h != nullptr; h = h->next) itemlist_concat(itemlist_copy(h->items), &chain);
    return chain;
}

// The half-chains' items moved into one chain, in order; the half-chains
// are left without items.
zitem* cand_items_take(zloopcand* c)
{
    zitem* chain = nullptr;
    zitem** tail = &chain;
    for (zhalfchain* h = c->halves; h != nullptr; h = h->next) {
        *tail = h->items;
        h->items = nullptr;
        while (*tail != nullptr) tail = &(*tail)->link;
    }
    return chain;
}

float cand_xmax(const zloopcand* c)
{
    return c->tree != nullptr ? c->tree->extent.xmax : -1e30f;
}

void cand_drop_tree(zloopcand* c)
{
    if (c->tree != nullptr) itemtree_free(&c->tree);
    else itemlist_free(&c->items);
    c->items = nullptr;
}

void cand_free(zloopcand** c)
{
    cand_drop_tree(*c);
    (*c)->next = nullptr;
    loopcand_list_free(c);
}

// A piece's items copied (forward) for location tests.
int16_t piece_locate(const zhalfchain* piece, zitemtree* tree)
{
    return chain_locate_against_tree(piece->items, tree);
}

// The outlines of the outer selection, in the order found, each prepared
// once for location, with a grid of their boxes: a chain is located only
// against the outlines whose boxes come near it. A chain wholly beyond an
// outline's box by more than the location tolerance (its points' search
// boxes miss the outline's) is outside: the location then sees the outline
// as one chord of a closed run, which turns through less than half a turn.
// Outlines in separate runs are always located.
struct zouterindex {
    std::vector<zloopcand*> outers;
    std::vector<zlocateprep> preps;
    std::vector<zsize_tag> reach;          // boxes grown past the tolerance
    std::vector<int> always;               // their indexes
    std::vector<std::vector<int>> cells;
    std::vector<uint32_t> stamp;
    std::vector<int> found;
    uint32_t round = 0;
    double x0 = 0.0, y0 = 0.0, cell = 1.0;
    int nx = 0, ny = 0;

    static constexpr int cells_per_outline_max = 64;
    static constexpr int cells_per_query_max = 256;

    explicit zouterindex(const std::vector<zloopcand*>& cands)
    {
        double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
        size_t n = 0;
        for (const zloopcand* c : cands) {
            const zsize_tag& b = c->tree->extent;
            if (!box_usable(b)) continue;
            xmin = std::min(xmin, static_cast<double>(b.xmin));
            xmax = std::max(xmax, static_cast<double>(b.xmax));
            ymin = std::min(ymin, static_cast<double>(b.ymin));
            ymax = std::max(ymax, static_cast<double>(b.ymax));
            ++n;
        }
        if (n < 8) return;   // few outlines: every one is tested
        const double w = std::max(xmax - xmin, 1e-3), h = std::max(ymax - ymin, 1e-3);
        cell = std::max(std::sqrt(w * h / static_cast<double>(n)), 1e-3);
        nx = static_cast<int>(std::min(w / cell + 1.0, 2048.0));
        ny = static_cast<int>(std::min(h / cell + 1.0, 2048.0));
        cell = std::max(w / (nx - 0.5), h / (ny - 0.5));
        x0 = xmin;
        y0 = ymin;
        cells.resize(static_cast<size_t>(nx) * static_cast<size_t>(ny));
    }
    ~zouterindex()
    {
        for (zlocateprep& p : preps) locate_prep_release(&p);
    }

    static bool box_usable(const zsize_tag& b)
    {
        return std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax) &&
               b.xmin <= b.xmax && b.ymin <= b.ymax;
    }

    int cell_x(double x) const
    {
        return static_cast<int>(std::clamp(std::floor((x - x0) / cell), 0.0, static_cast<double>(nx - 1)));
    }
    int cell_y(double y) const
    {
        return static_cast<int>(std::clamp(std::floor((y - y0) / cell), 0.0, static_cast<double>(ny - 1)));
    }

    void add(zloopcand* o)
    {
        const int k = static_cast<int>(outers.size());
        outers.push_back(o);
        preps.emplace_back();
        itemtree_locate_prepare(o->tree, &preps.back());
        zsize_tag b = o->tree->extent;
        const bool usable = box_usable(b);
        if (usable) {
            // Past the tolerance by one more, and by the rounding of the
            // points' search boxes far from the origin.
            const float scale = std::max(std::max(std::fabs(b.xmin), std::fabs(b.xmax)),
                                         std::max(std::fabs(b.ymin), std::fabs(b.ymax)));
            const float margin = 2.0f * geom_tol + 1e-6f * scale;
            b = zsize_tag{b.xmin - margin, b.xmax + margin, b.ymin - margin, b.ymax + margin};
        }
        reach.push_back(b);
        bool all = !usable || preps.back().broken;
        if (!all && !cells.empty()) {
            const int ix0 = cell_x(b.xmin), ix1 = cell_x(b.xmax), iy0 = cell_y(b.ymin), iy1 = cell_y(b.ymax);
            if ((ix1 - ix0 + 1) * (iy1 - iy0 + 1) > cells_per_outline_max) {
                all = true;
            } else {
                for (int ix = ix0; ix <= ix1; ++ix)
                    for (int iy = iy0; iy <= iy1; ++iy) cells[static_cast<size_t>(ix) * ny + iy].push_back(k);
            }
        }
        if (all) always.push_back(k);
        stamp.push_back(0);
    }

    // Whether a chain within the box is surely outside outline k.
    bool beyond(size_t k, const zsize_tag& box) const
    {
        if (preps[k].broken) return false;
        if (!box_usable(reach[k]) || !box_usable(box)) return false;
        const zsize_tag& r = reach[k];
        return box.xmin > r.xmax || box.xmax < r.xmin || box.ymin > r.ymax || box.ymax < r.ymin;
    }

    // The latest outline found that holds the chain (of the box), or null.
    zloopcand* holder(const zitem* chain, const zsize_tag& box)
    {
        found.clear();
        const bool usable = box_usable(box);
        bool every = cells.empty() || !usable;
        int ix0 = 0, ix1 = -1, iy0 = 0, iy1 = -1;
        if (!every) {
            ix0 = cell_x(box.xmin);
            ix1 = cell_x(box.xmax);
            iy0 = cell_y(box.ymin);
            iy1 = cell_y(box.ymax);
            every = (ix1 - ix0 + 1) * (iy1 - iy0 + 1) > cells_per_query_max;
        }
        if (every) {
            for (int k = static_cast<int>(outers.size()) - 1; k >= 0; --k) found.push_back(k);
        } else {
            if (++round == 0) {
                std::fill(stamp.begin(), stamp.end(), 0u);
                round = 1;
            }
            auto take = [&](int k) {
                if (stamp[static_cast<size_t>(k)] == round) return;
                stamp[static_cast<size_t>(k)] = round;
                found.push_back(k);
            };
            for (int k : always) take(k);
            for (int ix = ix0; ix <= ix1; ++ix)
                for (int iy = iy0; iy <= iy1; ++iy)
                    for (int k : cells[static_cast<size_t>(ix) * ny + iy]) take(k);
            std::sort(found.begin(), found.end(), [](int a, int b) { return a > b; });
        }
        for (int k : found) {
            if (beyond(static_cast<size_t>(k), box)) continue;
            if (chain_locate_prepared(chain, &preps[static_cast<size_t>(k)]) == LOCATE_INSIDE)
                return outers[static_cast<size_t>(k)];
        }
        return nullptr;
    }
};

// Holes that touch their outline at a joint become part of it: each hole is
// made clockwise; at the first of its items whose start meets an end of the
// outline's nearest item (within 0.005; of items equally near, one that ends
// there), and meets its start only when that item is not the outline's
// first, the hole, begun at that item, is inserted into the outline's chain
// at the joint and leaves the list of holes.
void holes_splice_touching(zloopcand* o)
{
    zloopcand** slot = &o->holes;
    while (*slot != nullptr) {
        zloopcand* hc = *slot;
        if (hc->kind == 1) {
            itemtree_free_nodes(&hc->tree);
            chain_reverse(&hc->items);
            hc->tree = loop_tree_build(hc->items);
            hc->kind = 2;
        }
        zitem* after = nullptr;   // the outline item the hole is inserted after
        bool found = false;
        zitem* hole_prev = nullptr;
        zitem* at = hc->items;
        for (; at != nullptr && !found; hole_prev = at, at = at->link) {
            const zcoord_tag s = item_start_point_val(at);
            zitem* x = nullptr;
            zcoord_tag xe_best{};
            float best = 1e10f;
            const zsize_tag box{s.x - geom_tol, s.x + geom_tol, s.y - geom_tol, s.y + geom_tol};
            tree_leaves_in_box(o->tree, box, [&](zitemtree* leaf) {
                zcoord_tag f;
                float along = 0.0f, d = 0.0f;
                item_nearest_point(&s, leaf->item, &f, &along, &d);
                if (!(d <= geom_tol)) return;
                // Of two items equally near (the two at a joint), the one
                // that ends there: the hole then follows it.
                const zcoord_tag e = item_end_point_val(leaf->item);
                if (d < best || (d == best && x != nullptr && point_same(&e, &s) && !point_same(&xe_best, &s))) {
                    best = d;
                    x = leaf->item;
                    xe_best = e;
                }
            });
            if (x == nullptr) continue;
            const zcoord_tag xs = item_start_point_val(x), xe = item_end_point_val(x);
            if (point_same(&s, &xe)) {
                after = x;
                found = true;
            } else if (point_same(&s, &xs) && x != o->items) {
                for (zitem* it = o->items; it != nullptr; it = it->link)
                    if (it->link == x) after = it;
                found = after != nullptr;
            }
            if (found) break;
        }
        if (!found) {
            slot = &hc->next;
            continue;
        }
        // The hole from `at` round to the item before it.
        zitem* chain = at;
        if (hole_prev != nullptr) {
            hole_prev->link = nullptr;
            itemlist_concat(hc->items, &chain);
        }
        itemtree_free_nodes(&o->tree);
        itemtree_free_nodes(&hc->tree);
        hc->items = nullptr;
        zitem* last = chain_last(chain);
        last->link = after->link;
        after->link = chain;
        *slot = hc->next;
        hc->next = nullptr;
        loopcand_list_free(&hc);
        o->tree = loop_tree_build(o->items);
    }
}

void loops_close_pieces(zloopcand** closed, zloopcand** open, int16_t mode, zloop** loops, int16_t* count,
                        float* area_a, float* area_b, int32_t* open_flag)
{
    // Own item chains and trees. Only modes 1 and 2 splice open pieces into
    // a candidate's half-chains and rebuild its chain from them; the other
    // modes never look at the half-chains again and take their items over.
    const bool keep_halves = mode == 1 || mode == 2;
    for (zloopcand* c = *closed; c != nullptr; c = c->next) {
        c->items = keep_halves ? cand_items_copy(c) : cand_items_take(c);
        c->tree = loop_tree_build(c->items);
        c->area = path_signed_area(c->items);
        c->kind = c->area < 0 ? 2 : 1;
    }
    // Outer selection, rightmost first (of equal ones the first in the list):
    // each candidate is a hole of the latest outline found that holds it.
    std::vector<zloopcand*> by_right;
    for (zloopcand* c = *closed; c != nullptr; c = c->next) by_right.push_back(c);
    *closed = nullptr;
    std::stable_sort(by_right.begin(), by_right.end(),
                     [](const zloopcand* a, const zloopcand* b) { return cand_xmax(a) > cand_xmax(b); });
    zouterindex index(by_right);
    zloopcand* outers = nullptr;
    for (zloopcand* c : by_right) {
        c->next = nullptr;
        zloopcand* owner = index.holder(c->items, c->tree->extent);
        if (owner != nullptr) {
            if (mode == 3) {
                cand_free(&c);
            } else {
                c->next = owner->holes;
                owner->holes = c;
            }
        } else {
            c->next = outers;
            outers = c;
            index.add(c);
        }
    }
    // The boxes of the open pieces' first half-chains, which are located.
    std::unordered_map<const zloopcand*, zsize_tag> piece_box;
    for (zloopcand* p = *open; p != nullptr; p = p->next) {
        zsize_tag b;
        itemlist_extent(p->halves->items, &b);
        piece_box.emplace(p, b);
    }
    // Open pieces: one half-chain each, kept as a list of candidates.
    size_t outer_at = index.outers.size();
    for (zloopcand* o = outers; o != nullptr; o = o->next) {
        const size_t k = --outer_at;
        std::vector<zloopcand*> aside;
        bool received = false;
        zloopcand** s = open;
        while (*s != nullptr) {
            zloopcand* p = *s;
            const int16_t code = index.beyond(k, piece_box[p]) ? LOCATE_OUTSIDE
                                                               : chain_locate_prepared(p->halves->items, &index.preps[k]);
            if (code == LOCATE_ON) {
                *s = p->next;
                p->next = nullptr;
                loopcand_list_free(&p);
                continue;
            }
            if (code != LOCATE_INSIDE) {
                s = &p->next;
                continue;
            }
            *s = p->next;
            p->next = nullptr;
            if (mode != 1 && mode != 2) {
                loopcand_list_free(&p);
                continue;
            }
            aside.push_back(p);
        }
        bool changed = true;
        bool first_pass = true;
        while (changed && !aside.empty()) {
            changed = false;
            for (size_t i = 0; i < aside.size();) {
                zloopcand* p = aside[i];
                zhalfchain* ph = p->halves;
                bool done = false;
                zhalfchain* prev = nullptr;
                for (zhalfchain* oh = o->halves; oh != nullptr && !done; prev = oh, oh = oh->next) {
                    const zhalfchain* arrive = prev != nullptr ? prev : [&] {
                        zhalfchain* l = o->halves;
                        while (l->next != nullptr) l = l->next;
                        return l;
                    }();
                    bool forward = oh->end == ph->end;
                    bool backward = !forward && oh->end == p->stop;
                    if (!forward && !backward) continue;
                    if (backward) {
                        chain_reverse(&ph->items);
                        zchainend* e = ph->end;
                        ph->end = p->stop;
                        p->stop = e;
                    }
                    if (!splice_turns_inward(chain_last(arrive->items), oh->items, ph->items)) {
                        if (backward) {
                            chain_reverse(&ph->items);
                            zchainend* e = ph->end;
                            ph->end = p->stop;
                            p->stop = e;
                        }
                        continue;
                    }
                    zhalfchain* ins = ph;
                    p->halves = nullptr;
                    if (mode == 2) {
                        // A piece that meets the outline at both its ends is
                        // cut at half its length; each half is walked there
                        // and back from its own junction.
                        zhalfchain* far = nullptr;
                        zhalfchain* far_prev = nullptr;
                        for (zhalfchain* q = o->halves, *qp = nullptr; q != nullptr && far == nullptr;
                             qp = q, q = q->next)
                            if (q != oh && p->stop != nullptr && q->end == p->stop) {
                                far = q;
                                far_prev = qp;
                            }
                        zitem* second = nullptr;
                        if (far != nullptr) {
                            zcoord_tag mid;
                            chain_split_half(ins->items, &second, &mid);
                        }
                        zhalfchain* back = halfchain_new();
                        back->items = itemlist_copy(ins->items);
                        chain_reverse(&back->items);
                        back->end = far != nullptr ? nullptr : p->stop;
                        ins->next = back;
                        back->next = oh;
                        if (second != nullptr) {
                            // From the far junction to the middle and back.
                            zhalfchain* in2 = halfchain_new();
                            in2->items = itemlist_copy(second);
                            chain_reverse(&in2->items);
                            in2->end = p->stop;
                            zhalfchain* out2 = halfchain_new();
                            out2->items = second;
                            in2->next = out2;
                            out2->next = far;
                            if (far_prev != nullptr) far_prev->next = in2;
                            else o->halves = in2;
                        }
                    } else {
                        ins->next = oh;
                    }
                    if (prev != nullptr) prev->next = ins;
                    else o->halves = ins;
                    done = true;
                }
                if (done) {
                    loopcand_list_free(&p);
                    aside.erase(aside.begin() + static_cast<long>(i));
                    changed = true;
                    received = true;
                    continue;
                }
                if (first_pass) {
                    bool on_hole = false;
                    for (zloopcand* hcand = o->holes; hcand != nullptr && !on_hole; hcand = hcand->next)
                        on_hole = piece_locate(ph, hcand->tree) == LOCATE_ON;
                    if (on_hole) {
                        loopcand_list_free(&p);
                        aside.erase(aside.begin() + static_cast<long>(i));
                        continue;
                    }
                }
                ++i;
            }
            first_pass = false;
            if (received) {
                cand_drop_tree(o);
                loopcand_items_rebuild(o->halves, &o->items);
                o->tree = loop_tree_build(o->items);
            }
            if (mode != 1 && mode != 2) break;
        }
        for (zloopcand* p : aside) {
            zhalfchain* h = p->halves;
            p->halves = nullptr;
            h->next = o->pieces;
            o->pieces = h;
            loopcand_list_free(&p);
        }
    }
    if (mode == 2)
        for (zloopcand* o = outers; o != nullptr; o = o->next) holes_splice_touching(o);
    // Emission. Outside modes 1 and 2 the chains are as they were when their
    // areas were taken.
    //
    // In modes 1 to 3 each loop made here gets the kind of its role, which
    // the classifier reads: a hole 2 (LOOP_CW), an outline 1 (LOOP_CCW), an
    // inner piece and an open piece left over 3 (LOOP_OPEN). The sign of the
    // area cannot tell them apart: the walk traces every loop it closes
    // counter-clockwise, so in mode 1 a hole runs the way its outline runs
    // (the classifier orients it by its kind), and a piece walked there and
    // back in mode 2 is closed with no area. In modes 5 and 6 the kinds are
    // left at 0 and loops_build tells them by the chains' shapes.
    const bool role_kinds = mode >= 1 && mode <= 3;
    auto mark_new = [&](zloop* before, uint16_t kind) {
        if (!role_kinds) return;
        for (zloop* l = before != nullptr ? before->next : *loops; l != nullptr; l = l->next) l->kind = kind;
    };
    auto list_tail = [&] {
        zloop* t = *loops;
        while (t != nullptr && t->next != nullptr) t = t->next;
        return t;
    };
    // A chain becomes a loop of the kind given (mode 5 only measures it).
    auto emit = [&](zitem* items, uint16_t kind) {
        if (mode == 5) {
            itemlist_free(&items);
            return;
        }
        zloop* before = list_tail();
        loop_from_chain(items, mode, loops, count);
        mark_new(before, kind);
    };
    double hole_area = 0.0, outline_len = 0.0;
    for (zloopcand* o = outers; o != nullptr; o = o->next) {
        for (zloopcand* hcand = o->holes; hcand != nullptr; hcand = hcand->next) {
            zitem* items = hcand->items;
            itemtree_free_nodes(&hcand->tree);
            hcand->items = nullptr;
            if (mode == 5 || mode == 6) hole_area += std::fabs(hcand->area);
            emit(items, LOOP_CW);
        }
        if (mode == 5 || mode == 6) {
            *area_a += static_cast<float>(std::fabs(o->area));
            outline_len += chain_length(o->items);
        }
        if (mode >= 1 && mode <= 3) {
            zloop* before = list_tail();
            pieces_to_loops(mode, &o->pieces, loops, count);
            mark_new(before, LOOP_OPEN);
        }
        zitem* items = o->items;
        itemtree_free_nodes(&o->tree);
        o->items = nullptr;
        if ((mode == 2 && path_signed_area(items) < 0) || (mode == 3 && o->area < 0)) chain_reverse(&items);
        emit(items, LOOP_CCW);
    }
    while (outers != nullptr) {
        zloopcand* o = outers;
        outers = o->next;
        o->next = nullptr;
        zloopcand* holes = o->holes;
        o->holes = nullptr;
        while (holes != nullptr) {
            zloopcand* hc = holes;
            holes = hc->next;
            hc->next = nullptr;
            loopcand_list_free(&hc);
        }
        halfchain_list_free(&o->pieces);
        loopcand_list_free(&o);
    }
    // Open pieces left.
    float open_len = 0.0f;
    for (zloopcand* p = *open; p != nullptr; p = p->next)
        for (zhalfchain* h = p->halves; h != nullptr; h = h->next) open_len += chain_length(h->items);
    if (*open != nullptr) {
        if (!((mode == 5 || mode == 6) && open_len < 0.02 * outline_len + geom_tol)) *open_flag = 1;
        if (mode == 1 || mode == 2) {
            zhalfchain* pieces = nullptr;
            zhalfchain** tail = &pieces;
            for (zloopcand* p = *open; p != nullptr; p = p->next) {
                *tail = p->halves;
                while (*tail != nullptr) tail = &(*tail)->next;
                p->halves = nullptr;
            }
            zloop* before = list_tail();
            pieces_to_loops(mode, &pieces, loops, count);
            mark_new(before, LOOP_OPEN);
        }
        loopcand_list_free(open);
    }
    if (mode == 5 || mode == 6) *area_b = *area_a - static_cast<float>(hole_area);
}

}  // namespace

void pieces_to_loops(int16_t mode, zhalfchain** pieces, zloop** loops, int16_t* count)
{
    while (*pieces != nullptr) {
        zhalfchain* h = *pieces;
        *pieces = h->next;
        zitem* chain = h->items;
        h->items = nullptr;
        if (mode == 2) {
            zitem* back = itemlist_copy(chain);
            chain_reverse(&back);
            itemlist_concat(back, &chain);
        }
        loop_from_chain(chain, mode, loops, count);
        halfchain_release(&h);
    }
}

void loopcands_merge_by_component(zloopcand** cands, int16_t mode, zloop** loops, int16_t* count)
{
    while (*cands != nullptr) {
        const int16_t comp = (*cands)->halves != nullptr ? (*cands)->halves->end->component : 0;
        zitem* chain = nullptr;
        zloopcand** s = cands;
        while (*s != nullptr) {
            zloopcand* c = *s;
            const int16_t cc = c->halves != nullptr ? c->halves->end->component : 0;
            if (cc != comp) {
                s = &c->next;
                continue;
            }
            *s = c->next;
            c->next = nullptr;
            while (c->halves != nullptr) {
                zhalfchain* h = c->halves;
                c->halves = h->next;
                itemlist_concat(h->items, &chain);
                h->items = nullptr;
                halfchain_release(&h);
            }
            loopcand_list_free(&c);
        }
        loop_from_chain(chain, mode, loops, count);
    }
}

int loops_outline_check(zloop* first)
{
    zloop* big = looplist_largest(first);
    if (big == nullptr || big->items == nullptr) return 0;
    zcoord_tag s, e;
    chain_end_points(big->items, &s, &e);
    const bool closed = point_same(&s, &e);
    zitem* copy = itemlist_copy(big->items);
    if (!closed) itemlist_append(&copy, item_new_line_typed(&e, &s, 0, 0));
    zitemtree* tree = loop_tree_build(copy);
    int inside = 0, outside = 0;
    for (zloop* l = first; l != nullptr; l = l->next) {
        if (l == big || l->items == nullptr) continue;
        zcoord_tag ls, le;
        chain_end_points(l->items, &ls, &le);
        int16_t code = itemtree_locate_point_tol(&ls, tree, geom_tol);
        if (code == LOCATE_ON && l->kind == LOOP_OPEN) code = itemtree_locate_point_tol(&le, tree, geom_tol);
        if (code == LOCATE_INSIDE) ++inside;
        else ++outside;
    }
    itemtree_free(&tree);
    int result = outside > 0 && outside >= inside ? 2 : 0;
    if (!closed) result += 1;
    return result;
}

void looplist_orient_by_depth(zloop* list)
{
    std::vector<zloop*> v;
    for (zloop* l = list; l != nullptr; l = l->next) {
        if (l->tree == nullptr && l->items != nullptr) l->tree = loop_tree_build(l->items);
        l->kind = 1;
        v.push_back(l);
    }
    for (uint16_t level = 1;; ++level) {
        bool moved = false;
        std::vector<zloop*> at;
        for (zloop* l : v)
            if (l->kind == level) at.push_back(l);
        // Each outline is prepared for location once a level, at its first test.
        std::vector<zlocateprep> preps(at.size());
        for (zloop* r : at)
            for (size_t j = 0; j < at.size(); ++j) {
                zloop* q = at[j];
                if (q != r && r->kind == level && q->kind == level && loop_inside_loop_prepared(r, q, &preps[j])) {
                    r->kind = static_cast<uint16_t>(level + 1);
                    moved = true;
                    break;
                }
            }
        for (zlocateprep& prep : preps) locate_prep_release(&prep);
        if (!moved || level > 1000) break;
    }
    for (zloop* l : v) {
        l->order = l->kind;
        l->kind = (l->kind % 2 == 1) ? LOOP_CCW : LOOP_CW;
        const double a = path_signed_area(l->items);
        if ((l->kind == LOOP_CCW) != (a > 0)) {
            itemtree_free_nodes(&l->tree);
            chain_reverse(&l->items);
            l->tree = loop_tree_build(l->items);
        }
    }
}

void looplist_sort_by_kind(zloop** list)
{
    std::vector<zloop*> v;
    for (zloop* l = *list; l != nullptr; l = l->next) v.push_back(l);
    std::stable_sort(v.begin(), v.end(), [](const zloop* a, const zloop* b) {
        return (a->kind + 1) % 3 < (b->kind + 1) % 3;
    });
    *list = nullptr;
    zloop** tail = list;
    for (zloop* l : v) {
        *tail = l;
        tail = &l->next;
    }
    *tail = nullptr;
}

bool loops_build_refuses(int16_t mode, zitemtree* tree)
{
    if (mode != 3 || tree == nullptr) return false;
    if (itemtree_count_crossings_max(crossing_limit, tree, tree) < crossing_limit) return false;
    msgcode_set("UILSPA");
    return true;
}

namespace {

// loops_build; `counted` when the caller has asked loops_build_refuses of
// the tree already (its crossings are not counted again).
void build_loops(int16_t mode, float tolerance, zitemtree** tree, zitem** rest, float* area_a, float* area_b,
                 int32_t* open_flag, zloop** loops, int16_t* count, int16_t* stroke_flag, bool counted)
{
    *rest = nullptr;
    *area_a = 0.0f;
    *area_b = 0.0f;
    *open_flag = 0;
    *loops = nullptr;
    *count = 0;
    *stroke_flag = 0;
    if (mode < 0 || mode > 12) return;
    if (tree != nullptr && *tree != nullptr) {
        // An outline of clean lines (no doubles, no crossing to cut, fewer
        // meetings than the limit) skips both passes.
        bool clear = false;
        if (mode == 5 || mode == 6) {
            section_set_cut_type(*tree);
            clear = outline_passes_clear(*tree, geom_tol, crossing_limit);
            if (!clear) itemtree_remove_doubles(*tree, *tree, geom_tol);
        }
        if (mode == 3) {
            // Mode 3 works on the user's own section: the crossings are
            // counted before anything is cut, so a refusal leaves the
            // section as it was. Under the limit every crossing is cut (the
            // split's own count also counts the pieces it cut meeting again
            // and would stop it early).
            if (!counted && loops_build_refuses(mode, *tree)) return;
            itemtree_split_crossings_max(crossing_limit_none, *tree, *tree);
        } else if (mode >= 4 && mode <= 6 && !clear) {
            if (itemtree_split_crossings_max(crossing_limit, *tree, *tree) >= crossing_limit) {
                msgcode_set("UILSPA");
                itemtree_free(tree);
                return;
            }
        }
    }
    zhalfchain* halves = nullptr;
    zchainend* ends = nullptr;
    int16_t group = 1000;
    // Every mode but 10 frees or clears the tree next: its items are taken.
    if (mode == 10) chains_from_section(tree != nullptr ? *tree : nullptr, mode != 1, &group, &halves, &ends);
    else chains_take_from_section(tree != nullptr ? *tree : nullptr, mode != 1, &group, &halves, &ends);
    if (tree != nullptr && *tree != nullptr) {
        if (mode >= 4 && mode <= 6) itemtree_free(tree);
        else if (mode != 10) itemtree_node_clear(*tree);
    }
    chains_remove_doubled(&halves, &ends);
    if (mode != 11) {
        zitem* bridges = nullptr;
        gaps_bridge(mode, &group, tolerance, &halves, &ends, &bridges);
        if (mode == 4) {
            *rest = bridges;
            halfchain_list_free(&halves);
            chainend_list_release(&ends);
            return;
        }
        itemlist_free(&bridges);
    }
    zloopcand* closed = nullptr;
    zloopcand* open = nullptr;
    walk_graph(&halves, &ends, &closed, &open);
    halfchain_list_free(&halves);
    chainend_list_release(&ends);
    switch (mode) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 12: {
        candidates_to_loops(&closed, mode == 0 ? group : 0, LOOP_CCW, loops, count);
        looplist_drop_short(loops);
        *count = static_cast<int16_t>(looplist_count(*loops));
        if (mode == 0 || mode == 7) loopcand_list_free(&open);
        if (mode != 0 && *loops != nullptr) {
            looplist_orient_by_depth(*loops);
            looplist_sort_by_kind(loops);
        }
        if (mode == 8 || mode == 9 || mode == 12) {
            zhalfchain* pieces = nullptr;
            zhalfchain** tail = &pieces;
            for (zloopcand* p = open; p != nullptr; p = p->next) {
                *tail = p->halves;
                while (*tail != nullptr) tail = &(*tail)->next;
                p->halves = nullptr;
            }
            loopcand_list_free(&open);
            zloop* opens = nullptr;
            int16_t n = 0;
            pieces_to_loops(mode, &pieces, &opens, &n);
            for (zloop* l = opens; l != nullptr; l = l->next) {
                l->kind = LOOP_OPEN;
                l->group = 0;
                l->tree = loop_tree_build(l->items);
            }
            looplist_append_list(opens, loops, count);
            const int check = loops_outline_check(*loops);
            if (check != 0) {
                *open_flag = 1;
                zloop* big = looplist_largest(*loops);
                for (zloop* l = *loops; l != nullptr; l = l->next)
                    if (l != big && l->kind < 3) l->kind = LOOP_CW;
                if (big != nullptr) big->kind = static_cast<uint16_t>(check);
            }
        }
        if (mode == 0) *stroke_flag = 10;
        if (mode == 0 && *count >= 2) {
            looplist_nest(true, loops, count);
            return;
        }
        looplist_sort_by_kind(loops);
        return;
    }
    case 10: {
        loopcand_list_free(&closed);
        zhalfchain* pieces = nullptr;
        zhalfchain** tail = &pieces;
        for (zloopcand* p = open; p != nullptr; p = p->next) {
            *tail = p->halves;
            while (*tail != nullptr) tail = &(*tail)->next;
            p->halves = nullptr;
        }
        loopcand_list_free(&open);
        pieces_to_loops(mode, &pieces, loops, count);
        for (zloop* l = *loops; l != nullptr; l = l->next) {
            l->kind = LOOP_OPEN;
            l->group = 0;
            l->tree = loop_tree_build(l->items);
        }
        return;
    }
    case 11: {
        *count = 0;
        loopcands_merge_by_component(&closed, mode, loops, count);
        loopcands_merge_by_component(&open, mode, loops, count);
        for (zloop* l = *loops; l != nullptr; l = l->next) l->tree = loop_tree_build(l->items);
        return;
    }
    default: {
        loops_close_pieces(&closed, &open, mode, loops, count, area_a, area_b, open_flag);
        // Modes 1 to 3 have their kinds from the closing step; the loops of
        // mode 6 are told by their shape.
        for (zloop* l = *loops; l != nullptr; l = l->next) {
            if (l->kind == 0) {
                zcoord_tag s, e;
                chain_end_points(l->items, &s, &e);
                l->kind = !point_same(&s, &e) ? LOOP_OPEN : (path_signed_area(l->items) < 0 ? LOOP_CW : LOOP_CCW);
            }
        }
        looplist_sort_by_kind(loops);
        if (mode == 6) {
            zitem* all = nullptr;
            looplist_take_chains(*loops, &all);
            *rest = all;
            *loops = nullptr;
            *count = 0;
        } else if (mode == 5) {
            looplist_free(loops);
            *count = 0;
        } else {
            for (zloop* l = *loops; l != nullptr; l = l->next) l->tree = loop_tree_build(l->items);
        }
        return;
    }
    }
}

}  // namespace

void loops_build(int16_t mode, float tolerance, zitemtree** tree, zitem** rest, float* area_a, float* area_b,
                 int32_t* open_flag, zloop** loops, int16_t* count, int16_t* stroke_flag)
{
    build_loops(mode, tolerance, tree, rest, area_a, area_b, open_flag, loops, count, stroke_flag, false);
}

void loops_build_takeover_allow(bool allow)
{
    takeover_allowed = allow;
}

void loops_build_classify(zloopbuildargs args)
{
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    zitemtree* tree = args.tree;
    build_loops(args.mode, args.tolerance, &tree, args.rest, args.area_a, args.area_b, args.open_flag, &loops,
                &count, &stroke, args.crossings_counted);
    zview_tag* view = current_view_get();
    zitemtree* target = nullptr;
    int16_t variant = 0;
    if (view != nullptr && args.mode == 10) {
        target = view->cur.section;
    } else if (tree != nullptr) {
        target = tree;
        if ((args.mode == 1 || args.mode == 8 || args.mode == 9) && *args.open_flag != 0) variant = 1;
    }
    if (target != nullptr && loops != nullptr) classify_loops(target, stroke, args.mode, variant, false, &loops, count);
    else looplist_free(&loops);
    if (view != nullptr) {
        zitemtree* cur = view->cur.section;
        if (cur != nullptr && (cur == args.tree || args.mode == 10)) view_line_to_end(cur);
    }
}

void section_build_loops(float tolerance, zitemtree* section)
{
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    zitemtree* tree = section;
    loops_build(0, tolerance, &tree, &rest, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    looplist_join_groups(loops);
    count = static_cast<int16_t>(looplist_count(loops));
    if (count > 0 && section != nullptr) classify_loops(section, 0, 0, 0, false, &loops, count);
    else looplist_free(&loops);
}

int16_t looplist_from_chain(zchainloopsargs args)
{
    *args.out = nullptr;
    int16_t count = 0;
    const zitem* it = args.chain;
    while (it != nullptr) {
        zitem* run = nullptr;
        zitem* tail = nullptr;
        const zcoord_tag first = item_start_point_val(it);
        for (;;) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append_tail(c, &run, &tail);
            const zcoord_tag e = item_end_point_val(it);
            const zitem* n = it->link;
            it = n;
            if (n == nullptr) break;
            if (args.stop && point_same(&e, &first)) break;
            const zcoord_tag ns = item_start_point_val(n);
            if (!point_same(&e, &ns)) break;
        }
        loop_from_chain(run, 0, args.out, &count);
    }
    if (count >= 2) looplist_split_and_join(args.out, &count);
    for (zloop* l = *args.out; l != nullptr; l = l->next)
        if (l->tree == nullptr) l->tree = loop_tree_build(l->items);
    if (!args.orient) return count;
    if (count >= 2) {
        looplist_nest(args.nest, args.out, &count);
    } else if (*args.out != nullptr && path_signed_area((*args.out)->items) < 0) {
        zloop* l = *args.out;
        itemtree_free_nodes(&l->tree);
        chain_reverse(&l->items);
        l->tree = loop_tree_build(l->items);
        l->kind = LOOP_CCW;
    }
    return count;
}

zitemtree* loop_work_tree(zitem* list)
{
    zitemtree* tree = section_node_new("");
    if (itemtree_fill_stepped(list, itemlist_count(list), 1, tree)) {
        for (zitem* it = list; it;) {
            zitem* next = it->link;
            it->link = nullptr;
            it = next;
        }
        return tree;
    }
    int16_t number = 0;
    for (zitem* it = list; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        number = static_cast<int16_t>(number + 1);
        it->line = number;
        itemtree_insert_item(nullptr, &it, tree);
        it = next;
    }
    return tree;
}

zloop* loops_of_tree(zitemtree* tree, int16_t mode, float tolerance, int16_t* count, int32_t* open)
{
    zitem* rest = nullptr;
    float a = 0.0f, b = 0.0f;
    zloop* loops = nullptr;
    int16_t stroke = 0, built = 0;
    int32_t open_flag = 0;
    loops_build(mode, tolerance, &tree, &rest, &a, &b, &open_flag, &loops, &built, &stroke);
    itemlist_free(&rest);
    if (tree)
        itemtree_free(&tree);
    for (zloop* l = loops; l; l = l->next) {
        if (l->tree)
            itemtree_free_nodes(&l->tree);
        chain_unmark_types(l->items);
    }
    if (count)
        *count = built;
    if (open)
        *open = open_flag;
    return loops;
}
