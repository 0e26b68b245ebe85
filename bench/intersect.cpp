// The intersection engine and the box clip: segment pairs through
// seg_intersect, line/bezier and bezier/bezier item pairs, and clipping a
// mixed list of lines, arcs and beziers to a window.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/clip_box.h"
#include "kernel/contour/intersect.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item.h"

namespace {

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
        seg_intersect(&segs[i & 1023], &segs[(i * 7 + 1) & 1023], &n, &p1, &p2);
        benchmark::DoNotOptimize(n);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SegIntersect);

void BM_ItemIntersectBezierPairs(benchmark::State& state)
{
    zitem* a = bezier(0, 0, 10, 10);
    zitem* b = bezier(0, 10, 10, -10);
    zitem* line = nullptr;
    zcoord_tag p{-5, 5}, q{15, 5};
    line = item_new_line(&p, &q);
    zisectresult res[isect_result_max];
    for (auto _ : state) {
        int16_t n = 0;
        item_intersect(a, b, &n, res);
        benchmark::DoNotOptimize(n);
        item_intersect(line, a, &n, res);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(2 * state.iterations());
    item_free(&a);
    item_free(&b);
    item_free(&line);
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
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segs.size()));
}
BENCHMARK(BM_ClipListToWindow);

}  // namespace

BENCHMARK_MAIN();
