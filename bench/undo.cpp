// Undo at size: the deletion of 100,000 lines (four sections of 25,000, as
// one DELete of four references) recorded for undo, then UNDO and REDO of it.

#include <benchmark/benchmark.h>

#include "bench/bench_fixture.h"
#include "kernel/draw/section_delete_lines.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Times the recorded deletion of 100,000 lines, its undo and its redo, each in a benchmark of its
// own. Every iteration starts from a newly built document and brings it, with the timer paused, to
// the state its command needs: undo needs the finished deletion, redo needs the deletion undone.
// Only the command under test is timed.
constexpr int SECTIONS = 4;
constexpr int LINES = 25000;  // lines in each section

// Owns the document and the view onto it, and clears both current pointers before the document is
// freed.
struct Doc {
    zdoc_tag* doc = nullptr;
    zview_tag view{};

    Doc()
    {
        kernel_start_once();
        doc = bench_current_doc_new();
        bench_view_at_root(doc, &view);
        msgcode_clear();
        for (int s = 0; s < SECTIONS; s++) {
            zitemtree* n = itemtree_node_new();
            char name[8] = {'D', static_cast<char>('1' + s), '\0'};
            section_name_insert(n, name, 100 * (s + 1), doc->root);
            for (int l = 1; l <= LINES; l++) {
                zitem* it = nullptr;
                item_new(&it, TLINE);
                // Line numbers are 16 bits wide here, so LINES must not exceed 32767.
                it->line = static_cast<int16_t>(l);
                it->type = 1;
                zgeomline_tag& g = item_as_line(it)->seg;
                g.start = {static_cast<float>(l), static_cast<float>(s)};
                g.end = {static_cast<float>(l) + 0.5f, static_cast<float>(s) + 1.0f};
                g.radius = -1.0f;
                seg_recompute(&g);
                itemtree_insert_item(doc, &it, n);
            }
        }
    }
    ~Doc()
    {
        current_view_set(nullptr);
        current_doc_set(nullptr);
        doc_free(doc);
    }

    // One undo step that deletes every line of the four sections.
    void delete_all()
    {
        // One marker and one step end enclose all four deletions, so a single undo step covers the
        // 100,000 lines. Recording is switched off afterwards.
        cmd_beginundo(doc);
        undo_step_marker(doc);
        for (int s = 0; s < SECTIONS; s++) {
            zitemtree* n = section_find_line(doc->root, 100 * (s + 1));
            zitemref ref{};
            itemref_init(doc, n, &ref);
            section_delete_lines(&ref, 1, LINES);
        }
        undo_step_end(doc, false);
        doc->journal.recording = 0;
    }
};

void BM_DeleteLines(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be deleted while the timer is paused; a local object
        // would be destroyed at the end of the loop body, after timing has resumed.
        Doc* d = new Doc;
        state.ResumeTiming();
        d->delete_all();
        state.PauseTiming();
        delete d;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SECTIONS * LINES);
}

void BM_UndoDelete(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Doc* d = new Doc;
        d->delete_all();
        state.ResumeTiming();
        cmd_undo(d->doc, 1);
        state.PauseTiming();
        delete d;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SECTIONS * LINES);
}

void BM_RedoDelete(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Doc* d = new Doc;
        d->delete_all();
        // Redo has something to replay only after this undo.
        cmd_undo(d->doc, 1);
        state.ResumeTiming();
        cmd_redo(d->doc);
        state.PauseTiming();
        delete d;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SECTIONS * LINES);
}

// The count is fixed because the library would otherwise choose it from the timed part alone,
// while each iteration also builds 100,000 lines untimed.
BENCHMARK(BM_DeleteLines)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UndoDelete)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RedoDelete)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
