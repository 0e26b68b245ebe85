// Tests of one-up placement and the design layer: where a new one-up goes on
// the sheet, grain turns and side mirrors, the 300 one-up limit of pasted
// groups, renumbering after deletions, and the sheet section.

#include "kernel/layout/oneup_place.h"

#include "kernel/geom/xform.h"
#include "kernel/layout/design_layer.h"
#include "kernel/layout/layout_scan.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/layout/sheet_sections.h"
#include "kernel/model/extent.h"

namespace {

// Fixture for the tests below: it adds a sheet with margins to the layout d_ of the base fixture,
// and helpers that read a one-up's transform or box by its line in l1_.
class OneupPlace : public LayoutTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, because sheet() writes variables into d_.
        LayoutTest::SetUp();
        // Left and bottom margins differ (10 and 15), so a mix-up of the two axes shows in the
        // expected corners.
        sheet(1000, 700, 10, 15, 10, 10);
    }
    // The margins are passed in the order left, bottom, right, top. Tests call it again to replace
    // the sheet of SetUp.
    void sheet(float w, float h, float left, float bottom, float right, float top)
    {
        var_set_real(d_, "LAY.SHT1.SIZEX", w);
        var_set_real(d_, "LAY.SHT1.SIZEY", h);
        var_set_real(d_, "LAY.SHT1.LEFT", left);
        var_set_real(d_, "LAY.SHT1.BOTTOM", bottom);
        var_set_real(d_, "LAY.SHT1.RIGHT", right);
        var_set_real(d_, "LAY.SHT1.TOP", top);
    }
    const ztransform_tag& placement_at(int line)
    {
        zitemtree* n = section_find_line(l1_, line);
        EXPECT_NE(n, nullptr) << line;
        return n->header->placement->xform;
    }
    // Reads the extent stored in the node, so it also checks that inserting a one-up sets its box
    // on the sheet.
    zsize_tag box_at(int line)
    {
        zitemtree* n = section_find_line(l1_, line);
        return n->extent;
    }
};

// Equal grains and sides leave the design unturned, so only the shift is tested. The second copy
// needs 110 + 5 + 100 = 215 across, well inside 1000 - 10, and therefore goes to the right instead
// of above.
TEST_F(OneupPlace, FirstOneupSitsAtTheMarginsThenBesideTheOthers)
{
    zdoc_tag* a = embed("A.KVD", 100, 50);
    var_set_real(d_, "GRAIN", 1);
    var_set_real(a, "GRAIN", 1);
    var_set_real(d_, "SIDE", 1);
    var_set_real(a, "SIDE", 1);
    EXPECT_EQ(layout_oneup_place(a, false, 5, 5), 1);
    zsize_tag b = box_at(100);
    EXPECT_NEAR(b.xmin, 10.0f, 1e-3);
    EXPECT_NEAR(b.ymin, 15.0f, 1e-3);
    EXPECT_EQ(layout_oneup_place(a, false, 5, 5), 1);
    b = box_at(200);
    EXPECT_NEAR(b.xmin, 115.0f, 1e-3);   // right of the first with the gap
    EXPECT_NEAR(b.ymin, 15.0f, 1e-3);
    zitemtree* n = section_find_line(l1_, 200);
    // Names are compared over ten characters because the field is padded with blanks.
    EXPECT_EQ(std::string(n->header->name, 10), "N2        ");
    EXPECT_EQ(n->header->sclass, 1);
    EXPECT_EQ(l1_count_oneups(d_), 2);
}

TEST_F(OneupPlace, PlacingADesignResetsItsRunStateAndUnit)
{
    // A design about to be placed starts its runs afresh: "ZRERUN" -1, the
    // rerun mark cleared, and the unit factor taken from its "UNI$".
    zdoc_tag* a = embed("A.KVD", 100, 50);
    // Values that differ from the expected ones, so that a reset left out would show.
    a->rerun_mark = 1;
    var_set_real(a, "ZRERUN", 3);
    var_set_string(a, "UNI$", "I");
    ASSERT_EQ(layout_oneup_place(a, false, 5, 5), 1);
    EXPECT_EQ(a->rerun_mark, 0);
    float rerun = 0.0f;
    EXPECT_TRUE(var_get_real(a, "ZRERUN", &rerun));
    EXPECT_EQ(rerun, -1.0f);
    EXPECT_EQ(a->unit, 25.4f);
    // A design without lines is not placed; the answer is still 1.
    zdoc_tag* empty = doc_open_named(d_, "E.KVD");
    empty->kind = DOC_DESIGN;
    empty->unit = 1.0f;
    // A root without entries gives the design no extent, which is the case where
    // layout_oneup_place returns before it inserts a section.
    empty->root = section_node_new("");
    empty->rerun_mark = 1;
    EXPECT_EQ(layout_oneup_place(empty, false, 5, 5), 1);
    // The mark is cleared even here, as the reset comes before the check for lines.
    EXPECT_EQ(empty->rerun_mark, 0);
    // Still only the one-up of the first design.
    EXPECT_EQ(l1_count_oneups(d_), 1);
}

// Checks the four matrix terms for a turn, a turn with mirror, and a mirror alone. Each design has
// its own name, so the grain and side set for one do not reach another.
TEST_F(OneupPlace, GrainAndSideTurnAndMirror)
{
    struct Case {
        int layout_side, design_side;
        float a, b, c, d;
    } cases[] = {
        {1, 1, 0, 1, -1, 0},    // same side: a quarter turn
        {1, -1, 0, 1, 1, 0},    // opposite sides: turned and mirrored
    };
    for (const Case& k : cases) {
        zdoc_tag* a = embed(k.design_side > 0 ? "A.KVD" : "B.KVD", 100, 50);
        var_set_real(d_, "GRAIN", 1);
        var_set_real(a, "GRAIN", 2);
        var_set_real(d_, "SIDE", static_cast<float>(k.layout_side));
        var_set_real(a, "SIDE", static_cast<float>(k.design_side));
        ASSERT_EQ(layout_oneup_place(a, false, 5, 5), 1);
        // The look-ups of variables during placing must leave no message code behind.
        EXPECT_EQ(code(), "      ");
        // The newest one-up has the highest line, so the last line finds it in each pass.
        const ztransform_tag& t = placement_at(section_last_line(l1_));
        EXPECT_FLOAT_EQ(t.a, k.a);
        EXPECT_FLOAT_EQ(t.b, k.b);
        EXPECT_FLOAT_EQ(t.c, k.c);
        EXPECT_FLOAT_EQ(t.d, k.d);
    }
    // Equal grain, opposite sides: mirrored in x only.
    zdoc_tag* c = embed("C.KVD", 100, 50);
    // The layout still has grain 1 and side 1 from the loop, so grain 1 with side -1 gives a
    // mirror and no turn.
    var_set_real(c, "GRAIN", 1);
    var_set_real(c, "SIDE", -1);
    ASSERT_EQ(layout_oneup_place(c, false, 5, 5), 1);
    const ztransform_tag& t = placement_at(section_last_line(l1_));
    EXPECT_FLOAT_EQ(t.a, -1.0f);
    EXPECT_FLOAT_EQ(t.d, 1.0f);
}

// The first copy covers x 10 to 110 and y 5 to 55. A second would need 215 across where 210 is
// usable, and 110 along where 55 is usable, so it is parked with its right edge at 0.
TEST_F(OneupPlace, FullSheetParksTheOneupLeftOfIt)
{
    sheet(220, 60, 10, 5, 10, 5);
    zdoc_tag* a = embed("A.KVD", 100, 50);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(layout_oneup_place(a, false, 5, 5), 1);
    zsize_tag b = box_at(200);
    EXPECT_NEAR(b.xmax, 0.0f, 1e-3);
    // The parked copy starts at -100; the third ends one gap of 5 further left.
    ASSERT_EQ(layout_oneup_place(a, false, 5, 5), 1);
    b = box_at(300);
    EXPECT_NEAR(b.xmax, -105.0f, 1e-3);   // left of the parked one, less the gap
}

TEST_F(OneupPlace, PastedGroupsStopAtThreeHundredOneups)
{
    embed("A.KVD", 10, 10);
    for (int i = 1; i <= 295; ++i) place("A.KVD", 100 * i, 12.0f * i, 0);
    zitemtree* paste = add_section(d_->root, "PASTE", 20000);
    zitemtree* inner = l1_;
    // place() works on l1_, so the member is pointed at the paste section for a moment and then
    // put back.
    l1_ = paste;
    for (int i = 1; i <= 6; ++i) place("A.KVD", 100 * i, 0, 20.0f * i);
    l1_ = inner;
    // 295 + 6 is 301, so the whole group is refused and the count stays at 295.
    layout_renumber_groups(paste, 6);
    EXPECT_EQ(code(), "UILSPA");
    EXPECT_EQ(l1_count_oneups(d_), 295);
    msgcode_clear();
    // The buffer still holds six sections while the count says five. The total passes the first
    // check, and the limit inside the loop keeps the sixth out.
    layout_renumber_groups(paste, 5);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(l1_count_oneups(d_), 300);
    zitemtree* n = section_find_line(l1_, 30000);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(n->header->name, 10), "N300      ");
}

// Each one-up at 100 * i has a knife section one line behind it. Deleting 200 and 300 leaves the
// one-ups 100, 400 and 500, which must become 100, 200 and 300.
TEST_F(OneupPlace, RenumberingAfterDeletionsKeepsKnivesBehindTheirOneup)
{
    embed("A.KVD", 10, 10);
    for (int i = 1; i <= 5; ++i) {
        place("A.KVD", 100 * i, 20.0f * i, 0);
        add_section(l1_, "KNIFE", 100 * i + 1);
    }
    // Only the one-up's own line is deleted; the knife sections at 201 and 301 remain without it.
    section_delete_line(l1_, 200);
    section_delete_line(l1_, 300);
    l1_renumber_oneups();
    int16_t ranges[2] = {0, 30000};
    int16_t lines[10];
    ASSERT_EQ(l1_oneup_lines(d_, ranges, 1, lines, 10), 3);
    EXPECT_EQ(lines[0], 100);
    EXPECT_EQ(lines[1], 200);
    EXPECT_EQ(lines[2], 300);
    zitemtree* n = section_find_line(l1_, 300);
    EXPECT_EQ(std::string(n->header->name, 10), "N3        ");
    // The shift was 20 * 5 when placed, which proves that renumbering changed the line and name
    // but kept the placement.
    EXPECT_NEAR(n->header->placement->xform.tx, 100.0f, 1e-4);   // the fifth one-up
    // The knife sections of the deleted one-ups follow the first one-up.
    zitemtree* k = section_find_line(l1_, 101);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(std::string(k->header->name, 5), "KNIFE");
    // The last one-up must still have a section directly behind it at its new number.
    EXPECT_NE(section_find_line(l1_, 301), nullptr);
}

// All four margins differ, so each expected value can come from one variable only.
TEST_F(OneupPlace, SheetSectionAndTrim)
{
    zitemtree* sheet_node = add_section(d_->root, "SHEET", 50);
    sheet(1000, 700, 20, 30, 10, 40);
    sheet_build(d_);
    zitemtree* edge = section_find_line(sheet_node, 100);
    zitemtree* usable = section_find_line(sheet_node, 200);
    ASSERT_NE(edge, nullptr);
    ASSERT_NE(usable, nullptr);
    EXPECT_EQ(std::string(edge->header->name, 4), "EDGE");
    EXPECT_EQ(section_find_line(edge, 100)->item->type, 98);
    EXPECT_EQ(section_find_line(usable, 100)->item->type, 97);
    float w = 0, h = 0;
    EXPECT_EQ(sheet_size_query(d_, &w, &h), 1);
    EXPECT_FLOAT_EQ(w, 1000.0f);
    EXPECT_FLOAT_EQ(h, 700.0f);
    float l, r, b, t;
    // With a negative side the margins come back as stored and the sheet is not mirrored.
    var_set_real(d_, "SIDE", -1);
    EXPECT_EQ(sheet_trim_margins(d_, &l, &r, &b, &t), 1);
    EXPECT_FLOAT_EQ(l, 20.0f);
    EXPECT_FLOAT_EQ(r, 10.0f);
    EXPECT_FLOAT_EQ(b, 30.0f);
    EXPECT_FLOAT_EQ(t, 40.0f);
    ztransform_tag st;
    EXPECT_EQ(sheet_transform(d_, &st), 1);
    EXPECT_FLOAT_EQ(st.a, 1.0f);
    // "SIDE" of 1 or more exchanges left and right and mirrors the sheet
    // about its right edge.
    var_set_real(d_, "SIDE", 1);
    sheet_trim_margins(d_, &l, &r, &b, &t);
    EXPECT_FLOAT_EQ(l, 10.0f);
    EXPECT_FLOAT_EQ(r, 20.0f);
    EXPECT_EQ(sheet_transform(d_, &st), 1);
    EXPECT_FLOAT_EQ(st.a, -1.0f);
    // The right edge at x = 1000 must land on 0, so the mirrored sheet covers the same range of x
    // as before.
    zcoord_tag p;
    xform_apply_point(1000.0f, 0.0f, &st, &p);
    EXPECT_NEAR(p.x, 0.0f, 1e-3);

    // A design document is not a layout with a sheet; both queries answer -1 for it.
    zdoc_tag* design = embed("A.KVD", 10, 10);
    EXPECT_EQ(sheet_trim_margins(design, &l, &r, &b, &t), -1);
    EXPECT_EQ(sheet_size_query(design, &w, &h), -1);
}

// Two documents are brought to the same name after they were placed, then merged. The placements
// must point at the one that remains, and its use count must take over those of the other.
TEST_F(OneupPlace, DesignsOfTheSameNameAreMerged)
{
    zdoc_tag* a = embed("A.KVD", 100, 50);
    zdoc_tag* twin = embed("TWIN.KVD", 100, 50);
    zdoc_tag* b = embed("B.KVD", 30, 30);
    place("A.KVD", 100, 0, 0);
    place("TWIN.KVD", 200, 200, 0);
    place("TWIN.KVD", 300, 400, 0);
    place("B.KVD", 400, 600, 0);
    // Renamed only after place() has used the old name. The lower case checks that names match
    // without regard to case.
    std::strcpy(twin->name, "a.kvd");
    // The document passed in is not a duplicate, so it is returned itself.
    EXPECT_EQ(layout_designs_dedupe(d_, b), b);
    int designs = 0;
    for (zdoc_tag* d = d_->next; d; d = d->next) ++designs;
    EXPECT_EQ(designs, 2);
    // One placement of its own plus the two taken over from the twin.
    EXPECT_EQ(a->use_count, 3);
    for (int line : {100, 200, 300}) EXPECT_EQ(section_find_line(l1_, line)->header->placement->doc, a) << line;
    EXPECT_EQ(section_find_line(l1_, 400)->header->placement->doc, b);

    // A design merged away hands back the one that stands for it.
    zdoc_tag* again = embed("AGAIN.KVD", 10, 10);
    place("AGAIN.KVD", 500, 800, 0);
    std::strcpy(again->name, "B.KVD");
    // Callers should go on with the returned document, since the one they passed may have been
    // merged into another.
    EXPECT_EQ(layout_designs_dedupe(d_, again), b);
    EXPECT_EQ(b->use_count, 2);
}

// The copies cover 0 to 100 and 200 to 300 in x, and 0 to 50 and 10 to 60 in y, so the whole box
// reaches 300 and 60. The last argument of place() is the key: 2 selects the second copy alone,
// and 3 matches nothing and gives 0.
TEST_F(OneupPlace, ExtentOfTheDesignLayer)
{
    embed("A.KVD", 100, 50);
    place("A.KVD", 100, 0, 0, 1);
    place("A.KVD", 200, 200, 10, 2);
    zsize_tag box;
    ASSERT_EQ(l1_extent_at(0, &box), 1);
    EXPECT_NEAR(box.xmin, 0.0f, 1e-3);
    EXPECT_NEAR(box.xmax, 300.0f, 1e-3);
    EXPECT_NEAR(box.ymax, 60.0f, 1e-3);
    ASSERT_EQ(l1_extent_by_key(2, &box), 1);
    EXPECT_NEAR(box.xmin, 200.0f, 1e-3);
    EXPECT_EQ(l1_extent_by_key(3, &box), 0);
}

// The rules of a design's layers: rule types 1 and 99 (not creases, not
// specks), from every top-level section, or from those its print item
// prints on.
TEST_F(OneupPlace, RulesOfTheDesignLayers)
{
    zdoc_tag* d = embed("R.KVD", 100, 50, 1);
    zitemtree* s = section_find_child(d, d->root, "S");
    ASSERT_NE(s, nullptr);
    add_line(d, s, 500, 50, 0, 50, 50, 2);        // crease: not a layer rule
    // Only 0.003 long, so it must be dropped although its type would qualify.
    add_line(d, s, 600, 10, 10, 10.003f, 10);     // speck
    zitemtree* o1 = add_section(d->root, "O1", 200);
    add_line(d, o1, 100, 0, 60, 100, 60, 99);
    zitemtree* o2 = add_section(d->root, "O2", 300);
    add_line(d, o2, 100, 0, 70, 100, 70);
    var_set_string(d, "TYPES.I1.OV$", "2");   // position 2: the section at line 200
    msgcode_clear();

    // Items in line order, numbered 1, 2, 3, ...
    auto count_lines = [](zitemtree* tree) {
        zitem* head = nullptr;
        section_item_list(tree, &head);
        int n = 0;
        for (zitem* it = head; it; it = it->link)
            if (it->line != ++n) return -1;
        return n;
    };
    zitemtree* all = design_rules_for_layers(d, 0);
    ASSERT_NE(all, nullptr);
    // Four sides of the rectangle plus one line from each added section; the crease and the speck
    // are left out.
    EXPECT_EQ(count_lines(all), 6);  // the rectangle, O1's type 99 line and O2's line
    itemtree_free(&all);

    zitemtree* item1 = design_rules_for_layers(d, 1);
    ASSERT_NE(item1, nullptr);
    // Four sides plus the type 99 line.
    EXPECT_EQ(count_lines(item1), 5);  // S and O1, not O2
    itemtree_free(&item1);

    zdoc_tag* empty = embed("E.KVD", 100, 50);
    // The tree made by embed() is freed and replaced by an empty section, so no rule can be found;
    // the answer is null with no message code.
    itemtree_free(&empty->root);
    empty->root = section_node_new("");
    EXPECT_EQ(design_rules_for_layers(empty, 0), nullptr);
    EXPECT_EQ(code(), "      ");
}

}  // namespace
