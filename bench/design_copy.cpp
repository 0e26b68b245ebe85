// Refreshing a copy of a folded design of 60 panels (59 folds, folded) from
// its unchanged source: faces made anew, folds matched by mid point, the
// copy's frames, angles and placement kept and its hinges placed again.

#include <benchmark/benchmark.h>

#include "bench/bench_fixture.h"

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

zfolddesign* source_make(zdoc_tag* doc)
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    d->source_design = d;
    zface* faces[panels];
    zface** at = &d->faces;
    for (int i = 0; i < panels; i++) {
        zface* f = face_new();
        f->id = i + 1;
        const float x = panel * i;
        zitem* items = nullptr;
        itemlist_append(&items, bench_line_new(x, 0, x + panel, 0, 1));
        itemlist_append(&items, bench_line_new(x + panel, 0, x + panel, height, 1));
        itemlist_append(&items, bench_line_new(x + panel, height, x, height, 1));
        itemlist_append(&items, bench_line_new(x, height, x, 0, 1));
        section_build(doc, items, 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        matrix3x4_identity(&f->frame);
        *at = f;
        at = &f->next;
        faces[i] = f;
    }
    d->nfaces = panels;
    zfold** fat = &d->folds;
    for (int i = 1; i < panels; i++) {
        const float x = panel * i;
        zfold* f = fold_new();
        f->line_item = bench_line_new(x, 0, x, height, 2);
        f->face1 = faces[i - 1];
        f->face2 = faces[i];
        f->end1 = {x, 0};
        f->end2 = {x, height};
        f->mid = {x, height / 2};
        f->dir = {0, 1};
        f->bend_angle = 3.1415927f;
        f->design = d;
        *fat = f;
        fat = &f->next;
    }
    d->nfolds = panels - 1;
    folddesign_worklist_reset(d);
    foldmodel_design_append(doc, d);
    return d;
}

void design_copy_refresh(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    zfolddesign* s = source_make(doc);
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
