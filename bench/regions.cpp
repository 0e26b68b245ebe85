// Loops and regions: loops_build in mode 0 on a die of 40,000 items; the
// union of 1,000 overlapping circles (regionlist_union); the union of two
// wavy 2,000-item polygons of lines and arcs (region_boolean). Beside them
// the same shapes flattened at 0.001 through Clipper (micrometre integers)
// and GEOS's GEOSUnaryUnion; ours keeps the arcs exact.

#include <benchmark/benchmark.h>

#include <clipper.hpp>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/geom/chain.h"
#include "kernel/contour/loop_build.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

// Times the union and loop-building workloads on inputs made from fixed random seeds, so every run
// sees the same geometry. Item chains built by line_item and arc_item are the common source: the
// kernel benchmarks work on them directly, while the Clipper and GEOS ones pass them through
// flatten and convert the points before their timed loops start. Kernel benchmarks run between
// TestState's enter and leave and set up the bridge pattern hash before any geometry is built.
// Area counters let the union results be compared across libraries, up to the flattening error.
constexpr double two_pi = 6.283185307179586;
// Largest gap allowed between an arc and its chord, in drawing units. At Clipper's scale of 1,000
// it equals one integer step, so flattening and rounding errors are of the same order.
constexpr double chord_error = 0.001;

zitem* line_item(double x1, double y1, double x2, double y2)
{
    // Items hold float coordinates, so the doubles are rounded here. The die reaches x = 1,240,
    // where neighbouring floats lie about 0.00012 apart, well below the 0.005 handed to
    // loops_build.
    const zcoord_tag p{static_cast<float>(x1), static_cast<float>(y1)};
    const zcoord_tag q{static_cast<float>(x2), static_cast<float>(y2)};
    return item_new_line_typed(&p, &q, 1, 2);
}

// Arc of radius r about (cx, cy) from angle a0 with a signed sweep.
zitem* arc_item(double cx, double cy, double r, double a0, double sweep)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.radius = static_cast<float>(r);
    s.centre = {static_cast<float>(cx), static_cast<float>(cy)};
    // Both ends come from the angles: with r = 5, a0 = 0 and a quarter turn the arc runs from (cx
    // + 5, cy) to (cx, cy + 5). A negative sweep puts the end clockwise of the start.
    s.start = {static_cast<float>(cx + r * std::cos(a0)), static_cast<float>(cy + r * std::sin(a0))};
    s.end = {static_cast<float>(cx + r * std::cos(a0 + sweep)), static_cast<float>(cy + r * std::sin(a0 + sweep))};
    s.sweep = static_cast<float>(sweep);
    // The length stays positive whatever the sign of the sweep: radius 3 over a quarter turn gives
    // about 4.712.
    s.length = static_cast<float>(std::fabs(sweep) * r);
    it->type = 1;
    it->pointage = 2;
    return it;
}

// The points of an item chain, arcs flattened at the chord error.
std::vector<std::pair<double, double>> flatten(const zitem* chain)
{
    // Each item gives its start but not its end, because the next item starts there. The chain
    // must therefore be closed and run head to tail; the result is a ring without a repeated last
    // point.
    std::vector<std::pair<double, double>> pts;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(const_cast<zitem*>(it))->seg;
        if (s.radius <= 0.0f) {
            pts.emplace_back(s.start.x, s.start.y);
            continue;
        }
        const double r = s.radius;
        // A chord spanning angle t lies r(1 - cos(t/2)) from its arc at most; solving for the
        // chord error gives this step. For r = 10 the step is about 0.0283, so a quarter turn
        // takes 56 chords. The radius must be at least 0.0005 to keep the argument of acos in
        // range.
        const double step = 2.0 * std::acos(1.0 - chord_error / r);
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(s.sweep) / step)));
        // The start angle is recovered from the stored points, and the signed sweep then carries
        // the walk in the arc's own direction.
        const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
        for (int k = 0; k < n; ++k) {
            const double a = a0 + s.sweep * k / n;
            pts.emplace_back(s.centre.x + r * std::cos(a), s.centre.y + r * std::sin(a));
        }
    }
    return pts;
}

ClipperLib::Path clipper_path(const std::vector<std::pair<double, double>>& pts)
{
    ClipperLib::Path path;
    // Clipper works on integers: 12.3456 becomes 12346. Areas come out a million times larger,
    // which the callers undo with 1e-6.
    for (const auto& p : pts)
        path.push_back(ClipperLib::IntPoint(std::llround(p.first * 1000.0), std::llround(p.second * 1000.0)));
    return path;
}

GEOSGeometry* geos_polygon(GEOSContextHandle_t h, const std::vector<std::pair<double, double>>& pts)
{
    const unsigned n = static_cast<unsigned>(pts.size());
    // GEOS wants a closed ring, so one extra point is reserved and the index i % n brings the
    // first point back at the end. The point list must not be empty, since n is the divisor.
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n + 1, 2);
    for (unsigned i = 0; i <= n; ++i) GEOSCoordSeq_setXY_r(h, seq, i, pts[i % n].first, pts[i % n].second);
    // The ring takes over the coordinate sequence and the polygon takes over the ring, so the
    // caller has just the polygon to destroy.
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

// The net area of a loop list (outlines and holes run opposite ways).
double loops_area(const zloop* l)
{
    double a = 0.0;
    // The signs are kept while summing so that holes subtract: an outline of 100 and a hole of -20
    // give 80. Taking the absolute value per loop would give 120; taking it at the end makes the
    // overall direction irrelevant.
    for (; l != nullptr; l = l->next) a += path_signed_area(l->items);
    return std::fabs(a);
}

// ---- The die: 625 one-ups of 64 items each.

// One one-up at (ox, oy): a 40 x 30 outline with rounded corners, its sides
// cut into 12 lines each, a round hole of four arcs and eight loose creases;
// every other item drawn end for end.
void oneup(double ox, double oy, std::mt19937& rng, zitem** head, zitem** tail)
{
    std::vector<zitem*> items;
    const double w = 40, h = 30, r = 3;
    const double corners[4][2] = {{ox + w - r, oy + r}, {ox + w - r, oy + h - r}, {ox + r, oy + h - r}, {ox + r, oy + r}};
    for (int c = 0; c < 4; ++c) {
        // Start angles are -90, 0, 90 and 180 degrees, going counter-clockwise from the lower
        // right corner. Corner 0 thus runs from (ox + 37, oy) to (ox + 40, oy + 3).
        const double a0 = -two_pi / 4 + c * two_pi / 4;
        items.push_back(arc_item(corners[c][0], corners[c][1], r, a0, two_pi / 4));
        // The side from this corner's arc end to the next corner's arc start.
        const int n = (c + 1) % 4;
        // This arc's end angle is also the next arc's start angle, so one offset serves both
        // centres. For corner 0 the side runs from (ox + 40, oy + 3) to (ox + 40, oy + 27), in
        // pieces 2 long.
        const double ax = corners[c][0] + r * std::cos(a0 + two_pi / 4), ay = corners[c][1] + r * std::sin(a0 + two_pi / 4);
        const double bx = corners[n][0] + r * std::cos(a0 + two_pi / 4), by = corners[n][1] + r * std::sin(a0 + two_pi / 4);
        for (int k = 0; k < 12; ++k)
            items.push_back(line_item(ax + (bx - ax) * k / 12, ay + (by - ay) * k / 12, ax + (bx - ax) * (k + 1) / 12,
                                      ay + (by - ay) * (k + 1) / 12));
    }
    for (int k = 0; k < 4; ++k) items.push_back(arc_item(ox + 20, oy + 15, 5, k * two_pi / 4, two_pi / 4));
    // These lines get the same type as the outline, since line_item sets no other. They touch
    // neither the hole, which starts at oy + 10, nor each other, so they cannot close a loop. They
    // bring the count to 4 + 48 + 4 + 8 = 64.
    for (int k = 0; k < 8; ++k) items.push_back(line_item(ox + 4 + k * 4, oy + 4, ox + 4 + k * 4, oy + 8));
    std::uniform_int_distribution<int> coin(0, 1);
    for (zitem* it : items) {
        // The generator is shared by reference across the die, so the pattern of reversed items
        // differs from one one-up to the next yet repeats on every build.
        if (coin(rng) == 1) item_reverse(it);
        itemlist_append_tail(it, head, tail);
    }
}

// The die: one sub-section for every one-up, as a layout places them.
zitemtree* die_tree()
{
    std::mt19937 rng(29);
    zitemtree* root = section_node_new("");
    int sub = 0;
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j) {
            zitem* head = nullptr;
            zitem* tail = nullptr;
            // The pitch of 50 by 40 leaves a gap of 10 around each 40 by 30 one-up, so neighbours
            // never share a point.
            oneup(50.0 * i, 40.0 * j, rng, &head, &tail);
            zitemtree* node = section_node_new("U");
            section_name_insert(node, "U", 10 * ++sub, root);
            int line = 100;
            for (zitem* it = head; it != nullptr;) {
                // The successor is saved before the link is cleared; each item has to go into the
                // tree on its own, without the rest of the chain hanging from it. Line numbers run
                // from 100 to 6,400, which fits int16_t.
                zitem* next = it->link;
                it->link = nullptr;
                it->line = static_cast<int16_t>(line);
                line += 100;
                zitem* leaf = it;
                itemtree_insert_item(nullptr, &leaf, node);
                it = next;
            }
        }
    return root;
}

void BM_LoopsBuildDie40k(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    bridge_pattern_hash_init();
    int16_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The die is rebuilt for every iteration because loops_build gets the tree's address.
        // Building and freeing happen with the timer paused.
        zitemtree* tree = die_tree();
        state.ResumeTiming();
        zitem* rest = nullptr;
        float a = 0, b = 0;
        int32_t open = 0;
        zloop* loops = nullptr;
        int16_t stroke = 0;
        loops_build(0, 0.005f, &tree, &rest, &a, &b, &open, &loops, &count, &stroke);
        state.PauseTiming();
        looplist_free(&loops);
        itemlist_free(&rest);
        itemtree_free(&tree);
        state.ResumeTiming();
    }
    state.counters["loops"] = count;
    zs.leave();
}
BENCHMARK(BM_LoopsBuildDie40k)->Unit(benchmark::kMillisecond);

// ---- 1,000 overlapping circles, each of four arcs.

struct circle_spec {
    double x, y, r;
};

std::vector<circle_spec> circles()
{
    // The seed is set on each call, so every benchmark that asks for the circles gets the same
    // set.
    std::mt19937 rng(1000);
    std::uniform_real_distribution<double> pos(0.0, 300.0), rad(5.0, 15.0);
    std::vector<circle_spec> v(1000);
    // A braced list is evaluated left to right, which fixes the order of the draws as x, y,
    // radius.
    for (circle_spec& c : v) c = {pos(rng), pos(rng), rad(rng)};
    return v;
}

zitem* circle_chain(const circle_spec& c)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    // The quarter arcs start at angles 0, 90, 180 and 270 degrees and run counter-clockwise, each
    // ending where the next begins, as flatten needs.
    for (int k = 0; k < 4; ++k) itemlist_append_tail(arc_item(c.x, c.y, c.r, k * two_pi / 4, two_pi / 4), &head, &tail);
    return head;
}

void BM_RegionListUnionCircles(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    bridge_pattern_hash_init();
    const std::vector<circle_spec> cs = circles();
    int16_t count = 0;
    double area = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        zregionnode* regions = nullptr;
        // The union receives the list's address, so a new list is built for each iteration outside
        // the measured time.
        for (const circle_spec& c : cs) region_node_close(circle_chain(c), &regions);
        state.ResumeTiming();
        zloop* loops = nullptr;
        regionlist_union(&regions, false, true, true, false, 1, &loops, &count);
        state.PauseTiming();
        area = loops_area(loops);
        looplist_free(&loops);
        state.ResumeTiming();
    }
    state.counters["loops"] = count;
    state.counters["area"] = area;
    zs.leave();
}
BENCHMARK(BM_RegionListUnionCircles)->Unit(benchmark::kMillisecond);

void BM_ClipperUnionCircles(benchmark::State& state)
{
    ClipperLib::Paths paths;
    for (const circle_spec& c : circles()) {
        zitem* ch = circle_chain(c);
        paths.push_back(clipper_path(flatten(ch)));
        itemlist_free(&ch);
    }
    size_t out_paths = 0;
    double area = 0.0;
    for (auto _ : state) {
        ClipperLib::Clipper cl;
        cl.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        // The circles all run the same way, so overlaps have winding numbers of 2 or more and stay
        // filled under the non-zero rule. Even-odd would cut holes where two circles overlap.
        cl.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        out_paths = out.size();
        area = 0.0;
        for (const ClipperLib::Path& o : out) area += ClipperLib::Area(o) * 1e-6;
    }
    state.counters["paths"] = static_cast<double>(out_paths);
    state.counters["area"] = area;
}
BENCHMARK(BM_ClipperUnionCircles)->Unit(benchmark::kMillisecond);

// Times GEOS's unary union of the collection and counts the union's area;
// then frees the collection and ends the context.
void geos_union_time(benchmark::State& state, GEOSContextHandle_t h, GEOSGeometry* all)
{
    double area = 0.0;
    for (auto _ : state) {
        // The union leaves its input unchanged, so one collection serves all iterations.
        // Destroying the result is part of the measured time.
        GEOSGeometry* u = GEOSUnaryUnion_r(h, all);
        GEOSArea_r(h, u, &area);
        GEOSGeom_destroy_r(h, u);
    }
    state.counters["area"] = area;
    // The collection belongs to the context and has to go before the context ends.
    GEOSGeom_destroy_r(h, all);
    GEOS_finish_r(h);
}

void BM_GeosUnaryUnionCircles(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> polys;
    for (const circle_spec& c : circles()) {
        zitem* ch = circle_chain(c);
        polys.push_back(geos_polygon(h, flatten(ch)));
        itemlist_free(&ch);
    }
    // The collection takes over the polygons, so they are not destroyed one by one; the vector
    // still owns its pointer array.
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(), static_cast<unsigned>(polys.size()));
    geos_union_time(state, h, all);
}
BENCHMARK(BM_GeosUnaryUnionCircles)->Unit(benchmark::kMillisecond);

// ---- Two wavy polygons of 2,000 items, lines and outward arcs in turn.

zitem* wavy_polygon(unsigned seed, double cx, double cy)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-2.0, 2.0), phase(0.0, two_pi);
    const int n = 2000;
    const double p1 = phase(rng), p2 = phase(rng);
    std::vector<std::pair<double, double>> pts(n);
    for (int i = 0; i < n; ++i) {
        const double a = two_pi * i / n;
        // The radius stays between 60 and 100, and the angle grows with i, so the ring of chords
        // cannot cross itself.
        const double r = 80.0 + 12.0 * std::sin(7 * a + p1) + 6.0 * std::sin(23 * a + p2) + noise(rng);
        pts[i] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        const auto& p = pts[i];
        const auto& q = pts[(i + 1) % n];
        zitem* it = nullptr;
        if (i % 2 == 0) {
            it = line_item(p.first, p.second, q.first, q.second);
        } else {
            // A counter-clockwise arc of sweep 0.2 whose centre lies left of
            // the chord bulges outward.
            const double sweep = 0.2;
            const double dx = q.first - p.first, dy = q.second - p.second;
            const double c = std::hypot(dx, dy);
            // From chord = 2 r sin(sweep / 2): the radius is about 5.008 times the chord and the
            // centre lies about 4.983 chords from it, so the arc bulges by 0.025 of the chord.
            const double r = c / (2 * std::sin(sweep / 2));
            const double d = r * std::cos(sweep / 2);
            // (-dy, dx) / c is the unit normal to the left. For a chord from (0, 0) to (1, 0) the
            // centre falls at about (0.5, 4.98), and the arc dips below the chord, away from the
            // polygon's inside.
            const double mx = 0.5 * (p.first + q.first) - dy / c * d, my = 0.5 * (p.second + q.second) + dx / c * d;
            it = arc_item(mx, my, r, std::atan2(p.second - my, p.first - mx), sweep);
            zgeomline_tag& s = item_as_line(it)->seg;
            // arc_item worked the ends out from the angles, which rounds differently. Writing the
            // vertices back makes them equal the neighbouring lines' ends to the last bit, so the
            // chain has no tiny gaps.
            s.start = {static_cast<float>(p.first), static_cast<float>(p.second)};
            s.end = {static_cast<float>(q.first), static_cast<float>(q.second)};
        }
        itemlist_append_tail(it, &head, &tail);
    }
    return head;
}

void BM_RegionBooleanUnion2000(benchmark::State& state)
{
    TestState zs;
    zs.enter();
    bridge_pattern_hash_init();
    zitem* a = wavy_polygon(1, 0, 0);
    zitem* b0 = wavy_polygon(2, 25, 10);
    size_t loops_out = 0;
    double area = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each call gets its own copy of the second polygon, made off the clock, while b0 is kept
        // as the master; the first polygon is passed again every time and freed once at the end.
        zitem* b = itemlist_copy(b0);
        state.ResumeTiming();
        zloop* loops = nullptr;
        region_boolean(a, b, nullptr, REGION_OR, &loops);
        state.PauseTiming();
        loops_out = static_cast<size_t>(looplist_count(loops));
        area = loops_area(loops);
        looplist_free(&loops);
        state.ResumeTiming();
    }
    state.counters["loops"] = static_cast<double>(loops_out);
    state.counters["area"] = area;
    itemlist_free(&a);
    itemlist_free(&b0);
    zs.leave();
}
BENCHMARK(BM_RegionBooleanUnion2000)->Unit(benchmark::kMillisecond);

void BM_ClipperUnion2000(benchmark::State& state)
{
    zitem* a = wavy_polygon(1, 0, 0);
    zitem* b = wavy_polygon(2, 25, 10);
    // Flattening is finished before timing starts, so the chains can be freed at once; the points
    // counter shows how large the flattened input became.
    const ClipperLib::Path pa = clipper_path(flatten(a)), pb = clipper_path(flatten(b));
    double area = 0.0;
    itemlist_free(&a);
    itemlist_free(&b);
    for (auto _ : state) {
        ClipperLib::Clipper cl;
        cl.AddPath(pa, ClipperLib::ptSubject, true);
        cl.AddPath(pb, ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        cl.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        area = 0.0;
        for (const ClipperLib::Path& o : out) area += ClipperLib::Area(o) * 1e-6;
    }
    state.counters["points"] = static_cast<double>(pa.size() + pb.size());
    state.counters["area"] = area;
}
BENCHMARK(BM_ClipperUnion2000)->Unit(benchmark::kMillisecond);

void BM_GeosUnaryUnion2000(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    zitem* a = wavy_polygon(1, 0, 0);
    zitem* b = wavy_polygon(2, 25, 10);
    GEOSGeometry* polys[2] = {geos_polygon(h, flatten(a)), geos_polygon(h, flatten(b))};
    itemlist_free(&a);
    itemlist_free(&b);
    GEOSGeometry* both = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys, 2);
    geos_union_time(state, h, both);
}
BENCHMARK(BM_GeosUnaryUnion2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
