// Bending curved creases: curvedfold_bend on a design of ten curved folds of
// 70 crease vertices each (arcs of different radius, rulings leaning a little
// from the radial direction), at a fold angle that solves every vertex. The
// time is for all ten folds; the aim is 20 us a crease.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_folds.h"
#include "kernel/fold3d/fold_records.h"

namespace {

constexpr int folds_in_design = 10;
constexpr int crease_vertices = 70;

zcoord_tag dir(double a) { return {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))}; }

zfolddesign* design_of_curved_folds()
{
    zfolddesign* d = folddesign_new();
    for (int i = 0; i < folds_in_design; i++) {
        zfold* f = fold_new();
        f->edge_kind = 2;
        f->bend_angle = 1.6f + 0.05f * i;
        zcurvedfold* c = curvedfold_new();
        c->path_count = 1;
        zcurvedpath& p = c->path[0];
        p.count = p.capacity = crease_vertices;
        p.vertices = static_cast<zcurvedvertex*>(std::calloc(crease_vertices, sizeof(zcurvedvertex)));
        const double radius = 60.0 + 8.0 * i;
        for (int k = 0; k < crease_vertices; k++) {
            const double t = 0.2 + 1.2 * k / (crease_vertices - 1);
            p.vertices[k].point = {static_cast<float>(radius * std::cos(t)), static_cast<float>(radius * std::sin(t))};
            p.vertices[k].ruling1 = dir(t + M_PI + 0.2 * std::sin(0.3 * k));
            p.vertices[k].ruling2 = dir(t - 0.15 * std::cos(0.2 * k));
        }
        f->mechanism = c;
        f->next = d->folds;
        d->folds = f;
    }
    return d;
}

void BM_CurvedFoldBend(benchmark::State& state)
{
    zfolddesign* d = design_of_curved_folds();
    for (auto _ : state) {
        for (zfold* f = d->folds; f; f = f->next) curvedfold_bend(d, f);
        benchmark::DoNotOptimize(d->folds->mechanism->path[0].vertices[0].position);
    }
    state.SetItemsProcessed(state.iterations() * folds_in_design);   // creases bent
    folddesignlist_free(&d, 0);
}
BENCHMARK(BM_CurvedFoldBend)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
