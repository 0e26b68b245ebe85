// The face contour build of face meshes: every face of a 60-face box (a
// 10 x 6 grid of panels joined by creases, cut round its border), and one
// face of 5,000 outline items whose crease edge is perforated (type 103)
// and whose opposite cut edge is a perforated cut (type 105).

#include <benchmark/benchmark.h>

#include "bench/bench_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_contours.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/document.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/current_context.h"

namespace {

// Measures face_contours_build face by face on two synthetic fold designs. Each benchmark makes a
// workspace the current document, fills a design with faces and folds, and passes the outlines to
// run_faces, which builds from a fresh copy each time. The outlines are held beside the faces
// rather than in them, so the benchmarks free them separately. Folds are pushed on the head of the
// design's list and so stand in reverse order of adding, while faces keep their order.
zfold* fold_add(zfolddesign* d, zface* f, float x0, float y0, float x1, float y1, int type)
{
    zfold* fold = fold_new();
    fold->line_item = bench_line_new(x0, y0, x1, y1, type);
    fold->face1 = f;
    fold->end1 = {x0, y0};
    fold->end2 = {x1, y1};
    fold->next = d->folds;
    d->folds = fold;
    return fold;
}

// Appends the edge a -> b in n pieces of the type to the outline.
void edge_add(zitem** outline, float ax, float ay, float bx, float by, int n, int type)
{
    // Both ends are computed from the whole edge instead of by adding steps, so rounding does not
    // build up and a piece starts exactly where the one before ended. An edge from 0 to 40 in 2
    // pieces gives 0 to 20 and 20 to 40.
    for (int k = 0; k < n; ++k)
        itemlist_append(outline, bench_line_new(ax + (bx - ax) * k / n, ay + (by - ay) * k / n,
                                          ax + (bx - ax) * (k + 1) / n, ay + (by - ay) * (k + 1) / n, type));
}

// One unit of work for run_faces: the outline is the master that gets copied, and dense is handed
// on to the contour build.
struct zbenchface {
    zface* face;
    zitem* outline;
    bool dense;
};

// Two clocks run here: the benchmark's own time includes copying the outline, while slowest covers
// the contour build alone, as the largest value over all faces and iterations.
void run_faces(benchmark::State& state, zdoc_tag* doc, zfolddesign* d, std::vector<zbenchface>& faces)
{
    double slowest = 0;
    for (auto _ : state) {
        for (zbenchface& bf : faces) {
            // The build receives the list by address and may change it, so it works on a copy and
            // the master stays fit for the next iteration.
            zitem* work = itemlist_copy(bf.outline);
            zitem* walls = nullptr;
            const auto t0 = std::chrono::steady_clock::now();
            zcontour* contours = face_contours_build(doc, d, bf.face, &work, nullptr, nullptr, nullptr, nullptr,
                                                     100.0f, bf.dense, &walls);
            const auto t1 = std::chrono::steady_clock::now();
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(t1 - t0).count());
            // Freeing the results is kept out of the reported time.
            state.PauseTiming();
            contourlist_free(&contours);
            itemlist_free(&walls);
            itemlist_free(&work);
            state.ResumeTiming();
        }
    }
    state.counters["slowest_face_ms"] = slowest;
}

void BM_FaceContoursBox60(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    current_doc_set(doc);
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    std::vector<zbenchface> faces;
    constexpr int nx = 10, ny = 6;
    constexpr float w = 40, h = 30;
    // Points at the link to fill next, so faces are appended in grid order without walking the
    // list.
    zface** slot = &d->faces;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            zface* f = face_new();
            *slot = f;
            slot = &f->next;
            const float x = i * w, y = j * h;
            // Type 2 marks a side shared with a neighbour, type 1 the border of the grid. The face
            // at i = 0, j = 0 has type 1 at the bottom and left, type 2 at the right and top.
            const int bottom = j > 0 ? 2 : 1, right = i < nx - 1 ? 2 : 1;
            const int top = j < ny - 1 ? 2 : 1, left = i > 0 ? 2 : 1;
            zitem* outline = nullptr;
            // The sides run bottom, right, top, left, each starting where the last one ended,
            // which closes the outline with 8 items.
            edge_add(&outline, x, y, x + w, y, 2, bottom);
            edge_add(&outline, x + w, y, x + w, y + h, 2, right);
            edge_add(&outline, x + w, y + h, x, y + h, 2, top);
            edge_add(&outline, x, y + h, x, y, 2, left);
            // Each face adds a fold for its own shared sides, so a shared side gets two folds, one
            // per face: 104 shared sides give 208 folds.
            if (bottom == 2) fold_add(d, f, x, y, x + w, y, 2);
            if (right == 2) fold_add(d, f, x + w, y, x + w, y + h, 2);
            if (top == 2) fold_add(d, f, x + w, y + h, x, y + h, 2);
            if (left == 2) fold_add(d, f, x, y + h, x, y, 2);
            faces.push_back({f, outline, false});
        }
    run_faces(state, doc, d, faces);
    for (zbenchface& bf : faces) itemlist_free(&bf.outline);
    foldlist_free(&d->folds);
    facelist_free(&d->faces);
    folddesign_free(&d);
    // Cleared before the document is freed, so the current document never points at freed memory.
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_FaceContoursBox60)->Unit(benchmark::kMillisecond);

void BM_FaceContoursDense5000(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    current_doc_set(doc);
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    zface* f = face_new();
    d->faces = f;
    constexpr float w = 500, h = 100;
    zitem* outline = nullptr;
    // Two long edges of 2,499 pieces and two short ones of a single piece make the 5,000 items; a
    // piece is about 0.2 long.
    edge_add(&outline, 0, 0, w, 0, 2499, 103);
    edge_add(&outline, w, 0, w, h, 1, 1);
    edge_add(&outline, w, h, 0, h, 2499, 105);
    edge_add(&outline, 0, h, 0, 0, 1, 1);
    // A single fold spans the whole crease edge, though the outline splits that edge into 2,499
    // lines.
    fold_add(d, f, 0, 0, w, 0, 103);
    std::vector<zbenchface> faces = {{f, outline, true}};
    run_faces(state, doc, d, faces);
    itemlist_free(&faces[0].outline);
    foldlist_free(&d->folds);
    facelist_free(&d->faces);
    folddesign_free(&d);
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_FaceContoursDense5000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
