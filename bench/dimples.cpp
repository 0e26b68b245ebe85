// The dimple depth field: 10^6 points on a 100 x 40 panel with 20 spots of
// size 4, evaluated one by one as the face vertices ask for it: row by row
// over a 1000 x 1000 grid (neighbouring points in turn, as a mesh is walked),
// and at random places of the panel.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/dimples.h"

namespace {

void run_depth(benchmark::State& state, bool scattered)
{
    zfolddesign* design = folddesign_new();
    design->dimple_percent = 30;
    zmechanism* m = mechanism_new();
    m->kind = 1;
    m->active = 1;
    zdimpleblock& b = m->dimples;
    b.origin = {5, 5};
    b.direction = {0.6f, 0.8f};
    b.length = 100;
    b.width = 40;
    b.size = 4;
    b.kind = 3;
    b.count = dimple_spots_max;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(4.0f, 96.0f), across(4.0f, 36.0f), depth(-0.5f, 0.5f);
    for (int i = 0; i < b.count; i++) {
        b.spots[i] = {along(rng), across(rng)};
        b.offsets[i] = depth(rng);
    }
    // Points on the panel (g along its first side, f across).
    constexpr int side = 1000;
    std::vector<zcoord_tag> points(side * side);
    std::uniform_real_distribution<float> pg(0.0f, 100.0f), pf(0.0f, 40.0f);
    for (int i = 0; i < side; i++) {
        for (int j = 0; j < side; j++) {
            const float g = scattered ? pg(rng) : 0.1f * i + 0.05f;
            const float f = scattered ? pf(rng) : 0.04f * j + 0.02f;
            points[i * side + j] = {b.origin.x + g * b.direction.x - f * b.direction.y,
                                    b.origin.y + g * b.direction.y + f * b.direction.x};
        }
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (const zcoord_tag& p : points) sum += dimple_depth(design, m, &p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
    std::free(m);
    folddesign_free(&design);
}

void BM_DimpleDepth(benchmark::State& state)
{
    run_depth(state, false);
}
BENCHMARK(BM_DimpleDepth)->Unit(benchmark::kMillisecond);

void BM_DimpleDepthScattered(benchmark::State& state)
{
    run_depth(state, true);
}
BENCHMARK(BM_DimpleDepthScattered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
