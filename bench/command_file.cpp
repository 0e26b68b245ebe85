// A designer's loop as a command file read through the run-command entry:
// X = X + I*2 with a reset above 1,000,000, Y and I counted, GOTo back;
// 100,000 iterations of nine statements each (the SET, IF, ENDIf and GOTo
// lines a pass fetches). The same loop in Lua is in the comment at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr int ITERATIONS = 100000;
constexpr int STATEMENTS_PER_ITERATION = 9;

void BM_CommandFileLoop(benchmark::State& state)
{
    kernel_start_once();
    interp_reset();
    msgcode_clear();
    if (menustate == nullptr)
        menustate_create();
    zdoc_tag* doc = doc_new();
    doc->in_use = 1;
    doc->unit = 1.0f;
    doc->root = section_node_new("");
    itemref_init(doc, doc->root, &doc->pos);
    current_doc_set(doc);
    char path[] = "/tmp/kvd_loopXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    std::ofstream(path) << "SET X=0\nSET Y=0\nSET I=0\n"
                           "LABel 1\n"
                           "SET X=X+I*2\n"
                           "IF X>1000000\n"
                           "SET X=0\n"
                           "ENDIf\n"
                           "SET Y=Y+1\n"
                           "SET I=I+1\n"
                           "IF I<"
                        << ITERATIONS << "\nGOTo 1\nENDIf\n";
    std::string command = std::string("REAd ") + path;
    float y = 0;
    for (auto _ : state) {
        char code[MSGCODE_LEN];
        command_run_entry(command.c_str(), code);
        if (code[0] != ' ')
            state.SkipWithError(("the loop failed: " + std::string(code, MSGCODE_LEN)).c_str());
    }
    var_get_real(doc, "Y", &y);
    state.counters["Y"] = y;
    state.counters["statements/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * ITERATIONS * STATEMENTS_PER_ITERATION, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * ITERATIONS);
    current_doc_set(nullptr);
    doc_free(doc);
    std::remove(path);
}
BENCHMARK(BM_CommandFileLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// The loop in Lua 5.4, for the ratio:
//   X, Y, I = 0, 0, 0
//   ::l1:: X = X + I * 2
//   if X > 1000000 then X = 0 end
//   Y = Y + 1; I = I + 1
//   if I < 100000 then goto l1 end

}  // namespace

BENCHMARK_MAIN();
