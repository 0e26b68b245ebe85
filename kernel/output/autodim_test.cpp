// Tests of the automatic dimensioning stage: a rectangle's two distances,
// one radius for equal arcs, the roundness scores, the coordinates the first
// chain passes over, the kernel's window, oblique lines' angles, the buckets
// of placed dimensions, and on random designs placed dimensions that never
// overlap nor cross a drawn stretch.

#include "kernel/output/autodim.h"

#include <algorithm>
#include <random>

#include "kernel/draw/kernel_window.h"

#include "kernel/output/stage_test_fixture.h"

namespace {

class AutodimTest : public StageRunTest {
protected:
    void rect(int line, float x0, float y0, float x1, float y1)
    {
        add_line(doc_->root, line, x0, y0, x1, y0);
        add_line(doc_->root, line + 1, x1, y0, x1, y1);
        add_line(doc_->root, line + 2, x1, y1, x0, y1);
        add_line(doc_->root, line + 3, x0, y1, x0, y0);
    }
    std::vector<const zdimitem*> dims(int kind) const
    {
        std::vector<const zdimitem*> v;
        for (const zitem* it = out_; it; it = it->link)
            if (it->kind == kind) v.push_back(item_as_dim(it));
        return v;
    }
    void dimension() { run(pipeline({STEP_DIMENSION})); }
    // The distance dimensions along x (horizontal ones) or along y, as
    // (from, to) pairs of the measured coordinates, sorted.
    std::vector<std::pair<float, float>> spans(bool along_x) const
    {
        std::vector<std::pair<float, float>> v;
        for (const zdimitem* d : dims(TDISTANCE)) {
            const bool horizontal = std::fabs(d->p1.y - d->p2.y) < 1e-3f;
            if (horizontal != along_x) continue;
            const float a = along_x ? d->p1.x : d->p1.y, b = along_x ? d->p2.x : d->p2.y;
            v.emplace_back(std::round(std::min(a, b) * 100) / 100, std::round(std::max(a, b) * 100) / 100);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    using Spans = std::vector<std::pair<float, float>>;
};

TEST_F(AutodimTest, ARectangleGetsItsWidthAndHeightOnly)
{
    doc_->text_size = 2.5f;
    rect(100, 0, 0, 100, 50);
    dimension();
    ASSERT_EQ(code(), "      ");
    int count = 0;
    for (const zitem* it = out_; it; it = it->link) ++count;
    const std::vector<const zdimitem*> d = dims(TDISTANCE);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[0]->value, 100);
    EXPECT_FLOAT_EQ(d[1]->value, 50);
    // Both lie outside the rectangle.
    EXPECT_TRUE(d[0]->p1.y < 0 || d[0]->p1.y > 50);
    EXPECT_TRUE(d[1]->p1.x < 0 || d[1]->p1.x > 100);
}

// A short slot the chain passes over (it jumps from side to side) is tied
// to its nearest side afterwards, not dimensioned from where the chain ended.
TEST_F(AutodimTest, APassedOverSlotIsTiedToItsBestPartner)
{
    doc_->text_size = 2.5f;
    rect(100, 0, 0, 100, 50);
    add_line(doc_->root, 200, 30, 0, 30, 3);
    dimension();
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(spans(true), (Spans{{0, 30}, {0, 100}}));
    EXPECT_EQ(spans(false), (Spans{{0, 3}, {0, 50}}));
}

// Equal slots in a row: from the side where the chain ended the run goes on
// slot to slot while another slot repeats the distance; the last slot is
// tied to its best partner, the side.
TEST_F(AutodimTest, ARunOfEqualSlotsIsChainedSlotToSlot)
{
    doc_->text_size = 2.5f;
    rect(100, 0, 0, 100, 50);
    for (int k = 0; k < 3; ++k) add_line(doc_->root, 200 + 10 * k, 70.0f + 10 * k, 0, 70.0f + 10 * k, 3);
    dimension();
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(spans(true), (Spans{{0, 100}, {70, 100}, {80, 90}, {90, 100}}));
}

// A hole whose centre lies at no round distance is measured to its side
// when that reads round.
TEST_F(AutodimTest, AnUnroundDistanceMovesToTheTangentOfAHole)
{
    doc_->text_size = 2.5f;
    rect(100, 0, 0, 100, 50);
    add(doc_->root, arc_item(200, 33.3f, 25, 1.7f, 0, geom_2pi));
    dimension();
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(spans(true), (Spans{{0, 35}, {0, 100}}));
    EXPECT_EQ(spans(false), (Spans{{0, 25}, {0, 50}}));
}

// With a window in force only what lies inside it is dimensioned.
TEST_F(AutodimTest, OnlyWhatLiesInTheWindowIsDimensioned)
{
    doc_->text_size = 2.5f;
    rect(100, 0, 0, 100, 50);
    rect(200, 200, 0, 230, 20);
    add(doc_->root, arc_item(300, 215, 40, 5, 0, geom_2pi));
    dimension();
    EXPECT_EQ(spans(true).size(), 4u);
    EXPECT_EQ(dims(TRADIUS).size(), 1u);
    const zsize_tag window{-10, 110, -10, 60};
    kernel_window_set(&window);
    dimension();
    kernel_window_clear();
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(spans(true), (Spans{{0, 100}}));
    EXPECT_EQ(spans(false), (Spans{{0, 50}}));
    EXPECT_TRUE(dims(TRADIUS).empty());
}

// Oblique lines keep their angle from the nearer axis and whether it lies on
// whole half degrees.
TEST(AutodimOblique, AnglesFromTheNearerAxis)
{
    struct {
        float degrees;
        float angle;
        bool whole;
    } cases[] = {{30, 30, true}, {60, 30, true}, {30.5f, 30.5f, true}, {30.2f, 30.2f, false},
                 {45, 45, true}, {-20, 20, true}, {100, 10, true}, {12.345f, 12.345f, false}};
    for (const auto& c : cases) {
        zautodim r{};
        const double t = c.degrees * 0.0174532925199;
        zgeomline_tag g{100, -1, {10, 10}, {static_cast<float>(10 + 100 * std::cos(t)), static_cast<float>(10 + 100 * std::sin(t))}, {}, 0};
        autodim_oblique(&r, g, false, true);
        ASSERT_EQ(r.obliques.size(), 1u);
        EXPECT_NEAR(r.obliques[0].angle, c.angle, 1e-3) << c.degrees;
        EXPECT_EQ(r.obliques[0].whole_angle != 0, c.whole) << c.degrees;
        // The start goes into both lists, the tangent end not.
        EXPECT_EQ(r.xs.size(), 1u);
        EXPECT_EQ(r.ys.size(), 1u);
    }
}

// The buckets answer as a look at every placed dimension would; near
// dimensions share a bucket, far ones do not.
TEST(AutodimBuckets, SameAnswersAsEveryPlacedDimension)
{
    zautodim r{};
    r.spacing = 5.5f;
    std::mt19937 rng(204);
    std::uniform_real_distribution<float> at(0, 2000), len(1, 60);
    auto random_dim = [&]() {
        const float x = at(rng), y = at(rng), l = len(rng);
        zautodimplaced d{};
        if (rng() % 2) d.line = {x, x + l, y - 1, y + 1};
        else d.line = {x - 1, x + 1, y, y + l};
        d.text = {x, x + 8, y, y + 3};
        return d;
    };
    for (int i = 0; i < 400; ++i) autodim_place(&r, random_dim());
    EXPECT_GT(r.buckets.size(), 1u);
    EXPECT_LT(r.buckets.size(), r.placed.size());
    auto overlap = [](const zsize_tag& a, const zsize_tag& b) {
        return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
    };
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const zautodimplaced d = random_dim();
        bool any = false;
        for (const zautodimplaced& p : r.placed)
            any = any || overlap(p.line, d.line) || overlap(p.line, d.text) || overlap(p.text, d.line) ||
                  overlap(p.text, d.text);
        EXPECT_EQ(autodim_hits_placed(&r, d), any) << i;
        hits += any;
    }
    EXPECT_GT(hits, 100);
    EXPECT_LT(hits, 1900);

    zautodim two{};
    two.spacing = 5.5f;
    zautodimplaced a{{0, 20, 0, 1}, {5, 12, 1, 4}}, b = a, far = a;
    b.line = {0, 20, 10, 11};
    far.line = {1000, 1020, 0, 1};
    autodim_place(&two, a);
    autodim_place(&two, b);
    EXPECT_EQ(two.buckets.size(), 1u);
    autodim_place(&two, far);
    EXPECT_EQ(two.buckets.size(), 2u);
}

TEST_F(AutodimTest, EqualArcsShareOneRadius)
{
    doc_->text_size = 2.5f;
    for (int i = 0; i < 3; ++i) add(doc_->root, arc_item(100 + 10 * i, 60.0f * i, 0, 10, 0, geom_2pi));
    dimension();
    ASSERT_EQ(code(), "      ");
    const std::vector<const zdimitem*> r = dims(TRADIUS);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FLOAT_EQ(r[0]->value, 10);
}

// An arc of whole degrees whose end is not along an axis gets its radius and
// the angle of its start direction against the nearer axis.
TEST_F(AutodimTest, AnArcOfWholeDegreesGetsAnAngle)
{
    doc_->text_size = 2.5f;
    const float deg = 0.0174532925f;
    add(doc_->root, arc_item(100, 0, 0, 20, 10 * deg, 60 * deg));
    dimension();
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(dims(TRADIUS).size(), 1u);
    const std::vector<const zdimitem*> a = dims(TANGLE);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NEAR(a[0]->value, 10.0f, 1e-3);  // the start direction, 100 degrees, against the y axis
}

// An arc tangent on both sides between two smaller arcs is dimensioned to its
// centre (class 5): S = 5.5, a 20 mm arc of 20 degrees (7 mm, below 5 S)
// between two 2 mm arcs, all three about centres on one ray.
TEST_F(AutodimTest, AnArcBetweenTwoSmallerTangentArcsIsDimensionedToItsCentre)
{
    const float deg = 0.0174532925f;
    auto centre_at = [&](float radius, float angle) {
        return zcoord_tag{radius * std::cos(angle * deg), radius * std::sin(angle * deg)};
    };
    const zcoord_tag ca = centre_at(18, 80), cc = centre_at(18, 100);
    zitem* a = arc_item(100, ca.x, ca.y, 2, 50 * deg, 30 * deg);
    zitem* b = arc_item(110, 0, 0, 20, 80 * deg, 20 * deg);
    zitem* c = arc_item(120, cc.x, cc.y, 2, 100 * deg, 30 * deg);
    zautodim r{};
    r.spacing = 5.5f;
    r.unit = 1.0f;
    for (zitem* it : {a, b, c}) autodim_line(&r, item_as_line(it)->seg);
    ASSERT_EQ(r.arcs.size(), 2u);   // the first two; the third waits for its successor
    EXPECT_NEAR(r.arcs[1].seg.radius, 20.0f, 1e-4);
    EXPECT_EQ(r.arcs[1].cls, 5);
    EXPECT_EQ(r.arc_count, 1);
    // Its centre is a coordinate of both lists.
    auto has = [](const std::vector<zcoordentry>& l, float v) {
        return std::any_of(l.begin(), l.end(), [&](const zcoordentry& e) { return std::fabs(e.coord - v) < 0.005f; });
    };
    EXPECT_TRUE(has(r.xs, 0.0f));
    EXPECT_TRUE(has(r.ys, 0.0f));
    for (zitem* it : {a, b, c}) item_free(&it);
}

// A line of 0.05 mm takes its place in the run without being registered: it
// continues the bottom side straight on, so that side's end at x = 50 is a
// tangent end, not a coordinate; the width is the one distance 0 to 50.05.
TEST_F(AutodimTest, AShortLineTakesItsPlaceInTheRunUnregistered)
{
    doc_->text_size = 2.5f;
    add_line(doc_->root, 100, 0, 0, 50, 0);
    add_line(doc_->root, 110, 50, 0, 50.05f, 0);
    add_line(doc_->root, 120, 50.05f, 0, 50.05f, 30);
    add_line(doc_->root, 130, 50.05f, 30, 0, 30);
    add_line(doc_->root, 140, 0, 30, 0, 0);
    dimension();
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(spans(true), (Spans{{0.0f, 50.05f}}));
    EXPECT_EQ(spans(false), (Spans{{0.0f, 30.0f}}));
}

TEST_F(AutodimTest, RoundnessOfValues)
{
    struct {
        float value, unit;
        int score;
    } cases[] = {{40, 1, 25}, {15, 1, 20}, {7, 1, 15}, {7.5f, 1, 8}, {7.25f, 1, 6}, {7.3f, 1, 0},
                 {25.4f, 25.4f, 28}, {25.4f / 64, 25.4f, 4}, {25.4f * 0.123f, 25.4f, 1}, {1.0f, 25.4f, 0}};
    for (const auto& c : cases) EXPECT_EQ(dim_value_roundness(c.value, c.unit), c.score) << c.value;
}

// Random designs of separate rectangles, from the fifth round on with a
// slot up from the bottom side and a hole in each: the dimension lines,
// widened by 0.4 H across and shortened by 0.005 at their ends, never
// overlap each other nor cross a side of a rectangle or a slot.
TEST_F(AutodimTest, PlacedDimensionsNeverOverlapNorCrossTheDesign)
{
    const float H = 2.5f;
    doc_->text_size = H;
    std::mt19937 rng(769);
    std::uniform_real_distribution<float> size(5, 60);
    for (int round = 0; round < 8; ++round) {
        itemtree_free(&doc_->root);
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &doc_->pos);
        std::vector<zsize_tag> rects, slots;
        for (int k = 0; k < 6; ++k) {
            const float x0 = 100.0f * (k % 3) + size(rng) / 4, y0 = 100.0f * (k / 3) + size(rng) / 4;
            rects.push_back({x0, x0 + size(rng), y0, y0 + size(rng)});
            const zsize_tag& r = rects.back();
            rect(100 + 10 * k, r.xmin, r.ymin, r.xmax, r.ymax);
            if (round < 4) continue;
            const float x = r.xmin + (r.xmax - r.xmin) * size(rng) / 60.0f;
            slots.push_back({x, x, r.ymin, r.ymin + 3});
            add_line(doc_->root, 104 + 10 * k, x, r.ymin, x, r.ymin + 3);
            const float radius = std::min(r.xmax - r.xmin, r.ymax - r.ymin) / 6;
            add(doc_->root, arc_item(105 + 10 * k, (r.xmin + r.xmax) / 2 + 0.37f, (r.ymin + r.ymax) / 2 + 0.21f,
                                     radius, 0, geom_2pi));
        }
        dimension();
        ASSERT_EQ(code(), "      ");
        std::vector<zsize_tag> boxes;
        for (const zdimitem* d : dims(TDISTANCE)) {
            const bool horizontal = std::fabs(d->p1.y - d->p2.y) < 1e-3f;
            zsize_tag b{std::min(d->p1.x, d->p2.x), std::max(d->p1.x, d->p2.x), std::min(d->p1.y, d->p2.y),
                        std::max(d->p1.y, d->p2.y)};
            if (horizontal) b = {b.xmin + 0.005f, b.xmax - 0.005f, b.ymin - 0.4f * H, b.ymax + 0.4f * H};
            else b = {b.xmin - 0.4f * H, b.xmax + 0.4f * H, b.ymin + 0.005f, b.ymax - 0.005f};
            for (const zsize_tag& o : boxes)
                EXPECT_FALSE(b.xmin < o.xmax && o.xmin < b.xmax && b.ymin < o.ymax && o.ymin < b.ymax) << round;
            for (const zsize_tag& r : rects) {
                // A side crosses the box when it lies strictly inside its span across.
                const bool vertical_side = (b.xmin < r.xmin && r.xmin < b.xmax) || (b.xmin < r.xmax && r.xmax < b.xmax);
                const bool horizontal_side = (b.ymin < r.ymin && r.ymin < b.ymax) || (b.ymin < r.ymax && r.ymax < b.ymax);
                EXPECT_FALSE(vertical_side && b.ymin < r.ymax && r.ymin < b.ymax) << round;
                EXPECT_FALSE(horizontal_side && b.xmin < r.xmax && r.xmin < b.xmax) << round;
            }
            for (const zsize_tag& sl : slots)
                EXPECT_FALSE(b.xmin < sl.xmin && sl.xmin < b.xmax && b.ymin < sl.ymax && sl.ymin < b.ymax) << round;
            boxes.push_back(b);
        }
        EXPECT_GE(boxes.size(), 6u) << round;
    }
}

}  // namespace
