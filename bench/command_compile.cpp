// Benchmark of the command-line compiler: a command file of 20,000
// statements of mixed shapes is read statement by statement, each statement
// is compiled with its options and run on the executor up to its command,
// as the fetch does. Reports statements a second and the peak resident size.

#include "kernel/runtime/block_cache.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/source_file.h"
#include "kernel/lang/token_tables.h"
#include "kernel/core/zstate.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Shapes are dealt out in this order by index modulo the table's length; 20,000 is 1,666 rounds of
// twelve and 8 more, so the first eight come 1,667 times and the last four 1,666.
const char* const STATEMENTS[] = {
    "TO 10,20",
    "BY X 5",
    "ASIZE 2.5",
    "CLEar",
    "OPTion ECHo ON",
    "TUNe BW 1 2 3",
    "RADius 5 WIDth 3",
    "CIRcle RADius 12.5",
    "SEArch /a/b,TI",
    "UNIts mm",
    "DELete (A,5) (B,7)..(B,9)",
    "PLOt JPEG 5,6 SCAle 2",
};
constexpr int COUNT = 20000;

// Owns the state records and the command file for one call of the benchmark. The globals zstate
// and zdispfmt only borrow the records, so nothing may use them once the holder is gone.
struct state_holder {
    std::unique_ptr<zstate_rec> state{new zstate_rec{}};
    std::unique_ptr<zdispfmt_rec> fmt{new zdispfmt_rec{}};
    std::string path;
    state_holder()
    {
        // Set before the calls below, since the level and action set-up take addresses inside
        // zstate.
        zstate = state.get();
        zdispfmt = fmt.get();
        block_files_reset();
        icode_store_hooks_install();
        builtin_hooks_install();
        exec_menu_hooks_install();
        tokentab_init();
        frontend_reset();
        level_zero_init(&zstate->levels[0]);
        act_sentinel_init(&zstate->act_stack[0]);
        char tmpl[] = "/tmp/kvd_benchXXXXXX";
        // mkstemp writes the name it chose over the X's in tmpl, so path is copied only after the
        // call.
        int fd = mkstemp(tmpl);
        path = tmpl;
        std::FILE* f = fdopen(fd, "w");
        for (int i = 0; i < COUNT; ++i)
            std::fprintf(f, "%s\n", STATEMENTS[i % (sizeof STATEMENTS / sizeof STATEMENTS[0])]);
        std::fclose(f);
    }
    ~state_holder() { std::remove(path.c_str()); }
};

// A high-water mark of the whole process, in KiB on Linux: it never falls and takes in the set-up
// too.
long peak_kib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_CompileRun20k(benchmark::State& st)
{
    state_holder holder;
    int64_t statements = 0;
    int failures = 0;
    for (auto _ : st) {
        char name[260] = {};
        std::strncpy(name, holder.path.c_str(), sizeof name - 1);
        int32_t position = 0;
        msgcode_clear();
        level_push(LEVEL_READ, nullptr, name, "", &position);
        if (!msgcode_ok()) {
            st.SkipWithError("cannot open the command file");
            return;
        }
        // Read after the push, when depth stands at the level that holds the opened file.
        int unit = zstate->levels[zstate->depth].file_code;
        for (;;) {
            // Cleared for each statement, as a code left by the one before could stop this one
            // from running and be counted again.
            msgcode_clear();
            command_read_next(unit);
            if (msgcode_is("UIFEOF"))
                break;
            icode_buf_reset();
            tokens_reset();
            bool bracketed = false;
            bool whole = true;
            stmt_compile(294, true, &bracketed, &whole);
            icode_emit_op(OP_END);
            int32_t pos = ICODE_PAGE_SIZE;
            if (msgcode_ok())
                icode_execute(0, 0, &pos, ICODE_MEM_FIRST_PAGE);
            // Compiling and running report through the same code, so a failure in either counts
            // once; the statement still counts below.
            if (!msgcode_ok())
                ++failures;
            ++statements;
        }
        msgcode_clear();
        level_unwind_all(1, 0, 0);
    }
    // Both statements and failures are summed over all iterations: three passes give 60,000
    // statements, divided here by the measured time.
    st.counters["statements_per_s"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
    st.counters["failures"] = failures;
    st.counters["peak_kib"] = static_cast<double>(peak_kib());
}

}  // namespace

BENCHMARK(BM_CompileRun20k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
