// READTABLE: a menu table of 5,000 entries (50 menus of 100, each entry with
// two data lines) read from input channel 1 into record variables. The
// variables of one run are deleted before the next.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kernel/menus/menu_table.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/channels.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Times READTABLE on a generated text file that is written once and read again in each iteration.
// Every pass sets up by hand what the command expects: a current document with an empty variable
// store, the record's variables, an open input channel and a parsed statement name. Only the
// command itself is timed, and a failure aborts the program.
constexpr int MENUS = 50;
constexpr int ENTRIES = 100;

std::string table_write()
{
    char tmpl[] = "/tmp/kvd_bench_tableXXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    std::ofstream out(tmpl);
    out << "Menu: Top\n";
    // The top menu holds one cascade line for each of the 49 other menus, numbered 2 to 50.
    for (int m = 2; m <= MENUS; ++m)
        out << "^ Sub" << m << " cascade\n";
    out << "-----\n";
    for (int m = 2; m <= MENUS; ++m) {
        out << "Menu: Sub" << m << "\n";
        for (int e = 0; e < ENTRIES; ++e)
            out << "cmd" << e << " Entry_" << e << " Help_text\nfirst data\nsecond data\n-\n";
        out << "-----\n";
    }
    // The stream closes as the function returns, which flushes the text before the caller opens
    // the file by name.
    return tmpl;
}

void BM_readtable(benchmark::State& state)
{
    kernel_start_once();
    std::string path = table_write();
    for (auto _ : state) {
        state.PauseTiming();
        zdoc_tag* doc = new zdoc_tag{};
        doc->open = 1;
        doc->in_use = 1;
        doc->unit = 1.0f;
        varstore_init(&doc->vars);
        interp_reset();
        current_doc_set(doc);
        msgcode_clear();
        var_define(doc, "T.");
        var_define(doc, "T.NAME$");
        var_set_string(doc, "T.NAME$", "Top");
        if (!msgcode_ok()) {
            std::fprintf(stderr, "set-up: %.6s\n", zstate->msgcode.data());
            std::abort();
        }
        iostat* s = nullptr;
        newiostat(&s);
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        setiodevice(path.c_str(), 1, s, status);
        openio(1, 0, 0, 0, s, status);
        zstate->channels[1].handle = s;
        zstate->channels[1].state = CHANNEL_READING;
        zvarname name{};
        varname_parse_member("T.", &name);
        // The statement names are filled from index 1, so a count of 1 goes with slot 1.
        zstate->stmt_names[1] = name;
        zstate->stmt_name_count = 1;
        msgcode_clear();
        state.ResumeTiming();
        readtable_cmd();
        state.PauseTiming();
        if (!msgcode_ok()) {
            std::fprintf(stderr, "READTABLE: %.6s\n", zstate->msgcode.data());
            std::abort();
        }
        output_channel_close(1);
        // The document is detached before its variables and memory go, so that the kernel's
        // current document does not point at a deleted one.
        current_doc_set(nullptr);
        varstore_release(&doc->vars);
        delete doc;
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    // 49 menus of 100 entries plus the 49 cascade lines of the top menu give 4,949.
    state.counters["entries"] = (MENUS - 1) * ENTRIES + MENUS - 1;
}
BENCHMARK(BM_readtable)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
