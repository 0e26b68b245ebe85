// Run-command overhead: a command text that does nothing run through the
// run-command entry (fetch, dispatch, report and option reset of one step).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/run_command.h"
#include "kernel/core/zstate.h"

static void BM_RunCommandNothing(benchmark::State& state)
{
    kernel_start_once();
    char code[MSGCODE_LEN];
    int64_t failures = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            command_run_entry("ZOOM", code);
            failures += code[0] != ' ';
        }
    }
    state.counters["failures"] = static_cast<double>(failures);
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RunCommandNothing)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
