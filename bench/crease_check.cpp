// The crease cutback check on a design of 2,000 creases, each with an end
// gap at both ends, and 1,000 cuts across them (aim: 0.5 s, at most 10
// probe passes per end).

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_fixture.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/tooling/crease_check.h"

namespace {

constexpr int ROWS = 40;
constexpr int COLS = 50;

zdoc_tag* crease_design()
{
    kernel_start_once();
    zdoc_tag* doc = bench_design_new();
    zitemtree* creases = bench_section_add(doc->root, "C", 100);
    zitemtree* cuts = bench_section_add(doc->root, "K", 200);
    int line = 1, cut_line = 1;
    for (int r = 0; r < ROWS; ++r) {
        char name[12];
        std::snprintf(name, sizeof name, "R%d", r + 1);
        zitemtree* row = bench_section_add(creases, name, 100 * (r + 1));
        for (int c = 0; c < COLS; ++c) {
            const float x = 30.0f * static_cast<float>(c), y = 10.0f * static_cast<float>(r);
            bench_line_put(doc, row, line, 2, x, y, x + 20.0f, y);
            // bench_line_put hands back no item here, so the new line is looked up by its number
            // in the row to reach the item that gets the gap pattern.
            zitemtree* leaf = section_find_line(row, line);
            zbridgework w{};
            // Zeroed first, so the fields not set below are zero in the pattern. The two values
            // mirror each other on the 20 long crease: 0.5 from its start and 20 - 19.5 = 0.5 from
            // its end, each of width 1.
            w.kind = 3;
            w.per_width = 1;
            w.value_count = 2;
            w.values[0] = 0.5f;
            w.value_widths[0] = 1.0f;
            w.values[1] = 19.5f;
            w.value_widths[1] = 1.0f;
            bridge_pattern_intern(&w, leaf->item);
            ++line;
            // Every second column gets a cut, 25 a row and 1,000 in all. It crosses the crease's
            // start point and reaches 4 to either side, short of the next row 10 away.
            if (c % 2 == 0)
                bench_line_put(doc, cuts, cut_line++, 1, x, y - 4.0f, x, y + 4.0f);
        }
        // Crease numbers start again because each row is a section of its own, while cut_line runs
        // on because all cuts share one section.
        line = 1;
    }
    return doc;
}

void BM_CutcreaseAnnotate(benchmark::State& state)
{
    zdoc_tag* doc = crease_design();
    zitemref root{};
    itemref_init(doc, doc->root, &root);
    long items = 0;
    for (auto _ : state) {
        zitem* out = cutcrease_annotate(doc, nullptr, &root, 0x200 | 0x1000 | 0x2000 | 0x4000 | 0x8000, 0.0f);
        // Reset in each pass, so the counter gives the items of one pass and not a running sum.
        items = 0;
        for (zitem* it = out; it != nullptr; it = it->link)
            ++items;
        itemlist_free(&out);
    }
    state.counters["annotation_items"] = static_cast<double>(items);
}
BENCHMARK(BM_CutcreaseAnnotate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
