// LIBRARY calls of a one-line routine file without arguments: 100,000 calls
// made straight through the builtin, each keeping the caller's expression state (value
// stacks nearly full, a long command text and a full list of statement names:
// about 30 KB copied out and back), pushing the routine's level, running its
// line and giving back real slot 1. The time per call is the figure.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench/bench_fixture.h"
#include "kernel/builtins/builtins.h"
#include "kernel/builtins/library_call.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int CALLS = 100000;
constexpr int LIBRARY = 152;

// The caller's state as a long statement leaves it: 1,500 values, 3,500
// bytes of texts in 100 texts, 170 statement names, a 4,000-character text.
void caller_state_fill()
{
    zstate_rec* z = zstate;
    z->value_top = 0;
    z->text_top = 0;
    for (int i = 0; i < 1500; ++i)
        valstack_push(static_cast<float>(i));
    std::string t(35, 't');
    for (int i = 0; i < 100; ++i)
        textstack_push(t.data(), static_cast<int>(t.size()));
    z->stmt_name_count = 170;
    std::memset(z->cmdtext.data() + 1, 'C', 4000);
    z->cmdlen = 4000;
}

void BM_LibraryCallsOfAOneLineRoutine(benchmark::State& st)
{
    kernel_start_once();
    interp_reset();
    msgcode_clear();
    if (menustate == nullptr)
        menustate_create();
    zdoc_tag* doc = bench_current_doc_new();
    doc->open = 1;
    char name[] = "/tmp/kvd_libXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        st.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    std::string path = name;
    std::ofstream(path) << "SET QR=7\n";
    // A file written this instant is read afresh at every open until the
    // file system's clock has surely moved past its times.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    caller_state_fill();
    const int16_t values = zstate->value_top;
    const int16_t texts = zstate->text_top;
    double seconds = 0.0;
    for (auto _ : st) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < CALLS; ++i) {
            textstack_push(path.data(), static_cast<int>(path.size()));
            valstack_push(0.0f);   // text arguments
            valstack_push(1.0f);   // all arguments with the name
            builtin_dispatch(LIBRARY);
            if (!msgcode_ok() || zstate->value_stack[zstate->value_top] != 7.0f) {
                st.SkipWithError(("the call failed: " + std::string(zstate->msgcode.data(), MSGCODE_LEN)).c_str());
                break;
            }
            zstate->value_top = values;
            zstate->text_top = texts;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    st.counters["us_per_call"] = seconds * 1e6 / (static_cast<double>(CALLS) * static_cast<double>(st.iterations()));
    current_doc_set(nullptr);
    doc_free(doc);
    std::remove(path.c_str());
}
BENCHMARK(BM_LibraryCallsOfAOneLineRoutine)->Unit(benchmark::kMillisecond)->Iterations(1);

// The call's own share: the caller's state kept and put back 100,000 times.
void BM_ExpressionStateKeptAndPutBack(benchmark::State& st)
{
    kernel_start_once();
    interp_reset();
    caller_state_fill();
    double seconds = 0.0;
    for (auto _ : st) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < CALLS; ++i) {
            zexprstate keep;
            expr_state_save(&keep);
            benchmark::DoNotOptimize(keep);
            expr_state_restore(keep);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    st.counters["us_per_call"] = seconds * 1e6 / (static_cast<double>(CALLS) * static_cast<double>(st.iterations()));
}
BENCHMARK(BM_ExpressionStateKeptAndPutBack)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
