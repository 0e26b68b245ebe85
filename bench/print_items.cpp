// The order values of a rule type: 10,000 calls of printitem_overlay_orders
// on a design with 99 overlays, for a rule type whose print item lists every
// overlay (100 values) and for one without a print item (all top-level
// sections walked).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int OVERLAYS = 99;
constexpr int CALLS = 10000;

// A design with "S" at 100 and overlays O1..O99 at 200..10000; print item 1
// prints rule type 7 on positions 2..100.
zdoc_tag* design()
{
    static KVDLib::CCadApp app;
    static std::unique_ptr<KVDLib::CCadDoc> doc;
    if (doc)
        return doc->GetZDoc();
    doc.reset(app.CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* d = doc->GetZDoc();
    std::string list;
    for (int n = 1; n <= OVERLAYS; ++n) {
        zitemtree* s = itemtree_node_new();
        section_name_insert(s, ("O" + std::to_string(n)).c_str(), (n + 1) * 100, d->root);
        s->header->sclass = 1;
        list += std::to_string(n + 1) + " ";
    }
    var_set_real(d, "ZNOL", static_cast<float>(OVERLAYS));
    var_set_real(d, "TYPES.NITEMS", 1.0f);
    var_define(d, "TYPES.I1.");
    var_set_real(d, "TYPES.I1.ID", 7.0f);
    var_set_string(d, "TYPES.I1.OV$", list.c_str());
    msgcode_clear();
    return d;
}

void run_orders(benchmark::State& state, int rule_type)
{
    zdoc_tag* d = design();
    int16_t orders[PRINTITEM_ORDERS_MAX];
    int64_t values = 0;
    for (auto _ : state) {
        for (int i = 0; i < CALLS; ++i) {
            int16_t count = 0;
            printitem_overlay_orders(d, rule_type, orders, &count);
            values += count;
        }
    }
    state.counters["values_per_call"] = static_cast<double>(values) / (static_cast<double>(state.iterations()) * CALLS);
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * CALLS,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OverlayOrdersOfAPrintItem(benchmark::State& state)
{
    run_orders(state, 7);
}
BENCHMARK(BM_OverlayOrdersOfAPrintItem)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OverlayOrdersOfAllSections(benchmark::State& state)
{
    run_orders(state, 12);
}
BENCHMARK(BM_OverlayOrdersOfAllSections)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
