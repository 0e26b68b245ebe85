// A flat design with a curved or bending crease as a host folds it: a curved
// crease whose faces cannot be placed is refused by the conversion, and the
// faces bent by a bending crease are listed, read and bent again through the
// bend members.

#include <gtest/gtest.h>

#include <algorithm>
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

// A curved crease whose faces cannot be placed does not fold: the faces
// beside it would part along the crease, so the conversion is refused as a
// design with curved creases that cannot fold (13), leaves no faces, and
// hands the crease out among the problem lines of crease type 2. A second
// conversion gives the same answer.
TEST_F(FoldCurved, CurvedCreaseThatCannotBePlacedFailsTheConversion)
{
    draw(8, 2);
    // The arc as drawn: chord 60 from (50, 0) to (50, 60), bowed 8.
    const double radius = (64.0 + 900.0) / 16.0;
    const double arc = 2 * std::asin(30.0 / radius) * radius;
    CFoldClass fold(doc_.get());
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(fold.ConvertTo3D(), 13) << round;
        EXPECT_EQ(fold.getNumberFaces(), 0) << round;
        const int n = fold.getErrorLines(2);
        ASSERT_GE(n, 1) << round;
        double length = 0, ymin = 1e9, ymax = -1e9;
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(fold.getNextItem(), KVD_LINE);
            zgeomline_tag line{};
            fold.getLine(&line);
            length += line.length;
            for (const zcoord_tag& p : {line.start, line.end}) {
                // In its place on the flat design, bowed to the right.
                EXPECT_GE(p.x, 49.99f);
                EXPECT_LE(p.x, 58.01f);
                ymin = std::min<double>(ymin, p.y);
                ymax = std::max<double>(ymax, p.y);
            }
        }
        EXPECT_NEAR(length, arc, 0.05) << round;
        EXPECT_NEAR(ymin, 0.0, 0.01) << round;
        EXPECT_NEAR(ymax, 60.0, 0.01) << round;
    }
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
