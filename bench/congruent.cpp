// Congruent tracking on a layout-sized section: 100 one-ups of 500 lines
// each in sub-sections of one section; all lines of the first one-up are the
// masters, so tracking finds the 99 others as copies. And over 10,000
// congruent sections: 100 rows of 100 one-ups of 5 lines each, turned and
// mirrored in turn, found from the first one-up's lines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "kernel/contour/congruent.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

// An empty design made current.
zdoc_tag* tracking_doc_new()
{
    kernel_start_once();
    zdoc_tag* doc = doc_new();
    doc->root = section_node_new("");
    current_doc_set(doc);
    return doc;
}

// A new section named the letter and number, at the number times 100 in the parent.
zitemtree* numbered_section_new(zitemtree* parent, char letter, int number)
{
    zitemtree* sec = itemtree_node_new();
    char name[12];
    std::snprintf(name, sizeof name, "%c%d", letter, number);
    section_name_insert(sec, name, number * 100, parent);
    return sec;
}

// Times BEGINCONG from every line of the section `first` over the whole
// design, checking that it finds `copies` copies (the masters among them),
// then frees the design.
void begincong_time(benchmark::State& state, zdoc_tag* doc, zitemtree* first, const zcongopts& opts, int copies)
{
    zitemref root{}, part{};
    itemref_init(doc, doc->root, &root);
    itemref_init(doc, first, &part);
    for (auto _ : state) {
        zrefset* set = itemref_node_new_line(&part, 0);
        set->ranges->last = 30001;
        cong_begin(doc, &opts, &root, nullptr, set);
        itemref_set_free(&set);
        if (doc->congruent.count != copies) state.SkipWithError("copies not found");
        cong_state_free(doc);
    }
    current_doc_set(nullptr);
    doc_free(doc);
}

void BM_BeginCong100OneUpsOf500(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    zdoc_tag* doc = tracking_doc_new();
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
        zitemtree* sec = numbered_section_new(doc->root, 'U', u + 1);
        if (!first) first = sec;
        const float dx = static_cast<float>(u % 10) * 250.0f, dy = static_cast<float>(u / 10) * 250.0f;
        for (int i = 0; i < 500; ++i) {
            const zcoord_tag p{shape[i][0] + dx, shape[i][1] + dy}, q{shape[i][2] + dx, shape[i][3] + dy};
            zitem* it = item_new_line_typed(&p, &q, 1, 2);
            it->line = static_cast<int16_t>(10 + i * 10);
            itemtree_insert_item(doc, &it, sec);
        }
    }
    zcongopts opts{};
    opts.tolerance = 0.005f;
    begincong_time(state, doc, first, opts, 100);
    zs.leave();
}
BENCHMARK(BM_BeginCong100OneUpsOf500)->Unit(benchmark::kMillisecond);

// 100 row sections of 100 one-up sections; each one-up holds the same five
// lines (no two of one length), turned by a quarter turn per column and
// mirrored in every other row.
void BM_BeginCongOver10000Sections(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    zdoc_tag* doc = tracking_doc_new();
    const float shape[5][4] = {{0, 0, 12, 0}, {12, 0, 12, 5}, {12, 5, 3, 8}, {3, 8, 0, 2}, {4, 2, 7, 3}};
    zitemtree* first = nullptr;
    for (int row = 0; row < 100; ++row) {
        zitemtree* rsec = numbered_section_new(doc->root, 'R', row + 1);
        for (int col = 0; col < 100; ++col) {
            zitemtree* sec = numbered_section_new(rsec, 'U', col + 1);
            if (!first) first = sec;
            ztransform_tag t{};
            xform_rot_scale(1.0f, static_cast<float>(col % 4) * 1.57079633f, row % 2 == 1, &t);
            t.tx = static_cast<float>(col) * 20.0f;
            t.ty = static_cast<float>(row) * 20.0f;
            for (int i = 0; i < 5; ++i) {
                const zcoord_tag p{shape[i][0], shape[i][1]}, q{shape[i][2], shape[i][3]};
                zitem* it = item_new_line_typed(&p, &q, 1, 2);
                xform_apply_item(&t, it);
                it->line = static_cast<int16_t>(10 + i * 10);
                itemtree_insert_item(doc, &it, sec);
            }
        }
    }
    zcongopts opts{};
    opts.tolerance = 0.005f;
    opts.rotate = 1;
    opts.negate = 1;
    begincong_time(state, doc, first, opts, 10000);
    state.SetItemsProcessed(state.iterations() * 50000);
    zs.leave();
}
BENCHMARK(BM_BeginCongOver10000Sections)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
