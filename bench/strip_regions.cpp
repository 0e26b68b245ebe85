// Stripping regions: layout_strip_regions over 300 one-ups of one design laid
// out in rows, each overlapping its neighbours, so that every union restarts
// the uniting from the first region (aim: 1 s for the whole layout).

#include <benchmark/benchmark.h>

#include <memory>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/tooling/strip_regions.h"
#include "kernel/tooling/waste_region.h"

namespace {

constexpr int ONEUPS = 300;
constexpr int PER_ROW = 20;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

void BM_LayoutStripRegions(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> doc(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* layout = doc->GetZDoc();
    current_doc_set(layout);
    // The design: a 40 by 30 box with a notch cut into its top.
    zdoc_tag* d = bench_layout_design(layout, "BOX.KVD");
    zitemtree* s = bench_section_add(d->root, "S", 100);
    const float pts[][2] = {{0, 0}, {40, 0}, {40, 30}, {25, 30}, {25, 20}, {15, 20}, {15, 30}, {0, 30}};
    bench_outline_put(d, s, 100, 100, 1, pts, 8);
    zitemtree* l1 = bench_section_add(layout->root, "L1", 100);
    // One-ups 35 apart in x and 27 in y: each overlaps its neighbours.
    for (int k = 0; k < ONEUPS; ++k) {
        ztransform_tag t = xform_identity;
        t.tx = 35.0f * static_cast<float>(k % PER_ROW);
        t.ty = 27.0f * static_cast<float>(k / PER_ROW);
        bench_oneup_add(layout, l1, 100 * (k + 1), 1, "BOX.KVD", t);
    }
    msgcode_clear();
    zitemref ref{};
    itemref_init(layout, l1, &ref);
    int regions = 0, holes = 0;
    for (auto _ : state) {
        zwasteregion* hole_list = nullptr;
        zwasteregion* outer = layout_strip_regions(&ref, &hole_list, false);
        regions = wasteregion_list_count(outer);
        holes = wasteregion_list_count(hole_list);
        wasteregion_list_free(&outer);
        wasteregion_list_free(&hole_list);
    }
    state.counters["regions"] = regions;
    state.counters["holes"] = holes;
    current_doc_set(nullptr);
}
BENCHMARK(BM_LayoutStripRegions)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
