// Section trees and item collection at size: a grid split of 200,000 items
// into sections and the collection of 50,000 items for a copy.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

// Times two bulk section operations: splitting a flat item list into a tree with
// section_build_grid, and gathering a section's items with opt_collect_items. Doc starts the
// kernel, makes a current document and view, and takes both down again in its destructor, so one
// Doc should be live at a time. Input comes from line_item(); the grid benchmark rebuilds its list
// outside the timing for each pass, while the copy benchmark builds one source section and
// collects from it repeatedly.
constexpr int SECTIONS = 10;
constexpr int LINES = 10000;  // lines in each section

zitem* line_item(int line, float x0, float y0, float x1, float y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(line);
    it->type = 1;
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = {x0, y0};
    g.end = {x1, y1};
    g.radius = -1.0f;
    // Called last because it works from the endpoints and radius just set.
    seg_recompute(&g);
    return it;
}

struct Doc {
    zdoc_tag* doc = nullptr;
    zview_tag view{};
    zitemtree* sections[SECTIONS] = {};

    explicit Doc(int per_section)
    {
        kernel_start_once();
        doc = bench_current_doc_new();
        view_init(&view);
        // cur and line_step are set after view_init so that it cannot overwrite them.
        itemref_init(doc, doc->root, &view.cur);
        view.line_step = 10;
        current_view_set(&view);
        msgcode_clear();
        for (int s = 0; s < SECTIONS; s++) {
            zitemtree* n = itemtree_node_new();
            std::string name = "S" + std::to_string(s + 1);
            section_name_insert(n, name.c_str(), 100 * (s + 1), doc->root);
            sections[s] = n;
            for (int l = 1; l <= per_section; l++) {
                float x = static_cast<float>(l);
                float y = static_cast<float>(s);
                zitem* it = line_item(l, x, y, x + 0.5f, y + 0.5f);
                itemtree_insert_item(doc, &it, n);
            }
        }
    }
    ~Doc()
    {
        msgcode_clear();
        current_view_set(nullptr);
        current_doc_set(nullptr);
        doc_free(doc);
    }
    int lines() const
    {
        int total = 0;
        for (zitemtree* s : sections) {
            int n = 0;
            line_count_in_range(s, 1, 30000, &n);
            total += n;
        }
        return total;
    }
};

void BM_GridBuild200k(benchmark::State& state)
{
    constexpr int ITEMS = 200000;
    Doc d(0);
    for (auto _ : state) {
        state.PauseTiming();
        zitem* head = nullptr;
        // tail points at the link to fill next, at first head itself, so each append takes
        // constant time and the list keeps its order.
        zitem** tail = &head;
        for (int i = 0; i < ITEMS; i++) {
            // A grid of 500 columns and 400 rows at a pitch of 3: item 1,234 is column 234, row 2,
            // and starts at (702, 6).
            float x = static_cast<float>(i % 500) * 3.0f;
            float y = static_cast<float>(i / 500) * 3.0f;
            *tail = line_item(0, x, y, x + 1.0f, y + 1.0f);
            tail = &(*tail)->link;
        }
        state.ResumeTiming();
        // The list goes into the tree: afterwards the tree alone is freed.
        zitemtree* t = section_build_grid(d.doc, head, nullptr);
        state.PauseTiming();
        if (!t || !msgcode_ok())
            state.SkipWithError("no tree");
        else
            itemtree_free(&t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}

void BM_Copy50k(benchmark::State& state)
{
    // Five sections of 10,000 lines inside one source section.
    Doc d(0);
    zitemtree* src = itemtree_node_new();
    section_name_insert(src, "SRC", 5000, d.doc->root);
    for (int s = 0; s < 5; s++) {
        zitemtree* n = itemtree_node_new();
        std::string name = "C" + std::to_string(s + 1);
        section_name_insert(n, name.c_str(), 100 * (s + 1), src);
        for (int l = 1; l <= LINES; l++) {
            float x = static_cast<float>(l);
            zitem* it = line_item(l, x, static_cast<float>(s), x + 0.5f, 0.5f);
            itemtree_insert_item(d.doc, &it, n);
        }
    }
    // Options and command reach the collection through the shared zstate, not as arguments, so
    // leftover options are cleared here and again at the end.
    zstate->zoptset.reset();
    zstate->command = COLLECT_CMD_COPY;
    zitemref r{};
    itemref_init(d.doc, src, &r);
    int64_t collected = 0;
    for (auto _ : state) {
        // A new holder for each pass starts with an empty item list, so the count covers one
        // collection.
        zargholder h{};
        h.first = 1;
        h.last = 30000;
        opt_collect_items(&r, false, false, &xform_identity, true, &h);
        state.PauseTiming();
        collected = 0;
        for (zitem* it = h.items; it; it = it->link)
            collected++;
        itemlist_free(&h.items);
        // This is a lower bound: a list with more items than the 50,000 lines also passes.
        if (!msgcode_ok() || collected < 5 * LINES)
            state.SkipWithError("items not collected");
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(collected);
    state.SetItemsProcessed(state.iterations() * 5 * LINES);
    zstate->zoptset.reset();
}

}  // namespace

BENCHMARK(BM_GridBuild200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy50k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
