// Box rows: every start corner and arrangement on jittered random grids
// against a model that knows each box's grid cell, and the smallest case
// spelt out.

#include "kernel/output/box_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kernel/core/item.h"

namespace {

// Boxes are kept in section items' extents; the line number names the cell.
zsize_tag extent_of(const zitem* it)
{
    return item_as_section(it)->extent;
}

zitem* boxed(int id, float x, float y, float w, float h)
{
    zitem* it = item_new_section();
    it->line = static_cast<int16_t>(id);
    item_as_section(it)->extent = {x, x + w, y, y + h};
    return it;
}

std::vector<int> ids(const zitem* list)
{
    std::vector<int> v;
    for (const zitem* it = list; it != nullptr; it = it->link)
        v.push_back(it->line);
    return v;
}

// The order the corner and arrangement give a rows x cols grid whose cell
// (r, c) has id r * cols + c (row 0 at the bottom, column 0 at the left).
std::vector<int> grid_order(int corner, int arrangement, int rows, int cols)
{
    const bool columns = arrangement == 2 || arrangement == 4;
    const bool serpentine = arrangement == 3 || arrangement == 4;
    const bool bottom = corner == 1 || corner == 2;
    const bool left = corner == 1 || corner == 3;
    std::vector<int> out;
    const int outer = columns ? cols : rows;
    const int inner = columns ? rows : cols;
    for (int k = 0; k < outer; ++k) {
        const int o = columns ? (left ? k : cols - 1 - k) : (bottom ? k : rows - 1 - k);
        bool forward = columns ? bottom : left;
        if (serpentine && k % 2 == 1)
            forward = !forward;
        for (int j = 0; j < inner; ++j) {
            const int i = forward ? j : inner - 1 - j;
            out.push_back(columns ? i * cols + o : o * cols + i);
        }
    }
    return out;
}

TEST(BoxRows, RowsFromTheBottomLeftToRightAndTheSecondRowBackInSerpentine)
{
    // Two rows of two, listed top right first.
    zitem* list = nullptr;
    for (int id : {3, 2, 1, 0})
        itemlist_append(&list, boxed(id, (id % 2) * 20.0f, (id / 2) * 20.0f, 10, 10));
    boxes_sort_rows(1, 1, extent_of, &list);
    EXPECT_EQ(ids(list), (std::vector<int>{0, 1, 2, 3}));
    boxes_sort_rows(1, 3, extent_of, &list);
    EXPECT_EQ(ids(list), (std::vector<int>{0, 1, 3, 2}));
    // Out of range: unchanged.
    boxes_sort_rows(5, 1, extent_of, &list);
    boxes_sort_rows(1, 0, extent_of, &list);
    EXPECT_EQ(ids(list), (std::vector<int>{0, 1, 3, 2}));
    itemlist_free(&list);
}

TEST(BoxRows, EveryCornerAndArrangementMatchesTheGridModelOnJitteredGrids)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
    std::uniform_int_distribution<int> size(1, 6);
    for (int round = 0; round < 40; ++round) {
        const int rows = size(rng), cols = size(rng);
        std::vector<int> order(static_cast<size_t>(rows * cols));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        std::shuffle(order.begin(), order.end(), rng);
        for (int corner = 1; corner <= 4; ++corner) {
            for (int arrangement = 1; arrangement <= 4; ++arrangement) {
                zitem* list = nullptr;
                for (int id : order) {
                    const int r = id / cols, c = id % cols;
                    // Boxes 10 x 8 on a 12 x 10 pitch, moved by up to 1 each way
                    // (taller boxes in columns, so that columns are as clear).
                    const float w = arrangement % 2 == 0 ? 8.0f : 10.0f;
                    const float h = arrangement % 2 == 0 ? 10.0f : 8.0f;
                    itemlist_append(&list, boxed(id, c * 12.0f + jitter(rng), r * 12.0f + jitter(rng), w, h));
                }
                boxes_sort_rows(corner, arrangement, extent_of, &list);
                EXPECT_EQ(ids(list), grid_order(corner, arrangement, rows, cols))
                    << "corner " << corner << " arrangement " << arrangement << " grid " << rows << "x" << cols;
                itemlist_free(&list);
            }
        }
    }
}

}  // namespace
