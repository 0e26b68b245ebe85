// The command log of a parametric design: a journal of 10,000 steps holding
// 30,000 lines read from the start (the purge parses every line first),
// written as an undo file and loaded back (every line parsed twice over);
// and a rebuild that sets aside a design of 2,000 lines, replays nothing and
// puts it back.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kernel/model/cmd_log.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/rebuild.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/undo_file.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/core/zstate.h"

namespace {

// Three of the benchmarks share journal_design, which fills a document's journal by hand and keeps
// that document current: one reads the log through, one writes it to a temporary file and one
// loads such a file back. The fourth builds its own small section tree and times pairs of
// rebuild_begin and rebuild_end over it. Results other than 1 are added up in a failures counter,
// so a fast time that comes from failing calls can be told apart. A document is made current
// before the timed calls and released again before it is freed.
constexpr int STEPS = 10000;
constexpr int LINES_PER_STEP = 3;
constexpr int DESIGN_LINES = 2000;

// The root has to exist before itemref_init, which sets the document's position to it. The caller
// frees the document with doc_free.
zdoc_tag* design_new()
{
    zdoc_tag* d = doc_new();
    d->root = section_node_new("");
    d->open = 1;
    d->in_use = 1;
    d->kind = DOC_DESIGN;
    itemref_init(d, d->root, &d->pos);
    return d;
}

// Links steps and lines in directly, each at the head of its list, so the step made last comes
// first and the lines within a step run 2, 1, 0. The head step, s = 9999, starts with "TRAnsform
// (:S:U,100) BY 2 3".
void journal_fill(zdoc_tag* d)
{
    undo_history_clear(d, &d->journal);
    char text[64];
    for (int s = 0; s < STEPS; ++s) {
        zundostep* step = undostep_new();
        for (int l = 0; l < LINES_PER_STEP; ++l) {
            // n is passed on as the text length. The longest text has 27 characters; a format that
            // outgrew the buffer would make n larger than what text holds.
            int n = std::snprintf(text, sizeof text, "TRAnsform (:S:U,%d) BY %d %d", s % 300 + 1, l, s % 7);
            zundoline* e = undoline_new();
            e->command = 349;
            textblk_new(text, n, &e->text);
            e->next = step->entries;
            step->entries = e;
        }
        step->next = d->journal.undo;
        d->journal.undo = step;
    }
    // Linking steps by hand does not touch the count, so it is set here to agree with the list.
    d->journal.undo_count = STEPS;
}

// A design whose journal holds the steps, current for as long as it lives.
struct journal_design {
    // Owned by this object and freed in its destructor; a copy of the object would free it a
    // second time.
    zdoc_tag* d;
    journal_design()
    {
        kernel_start_once();
        d = design_new();
        journal_fill(d);
        current_doc_set(d);
    }
    ~journal_design()
    {
        // Done before doc_free, so that the current document never points at freed memory.
        current_doc_set(nullptr);
        doc_free(d);
    }
};

// The process id keeps two runs at the same time from using each other's files.
std::string temp_path(const char* name)
{
    return std::string("/tmp/kvd_bench_parametric_") + std::to_string(getpid()) + "_" + name;
}

void BM_LogReaderStart(benchmark::State& state)
{
    journal_design j;
    zdoc_tag* d = j.d;
    int64_t lines = 0;
    for (auto _ : state) {
        zlogreader r;
        // Started anew in each iteration, so the purge is timed together with the reading.
        log_reader_start(d, &r);
        while (log_reader_next(&r, nullptr) != LOG_END)
            ++lines;
    }
    // The count runs on over all iterations; dividing gives the lines of one pass, for example
    // 150,000 / 5 = 30,000.
    state.counters["lines"] = static_cast<double>(lines / state.iterations());
}
BENCHMARK(BM_LogReaderStart)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoFileWrite(benchmark::State& state)
{
    journal_design j;
    zdoc_tag* d = j.d;
    const std::string p = temp_path("write.und");
    int64_t failures = 0;
    // The comparison is evaluated before the addition, so each call adds 0 or 1. Every iteration
    // writes to the same path, and the file is removed after the last.
    for (auto _ : state)
        failures += undo_file_write(d, p.c_str()) != 1;
    state.counters["failures"] = static_cast<double>(failures);
    std::remove(p.c_str());
}
BENCHMARK(BM_UndoFileWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoFileLoad(benchmark::State& state)
{
    journal_design j;
    zdoc_tag* d = j.d;
    const std::string p = temp_path("load.und");
    // Written once before the timing. The loads then go into the same document that the file came
    // from.
    undo_file_write(d, p.c_str());
    int64_t failures = 0;
    for (auto _ : state) {
        int32_t failing = 0;
        failures += undo_file_load(d, p.c_str(), &failing) != 1;
    }
    state.counters["failures"] = static_cast<double>(failures);
    std::remove(p.c_str());
}
BENCHMARK(BM_UndoFileLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// Puts section S under the root, with U and D inside it. The lines all go into U, and D receives
// none.
void BM_Rebuild2000Lines(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* d = design_new();
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, "S", 100, d->root);
    zitemtree* u = itemtree_node_new();
    section_name_insert(u, "U", 200, s);
    zitemtree* sd = itemtree_node_new();
    section_name_insert(sd, "D", 100, s);
    for (int i = 1; i <= DESIGN_LINES; ++i) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        // Numbers go up in tens to 20,000; more than 3,276 lines would not fit the int16_t.
        it->line = static_cast<int16_t>(i * 10);
        it->type = 1;
        zgeomline_tag& g = item_as_line(it)->seg;
        g.start = {static_cast<float>(i), 0.0f};
        g.end = {static_cast<float>(i), 10.0f};
        g.radius = -1.0f;
        g.length = 10.0f;
        itemtree_insert_item(d, &it, u);
    }
    var_set_real(d, "ZNOL", 0.0f);
    current_doc_set(d);
    // Carries the state from rebuild_begin to rebuild_end, so both must get the same record. Being
    // static, it also keeps its contents between iterations.
    static zrebuild rb;
    int64_t failures = 0;
    for (auto _ : state) {
        // The journal is replaced by a single step of one line in every iteration, so each rebuild
        // starts from the same log. This small setup is timed as well.
        undo_history_clear(d, &d->journal);
        zundostep* step = undostep_new();
        zundoline* e = undoline_new();
        textblk_new("SET A = 1", 9, &e->text);
        step->entries = e;
        d->journal.undo = step;
        // rebuild_end follows whatever this returns; a result other than 1 is only counted.
        failures += rebuild_begin(d, nullptr, &rb) != 1;
        rebuild_end(d, nullptr, 1, &rb);
    }
    state.counters["failures"] = static_cast<double>(failures);
    undo_history_clear(d, &d->journal);
    current_doc_set(nullptr);
    doc_free(d);
}
BENCHMARK(BM_Rebuild2000Lines)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
