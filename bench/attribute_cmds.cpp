// Attribute and variable commands: CHAnge TYPe over 100,000 lines in four
// sections, and DV deleting by one pattern 10,000 of a document's 20,000
// variables.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_fixture.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/menus/change_cmds.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"

namespace {

// Times two commands, each on a fresh design that is built and freed with the clock stopped,
// because both commands alter the document they run on. The type change is called directly on
// option state filled in by hand, so no command text is read. The variable deletion goes through
// the run-command entry, and its time includes that work. Both make the design and its view
// current first and look for failure in the message code afterwards.
constexpr int kSections = 4;
// Line numbers are stored as int16_t, so this must not pass 32,767. At 500 lines to a row, 25,000
// lines reach row 50, inside the 60 rows between sections.
constexpr int kPerSection = 25000;
constexpr int kVariables = 10000;  // of each of two prefixes

// The option state of CHAnge TYPe 45 LEVel 2.
void change_type_options()
{
    zstate->command = cmdno::C_CHANGE;
    zstate->zoptset.reset();
    zstate->value_top = 0;
    zstate->text_top = 0;
    zstate->value_mark = 0;
    zstate->text_mark = 0;
    zstate->stmt_name_count = 0;
    // Each value is pushed before its keyword is recorded: 45 for the type, then 2 for the level.
    optval_push_real(45.0f);
    optarg_record(kwno::K_TYPE);
    optval_push_real(2.0f);
    optarg_record(kwno::K_LEVEL);
    msgcode_clear();
}

void BM_change_type(benchmark::State& state)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        b.doc = bench_design_new();
        bench_sections_fill(b.doc, kSections, kPerSection);
        bench_view_at_root(b.doc, &b.view);
        change_type_options();
        state.ResumeTiming();
        change_cmd(b.doc, &b.view);
        state.PauseTiming();
        if (!msgcode_ok())
            state.SkipWithError(std::string(zstate->msgcode.data(), 6).c_str());
        bench_design_free(&b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSections * kPerSection);
}
BENCHMARK(BM_change_type)->Unit(benchmark::kMillisecond);

void BM_dv_pattern(benchmark::State& state)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        b.doc = bench_design_new();
        bench_view_at_root(b.doc, &b.view);
        char name[16];
        for (int i = 0; i < kVariables; ++i) {
            std::snprintf(name, sizeof name, "A%d", i);
            var_set_real(b.doc, name, 1.0f);
            std::snprintf(name, sizeof name, "B%d", i);
            var_set_real(b.doc, name, 1.0f);
        }
        state.ResumeTiming();
        char code[7] = {0};
        command_run_entry("DV A=", code);
        state.PauseTiming();
        // Both a blank code and one still zero from its initialiser count as success.
        if (code[0] != ' ' && code[0] != '\0')
            state.SkipWithError(code);
        else if (var_exists(b.doc, "A17") || !var_exists(b.doc, "B17"))
            state.SkipWithError("wrong variables deleted");
        bench_design_free(&b);
        state.ResumeTiming();
    }
    // Counts the 10,000 A names to be deleted, not the 20,000 set.
    state.SetItemsProcessed(state.iterations() * kVariables);
}
BENCHMARK(BM_dv_pattern)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
