// Restoring a die file as a layout, without the reader: 1,000 one-ups over
// 10,000 placements get their side and grain from their first placement,
// their layout variables and their sections under "L1". The peer searches
// the placements by name for every one-up instead of hashing the names once.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/files/layout_restore.h"

namespace {

constexpr int ONEUPS = 1000;
constexpr int PLACEMENTS = 10000;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

// The one-up list and the placements: every one-up placed ten times, the
// placements of one sheet row after row, every third one mirrored.
struct Lists {
    zoneuplist oneups{};
    zoneuplist places{};
    std::vector<zoneupentry> entries;
    Lists() : entries(static_cast<size_t>(ONEUPS + PLACEMENTS))
    {
        for (int i = 0; i < ONEUPS + PLACEMENTS; ++i) {
            zoneupentry& e = entries[static_cast<size_t>(i)];
            const int design = i < ONEUPS ? i : (i - ONEUPS) % ONEUPS;
            std::snprintf(e.name, ONEUP_NAME_LEN, "DESIGN%04d", design);
            const bool mirrored = i >= ONEUPS && (i - ONEUPS) % 3 == 0;
            e.placement = {static_cast<float>(i % 100) * 50.0f, static_cast<float>(i / 100) * 50.0f,
                           mirrored ? -1.0f : 1.0f, 0.0f, 0.0f, 1.0f};
            e.next = (i + 1 == ONEUPS || i + 1 == ONEUPS + PLACEMENTS) ? nullptr : &entries[static_cast<size_t>(i + 1)];
        }
        oneups = {ONEUPS, 0, &entries[0]};
        places = {PLACEMENTS, 0, &entries[ONEUPS]};
    }
};

void layout_half(benchmark::State& state, bool hashed)
{
    app();
    static Lists lists;
    for (auto _ : state) {
        state.PauseTiming();
        zdoc_tag* doc = bench_current_doc_new();
        state.ResumeTiming();
        char** names = oneup_names_from(ONEUPS, &lists.oneups, nullptr, 0);
        zplacementindex* index = hashed ? placement_index_build(&lists.places) : nullptr;
        int flipped = 0;
        for (int i = 0; i < ONEUPS; ++i) {
            int16_t side = 1;
            int16_t grain = 2;
            oneup_side_grain_adjust(names[i], &lists.places, &side, &grain, index);
            flipped += side < 0;
        }
        layout_vars_set(doc, ONEUPS, names, 1, 2, false);
        layout_sections_build(doc, &lists.places, ONEUPS, &lists.oneups, names);
        if (!msgcode_ok() || flipped == 0)
            state.SkipWithError("the layout was not built");
        placement_index_free(&index);
        oneup_names_free(&names, ONEUPS);
        state.PauseTiming();
        current_doc_set(nullptr);
        doc_free(doc);
        state.ResumeTiming();
    }
}

void BM_LayoutHalfHashed(benchmark::State& state) { layout_half(state, true); }
void BM_LayoutHalfSearched(benchmark::State& state) { layout_half(state, false); }

}  // namespace

BENCHMARK(BM_LayoutHalfHashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutHalfSearched)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
