// Congruent tracking on a layout-sized section: 100 one-ups of 500 lines
// each in sub-sections of one section; all lines of the first one-up are the
// masters, so tracking finds the 99 others as copies.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "kernel/contour/congruent.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

void BM_BeginCong100OneUpsOf500(benchmark::State& state)
{
    kernel_start_once();
    TestState zs;
    zs.enter();
    zdoc_tag* doc = doc_new();
    doc->root = section_node_new("");
    current_doc_set(doc);
    // One one-up: 500 lines of different lengths in a 200 x 200 box.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(0, 200), len(1, 40);
    float shape[500][4];
    for (int i = 0; i < 500; ++i) {
        const float x = pos(rng), y = pos(rng);
        shape[i][0] = x;
        shape[i][1] = y;
        shape[i][2] = x + len(rng);
        shape[i][3] = y + (i % 3) * 0.5f * len(rng);
    }
    zitemtree* first = nullptr;
    for (int u = 0; u < 100; ++u) {
        zitemtree* sec = itemtree_node_new();
        char name[8];
        std::snprintf(name, sizeof name, "U%d", u + 1);
        section_name_insert(sec, name, (u + 1) * 100, doc->root);
        if (!first) first = sec;
        const float dx = static_cast<float>(u % 10) * 250.0f, dy = static_cast<float>(u / 10) * 250.0f;
        for (int i = 0; i < 500; ++i) {
            const zcoord_tag p{shape[i][0] + dx, shape[i][1] + dy}, q{shape[i][2] + dx, shape[i][3] + dy};
            zitem* it = item_new_line_typed(&p, &q, 1, 2);
            it->line = static_cast<int16_t>(10 + i * 10);
            itemtree_insert_item(doc, &it, sec);
        }
    }
    zitemref root{}, part{};
    itemref_init(doc, doc->root, &root);
    itemref_init(doc, first, &part);
    zcongopts opts{};
    opts.tolerance = 0.005f;
    for (auto _ : state) {
        zrefset* set = itemref_node_new_line(&part, 0);
        set->ranges->last = 30001;
        cong_begin(doc, &opts, &root, nullptr, set);
        itemref_set_free(&set);
        if (doc->congruent.count != 100) state.SkipWithError("copies not found");
        cong_state_free(doc);
    }
    current_doc_set(nullptr);
    doc_free(doc);
    zs.leave();
}
BENCHMARK(BM_BeginCong100OneUpsOf500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
