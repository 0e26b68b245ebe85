// Point tree of a face mesh. The builder splits the points at the median of
// the wider extent; insertion follows the least box growth and splits an
// inner node in place when its box would grow loose for its point count.
// Both arrays grow when an insertion finds them full.

#include "kernel/fold3d/point_tree.h"

#include "kernel/core/item.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr float point_pad = 0.005f;

zsize_tag box_of_point(const zcoord_tag& p)
{
    return {p.x - point_pad, p.x + point_pad, p.y - point_pad, p.y + point_pad};
}

zsize_tag box_union(const zsize_tag& a, const zsize_tag& b)
{
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
            std::max(a.ymax, b.ymax)};
}

zsize_tag box_with_point(const zsize_tag& a, const zcoord_tag& p)
{
    return box_union(a, box_of_point(p));
}

float box_area(const zsize_tag& b)
{
    return (b.xmax - b.xmin) * (b.ymax - b.ymin);
}

float box_perimeter(const zsize_tag& b)
{
    return (b.xmax - b.xmin) + (b.ymax - b.ymin);
}

bool box_holds(const zsize_tag& b, const zcoord_tag& p)
{
    return p.x >= b.xmin && p.x <= b.xmax && p.y >= b.ymin && p.y <= b.ymax;
}

void leaf_set(zpointtree* t, int32_t k, int32_t point)
{
    zpointnode& n = t->nodes[k];
    n.box = box_of_point(t->points[point]);
    n.point = point;
    n.left = n.right = -1;
    n.size = 1;
}

// box_holds without short-circuit branches.
bool box_holds_flat(const zsize_tag& b, const zcoord_tag& p)
{
    return (p.x >= b.xmin) & (p.x <= b.xmax) & (p.y >= b.ymin) & (p.y <= b.ymax);
}

int32_t leaf_new(zpointtree* t, int32_t point)
{
    const int32_t k = t->next_node++;
    leaf_set(t, k, point);
    return k;
}

// Builds the subtree of the n points idx names into node k. The two children
// of an inner node take adjacent slots starting at an even index, so that on
// the cache-line aligned array a search reads both of their boxes from one
// line; each child's own subtree follows.
void build_range(zpointtree* t, int32_t k, int32_t* idx, int32_t n)
{
    if (n == 1) {
        leaf_set(t, k, idx[0]);
        return;
    }
    zsize_tag b = box_of_point(t->points[idx[0]]);
    for (int32_t i = 1; i < n; ++i)
        b = box_with_point(b, t->points[idx[i]]);
    const bool by_x = b.xmax - b.xmin >= b.ymax - b.ymin;
    const int32_t half = n / 2;
    const zcoord_tag* pts = t->points;
    std::nth_element(idx, idx + half, idx + n, [pts, by_x](int32_t a, int32_t c) {
        return by_x ? pts[a].x < pts[c].x : pts[a].y < pts[c].y;
    });
    const int32_t l = t->next_node;
    t->next_node += 2;
    build_range(t, l, idx, half);
    build_range(t, l + 1, idx + half, n - half);
    zpointnode& node = t->nodes[k];
    node.left = l;
    node.right = l + 1;
    node.point = -1;
    node.box = box_union(t->nodes[l].box, t->nodes[l + 1].box);
    node.size = t->nodes[l].size + t->nodes[l + 1].size;
}

// A node array of cap entries on a cache-line boundary holding the first
// used entries of old (which it frees); the rest is zeroed.
zpointnode* nodes_alloc(zpointnode* old, int32_t used, int32_t cap)
{
    constexpr size_t line = 64;
    const size_t bytes = (sizeof(zpointnode) * static_cast<size_t>(cap) + line - 1) / line * line;
    auto* nodes = static_cast<zpointnode*>(std::aligned_alloc(line, bytes));
    std::memset(nodes, 0, bytes);
    if (old && used > 0)
        std::memcpy(nodes, old, sizeof(zpointnode) * static_cast<size_t>(used));
    std::free(old);
    return nodes;
}

// Moves node i to a fresh slot and makes i the parent of it and a new leaf for p.
void node_split(zpointtree* t, int32_t i, const zcoord_tag& p)
{
    const int32_t k = t->next_node++;
    t->nodes[k] = t->nodes[i];
    const int32_t c = t->count++;
    t->points[c] = p;
    const int32_t leaf = leaf_new(t, c);
    zpointnode& n = t->nodes[i];
    n.left = k;
    n.right = leaf;
    n.point = -1;
    n.box = box_union(t->nodes[k].box, t->nodes[leaf].box);
    n.size = t->nodes[k].size + 1;
}

void node_insert(zpointtree* t, int32_t i, const zcoord_tag& p)
{
    // Descends iteratively, then fixes the boxes and sizes on the way back.
    std::vector<int32_t> path;
    for (;;) {
        zpointnode& n = t->nodes[i];
        if (n.left < 0) {
            node_split(t, i, p);
            break;
        }
        const zsize_tag& lb = t->nodes[n.left].box;
        const zsize_tag& rb = t->nodes[n.right].box;
        const float gl = box_area(lb);
        const float gr = box_area(rb);
        const float el = box_area(box_with_point(lb, p)) - gl;
        const float er = box_area(box_with_point(rb, p)) - gr;
        int32_t next;
        if (el < 0.001f && er < 0.001f) {
            next = gl < gr ? n.left : n.right;
        } else {
            const zsize_tag u = box_union(lb, rb);
            const float s = static_cast<float>(n.size);
            if (box_perimeter(box_with_point(u, p)) > (1.2f * s + 1.0f) * box_perimeter(u) / s) {
                node_split(t, i, p);
                break;
            }
            next = el < er ? n.left : n.right;
        }
        path.push_back(i);
        i = next;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        zpointnode& n = t->nodes[*it];
        n.box = box_union(t->nodes[n.left].box, t->nodes[n.right].box);
        n.size = t->nodes[n.left].size + t->nodes[n.right].size;
    }
}

// Whether leaf n's point coincides with p: both coordinates strictly less
// than 0.005 apart, as point_same has it, so that a point exactly 0.005 from
// a stored one is not taken for it. Well inside the leaf's box, more than a
// few units in the last place of its bounds from every side, it does for sure
// and the point is not read; nearer the sides the point decides.
bool leaf_coincides(const zpointtree* t, const zpointnode& n, const zcoord_tag& p)
{
    const zsize_tag& b = n.box;
    constexpr float ulps = 1.0f / (1 << 21);
    const float mx = ulps * std::max(std::abs(b.xmin), std::abs(b.xmax));
    const float my = ulps * std::max(std::abs(b.ymin), std::abs(b.ymax));
    if ((p.x > b.xmin + mx) & (p.x < b.xmax - mx) & (p.y > b.ymin + my) & (p.y < b.ymax - my))
        return true;
    const zcoord_tag& q = t->points[n.point];
    return std::abs(q.x - p.x) < point_pad && std::abs(q.y - p.y) < point_pad;
}

// Cells of the start grid: made over trees of this many points and more, made
// anew when the point count has doubled since, about four cells a point, at
// most this many cells a side.
constexpr int32_t grid_min_points = 32;
constexpr int32_t grid_max_side = 1024;

bool box_meets(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// The lowest node under which lies every leaf whose box meets c: the walk
// goes down while just one child's box meets it. -1 when no leaf box does.
int32_t start_node_for(const zpointtree* t, const zsize_tag& c)
{
    int32_t i = t->root;
    if (!box_meets(t->nodes[i].box, c))
        return -1;
    for (;;) {
        const zpointnode& n = t->nodes[i];
        if (n.left < 0)
            return i;
        const bool l = box_meets(t->nodes[n.left].box, c);
        const bool r = box_meets(t->nodes[n.right].box, c);
        if (l & r)
            return i;
        if (!(l | r))
            return -1;
        i = l ? n.left : n.right;
    }
}

// Cell (cx, cy)'s box, widened by a hundredth of a cell on each side so that
// a point whose cell index rounds into it lies inside for sure.
zsize_tag grid_cell_box(const zpointgrid& g, int32_t cx, int32_t cy)
{
    const double mx = g.cell_w * 0.01, my = g.cell_h * 0.01;
    return {static_cast<float>(g.x0 + cx * g.cell_w - mx), static_cast<float>(g.x0 + (cx + 1) * g.cell_w + mx),
            static_cast<float>(g.y0 + cy * g.cell_h - my), static_cast<float>(g.y0 + (cy + 1) * g.cell_h + my)};
}

void grid_free(zpointgrid* g)
{
    std::free(g->start);
    *g = zpointgrid{};
}

// Makes the start grid anew over the root box (none below the minimum).
void grid_make(zpointtree* t)
{
    grid_free(&t->grid);
    if (t->root < 0 || t->count < grid_min_points)
        return;
    zpointgrid& g = t->grid;
    const zsize_tag& b = t->nodes[t->root].box;
    const double w = std::max(static_cast<double>(b.xmax) - b.xmin, 1e-3);
    const double h = std::max(static_cast<double>(b.ymax) - b.ymin, 1e-3);
    const double cells = t->count * 4.0;
    g.nx = static_cast<int32_t>(std::clamp(std::lround(std::sqrt(cells * w / h)), 1L, static_cast<long>(grid_max_side)));
    g.ny = static_cast<int32_t>(std::clamp(std::lround(cells / g.nx), 1L, static_cast<long>(grid_max_side)));
    g.x0 = b.xmin;
    g.y0 = b.ymin;
    g.cell_w = w / g.nx;
    g.cell_h = h / g.ny;
    g.inv_w = 1.0 / g.cell_w;
    g.inv_h = 1.0 / g.cell_h;
    g.built_count = t->count;
    g.start = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(g.nx) * g.ny));
    for (int32_t cy = 0; cy < g.ny; ++cy)
        for (int32_t cx = 0; cx < g.nx; ++cx)
            g.start[cy * g.nx + cx] = start_node_for(t, grid_cell_box(g, cx, cy));
}

// The cell of p, false when p lies outside the grid (or is not a number).
bool grid_cell_of(const zpointgrid& g, const zcoord_tag& p, int32_t* cx, int32_t* cy)
{
    const double fx = (p.x - g.x0) * g.inv_w, fy = (p.y - g.y0) * g.inv_h;
    if (!(fx >= 0.0 && fx < g.nx && fy >= 0.0 && fy < g.ny))
        return false;
    *cx = static_cast<int32_t>(fx);
    *cy = static_cast<int32_t>(fy);
    return true;
}

// After p's leaf went in: the start of every cell its box meets is found
// again. Other cells keep theirs: a split node keeps its slot as the parent
// of what it held, so a start node still lies over every leaf of its cell.
void grid_note_point(zpointtree* t, const zcoord_tag& p)
{
    zpointgrid& g = t->grid;
    if (!g.start || t->count < grid_min_points) {
        if (t->count >= grid_min_points)
            grid_make(t);
        return;
    }
    if (t->count >= 2 * g.built_count) {
        grid_make(t);
        return;
    }
    const zsize_tag lb = box_of_point(p);
    const double lx = (lb.xmin - g.x0) * g.inv_w, hx = (lb.xmax - g.x0) * g.inv_w;
    const double ly = (lb.ymin - g.y0) * g.inv_h, hy = (lb.ymax - g.y0) * g.inv_h;
    if (!(hx >= -0.01 && lx < g.nx + 0.01 && hy >= -0.01 && ly < g.ny + 0.01))
        return;
    const int32_t x_lo = std::max(0, static_cast<int32_t>(std::floor(lx - 0.01)));
    const int32_t x_hi = std::min(g.nx - 1, static_cast<int32_t>(std::floor(hx + 0.01)));
    const int32_t y_lo = std::max(0, static_cast<int32_t>(std::floor(ly - 0.01)));
    const int32_t y_hi = std::min(g.ny - 1, static_cast<int32_t>(std::floor(hy + 0.01)));
    for (int32_t cy = y_lo; cy <= y_hi; ++cy)
        for (int32_t cx = x_lo; cx <= x_hi; ++cx)
            g.start[cy * g.nx + cx] = start_node_for(t, grid_cell_box(g, cx, cy));
}

// Depth-first, the left child first; a child is entered only when its box
// holds p, and the walk goes straight into the first child that does, so
// only the second child of a node whose two boxes both hold p waits on the
// stack. The stack lives on the frame while the tree is shallow enough.
void search(const zpointtree* t, const zcoord_tag& p, bool all, int32_t* first, int32_t* second)
{
    if (t->root < 0 || !t->nodes)
        return;
    const zpointnode* nodes = t->nodes;
    int32_t i = t->root;
    int32_t cx, cy;
    if (t->grid.start && grid_cell_of(t->grid, p, &cx, &cy)) {
        i = t->grid.start[cy * t->grid.nx + cx];
        if (i < 0)
            return;
    } else if (!box_holds(nodes[i].box, p) && nodes[i].left >= 0) {
        return;
    }
    constexpr int32_t local_depth = 96;
    int32_t local[local_depth];
    std::vector<int32_t> spill;
    int32_t* stack = local;
    int32_t room = local_depth;
    int32_t top = 0;
    for (;;) {
        const zpointnode& n = nodes[i];
        if (n.left < 0) {
            if (leaf_coincides(t, n, p)) {
                if (*first < 0)
                    *first = n.point;
                else
                    *second = n.point;
                if (!all)
                    return;
            }
        } else {
            // Both tests are made without branching, and the child taken is
            // a select: which of two boxes holds p is a coin toss to the
            // branch predictor.
            const bool in_left = box_holds_flat(nodes[n.left].box, p);
            const bool in_right = box_holds_flat(nodes[n.right].box, p);
            if (in_left | in_right) {
                if (in_left & in_right) {
                    if (top == room) {
                        if (stack == local)
                            spill.assign(local, local + top);
                        spill.resize(static_cast<size_t>(room) * 2);
                        stack = spill.data();
                        room *= 2;
                    }
                    stack[top++] = n.right;
                }
                i = in_left ? n.left : n.right;
                continue;
            }
        }
        if (top == 0)
            return;
        i = stack[--top];
    }
}

// Room for one more point and its two nodes; doubles what is full. The
// indexes callers hold stay valid.
void tree_reserve(zpointtree* t)
{
    if (t->count >= t->point_capacity) {
        const int32_t cap = std::max(2 * t->point_capacity, 8);
        auto* grown = static_cast<zcoord_tag*>(std::realloc(t->points, sizeof(zcoord_tag) * cap));
        t->points = grown;
        t->point_capacity = cap;
    }
    if (t->next_node + 2 > t->node_capacity) {
        const int32_t cap = std::max({2 * t->node_capacity, 2 * t->point_capacity, 16});
        t->nodes = nodes_alloc(t->nodes, t->next_node, cap);
        t->node_capacity = cap;
    }
}

}  // namespace

zpointtree point_boxtree_build(const zcoord_tag* points, int32_t count, int32_t capacity)
{
    zpointtree t{};
    t.point_capacity = std::max(std::max(capacity, count), 1);
    t.node_capacity = 2 * t.point_capacity;
    t.points = static_cast<zcoord_tag*>(std::calloc(t.point_capacity, sizeof(zcoord_tag)));
    t.nodes = nodes_alloc(nullptr, 0, t.node_capacity);
    t.root = -1;
    for (int32_t i = 0; i < count; ++i)
        t.points[i] = points[i];
    t.count = count;
    if (count > 0) {
        std::vector<int32_t> idx(count);
        for (int32_t i = 0; i < count; ++i)
            idx[i] = i;
        // The root takes slot 0 and slot 1 stays free, so every pair of
        // children starts at an even slot.
        t.root = 0;
        t.next_node = count > 1 ? 2 : 1;
        build_range(&t, 0, idx.data(), count);
        grid_make(&t);
    }
    return t;
}

void pointtree_free_nodes(zpointtree* tree)
{
    grid_free(&tree->grid);
    std::free(tree->nodes);
    tree->nodes = nullptr;
    tree->root = -1;
    tree->next_node = 0;
    tree->node_capacity = 0;
}

void pointtree_free(zpointtree* tree)
{
    pointtree_free_nodes(tree);
    std::free(tree->points);
    *tree = zpointtree{};
    tree->root = -1;
}

int32_t pointtree_add(zpointtree* tree, const zcoord_tag& p)
{
    tree_reserve(tree);
    if (tree->root < 0) {
        // The first point of an empty tree becomes its root leaf.
        tree->points[tree->count] = p;
        tree->root = leaf_new(tree, tree->count++);
        tree->next_node += tree->next_node & 1;
        return tree->count - 1;
    }
    node_insert(tree, tree->root, p);
    grid_note_point(tree, p);
    return tree->count - 1;
}

int32_t pointtree_find(const zpointtree* tree, const zcoord_tag& p)
{
    int32_t first = -1, second = -1;
    search(tree, p, false, &first, &second);
    return first;
}

int32_t pointtree_find_two(const zpointtree* tree, const zcoord_tag& p, int32_t* second)
{
    int32_t first = -1;
    *second = -1;
    search(tree, p, true, &first, second);
    return first;
}

int32_t pointtree_find_or_add(zpointtree* tree, const zcoord_tag& p)
{
    const int32_t k = pointtree_find(tree, p);
    return k >= 0 ? k : pointtree_add(tree, p);
}

void pointtree_filter_items(const zpointtree* tree, zitem** items)
{
    zitem** slot = items;
    while (*slot) {
        zitem* it = *slot;
        zcoord_tag mid{};
        item_mid_point(it, &mid);
        if (pointtree_find(tree, item_start_point_val(it)) >= 0 && pointtree_find(tree, mid) >= 0 &&
            pointtree_find(tree, item_end_point_val(it)) >= 0) {
            slot = &it->link;
            continue;
        }
        *slot = it->link;
        it->link = nullptr;
        item_free(&it);
    }
}

int32_t point_tally_add(const zcoord_tag& p, zpointtally* tally, int32_t amount)
{
    int32_t best = -1;
    double best_d = 1e10;
    for (int32_t i = 0; i < tally->count; ++i) {
        const double dx = tally->points[i].x - p.x, dy = tally->points[i].y - p.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    if (best >= 0 && best_d < point_pad) {
        tally->counts[best] += amount;
        return best;
    }
    if (tally->count >= tally->capacity) {
        const int32_t cap = std::max(2 * tally->capacity, 16);
        tally->points = static_cast<zcoord_tag*>(std::realloc(tally->points, sizeof(zcoord_tag) * cap));
        tally->counts = static_cast<int32_t*>(std::realloc(tally->counts, sizeof(int32_t) * cap));
        tally->capacity = cap;
    }
    tally->points[tally->count] = p;
    tally->counts[tally->count] = 1;
    return tally->count++;
}

void point_tally_free(zpointtally* tally)
{
    std::free(tally->points);
    std::free(tally->counts);
    *tally = zpointtally{};
}
