// Building the fold model of a 30 x 30 panel grid (1,740 folds, 900 faces)
// from its cut outline and crease lines, beside GEOS's polygonizer making
// the faces of the same lines (noded first by a unary union).

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/section_build.h"

namespace {

// Times the making of faces from one set of lines, by the kernel's fold builder and by GEOS, and
// reports the face count of each. The kernel run turns the lines into items and a named region
// once, then builds a new design from that region in every iteration. The GEOS run creates its
// line strings inside the loop, so their cost is part of its time.
constexpr int grid = 30;
constexpr float panel = 10;

struct zline5 {
    float x0, y0, x1, y1;
    int16_t type;
};

// Four outline edges of type 1 and 29 creases of type 2 each way, 62 lines in all. Creases run the
// full 300 across and are not split at crossings; cut there, they make 2 x 29 x 30 = 1,740 folds.
std::vector<zline5> grid_lines()
{
    const float w = grid * panel;
    std::vector<zline5> s = {{0, 0, w, 0, 1}, {w, 0, w, w, 1}, {w, w, 0, w, 1}, {0, w, 0, 0, 1}};
    for (int i = 1; i < grid; i++) {
        s.push_back({i * panel, 0, i * panel, w, 2});
        s.push_back({0, i * panel, w, i * panel, 2});
    }
    return s;
}

zitem* line_new(const zline5& l)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = l.type;
    it->pointage = 2;
    // The segment is filled in directly, so the length has to be set to match the end points.
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {l.x0, l.y0};
    s.end = {l.x1, l.y1};
    s.radius = -1;
    s.length = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
    return it;
}

void BM_FoldBuildModel(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = bench_current_doc_new();
    zitem* list = nullptr;
    for (const zline5& l : grid_lines())
        itemlist_append(&list, line_new(l));
    zitemtree* region = nullptr;
    section_build(doc, list, 0, &region);
    section_name_insert(region, "R", 100, doc->root);
    int folds = 0, faces = 0;
    long follows = 0;
    for (auto _ : state) {
        zfolddesign* d = folddesign_new();
        zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
        ztransform_tag t{};
        int16_t oc, ic;
        zitem* curved = nullptr;
        zitem* collected = nullptr;
        const long before = face_walk_follow_count;
        fold_build_model(nullptr, doc, 0, region, 1, nullptr, nullptr, nullptr, d, &t, 0, &gap, &oc, &ic, &curved,
                         &collected);
        // The counter runs on from build to build, so the difference from its earlier value gives
        // this build's share.
        follows = face_walk_follow_count - before;
        folds = d->nfolds;
        faces = d->nfaces;
        state.PauseTiming();
        // The counts have been copied out by now, and the release stays out of the measured time.
        folddesign_build_release(&d);
        state.ResumeTiming();
    }
    state.counters["folds"] = folds;
    state.counters["faces"] = faces;
    state.counters["path_follow"] = static_cast<double>(follows);
    // The current document is cleared before it is freed, so that no pointer to it is left behind.
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_FoldBuildModel)->Unit(benchmark::kMillisecond);

void BM_GeosPolygonize(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    int polys = 0;
    for (auto _ : state) {
        std::vector<GEOSGeometry*> lines;
        for (const zline5& l : grid_lines()) {
            GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, cs, 0, l.x0, l.y0);
            GEOSCoordSeq_setXY_r(h, cs, 1, l.x1, l.y1);
            lines.push_back(GEOSGeom_createLineString_r(h, cs));
        }
        // The collection takes over the line strings but not the array, so destroying it later
        // frees them all.
        GEOSGeometry* multi = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(),
                                                           static_cast<unsigned>(lines.size()));
        // The polygonizer needs lines that meet only at their ends. The union cuts each of the 31
        // lines in either direction into 30 pieces, 1,860 in all.
        GEOSGeometry* noded = GEOSUnaryUnion_r(h, multi);
        const GEOSGeometry* in[1] = {noded};
        GEOSGeometry* out = GEOSPolygonize_r(h, in, 1);
        // Read from the result before it is destroyed; a full grid gives 30 x 30 = 900.
        polys = GEOSGetNumGeometries_r(h, out);
        GEOSGeom_destroy_r(h, out);
        GEOSGeom_destroy_r(h, noded);
        GEOSGeom_destroy_r(h, multi);
    }
    state.counters["faces"] = polys;
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosPolygonize)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
