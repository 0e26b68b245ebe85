// Dominant crease width, grain test, channel profile and split-section names.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/layout/layout_test_fixture.h"
#include "kernel/tooling/channel_profile.h"
#include "kernel/tooling/crease_width.h"
#include "kernel/tooling/reverse_lines.h"
#include "kernel/ruletypes/nick_marks.h"
#include "kernel/model/filter.h"

namespace {

class CreaseWidthTest : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->kind = DOC_DESIGN;
        sec_ = add_section(d_->root, "S", 100);
        zstate->follow_angle = 0.0f;
    }
    // A crease of the pointage, type 2, from (x0, y0) to (x1, y1).
    void crease(int line, float x0, float y0, float x1, float y1, int pointage, int type = 2)
    {
        zitem* it = line_item(line, x0, y0, x1, y1, type);
        it->pointage = static_cast<int16_t>(pointage);
        itemtree_insert_item(d_, &it, sec_);
    }
    zitemtree* sec_ = nullptr;
};

TEST_F(CreaseWidthTest, WinnersWithAndAcrossTheGrain)
{
    // 120 mm of pointage 2 along x (the grain), 80 mm of pointage 3 across it.
    crease(100, 0, 0, 60, 0, 2);
    crease(200, 0, 10, 60, 10, 2);
    crease(300, 0, 0, 0, 50, 3);
    crease(400, 10, 0, 10, 30, 3);
    crease(500, 0, 20, 0, 40, 4, 1);  // a cut: not counted
    zcreasewinners w{};
    EXPECT_NEAR(crease_width_dominant(0, &w), 0.7112f, 1e-5f);
    EXPECT_EQ(w.with_grain, 2);
    EXPECT_EQ(w.across_grain, 3);
    EXPECT_NEAR(crease_width_dominant(1), 1.0668f, 1e-5f);

    // In an inch document the same widths come in inches.
    d_->unit = 25.4f;
    EXPECT_NEAR(crease_width_dominant(0), 0.028f, 1e-6f);
    // "GRAIN" 1 turns the axis: pointage 3 is now with the grain.
    d_->unit = 1.0f;
    var_set_real(d_, "GRAIN", 1.0f);
    EXPECT_NEAR(crease_width_dominant(0), 1.0668f, 1e-5f);
}

TEST_F(CreaseWidthTest, FallsBackOnTheOtherDirectionAndCounts255AsOneAndAHalf)
{
    crease(100, 0, 0, 0, 40, 255);  // across only
    EXPECT_NEAR(crease_width_dominant(0), 0.5334f, 1e-5f);
    EXPECT_NEAR(crease_width_dominant(1), 0.5334f, 1e-5f);
}

TEST_F(CreaseWidthTest, NoCreaseGivesZeroAndEqualTotalsTakeTheSmallerPointage)
{
    EXPECT_EQ(crease_width_dominant(0), 0.0f);
    EXPECT_EQ(crease_width_dominant(1), 0.0f);
    crease(100, 0, 0, 50, 0, 4);
    crease(200, 0, 5, 50, 5, 3);
    crease(300, 0, 9, 0.004f, 9, 9);  // too short to count
    crease(400, 0, 30, 10, 30, 5);
    zcreasewinners w{};
    EXPECT_NEAR(crease_width_dominant(0, &w), 3 * 0.014f * 25.4f, 1e-5f);
    EXPECT_EQ(w.third, 4);
    current_doc_set(nullptr);
    EXPECT_EQ(crease_width_dominant(0), 0.0f);
}

TEST_F(CreaseWidthTest, GrainTestUsesBothEndsAndTheAngle)
{
    zitem* along = line_item(1, 0, 0, 10, 1);    // about 5.7 degrees off the axis
    zitem* steep = line_item(2, 0, 0, 10, 4);    // about 21.8 degrees
    EXPECT_EQ(item_across_grain(d_, along, crease_grain_angle_default), 0);
    EXPECT_EQ(item_across_grain(d_, steep, crease_grain_angle_default), 1);
    EXPECT_EQ(item_across_grain(d_, steep, 0.5f), 0);
    // A quarter arc starts along the axis and ends across it.
    zitem* arc = line_item(3, 10, 0, 0, 10);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.centre = {0, 0};
    s.radius = 10;
    s.sweep = 1.5707963f;
    s.length = 15.707963f;
    EXPECT_EQ(item_across_grain(d_, arc, crease_grain_angle_default), 1);
    item_free(&along);
    item_free(&steep);
    item_free(&arc);
}

TEST_F(CreaseWidthTest, ProfileWidthOneIsThreeStraightItems)
{
    zitem* p = cntp_channel_profile(1.0f);
    const float want[4][2] = {{0, 0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}, {0, -0.5f}};
    int k = 0;
    for (zitem* it = p; it != nullptr; it = it->link, ++k) {
        ASSERT_LT(k, 3);
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_EQ(it->type, 14);
        EXPECT_LT(s.radius, 0.0f) << "no arc";
        EXPECT_NEAR(s.start.x, want[k][0], 1e-6f);
        EXPECT_NEAR(s.start.y, want[k][1], 1e-6f);
        EXPECT_NEAR(s.end.x, want[k + 1][0], 1e-6f);
        EXPECT_NEAR(s.end.y, want[k + 1][1], 1e-6f);
    }
    EXPECT_EQ(k, 3);
    itemlist_free(&p);
}

TEST_F(CreaseWidthTest, NarrowProfilesMergeOnlyWhenTheArcStaysWithinTheTolerance)
{
    // Width 0.04: the arc through (0, 0.02), (-0.02, 0.01) and (-0.02, -0.02) has
    // centre (0, -0.005) and radius 0.025; the corner (-0.02, 0.02) lies 0.032 from
    // the centre, 0.007 off the arc, so nothing merges (nor on the other side).
    zitem* p = cntp_channel_profile(0.04f);
    int n = 0;
    for (zitem* it = p; it != nullptr; it = it->link, ++n)
        EXPECT_LT(item_as_line(it)->seg.radius, 0.0f) << "item " << n;
    EXPECT_EQ(n, 3);
    itemlist_free(&p);

    // Width 0.01 (a quarter of the above): the corner lies 0.00175 off, the first
    // two items become one arc, which is tried again with the third and takes it
    // too: one arc from (0, 0.005) to (0, -0.005), centre about (-0.00117, 0),
    // radius about 0.00514.
    p = cntp_channel_profile(0.01f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->link, nullptr);
    const zgeomline_tag& s = item_as_line(p)->seg;
    EXPECT_GT(s.radius, 0.0f);
    EXPECT_NEAR(s.start.x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.start.y, 0.005f, 1e-6f);
    EXPECT_NEAR(s.end.x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.end.y, -0.005f, 1e-6f);
    EXPECT_NEAR(s.centre.x, -0.00117f, 2e-5f);
    EXPECT_NEAR(s.centre.y, 0.0f, 2e-5f);
    EXPECT_NEAR(s.radius, 0.00514f, 2e-5f);
    itemlist_free(&p);
}

TEST_F(CreaseWidthTest, ProfileShortPiecesOfACircleMergeIntoOneArc)
{
    // Eight chords of a quarter circle of radius 0.1, each about 0.02 long.
    zitem* head = nullptr;
    zitem** tail = &head;
    for (int k = 0; k < 8; ++k) {
        const double a0 = k * M_PI / 16, a1 = (k + 1) * M_PI / 16;
        zitem* it = CreaseWidthTest::line_item(k + 1, static_cast<float>(0.1 * std::cos(a0)),
                                          static_cast<float>(0.1 * std::sin(a0)),
                                          static_cast<float>(0.1 * std::cos(a1)),
                                          static_cast<float>(0.1 * std::sin(a1)));
        *tail = it;
        tail = &it->link;
    }
    head = chain_arcs_merge(head, 0.03f, 0.005f);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->link, nullptr);
    const zgeomline_tag& s = item_as_line(head)->seg;
    EXPECT_NEAR(s.radius, 0.1f, 0.003f);
    EXPECT_NEAR(s.start.x, 0.1f, 1e-5f);
    EXPECT_NEAR(s.end.y, 0.1f, 1e-5f);
    itemlist_free(&head);

    // Long items come back as they were.
    zitem* a = CreaseWidthTest::line_item(1, 0, 0, 1, 0);
    a->link = CreaseWidthTest::line_item(2, 1, 0, 1, 1);
    zitem* b = a->link;
    EXPECT_EQ(chain_arcs_merge(a, 0.03f, 0.005f), a);
    EXPECT_EQ(a->link, b);
    itemlist_free(&a);
}

TEST_F(CreaseWidthTest, SplitSectionNamesAndTheirLineNumbers)
{
    struct Case {
        int line;
        const char* seg;
        const char* rev;
    } cases[] = {{300, "SEG3", "REV3"}, {150, "SEG0150", "REV0150"}, {350, "SEG350", "REV350"},
                 {3, "SEG03", "REV03"},  {30000, "SEG300", "REV300"}, {299, "SEG0299", "REV0299"}};
    for (const Case& c : cases) {
        char name[16];
        ASSERT_TRUE(split_section_name("SEG", c.line, name, sizeof name));
        EXPECT_STREQ(name, c.seg);
        ASSERT_TRUE(split_section_name("REV", c.line, name, sizeof name));
        EXPECT_STREQ(name, c.rev);
        const std::string path = std::string("L1:CUTS:") + c.seg;
        EXPECT_EQ(seg_line_number(path.c_str(), 7), c.line) << c.seg;
    }
    EXPECT_EQ(seg_line_number("L1:CUTS", 700), 700);
    EXPECT_EQ(seg_line_number("CUTS:SEGX", 5), 5);
    char small[4];
    EXPECT_FALSE(split_section_name("SEG", 150, small, sizeof small));
}

TEST_F(CreaseWidthTest, CreaseLikeSetMatchesTheCreaseKindTest)
{
    // The range text of the crease tools and the per-type test agree on every code.
    zseldata filter{};
    filter_from_texts("0..", ruletypes_crease_like, &filter);
    for (int t = 0; t <= 255; ++t) {
        zitem* it = line_item(1, 0, 0, 1, 0, t);
        EXPECT_EQ(item_filter_match(d_, filter, it), ruletype_is_crease_kind(t)) << t;
        item_free(&it);
    }
    filter_reset(&filter);
    for (int k : {4, 5, 6, 15, 254, 255})
        EXPECT_TRUE(ruletype_kind_is_combination(k));
    for (int k : {0, 1, 2, 3, 7, 253})
        EXPECT_FALSE(ruletype_kind_is_combination(k));
}

}  // namespace

TEST_F(CreaseWidthTest, ZeroWidthProfileIsHarmless)
{
    zitem* p = cntp_channel_profile(0.0f);
    int n = 0;
    for (zitem* it = p; it != nullptr; it = it->link, ++n) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_TRUE(std::isfinite(s.start.x) && std::isfinite(s.end.y)) << n;
    }
    EXPECT_GE(n, 1);
    itemlist_free(&p);
}
