// Design measures, system variables and the costing builtins: #LENRULE
// over a design of 100,000 rule lines (25,000 closed squares), #AREA over
// a design of 4,000 lines and over a layout of 100,000,
// compiled reads of #I, #M and #SCUT on the executor, and COSTTOT over the
// ten quantities of a costed layout.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/lang/builtin_names.h"
#include "kernel/builtins/builtins.h"
#include "kernel/builtins/sysvars.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/level.h"

namespace {

constexpr int SQUARES = 25000;  // 100,000 lines

// A design of `count` 4 x 4 squares of rule type 1 in rows of 250 (made
// once for each count).
zdoc_tag* squares_design(int count = SQUARES)
{
    static zdoc_tag* docs[2] = {nullptr, nullptr};
    zdoc_tag*& doc = docs[count == SQUARES ? 0 : 1];
    if (doc) {
        current_doc_set(doc);
        return doc;
    }
    kernel_start_once();
    doc = bench_design_new();
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, "S", 100, doc->root);
    for (int k = 0; k < count; ++k) {
        const float x = static_cast<float>(k % 250) * 6.0f, y = static_cast<float>(k / 250) * 6.0f;
        const float p[5][2] = {{x, y}, {x + 4, y}, {x + 4, y + 4}, {x, y + 4}, {x, y}};
        for (int e = 0; e < 4; ++e)
            bench_line_put(doc, s, 1 + (k * 4 + e) % 29999, 1, p[e][0], p[e][1], p[e + 1][0], p[e + 1][1], 4.0f);
    }
    current_doc_set(doc);
    return doc;
}

void sysvar_bench(benchmark::State& state, int number, int squares, double expect, double tolerance)
{
    squares_design(squares);
    for (auto _ : state) {
        zstate->value_top = 0;
        msgcode_clear();
        sysvar_number_push(number);
        if (!msgcode_ok() || zstate->value_top != 1) {
            static char why[40];
            std::snprintf(why, sizeof why, "failed: %.6s, %d values", zstate->msgcode.data(), zstate->value_top);
            state.SkipWithError(why);
            break;
        }
        benchmark::DoNotOptimize(zstate->value_stack[1]);
    }
    if (std::abs(zstate->value_stack[1] - expect) > tolerance)
        state.SkipWithError("wrong value");
    zstate->value_top = 0;
}

void BM_LenRule100kLines(benchmark::State& state)
{
    sysvar_bench(state, 161, SQUARES, 400000.0, 1.0);
}
BENCHMARK(BM_LenRule100kLines)->Unit(benchmark::kMillisecond);

// The loop builder refuses one section whose items meet 10,000 times or
// more ("UILSPA"; every shared corner counts), so #AREA of a single design
// is timed on 1,000 squares (4,000 lines).
constexpr int AREA_SQUARES = 1000;

void BM_Area4000Lines(benchmark::State& state)
{
    sysvar_bench(state, 113, AREA_SQUARES, 16.0 * AREA_SQUARES, 1.0);
}
BENCHMARK(BM_Area4000Lines)->Unit(benchmark::kMillisecond);

KVDLib::CCadApp& app();

// A new layout document (unit 1) kept in `doc` for every later run.
zdoc_tag* layout_keep(std::unique_ptr<KVDLib::CCadDoc>& doc)
{
    doc.reset(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* d = doc->GetZDoc();
    d->kind = DOC_LAYOUT;
    d->unit = 1.0f;
    return d;
}

// #AREA of a layout of 100,000 rule lines: 25 designs of 1,000 squares
// (4,000 lines) each, placed once each in :L1; every design's outline is
// classified once and its areas summed.
constexpr int AREA_DESIGNS = 25;

zdoc_tag* area_layout()
{
    static std::unique_ptr<KVDLib::CCadDoc> doc;
    if (doc)
        return doc->GetZDoc();
    zdoc_tag* d = layout_keep(doc);
    zitemtree* l1 = bench_section_add(d->root, "L1", 20000);
    for (int n = 0; n < AREA_DESIGNS; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "AR%d.KVD", n);
        zdoc_tag* design = bench_layout_design(d, name);
        zitemtree* s = bench_section_add(design->root, "S", 100);
        for (int k = 0; k < AREA_SQUARES; ++k) {
            const float x = static_cast<float>(k % 50) * 6.0f, y = static_cast<float>(k / 50) * 6.0f;
            bench_box_put(design, s, 1 + 4 * k, 1, 1, x, y, x + 4, y + 4);
        }
        ztransform_tag at = xform_identity;
        at.tx = static_cast<float>(n % 5) * 320.0f;
        at.ty = static_cast<float>(n / 5) * 140.0f;
        bench_oneup_add(d, l1, 100 + 100 * n, 0, name, at);
    }
    return d;
}

void BM_AreaLayout100kLines(benchmark::State& state)
{
    zdoc_tag* d = area_layout();
    current_doc_set(d);
    for (auto _ : state) {
        zstate->value_top = 0;
        msgcode_clear();
        sysvar_number_push(113);
        if (!msgcode_ok() || zstate->value_top != 1) {
            state.SkipWithError("failed");
            break;
        }
        benchmark::DoNotOptimize(zstate->value_stack[1]);
    }
    if (std::abs(zstate->value_stack[1] - 16.0 * AREA_SQUARES * AREA_DESIGNS) > 1.0)
        state.SkipWithError("wrong value");
    zstate->value_top = 0;
}
BENCHMARK(BM_AreaLayout100kLines)->Unit(benchmark::kMillisecond);

// Compiled code of 300 reads, each followed by an ADD, cycling #I, #M and
// #SCUT, run from the in-memory pages until 10^7 reads are done.
void BM_CompiledSysvarReads(benchmark::State& state)
{
    zdoc_tag* doc = squares_design();
    current_doc_set(doc);
    constexpr int READS = 300;
    std::vector<uint8_t> code{9};
    const int numbers[3] = {6, 7, 60};
    for (int k = 0; k < READS; ++k) {
        code.push_back(130);
        code.push_back(static_cast<uint8_t>(numbers[k % 3]));
        code.push_back(29);
    }
    // The sum goes into a local slot, so that no value is left behind.
    for (int b : {137, 0, 1, 1})
        code.push_back(static_cast<uint8_t>(b));
    var_slot_page_ensure(doc, 65);
    std::memcpy(zstate->icode_pages[52].bytes.data(), code.data(), code.size());
    const long blocks = 10000000 / READS;
    msgcode_clear();
    for (auto _ : state) {
        for (long b = 0; b < blocks; ++b) {
            zstate->value_top = 0;
            zstate->value_mark = 0;
            int32_t pos = 1024;
            icode_execute(0, 0, &pos, 52);
        }
        if (!msgcode_ok()) {
            static char why[40];
            std::snprintf(why, sizeof why, "executor failed: %.6s", zstate->msgcode.data());
            state.SkipWithError(why);
            break;
        }
    }
    const float want = READS / 3 * (25.4f + 1.0f + 120.0f);
    if (std::abs(var_slot_get(doc, 65).real - want) > 1.0f)
        state.SkipWithError("wrong sum");
    zstate->value_top = 0;
    state.SetItemsProcessed(state.iterations() * blocks * READS);
}
BENCHMARK(BM_CompiledSysvarReads)->Unit(benchmark::kMillisecond)->Iterations(3);

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

void rate(zcostcentre* c, int r, const char* text)
{
    textblk_set(&c->rates[r].text, text, static_cast<int>(std::strlen(text)));
    ratetext_scan(text, &c->rates[r]);
}

// A layout of 4 one-ups of two designs, 10 quantities and a route of four
// sheet-based cost centres.
zdoc_tag* ten_quantity_layout()
{
    static std::unique_ptr<KVDLib::CCadDoc> doc;
    if (doc)
        return doc->GetZDoc();
    zdoc_tag* d = layout_keep(doc);
    for (const char* group : {"LAYP.", "LAY."})
        var_define(d, group);
    msgcode_clear();
    zitemtree* l1 = itemtree_node_new();
    section_name_insert(l1, "L1", 20000, d->root);
    for (int n = 0; n < 2; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Q%d.KVD", n);
        bench_layout_design(d, name);
        bench_oneup_add(d, l1, 100 + 200 * n, 0, name, xform_identity);
        bench_oneup_add(d, l1, 200 + 200 * n, 0, name, xform_identity);
    }
    layout_tables_build(d);
    zlayout* l = d->layout;
    l->run = 1000;
    l->loaded = 1;
    l->quantity_count = 10;
    for (int q = 0; q < 10; ++q)
        l->orders[static_cast<size_t>(q)] = 1000 * (q + 1);
    zcostcentre** tail = &l->centres;
    for (int c = 0; c < 4; ++c) {
        zcostcentre* centre = zcostcentre_new();
        centre->used = 1;
        centre->type = 1 + c % 3;
        rate(centre, RATE_MKRS, "10+#RUN/1000");
        rate(centre, RATE_SPD, "5000");
        rate(centre, RATE_COSTH, "60");
        *tail = centre;
        tail = &centre->next;
    }
    for (int i = 0; i < l->item_count; ++i)
        l->items[i]->order = 5000;
    return d;
}

void BM_CostTotTenQuantities(benchmark::State& state)
{
    zdoc_tag* d = ten_quantity_layout();
    current_doc_set(d);
    const int costtot = 73;
    for (auto _ : state) {
        for (int q = 1; q <= 10; ++q) {
            zstate->value_top = 0;
            msgcode_clear();
            valstack_push(static_cast<float>(q));
            builtin_dispatch(costtot);
            if (!msgcode_ok())
                state.SkipWithError("COSTTOT failed");
            benchmark::DoNotOptimize(zstate->value_stack[1]);
        }
    }
    zstate->value_top = 0;
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_CostTotTenQuantities)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
