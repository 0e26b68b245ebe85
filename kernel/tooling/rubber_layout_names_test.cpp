// Names of the rubber layout pieces.

#include "kernel/tooling/rubber_layout_names.h"

#include <cmath>
#include <string>

#include "kernel/geom/extent.h"
#include "kernel/tooling/rubber_numbering.h"
#include "kernel/tooling/rubber_test_fixture.h"

namespace {

// Checks how layout pieces take their names from rubber pieces, and how a piece outline is turned
// to its least height. The fixture builds rectangles at chosen angles as sections of four edge
// lines, so the expected numbers and heights follow from width, height and angle alone. The name
// test compares section names after one refresh, and the other two measure the box of a turned
// outline.
class RubberLayoutNamesTest : public RubberTest {
protected:
    static std::string name_of(const zitemtree* node)
    {
        char n[11];
        rubber_section_name(node, n);
        return n;
    }
    // A w by h rectangle turned by the angle about (cx, cy).
    zitemtree* turned_rect(zitemtree* parent, const char* name, int line, float cx, float cy, float w, float h,
                           float degrees)
    {
        zitemtree* p = add_section(parent, name, line);
        const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
        const float pts[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (int i = 0; i < 4; ++i) {
            const float* u = pts[i];
            const float* v = pts[(i + 1) % 4];
            add_line(d_, p, 100 * (i + 1), cx + c * u[0] - s * u[1], cy + s * u[0] + c * u[1],
                     cx + c * v[0] - s * v[1], cy + s * v[0] + c * v[1], 220);
        }
        return p;
    }
};

TEST_F(RubberLayoutNamesTest, LayoutPiecesTakeTheNumberOfTheirRubberPieceAtAnyAngle)
{
    zitemtree* t1 = add_section(rubber_, "RT1", 100);
    zitemtree* big = turned_rect(t1, "R1N0", 100, 0, 0, 40, 10, 0);
    zitemtree* small = turned_rect(t1, "R2N0", 200, 100, 0, 20, 10, 0);
    zitemtree* layout = add_section(d_->root, "RLAYOUT", 3000);
    zitemtree* sheet = add_section(layout, "S1RT1", 100);
    zitemtree* a = turned_rect(sheet, "R1", 100, 0, 0, 40, 10, 90);
    zitemtree* b = turned_rect(sheet, "R2N7A", 200, 100, 100, 20, 10, 33);
    zitemtree* c = turned_rect(sheet, "R3N2", 300, 300, 0, 15, 15, 0);
    zitemtree* other = add_section(layout, "S1RT2", 200);
    zitemtree* d = turned_rect(other, "R1N5", 100, 0, 0, 40, 10, 0);
    // Expected after the refresh: the 40 by 10 piece at 90 degrees gets number 1, the 20 by 10 one
    // at 33 degrees gets 2 and keeps its "A", and the 15 by 15 one matches nothing and gets 0.
    // "S1RT2" has no "RT2" section to match, so its piece keeps 5.
    rubber_layout_names_refresh(d_, 0, false);
    EXPECT_EQ(name_of(big), "R1N1");
    EXPECT_EQ(name_of(small), "R2N2");
    EXPECT_EQ(name_of(a), "R1N1");
    EXPECT_EQ(name_of(b), "R2N2A");
    EXPECT_EQ(name_of(c), "R3N0");
    EXPECT_EQ(name_of(d), "R1N5");
    EXPECT_EQ(code(), "      ");
}

TEST_F(RubberLayoutNamesTest, TurnFlattestFindsTheLeastHeight)
{
    zitemtree* t1 = add_section(rubber_, "RT1", 100);
    zitemtree* p = turned_rect(t1, "R1N1", 100, 0, 0, 100, 20, 30);
    zitem* list = nullptr;
    section_item_list(p, &list);
    zitem* copy = itemlist_copy(list);
    ztransform_tag t{};
    // At 30 degrees the box is about 96.6 by 67.3, so a height of 20 is reached only by a real
    // turn.
    chain_turn_flattest(copy, zcoord_tag{0, 0}, nullptr, 3.14159265f / 2, &t);
    zsize_tag b{};
    itemlist_extent(copy, &b);
    EXPECT_NEAR(b.ymax - b.ymin, 20, 1e-2);
    EXPECT_NEAR(b.xmax - b.xmin, 100, 1e-2);
    itemlist_free(&copy);
}

TEST_F(RubberLayoutNamesTest, ProfileOnePieceIsTurnedFlattest)
{
    set("RUBT.R1.PROFIL", 1);
    zitemtree* t1 = add_section(rubber_, "RT1", 100);
    // The 100 by 20 piece must report a turn even at 0 degrees, where its height is 20 already.
    struct Case {
        float w, h, degrees;
        bool turned;
        float height;
    } cases[] = {{100, 20, 0, true, 20}, {100, 20, 40, true, 20}, {30, 25, 0, false, 25}};
    int line = 100;
    for (const Case& k : cases) {
        zitemtree* p = turned_rect(t1, "R1N1", line, 0, 0, k.w, k.h, k.degrees);
        line += 100;
        bool turned = false;
        zitem* flat = rubber_piece_flat_outline(d_, p, &turned);
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(turned, k.turned) << k.w << " " << k.degrees;
        zsize_tag b{};
        itemlist_extent(flat, &b);
        EXPECT_NEAR(b.ymax - b.ymin, k.height, 1e-2) << k.w << " " << k.degrees;
        itemlist_free(&flat);
    }
}

}  // namespace
