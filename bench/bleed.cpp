// Bleed lines of a design of 25 panels (a 5 x 5 grid of 100 x 80 cells) drawn
// in 5,400 pieces of 1 mm: cut outline, crease grid, 20 panels left unbled,
// with one bleed or with cut and other edges bled apart (OFFset 3 5 1). And
// the panels around 100 points of a 10 x 10 grid drawn in 19,800 pieces.

#include "bench/bench_fixture.h"
#include "kernel/commands/bleed.h"
#include "kernel/commands/panels.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {

// Times panel work on a square grid whose lines are split into short axis-aligned pieces.
// design_build makes the grid once, before the timed loop, and each pass builds its result afresh
// and frees it inside the timing. The bleed benchmark hands its points over in an argument record,
// while the panel benchmark puts them on the option value stack. In both, the points are cell
// centres, clear of the grid lines.
constexpr int CELLS = 5;
constexpr float CELL_W = 100.0f;
constexpr float CELL_H = 80.0f;

void piece(zdoc_tag* doc, zitemtree* section, int* line, float x0, float y0, float x1, float y1, int type)
{
    // The sum equals the length only because a piece runs along one axis in the positive
    // direction: (0, 80) to (1, 80) gives 1 + 0.
    bench_line_put(doc, section, (*line)++, type, x0, y0, x1, y1, (x1 - x0) + (y1 - y0));
}

zdoc_tag* design_build(int cells = CELLS, float cell_w = CELL_W, float cell_h = CELL_H, float step = 1.0f)
{
    zdoc_tag* doc = bench_design_new();
    zitemtree* section = itemtree_node_new();
    section_name_insert(section, "D", 100, doc->root);
    int line = 1;
    const float w = cells * cell_w, h = cells * cell_h;
    for (int r = 0; r <= cells; ++r) {
        int type = (r == 0 || r == cells) ? 1 : 2;
        // Steps of 1 and 0.5 add up exactly in float, so the loop stops right at the edge: a width
        // of 500 gives 500 or 1,000 pieces. A step such as 0.1 would drift and could change the
        // count.
        for (float x = 0; x < w; x += step)
            piece(doc, section, &line, x, r * cell_h, x + step, r * cell_h, type);
    }
    for (int c = 0; c <= cells; ++c) {
        int type = (c == 0 || c == cells) ? 1 : 2;
        for (float y = 0; y < h; y += step)
            piece(doc, section, &line, c * cell_w, y, c * cell_w, y + step, type);
    }
    return doc;
}

void BM_BleedTwentyPanels(benchmark::State& state)
{
    const bool per_type = state.range(0) != 0;
    kernel_start_once();
    zdoc_tag* doc = design_build();
    zcoord_tag points[20];
    // Covers rows 0 to 3 and leaves out row 4: point 7 is at 2 * 100 + 50 = 250, 1 * 80 + 40 =
    // 120.
    for (int i = 0; i < 20; ++i)
        points[i] = {(i % CELLS) * CELL_W + 50.0f, (i / CELLS) * CELL_H + 40.0f};
    int count = 0;
    for (auto _ : state) {
        zitem* lines = nullptr;
        msgcode_clear();
        zbleedargs a{doc, points, 20, 3.0f, 0.0f};
        if (per_type) {
            a.per_type = true;
            a.d2 = 5.0f;
            a.d3 = 1.0f;
        }
        int made = bleed_build(a, &lines);
        benchmark::DoNotOptimize(made);
        count = 0;
        for (zitem* it = lines; it; it = it->link)
            ++count;
        itemlist_free(&lines);
    }
    state.counters["lines"] = count;
    // The design stops being current before it is freed, or the current document would dangle.
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_BleedTwentyPanels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PanelsFindHundredPoints(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = design_build(10, 50.0f, 40.0f, 0.5f);
    current_doc_set(doc);
    // The option state is filled once here and serves every pass; the loop renews only the message
    // code and the panel set.
    zstate->zoptset.reset();
    zstate->value_top = 0;
    zstate->text_top = 0;
    zstate->value_mark = 0;
    zstate->text_mark = 0;
    for (int i = 0; i < 100; ++i) {
        optval_push_real((i % 10) * 50.0f + 25.0f);
        optval_push_real((i / 10) * 40.0f + 20.0f);
    }
    optarg_record(KW_NONE);
    // One group without operations per point: the panel is its path.
    for (int i = 0; i < 100; ++i) {
        // The index counts from 0 in the order the points were pushed, so point 37, at (375, 140),
        // gets the pair 37, 0.
        optval_push_real(static_cast<float>(i));
        optval_push_real(0.0f);
    }
    optarg_record(kwno::K_LOOP);
    int count = 0;
    zpanelset* set = new zpanelset;
    for (auto _ : state) {
        msgcode_clear();
        count = panels_find(doc, false, set);
        panelset_free(set);
    }
    delete set;
    state.counters["panels"] = count;
    if (count == 0)
        state.SkipWithError(std::string(zstate->msgcode.data(), 6).c_str());
    // Keeps these options from reaching a later benchmark in the same process.
    zstate->zoptset.reset();
    zstate->value_top = 0;
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_PanelsFindHundredPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
