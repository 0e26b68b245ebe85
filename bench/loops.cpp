// Loop commands and hatching: a cross-hatch at spacing 0.5 over a
// 1,000 x 1,000 outline with 500 holes, and the one-up outlines of 300
// one-ups of a design whose outline has 5,000 items, united and kept apart,
// and united where two of them overlap.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/draw/hatch.h"
#include "kernel/draw/loop_cmds.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/filter.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float deg = 3.14159265f / 180.0f;

// A closed polygon appended to the list.
void polygon(const zcoord_tag* p, int n, zitem** list, zitem** tail)
{
    for (int i = 0; i < n; ++i) itemlist_append_tail(item_new_line_typed(&p[i], &p[(i + 1) % n], 1, 2), list, tail);
}

// The 1,000 x 1,000 square with 500 small square holes (25 x 20 of them).
zitem* holed_square()
{
    zitem* list = nullptr;
    zitem* tail = nullptr;
    const zcoord_tag outer[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    polygon(outer, 4, &list, &tail);
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 20; ++j) {
            const float x = 20.0f + 40.0f * i, y = 25.0f + 50.0f * j;
            const zcoord_tag h[4] = {{x, y}, {x, y + 2}, {x + 2, y + 2}, {x + 2, y}};
            polygon(h, 4, &list, &tail);
        }
    return list;
}

void BM_CrossHatchHoledSquare(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = bench_design_new();
    int64_t made = 0;
    for (auto _ : state) {
        zitemtree* outline = section_build_from_1(doc, holed_square());
        zitemtree* cross = section_build_from_1(doc, holed_square());
        zitemtree* target = section_node_new("");
        hatch_lines_pair(0.5f, 45 * deg, 135 * deg, 0.254f, outline, target, cross, true, false, 1, 0, 0);
        if (!msgcode_ok()) state.SkipWithError("hatch failed");
        zitem* lines = nullptr;
        section_item_list(target, &lines);
        made += itemlist_count(lines);
        itemtree_free(&target);
    }
    state.counters["lines"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_CrossHatchHoledSquare)->Unit(benchmark::kMillisecond);

// A layout whose ":L1" places one design 300 times; the design's outline is
// a closed polygon of 5,000 lines.
struct zoneupbench {
    KVDLib::CCadApp app;
    std::unique_ptr<KVDLib::CCadDoc> layout;
    zdoc_tag* d = nullptr;
    zitemtree* out = nullptr;
    zview_tag view{};
};

zoneupbench* oneup_layout()
{
    static zoneupbench* b = nullptr;
    if (b != nullptr) return b;
    b = new zoneupbench();
    b->layout.reset(b->app.CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* d = b->layout->GetZDoc();
    b->d = d;
    d->kind = DOC_LAYOUT;
    d->unit = 1.0f;
    current_doc_set(d);
    zitemtree* l1 = l1_section(d);
    if (l1 == nullptr) {
        l1 = itemtree_node_new();
        section_name_insert(l1, "L1", 100, d->root);
    }
    zdoc_tag* design = doc_open_named(d, "STAR.KVD");
    design->kind = DOC_DESIGN;
    design->open = 1;
    design->unit = 1.0f;
    design->in_use = 1;
    if (design->root == nullptr) design->root = section_node_new("");
    msgcode_clear();
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, "S", 100, design->root);
    constexpr int n = 5000;
    zitem* list = nullptr;
    zitem* tail = nullptr;
    std::vector<zcoord_tag> p(n);
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / n;
        const double r = 40.0 + (i % 2 == 0 ? 0.0 : 2.0);
        p[static_cast<size_t>(i)] = {static_cast<float>(50 + r * std::cos(a)), static_cast<float>(50 + r * std::sin(a))};
    }
    polygon(p.data(), n, &list, &tail);
    int line = 1;
    for (zitem* it = list; it != nullptr;) {
        zitem* next = it->link;
        it->link = nullptr;
        it->line = static_cast<int16_t>(line++);
        itemtree_insert_item(design, &it, s);
        it = next;
    }
    for (int k = 0; k < 300; ++k) {
        ztransform_tag t = xform_identity;
        t.tx = static_cast<float>(100 * (k % 20));
        t.ty = static_cast<float>(100 * (k / 20));
        bench_oneup_add(d, l1, 100 * (k + 1), 1, "STAR.KVD", t);
    }
    msgcode_clear();
    return b;
}

// Moves the last one-up of ":L1" by dx across.
void last_oneup_shift(zdoc_tag* d, float dx)
{
    zitemtree* last = nullptr;
    section_entries_each(l1_section(d), [&](zitemtree* n) {
        if (n->header != nullptr && n->header->placement != nullptr) last = n;
        return true;
    });
    if (last != nullptr) last->header->placement->xform.tx += dx;
}

void BM_LoopOneup300(benchmark::State& state)
{
    const bool unite = state.range(0) != 0;
    // Argument 2 moves the last one-up halfway onto its neighbour: the two go
    // through the region union (their overlap leaves some 500 small holes),
    // the other outlines stand in it as small triangles.
    const float shift = state.range(0) == 2 ? -50.0f : 0.0f;
    kernel_start_once();
    zoneupbench* b = oneup_layout();
    current_doc_set(b->d);
    last_oneup_shift(b->d, shift);
    zseldata filter{};
    filter_init(&filter);
    char no_items[4096], no_outline[4096];
    int64_t sections = 0;
    for (auto _ : state) {
        zitemtree* out = section_node_new("");
        if (!oneup_outline_sections(&filter, out, unite, 0.254f, no_items, no_outline) || !msgcode_ok())
            state.SkipWithError("one-up outlines failed");
        zitem* items = nullptr;
        section_item_list(out, &items);
        sections += itemlist_count(items);
        itemtree_free(&out);
    }
    state.counters["items"] = benchmark::Counter(static_cast<double>(sections), benchmark::Counter::kAvgIterations);
    filter_reset(&filter);
    last_oneup_shift(b->d, -shift);
}
// Argument 1: the outlines united (LOOPONEUP), 0: kept apart (LOOPONEUP KEEp),
// 2: united with two one-ups overlapping.
BENCHMARK(BM_LoopOneup300)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
