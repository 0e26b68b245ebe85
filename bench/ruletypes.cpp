// Rule-type look-ups: 10,000,000 rule_type_find hits among the 39 user rule
// types of a document, and misses, each of which rebuilds the table of 39
// definitions (plain rules, waves, zigzags, perforations, notches) from
// their variables.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletype_vars.h"
#include "kernel/runtime/level.h"

namespace {

// Sets up the smallest state that rule-type look-ups need and times them in two ways. The
// constructor installs the global state, prepares the document's variables and defines the types;
// the destructor undoes this. One benchmark builds the table first and then asks for numbers that
// are present, the other asks for a number past them on each pass.
struct zbenchdoc {
    std::unique_ptr<zstate_rec> st;
    std::unique_ptr<zdoc_tag> doc;
    zbenchdoc() : st(new zstate_rec{}), doc(new zdoc_tag{})
    {
        // The global must point at the new state before the calls below, as levels[0] is reached
        // through it.
        zstate = st.get();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        doc->in_use = 1;
        doc->unit = 1.0f;
        varstore_init(&doc->vars);
        var_define(doc.get(), "CAL");
        var_set_real(doc.get(), "CAL", 0.5f);
        const char* rotary = "23.8 1 0 0";
        for (int i = 1; i <= 39; ++i) {
            std::string name = "Type " + std::to_string(i);
            // The remainder picks one of six definitions, so 1, 2 and 3 occur seven times among
            // the 39 types and the others six times.
            switch (i % 6) {
            case 0: ruletype_define(doc.get(), name.c_str(), "", 1, "6 2 1 2 0", "0 0", rotary, "", "", -1); break;
            case 1: ruletype_define(doc.get(), name.c_str(), "", -2, "10 0 2 0", "0.5 0", rotary, "", "", -1); break;
            case 2: ruletype_define(doc.get(), name.c_str(), "", -3, "8 0 2 0", "0.5 1", rotary, "", "", -1); break;
            case 3: ruletype_define(doc.get(), name.c_str(), "", -5, "10 0 2 0", "3", rotary, "", "", -1); break;
            case 4: ruletype_define(doc.get(), name.c_str(), "", -9, "0 0 0 0", "45 1", rotary, "", "", -1); break;
            default: ruletype_define(doc.get(), name.c_str(), "", -7, "10 0 2 0", "1", rotary, "", "", -1); break;
            }
        }
        msgcode_clear();
    }
    ~zbenchdoc()
    {
        // The table and variables are released while the global state is still set; the two owned
        // objects are destroyed after this body ends.
        ruletypes_table_free(doc.get());
        varstore_release(&doc->vars);
        zstate = nullptr;
    }
};

void BM_RuleTypeFindHits(benchmark::State& state)
{
    zbenchdoc b;
    rule_type_table_build(b.doc.get());
    int64_t found = 0;
    for (auto _ : state) {
        // The numbers cycle through 41 to 79, one for each user type; 80, used by the other
        // benchmark, is the first beyond them.
        for (int i = 0; i < 10000000; ++i)
            found += rule_type_find(b.doc.get(), static_cast<int16_t>(41 + i % 39)) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * 10000000);
}
BENCHMARK(BM_RuleTypeFindHits)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RuleTypeFindMissRebuilds(benchmark::State& state)
{
    zbenchdoc b;
    int64_t found = 0;
    for (auto _ : state)
        found += rule_type_find(b.doc.get(), 80) != nullptr;
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RuleTypeFindMissRebuilds)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
