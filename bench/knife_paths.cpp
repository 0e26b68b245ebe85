// Knife paths: KNIfe on a 10 x 10 layout of touching one-ups of a design of
// 500 lines (aim: 0.5 s), its measuring mode on the same layout (aim: 0.3 s),
// and GEOS's unary union of the same placed segments, which finds the same
// coincidences, in the same run.

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <memory>
#include <random>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/geom/xform.h"
#include "kernel/tooling/knife_paths.h"

namespace {

// Each benchmark builds its own layout from copies of a design placed edge to edge, then gives it
// to a knife routine or to GEOS. layout_build writes every design line both into the document and
// into a plain vector, which the GEOS benchmark places again with the same steps of W and H. It
// also makes the layout the current document, so each benchmark resets that before its
// layout_holder goes away.
constexpr int GRID = 10;
constexpr float W = 100.0f;
constexpr float H = 80.0f;
constexpr int EDGE_PIECES = 25;   // per edge: 100 lines on the outline
constexpr int INNER = 400;        // short lines inside

// Created at the first call and kept until the program ends, so it outlives the documents the
// benchmarks hold.
KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

// doc owns the document; layout and l1 only point into it and are valid no longer than doc is.
struct layout_holder {
    std::unique_ptr<KVDLib::CCadDoc> doc;
    zdoc_tag* layout = nullptr;
    zitemtree* l1 = nullptr;
    std::vector<zgeomline_tag> design;   // the design's lines
};

// The design: its outline cut at different places on opposite edges, so that
// the edges of neighbouring copies overlap only in part, and short lines
// inside.
void layout_build(layout_holder* h)
{
    h->doc.reset(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    h->layout = h->doc->GetZDoc();
    h->layout->kind = DOC_LAYOUT;
    h->layout->in_use = 1;
    current_doc_set(h->layout);
    zdoc_tag* d = bench_layout_design(h->layout, "KNIFE.KVD");
    zitemtree* s = bench_section_add(d->root, "S", 100);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int line = 100;
    auto put = [&](float x0, float y0, float x1, float y1) {
        bench_line_put(d, s, line, 1, x0, y0, x1, y1);
        line += 10;
        zgeomline_tag g{};
        g.start = {x0, y0};
        g.end = {x1, y1};
        h->design.push_back(g);
    };
    const float corners[5][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}, {0, 0}};
    for (int e = 0; e < 4; ++e) {
        std::vector<float> t{0.0f, 1.0f};
        // Cut k = 1 falls at 0.052 on the first two edges and 0.064 on the others. The bottom is
        // thus cut at x = 5.2, 9.2 and so on up to 97.2, the top, which runs backwards, at 93.6,
        // 89.6 and so on, so cuts of touching copies lie 0.4 apart.
        for (int k = 1; k < EDGE_PIECES; ++k)
            t.push_back((static_cast<float>(k) + (e < 2 ? 0.3f : 0.6f)) / EDGE_PIECES);
        std::sort(t.begin(), t.end());
        t.erase(std::unique(t.begin(), t.end()), t.end());
        t.resize(EDGE_PIECES + 1);
        t.back() = 1.0f;
        const float* a = corners[e];
        const float* b = corners[e + 1];
        for (int k = 0; k < EDGE_PIECES; ++k)
            put(a[0] + (b[0] - a[0]) * t[k], a[1] + (b[1] - a[1]) * t[k], a[0] + (b[0] - a[0]) * t[k + 1],
                a[1] + (b[1] - a[1]) * t[k + 1]);
    }
    for (int k = 0; k < INNER; ++k) {
        // Starts stay within 5 to 90 across and 5 to 70 up, and the lines add at most 7 and 5, so
        // none touches the 100 by 80 outline.
        const float x = 5 + u(rng) * (W - 15), y = 5 + u(rng) * (H - 15);
        put(x, y, x + 2 + u(rng) * 5, y + u(rng) * 5);
    }
    h->l1 = bench_section_add(h->layout->root, "L1", 100);
    int n = 100;
    // One-ups are numbered 100, 200 and so on to 10,000; steps of exactly W and H make
    // neighbouring edges coincide.
    for (int j = 0; j < GRID; ++j)
        for (int i = 0; i < GRID; ++i, n += 100) {
            ztransform_tag t = xform_identity;
            t.tx = W * static_cast<float>(i);
            t.ty = H * static_cast<float>(j);
            bench_oneup_add(h->layout, h->l1, n, 1, "KNIFE.KVD", t);
        }
    msgcode_clear();
}

void BM_KnifeCommand(benchmark::State& state)
{
    layout_holder h;
    layout_build(&h);
    zitemref ref{};
    itemref_init(h.layout, h.l1, &ref);
    for (auto _ : state)
        knife_run_section(&ref);
    state.counters["lines"] = static_cast<double>(h.design.size() * GRID * GRID);
    current_doc_set(nullptr);
}
// One iteration only, so the command works on a freshly built layout.
BENCHMARK(BM_KnifeCommand)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KnifeMeasure(benchmark::State& state)
{
    layout_holder h;
    layout_build(&h);
    // knife_measure takes no arguments, so the position is set beforehand in the layout, which is
    // already the current document.
    itemref_init(h.layout, h.layout->root, &h.layout->pos);
    float saved = 0.0f;
    for (auto _ : state)
        saved = knife_measure();
    state.counters["saved"] = saved;
    current_doc_set(nullptr);
}
BENCHMARK(BM_KnifeMeasure)->Unit(benchmark::kMillisecond);

void BM_GeosUnaryUnion(benchmark::State& state)
{
    layout_holder h;
    layout_build(&h);
    GEOSContextHandle_t g = GEOS_init_r();
    double length = 0.0;
    for (auto _ : state) {
        std::vector<GEOSGeometry*> parts;
        for (int j = 0; j < GRID; ++j)
            for (int i = 0; i < GRID; ++i)
                for (const zgeomline_tag& s : h.design) {
                    GEOSCoordSequence* q = GEOSCoordSeq_create_r(g, 2, 2);
                    GEOSCoordSeq_setXY_r(g, q, 0, s.start.x + W * i, s.start.y + H * j);
                    GEOSCoordSeq_setXY_r(g, q, 1, s.end.x + W * i, s.end.y + H * j);
                    // The line string takes over the coordinate sequence and the collection takes
                    // over the line strings, so only the collection and the union are destroyed
                    // below.
                    parts.push_back(GEOSGeom_createLineString_r(g, q));
                }
        GEOSGeometry* all = GEOSGeom_createCollection_r(g, GEOS_MULTILINESTRING, parts.data(),
                                                        static_cast<unsigned>(parts.size()));
        GEOSGeometry* u = GEOSUnaryUnion_r(g, all);
        GEOSLength_r(g, u, &length);
        GEOSGeom_destroy_r(g, u);
        GEOSGeom_destroy_r(g, all);
    }
    state.counters["union_length"] = length;
    GEOS_finish_r(g);
    current_doc_set(nullptr);
}
BENCHMARK(BM_GeosUnaryUnion)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
