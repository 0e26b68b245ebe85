// SHORTCRE's document form on a design of 2,000 creases with 1,000 cuts
// across them (aim: 0.3 s), and the crease cutback check on the design it
// leaves (aim: 0.5 s, at most 10 probe passes per end).

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_fixture.h"
#include "kernel/tooling/crease_check.h"
#include "kernel/tooling/short_creases.h"

namespace {

constexpr int ROWS = 40;
constexpr int COLS = 50;

// Rows of creases 20 long, 30 apart; every other one crossed in its middle
// by a cut 8 long.
void crease_design(zbenchdoc* b)
{
    b->doc = bench_design_new();
    bench_view_at_root(b->doc, &b->view);
    zitemtree* creases = bench_section_add(b->doc->root, "C", 100);
    zitemtree* cuts = bench_section_add(b->doc->root, "K", 200);
    int cut_line = 1;
    for (int r = 0; r < ROWS; ++r) {
        char name[12];
        std::snprintf(name, sizeof name, "R%d", r + 1);
        zitemtree* row = bench_section_add(creases, name, 100 * (r + 1));
        for (int c = 0; c < COLS; ++c) {
            const float x = 30.0f * static_cast<float>(c), y = 10.0f * static_cast<float>(r);
            bench_line_put(b->doc, row, c + 1, 2, x, y, x + 20.0f, y);
            if (c % 2 == 0)
                bench_line_put(b->doc, cuts, cut_line++, 1, x + 10.0f, y - 4.0f, x + 10.0f, y + 4.0f);
        }
    }
}

void BM_ShortcreDocument(benchmark::State& state)
{
    bench_command_time(state, "SHORTCRE BRIWIDTH 1 NICKWIDTH 0.5", ROWS * COLS, crease_design);
}
BENCHMARK(BM_ShortcreDocument)->Unit(benchmark::kMillisecond);

void BM_CutcreaseAnnotateAfterShortcre(benchmark::State& state)
{
    kernel_start_once();
    zbenchdoc b;
    crease_design(&b);
    zshortcreopts opts{};
    opts.has_bridge = opts.has_nick = true;
    opts.bridge = 1.0f;
    opts.nick = 0.5f;
    state.counters["runs"] = static_cast<double>(shortcre_document(b.doc, opts));
    zitemref root{};
    itemref_init(b.doc, b.doc->root, &root);
    long items = 0;
    for (auto _ : state) {
        zitem* out = cutcrease_annotate(b.doc, nullptr, &root, 0x200 | 0x1000 | 0x2000 | 0x4000 | 0x8000, 0.0f);
        items = 0;
        for (zitem* it = out; it != nullptr; it = it->link)
            ++items;
        itemlist_free(&out);
    }
    state.counters["annotation_items"] = static_cast<double>(items);
    bench_design_free(&b);
}
BENCHMARK(BM_CutcreaseAnnotateAfterShortcre)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
