// The stripping grid: CHOP on a sheet of 6 by 8 one-ups of a 120 by 80 box
// drawn in 200 lines, with 20 of waste between them cut by 300 stripping
// rules (aim: 1 s), and the clear of an earlier grid of 300 line sections
// that a second CHOP starts with (aim: 20 ms).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/segment.h"
#include "kernel/tooling/chop_grid.h"

namespace {

constexpr int COLS = 6;
constexpr int ROWS = 8;
constexpr float W = 120.0f, H = 80.0f, GAP = 20.0f;
constexpr int SIDE_ITEMS = 50;   // 4 sides of 50 lines: 200 items

// Made on the first call and kept until the program exits, so it outlives the documents that the
// benchmarks hold in local variables.
KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

// The layout: the box design, its one-ups, the sheet and the stripping rules.
zdoc_tag* layout_make(std::unique_ptr<KVDLib::CCadDoc>* holder, int* rules)
{
    // The holder owns the document. The pointer returned by this function is borrowed and is valid
    // only as long as the holder keeps it.
    holder->reset(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* layout = (*holder)->GetZDoc();
    layout->kind = DOC_LAYOUT;
    layout->in_use = 1;
    layout->unit = 1.0f;
    current_doc_set(layout);
    zdoc_tag* d = bench_layout_design(layout, "BOX.KVD");
    zitemtree* s = bench_section_add(d->root, "S", 100);
    // The first corner is repeated so that side + 1 is a valid index for the fourth side as well.
    const float corner[5][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}, {0, 0}};
    int line = 1;
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < SIDE_ITEMS; ++k) {
            // The end fraction of one line is computed just as the start fraction of the next, so
            // the ends meet exactly. On the first side, k = 10 runs from x = 24 to 26.4.
            const float f0 = static_cast<float>(k) / SIDE_ITEMS, f1 = static_cast<float>(k + 1) / SIDE_ITEMS;
            const float* a = corner[side];
            const float* b = corner[side + 1];
            bench_line_put(d, s, line++, 1, a[0] + f0 * (b[0] - a[0]), a[1] + f0 * (b[1] - a[1]),
                           a[0] + f1 * (b[0] - a[0]), a[1] + f1 * (b[1] - a[1]));
        }
    zitemtree* l1 = bench_section_add(layout->root, "L1", 100);
    for (int k = 0; k < COLS * ROWS; ++k) {
        // Starts from a copy of the identity, so only the shift is set. For k = 7 the one-up is in
        // column 1, row 1, and moves by 160, 120.
        ztransform_tag t = xform_identity;
        t.tx = GAP + (W + GAP) * static_cast<float>(k % COLS);
        t.ty = GAP + (H + GAP) * static_cast<float>(k / COLS);
        bench_oneup_add(layout, l1, 100 * (k + 1), 1, "BOX.KVD", t);
    }
    // The extra GAP leaves waste along all four edges: the sheet is 20 + 140 * 6 = 860 wide and 20
    // + 100 * 8 = 820 high.
    const float sw = GAP + (W + GAP) * COLS, sh = GAP + (H + GAP) * ROWS;
    zitemtree* sheet = bench_section_add(layout->root, "SHEET", 20000);
    bench_box_put(layout, sheet, 100, 100, 14, 0, 0, sw, sh);
    zitemtree* strip = bench_section_add(layout->root, "STRIP", 20100);
    // Numbering starts again for the new section; the lambda below takes line by reference and
    // advances it with every rule.
    line = 1;
    *rules = 0;
    auto rule = [&](float x0, float y0, float x1, float y1) {
        bench_line_put(layout, strip, line++, 93, x0, y0, x1, y1);
        ++*rules;
    };
    // 40 gaps between columns with 4 rules each, 42 between rows with 3,
    // the first 14 of them with a fourth.
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c + 1 < COLS; ++c) {
            // The right edge of the one-up, from which the rules cross the gap to the next column.
            // For the first gap x is 140, and the rules run to 160 at heights 36, 52, 68 and 84.
            const float x = GAP + (W + GAP) * c + W, y = GAP + (H + GAP) * r;
            for (float f : {0.2f, 0.4f, 0.6f, 0.8f})
                rule(x, y + f * H, x + GAP, y + f * H);
        }
    // Runs on across the rows, so the fourth rule goes to all 12 gaps of the first two rows and 2
    // of the third. This brings the total to 160 + 126 + 14 = 300.
    int gaps = 0;
    for (int r = 0; r + 1 < ROWS; ++r)
        for (int c = 0; c < COLS; ++c, ++gaps) {
            // The top edge of the one-up. For the first gap y is 100, and the rules run up to 120
            // at x = 50, 80 and 110, with the extra one at 32.
            const float x = GAP + (W + GAP) * c, y = GAP + (H + GAP) * r + H;
            for (float f : {0.25f, 0.5f, 0.75f})
                rule(x + f * W, y, x + f * W, y + GAP);
            if (gaps < 14)
                rule(x + 0.1f * W, y, x + 0.1f * W, y + GAP);
        }
    msgcode_clear();
    return layout;
}

// Counts the entries of the grid section that are not leaves, one for each grid line. A path that
// does not resolve counts as 0, so a grid that is gone and an empty one look alike.
int grid_sections(zdoc_tag* layout)
{
    zitemref ref{};
    if (!doc_path_resolve(layout, ":STRIP:CHOP", &ref) || !ref.section)
        return 0;
    int n = 0;
    section_entries_each(ref.section, [&](zitemtree* e) {
        n += e->kind != TREE_LEAF;
        return true;
    });
    return n;
}

void BM_ChopBuild(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> holder;
    int rules = 0;
    zdoc_tag* layout = layout_make(&holder, &rules);
    // Filled with question marks so that a command that writes no code cannot pass for success,
    // which is six blanks.
    char code[8] = "??????";
    for (auto _ : state)
        holder->ExeCommand("CHOP", code);
    state.counters["rules"] = rules;
    state.counters["grid_lines"] = grid_sections(layout);
    state.counters["code_ok"] = std::string(code, 6) == "      " ? 1 : 0;
    msgcode_clear();
    // The global is reset before the holder goes out of scope and takes the document with it.
    current_doc_set(nullptr);
}
// A single iteration, because a second CHOP would also have to clear the grid of the first and the
// time would cover both.
BENCHMARK(BM_ChopBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

// An earlier grid of 300 line sections of 3 items each, cleared.
void BM_ChopClear(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> holder;
    int rules = 0;
    zdoc_tag* layout = layout_make(&holder, &rules);
    int left = 0;
    for (auto _ : state) {
        // The clear uses up the grid, so a new one is built in each iteration with the timer
        // stopped.
        state.PauseTiming();
        zcontour* lines = nullptr;
        // Points at the link to be filled next, so contours are appended in order without walking
        // the list.
        zcontour** tail = &lines;
        for (int i = 0; i < 300; ++i) {
            zcontour* c = contour_new();
            const float x = 10.0f + static_cast<float>(i);
            for (int k = 0; k < 3; ++k) {
                // Three segments end to end on one vertical: for i = 5 they lie at x = 15 and run
                // from 0 to 10, 10 to 20 and 20 to 30.
                const zcoord_tag p{x, 10.0f * static_cast<float>(k)}, q{x, 10.0f * static_cast<float>(k + 1)};
                itemlist_append(&c->items, item_new_line_typed(&p, &q, CHOP_GRID_TYPE, 0));
            }
            *tail = c;
            tail = &c->next;
        }
        chop_grid_write(layout, &lines);
        state.ResumeTiming();
        chop_grid_clear(layout);
        // The check walks the section, so it is kept out of the time. The counter shows the result
        // of the last iteration.
        state.PauseTiming();
        left = grid_sections(layout);
        state.ResumeTiming();
    }
    state.counters["rules"] = rules;
    state.counters["left"] = left;
    msgcode_clear();
    current_doc_set(nullptr);
}
BENCHMARK(BM_ChopClear)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
