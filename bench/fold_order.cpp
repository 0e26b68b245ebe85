// Placing faces across their hinges and rebuilding the fold order. Placing:
// fold_place_face2 over a strip of 1,000 and 2,000 hinges (the time should
// grow linearly), beside the same compositions of rigid transforms written
// with Eigen's Isometry3f. Fold order: folddesign_set_base_face in mode 2 on
// a 40-panel design of ten tubes, with the loop search's pair tests counted.

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"

namespace {

zitem* line_new(float x0, float y0, float x1, float y1)
{
    return bench_line_new(x0, y0, x1, y1, 2);
}

zface* face_add(zfolddesign* d, float x, float y, float w, float h)
{
    zface* f = face_new();
    itemlist_append(&f->outline, line_new(x, y, x + w, y));
    itemlist_append(&f->outline, line_new(x + w, y, x + w, y + h));
    itemlist_append(&f->outline, line_new(x + w, y + h, x, y + h));
    itemlist_append(&f->outline, line_new(x, y + h, x, y));
    for (zitem* it = f->outline; it; it = it->link) it->type = 1;
    matrix3x4_identity(&f->frame);
    f->next = d->faces;
    d->faces = f;
    return f;
}

zfold* fold_add(zfolddesign* d, zface* a, zface* b, float x0, float y0, float x1, float y1, float angle)
{
    zfold* f = fold_new();
    f->line_item = line_new(x0, y0, x1, y1);
    f->face1 = a;
    f->face2 = b;
    f->end1 = {x0, y0};
    f->end2 = {x1, y1};
    f->mid = {(x0 + x1) / 2, (y0 + y1) / 2};
    const float l = std::hypot(x1 - x0, y1 - y0);
    f->dir = {(x1 - x0) / l, (y1 - y0) / l};
    f->bend_angle = angle;
    f->design = d;
    f->next = d->folds;
    d->folds = f;
    return f;
}

// A strip of n + 1 panels 10 wide joined by n hinges at random angles, in
// fold order from the first panel.
zfolddesign* strip_new(int n)
{
    std::mt19937 rng(84);
    std::uniform_real_distribution<float> angle(0.5f, 2.8f);
    zfolddesign* d = folddesign_new();
    std::vector<zface*> faces;
    for (int i = 0; i <= n; i++) faces.push_back(face_add(d, 10.0f * i, 0, 10, 10));
    for (int i = n - 1; i >= 0; i--) fold_add(d, faces[i], faces[i + 1], 10.0f * i + 10, 0, 10.0f * i + 10, 10, angle(rng));
    folddesign_worklist_reset(d);
    return d;
}

void BM_FoldPlaceFace2(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* ws = fold3d_workspace_new();
    zfolddesign* d = strip_new(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (zfold* f = d->folds; f; f = f->next) fold_place_face2(ws, d, f, false);
        benchmark::DoNotOptimize(d->faces->frame.T.x);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    folddesign_build_release(&d);
    doc_free(ws);
}
BENCHMARK(BM_FoldPlaceFace2)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same per-hinge compositions with Eigen: the axis from the first face's
// rotation, the turn by the fold angle minus pi about it, the second face's
// rotation after the first's, end1 kept in place, re-orthonormalised.
void BM_EigenIsometryPlace(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(84);
    std::uniform_real_distribution<float> angle(0.5f, 2.8f);
    std::vector<float> angles(n);
    for (float& a : angles) a = angle(rng);
    std::vector<Eigen::Isometry3f> frames(n + 1, Eigen::Isometry3f::Identity());
    for (auto _ : state) {
        for (int i = 0; i < n; i++) {
            const Eigen::Isometry3f& f1 = frames[i];
            const Eigen::Vector3f e1(10.0f * i + 10, 0, 0);
            const Eigen::Vector3f u = f1.linear() * Eigen::Vector3f(0, 1, 0);
            const Eigen::Matrix3f rot = Eigen::AngleAxisf(angles[i] - static_cast<float>(M_PI), u).toRotationMatrix();
            Eigen::Isometry3f f2 = Eigen::Isometry3f::Identity();
            Eigen::Matrix3f r2 = rot * f1.linear();
            const Eigen::Vector3f x = r2.col(0).normalized();
            const Eigen::Vector3f y = (r2.col(1) - x * x.dot(r2.col(1))).normalized();
            r2.col(0) = x;
            r2.col(1) = y;
            r2.col(2) = x.cross(y);
            f2.linear() = r2;
            f2.translation() = f1 * e1 - r2 * e1;
            frames[i + 1] = f2;
        }
        benchmark::DoNotOptimize(frames[n].translation().x());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EigenIsometryPlace)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Ten tubes of four panels, their folds alternating sides so that each tube
// closes, the first panels of neighbouring tubes joined by a fold.
zfolddesign* tubes_new(zface** base)
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    zface* prev = nullptr;
    for (int t = 0; t < 10; t++) {
        const float x = 200.0f * t;
        zface* p[4];
        for (int k = 0; k < 4; k++) p[k] = face_add(d, x + 50.0f * k, 0, 40, 30);
        fold_add(d, p[0], p[1], x, 0, x + 40, 0, geom_pi);
        fold_add(d, p[1], p[2], x + 50, 30, x + 90, 30, geom_pi);
        fold_add(d, p[2], p[3], x + 100, 0, x + 140, 0, geom_pi);
        fold_add(d, p[3], p[0], x + 150, 30, x + 190, 30, geom_pi);
        if (prev) fold_add(d, prev, p[0], x - 5, -50, x - 5, -10, geom_pi);
        else *base = p[0];
        prev = p[0];
    }
    folddesign_worklist_reset(d);
    return d;
}

void BM_SetBaseFaceTubes(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* ws = fold3d_workspace_new();
    int64_t pairs = 0, groups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zface* base = nullptr;
        zfolddesign* d = tubes_new(&base);
        const int64_t before = foldloop_pair_tests;
        state.ResumeTiming();
        folddesign_set_base_face(ws, d, base, 2);
        state.PauseTiming();
        pairs = foldloop_pair_tests - before;
        groups = 0;
        for (zfoldgroup* g = d->fold_groups; g; g = g->next) groups++;
        folddesign_build_release(&d);
        state.ResumeTiming();
    }
    state.counters["pair_tests"] = static_cast<double>(pairs);
    state.counters["groups"] = static_cast<double>(groups);
    doc_free(ws);
}
BENCHMARK(BM_SetBaseFaceTubes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
