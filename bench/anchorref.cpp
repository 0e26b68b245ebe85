// ANCHORREF on a design of 100,000 lines (four sections of 25,000 short
// lines): one call writes the reference expression of a point near an item,
// anchored on the nearest line ends and middles of the whole design. The
// second case picks a point beyond the design's far corner, which the walk
// in line order reaches last.

#include "bench/bench_fixture.h"
#include "kernel/builtins/builtin_call_fixture.h"
#include "kernel/builtins/builtins.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

void anchorref_run(benchmark::State& state, float x, float y)
{
    kernel_start_once();
    zbenchdoc b;
    b.doc = bench_design_new();
    bench_sections_fill(b.doc, 4, 25000);
    bench_view_at_root(b.doc, &b.view);
    const int anchorref = builtin_number("ANCHORREF");
    int64_t calls = 0;
    for (auto _ : state) {
        zstate->value_top = 0;
        zstate->text_top = 0;
        textstack_push(":S2", 3);
        valstack_push(123.45f);
        valstack_push(x);
        valstack_push(y);
        msgcode_clear();
        builtin_dispatch(anchorref);
        if (!msgcode_ok() || zstate->text_top != 1) {
            state.SkipWithError("ANCHORREF failed");
            break;
        }
        ++calls;
    }
    state.counters["lines"] = 100000;
    state.SetItemsProcessed(calls);
    bench_design_free(&b);
}

void BM_AnchorRefOnALargeDesign(benchmark::State& state)
{
    anchorref_run(state, 345.3f, 62.4f);
}
BENCHMARK(BM_AnchorRefOnALargeDesign)->Unit(benchmark::kMillisecond);

void BM_AnchorRefBeyondTheDesign(benchmark::State& state)
{
    anchorref_run(state, 640.0f, 330.0f);
}
BENCHMARK(BM_AnchorRefBeyondTheDesign)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
