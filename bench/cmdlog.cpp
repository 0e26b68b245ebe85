// Command-log compaction and workspace dumps: 20,000 one-line TRAnsform
// steps, each pair on its own items, compacted into 10,000 merges (every
// merge restarts the pass after the merged step); the dump of a design of
// 200,000 items.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/log_compact.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/files/ws_dump.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/core/zstate.h"

namespace {

// Fills the undo list with steps of one line each. Dividing by 2 gives two successive steps the
// same item, so steps 0 and 1 both move (S0,1) and steps 2 and 3 move (S1,1). 20,000 steps thus
// make 10,000 pairs.
void moves_add(zdoc_tag* doc, int steps)
{
    zundojournal& j = doc->journal;
    for (int i = 0; i < steps; ++i) {
        const std::string t = "TRAnsform (S" + std::to_string(i / 2) + ",1) BY 1 2";
        zundostep* s = undostep_new();
        // Each step is put in front, so the newest is at the head of the list, and undo_count must
        // grow along with it.
        s->next = j.undo;
        j.undo = s;
        ++j.undo_count;
        zundoline* e = undoline_new();
        textblk_new(t.data(), static_cast<int>(t.size()), &e->text);
        e->command = cmdno::C_TRANSFORM;
        s->entries = e;
    }
}

void BM_CompactPairs(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = doc_new();
    doc->unit = 1.0f;
    int merges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Compaction merges the pairs away, so every iteration needs a new log. The mark is reset
        // too, so that none is left from the steps just cleared.
        undo_history_clear(doc, &doc->journal);
        doc->compact_mark = nullptr;
        moves_add(doc, 20000);
        state.ResumeTiming();
        merges = log_compact(doc);
    }
    state.counters["merges"] = merges;
    undo_history_clear(doc, &doc->journal);
    doc_free(doc);
}
BENCHMARK(BM_CompactPairs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Dump200k(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* doc = doc_new();
    doc->open = 1;
    doc->unit = 1.0f;
    // The root has to exist before itemref_init is given it and before sections are inserted under
    // it.
    doc->root = section_node_new("");
    itemref_init(doc, doc->root, &doc->pos);
    // 200 sections of 1,000 lines.
    for (int k = 0; k < 200; ++k) {
        // The longest name, S199, fits with its terminator.
        char name[11];
        std::snprintf(name, sizeof name, "S%d", k);
        zitemtree* sec = itemtree_node_new();
        section_name_insert(sec, name, 100 + k, doc->root);
        for (int n = 1; n <= 1000; ++n) {
            zitem* it = nullptr;
            item_new(&it, TLINE);
            zlineitem* l = item_as_line(it);
            l->line = static_cast<int16_t>(n);
            l->type = 1;
            l->pointage = 2;
            // A line of length 1: n = 5 and k = 3 run from (5,3) to (6,3). The values are given by
            // position, so they depend on the order of the fields.
            l->seg = {1, -1, {static_cast<float>(n), static_cast<float>(k)}, {n + 1.0f, static_cast<float>(k)}, {0, 0}, 0};
            itemtree_insert_item(doc, &it, sec);
        }
    }
    char tmpl[] = "/tmp/kvd_dumpbenchXXXXXX";
    // mkstemp writes the real name over the Xs, which is why tmpl is a writable array. Only the
    // name is needed, so the descriptor is closed at once.
    const int fd = mkstemp(tmpl);
    if (fd >= 0)
        close(fd);
    int ok = 0;
    for (auto _ : state)
        ok = doc_log_dump(doc, tmpl);
    state.counters["written"] = ok;
    // Every iteration dumps to the same path, so one removal after the loop is enough.
    std::remove(tmpl);
    doc_free(doc);
}
BENCHMARK(BM_Dump200k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
