// CONVUNITS over 10,000 command lines: each line's option expressions are
// found by a recording parse and rewritten with their length constants made
// unit-free (*#M), pure numbers beside lengths kept.

#include "bench/bench_fixture.h"
#include "kernel/builtins/builtin_call_fixture.h"
#include "kernel/builtins/builtins.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

#include <string>
#include <vector>

namespace {

void BM_ConvunitsOfTenThousandLines(benchmark::State& state)
{
    kernel_start_once();
    zbenchdoc b;
    b.doc = bench_design_new();
    bench_view_at_root(b.doc, &b.view);
    const int convunits = builtin_number("CONVUNITS");
    // The four forms take turns with i % 4 and the number runs from 1 to 97, so i = 5 gives "TSIZE
    // 2*DA+6.5". Each form must hold exactly one %d, because the one snprintf call below serves
    // them all.
    const char* const forms[] = {"DSIZE %d+DA", "TSIZE 2*DA+%d.5", "ASIZE (DB+%d)/2", "DSIZE MAX(DA,%d)*3"};
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, forms[i % 4], i % 97 + 1);
        lines.push_back(line);
    }
    for (auto _ : state) {
        for (const std::string& line : lines) {
            // Both stacks are emptied before each call, so nothing piles up over the 10,000 lines
            // and the text_top test below sees this call's result alone. The arguments then go on:
            // three zeros and the line's text.
            zstate->value_top = 0;
            zstate->text_top = 0;
            valstack_push(0.0f);
            valstack_push(0.0f);
            valstack_push(0.0f);
            textstack_push(line.data(), static_cast<int>(line.size()));
            msgcode_clear();
            builtin_dispatch(convunits);
            // A good call leaves exactly one text on the stack, the rewritten line in place of the
            // one pushed.
            if (!msgcode_ok() || zstate->text_top != 1) {
                state.SkipWithError("CONVUNITS failed");
                break;
            }
        }
    }
    state.counters["lines"] = 10000;
    state.SetItemsProcessed(state.iterations() * 10000);
    bench_design_free(&b);
}
BENCHMARK(BM_ConvunitsOfTenThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
