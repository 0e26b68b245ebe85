// Face triangulation of a 2,000-vertex face with 50 holes joined to its
// outline by horizontal slits (a 1,450-gon about the origin and 50 octagons at
// distinct heights); beside it GEOS's constrained Delaunay triangulation of
// the same polygon with its holes as rings.

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/fold3d/face_triangulate.h"

namespace {

using zring = std::vector<zcoord_tag>;

constexpr int outer_vertices = 1450;
constexpr int holes = 50;
constexpr int hole_vertices = 8;

zring outer_ring()
{
    zring r;
    for (int i = 0; i < outer_vertices; ++i) {
        const double a = 2 * M_PI * i / outer_vertices;
        const double rad = 100 + 3 * std::sin(7 * a);
        r.push_back({static_cast<float>(rad * std::cos(a)), static_cast<float>(rad * std::sin(a))});
    }
    return r;
}

// Octagons listed clockwise from their rightmost vertex, each at a height of
// its own so that no slit meets another hole.
std::vector<zring> hole_rings()
{
    std::vector<zring> out;
    for (int k = 0; k < holes; ++k) {
        const float cx = -50.0f + 10.0f * (k % 10);
        const float cy = -61.0f + 2.5f * k;
        zring h;
        for (int i = 0; i < hole_vertices; ++i) {
            const double a = -2 * M_PI * i / hole_vertices;
            h.push_back({static_cast<float>(cx + 1.2 * std::cos(a)), static_cast<float>(cy + 1.2 * std::sin(a))});
        }
        out.push_back(h);
    }
    return out;
}

// Walks from the outline to the hole's rightmost vertex along a horizontal
// slit to the right, round the hole and back.
void hole_join(zring* p, const zring& hole)
{
    const zcoord_tag hp = hole[0];
    for (size_t i = 0; i < p->size(); ++i) {
        const zcoord_tag a = (*p)[i], b = (*p)[(i + 1) % p->size()];
        if (!(a.y < hp.y && b.y > hp.y))
            continue;
        const float x = a.x + (hp.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x < hp.x)
            continue;
        zring ins{{x, hp.y}};
        ins.insert(ins.end(), hole.begin(), hole.end());
        ins.push_back(hp);
        ins.push_back({x, hp.y});
        p->insert(p->begin() + static_cast<long>(i) + 1, ins.begin(), ins.end());
        return;
    }
}

void BM_FaceTriangulate2000Vertices50Holes(benchmark::State& state)
{
    zring p = outer_ring();
    for (const zring& h : hole_rings())
        hole_join(&p, h);
    int32_t ntri = 0;
    for (auto _ : state) {
        int32_t* t = face_triangulate(p.data(), static_cast<int32_t>(p.size()), 0, &ntri);
        benchmark::DoNotOptimize(t);
        std::free(t);
    }
    state.counters["vertices"] = static_cast<double>(p.size());
    state.counters["triangles"] = ntri;
}
BENCHMARK(BM_FaceTriangulate2000Vertices50Holes)->Unit(benchmark::kMillisecond);

GEOSGeometry* geos_ring(GEOSContextHandle_t h, const zring& r)
{
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size() + 1), 2);
    for (size_t i = 0; i <= r.size(); ++i)
        GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(i), r[i % r.size()].x, r[i % r.size()].y);
    return GEOSGeom_createLinearRing_r(h, cs);
}

void BM_GeosConstrainedDelaunaySamePolygon(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> rings;
    for (const zring& r : hole_rings())
        rings.push_back(geos_ring(h, r));
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, geos_ring(h, outer_ring()), rings.data(),
                                                  static_cast<unsigned>(rings.size()));
    int n = 0;
    for (auto _ : state) {
        GEOSGeometry* t = GEOSConstrainedDelaunayTriangulation_r(h, poly);
        n = GEOSGetNumGeometries_r(h, t);
        GEOSGeom_destroy_r(h, t);
    }
    state.counters["triangles"] = n;
    GEOSGeom_destroy_r(h, poly);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosConstrainedDelaunaySamePolygon)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
