// The tear-away piece search over a design of 30 faces (a 6 x 5 grid of
// 50 x 40 panels, no folds) torn by 20 straight tear contours (10 across, 10
// along), found by tearaway_pieces_find; beside it GEOS's polygonizer on the
// same lines (face outlines and tear lines clipped to the grid), noded
// before the timing.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <vector>

#include "bench/fold_fixture.h"
#include "kernel/contour/contour.h"
#include "kernel/foldgeom/tearaway_pieces.h"

namespace {

// Times two ways of dividing a 300 by 200 grid of panels along the same 20 tears. One benchmark
// builds the panels as faces of a fold design and gives the search the tears as contours; the
// other turns panel edges and tears into GEOS lines and polygonizes them. Both take their tears
// from one function and their sizes from these constants, so the two counters can be compared.
constexpr int cols = 6;
constexpr int rows = 5;
constexpr float panel_w = 50;
constexpr float panel_h = 40;
constexpr float width = cols * panel_w;
constexpr float height = rows * panel_h;

struct zseg {
    float x0, y0, x1, y1;
};

// Every tear overshoots the grid by 5 at both ends, and none lies on a panel edge. Each row of
// panels gets two tears across, 8 and 28 above its foot. The columns get two or one: 13 and 43
// fall in the first, only 73 in the second. That makes 16 strips by 15, or 240 regions.
std::vector<zseg> tear_lines()
{
    std::vector<zseg> t;
    for (int k = 0; k < 10; k++) {
        const float y = 8 + 20.0f * static_cast<float>(k);
        t.push_back({-5, y, width + 5, y});
    }
    for (int k = 0; k < 10; k++) {
        const float x = 13 + 30.0f * static_cast<float>(k);
        t.push_back({x, -5, x, height + 5});
    }
    return t;
}

zfolddesign* grid_design()
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    d->source_design = d;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            bench_face_add(d, panel_w * static_cast<float>(c), panel_h * static_cast<float>(r), panel_w, panel_h);
    return d;
}

zcontour* tear_contours()
{
    zcontour* list = nullptr;
    for (const zseg& s : tear_lines()) {
        zcontour* c = contour_new();
        c->items = bench_line_new(s.x0, s.y0, s.x1, s.y1, 1);
        c->items->pointage = 4;
        contour_box_update(c);
        contourlist_append(c, &list);
    }
    return list;
}

void BM_TearawayPiecesFind(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = bench_current_doc_new();
    zcontour* tears = tear_contours();
    int pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The search leaves its pieces in the design, so each iteration needs a fresh one, built
        // and freed with the timer paused.
        zfolddesign* d = grid_design();
        state.ResumeTiming();
        tearaway_pieces_find(doc, tears, nullptr, d);
        state.PauseTiming();
        pieces = d->piece_count;
        folddesign_pieces_free(d);
        // The outlines go first, while the face list can still be walked.
        for (zface* f = d->faces; f; f = f->next) itemlist_free(&f->outline);
        folddesignlist_free(&d, 0);
        state.ResumeTiming();
    }
    state.counters["pieces"] = pieces;   // 6 x 5 panels of 6 or 9 regions each
    contourlist_free(&tears);
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_TearawayPiecesFind)->Unit(benchmark::kMillisecond);

GEOSGeometry* segment(GEOSContextHandle_t h, float x0, float y0, float x1, float y1)
{
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, 2, 2);
    GEOSCoordSeq_setXY_r(h, cs, 0, x0, y0);
    GEOSCoordSeq_setXY_r(h, cs, 1, x1, y1);
    return GEOSGeom_createLineString_r(h, cs);
}

void BM_GeosPolygonizeNodedLines(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    for (int r = 0; r <= rows; r++) {
        const float y = panel_h * static_cast<float>(r);
        lines.push_back(segment(h, 0, y, width, y));
    }
    for (int c = 0; c <= cols; c++) {
        const float x = panel_w * static_cast<float>(c);
        lines.push_back(segment(h, x, 0, x, height));
    }
    for (const zseg& s : tear_lines()) {
        // Clipped to the grid, as the search clips the tears to the faces.
        const bool across = s.y0 == s.y1;
        // Both ends of a tear across hold the same y value, so the exact comparison tells the two
        // directions apart.
        lines.push_back(across ? segment(h, 0, s.y0, width, s.y1) : segment(h, s.x0, 0, s.x1, height));
    }
    GEOSGeometry* multi =
        GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned>(lines.size()));
    // Polygonizing needs lines that meet only at their ends; the union splits the 33 lines
    // wherever they cross.
    GEOSGeometry* noded = GEOSUnaryUnion_r(h, multi);
    int polys = 0;
    for (auto _ : state) {
        const GEOSGeometry* in[1] = {noded};
        GEOSGeometry* out = GEOSPolygonize_r(h, in, 1);
        polys = GEOSGetNumGeometries_r(h, out);
        GEOSGeom_destroy_r(h, out);
    }
    state.counters["polygons"] = polys;
    GEOSGeom_destroy_r(h, noded);
    // The collection owns the lines put into it, so they are freed here and not one by one.
    GEOSGeom_destroy_r(h, multi);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosPolygonizeNodedLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
