// Tests of finding the sections of folded designs and faces by name: the
// design section taken from an earlier position when its own is empty, the
// face sections loaded from the tree, and the outline state of a face.

#include "kernel/fold3d/design_sections.h"

#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/fold3d_test_fixture.h"

TEST_F(Fold3dTest, AnEmptySectionFallsBackToAnEarlierPosition)
{
    zfolddesign* d1 = add_design(0);
    zfolddesign* d2 = add_design(0);
    zfolddesign* d3 = add_design(0);
    add_design_section(1, 10);
    zitemtree* s2 = add_design_section(2, 20);
    add_design_section(3, 30);
    zitem* it = line_item(0, 0, 1, 0);
    itemtree_insert_item(doc_, &it, s2);
    folddesign_sections_refresh_all(doc_);
    EXPECT_EQ(d2->section, s2);
    EXPECT_EQ(d1->section, child(unfolded(), "D1"));
    d3->position = 3;   // D3 is empty, D2 is not
    EXPECT_EQ(folddesign_section_get(doc_, d3), s2);
    EXPECT_EQ(d3->position, 2);
    d3->position = 0;
    EXPECT_EQ(folddesign_section_get(doc_, d3), d3->section);
    EXPECT_EQ(folddesign_section_find(doc_, d3), child(unfolded(), "D3"));
}

TEST_F(Fold3dTest, FaceSectionsAreLoadedAgainFromTheTree)
{
    zfolddesign* d = add_design(2);
    design_sections_place(doc_, d, nullptr);
    zface* f2 = d->faces->next;
    zitemtree* node = f2->node;
    ASSERT_NE(node, nullptr);
    // Forget the pointers, as after a restore.
    for (zface* f = d->faces; f; f = f->next) f->node = f->tree = f->print = nullptr, f->outline = nullptr;
    d->section = nullptr;
    folddesign_face_sections_find(doc_, d);
    EXPECT_EQ(f2->node, node);
    folddesign_face_sections_load(doc_, d);
    EXPECT_EQ(f2->tree, child(node, "OUTSIDE"));
    EXPECT_EQ(f2->print, child(node, "PRINT"));
    EXPECT_EQ(f2->backprint, nullptr);
    EXPECT_EQ(f2->inner_tree, nullptr);
    ASSERT_NE(f2->outline, nullptr);
    EXPECT_EQ(f2->state, 1);
}

TEST_F(Fold3dTest, OutlineStateOfOneChainAndOfTwoLoops)
{
    zface* f = face_new();
    EXPECT_EQ(face_outline_state_set(f), 1);   // empty
    f->outline = rect(0, 0, 10, 10);
    EXPECT_EQ(face_outline_state_set(f), 1);
    zitem* inner = rect(2, 2, 3, 3);
    itemlist_concat(inner, &f->outline);
    EXPECT_EQ(face_outline_state_set(f), 2);
    EXPECT_EQ(f->state, 2);
    itemlist_free(&f->outline);
    f->outline = rect(0, 0, 10, 10);
    f->outline->link->link->type = 99;
    EXPECT_EQ(face_outline_state_set(f), 2);
    itemlist_free(&f->outline);
    face_free(&f);
}

// A refresh finds the design's own section by its place in the chain and,
// for a design numbered lower than its place, gives the design at that
// number its section again; a design outside the chain finds none.
TEST_F(Fold3dTest, RefreshGivesTheDesignAtTheLowerNumberItsSection)
{
    zfolddesign* d1 = add_design(0);
    zfolddesign* d2 = add_design(0);
    zfolddesign* d3 = add_design(0);
    zitemtree* s1 = add_design_section(1, 10);
    zitemtree* s2 = add_design_section(2, 20);
    zitemtree* s3 = add_design_section(3, 30);
    d1->section = d2->section = d3->section = nullptr;
    d3->position = 2;
    folddesign_section_refresh(doc_, d3);
    EXPECT_EQ(d3->section, s3);
    EXPECT_EQ(d2->section, s2);
    EXPECT_EQ(d1->section, nullptr);
    d2->position = 1;
    folddesign_section_refresh(doc_, d2);
    EXPECT_EQ(d2->section, s2);
    EXPECT_EQ(d1->section, s1);
    zfolddesign* outside = folddesign_new();
    outside->section = s1;
    EXPECT_EQ(folddesign_section_find(doc_, outside), nullptr);
    EXPECT_EQ(outside->section, nullptr);
    folddesign_free(&outside);
}

// Outline items that meet within the point tolerance are one chain; a gap
// of 0.006 or a type-99 item after the first starts another; a first item
// of type 99 does not.
TEST_F(Fold3dTest, OutlineStateByGapAndTypeNinetyNine)
{
    zface* f = face_new();
    const struct {
        float gap;
        int type99;   // index of the item of type 99, -1 none
        int state;
    } cases[] = {{0.004f, -1, 1}, {0.006f, -1, 2}, {0, 0, 1}, {0, 1, 2}, {0, 3, 2}};
    for (const auto& c : cases) {
        f->outline = line_item(0, 0, 10, 0);
        itemlist_append(&f->outline, line_item(10, c.gap, 10, 10));
        itemlist_append(&f->outline, line_item(10, 10, 0, 10));
        itemlist_append(&f->outline, line_item(0, 10, 0, 0));
        int i = 0;
        for (zitem* it = f->outline; it; it = it->link, i++)
            if (i == c.type99) it->type = 99;
        EXPECT_EQ(face_outline_state_set(f), c.state) << c.gap << " " << c.type99;
        EXPECT_EQ(f->state, c.state);
        itemlist_free(&f->outline);
    }
    face_free(&f);
}
