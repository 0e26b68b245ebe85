// The DXF export writer over 1,000,000 items (a third each lines, arcs and
// texts) made once in memory: bytes of output per second on one core, with
// the peak resident size after the run; the whole save of such a design
// through the export driver (processed scan, special-rule step, writer) in
// both formats; and the HPGL reader over a plot of 5,000,000 pen-down pairs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/exchange/dxf_export.h"
#include "kernel/exchange/export_drive.h"
#include "kernel/exchange/export_out.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/exchange/hpgl_command.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

// Times writing a large generated design to disk and parsing a large generated plot. items()
// builds its list once into a function static; the plain DXF benchmark hands those items straight
// to the writer, while save_doc copies them into a sectioned document that both save benchmarks
// share. The HPGL benchmark uses neither and writes its own plot file first. Setup comes before
// each timed loop. The shared data stays in memory until the process ends, so the peak memory
// figures also depend on which benchmarks ran earlier.
constexpr int ITEMS = 1000000;
constexpr int PD_PAIRS = 5000000;

std::vector<zitem*>& items()
{
    // Filled on the first call; later calls return the same pointers, so a caller must not free or
    // consume the items.
    static std::vector<zitem*> list;
    if (!list.empty())
        return list;
    list.reserve(ITEMS);
    for (int i = 0; i < ITEMS; ++i) {
        zitem* it = nullptr;
        // A grid of 1,000 columns 1.25 apart and rows 0.75 apart: item 2503 falls in column 503 of
        // row 2, at x 628.75, y 1.5.
        float x = static_cast<float>(i % 1000) * 1.25f, y = static_cast<float>(i / 1000) * 0.75f;
        switch (i % 3) {
        case 0: {
            item_new(&it, TLINE);
            it->type = static_cast<int16_t>(1 + i % 3);
            zgeomline_tag& s = item_as_line(it)->seg;
            s = zgeomline_tag{12.5f, -1.0f, {x, y}, {x + 10.0f, y + 7.5f}, {0, 0}, 0.0f};
            break;
        }
        case 1: {
            item_new(&it, TLINE);
            it->type = 2;
            zgeomline_tag& s = item_as_line(it)->seg;
            // A quarter circle about (x, y): start and end both lie 5 from it, one along x and one
            // along y, with a sweep of pi/2.
            s = zgeomline_tag{3.0f, 5.0f, {x + 5.0f, y}, {x, y + 5.0f}, {x, y}, 1.5707964f};
            break;
        }
        default: {
            item_new(&it, TPLOTTEXT);
            zplottext* t = item_as_text(it);
            t->just = 6;
            t->size = 2.5f;
            t->pos = {x, y};
            t->expansion = 1.0f;
            const char* text = "PANEL 12 +/- 0.5";
            textblk_new(text, static_cast<int>(std::strlen(text)), &t->text);
            plottext_measure(bench_doc(), t);
            break;
        }
        }
        list.push_back(it);
    }
    return list;
}

void BM_DxfExportMillionItems(benchmark::State& state)
{
    zdoc_tag* doc = bench_doc();
    std::vector<zitem*>& list = items();
    std::string file = "/tmp/kvd_bench_export.dxf";
    long bytes = 0;
    for (auto _ : state) {
        char code[7] = "      ";
        // The writer is driven in a fixed order: open, tables, entities, close. The size is taken
        // after the close, so that output still buffered is not missed.
        dxf_out_open(file.c_str(), "", nullptr, code);
        dxf_out_tables(nullptr, nullptr, 1.0f);
        for (zitem* it : list)
            dxf_out_entity(doc, nullptr, it);
        dxf_out_close(nullptr, code);
        struct stat st {};
        stat(file.c_str(), &st);
        bytes = static_cast<long>(st.st_size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kb()) / 1024.0;
    std::remove(file.c_str());
}
BENCHMARK(BM_DxfExportMillionItems)->Unit(benchmark::kMillisecond)->Iterations(3);

// A design of the same million items in 40 sections of 25,000 lines.
zdoc_tag* save_doc()
{
    static zdoc_tag* doc = nullptr;
    if (doc != nullptr)
        return doc;
    bench_doc();
    doc = doc_new();
    doc->root = section_node_new("");
    doc->open = 1;
    doc->in_use = 1;
    doc->use_count = 1;
    doc->kind = DOC_DESIGN;
    itemref_init(doc, doc->root, &doc->pos);
    std::vector<zitem*>& list = items();
    zitemtree* section = nullptr;
    for (int i = 0; i < ITEMS; ++i) {
        int line = i % 25000;
        if (line == 0) {
            char name[16];
            std::snprintf(name, sizeof name, "P%d", i / 25000);
            section = section_node_new("");
            section_name_insert(section, name, 100 + i / 25000, doc->root);
        }
        // A copy, because the tree takes the item while the list from items() must stay usable for
        // the plain export.
        zitem* it = item_copy(list[static_cast<size_t>(i)]);
        // With 25,000 items to a section the number stays within the int16_t limit of 32,767.
        it->line = static_cast<int16_t>(line + 1);
        itemtree_insert_item(doc, &it, section);
    }
    return doc;
}

void save_through_driver(benchmark::State& state, int mode, const char* file)
{
    zdoc_tag* doc = save_doc();
    // The driver gets the path through the document's name. Both formats share the document, so
    // each run sets it again.
    std::strcpy(doc->name, file);
    const long before = peak_rss_kb();   // the design in memory, before any export
    long bytes = 0;
    for (auto _ : state) {
        // Cleared each round so that the test below reflects this export alone; a failure ends the
        // loop with bytes at the last good size, or 0.
        msgcode_clear();
        export_drive(doc, nullptr, mode, 0, "");
        if (!msgcode_ok()) {
            state.SkipWithError("the export failed");
            break;
        }
        struct stat st {};
        stat(file, &st);
        bytes = static_cast<long>(st.st_size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ITEMS);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kb()) / 1024.0;
    // A difference of two peaks, not of current use: it shows how far the export rose above the
    // highest point reached before it.
    state.counters["export_rss_MB"] = static_cast<double>(peak_rss_kb() - before) / 1024.0;
    std::remove(file);
}

void BM_DxfSaveMillionItems(benchmark::State& state)
{
    save_through_driver(state, 0, "/tmp/kvd_bench_save.dxf");
}
BENCHMARK(BM_DxfSaveMillionItems)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EpsSaveMillionItems(benchmark::State& state)
{
    out_clock_set(nullptr);
    save_through_driver(state, 3, "/tmp/kvd_bench_save.eps");
}
BENCHMARK(BM_EpsSaveMillionItems)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HpglReadFiveMillionPairs(benchmark::State& state)
{
    zdoc_tag* doc = bench_doc();
    std::string file = "/tmp/kvd_bench_plot.plt";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fputs("IN;SP1;PU0,0;", f);
        // Each pair draws one stroke and moves to the next start: i = 0 gives PD40000,123456 and
        // PU0,120000, so the second stroke runs from 0,120000 to 40001,123457. Pen-down x stays at
        // 40000 or more and pen-up x below it, so no stroke has zero length.
        for (int i = 0; i < PD_PAIRS; ++i)
            std::fprintf(f, "PD%d,%d;PU%d,%d;\n", 40000 + i % 40000, 123456 + i % 777, i % 40000, 120000 + i % 999);
        std::fclose(f);
    }
    struct stat st {};
    stat(file.c_str(), &st);
    std::strcpy(doc->name, file.c_str());
    for (auto _ : state) {
        zitem* list = nullptr;
        zhpglgroup* groups = nullptr;
        msgcode_clear();
        hpgl_read(doc, nullptr, &list, &groups);
        // Freeing the result is kept out of the reading time, and happens each round before the
        // pointers go out of scope.
        state.PauseTiming();
        itemlist_free(&list);
        hpgl_groups_free(&groups);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(st.st_size));
    state.counters["plot_MB"] = static_cast<double>(st.st_size) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kb()) / 1024.0;
    std::remove(file.c_str());
}
BENCHMARK(BM_HpglReadFiveMillionPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
