// Tests of the design layer ":L1": renumbering the one-ups after deletions
// and the orientation of the placements of one design.

#include "kernel/layout/design_layer.h"

#include <string>

#include "kernel/layout/layout_test_fixture.h"

namespace {

class DesignLayer : public LayoutTest {};

// One-ups 1, 4 and 5 left of five, with their knife sections: renumbering
// gives N1..N3 at 100, 200, 300, each followed by its knives.
TEST_F(DesignLayer, RenumberingAfterDeletions)
{
    embed("A.KVD");
    place("A.KVD", 100, 0, 0);
    add_section(l1_, "KNIFE1", 101);
    place("A.KVD", 400, 200, 0);
    add_section(l1_, "KNIFE4", 401);
    add_section(l1_, "KNIFE4B", 402);
    place("A.KVD", 500, 400, 0);
    l1_renumber_oneups();
    std::string got;
    section_entries_each(l1_, [&](zitemtree* n) {
        char nm[11]; std::memcpy(nm, n->header->name, 10); nm[10] = 0;
        got += std::string(nm) + "@" + std::to_string(n->first) + ";";
        return true;
    });
    EXPECT_EQ(got, "N1        @100;KNIFE1    @101;N2        @200;KNIFE4    @201;KNIFE4B   @202;N3        @300;");
}

// A placement turned by 270 degrees reports 90 (folded into [0, 180)); a
// second, mirrored placement sets both differ flags.
TEST_F(DesignLayer, OrientationOfPlacedDesigns)
{
    embed("A.KVD");
    ztransform_tag rot{};  // 270 degrees: x axis -> (0,-1)
    rot.a = 0; rot.b = 1; rot.c = -1; rot.d = 0;
    place("A.KVD", 100, 0, 0, 1, &rot);
    bool ad, md, m; float ang;
    EXPECT_EQ(l1_design_orientation(nullptr, "a.kvd", &ad, &ang, &md, &m), 1);
    EXPECT_NEAR(ang, 90.0f, 1e-3);
    EXPECT_FALSE(m);
    ztransform_tag mir{}; mir.a = -1; mir.d = 1;
    place("A.KVD", 200, 300, 0, 1, &mir);
    EXPECT_EQ(l1_design_orientation(nullptr, "A.KVD", &ad, &ang, &md, &m), 2);
    EXPECT_TRUE(md);
    EXPECT_TRUE(ad);
}
// The distinct designs of ":L1" in order of first appearance: the first
// entry always needs its key, later ones only with the by-key flag. A(1),
// B(0), A(2), A(3) give A/1, B, A/2 x 2 without it and four entries with it.
TEST_F(DesignLayer, DesignListAndPlacementLookUp)
{
    zdoc_tag* a = embed("A.KVD");
    zdoc_tag* b = embed("B.KVD");
    ztransform_tag turn{};
    turn.b = -1.0f;
    turn.c = 1.0f;
    place("A.KVD", 100, 0, 0, 1, &turn);
    place("B.KVD", 200, 300, 0, 0);
    place("A.KVD", 300, 600, 0, 2);
    place("A.KVD", 400, 900, 0, 3);
    zdoc_tag* designs[8];
    int16_t keys[8];
    int counts[8];
    ASSERT_EQ(l1_design_list(d_, false, designs, keys, counts, 8), 3);
    EXPECT_EQ(designs[0], a);
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(designs[1], b);
    EXPECT_EQ(designs[2], a);
    EXPECT_EQ(keys[2], 2);
    EXPECT_EQ(counts[2], 2);
    EXPECT_EQ(l1_design_list(d_, true, designs, keys, counts, 8), 4);

    ztransform_tag t;
    ASSERT_EQ(l1_find_placement("a.kvd", &t), 1);
    EXPECT_FLOAT_EQ(t.c, 1.0f);
    EXPECT_FLOAT_EQ(t.tx, 0.0f);
    EXPECT_EQ(l1_find_placement("C.KVD", &t), 0);
    EXPECT_FLOAT_EQ(t.a, 1.0f);
    EXPECT_TRUE(msgcode_ok());
}

// The side of a layout goes to each placed design, negated for a design
// whose first placement mirrors.
TEST_F(DesignLayer, SideOfTheLayoutAndItsDesigns)
{
    zdoc_tag* a = embed("A.KVD");
    zdoc_tag* b = embed("B.KVD");
    ztransform_tag mirror{};
    mirror.a = -1.0f;
    mirror.d = 1.0f;
    place("A.KVD", 100, 0, 0, 1, &mirror);
    place("A.KVD", 200, 300, 0, 1);
    place("B.KVD", 300, 600, 0, 1);
    layout_side_set(d_, -1);
    EXPECT_EQ(var_get_int_trunc(d_, "SIDE"), -1);
    EXPECT_EQ(var_get_int_trunc(a, "SIDE"), 1);
    EXPECT_EQ(var_get_int_trunc(b, "SIDE"), -1);
    msgcode_clear();
}

// A closed chain copied from its first leftmost start to its first
// rightmost start, wrapping round, with rule type 1 and pointage 2.
TEST_F(DesignLayer, ChainLeftToRight)
{
    zitem* a = line_item(1, 10, 0, 10, 10, 5);
    zitem* b = line_item(2, 10, 10, 0, 10, 5);
    zitem* c = line_item(3, 0, 10, 0, 0, 5);
    zitem* d = line_item(4, 0, 0, 10, 0, 5);
    a->link = b;
    b->link = c;
    c->link = d;
    zitem* chain = a;
    chain_left_to_right(&chain);
    const int lines[] = {3, 4, 1};
    int n = 0;
    for (const zitem* it = chain; it; it = it->link, ++n) {
        ASSERT_LT(n, 3);
        EXPECT_EQ(it->line, lines[n]);
        EXPECT_EQ(it->type, 1);
        EXPECT_EQ(it->pointage, 2);
    }
    EXPECT_EQ(n, 3);
    itemlist_free(&chain);
}

// In a tooling document (kind 6) the extent of ":L1" takes the tool lines
// (types 103..104) in sections of any class, here a section of class 5;
// a cut line of type 1 does not count. The lines' extent takes the tool
// types 100..111 the same way.
TEST_F(DesignLayer, ToolLinesOfAnyClassMakeTheExtentOfATooling)
{
    d_->kind = 6;
    zitemtree* tool = add_section(l1_, "T", 100, 5);
    add_line(d_, tool, 100, 0, 0, 40, 0, 103);
    add_line(d_, tool, 200, 40, 0, 40, 20, 104);
    add_line(d_, l1_, 200, -50, -50, -60, -60, 1);
    zsize_tag box;
    ASSERT_EQ(l1_extent_at(0, &box), 1);
    EXPECT_FLOAT_EQ(box.xmin, 0.0f);
    EXPECT_FLOAT_EQ(box.xmax, 40.0f);
    EXPECT_FLOAT_EQ(box.ymin, 0.0f);
    EXPECT_FLOAT_EQ(box.ymax, 20.0f);
    add_line(d_, tool, 300, 40, 20, 45, 30, 111);
    ASSERT_EQ(l1_line_extent(d_, &box), 1);
    EXPECT_FLOAT_EQ(box.xmin, 0.0f);
    EXPECT_FLOAT_EQ(box.xmax, 45.0f);
    EXPECT_FLOAT_EQ(box.ymax, 30.0f);
    d_->kind = DOC_LAYOUT;
    EXPECT_TRUE(msgcode_ok());
}

// Loading a design file that is not there leaves the code of the opening;
// the document takes the file's name without its directory all the same.
// A document that holds items already is not loaded into.
TEST_F(DesignLayer, LoadingAMissingDesign)
{
    zdoc_tag* e = doc_open_named(d_, "E.KVD");
    msgcode_clear();
    EXPECT_EQ(layout_design_load(e, "/nonexistent-dir/X.KVD"), 0);
    EXPECT_EQ(code(), "UFANEX");
    EXPECT_STREQ(e->name, "X.KVD");
    msgcode_clear();
    zdoc_tag* a = embed("A.KVD");
    EXPECT_EQ(layout_design_load(a, "/nonexistent-dir/Y.KVD"), 0);
    EXPECT_STREQ(a->name, "A.KVD");
    EXPECT_TRUE(msgcode_ok());
}

}  // namespace
