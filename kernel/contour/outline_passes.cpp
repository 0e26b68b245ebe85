// The check before the loop builder's clean-up passes. Each curve leaf goes
// into the cells of a uniform grid that its box, grown by a margin wider
// than both passes' tolerances, covers; a pair of leaves is tested once, in
// the first cell the two share. The tests are the passes' own (the
// double-line decision both ways round, the crossing split's count and cut
// list), so a clear answer means the passes would change nothing.

#include "kernel/contour/outline_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/contour/crossing_split.h"
#include "kernel/contour/doubles.h"
#include "kernel/core/geom_types.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"

namespace {

struct zgridleaf {
    zitemtree* leaf;
    int32_t cx0, cy0, cx1, cy1;   // the cells of the grown box
    zsize_tag box;                // the leaf's box, at hand beside its cells
};

// The curve leaves of the tree; false when a node places another design
// (the double-line pass enters it) or a box is not a plain finite one.
bool curve_leaves(zitemtree* root, std::vector<zitemtree*>* out, std::vector<zitemtree*>* work)
{
    std::vector<zitemtree*>& stack = *work;
    stack.clear();
    stack.push_back(root);
    while (!stack.empty()) {
        zitemtree* n = stack.back();
        stack.pop_back();
        if (n == nullptr) continue;
        if (n->kind == TREE_PLACED || (n->header != nullptr && n->header->placement != nullptr)) return false;
        if (n->kind != TREE_LEAF) {
            // The second child is reached after the whole first subtree:
            // its node is fetched meanwhile.
            __builtin_prefetch(n->right);
            stack.push_back(n->right);
            stack.push_back(n->left);
            continue;
        }
        if (n->item == nullptr || !item_is_curve(n->item) || extent_is_empty(&n->extent)) continue;
        const zsize_tag& b = n->extent;
        for (const float v : {b.xmin, b.xmax, b.ymin, b.ymax})
            if (!(std::fabs(v) < extent_empty_limit)) return false;
        out->push_back(n);
    }
    return true;
}

// Work arrays kept from one check to the next, so that the check of each
// outline in turn neither asks the heap for them again nor touches fresh
// pages; dropped after an outline of many items.
struct zgridwork {
    std::vector<zitemtree*> leaves;
    std::vector<zitemtree*> stack;
    std::vector<zgridleaf> boxes;
    std::vector<uint32_t> first;
    std::vector<uint32_t> at;
    std::vector<uint32_t> entries;
};

constexpr size_t grid_work_kept = 1 << 16;   // leaves of the largest outline whose arrays are kept

void grid_work_trim(zgridwork* g, size_t n)
{
    if (n <= grid_work_kept) return;
    *g = zgridwork{};
}

}  // namespace

bool outline_passes_clear(zitemtree* tree, float tolerance, int limit)
{
    doubles_pass_settings_nothing_found(tolerance);
    if (tree == nullptr || !msgcode_ok()) return false;
    static zgridwork work;
    struct trim_at_end {
        size_t n = 0;
        ~trim_at_end() { grid_work_trim(&work, n); }
    } trim;
    std::vector<zitemtree*>& leaves = work.leaves;
    leaves.clear();
    const bool plain = curve_leaves(tree, &leaves, &work.stack);
    const size_t n = leaves.size();
    trim.n = n;
    if (!plain) return false;
    if (n < 2) return limit > 0;

    // Wider than the double-line pass's outer tolerance and the split's.
    const double margin = 2.0 * (std::fabs(static_cast<double>(tolerance)) + geom_tol) + geom_tol;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300, sides = 0.0;
    for (const zitemtree* l : leaves) {
        const zsize_tag& b = l->extent;
        x0 = std::min(x0, static_cast<double>(b.xmin));
        x1 = std::max(x1, static_cast<double>(b.xmax));
        y0 = std::min(y0, static_cast<double>(b.ymin));
        y1 = std::max(y1, static_cast<double>(b.ymax));
        sides += std::max(static_cast<double>(b.xmax) - b.xmin, static_cast<double>(b.ymax) - b.ymin);
    }
    x0 -= margin;
    y0 -= margin;
    const double w = x1 - x0 + margin, h = y1 - y0 + margin;
    // Cells half the size of a typical item, so that a cell holds few items
    // that do not meet; no more cells than a few per leaf.
    double size = std::max(0.5 * sides / static_cast<double>(n), 4.0 * margin);
    const double most_cells = 4.0 * static_cast<double>(n) + 64.0;
    while ((std::floor(w / size) + 1.0) * (std::floor(h / size) + 1.0) > most_cells) size *= 1.5;
    const int32_t nx = static_cast<int32_t>(std::floor(w / size)) + 1;
    const int32_t ny = static_cast<int32_t>(std::floor(h / size)) + 1;
    auto cell_x = [&](double x) {
        return std::clamp(static_cast<int32_t>(std::floor((x - x0) / size)), int32_t{0}, nx - 1);
    };
    auto cell_y = [&](double y) {
        return std::clamp(static_cast<int32_t>(std::floor((y - y0) / size)), int32_t{0}, ny - 1);
    };

    std::vector<zgridleaf>& boxes = work.boxes;
    boxes.resize(n);
    std::vector<uint32_t>& first = work.first;
    first.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny) + 1, 0);
    size_t placed = 0;
    const size_t most_placed = 16 * n + 1024;
    for (size_t i = 0; i < n; ++i) {
        const zsize_tag& b = leaves[i]->extent;
        zgridleaf& g = boxes[i];
        g.leaf = leaves[i];
        g.box = b;
        g.cx0 = cell_x(b.xmin - margin);
        g.cx1 = cell_x(b.xmax + margin);
        g.cy0 = cell_y(b.ymin - margin);
        g.cy1 = cell_y(b.ymax + margin);
        placed += static_cast<size_t>(g.cx1 - g.cx0 + 1) * static_cast<size_t>(g.cy1 - g.cy0 + 1);
        if (placed > most_placed) return false;
        for (int32_t cy = g.cy0; cy <= g.cy1; ++cy)
            for (int32_t cx = g.cx0; cx <= g.cx1; ++cx) ++first[static_cast<size_t>(cy) * nx + cx + 1];
    }
    for (size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
    std::vector<uint32_t>& at = work.at;
    at.assign(first.begin(), first.end() - 1);
    std::vector<uint32_t>& entries = work.entries;
    entries.resize(placed);
    for (size_t i = 0; i < n; ++i) {
        const zgridleaf& g = boxes[i];
        for (int32_t cy = g.cy0; cy <= g.cy1; ++cy)
            for (int32_t cx = g.cx0; cx <= g.cx1; ++cx)
                entries[at[static_cast<size_t>(cy) * nx + cx]++] = static_cast<uint32_t>(i);
    }

    // A crowd of items in one place makes the pairs quadratic: the passes'
    // tree walks do better there.
    size_t pairs = 0;
    const size_t most_pairs = 64 * n + 4096;
    long count = 0;
    for (int32_t cy = 0; cy < ny; ++cy) {
        for (int32_t cx = 0; cx < nx; ++cx) {
            const size_t c = static_cast<size_t>(cy) * nx + cx;
            for (uint32_t i = first[c]; i < first[c + 1]; ++i) {
                const zgridleaf& a = boxes[entries[i]];
                for (uint32_t j = i + 1; j < first[c + 1]; ++j) {
                    const zgridleaf& b = boxes[entries[j]];
                    if (std::max(a.cx0, b.cx0) != cx || std::max(a.cy0, b.cy0) != cy) continue;
                    if (++pairs > most_pairs) return false;
                    zitemtree* la = a.leaf;
                    zitemtree* lb = b.leaf;
                    const zsize_tag& p = a.box;
                    const zsize_tag& q = b.box;
                    // Farther apart than either pass looks.
                    if (p.xmin > q.xmax + margin || q.xmin > p.xmax + margin || p.ymin > q.ymax + margin ||
                        q.ymin > p.ymax + margin)
                        continue;
                    if (extent_overlap_doubles(&la->extent, &lb->extent) && doubles_pair_either(la->item, lb->item))
                        return false;
                    const int ab = leaf_pair_crossings_uncut(la, lb);
                    if (ab < 0) return false;
                    const int ba = leaf_pair_crossings_uncut(lb, la);
                    if (ba < 0) return false;
                    count += ab + ba;
                    if (count >= limit) return false;
                }
            }
        }
    }
    return msgcode_ok();
}
