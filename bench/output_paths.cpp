// Output path sequencing and die splits: 20,000 random unit pieces of one
// tool turned into path sections (joined and ordered for short travel), the
// exhaustive order of eight reversible sequences, and the split mode of a
// die of 30,000 lines in four splits.

#include <cmath>
#include <cstdio>
#include <random>

#include "bench/bench_fixture.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/segment.h"
#include "kernel/model/itemref.h"
#include "kernel/output/die_splits.h"
#include "kernel/contour/output_paths.h"
#include "kernel/output/output_section.h"
#include "kernel/output/path_sections.h"

namespace {

// Times path joining and ordering, the exhaustive sequencing of a short list, and the splitting of
// a die. The first two draw their input from this generator, which places pieces of length 1 at
// random points and angles in a square and links them in the order made; a fixed seed gives the
// same list each time. They rebuild that list for every pass with the timer paused, while the die
// is built once and only its output is cleared between passes.
zoutpath* random_pieces(int count, float side, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(0, side), turn(0, 6.2831853f);
    zoutpath* list = nullptr;
    zoutpath** tail = &list;
    for (int i = 0; i < count; ++i) {
        const float x = at(rng), y = at(rng), a = turn(rng);
        zitem* it = item_new_line_xy(x, y, x + std::cos(a), y + std::sin(a));
        it->type = 1;
        it->pointage = 1;
        zoutpath* p = outpath_from_chain(it);
        p->tool = 1;
        p->tool_value1 = 1;
        *tail = p;
        tail = &p->next;
    }
    return list;
}

void BM_output_paths_to_sections(benchmark::State& state)
{
    kernel_start_once();
    zbenchdoc b;
    b.doc = bench_design_new();
    bench_view_at_root(b.doc, &b.view);
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        zoutpath* list = random_pieces(count, 1000.0f, 11);
        zitemtree* out = bench_section_add(b.doc->root, "OUT", 29000);
        state.ResumeTiming();
        output_paths_to_sections(list, out, 0);
        state.PauseTiming();
        if (!msgcode_ok())
            state.SkipWithError("sections failed");
        // The section is taken out of the document before it is freed, so the root keeps no link
        // to it and the next pass can add a new OUT.
        itemtree_unlink(out);
        itemtree_free(&out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    bench_design_free(&b);
}
// Two sizes a factor of ten apart show how the time grows with the number of pieces.
BENCHMARK(BM_output_paths_to_sections)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_path_sequence_exhaustive(benchmark::State& state)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        // Eight pieces, each usable in either direction, have 8! x 2^8 = 10,321,920 possible
        // orders; a ninth would multiply that by 18.
        zoutpath* list = random_pieces(8, 100.0f, 5);
        state.ResumeTiming();
        path_sequence(true, nullptr, &list);
        state.PauseTiming();
        // The sequencing gets the address of the list and may change its head, so the free starts
        // from the updated pointer.
        outpathlist_free(&list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_path_sequence_exhaustive)->Unit(benchmark::kMillisecond);

void BM_die_splits(benchmark::State& state)
{
    kernel_start_once();
    zbenchdoc b;
    b.doc = bench_design_new();
    bench_view_at_root(b.doc, &b.view);
    zitemtree* die = bench_section_add(b.doc->root, "MYDIE", 5000);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(0, 1000);
    for (int s = 1; s <= 4; ++s) {
        char name[16];
        std::snprintf(name, sizeof name, "SPLIT%d", s);
        zitemtree* split = bench_section_add(die, name, s * 100);
        // Rules of 3 lines each in sub-sections of their own.
        for (int r = 0; r < 2500; ++r) {
            std::snprintf(name, sizeof name, "R%d", r + 1);
            zitemtree* rule = bench_section_add(split, name, r + 1);
            float x = at(rng), y = at(rng);
            // Each line starts where the previous one ended, so a rule is one straight run, such
            // as (10, 20) to (12, 21) to (14, 22) to (16, 23).
            for (int k = 0; k < 3; ++k) {
                bench_line_put(b.doc, rule, 100 + k, 1, x, y, x + 2, y + 1);
                x += 2;
                y += 1;
            }
        }
    }
    zcodegroups groups{};
    for (auto _ : state) {
        die_splits_from_section(":MYDIE", 0, nullptr, &groups);
        state.PauseTiming();
        if (!msgcode_ok())
            state.SkipWithError("splits failed");
        output_section_clear(b.doc);
        codegroups_free(&groups);
        state.ResumeTiming();
    }
    // 4 splits x 2,500 rules x 3 lines.
    state.counters["lines"] = 30000;
    bench_design_free(&b);
}
BENCHMARK(BM_die_splits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
