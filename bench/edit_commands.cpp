// In-place edits of a large design: TRAnsform ROTate and DL over 100,000
// lines held in four sections of 25,000, run as command lines.

#include "bench/bench_fixture.h"

namespace {

constexpr int SECTIONS = 4;
constexpr int PER_SECTION = 25000;

void design_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    bench_sections_fill(doc, SECTIONS, PER_SECTION);
    view_init(&b->view);
    itemref_init(doc, doc->root, &b->view.cur);
    b->view.cur_line = 1000;
    current_view_set(&b->view);
    b->doc = doc;
}

void run_edit(benchmark::State& state, const char* command)
{
    bench_command_time(state, command, long(SECTIONS) * PER_SECTION, design_build);
}

void BM_TransformRotate(benchmark::State& state)
{
    run_edit(state, "TRANSFORM ALL ROTATE 30 ABOUT 100 100");
}
BENCHMARK(BM_TransformRotate)->Unit(benchmark::kMillisecond);

void BM_DeleteAll(benchmark::State& state)
{
    run_edit(state, "DL ALL");
}
BENCHMARK(BM_DeleteAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
