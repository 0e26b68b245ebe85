// Mating groups run as command lines: a group made around a point with its
// five sub-sections, updated with new parameters, several gathered under one
// section, and the refusals.

#include "kernel/draw/mate.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/geom/path_area.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

class MateTest : public DrawCmdTest {
protected:
    void square(float x0, float y0, float side, int first)
    {
        put_line(first, x0, y0, x0 + side, y0);
        put_line(first + 100, x0 + side, y0, x0 + side, y0 + side);
        put_line(first + 200, x0 + side, y0 + side, x0, y0 + side);
        put_line(first + 300, x0, y0 + side, x0, y0);
    }
    // The names of the sub-sections of a group in line order.
    static std::vector<std::string> names(zitemtree* g)
    {
        std::vector<std::string> out;
        for (int line = 100; line <= 500; line += 100) {
            zitemtree* s = section_find_line(g, line);
            std::string n = s && s->header ? std::string(s->header->name, 10) : "-";
            while (!n.empty() && n.back() == ' ') n.pop_back();
            out.push_back(n);
        }
        return out;
    }
    zitemtree* group_named(zitemtree* parent, const char* name) { return section_find_child(doc_, parent, name); }
};

// A new group around a point: L50, WFFFF, NAME1, SIDE2, TEXTA; the outline
// itself (no offset) with the glue-to rule type. The group reads back.
TEST_F(MateTest, NewGroupAroundPoint)
{
    square(0, 0, 10, 100);
    ASSERT_EQ(run("MATE POSition 5 5 DESC 'FLAP'"), "");
    zitemtree* g = group_named(doc_->root, "MATE500");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->header->sclass, 907);
    EXPECT_EQ(names(g), (std::vector<std::string>{"L50", "WFFFF", "NAME1", "SIDE2", "TEXTA"}));
    zitem* outline = section_curve_list(section_find_line(g, 100));
    EXPECT_NEAR(std::fabs(path_signed_area(outline)), 100.0, 0.01);
    for (zitem* it = outline; it; it = it->link) EXPECT_EQ(it->type, 84);
    itemlist_free(&outline);
    zmateparams p;
    ASSERT_TRUE(mate_group_read(doc_, g, &p));
    EXPECT_STREQ(p.desc, "FLAP");
    EXPECT_FALSE(p.show_name);
    EXPECT_EQ(p.line_option, 1);
    EXPECT_EQ(p.side, 2);
    EXPECT_EQ(p.transparency, 50);
    EXPECT_EQ(p.colour, 65535);
    EXPECT_NEAR(p.size, 3.0, 1e-5);
    // The source lines stay where they were.
    EXPECT_NE(section_find_line(doc_->root, 100), nullptr);
}

// A group is known by the beginnings of its sub-section names: a fifth
// section named TEXTA2 is still the anchor section and the group reads back
// and updates; one named TEXTB is not, and the group is left alone.
TEST_F(MateTest, SubSectionNamesAreMatchedByTheirBeginning)
{
    square(0, 0, 10, 100);
    ASSERT_EQ(run("MATE POSition 5 5 DESC 'FLAP'"), "");
    zitemtree* g = group_named(doc_->root, "MATE500");
    ASSERT_NE(g, nullptr);
    zitemtree* anchor = section_find_line(g, 500);
    ASSERT_NE(anchor, nullptr);
    std::memcpy(anchor->header->name, "TEXTA2    ", 10);
    zmateparams p;
    EXPECT_TRUE(mate_group_read(doc_, g, &p));
    ASSERT_EQ(run("MATE UPDate LN 2"), "");
    EXPECT_EQ(names(g)[2], "NAME2");
    std::memcpy(anchor->header->name, "TEXTB     ", 10);
    EXPECT_FALSE(mate_group_read(doc_, g, &p));
    ASSERT_EQ(run("MATE UPDate LN 3"), "");
    EXPECT_EQ(names(g)[2], "NAME2");
}

// UPDate LN 2 adds a width line of length SWIDth, retypes the outline 211 and
// renames NAME1 to NAME2; KEEp 2 1 keeps show-name and turns the side label on.
TEST_F(MateTest, UpdateChangesLineOptionAndFlags)
{
    square(0, 0, 10, 100);
    ASSERT_EQ(run("MATE POSition 5 5 OFFset 1 RGBCOLOR 255 DESC 'A' KEEp 1 0"), "");
    zitemtree* g = group_named(doc_->root, "MATE500");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(names(g)[1], "WFF");
    zitem* outline = section_curve_list(section_find_line(g, 100));
    EXPECT_NEAR(std::fabs(path_signed_area(outline)), 64.0, 0.01);
    itemlist_free(&outline);

    ASSERT_EQ(run("MATE UPDate LN 2 SWIDth 4 KEEp 2 1"), "");
    EXPECT_EQ(names(g), (std::vector<std::string>{"L50", "WFF", "NAME2", "SIDE2", "TEXTA"}));
    zitem* w = section_curve_list(section_find_line(g, 200));
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(item_length(w), 4.0, 1e-4);
    itemlist_free(&w);
    outline = section_curve_list(section_find_line(g, 100));
    for (zitem* it = outline; it; it = it->link) EXPECT_EQ(it->type, 211);
    itemlist_free(&outline);
    zmateparams p;
    ASSERT_TRUE(mate_group_read(doc_, g, &p));
    EXPECT_TRUE(p.show_name);
    EXPECT_TRUE(p.show_side);
    EXPECT_NEAR(p.width, 4.0, 1e-4);
}

// A group made without a width line that UPDate turns to LN 2 without SWIDth
// gets the default width of 0.5: the line runs 0.25 either side of the anchor.
TEST_F(MateTest, UpdateToWidthLineWithoutSwidthTakesTheDefault)
{
    square(0, 0, 10, 100);
    ASSERT_EQ(run("MATE POSition 5 5"), "");
    zitemtree* g = group_named(doc_->root, "MATE500");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(run("MATE UPDate LN 2"), "");
    zitem* w = section_curve_list(section_find_line(g, 200));
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(item_length(w), 0.5, 1e-4);
    itemlist_free(&w);
}

// Three updated groups with ITEMREF are gathered under "MG" as MATE1..MATE3.
TEST_F(MateTest, UpdateGathersGroups)
{
    square(0, 0, 10, 100);
    square(20, 0, 10, 500);
    square(40, 0, 10, 900);
    for (const char* cmd : {"MATE POSition 5 5", "MATE POSition 25 5", "MATE POSition 45 5"})
        ASSERT_EQ(run(cmd), "") << cmd;
    view_.cur_line = 5000;
    ASSERT_EQ(run("MATE UPDate TRANSPT 20 ITEMREF (:,50)"), "");
    zitemtree* mg = group_named(doc_->root, "MG50");
    ASSERT_NE(mg, nullptr);
    for (const char* name : {"MATE1", "MATE2", "MATE3"}) {
        zitemtree* g = group_named(mg, name);
        ASSERT_NE(g, nullptr) << name;
        EXPECT_EQ(g->header->sclass, 907);
        EXPECT_EQ(names(g)[0], "L20");
    }
    EXPECT_EQ(group_named(doc_->root, "MATE1300"), nullptr);
}

// One updated group with ITEMREF moves into a new labelled section named
// from the view's line, and the old group section is gone. When no labelled
// section can be made (its ITEMREF names no section), the group stays where
// it was.
TEST_F(MateTest, UpdateMovesOneGroupOrLeavesItWhereItWas)
{
    square(0, 0, 10, 100);
    ASSERT_EQ(run("MATE POSition 5 5"), "");
    view_.cur_line = 5000;
    ASSERT_EQ(run("MATE UPDate TRANSPT 20 ITEMREF (:,50)"), "");
    zitemtree* g = group_named(doc_->root, "MATE50");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->header->sclass, 907);
    EXPECT_EQ(names(g), (std::vector<std::string>{"L20", "WFFFF", "NAME1", "SIDE2", "TEXTA"}));
    EXPECT_EQ(group_named(doc_->root, "MATE500"), nullptr);

    EXPECT_NE(run("MATE UPDate TRANSPT 30 ITEMREF (:NOSUCH,1)"), "");
    g = group_named(doc_->root, "MATE50");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->first, 5000);
    EXPECT_EQ(g->header->sclass, 907);
    EXPECT_EQ(names(g), (std::vector<std::string>{"L30", "WFFFF", "NAME1", "SIDE2", "TEXTA"}));
}

TEST_F(MateTest, Refusals)
{
    square(0, 0, 10, 100);
    EXPECT_EQ(run("MATE DESC 'X'"), "UIDMIS");
    EXPECT_EQ(run("MATE POSition 50 50"), "UINPTH");
    EXPECT_EQ(run("MATE POSition 5 5 OFFset 6"), "UIKNON");
    EXPECT_EQ(group_named(doc_->root, "MATE500"), nullptr);
}

TEST(MateJoinTest, ChainsJoinEndToEndReversingWhereNeeded)
{
    const zcoord_tag a{0, 0}, b{10, 0}, c{10, 10}, d{20, 10};
    zitem* list = nullptr;
    itemlist_append(&list, item_new_line_typed(&c, &b, 1, 0));   // reversed
    itemlist_append(&list, item_new_line_typed(&a, &b, 1, 0));
    itemlist_append(&list, item_new_line_typed(&c, &d, 1, 0));
    zitem* out = chains_join_ends(list, 0.02f);
    int joints = 0;
    for (zitem* it = out; it && it->link; it = it->link) {
        const zcoord_tag e = item_end_point_val(it), s = item_start_point_val(it->link);
        if (std::hypot(e.x - s.x, e.y - s.y) < 0.02f) ++joints;
    }
    EXPECT_EQ(joints, 2);
    itemlist_free(&out);
}

}  // namespace

namespace {

// A section whose last line is 30000 has no line left for the group.
TEST_F(MateTest, NoLineLeftForTheGroup)
{
    square(0, 0, 10, 100);
    put_line(30000, 100, 100, 110, 100);
    EXPECT_EQ(run("MATE POSition 5 5"), "UILSPA");
    EXPECT_EQ(items().size(), 5u);
}

}  // namespace

namespace {

// A group made from picked lines takes those lines out of the design and
// keeps itself, wherever the picked range ends: at the last picked line,
// past the line the new group takes, or around the ITEMREF line the group
// is made at, also when a picked line stands at that line.
TEST_F(MateTest, PickedLinesAreDiscardedAndTheNewGroupStays)
{
    struct Case {
        const char* command;
        const char* group;
    };
    for (const Case& c : {Case{"MATE (:,1)..(:,4)", "MATE500"}, Case{"MATE (:,1)..(:,5)", "MATE500"},
                          Case{"MATE (:,1)..(:,300)", "MATE500"}, Case{"MATE (:,1)..(:,9) ITEMREF (:,6)", "MATE6"},
                          Case{"MATE (:,1)..(:,4) ITEMREF (:,2)", "MATE2"}}) {
        TearDown();   // each case on a fresh document
        SetUp();
        square(0, 0, 10, 100);
        ASSERT_EQ(run(c.command), "") << c.command;
        for (int line = 100; line <= 400; line += 100) {
            zitemtree* at = section_find_line(doc_->root, line);
            EXPECT_TRUE(at == nullptr || at->header != nullptr) << c.command << ": line " << line << " is discarded";
        }
        zitemtree* g = group_named(doc_->root, c.group);
        ASSERT_NE(g, nullptr) << c.command;
        EXPECT_EQ(g->header->sclass, 907) << c.command;
        EXPECT_EQ(names(g), (std::vector<std::string>{"L50", "WFFFF", "NAME1", "SIDE2", "TEXTA"})) << c.command;
        zitem* outline = section_curve_list(section_find_line(g, 100));
        EXPECT_NEAR(std::fabs(path_signed_area(outline)), 100.0, 0.01) << c.command;
        itemlist_free(&outline);
    }
}

}  // namespace
