// Rubber pieces laid flat along their slits.

#include "kernel/tooling/rubber_slits.h"

#include <cmath>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/tooling/rubber_edit.h"
#include "kernel/tooling/rubber_layout_names.h"
#include "kernel/tooling/rubber_numbering.h"
#include "kernel/tooling/rubber_test_fixture.h"

namespace {

class RubberSlitTest : public RubberTest {
protected:
    // An L of rubber edges, 100 long and 20 wide each way, with a slit from
    // its outer corner to 1 short of its inner corner.
    zitemtree* l_with_slit(zitemtree* type, const char* name, int line)
    {
        zitemtree* p = add_section(type, name, line);
        const float pts[][2] = {{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 100}, {0, 100}};
        for (int i = 0; i < 6; ++i) {
            const float* a = pts[i];
            const float* b = pts[(i + 1) % 6];
            add_line(d_, p, 100 * (i + 1), a[0], a[1], b[0], b[1], RUBBER_LT_EDGE);
        }
        add_line(d_, p, 700, 0, 0, 19, 19, RUBBER_LT_SLIT);
        add_line(d_, p, 800, 19, 19, 0, 0, RUBBER_LT_SLIT);
        return p;
    }
    // The same L behind a lead-in: lines of another type from the lead
    // point to the start of the ring of edges, which begins at the slit's
    // corner; gap leaves the lead-in open halfway, dx moves it all.
    zitemtree* ring_with_lead(zitemtree* type, const char* name, int line, zcoord_tag lead, bool gap = false,
                              float dx = 0)
    {
        zitemtree* p = add_section(type, name, line);
        const zcoord_tag mid{lead.x / 2, lead.y / 2};
        add_line(d_, p, 100, dx + lead.x, lead.y, dx + mid.x, mid.y, 1);
        add_line(d_, p, 200, dx + (gap ? mid.x + 1 : mid.x), mid.y, dx, 0, 1);
        const float pts[][2] = {{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 100}, {0, 100}};
        for (int i = 0; i < 6; ++i)
            add_line(d_, p, 300 + 100 * i, dx + pts[i][0], pts[i][1], dx + pts[(i + 1) % 6][0], pts[(i + 1) % 6][1],
                     RUBBER_LT_EDGE);
        add_line(d_, p, 900, dx, 0, dx + 19, 19, RUBBER_LT_SLIT);
        add_line(d_, p, 1000, dx + 19, 19, dx, 0, RUBBER_LT_SLIT);
        return p;
    }
    // A layout piece in "RLAYOUT" cut from the list turned by 30 degrees.
    zitemtree* layout_cut(const zitem* list, const char* name, int line)
    {
        zitemtree* layout = section_find_child(d_, d_->root, "RLAYOUT");
        if (layout == nullptr)
            layout = add_section(add_section(d_->root, "RLAYOUT", 3000), "S1RT1", 100);
        else
            layout = section_find_child(d_, layout, "S1RT1");
        zitemtree* cut = add_section(layout, name, line);
        const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
        const ztransform_tag place{300, 50, c, -s, s, c};
        int at = 100;
        for (const zitem* it = list; it != nullptr; it = it->link, at += 100) {
            zcoord_tag a{}, b{};
            xform_apply_point(item_start_point_val(it).x, item_start_point_val(it).y, &place, &a);
            xform_apply_point(item_end_point_val(it).x, item_end_point_val(it).y, &place, &b);
            add_line(d_, cut, at, a.x, a.y, b.x, b.y, it->type);
        }
        return cut;
    }
    static std::string name_of(const zitemtree* node)
    {
        char name[SECTION_NAME_LEN + 1];
        rubber_section_name(node, name);
        return name;
    }
    static zsize_tag box(zitem* list)
    {
        zsize_tag b{};
        itemlist_extent(list, &b);
        return b;
    }
};

TEST_F(RubberSlitTest, AnLCutAlongItsSlitLiesFlatAsOneStrip)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* p = l_with_slit(t, "R1N1", 100);
    bool turned = false;
    zitem* flat = rubber_piece_flat_outline(d_, p, &turned);
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(turned);
    // The arms turn about the hinge at the inner corner: their inner edges
    // (80 each) and the hinge make the strip's length.
    const zsize_tag b = box(flat);
    EXPECT_NEAR(b.xmax - b.xmin, 161.0f, 0.05f);
    EXPECT_NEAR(b.ymax - b.ymin, 20.0f, 0.01f);
    EXPECT_NEAR(std::fabs(path_signed_area(flat)), 161.0 * 20.0, 1.0);
    for (zitem* it = flat; it; it = it->link)
        EXPECT_EQ(it->type, RUBBER_LT_EDGE);   // no hinge, no slit left
    itemlist_free(&flat);
}

TEST_F(RubberSlitTest, SlitsGoBackAfterTheirStartAndAGapIsClosedOnce)
{
    // A square, its slit taken out: it goes back after the item ending at
    // the slit's start, followed by its reverse.
    zitem* chain = nullptr;
    const float sq[][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i)
        itemlist_append(&chain, item_new_line_xy(sq[i][0], sq[i][1], sq[(i + 1) % 4][0], sq[(i + 1) % 4][1]));
    zitem* slit = item_new_line_xy(10, 0, 5, 5);
    rubber_slits_reinsert(&chain, slit);
    const float want[][4] = {{0, 0, 10, 0}, {10, 0, 5, 5}, {5, 5, 10, 0}, {10, 0, 10, 10}};
    int k = 0;
    for (zitem* it = chain; it && k < 4; it = it->link, ++k) {
        EXPECT_NEAR(item_start_point_val(it).x, want[k][0], 1e-6);
        EXPECT_NEAR(item_end_point_val(it).y, want[k][3], 1e-6);
    }
    EXPECT_EQ(itemlist_count(chain), 6);

    // The square without its left side but with an out-and-back pair at the
    // gap: the pair goes with its slit, and a slit line closes the gap.
    zitem* open = nullptr;
    itemlist_append(&open, item_new_line_xy(0, 0, 10, 0));
    itemlist_append(&open, item_new_line_xy(10, 0, 10, 10));
    itemlist_append(&open, item_new_line_xy(10, 10, 0, 10));
    itemlist_append(&open, item_new_line_xy(0, 10, 3, 5));
    itemlist_append(&open, item_new_line_xy(3, 5, 0, 10));
    zitem* slits = item_new_line_xy(0, 10, 3, 5);
    EXPECT_TRUE(rubber_slit_split_tidy(&open, &slits));
    EXPECT_EQ(slits, nullptr);
    ASSERT_EQ(itemlist_count(open), 4);
    zitem* last = nullptr;
    itemlist_tail(open, &last);
    EXPECT_EQ(last->type, RUBBER_LT_SLIT);
    EXPECT_NEAR(item_end_point_val(last).y, 0.0f, 1e-6);
    EXPECT_FALSE(rubber_slit_split_tidy(&open, &slits));   // closed now
    itemlist_free(&open);
    itemlist_free(&chain);
    itemlist_free(&slit);
}

TEST_F(RubberSlitTest, TheLayoutPieceOfASlitPieceTakesItsNumber)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* p = l_with_slit(t, "R1N1", 100);
    bool turned = false;
    zitem* flat = rubber_piece_flat_outline(d_, p, &turned);
    ASSERT_NE(flat, nullptr);
    // The strip as the layout cuts it: turned by 30 degrees and moved.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    const ztransform_tag place{300, 50, c, -s, s, c};
    itemlist_transform(&place, flat);
    zitemtree* layout = add_section(d_->root, "RLAYOUT", 3000);
    zitemtree* sheet = add_section(layout, "S1RT1", 100);
    zitemtree* cut = add_section(sheet, "R1", 100);
    int line = 100;
    for (zitem* it = flat; it != nullptr; it = it->link, line += 100) {
        const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
        add_line(d_, cut, line, a.x, a.y, b.x, b.y, RUBBER_LT_EDGE);
    }
    itemlist_free(&flat);
    rubber_layout_names_of_piece(d_, p);
    char name[SECTION_NAME_LEN + 1];
    rubber_section_name(cut, name);
    EXPECT_STREQ(name, "R1N1");
}

TEST_F(RubberSlitTest, AUWithTwoSlitsLiesFlatAsOneStrip)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* p = add_section(t, "R1N1", 100);
    const float pts[][2] = {{0, 0}, {100, 0}, {100, 60}, {80, 60}, {80, 20}, {20, 20}, {20, 60}, {0, 60}};
    int line = 100;
    for (int i = 0; i < 8; ++i, line += 100) {
        const float* a = pts[i];
        const float* b = pts[(i + 1) % 8];
        add_line(d_, p, line, a[0], a[1], b[0], b[1], RUBBER_LT_EDGE);
        // The slits follow the outer corners they start from.
        if (i == 0) {
            add_line(d_, p, line += 100, 100, 0, 81, 19, RUBBER_LT_SLIT);
            add_line(d_, p, line += 100, 81, 19, 100, 0, RUBBER_LT_SLIT);
        }
        if (i == 7) {
            add_line(d_, p, line += 100, 0, 0, 19, 19, RUBBER_LT_SLIT);
            add_line(d_, p, line += 100, 19, 19, 0, 0, RUBBER_LT_SLIT);
        }
    }
    bool turned = false;
    zitem* flat = rubber_piece_flat_outline(d_, p, &turned);
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(turned);
    const zsize_tag b = box(flat);
    EXPECT_NEAR(b.ymax - b.ymin, 20.0f, 0.01f);
    // The inner edges (40, 60, 40) and 1 at each hinge, as for the L.
    EXPECT_NEAR(b.xmax - b.xmin, 142.0f, 0.05f);
    EXPECT_NEAR(std::fabs(path_signed_area(flat)), 20.0 * (b.xmax - b.xmin), 1.0);
    itemlist_free(&flat);
}

TEST_F(RubberSlitTest, OddSlitPiecesGiveSomeOutlineOrNone)
{
    struct Line {
        float x0, y0, x1, y1;
        int type;
    };
    const std::vector<std::vector<Line>> cases = {
        // Nothing but a slit.
        {{0, 0, 5, 5, RUBBER_LT_SLIT}, {5, 5, 0, 0, RUBBER_LT_SLIT}},
        // An open run of edges with a slit.
        {{0, 0, 50, 0, RUBBER_LT_EDGE}, {50, 0, 50, 20, RUBBER_LT_EDGE},
         {50, 20, 40, 10, RUBBER_LT_SLIT}, {40, 10, 50, 20, RUBBER_LT_SLIT}},
        // A slit whose tip lies on a corner of the outline.
        {{0, 0, 50, 0, RUBBER_LT_EDGE}, {50, 0, 50, 20, RUBBER_LT_EDGE}, {50, 20, 0, 20, RUBBER_LT_EDGE},
         {0, 20, 0, 0, RUBBER_LT_EDGE}, {0, 0, 50, 20, RUBBER_LT_SLIT}, {50, 20, 0, 0, RUBBER_LT_SLIT}},
        // A slit starting where no edge ends.
        {{0, 0, 50, 0, RUBBER_LT_EDGE}, {50, 0, 50, 20, RUBBER_LT_EDGE}, {50, 20, 0, 20, RUBBER_LT_EDGE},
         {0, 20, 0, 0, RUBBER_LT_EDGE}, {25, 30, 25, 10, RUBBER_LT_SLIT}, {25, 10, 25, 30, RUBBER_LT_SLIT}},
    };
    zitemtree* t = add_section(rubber_, "RT1", 100);
    int n = 0;
    for (const std::vector<Line>& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "R" + std::to_string(++n) + "N1";
        zitemtree* p = add_section(t, name.c_str(), 100 * n);
        int line = 100;
        for (const Line& l : c)
            add_line(d_, p, line += 100, l.x0, l.y0, l.x1, l.y1, l.type);
        bool turned = false;
        zitem* flat = rubber_piece_flat_outline(d_, p, &turned);
        for (const zitem* it = flat; it != nullptr; it = it->link)
            EXPECT_TRUE(item_is_curve(it));
        itemlist_free(&flat);
        EXPECT_EQ(code(), "      ");
    }
}

TEST_F(RubberSlitTest, ARingBehindALeadInLiesFlatAsItsStripAndSharesItsNumber)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* p = ring_with_lead(t, "R1", 100, {-10, -10});
    bool turned = false;
    zitem* flat = rubber_piece_flat_outline(d_, p, &turned);
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(turned);
    // The lead-in leaves no trace: the strip of the L alone.
    const zsize_tag b = box(flat);
    EXPECT_NEAR(b.xmax - b.xmin, 161.0f, 0.05f);
    EXPECT_NEAR(b.ymax - b.ymin, 20.0f, 0.01f);
    EXPECT_NEAR(std::fabs(path_signed_area(flat)), 161.0 * 20.0, 1.0);
    for (zitem* it = flat; it; it = it->link)
        EXPECT_EQ(it->type, RUBBER_LT_EDGE);

    // A shifted copy shares the number; a plain L (no lead-in) is another
    // outline, smaller by its box (100 against 110), so it comes second.
    zitemtree* copy = ring_with_lead(t, "R2", 200, {-10, -10}, false, 250);
    l_with_slit(t, "R3", 300);
    rubber_numbering_ensure(d_);
    EXPECT_EQ(name_of(p), "R1N1");
    EXPECT_EQ(name_of(copy), "R2N1");
    EXPECT_EQ(name_of(section_find_line(t, 300)), "R3N2");

    // The layout's piece cut from the strip, turned, takes the ring's number
    // (the L lies flat as the same strip, but the ring's entry is first).
    zitemtree* cut = layout_cut(flat, "R1", 100);
    zitemtree* odd = layout_cut(nullptr, "R2", 200);
    add_line(d_, odd, 100, 0, 0, 10, 0, RUBBER_LT_EDGE);
    add_line(d_, odd, 200, 10, 0, 10, 10, RUBBER_LT_EDGE);
    add_line(d_, odd, 300, 10, 10, 0, 0, RUBBER_LT_EDGE);
    itemlist_free(&flat);
    rubber_layout_names_refresh(d_, 0, false);
    EXPECT_EQ(name_of(cut), "R1N1");
    EXPECT_EQ(name_of(odd), "R2N0");   // matches no piece
}

TEST_F(RubberSlitTest, ARingWhoseLeadInIsOpenKeepsItsOutlineWithoutTheSlits)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* p = ring_with_lead(t, "R1", 100, {-10, -10}, true);
    bool turned = false;
    zitem* flat = rubber_piece_flat_outline(d_, p, &turned);
    ASSERT_NE(flat, nullptr);
    EXPECT_FALSE(turned);
    ASSERT_EQ(itemlist_count(flat), 8);   // lead-in and ring, no slit
    const zsize_tag b = box(flat);
    EXPECT_NEAR(b.xmin, -10.0f, 1e-4);
    EXPECT_NEAR(b.xmax, 100.0f, 1e-4);
    EXPECT_NEAR(b.ymax, 100.0f, 1e-4);
    for (zitem* it = flat; it; it = it->link)
        EXPECT_NE(it->type, RUBBER_LT_SLIT);

    // Its layout piece is the outline as it stands, turned.
    rubber_numbering_ensure(d_);
    EXPECT_EQ(name_of(p), "R1N1");
    zitemtree* cut = layout_cut(flat, "R1", 100);
    itemlist_free(&flat);
    rubber_layout_names_refresh(d_, 0, false);
    EXPECT_EQ(name_of(cut), "R1N1");
}

}  // namespace
