// The fold records' pools: a million fold_new / fold_free pairs, each record
// handed out zeroed and taken back with what it owns, beside the same number
// of calloc / free pairs of a record of the same size.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "kernel/fold3d/fold_records.h"

namespace {

constexpr int pairs = 1000000;

void BM_FoldNewFreePairs(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            zfold* f = fold_new();
            benchmark::DoNotOptimize(f);
            fold_free(&f);
        }
    }
    state.SetItemsProcessed(state.iterations() * pairs);
}
BENCHMARK(BM_FoldNewFreePairs)->Unit(benchmark::kMillisecond);

void BM_CallocFreePairs(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            void* f = std::calloc(1, sizeof(zfold));
            benchmark::DoNotOptimize(f);
            std::free(f);
        }
    }
    state.SetItemsProcessed(state.iterations() * pairs);
}
BENCHMARK(BM_CallocFreePairs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
