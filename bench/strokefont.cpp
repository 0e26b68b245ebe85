// The built-in stroke font: the items of 10,000 characters of printable
// ASCII built and freed, with their extents (cached after the first call of
// each character).

#include <benchmark/benchmark.h>

#include "kernel/lang/strokefont.h"
#include "kernel/core/item.h"

namespace {

void BM_StrokefontGlyph10000(benchmark::State& state)
{
    int items = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            zitem* list = nullptr;
            float xmin = 0, xmax = 0;
            strokefont_glyph(33 + i % 94, &list, &xmin, &xmax);
            for (zitem* it = list; it; it = it->link) ++items;
            itemlist_free(&list);
            benchmark::DoNotOptimize(xmax);
        }
    }
    state.counters["items"] = benchmark::Counter(items, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StrokefontGlyph10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
