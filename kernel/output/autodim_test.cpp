// Tests of the automatic dimensioning stage: a rectangle's two distances,
// one radius for equal arcs, the roundness scores, and on random designs
// placed dimensions that never overlap nor cross a drawn stretch.

#include "kernel/output/autodim.h"

#include <random>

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

TEST_F(AutodimTest, RoundnessOfValues)
{
    struct {
        float value, unit;
        int score;
    } cases[] = {{40, 1, 25}, {15, 1, 20}, {7, 1, 15}, {7.5f, 1, 8}, {7.25f, 1, 6}, {7.3f, 1, 0},
                 {25.4f, 25.4f, 28}, {25.4f / 64, 25.4f, 4}, {25.4f * 0.123f, 25.4f, 1}, {1.0f, 25.4f, 0}};
    for (const auto& c : cases) EXPECT_EQ(dim_value_roundness(c.value, c.unit), c.score) << c.value;
}

// Random designs of separate rectangles: the dimension lines, widened by
// 0.4 H across and shortened by 0.005 at their ends, never overlap each
// other nor cross a side of a rectangle.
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
        std::vector<zsize_tag> rects;
        for (int k = 0; k < 6; ++k) {
            const float x0 = 100.0f * (k % 3) + size(rng) / 4, y0 = 100.0f * (k / 3) + size(rng) / 4;
            rects.push_back({x0, x0 + size(rng), y0, y0 + size(rng)});
            rect(100 + 10 * k, rects.back().xmin, rects.back().ymin, rects.back().xmax, rects.back().ymax);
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
            boxes.push_back(b);
        }
        EXPECT_GE(boxes.size(), 6u) << round;
    }
}

}  // namespace
