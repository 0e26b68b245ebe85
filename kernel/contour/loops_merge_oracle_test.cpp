// The loop merges against GEOS: random pairs of star polygons and circles,
// the second placed so that its first vertex lies on the first's outline,
// are merged by loops_merge_touching and loops_merge_overlapping. GEOS's
// union of copies flattened at 0.001 decides whether a pair that overlaps may
// become one loop (one polygon without holes, and for the overlap merge an area within
// a tenth of the two areas' sum) and gives the area the merged loop must have.

#include "kernel/contour/contour_repair.h"

#include <gtest/gtest.h>
#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/geos_oracle.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"

namespace {

using contour_test::arc;
using contour_test::line;
using contour_test::geos_scope;
using contour_test::polygon_of;

constexpr double two_pi = 6.283185307179586;




double flat_area(GEOSContextHandle_t h, const zitem* chain)
{
    GEOSGeometry* g = polygon_of(h, chain);
    double a = 0;
    GEOSArea_r(h, g, &a);
    GEOSGeom_destroy_r(h, g);
    return a;
}

// A counter-clockwise star polygon of lines, or a circle of two arcs, about
// (cx, cy).
zitem* random_shape(std::mt19937& rng, float cx, float cy)
{
    std::uniform_real_distribution<double> rad(4.0, 12.0);
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
        const float r = static_cast<float>(rad(rng));
        zitem* c = arc(cx, cy, r, 0, float(M_PI));
        c->link = arc(cx, cy, r, float(M_PI), float(M_PI));
        item_as_line(c->link)->seg.end = item_as_line(c)->seg.start;
        return c;
    }
    const int n = std::uniform_int_distribution<int>(3, 9)(rng);
    std::vector<zcoord_tag> v;
    for (int i = 0; i < n; ++i) {
        const double a = two_pi * i / n, r = rad(rng);
        v.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
    }
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (size_t i = 0; i < v.size(); ++i)
        itemlist_append_tail(line(v[i].x, v[i].y, v[(i + 1) % v.size()].x, v[(i + 1) % v.size()].y), &head, &tail);
    return head;
}

void chain_move(zitem* chain, float dx, float dy)
{
    for (zitem* it = chain; it; it = it->link) {
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start.x += dx, s.start.y += dy, s.end.x += dx, s.end.y += dy, s.centre.x += dx, s.centre.y += dy;
    }
}

struct zpair_oracle {
    bool one_polygon;  // the union is one polygon without holes
    double union_area;
    double sum;
    double perimeter;
};

zpair_oracle oracle_of(GEOSContextHandle_t h, const zitem* a, const zitem* b)
{
    GEOSGeometry* parts[2] = {polygon_of(h, a), polygon_of(h, b)};
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, parts, 2);
    GEOSGeometry* u = GEOSUnaryUnion_r(h, all);
    zpair_oracle o{};
    o.one_polygon = GEOSGeomTypeId_r(h, u) == GEOS_POLYGON && GEOSGetNumInteriorRings_r(h, u) == 0;
    GEOSArea_r(h, u, &o.union_area);
    o.sum = flat_area(h, a) + flat_area(h, b);
    o.perimeter = itemlist_length(a) + itemlist_length(b);
    GEOSGeom_destroy_r(h, u);
    GEOSGeom_destroy_r(h, all);
    return o;
}

zloop* pair_loops(zitem* a, zitem* b)
{
    zloop* list = nullptr;
    for (zitem* chain : {a, b}) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = chain;
        looplist_append(l, &list);
    }
    return list;
}

}  // namespace

TEST(LoopsMergeOracle, RandomPairsAgainstGeosUnion)
{
    contour_test::state_scope st;
    geos_scope g;
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<float> centre(-15, 15);
    int merged[2] = {0, 0}, refused[2] = {0, 0};
    for (int round = 0; round < 150; ++round) {
        zitem* a = random_shape(rng, 0, 0);
        zitem* b = random_shape(rng, centre(rng), centre(rng));
        // b's first vertex goes onto a's outline, so the two touch.
        zcoord_tag on{};
        chain_point_at(a, std::uniform_real_distribution<float>(0, itemlist_length(a))(rng), &on);
        const zcoord_tag b0 = item_as_line(b)->seg.start;
        chain_move(b, on.x - b0.x, on.y - b0.y);
        const zpair_oracle o = oracle_of(g.h, a, b);
        const double area_tol = 2e-3 * o.perimeter + 1e-3;
        for (int overlap = 0; overlap < 2; overlap++) {
            zloop* list = pair_loops(itemlist_copy(a), itemlist_copy(b));
            bool expect_one = o.one_polygon;
            if (overlap) {
                expect_one = expect_one && o.union_area >= 0.9 * o.sum && o.union_area <= 1.1 * o.sum;
                list = loops_merge_overlapping(list);
            } else {
                loops_merge_touching(&list);
            }
            // Cases on the edge of the rules are left to the GEOS-free tests:
            // a pair meeting only at b's first vertex (whether that makes one
            // pinched loop is the region union's choice), and a union within
            // a thousandth of the overlap merge's limit.
            const bool edge = o.sum - o.union_area < 1e-3 * o.sum ||
                              (overlap && std::fabs(o.union_area / o.sum - 0.9) < 1e-3);
            if (!edge) {
                EXPECT_EQ(looplist_count(list), expect_one ? 1 : 2) << "round " << round << " overlap " << overlap;
                if (looplist_count(list) == 1) {
                    EXPECT_NEAR(flat_area(g.h, list->items), o.union_area, area_tol) << "round " << round;
                }
                (looplist_count(list) == 1 ? merged : refused)[overlap]++;
            }
            looplist_free(&list);
        }
        itemlist_free(&a);
        itemlist_free(&b);
    }
    // Both outcomes of the overlap merge were met, and touching unions.
    EXPECT_GT(merged[0], 10);
    EXPECT_GT(merged[1], 10);
    EXPECT_GT(refused[1], 10);
}
