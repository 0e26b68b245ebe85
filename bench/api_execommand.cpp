// The host's command path: 100,000 CCadDoc::ExeCommand calls of a trivial
// command (an assignment and a command that does nothing) on a design of
// 100,000 line items, each call through the kernel call frame and one step;
// and what the kernel lock that serializes the calls costs one call (taken by
// the member, taken again by the call frame, left twice).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "KVDLib/kvdlib.h"
#include "api/facade.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"

namespace {

constexpr int DESIGN_ITEMS = 100000;
constexpr int CALLS = 100000;

int items_made = 0;

// One design of DESIGN_ITEMS lines in its section S:D, made once.
KVDLib::CCadDoc* big_design()
{
    static KVDLib::CCadApp app;
    static std::unique_ptr<KVDLib::CCadDoc> doc;
    if (doc)
        return doc.get();
    doc.reset(app.CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* d = doc->GetZDoc();
    zitemref ref{};
    if (!doc_path_resolve(d, ":S:D", &ref))
        return doc.get();
    for (int i = 0; i < DESIGN_ITEMS; ++i) {
        float x = static_cast<float>(i % 1000);
        float y = static_cast<float>(i / 1000);
        zitem* line = item_new_line_xy(x, y, x + 0.5f, y + 0.5f);
        line->line = static_cast<int16_t>(1 + i % LINE_LAST);
        itemtree_insert_item(d, &line, ref.section);
        ++items_made;
    }
    return doc.get();
}

void run_calls(benchmark::State& state, const char* command)
{
    KVDLib::CCadDoc* doc = big_design();
    char code[8];
    int64_t failures = 0;
    for (auto _ : state) {
        for (int i = 0; i < CALLS; ++i)
            failures += doc->ExeCommand(command, code) == 0;
    }
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["design_items"] = items_made;
    // Seconds per call.
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * CALLS,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * CALLS);
}

void BM_ExeCommandAssignment(benchmark::State& state)
{
    run_calls(state, "SET A=1");
}
BENCHMARK(BM_ExeCommandAssignment)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExeCommandNothing(benchmark::State& state)
{
    run_calls(state, "ZOOM");
}
BENCHMARK(BM_ExeCommandNothing)->Unit(benchmark::kMillisecond)->Iterations(3);

// The lock as one ExeCommand takes it: once by the member, once more by the
// kernel call frame inside it.
void BM_KernelLockOfOneCall(benchmark::State& state)
{
    for (auto _ : state) {
        facade_lock outer;
        facade_lock inner;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KernelLockOfOneCall);

}  // namespace

BENCHMARK_MAIN();
