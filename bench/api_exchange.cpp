// The host exchange path: 1,000,000 lines written with CCreateKvd into 1,000
// coloured paths of 999 colours, then read back in mode 3 with CReadKvd and
// walked with a CWkspScan.

#include <benchmark/benchmark.h>

#include <memory>

#include "KVDLib/kvdlib.h"

namespace {

// One more path than there are colours, so the last path (p = 999) wraps round to the colour of
// path 0.
constexpr int PATHS = 1000;
constexpr int LINES_PER_PATH = 1000;
constexpr int COLOURS = 999;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

// The caller owns the design. The downcast is unchecked and rests on CADDOC_DESIGN being the kind
// asked for.
std::unique_ptr<KVDLib::CCadDesDoc> new_design()
{
    return std::unique_ptr<KVDLib::CCadDesDoc>(
        static_cast<KVDLib::CCadDesDoc*>(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN)));
}

void write_design(KVDLib::CCadDesDoc* doc)
{
    KVDLib::CCreateKvd writer(doc, false);
    for (int p = 0; p < PATHS; ++p) {
        int c = p % COLOURS;
        // The two varying values tell the colours apart: c = 457 gives 57 and 40, and no two c
        // below 999 share a pair.
        writer.StartPath(1, 0, 0, 0, 0.1f, static_cast<float>(c % 100), static_cast<float>(c / 100) * 10.0f,
                         0.0f, 0.0f);
        for (int i = 0; i < LINES_PER_PATH; ++i) {
            float x = static_cast<float>(i);
            float y = static_cast<float>(p);
            writer.OutputLine(x, y, x + 0.5f, y + 0.5f);
        }
        writer.EndGroup();
    }
}

// Built on the first call and shared by both reading benchmarks, which call it ahead of their
// timed loops, so they must leave it unchanged.
KVDLib::CCadDesDoc* written_design()
{
    static std::unique_ptr<KVDLib::CCadDesDoc> doc;
    if (!doc) {
        doc = new_design();
        write_design(doc.get());
    }
    return doc.get();
}

void BM_WriteMillionLines(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = new_design();
        state.ResumeTiming();
        write_design(doc.get());
        state.PauseTiming();
        // Freed here while the clock is stopped; left to the end of the loop body, the destructor
        // would be timed.
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * PATHS * LINES_PER_PATH);
}
// The first repetition also pays for growing the process heap to hold a
// million items (page faults); the later ones show the writer itself.
BENCHMARK(BM_WriteMillionLines)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ReadMode3(benchmark::State& state)
{
    KVDLib::CCadDesDoc* doc = written_design();
    int64_t items = 0;
    for (auto _ : state) {
        // A fresh reader for each pass, so its setup and teardown count in the time.
        KVDLib::CReadKvd reader(doc, 3);
        for (int c = reader.GetNextItem(); c != KVDLib::KVD_END; c = reader.GetNextItem())
            ++items;
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_ReadMode3)->Unit(benchmark::kMillisecond);

void BM_WorkspaceScan(benchmark::State& state)
{
    KVDLib::CCadDesDoc* doc = written_design();
    int64_t items = 0;
    for (auto _ : state) {
        KVDLib::CWkspScan scan(doc);
        // Without this call the scan has no record and the first GetNextScanItem gives null. The
        // null layer selection leaves the filter as initialized.
        scan.InitializeScan(KVDLib::WKSPSCAN_DOCUMENT, KVDLib::WKSPSCAN_DIMTEXT_DEFAULT,
                            KVDLib::WKSPSCAN_SPECIAL_NONE, nullptr);
        // The scan owns each item and frees it on the next call, so the loop only counts.
        while (scan.GetNextScanItem() != nullptr)
            ++items;
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_WorkspaceScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
