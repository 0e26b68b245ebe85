// The copy engine and the measuring reports on large designs: DUPlicate of
// 50,000 lines held in two sections, and LENgth and SIZe over a design of
// 10,000 lines placed 500 times by translations (measured once through the
// include cache), and with WINdow (every placement walked, 5 million lines).

#include "bench/bench_fixture.h"

namespace {

constexpr int DUP_SECTIONS = 2;
constexpr int DUP_PER_SECTION = 25000;
constexpr int PART_LINES = 10000;
constexpr int PLACEMENTS = 500;

void dup_design(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    bench_sections_fill(doc, DUP_SECTIONS, DUP_PER_SECTION);
    bench_view_at_root(doc, &b->view);
    b->view.line_mode = 1;
    b->view.cur_line = 1000;
    b->doc = doc;
}

void BM_Duplicate50000(benchmark::State& state)
{
    bench_command_time(state, "DUPLICATE ALL", long(DUP_SECTIONS) * DUP_PER_SECTION, dup_design);
}
BENCHMARK(BM_Duplicate50000)->Unit(benchmark::kMillisecond);

// The design PART.KVD of 10,000 short lines placed 500 times, 20 across,
// under the root of a design of its own; made once for every measure.
zbenchdoc* placed_design()
{
    static zbenchdoc b;
    if (b.doc != nullptr)
        return &b;
    kernel_start_once();
    zdoc_tag* doc = bench_design_new();
    zdoc_tag* part = bench_layout_design(doc, "PART.KVD");
    itemref_init(part, part->root, &part->pos);
    for (int i = 1; i <= PART_LINES; ++i) {
        const float x = static_cast<float>(i % 100), y = static_cast<float>(i / 100);
        bench_line_put(part, part->root, i, 1, x, y, x + 0.8f, y + 0.5f, 0.9433981f);
    }
    for (int k = 0; k < PLACEMENTS; ++k) {
        const ztransform_tag t{static_cast<float>(k % 20) * 120.0f, static_cast<float>(k / 20) * 120.0f, 1, 0, 0, 1};
        bench_oneup_add(doc, doc->root, (k + 1) * 50, 0, "PART.KVD", t);
    }
    itemtree_refresh_embed_boxes(doc->root);
    current_doc_set(doc);
    bench_view_at_root(doc, &b.view);
    b.doc = doc;
    return &b;
}

void measure(benchmark::State& state, const char* command, long items)
{
    zbenchdoc* b = placed_design();
    current_doc_set(b->doc);
    current_view_set(&b->view);
    for (auto _ : state) {
        char code[7] = {0};
        command_run_entry(command, code);
        if (code[0] != ' ' && code[0] != '\0')
            state.SkipWithError(code);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_LengthOf500Placements(benchmark::State& state)
{
    measure(state, "LENGTH VARIABLE L", long(PLACEMENTS) * PART_LINES);
}
BENCHMARK(BM_LengthOf500Placements)->Unit(benchmark::kMillisecond);

void BM_SizeOf500Placements(benchmark::State& state)
{
    measure(state, "SIZE VARIABLE X0 Y0 X1 Y1", long(PLACEMENTS) * PART_LINES);
}
BENCHMARK(BM_SizeOf500Placements)->Unit(benchmark::kMillisecond);

void BM_LengthOf500PlacementsWindow(benchmark::State& state)
{
    measure(state, "LENGTH WINDOW -10 -10 3000 3000 VARIABLE L", long(PLACEMENTS) * PART_LINES);
}
BENCHMARK(BM_LengthOf500PlacementsWindow)->Unit(benchmark::kMillisecond);

void BM_SizeOf500PlacementsWindow(benchmark::State& state)
{
    measure(state, "SIZE WINDOW -10 -10 3000 3000 VARIABLE X0 Y0 X1 Y1", long(PLACEMENTS) * PART_LINES);
}
BENCHMARK(BM_SizeOf500PlacementsWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
