// Tests of the detail view geometry: the enlarged box, the outlines of every
// shape (closed, counter-clockwise, of the line type, circles on their
// radius), the line types of the OPTional setting and the label place.

#include "kernel/commands/detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/model/item.h"

namespace {

struct Pt {
    double x, y;
};

// Points along the chain (ends and, for beziers, quarter parameters).
std::vector<Pt> chain_points(const zitem* chain)
{
    std::vector<Pt> out;
    for (const zitem* it = chain; it; it = it->link) {
        if (it->kind == TBEZIER) {
            const zbezier* b = item_as_bezier(it);
            for (double t : {0.0, 0.25, 0.5, 0.75}) {
                const double u = 1 - t;
                out.push_back({u * u * u * b->start.x + 3 * u * u * t * b->control1.x + 3 * u * t * t * b->control2.x +
                                   t * t * t * b->end.x,
                               u * u * u * b->start.y + 3 * u * u * t * b->control1.y + 3 * u * t * t * b->control2.y +
                                   t * t * t * b->end.y});
            }
        } else {
            const zgeomline_tag& s = item_as_line(it)->seg;
            out.push_back({s.start.x, s.start.y});
        }
    }
    return out;
}

// Closed, joined end to start, every item of the type; the signed area.
double closed_area(const zitem* chain, int16_t type)
{
    zcoord_tag first{}, last{};
    bool any = false;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag a, b;
        if (it->kind == TBEZIER) {
            a = item_as_bezier(it)->start;
            b = item_as_bezier(it)->end;
            EXPECT_EQ(item_as_bezier(it)->type, type);
        } else {
            a = item_as_line(it)->seg.start;
            b = item_as_line(it)->seg.end;
            EXPECT_EQ(item_as_line(it)->type, type);
        }
        if (any) {
            EXPECT_FLOAT_EQ(a.x, last.x);
            EXPECT_FLOAT_EQ(a.y, last.y);
        } else {
            first = a;
        }
        last = b;
        any = true;
    }
    EXPECT_FLOAT_EQ(first.x, last.x);
    EXPECT_FLOAT_EQ(first.y, last.y);
    const std::vector<Pt> p = chain_points(chain);
    double area = 0;
    for (size_t i = 0; i < p.size(); ++i)
        area += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
    return area / 2;
}

// Window 0 0 20 10 shown at 100 50 three times as large.
const zcoord_tag W1{0, 0}, W2{20, 10}, POS{100, 50};

TEST(DetailGeometry, BoxIsTheWindowScaledAboutThePosition)
{
    zcoord_tag d1, d2;
    detail_box(W1, W2, POS, 3, &d1, &d2);
    EXPECT_FLOAT_EQ(d1.x, 70);
    EXPECT_FLOAT_EQ(d1.y, 35);
    EXPECT_FLOAT_EQ(d2.x, 130);
    EXPECT_FLOAT_EQ(d2.y, 65);
}

TEST(DetailGeometry, OutlinesOfEachShape)
{
    zcoord_tag d1, d2;
    detail_box(W1, W2, POS, 3, &d1, &d2);
    struct Case {
        float x1, y1, x2, y2;
        int shape;
        double cx, cy, rx, ry;  // circle or ellipse; rx 0 for straight outlines
        double area;
        int items;
    };
    const double pi = std::acos(-1.0);
    const Case cases[] = {
        {W1.x, W1.y, W2.x, W2.y, 1, 10, 5, 7.5, 7.5, pi * 7.5 * 7.5, 4},
        {d1.x, d1.y, d2.x, d2.y, 1, 100, 50, 22.5, 22.5, pi * 22.5 * 22.5, 4},
        {W1.x, W1.y, W2.x, W2.y, 2, 10, 5, 10, 5, pi * 10 * 5, 4},
        {d1.x, d1.y, d2.x, d2.y, 4, 0, 0, 0, 0, 60.0 * 30, 4},
        {W1.x, W1.y, W2.x, W2.y, 3, 0, 0, 0, 0, 15.0 * 15, 4},  // the square of half-side 7.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        zitem* chain = detail_outline(c.x1, c.y1, c.x2, c.y2, c.shape, 14);
        ASSERT_NE(chain, nullptr);
        int n = 0;
        for (zitem* it = chain; it; it = it->link)
            ++n;
        EXPECT_EQ(n, c.items);
        // Curves are sampled at 16 points: their polygon holds some 97.5% of the area.
        EXPECT_NEAR(closed_area(chain, 14), c.rx > 0 ? c.area * 0.9745 : c.area, c.area * 1e-3);
        if (c.rx > 0) {
            for (const Pt& p : chain_points(chain)) {
                const double u = (p.x - c.cx) / c.rx, v = (p.y - c.cy) / c.ry;
                EXPECT_NEAR(std::sqrt(u * u + v * v), 1.0, 5e-4);
            }
        } else if (c.shape == 4) {
            EXPECT_FLOAT_EQ(item_as_line(chain)->seg.start.x, 70);  // from the lower-left corner
            EXPECT_FLOAT_EQ(item_as_line(chain)->seg.start.y, 35);
        } else {
            EXPECT_FLOAT_EQ(item_as_line(chain)->seg.start.x, 2.5);
            EXPECT_FLOAT_EQ(item_as_line(chain)->seg.start.y, -2.5);
        }
        itemlist_free(&chain);
    }
}

TEST(DetailGeometry, LineTypesAndLabelPlace)
{
    const int expected[][3] = {{1, 0, 0}, {2, 14, 99}, {3, 0, 99}, {0, 14, 14}, {7, 14, 14}};
    for (const auto& e : expected) {
        int16_t w = -1, d = -1;
        detail_line_types(e[0], &w, &d);
        EXPECT_EQ(w, e[1]) << e[0];
        EXPECT_EQ(d, e[2]) << e[0];
    }
    const zcoord_tag under_box = detail_label_position(W1, W2, POS, 3, 4, 2.5f);
    EXPECT_FLOAT_EQ(under_box.x, 100);
    EXPECT_FLOAT_EQ(under_box.y, 35.625f);
    const zcoord_tag under_circle = detail_label_position(W1, W2, POS, 3, 1, 2.5f);
    EXPECT_FLOAT_EQ(under_circle.x, 100);
    EXPECT_FLOAT_EQ(under_circle.y, 28.125f);
}

}  // namespace
