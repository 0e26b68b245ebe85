// Point-tree look-ups: 100,000 finds within 0.005 among 10,000 clustered
// points (half of the queries hit), beside Boost.Geometry's rtree answering
// the same box queries.

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <random>
#include <vector>

#include "kernel/fold3d/point_tree.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using bpoint = bg::model::point<float, 2, bg::cs::cartesian>;
using bbox = bg::model::box<bpoint>;

// Both benchmarks answer the same queries on the same points, which point_set generates once and
// keeps. Each builds its index before the timed loop, so only the look-ups are measured. A query
// counts as one hit however many points lie near it, and the hits counter lets the two results be
// compared.
constexpr int stored = 10000;
constexpr int queries = 100000;

struct zpointset {
    std::vector<zcoord_tag> points;
    std::vector<zcoord_tag> queries;
};

// Clusters of one to four points a few thousandths apart; queries at stored
// points nudged by less than 0.005, or at random places.
const zpointset& point_set()
{
    static zpointset set;
    // Filled on the first call only; with the fixed seed, every run and both benchmarks see
    // identical data.
    if (!set.points.empty())
        return set;
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> centre(0.0f, 400.0f);
    std::uniform_real_distribution<float> jitter(-0.003f, 0.003f);
    while (static_cast<int>(set.points.size()) < stored) {
        const zcoord_tag c{centre(rng), centre(rng)};
        const int n = 1 + static_cast<int>(rng() % 4);
        // The second condition cuts the last cluster short, so exactly 10,000 points result: with
        // 9,998 present and n = 4, only two are added. The callers rely on this when they pass
        // stored as the size.
        for (int k = 0; k < n && static_cast<int>(set.points.size()) < stored; ++k)
            set.points.push_back({c.x + jitter(rng), c.y + jitter(rng)});
    }
    for (int q = 0; q < queries; ++q) {
        if (q % 2 == 0) {
            const zcoord_tag& p = set.points[rng() % set.points.size()];
            // Each axis moves by at most about 0.003, which keeps the source point inside the
            // 0.005 reach.
            set.queries.push_back({p.x + jitter(rng), p.y + jitter(rng)});
        } else {
            set.queries.push_back({centre(rng), centre(rng)});
        }
    }
    return set;
}

void BM_PointTreeFind(benchmark::State& state)
{
    const zpointset& s = point_set();
    zpointtree t = point_boxtree_build(s.points.data(), stored, stored);
    int hits = 0;
    for (auto _ : state) {
        // Restarted on each pass, so the counter reports one pass and not the sum over all
        // iterations.
        hits = 0;
        for (const zcoord_tag& q : s.queries)
            hits += pointtree_find(&t, q) >= 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    pointtree_free(&t);
}
BENCHMARK(BM_PointTreeFind)->Unit(benchmark::kMillisecond);

void BM_BoostRtreeFind(benchmark::State& state)
{
    const zpointset& s = point_set();
    std::vector<std::pair<bpoint, int>> values;
    for (int i = 0; i < stored; ++i)
        values.emplace_back(bpoint(s.points[i].x, s.points[i].y), i);
    bgi::rtree<std::pair<bpoint, int>, bgi::quadratic<16>> tree(values.begin(), values.end());
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const zcoord_tag& q : s.queries) {
            const bbox b(bpoint(q.x - 0.005f, q.y - 0.005f), bpoint(q.x + 0.005f, q.y + 0.005f));
            // The query iterator searches step by step, so comparing the first position with the
            // end answers whether any point matches without collecting the rest.
            auto it = tree.qbegin(bgi::intersects(b));
            hits += it != tree.qend();
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_BoostRtreeFind)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
