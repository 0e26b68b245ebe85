// SELection of 100,000 lines in 5,000 sections, without a variable (one
// shown list) and with VARiable (runs, compaction and the written text), and
// CUT of 100,000 lines crossing one cutting line, run as command lines.

#include "bench/bench_fixture.h"

namespace {

constexpr int SECTIONS = 5000;
constexpr int PER_SECTION = 20;
constexpr int CUT_LINES = 100000;

void sections_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    bench_sections_fill(doc, SECTIONS, PER_SECTION);
    bench_view_at_root(doc, &b->view);
    b->doc = doc;
}

// The cutting line at line 1 along y = 0 and 100,000 vertical lines
// crossing it, in one section.
void cut_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    bench_line_put(doc, doc->root, 1, 1, -1.0f, 0.0f, 10001.0f, 0.0f, 10002.0f);
    for (int i = 0; i < CUT_LINES; i++) {
        float x = static_cast<float>(i) * 0.1f;
        bench_line_put(doc, doc->root, 2 + i / 4, 1, x, -5.0f, x, 5.0f, 10.0f);
    }
    bench_view_at_root(doc, &b->view);
    b->doc = doc;
}

void BM_SelectionShown(benchmark::State& state)
{
    bench_command_time(state, "SELection ITEm 0..300", long(SECTIONS) * PER_SECTION, sections_build);
}
BENCHMARK(BM_SelectionShown)->Unit(benchmark::kMillisecond);

void BM_SelectionVariable(benchmark::State& state)
{
    bench_command_time(state, "SELection ITEm 0..300 VARiable SEL$", long(SECTIONS) * PER_SECTION,
                       sections_build);
}
BENCHMARK(BM_SelectionVariable)->Unit(benchmark::kMillisecond);

void BM_Cut(benchmark::State& state)
{
    bench_command_time(state, "CUT 0.01", CUT_LINES, cut_build);
}
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
