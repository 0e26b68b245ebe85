// Item tree: 30,000 inserts in ascending, descending and random line order,
// each followed by 30,000 finds (the tree's depth is reported as a counter);
// and the extent refresh of 1,000 placements of a 10,000-item design rotated
// by 30 degrees.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/level.h"

namespace {

// Measures how the section tree grows, searches and refreshes its extents. Both benchmarks first
// create a Kernel, which puts up the global state for the kernel calls, and it goes last, after
// the documents and pools are released. line_item supplies the entries, order the sequence of line
// numbers, and depth shows how well the finished tree is balanced.
constexpr int LINES = 30000;

// Owns the state and lends it to the global zstate, so only one may exist at a time: the
// destructor clears the global whatever it points to. Declared first in each benchmark, it is
// destroyed after the cleanup calls.
struct Kernel {
    std::unique_ptr<zstate_rec> st{new zstate_rec{}};
    Kernel()
    {
        zstate = st.get();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        xform_identity_init();
    }
    ~Kernel() { zstate = nullptr; }
};

// Line numbers are stored in 16 bits, so they must not pass 32,767; LINES fits. The length 5.83 is
// the rounded root of 25 + 9.
zitem* line_item(int line, float x)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(line);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {x, 0.0f};
    s.end = {x + 5.0f, 3.0f};
    s.centre = {0.0f, 0.0f};
    s.radius = -1.0f;
    s.sweep = 0.0f;
    s.length = 5.83f;
    return it;
}

int depth(const zitemtree* n)
{
    if (!n) return 0;
    int l = depth(n->left), r = depth(n->right);
    return 1 + std::max(l, r);
}

// Each kind is a permutation of 1 to LINES, so no number comes twice and every probe was also
// inserted. The fixed seed makes kind 2 the same shuffle at each call.
std::vector<int> order(int kind)
{
    std::vector<int> v(LINES);
    for (int i = 0; i < LINES; i++) v[static_cast<size_t>(i)] = kind == 1 ? LINES - i : i + 1;
    if (kind == 2) std::shuffle(v.begin(), v.end(), std::mt19937(42));
    return v;
}

void BM_InsertThenFind(benchmark::State& state)
{
    Kernel k;
    zdoc_tag* doc = doc_new();
    current_doc_set(doc);
    std::vector<int> lines = order(static_cast<int>(state.range(0)));
    std::vector<int> probes = order(2);
    int d = 0;
    long found = 0;
    for (auto _ : state) {
        zitemtree* s = section_node_new("S");
        for (int line : lines) {
            zitem* it = line_item(line, static_cast<float>(line));
            itemtree_insert_item(doc, &it, s);
        }
        for (int line : probes) found += section_find_line(s, line) != nullptr;
        d = depth(s);
        state.PauseTiming();
        itemtree_free(&s);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(found);
    state.counters["depth"] = d;
    // Rate with invert yields elapsed seconds per operation: 30 ms for the 60,000 operations of
    // one iteration shows as 500n.
    state.counters["ns_per_op"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2 * LINES,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * 2 * LINES);
    current_doc_set(nullptr);
    doc_free(doc);
    itemtree_nodes_release();
    section_pools_release();
}
BENCHMARK(BM_InsertThenFind)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"order(0 up,1 down,2 random)"})
    ->Unit(benchmark::kMillisecond);

void BM_RotatedPlacementExtents(benchmark::State& state)
{
    Kernel k;
    zdoc_tag* top = doc_new();
    top->root = section_node_new("");
    current_doc_set(top);
    zdoc_tag* placed = doc_open_named(top, "part.kvd");
    placed->root = section_node_new("");
    for (int i = 1; i <= 10000; i++) {
        zitem* it = line_item(i, static_cast<float>(i % 100));
        itemtree_insert_item(placed, &it, placed->root);
    }
    for (int i = 1; i <= 1000; i++) {
        zitem* sec = item_new_section();
        sec->line = static_cast<int16_t>(i);
        // P and a number padded to nine places make ten characters, which with the terminator fill
        // the 11 bytes given.
        std::snprintf(item_as_section(sec)->name, 11, "P%-9d", i);
        ztransform_tag t;
        xform_rotation_d(3.14159265358979 / 6.0, &t);
        t.tx = static_cast<float>(i * 200);
        item_as_section(sec)->placement = t;
        section_place_doc(sec, top->root, placed);
        // The count is raised by hand for each placement, so it ends 1,000 higher.
        placed->use_count++;
        item_free(&sec);
    }
    for (auto _ : state) {
        itemtree_refresh_embed_boxes(top->root);
        benchmark::DoNotOptimize(top->root->extent.xmax);
    }
    state.counters["placements"] = 1000;
    state.counters["items_each"] = 10000;
    current_doc_set(nullptr);
    doc_free(top);
    itemtree_nodes_release();
    section_pools_release();
}
BENCHMARK(BM_RotatedPlacementExtents)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
