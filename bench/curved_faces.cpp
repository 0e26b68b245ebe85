// A rebuild's curved-face work on a design of ten curved creases of 70
// vertices each: eleven panels stacked between the creases, each divided
// into its strip, the path counts equalised and the strips ruled.

#include <benchmark/benchmark.h>

#include "bench/bench_fixture.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/curved_rulings.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/document.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

constexpr int creases = 10;
constexpr int vertices = 70;
constexpr float width = 300.0f;
constexpr float panel = 40.0f;

// Makes only the flat design: faces first, because the folds point at them. The curved records are
// left to the timed update.
zfolddesign* design_make()
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    zface* faces[creases + 1];
    zface** at = &d->faces;
    for (int i = 0; i <= creases; i++) {
        zface* f = face_new();
        // Face i covers the heights from 40 * i to 40 * (i + 1), so the eleven panels stack to 440
        // without gaps.
        const float y = panel * i;
        itemlist_append(&f->outline, bench_line_new(0, y, width, y, 1));
        itemlist_append(&f->outline, bench_line_new(width, y, width, y + panel, 1));
        itemlist_append(&f->outline, bench_line_new(width, y + panel, 0, y + panel, 1));
        itemlist_append(&f->outline, bench_line_new(0, y + panel, 0, y, 1));
        matrix3x4_identity(&f->frame);
        *at = f;
        // The tail pointer keeps the list in order from the bottom up.
        at = &f->next;
        faces[i] = f;
    }
    zfold** fat = &d->folds;
    for (int i = 0; i < creases; i++) {
        // Crease i lies on the top edge of face i and the bottom edge of face i + 1. Crease 0, at
        // height 40, therefore has faces[1] above as face1 and faces[0] below as face2.
        const float y = panel * (i + 1);
        zfold* f = fold_new();
        f->line_item = bench_line_new(0, y, width, y, 2);
        f->face1 = faces[i + 1];
        f->face2 = faces[i];
        f->end1 = {0, y};
        f->end2 = {width, y};
        f->mid = {0.5f * width, y};
        f->dir = {1, 0};
        f->edge_kind = 2;
        f->bend_angle = 3.1415927f;
        f->design = d;
        *fat = f;
        fat = &f->next;
    }
    return d;
}

// Frees just the curved records of the faces and folds. The flat outlines and fold lines stay, so
// each pass rebuilds from the same starting design.
void design_clear(zfolddesign* d)
{
    for (zface* f = d->faces; f; f = f->next) face_curved_free(f);
    for (zfold* f = d->folds; f; f = f->next) curvedfold_free(&f->mechanism);
}

// Lays the crease vertices out evenly along each fold line.
void paths_layout(zfolddesign* d)
{
    for (zfold* f = d->folds; f; f = f->next) {
        // design_make gives the folds no mechanism, so this must run after
        // folddesign_curved_faces_update; a fold still without one is passed over.
        if (!f->mechanism) continue;
        zcurvedpath& p = f->mechanism->path[0];
        // The count is set before the loop, which writes 70 entries of the vertex array.
        curvedpath_count_set(&p, vertices);
        for (int k = 0; k < vertices; k++) {
            // t runs from 0 to exactly 1, so the end vertices lie on the fold's ends. The height
            // can stay at end1.y because these folds are horizontal.
            const float t = static_cast<float>(k) / (vertices - 1);
            p.vertices[k].point = {f->end1.x + t * (f->end2.x - f->end1.x), f->end1.y};
        }
    }
}

void BM_CurvedFacesRebuild(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    zfolddesign* d = design_make();
    int strips = 0, rulings = 0;
    for (auto _ : state) {
        // Clearing is part of the timed work. In the first pass the design has no curved records
        // yet.
        design_clear(d);
        folddesign_curved_faces_update(doc, d);
        paths_layout(d);
        // The loop body is empty: the call does the work and is repeated until it returns zero.
        // The rulings are built only after that, on the settled counts.
        while (folddesign_path_counts_equalise(d, 1)) {
        }
        folddesign_rulings_build(doc, d, false);
        // Reset in each pass, so both counters describe a single rebuild.
        strips = rulings = 0;
        // The inner loop tests f->curved before reading its strips, so a face left without a
        // curved record adds nothing.
        for (zface* f = d->faces; f; f = f->next)
            for (int s = 0; f->curved && s < f->curved->nstrips; s++) {
                strips++;
                rulings += f->curved->strips[s].nrulings;
            }
    }
    state.counters["strips"] = strips;
    state.counters["rulings"] = rulings;
    // The design was never appended to the workspace here, so it is released by its own call
    // before the document goes.
    folddesign_build_release(&d);
    doc_free(doc);
}
BENCHMARK(BM_CurvedFacesRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
