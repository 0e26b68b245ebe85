// Tests of the vertical gap between outlines: exact answers on small shapes,
// clearances between rule types, the estimate from extents, and random
// outlines against a dense sampling of every overlapping pair.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/layout/outline_gap.h"
#include "kernel/layout/layout_record.h"
#include "kernel/geom/extent.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

constexpr double pi = 3.14159265358979323846;

class OutlineGapTest : public TreeTest {
protected:
    zitem* arc_item(int line, double cx, double cy, double r, double a0, double sweep, int type = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = static_cast<int16_t>(type);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.centre = {static_cast<float>(cx), static_cast<float>(cy)};
        s.radius = static_cast<float>(r);
        s.start = {static_cast<float>(cx + r * std::cos(a0)), static_cast<float>(cy + r * std::sin(a0))};
        s.end = {static_cast<float>(cx + r * std::cos(a0 + sweep)), static_cast<float>(cy + r * std::sin(a0 + sweep))};
        s.sweep = static_cast<float>(sweep);
        s.length = static_cast<float>(std::fabs(sweep) * r);
        return it;
    }
    zitemtree* put(zitemtree* section, zitem* it) { return itemtree_insert_item(doc_, &it, section); }
    zitemtree* put_line(zitemtree* section, int line, double x0, double y0, double x1, double y1, int type = 1)
    {
        zitem* it = line_item(line, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                              static_cast<float>(y1));
        it->type = static_cast<int16_t>(type);
        return put(section, it);
    }
};

TEST_F(OutlineGapTest, SmallShapesGiveTheExactGap)
{
    // A hump (clockwise half circle of radius 5 over (5, 0)) under a level
    // line at 8: the least gap is at the hump's top, not at an overlap end.
    zitemtree* lo = add_section(doc_->root, "LO", 100);
    zitemtree* up = add_section(doc_->root, "UP", 200);
    put(lo, arc_item(100, 5, 0, 5, pi, -pi));
    put_line(up, 100, -5, 8, 15, 8);
    EXPECT_NEAR(outlines_vertical_gap(doc_, lo, up, false), 3.0, 1e-4);

    // A falling line is not part of the walk, even lying higher.
    put_line(lo, 200, 10, 7.5, 0, 7.5);
    EXPECT_NEAR(outlines_vertical_gap(doc_, lo, up, false), 3.0, 1e-4);

    // Two humps facing each other: lower half circle of radius 4 about
    // (5, 12) over the radius-5 hump about (5, 0): 12 - 4 - 5 = 3 at x = 5.
    zitemtree* dip = add_section(doc_->root, "DIP", 300);
    put(dip, arc_item(100, 5, 12, 4, pi, pi));
    EXPECT_NEAR(outlines_vertical_gap(doc_, lo, dip, false), 3.0, 1e-4);

    // Item nodes stand for their one item, whichever way it runs.
    zitemtree* a = put_line(doc_->root, 400, 0, 0, 10, 0);
    zitemtree* b = put_line(doc_->root, 500, 12, 4, 2, 6);
    EXPECT_NEAR(outlines_vertical_gap(doc_, a, b, false), 4.4, 1e-4);   // at x = 10, y = 4.4
}

TEST_F(OutlineGapTest, LayoutClearancesComeOffEachGap)
{
    struct Case {
        double slope;
        double factor;   // what the clearance is multiplied by
    };
    // Parallel lines 10 apart vertically; the factor is sqrt(k² + 1) with |k| at most 2.
    const Case cases[] = {{0.0, 1.0}, {1.0, std::sqrt(2.0)}, {-3.0, std::sqrt(5.0)}};
    int line = 100;
    for (const Case& c : cases) {
        zitemtree* lo = add_section(doc_->root, "L", line);
        zitemtree* up = add_section(doc_->root, "U", line + 10);
        line += 100;
        put_line(lo, 100, 0, 0, 10, 10 * c.slope, 1);
        put_line(up, 100, 0, 10, 10, 10 + 10 * c.slope, 2);
        SCOPED_TRACE(c.slope);
        EXPECT_NEAR(outlines_vertical_gap(doc_, lo, up, true), 10.0, 1e-4);   // no layout yet
        zlayout* l = layout_get(doc_);
        layout_clearance_set(l, 2, 1, 1.5f);
        EXPECT_NEAR(outlines_vertical_gap(doc_, lo, up, true), 10.0 - 1.5 * c.factor, 1e-4);
        EXPECT_NEAR(outlines_vertical_gap(doc_, lo, up, false), 10.0, 1e-4);
        zlayout_release(doc_);
    }
    // Not parallel: the plain clearance.
    zlayout* l = layout_get(doc_);
    layout_clearance_set(l, 1, 3, 0.5f);
    EXPECT_FLOAT_EQ(layout_clearance(l, 3, 1), 0.5f);
    EXPECT_FLOAT_EQ(layout_clearance(l, 1, 4), 0.0f);
    EXPECT_FLOAT_EQ(layout_clearance(l, -1, 1), 0.0f);
    zitemtree* lo = add_section(doc_->root, "LN", 2000);
    zitemtree* up = add_section(doc_->root, "UN", 2100);
    put_line(lo, 100, 0, 0, 10, 0, 1);
    put_line(up, 100, 0, 10, 10, 12, 3);
    EXPECT_NEAR(outlines_vertical_gap(doc_, lo, up, true), 9.5, 1e-4);
}

TEST_F(OutlineGapTest, WithoutOverlapTheExtentsGiveTheEstimate)
{
    zitemtree* lo = add_section(doc_->root, "L", 100);
    zitemtree* up = add_section(doc_->root, "U", 200);
    put_line(lo, 100, 0, 0, 10, 4);       // y 0..4
    put_line(up, 100, 20, 10, 30, 20);    // y 10..20, no x overlap
    EXPECT_NEAR(outlines_vertical_gap(doc_, lo, up, false), 10.0, 1e-4);   // min(20 - 4, 10 - 0)
    EXPECT_NEAR(outlines_vertical_gap(doc_, lo, up, true), 10.0 - 25.4, 1e-4);
    // Overlapping boxes but only falling items: nothing compared.
    zitemtree* f = add_section(doc_->root, "F", 300);
    put_line(f, 100, 30, 30, 0, 30);
    EXPECT_NEAR(outlines_vertical_gap(doc_, lo, f, false), 26.0, 1e-4);   // min(30 - 4, 30 - 0)
}

// The y of an item at x by its own equation: a line, or the points of the
// circle at x that the arc passes through (highest or lowest).
double sample_y(const zgeomline_tag& s, double x, bool top, bool* ok)
{
    *ok = true;
    if (s.radius < 0) {
        const double t = (x - s.start.x) / (static_cast<double>(s.end.x) - s.start.x);
        return s.start.y + t * (static_cast<double>(s.end.y) - s.start.y);
    }
    const double dx = x - s.centre.x;
    const double h2 = static_cast<double>(s.radius) * s.radius - dx * dx;
    if (h2 < 0) {
        *ok = false;
        return 0;
    }
    // The generated arcs stay on one half of their circle.
    const bool upper_half = (s.start.y + s.end.y) * 0.5 > s.centre.y;
    (void)top;
    return upper_half ? s.centre.y + std::sqrt(h2) : s.centre.y - std::sqrt(h2);
}

TEST_F(OutlineGapTest, RandomOutlinesAgreeWithDenseSampling)
{
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 40; ++round) {
        zitemtree* lo = add_section(doc_->root, "L", 100 + round * 20);
        zitemtree* up = add_section(doc_->root, "U", 110 + round * 20);
        std::vector<zgeomline_tag> segs[2];
        for (int side = 0; side < 2; ++side) {
            zitemtree* sec = side == 0 ? lo : up;
            const double base = side == 0 ? 0.0 : 30.0;
            for (int i = 0; i < 8; ++i) {
                const double x0 = u(rng) * 40, w = 1 + u(rng) * 10;
                zitem* it;
                if (u(rng) < 0.5) {
                    it = line_item(100 * (i + 1), static_cast<float>(x0), static_cast<float>(base + u(rng) * 10),
                                   static_cast<float>(x0 + w), static_cast<float>(base + u(rng) * 10));
                } else {
                    // An arc on one half of its circle running left to right:
                    // upper half clockwise, lower half counter-clockwise.
                    const double r = w / 2 + u(rng) * 5;
                    const bool top = u(rng) < 0.5;
                    const double span = std::asin(std::min(1.0, w / (2 * r)));
                    const double cx = x0 + w / 2, cy = base + 5 + (top ? -r : r) * 0.5;
                    it = top ? arc_item(100 * (i + 1), cx, cy, r, pi / 2 + span, -2 * span)
                             : arc_item(100 * (i + 1), cx, cy, r, 1.5 * pi - span, 2 * span);
                }
                segs[side].push_back(item_as_line(it)->seg);
                put(sec, it);
            }
        }
        double want = 1e11;
        for (const zgeomline_tag& a : segs[0]) {
            zsize_tag ba, bb;
            seg_extent(&a, &ba);
            for (const zgeomline_tag& b : segs[1]) {
                seg_extent(&b, &bb);
                const double x0 = std::max(ba.xmin, bb.xmin), x1 = std::min(ba.xmax, bb.xmax);
                if (x1 - x0 <= 0.005) continue;
                for (int k = 0; k <= 4000; ++k) {
                    const double x = x0 + (x1 - x0) * k / 4000.0;
                    bool oka, okb;
                    const double g = sample_y(b, x, false, &okb) - sample_y(a, x, true, &oka);
                    if (oka && okb) want = std::min(want, g);
                }
            }
        }
        const double got = outlines_vertical_gap(doc_, lo, up, false);
        SCOPED_TRACE(round);
        if (want > 1e10) continue;
        EXPECT_LE(got, want + 1e-3);
        EXPECT_GE(got, want - 2e-3);
    }
}

}  // namespace
