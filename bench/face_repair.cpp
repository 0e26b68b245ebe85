// Face outline repair over 1,000 damaged 20 x 10 faces of one design (gaps of
// 0.5 and 0.03, two gaps, a doubled edge, a doubled edge with a spike, in
// turn), each with fold lines along its bottom and left edges, repaired by
// face_outlines_repair; beside it GEOS's MakeValid of the same rings.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <vector>

#include "bench/fold_fixture.h"
#include "kernel/foldgeom/face_repair.h"
#include "kernel/geom/path_area.h"

namespace {

// Times two ways of mending the same damaged rings and reports the total area each ends with, so
// the results can be compared as well as the speeds. The face number picks both the kind of damage
// and the place on the sheet, which gives both benchmarks the same input. The kernel run turns the
// point runs into line items on a linked list of faces, while the GEOS run joins them into polygon
// rings. Building, measuring and freeing happen with the timer paused.
constexpr int faces = 1000;
constexpr int per_row = 40;

using zpoints = std::vector<zcoord_tag>;

// The damaged outline of kind k as polylines (each a run of points).
std::vector<zpoints> damaged(int k, float x, float y)
{
    auto p = [&](float u, float v) { return zcoord_tag{x + u, y + v}; };
    switch (k % 5) {
    // The top edge stops at x = 10.5 and resumes at 10, and the break between the two runs is the
    // gap.
    case 0: return {{p(0, 0), p(20, 0), p(20, 10), p(10.5f, 10)}, {p(10, 10), p(0, 10), p(0, 0)}};
    case 1: return {{p(0, 0), p(20, 0), p(20, 10), p(10.03f, 10)}, {p(10, 10), p(0, 10), p(0, 0)}};
    case 2:
        return {{p(0, 0), p(9.9f, 0)}, {p(10, 0), p(20, 0), p(20, 10), p(10.03f, 10)}, {p(10, 10), p(0, 10), p(0, 0)}};
    // The bottom edge is drawn forth, back and forth again; the extra pair cancels out, so the
    // enclosed area is still 200.
    case 3: return {{p(0, 0), p(20, 0), p(0, 0), p(20, 0), p(20, 10), p(0, 10), p(0, 0)}};
    default:
        return {{p(0, 0), p(20, 0), p(0, 0), p(20, 0), p(20, 10), p(12, 10), p(12, 13), p(12, 10), p(0, 10), p(0, 0)}};
    }
}

// A pitch of 30 by 20 leaves 10 clear between neighbouring 20 x 10 faces, more than the spike's
// height of 3. Face 41 stands at (30, 20).
float face_x(int i) { return 30.0f * static_cast<float>(i % per_row); }
float face_y(int i) { return 20.0f * static_cast<float>(i / per_row); }

zfolddesign* damaged_design()
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    d->source_design = d;
    for (int i = 0; i < faces; i++) {
        const float x = face_x(i), y = face_y(i);
        zface* f = face_new();
        // Lines join points within a run only, so the break between runs stays open: kind 0 gives
        // 3 + 2 = 5 lines.
        for (const zpoints& run : damaged(i, x, y))
            for (size_t k = 0; k + 1 < run.size(); k++)
                itemlist_append(&f->outline, bench_line_new(run[k].x, run[k].y, run[k + 1].x, run[k + 1].y, 1));
        zface** at = &d->faces;
        while (*at) at = &(*at)->next;
        *at = f;
        // Both folds run the same way as the outline edges they lie on.
        bench_fold_add(d, f, nullptr, x, y, x + 20, y);
        bench_fold_add(d, f, nullptr, x, y + 10, x, y);
    }
    return d;
}

void design_release(zfolddesign** d)
{
    // The outlines are reached through the design, so they are freed before it.
    for (zface* f = (*d)->faces; f; f = f->next) itemlist_free(&f->outline);
    folddesignlist_free(d, 0);
}

void BM_FaceOutlinesRepair(benchmark::State& state)
{
    kernel_start_once();
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The repair changes the outlines themselves, so each iteration needs a newly damaged
        // design.
        zfolddesign* d = damaged_design();
        state.ResumeTiming();
        face_outlines_repair(nullptr, d);
        state.PauseTiming();
        area = 0;
        for (const zface* f = d->faces; f; f = f->next) area += path_signed_area(f->outline);
        design_release(&d);
        state.ResumeTiming();
    }
    state.counters["area"] = area;   // 1,000 faces of 200
}
BENCHMARK(BM_FaceOutlinesRepair)->Unit(benchmark::kMillisecond);

void BM_GeosMakeValidRings(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<GEOSGeometry*> polys;
        for (int i = 0; i < faces; i++) {
            zpoints ring;
            // Joining the runs bridges each gap with a straight edge, so GEOS starts from a closed
            // ring where the kernel starts from open ends.
            for (const zpoints& run : damaged(i, face_x(i), face_y(i))) ring.insert(ring.end(), run.begin(), run.end());
            ring.push_back(ring.front());
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(ring.size()), 2);
            for (unsigned k = 0; k < ring.size(); k++) GEOSCoordSeq_setXY_r(h, seq, k, ring[k].x, ring[k].y);
            // The ring takes over the sequence and the polygon the ring, so destroying the polygon
            // frees all three.
            polys.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
        }
        state.ResumeTiming();
        std::vector<GEOSGeometry*> valid;
        valid.reserve(polys.size());
        for (GEOSGeometry* g : polys) valid.push_back(GEOSMakeValid_r(h, g));
        state.PauseTiming();
        area = 0;
        for (GEOSGeometry* g : valid) {
            double a = 0;
            GEOSArea_r(h, g, &a);
            area += a;
            GEOSGeom_destroy_r(h, g);
        }
        // GEOSMakeValid_r returns new geometry, so the inputs need destroying separately.
        for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, g);
        state.ResumeTiming();
    }
    state.counters["area"] = area;
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosMakeValidRings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
