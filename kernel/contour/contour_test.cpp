// Tests of contour records and lists: recycled records keep their attribute
// fields, appending, dropping short and empty records, keeping the largest,
// joining chains and the distance of a point to the listed items.

#include "kernel/contour/contour.h"

#include <gtest/gtest.h>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"

using namespace contour_test;

namespace {

// Exercises contour records and their lists through the public calls, with no mocks. This helper
// takes a chain, stores it in a new record, computes the box from the chain and appends the
// record, so the list tests start from contours whose box matches their items. Passing a null
// chain gives an empty contour. A test ends by releasing the records it has unlinked and freeing
// the list, or by letting a holder free the chains it took over.
zcontour* contour_of(zitem* items, zcontour** list)
{
    zcontour* c = contour_new();
    c->items = items;
    itemlist_extent(items, &c->box);
    contourlist_append(c, list);
    return c;
}

}  // namespace

TEST(Contour, RecycledRecordKeepsItsAttributeFields)
{
    zcontour* c = contour_new();
    EXPECT_EQ(c->items, nullptr);
    EXPECT_EQ(c->next, nullptr);
    c->type = 45;
    c->state = -1;
    c->value = 2.5f;
    c->point = {3, 4};
    c->kind2 = 9;
    c->next = c;  // a stale link is cleared when it comes back
    zcontour* keep = c;
    EXPECT_EQ(contour_release(&c), keep);
    EXPECT_EQ(c, nullptr);
    // The release above put the record back for reuse, so this call must hand out the very same
    // one; only then do the field checks below say anything.
    zcontour* again = contour_new();
    ASSERT_EQ(again, keep);
    EXPECT_EQ(again->items, nullptr);
    EXPECT_EQ(again->next, nullptr);
    EXPECT_EQ(again->type, 45);
    EXPECT_EQ(again->state, -1);
    EXPECT_EQ(again->value, 2.5f);
    EXPECT_EQ(again->point.y, 4.0f);
    EXPECT_EQ(again->kind2, 9);
    contour_release(&again);
}

TEST(Contour, AppendUnlinkAndRemove)
{
    zcontour* list = nullptr;
    EXPECT_EQ(contourlist_append(nullptr, &list), nullptr);
    EXPECT_EQ(list, nullptr);
    zcontour* a = contour_new();
    zcontour* b = contour_new();
    zcontour* c = contour_new();
    EXPECT_EQ(contourlist_append(a, &list), &list);
    // The result is the address of the link that now holds the new record: the list head for the
    // first one, the next field of its predecessor afterwards.
    EXPECT_EQ(contourlist_append(b, &list), &a->next);
    contourlist_append(c, &list);
    EXPECT_EQ(contourlist_count(list), 3);
    // Unlinking returns the record that followed, here c, and clears the link of the one taken
    // out.
    EXPECT_EQ(contourlist_unlink(b, &list), c);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(a->next, c);
    contourlist_remove(a, &list);
    EXPECT_EQ(list, c);
    zcontour* empty = nullptr;
    EXPECT_EQ(contourlist_unlink(a, &empty), nullptr);
    // Removing and unlinking only take a record out of the list, so a and b are still held here
    // and go back one by one; c leaves with the list.
    contour_release(&a);
    contour_release(&b);
    contourlist_free(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(Contour, DropShortKeepsExactlyTheLimitAndDropEmpty)
{
    zcontour* list = nullptr;
    contour_of(line(0, 0, 5, 0), &list);
    // The lengths are 5, 4.99, 2 + 3 = 5 and 0 for the null chain. With a limit of 5 only the two
    // of exactly 5 stay.
    contour_of(line(0, 0, 4.99f, 0), &list);
    contour_of(chain({line(0, 0, 2, 0), line(2, 0, 2, 3)}), &list);
    contour_of(nullptr, &list);
    contourlist_drop_short(5.0f, &list);
    ASSERT_EQ(contourlist_count(list), 2);
    EXPECT_FLOAT_EQ(itemlist_length(list->items), 5.0f);
    EXPECT_FLOAT_EQ(itemlist_length(list->next->items), 5.0f);
    contour_of(nullptr, &list);
    contourlist_drop_empty(&list);
    EXPECT_EQ(contourlist_count(list), 2);
    contourlist_free(&list);
}

TEST(Contour, KeepLargestKeepsTheFirstOfEqualBoxes)
{
    zcontour* list = nullptr;
    contour_of(line(0, 0, 1, 0), &list);
    // This box is 3 by 4 and the next one 4 by 3: same area, same diagonal. The tie must go to the
    // earlier record.
    zcontour* first = contour_of(line(0, 0, 3, 4), &list);
    contour_of(line(10, 10, 14, 13), &list);
    contourlist_keep_largest(&list);
    ASSERT_EQ(contourlist_count(list), 1);
    EXPECT_EQ(list, first);
    contourlist_keep_largest(&list);
    EXPECT_EQ(list, first);
    contourlist_free(&list);
}

TEST(Contour, ListCopyKeepsAttributesAndOwnsItsChains)
{
    zcontour* list = nullptr;
    zcontour* a = contour_of(chain({line(0, 0, 4, 0), line(4, 0, 4, 3)}), &list);
    a->kind = 2;
    a->type = 104;
    a->value = 1.5f;
    zcontour* b = contour_of(line(7, 7, 9, 9), &list);
    b->kind = 5;
    zcontour* copy = contourlist_copy(list);
    ASSERT_EQ(contourlist_count(copy), 2);
    EXPECT_EQ(copy->kind, 2);
    EXPECT_EQ(copy->type, 104);
    EXPECT_EQ(copy->value, 1.5f);
    EXPECT_EQ(copy->box.xmax, a->box.xmax);
    EXPECT_EQ(copy->next->kind, 5);
    EXPECT_NE(copy->items, a->items);
    EXPECT_EQ(itemlist_count(copy->items), 2);
    contourlist_free(&list);  // the copy's chains stay valid
    // Reads an item of the copy after the source list is gone, which fails if the two lists share
    // chains.
    EXPECT_EQ(item_end_point_val(copy->next->items).x, 9.0f);
    contourlist_free(&copy);
    EXPECT_EQ(contourlist_copy(nullptr), nullptr);
}

TEST(Contour, CopyAndJoinChainsInListOrder)
{
    zcontour* list = nullptr;
    contour_of(chain({line(0, 0, 1, 0), line(1, 0, 1, 1)}), &list);
    // Starts 0.006 away from the end of the chain before it, and the last contour stops 0.004
    // short of the first start. The join has to close both gaps.
    contour_of(line(1.006f, 1, 0, 1), &list);
    contour_of(line(0, 1, 0, 0.004f), &list);
    list_holder copy(contourlist_copy_chains(list));
    EXPECT_EQ(itemlist_count(copy.items), 4);
    EXPECT_EQ(contourlist_copy_chains(nullptr), nullptr);
    list_holder joined(contourlist_join_chains(&list));
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(itemlist_count(joined.items), 4);
    for (zitem* it = joined.items; it != nullptr; it = it->link) {
        // The last item is compared with the first, so the ring must close too, and with exactly
        // equal coordinates.
        const zitem* next = it->link != nullptr ? it->link : joined.items;
        const zcoord_tag e = item_end_point_val(it);
        const zcoord_tag s = item_start_point_val(next);
        EXPECT_EQ(e.x, s.x);
        EXPECT_EQ(e.y, s.y);
    }
}

TEST(Contour, PointDistanceToListedItems)
{
    zcontour* list = nullptr;
    contour_of(line(0, 0, 10, 0), &list);
    contour_of(line(20, 0, 20, 10), &list);
    float d = 1e10f;
    const zcoord_tag p{5, 2};
    contourlist_point_distance(list, 3.0f, &p, &d);
    EXPECT_FLOAT_EQ(d, 2.0f);
    d = 1e10f;
    // Lies 2 past the end at (10, 0) and 1 above it, hence the square root of 4 + 1.
    const zcoord_tag beyond{12, 1};
    contourlist_point_distance(list, 3.0f, &beyond, &d);
    EXPECT_NEAR(d, std::sqrt(5.0f), 1e-5f);  // past the end: the distance to the end point
    d = 1e10f;
    const zcoord_tag far{5, 50};
    contourlist_point_distance(list, 3.0f, &far, &d);
    EXPECT_EQ(d, 1e10f);  // no box meets the square about the point
    contourlist_free(&list);
}
