// A flat design with a curved or bending crease as a host folds it: the
// conversion builds the faces beside the crease with their curved surfaces,
// and the bent faces are listed, read and bent again through the bend
// members.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

class FoldCurved : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCadApp::SetDefaultUserUnits(1.0f);
        CCadDoc* doc = app_.CreateNewDocument(nullptr, CADDOC_DESIGN);
        ASSERT_NE(doc, nullptr);
        doc_.reset(static_cast<CCadDesDoc*>(doc));
    }
    // A 100 by 60 sheet crossed from bottom to top by a crease of the line
    // type: one arc bowed `bow` to the right at its middle, or a straight
    // line when bow is 0.
    void draw(float bow, int type)
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        writer.OutputLine(0, 0, 100, 0);
        writer.OutputLine(100, 0, 100, 60);
        writer.OutputLine(100, 60, 0, 60);
        writer.OutputLine(0, 60, 0, 0);
        writer.SetTypePointage(type, 2);
        if (bow == 0) {
            writer.OutputLine(50, 0, 50, 60);
            return;
        }
        zgeomline_tag g{};
        g.radius = (bow * bow + 900.0f) / (2 * bow);
        g.start = zcoord_tag{50, 0};
        g.end = zcoord_tag{50, 60};
        g.centre = zcoord_tag{50 + bow - g.radius, 30};
        g.sweep = 2 * std::asin(30.0f / g.radius);
        g.length = g.sweep * g.radius;
        writer.OutputZLine(&g);
    }
    CCadApp app_;
    std::unique_ptr<CCadDesDoc> doc_;
};

// A curved crease folds: a bend strip is cut along it on each side, and the
// two strips are curved faces (not bent as a whole); the panels stay flat.
TEST_F(FoldCurved, CurvedCreaseGivesCurvedStripsBesideIt)
{
    draw(8, 2);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 4);
    EXPECT_EQ(fold.getNumberFolds(), 3);
    int curved = 0;
    for (int f = 1; f <= 4; f++) {
        EXPECT_NE(fold.isFaceCurved(f), 2) << f;
        curved += fold.isFaceCurved(f) == 1;
    }
    EXPECT_EQ(curved, 2);
    EXPECT_EQ(fold.getNumBends(), 0);
    // The panels either side of the strips are flat.
    zcoord_tag left{10, 30}, right{90, 30};
    ASSERT_GE(fold.getFaceNumberCoord(&left), 1);
    ASSERT_GE(fold.getFaceNumberCoord(&right), 1);
    EXPECT_EQ(fold.isFaceCurved(fold.getFaceNumberCoord(&left)), 0);
    EXPECT_EQ(fold.isFaceCurved(fold.getFaceNumberCoord(&right)), 0);
    // A second conversion starts afresh and finds the same faces.
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    EXPECT_EQ(fold.getNumberFaces(), 4);
}

// A crease of the bending line type bends both panels as a whole: they are
// listed as bends, read 180 degrees until a bend is set, and setting one
// face's bend leaves the other's.
TEST_F(FoldCurved, BendingCreaseBendsBothPanels)
{
    draw(0, 206);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 2);
    EXPECT_EQ(fold.getNumBends(), 2);
    for (int f = 1; f <= 2; f++) {
        EXPECT_EQ(fold.isFaceCurved(f), 2) << f;
        EXPECT_FLOAT_EQ(fold.getBendAngle(f), 180.0f) << f;
    }
    int face = -1;
    char folds[64] = "x";
    float radians = -1;
    ASSERT_EQ(fold.getBendAngleData(2, &face, folds, &radians), 1);
    EXPECT_EQ(face, 2);
    EXPECT_STREQ(folds, "1");
    EXPECT_FLOAT_EQ(radians, 3.14159265f);

    fold.setBendAngle(1, 90.0f);
    EXPECT_NEAR(fold.getBendAngle(1), 90.0f, 1e-4f);
    EXPECT_FLOAT_EQ(fold.getBendAngle(2), 180.0f);
    ASSERT_EQ(fold.getBendAngleData(1, &face, folds, &radians), 1);
    EXPECT_EQ(face, 1);
    EXPECT_NEAR(radians, 1.5707963f, 1e-6f);
    EXPECT_EQ(fold.getBendAngleData(3, &face, folds, &radians), 0);
    EXPECT_EQ(face, 0);
    // Out of range and flat faces are left alone.
    fold.setBendAngle(7, 45.0f);
    EXPECT_EQ(fold.isFaceCurved(7), 0);
}

}  // namespace
