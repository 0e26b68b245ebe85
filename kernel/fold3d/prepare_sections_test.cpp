// Tests of the arrows section of a fold preparation: one sub-section an
// arrow, each group of its exploded lines in an "S" or "F" part whose header
// carries the arrow size (at least 0.2).

#include "kernel/fold3d/prepare_sections.h"

#include "kernel/fold3d/fold3d_test_fixture.h"

namespace {

class ArrowsSectionTest : public Fold3dTest {
protected:
    static zitem* arrow(float head)
    {
        zitem* it = nullptr;
        item_new(&it, TARROW);
        zarrowitem* a = item_as_arrow(it);
        a->type = 1;
        a->start = {0, 0};
        a->end = {10, 0};
        a->head_size = head;
        a->flags = 3;
        return it;
    }
};

TEST_F(ArrowsSectionTest, EmptyListGivesAnEmptySection)
{
    zitem* none = nullptr;
    zitemtree* node = fold_arrows_section(doc_, 5, &none);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(child(node, "A1"), nullptr);
    itemtree_free(&node);
}

TEST_F(ArrowsSectionTest, HeadersCarryTheArrowSizeAtLeastPointTwo)
{
    zitem* list = nullptr;
    itemlist_append(&list, arrow(0.1f));
    itemlist_append(&list, arrow(1.5f));
    zitemtree* node = fold_arrows_section(doc_, 5, &list);
    EXPECT_EQ(list, nullptr);
    const float sizes[] = {0.2f, 1.5f};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        zitemtree* a = child(node, k == 0 ? "A1" : "A2");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->first, 100 * (k + 1));
        int parts = 0;
        for (const char* name : {"S", "F"}) {
            zitemtree* part = child(a, name);
            if (!part)
                continue;
            parts++;
            EXPECT_EQ(part->header->sclass, 5);
            if (part->header->stroke < 10)
                EXPECT_FLOAT_EQ(part->header->stroke_width, sizes[k]);
        }
        EXPECT_GT(parts, 0);
    }
    itemtree_free(&node);
}

}  // namespace
