// The drag tool's pointer path: CToolDragData::onMouseMove (snap engine,
// prompts and preview) at 10,000 pointer positions over a design of 100,000
// lines and arcs, without and with alignment tracking and rested-point marks,
// and with a section of 100 lines listed for its handle points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "KVDLib/kvdlib_snap.h"
#include "KVDLib/tool_drag.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"

namespace {

constexpr int DESIGN_ITEMS = 100000;
constexpr int MOVES = 10000;

// A design of DESIGN_ITEMS items on a 500 x 200 grid of unit cells, a short
// line and a quarter arc in each, made once.
KVDLib::CCadDoc* big_design()
{
    static KVDLib::CCadApp app;
    static std::unique_ptr<KVDLib::CCadDoc> doc;
    if (doc) return doc.get();
    doc.reset(app.CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    zdoc_tag* d = doc->GetZDoc();
    zitemref ref{};
    if (!doc_path_resolve(d, ":S:D", &ref)) return doc.get();
    for (int i = 0; i < DESIGN_ITEMS / 2; ++i) {
        float x = float(i % 500), y = float(i / 500);
        zitem* line = item_new_line_xy(x, y, x + 0.6f, y + 0.3f);
        line->line = int16_t(1 + (2 * i) % LINE_LAST);
        itemtree_insert_item(d, &line, ref.section);
        zitem* arc = nullptr;
        item_new(&arc, TLINE);
        zgeomline_tag& s = item_as_line(arc)->seg;
        s.centre = {x + 0.5f, y + 0.5f};
        s.radius = 0.3f;
        s.sweep = 1.5707964f;
        s.start = {x + 0.8f, y + 0.5f};
        s.end = {x + 0.5f, y + 0.8f};
        s.length = s.sweep * s.radius;
        arc->line = int16_t(1 + (2 * i + 1) % LINE_LAST);
        itemtree_insert_item(d, &arc, ref.section);
    }
    return doc.get();
}

// A section ":S:H" of 100 short lines beside ":S:D", made once.
void handle_section(KVDLib::CCadDoc* doc)
{
    zdoc_tag* d = doc->GetZDoc();
    zitemref ref{};
    if (doc_path_resolve(d, ":S:H", &ref) || !doc_path_resolve(d, ":S:D", &ref)) return;
    zitemtree* h = section_node_new("H");
    section_name_insert(h, "H", 29000, ref.section->header->parent);
    for (int i = 0; i < 100; ++i) {
        zitem* line = item_new_line_xy(float(i % 10) * 5, float(i / 10) * 5, float(i % 10) * 5 + 1, float(i / 10) * 5 + 1);
        line->line = int16_t(100 * (i + 1));
        itemtree_insert_item(d, &line, h);
    }
}

void run_moves(benchmark::State& state, bool tracking, bool handles = false)
{
    KVDLib::CCadDoc* doc = big_design();
    if (handles) {
        handle_section(doc);
        KVDLib::AddViewHandles(doc, VIEW_HANDLES_ITEMS, "(:S:H,0..)");
    }
    KVDLib::CToolDragData tool;
    tool.SetCadDoc(doc);
    tool.initToolPrompts(TOOL_LINE, true);
    tool.addPrompt(PROMPT_X);
    tool.addPrompt(PROMPT_Y);
    zviewsnap* snap = KVDLib::GetViewSnap(doc->GetZView());
    snap->level = tracking ? 1 : 0;
    snap->bits = tracking ? (SNAP_ALIGN | SNAP_AXIS_LINES | SNAP_TANGENTS | SNAP_NORMALS) : 0;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> ux(0, 500), uy(0, 200);
    std::vector<zcoord_tag> at(MOVES);
    for (auto& p : at) p = {ux(rng), uy(rng)};
    int64_t snapped = 0;
    for (auto _ : state) {
        for (const zcoord_tag& p : at) {
            // A 1000-pixel view of 100 units about the pointer, as a host scrolling along.
            float x0 = std::floor(p.x / 100) * 100, y0 = std::floor(p.y / 100) * 100;
            tool.setViewPosition(1000, 1000, x0, y0, x0 + 100, y0 + 100);
            int px = int((p.x - x0) * 10), py = int(1000 - (p.y - y0) * 10);
            tool.onMouseMove(px, py);
            snapped += tool.m_prompts[0].expr[0] != '\0';
        }
    }
    if (handles) KVDLib::ClearViewHandles(doc);
    state.counters["snapped"] = double(snapped) / double(state.iterations());
    state.counters["per_move"] = benchmark::Counter(double(state.iterations()) * MOVES,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OnMouseMove(benchmark::State& state)
{
    run_moves(state, false);
}
BENCHMARK(BM_OnMouseMove)->Unit(benchmark::kMillisecond)->Iterations(3);

// Before the tracking run, whose marks stay on the view.
void BM_OnMouseMoveHandles(benchmark::State& state)
{
    run_moves(state, false, true);
}
BENCHMARK(BM_OnMouseMoveHandles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OnMouseMoveTracking(benchmark::State& state)
{
    run_moves(state, true);
}
BENCHMARK(BM_OnMouseMoveTracking)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
