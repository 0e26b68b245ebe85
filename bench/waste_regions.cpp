// Waste regions: region_build in the stripping-tools mode over 300 one-ups of
// a 40 by 30 box in a 15 by 20 grid with 10 of waste between them, cut by
// about 2,000 stripping rules running from one-up to one-up across the gaps
// (aim: 0.5 s for the whole sheet).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/tooling/waste_region.h"
#include "kernel/tooling/waste_regions.h"

namespace {

constexpr int COLS = 15;
constexpr int ROWS = 20;
constexpr float W = 40.0f, H = 30.0f, GAP = 10.0f;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

void line_put(zdoc_tag* doc, zitemtree* s, int line, int type, float x0, float y0, float x1, float y1)
{
    bench_line_put(doc, s, line, type, x0, y0, x1, y1, std::hypot(x1 - x0, y1 - y0));
}

zitemtree* root_section(zdoc_tag* doc, const char* name, int line)
{
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, name, line, doc->root);
    return s;
}

void BM_RegionBuild(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> doc(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* layout = doc->GetZDoc();
    layout->kind = DOC_LAYOUT;
    current_doc_set(layout);
    zdoc_tag* d = doc_open_named(layout, "BOX.KVD");
    d->kind = DOC_DESIGN;
    d->open = 1;
    d->unit = 1.0f;
    d->in_use = 1;
    if (!d->root)
        d->root = section_node_new("");
    types_group_define(d);
    msgcode_clear();
    zitemtree* s = root_section(d, "S", 100);
    line_put(d, s, 100, 1, 0, 0, W, 0);
    line_put(d, s, 200, 1, W, 0, W, H);
    line_put(d, s, 300, 1, W, H, 0, H);
    line_put(d, s, 400, 1, 0, H, 0, 0);

    zitemtree* l1 = root_section(layout, "L1", 100);
    for (int k = 0; k < COLS * ROWS; ++k) {
        ztransform_tag t = xform_identity;
        t.tx = GAP + (W + GAP) * static_cast<float>(k % COLS);
        t.ty = GAP + (H + GAP) * static_cast<float>(k / COLS);
        bench_oneup_add(layout, l1, 100 * (k + 1), 1, "BOX.KVD", t);
    }
    const float sw = GAP + (W + GAP) * COLS, sh = GAP + (H + GAP) * ROWS;
    zitemtree* sheet = root_section(layout, "SHEET", 20000);
    line_put(layout, sheet, 100, 14, 0, 0, sw, 0);
    line_put(layout, sheet, 200, 14, sw, 0, sw, sh);
    line_put(layout, sheet, 300, 14, sw, sh, 0, sh);
    line_put(layout, sheet, 400, 14, 0, sh, 0, 0);
    zitemtree* strip = root_section(layout, "STRIP", 20100);
    int line = 1;
    int rules = 0;
    auto rule = [&](float x0, float y0, float x1, float y1) {
        line_put(layout, strip, line++, 93, x0, y0, x1, y1);
        ++rules;
    };
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c + 1 < COLS; ++c) {
            const float x = GAP + (W + GAP) * c + W, y = GAP + (H + GAP) * r;
            for (float f : {0.25f, 0.5f, 0.75f})
                rule(x, y + f * H, x + GAP, y + f * H);
        }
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
        wasteregion_list_free(&list);
    }
    state.counters["regions"] = regions;
    state.counters["rules"] = rules;
    current_doc_set(nullptr);
}
BENCHMARK(BM_RegionBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
