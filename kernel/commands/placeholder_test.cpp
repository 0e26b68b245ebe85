// Place-holders: boxes taken from four lines, boxes fitted into a panel
// (fixed, centred, automatic sizes), the room a box's centre has, the
// numbering of place-holders and the refusals.

#include "kernel/commands/placeholder.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/draw/dynart.h"
#include "kernel/model/extent.h"

namespace {

TEST(BoxFitRegion, TheRoomIsThePanelShrunkByTheHalfSizes)
{
    // Rectangle 100 x 50: the centre of a 20 x 10 box moves in 80 x 40.
    zitem* rect = contour_test::polyline({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, true);
    zitem* room = box_fit_region(rect, 10, 5);
    ASSERT_NE(room, nullptr);
    EXPECT_NEAR(path_signed_area(room), 80.0 * 40.0, 0.5);
    itemlist_free(&room);
    EXPECT_EQ(box_fit_region(rect, 60, 5), nullptr);
    itemlist_free(&rect);

    // Right triangle with legs 40: the room is the triangle whose hypotenuse
    // moved in by the box's corner reach (a + b along both axes).
    zitem* tri = contour_test::polyline({{0, 0}, {40, 0}, {0, 40}}, true);
    room = box_fit_region(tri, 5, 5);
    ASSERT_NE(room, nullptr);
    // Legs of the room: 40 - 5 - 5 - 10 = 20.
    EXPECT_NEAR(path_signed_area(room), 20.0 * 20.0 / 2, 0.5);
    itemlist_free(&room);
    itemlist_free(&tri);

    // An L whose foot is too low for the box: the room lies in the upright
    // alone (20 x 25 for a 20 x 25 box; the foot's edge leaves a sliver).
    zitem* ell = contour_test::polyline({{0, 0}, {100, 0}, {100, 20}, {40, 20}, {40, 50}, {0, 50}}, true);
    room = box_fit_region(ell, 10, 12.5f);
    ASSERT_NE(room, nullptr);
    EXPECT_NEAR(path_signed_area(room), 20.0 * 25.0, 10.0);
    zsize_tag b;
    extent_init(&b);
    for (zitem* it = room; it; it = it->link) {
        zsize_tag e;
        item_extent(it, &e);
        extent_union(&e, &b);
    }
    EXPECT_NEAR(b.xmin, 10, 0.01);
    EXPECT_NEAR(b.xmax, 30, 0.01);
    itemlist_free(&room);
    itemlist_free(&ell);
}

TEST(RectFromItems, RightAnglesInAnyOrderAndDirection)
{
    // Lines out of order and one reversed still make the rectangle.
    zitem* lines = contour_test::chain({contour_test::line(10, 0, 10, 5), contour_test::line(0, 0, 10, 0),
                                        contour_test::line(0, 5, 10, 5), contour_test::line(0, 5, 0, 0)});
    zitem* r = rect_from_items(lines);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(path_signed_area(r), 50.0, 1e-3);
    zcoord_tag s = item_start_point_val(r), e = item_end_point_val(r);
    EXPECT_NEAR(s.x, 10, 1e-4);   // starts along the first line, upward
    EXPECT_NEAR(e.y - s.y, 5, 1e-4);
    itemlist_free(&r);
    itemlist_free(&lines);

    zitem* skew = contour_test::polyline({{0, 0}, {10, 0}, {11, 5}, {0, 5}}, true);
    EXPECT_EQ(rect_from_items(skew), nullptr);
    itemlist_free(&skew);
}

class PlaceholdTest : public EditCmdTest {
protected:
    // The place-holder at line 10.00 and its frame's box.
    zitemtree* placeholder(int line = 1000) { return section_find_line(doc_->root, line); }
    zsize_tag frame_box(zitemtree* ph)
    {
        zitemtree* l = section_find_line(ph, 200);
        return l ? l->extent : zsize_tag{};
    }
    static std::string name_of(const zitemtree* node)
    {
        std::string n(node->header->name, SECTION_NAME_LEN);
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
};

TEST_F(PlaceholdTest, FourLinesOfATiltedRectangleKeepTheirTilt)
{
    // A 20 x 10 rectangle turned by 30 degrees.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    auto p = [&](float x, float y) { return zcoord_tag{x * c - y * s, x * s + y * c}; };
    zcoord_tag q[4] = {p(0, 0), p(20, 0), p(20, 10), p(0, 10)};
    for (int i = 0; i < 4; i++)
        put_line(100 * (i + 1), q[i].x, q[i].y, q[(i + 1) % 4].x, q[(i + 1) % 4].y);
    ASSERT_EQ(run("PLACEHOLD (:,1)..(:,4) ITEMREF (:,10)"), "");
    zitemtree* ph = placeholder();
    ASSERT_NE(ph, nullptr);
    EXPECT_EQ(ph->header->sclass, DYNART_CLASS);
    std::vector<zitem*> frame = items_of(section_find_line(ph, 200));
    ASSERT_EQ(frame.size(), 4u);
    zcoord_tag a = item_start_point_val(frame[0]), b = item_end_point_val(frame[0]);
    EXPECT_NEAR(std::atan2(b.y - a.y, b.x - a.x), 0.5235988, 1e-4);
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 20, 1e-3);
}

TEST_F(PlaceholdTest, ReferencesThatAreNoRectangleAreRefused)
{
    put_rect(100, 50);
    put_text(500, 10, 10);
    EXPECT_EQ(run("PLACEHOLD (:,1)..(:,3) ITEMREF (:,10)"), "UIDINV");
    EXPECT_EQ(run("PLACEHOLD (:,1)..(:,5) ITEMREF (:,10)"), "UIDINV");
    EXPECT_EQ(placeholder(), nullptr);
}

TEST_F(PlaceholdTest, ACentredBoxOfGivenSizeFitsInThePanel)
{
    put_rect(100, 50);
    ASSERT_EQ(run("PLACEHOLD PICKUP 30 20 LENGTH 40 WIDTH 20 ENDPT 4 OFFSET 2 ITEMREF (:,10)"), "");
    zsize_tag b = frame_box(placeholder());
    EXPECT_NEAR(b.xmax - b.xmin, 40, 0.01);
    EXPECT_NEAR(b.ymax - b.ymin, 20, 0.01);
    EXPECT_GE(b.xmin, 2 - 0.01);
    EXPECT_LE(b.xmax, 98 + 0.01);
    EXPECT_GE(b.ymin, 2 - 0.01);
    EXPECT_LE(b.ymax, 48 + 0.01);
}

TEST_F(PlaceholdTest, ACornerAnchorPushesTheBoxTowardsTheDivisionPoint)
{
    put_rect(100, 50);
    ASSERT_EQ(run("PLACEHOLD PICKUP 30 20 LENGTH 20 WIDTH 10 ENDPT 0 DIVPT 100 50 ITEMREF (:,10)"), "");
    zsize_tag b = frame_box(placeholder());
    EXPECT_NEAR(b.xmax, 100, 0.01);
    EXPECT_NEAR(b.ymax, 50, 0.01);
}

TEST_F(PlaceholdTest, AnAutomaticWidthTakesTheRoomLessTheMargin)
{
    put_rect(100, 50);
    ASSERT_EQ(run("PLACEHOLD PICKUP 30 20 LENGTH 0 WIDTH 20 ENDPT 4 ITEMREF (:,10)"), "");
    zsize_tag b = frame_box(placeholder());
    EXPECT_NEAR(b.ymax - b.ymin, 20, 0.01);
    EXPECT_NEAR(b.xmax - b.xmin, 98, 0.05);
}

// A chamfer of 1.5 at the top right corner is cut away before fitting, so
// a box anchored there reaches the corner.
TEST_F(PlaceholdTest, ASmallCornerNotchIsCutBeforeFitting)
{
    const float pts[][2] = {{0, 0}, {100, 0}, {100, 48.5f}, {98.5f, 50}, {0, 50}};
    for (int i = 0; i < 5; i++)
        put_line(100 * (i + 1), pts[i][0], pts[i][1], pts[(i + 1) % 5][0], pts[(i + 1) % 5][1]);
    ASSERT_EQ(run("PLACEHOLD PICKUP 30 20 LENGTH 20 WIDTH 10 ENDPT 0 DIVPT 100 50 ITEMREF (:,10)"), "");
    zsize_tag b = frame_box(placeholder());
    EXPECT_NEAR(b.xmax, 100, 0.01);
    EXPECT_NEAR(b.ymax, 50, 0.01);
}

// In an L-shaped panel a box too high for the foot is as wide as the upright
// allows, less the margin of 2.
TEST_F(PlaceholdTest, AnAutomaticWidthFollowsTheShapeOfThePanel)
{
    const float pts[][2] = {{0, 0}, {100, 0}, {100, 20}, {40, 20}, {40, 50}, {0, 50}};
    for (int i = 0; i < 6; i++)
        put_line(100 * (i + 1), pts[i][0], pts[i][1], pts[(i + 1) % 6][0], pts[(i + 1) % 6][1]);
    ASSERT_EQ(run("PLACEHOLD PICKUP 10 40 LENGTH 0 WIDTH 25 ENDPT 4 ITEMREF (:,10)"), "");
    zsize_tag b = frame_box(placeholder());
    EXPECT_NEAR(b.ymax - b.ymin, 25, 0.01);
    EXPECT_NEAR(b.xmax - b.xmin, 38, 0.05);
    EXPECT_GE(b.xmin, -0.01);
    EXPECT_LE(b.xmax, 40.01);
}

// "L" as the picture fills the box with the filler text.
TEST_F(PlaceholdTest, ThePictureNameReachesTheWriter)
{
    put_rect(100, 50);
    ASSERT_EQ(run("PLACEHOLD PICKUP 30 20 LENGTH 40 WIDTH 20 ENDPT 4 PNG \"L\" ITEMREF (:,10)"), "");
    zitemtree* ph = placeholder();
    ASSERT_NE(ph, nullptr);
    zitemtree* pic = section_find_line(ph, 100);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(name_of(pic), "I");
    EXPECT_FALSE(items_of(pic).empty());
}

TEST_F(PlaceholdTest, NoRoomIsRefusedAndNothingIsMade)
{
    put_rect(100, 50);
    EXPECT_EQ(run("PLACEHOLD PICKUP 30 20 LENGTH 120 WIDTH 10 ENDPT 0 ITEMREF (:,10)"), "UIKNON");
    EXPECT_EQ(run("PLACEHOLD PICKUP 30 20 LENGTH 20 WIDTH 10 OFFSET 40 ITEMREF (:,10)"), "UIKNON");
    EXPECT_EQ(placeholder(), nullptr);
    std::string desc(133, 'd');
    EXPECT_EQ(run(("PLACEHOLD PICKUP 30 20 DESC \"" + desc + "\" ITEMREF (:,10)").c_str()), "UITBUF");
}

TEST_F(PlaceholdTest, TheNextNumberFollowsTheLargest)
{
    put_rect(100, 50);
    // Place-holders numbered 3 and 7 already stand in the design.
    for (int n : {3, 7}) {
        zitemtree* ph = put_section(2000 + n * 100, ("PH" + std::to_string(n)).c_str());
        ph->header->sclass = DYNART_CLASS;
        put_section(500, ("B" + std::to_string(n)).c_str(), ph);
    }
    ASSERT_EQ(run("PLACEHOLD PICKUP 30 20 LENGTH 20 WIDTH 10 ENDPT 4 ITEMREF (:,10)"), "");
    zitemtree* b = section_find_line(placeholder(), 500);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(name_of(b), "B8");
}

}  // namespace
