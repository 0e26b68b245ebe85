// Tube panel search with recognition: a folded design whose tube carries four
// end panels, each glued along its top edge to a small flap. Every glued
// pair's outline has about 200 items (the panel's edges drawn in short pieces
// of alternating pointage, so that the tangent joins of recognition keep
// them), and the panels are as wide as the tube's end and half as tall, so
// recognition measures them and runs the pattern tests of the third family
// (mirrored too) before it gives up on panels 2 and 3.

#include <benchmark/benchmark.h>

#include "bench/bench_fixture.h"
#include "bench/fold_fixture.h"

#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/tube_panels.h"

namespace {

constexpr int pieces = 66;   // pieces of each panel edge but the glue line: 3 x 66 + the flap's 3

// A face whose outline runs round the rectangle, each edge in n pieces of
// alternating pointage; the top edge is one glue line when glue_top is set,
// the bottom edge when glue_bottom is.
zface* piecewise_face(zfolddesign* d, float x, float y, float w, float h, int n, bool glue_top, bool glue_bottom)
{
    zface* f = face_new();
    matrix3x4_identity(&f->frame);
    const zcoord_tag c[5] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
    for (int e = 0; e < 4; e++) {
        const bool glue = (e == 2 && glue_top) || (e == 0 && glue_bottom);
        const int k = glue ? 1 : n;
        for (int i = 0; i < k; i++) {
            const float t0 = static_cast<float>(i) / k, t1 = static_cast<float>(i + 1) / k;
            zitem* it = bench_line_new(c[e].x + t0 * (c[e + 1].x - c[e].x), c[e].y + t0 * (c[e + 1].y - c[e].y),
                                       c[e].x + t1 * (c[e + 1].x - c[e].x), c[e].y + t1 * (c[e + 1].y - c[e].y),
                                       glue ? 101 : 1);
            it->pointage = static_cast<int16_t>(2 + (i & 1));
            itemlist_append(&f->outline, it);
        }
    }
    zface** at = &d->faces;
    while (*at) at = &(*at)->next;
    *at = f;
    return f;
}

zfolddesign* tube_design()
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    zface* tube = bench_face_add(d, -500, -500, 60, 60);
    for (int k = 0; k < 4; k++) {
        const float x = 100.0f * k;
        zface* panel = piecewise_face(d, x, 0, 60, 25, pieces, true, false);
        zface* flap = piecewise_face(d, x, 25, 60, 5, 1, false, true);
        bench_fold_add(d, tube, panel, x, 0, x + 60, 0);
        zfold* glue = bench_fold_add(d, panel, flap, x + 60, 25, x, 25);
        glue->line_item->type = 101;
        glue->edge_kind = 5;
    }
    folddesign_worklist_reset(d);
    return d;
}

void BM_TubePanelsFind(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = bench_current_doc_new();
    zfolddesign* d = tube_design();
    ztubesearch found{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(tube_panels_find(doc, d, 0, &found));
        benchmark::DoNotOptimize(found.result);
    }
    state.counters["entries"] = found.count;
    folddesign_build_release(&d);
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_TubePanelsFind)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
