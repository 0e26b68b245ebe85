// HOLEs on a group of 20,000 loose lines: 5,000 squares whose sides lie in
// the group in scrambled order, one side of each drawn backwards.

#include <benchmark/benchmark.h>

#include <cstdio>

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

constexpr int SQUARES = 5000;
constexpr int ACROSS = 100;

struct zbenchdoc {
    zdoc_tag* doc = nullptr;
    zview_tag view{};
};

void put_line(zdoc_tag* doc, zitemtree* section, int line, float x0, float y0, float x1, float y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(line);
    it->type = 1;
    it->pointage = 2;
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = {x0, y0};
    g.end = {x1, y1};
    g.radius = -1.0f;
    g.length = 1.0f;
    itemtree_insert_item(doc, &it, section);
}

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
    zitemtree* group = itemtree_node_new();
    section_name_insert(group, "G", 100, doc->root);
    group->header->sclass = 1001;
    // Line numbers step through the squares side by side, so that the four
    // sides of one square lie far apart in the line order.
    for (int side = 0; side < 4; ++side)
        for (int q = 0; q < SQUARES; ++q) {
            const float x = static_cast<float>(q % ACROSS) * 2.0f;
            const float y = static_cast<float>(q / ACROSS) * 2.0f;
            const int line = 1 + side * SQUARES + q;
            switch (side) {
            case 0: put_line(doc, group, line, x, y, x + 1, y); break;
            case 1: put_line(doc, group, line, x + 1, y + 1, x + 1, y); break;   // backwards
            case 2: put_line(doc, group, line, x + 1, y + 1, x, y + 1); break;
            default: put_line(doc, group, line, x, y + 1, x, y); break;
            }
        }
    view_init(&b->view);
    itemref_init(doc, group, &b->view.cur);
    b->view.cur_line = 30000;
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

void BM_HolesOn20000LooseLines(benchmark::State& state)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        design_build(&b);
        state.ResumeTiming();
        char code[7] = {0};
        command_run_entry("HOLES", code);
        state.PauseTiming();
        if (code[0] != ' ' && code[0] != '\0')
            state.SkipWithError(code);
        design_free(&b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SQUARES * 4);
}
BENCHMARK(BM_HolesOn20000LooseLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
