// Tests of face creation: section names and orders, the print copy limited to
// the face's box with its "F" sections numbered again, the new fold between
// two faces, and the side of an outline a point lies on.

#include "kernel/foldgeom/face_create.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/core/text_routines.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"

namespace {

class FaceCreateTest : public Fold3dTest {
protected:
    // A design with its "D1" section, appended to the model.
    zfolddesign* design()
    {
        zfolddesign* d = folddesign_new();
        d->section = add_design_section(1, 10);
        foldmodel_design_append(doc_, d);
        return d;
    }
    static std::string name_of(const zitemtree* node)
    {
        char buf[SECTION_NAME_LEN + 1];
        field_get(buf, sizeof buf, node->header->name, SECTION_NAME_LEN);
        return buf;
    }
    // Named sub-sections of a section in line order, as "NAME@line".
    static std::string subsections(zitemtree* section)
    {
        std::string out;
        section_entries_each(section, [&](zitemtree* e) {
            if (e->header) out += name_of(e) + "@" + std::to_string(e->first) + " ";
            return true;
        });
        return out;
    }
    // A print tree holding one loose item and the named sections of 5 by 5
    // squares at the given corners and lines.
    zitemtree* print_tree(std::initializer_list<std::tuple<const char*, int, float, float>> sections)
    {
        zitemtree* print = section_node_new("PRINT");
        zitem* loose = line_item(50, 50, 60, 50, 5);
        loose->line = 10;
        itemtree_insert_item(doc_, &loose, print);
        for (auto [name, line, x, y] : sections) {
            zitemtree* s = nullptr;
            section_build(doc_, rect(x, y, 5, 5, 3), 0, &s);
            section_name_insert(s, name, line, print);
        }
        return print;
    }
};

TEST_F(FaceCreateTest, FacesAreNamedAndOrderedByTheirNumber)
{
    zfolddesign* d = design();
    zface* f1 = face_create(doc_, d, rect(0, 0, 10, 20), nullptr, false);
    zface* f2 = face_create(doc_, d, rect(10, 0, 10, 20), nullptr, true);
    EXPECT_EQ(d->nfaces, 2);
    EXPECT_EQ(d->faces, f1);
    EXPECT_EQ(f1->next, f2);
    EXPECT_EQ(order_of(d->section, "FACE1"), 10);
    EXPECT_EQ(order_of(d->section, "FACE2"), 20);
    EXPECT_EQ(f1->node, child(d->section, "FACE1"));
    EXPECT_EQ(f2->node, child(d->section, "FACE2"));
    EXPECT_EQ(order_of(f2->node, "OUTSIDE"), 100);
    EXPECT_EQ(f2->tree, child(f2->node, "OUTSIDE"));
    // The outline threads the items of the outside section.
    ASSERT_EQ(itemlist_count(f2->outline), 4);
    EXPECT_NEAR(itemlist_length(f2->outline), 60.0f, 1e-4f);
    zitem* threaded = nullptr;
    section_item_list(f2->tree, &threaded);
    EXPECT_EQ(threaded, f2->outline);
    EXPECT_NE(f1->id, f2->id);
    EXPECT_EQ(f2->frame.X.x, 1.0f);
    EXPECT_EQ(f2->print, nullptr);
}

TEST_F(FaceCreateTest, PrintCopyKeepsSectionsInTheBoxAndNumbersTheFSectionsAgain)
{
    zfolddesign* d = design();
    // F7 and F3 lie on the face, F9 and X far off it; X inside the box is kept
    // under its own name and line.
    zitemtree* print = print_tree({{"F7", 105, 1, 1}, {"F3", 110, 4, 12}, {"F9", 120, 80, 80},
                                   {"X", 130, 2, 2}, {"Y", 140, 90, 2}});
    zface* f = face_create(doc_, d, rect(0, 0, 10, 20), print, false);
    ASSERT_NE(f->print, nullptr);
    EXPECT_EQ(subsections(f->print), "F1@100 F2@101 X@130 ");
    EXPECT_EQ(f->print, child(f->node, "PRINT"));
    // F1 is the copy of F7 (the first in line order).
    zsize_tag e = child(f->print, "F1")->extent;
    EXPECT_NEAR(e.xmin, 1.0f, 1e-5f);
    // The loose item line is copied with its line number.
    zitemtree* loose = section_find_line(f->print, 10);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->kind, TREE_LEAF);
    // The source is untouched.
    EXPECT_EQ(subsections(print), "F7@105 F3@110 F9@120 X@130 Y@140 ");

    // With the print tree's own box everything is copied.
    zface* g = face_create(doc_, d, rect(10, 0, 10, 20), print, true);
    EXPECT_EQ(subsections(g->print), "F1@100 F2@101 F3@102 X@130 Y@140 ");
    itemtree_free(&print);
}

TEST_F(FaceCreateTest, ClipSectionsTakeTheNewOutline)
{
    zfolddesign* d = design();
    zitemtree* print = print_tree({{"F1", 100, 1, 1}});
    zitemtree* clip = nullptr;
    section_build(doc_, rect(-100, -100, 300, 300), 0, &clip);
    section_name_insert(clip, "CLIP", 200, child(print, "F1"));
    zface* f = face_create(doc_, d, rect(0, 0, 10, 20), print, false);
    zitemtree* c = child(child(f->print, "F1"), "CLIP");
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->extent.xmax, 10.0f, 1e-5f);
    EXPECT_NEAR(c->extent.ymax, 20.0f, 1e-5f);
    itemtree_free(&print);
}

TEST_F(FaceCreateTest, SectionCopyOfNothingOrALeaf)
{
    zsize_tag box{0, 1, 0, 1};
    EXPECT_EQ(section_copy_in_box(nullptr, &box), nullptr);
    zitem* it = line_item(0, 0, 3, 4);
    it->line = 7;
    zitemtree* leaf = itemtree_node_for_item(doc_, &it);
    zitemtree* c = section_copy_in_box(leaf, &box);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, TREE_LEAF);
    EXPECT_NE(c->item, leaf->item);
    EXPECT_NEAR(item_length(c->item), 5.0f, 1e-6f);
    EXPECT_EQ(c->extent.xmax, 3.0f);
    itemtree_free(&c);
    itemtree_free(&leaf);
}

TEST_F(FaceCreateTest, FoldBetweenFacesIsFlatStraightAndLinkedWhereAsked)
{
    zfolddesign* d = design();
    zface* a = face_create(doc_, d, rect(0, 0, 10, 20), nullptr, false);
    zface* b = face_create(doc_, d, rect(10, 0, 10, 20), nullptr, false);
    const zcoord_tag p{10, 0}, q{10, 20};
    zfold* first = fold_between_faces(d, a, b, &p, &q, nullptr, 101);
    zfold* head = fold_between_faces(d, b, a, &q, &p, nullptr, 102);
    zfold* mid = fold_between_faces(d, a, b, &p, &q, head, 101);
    EXPECT_EQ(d->folds, head);
    EXPECT_EQ(head->next, mid);
    EXPECT_EQ(mid->next, first);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(d->nfolds, 3);
    EXPECT_EQ(first->edge_kind, 5);
    EXPECT_EQ(first->bend_angle, geom_pi);
    EXPECT_EQ(first->face1, a);
    EXPECT_EQ(first->face2, b);
    EXPECT_EQ(first->design, d);
    ASSERT_NE(first->line_item, nullptr);
    EXPECT_EQ(first->line_item->link, nullptr);
    EXPECT_EQ(first->line_item->type, 101);
    EXPECT_EQ(head->line_item->type, 102);
    EXPECT_FLOAT_EQ(first->mid.y, 10.0f);
    EXPECT_FLOAT_EQ(first->dir.y, 1.0f);
    EXPECT_FLOAT_EQ(head->dir.y, -1.0f);
    EXPECT_FLOAT_EQ(head->end1.y, 20.0f);
}

TEST_F(FaceCreateTest, PointOutsideFaceFollowsTheOutlinesRightHandSide)
{
    // A clockwise 10 by 10 outline: its right-hand normals point inwards.
    zitem* outline = nullptr;
    itemlist_append(&outline, line_item(0, 0, 0, 10));
    itemlist_append(&outline, line_item(0, 10, 10, 10));
    itemlist_append(&outline, line_item(10, 10, 10, 0));
    itemlist_append(&outline, line_item(10, 0, 0, 0));
    zitem* chain = line_item(2, 0, 8, 0);
    struct Case {
        zcoord_tag p;
        int outside;
    } cases[] = {{{5, -1}, 1}, {{5, 1}, 0}, {{-3, -0.5f}, 1}, {{12, 0.5f}, 0}};
    for (const Case& c : cases) EXPECT_EQ(point_outside_face(outline, chain, &c.p), c.outside) << c.p.x << "," << c.p.y;
    const zcoord_tag p{5, -1};
    EXPECT_EQ(point_outside_face(outline, nullptr, &p), 0);
    itemlist_free(&chain);
    itemlist_free(&outline);
}

}  // namespace

TEST_F(FaceCreateTest, ThirdFaceAndMixedRuleFoldsWorkedByHand)
{
    // With two faces made, the next is FACE3 at order 10 x 2 + 10 = 30.
    zfolddesign* d = design();
    face_create(doc_, d, rect(0, 0, 10, 10), nullptr, false);
    face_create(doc_, d, rect(10, 0, 10, 10), nullptr, false);
    zface* f3 = face_create(doc_, d, rect(20, 0, 10, 10), nullptr, false);
    EXPECT_EQ(d->nfaces, 3);
    EXPECT_EQ(order_of(d->section, "FACE3"), 30);
    EXPECT_EQ(f3->node, child(d->section, "FACE3"));

    // A fold line whose neighbouring items have two positive rule types is
    // mixed; a type 0 between two types does not count as a change.
    const struct {
        int16_t types[3];
        int16_t mixed;
    } cases[] = {{{2, 2, 3}, 1}, {{2, 0, 3}, 0}, {{2, 2, 2}, 0}};
    for (const auto& c : cases) {
        zfolddesign* m = folddesign_new();
        zfold* f = fold_new();
        for (int k = 0; k < 3; k++) itemlist_append(&f->line_item, line_item(10.0f * k, 0, 10.0f * (k + 1), 0, c.types[k]));
        m->folds = f;
        folds_mark_mixed_rules(m);
        EXPECT_EQ(f->mixed_types, c.mixed) << c.types[1];
        folddesignlist_free(&m, 0);
    }
}
