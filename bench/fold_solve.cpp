// The fold-all plan and its solvers on a glued-tube box of 12 panels: four
// tube panels, a glue flap closing the tube onto the first, and seven end
// flaps. Every fold is linked; each step plans all folds to one angle from
// 180 down to 90 degrees in 90 steps, applies the targets of the free folds
// and refreshes the model with its meshes: every hinge placed with its seam
// closed on the faces' vertex arrays (built once before), the corners welded
// and the glued flap placed. Reported: median and largest time of a step.

#include <benchmark/benchmark.h>

#include "bench/bench_fixture.h"
#include "bench/fold_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_plan.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_refresh.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/core/item.h"
#include "kernel/model/document.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

// Tube panels 60, 40, 60, 40 wide and 100 high, a 15-wide glue flap glued
// back onto the first panel, end flaps 30 high above and below.
zfolddesign* box_new(zfold** tube)
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    const float x[5] = {0, 60, 100, 160, 200};
    zface* p[4];
    for (int k = 0; k < 4; k++) p[k] = bench_face_add(d, x[k], 0, x[k + 1] - x[k], 100);
    zface* flap = bench_face_add(d, 200, 0, 15, 100);
    for (int k = 0; k < 4; k++) tube[k] = bench_fold_add(d, p[k], k < 3 ? p[k + 1] : flap, x[k + 1], 0, x[k + 1], 100);
    for (int k = 0; k < 4; k++) {
        const float w = x[k + 1] - x[k];
        zface* top = bench_face_add(d, x[k], 100, w, 30);
        bench_fold_add(d, p[k], top, x[k + 1], 100, x[k], 100);
        if (k == 3) continue;
        zface* bottom = bench_face_add(d, x[k], -30, w, 30);
        bench_fold_add(d, p[k], bottom, x[k], 0, x[k + 1], 0);
    }
    zgluearea* area = glue_area_new();
    zgluearea* onto = glue_area_new();
    area->state = onto->state = 1;
    area->side = 1;
    onto->side = 2;
    area->attached = 1;
    area->face = flap;
    area->hinge = tube[3];
    area->design = onto->design = d;
    area->to_partner = {-200, 0, 1, 0, 0, 1};
    area->interior_point = {207.5f, 50};
    area->partner = onto;
    onto->face = p[0];
    onto->partner = area;
    onto->to_partner = {200, 0, 1, 0, 0, 1};
    onto->interior_point = {7.5f, 50};
    area->next = onto;
    d->glue_areas = area;
    zface* faces[4] = {p[1], p[2], p[3], p[0]};
    foldgroup_new(d, nullptr, 2, tube, faces, 4, 0);
    folddesign_worklist_reset(d);
    return d;
}

void BM_FoldAllGluedTubeBox(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* ws = fold3d_workspace_new();
    zfold* tube[4];
    zfolddesign* d = box_new(tube);
    zlinknode** at = &ws->fold->links;
    for (zfold* f = d->folds; f; f = f->next) {
        if (!*at) {
            *at = linknode_new(d, f);
            continue;
        }
        zlinknode* tail = *at;
        while (tail->next_fold) tail = tail->next_fold;
        tail->next_fold = linknode_new(d, f);
    }
    d->bend_meshes_on = 1;
    folddesign_build_meshes(ws, d);
    int meshed = 0;
    for (zface* f = d->faces; f; f = f->next) meshed += f->vertices != nullptr;
    std::vector<double> times;
    int failed = 0;
    for (auto _ : state) {
        for (int step = 1; step <= 90; step++) {
            const auto t0 = std::chrono::steady_clock::now();
            zfoldplan plan{};
            if (foldall_plan(ws, 0, 180.0f - step, &plan) != 1) failed++;
            foldplan_apply_free_folds(ws, &plan);
            foldall_plan_free(&plan);
            foldmodel_refresh(ws, true);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        state.PauseTiming();
        for (zfold* f = d->folds; f; f = f->next) f->bend_angle = geom_pi;
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["step_median_ms"] = times[times.size() / 2];
    state.counters["step_max_ms"] = times.back();
    state.counters["failed_steps"] = failed;
    state.counters["faces_meshed"] = meshed;
    folddesign_build_release(&d);
    doc_free(ws);
}
BENCHMARK(BM_FoldAllGluedTubeBox)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
