// Double-line removal and point location: a 50,000-line die with one line in
// ten drawn twice (half of them exact copies, half overlapping at one end)
// cleaned by itemtree_remove_doubles, and 100,000 points located against a
// 5,000-item outline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "kernel/contour/doubles.h"
#include "kernel/contour/locate.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

zitem* make_line(float x0, float y0, float x1, float y1, int16_t type)
{
    const zcoord_tag p{x0, y0}, q{x1, y1};
    return item_new_line_typed(&p, &q, type, 2);
}

// A die of rectangles in rows, in ten sections of a tenth of the lines each
// (lines stepped by 5): 4 lines a cell; every tenth line drawn twice.
zitemtree* die_with_doubles(int lines)
{
    zitemtree* root = section_node_new("");
    // A fixed seed gives the same die at each call, so each iteration cleans the same lines.
    std::mt19937 rng(7);
    constexpr int sections = 10;
    const int per_section = lines / sections;
    // Columns of a nearly square grid: 50,000 / 4.4 is about 11,364 cells, whose root 106.6 gives
    // 107 columns. The 4.4 is a cell's four sides plus its share of doubles.
    const int side = static_cast<int>(std::sqrt(lines / 4.4)) + 1;
    // Runs on across the sections, so no two of them draw the same rectangle.
    int cell = 0;
    for (int sct = 0; sct < sections; ++sct) {
        zitemtree* sec = itemtree_node_new();
        char name[8];
        std::snprintf(name, sizeof name, "S%d", sct + 1);
        section_name_insert(sec, name, (sct + 1) * 100, root);
        int line = 5;
        int made = 0;
        // Numbers and inserts one line and counts it, doubles included. With 5,000 lines a section
        // the numbers end at 25,000; above 6,553 lines they would no longer fit the int16_t.
        auto add = [&](zitem* it) {
            it->line = static_cast<int16_t>(line);
            line += 5;
            itemtree_insert_item(nullptr, &it, sec);
            ++made;
        };
        for (; made < per_section; ++cell) {
            // Cells are 12 apart and 10 wide, so neighbours never touch and only the doubles made
            // below coincide with another line.
            const float x = static_cast<float>(cell % side) * 12.0f, y = static_cast<float>(cell / side) * 12.0f;
            const float c[4][4] = {{x, y, x + 10, y}, {x + 10, y, x + 10, y + 10}, {x + 10, y + 10, x, y + 10},
                                   {x, y + 10, x, y}};
            for (int k = 0; k < 4 && made < per_section; ++k) {
                add(make_line(c[k][0], c[k][1], c[k][2], c[k][3], 1));
                // After nine lines the tenth is a double of the ninth, so a section of 5,000 holds
                // 4,500 sides and 500 doubles.
                if (made % 10 == 9 && made < per_section) {
                    const float dx = c[k][2] - c[k][0], dy = c[k][3] - c[k][1];
                    // The partial double starts at the side's middle and runs a tenth of its
                    // length past the end: a side from x to x + 10 gets one from x + 5 to x + 11,
                    // still short of the next cell at x + 12.
                    if (rng() % 2) add(make_line(c[k][0], c[k][1], c[k][2], c[k][3], 2));
                    else add(make_line(c[k][0] + dx * 0.5f, c[k][1] + dy * 0.5f, c[k][2] + dx * 0.1f,
                                       c[k][3] + dy * 0.1f, 2));
                }
            }
        }
    }
    return root;
}

// Removal changes the die, so each iteration builds a new one; building, counting and freeing are
// kept out of the timing.
void BM_RemoveDoubles50k(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    for (auto _ : state) {
        state.PauseTiming();
        zitemtree* die = die_with_doubles(50000);
        state.ResumeTiming();
        itemtree_remove_doubles(die, die, 0.005f);
        state.PauseTiming();
        zitem* left = nullptr;
        section_item_list(die, &left);
        state.counters["lines_left"] = static_cast<double>(itemlist_count(left));
        itemtree_free(&die);
        state.ResumeTiming();
    }
    zs.leave();
}
BENCHMARK(BM_RemoveDoubles50k)->Unit(benchmark::kMillisecond);

// A 5,000-line star-shaped outline and 100,000 points over its box.
struct LocateCase {
    zitemtree* root = section_node_new("");
    std::vector<zcoord_tag> pts = std::vector<zcoord_tag>(100000);
    LocateCase()
    {
        constexpr int n = 5000;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> rad(80.0f, 100.0f);
        std::vector<zcoord_tag> v(n);
        for (int i = 0; i < n; ++i) {
            // Corners go round by equal angles at radii of 80 to 100, which keeps the outline
            // jagged without crossing itself.
            const float a = 6.2831855f * static_cast<float>(i) / n, r = rad(rng);
            v[i] = zcoord_tag{r * std::cos(a), r * std::sin(a)};
        }
        for (int i = 0; i < n; ++i) {
            // The modulo joins the last corner back to the first, closing the outline.
            zitem* it = make_line(v[i].x, v[i].y, v[(i + 1) % n].x, v[(i + 1) % n].y, 1);
            it->line = static_cast<int16_t>(i + 1);
            itemtree_insert_item(nullptr, &it, root);
        }
        // The box reaches past the largest radius, so points fall on both sides; a little over
        // half land inside.
        std::uniform_real_distribution<float> pos(-110.0f, 110.0f);
        for (auto& p : pts) p = zcoord_tag{pos(rng), pos(rng)};
    }
    ~LocateCase() { itemtree_free(&root); }
};

void BM_Locate100kIn5kOutline(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    {
        // The inner block ends the case, and so frees its tree, before the test state is left.
        LocateCase c;
        for (auto _ : state) {
            int inside = 0;
            for (const auto& p : c.pts) {
                float angle = 0.0f;
                uint8_t bridged = 0;
                inside += itemtree_locate_point(&p, c.root, &angle, &bridged) == LOCATE_INSIDE;
            }
            // Uses the count, so that the compiler cannot drop the locating as dead work.
            benchmark::DoNotOptimize(inside);
        }
    }
    zs.leave();
}
BENCHMARK(BM_Locate100kIn5kOutline)->Unit(benchmark::kMillisecond);

// The same locations against the outline prepared once (preparing timed too).
void BM_Locate100kIn5kOutlinePrepared(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    {
        // The fixed seed yields the same outline and points as in the unprepared benchmark, so the
        // two times compare directly.
        LocateCase c;
        for (auto _ : state) {
            zlocateprep prep;
            itemtree_locate_prepare(c.root, &prep);
            int inside = 0;
            for (const auto& p : c.pts) {
                float angle = 0.0f;
                uint8_t bridged = 0;
                inside += itemtree_locate_point_prepared(&p, &prep, 0.005f, &angle, &bridged) == LOCATE_INSIDE;
            }
            locate_prep_release(&prep);
            benchmark::DoNotOptimize(inside);
        }
    }
    zs.leave();
}
BENCHMARK(BM_Locate100kIn5kOutlinePrepared)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
