// Bridged rules: 100,000 distinct patterns of 10 bridges interned on their
// lines, every line copied and everything freed again; and 1,000,000 bridged
// lines re-laid after a scaling (layout mode 6) and cut into their pieces.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"

namespace {

constexpr int PATTERNS = 100000;
constexpr int LINES = 1000000;

// A zero-filled interpreter state of the benchmark's own.
struct bench_state {
    // The benchmark owns the record here; the global zstate only borrows the pointer.
    std::unique_ptr<zstate_rec> st{new zstate_rec{}};
    bench_state()
    {
        zstate = st.get();
        msgcode_clear();
        bridge_pattern_hash_init();
    }
    // A destructor body runs before the members are destroyed, so zstate is already null when st
    // frees the record.
    ~bench_state() { zstate = nullptr; }
};

// Builds a pattern of evenly spaced offsets: a count of 3, first 20 and step 30 give 20, 50 and
// 80. The caller must keep count within the size of pos.
zbridgework explicit_work(int count, float first, float step, float width)
{
    zbridgework w;
    // Zeroing also starts w.count at 0, which the loop below uses as its write index.
    std::memset(&w, 0, sizeof w);
    w.kind = 3;
    w.width = width;
    for (int i = 0; i < count; ++i)
        w.pos[w.count++] = first + step * static_cast<float>(i);
    return w;
}

void BM_InternCopyFree100000Patterns(benchmark::State& state)
{
    bench_state s;
    std::vector<zitem*> lines(PATTERNS);
    std::vector<zitem*> copies(PATTERNS);
    int live = 0;
    for (auto _ : state) {
        // The pair of first offset and step is what differs. The remainder gives first offsets
        // from 10 to 109.99, the quotient gives steps from 90 to 94.5, so i = 10000 has the first
        // offset of i = 0 again but a step of 90.5.
        for (int i = 0; i < PATTERNS; ++i) {
            // Distinct first offsets 0.01 apart: no two patterns match.
            zbridgework w = explicit_work(10, 10.0f + 0.01f * static_cast<float>(i % 10000),
                                          90.0f + 0.5f * static_cast<float>(i / 10000), 2.0f);
            // At a length of 2000 the line holds every bridge: the furthest offset is 109.99 + 9 *
            // 94.5 = 960.49.
            lines[static_cast<size_t>(i)] = item_new_line_xy(0, 0, 2000, 0);
            bridge_pattern_intern(&w, lines[static_cast<size_t>(i)]);
        }
        // Counted before the copies are made, so the figure comes from the interned lines alone.
        live = bridge_pattern_live_count();
        for (int i = 0; i < PATTERNS; ++i)
            copies[static_cast<size_t>(i)] = item_copy(lines[static_cast<size_t>(i)]);
        // Lines and copies are both freed within the iteration, because the next one overwrites
        // both pointer arrays.
        for (int i = 0; i < PATTERNS; ++i) {
            item_free(&lines[static_cast<size_t>(i)]);
            item_free(&copies[static_cast<size_t>(i)]);
        }
    }
    state.counters["patterns"] = live;
    state.counters["left"] = bridge_pattern_live_count();
}
BENCHMARK(BM_InternCopyFree100000Patterns)->Unit(benchmark::kMillisecond)->Iterations(5);

// One million lines of 120 sharing a pattern laid out for a length of 100.
struct bridged_lines {
    // Declared first so that the state exists before the lines are made. The destructor below
    // frees the lines in its body, while this member is still alive.
    bench_state s;
    std::vector<zitem*> lines;
    bridged_lines() : lines(LINES)
    {
        zbridgework w = explicit_work(3, 20.0f, 30.0f, 4.0f);
        for (zitem*& l : lines) {
            l = item_new_line_xy(0, 0, 120, 0);
            l->type = 1;
            bridge_pattern_intern(&w, l);
        }
    }
    ~bridged_lines()
    {
        for (zitem*& l : lines)
            item_free(&l);
    }
};

void BM_BridgeLayoutMode6MillionLines(benchmark::State& state)
{
    bridged_lines b;
    for (auto _ : state) {
        // Scaled from 100 to 120 and back, so that every call moves the bridges.
        for (zitem* l : b.lines)
            bridge_layout(6, 100.0f, l);
        // The second pass is left out of the time. Its length 144 is 120 * 120 / 100, so the ratio
        // 120/144 undoes 120/100 and the next timed pass starts from the same offsets.
        state.PauseTiming();
        for (zitem* l : b.lines)
            bridge_layout(6, 144.0f, l);
        state.ResumeTiming();
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(LINES) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BridgeLayoutMode6MillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LineSplitAtBridgesMillionLines(benchmark::State& state)
{
    bridged_lines b;
    int64_t pieces = 0;
    for (auto _ : state) {
        for (zitem* l : b.lines) {
            zitem* out = nullptr;
            line_split_at_bridges(l, 0, &out);
            for (zitem* p = out; p != nullptr; p = p->link)
                ++pieces;
            // Counting and freeing the pieces are part of the measured time. The source line stays
            // in b.lines for the next iteration and is freed by the destructor.
            itemlist_free(&out);
        }
    }
    // The count runs on over all iterations, so it is divided by the iterations as well as by the
    // lines.
    state.counters["pieces/line"] = static_cast<double>(pieces) / (static_cast<double>(LINES) * state.iterations());
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(LINES) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineSplitAtBridgesMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
