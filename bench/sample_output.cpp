// Sample-table output of a design of 5,000 rules: 200 closed cut loops of
// four lines, 1,000 creases, 500 perforations and plain cuts for the rest,
// through the output build with default sample options.

#include <cmath>
#include <random>

#include "KVDLib/outputs_options.h"
#include "bench/bench_fixture.h"
#include "kernel/contour/output_paths.h"
#include "kernel/core/zstate.h"
#include "kernel/output/output_section.h"

namespace {

constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};

// The sample options with their defaults (as the host's options object sets them).
void sample_defaults(zsampleoptparams* s)
{
    *s = zsampleoptparams{};
    const int32_t tools[27] = {9, 9, 10, 10, 10, 2, 10, 1, 3, 9, 9, 8, 8, 8, 8, 12, 1, 10, 10, 9, 9, 9, 10, 10, 10, 10, 4};
    for (int i = 0; i < 27; ++i)
        s->tool_map[i] = tools[i];
    for (int i = 1; i < 11; ++i)
        s->perf_options[i] = 6.0f;
    s->sample_text = 1;
    s->round_slot_cut = 1;
    s->overcut_tjunction = 1;
    s->loop_tolerance = 0.254;
    s->tear_distance = 8.001;
    s->tear_angle = 60.0;
    s->slot_width_limit = 1.27;
    s->tjunction_angle = 25.0;
    s->crease_cutback = 2.0f;
    s->grain_tolerance_angle = 15.0f;
    s->nick_values[0] = 2.38125f;
    s->max_overcrease_cut = 12.7f;
    s->max_overcrease_gap = 3.0f;
    s->sequence_value = 12.0f;
    for (zsamplecreasetool& t : s->crease_tools)
        t = zsamplecreasetool{3, 1.0f, 2.0f, 0.0f, 1.0f, 2.0f, 0.1016f, 1.016f, 50.0f, 1.27f, 0, 1.3716f};
}

void BM_sample_output_5000_rules(benchmark::State& state)
{
    kernel_start_once();
    zbenchdoc b;
    b.doc = bench_design_new();
    bench_view_at_root(b.doc, &b.view);
    zitemtree* s = bench_section_add(b.doc->root, "MAIN", 1000);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> at(0, 1500), turn(0, 6.2831853f), size(5, 40);
    int line = 1;
    for (int k = 0; k < 200; ++k) {
        const float x = static_cast<float>(k % 20) * 75.0f, y = static_cast<float>(k / 20) * 75.0f;
        bench_box_put(b.doc, s, line, 1, 1, x, y, x + 50.0f, y + 50.0f);
        line += 4;
    }
    auto random_rule = [&](int type) {
        const float x = at(rng), y = at(rng), a = turn(rng), l = size(rng);
        bench_line_put(b.doc, s, line++, type, x, y, x + l * std::cos(a), y + l * std::sin(a));
    };
    for (int k = 0; k < 1000; ++k)
        random_rule(2);
    for (int k = 0; k < 500; ++k)
        random_rule(3);
    while (line <= 5000)
        random_rule(1);
    zprocoptparams process{};
    zsampleoptparams sample{};
    sample_defaults(&sample);
    for (auto _ : state) {
        zcodegroups groups{};
        output_section_build(0, nullptr, &process, &sample, &identity, &groups, nullptr);
        state.PauseTiming();
        if (!msgcode_ok())
            state.SkipWithError("output failed");
        output_section_clear(b.doc);
        codegroups_free(&groups);
        state.ResumeTiming();
    }
    state.counters["rules"] = 5000;
    bench_design_free(&b);
}
BENCHMARK(BM_sample_output_5000_rules)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
