// Restoring a die file as a layout, without the reader: 1,000 one-ups over
// 10,000 placements get their side and grain from their first placement,
// their layout variables and their sections under "L1", the designs of the
// one-ups already in the chain as the restore leaves them. One peer searches
// the placements by name for every one-up instead of hashing the names once;
// the other makes the 1,000 designs of the chain inside the layout half.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/files/layout_restore.h"
#include "kernel/files/open_file.h"
#include "kernel/model/document.h"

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

// The chain as the one-up loop of a restore leaves it: a design for every
// one-up, made before the layout half runs. With make_chain the layout half
// makes them itself (the peer that shows what making 1,000 documents costs).
void layout_half(benchmark::State& state, bool hashed, bool make_chain)
{
    app();
    static Lists lists;
    static char** made = oneup_names_from(ONEUPS, &lists.oneups, nullptr, 0);
    for (auto _ : state) {
        state.PauseTiming();
        zdoc_tag* doc = bench_current_doc_new();
        if (!make_chain)
            for (int i = 0; i < ONEUPS; ++i)
                doc_open_named(doc, made[i]);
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
        const bool built = msgcode_ok() && flipped > 0 && doc_chain_count(doc) == ONEUPS + 1;
        placement_index_free(&index);
        oneup_names_free(&names, ONEUPS);
        state.PauseTiming();
        current_doc_set(nullptr);
        doc_free(doc);
        state.ResumeTiming();
        if (!built) {
            state.SkipWithError("the layout was not built");
            break;
        }
    }
}

void BM_LayoutHalfHashed(benchmark::State& state) { layout_half(state, true, false); }
void BM_LayoutHalfSearched(benchmark::State& state) { layout_half(state, false, false); }
void BM_LayoutHalfMakingChain(benchmark::State& state) { layout_half(state, true, true); }

}  // namespace

BENCHMARK(BM_LayoutHalfHashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutHalfSearched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutHalfMakingChain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
