// Hatching a section's region: a 1,000 x 1,000 square with 100 square holes
// of side 10 (10 x 10 of them), at spacing 0.2: 4,999 lines, about 10,000
// pieces once the holes cut them.

#include "bench/bench_fixture.h"
#include "kernel/contour/section_region.h"
#include "kernel/model/item_tree.h"

namespace {

// Times section_hatch_plain on a square with holes. holed_square() builds the boundary as plain
// line items through square_put(), and the benchmark makes a new source and an empty target for
// each pass while the clock is stopped, hatches, then counts the pieces and frees the target,
// again untimed.
void square_put(zitemtree* tree, int* line, float x0, float y0, float x1, float y1)
{
    const float p[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (int i = 0; i < 4; ++i) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        // The counter runs on across squares: the outer one takes 100 to 103, the first hole 104
        // to 107, the last 500 to 503.
        it->line = static_cast<int16_t>((*line)++);
        it->type = 1;
        it->pointage = 2;
        zgeomline_tag& g = item_as_line(it)->seg;
        g.start = {p[i][0], p[i][1]};
        g.end = {p[i + 1][0], p[i + 1][1]};
        g.radius = -1.0f;
        g.length = std::hypot(g.end.x - g.start.x, g.end.y - g.start.y);
        itemtree_insert_item(nullptr, &it, tree);
    }
}

zitemtree* holed_square()
{
    zitemtree* tree = section_node_new("");
    int line = 100;
    square_put(tree, &line, 0, 0, 1000, 1000);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const float x = 45.0f + 100.0f * i, y = 45.0f + 100.0f * j;
            square_put(tree, &line, x, y, x + 10, y + 10);
        }
    return tree;
}

void BM_HatchSquareWith100Holes(benchmark::State& state)
{
    kernel_start_once();
    int64_t pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zitemtree* source = holed_square();
        zitemtree* target = section_node_new("");
        state.ResumeTiming();
        // A row of holes is 10 high, so about 50 lines cross it and split into 11 pieces each:
        // some 500 cut lines give 5,500 pieces, the other 4,499 one each.
        section_hatch_plain(0.2f, 0.0f, 0.005f, source, target, true, true, 0, 0);
        state.PauseTiming();
        if (!msgcode_ok())
            state.SkipWithError("hatch failed");
        zitem* lines = nullptr;
        section_item_list(target, &lines);
        pieces += itemlist_count(lines);
        itemtree_free(&target);
        state.ResumeTiming();
    }
    // pieces is summed over the passes, and kAvgIterations divides it back to one pass.
    state.counters["pieces"] = benchmark::Counter(static_cast<double>(pieces), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HatchSquareWith100Holes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
