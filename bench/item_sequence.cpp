// REVerse over a section of 30,000 lines (every line number in use), run as
// a command line: every line is taken out, turned and put back.

#include "bench/bench_fixture.h"

namespace {

constexpr int LINES = 30000;

void design_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    for (int i = 1; i <= LINES; i++) {
        float x = static_cast<float>(i % 500) * 2.0f;
        float y = static_cast<float>(i / 500) * 2.0f;
        bench_line_put(doc, doc->root, i, 1, x, y, x + 1.5f, y, 1.5f);
    }
    view_init(&b->view);
    itemref_init(doc, doc->root, &b->view.cur);
    b->view.cur_line = 100;
    current_view_set(&b->view);
    b->doc = doc;
}

void BM_ReverseAllLines(benchmark::State& state)
{
    bench_command_time(state, "REVERSE 0.01 300", LINES, design_build);
}
BENCHMARK(BM_ReverseAllLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
