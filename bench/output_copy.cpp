// The output copy by tool class of a layout: the output section of a 10 x 10
// layout of one 2,000-line design with flattening and plot optimisation (one
// flattening), and the assignment of 20,000 layout paths to 1,201 one-up
// placements.

#include <cmath>
#include <cstdio>
#include <random>

#include "KVDLib/outputs_options.h"
#include "bench/bench_fixture.h"
#include "kernel/contour/output_paths.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/segment.h"
#include "kernel/output/oneup_flatten.h"
#include "kernel/output/output_section.h"

namespace {

// Times two stages of layout output: building the whole output section, and sharing loose paths
// out among one-up placements. The first benchmark makes its layout once and clears the output
// after every pass. The second makes new placements and paths for every pass with the timer
// paused, because the assignment empties the path list. This transform is the starting point for
// each placement, of which only tx and ty are then changed.
constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};

void BM_make_output_section_layout(benchmark::State& state)
{
    kernel_start_once();
    zbenchdoc b;
    b.doc = bench_design_new();
    b.doc->kind = DOC_LAYOUT;
    bench_view_at_root(b.doc, &b.view);
    // The design: 500 boxes of 4 lines, 25 to a row.
    zdoc_tag* design = bench_layout_design(b.doc, "BOX.KVD");
    zitemtree* s = bench_section_add(design->root, "S", 100);
    for (int k = 0; k < 500; ++k) {
        const float x = static_cast<float>(k % 25) * 8.0f, y = static_cast<float>(k / 25) * 8.0f;
        bench_box_put(design, s, 1 + 4 * k, 1, 1, x, y, x + 5.0f, y + 5.0f);
    }
    zitemtree* l1 = bench_section_add(b.doc->root, "L1", 100);
    for (int i = 0; i < 100; ++i) {
        ztransform_tag t = identity;
        // The design spans 24 x 8 + 5 = 197 by 19 x 8 + 5 = 157, so a pitch of 250 keeps
        // neighbouring one-ups apart.
        t.tx = static_cast<float>(i % 10) * 250.0f;
        t.ty = static_cast<float>(i / 10) * 250.0f;
        bench_oneup_add(b.doc, l1, 100 * (i + 1), 1, "BOX.KVD", t);
    }
    zprocoptparams process{};
    process.plot_optimization = 1;
    process.bridging = 1;
    process.flatten_layout = 1;
    process.plot_text = 3;
    process.crease_end_threshold = 12.7f;
    for (auto _ : state) {
        zcodegroups groups{};
        output_section_build(0, nullptr, &process, nullptr, &identity, &groups, nullptr);
        state.PauseTiming();
        if (!msgcode_ok())
            state.SkipWithError("output failed");
        // Output and code groups are dropped outside the timing, so that the next pass does not
        // build on top of this one's result.
        output_section_clear(b.doc);
        codegroups_free(&groups);
        state.ResumeTiming();
    }
    // Counts the lines of the single design, not the 200,000 that its 100 placements stand for.
    state.counters["lines"] = 2000;
    bench_design_free(&b);
}
BENCHMARK(BM_make_output_section_layout)->Unit(benchmark::kMillisecond);

// "L1" with the placements of a one-group flattened document on a grid.
zitemtree* placements_make(zdoc_tag* flat, int count, float pitch, float side)
{
    zitemtree* l1 = section_node_new("L1");
    const int row = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int k = 0; k < count; ++k) {
        zitem* sec = item_new_section();
        // The line number is an int16_t: with 1,201 placements the last is 100 + 10 x 1200 =
        // 12,100, well within range.
        sec->line = static_cast<int16_t>(100 + 10 * k);
        // Copies exactly ten bytes, the name padded with blanks and without a terminating zero.
        std::memcpy(item_as_section(sec)->name, "N         ", 10);
        ztransform_tag t = identity;
        t.tx = static_cast<float>(k % row) * pitch;
        t.ty = static_cast<float>(k / row) * pitch;
        item_as_section(sec)->placement = t;
        section_place_doc(sec, l1, flat);
        item_free(&sec);
    }
    (void)side;
    return l1;
}

void BM_oneup_paths_assign(benchmark::State& state)
{
    kernel_start_once();
    zbenchdoc b;
    b.doc = bench_design_new();
    bench_view_at_root(b.doc, &b.view);
    // A flattened one-up of group 1: a 10 x 10 box.
    zdoc_tag* flat = doc_new();
    flat->root = section_node_new("");
    zitemtree* s = bench_section_add(flat->root, "S", 100);
    zitemtree* g1 = bench_section_add(s, "G1", 100);
    bench_box_put(flat, g1, 1, 1, 1, 0, 0, 10, 10);
    const int placements = ONEUP_PLACEMENTS_MAX;
    const int count = static_cast<int>(state.range(0));
    const float pitch = 12.0f;
    // Must be the same formula as in placements_make, or the paths would be aimed at the wrong
    // cells. For 1,201 placements it gives 35 to a row.
    const int row = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(placements))));
    for (auto _ : state) {
        state.PauseTiming();
        zitemtree* l1 = placements_make(flat, placements, pitch, 10.0f);
        // Seeding inside the loop gives every pass the same paths.
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> which(0, placements - 1);
        std::uniform_real_distribution<float> at(1.0f, 8.0f);
        zoutpath* paths = nullptr;
        zoutpath** tail = &paths;
        for (int i = 0; i < count; ++i) {
            const int k = which(rng);
            // An offset of 1 to 8 plus the length of 1 keeps each path inside the 10 x 10 box of
            // its placement. For k = 40 the cell is column 5, row 1, so the path starts at 60 +
            // offset, 12 + offset.
            const float x = static_cast<float>(k % row) * pitch + at(rng);
            const float y = static_cast<float>(k / row) * pitch + at(rng);
            zitem* it = item_new_line_xy(x, y, x + 1.0f, y);
            it->type = 1;
            it->pointage = 1;
            zoutpath* p = outpath_from_chain(it);
            p->tool = 1;
            *tail = p;
            tail = &p->next;
        }
        state.ResumeTiming();
        int32_t first = 0;
        oneup_paths_assign(l1, &paths, &first);
        state.PauseTiming();
        // Success means that every path found a placement and left the list; a remaining one fails
        // the run.
        if (!msgcode_ok() || paths != nullptr)
            state.SkipWithError("paths left");
        outpathlist_free(&paths);
        itemtree_free(&l1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    // The placements refer to this document, so it is freed only after the last placement tree has
    // gone.
    doc_free(flat);
    bench_design_free(&b);
}
BENCHMARK(BM_oneup_paths_assign)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
