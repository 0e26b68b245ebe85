// Chain offsets against Clipper's polygon offset: 10,000 separate rectangles
// of 5 to 50 mm grown by 2, and 1,000 random 50-vertex stars offset by +1 and
// -1 (chain_offset, arc corners), beside ClipperOffset with round joins in
// micrometre integers at an arc tolerance of 1 micrometre. Ours keeps the
// arcs exact: every rectangle gives four lines and four arcs of radius 2.

#include <benchmark/benchmark.h>

#include <clipper.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/chain_offset.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

using poly = std::vector<zcoord_tag>;

// The rectangles stand on a pitch of 60, 100 to a row, with sides of at most 50. They are thus at
// least 10 apart, and at least 6 after growing by 2. The fixed seed gives both libraries the same
// shapes.
std::vector<poly> rectangles(int n)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> side(5.0f, 50.0f);
    std::vector<poly> v;
    for (int i = 0; i < n; ++i) {
        const float x = 60.0f * (i % 100), y = 60.0f * (i / 100);
        const float w = side(rng), h = side(rng);
        v.push_back({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
    }
    return v;
}

// The angle grows by equal steps while the radius varies between 10 and 30, so the outline goes
// once round the origin and does not cross itself. All stars share that centre, which does no harm
// as each is offset on its own.
std::vector<poly> stars(int n, int vertices)
{
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> rad(10.0f, 30.0f);
    std::vector<poly> v;
    for (int i = 0; i < n; ++i) {
        poly p;
        for (int k = 0; k < vertices; ++k) {
            // Multiplying by the float first keeps k / vertices from being an integer division,
            // which would give 0 for every k.
            const float a = 6.2831853f * k / vertices;
            const float r = rad(rng);
            p.push_back({r * std::cos(a), r * std::sin(a)});
        }
        v.push_back(p);
    }
    return v;
}

// Turns the vertices into a closed chain of line items. The index wraps, so the last side of a
// rectangle runs from p[3] back to p[0]. Neighbouring items share exactly equal end points, and an
// empty polygon gives null.
zitem* chain_of(const poly& p)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (size_t i = 0; i < p.size(); ++i) {
        const zcoord_tag& a = p[i];
        const zcoord_tag& b = p[(i + 1) % p.size()];
        itemlist_append_tail(item_new_line_typed(&a, &b, 1, 2), &head, &tail);
    }
    return head;
}

// Scales to whole micrometres, so 5.25 becomes 5250. The first point is not repeated at the end,
// because etClosedPolygon closes the path.
ClipperLib::Path path_of(const poly& p)
{
    ClipperLib::Path path;
    for (const zcoord_tag& q : p)
        path.push_back(ClipperLib::IntPoint(std::llround(q.x * 1000.0), std::llround(q.y * 1000.0)));
    return path;
}

void run_ours(benchmark::State& state, const std::vector<poly>& polys, const std::vector<float>& dists)
{
    // The state is entered before the first item is made and left only after the last chain is
    // freed.
    TestState zs;
    zs.enter();
    std::vector<zitem*> chains;
    for (const poly& p : polys)
        chains.push_back(chain_of(p));
    long items = 0, arcs = 0;
    for (auto _ : state) {
        // Reset for each iteration, so the counters show one pass over all distances and not a
        // total that depends on the iteration count.
        items = arcs = 0;
        for (float d : dists) {
            for (zitem* c : chains) {
                // The input chains serve every distance and iteration, so only the result is freed
                // in the loop.
                zitem* out = chain_offset(d, OFFSET_CORNER_ARC, true, c);
                for (zitem* it = out; it != nullptr; it = it->link) {
                    ++items;
                    // Straight lines carry a negative radius. The 10,000 rectangles should give
                    // 80,000 items, 40,000 of them arcs.
                    if (item_as_line(it)->seg.radius >= 0.0f)
                        ++arcs;
                }
                itemlist_free(&out);
            }
        }
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["arcs"] = static_cast<double>(arcs);
    for (zitem*& c : chains)
        itemlist_free(&c);
    zs.leave();
}

void run_clipper(benchmark::State& state, const std::vector<poly>& polys, const std::vector<float>& dists)
{
    std::vector<ClipperLib::Path> paths;
    for (const poly& p : polys)
        paths.push_back(path_of(p));
    long points = 0;
    for (auto _ : state) {
        points = 0;
        for (float d : dists) {
            for (const ClipperLib::Path& p : paths) {
                // A new object for every polygon matches the separate chain_offset calls and keeps
                // neighbouring polygons from being merged.
                ClipperLib::ClipperOffset co;
                co.ArcTolerance = 1.0;
                co.AddPath(p, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
                ClipperLib::Paths out;
                // The distance needs the same scale as the points: 2 becomes 2000, and a negative
                // distance shrinks the polygon.
                co.Execute(out, d * 1000.0);
                // One polygon can give several paths or none, as when an inward offset splits a
                // star.
                for (const ClipperLib::Path& o : out)
                    points += static_cast<long>(o.size());
            }
        }
    }
    state.counters["points"] = static_cast<double>(points);
}

void BM_ChainOffsetRectangles(benchmark::State& state)
{
    run_ours(state, rectangles(10000), {2.0f});
}
BENCHMARK(BM_ChainOffsetRectangles)->Unit(benchmark::kMillisecond);

void BM_ClipperRectangles(benchmark::State& state)
{
    run_clipper(state, rectangles(10000), {2.0f});
}
BENCHMARK(BM_ClipperRectangles)->Unit(benchmark::kMillisecond);

void BM_ChainOffsetStars(benchmark::State& state)
{
    run_ours(state, stars(1000, 50), {1.0f, -1.0f});
}
BENCHMARK(BM_ChainOffsetStars)->Unit(benchmark::kMillisecond);

void BM_ClipperStars(benchmark::State& state)
{
    run_clipper(state, stars(1000, 50), {1.0f, -1.0f});
}
BENCHMARK(BM_ClipperStars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
