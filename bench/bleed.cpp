// Bleed lines of a design of 25 panels (a 5 x 5 grid of 100 x 80 cells) drawn
// in 5,400 pieces of 1 mm: cut outline, crease grid, 20 panels left unbled.

#include "bench/bench_fixture.h"
#include "kernel/commands/bleed.h"

namespace {

constexpr int CELLS = 5;
constexpr float CELL_W = 100.0f;
constexpr float CELL_H = 80.0f;

void piece(zdoc_tag* doc, zitemtree* section, int* line, float x0, float y0, float x1, float y1, int type)
{
    bench_line_put(doc, section, (*line)++, type, x0, y0, x1, y1, (x1 - x0) + (y1 - y0));
}

zdoc_tag* design_build()
{
    zdoc_tag* doc = bench_design_new();
    zitemtree* section = itemtree_node_new();
    section_name_insert(section, "D", 100, doc->root);
    int line = 1;
    const float w = CELLS * CELL_W, h = CELLS * CELL_H;
    for (int r = 0; r <= CELLS; ++r) {
        int type = (r == 0 || r == CELLS) ? 1 : 2;
        for (float x = 0; x < w; x += 1.0f)
            piece(doc, section, &line, x, r * CELL_H, x + 1.0f, r * CELL_H, type);
    }
    for (int c = 0; c <= CELLS; ++c) {
        int type = (c == 0 || c == CELLS) ? 1 : 2;
        for (float y = 0; y < h; y += 1.0f)
            piece(doc, section, &line, c * CELL_W, y, c * CELL_W, y + 1.0f, type);
    }
    (void)h;
    return doc;
}

void BM_BleedTwentyPanels(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = design_build();
    zcoord_tag points[20];
    for (int i = 0; i < 20; ++i)
        points[i] = {(i % CELLS) * CELL_W + 50.0f, (i / CELLS) * CELL_H + 40.0f};
    int count = 0;
    for (auto _ : state) {
        zitem* lines = nullptr;
        msgcode_clear();
        zbleedargs a{doc, points, 20, 3.0f, 0.0f};
        int made = bleed_build(a, &lines);
        benchmark::DoNotOptimize(made);
        count = 0;
        for (zitem* it = lines; it; it = it->link)
            ++count;
        itemlist_free(&lines);
    }
    state.counters["lines"] = count;
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_BleedTwentyPanels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
