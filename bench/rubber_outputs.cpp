// Rubber pieces edited and put out: the update of a piece of 60 items with 20
// shifted, mirrored and turned copies (aim: 10 ms), and the fills and labels
// of 400 pieces of 60 items in three types (aim: 0.2 s).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "KVDLib/kvdlib.h"
#include "bench/bench_fixture.h"
#include "kernel/tooling/rubber_edit.h"
#include "kernel/tooling/rubber_numbering.h"
#include "kernel/tooling/rubber_outputs.h"

namespace {

// Measures two steps of rubber work on documents made by rubber_doc, which creates the document,
// makes it current and adds the RUBBER section. One benchmark repeatedly begins an edit of a
// piece, looks up its copies and updates it; the other builds fill and label trees for many pieces
// after their numbering is in place. Both reuse one document for all iterations and clear the
// current document before its holder goes out of scope.
constexpr int ITEMS = 60;
constexpr int COPIES = 20;
constexpr int PIECES = 400;
constexpr int TYPES = 3;
constexpr int SHAPES = 12;

KVDLib::CCadApp& app()
{
    static KVDLib::CCadApp a;
    return a;
}

// A 60-sided outline of the shape number about (cx, cy), scaled by (sx, sy):
// a mirror image when one of them is negative (then walked backwards, so it
// stays counter-clockwise).
void piece_put(zdoc_tag* doc, zitemtree* section, int shape, float cx, float cy, float sx, float sy)
{
    float pts[ITEMS][2];
    const float r0 = 20.0f + 2.0f * static_cast<float>(shape);
    for (int i = 0; i < ITEMS; ++i) {
        // Mirroring on one axis reverses the direction of the walk, so the index runs from 59 down
        // to 0 to turn it back. Two negative scales multiply to a positive one: that is a half
        // turn, which keeps its direction.
        const int j = sx * sy < 0 ? ITEMS - 1 - i : i;
        const float a = 2.0f * 3.14159265f * static_cast<float>(j) / ITEMS;
        const float r = r0 + ((j * (shape + 3)) % 7 == 0 ? 4.0f : 0.0f) + (j < ITEMS / 3 ? 3.0f : 0.0f);
        pts[i][0] = cx + sx * r * std::cos(a);
        pts[i][1] = cy + sy * r * std::sin(a);
    }
    bench_outline_put(doc, section, 10, 10, 220, pts, ITEMS);
}

zdoc_tag* rubber_doc(std::unique_ptr<KVDLib::CCadDoc>* holder, zitemtree** rubber)
{
    holder->reset(app().CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* doc = (*holder)->GetZDoc();
    doc->unit = 1.0f;
    current_doc_set(doc);
    *rubber = bench_section_add(doc->root, "RUBBER", 1000);
    return doc;
}

void BM_RubberPieceUpdate(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> holder;
    zitemtree* rubber = nullptr;
    zdoc_tag* doc = rubber_doc(&holder, &rubber);
    zitemtree* type = bench_section_add(rubber, "RT1", 100);
    zitemtree* piece = bench_section_add(type, "R1N1", 10);
    piece_put(doc, piece, 3, 0, 0, 1, 1);
    // Indexed by k % 4: 0 is a plain shift, 1 mirrors x, 2 mirrors y and 3 is a half turn.
    const float sx[] = {1, -1, 1, -1}, sy[] = {1, 1, -1, -1};
    for (int k = 1; k <= COPIES; ++k) {
        char name[12];
        std::snprintf(name, sizeof name, "R%dN1", k + 1);
        zitemtree* copy = bench_section_add(type, name, 10 * (k + 1));
        // Counting k from 1 leaves the cell at the origin to the piece itself. Copy 7 lands at
        // (300, 150) as a half turn.
        piece_put(doc, copy, 3, 150.0f * static_cast<float>(k % 5), 150.0f * static_cast<float>(k / 5), sx[k % 4],
                  sy[k % 4]);
    }
    msgcode_clear();
    size_t copies = 0;
    for (auto _ : state) {
        // The edit is opened before the copies are looked up and the update is made; all three
        // calls are timed together.
        rubber_piece_edit_begin(doc, piece);
        copies = rubber_piece_copies(doc, 3, piece).size();
        rubber_piece_update(doc, piece);
    }
    // The holder destroys the document on return, so the current-document pointer is cleared first
    // and cannot dangle.
    current_doc_set(nullptr);
    state.counters["copies"] = static_cast<double>(copies);
}
BENCHMARK(BM_RubberPieceUpdate)->Unit(benchmark::kMillisecond);

void BM_RubberFillsAndLabels(benchmark::State& state)
{
    std::unique_ptr<KVDLib::CCadDoc> holder;
    zitemtree* rubber = nullptr;
    zdoc_tag* doc = rubber_doc(&holder, &rubber);
    zitemtree* types[TYPES];
    for (int t = 0; t < TYPES; ++t) {
        char name[8];
        std::snprintf(name, sizeof name, "RT%d", t + 1);
        types[t] = bench_section_add(rubber, name, 100 * (t + 1));
    }
    for (int k = 0; k < PIECES; ++k) {
        const int t = k % TYPES;
        const int n = k / TYPES;
        char name[12];
        std::snprintf(name, sizeof name, "R%dN0", n + 1);
        zitemtree* p = bench_section_add(types[t], name, 10 * (n + 1));
        const float s = n % 2 == 1 ? -1.0f : 1.0f;
        piece_put(doc, p, n % SHAPES, 150.0f * static_cast<float>(n % 12), 150.0f * static_cast<float>(n / 12), s, s);
    }
    // The pieces are all named with N0, so numbering is run once here, outside the measured loop,
    // before fills and labels are built.
    rubber_numbering_ensure(doc);
    msgcode_clear();
    const ztransform_tag identity{0, 0, 1, 0, 0, 1};
    const zrubout opts{true, false, 48.0f};
    int groups = 0;
    for (auto _ : state) {
        zitemtree* fills = rubber_fills_build(doc, identity, opts, RUBBER_OUT_PIECES);
        zitemtree* labels = rubber_labels_build(doc, identity, opts, 1, 18, 0, RUBBER_OUT_PIECES);
        // The count relies on groups numbered in steps of ten: a last number of 30 means 3 groups,
        // and a null tree counts as none.
        groups = fills != nullptr ? fills->last / 10 : 0;
        itemtree_free(&fills);
        itemtree_free(&labels);
    }
    current_doc_set(nullptr);
    state.counters["pieces"] = PIECES;
    state.counters["groups"] = groups;
}
BENCHMARK(BM_RubberFillsAndLabels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
