// Stripping tool repetition: tool_section_repeat of a tool in the stripping
// hole of one window over a layout of 300 one-ups whose windows all match
// (aim: 0.2 s for the 299 copies).

#include <benchmark/benchmark.h>

#include <memory>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/tooling/tool_repeat.h"

namespace {

// Builds a layout of 300 one-ups, 15 to a row, with a stripping hole and a tool drawn by hand at
// the first window, then times the one call that repeats the tool. All the building and freeing
// runs with the timer paused, and the count the call returns becomes a counter. The coordinates
// depend on each other, so a change to the design or its spacing must be carried through to hole,
// tool and sheet.
constexpr int COLS = 15;
constexpr int ROWS = 20;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

void BM_ToolSectionRepeat(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<KVDLib::CCadDoc> doc(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
        zdoc_tag* layout = doc->GetZDoc();
        layout->kind = DOC_LAYOUT;
        current_doc_set(layout);
        zdoc_tag* d = bench_layout_design(layout, "WIN.KVD");
        zitemtree* s = bench_section_add(d->root, "S", 100);
        bench_box_put(d, s, 100, 1, 1, 0, 0, 40, 30);
        bench_box_put(d, s, 200, 1, 1, 15, 10, 25, 20);
        zitemtree* l1 = bench_section_add(layout->root, "L1", 100);
        for (int k = 0; k < COLS * ROWS; ++k) {
            ztransform_tag t = xform_identity;
            // One-ups of 40 by 30 stand 50 by 40 apart, leaving gaps of 10. For k = 16 this gives
            // column 1, row 1, at (60, 50).
            t.tx = 10.0f + 50.0f * static_cast<float>(k % COLS);
            t.ty = 10.0f + 40.0f * static_cast<float>(k / COLS);
            bench_oneup_add(layout, l1, 100 * (k + 1), 1, "WIN.KVD", t);
        }
        zitemtree* sheet = bench_section_add(layout->root, "SHEET", 20000);
        bench_box_put(layout, sheet, 100, 1, 14, 0, 0, 10.0f + 50.0f * COLS, 10.0f + 40.0f * ROWS);
        bench_section_add(layout->root, "STRIP", 20100);
        zitemtree* fstrip = bench_section_add(layout->root, "FSTRIP", 20200);
        zitemtree* stripin = bench_section_add(fstrip, "STRIPIN", 100);
        zitemtree* hole = bench_section_add(stripin, "H1", 100, 1000);
        // The design's window, (15, 10) to (25, 20), shifted by the first one-up's (10, 10). The
        // tool's box lies 2 inside it on every side.
        bench_box_put(layout, hole, 100, 1, 176, 25, 20, 35, 30);
        zitemtree* mstrip = bench_section_add(layout->root, "MSTRIP", 20300);
        zitemtree* mstripin = bench_section_add(mstrip, "STRIPIN", 100);
        zitemtree* tool = bench_section_add(mstripin, "GT1", 100, 701);
        bench_box_put(layout, tool, 100, 1, 185, 27, 22, 33, 28);
        msgcode_clear();
        state.ResumeTiming();
        const int made = tool_section_repeat(layout, tool, 1);
        state.PauseTiming();
        state.counters["copies"] = made;
        // The layout stops being current before its document is destroyed.
        current_doc_set(nullptr);
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToolSectionRepeat)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
