// Touching loops united: 1,000 unit-pitch squares of side 10 in a 40 x 25
// grid, each sharing its edges with its neighbours, merged by
// loops_merge_touching into one outline; beside it GEOS's unary union of
// the same squares.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <vector>

#include "kernel/contour/contour_repair.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

// Times two ways of uniting the same grid of squares, one with the kernel's loop merge and one
// with GEOS. Both benchmarks build their input afresh in each iteration with the timer paused,
// since the merge works on the list in place and the GEOS geometries are destroyed after use. Each
// reports the united area, which for a complete union is 400 x 250 = 100,000, so the two results
// can be compared.
constexpr int grid_cols = 40;
constexpr int grid_rows = 25;
constexpr float side = 10.0f;

zitem* square(float x, float y)
{
    const zcoord_tag p[4] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    zitem* chain = nullptr;
    // The modulo closes the outline: for k = 3 the end point is p[0], so the last side returns to
    // the first corner.
    for (int k = 0; k < 4; k++)
        itemlist_append(&chain, item_new_line_typed(&p[k], &p[(k + 1) % 4], 1, 2));
    return chain;
}

zloop* squares_loops()
{
    zloop* list = nullptr;
    for (int r = 0; r < grid_rows; r++)
        for (int c = 0; c < grid_cols; c++) {
            zloop* l = nullptr;
            loop_new(&l);
            l->items = square(side * c, side * r);
            looplist_append(l, &list);
        }
    return list;
}

void BM_LoopsMergeTouchingSquares(benchmark::State& state)
{
    kernel_start_once();
    double area = 0;
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zloop* list = squares_loops();
        state.ResumeTiming();
        loops_merge_touching(&list);
        state.PauseTiming();
        // The count and area must be read before the list is freed. The area covers only the first
        // loop, so it is the whole outline just when loops_left is 1; fabs makes it independent of
        // the loop's direction.
        left = looplist_count(list);
        area = list ? std::fabs(path_signed_area(list->items)) : 0;
        looplist_free(&list);
        state.ResumeTiming();
    }
    state.counters["loops_left"] = left;
    state.counters["area"] = area;
}
BENCHMARK(BM_LoopsMergeTouchingSquares)->Unit(benchmark::kMillisecond);

void BM_GeosUnaryUnionSquares(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<GEOSGeometry*> polys;
        for (int r = 0; r < grid_rows; r++)
            for (int c = 0; c < grid_cols; c++) {
                GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 5, 2);
                const double x = side * c, y = side * r;
                const double xs[5] = {x, x + side, x + side, x, x}, ys[5] = {y, y, y + side, y + side, y};
                for (unsigned k = 0; k < 5; k++)
                    GEOSCoordSeq_setXY_r(h, seq, k, xs[k], ys[k]);
                // The ring takes over the sequence and the polygon takes over the ring, so neither
                // is destroyed separately.
                polys.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
            }
        GEOSGeometry* all =
            GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(), static_cast<unsigned>(polys.size()));
        state.ResumeTiming();
        GEOSGeometry* u = GEOSUnaryUnion_r(h, all);
        state.PauseTiming();
        GEOSArea_r(h, u, &area);
        GEOSGeom_destroy_r(h, u);
        // The collection owns its polygons, so this frees them too; the vector held only their
        // pointers.
        GEOSGeom_destroy_r(h, all);
        state.ResumeTiming();
    }
    state.counters["area"] = area;
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosUnaryUnionSquares)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
