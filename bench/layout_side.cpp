// SIDE with NEGate on a layout of 300 one-ups of 5,000 lines each, run as a
// command line: every one-up is mirrored in x where it stands.

#include "bench/bench_fixture.h"

namespace {

constexpr int ONEUPS = 300;
constexpr int PER_ONEUP = 5000;
constexpr int LINE_GAP = 30;   // one-ups at lines 100, 130, .. (all within 100..10100)

void layout_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    doc->kind = DOC_LAYOUT;
    for (int s = 0; s < ONEUPS; ++s) {
        char name[12];
        std::snprintf(name, sizeof name, "U%d", s + 1);
        zitemtree* section = itemtree_node_new();
        section_name_insert(section, name, 100 + s * LINE_GAP, doc->root);
        for (int i = 1; i <= PER_ONEUP; ++i) {
            float x = static_cast<float>(i % 500), y = static_cast<float>(i / 500 + s * 12);
            bench_line_put(doc, section, i, 1, x, y, x + 0.8f, y + 0.5f, 0.9433981f);
        }
    }
    view_init(&b->view);
    itemref_init(doc, doc->root, &b->view.cur);
    b->view.cur_line = 100;
    current_view_set(&b->view);
    b->doc = doc;
}

void BM_SideFlipsEveryOneUp(benchmark::State& state)
{
    bench_command_time(state, "SIDE -1 NEG", static_cast<long>(ONEUPS) * PER_ONEUP, layout_build);
}
BENCHMARK(BM_SideFlipsEveryOneUp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
