// REVLINEIN on a section of 5,000 cuts (aim: 0.2 s): 2,500 corners of two
// cuts meeting at 20 degrees, every other corner crossed by the next one's
// line, on a fresh design each iteration.

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_fixture.h"
#include "kernel/tooling/reverse_lines.h"

namespace {

constexpr int ROWS = 50;
constexpr int COLS = 50;

void cut_design(zbenchdoc* b)
{
    b->doc = bench_design_new();
    bench_view_at_root(b->doc, &b->view);
    zitemtree* cuts = bench_section_add(b->doc->root, "C", 100);
    const float a = 20.0f * 3.14159265f / 180.0f;
    int line = 1;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const float x = 12.0f * static_cast<float>(c), y = 8.0f * static_cast<float>(r);
            // Odd corners reach back across the one before them.
            const float len = c % 2 == 1 ? 16.0f : 10.0f;
            bench_line_put(b->doc, cuts, line++, 1, x, y, x + len, y);
            bench_line_put(b->doc, cuts, line++, 1, x, y, x + 10.0f * std::cos(a), y + 10.0f * std::sin(a));
        }
}

void BM_RevLineIn(benchmark::State& state)
{
    bench_command_time(state, "REVLINEIN SECtion :C", ROWS * COLS * 2, cut_design);
}
BENCHMARK(BM_RevLineIn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
