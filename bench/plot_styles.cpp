// Plotting-style look-up: one million items matched against a style of 20
// entries that split 50 rule-type classes by type code. Items arrive in runs
// of one class (as the items of one section do), or with the class changing
// at every item, which defeats the six-class cache.

#include <benchmark/benchmark.h>

#include <vector>

#include "kernel/runtime/plot_styles.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/plot_style_lookup.h"

namespace {

constexpr int kClasses = 50;
constexpr int kRules = 20;
constexpr int kMatches = 1000000;

// Entry r accepts the type codes 5r+1 .. 5r+5 (the last entry everything
// else), so the classes spread over all 20 entries.
zplotstyle* style_make()
{
    zplotstyle* s = style_record_new();
    zstyleentry** at = &s->entries;
    for (int r = 0; r < kRules; ++r) {
        zstyleentry* e = style_entry_new();
        e->code = r + 1;
        e->tool = -1;
        if (r + 1 < kRules) {
            filter_set_value(CK_TYPE, int16_t(5 * r + 1), &e->filter);
            filter_add_range(CK_TYPE, int16_t(5 * r + 2), int16_t(5 * r + 5), &e->filter);
        }
        *at = e;
        at = &e->next;
    }
    return s;
}

std::vector<zitem*> classes_make()
{
    std::vector<zitem*> items;
    for (int c = 0; c < kClasses; ++c) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        zlineitem* l = item_as_line(it);
        l->type = int16_t(2 * c + 1);
        l->pointage = 2;
        l->seg.radius = -1;
        l->seg.end = {10, 0};
        l->seg.length = 10;
        items.push_back(it);
    }
    return items;
}

void run(benchmark::State& state, int run_length)
{
    kernel_start_once();
    zdoc_tag* doc = doc_new();
    zplotstyle* style = style_make();
    std::vector<zitem*> items = classes_make();
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMatches; ++i) {
            int32_t kind;
            float value;
            int16_t number;
            style_rule_match(items[(i / run_length) % kClasses], doc, style, &kind, &value, &number);
            sum += kind;
        }
    }
    benchmark::DoNotOptimize(sum);
    for (zitem* it : items) item_free(&it);
    plotstyle_free(&style);
    doc_free(doc);
}

void BM_StyleMatchRuns(benchmark::State& state) { run(state, 100); }
void BM_StyleMatchEveryItemNewClass(benchmark::State& state) { run(state, 1); }

BENCHMARK(BM_StyleMatchRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleMatchEveryItemNewClass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
