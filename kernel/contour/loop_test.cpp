// Tests of loop records and loop lists: zeroed records from the pool, the
// freeing rules (a tree frees its items once), dropping short loops, the
// largest loop, loops made from chains, and the work-record pools.

#include "kernel/contour/loop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

using namespace contour_test;

namespace {

// Loops are appended in call order, and the list then owns the items; the returned pointer is good
// only until its record is released.
zloop* loop_of(zitem* items, zloop** list)
{
    zloop* l = nullptr;
    loop_new(&l);
    l->items = items;
    looplist_append(l, list);
    return l;
}

// The whole record is compared byte by byte, padding included, so a field added to the loop later
// is covered without being named here.
bool all_zero(const zloop* l)
{
    zloop zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    return std::memcmp(static_cast<const void*>(l), static_cast<const void*>(&zero), sizeof zero) == 0;
}

}  // namespace

TEST(Loop, NewRecordIsZeroEvenWhenRecycled)
{
    zloop* l = nullptr;
    loop_new(&l);
    EXPECT_TRUE(all_zero(l));
    // Several fields are dirtied before the release, so if the pool hands the same record out
    // again, anything not cleared shows up.
    l->kind = LOOP_CW;
    l->group = 1000;
    l->order = 7;
    l->stroke = 10;
    std::memcpy(l->name, "H         ", 10);
    loop_release(&l);
    EXPECT_EQ(l, nullptr);
    zloop* again = nullptr;
    loop_new(&again);
    EXPECT_TRUE(all_zero(again));
    loop_release(&again);
}

TEST(Loop, DropShortFreesLengthOneHundredthKeepsTwoHundredths)
{
    zloop* list = nullptr;
    loop_of(line(0, 0, 0.02f, 0), &list);
    loop_of(line(0, 0, 0.01f, 0), &list);
    // Neither the chain nor its parts reach the limit alone: two pieces of 0.005 add up to 0.01,
    // so it is the length of the whole chain that decides.
    loop_of(chain({line(0, 0, 0.005f, 0), line(0.005f, 0, 0.01f, 0)}), &list);
    loop_of(line(5, 5, 6, 5), &list);
    // This confirms that the second loop really measures one hundredth in float arithmetic, so the
    // drop below is tested at the limit itself.
    ASSERT_NEAR(itemlist_length(list->next->items), 0.01f, 1e-7f);
    looplist_drop_short(&list);
    ASSERT_EQ(looplist_count(list), 2);
    EXPECT_NEAR(itemlist_length(list->items), 0.02f, 1e-6f);
    EXPECT_NEAR(itemlist_length(list->next->items), 1.0f, 1e-6f);
    looplist_free(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(Loop, FromChainModeOneDropsProbesAndEmptyChains)
{
    zloop* list = nullptr;
    int16_t count = 0;
    // Every line here carries pointage 32767, so mode 1 removes them all, and the emptied chain
    // must add neither a loop nor a count.
    loop_from_chain(chain({line(0, 0, 1, 0, 1, 32767), line(1, 0, 1, 1, 1, 32767)}), 1, &list, &count);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    // Only the middle line lacks the 32767 mark, so one item of the three remains.
    loop_from_chain(chain({line(0, 0, 1, 0, 1, 32767), line(1, 0, 1, 1), line(1, 1, 0, 0, 1, 32767)}), 1, &list,
                    &count);
    ASSERT_EQ(count, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(itemlist_count(list->items), 1);
    EXPECT_EQ(list->group, 0);
    EXPECT_EQ(list->tree, nullptr);
    // Mode 0 keeps the marked line and gives the loop LOOP_GROUP_START, where mode 1 left the
    // group at 0. The count goes on from 1 to 2, and the new loop stands behind the first.
    loop_from_chain(chain({line(0, 0, 1, 0, 1, 32767)}), 0, &list, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list->next->group, LOOP_GROUP_START);
    EXPECT_EQ(list->next->items->pointage, 32767);
    looplist_free(&list);
}

TEST(Loop, TreeFreesEachItemOnce)
{
    zloop* list = nullptr;
    zitem* items = polyline({{0, 0}, {4, 0}, {4, 3}}, true);
    zloop* l = loop_of(items, &list);
    // The tree and the loop now refer to the same items, so freeing the list must release them
    // through one of the two only. The next loop has no tree, which covers the other way of
    // freeing.
    l->tree = tree_over(items);
    loop_of(polyline({{10, 0}, {11, 0}, {11, 1}}, true), &list);
    looplist_free(&list);  // a double free would stop the sanitizer build here

    zitem* more = polyline({{0, 0}, {1, 0}, {1, 1}}, true);
    l = loop_of(more, &list);
    l->tree = tree_over(more);
    zitem* taken = looplist_take_items(list);
    // The call got the list by value and could not clear the caller's pointer, so it is reset here
    // before the list is used again.
    list = nullptr;
    EXPECT_EQ(itemlist_count(taken), 3);
    itemlist_free(&taken);

    zitem* kept = polyline({{0, 0}, {2, 0}, {2, 2}}, true);
    l = loop_of(kept, &list);
    l->tree = tree_over(kept);
    looplist_free_nodes(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(Loop, LargestByBoxAndNullForPointBoxes)
{
    zloop* list = nullptr;
    EXPECT_EQ(looplist_largest(list), nullptr);
    // A box of no size and a loop without items both leave the list without a largest loop, just
    // as the empty list does.
    loop_of(line(1, 1, 1, 1), &list);
    loop_of(nullptr, &list);
    EXPECT_EQ(looplist_largest(list), nullptr);
    zloop* a = loop_of(polyline({{0, 0}, {3, 0}, {3, 1}}, true), &list);
    loop_of(polyline({{5, 5}, {6, 5}, {6, 8}}, true), &list);  // same width plus height
    // Both boxes measure 4, as 3 + 1 and 1 + 3, and the earlier loop keeps the place.
    EXPECT_EQ(looplist_largest(list), a);
    zitem* big = polyline({{0, 0}, {9, 0}, {9, 9}}, true);
    zloop* b = loop_of(big, &list);
    // The new loop has a tree while the others have none, so loops of both sorts are compared in
    // one list; its box measures 18 against 4.
    b->tree = tree_over(big);
    EXPECT_EQ(looplist_largest(list), b);
    looplist_free(&list);
}

TEST(Loop, ListOperationsKeepOrderAndCounts)
{
    zloop* list = nullptr;
    zloop* a = loop_of(line(0, 0, 1, 0), &list);
    zloop* more = nullptr;
    zloop* b = loop_of(line(0, 0, 2, 0), &more);
    loop_of(line(0, 0, 3, 0), &more);
    int16_t count = 0;
    looplist_append_list(more, &list, &count);
    // The count was 0 and two loops were added, yet it must be 3: it reports the length of the
    // joined list, not the number appended.
    EXPECT_EQ(count, 3);
    zitem* copy = looplist_copy_items(list);
    EXPECT_NEAR(itemlist_length(copy), 6.0f, 1e-5f);
    itemlist_free(&copy);
    looplist_unlink(b, &list);
    // Unlinking leaves the record and its items alive with the link cleared, so b is freed
    // separately below.
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(looplist_count(list), 2);
    EXPECT_EQ(list, a);
    loop_free(&b);
    EXPECT_EQ(b, nullptr);
    // The pointer is saved first because looplist_remove gives up the record but leaves its items
    // to the caller, who frees them afterwards.
    zitem* first_items = a->items;
    looplist_remove(a, &list);
    EXPECT_EQ(looplist_count(list), 1);
    itemlist_free(&first_items);
    zitem* chains = nullptr;
    looplist_take_chains(list, &chains);
    // Only the line of length 3 is left after the two removals.
    EXPECT_NEAR(itemlist_length(chains), 3.0f, 1e-5f);
    itemlist_free(&chains);
}

TEST(Loop, WorkRecordPoolsFreeWhatTheyOwn)
{
    zhalfchain* h1 = halfchain_new();
    zhalfchain* h2 = halfchain_new();
    EXPECT_EQ(h1->items, nullptr);
    h1->items = line(0, 0, 1, 0);
    h1->twin = h2;
    h2->twin = h1;
    // h2 can now be reached from h1 both as its twin and as its next, so freeing the candidate
    // must release it just once.
    h1->next = h2;
    zloopcand* cands = nullptr;
    zloopcand* c = loopcand_new(h1, nullptr, &cands);
    zchainend* stop = chainend_new();
    zloopcand* c2 = loopcand_new(nullptr, stop, &cands);
    EXPECT_EQ(cands, c);
    EXPECT_EQ(c->next, c2);
    EXPECT_EQ(c2->stop, stop);
    EXPECT_EQ(c2->holes, nullptr);
    loopcand_list_free(&cands);  // frees h1's line and pushes both half-chains
    EXPECT_EQ(cands, nullptr);
    // The candidate only refers to its chain end; freeing the candidates leaves it to the test to
    // release.
    chainend_release(&stop);
    EXPECT_EQ(stop, nullptr);
    zchainpiece* piece = chainpiece_new();
    chainpiece_release(&piece);
    EXPECT_EQ(piece, nullptr);
    // The first half-chain has no items and the second has a line, so the list is freed across an
    // empty record.
    zhalfchain* list = halfchain_new();
    list->next = halfchain_new();
    list->next->items = line(0, 0, 2, 0);
    halfchain_list_free(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(Loop, ChainListCopyOwnsItsItemsAndKeepsOrderAndKinds)
{
    zloop* list = nullptr;
    zloop* a = loop_of(chain({line(0, 0, 1, 0), line(1, 0, 1, 1)}), &list);
    a->kind = LOOP_CW;
    a->order = 7;
    loop_of(line(5, 5, 6, 5), &list)->kind = LOOP_OPEN;
    zloop* copy = itemchain_list_copy(list);
    ASSERT_EQ(looplist_count(copy), 2);
    EXPECT_EQ(copy->kind, LOOP_CW);
    // The kind is carried over but the order is not: the source has 7 and the copy starts at 0.
    EXPECT_EQ(copy->order, 0);
    EXPECT_EQ(copy->next->kind, LOOP_OPEN);
    EXPECT_NE(copy->items, list->items);
    EXPECT_NEAR(itemlist_length(copy->items), 2.0f, 1e-6f);
    looplist_free(&list);   // the copies stand alone
    EXPECT_NEAR(itemlist_length(copy->next->items), 1.0f, 1e-6f);
    looplist_free(&copy);
    EXPECT_EQ(itemchain_list_copy(nullptr), nullptr);
}
