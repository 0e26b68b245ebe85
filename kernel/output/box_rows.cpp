// Box rows: the boxes of a list taken row by row (or column by column) from
// a start corner; within a row they are ordered by their centres across it.

#include "kernel/output/box_rows.h"

#include <cstddef>
#include <vector>

#include "kernel/core/item.h"

namespace {

constexpr float ROW_TOLERANCE = 0.005f;

struct zboxed {
    zitem* item;
    zsize_tag box;
};

// The box seen with the rows running along x: for columns the axes swap.
zsize_tag along_rows(const zsize_tag& b, bool columns)
{
    return columns ? zsize_tag{b.ymin, b.ymax, b.xmin, b.xmax} : b;
}

}  // namespace

void boxes_sort_rows(int corner, int arrangement, zboxof box_of, zitem** list)
{
    if (corner < 1 || corner > 4 || arrangement < 1 || arrangement > 4 || box_of == nullptr || list == nullptr)
        return;
    const bool columns = arrangement == BOXES_COLUMNS || arrangement == BOXES_COLUMNS_SERPENTINE;
    const bool serpentine = arrangement == BOXES_ROWS_SERPENTINE || arrangement == BOXES_COLUMNS_SERPENTINE;
    // Rows: from the bottom for corners 1 and 2, left to right for 1 and 3.
    // Columns: from the left for corners 1 and 3, bottom to top for 1 and 2.
    const bool low_first = columns ? (corner == 1 || corner == 3) : (corner == 1 || corner == 2);
    bool ascending = columns ? (corner == 1 || corner == 2) : (corner == 1 || corner == 3);

    std::vector<zboxed> left;
    for (zitem* it = *list; it != nullptr; it = it->link)
        left.push_back({it, along_rows(box_of(it), columns)});

    zitem* head = nullptr;
    zitem* tail = nullptr;
    std::vector<zboxed> row;
    while (!left.empty()) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < left.size(); ++i) {
            const bool better = low_first ? left[i].box.ymax < left[best].box.ymax
                                          : left[i].box.ymin > left[best].box.ymin;
            if (better)
                best = i;
        }
        const float middle = 0.5f * (left[best].box.ymin + left[best].box.ymax);
        row.clear();
        std::vector<zboxed> rest;
        for (std::size_t i = 0; i < left.size(); ++i) {
            const bool joins = i == best || (low_first ? left[i].box.ymin <= middle + ROW_TOLERANCE
                                                       : left[i].box.ymax >= middle - ROW_TOLERANCE);
            (joins ? row : rest).push_back(left[i]);
        }
        left.swap(rest);
        // A stable insertion by centre across the row: centres within the
        // tolerance keep their list order.
        std::vector<zboxed> sorted;
        for (const zboxed& b : row) {
            const float c = 0.5f * (b.box.xmin + b.box.xmax);
            std::size_t at = sorted.size();
            while (at > 0) {
                const float p = 0.5f * (sorted[at - 1].box.xmin + sorted[at - 1].box.xmax);
                const bool before = ascending ? c < p - ROW_TOLERANCE : c > p + ROW_TOLERANCE;
                if (!before)
                    break;
                --at;
            }
            sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(at), b);
        }
        for (const zboxed& b : sorted) {
            b.item->link = nullptr;
            itemlist_append_tail(b.item, &head, &tail);
        }
        if (serpentine)
            ascending = !ascending;
    }
    *list = head;
}
