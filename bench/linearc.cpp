// Keyword statements: 20,000 TO statements, 200 in each of 100 sections, run
// through the interpreter step as a command file runs them, each line getting
// its automatic bridges and its undo note.

#include <cstdio>

#include "bench/bench_fixture.h"

namespace {

constexpr int SECTIONS = 100;
constexpr int PER_SECTION = 200;

void BM_ToStatements(benchmark::State& state)
{
    kernel_start_once();
    // Written once before the loop, so the formatting is not timed; the texts run from "TO 5 0"
    // and "TO 10 7" to "TO 1000 7".
    char texts[PER_SECTION][40];
    for (int i = 0; i < PER_SECTION; ++i)
        std::snprintf(texts[i], sizeof texts[i], "TO %d %d", (i + 1) * 5, (i % 2) * 7);
    for (auto _ : state) {
        state.PauseTiming();
        // The statements add to the sections, so each pass needs a new document to start from the
        // same empty state.
        zdoc_tag* doc = bench_design_new();
        zview_tag view{};
        view_init(&view);
        zitemtree* sections[SECTIONS];
        for (int s = 0; s < SECTIONS; ++s) {
            char name[12];
            std::snprintf(name, sizeof name, "S%d", s + 1);
            sections[s] = itemtree_node_new();
            section_name_insert(sections[s], name, (s + 1) * 100, doc->root);
        }
        current_view_set(&view);
        state.ResumeTiming();
        char code[6];
        for (int s = 0; s < SECTIONS; ++s) {
            // The one view serves all sections in turn. Section, line number and point are set
            // back here, or a section would go on from where the one before it ended.
            itemref_init(doc, sections[s], &view.cur);
            view.line_mode = 1;
            view.cur_line = 100;
            view.line_step = 100;
            view.cur_point = {0.0f, 0.0f};
            for (int i = 0; i < PER_SECTION; ++i)
                command_run_entry(texts[i], code);
        }
        state.PauseTiming();
        if (code[0] != ' ')
            state.SkipWithError("a statement failed");
        // The view lives on this pass's stack and the document is freed here, so both are
        // withdrawn as current before they go.
        current_view_set(nullptr);
        view_reset(&view);
        current_doc_set(nullptr);
        doc_free(doc);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SECTIONS * PER_SECTION);
}
BENCHMARK(BM_ToStatements)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
