// Cutting by a path against GEOS: lines through random convex polygons keep
// with LEFt what GEOS's intersection keeps and with RIGht what its
// difference keeps (total lengths within 0.01, pieces counted alike).
// Lines that only graze a corner are left out: crossings closer than 0.1
// along a line count as one touch.

#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/draw/trim_path.h"
#include "kernel/core/item.h"

namespace {

// Owns the GEOS context that each _r call takes. The test declares it first, so it is finished
// only after the geometries made with it are destroyed.
struct geos_scope {
    GEOSContextHandle_t h = GEOS_init_r();
    ~geos_scope() { GEOS_finish_r(h); }
};

// Builds a straight item whose stored length is taken from the ends after they are rounded to
// float, since measure() sums that field rather than the coordinates.
zitem* line_item(double x0, double y0, double x1, double y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 1;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {static_cast<float>(x0), static_cast<float>(y0)};
    s.end = {static_cast<float>(x1), static_cast<float>(y1)};
    // A negative radius marks the segment as straight; from zero up, carrier_of would treat it as
    // an arc about a centre that is not set here.
    s.radius = -1.0f;
    s.length = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
    return it;
}

struct zsplit {
    double length = 0.0;
    int pieces = 0;
};

zsplit measure(const zitem* list)
{
    zsplit m;
    for (const zitem* it = list; it; it = it->link) {
        m.length += item_as_line(it)->seg.length;
        ++m.pieces;
    }
    return m;
}

// Works for a single line as for a collection, because GEOS counts a simple geometry as one part.
// The parts still belong to g and are not destroyed here.
zsplit measure_geos(GEOSContextHandle_t h, const GEOSGeometry* g)
{
    zsplit m;
    int n = GEOSGetNumGeometries_r(h, g);
    for (int i = 0; i < n; ++i) {
        double len = 0.0;
        GEOSLength_r(h, GEOSGetGeometryN_r(h, g, i), &len);
        // An empty result or a sliver must not count as a piece, or the piece counts would differ
        // where the lengths agree.
        if (len > 1e-6) {
            m.length += len;
            ++m.pieces;
        }
    }
    return m;
}

TEST(TrimPathOracle, LinesThroughConvexPolygonsMatchGeos)
{
    geos_scope g;
    // The fixed seed repeats the same cases from run to run; an added or removed draw changes
    // every case after it.
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 60; ++round) {
        const double r = 20.0 + 80.0 * unit(rng);
        const int n = 3 + static_cast<int>(unit(rng) * 10);
        std::vector<double> ang;
        for (int i = 0; i < n; ++i)
            ang.push_back(unit(rng) * 6.283185307179586);
        // Points on one circle taken by rising angle form a convex polygon that runs
        // counter-clockwise.
        std::sort(ang.begin(), ang.end());
        std::vector<double> xs, ys;
        for (double a : ang) {
            xs.push_back(r * std::cos(a));
            ys.push_back(r * std::sin(a));
        }
        // Vertices too close give degenerate edges: skip such polygons.
        bool fine = true;
        for (int i = 0; i < n; ++i)
            fine = fine && std::hypot(xs[(i + 1) % n] - xs[i], ys[(i + 1) % n] - ys[i]) > 1.0;
        if (!fine)
            continue;
        zitem* path = nullptr;
        zitem** tail = &path;
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g.h, n + 1, 2);
        // A GEOS ring must close on itself, so i % n repeats the first vertex exactly as point n.
        for (int i = 0; i <= n; ++i)
            GEOSCoordSeq_setXY_r(g.h, seq, i, xs[i % n], ys[i % n]);
        for (int i = 0; i < n; ++i) {
            *tail = line_item(xs[i], ys[i], xs[(i + 1) % n], ys[(i + 1) % n]);
            tail = &(*tail)->link;
        }
        // cp keeps pointers to the chain's items, so path is freed only at the end of the round.
        zcutpath cp;
        cutpath_prepare(path, &cp);
        // The polygon takes over the ring, and the ring its sequence; destroying poly releases all
        // three.
        GEOSGeometry* poly = GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, seq), nullptr, 0);
        for (int k = 0; k < 5; ++k) {
            // A line through an inside point with both ends far outside.
            double w0 = unit(rng), w1 = unit(rng) * (1 - w0);
            int a = static_cast<int>(unit(rng) * n) % n;
            // The offset from a is 1 to n - 2, so b differs from a and the vertex after b is a
            // third one. With n = 3 and a = 1, b is 2 and c is 0.
            int b = (a + 1 + static_cast<int>(unit(rng) * (n - 2))) % n;
            int c = (b + 1) % n == a ? (a + n - 1) % n : (b + 1) % n;
            double px = w0 * xs[a] + w1 * xs[b] + (1 - w0 - w1) * xs[c];
            double py = w0 * ys[a] + w1 * ys[b] + (1 - w0 - w1) * ys[c];
            double t = unit(rng) * 6.283185307179586;
            // The point lies within r of the centre, so ends at least 2.5 r away from it are at
            // least 1.5 r from the centre, beyond every vertex.
            double d1 = 2.5 * r + unit(rng) * r, d2 = 2.5 * r + unit(rng) * r;
            zitem* item = line_item(px - d1 * std::cos(t), py - d1 * std::sin(t), px + d2 * std::cos(t),
                                    py + d2 * std::sin(t));
            // GEOS gets the ends as the item stores them, so both sides cut the same rounded line.
            const zgeomline_tag& s = item_as_line(item)->seg;
            GEOSCoordSequence* ls = GEOSCoordSeq_create_r(g.h, 2, 2);
            GEOSCoordSeq_setXY_r(g.h, ls, 0, s.start.x, s.start.y);
            GEOSCoordSeq_setXY_r(g.h, ls, 1, s.end.x, s.end.y);
            GEOSGeometry* line = GEOSGeom_createLineString_r(g.h, ls);
            GEOSGeometry* inside = GEOSIntersection_r(g.h, line, poly);
            GEOSGeometry* outside = GEOSDifference_r(g.h, line, poly);
            // Crossings closer than 0.1 along the line merge into one touch by
            // design: lines that only graze a corner are left out.
            double inner = 0.0;
            GEOSLength_r(g.h, inside, &inner);
            // With a chord of 0.05 the entry and exit would merge into class 0 and the whole line
            // would be kept, while GEOS still splits it; 0.5 stays well above that gap.
            if (inner < 0.5) {
                GEOSGeom_destroy_r(g.h, inside);
                GEOSGeom_destroy_r(g.h, outside);
                GEOSGeom_destroy_r(g.h, line);
                item_free(&item);
                continue;
            }
            std::vector<zitem*> items{item};
            std::vector<std::vector<zpathcross>> crossings(1);
            item_path_crossings(item, cp, &crossings[0]);
            // Entry and exit have opposite signs and cancel to 0, which gives false. The flags
            // depend on this result and the cut on both, so the order matters.
            bool positive = path_crossing_sense(items, crossings);
            std::vector<int> flags;
            path_side_flags(items, crossings, positive, &flags);
            for (bool left : {true, false}) {
                SCOPED_TRACE(testing::Message() << "round " << round << " line " << k << (left ? " LEFt" : " RIGht"));
                zitem* kept = nullptr;
                zitem* dropped = nullptr;
                // If the path's first crossed edge is the entry, its cross is negative and the
                // flag 0: entry is class 2, exit class 1, and the middle piece gets flag 1. The
                // sum 1 + 0 + 0 + 0 is odd, so LEFt keeps it; RIGht adds 1 and keeps the two outer
                // pieces instead.
                item_cut_by_path(item, crossings[0], flags[0], positive, left, &kept, &dropped);
                zsplit ours = measure(kept);
                zsplit want = measure_geos(g.h, left ? inside : outside);
                EXPECT_NEAR(ours.length, want.length, 0.01);
                EXPECT_EQ(ours.pieces, want.pieces);
                // Both lists hold copies, so they are freed on each pass while item stays whole
                // for the other side.
                itemlist_free(&kept);
                itemlist_free(&dropped);
            }
            GEOSGeom_destroy_r(g.h, inside);
            GEOSGeom_destroy_r(g.h, outside);
            GEOSGeom_destroy_r(g.h, line);
            item_free(&item);
        }
        GEOSGeom_destroy_r(g.h, poly);
        itemlist_free(&path);
    }
}

}  // namespace
