// Tests of the design and face sections of a 3D workspace: their names and
// orders, trimming stale design sections, the background and graphics
// sections of a face, background names, and the side a fold turns to.

#include "kernel/fold3d/face_sections.h"

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_ops.h"

namespace {

// Probes each line number from 1 to the last, so gaps between entries are skipped over and only
// occupied lines count.
int count_children(zitemtree* section)
{
    int n = 0;
    for (int line = 1; line <= itemtree_last_line(section); line++)
        if (section_find_line(section, line)) n++;
    return n;
}

}  // namespace

TEST_F(Fold3dTest, DesignsAndFacesGetTheirSections)
{
    zfolddesign* d1 = add_design(3);
    zface* third = d1->faces->next->next;
    // Gives the third face an inner tree, since the check for "INSIDE" at 200 below depends on it.
    section_build(doc_, rect(2, 2, 3, 3, 1), 0, &third->inner_tree);
    third->backprint = itemtree_node_new();
    design_sections_place(doc_, d1, nullptr);
    // Nothing precedes the first design, so the base is 0 and the step of 10 applies: 0 + 10.
    EXPECT_EQ(order_of(unfolded(), "D1"), 10);
    EXPECT_EQ(d1->section, child(unfolded(), "D1"));
    zitemtree* face3 = child(d1->section, "FACE3");
    ASSERT_NE(face3, nullptr);
    EXPECT_EQ(face3->first, 30);
    EXPECT_EQ(third->node, face3);
    EXPECT_EQ(order_of(face3, "OUTSIDE"), 100);
    EXPECT_EQ(order_of(face3, "INSIDE"), 200);
    EXPECT_EQ(order_of(face3, "PRINT"), 300);
    EXPECT_EQ(order_of(face3, "BACKPRINT"), 400);
    // The outline tree is moved, not copied, so the face's pointer and the child must be the same
    // node.
    EXPECT_EQ(third->tree, child(face3, "OUTSIDE"));
    zitemtree* bg = child(child(face3, "PRINT"), "BG");
    ASSERT_NE(bg, nullptr);
    // At 90 the background stays in front of the graphics, which are numbered from 100.
    EXPECT_EQ(bg->first, 90);
    EXPECT_EQ(bg->header->sclass, 999);
    EXPECT_EQ(bg->header->stroke, 10);
    zitem* bg_items = nullptr;
    section_item_list(bg, &bg_items);
    int n = 0;
    for (zitem* it = bg_items; it; it = it->link, n++) EXPECT_EQ(it->type, 14);
    // One item per side of the rectangle. Without this count the type check in the loop would also
    // pass on an empty list.
    EXPECT_EQ(n, 4);

    zfolddesign* d2 = add_design(1);
    design_sections_place(doc_, d2, nullptr);
    EXPECT_EQ(order_of(unfolded(), "D2"), 20);
    EXPECT_EQ(doc_->fold->ndesigns, 2);
    EXPECT_EQ(d1->section, child(unfolded(), "D1"));   // every design refreshed
}

TEST_F(Fold3dTest, AnUnfoldedSectionFromLineOneGoesOnByOne)
{
    add_design_section(1, 1);
    add_design_section(2, 2);
    zfolddesign* d = add_design(1);
    face_sections_build(doc_, d, 3, itemtree_last_line(unfolded()));
    EXPECT_EQ(order_of(unfolded(), "D3"), 3);
}

TEST_F(Fold3dTest, ARebuildWithFewerDesignsTrimsTheStaleSections)
{
    for (int n = 1; n <= 5; n++) add_design_section(n, 10 * n);
    doc_->fold->unfolded_section = unfolded();
    add_design(0);   // the first design of the rebuild, its faces placed elsewhere
    zfolddesign* b = add_design(1);
    design_sections_place(doc_, b, nullptr);   // two designs now
    // The count also catches a leftover "D4", which is not looked up by name. Stale "D2" has to go
    // before the new one is placed: the last line is then 10, and 10 + 10 gives 20.
    EXPECT_EQ(count_children(unfolded()), 2);
    EXPECT_NE(child(unfolded(), "D1"), nullptr);
    EXPECT_EQ(order_of(unfolded(), "D2"), 20);
    EXPECT_EQ(child(unfolded(), "D3"), nullptr);
    EXPECT_EQ(child(unfolded(), "D5"), nullptr);
}

TEST_F(Fold3dTest, ClippedGraphicsAreNumberedFromOneHundred)
{
    zface* f = face_new();
    f->node = itemtree_node_new();
    // Slots 1 and 2 fill separate sections, each with its own numbering: the two print graphics
    // take 100 and 101 as "F1" and "F2", while the back-print one starts again at 100 as "F1".
    face_print_subsection_add(itemtree_node_new(), 1005, 10, 1, f);
    face_print_subsection_add(itemtree_node_new(), 1006, 10, 1, f);
    face_print_subsection_add(itemtree_node_new(), 1007, 20, 2, f);
    EXPECT_EQ(order_of(f->print, "F1"), 100);
    EXPECT_EQ(order_of(f->print, "F2"), 101);
    EXPECT_EQ(child(f->print, "F2")->header->sclass, 1006);
    EXPECT_EQ(order_of(f->backprint, "F1"), 100);
    EXPECT_EQ(child(f->backprint, "F1")->header->stroke, 20);
    // Nothing past line 28999.
    zitemtree* last = itemtree_node_new();
    // Occupies the highest line allowed, so the next graphic would need 29000 and must leave the
    // section unchanged.
    section_name_insert(last, "LAST", 28999, f->print);
    face_print_subsection_add(itemtree_node_new(), 1008, 10, 1, f);
    EXPECT_EQ(itemtree_last_line(f->print), 28999);
    EXPECT_EQ(child(f->node, "PRINT"), f->print);   // the face section owns them
    EXPECT_EQ(child(f->node, "BACKPRINT"), f->backprint);
    itemtree_free(&f->node);
    face_free(&f);
}

TEST_F(Fold3dTest, BackgroundNames)
{
    // The names are padded with blanks to ten characters. "BG0" fails because the number must be
    // above 0, and "B G" because blanks are ignored only from the third place on.
    const struct {
        const char* name;
        bool bg;
    } cases[] = {{"BG        ", true}, {"BG 12     ", true}, {"BG1       ", true}, {"BG0       ", false},
                 {"BGX       ", false}, {"B G       ", false}, {"XBG       ", false}};
    for (const auto& c : cases) EXPECT_EQ(bg_name_test(c.name), c.bg) << c.name;
}

TEST_F(Fold3dTest, ABrokenOutlineKeepsOnlyItsClosedLoopsInTheBackground)
{
    zface* f = face_new();
    f->node = itemtree_node_new();
    f->outline = rect(0, 0, 10, 10);
    // It touches no corner of the rectangle, so it cannot become part of a closed loop; of the
    // five outline items only four may reach the background.
    itemlist_append(&f->outline, line_item(20, 20, 30, 20, 99));   // an open stray line
    f->state = 2;
    face_background_section(f);
    zitemtree* bg = child(f->print, "BG");
    ASSERT_NE(bg, nullptr);
    zitem* items = nullptr;
    section_item_list(bg, &items);
    int n = 0;
    for (zitem* it = items; it; it = it->link, n++) EXPECT_EQ(it->type, 14);
    EXPECT_EQ(n, 4);
    // The background was made from copies, so the outline list is still separate and is released
    // here.
    itemlist_free(&f->outline);
    itemtree_free(&f->node);
    face_free(&f);
}

TEST_F(Fold3dTest, TheLineTypeAlongAFoldDecidesItsSide)
{
    zfolddesign* d = folddesign_new();
    zfold* fold = fold_new();
    EXPECT_EQ(fold_line_type(fold), 2);   // no first face
    zface* f = face_new();
    f->outline = rect(0, 0, 10, 10, 1);
    f->outline->link->type = 4;           // the right side, (10,0) to (10,10)
    fold->face1 = f;
    // The fold's ends run against the direction of the outline item, so the match must not depend
    // on which end comes first.
    fold->end1 = {10, 10};
    fold->end2 = {10, 0};
    EXPECT_EQ(fold_line_type(fold), 4);

    // Type 4 with flute is reversed for either preset sign, but without flute only for the
    // positive one. Type 8 without flute goes the other way: reversed at 0 and -0.5, not at 0.5.
    // Type 2 with flute is reversed only for the negative preset.
    const struct {
        int16_t type;
        int16_t flute;
        float preset;
        bool reversed;
    } cases[] = {
        {4, 1, 0.5f, true},   {4, 1, -0.5f, true},  {4, 0, -0.5f, false}, {4, 0, 0.5f, true},
        {9, 1, -0.5f, false}, {206, 0, 0.5f, false}, {101, 1, 0, false},  {8, 0, 0, true},
        {2, 0, 0, false},     {8, 0, -0.5f, true},  {8, 0, 0.5f, false},  {8, 1, -0.5f, false},
        {224, 1, 0.5f, true}, {2, 1, -0.5f, true},  {2, 1, 0.5f, false},
    };
    for (const auto& c : cases) {
        d->has_flute = c.flute;
        fold->preset = c.preset;
        // Neither 0 nor 1, so a call that leaves the flag unset fails the check instead of passing
        // on the previous case's result.
        fold->reversed = 7;
        fold_set_reversed_by_type(d, fold, c.type);
        EXPECT_EQ(fold->reversed, c.reversed ? 1 : 0) << c.type << " " << c.flute << " " << c.preset;
    }
    itemlist_free(&f->outline);
    face_free(&f);
    fold_free(&fold);
    folddesign_free(&d);
}
