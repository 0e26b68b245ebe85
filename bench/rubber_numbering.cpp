// Label numbering of rubber pieces: 400 pieces of 60 items in three types,
// 12 distinct outlines per type placed as shifted and half-turned copies
// (aim: 0.1 s).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/tooling/rubber_numbering.h"

namespace {

// Times rubber_pieces_renumber on a single document that is built once and renumbered again on
// each pass. The pieces are dealt in turn to the type sections under RUBBER, and piece_put draws
// each outline. The document is made current before any section is added.
constexpr int PIECES = 400;
constexpr int ITEMS = 60;
constexpr int TYPES = 3;
constexpr int SHAPES = 12;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

// A 60-sided star-like outline of the shape number, centred on (cx, cy),
// turned by half a turn when asked.
void piece_put(zdoc_tag* doc, zitemtree* section, int shape, float cx, float cy, bool half_turn)
{
    float pts[ITEMS][2];
    const float r0 = 20.0f + 2.0f * static_cast<float>(shape);
    for (int i = 0; i < ITEMS; ++i) {
        const float a = 2.0f * 3.14159265f * static_cast<float>(i) / ITEMS;
        // Teeth of 4 mark some points and a step of 3 marks the first third, so a half turn
        // changes the outline's position. Shape 0 has radius 27 at i = 7 and 20 at i = 25.
        const float r = r0 + ((i * (shape + 3)) % 7 == 0 ? 4.0f : 0.0f) + (i < ITEMS / 3 ? 3.0f : 0.0f);
        // Negating both offsets turns the outline without mirroring it, so it stays
        // counter-clockwise.
        const float s = half_turn ? -1.0f : 1.0f;
        pts[i][0] = cx + s * r * std::cos(a);
        pts[i][1] = cy + s * r * std::sin(a);
    }
    bench_outline_put(doc, section, 10, 10, 220, pts, ITEMS);
}

void BM_RubberRenumber(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> holder(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* doc = holder->GetZDoc();
    doc->unit = 1.0f;
    current_doc_set(doc);
    zitemtree* rubber = bench_section_add(doc->root, "RUBBER", 1000);
    zitemtree* types[TYPES];
    for (int t = 0; t < TYPES; ++t) {
        char name[8];
        std::snprintf(name, sizeof name, "RT%d", t + 1);
        types[t] = bench_section_add(rubber, name, 100 * (t + 1));
    }
    for (int k = 0; k < PIECES; ++k) {
        // Piece 7 goes to types[1] with n = 2 and is named R3N0. The largest radius is 49, so the
        // 150 pitch keeps pieces of one type apart.
        const int t = k % TYPES;
        const int n = k / TYPES;
        char name[12];
        std::snprintf(name, sizeof name, "R%dN0", n + 1);
        zitemtree* p = bench_section_add(types[t], name, 10 * (n + 1));
        piece_put(doc, p, n % SHAPES, 150.0f * static_cast<float>(n % 12), 150.0f * static_cast<float>(n / 12),
                  n % 2 == 1);
    }
    msgcode_clear();
    size_t records = 0;
    for (auto _ : state)
        records = rubber_pieces_renumber(doc).size();
    state.counters["pieces"] = PIECES;
    state.counters["outlines"] = static_cast<double>(records);
}
BENCHMARK(BM_RubberRenumber)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
