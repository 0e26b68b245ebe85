// The intersection engine, the box clip and chain following: segment pairs
// through seg_intersect, random bezier/bezier item pairs, clipping a mixed
// list of lines, arcs and beziers to a window, and following 200,000 lines
// into 20,000 chains.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/clip_box.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/core/zstate.h"

namespace {

// Times the geometry routines on generated shapes, with fixed random seeds or plain formulas so
// that repeated runs see the same input. The pair benchmarks build their shapes once and walk the
// table with two strides. The clip and chain benchmarks build a new list for each iteration with
// the timer paused, then keep and free only what the routine returned.
zgeomline_tag random_seg(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0.0f, 100.0f);
    std::uniform_real_distribution<float> ang(0.0f, 6.2831855f);
    zgeomline_tag s{};
    zcoord_tag p{pos(rng), pos(rng)};
    if (rng() % 2) {
        zcoord_tag q{p.x + 20.0f * std::cos(ang(rng)), p.y + 20.0f * std::sin(ang(rng))};
        seg_set_line(&s, &p, &q);
    } else {
        // The sweep lies between minus pi and pi, its sign giving the direction from start to end,
        // so the length needs its absolute value: a sweep of -1.5 at radius 10 gives 15. The
        // radius runs from 5 to 25.
        float a0 = ang(rng), sw = ang(rng) - 3.1415927f, r = 5.0f + pos(rng) * 0.2f;
        s.radius = r;
        s.centre = p;
        s.start = {p.x + r * std::cos(a0), p.y + r * std::sin(a0)};
        s.end = {p.x + r * std::cos(a0 + sw), p.y + r * std::sin(a0 + sw)};
        s.sweep = sw;
        s.length = std::fabs(sw) * r;
    }
    return s;
}

// An arch: both ends sit at y and both controls at y + h, so the curve peaks at three quarters of
// h, 15 units up for h = 20.
zitem* bezier(float x, float y, float w, float h)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* z = item_as_bezier(it);
    z->start = {x, y};
    z->control1 = {x, y + h};
    z->control2 = {x + w, y + h};
    z->end = {x + w, y};
    return it;
}

void BM_SegIntersect(benchmark::State& state)
{
    std::mt19937 rng(3);
    std::vector<zgeomline_tag> segs;
    for (int i = 0; i < 1024; ++i) segs.push_back(random_seg(rng));
    size_t i = 0;
    for (auto _ : state) {
        int16_t n = 0;
        zcoord_tag p1, p2;
        // The mask wraps both indices within the 1,024 entries. They differ by 6i + 1, which is
        // odd, so a segment is never paired with itself; i = 200 pairs entries 200 and 377.
        seg_intersect(&segs[i & 1023], &segs[(i * 7 + 1) & 1023], &n, &p1, &p2);
        benchmark::DoNotOptimize(n);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SegIntersect);

zitem* random_bezier(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0.0f, 20.0f);
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* z = item_as_bezier(it);
    z->start = {pos(rng), pos(rng)};
    z->control1 = {pos(rng), pos(rng)};
    z->control2 = {pos(rng), pos(rng)};
    z->end = {pos(rng), pos(rng)};
    return it;
}

// Random bezier/bezier pairs in a common 20 by 20 area (most pairs meet).
void BM_ItemIntersectBezierPairs(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::vector<zitem*> curves;
    for (int i = 0; i < 1024; ++i) curves.push_back(random_bezier(rng));
    zisectresult res[isect_result_max];
    size_t i = 0;
    for (auto _ : state) {
        int16_t n = 0;
        item_intersect(curves[i & 1023], curves[(i * 7 + 1) & 1023], &n, res);
        benchmark::DoNotOptimize(n);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    for (zitem*& c : curves) item_free(&c);
}
BENCHMARK(BM_ItemIntersectBezierPairs);

void BM_ClipListToWindow(benchmark::State& state)
{
    std::mt19937 rng(5);
    std::vector<zgeomline_tag> segs;
    for (int i = 0; i < 10000; ++i) segs.push_back(random_seg(rng));
    const zsize_tag window{25, 75, 25, 75};
    for (auto _ : state) {
        state.PauseTiming();
        zitem* list = nullptr;
        zitem* tail = nullptr;
        for (size_t i = 0; i < segs.size(); ++i) {
            zitem* it = nullptr;
            // Entries 0, 10, 20 and so on become beziers, 1,000 of the 10,000, and use just the
            // segment's start point. The rest keep the segment, line or arc, in a TLINE item.
            if (i % 10 == 0) {
                it = bezier(segs[i].start.x, segs[i].start.y, 20, 20);
            } else {
                item_new(&it, TLINE);
                item_as_line(it)->seg = segs[i];
            }
            itemlist_append_tail(it, &list, &tail);
        }
        state.ResumeTiming();
        zitem* out = items_clip_to_box(list, &window);
        state.PauseTiming();
        itemlist_free(&out);
        // The timer has to be running again when the iteration ends, since the benchmark loop
        // stops it itself after the last one.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segs.size()));
}
BENCHMARK(BM_ClipListToWindow);

// Chain following in mode 0: 200,000 lines in 20,000 separate chains of 10
// (zig-zag runs on a grid, every second line drawn backwards).
void BM_ChainFollow(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    msgcode_clear();
    for (auto _ : state) {
        state.PauseTiming();
        zitem* list = nullptr;
        zitem* tail = nullptr;
        for (int c = 0; c < 20000; ++c) {
            // Chain 405 starts at x = 60, y = 8. A chain is 10 wide and 2 high on a 12 by 4 grid,
            // which leaves 2 units between neighbours, far above the 0.005 passed to chain_follow.
            const float x0 = static_cast<float>(c % 200) * 12.0f;
            const float y0 = static_cast<float>(c / 200) * 4.0f;
            for (int k = 0; k < 10; ++k) {
                zcoord_tag p{x0 + k, y0 + (k % 2) * 2.0f}, q{x0 + k + 1, y0 + ((k + 1) % 2) * 2.0f};
                if (k % 2) std::swap(p, q);
                itemlist_append_tail(item_new_line(&p, &q), &list, &tail);
            }
        }
        state.ResumeTiming();
        zcontour* chains = chain_follow(nullptr, list, 0, 0.0f, 0.005f);
        state.PauseTiming();
        if (contourlist_count(chains) != 20000) state.SkipWithError("wrong number of chains");
        contourlist_free(&chains);
        state.ResumeTiming();
    }
    zs.leave();
}
BENCHMARK(BM_ChainFollow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
