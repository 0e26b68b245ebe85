// Gap closing between the open contours of a die: 10,000 straight cut lines
// in 100 rows, 9.9 long with gaps of 0.1 between them along each row, joined
// at the limit 0.5 (the ends are found through a grid, not all pairs).

#include <benchmark/benchmark.h>

#include "kernel/contour/contour.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/core/item.h"
#include "kernel/geom/segment.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

zcontour* die_rows(int rows, int per_row)
{
    zcontour* list = nullptr;
    zcontour** tail = &list;
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < per_row; k++) {
            const zcoord_tag a{10.0f * k, 10.0f * r}, b{10.0f * k + 9.9f, 10.0f * r};
            zcontour* c = contour_new();
            c->items = item_new_line_typed(&a, &b, 1, 2);
            contour_box_update(c);
            *tail = c;
            tail = &c->next;
        }
    return list;
}

void BM_ContoursCloseGaps(benchmark::State& state)
{
    kernel_start_once();
    const int rows = static_cast<int>(state.range(0));
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zcontour* list = die_rows(rows, 100);
        state.ResumeTiming();
        contours_close_gaps(0.5f, nullptr, &list);
        state.PauseTiming();
        left = contourlist_count(list);
        contourlist_free(&list);
        state.ResumeTiming();
    }
    state.counters["contours_left"] = left;
}
BENCHMARK(BM_ContoursCloseGaps)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
