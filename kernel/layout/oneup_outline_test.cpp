// Tests of the one-up outline: an outline that closes only across a gap,
// a gap too wide for the ladder, a small shape, the centroid, and the
// outline area in the design table.

#include "kernel/layout/oneup_outline.h"

#include "kernel/geom/path_area.h"
#include "kernel/layout/layout_geometry.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/model/item_tree.h"

namespace {

class OneupOutline : public LayoutTest {
protected:
    // A w x h rectangle of rule type 1 whose left edge stops `gap` short of
    // the origin, plus a crease inside it.
    zdoc_tag* design(const char* name, float w, float h, float gap, bool crease = true)
    {
        zdoc_tag* d = doc_open_named(d_, name);
        d->kind = DOC_DESIGN;
        d->open = 1;
        d->unit = 1.0f;
        d->in_use = 1;
        d->root = section_node_new("");
        zitemtree* s = add_section(d->root, "S", 100);
        add_line(d, s, 100, 0, 0, w, 0);
        add_line(d, s, 200, w, 0, w, h);
        add_line(d, s, 300, w, h, 0, h);
        add_line(d, s, 400, 0, h, 0, gap);
        if (crease) add_line(d, s, 500, w / 2, 0, w / 2, h, 2);
        msgcode_clear();
        return d;
    }
};

TEST_F(OneupOutline, GapClosesOnTheLadder)
{
    zdoc_tag* d = design("A.KVD", 100, 50, 1.0f);
    zitem* outline = nullptr;
    ASSERT_EQ(oneup_outline_get(d, 0.0f, &outline), 1);
    ASSERT_NE(outline, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(outline)), 5000.0, 60.0);
    itemlist_free(&outline);
    // With a start tolerance the first rung at or above the gap closes it.
    ASSERT_EQ(oneup_outline_get(d, 1.2f, &outline), 1);
    itemlist_free(&outline);
    EXPECT_NEAR(std::fabs(oneup_outline_area(d)), 5000.0f, 60.0f);
}

// A 1 mm gap closes on the ladder wherever it sits on the outline, on the
// right edge where the outline is started included.
TEST_F(OneupOutline, GapAnywhereOnTheOutlineCloses)
{
    struct Case {
        const char* name;
        float lines[5][4];
        int count;
        double area = 5000.0;
    } cases[] = {
        {"G1.KVD", {{0, 0, 100, 0}, {100, 1, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}}, 4},
        {"G2.KVD", {{0, 0, 100, 0}, {100, 0, 100, 24.5f}, {100, 25.5f, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}}, 5},
        {"G3.KVD", {{0, 0, 100, 0}, {100, 0, 100, 49}, {100, 50, 0, 50}, {0, 50, 0, 0}}, 4},
        {"G4.KVD", {{0, 0, 100, 0}, {100, 0, 100, 10}, {100, 11, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}}, 5},
        {"G5.KVD", {{0, 0, 99, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}}, 4},
        // A diamond whose rightmost corner, where the outline starts, is open.
        {"G6.KVD", {{0, 50, 100, 0}, {100, 0, 199, 49.5f}, {200, 50, 100, 100}, {100, 100, 0, 50}}, 4, 10000.0},
        {"G7.KVD", {{0, 50, 100, 0}, {100, 0, 200, 50}, {199, 50.5f, 100, 100}, {100, 100, 0, 50}}, 4, 10000.0},
    };
    for (const Case& c : cases) {
        zdoc_tag* d = doc_open_named(d_, c.name);
        d->kind = DOC_DESIGN;
        d->open = 1;
        d->unit = 1.0f;
        d->in_use = 1;
        d->root = section_node_new("");
        zitemtree* s = add_section(d->root, "S", 100);
        for (int k = 0; k < c.count; ++k)
            add_line(d, s, 100 * (k + 1), c.lines[k][0], c.lines[k][1], c.lines[k][2], c.lines[k][3]);
        msgcode_clear();
        zitem* outline = nullptr;
        EXPECT_EQ(oneup_outline_get(d, 0.0f, &outline), 1) << c.name;
        EXPECT_NE(outline, nullptr) << c.name;
        if (outline) { EXPECT_NEAR(std::fabs(path_signed_area(outline)), c.area, 60.0) << c.name; }
        itemlist_free(&outline);
    }
}

TEST_F(OneupOutline, TooWideAGapAndSmallShapes)
{
    zdoc_tag* wide = design("W.KVD", 100, 50, 6.0f, false);
    zitem* outline = nullptr;
    oneup_outline(wide, true, false, nullptr, 0.0f, &outline);
    EXPECT_EQ(outline, nullptr);
    EXPECT_EQ(code(), "UINPTH");
    msgcode_clear();
    zdoc_tag* thin = design("T.KVD", 4, 100, 0.0f);
    oneup_outline(thin, true, false, nullptr, 0.0f, &outline);
    EXPECT_EQ(outline, nullptr);
    EXPECT_EQ(code(), "      ");
}

TEST_F(OneupOutline, CentroidOfARectangle)
{
    zdoc_tag* d = design("C.KVD", 100, 50, 0.0f);
    zcoord_tag c;
    zitem* copy = nullptr;
    ASSERT_EQ(oneup_outline_centroid(d, &copy, &c), 1);
    EXPECT_NE(copy, nullptr);
    itemlist_free(&copy);
    EXPECT_NEAR(c.x, 50.0f, 0.05f);
    EXPECT_NEAR(c.y, 25.0f, 0.05f);
}

TEST_F(OneupOutline, OneupLinesJoinedInTheReferencePlacement)
{
    zdoc_tag* d = design("L.KVD", 100, 50, 0.0f, false);
    zitemtree* s = section_find_line(d->root, 100);
    // Line 50 runs straight on into line 100: the two become one.
    add_line(d, s, 50, -40, 0, 0, 0);
    zitemref ref;
    itemref_init(d, d->root, &ref);
    ref.has_placement = 1;
    ref.placement = xform_identity;
    ref.placement.tx = 10.0f;
    ref.placement.ty = 5.0f;
    zitemtree* tree = oneup_lines_collect(d, &ref, nullptr);
    ASSERT_NE(tree, nullptr);
    zitem* list = section_curve_list(tree);
    EXPECT_EQ(itemlist_count(list), 4);
    ASSERT_NE(list, nullptr);
    const zgeomline_tag& first = item_as_line(list)->seg;
    EXPECT_NEAR(first.start.x, -30.0f, 1e-3);
    EXPECT_NEAR(first.start.y, 5.0f, 1e-3);
    EXPECT_NEAR(first.end.x, 110.0f, 1e-3);
    EXPECT_NEAR(first.length, 140.0f, 1e-3);
    itemlist_free(&list);
    itemtree_free(&tree);
}

TEST_F(OneupOutline, ToolingOwnerOutlinesTheToolLines)
{
    // A tooling document's design: its cut lines are of the tool types
    // (103), each drawn twice; rule type 1 is not there.
    d_->kind = 6;
    zdoc_tag* d = doc_open_named(d_, "TOOL.KVD");
    d->kind = DOC_DESIGN;
    d->open = 1;
    d->unit = 1.0f;
    d->in_use = 1;
    d->root = section_node_new("");
    zitemtree* s = add_section(d->root, "S", 100);
    const float pts[5][2] = {{0, 0}, {80, 0}, {80, 40}, {0, 40}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        add_line(d, s, 100 * (k + 1), pts[k][0], pts[k][1], pts[k + 1][0], pts[k + 1][1], 103);
        add_line(d, s, 100 * (k + 1) + 50, pts[k][0], pts[k][1], pts[k + 1][0], pts[k + 1][1], 103);
    }
    msgcode_clear();
    zitem* outline = nullptr;
    ASSERT_EQ(oneup_outline_get(d, 0.0f, &outline), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(outline)), 3200.0, 1.0);
    itemlist_free(&outline);
    // Owned by a layout, the same lines are no cut shape.
    d_->kind = DOC_LAYOUT;
    oneup_outline(d, true, false, nullptr, 0.0f, &outline);
    EXPECT_EQ(outline, nullptr);
    msgcode_clear();
}

// The tool lines of a tooling document's design are outlined in whatever
// section class they sit: 0, 3, 5 or 100 alike give the 80 x 40 outline.
TEST_F(OneupOutline, ToolLinesInSectionsOfAnyClass)
{
    d_->kind = 6;
    for (int cls : {0, 3, 5, 100}) {
        char name[16];
        std::snprintf(name, sizeof name, "T%d.KVD", cls);
        zdoc_tag* d = doc_open_named(d_, name);
        d->kind = DOC_DESIGN;
        d->open = 1;
        d->unit = 1.0f;
        d->in_use = 1;
        d->root = section_node_new("");
        zitemtree* s = add_section(d->root, "S", 100, cls);
        const float pts[5][2] = {{0, 0}, {80, 0}, {80, 40}, {0, 40}, {0, 0}};
        for (int k = 0; k < 4; ++k)
            add_line(d, s, 100 * (k + 1), pts[k][0], pts[k][1], pts[k + 1][0], pts[k + 1][1], 103);
        msgcode_clear();
        zitem* outline = nullptr;
        EXPECT_EQ(oneup_outline_get(d, 0.0f, &outline), 1) << "class " << cls;
        EXPECT_NEAR(outline ? std::fabs(path_signed_area(outline)) : 0.0, 3200.0, 1.0) << "class " << cls;
        itemlist_free(&outline);
        msgcode_clear();
    }
}

// A start tolerance above the ladder's top is tried after 3: a 3.2 mm gap
// closes with 3.5 but on no rung of the default order (UINPTH); a shape
// exactly 5 wide is not small; an outline of rule type 99 comes back as 1;
// a clockwise outline has the same centroid.
TEST_F(OneupOutline, StartToleranceAboveTheLadderAndBoundaries)
{
    zdoc_tag* d = design("G.KVD", 100, 50, 3.2f, false);
    zitem* outline = nullptr;
    EXPECT_EQ(oneup_outline_get(d, 0.0f, &outline), 0);
    EXPECT_EQ(outline, nullptr);
    EXPECT_EQ(code(), "UINPTH");
    msgcode_clear();
    ASSERT_EQ(oneup_outline_get(d, 3.5f, &outline), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(outline)), 5000.0, 200.0);
    itemlist_free(&outline);

    zdoc_tag* five = design("F.KVD", 5, 100, 0.0f, false);
    ASSERT_EQ(oneup_outline_get(five, 0.0f, &outline), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(outline)), 500.0, 1.0);
    itemlist_free(&outline);

    zdoc_tag* r99 = doc_open_named(d_, "R.KVD");
    r99->kind = DOC_DESIGN;
    r99->open = 1;
    r99->unit = 1.0f;
    r99->in_use = 1;
    r99->root = section_node_new("");
    zitemtree* s = add_section(r99->root, "S", 100);
    // Clockwise: (0,0) -> (0,40) -> (60,40) -> (60,0) -> (0,0), rule type 99.
    add_line(r99, s, 100, 0, 0, 0, 40, 99);
    add_line(r99, s, 200, 0, 40, 60, 40, 99);
    add_line(r99, s, 300, 60, 40, 60, 0, 99);
    add_line(r99, s, 400, 60, 0, 0, 0, 99);
    msgcode_clear();
    ASSERT_EQ(oneup_outline_get(r99, 0.0f, &outline), 1);
    for (zitem* it = outline; it; it = it->link) EXPECT_EQ(it->type, 1);
    itemlist_free(&outline);
    zcoord_tag c;
    ASSERT_EQ(oneup_outline_centroid(r99, nullptr, &c), 1);
    EXPECT_NEAR(c.x, 30.0f, 0.05f);
    EXPECT_NEAR(c.y, 20.0f, 0.05f);
}

// A square in the corner of a 100 x 100 box (a short cut far off at its top
// left widens the box): the target is 1250, halved 625. A 25 x 25 square
// (area 625) is kept on the halved target; 24.9 x 24.9 (620.01) is not, even
// after the unfiltered retry (UINPTH); 40 x 40 reaches the first target.
TEST_F(OneupOutline, HalvedTargetIsTheBoundary)
{
    struct Case {
        const char* name;
        float side;
        int ok;
    } cases[] = {{"Q25.KVD", 25.0f, 1}, {"Q249.KVD", 24.9f, 0}, {"Q40.KVD", 40.0f, 1}};
    for (const Case& c : cases) {
        zdoc_tag* d = doc_open_named(d_, c.name);
        d->kind = DOC_DESIGN;
        d->open = 1;
        d->unit = 1.0f;
        d->in_use = 1;
        d->root = section_node_new("");
        zitemtree* s = add_section(d->root, "S", 100);
        const float x0 = 100.0f - c.side;
        add_line(d, s, 100, x0, 0, 100, 0);
        add_line(d, s, 200, 100, 0, 100, c.side);
        add_line(d, s, 300, 100, c.side, x0, c.side);
        add_line(d, s, 400, x0, c.side, x0, 0);
        add_line(d, s, 500, 0, 100, 1, 100);
        msgcode_clear();
        zitem* outline = nullptr;
        EXPECT_EQ(oneup_outline_get(d, 0.0f, &outline), c.ok) << c.name;
        EXPECT_EQ(code(), c.ok ? "      " : "UINPTH") << c.name;
        if (c.ok) EXPECT_NEAR(path_signed_area(outline), c.side * c.side, 0.01) << c.name;
        else EXPECT_EQ(outline, nullptr);
        itemlist_free(&outline);
        msgcode_clear();
    }
}

}  // namespace
