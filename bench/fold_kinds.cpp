// Fold kinds of many lines: the kind and preset angle of each of 2,000
// lines of a flat design looked up against 2,000 fold entries spread over
// four designs, with knock and break lists and a tear reference set; once
// reading the entry texts for every line, once reading them once a pass.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_fixture.h"
#include "kernel/fold3d/fold_kinds.h"
#include "kernel/model/var_access.h"

namespace {

// Numbered 10, 20 up to 20000 in section S, which still fits the int16_t line field.
constexpr int lines = 2000;
constexpr int designs = 4;

struct zkindsdesign {
    zdoc_tag* doc = nullptr;
    zitemtree* section = nullptr;
    std::vector<zitem*> items;
};

// Walks the dots of n and defines each prefix up to and including its dot: "FOLDA.D2.NFOLDS"
// defines "FOLDA." and then "FOLDA.D2.". The full name is not defined here; the var_set calls give
// it its value.
void define(zdoc_tag* doc, const std::string& n)
{
    for (size_t p = n.find('.'); p != std::string::npos; p = n.find('.', p + 1))
        var_define(doc, n.substr(0, p + 1).c_str());
    msgcode_clear();
}

// The reference text of a line in section S, its number shown in hundredths: 10 gives "(S,0.10)"
// and 5010 gives "(S,50.10)".
std::string ref_of(int line)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "(S,%4.2f)", line / 100.0);
    return buf;
}

// Built on the first call and kept for the whole run, so both benchmarks read the same document. A
// non-null doc marks it as built.
zkindsdesign& design()
{
    static zkindsdesign d;
    if (d.doc)
        return d;
    kernel_start_once();
    d.doc = bench_current_doc_new();
    d.section = section_node_new("S");
    section_name_insert(d.section, "S", 100, d.doc->root);
    for (int k = 1; k <= lines; k++) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        // Every seventh line gets type 1, the others type 2.
        it->type = static_cast<int16_t>(k % 7 == 0 ? 1 : 2);
        it->line = static_cast<int16_t>(10 * k);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {0, 0.1f * k};
        s.end = {50, 0.1f * k};
        s.radius = -1;
        s.length = 50;
        d.items.push_back(it);
        itemtree_insert_item(d.doc, &it, d.section);
    }
    const int per = lines / designs;
    for (int n = 1; n <= designs; n++) {
        // The first design has no number in its names: "FOLDA.NFOLDS", but "FOLDA.D2.NFOLDS" for
        // the second.
        const std::string prefix = n == 1 ? "FOLDA." : "FOLDA.D" + std::to_string(n) + ".";
        define(d.doc, prefix + "NFOLDS");
        var_set_real(d.doc, (prefix + "NFOLDS").c_str(), static_cast<float>(per));
        for (int k = 1; k <= per; k++) {
            const int line = 10 * ((n - 1) * per + k);
            var_set_string(d.doc, (prefix + "I" + std::to_string(k) + "$").c_str(), (ref_of(line) + "#1").c_str());
            var_set_real(d.doc, (prefix + "A" + std::to_string(k)).c_str(), 90.0f);
        }
    }
    define(d.doc, "FOLDA.NKNOCK");
    var_set_real(d.doc, "FOLDA.NKNOCK", 50);
    var_set_real(d.doc, "FOLDA.NBREAK", 50);
    define(d.doc, "FOLDA.KNOCK.I1$");
    define(d.doc, "FOLDA.BREAK.I1$");
    for (int k = 1; k <= 50; k++) {
        var_set_string(d.doc, ("FOLDA.KNOCK.I" + std::to_string(k) + "$").c_str(), ref_of(400 * k).c_str());
        var_set_string(d.doc, ("FOLDA.BREAK.I" + std::to_string(k) + "$").c_str(), ref_of(400 * k + 10).c_str());
    }
    define(d.doc, "FOLDA.TEARV.S1$");
    var_set_string(d.doc, "FOLDA.TEARV.S1$", "(:S,1..2,5..6,100..101)");
    msgcode_clear();
    return d;
}

// The design is made before the timed loop. The cached read stays inside it, so its cost counts
// once in each pass.
void pass(benchmark::State& state, bool cached)
{
    zkindsdesign& d = design();
    for (auto _ : state) {
        zfoldvarcache cache;
        if (cached)
            fold_variables_read(d.doc, &cache);
        int angles = 0;
        for (const zitem* it : d.items) {
            int kind = 0, has = 0;
            float angle = 0;
            fold_line_kind_angle(d.doc, d.section, it, &kind, &has, &angle, cached ? &cache : nullptr);
            angles += has;
        }
        fold_variables_free(&cache);
        benchmark::DoNotOptimize(angles);
    }
}

void BM_FoldLineKindAngleCached(benchmark::State& state) { pass(state, true); }
void BM_FoldLineKindAngleUncached(benchmark::State& state) { pass(state, false); }

}  // namespace

BENCHMARK(BM_FoldLineKindAngleCached)->Unit(benchmark::kMillisecond);
// Held to a single pass, since the entries are read again for each of the 2,000 lines.
BENCHMARK(BM_FoldLineKindAngleUncached)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
