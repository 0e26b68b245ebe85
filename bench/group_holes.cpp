// HOLEs on a group of 20,000 loose lines: 5,000 squares whose sides lie in
// the group in scrambled order, one side of each drawn backwards.

#include "bench/bench_fixture.h"

namespace {

constexpr int SQUARES = 5000;
constexpr int ACROSS = 100;

void put_line(zdoc_tag* doc, zitemtree* section, int line, float x0, float y0, float x1, float y1)
{
    bench_line_put(doc, section, line, 1, x0, y0, x1, y1, 1.0f);
}

void design_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    zitemtree* group = itemtree_node_new();
    section_name_insert(group, "G", 100, doc->root);
    group->header->sclass = 1001;
    // Line numbers step through the squares side by side, so that the four
    // sides of one square lie far apart in the line order.
    for (int side = 0; side < 4; ++side)
        for (int q = 0; q < SQUARES; ++q) {
            const float x = static_cast<float>(q % ACROSS) * 2.0f;
            const float y = static_cast<float>(q / ACROSS) * 2.0f;
            const int line = 1 + side * SQUARES + q;
            switch (side) {
            case 0: put_line(doc, group, line, x, y, x + 1, y); break;
            case 1: put_line(doc, group, line, x + 1, y + 1, x + 1, y); break;   // backwards
            case 2: put_line(doc, group, line, x + 1, y + 1, x, y + 1); break;
            default: put_line(doc, group, line, x, y + 1, x, y); break;
            }
        }
    view_init(&b->view);
    itemref_init(doc, group, &b->view.cur);
    b->view.cur_line = 30000;
    current_view_set(&b->view);
    b->doc = doc;
}

void BM_HolesOn20000LooseLines(benchmark::State& state)
{
    bench_command_time(state, "HOLES", long(SQUARES) * 4, design_build);
}
BENCHMARK(BM_HolesOn20000LooseLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
