// Fold all and the mechanism solvers. An animation of four designs of 50
// folds each (200 folds), two of them holding a raised glue mechanism, folded
// from 0 to 180 degrees in 90 forced fold steps with the mesh refresh; the
// solve of one two-arm mechanism holding 40 folds with strips of 8 vertices;
// and a tube corner stepped towards an unreachable target until its cap of
// 20 rounds. Reported: steps per second of the animation. Beside them one
// fold-all step of a 50-panel strip with its meshes, and one face's frame.

#include <benchmark/benchmark.h>

#include "bench/bench_fixture.h"
#include "bench/fold_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/fold_all.h"
#include "kernel/foldgeom/mechanism_linkage.h"
#include "kernel/foldgeom/mechanism_tube.h"
#include "kernel/model/document.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

// A row of n + 1 panels 10 wide joined by n folds.
zfolddesign* row_new(int n, std::vector<zfold*>* folds)
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    zface* prev = bench_face_add(d, 0, 0, 10, 60);
    for (int i = 1; i <= n; i++) {
        zface* p = bench_face_add(d, 10.0f * i, 0, 10, 60);
        folds->push_back(bench_fold_add(d, prev, p, 10.0f * i, 0, 10.0f * i, 60));
        prev = p;
    }
    folddesign_worklist_reset(d);
    return d;
}

// A raised mechanism (kind 2) holding the given folds in its arms' slots.
zmechanism* mechanism_add(zfolddesign* d, const std::vector<zfold*>& folds)
{
    zmechanism* m = mechanism_new();
    m->kind = 2;
    m->width = 30;
    size_t next = 0;
    for (zmechanismarm& arm : m->arms) {
        arm.base_half = 10;
        arm.arm_length = 9;
        arm.span = 14;
        arm.flap = 5;
        for (zfold*& slot : arm.folds)
            if (next < folds.size()) slot = folds[next++];
    }
    m->next = d->mechanisms;
    d->mechanisms = m;
    return m;
}

// Gives the fold a strip of n vertices along its line.
void strip_add(zfold* f, int n)
{
    zcurvedfold* c = curvedfold_new();
    c->path[0].vertices = static_cast<zcurvedvertex*>(std::calloc(static_cast<size_t>(n), sizeof(zcurvedvertex)));
    c->path[0].count = c->path[0].capacity = n;
    for (int k = 0; k < n; k++) {
        const float t = static_cast<float>(k) / static_cast<float>(n - 1);
        c->path[0].vertices[k].point = {f->end1.x + t * (f->end2.x - f->end1.x), f->end1.y + t * (f->end2.y - f->end1.y)};
    }
    f->mechanism = c;
}

void BM_FoldAllAnimation(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* ws = fold3d_workspace_new();
    std::vector<zfolddesign*> designs;
    zlinknode** at = &ws->fold->links;
    for (int k = 0; k < 4; k++) {
        std::vector<zfold*> folds;
        zfolddesign* d = row_new(50, &folds);
        designs.push_back(d);
        if (k < 2) mechanism_add(d, std::vector<zfold*>(folds.begin(), folds.begin() + 19));
        *at = linknode_new(d, folds[0]);
        zlinknode* tail = *at;
        for (size_t i = 1; i < folds.size(); i++) tail = tail->next_fold = linknode_new(d, folds[i]);
        at = &(*at)->next;
        d->bend_meshes_on = 1;
        folddesign_build_meshes(ws, d);
    }
    int meshed = 0;
    for (zfolddesign* d : designs)
        for (zface* f = d->faces; f; f = f->next) meshed += f->vertices != nullptr;
    double seconds = 0;
    long steps = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int step = 1; step <= 90; step++) foldstep_to_angle(ws, 2, 2.0f * step);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        steps += 90;
        state.PauseTiming();
        for (zfolddesign* d : designs)
            for (zfold* f = d->folds; f; f = f->next) f->bend_angle = 0;
        state.ResumeTiming();
    }
    state.counters["steps_per_s"] = static_cast<double>(steps) / seconds;
    state.counters["faces_meshed"] = meshed;
    linked_designs_release(ws, &ws->fold->links);
    for (zfolddesign* d : designs) folddesign_build_release(&d);
    doc_free(ws);
}
BENCHMARK(BM_FoldAllAnimation)->Unit(benchmark::kMillisecond)->Iterations(3);

// One fold step of a strip of 50 panels (a chain of 49 folds, every fold on
// the link list) with its meshes refreshed, the angle moving every step as an
// animation moves it; the aim is a frame at 60 per second (16 ms).
void BM_FoldAllStrip50(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* ws = fold3d_workspace_new();
    std::vector<zfold*> folds;
    zfolddesign* d = row_new(49, &folds);
    d->bend_meshes_on = 1;
    folddesign_build_meshes(ws, d);
    zlinknode* tail = ws->fold->links = linknode_new(d, folds[0]);
    for (size_t i = 1; i < folds.size(); i++) tail = tail->next_fold = linknode_new(d, folds[i]);
    int step = 0;
    for (auto _ : state) {
        foldstep_to_angle(ws, 2, 90.0f + static_cast<float>(step++ % 90));
        benchmark::DoNotOptimize(d->faces->next->frame);
    }
    // The step really moved the strip: its last fold stands at the last angle.
    state.counters["last_angle_deg"] = static_cast<double>(folds.back()->bend_angle) / 0.01745329;
    linked_designs_release(ws, &ws->fold->links);
    folddesign_build_release(&d);
    doc_free(ws);
}
BENCHMARK(BM_FoldAllStrip50)->Unit(benchmark::kMillisecond);

// The frame of one face placed across its fold: the unit the fold-all step
// repeats once a face.
void BM_OneFaceFrame(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* ws = fold3d_workspace_new();
    std::vector<zfold*> folds;
    zfolddesign* d = row_new(1, &folds);
    foldmodel_design_append(ws, d);
    folds[0]->bend_angle = 1.0f;
    for (auto _ : state) {
        fold_place_face2(ws, d, folds[0], false);
        benchmark::DoNotOptimize(folds[0]->face2->frame);
    }
    doc_free(ws);
}
BENCHMARK(BM_OneFaceFrame)->Unit(benchmark::kNanosecond);

void BM_MechanismSolve40Folds(benchmark::State& state)
{
    kernel_start_once();
    std::vector<zfold*> folds;
    zfolddesign* d = row_new(40, &folds);
    d->state_flag = 1;
    for (zfold* f : folds) strip_add(f, 8);
    zmechanism* m = mechanism_add(d, std::vector<zfold*>(folds.begin(), folds.begin() + 38));
    zgluearea* g1 = glue_area_new();
    zgluearea* g2 = glue_area_new();
    g1->hinge = m->glue_fold1 = folds[38];
    g2->hinge = m->glue_fold2 = folds[39];
    m->glue_area1 = g1;
    m->glue_area2 = g2;
    m->arms[0].folds[5]->bend_angle = 2.0f;
    m->arms[1].folds[5]->bend_angle = 2.0f;
    m->solve_cache = m->arms[0].folds[12];
    for (auto _ : state) {
        mechanism_solve(nullptr, d, m);
        benchmark::DoNotOptimize(m->points[4]);
    }
    glue_area_free(&g1);
    glue_area_free(&g2);
    folddesign_build_release(&d);
}
BENCHMARK(BM_MechanismSolve40Folds)->Unit(benchmark::kMicrosecond);

void BM_CornerSolveToCap(benchmark::State& state)
{
    zmechanismcorner c{};
    int rounds_capped = 0;
    for (auto _ : state) {
        corner_solve_to(1.0f, 1.2f, 3.0f, &c);
        benchmark::DoNotOptimize(c.apex_angle);
    }
    // The target lies beyond every apex angle: each call runs its 20 rounds.
    rounds_capped = std::fabs(c.apex_angle - 3.0f) > 1e-5f;
    state.counters["capped"] = rounds_capped;
}
BENCHMARK(BM_CornerSolveToCap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
