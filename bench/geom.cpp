// Geometry primitives: random cubic beziers converted to arcs through the
// exported ConvertBeziersToArcs, with every piece of the first run's output
// measured against its curve; the tangent join of a long chain beside a bare
// walk of the same chain, and nearest-point queries on a long chain of lines
// and arcs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <random>
#include <vector>

#include "api/include/KVDLib/free_functions.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

struct cubic {
    zcoord_tag p[4];
};

std::vector<cubic> random_cubics(int n)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(0.0f, 100.0f), off(-20.0f, 20.0f);
    std::vector<cubic> out(n);
    for (cubic& c : out) {
        c.p[0] = {pos(rng), pos(rng)};
        for (int i = 1; i < 4; ++i)
            c.p[i] = {c.p[i - 1].x + off(rng), c.p[i - 1].y + off(rng)};
    }
    return out;
}

// ---- How far pieces lie from their cubic, worked out here in double from
// the pieces' stored ends, centres and sweeps, apart from the conversion.

struct dpoint {
    double x, y;
};

dpoint cubic_at(const cubic& c, double t)
{
    const double u = 1.0 - t, b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * c.p[0].x + b1 * c.p[1].x + b2 * c.p[2].x + b3 * c.p[3].x,
            b0 * c.p[0].y + b1 * c.p[1].y + b2 * c.p[2].y + b3 * c.p[3].y};
}

// The point a fraction f along a piece: along its line, or turned about its
// centre from its start by f of its sweep.
dpoint piece_at(const zgeomline_tag& g, double f)
{
    if (g.radius < 0.0f || g.sweep == 0.0f)
        return {g.start.x + f * (g.end.x - g.start.x), g.start.y + f * (g.end.y - g.start.y)};
    const double a = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x) + f * g.sweep;
    return {g.centre.x + g.radius * std::cos(a), g.centre.y + g.radius * std::sin(a)};
}

// Distance from q to the cubic, or a bound on it at or below the tolerance:
// the nearest of the samples when that is within the tolerance, else a
// golden-section search about every sample that could lie next to the
// nearest point (within the largest step between samples of the nearest
// sample), since a loop of the curve may pass near q twice.
double curve_distance(const cubic& c, const std::vector<dpoint>& samples, double step, double tol, dpoint q)
{
    auto d2 = [&](dpoint p) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); };
    double best2 = 1e300;
    for (const dpoint& p : samples)
        best2 = std::min(best2, d2(p));
    const double best = std::sqrt(best2);
    if (best <= tol)
        return best;
    const double reach2 = (best + step) * (best + step);
    const double n = static_cast<double>(samples.size() - 1);
    const double g = 0.6180339887498949;
    double out2 = best2;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (d2(samples[i]) > reach2)
            continue;
        double lo = std::max(0.0, (i - 1.0) / n), hi = std::min(1.0, (i + 1.0) / n);
        for (int k = 0; k < 40; ++k) {
            const double t1 = hi - g * (hi - lo), t2 = lo + g * (hi - lo);
            if (d2(cubic_at(c, t1)) < d2(cubic_at(c, t2)))
                hi = t2;
            else
                lo = t1;
        }
        out2 = std::min(out2, d2(cubic_at(c, 0.5 * (lo + hi))));
    }
    return std::sqrt(out2);
}

// Distance from q to a piece: to the nearest point of its line, or of its
// arc when q's direction from the centre lies within the sweep, else to the
// nearer end.
double piece_distance(const zgeomline_tag& g, dpoint q)
{
    const dpoint s{g.start.x, g.start.y}, e{g.end.x, g.end.y};
    if (g.radius < 0.0f || g.sweep == 0.0f) {
        const double dx = e.x - s.x, dy = e.y - s.y, l2 = dx * dx + dy * dy;
        const double t = l2 > 0 ? std::clamp(((q.x - s.x) * dx + (q.y - s.y) * dy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(q.x - s.x - t * dx, q.y - s.y - t * dy);
    }
    const double a0 = std::atan2(s.y - g.centre.y, s.x - g.centre.x);
    double turn = std::atan2(q.y - g.centre.y, q.x - g.centre.x) - a0;
    const double two_pi = 6.283185307179586;
    if (g.sweep < 0.0f)
        turn = -turn;
    turn = std::fmod(std::fmod(turn, two_pi) + two_pi, two_pi);
    if (turn <= std::fabs(static_cast<double>(g.sweep)))
        return std::fabs(std::hypot(q.x - g.centre.x, q.y - g.centre.y) - g.radius);
    return std::min(std::hypot(q.x - s.x, q.y - s.y), std::hypot(q.x - e.x, q.y - e.y));
}

struct piece_check {
    bool chained = true;    // the pieces of every cubic run from its start to its end, end to start
    long pieces = 0;
    long over = 0;          // pieces with a point farther than the tolerance from their curve
    long curve_over = 0;    // cubics with a point farther than the tolerance from every piece
    long over_many = 0;     // of the pieces over, those of cubics cut into 30 pieces or more
    double worst = 0.0;     // the largest distance as a fraction of the cubic's tolerance (within it, a bound)
    double worst_few = 0.0; // the same over cubics of fewer than 30 pieces
    long first_over = -1;   // index of the first cubic with a piece over (-1: none)
};

// Measures the converted list against the cubics, both ways: points along
// every piece to the curve, and points of the curve to the nearest of its
// pieces. The tolerance is the one the exported conversion promises: 0.0635,
// or for a cubic whose ends lie closer than 6 the share of it that the chord
// is of 6, but not below 0.01.
piece_check pieces_measure(const std::vector<cubic>& cubics, const zitem* list)
{
    piece_check out;
    std::vector<dpoint> samples(257);
    std::vector<const zgeomline_tag*> mine;
    const zitem* it = list;
    for (const cubic& c : cubics) {
        const double chord = std::hypot(c.p[3].x - c.p[0].x, c.p[3].y - c.p[0].y);
        const double tol = chord < 6.0 ? std::max(0.0635 * chord / 6.0, 0.01) : 0.0635;
        mine.clear();
        zcoord_tag at = c.p[0];
        while (it != nullptr && it->kind == TLINE) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            if (std::fabs(g.start.x - at.x) > 1e-4f || std::fabs(g.start.y - at.y) > 1e-4f)
                break;
            mine.push_back(&g);
            at = g.end;
            it = it->link;
            if (at.x == c.p[3].x && at.y == c.p[3].y)
                break;
        }
        if (mine.empty() || at.x != c.p[3].x || at.y != c.p[3].y) {
            out.chained = false;
            return out;
        }
        double step = 0.0;
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = cubic_at(c, static_cast<double>(i) / (samples.size() - 1));
            if (i > 0)
                step = std::max(step, std::hypot(samples[i].x - samples[i - 1].x, samples[i].y - samples[i - 1].y));
        }
        const bool many = mine.size() >= 30;
        for (const zgeomline_tag* g : mine) {
            double far = 0.0;
            for (int k = 0; k <= 16; ++k)
                far = std::max(far, curve_distance(c, samples, step, tol, piece_at(*g, k / 16.0)));
            ++out.pieces;
            if (far > tol) {
                ++out.over;
                out.over_many += many;
                if (out.first_over < 0)
                    out.first_over = &c - cubics.data();
            }
            out.worst = std::max(out.worst, far / tol);
            if (!many)
                out.worst_few = std::max(out.worst_few, far / tol);
        }
        double far = 0.0;
        for (const dpoint& q : samples) {
            double near = 1e300;
            for (const zgeomline_tag* g : mine)
                near = std::min(near, piece_distance(*g, q));
            far = std::max(far, near);
        }
        out.curve_over += far > tol;
        out.worst = std::max(out.worst, far / tol);
        if (!many)
            out.worst_few = std::max(out.worst_few, far / tol);
    }
    if (it != nullptr)
        out.chained = false;
    return out;
}

void BM_ConvertBeziersToArcs(benchmark::State& state)
{
    bridge_pattern_hash_init();
    const std::vector<cubic> cubics = random_cubics(100000);
    piece_check check;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        zitem* list = nullptr;
        zitem* tail = nullptr;
        for (const cubic& c : cubics) {
            zitem* it = nullptr;
            item_new(&it, TBEZIER);
            zbezier* z = item_as_bezier(it);
            z->type = 1;
            z->start = c.p[0];
            z->control1 = c.p[1];
            z->control2 = c.p[2];
            z->end = c.p[3];
            itemlist_append_tail(it, &list, &tail);
        }
        state.ResumeTiming();
        KVDLib::ConvertBeziersToArcs(nullptr, &list);
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        if (!checked) {
            check = pieces_measure(cubics, list);
            checked = true;
        }
        itemlist_free(&list);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cubics.size()));
    // Pieces and cubics that stray must be 0; they are counted, not made an
    // error, so that the time is still reported beside them.
    state.counters["pieces"] = static_cast<double>(check.pieces);
    state.counters["stray_pieces"] = static_cast<double>(check.over);
    state.counters["stray_pieces_of_30"] = static_cast<double>(check.over_many);
    state.counters["stray_cubics"] = static_cast<double>(check.curve_over);
    state.counters["worst_of_tol"] = check.worst;
    state.counters["worst_of_tol_below_30"] = check.worst_few;
    state.counters["first_stray"] = static_cast<double>(check.first_over);
    if (!check.chained)
        state.SkipWithError("the pieces do not run from each cubic's start to its end");
}
BENCHMARK(BM_ConvertBeziersToArcs)->Unit(benchmark::kMillisecond);

// A wandering chain: runs of collinear lines and of arcs on one circle (which
// merge), broken by corners (which do not).
zitem* wandering_chain(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> len(0.5, 3.0), turn(-1.2, 1.2), coin(0.0, 1.0);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    double x = 0, y = 0, dir = 0;
    int run = 0;
    bool arc = false;
    double r = 5, sw = 0.3;
    for (int i = 0; i < n; ++i) {
        if (run == 0) {
            run = 1 + static_cast<int>(coin(rng) * 4);
            arc = coin(rng) < 0.4;
            dir += turn(rng);
            r = 2.0 + 6.0 * coin(rng);
            sw = (coin(rng) < 0.5 ? -1 : 1) * (0.1 + 0.3 * coin(rng));
        }
        --run;
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = 1;
        zgeomline_tag& s = item_as_line(it)->seg;
        if (arc) {
            double side = sw > 0 ? 1.0 : -1.0;
            double cx = x - side * r * std::sin(dir), cy = y + side * r * std::cos(dir);
            double a0 = std::atan2(y - cy, x - cx);
            s.radius = static_cast<float>(r);
            s.centre = {static_cast<float>(cx), static_cast<float>(cy)};
            s.start = {static_cast<float>(x), static_cast<float>(y)};
            x = cx + r * std::cos(a0 + sw);
            y = cy + r * std::sin(a0 + sw);
            s.end = {static_cast<float>(x), static_cast<float>(y)};
            s.sweep = static_cast<float>(sw);
            s.length = static_cast<float>(std::fabs(sw) * r);
            dir += sw;
        } else {
            zcoord_tag p{static_cast<float>(x), static_cast<float>(y)};
            double l = len(rng);
            x += l * std::cos(dir);
            y += l * std::sin(dir);
            zcoord_tag q{static_cast<float>(x), static_cast<float>(y)};
            seg_set_line(&s, &p, &q);
            s.centre = p;
        }
        // Continue exactly from the stored end, as a drawn chain does.
        x = s.end.x;
        y = s.end.y;
        itemlist_append_tail(it, &head, &tail);
    }
    return head;
}

// A 32-bit FNV-1a hash of the joined chain's kinds, attributes and segments,
// so that a change to the join can be checked to give the same output.
uint32_t chain_output_hash(const zitem* chain)
{
    uint32_t h = 2166136261u;
    auto mix = [&h](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 16777619u;
    };
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        mix(&it->kind, sizeof it->kind);
        mix(&it->type, sizeof it->type);
        mix(&it->pointage, sizeof it->pointage);
        if (it->kind == TLINE)
            mix(&item_as_line(it)->seg, sizeof(zgeomline_tag));
    }
    return h;
}

void BM_ChainJoinTangent(benchmark::State& state)
{
    bridge_pattern_hash_init();
    zitem* proto = wandering_chain(200000, 3);
    int after = 0;
    uint32_t hash = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zitem* chain = itemlist_copy(proto);
        state.ResumeTiming();
        chain_join_tangent_ex(chain, 0.005f, 1);
        state.PauseTiming();
        after = itemlist_count(chain);
        hash = chain_output_hash(chain);
        itemlist_free(&chain);
        state.ResumeTiming();
    }
    state.counters["items_after"] = after;
    state.counters["output_hash"] = static_cast<double>(hash);
    itemlist_free(&proto);
}
BENCHMARK(BM_ChainJoinTangent)->Unit(benchmark::kMillisecond);

// The floor under the join: one walk over the same copied chain, reading each
// item's link and segment, as the join reads them and merges none.
void BM_ChainWalkFloor(benchmark::State& state)
{
    bridge_pattern_hash_init();
    zitem* proto = wandering_chain(200000, 3);
    for (auto _ : state) {
        state.PauseTiming();
        zitem* chain = itemlist_copy(proto);
        state.ResumeTiming();
        float sum = 0;
        for (const zitem* it = chain; it != nullptr; it = it->link)
            sum += item_as_line(it)->seg.end.x;
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        itemlist_free(&chain);
        state.ResumeTiming();
    }
    itemlist_free(&proto);
}
BENCHMARK(BM_ChainWalkFloor)->Unit(benchmark::kMillisecond);

void BM_ChainNearestPoint(benchmark::State& state)
{
    bridge_pattern_hash_init();
    zitem* chain = wandering_chain(10000, 5);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(-300.0f, 300.0f);
    std::vector<zcoord_tag> queries(10000);
    for (zcoord_tag& q : queries)
        q = {pos(rng), pos(rng)};
    for (auto _ : state) {
        for (const zcoord_tag& q : queries) {
            zcoord_tag foot;
            float along = 0;
            benchmark::DoNotOptimize(chain_nearest_point(chain, &q, &foot, &along));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
    itemlist_free(&chain);
}
BENCHMARK(BM_ChainNearestPoint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
