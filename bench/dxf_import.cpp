// Importing DXF files: a drawing of 2,000 layers by 300 lines each (600,000
// LINEs), read by dxf_read alone, and imported whole (the CAD restore into
// attribute sections, a 200-entry tuning read, matched and applied, the
// sections distributed and the design finished), each import timed in two
// parts, its read and everything after it. Beside them: one attribute
// matched against the 200 entries, the destination of a layer code looked
// up, a section of 30,000 entries rebalanced, and a design placed 500 times
// detected as a layout and flattened.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/exchange/import_attr.h"
#include "kernel/exchange/import_finish.h"
#include "kernel/exchange/import_restore.h"
#include "kernel/exchange/import_tune.h"
#include "kernel/files/doc_skeleton.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/readers/dxf_read.h"

namespace {

constexpr int LAYERS = 2000;
constexpr int LINES_PER_LAYER = 300;
constexpr int ENTRIES = 200;

void put(std::string& s, int code, const char* v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d\n%s\n", code, v);
    s += buf;
}

void put(std::string& s, int code, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d\n%.4f\n", code, v);
    s += buf;
}

std::string temp_dir()
{
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/kvd_benchimportXXXXXX";
        dir = mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
    }
    return dir;
}

const std::string& drawing_path()
{
    static std::string path;
    if (!path.empty())
        return path;
    std::string s;
    s.reserve(static_cast<size_t>(LAYERS) * LINES_PER_LAYER * 90);
    put(s, 0, "SECTION");
    put(s, 2, "ENTITIES");
    for (int l = 0; l < LAYERS; ++l) {
        char layer[16];
        std::snprintf(layer, sizeof layer, "L%d", l);
        for (int i = 0; i < LINES_PER_LAYER; ++i) {
            put(s, 0, "LINE");
            put(s, 8, layer);
            put(s, 10, l * 10.0);
            put(s, 20, i * 1.0);
            put(s, 30, 0.0);
            put(s, 11, l * 10.0 + 5.0);
            put(s, 21, i * 1.0);
            put(s, 31, 0.0);
        }
    }
    put(s, 0, "ENDSEC");
    put(s, 0, "EOF");
    path = temp_dir() + "/LAYERS.DXF";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(s.data(), 1, s.size(), f);
        std::fclose(f);
    }
    return path;
}

// 199 entries for single layers (each tenth layer) and one for the rest.
const std::string& tuning_path()
{
    static std::string path;
    if (!path.empty())
        return path;
    std::string s = "0 0 0 2\n";
    for (int e = 0; e < ENTRIES - 1; ++e)
        s += "L" + std::to_string(e * 10) + " * *\n0 " + std::to_string(1 + e % 3) + " 2\n";
    s += "* * *\n0 1 2\n";
    path = temp_dir() + "/LAYERS.TUN";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fputs(s.c_str(), f);
        std::fclose(f);
    }
    return path;
}

void BM_DxfReadLayers(benchmark::State& state)
{
    kernel_start_once();
    const std::string& p = drawing_path();
    std::vector<zdxfdesign> designs(DXF_DESIGNS);
    for (auto _ : state) {
        std::memset(designs.data(), 0, sizeof(zdxfdesign) * designs.size());
        int32_t count = 0;
        zitem* layers = nullptr;
        zitem* attrs = nullptr;
        zitem* fonts = nullptr;
        char code[7] = "      ";
        float unit = 1.0f;
        dxf_read(p.c_str(), nullptr, "", designs.data(), &count, &layers, &attrs, &fonts, code, &unit);
        if (code[0] != ' ')
            state.SkipWithError("the drawing did not read");
        state.PauseTiming();
        for (int i = 0; i < count; ++i)
            itemlist_free(&designs[static_cast<size_t>(i)].items);
        itemlist_free(&attrs);
        itemlist_free(&fonts);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DxfReadLayers)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The whole import: the read, then everything after it (the build of the
// attribute sections, the tuning read and applied, distribution, finish).
// The counters split each iteration at the end of the read, so that the
// work after it is set against the read that the import itself ran, in the
// same memory as the rest of the import (the read of BM_DxfReadLayers reuses
// the records its previous round freed in the order it made them).
void BM_DxfImportWhole(benchmark::State& state)
{
    kernel_start_once();
    const std::string& p = drawing_path();
    const std::string& t = tuning_path();
    double read_ms = 0, build_ms = 0, finish_ms = 0;
    for (auto _ : state) {
        zdoc_tag* doc = bench_design_new();
        std::snprintf(doc->name, DOC_NAME_LEN, "%s", p.c_str());
        auto t0 = std::chrono::steady_clock::now();
        zcadread r{};
        if (!import_cad_read(doc, 4, nullptr, "", &r))
            state.SkipWithError("the drawing did not read");
        auto t1 = std::chrono::steady_clock::now();
        import_cad_build(doc, 4, &r);
        auto t2 = std::chrono::steady_clock::now();
        zimporttune* tune = tuning_new();
        if (!msgcode_ok() || tuning_file_read(t.c_str(), "DXF", 3, tune) != 0)
            state.SkipWithError("the import did not start");
        import_complete(doc, 4, tune, 1.0f);
        auto t3 = std::chrono::steady_clock::now();
        read_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        build_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
        finish_ms += std::chrono::duration<double, std::milli>(t3 - t2).count();
        state.PauseTiming();
        tuning_free(&tune);
        current_doc_set(nullptr);
        doc_free(doc);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = benchmark::Counter(read_ms / n);
    state.counters["build_ms"] = benchmark::Counter(build_ms / n);
    state.counters["finish_ms"] = benchmark::Counter(finish_ms / n);
    // Everything after the read: the aim is that it stays below read_ms.
    state.counters["after_read_ms"] = benchmark::Counter((build_ms + finish_ms) / n);
}
BENCHMARK(BM_DxfImportWhole)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One attribute against the 200 entries; only the last one takes it.
void BM_ImportMatchOne(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = bench_design_new();
    zimporttune* tune = tuning_new();
    tuning_file_read(tuning_path().c_str(), "DXF", 3, tune);
    zimpattr a{};
    std::snprintf(a.column1, sizeof a.column1, "L7");
    std::snprintf(a.column2, sizeof a.column2, "CONTINUOUS");
    std::snprintf(a.column3, sizeof a.column3, "7");
    uint8_t used[TUNE_ENTRIES] = {};
    int counter = 0;
    for (auto _ : state) {
        import_match_one(doc, tune, tune->entry_count, 3, used, &counter, &a);
        benchmark::DoNotOptimize(a.tuning_entry);
    }
    if (a.tuning_entry != ENTRIES - 1)
        state.SkipWithError("the last entry did not take the attribute");
    tuning_free(&tune);
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_ImportMatchOne);

// The destination of a design's layer code "0" in a new skeleton.
void BM_LayerPathLookup(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = bench_design_new();
    zitemtree* root = itemtree_node_new();
    section_make_blank(root);
    document_sections_init(doc, root, 0);
    for (auto _ : state) {
        bool not_placed = false;
        zitemtree* d = layer_code_destination(doc, root, 4, false, "0", "L0", false, false, &not_placed);
        benchmark::DoNotOptimize(d);
    }
    itemtree_free(&root);
    current_doc_set(nullptr);
    doc_free(doc);
}
BENCHMARK(BM_LayerPathLookup);

// A section of 30,000 lines given a balanced tree.
void BM_Rebalance30000(benchmark::State& state)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zdoc_tag* doc = bench_design_new();
        zitemtree* s = itemtree_node_new();
        section_name_insert(s, "S", 100, doc->root);
        for (int i = 1; i <= 30000; ++i) {
            zitem* l = bench_line_new(static_cast<float>(i), 0, static_cast<float>(i), 1, 1);
            l->line = static_cast<int16_t>(i);
            itemtree_insert_item(doc, &l, s);
        }
        state.ResumeTiming();
        itemtree_rebalance(doc->root);
        state.PauseTiming();
        current_doc_set(nullptr);
        doc_free(doc);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Rebalance30000)->Unit(benchmark::kMillisecond);

// A design of 40 lines placed 500 times: detected as a layout and flattened.
void BM_DetectAndFlatten500(benchmark::State& state)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zdoc_tag* doc = bench_design_new();
        zdoc_tag* b = doc_new();
        std::snprintf(b->name, DOC_NAME_LEN, "ONEUP");
        b->root = section_node_new("");
        b->open = b->in_use = 1;
        b->head = doc;
        doc->next = b;
        for (int i = 0; i < 40; ++i) {
            zitem* l = bench_line_new(0, static_cast<float>(i), 50, static_cast<float>(i), 1);
            l->line = static_cast<int16_t>(100 + i);
            itemtree_insert_item(b, &l, b->root);
        }
        for (int k = 0; k < 500; ++k) {
            zitem* it = item_new_section();
            zsectitem* s = item_as_section(it);
            std::memset(s->name, ' ', sizeof s->name);
            s->name[0] = 'N';
            s->include = 1;
            std::snprintf(s->path, sizeof s->path, "ONEUP");
            s->placement = ztransform_tag{(k % 25) * 60.0f, (k / 25) * 60.0f, 1, 0, 0, 1};
            s->line = static_cast<int16_t>(10 + k * 10);
            itemtree_insert_item(doc, &it, doc->root);
        }
        state.ResumeTiming();
        const int depth = layout_detect(doc, 165.0f, 0);
        layout_flatten(doc, 0);
        state.PauseTiming();
        if (depth != 1)
            state.SkipWithError("no layout detected");
        current_doc_set(nullptr);
        doc_free(doc);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DetectAndFlatten500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
