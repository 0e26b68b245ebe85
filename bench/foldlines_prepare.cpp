// Fold-line preparation and face preparation of a 5,000-rule dieline: two
// 400 x 200 panels with 500 square 3 x 3 cut-outs each (4,000 rules), the
// outline drawn in pieces of 2.5 (800 rules) and the crease between the
// panels in pieces of 1 (200 rules). foldlines_prepare takes the crease
// pieces and scans the dieline; face_outline_prepare then runs on both faces,
// whose outlines are the panels' pieces and whose inner items the cut-outs.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/fold_fixture.h"
#include "kernel/contour/contour.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/foldgeom/face_outline_prep.h"
#include "kernel/foldgeom/foldlines_prepare.h"

namespace {

constexpr float panel_w = 400, panel_h = 200;

// The straight run from a to b in n pieces of the type, appended to *list.
void run_add(zitem** list, zcoord_tag a, zcoord_tag b, int n, int type)
{
    for (int i = 0; i < n; i++) {
        const float t0 = float(i) / float(n), t1 = float(i + 1) / float(n);
        itemlist_append(list, bench_line_new(a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0,
                                             a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1, type));
    }
}

// The outline of panel k (counter-clockwise), in pieces of 2.5.
zitem* panel_outline(int k)
{
    const float x = panel_w * float(k);
    zitem* o = nullptr;
    run_add(&o, {x, 0}, {x + panel_w, 0}, 160, 1);
    run_add(&o, {x + panel_w, 0}, {x + panel_w, panel_h}, 80, 1);
    run_add(&o, {x + panel_w, panel_h}, {x, panel_h}, 160, 1);
    run_add(&o, {x, panel_h}, {x, 0}, 80, 1);
    return o;
}

// The 500 cut-outs of panel k: 25 across, 20 up.
zitem* panel_holes(int k)
{
    const float x0 = panel_w * float(k) + 10;
    zitem* h = nullptr;
    for (int i = 0; i < 25; i++)
        for (int j = 0; j < 20; j++) {
            const float x = x0 + 15.5f * float(i), y = 5 + 9.5f * float(j);
            itemlist_append(&h, bench_line_new(x, y, x + 3, y, 1));
            itemlist_append(&h, bench_line_new(x + 3, y, x + 3, y + 3, 1));
            itemlist_append(&h, bench_line_new(x + 3, y + 3, x, y + 3, 1));
            itemlist_append(&h, bench_line_new(x, y + 3, x, y, 1));
        }
    return h;
}

zitem* crease_pieces()
{
    zitem* c = nullptr;
    run_add(&c, {panel_w, 0}, {panel_w, panel_h}, 200, 2);
    return c;
}

// The dieline in a section of the document: both panels' outsides (the
// shared edge once, as the crease), and the cut-outs.
zitemtree* dieline_put(zdoc_tag* doc)
{
    zitem* all = nullptr;
    run_add(&all, {0, 0}, {2 * panel_w, 0}, 320, 1);
    run_add(&all, {2 * panel_w, 0}, {2 * panel_w, panel_h}, 80, 1);
    run_add(&all, {2 * panel_w, panel_h}, {0, panel_h}, 320, 1);
    run_add(&all, {0, panel_h}, {0, 0}, 80, 1);
    itemlist_concat(panel_holes(0), &all);
    itemlist_concat(panel_holes(1), &all);
    zitemtree* s = nullptr;
    section_build(doc, all, 1, &s);
    section_name_insert(s, "D", 100, doc->root);
    return s;
}

void BM_FoldLinesAndFacesPrepare(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = bench_design_new();
    zitemtree* section = dieline_put(doc);
    int contours = 0, inner = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zitem* creases = crease_pieces();
        zfolddesign* d = folddesign_new();
        d->caliper = 0.5f;
        for (int k = 0; k < 2; k++) {
            zface* f = face_new();
            f->outline = panel_outline(k);
            face_tree_rebuild(doc, f);
            f->inner_items = panel_holes(k);
            face_append(f, &d->faces);
        }
        state.ResumeTiming();
        zcontour* lines = foldlines_prepare(doc, nullptr, section, nullptr, nullptr, &creases);
        inner = 0;
        for (zface* f = d->faces; f; f = f->next)
            inner += face_outline_prepare(doc, d, f, false);
        state.PauseTiming();
        contours = contourlist_count(lines);
        contourlist_free(&lines);
        folddesign_build_release(&d);
        state.ResumeTiming();
    }
    state.counters["contours"] = contours;
    state.counters["inner"] = inner;   // 1,000 cut-outs
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_FoldLinesAndFacesPrepare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
