// Small chain measures shared by the face-mesh contour steps.

#include "kernel/fold3d/facemesh_geom.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/core/item.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

// Measures chains of items and answers nearest-line queries through a grid of cells. The chain
// helpers are independent of each other; those that return a chain give a fresh copy which the
// caller must free. The grid is used in order: itemgrid_build measures the line items and sizes
// the cells, itemgrid_add files each item, and itemgrid_nearest searches outward from the query
// point. The cells hold bare item pointers, so an item must not be freed while the grid is still
// queried.
zcoord_tag chain_first_point(const zitem* chain)
{
    zcoord_tag p{};
    if (chain)
        item_start_point(chain, &p);
    return p;
}

zcoord_tag chain_last_point(const zitem* chain)
{
    zcoord_tag p{};
    // An empty chain gives the point (0, 0), which a caller cannot tell from a real end at the
    // origin.
    if (!chain)
        return p;
    while (chain->link)
        chain = chain->link;
    item_end_point(chain, &p);
    return p;
}

zcoord_tag item_half_point(const zitem* item)
{
    zcoord_tag p{};
    if (item->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(item)->seg;
        seg_point_at(&s, s.length / 2.0f, &p);
    } else {
        item_mid_point(item, &p);
    }
    return p;
}

zcoord_tag chain_half_point(const zitem* chain)
{
    zcoord_tag p{};
    if (chain)
        chain_point_at(chain, itemlist_length(chain) / 2.0f, &p);
    return p;
}

float chain_point_dist(const zitem* chain, const zcoord_tag* p, zcoord_tag* foot, float* along)
{
    zcoord_tag f{};
    float a = 0.0f;
    // On failure foot and along are left as the caller had them, so only the returned 1e10 tells
    // that they are not set.
    if (!chain_nearest_point(chain, p, &f, &a))
        return 1e10f;
    if (foot)
        *foot = f;
    if (along)
        *along = a;
    return point_dist(p->x, p->y, f.x, f.y);
}

float point_gap(const zcoord_tag& p, const zcoord_tag& q)
{
    return point_dist(p.x, p.y, q.x, q.y);
}

zitem* line_of_type(const zcoord_tag& p, const zcoord_tag& q, int16_t type)
{
    return item_new_line_typed(&p, &q, type, 0);
}

void chain_keep_side(const zcoord_tag& p, bool keep_before, zitem** chain)
{
    if (!*chain)
        return;
    // The split leaves the leading part in *chain and returns the rest, so exactly one of the two
    // has to be freed below.
    zitem* second = chain_split_at_point(&p, chain);
    if (keep_before) {
        itemlist_free(&second);
    } else {
        itemlist_free(chain);
        *chain = second;
    }
}

zitem* chain_copy_side(const zitem* chain, const zcoord_tag& p, bool before)
{
    zitem* copy = itemlist_copy(chain);
    chain_keep_side(p, before, &copy);
    return copy;
}

zitem* chain_reversed_copy(const zitem* chain)
{
    zitem* copy = itemlist_copy(chain);
    chain_reverse(&copy);
    return copy;
}

zcoord_tag item_end_dir(const zitem* item, bool at_end)
{
    zcoord_tag d{};
    item_dir_at_param(item, at_end ? 1.0f : 0.0f, &d);
    return d;
}

namespace {

void grid_range(const zitemgrid* g, float lo, float hi, float origin, int n, int* a, int* b)
{
    *a = static_cast<int>(std::floor((lo - origin) / g->cell));
    *b = static_cast<int>(std::floor((hi - origin) / g->cell));
    *a = std::max(0, std::min(n - 1, *a));
    *b = std::max(0, std::min(n - 1, *b));
}

// Distance from p to the cell's rectangle (0 inside it). Items kept in a
// cell lie within geom_tol of it; the border cells also hold items added
// later outside the grid, so they reach out without end.
float cell_gap(const zitemgrid* g, int i, int j, const zcoord_tag& p)
{
    // The outer sides of the border cells count as no gap, matching grid_range, which clamps
    // anything beyond the grid into those cells.
    const float x0 = g->x0 + static_cast<float>(i) * g->cell;
    const float y0 = g->y0 + static_cast<float>(j) * g->cell;
    float dx = 0.0f;
    float dy = 0.0f;
    if (i > 0 && p.x < x0)
        dx = x0 - p.x;
    else if (i < g->nx - 1 && p.x > x0 + g->cell)
        dx = p.x - (x0 + g->cell);
    if (j > 0 && p.y < y0)
        dy = y0 - p.y;
    else if (j < g->ny - 1 && p.y > y0 + g->cell)
        dy = p.y - (y0 + g->cell);
    // Taking off geom_tol makes the gap slightly too small rather than too large, so the search
    // does not skip a cell whose item lies just past its edge.
    return std::hypot(dx, dy) - geom_tol;
}

}  // namespace

void itemgrid_build(zitemgrid* grid, zitem* list, int expected, bool typed_only)
{
    grid->typed_only = typed_only;
    zsize_tag box{};
    extent_init(&box);
    int n = 0;
    float total = 0.0f;
    for (zitem* it = list; it; it = it->link) {
        if (it->kind != TLINE || (typed_only && it->type == 0))
            continue;
        zsize_tag b{};
        seg_extent(&item_as_line(it)->seg, &b);
        extent_union(&b, &box);
        total += item_as_line(it)->seg.length;
        ++n;
    }
    grid->cells.clear();
    // With no usable line nx becomes 0, the mark on which itemgrid_add and itemgrid_nearest return
    // at once.
    if (n == 0) {
        grid->nx = grid->ny = 0;
        return;
    }
    // The floor of 0.01 keeps a flat box, such as that of one horizontal line, from having no
    // area.
    const float w = std::max(box.xmax - box.xmin, 0.01f);
    const float h = std::max(box.ymax - box.ymin, 0.01f);
    // About the mean item length, with at most sixteen cells an item (the
    // items of an outline lie along its border, most cells stay empty).
    const int count = std::max(n, expected);
    // For a box of 100 by 50 and 10 items of total length 300, the mean 30 beats sqrt(5000 / 160)
    // = 5.6 and the cell is 30. With 100 items expected the mean drops to 3 against 1.8, so the
    // cell is 3 and the grid 34 by 17.
    float cell = std::max(total / static_cast<float>(count), std::sqrt(w * h / (16.0f * count)));
    // No side gets more than about 1024 cells, however short the items are.
    cell = std::max({cell, w / 1024.0f, h / 1024.0f, 0.01f});
    grid->cell = cell;
    grid->x0 = box.xmin - geom_tol;
    grid->y0 = box.ymin - geom_tol;
    grid->nx = static_cast<int>((w + 2 * geom_tol) / cell) + 1;
    grid->ny = static_cast<int>((h + 2 * geom_tol) / cell) + 1;
    grid->cells.assign(static_cast<size_t>(grid->nx) * grid->ny, {});
    for (zitem* it = list; it; it = it->link)
        itemgrid_add(grid, it);
}

void itemgrid_add(zitemgrid* grid, zitem* item)
{
    if (grid->nx == 0 || item->kind != TLINE || (grid->typed_only && item->type == 0))
        return;
    // The item enters every cell its box touches, so a long diagonal is also listed in cells it
    // does not cross. Nothing checks for an item filed twice.
    zsize_tag b{};
    seg_extent(&item_as_line(item)->seg, &b);
    int ax, bx, ay, by;
    grid_range(grid, b.xmin - geom_tol, b.xmax + geom_tol, grid->x0, grid->nx, &ax, &bx);
    grid_range(grid, b.ymin - geom_tol, b.ymax + geom_tol, grid->y0, grid->ny, &ay, &by);
    for (int j = ay; j <= by; ++j)
        for (int i = ax; i <= bx; ++i)
            grid->cells[static_cast<size_t>(j) * grid->nx + i].push_back(item);
}

zitem* itemgrid_nearest(const zitemgrid* grid, const zcoord_tag& p, float max_dist, zcoord_tag* foot,
                        float* dist)
{
    if (grid->nx == 0)
        return nullptr;
    int cx, cx2, cy, cy2;
    grid_range(grid, p.x, p.x, grid->x0, grid->nx, &cx, &cx2);
    grid_range(grid, p.y, p.y, grid->y0, grid->ny, &cy, &cy2);
    zitem* best = nullptr;
    // best_d starts at the limit and shrinks with each hit. The comparison is strict: an item at
    // exactly max_dist is not found, and of two equally near items the first visited stays.
    float best_d = max_dist;
    auto visit = [&](int i, int j) {
        for (zitem* it : grid->cells[static_cast<size_t>(j) * grid->nx + i]) {
            zcoord_tag f{};
            float along = 0.0f;
            float d = 0.0f;
            item_nearest_point(&p, it, &f, &along, &d);
            if (d < best_d || (!best && d <= best_d && d < max_dist)) {
                best = it;
                best_d = d;
                *foot = f;
            }
        }
    };
    if (max_dist <= grid->cell) {
        // A short reach: only the few cells its box touches.
        const float r = max_dist + geom_tol;
        int ax, bx, ay, by;
        grid_range(grid, p.x - r, p.x + r, grid->x0, grid->nx, &ax, &bx);
        grid_range(grid, p.y - r, p.y + r, grid->y0, grid->ny, &ay, &by);
        for (int j = ay; j <= by; ++j)
            for (int i = ax; i <= bx; ++i)
                visit(i, j);
        if (best)
            *dist = best_d;
        return best;
    }
    // This many rings reach every cell from any starting cell of the grid.
    const int rmax = std::max(grid->nx, grid->ny);
    for (int r = 0; r <= rmax; ++r) {
        // Cells beyond ring r lie at least r - 1 cells away from p (p may sit
        // outside the grid when clamped, hence the margin).
        const float reach = (r - 1) * grid->cell;
        // With cells of 2, ring 3 has a reach of 4, so a hit at 3.5 ends the search before that
        // ring is visited.
        if (best && best_d <= reach)
            break;
        if (reach > max_dist)
            break;
        for (int j = cy - r; j <= cy + r; ++j) {
            if (j < 0 || j >= grid->ny)
                continue;
            const bool edge_row = j == cy - r || j == cy + r;
            // The top and bottom rows of the ring are walked cell by cell; the rows between step
            // by 2r and so touch just the two side cells, since the inner ones belong to earlier
            // rings.
            for (int i = cx - r; i <= cx + r; i += edge_row ? 1 : 2 * r) {
                if (i >= 0 && i < grid->nx && cell_gap(grid, i, j, p) <= best_d)
                    visit(i, j);
                if (r == 0)
                    break;
            }
        }
    }
    if (best)
        *dist = best_d;
    return best;
}
