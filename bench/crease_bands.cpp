// Crease bands of one face: 200 creases of five straight items each, built
// in the six-line mode on solid board of caliper 0.4 (bands 0.08 wide), beside
// ClipperOffset making the same six open offsets of every crease (mitred,
// butt ends, in units of 0.01 micrometre).

#include <benchmark/benchmark.h>

#include <clipper.hpp>

#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/foldgeom/crease_bands.h"
#include "kernel/foldgeom/outline_gaps.h"
#include "kernel/geom/segment.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

using poly = std::vector<zcoord_tag>;

constexpr int ncreases = 200;
// Three pairs mirrored about the crease. On each side the steps from 0.08 to 0.0475 and from
// 0.0475 to 0.015 are both 0.0325, and a strip 0.03 wide stays between the two inner lines.
constexpr float offsets[6] = {-0.08f, -0.0475f, -0.015f, 0.015f, 0.0475f, 0.08f};

// Gently bent creases, 1 apart: five items of about 2 each.
std::vector<poly> creases()
{
    std::vector<poly> v;
    for (int i = 0; i < ncreases; ++i) {
        const float y = static_cast<float>(i);
        poly p;
        // Six points at x = 0, 2, ..., 10, the odd ones raised by 0.2, so each item is about 2.01
        // long and every inner point is a slight corner that the offsets must mitre.
        for (int k = 0; k <= 5; ++k) p.push_back({2.0f * k, y + (k % 2 ? 0.2f : 0.0f)});
        v.push_back(p);
    }
    return v;
}

zcontour* crease_list(const std::vector<poly>& polys)
{
    zcontour* list = nullptr;
    for (const poly& p : polys) {
        zitem* head = nullptr;
        zitem* tail = nullptr;
        // Each item ends at the point where the next one starts, so six points give a chain of
        // five items. Writing k + 1 < size keeps the unsigned test right for an empty polyline
        // too, where size - 1 would wrap.
        for (size_t k = 0; k + 1 < p.size(); ++k)
            itemlist_append_tail(item_new_line_typed(&p[k], &p[k + 1], 2, 0), &head, &tail);
        zcontour* c = contour_new();
        c->items = head;
        contour_box_update(c);
        contourlist_append(c, &list);
    }
    return list;
}

void BM_CreaseBandsBuild(benchmark::State& state)
{
    // The test state is entered before the first kernel record is made and left only after the
    // last one is freed.
    TestState zs;
    zs.enter();
    zfolddesign* design = folddesign_new();
    design->caliper = 0.4f;
    const std::vector<poly> polys = creases();
    long nstrips = 0;
    for (auto _ : state) {
        // The build gets the address of the crease list and may change it, so every pass starts
        // from a new list, made while the clock is stopped.
        state.PauseTiming();
        zcontour* list = crease_list(polys);
        zcontour* strips = nullptr;
        state.ResumeTiming();
        zcontour* bands = crease_bands_build(design, false, &list, &strips);
        state.PauseTiming();
        // The strips are counted before they are freed; the counter reports the last pass.
        nstrips = contourlist_count(strips);
        contourlist_free(&bands);
        contourlist_free(&strips);
        contourlist_free(&list);
        state.ResumeTiming();
    }
    state.counters["strips"] = static_cast<double>(nstrips);
    folddesign_free(&design);
    zs.leave();
}
BENCHMARK(BM_CreaseBandsBuild)->Unit(benchmark::kMillisecond);

// The six offsets of every crease alone, as the band build makes them.
void BM_CreaseSixOffsets(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    // One list serves every pass here, unlike in the band build, so no pausing of the clock is
    // needed.
    zcontour* list = crease_list(creases());
    for (auto _ : state) {
        for (zcontour* c = list; c; c = c->next) {
            for (float d : offsets) {
                // Each offset comes back as an item list of its own, which the caller frees. The
                // freeing falls inside the timing.
                zitem* line = chain_offset_safe(d, &c->items);
                itemlist_free(&line);
            }
        }
    }
    contourlist_free(&list);
    zs.leave();
}
BENCHMARK(BM_CreaseSixOffsets)->Unit(benchmark::kMillisecond);

void BM_ClipperSixOpenOffsets(benchmark::State& state)
{
    std::vector<ClipperLib::Path> paths;
    for (const poly& p : creases()) {
        ClipperLib::Path path;
        // Clipper works on integers, so coordinates are scaled by 1e5 and rounded: 0.2 becomes
        // 20000. The distance given to Execute must carry the same scale, 0.08 becoming 8000.
        for (const zcoord_tag& q : p)
            path.push_back(ClipperLib::IntPoint(std::llround(q.x * 1e5), std::llround(q.y * 1e5)));
        paths.push_back(path);
    }
    long points = 0;
    for (auto _ : state) {
        points = 0;
        for (const ClipperLib::Path& p : paths) {
            // For an open path ClipperOffset returns a closed outline around both sides, so only
            // the size of the distance counts. With the sign dropped, -0.08 and 0.08 do the same
            // work twice, which keeps the number of offsets at six per crease.
            for (float d : offsets) {
                // A new object for each distance, since paths added to one object stay in it and
                // would be offset again.
                ClipperLib::ClipperOffset co;
                co.AddPath(p, ClipperLib::jtMiter, ClipperLib::etOpenButt);
                ClipperLib::Paths out;
                co.Execute(out, std::fabs(d) * 1e5);
                for (const ClipperLib::Path& o : out) points += static_cast<long>(o.size());
            }
        }
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ClipperSixOpenOffsets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
