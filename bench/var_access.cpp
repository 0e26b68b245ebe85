// Named-variable reads: 1,000,000 var_get_real calls spread over 10,000
// variables (record members, the largest scope), names given as texts; and
// the cell of a plain top-level real found by its key, as the executor finds
// it at every use, among a few names and among the most the top level holds,
// through the index alone and through the memo of cells.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/runtime/level.h"
#include "kernel/core/varname.h"

namespace {

// A state of its own and a document with an empty variable store, both gone
// at the end.
struct VarDoc {
    std::unique_ptr<zstate_rec> st{new zstate_rec{}};
    std::unique_ptr<zdoc_tag> doc{new zdoc_tag{}};

    VarDoc()
    {
        zstate = st.get();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        doc->in_use = 1;
        varstore_init(&doc->vars);
    }
    ~VarDoc()
    {
        varstore_release(&doc->vars);
        zstate = nullptr;
    }
};

void BM_VarGetReal(benchmark::State& state)
{
    VarDoc vd;
    zdoc_tag* doc = vd.doc.get();
    var_define(doc, "R.");
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "R.V%d", i);
        names.push_back(n);
        var_set_real(doc, n, static_cast<float>(i));
    }
    float sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i) {
            float v = 0;
            var_get_real(doc, names[static_cast<size_t>((static_cast<int64_t>(i) * 7919) % 10000)].c_str(), &v);
            sum += v;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_VarGetReal)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000,000 cell lookups by key over range(0) defined top-level reals; with
// range(1) through the memo, else through the index.
void BM_TopRealCell(benchmark::State& state)
{
    VarDoc vd;
    zdoc_tag* doc = vd.doc.get();
    const int count = static_cast<int>(state.range(0));
    const bool memo = state.range(1) != 0;
    std::vector<int32_t> keys;
    for (int i = 0; i < count; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "V%d", i);
        var_set_real(doc, n, static_cast<float>(i));
        zvarname name{};
        varname_parse_member(n, &name);
        keys.push_back(name.keys[0]);
    }
    // The names in a scattered order that repeats every count reads.
    const int step = 7919 % count;
    float sum = 0;
    for (auto _ : state) {
        int at = 0;
        for (int i = 0; i < 1000000; ++i) {
            int32_t key = keys[static_cast<size_t>(at)];
            at += step;
            if (at >= count)
                at -= count;
            zvarcell* cell = memo ? var_store_top_real_cell_memo(&doc->vars, key)
                                  : var_store_top_real_cell(&doc->vars, key);
            sum += cell->real;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_TopRealCell)
    ->ArgsProduct({{3, 200, 1280}, {0, 1}})
    ->ArgNames({"names", "memo"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
