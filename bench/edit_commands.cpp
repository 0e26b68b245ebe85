// In-place edits of a large design: TRAnsform ROTate and DL over 100,000
// lines held in four sections of 25,000, run as command lines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "kernel/model/document.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr int SECTIONS = 4;
constexpr int PER_SECTION = 25000;

struct zbenchdoc {
    zdoc_tag* doc = nullptr;
    zview_tag view{};
};

void design_build(zbenchdoc* b)
{
    zdoc_tag* doc = doc_new();
    doc->in_use = 1;
    doc->open = 1;
    doc->unit = 1.0f;
    doc->root = section_node_new("");
    doc_bridge_table_init(doc);
    itemref_init(doc, doc->root, &doc->pos);
    current_doc_set(doc);
    for (int s = 0; s < SECTIONS; ++s) {
        char name[12];
        std::snprintf(name, sizeof name, "S%d", s + 1);
        zitemtree* section = itemtree_node_new();
        section_name_insert(section, name, (s + 1) * 100, doc->root);
        for (int i = 1; i <= PER_SECTION; ++i) {
            zitem* it = nullptr;
            item_new(&it, TLINE);
            it->line = static_cast<int16_t>(i);
            it->type = 1;
            it->pointage = 2;
            zgeomline_tag& g = item_as_line(it)->seg;
            float x = static_cast<float>(i % 500), y = static_cast<float>(i / 500 + s * 60);
            g.start = {x, y};
            g.end = {x + 0.8f, y + 0.5f};
            g.radius = -1.0f;
            g.length = 0.9433981f;
            itemtree_insert_item(doc, &it, section);
        }
    }
    view_init(&b->view);
    itemref_init(doc, doc->root, &b->view.cur);
    b->view.cur_line = 1000;
    current_view_set(&b->view);
    b->doc = doc;
}

void design_free(zbenchdoc* b)
{
    current_view_set(nullptr);
    view_reset(&b->view);
    current_doc_set(nullptr);
    doc_free(b->doc);
    b->doc = nullptr;
}

void run_edit(benchmark::State& state, const char* command)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        design_build(&b);
        state.ResumeTiming();
        char code[7] = {0};
        command_run_entry(command, code);
        state.PauseTiming();
        if (code[0] != ' ' && code[0] != '\0')
            state.SkipWithError(code);
        design_free(&b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SECTIONS * PER_SECTION);
}

void BM_TransformRotate(benchmark::State& state)
{
    run_edit(state, "TRANSFORM ALL ROTATE 30 ABOUT 100 100");
}
BENCHMARK(BM_TransformRotate)->Unit(benchmark::kMillisecond);

void BM_DeleteAll(benchmark::State& state)
{
    run_edit(state, "DL ALL");
}
BENCHMARK(BM_DeleteAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
