// Distributing a flat section's lines over the faces of a folded design:
// 20,000 random lines over 200 faces (a 20 x 10 grid of 10 x 10 panels),
// beside GEOS's prepared-polygon intersection of the same lines with the
// same faces.

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <random>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/region_distribute.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/section_build.h"

namespace {

// Times the sharing out of short random lines over a grid of square faces and reports the total
// length that lands inside them. The kernel run hands a sectioned list of lines to the
// distributor, then measures and empties what each face received. The GEOS run tests every line
// against every face, with a box check and a prepared test ahead of the real intersection. Both
// use the same lines and the same grid, so their lengths can be compared.
constexpr int grid_x = 20, grid_y = 10, nlines = 20000;
constexpr float panel = 10;

struct zline4 {
    float x0, y0, x1, y1;
};

std::vector<zline4> random_lines()
{
    // The fixed seed gives both benchmarks the same lines.
    std::mt19937 rng(82);
    std::uniform_real_distribution<float> x(0, grid_x * panel), y(0, grid_y * panel), d(-3, 3);
    std::vector<zline4> lines;
    for (int i = 0; i < nlines; i++) {
        const float x0 = x(rng), y0 = y(rng);
        // Each end lies within 3 of its start on both axes, so a line is at most about 4.24 long
        // and passes through at most three panels. Some leave the 200 x 100 sheet. Braces evaluate
        // left to right, which fixes the order of the draws.
        lines.push_back({x0, y0, x0 + d(rng), y0 + d(rng)});
    }
    return lines;
}

zitem* line_new(float x0, float y0, float x1, float y1)
{
    return bench_line_new(x0, y0, x1, y1, 1);
}

zitem* square(float x, float y)
{
    zitem* list = nullptr;
    itemlist_append(&list, line_new(x, y, x + panel, y));
    itemlist_append(&list, line_new(x + panel, y, x + panel, y + panel));
    itemlist_append(&list, line_new(x + panel, y + panel, x, y + panel));
    itemlist_append(&list, line_new(x, y + panel, x, y));
    return list;
}

void BM_RegionItemsDistribute(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = fold3d_workspace_new();
    current_doc_set(doc);
    zfolddesign* d = folddesign_new();
    // Points at the link to fill next, so each face is appended without walking the list.
    zface** slot = &d->faces;
    for (int j = 0; j < grid_y; j++)
        for (int i = 0; i < grid_x; i++) {
            zface* f = face_new();
            section_build(doc, square(i * panel, j * panel), 0, &f->tree);
            section_item_list(f->tree, &f->outline);
            *slot = f;
            slot = &f->next;
        }
    foldmodel_design_append(doc, d);
    design_sections_place(doc, d, nullptr);
    zitem* list = nullptr;
    for (const zline4& l : random_lines()) itemlist_append(&list, line_new(l.x0, l.y0, l.x1, l.y1));
    // Sectioned once before the loop; every iteration distributes this same tree.
    zitemtree* flat = nullptr;
    section_build(doc, list, 1, &flat);
    double inside = 0;
    for (auto _ : state) {
        int16_t out = 0, in = 0;
        uint8_t flag = 0;
        region_items_distribute(doc, flat, d->faces, 0, &out, &in, &flag);
        state.PauseTiming();
        inside = 0;
        for (zface* f = d->faces; f; f = f->next) {
            for (const zitem* it = f->inner_items; it; it = it->link) inside += item_length(it);
            // The distributor adds to these lists, so they are emptied each time; otherwise the
            // next sum would count earlier pieces again.
            itemlist_free(&f->inner_items);
        }
        state.ResumeTiming();
    }
    state.counters["inside"] = inside;
    // This tree is freed on its own, ahead of the document it was built with.
    itemtree_free(&flat);
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_RegionItemsDistribute)->Unit(benchmark::kMillisecond);

void BM_GeosPreparedIntersection(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> faces;
    std::vector<const GEOSPreparedGeometry*> prepared;
    // Faces are made row by row, an order the box check below relies on to find a face's corner
    // from its index.
    for (int j = 0; j < grid_y; j++)
        for (int i = 0; i < grid_x; i++) {
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 5, 2);
            const double x = i * panel, y = j * panel;
            const double c[5][2] = {{x, y}, {x + panel, y}, {x + panel, y + panel}, {x, y + panel}, {x, y}};
            for (unsigned k = 0; k < 5; k++) GEOSCoordSeq_setXY_r(h, seq, k, c[k][0], c[k][1]);
            faces.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
            // A prepared geometry refers to its polygon and does not own it, so the polygon has to
            // outlive it.
            prepared.push_back(GEOSPrepare_r(h, faces.back()));
        }
    std::vector<GEOSGeometry*> lines;
    std::vector<double> boxes;
    for (const zline4& l : random_lines()) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, seq, 0, l.x0, l.y0);
        GEOSCoordSeq_setXY_r(h, seq, 1, l.x1, l.y1);
        lines.push_back(GEOSGeom_createLineString_r(h, seq));
        // Four values a line, in the order min x, max x, min y, max y.
        boxes.insert(boxes.end(), {std::min(l.x0, l.x1), std::max(l.x0, l.x1), std::min(l.y0, l.y1),
                                   std::max(l.y0, l.y1)});
    }
    double inside = 0;
    for (auto _ : state) {
        inside = 0;
        for (size_t k = 0; k < lines.size(); k++) {
            const double* b = &boxes[4 * k];
            for (size_t f = 0; f < faces.size(); f++) {
                // Recovers the face's lower left corner: face 47 is column 7 of row 2, at (70,
                // 20).
                const double fx = (f % grid_x) * panel, fy = (f / grid_x) * panel;
                // A cheap rejection of faces the line's box cannot reach; boxes that only touch go
                // on to the exact test.
                if (b[1] < fx || b[0] > fx + panel || b[3] < fy || b[2] > fy + panel) continue;
                // The prepared test drops lines whose box overlaps the face but which miss it,
                // sparing the costlier intersection.
                if (!GEOSPreparedIntersects_r(h, prepared[f], lines[k])) continue;
                GEOSGeometry* part = GEOSIntersection_r(h, faces[f], lines[k]);
                double len = 0;
                GEOSLength_r(h, part, &len);
                // A line that only touches the face at a point gives a part of length 0 and adds
                // nothing.
                inside += len;
                GEOSGeom_destroy_r(h, part);
            }
        }
    }
    state.counters["inside"] = inside;
    // The prepared forms go first, while the polygons they refer to still exist.
    for (const GEOSPreparedGeometry* p : prepared) GEOSPreparedGeom_destroy_r(h, p);
    for (GEOSGeometry* g : faces) GEOSGeom_destroy_r(h, g);
    for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosPreparedIntersection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
