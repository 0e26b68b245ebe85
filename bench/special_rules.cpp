// Special rules and stroke outlines: 100,000 perforated 100-long lines
// (period 8, about 1.2 million pieces, as 50 one-ups of 2,000 lines would
// give) expanded into their pieces, and 1,000 stroked chains of 100 segments
// turned into band outlines.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/model/document.h"
#include "kernel/model/item.h"
#include "kernel/model/var_access.h"
#include "kernel/geom/segment.h"
#include "kernel/runtime/zstate.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/ruletypes/stroke_outline.h"

namespace {

struct zbenchdoc {
    std::unique_ptr<zstate_rec> st;
    std::unique_ptr<zdoc_tag> doc;
    zbenchdoc() : st(new zstate_rec{}), doc(new zdoc_tag{})
    {
        zstate = st.get();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        doc->in_use = 1;
        doc->unit = 1.0f;
        varstore_init(&doc->vars);
        const char* members[][2] = {{"TCODE", "41"}, {"GENTP", "3"}, {"RULHT", "23.8"},
                                    {"CUT", "6"},    {"GAP", "2"},   {"LAND", "3"}};
        var_define(doc.get(), "TYPES.");
        var_define(doc.get(), "TYPES.TP1.");
        char name[64];
        for (const auto& m : members) {
            std::snprintf(name, sizeof name, "TYPES.TP1.%s", m[0]);
            var_define(doc.get(), name);
            var_set_real(doc.get(), name, std::strtof(m[1], nullptr));
        }
        var_define(doc.get(), "TYPES.TP1.NAME$");
        var_set_string(doc.get(), "TYPES.TP1.NAME$", "PERF");
        var_define(doc.get(), "TYPES.NTYPE");
        var_set_real(doc.get(), "TYPES.NTYPE", 1.0f);
        msgcode_clear();
    }
    ~zbenchdoc()
    {
        ruletypes_table_free(doc.get());
        varstore_release(&doc->vars);
        zstate = nullptr;
    }
};

void BM_ExpandPerforations(benchmark::State& state)
{
    zbenchdoc b;
    int64_t pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zitem* list = nullptr;
        zitem* tail = nullptr;
        for (int i = 0; i < 100000; ++i) {
            zcoord_tag p{0.0f, static_cast<float>(i)}, q{100.0f, static_cast<float>(i)};
            zitem* l = item_new_line(&p, &q);
            l->type = 41;
            itemlist_append_tail(l, &list, &tail);
        }
        state.ResumeTiming();
        special_rules_expand_backend(b.doc.get(), false, &list);
        state.PauseTiming();
        pieces += itemlist_count(list);
        itemlist_free(&list);
        state.ResumeTiming();
    }
    state.counters["pieces"] = static_cast<double>(pieces) / state.iterations();
}
BENCHMARK(BM_ExpandPerforations)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StrokedChains(benchmark::State& state)
{
    zbenchdoc b;
    for (auto _ : state) {
        state.PauseTiming();
        zitem* stream = nullptr;
        zitem* tail = nullptr;
        for (int c = 0; c < 1000; ++c) {
            zitem* sec = item_new_section();
            zsectitem* s = item_as_section(sec);
            s->sclass = 1000;
            s->stroke = 5;
            s->stroke_width = 0.5f;
            std::memset(s->name, ' ', section_name_len);
            s->name[0] = 'G';
            itemlist_append_tail(sec, &stream, &tail);
            // A gentle wave of 100 segments.
            zcoord_tag p{0.0f, static_cast<float>(10 * c)};
            for (int i = 1; i <= 100; ++i) {
                zcoord_tag q{static_cast<float>(i), static_cast<float>(10 * c + std::sin(i * 0.3))};
                zitem* l = item_new_line(&p, &q);
                l->type = 1;
                itemlist_append_tail(l, &stream, &tail);
                p = q;
            }
            zitem* n = nullptr;
            item_new(&n, TNULL);
            itemlist_append_tail(n, &stream, &tail);
        }
        state.ResumeTiming();
        section_items_join_chains(&stream);
        state.PauseTiming();
        itemlist_free(&stream);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StrokedChains)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
