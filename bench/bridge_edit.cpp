// Gap edits carried to the copies: "BRIADD ... ONEUP" on a line of a
// 500-line design placed 10 x 10 times (aim: 20 ms), and nicks spread along a
// closed path of 1,000 items (aim: 2 ms).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/current_context.h"
#include "kernel/geom/segment.h"
#include "kernel/tooling/nick_spacing.h"

namespace {

constexpr int SIDE = 10;
constexpr int LINES = 500;
constexpr float W = 120.0f, H = 80.0f, GAP = 20.0f;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

// The box design in 500 lines (125 on each side), placed 10 x 10 times.
zdoc_tag* layout_make(std::unique_ptr<KVDLib::CCadDoc>* holder)
{
    holder->reset(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* layout = (*holder)->GetZDoc();
    layout->kind = DOC_LAYOUT;
    layout->in_use = 1;
    layout->unit = 1.0f;
    current_doc_set(layout);
    zdoc_tag* d = bench_layout_design(layout, "BOX.KVD");
    zitemtree* s = bench_section_add(d->root, "S", 100);
    const float corner[5][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}, {0, 0}};
    constexpr int per_side = LINES / 4;
    int line = 1;
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < per_side; ++k) {
            const float f0 = static_cast<float>(k) / per_side, f1 = static_cast<float>(k + 1) / per_side;
            const float* a = corner[side];
            const float* b = corner[side + 1];
            bench_line_put(d, s, line++, 1, a[0] + f0 * (b[0] - a[0]), a[1] + f0 * (b[1] - a[1]),
                           a[0] + f1 * (b[0] - a[0]), a[1] + f1 * (b[1] - a[1]));
        }
    // The 63rd line has been taken over by the layout: every one-up shows
    // its own copy in its knife section.
    section_find_line(s, 63)->item->type = 99;
    zitemtree* l1 = bench_section_add(layout->root, "L1", 100);
    for (int k = 0; k < SIDE * SIDE; ++k) {
        ztransform_tag t = xform_identity;
        t.tx = GAP + (W + GAP) * static_cast<float>(k % SIDE);
        t.ty = GAP + (H + GAP) * static_cast<float>(k / SIDE);
        bench_oneup_add(layout, l1, 100 * (k + 1), 1, "BOX.KVD", t);
        char name[16];
        std::snprintf(name, sizeof name, "KNIFEN%d", k + 1);
        zitemtree* knife = bench_section_add(l1, name, 100 * (k + 1) + 1);
        bench_line_put(layout, knife, 100, 1, t.tx + 60.0f, t.ty, t.tx + 60.96f, t.ty);
    }
    msgcode_clear();
    return layout;
}

void BM_BriaddOneup(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> holder;
    layout_make(&holder);
    char code[8] = "??????";
    // The knife line of the first one-up, over the design's bottom side from 60 to 60.96.
    const float x = GAP + 60.48f;
    const std::string add = "BRIADD (:L1:KNIFEN1,1) POSition " + std::to_string(x) + " " + std::to_string(GAP) +
                            " WIDth 0.5 ONEUP";
    const std::string del = "BRIDEL (:L1:KNIFEN1,1) ALL ONEUP";
    for (auto _ : state) {
        holder->ExeCommand(add.c_str(), code);
        state.PauseTiming();
        holder->ExeCommand(del.c_str(), code);
        state.ResumeTiming();
    }
    holder->ExeCommand(add.c_str(), code);
    int copies = 0;
    for (int k = 0; k < SIDE * SIDE; ++k) {
        zitemref ref{};
        char path[32];
        std::snprintf(path, sizeof path, ":L1:KNIFEN%d", k + 1);
        if (doc_path_resolve(current_doc_get(), path, &ref) && ref.section) {
            zitemtree* n = section_find_line(ref.section, 100);
            zbridgework w{};
            bridge_pattern_of_item(n ? n->item : nullptr, &w);
            copies += w.count == 1;
        }
    }
    state.counters["copies"] = copies;
    state.counters["code_ok"] = std::string(code, 6) == "      " ? 1 : 0;
    msgcode_clear();
    current_doc_set(nullptr);
}
BENCHMARK(BM_BriaddOneup)->Unit(benchmark::kMillisecond);

// A closed path of 1,000 items: a 250-sided polygon whose sides are split
// into four lines each.
void BM_NickPathDistribute(benchmark::State& state)
{
    zitem* path = nullptr;
    constexpr int sides = 250;
    const float r = 400.0f;
    for (int i = 0; i < sides; ++i) {
        const double a0 = 2 * M_PI * i / sides, a1 = 2 * M_PI * (i + 1) / sides;
        const float x0 = static_cast<float>(r * std::cos(a0)), y0 = static_cast<float>(r * std::sin(a0));
        const float x1 = static_cast<float>(r * std::cos(a1)), y1 = static_cast<float>(r * std::sin(a1));
        for (int k = 0; k < 4; ++k) {
            const float f0 = k / 4.0f, f1 = (k + 1) / 4.0f;
            itemlist_append(&path, bench_line_new(x0 + f0 * (x1 - x0), y0 + f0 * (y1 - y0), x0 + f1 * (x1 - x0),
                                                  y0 + f1 * (y1 - y0), 1));
        }
    }
    auto rec = std::make_unique<znickpathdata>();
    for (auto _ : state)
        benchmark::DoNotOptimize(nick_path_distribute(path, 0, 0, 2, 5, 2, 0.5f, true, 2, 12, 0, rec.get()));
    state.counters["nicks"] = rec->count;
    itemlist_free(&path);
}
BENCHMARK(BM_NickPathDistribute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
