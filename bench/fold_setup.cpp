// The fold set-up of a design of 40 separate tuck-end cartons drawn in short
// pieces (about 15,000 lines): the whole conversion into folded designs, and
// its preparation, region and build stages alone; beside it GEOS's polygonizer
// making the faces of the same segments (noded first by a unary union).

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_prepare.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_regions.h"
#include "kernel/fold3d/fold_setup.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/section.h"

namespace {

// One straight segment in design coordinates; carton gives cuts type 1 and creases type 2.
struct zline5 {
    float x0, y0, x1, y1;
    int16_t type;
};

constexpr int cartons = 40;
constexpr float piece = 1.6f;   // cut lines are drawn in pieces of about this length
constexpr int crease_pieces = 4;

// One carton at (ox, oy): glue flap, four side panels, a top flap on the
// first panel and a bottom flap on the third.
void carton(float ox, float oy, std::vector<zline5>* out)
{
    // A closed outline: each segment starts where the one before ends, and the last returns to
    // (15, 0).
    static const float cuts[][4] = {
        {15, 0, 0, 8},      {0, 8, 0, 72},      {0, 72, 15, 80},     {15, 80, 20, 110}, {20, 110, 60, 110},
        {60, 110, 65, 80},  {65, 80, 95, 80},   {95, 80, 145, 80},   {145, 80, 175, 80}, {175, 80, 175, 0},
        {175, 0, 145, 0},   {145, 0, 140, -30}, {140, -30, 100, -30}, {100, -30, 95, 0}, {95, 0, 65, 0},
        {65, 0, 15, 0}};
    // Each crease runs between two corners of the outline. The four upright ones divide the body
    // into glue flap and side panels, the last two hinge the top and bottom flaps, which makes
    // seven faces a carton.
    static const float creases[][4] = {{15, 0, 15, 80}, {65, 0, 65, 80},  {95, 0, 95, 80},
                                       {145, 0, 145, 80}, {15, 80, 65, 80}, {95, 0, 145, 0}};
    // Cuts s into n equal pieces, shifted by the carton's origin. The end of piece i and the start
    // of piece i + 1 come from the same fraction (i + 1) / n, so neighbouring pieces meet without
    // a gap.
    auto split = [&](const float* s, int n, int16_t type) {
        for (int i = 0; i < n; i++) {
            const float t0 = static_cast<float>(i) / n, t1 = static_cast<float>(i + 1) / n;
            out->push_back({ox + s[0] + (s[2] - s[0]) * t0, oy + s[1] + (s[3] - s[1]) * t0,
                            ox + s[0] + (s[2] - s[0]) * t1, oy + s[1] + (s[3] - s[1]) * t1, type});
        }
    };
    // The count is rounded down and is at least 1, so pieces come out at 1.6 or a little longer:
    // the glue flap's slanted edge from (15, 0) to (0, 8) is 17 long, 17 / 1.6 = 10.6, giving 10
    // pieces of 1.7.
    for (const auto& s : cuts)
        split(s, std::max(1, static_cast<int>(std::hypot(s[2] - s[0], s[3] - s[1]) / piece)), 1);
    // Creases get four pieces whatever their length: an 80-long one has pieces of 20, and a carton
    // has 24 crease lines.
    for (const auto& s : creases)
        split(s, crease_pieces, 2);
}

std::vector<std::vector<zline5>> all_cartons()
{
    std::vector<std::vector<zline5>> all(cartons);
    // Eight cartons to a row: k = 10 is column 2 of row 1, at (400, 160). A carton is 175 wide and
    // 140 high with its flaps, so the steps of 200 and 160 leave gaps of 25 and 20 and no two
    // cartons touch.
    for (int k = 0; k < cartons; k++)
        carton(static_cast<float>(k % 8) * 200, static_cast<float>(k / 8) * 160, &all[k]);
    return all;
}

// The flat design: one section per carton.
zdoc_tag* flat_design(long* lines)
{
    // The caller owns the returned document and gets the total line count through lines.
    zdoc_tag* flat = doc_new();
    flat->unit = 1.0f;
    flat->root = section_node_new("");
    *lines = 0;
    int k = 0;
    for (const std::vector<zline5>& c : all_cartons()) {
        char name[16];
        // k goes up here, before it is used for the section number, so the first section is C1
        // with number 100 and the last C40 with 4000.
        std::snprintf(name, sizeof name, "C%d", ++k);
        zitemtree* s = bench_section_add(flat->root, name, 100 * k);
        // Line numbers start again at 1 in each section.
        int line = 1;
        for (const zline5& l : c)
            bench_line_put(flat, s, line++, l.type, l.x0, l.y0, l.x1, l.y1);
        *lines += static_cast<long>(c.size());
    }
    return flat;
}

// The workspace and flat design that a benchmark works on, made before its timed loop and released
// when it returns. The kernel has to be started before either document is made, and the workspace
// is left as the current document.
struct zsetupbench {
    zdoc_tag* ws = nullptr;
    zdoc_tag* flat = nullptr;
    long lines = 0;
    zgaprec gap{1.5625f, 0, 8.0f, 0.5f};

    zsetupbench()
    {
        kernel_start_once();
        ws = fold3d_workspace_new();
        current_doc_set(ws);
        flat = flat_design(&lines);
    }
    ~zsetupbench()
    {
        // Cleared first, so that the current document does not point to the workspace while and
        // after it is freed.
        current_doc_set(nullptr);
        doc_free(ws);
        doc_free(flat);
        fold_globals_reset();
    }
};

void BM_FoldConvertTo3D(benchmark::State& state)
{
    zsetupbench b;
    int designs = 0, faces = 0;
    int32_t status = 0;
    for (auto _ : state) {
        zitem *p1 = nullptr, *p2 = nullptr, *p3 = nullptr;
        int32_t incomplete = 0;
        // Each pass converts the same flat design into the same workspace, which is not emptied in
        // between.
        zfolddesign* first = fold_convert_to_3d(b.ws, b.flat, 0, true, 0, false, &b.gap, &status, &p1, &p2, &p3,
                                                &incomplete);
        // Counted afresh in each pass, so the counters show the last conversion and not a sum over
        // all passes.
        designs = faces = 0;
        for (zfolddesign* d = first; d; d = d->next) {
            designs++;
            faces += d->nfaces;
        }
        // Freeing the three problem lists is kept out of the time; the walk that counts designs
        // and faces is inside it.
        state.PauseTiming();
        itemlist_free(&p1);
        itemlist_free(&p2);
        itemlist_free(&p3);
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(b.lines);
    state.counters["designs"] = designs;
    state.counters["faces"] = faces;
    state.counters["status"] = status;
}
BENCHMARK(BM_FoldConvertTo3D)->Unit(benchmark::kMillisecond);

void BM_FoldPrepare(benchmark::State& state)
{
    zsetupbench b;
    for (auto _ : state) {
        zitem* problems = nullptr;
        ztransform_tag shift;
        // The prepared section tree belongs to the caller, which frees it together with the
        // problems found.
        zitemtree* work =
            fold_prepare_design(b.flat, b.ws, 0, &b.gap, xform_identity, true, &problems, &shift);
        state.PauseTiming();
        itemtree_free(&work);
        itemlist_free(&problems);
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(b.lines);
}
BENCHMARK(BM_FoldPrepare)->Unit(benchmark::kMillisecond);

void BM_FoldRegions(benchmark::State& state)
{
    zsetupbench b;
    int regions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zitem* problems = nullptr;
        ztransform_tag shift;
        // The region build takes the work tree by address, so each pass prepares a new one,
        // outside the timing.
        zitemtree* work =
            fold_prepare_design(b.flat, b.ws, 0, &b.gap, xform_identity, true, &problems, &shift);
        state.ResumeTiming();
        int32_t status = 0;
        zfoldregion* r = fold_regions_build(b.ws, b.flat, &work, xform_identity, 0, &b.gap, &status, &problems);
        state.PauseTiming();
        regions = 0;
        for (zfoldregion* g = r; g; g = g->next)
            regions++;
        fold_regions_free(&r);
        itemtree_free(&work);
        itemlist_free(&problems);
        state.ResumeTiming();
    }
    state.counters["regions"] = regions;
}
BENCHMARK(BM_FoldRegions)->Unit(benchmark::kMillisecond);

// The builds of the 40 regions, each in a fresh workspace prepared and cut
// into regions outside the timing.
void BM_FoldBuilds(benchmark::State& state)
{
    zsetupbench b;
    int designs = 0, faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zdoc_tag* ws = fold3d_workspace_new();
        // The new workspace must be current while its regions and models are built; b.ws is made
        // current again before this one is freed.
        current_doc_set(ws);
        zitem* problems = nullptr;
        ztransform_tag shift;
        zitemtree* work = fold_prepare_design(b.flat, ws, 0, &b.gap, xform_identity, true, &problems, &shift);
        int32_t status = 0;
        zfoldregion* regions = fold_regions_build(ws, b.flat, &work, xform_identity, 0, &b.gap, &status, &problems);
        // Set by hand here, because this benchmark calls the stages one by one. The message code
        // is then cleared so that nothing left by the look-up or the earlier stages carries into
        // the timed builds.
        ws->fold->unfolded_section = section_find_child(ws, ws->root, "UNFOLDED");
        msgcode_clear();
        state.ResumeTiming();
        designs = faces = 0;
        // One new design per region, appended to the workspace before it is built. The designs are
        // not freed one by one here; only the lists that the build hands back are.
        for (zfoldregion* r = regions; r; r = r->next) {
            zfolddesign* d = folddesign_new();
            foldmodel_design_append(ws, d);
            d->design_no = 1;
            int16_t outside = 0, inside = 0;
            zitem* curved = nullptr;
            zitem* extra = nullptr;
            fold_build_model(ws, b.flat, 1, r->section, 0, nullptr, nullptr, nullptr, d, &xform_identity, 0, &b.gap,
                             &outside, &inside, &curved, &extra);
            designs++;
            faces += d->nfaces;
            itemlist_free(&curved);
            itemlist_free(&extra);
        }
        state.PauseTiming();
        fold_regions_free(&regions);
        itemtree_free(&work);
        itemlist_free(&problems);
        current_doc_set(b.ws);
        doc_free(ws);
        state.ResumeTiming();
    }
    state.counters["designs"] = designs;
    state.counters["faces"] = faces;
}
BENCHMARK(BM_FoldBuilds)->Unit(benchmark::kMillisecond);

// The segments are made once, but turning them into GEOS geometries, noding, polygonizing and
// destroying them are all inside the timing.
void BM_GeosPolygonize(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    const std::vector<std::vector<zline5>> all = all_cartons();
    int polys = 0;
    for (auto _ : state) {
        std::vector<GEOSGeometry*> lines;
        for (const std::vector<zline5>& c : all)
            for (const zline5& l : c) {
                // The line string takes over its coordinate sequence, and the collection below
                // takes over the line strings, so destroying multi frees them all. The vector
                // keeps only the array of pointers.
                GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, 2, 2);
                GEOSCoordSeq_setXY_r(h, cs, 0, l.x0, l.y0);
                GEOSCoordSeq_setXY_r(h, cs, 1, l.x1, l.y1);
                lines.push_back(GEOSGeom_createLineString_r(h, cs));
            }
        GEOSGeometry* multi = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(),
                                                           static_cast<unsigned>(lines.size()));
        // The polygonizer needs lines that meet only at their ends. The union splits them where
        // they cross or touch and merges repeated ones.
        GEOSGeometry* noded = GEOSUnaryUnion_r(h, multi);
        const GEOSGeometry* in[1] = {noded};
        GEOSGeometry* out = GEOSPolygonize_r(h, in, 1);
        // The result is a collection with one polygon per face found, so its size is the face
        // count.
        polys = GEOSGetNumGeometries_r(h, out);
        GEOSGeom_destroy_r(h, out);
        GEOSGeom_destroy_r(h, noded);
        GEOSGeom_destroy_r(h, multi);
    }
    state.counters["faces"] = polys;
    // The context goes last, since every geometry call uses it.
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosPolygonize)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
