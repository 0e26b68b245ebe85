// SELection of 100,000 lines in 5,000 sections, without a variable (one
// shown list) and with VARiable (runs, compaction and the written text), and
// CUT of 100,000 lines crossing one cutting line, run as command lines.

#include <string>

#include "bench/bench_fixture.h"
#include "kernel/model/var_access.h"

namespace {

constexpr int SECTIONS = 5000;
constexpr int PER_SECTION = 20;
constexpr int SECTION_STEP = 6;   // the root's lines 0.06 to 300.00: every line number a section may take
constexpr int CUT_LINES = 100000;

// The 5,000 sections of 20 lines each at lines 0.06, 0.12 .. 300.00 of
// section P, at line 1.00 of the root: every line number a section may take.
// Whole sections lift to their include lines in P.
void sections_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    zitemtree* parent = itemtree_node_new();
    section_name_insert(parent, "P", 100, doc->root);
    for (int s = 0; s < SECTIONS; ++s) {
        char name[12];
        std::snprintf(name, sizeof name, "S%d", s + 1);
        zitemtree* section = itemtree_node_new();
        section_name_insert(section, name, (s + 1) * SECTION_STEP, parent);
        for (int i = 1; i <= PER_SECTION; ++i) {
            float x = static_cast<float>(i), y = static_cast<float>(s);
            bench_line_put(doc, section, i, 1, x, y, x + 0.8f, y + 0.5f, 0.9433981f);
        }
    }
    bench_view_at_root(doc, &b->view);
    b->doc = doc;
}

// The cutting line at line 1 along y = 0 and 100,000 vertical lines
// crossing it, in one section.
void cut_build(zbenchdoc* b)
{
    zdoc_tag* doc = bench_design_new();
    bench_line_put(doc, doc->root, 1, 1, -1.0f, 0.0f, 10001.0f, 0.0f, 10002.0f);
    for (int i = 0; i < CUT_LINES; i++) {
        float x = static_cast<float>(i) * 0.1f;
        bench_line_put(doc, doc->root, 2 + i / 4, 1, x, -5.0f, x, 5.0f, 10.0f);
    }
    bench_view_at_root(doc, &b->view);
    b->doc = doc;
}

// Runs the selection on a fresh design each time and checks what it took:
// every line, and with a variable the one whole-section reference of P.
void selection_time(benchmark::State& state, const char* command, bool written)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        sections_build(&b);
        state.ResumeTiming();
        char code[7] = {0};
        command_run_entry(command, code);
        state.PauseTiming();
        std::string fault;
        if (code[0] != ' ' && code[0] != '\0')
            fault = code;
        long items = 0;
        const zselection& sel = zstate->selection;
        for (int e = 1; e <= sel.count; ++e)
            for (const zitem* it = sel.entries[static_cast<size_t>(e)].items; it != nullptr; it = it->link)
                ++items;
        if (fault.empty() && items != long(SECTIONS) * PER_SECTION)
            fault = "selected " + std::to_string(items) + " lines";
        if (fault.empty() && written) {
            char text[4100] = {0};
            var_get_string(b.doc, "SEL$", text);
            if (std::strcmp(text, "(P,0.00..) LEV 0") != 0)
                fault = "the written selection is " + std::string(text);
        }
        bench_design_free(&b);
        if (!fault.empty()) {
            state.SkipWithError(fault.c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * long(SECTIONS) * PER_SECTION);
}

void BM_SelectionShown(benchmark::State& state)
{
    selection_time(state, "SELection (P,0..)", false);
}
BENCHMARK(BM_SelectionShown)->Unit(benchmark::kMillisecond);

void BM_SelectionVariable(benchmark::State& state)
{
    selection_time(state, "SELection (P,0..) VARiable SEL$", true);
}
BENCHMARK(BM_SelectionVariable)->Unit(benchmark::kMillisecond);

void BM_Cut(benchmark::State& state)
{
    bench_command_time(state, "CUT 0.01", CUT_LINES, cut_build);
}
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
