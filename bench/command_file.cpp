// A designer's loop as a command file read through the run-command entry:
// X = X + I*2 with a reset above 1,000,000, Y and I counted, GOTo back (nine
// statements a pass: the SET, IF, ENDIf and GOTo lines). Run with the
// statements kept after their first compile and compiled at every fetch, for
// 100,000 passes and for the 10-million-pass loop, beside the same loop run by
// the Lua 5.4 interpreter (lua5.4 on the path) for the ratio, both as the
// command file has it and as Lua users write it (locals, a numeric for). A file of
// statements that each run once shows what keeping costs where nothing is
// run twice.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/bench_fixture.h"
#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/stmt_cache.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int STATEMENTS_PER_PASS = 9;

// A started kernel with a current document and a temporary command file.
struct LoopFile {
    zdoc_tag* doc = nullptr;
    std::string path;

    explicit LoopFile(const std::string& text)
    {
        kernel_start_once();
        interp_reset();
        msgcode_clear();
        if (menustate == nullptr)
            menustate_create();
        doc = bench_current_doc_new();
        char name[] = "/tmp/kvd_loopXXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            path = name;
            std::ofstream(path) << text;
        }
    }
    ~LoopFile()
    {
        current_doc_set(nullptr);
        doc_free(doc);
        if (!path.empty())
            std::remove(path.c_str());
        stmt_cache_on = true;
    }
    // Writes the file again: the next run reads a new version of it, with
    // nothing kept from the runs before.
    void rewrite(const std::string& text)
    {
        if (!path.empty())
            std::ofstream(path, std::ios::trunc) << text;
    }
    // Runs the file through the entry; false with the code on failure.
    bool run(benchmark::State& state)
    {
        std::string command = "REAd " + path;
        char code[MSGCODE_LEN];
        command_run_entry(command.c_str(), code);
        if (code[0] != ' ') {
            state.SkipWithError(("the file failed: " + std::string(code, MSGCODE_LEN)).c_str());
            return false;
        }
        return true;
    }
};

std::string loop_text(long passes)
{
    return "SET X=0\nSET Y=0\nSET I=0\n"
           "LABel 1\n"
           "SET X=X+I*2\n"
           "IF X>1000000\n"
           "SET X=0\n"
           "ENDIf\n"
           "SET Y=Y+1\n"
           "SET I=I+1\n"
           "IF I<" +
           std::to_string(passes) + "\nGOTo 1\nENDIf\n";
}

// Arguments: passes, and 1 to keep compiled statements or 0 to compile each
// fetch.
void BM_CommandFileLoop(benchmark::State& state)
{
    long passes = state.range(0);
    LoopFile file(loop_text(passes));
    if (file.path.empty()) {
        state.SkipWithError("no temporary file");
        return;
    }
    stmt_cache_on = state.range(1) != 0;
    for (auto _ : state)
        if (!file.run(state))
            break;
    float y = 0;
    var_get_real(file.doc, "Y", &y);
    state.counters["Y"] = y;
    double statements = static_cast<double>(state.iterations()) * static_cast<double>(passes) * STATEMENTS_PER_PASS;
    state.counters["statements/s"] = benchmark::Counter(statements, benchmark::Counter::kIsRate);
    state.counters["ns/statement"] =
        benchmark::Counter(statements * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * passes);
}
BENCHMARK(BM_CommandFileLoop)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Args({10000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Runs a Lua 5.4 chunk that prints "<seconds> <Y>" and times each run by the
// seconds it reports (os.clock inside the interpreter), so that the
// interpreter's start-up is left out.
void lua_loop_run(benchmark::State& state, const std::string& script)
{
    std::string command = "lua5.4 -e \"" + script + "\" 2>/dev/null";
    for (auto _ : state) {
        FILE* p = popen(command.c_str(), "r");
        double seconds = -1;
        long y = 0;
        if (p != nullptr) {
            if (std::fscanf(p, "%lf %ld", &seconds, &y) != 2)
                seconds = -1;
            pclose(p);
        }
        if (seconds < 0) {
            state.SkipWithError("lua5.4 is not on the path");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["Y"] = static_cast<double>(y);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same loop in Lua 5.4 written as the command file has it: globals and a
// goto back to the top.
void BM_LuaLoop(benchmark::State& state)
{
    lua_loop_run(state, "local t0 = os.clock() "
                        "X, Y, I = 0, 0, 0 "
                        "::l1:: X = X + I * 2 "
                        "if X > 1000000 then X = 0 end "
                        "Y = Y + 1; I = I + 1 "
                        "if I < " +
                            std::to_string(state.range(0)) +
                            " then goto l1 end "
                            "io.write(string.format('%.6f %d', os.clock() - t0, Y))");
}
BENCHMARK(BM_LuaLoop)->Arg(100000)->Arg(10000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same loop as Lua users write it: local variables and a numeric for.
void BM_LuaLoopLocal(benchmark::State& state)
{
    lua_loop_run(state, "local t0 = os.clock() "
                        "local X, Y = 0, 0 "
                        "for I = 0, " +
                            std::to_string(state.range(0) - 1) +
                            " do X = X + I * 2 "
                            "if X > 1000000 then X = 0 end "
                            "Y = Y + 1 end "
                            "io.write(string.format('%.6f %d', os.clock() - t0, Y))");
}
BENCHMARK(BM_LuaLoopLocal)->Arg(100000)->Arg(10000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 20,000 different statements, each run once: keeping them (argument 1)
// against compiling only (0). The file is written again before each run
// (outside the timing), so every run reads and compiles it afresh and no
// statement kept by a run before serves it.
void BM_CommandFileOnce(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "SET V" + std::to_string(i % 50) + "=" + std::to_string(i) + "*2+" + std::to_string(i % 7) + "\n";
    LoopFile file(text);
    if (file.path.empty()) {
        state.SkipWithError("no temporary file");
        return;
    }
    stmt_cache_on = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        file.rewrite(text);
        state.ResumeTiming();
        if (!file.run(state))
            break;
    }
    state.counters["ns/statement"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 20000 * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CommandFileOnce)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
