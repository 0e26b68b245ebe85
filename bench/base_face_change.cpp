// A whole-set base-face change with its rebuild: four source designs of 40
// panels each (a row of panels joined by 39 folds, folded) and ten copies of
// them; the head of the set re-rooted at another face, every design re-rooted,
// its bend meshes made, the sources rebuilt and the copies placed again.

#include <benchmark/benchmark.h>

#include "bench/bench_fixture.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/base_face_change.h"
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

constexpr int sources = 4;
constexpr int copies = 10;
constexpr int panels = 40;
constexpr float panel = 10.0f, height = 50.0f;

zfolddesign* source_make(zdoc_tag* doc, float y0)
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
        itemlist_append(&items, bench_line_new(x, y0, x + panel, y0, 1));
        itemlist_append(&items, bench_line_new(x + panel, y0, x + panel, y0 + height, 1));
        itemlist_append(&items, bench_line_new(x + panel, y0 + height, x, y0 + height, 1));
        itemlist_append(&items, bench_line_new(x, y0 + height, x, y0, 1));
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
        f->line_item = bench_line_new(x, y0, x, y0 + height, 2);
        f->face1 = faces[i - 1];
        f->face2 = faces[i];
        f->end1 = {x, y0};
        f->end2 = {x, y0 + height};
        f->mid = {x, y0 + height / 2};
        f->dir = {0, 1};
        f->bend_angle = i % 2 ? 2.0f : 2.5f;
        f->design = d;
        *fat = f;
        fat = &f->next;
    }
    d->nfolds = panels - 1;
    d->base_face = d->faces;
    folddesign_worklist_reset(d);
    foldmodel_design_append(doc, d);
    return d;
}

void base_face_change_whole_set(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    zfolddesign* made[sources];
    for (int s = 0; s < sources; s++)
        made[s] = source_make(doc, 100.0f * s);
    for (int k = 0; k < copies; k++) {
        zfolddesign* c = folddesign_new();
        c->source_design = made[k % sources];
        foldmodel_design_append(doc, c);
        folddesign_copy_refresh(doc, c->source_design, c);
    }
    zfolddesign* head = doc->fold->designs;
    int k = 0;
    for (auto _ : state) {
        fold_globals.setup_designs = head;
        zface* face = head->faces;
        for (int i = 0, n = 10 + 10 * (k++ % 2); i < n; i++)
            face = face->next;
        benchmark::DoNotOptimize(base_face_change(doc, head, face, 0, 1, 0, 0, BASE_CHANGE_WHOLE));
    }
    fold_globals.setup_designs = nullptr;
    state.counters["designs"] = sources + copies;
    state.counters["rebuild_hooked"] = base_face_hooks.rebuild_chain ? 1 : 0;
    doc_free(doc);
}

}  // namespace

BENCHMARK(base_face_change_whole_set)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
