// Face creation over a large print tree: 60 faces (a 10 by 6 grid of 40 by 40
// panels) made in a new design of a 3D workspace, each taking the part of a
// print tree of 100,000 items in 1,000 sections "F1" .. "F1000" (a 40 by 25
// grid of cells, 100 short lines each) that meets its box.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_fixture.h"

#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/face_create.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

// Times face_create cutting panels out of a print tree that is built once and shared by all
// iterations. Each iteration gets a new workspace and design, set up and torn down with the timer
// paused. After the timed part the items found in the faces' print sections are counted, which
// shows how much was carried over. The current document moves to the workspace for the creation
// and is cleared before that workspace is freed.
constexpr int cells_x = 40, cells_y = 25, items_per_cell = 100;
// The cells cover 400 by 250 and the panels 400 by 240. A panel spans 4 by 4 cells, which hold
// 1,600 lines.
constexpr float cell = 10.0f, panel = 40.0f;

zitemtree* print_tree(zdoc_tag* doc)
{
    zitemtree* print = section_node_new("PRINT");
    int k = 0;
    for (int j = 0; j < cells_y; j++)
        for (int i = 0; i < cells_x; i++, k++) {
            zitem* list = nullptr;
            for (int n = 0; n < items_per_cell; n++) {
                // Ten lines to a row: n = 37 sits 0.7 right and 0.3 up from the cell's corner. The
                // lines stay within 0.95 of that corner, so none crosses into the next cell.
                const float x = i * cell + 0.1f * (n % 10), y = j * cell + 0.1f * (n / 10);
                itemlist_append(&list, bench_line_new(x, y, x + 0.05f, y + 0.05f, 5));
            }
            zitemtree* s = nullptr;
            section_build(doc, list, 0, &s);
            char name[16];
            std::snprintf(name, sizeof name, "F%d", k + 1);
            // k runs on across both loops: the first cell is F1 with number 100, the last F1000
            // with 1099.
            section_name_insert(s, name, 100 + k, print);
        }
    return print;
}

// A closed outline, each line starting where the last ended. The list is handed to face_create and
// not freed here.
zitem* square(float x, float y)
{
    zitem* list = nullptr;
    itemlist_append(&list, bench_line_new(x, y, x + panel, y, 1));
    itemlist_append(&list, bench_line_new(x + panel, y, x + panel, y + panel, 1));
    itemlist_append(&list, bench_line_new(x + panel, y + panel, x, y + panel, 1));
    itemlist_append(&list, bench_line_new(x, y + panel, x, y, 1));
    return list;
}

void BM_FaceCreate60(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* source = bench_current_doc_new();
    zitemtree* print = print_tree(source);
    long copied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zdoc_tag* doc = fold3d_workspace_new();
        current_doc_set(doc);
        zfolddesign* d = folddesign_new();
        foldmodel_design_append(doc, d);
        d->section = section_node_new("D1");
        section_name_insert(d->section, "D1", 10, section_find_child(doc, doc->root, "UNFOLDED"));
        state.ResumeTiming();
        for (int j = 0; j < 6; j++)
            for (int i = 0; i < 10; i++) benchmark::DoNotOptimize(face_create(doc, d, square(i * panel, j * panel), print, false));
        state.PauseTiming();
        // Reset in each iteration, so the counter reports one round of 60 faces and not a running
        // sum.
        copied = 0;
        for (zface* f = d->faces; f; f = f->next) {
            zitem* list = nullptr;
            if (f->print) section_item_list(f->print, &list);
            copied += itemlist_count(list);
        }
        current_doc_set(nullptr);
        doc_free(doc);
        state.ResumeTiming();
    }
    state.counters["items_copied"] = static_cast<double>(copied);
    // The tree was never inserted into the source document, so it is freed on its own.
    itemtree_free(&print);
    current_doc_set(nullptr);
    doc_free(source);
}
BENCHMARK(BM_FaceCreate60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
