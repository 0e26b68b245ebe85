// Cutting by a path: 10,000 short lines scattered over a closed path of 1,000
// lines (a regular polygon), each cut and the inside kept, as TRIM LEFt does
// after it has collected its items (aim: 0.1 s for the whole set).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kernel/draw/trim_path.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"

namespace {

// Times the cutting of 10,000 lines by a closed path. The path is prepared, the crossings of each
// line are found, their sense is judged over the whole set, side flags follow from that, and only
// then is each line split into kept and dropped pieces. The cuts cannot be merged into the first
// pass, because each one takes the common sense. Path and lines are built alike, with the length
// taken from the ends after rounding to float.
zitem* line_item(double x0, double y0, double x1, double y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 1;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {static_cast<float>(x0), static_cast<float>(y0)};
    s.end = {static_cast<float>(x1), static_cast<float>(y1)};
    s.radius = -1.0f;
    s.length = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
    return it;
}

void BM_TrimLeftByPath(benchmark::State& state)
{
    std::unique_ptr<zstate_rec> st(new zstate_rec{});
    zstate = st.get();
    msgcode_clear();
    const int sides = 1000;
    const double r = 500.0;
    zitem* path = nullptr;
    zitem** tail = &path;
    for (int i = 0; i < sides; ++i) {
        // Neighbouring sides get their shared corner from the same expression, so the corners
        // match exactly; the last side returns to the start within rounding. A side is about 3.14
        // long.
        double a0 = 6.283185307179586 * i / sides, a1 = 6.283185307179586 * (i + 1) / sides;
        *tail = line_item(r * std::cos(a0), r * std::sin(a0), r * std::cos(a1), r * std::sin(a1));
        tail = &(*tail)->link;
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-1.2 * r, 1.2 * r), ang(0.0, 6.283185307179586);
    std::vector<zitem*> items;
    for (int i = 0; i < 10000; ++i) {
        // The fixed seed repeats the same lines on every run. Starts fall in a square of side 1200
        // around the circle of radius 500, so a little over half begin inside.
        double x = pos(rng), y = pos(rng), a = ang(rng);
        items.push_back(line_item(x, y, x + 40.0 * std::cos(a), y + 40.0 * std::sin(a)));
    }
    for (auto _ : state) {
        zcutpath cp;
        cutpath_prepare(path, &cp);
        std::vector<std::vector<zpathcross>> crossings(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            item_path_crossings(items[i], cp, &crossings[i]);
        bool positive = path_crossing_sense(items, crossings);
        std::vector<int> flags;
        path_side_flags(items, crossings, positive, &flags);
        size_t kept_count = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            zitem* kept = nullptr;
            zitem* dropped = nullptr;
            item_cut_by_path(items[i], crossings[i], flags[i], positive, true, &kept, &dropped);
            // Counts the lines that keep something, not the pieces.
            kept_count += kept ? 1 : 0;
            // Only the pieces go here; the lines are cut again in the next iteration.
            itemlist_free(&kept);
            itemlist_free(&dropped);
        }
        benchmark::DoNotOptimize(kept_count);
    }
    for (zitem*& it : items)
        item_free(&it);
    itemlist_free(&path);
    zstate = nullptr;
}
BENCHMARK(BM_TrimLeftByPath)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
