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
#include "bench/common/piece_check.h"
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

// ---- How far pieces lie from their cubic (bench/common/piece_check.h).

struct piece_measure {
    bool chained = true;  // the pieces of every cubic run from its start to its end, end to start
    piece_check::tally t;
};

// Measures the converted list against the cubics, both ways.
piece_measure pieces_measure(const std::vector<cubic>& cubics, const zitem* list)
{
    piece_measure out;
    std::vector<piece_check::dpiece> mine;
    const zitem* it = list;
    for (const cubic& c : cubics) {
        mine.clear();
        zcoord_tag at = c.p[0];
        while (it != nullptr && it->kind == TLINE) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            if (std::fabs(g.start.x - at.x) > 1e-4f || std::fabs(g.start.y - at.y) > 1e-4f)
                break;
            mine.push_back({{g.start.x, g.start.y}, {g.end.x, g.end.y}, {g.centre.x, g.centre.y}, g.radius, g.sweep});
            at = g.end;
            it = it->link;
            if (at.x == c.p[3].x && at.y == c.p[3].y)
                break;
        }
        if (mine.empty() || at.x != c.p[3].x || at.y != c.p[3].y) {
            out.chained = false;
            return out;
        }
        piece_check::dcubic dc;
        for (int i = 0; i < 4; ++i)
            dc.p[i] = {c.p[i].x, c.p[i].y};
        piece_check::measure(dc, mine, &c - cubics.data(), out.t);
    }
    if (it != nullptr)
        out.chained = false;
    return out;
}

void BM_ConvertBeziersToArcs(benchmark::State& state)
{
    bridge_pattern_hash_init();
    const std::vector<cubic> cubics = random_cubics(100000);
    piece_measure check;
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
    state.counters["pieces"] = static_cast<double>(check.t.pieces);
    state.counters["stray_pieces"] = static_cast<double>(check.t.over);
    state.counters["stray_pieces_of_30"] = static_cast<double>(check.t.over_many);
    state.counters["stray_cubics"] = static_cast<double>(check.t.curve_over);
    state.counters["worst_of_tol"] = check.t.worst;
    state.counters["worst_of_tol_below_30"] = check.t.worst_few;
    state.counters["first_stray"] = static_cast<double>(check.t.first_over);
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
