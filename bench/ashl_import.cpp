// ASHL drawing import: ashl_import turns a millimetre drawing of 200,000
// lines on one layer into a design with the built-in score tuning (aim: 2 s).
// Its peer in the same run reads the same drawing with vtlReadFile and does
// nothing else, so the ratio of the two is what the import adds to the read.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

#include "bench/ashl_bench_writer.h"
#include "bench/bench_fixture.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_import.h"

namespace {

constexpr int LINES = 200000;

// The drawing: classes "file" 10, "gobject" 3, "line" 2; one layer "Cut";
// one model of LINES lines on it.
struct drawing_file : bench_drawing_file {
    drawing_file()
    {
        std::string s = ashl_lines_drawing_head(LINES, true);
        std::mt19937 rng(1);
        std::string body;
        for (int i = 0; i < LINES; i++) {
            double p[6];
            for (int k = 0; k < 6; k++)
                p[k] = k == 2 || k == 5 ? 1.0 : 1.0 + (rng() % 100000) / 1024.0;
            ashl_line_put(s, body, 0, p);
        }
        ashl_drawing_end(s);
        write(s, "ashl_import_bench");
    }
};

const drawing_file& drawing()
{
    static drawing_file d;
    return d;
}

void BM_AshlImport(benchmark::State& state)
{
    kernel_start_once();
    const drawing_file& d = drawing();
    for (auto _ : state) {
        state.PauseTiming();
        zdoc_tag* doc = bench_design_new();
        std::snprintf(doc->name, sizeof doc->name, "%s", d.path.c_str());
        char code[7] = "      ";
        state.ResumeTiming();
        ashl_import(doc, "", code);
        state.PauseTiming();
        if (code[0] != ' ')
            state.SkipWithError("import failed");
        current_doc_set(nullptr);
        doc_free(doc);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_AshlImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AshlImportReadOnly(benchmark::State& state)
{
    const drawing_file& d = drawing();
    for (auto _ : state) {
        vtlDoc* doc = vtlReadFile(d.path.c_str());
        if (doc == nullptr) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(doc->models->objects);
        vtlFreeDoc(doc);
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_AshlImportReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
