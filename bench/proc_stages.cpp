// Processing stages of processed scans. COPy PROcess INSIDE's scan over
// 20,000 lines, 500 texts and 200 filled groups against 50 reference squares,
// beside GEOS intersecting the same lines and group squares with the same
// squares (GEOSIntersection); STRetch 2 1 of 100,000 arcs; PIPe M MO over
// 1,000,000 lines without masks beside the bare processed scan of them.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <random>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/output/proc_stages.h"

namespace {

// Designs are built once, kept in static variables and reused, so the timed loops hold only the
// scanning work. Each kernel benchmark makes a chain of steps, drains a scan through it and frees
// the chain again; the bare scan passes no chain. The GEOS benchmark takes the coordinates that
// inside_design recorded while filling the section, and so works on the same shapes. The items_out
// counters give the item count of the last pass.
constexpr int REF_LOOPS = 50;          // squares of 30 on a grid of 50
constexpr int LINES = 20000;
constexpr int TEXTS = 500;
constexpr int GROUPS = 200;
constexpr int ARCS = 100000;
constexpr int MASK_LINES = 1000000;
constexpr int PER_SECTION = 25000;
constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};

// The flat vectors repeat the geometry stored in the document, so that the GEOS shapes can be
// built without walking the item tree. A line takes four floats and a group square two.
struct zstagebench {
    zdoc_tag* doc = nullptr;
    zitemtree* source = nullptr;     // the section scanned
    std::vector<float> lines;        // x0, y0, x1, y1 of the source's lines
    std::vector<float> groups;       // x0, y0 of the group squares (side 8)
};

zstagebench* inside_design()
{
    static zstagebench b;
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count; the design is built on the first call only.
    if (b.doc != nullptr) return &b;
    kernel_start_once();
    b.doc = bench_design_new();
    zitemtree* r = bench_section_add(b.doc->root, "R", 100);
    for (int i = 0; i < REF_LOOPS; ++i) {
        // Ten squares to a row: i = 23 gives the corner (150, 100) and a square reaching (180,
        // 130). The gaps of 20 keep the squares from touching.
        const float x = static_cast<float>(i % 10) * 50.0f, y = static_cast<float>(i / 10) * 50.0f;
        bench_box_put(b.doc, r, 100 + 40 * i, 10, 1, x, y, x + 30, y + 30);
    }
    // Neither the scan step nor the drain call names the reference squares; the document's pos2 is
    // left at their section before any scan runs.
    itemref_init(b.doc, r, &b.doc->pos2);
    b.source = bench_section_add(b.doc->root, "D", 200);
    std::mt19937 rng(108);
    std::uniform_real_distribution<float> ux(0, 500), uy(0, 250), ud(-3, 3);
    // One counter numbers lines, texts and groups alike. It ends at 20,000 + 500 + 200 = 20,700,
    // which still fits the 16-bit line field.
    int line = 1;
    for (int i = 0; i < LINES; ++i) {
        // Texts and groups are spread among the lines.
        if (i % (LINES / TEXTS) == 0) {
            zitem* it = nullptr;
            item_new(&it, TPLOTTEXT);
            zplottext* t = item_as_text(it);
            t->line = static_cast<int16_t>(line++);
            t->font = 1;
            t->just = 6;
            t->size = 3;
            t->pos = {ux(rng), uy(rng)};
            t->width = 6;
            t->height = 3;
            t->expansion = 1;
            textblk_new("AB", 2, &t->text);
            itemtree_insert_item(b.doc, &it, b.source);
        }
        // With 20,000 / 200 = 100, a group precedes every hundredth line; the text test above
        // fires at every fortieth.
        if (i % (LINES / GROUPS) == 0) {
            zitemtree* g = bench_section_add(b.source, "G", line++, 1500);
            g->header->stroke = 10;
            const float x = ux(rng), y = uy(rng);
            bench_box_put(b.doc, g, 100, 100, 1, x, y, x + 8, y + 8);
            b.groups.push_back(x);
            b.groups.push_back(y);
        }
        // The declarators are evaluated from left to right, so the order of the random draws, and
        // with it the design, is fixed. Each end lies within 3 of its start on both axes.
        const float x = ux(rng), y = uy(rng), x1 = x + ud(rng), y1 = y + ud(rng);
        bench_line_put(b.doc, b.source, line++, 1, x, y, x1, y1);
        b.lines.insert(b.lines.end(), {x, y, x1, y1});
    }
    return &b;
}

void BM_ProcessInside(benchmark::State& state)
{
    zstagebench* b = inside_design();
    long items = 0;
    for (auto _ : state) {
        // Building and freeing the chain is part of the measured time, once per pass over the
        // whole section.
        zchainnode* p = nullptr;
        scan_step_insert(7, &p);   // INSIDE
        items = bench_scan_drain(b->doc, b->source, p, identity);
        pipeline_free(&p);
    }
    state.counters["items_out"] = static_cast<double>(items);
}
BENCHMARK(BM_ProcessInside)->Unit(benchmark::kMillisecond);

GEOSGeometry* square(GEOSContextHandle_t h, double x, double y, double side)
{
    // GEOS requires a closed ring, hence five points with the first repeated. The ring takes over
    // the sequence and the polygon takes over the ring, so the caller has only the polygon to
    // destroy.
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 5, 2);
    const double p[5][2] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    for (unsigned i = 0; i < 5; ++i) GEOSCoordSeq_setXY_r(h, s, i, p[i][0], p[i][1]);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

// The same lines and group squares intersected with the same reference
// squares by GEOS: the lines as one multi-line, each group on its own.
void BM_GeosInside(benchmark::State& state)
{
    zstagebench* b = inside_design();
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> refs;
    for (int i = 0; i < REF_LOOPS; ++i) refs.push_back(square(h, (i % 10) * 50.0, (i / 10) * 50.0, 30));
    // The collection takes ownership of the squares but not of the array; destroying ref later
    // frees them all, and they must not be destroyed singly. The same holds for the lines below,
    // while the groups stay separate and are freed one by one.
    GEOSGeometry* ref = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, refs.data(), REF_LOOPS);
    std::vector<GEOSGeometry*> ls;
    for (size_t i = 0; i < b->lines.size(); i += 4) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, s, 0, b->lines[i], b->lines[i + 1]);
        GEOSCoordSeq_setXY_r(h, s, 1, b->lines[i + 2], b->lines[i + 3]);
        ls.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry* lines = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, ls.data(), static_cast<unsigned>(ls.size()));
    std::vector<GEOSGeometry*> groups;
    for (size_t i = 0; i < b->groups.size(); i += 2) groups.push_back(square(h, b->groups[i], b->groups[i + 1], 8));
    for (auto _ : state) {
        GEOSGeometry* l = GEOSIntersection_r(h, lines, ref);
        benchmark::DoNotOptimize(l);
        GEOSGeom_destroy_r(h, l);
        for (GEOSGeometry* g : groups) {
            GEOSGeometry* x = GEOSIntersection_r(h, g, ref);
            GEOSGeom_destroy_r(h, x);
        }
    }
    for (GEOSGeometry* g : groups) GEOSGeom_destroy_r(h, g);
    GEOSGeom_destroy_r(h, lines);
    GEOSGeom_destroy_r(h, ref);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosInside)->Unit(benchmark::kMillisecond);

// Sections of 25,000 items each under a new design's root, filled by put.
template <typename Put>
zdoc_tag* sections_design(int count, Put put)
{
    kernel_start_once();
    zdoc_tag* doc = bench_design_new();
    // 100,000 items make 4 sections and 1,000,000 make 40. The line number restarts in each
    // section and stays at or below 25,000, within 16 bits, while the last argument of put is the
    // index over the whole design.
    for (int k = 0; k * PER_SECTION < count; ++k) {
        zitemtree* s = bench_section_add(doc->root, "S", 100 + k);
        for (int i = 0; i < PER_SECTION && k * PER_SECTION + i < count; ++i) put(doc, s, i + 1, k * PER_SECTION + i);
    }
    return doc;
}

void BM_Stretch100000Arcs(benchmark::State& state)
{
    static zdoc_tag* doc = sections_design(ARCS, [](zdoc_tag* d, zitemtree* s, int line, int i) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        it->pointage = 2;
        zgeomline_tag& g = item_as_line(it)->seg;
        // Centres lie 12 apart, 400 to a row: i = 401 is centred at (12, 12).
        const float cx = static_cast<float>(i % 400) * 12.0f, cy = static_cast<float>(i / 400) * 12.0f;
        g.radius = 5;
        g.centre = {cx, cy};
        g.start = {cx + 5, cy};
        g.end = {cx, cy + 5};
        // Start, end, sweep and length must agree: a quarter turn at radius 5 runs from (cx + 5,
        // cy) to (cx, cy + 5) and is about 7.854 long.
        g.sweep = 1.5707964f;
        g.length = 5 * 1.5707964f;
        itemtree_insert_item(d, &it, s);
    });
    long items = 0;
    for (auto _ : state) {
        zchainnode* p = nullptr;
        scan_step_insert(STEP_STRETCH, &p);
        // The factors go into the state of the step just inserted, so this must follow the
        // insertion and precede the scan.
        pipeline_step_state(p)->stretch = zstretchstep{2, 1, 0.0254f};
        // The scan's transform carries the same factors 2 and 1 as the step.
        items = bench_scan_drain(doc, doc->root, p, ztransform_tag{0, 0, 2, 0, 0, 1});
        pipeline_free(&p);
    }
    state.counters["items_out"] = static_cast<double>(items);
}
BENCHMARK(BM_Stretch100000Arcs)->Unit(benchmark::kMillisecond);

zdoc_tag* million_lines()
{
    // A grid of 1000 by 1000 short lines: i = 1234 starts at (234, 1). Both benchmarks below share
    // this design, so the difference of their times is the cost of the two steps.
    static zdoc_tag* doc = sections_design(MASK_LINES, [](zdoc_tag* d, zitemtree* s, int line, int i) {
        const float x = static_cast<float>(i % 1000), y = static_cast<float>(i / 1000);
        bench_line_put(d, s, line, 1, x, y, x + 0.7f, y + 0.4f);
    });
    return doc;
}

void BM_PipeMaskOutline(benchmark::State& state)
{
    zdoc_tag* doc = million_lines();
    long items = 0;
    for (auto _ : state) {
        zchainnode* p = nullptr;
        scan_step_insert(STEP_M, &p);
        scan_step_insert(STEP_MO, &p);
        items = bench_scan_drain(doc, doc->root, p, identity);
        pipeline_free(&p);
    }
    state.counters["items_out"] = static_cast<double>(items);
}
BENCHMARK(BM_PipeMaskOutline)->Unit(benchmark::kMillisecond);

void BM_BareScanMillionLines(benchmark::State& state)
{
    zdoc_tag* doc = million_lines();
    long items = 0;
    for (auto _ : state) items = bench_scan_drain(doc, doc->root, nullptr, identity);
    state.counters["items_out"] = static_cast<double>(items);
}
BENCHMARK(BM_BareScanMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
