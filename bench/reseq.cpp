// Benchmark of line resequencing: 100,000 lines in 2,000 separate groups,
// each a small ladder of rungs and rails (branch points, odd nodes and
// closed cells), laid out on a grid and given in shuffled order and mixed
// directions, resequenced into one walk.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/tooling/reseq.h"

namespace {

constexpr int GROUPS = 2000;
constexpr int LINES_PER_GROUP = 50;

// A ladder of 17 rungs joined by two rails of 16 pieces each: 49 lines,
// plus one loose tail line, 50 per group.
zitem* make_lines()
{
    std::vector<zitem*> items;
    items.reserve(static_cast<size_t>(GROUPS) * LINES_PER_GROUP);
    std::mt19937 rng(7);
    for (int g = 0; g < GROUPS; ++g) {
        const float ox = static_cast<float>(g % 50) * 200.0f, oy = static_cast<float>(g / 50) * 100.0f;
        auto add = [&](float x0, float y0, float x1, float y1) {
            const zcoord_tag a{ox + x0, oy + y0}, b{ox + x1, oy + y1};
            items.push_back(rng() % 2 ? item_new_line_typed(&a, &b, 1, 0) : item_new_line_typed(&b, &a, 1, 0));
        };
        for (int k = 0; k <= 16; ++k)
            add(k * 10.0f, 0, k * 10.0f, 20);
        for (int k = 0; k < 16; ++k) {
            add(k * 10.0f, 0, k * 10.0f + 10, 0);
            add(k * 10.0f, 20, k * 10.0f + 10, 20);
        }
        add(160, 20, 175, 40);
    }
    std::shuffle(items.begin(), items.end(), rng);
    return itemlist_from_vector(items);
}

void BM_ReseqItems(benchmark::State& state)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zitem* list = make_lines();
        state.ResumeTiming();
        reseq_items(0, 1.0f, &list);
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        itemlist_free(&list);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * GROUPS * LINES_PER_GROUP);
}
BENCHMARK(BM_ReseqItems)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
