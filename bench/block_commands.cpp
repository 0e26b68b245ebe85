// Block commands: a command file of 100,000 statements inside nested TRY and
// IF blocks, half of them in ELSe branches that are skipped, read through the
// run-command entry (REAd of the file). Reports statements a second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/bench_fixture.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/run_command.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

constexpr int STATEMENTS = 100000;
constexpr int BRANCH = 50;  // statements in each branch of a block

struct Fixture {
    zdoc_tag* doc = nullptr;
    std::string path;
    int statements = 0;

    Fixture()
    {
        kernel_start_once();
        doc = bench_current_doc_new();
        char tmpl[] = "/tmp/kvd_bench_blocksXXXXXX";
        int fd = mkstemp(tmpl);
        close(fd);
        path = tmpl;
        std::ofstream out(path);
        out << "SET QA=0\nSET QB=0\n";
        statements = 2;
        while (statements < STATEMENTS) {
            out << "TRY UIDZER\n  IF QA>=0\n";
            for (int i = 0; i < BRANCH; i++)
                out << "    SET QA=QA+1\n";
            out << "  ELSe\n";
            for (int i = 0; i < BRANCH; i++)
                out << "    SET QB=QB+1\n";
            out << "  ENDIf\nRECover\n  SET QB=-1\nENDTry\n";
            statements += 2 * BRANCH + 7;
        }
    }
    ~Fixture()
    {
        current_doc_set(nullptr);
        doc_free(doc);
        std::remove(path.c_str());
    }
};

void BM_BlockCommandFile(benchmark::State& state)
{
    Fixture f;
    std::string text = "REAd " + f.path;
    for (auto _ : state) {
        char code[MSGCODE_LEN] = {' ', ' ', ' ', ' ', ' ', ' '};
        command_run_entry(text.c_str(), code);
        if (code[0] != ' ') {
            state.SkipWithError(std::string(code, MSGCODE_LEN).c_str());
            break;
        }
    }
    float qa = 0.0f;
    float qb = 0.0f;
    var_get_real(f.doc, "QA", &qa);
    var_get_real(f.doc, "QB", &qb);
    state.counters["QA"] = qa;
    state.counters["QB"] = qb;
    state.SetItemsProcessed(state.iterations() * f.statements);
}
BENCHMARK(BM_BlockCommandFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
