// Region mode of the joined offset: the variable offset (reach samples at
// step 0.5 against the slots and bands of the rules) of the items of 50
// outlines lying among 200 rules, the rules' slots and bands prepared once;
// and the whole region mode of one chain of those 50 outlines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/offset_joined.h"
#include "kernel/contour/region_reach.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

// Both benchmarks use the same random rules and the same grid of rectangles, each a linked list of
// four lines. The first prepares the rules once and times region_item_offset on every outline item
// alone; the second joins the outlines into one chain and times the whole sequence of setting up,
// offsetting and clearing. In both, regionwork_set comes before any offset call and
// regionwork_clear after the last, all between entering and leaving the test state.
zitem* rectangle(float x, float y, float w, float h)
{
    const zcoord_tag p[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    zitem* head = nullptr;
    zitem* tail = nullptr;
    // The modulo closes the outline: the fourth line runs from p[3] back to p[0].
    for (int i = 0; i < 4; ++i)
        itemlist_append_tail(item_new_line_typed(&p[i], &p[(i + 1) % 4], 1, 2), &head, &tail);
    return head;
}

// 200 rules of random place, length and direction inside a 400 x 400 square
// (the same every run).
zitem* random_rules()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(0.0f, 400.0f), len(3.0f, 40.0f), turn(0.0f, 6.283f);
    zitem* rules = nullptr;
    for (int i = 0; i < 200; ++i) {
        const zcoord_tag a{at(rng), at(rng)};
        const float l = len(rng), t = turn(rng);
        const zcoord_tag b{a.x + l * std::cos(t), a.y + l * std::sin(t)};
        itemlist_concat(item_new_line_typed(&a, &b, 1, 2), &rules);
    }
    return rules;
}

void BM_RegionOffset50Outlines200Rules(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    zitem* rules = random_rules();
    zregionwork p{};
    p.R = 4.0f;
    p.W = 3.0f;
    p.M = 0.5f;
    p.G = 1.0f;
    p.step = 0.5f;
    p.K1 = p.K2 = 0.5f;
    p.K3 = 1.0f;
    p.F = 1.0f;
    p.Lf = 0.5f;
    p.min_reach = 1.0f;
    zitem* obstacles = nullptr;
    zitemtree* tree = nullptr;
    regionwork_set(p, &rules, &obstacles, &tree);
    zitem* none = nullptr;
    zitem* prepared = nullptr;
    region_rules_prepare(&none, &prepared);
    std::vector<zitem*> outlines;
    // Ten outlines to a row: i = 23 spans (120, 160) to (150, 220). The last ends at (390, 380),
    // so all lie within the square where the rules start.
    for (int i = 0; i < 50; ++i)
        outlines.push_back(rectangle(40.0f * (i % 10), 80.0f * (i / 10), 30.0f, 60.0f));
    long pieces = 0;
    for (auto _ : state) {
        pieces = 0;
        for (zitem* o : outlines)
            for (zitem* it = o; it != nullptr; it = it->link) {
                // Reset for each item, so no break flag or output is carried from one item to the
                // next.
                bool brk = false;
                zitem* out = nullptr;
                zcoord_tag s, e;
                region_item_offset(o, it, &brk, &out, &s, &e);
                pieces += itemlist_count(out);
                itemlist_free(&out);
            }
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    for (zitem*& o : outlines)
        itemlist_free(&o);
    regionwork_clear();
    zs.leave();
}

// Repeats the first benchmark's values and also sets P1, P2, N, both limits and the connection
// type, which that one leaves at zero.
zregionwork bench_params()
{
    zregionwork p{};
    p.R = 4.0f;
    p.W = 3.0f;
    p.M = 0.5f;
    p.G = 1.0f;
    p.step = 0.5f;
    p.P1 = 2.0f;
    p.P2 = 2.0f;
    p.N = 0.5f;
    p.K1 = p.K2 = 0.5f;
    p.K3 = 1.0f;
    p.F = 1.0f;
    p.Lf = 0.5f;
    p.min_reach = 1.0f;
    p.len_limit = 5.0f;
    p.angle_limit = 0.3f;
    p.conn_type = 14;
    return p;
}

void BM_RegionJoined50Outlines200Rules(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    zitem* rules = random_rules();
    zitem* chain = nullptr;
    for (int i = 0; i < 50; ++i)
        itemlist_concat(rectangle(40.0f * (i % 10), 80.0f * (i / 10), 30.0f, 60.0f), &chain);
    long items = 0;
    for (auto _ : state) {
        // Each pass hands over a fresh copy, which keeps the original list for the next pass; the
        // copying is included in the time.
        zitem* r = itemlist_copy(rules);
        zitem* obstacles = nullptr;
        zitemtree* tree = nullptr;
        regionwork_set(bench_params(), &r, &obstacles, &tree);
        zitem* out = nullptr;
        chain_offset_joined(0.0f, true, false, true, chain, &out);
        items = itemlist_count(out);
        itemlist_free(&out);
        regionwork_clear();
    }
    state.counters["items"] = static_cast<double>(items);
    itemlist_free(&chain);
    itemlist_free(&rules);
    zs.leave();
}

}  // namespace

BENCHMARK(BM_RegionOffset50Outlines200Rules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionJoined50Outlines200Rules)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
