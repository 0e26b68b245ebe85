// Crease profiles resampled on a 200-fold design (aim 5 ms): 201 panels in
// a row joined by folds 100 long, each fold line drawn in four pieces
// (crease, perforation, crease, crease); most folds have two profile entries
// of 16 segments, every tenth is the main fold of a collinear set with one
// entry of 24 whose line is replaced by the resampled one.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/fold_fixture.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

constexpr int fold_count = 200;
constexpr float panel = 20.0f;
constexpr float height = 100.0f;

void profiles_set(zfold* f, int n, int32_t segments)
{
    f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
    f->bend->profiles = static_cast<zbendprofile*>(std::calloc(n, sizeof(zbendprofile)));
    f->bend->nprofiles = n;
    for (int k = 0; k < n; k++) {
        zbendprofile& e = f->bend->profiles[k];
        e.start = {f->end1.x, height * k / n};
        e.end = {f->end1.x, height * (k + 1) / n};
        e.segments = segments;
    }
}

zfolddesign* design_of_folds()
{
    zfolddesign* d = folddesign_new();
    zface* prev = bench_face_add(d, 0, 0, panel, height);
    for (int k = 1; k <= fold_count; k++) {
        zface* f = bench_face_add(d, panel * k, 0, panel, height);
        const float x = panel * k;
        zfold* fold = bench_fold_add(d, prev, f, x, 0, x, height);
        itemlist_free(&fold->line_item);
        const float ys[5] = {0, 30, 40, 70, height};
        const int types[4] = {2, 3, 2, 2};
        for (int p = 0; p < 4; p++)
            itemlist_append(&fold->line_item, bench_line_new(x, ys[p], x, ys[p + 1], types[p]));
        if (k % 10 == 0) {
            fold->fold_kind = 1;
            profiles_set(fold, 1, 24);
        } else {
            profiles_set(fold, 2, 16);
        }
        prev = f;
    }
    return d;
}

void BM_CreaseProfilesResample(benchmark::State& state)
{
    kernel_start_once();
    zfolddesign* d = design_of_folds();
    for (auto _ : state)
        benchmark::DoNotOptimize(crease_profiles_resample(d, 1));
    state.counters["folds"] = fold_count;
    folddesign_free(&d);
}
BENCHMARK(BM_CreaseProfilesResample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
