// Tests of the kernel's list of placed designs: the uses it holds, freeing
// a design whose last use it drops, and the side each placed design is
// saved with.

#include "kernel/model/placed_list.h"

#include "kernel/layout/layout_test_fixture.h"

namespace {

class PlacedList : public LayoutTest {
protected:
    void TearDown() override
    {
        placed_list_free(placed_list());
        LayoutTest::TearDown();
    }
};

TEST_F(PlacedList, HoldsAUseOfEachDesign)
{
    zdoc_tag* a = embed("A.KVD");
    zdoc_tag* b = embed("B.KVD");
    place("A.KVD", 100, 0, 0);
    ASSERT_EQ(a->use_count, 1);
    placed_list_add(a);
    placed_list_add(b);
    EXPECT_EQ(a->use_count, 2);
    EXPECT_EQ(b->use_count, 1);
    ASSERT_EQ((*placed_list())->doc, a);
    placed_list_pop(placed_list());
    EXPECT_EQ(a->use_count, 1);
    ASSERT_EQ((*placed_list())->doc, b);
    // B's only use was the list's: B goes with it.
    placed_list_pop(placed_list());
    EXPECT_EQ(*placed_list(), nullptr);
    EXPECT_EQ(doc_find_by_name(d_, "B.KVD"), nullptr);
    EXPECT_EQ(doc_find_by_name(d_, "A.KVD"), a);
    placed_list_pop(placed_list());   // empty: nothing happens
}

TEST_F(PlacedList, SideFollowsThePlacement)
{
    zdoc_tag* a = embed("A.KVD");
    zdoc_tag* b = embed("B.KVD");
    zdoc_tag* c = embed("C.KVD");
    ztransform_tag mirrored = xform_identity;
    mirrored.a = -1.0f;
    place("A.KVD", 100, 0, 0);
    place("B.KVD", 200, 300, 0, 1, &mirrored);
    float side = 0.0f;
    ASSERT_TRUE(placed_design_side(d_, a, 1.0f, &side));
    EXPECT_EQ(side, 1.0f);
    ASSERT_TRUE(placed_design_side(d_, b, 1.0f, &side));
    EXPECT_EQ(side, -1.0f);
    ASSERT_TRUE(placed_design_side(d_, b, -1.0f, &side));
    EXPECT_EQ(side, 1.0f);
    side = 7.0f;
    EXPECT_FALSE(placed_design_side(d_, c, 1.0f, &side));
    EXPECT_EQ(side, 7.0f);
}

}  // namespace
