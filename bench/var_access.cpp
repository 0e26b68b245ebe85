// Named-variable reads: 1,000,000 var_get_real calls spread over 10,000
// variables (record members, the largest scope), names given as texts.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kernel/runtime/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"

namespace {

void BM_VarGetReal(benchmark::State& state)
{
    std::unique_ptr<zstate_rec> st(new zstate_rec{});
    zstate = st.get();
    msgcode_clear();
    level_zero_init(&zstate->levels[0]);
    std::unique_ptr<zdoc_tag> doc(new zdoc_tag{});
    doc->in_use = 1;
    varstore_init(&doc->vars);
    var_define(doc.get(), "R.");
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "R.V%d", i);
        names.push_back(n);
        var_set_real(doc.get(), n, static_cast<float>(i));
    }
    float sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i) {
            float v = 0;
            var_get_real(doc.get(), names[static_cast<size_t>((static_cast<int64_t>(i) * 7919) % 10000)].c_str(), &v);
            sum += v;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1000000);
    varstore_release(&doc->vars);
    zstate = nullptr;
}
BENCHMARK(BM_VarGetReal)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
