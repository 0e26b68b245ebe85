// GROUP SC on a group of 100,000 lines forming 5,000 straight chains, each
// half of one plain rule type and half of an equivalent one, so that every
// chain is followed in two runs that then join; the lines lie in the group's
// sub-sections in scrambled order.

#include "bench/bench_fixture.h"

#include "kernel/commands/group_chains.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

constexpr int CHAINS = 5000;
constexpr int PER_CHAIN = 20;
constexpr int PER_SECTION = 20000;

// Plain rules 41 and 42 that differ only in their names.
void rule_types_define(zdoc_tag* doc)
{
    var_define(doc, "TYPES.");
    msgcode_clear();
    char name[64];
    for (int tp = 1; tp <= 2; ++tp) {
        const std::pair<const char*, float> members[] = {{"TCODE", 40.0f + tp}, {"GENTP", 1}, {"RULHT", 1},
                                                          {"CUT", 6.0f}, {"GAP", 2}, {"LAND", 1}};
        std::snprintf(name, sizeof name, "TYPES.TP%d.", tp);
        var_define(doc, name);
        msgcode_clear();
        for (const auto& m : members) {
            std::snprintf(name, sizeof name, "TYPES.TP%d.%s", tp, m.first);
            var_define(doc, name);
            msgcode_clear();
            var_set_real(doc, name, m.second);
        }
    }
    var_define(doc, "TYPES.NTYPE");
    msgcode_clear();
    var_set_real(doc, "TYPES.NTYPE", 2.0f);
}

void BM_GroupSplitChains100000Lines(benchmark::State& state)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        b.doc = bench_design_new();
        rule_types_define(b.doc);
        zitemtree* group = itemtree_node_new();
        section_name_insert(group, "G", 100, b.doc->root);
        group->header->sclass = 1000;
        const int total = CHAINS * PER_CHAIN;
        std::vector<zitemtree*> subs;
        for (int s = 0; s * PER_SECTION < total; ++s) {
            zitemtree* sub = itemtree_node_new();
            char n[8];
            std::snprintf(n, sizeof n, "S%d", s + 1);
            section_name_insert(sub, n, 100 * (s + 1), group);
            subs.push_back(sub);
        }
        // Line i holds piece (i * 7919) mod total: the pieces of one chain
        // lie far apart.
        for (int i = 0; i < total; ++i) {
            const int p = static_cast<int>((static_cast<long>(i) * 7919) % total);
            const int chain = p / PER_CHAIN, k = p % PER_CHAIN;
            const float y = static_cast<float>(chain) * 2.0f;
            const int type = k < PER_CHAIN / 2 ? 41 : 42;
            bench_line_put(b.doc, subs[i / PER_SECTION], 1 + i % PER_SECTION, type, float(k), y, float(k + 1), y);
        }
        view_init(&b.view);
        itemref_init(b.doc, b.doc->root, &b.view.cur);
        current_view_set(&b.view);
        msgcode_clear();
        state.ResumeTiming();
        const int count = group_split_chains(b.doc, group, false, false);
        state.PauseTiming();
        if (count != CHAINS)
            state.SkipWithError("chains not joined");
        ruletypes_table_free(b.doc);
        bench_design_free(&b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * long(CHAINS) * PER_CHAIN);
}
BENCHMARK(BM_GroupSplitChains100000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
