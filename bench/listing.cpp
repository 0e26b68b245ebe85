// LISt COOrd into a file over 200,000 lines in eight sections of 25,000, and
// INClude of a design in a grid of 40 by 40, run as command lines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/model/document.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr int SECTIONS = 8;
constexpr int PER_SECTION = 25000;

struct zbenchdoc {
    zdoc_tag* doc = nullptr;
    zview_tag view{};
};

zdoc_tag* design_new()
{
    zdoc_tag* doc = doc_new();
    doc->in_use = 1;
    doc->open = 1;
    doc->unit = 1.0f;
    doc->root = section_node_new("");
    doc_bridge_table_init(doc);
    itemref_init(doc, doc->root, &doc->pos);
    return doc;
}

void design_build(zbenchdoc* b, int sections)
{
    zdoc_tag* doc = design_new();
    current_doc_set(doc);
    for (int s = 0; s < sections; ++s) {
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
    b->view.line_mode = 1;
    b->view.cur_line = 1000;
    b->view.line_step = 100;
    b->view.default_step = 100;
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

void run(benchmark::State& state, int sections, const char* command, int items)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        design_build(&b, sections);
        if (sections == 0) {
            zdoc_tag* box = doc_open_named(b.doc, "BOX.KVD");
            msgcode_clear();
            if (box != nullptr && box->root == nullptr) {
                box->root = section_node_new("");
                box->open = 1;
                box->in_use = 1;
                box->unit = 1.0f;
                box->kind = DOC_DESIGN;
                itemref_init(box, box->root, &box->pos);
            }
        }
        state.ResumeTiming();
        char code[7] = {0};
        command_run_entry(command, code);
        state.PauseTiming();
        if (code[0] != ' ' && code[0] != '\0')
            state.SkipWithError(code);
        design_free(&b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_ListCoordOutput(benchmark::State& state)
{
    std::string cmd = "LIST ALL COORD OUTPUT \"" + std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                      "/KVDLISTBENCH.TXT\" LOWERCASE";
    run(state, SECTIONS, cmd.c_str(), SECTIONS * PER_SECTION);
}
BENCHMARK(BM_ListCoordOutput)->Unit(benchmark::kMillisecond);

void BM_IncludeGrid(benchmark::State& state)
{
    run(state, 0, "INCLUDE \"BOX.KVD\" TIMES 40 40 STEP 10 10", 1600);
}
BENCHMARK(BM_IncludeGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
