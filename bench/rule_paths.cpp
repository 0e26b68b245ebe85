// Rule paths of a die: 20,000 knife rules (5,000 rectangles of four rules of
// 20 to 40 mm, with a short cross rule in every tenth) turned into chains with
// holes and lead-ins by rulepaths_build.

#include <benchmark/benchmark.h>

#include <random>

#include "kernel/contour/rule_paths.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/contour/output_paths.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

// Builds a list of single-rule paths and times rulepaths_build on it. Every iteration gets a new
// list and empty code groups, because the build receives the addresses of both; making, counting
// and freeing them is kept off the clock.
zoutpath* die_paths()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> side(20.0f, 40.0f);
    zoutpath* list = nullptr;
    zoutpath** tail = &list;
    int rules = 0;
    for (int i = 0; rules < 20000; ++i) {
        // Rectangles stand 80 to a row: number 81 starts at (50, 50). Sides of at most 40 leave a
        // gap of 10 or more, and the whole layout stays inside the 4,000 extent given to the
        // groups.
        const float x = 50.0f * (i % 80), y = 50.0f * (i / 80);
        const float w = side(rng), h = side(rng);
        const zcoord_tag c[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        for (int k = 0; k < 4 && rules < 20000; ++k, ++rules) {
            zoutpath* p = outpath_from_chain(item_new_line_typed(&c[k], &c[(k + 1) % 4], 5, 2));
            p->tool = 2;
            *tail = p;
            // tail holds the address of the link to fill next, so the first path needs no special
            // case and the order is kept.
            tail = &p->next;
        }
    }
    return list;
}

void BM_RulePaths20k(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    const zrulepathtype table{5, 0, 0.7f, 60, 2, 3.0f, 10.0f};
    const zrulepathlimits limits{0, 0, 5.0f, 2.0f, 20.0f, 1000.0f};
    long paths = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zoutpath* list = die_paths();
        zcodegroups groups{};
        groups.extent = {0, 4000, 0, 4000};
        state.ResumeTiming();
        rulepaths_build(nullptr, nullptr, &table, 1, &limits, false, nullptr, nullptr, &list, &groups);
        state.PauseTiming();
        paths = 0;
        for (zoutpath* p = list; p != nullptr; p = p->next)
            ++paths;
        outpathlist_free(&list);
        codegroups_free(&groups);
        state.ResumeTiming();
    }
    state.counters["paths"] = static_cast<double>(paths);
    zs.leave();
}
BENCHMARK(BM_RulePaths20k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
