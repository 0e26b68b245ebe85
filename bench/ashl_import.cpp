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
        std::string s(64, '\0');
        put_be32(s, 0, 0x00ABCDE1);
        put_be32(s, 4, 7);
        const size_t classes = s.size();
        put_long(s, 3);
        put_text(s, "file");
        put_long(s, 10);
        put_text(s, "gobject");
        put_long(s, 3);
        put_text(s, "line");
        put_long(s, 2);
        const size_t layers = s.size();
        put_long(s, 1);
        put_long(s, 4);
        s += "Cut";   // a name of 3 characters and its count byte
        put_long(s, 1);
        put_long(s, 1);
        put_long(s, 0);
        put_long(s, 0);
        put_long(s, 0);
        s += static_cast<char>(0);   // 0.0
        const size_t vars = s.size();
        put_long(s, 0);
        put_long(s, 5);
        put_text(s, "$END");
        const size_t data = s.size();
        put_be32(s, 8, static_cast<uint32_t>(data));
        put_be32(s, 12, static_cast<uint32_t>(classes));
        put_be32(s, 16, static_cast<uint32_t>(layers));
        put_be32(s, 24, static_cast<uint32_t>(vars));
        put_long(s, 2);
        s += "D";
        for (int v : {1, 2, 3, 4})
            put_long(s, v);   // short params
        put_long(s, 0);       // text of length 0
        put_long(s, 0);       // no work planes
        put_long(s, 1);       // one model
        put_long(s, 2);
        s += "M";
        put_long(s, 0);
        put_long(s, 0);
        put_long(s, 0);
        put_long(s, LINES);
        std::mt19937 rng(1);
        std::string body;
        for (int i = 0; i < LINES; i++) {
            body.clear();
            for (int v : {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0})
                put_long(body, v);   // style, width, colour, spare, layer 0, aux, empty attributes
            for (int k = 0; k < 6; k++)
                put_real6(body, k == 2 || k == 5 ? 0.0 + 1.0 : 1.0 + (rng() % 100000) / 1024.0);
            put_long(body, 0);   // no arrows
            put_long(body, 0);
            put_long(s, 2);
            put_long(s, static_cast<int32_t>(body.size()));
            s += body;
        }
        put_long(s, 0);   // no sheets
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
