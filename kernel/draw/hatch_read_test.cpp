// Hatch groups read back into hatch descriptions: line hatches with their
// angle, spacing and cross lines, pattern hatches from their angle texts,
// fills, hidden outlines and styled lines.

#include "kernel/draw/hatch_read.h"

#include "kernel/draw/hatch_group_fixture.h"
#include "kernel/draw/hatch_angle.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

class HatchReadTest : public TreeTest {
protected:
    zhatchdesc read(const hatch_group_spec& spec)
    {
        zitemtree* g = hatch_group_build(doc_, doc_->root, "HAT", ++line_ * 100, spec);
        zitemref ref{};
        itemref_init(doc_, g, &ref);
        zhatchdesc d;
        EXPECT_EQ(hatch_record_read(&ref, &d), 1);
        EXPECT_EQ(code(), "      ");
        return d;
    }
    int line_ = 0;
};

TEST_F(HatchReadTest, LineHatchesFillsAndStyles)
{
    hatch_group_spec s;
    s.name = "Brick";
    s.cross_deg = 120;
    s.fill_class = 1002;
    zhatchdesc d = read(s);
    EXPECT_STREQ(d.name.data(), "Brick");
    EXPECT_NEAR(d.hatch_angle, 30, 1e-4);
    EXPECT_NEAR(d.spacing, 2, 1e-4);      // the second piece of the first line is passed over
    EXPECT_NEAR(d.cross_angle, 120, 1e-4);
    EXPECT_EQ(d.has_cross, 1);
    EXPECT_EQ(d.no_hatch_lines, 0);
    EXPECT_EQ(d.has_fill, 1);
    EXPECT_EQ(d.fill_colour[0], -1);     // colour 2 is not defined
    EXPECT_EQ(d.outline_shown, 1);
    EXPECT_EQ(d.styled, 0);
    EXPECT_STREQ(d.rule_type.data(), "7");
    EXPECT_EQ(d.pointage, 2);
    EXPECT_EQ(d.pattern, 0);
    EXPECT_EQ(d.fresh, 0);

    // -30 degrees reads 150; a cross line antiparallel to the hatch lines is no cross.
    s = hatch_group_spec{};
    s.angle_deg = -30;
    s.cross_deg = 330;
    s.outline_type = 99;
    s.line_type = 99;
    d = read(s);
    EXPECT_NEAR(d.hatch_angle, 150, 1e-4);
    EXPECT_EQ(d.has_cross, 0);
    EXPECT_EQ(d.outline_shown, 0);
    EXPECT_STREQ(d.rule_type.data(), "0");
    EXPECT_EQ(d.name[0], '\0');

    // Only a fill: no hatch lines; a styled IL gives stroke width, cap and join.
    s = hatch_group_spec{};
    s.spacing = 0;
    s.fill_class = 1001;
    s.il_class = 1003;
    s.il_stroke = 6;   // 3 x cap + join + 1: cap 1, join 2
    s.il_width = 0.5f;
    d = read(s);
    EXPECT_EQ(d.no_hatch_lines, 1);
    EXPECT_EQ(d.styled, 1);
    EXPECT_EQ(d.cap, 1);
    EXPECT_EQ(d.join, 2);
    EXPECT_FLOAT_EQ(d.stroke_width, 0.5f);
}

TEST_F(HatchReadTest, PatternHatchesReadTheirAngleTexts)
{
    hatch_group_spec s;
    s.pattern = "tiles.kvd";
    s.angle_deg = 45;
    s.cross_deg = 90;
    zhatchdesc d = read(s);
    EXPECT_EQ(d.pattern, 1);
    EXPECT_STREQ(d.pattern_file.data(), "tiles.kvd");
    EXPECT_NEAR(d.hatch_angle, 45, 1e-4);
    EXPECT_FLOAT_EQ(d.scale, 2);
    EXPECT_NEAR(d.cross_angle, 90, 1e-4);
    EXPECT_EQ(d.has_cross, 1);
    EXPECT_EQ(d.no_hatch_lines, 0);
}

TEST_F(HatchReadTest, OnlyHatchGroupsAreRead)
{
    zitemtree* plain = itemtree_node_new();
    section_name_insert(plain, "PLAIN", 100, doc_->root);
    zitemref ref{};
    itemref_init(doc_, plain, &ref);
    zhatchdesc d;
    EXPECT_EQ(hatch_record_read(&ref, &d), 0);
    EXPECT_EQ(hatch_read(nullptr, plain, &d), 0);
}

TEST(HatchAngle, DegreesInTheHalfCircle)
{
    const float pi = 3.14159265f;
    EXPECT_FLOAT_EQ(angle_deg_round(pi / 6), 30);
    EXPECT_FLOAT_EQ(angle_deg_round(-pi / 6), 150);
    EXPECT_FLOAT_EQ(angle_deg_round(0.00005f), 0);
    EXPECT_FLOAT_EQ(angle_deg_round(0.123456f), 7.07f);
}

}  // namespace
