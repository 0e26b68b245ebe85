// Tests of choosing one intersection of two segments: within or beyond the
// segments, first or last, by side, and the nearest approach of a TRY block.

#include "kernel/contour/isect_choose.h"

#include <gtest/gtest.h>

#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"

namespace {

class IsectChooseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override { msgcode_clear(); }
    void TearDown() override { msgcode_clear(); }
    static zgeomline_tag line(float x0, float y0, float x1, float y1)
    {
        zgeomline_tag g{};
        zcoord_tag a{x0, y0}, b{x1, y1};
        seg_set_line(&g, &a, &b);
        return g;
    }
};

TEST_F(IsectChooseTest, WithinAndBeyondTheSegments)
{
    zgeomline_tag a = line(0, 0, 10, 0), b = line(15, -5, 15, 5);
    zcoord_tag p{};
    seg_intersection_choose(&a, &b, false, false, 0, &p);
    EXPECT_TRUE(msgcode_is("UILCON"));
    msgcode_clear();
    seg_intersection_choose(&a, &b, false, false, 2, &p);   // beyond A's end
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NEAR(p.x, 15.0f, 1e-4);

    // A circle crossing a line twice: the first and the last along the line.
    zgeomline_tag c{};
    seg_full_circle(&c, 5, 0, 2);
    seg_intersection_choose(&a, &c, false, false, 0, &p);
    EXPECT_NEAR(p.x, 3.0f, 1e-3);
    seg_intersection_choose(&a, &c, false, false, 1, &p);
    EXPECT_NEAR(p.x, 7.0f, 1e-3);
    seg_intersection_choose(&a, &c, false, false, 4, &p);
    zcoord_tag q{};
    seg_intersection_choose(&a, &c, false, false, 5, &q);
    EXPECT_NE(p.x, q.x);
}

TEST_F(IsectChooseTest, NearestApproachInsideATryBlock)
{
    zdoc_tag* doc = doc_new();
    current_doc_set(doc);
    zgeomline_tag a = line(0, 0, 10, 0);
    zgeomline_tag c{};
    seg_full_circle(&c, 5, 10, 2);
    zcoord_tag p{};
    seg_intersection_mark(&a, &c, false, false, 0, &p);
    EXPECT_TRUE(msgcode_is("UILCON"));
    msgcode_clear();
    doc->flag2 = 1;
    seg_intersection_mark(&a, &c, false, false, 0, &p);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NEAR(p.x, 5.0f, 1e-3);
    EXPECT_NEAR(p.y, 8.0f, 1e-3);
    ASSERT_NE(doc->marks, nullptr);   // the point found is marked
    EXPECT_EQ(doc->marks->type, 2);
    zgeomline_tag b = line(0, 5, 10, 5);
    seg_intersection_mark(&a, &b, false, false, 0, &p);   // two parallel lines never meet
    EXPECT_TRUE(msgcode_is("UILCON"));
    current_doc_set(nullptr);
    doc_free(doc);
}

}  // namespace
