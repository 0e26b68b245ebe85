// Stripping tool repetition: tool_section_repeat of a tool in the stripping
// hole of one window over a layout of 300 one-ups whose windows all match
// (aim: 0.2 s for the 299 copies).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/tooling/tool_repeat.h"

namespace {

constexpr int COLS = 15;
constexpr int ROWS = 20;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

zitemtree* child(zitemtree* parent, const char* name, int line, int cls = 0)
{
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, name, line, parent);
    s->header->sclass = static_cast<int16_t>(cls);
    return s;
}

void square(zdoc_tag* doc, zitemtree* s, int first, int type, float x0, float y0, float x1, float y1)
{
    const float p[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        const float* a = p[i];
        const float* b = p[(i + 1) % 4];
        bench_line_put(doc, s, first + i, type, a[0], a[1], b[0], b[1], std::hypot(b[0] - a[0], b[1] - a[1]));
    }
}

void BM_ToolSectionRepeat(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<KVDLib::CCadDoc> doc(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
        zdoc_tag* layout = doc->GetZDoc();
        layout->kind = DOC_LAYOUT;
        current_doc_set(layout);
        zdoc_tag* d = doc_open_named(layout, "WIN.KVD");
        d->kind = DOC_DESIGN;
        d->open = 1;
        d->unit = 1.0f;
        d->in_use = 1;
        if (!d->root)
            d->root = section_node_new("");
        types_group_define(d);
        msgcode_clear();
        zitemtree* s = child(d->root, "S", 100);
        square(d, s, 100, 1, 0, 0, 40, 30);
        square(d, s, 200, 1, 15, 10, 25, 20);
        zitemtree* l1 = child(layout->root, "L1", 100);
        for (int k = 0; k < COLS * ROWS; ++k) {
            ztransform_tag t = xform_identity;
            t.tx = 10.0f + 50.0f * static_cast<float>(k % COLS);
            t.ty = 10.0f + 40.0f * static_cast<float>(k / COLS);
            bench_oneup_add(layout, l1, 100 * (k + 1), 1, "WIN.KVD", t);
        }
        zitemtree* sheet = child(layout->root, "SHEET", 20000);
        square(layout, sheet, 100, 14, 0, 0, 10.0f + 50.0f * COLS, 10.0f + 40.0f * ROWS);
        child(layout->root, "STRIP", 20100);
        zitemtree* fstrip = child(layout->root, "FSTRIP", 20200);
        zitemtree* stripin = child(fstrip, "STRIPIN", 100);
        zitemtree* hole = child(stripin, "H1", 100, 1000);
        square(layout, hole, 100, 176, 25, 20, 35, 30);
        zitemtree* mstrip = child(layout->root, "MSTRIP", 20300);
        zitemtree* mstripin = child(mstrip, "STRIPIN", 100);
        zitemtree* tool = child(mstripin, "GT1", 100, 701);
        square(layout, tool, 100, 185, 27, 22, 33, 28);
        msgcode_clear();
        state.ResumeTiming();
        const int made = tool_section_repeat(layout, tool, 1);
        state.PauseTiming();
        state.counters["copies"] = made;
        current_doc_set(nullptr);
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToolSectionRepeat)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
