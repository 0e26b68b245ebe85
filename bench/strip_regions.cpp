// Stripping regions: layout_strip_regions over 300 one-ups of one design laid
// out in rows, each overlapping its neighbours, so that every union restarts
// the uniting from the first region (aim: 1 s for the whole layout).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/draw/strip_regions.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/runtime/zstate.h"
#include "kernel/tooling/waste_region.h"

namespace {

constexpr int ONEUPS = 300;
constexpr int PER_ROW = 20;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

void line_put(zdoc_tag* d, zitemtree* s, int line, float x0, float y0, float x1, float y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(line);
    it->type = 1;
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = {x0, y0};
    g.end = {x1, y1};
    g.radius = -1.0f;
    g.length = std::hypot(x1 - x0, y1 - y0);
    itemtree_insert_item(d, &it, s);
}

void BM_LayoutStripRegions(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> doc(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* layout = doc->GetZDoc();
    current_doc_set(layout);
    // The design: a 40 by 30 box with a notch cut into its top.
    zdoc_tag* d = doc_open_named(layout, "BOX.KVD");
    d->kind = DOC_DESIGN;
    d->open = 1;
    d->unit = 1.0f;
    d->in_use = 1;
    if (!d->root)
        d->root = section_node_new("");
    types_group_define(d);
    msgcode_clear();
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, "S", 100, d->root);
    const float pts[][2] = {{0, 0}, {40, 0}, {40, 30}, {25, 30}, {25, 20}, {15, 20}, {15, 30}, {0, 30}};
    for (int i = 0; i < 8; ++i)
        line_put(d, s, 100 * (i + 1), pts[i][0], pts[i][1], pts[(i + 1) % 8][0], pts[(i + 1) % 8][1]);
    zitemtree* l1 = itemtree_node_new();
    section_name_insert(l1, "L1", 100, layout->root);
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
