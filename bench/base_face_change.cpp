// A whole-set base-face change with its rebuild: four source designs of 40
// panels each (a row of panels joined by 39 folds, folded) and ten copies of
// them; the head of the set re-rooted at another face, every design re-rooted,
// its bend meshes made, the sources rebuilt and the copies placed again.

#include <benchmark/benchmark.h>

#include "bench/fold_fixture.h"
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

// A folded source: the panel row with its folds at 2.0 and 2.5 in turn.
zfolddesign* source_make(zdoc_tag* doc, float y0)
{
    zfolddesign* d = bench_panel_row(doc, panels, panel, height, y0);
    int i = 1;
    for (zfold* f = d->folds; f; f = f->next, i++)
        f->bend_angle = i % 2 ? 2.0f : 2.5f;
    d->base_face = d->faces;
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
