// Crease-channel stages on a layout of 24 one-ups with 3,000 creases and
// 6,000 cuts: CC1 over the whole layout, CC4 one-up by one-up, CC5 over the
// tool paths of the same lines; the split of the cuts at the crease stadiums
// beside GEOS's difference of the same cuts with the buffers of the creases;
// and the crease sort's bubble sort on 3,000 creases.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <random>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/var_access.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/score_ends.h"
#include "kernel/output/stage_cc1.h"

namespace {

constexpr int ONEUPS = 24;                  // 6 by 4
constexpr int CREASES_PER = 125;            // 3,000 creases
constexpr int CUTS_PER = 250;               // 6,000 cuts: 40 outline pieces, 210 inner cuts
constexpr float BOARD_W = 400.0f, BOARD_H = 300.0f, PITCH_X = 450.0f, PITCH_Y = 350.0f;
constexpr float MARGIN = 3.0f;
constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};

struct zcreasebench {
    zdoc_tag* doc = nullptr;
    zitemtree* layout = nullptr;                 // the one-ups, rule types 1 and 2
    std::vector<zitemtree*> oneups;
    zitemtree* paths = nullptr;                  // the same lines as tool paths (type 40, pointage 1 and 3)
    std::vector<std::array<float, 4>> creases;   // x0 y0 x1 y1
    std::vector<std::array<float, 4>> cuts;
};

void var(zdoc_tag* doc, const char* name, float v)
{
    var_define(doc, name);
    var_set_real(doc, name, v);
}

zcreasebench* layout()
{
    static zcreasebench b;
    if (b.doc != nullptr) return &b;
    kernel_start_once();
    b.doc = bench_design_new();
    for (auto [n, v] : std::vector<std::pair<const char*, float>>{
             {"TW1", 3.0f}, {"TW2", 3.0f}, {"TW4", MARGIN}, {"TW5", 2.0f}, {"SB5", 1.0f}, {"CGAP", 6.0f},
             // CC1 by grain: a 1 mm tool in 3 mm channels, passes linked both ways.
             {"WGAL", 30.0f}, {"GRAIN", 0.0f}, {"BAS1", 1.0f}, {"TAP1", 0.0f}, {"DEP1", 0.0f}, {"COLAP", 0.0f},
             {"BAS3", 1.0f}, {"TAP3", 0.0f}, {"DEP3", 0.0f}, {"DPOPT", 1.0f}})
        var(b.doc, n, v);
    msgcode_clear();
    b.layout = bench_section_add(b.doc->root, "L", 100);
    b.paths = bench_section_add(b.doc->root, "P", 200);
    std::mt19937 rng(113);
    int pline = 1;
    for (int u = 0; u < ONEUPS; ++u) {
        const float ox = static_cast<float>(u % 6) * PITCH_X, oy = static_cast<float>(u / 6) * PITCH_Y;
        zitemtree* s = bench_section_add(b.layout, "U", 100 + u * 10);
        b.oneups.push_back(s);
        int line = 1;
        // The outline in 40 pieces.
        const float corners[5][2] = {{0, 0}, {BOARD_W, 0}, {BOARD_W, BOARD_H}, {0, BOARD_H}, {0, 0}};
        for (int e = 0; e < 4; ++e)
            for (int k = 0; k < 10; ++k) {
                const float t0 = k / 10.0f, t1 = (k + 1) / 10.0f;
                const float x0 = corners[e][0] + (corners[e + 1][0] - corners[e][0]) * t0;
                const float y0 = corners[e][1] + (corners[e + 1][1] - corners[e][1]) * t0;
                const float x1 = corners[e][0] + (corners[e + 1][0] - corners[e][0]) * t1;
                const float y1 = corners[e][1] + (corners[e + 1][1] - corners[e][1]) * t1;
                b.cuts.push_back({ox + x0, oy + y0, ox + x1, oy + y1});
            }
        // Inner cuts: short horizontal pieces on a loose grid.
        std::uniform_real_distribution<float> jx(0, 6), jy(0, 6);
        for (int k = 0; k < CUTS_PER - 40; ++k) {
            const float x = 20 + (k % 15) * 24 + jx(rng), y = 20 + (k / 15) * 19 + jy(rng);
            b.cuts.push_back({ox + x, oy + y, ox + x + 10, oy + y});
        }
        // Creases: half of them run in from the bottom and top edges, the
        // rest stand between the inner cuts.
        for (int k = 0; k < CREASES_PER; ++k) {
            if (k < 60) {
                const float x = 5 + (k % 30) * 13;
                if (k < 30) b.creases.push_back({ox + x, oy, ox + x, oy + 15});
                else b.creases.push_back({ox + x, oy + BOARD_H, ox + x, oy + BOARD_H - 15});
            } else {
                const int j = k - 60;
                const float x = 32 + (j % 13) * 27, y = 28 + (j / 13) * 25;
                b.creases.push_back({ox + x, oy + y, ox + x, oy + y + 8});
            }
        }
        const size_t c0 = b.cuts.size() - CUTS_PER, k0 = b.creases.size() - CREASES_PER;
        for (size_t i = c0; i < b.cuts.size(); ++i) {
            const auto& c = b.cuts[i];
            bench_line_put(b.doc, s, line++, 1, c[0], c[1], c[2], c[3]);
        }
        for (size_t i = k0; i < b.creases.size(); ++i) {
            const auto& c = b.creases[i];
            bench_line_put(b.doc, s, line++, 2, c[0], c[1], c[2], c[3]);
        }
    }
    // The tool paths of the same lines for CC5, in one section.
    for (const auto& c : b.cuts) {
        zitem* it = bench_line_new(c[0], c[1], c[2], c[3], 40);
        it->pointage = 3;
        it->line = static_cast<int16_t>(pline++);
        itemtree_insert_item(b.doc, &it, b.paths);
    }
    for (const auto& c : b.creases) {
        zitem* it = bench_line_new(c[0], c[1], c[2], c[3], 40);
        it->pointage = 1;
        it->line = static_cast<int16_t>(pline++);
        itemtree_insert_item(b.doc, &it, b.paths);
    }
    return &b;
}

// Drains a processed scan of the section through the stage; the number of
// items handed out. *failed counts a scan that ended with a code.
long scan_drain(zdoc_tag* doc, zitemtree* section, int16_t stage, int* failed = nullptr)
{
    zchainnode* p = nullptr;
    scan_step_insert(stage, &p);
    const long n = bench_scan_drain(doc, section, p, identity, failed);
    pipeline_free(&p);
    return n;
}

void BM_CC1Layout(benchmark::State& state)
{
    zcreasebench* b = layout();
    long items = 0;
    int failed = 0;
    for (auto _ : state) items = scan_drain(b->doc, b->layout, STAGE_CC1, &failed);
    state.counters["items_out"] = static_cast<double>(items);
    state.counters["failed"] = failed;
}
BENCHMARK(BM_CC1Layout)->Unit(benchmark::kMillisecond);

void BM_CC4OneUps(benchmark::State& state)
{
    zcreasebench* b = layout();
    long items = 0;
    int failed = 0;
    for (auto _ : state) {
        items = 0;
        failed = 0;
        for (zitemtree* s : b->oneups) items += scan_drain(b->doc, s, STAGE_CC4, &failed);
    }
    state.counters["items_out"] = static_cast<double>(items);
    state.counters["failed"] = failed;
}
BENCHMARK(BM_CC4OneUps)->Unit(benchmark::kMillisecond);

void BM_CC5Paths(benchmark::State& state)
{
    zcreasebench* b = layout();
    long items = 0;
    int failed = 0;
    for (auto _ : state) items = scan_drain(b->doc, b->paths, STAGE_CC5, &failed);
    state.counters["items_out"] = static_cast<double>(items);
    state.counters["failed"] = failed;
}
BENCHMARK(BM_CC5Paths)->Unit(benchmark::kMillisecond);

void BM_SplitByBoxes(benchmark::State& state)
{
    zcreasebench* b = layout();
    double kept = 0;
    for (auto _ : state) {
        zcreasebox* boxes = nullptr;
        for (const auto& c : b->creases) {
            zgeomline_tag g;
            const zcoord_tag p{c[0], c[1]}, q{c[2], c[3]};
            seg_set_line(&g, &p, &q);
            channel_box_add(&g, MARGIN, &boxes);
        }
        zitem* cuts = nullptr;
        zitem* tail = nullptr;
        for (const auto& c : b->cuts) itemlist_append_tail(bench_line_new(c[0], c[1], c[2], c[3], 1), &cuts, &tail);
        items_split_by_boxes(boxes, MARGIN, false, &cuts);
        kept = 0;
        for (zitem* it = cuts; it; it = it->link) kept += item_as_line(it)->seg.length;
        itemlist_free(&cuts);
        channel_box_list_free(&boxes);
    }
    state.counters["length_kept"] = kept;
}
BENCHMARK(BM_SplitByBoxes)->Unit(benchmark::kMillisecond);

GEOSGeometry* segment(GEOSContextHandle_t h, const std::array<float, 4>& c)
{
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 2, 2);
    GEOSCoordSeq_setXY_r(h, s, 0, c[0], c[1]);
    GEOSCoordSeq_setXY_r(h, s, 1, c[2], c[3]);
    return GEOSGeom_createLineString_r(h, s);
}

// The same cuts less the union of the creases' buffers (round caps, 64
// segments a quadrant); the buffers are made and joined outside the timing.
void BM_GeosDifference(benchmark::State& state)
{
    zcreasebench* b = layout();
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> bufs;
    for (const auto& c : b->creases) {
        GEOSGeometry* l = segment(h, c);
        bufs.push_back(GEOSBuffer_r(h, l, MARGIN, 64));
        GEOSGeom_destroy_r(h, l);
    }
    GEOSGeometry* coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, bufs.data(), static_cast<unsigned>(bufs.size()));
    GEOSGeometry* channels = GEOSUnaryUnion_r(h, coll);
    GEOSGeom_destroy_r(h, coll);
    double kept = 0;
    for (auto _ : state) {
        std::vector<GEOSGeometry*> ls;
        for (const auto& c : b->cuts) ls.push_back(segment(h, c));
        GEOSGeometry* cuts = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, ls.data(), static_cast<unsigned>(ls.size()));
        GEOSGeometry* d = GEOSDifference_r(h, cuts, channels);
        GEOSLength_r(h, d, &kept);
        GEOSGeom_destroy_r(h, d);
        GEOSGeom_destroy_r(h, cuts);
    }
    state.counters["length_kept"] = kept;
    GEOSGeom_destroy_r(h, channels);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosDifference)->Unit(benchmark::kMillisecond);

// The crease sort of CC1 on the 3,000 creases in scan order.
void BM_CreaseSort(benchmark::State& state)
{
    zcreasebench* b = layout();
    for (auto _ : state) {
        state.PauseTiming();
        zitem* list = nullptr;
        zitem* tail = nullptr;
        for (const auto& c : b->creases) itemlist_append_tail(bench_line_new(c[0], c[1], c[2], c[3], 2), &list, &tail);
        state.ResumeTiming();
        crease_list_sort(&list, true);
        state.PauseTiming();
        itemlist_free(&list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreaseSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
