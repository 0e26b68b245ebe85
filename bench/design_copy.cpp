// Refreshing a copy of a folded design of 60 panels (59 folds, folded) from
// its unchanged source: faces made anew, folds matched by mid point, the
// copy's frames, angles and placement kept and its hinges placed again.

#include <benchmark/benchmark.h>

#include "bench/fold_fixture.h"

#include "kernel/core/item.h"
#include "kernel/fold3d/design_copy.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

constexpr int panels = 60;
constexpr float panel = 10.0f, height = 50.0f;


void design_copy_refresh(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    zfolddesign* s = bench_panel_row(doc, panels, panel, height, 0.0f);
    zfolddesign* k = folddesign_new();
    k->source_design = s;
    foldmodel_design_append(doc, k);
    folddesign_copy_refresh(doc, s, k);
    int i = 0;
    for (zfold* f = k->folds; f; f = f->next, i++) f->bend_angle = i % 2 ? 2.0f : 2.5f;
    k->base_face = k->faces;
    folddesign_copy_refresh(doc, s, k);
    for (auto _ : state) benchmark::DoNotOptimize(folddesign_copy_refresh(doc, s, k));
    int n = 0;
    for (zfold* f = k->folds; f; f = f->next) n++;
    state.counters["folds"] = n;
    doc_free(doc);
}

}  // namespace

BENCHMARK(design_copy_refresh)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
