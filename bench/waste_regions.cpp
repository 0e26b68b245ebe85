// Waste regions: region_build in the stripping-tools mode over 300 one-ups of
// a 40 by 30 box in a 15 by 20 grid with 10 of waste between them, cut by
// about 2,000 stripping rules running from one-up to one-up across the gaps
// (aim: 0.5 s for the whole sheet).

#include <benchmark/benchmark.h>

#include <memory>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/tooling/waste_region.h"
#include "kernel/tooling/waste_regions.h"

namespace {

constexpr int COLS = 15;
constexpr int ROWS = 20;
constexpr float W = 40.0f, H = 30.0f, GAP = 10.0f;

// Built on first use and kept until the process exits, so it outlives the document that the
// benchmark creates from it.
KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

void BM_RegionBuild(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> doc(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* layout = doc->GetZDoc();
    layout->kind = DOC_LAYOUT;
    // The layout is made current before anything is put into it, and the setting is taken back at
    // the end while doc still owns the layout.
    current_doc_set(layout);
    zdoc_tag* d = bench_layout_design(layout, "BOX.KVD");
    zitemtree* s = bench_section_add(d->root, "S", 100);
    bench_box_put(d, s, 100, 100, 1, 0, 0, W, H);

    zitemtree* l1 = bench_section_add(layout->root, "L1", 100);
    // Fills the grid row by row. For k = 16 the column is 1 and the row is 1, so the one-up is
    // shifted by 10 + 50 = 60 across and 10 + 40 = 50 up.
    for (int k = 0; k < COLS * ROWS; ++k) {
        ztransform_tag t = xform_identity;
        t.tx = GAP + (W + GAP) * static_cast<float>(k % COLS);
        // k / COLS must stay an integer division. Dividing as floats would give one-ups of the
        // same row different heights.
        t.ty = GAP + (H + GAP) * static_cast<float>(k / COLS);
        bench_oneup_add(layout, l1, 100 * (k + 1), 1, "BOX.KVD", t);
    }
    // The sheet is 10 + 50 * 15 = 760 by 10 + 40 * 20 = 810, which leaves a margin of GAP on all
    // four sides.
    const float sw = GAP + (W + GAP) * COLS, sh = GAP + (H + GAP) * ROWS;
    zitemtree* sheet = bench_section_add(layout->root, "SHEET", 20000);
    bench_box_put(layout, sheet, 100, 100, 14, 0, 0, sw, sh);
    zitemtree* strip = bench_section_add(layout->root, "STRIP", 20100);
    int line = 1;
    int rules = 0;
    auto rule = [&](float x0, float y0, float x1, float y1) {
        bench_line_put(layout, strip, line++, 93, x0, y0, x1, y1);
        ++rules;
    };
    // Rules across the gaps between columns. For c = 0, x is 50, the right edge of the first box,
    // and the rule ends at 60, where the next box starts. This gives 20 * 14 * 3 = 840 rules.
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c + 1 < COLS; ++c) {
            const float x = GAP + (W + GAP) * c + W, y = GAP + (H + GAP) * r;
            for (float f : {0.25f, 0.5f, 0.75f})
                rule(x, y + f * H, x + GAP, y + f * H);
        }
    // Rules across the gaps between rows. For r = 0 they run from y = 40 to y = 50. They number 19
    // * 15 * 4 = 1140, which brings the total to 1980.
    for (int r = 0; r + 1 < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const float x = GAP + (W + GAP) * c, y = GAP + (H + GAP) * r + H;
            for (float f : {0.2f, 0.4f, 0.6f, 0.8f})
                rule(x + f * W, y, x + f * W, y + GAP);
        }
    msgcode_clear();
    int regions = 0;
    for (auto _ : state) {
        zwasteregion* list = region_build(layout, WASTE_BUILD_TOOLS, 0.0f, 0);
        regions = wasteregion_list_count(list);
        // The list belongs to the caller and is freed in each pass. Counting and freeing it are
        // part of the measured time.
        wasteregion_list_free(&list);
    }
    state.counters["regions"] = regions;
    state.counters["rules"] = rules;
    current_doc_set(nullptr);
}
BENCHMARK(BM_RegionBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
