// Manufacturing stages of processed scans. FILl over a region of 1 m² (a
// 64-sided polygon) with passes 1 wide and no overlap, about 560 passes,
// beside Clipper's polygon offset of the same passes (ClipperOffset, mitred
// corners as the passes have); TOOl over 100,000 tool paths in chains of
// five beside GEOS's round buffer of the same chains (GEOSBuffer); the
// automatic dimensioning of 2,000 lines and 300 arcs; TACK over 100,000 lines.

#include <benchmark/benchmark.h>

#include <clipper.hpp>
#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/var_access.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/stage_tool_paths.h"
#include "kernel/output/tacks.h"

namespace {

// Each stage benchmark gets its design from a builder that keeps it in a static, so setup is done
// once and stays outside the timed loop even when the library calls the function again. The fill,
// tool and dimension benchmarks pass that design to run_stage, which drains a one-step pipeline
// and returns the count shown as a counter. Tacking bypasses the pipeline and calls its placer
// directly on a section. The Clipper and GEOS runs take the same coordinates as the stages they
// stand beside, so a change to a builder's geometry or widths has to be mirrored there.
constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};
constexpr int FILL_SIDES = 64;
constexpr int TOOL_CHAINS = 20000;
constexpr int TOOL_CHAIN_PATHS = 5;
constexpr int DIM_RECTS = 500;   // 2,000 lines
constexpr int DIM_ARCS = 300;
constexpr int TACK_SQUARES = 25000;   // 100,000 lines

// Builds a chain holding the single step for code, drains the section through it and frees the
// chain. All of this happens on every call, so building and freeing the chain are part of the
// measured time. The document is made current before the step is created and initialised.
long run_stage(zdoc_tag* doc, zitemtree* section, int code)
{
    current_doc_set(doc);
    zchainnode* p = nullptr;
    scan_step_insert(static_cast<int16_t>(code), &p);
    proc_steps_init(p);
    const long n = bench_scan_drain(doc, section, p, identity);
    pipeline_free(&p);
    return n;
}

// Defines the variable before setting it. The message code is cleared last, so whatever the two
// calls leave there does not carry over into the benchmark.
void var_put(zdoc_tag* doc, const char* name, float v)
{
    var_define(doc, name);
    var_set_real(doc, name, v);
    msgcode_clear();
}

// The polygon of 1 m², counter-clockwise.
std::vector<zcoord_tag> fill_polygon()
{
    // A regular polygon of n sides has the area n/2 * r² * sin(2π/n). Solved for 1e6 with 64 sides
    // this gives r of about 564.6, and a distance from centre to side of about 564, which bounds
    // the number of passes 1 wide.
    const double r = std::sqrt(1e6 / (0.5 * FILL_SIDES * std::sin(2 * M_PI / FILL_SIDES)));
    std::vector<zcoord_tag> v;
    for (int i = 0; i < FILL_SIDES; ++i) {
        const double a = 2 * M_PI * i / FILL_SIDES;
        v.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
    }
    return v;
}

zdoc_tag* fill_design()
{
    static zdoc_tag* doc = nullptr;
    if (doc != nullptr) return doc;
    kernel_start_once();
    doc = bench_design_new();
    const std::vector<zcoord_tag> v = fill_polygon();
    for (size_t i = 0; i < v.size(); ++i) {
        const zcoord_tag& a = v[i];
        // The modulo closes the outline: the last side runs from point 63 back to point 0.
        const zcoord_tag& b = v[(i + 1) % v.size()];
        bench_line_put(doc, doc->root, 100 + static_cast<int>(i), 1, a.x, a.y, b.x, b.y);
    }
    // These values match the step of 1.0 in BM_ClipperFillSquareMetre; changing one side alone
    // would make the two runs do different work.
    var_put(doc, "PKW", 1);
    var_put(doc, "PKOL", 0);
    return doc;
}

void BM_FillSquareMetre(benchmark::State& state)
{
    zdoc_tag* doc = fill_design();
    long items = 0;
    // Overwritten, not summed, so the counter shows the items of one run whatever the number of
    // iterations.
    for (auto _ : state) items = run_stage(doc, doc->root, STAGE_FIL);
    state.counters["items_out"] = static_cast<double>(items);
}
BENCHMARK(BM_FillSquareMetre)->Unit(benchmark::kMillisecond);

// Clipper offsets the region pass by pass the same way: the first step half
// a width, then one width, until nothing is left.
void BM_ClipperFillSquareMetre(benchmark::State& state)
{
    // Clipper works on integer coordinates. At 1,000 units to 1, a pass is 1,000 units and the
    // radius about 564,600.
    constexpr double scale = 1000.0;
    const std::vector<zcoord_tag> v = fill_polygon();
    long passes = 0;
    for (auto _ : state) {
        ClipperLib::Paths current(1);
        for (const zcoord_tag& p : v)
            current[0].push_back(ClipperLib::IntPoint(std::llround(p.x * scale), std::llround(p.y * scale)));
        passes = 0;
        // The step is 0.5 only the first time round, so pass k lies k - 0.5 inside the outline:
        // 0.5, 1.5, 2.5 and so on.
        for (double step = 0.5;; step = 1.0) {
            // The argument is the mitre limit. It is far above the ratio of about 1.001 that these
            // shallow corners need, so none is squared off. A fresh object for each pass keeps
            // earlier paths from being offset again.
            ClipperLib::ClipperOffset co(1000.0);
            co.AddPaths(current, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
            ClipperLib::Paths next;
            // A negative distance shrinks the polygon: -500 units first, then -1,000 each time.
            co.Execute(next, -step * scale);
            // Leaving before the swap keeps the last non-empty outline in current and leaves the
            // empty result out of the count.
            if (next.empty()) break;
            current.swap(next);
            ++passes;
        }
        benchmark::DoNotOptimize(current);
    }
    state.counters["passes"] = static_cast<double>(passes);
}
BENCHMARK(BM_ClipperFillSquareMetre)->Unit(benchmark::kMillisecond);

// The same paths in two forms: as items in doc for the stage, and as plain points in chains for
// GEOS. tool_design fills both in one loop, so they stay in step.
struct zpathbench {
    zdoc_tag* doc = nullptr;
    std::vector<std::vector<zcoord_tag>> chains;
};

// The fixed seed gives the same paths in every run. Chains start on a grid 100 wide; chain 250,
// for example, starts at (6000, 80). Five paths of at most 16 reach no more than 80 in x, so the
// pitch of 120 keeps the columns apart.
zpathbench* tool_design()
{
    static zpathbench b;
    if (b.doc != nullptr) return &b;
    kernel_start_once();
    b.doc = bench_design_new();
    std::mt19937 rng(114);
    std::uniform_real_distribution<float> turn(-1.0f, 1.0f), len(5.0f, 20.0f);
    int line = 1;
    for (int c = 0; c < TOOL_CHAINS; ++c) {
        std::vector<zcoord_tag> pts{{static_cast<float>(c % 100) * 120.0f, static_cast<float>(c / 100) * 40.0f}};
        for (int i = 0; i < TOOL_CHAIN_PATHS; ++i) {
            // The angle is measured from the x axis, not from the previous path, and stays within
            // half a radian. The length drawn from 5 to 20 is scaled to 4 to 16.
            const float a = turn(rng) * 0.5f, l = len(rng) / 5.0f * 4.0f;
            pts.push_back({pts.back().x + l * std::cos(a), pts.back().y + l * std::sin(a)});
            zitem* it = nullptr;
            item_new(&it, TLINE);
            it->line = static_cast<int16_t>(line);
            it->type = TOOL_PATH_TYPE;
            it->pointage = 3;
            zgeomline_tag& g = item_as_line(it)->seg;
            g.radius = -1.0f;
            // Taken from the stored points, so each path starts at exactly the float values where
            // the one before it ended.
            g.start = pts[pts.size() - 2];
            g.end = pts.back();
            g.length = std::hypot(g.end.x - g.start.x, g.end.y - g.start.y);
            itemtree_insert_item(b.doc, &it, b.doc->root);
            // 100,000 paths do not fit the int16_t line number, so numbering restarts at 1 after
            // 30,000 and numbers repeat within the design.
            if (++line > 30000) line = 1;
        }
        b.chains.push_back(pts);
    }
    var_put(b.doc, "TW3", 2);
    return &b;
}

void BM_ToolPaths(benchmark::State& state)
{
    zpathbench* b = tool_design();
    long items = 0;
    for (auto _ : state) items = run_stage(b->doc, b->doc->root, STAGE_TOOL);
    state.counters["items_out"] = static_cast<double>(items);
}
BENCHMARK(BM_ToolPaths)->Unit(benchmark::kMillisecond);

void BM_GeosBufferToolPaths(benchmark::State& state)
{
    zpathbench* b = tool_design();
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    for (const auto& pts : b->chains) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
        for (unsigned i = 0; i < pts.size(); ++i) GEOSCoordSeq_setXY_r(h, s, i, pts[i].x, pts[i].y);
        // The line string takes over the coordinate sequence, so only the geometries are destroyed
        // at the end, before the context is finished.
        lines.push_back(GEOSGeom_createLineString_r(h, s));
    }
    for (auto _ : state) {
        for (GEOSGeometry* l : lines) {
            // The distance 1.0 is half of the 2 that tool_design puts in TW3, as a buffer extends
            // to both sides. The 8 is the number of segments per quarter circle. Destroying the
            // result is timed too.
            GEOSGeometry* buffer = GEOSBuffer_r(h, l, 1.0, 8);
            GEOSGeom_destroy_r(h, buffer);
        }
    }
    for (GEOSGeometry* l : lines) GEOSGeom_destroy_r(h, l);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosBufferToolPaths)->Unit(benchmark::kMillisecond);

zdoc_tag* dim_design()
{
    static zdoc_tag* doc = nullptr;
    if (doc != nullptr) return doc;
    kernel_start_once();
    doc = bench_design_new();
    doc->text_size = 2.5f;
    std::mt19937 rng(769);
    std::uniform_real_distribution<float> size(10, 60), radius(2, 12);
    zitemtree* d = bench_section_add(doc->root, "D", 100);
    int line = 1;
    for (int i = 0; i < DIM_RECTS; ++i) {
        const float x = static_cast<float>(i % 25) * 150.0f, y = static_cast<float>(i / 25) * 150.0f;
        bench_box_put(doc, d, line, 1, 1, x, y, x + size(rng), y + size(rng));
        // A box takes four line numbers, so the boxes use 1 to 2,000 and the arcs follow from
        // 2,001.
        line += 4;
    }
    for (int i = 0; i < DIM_ARCS; ++i) {
        // The offset of 100 puts each arc in the gap beside a box, which ends at 60 at most, while
        // the next begins at 150.
        const float x = static_cast<float>(i % 25) * 150.0f + 100.0f, y = static_cast<float>(i / 25) * 150.0f + 100.0f;
        // Rounding before doubling gives even whole sizes from 4 to 24: a draw of 7.4 becomes 14.
        zitem* it = item_new_circle(1, x, y, 2.0f * std::round(radius(rng)));
        it->line = static_cast<int16_t>(line++);
        itemtree_insert_item(doc, &it, d);
    }
    return doc;
}

void BM_Dimension(benchmark::State& state)
{
    zdoc_tag* doc = dim_design();
    // Finds the section by the 100 that dim_design gave it; the two numbers must agree.
    zitemtree* d = section_find_line(doc->root, 100);
    long items = 0;
    for (auto _ : state) items = run_stage(doc, d, STEP_DIMENSION);
    state.counters["dimensions"] = static_cast<double>(items);
}
BENCHMARK(BM_Dimension)->Unit(benchmark::kMillisecond);

zdoc_tag* tack_design()
{
    static zdoc_tag* doc = nullptr;
    if (doc != nullptr) return doc;
    kernel_start_once();
    doc = bench_design_new();
    zitemtree* d = bench_section_add(doc->root, "D", 100);
    int line = 1;
    for (int i = 0; i < TACK_SQUARES; ++i) {
        const float x = static_cast<float>(i % 200) * 300.0f, y = static_cast<float>(i / 200) * 300.0f;
        bench_box_put(doc, d, line, 1, 1, x, y, x + 250.0f, y + 120.0f);
        line += 4;
        // The last box before the restart uses 29,993 to 29,996, so all four of its numbers fit an
        // int16_t.
        if (line > 29996) line = 1;
    }
    return doc;
}

// The item reference is set up once and every call works on the same section, so whatever one call
// changes in the design is there for the next.
void BM_Tack(benchmark::State& state)
{
    zdoc_tag* doc = tack_design();
    zitemtree* d = section_find_line(doc->root, 100);
    zitemref ref;
    itemref_init(doc, d, &ref);
    const ztackparams p{2, 0, 3.0f, 100.0f};
    for (auto _ : state) tack_auto_place(&ref, &p);
}
BENCHMARK(BM_Tack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
