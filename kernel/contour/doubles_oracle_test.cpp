// Double-line removal against GEOS: random pairs of collinear overlapping
// lines (each at least 1 long, at random angles and positions, possibly
// reversed) keep, after the pass, the total length of the union GEOS makes
// of the original lines (each pair given to GEOS along a carrier of its own).

#include "kernel/contour/doubles.h"

#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

using namespace contour_test;

namespace {

struct geos_scope {
    GEOSContextHandle_t h = GEOS_init_r();
    ~geos_scope() { GEOS_finish_r(h); }
};

// One interval along a pair's carrier, and the pair it belongs to.
struct span {
    double d0, d1;
    int pair;
};

// GEOS sees every pair in its own frame, its carrier on a horizontal line of
// its own, so that collinear stretches are exactly collinear there.
double union_length(GEOSContextHandle_t h, const std::vector<span>& spans)
{
    std::vector<GEOSGeometry*> lines;
    for (const span& sp : spans) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, seq, 0, sp.d0, 100.0 * sp.pair);
        GEOSCoordSeq_setXY_r(h, seq, 1, sp.d1, 100.0 * sp.pair);
        lines.push_back(GEOSGeom_createLineString_r(h, seq));
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(),
                                                    static_cast<unsigned>(lines.size()));
    GEOSGeometry* merged = GEOSUnaryUnion_r(h, all);
    double len = 0.0;
    GEOSLength_r(h, merged, &len);
    GEOSGeom_destroy_r(h, merged);
    GEOSGeom_destroy_r(h, all);
    return len;
}

// n pairs of overlapping collinear lines spread over the plane.
zitem* random_pairs(std::mt19937& rng, int n, std::vector<span>* spans)
{
    std::uniform_real_distribution<double> pos(0.0, 1000.0), ang(0.0, 6.283185307179586), len(1.0, 30.0),
        frac(0.05, 0.95), coin(0.0, 1.0);
    std::uniform_int_distribution<int> type(1, 9);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        const double px = pos(rng), py = pos(rng), a = ang(rng);
        const double ux = std::cos(a), uy = std::sin(a);
        const double l1 = len(rng), l2 = len(rng);
        const double b = l1 * frac(rng) - (coin(rng) < 0.3 ? l2 * 0.5 : 0.0);
        const double s[2][2] = {{0.0, l1}, {b, b + std::max(1.0, l2)}};
        for (int k = 0; k < 2; ++k) {
            double d0 = s[k][0], d1 = s[k][1];
            if (coin(rng) < 0.5) std::swap(d0, d1);
            spans->push_back(span{d0, d1, i});
            zitem* it = line(static_cast<float>(px + d0 * ux), static_cast<float>(py + d0 * uy),
                             static_cast<float>(px + d1 * ux), static_cast<float>(py + d1 * uy),
                             static_cast<int16_t>(type(rng)));
            itemlist_append_tail(it, &head, &tail);
        }
    }
    return head;
}

void check_pairs(unsigned seed, int pairs_per_case, int cases)
{
    geos_scope g;
    std::mt19937 rng(seed);
    for (int c = 0; c < cases; ++c) {
        std::vector<span> spans;
        zitem* list = random_pairs(rng, pairs_per_case, &spans);
        const double want = union_length(g.h, spans);

        zitemtree* tree = tree_over(list);
        itemtree_remove_doubles(tree, tree, 0.005f);
        zitem* left = nullptr;
        section_item_list(tree, &left);
        double got = 0.0;
        for (const zitem* it = left; it != nullptr; it = it->link) got += item_as_line(it)->seg.length;
        EXPECT_NEAR(got, want, 0.01) << "case " << c;

        itemtree_free(&tree);
    }
}

}  // namespace

TEST(DoublesOracle, OnePairAtATimeKeepsTheUnionLength)
{
    state_scope state;
    check_pairs(4242u, 1, 300);
}

TEST(DoublesOracle, ManyPairsInOneTreeKeepTheUnionLength)
{
    state_scope state;
    check_pairs(777u, 200, 5);
}
