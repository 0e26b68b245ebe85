// The dimple depth field: 10^6 points on a 100 x 40 panel with 20 spots of
// size 4, at points spread over the panel, evaluated point by point as the face vertices ask for it.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/dimples.h"

namespace {

void BM_DimpleDepth(benchmark::State& state)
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
    const int n = static_cast<int>(state.range(0));
    std::vector<zcoord_tag> points(n);
    // Points on the panel (x along its first side, y across), as its mesh vertices lie.
    std::uniform_real_distribution<float> pg(0.0f, 100.0f), pf(0.0f, 40.0f);
    for (zcoord_tag& p : points) {
        const float g = pg(rng), f = pf(rng);
        p = {b.origin.x + g * b.direction.x - f * b.direction.y, b.origin.y + g * b.direction.y + f * b.direction.x};
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (const zcoord_tag& p : points) sum += dimple_depth(design, m, &p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    std::free(m);
    folddesign_free(&design);
}
BENCHMARK(BM_DimpleDepth)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
