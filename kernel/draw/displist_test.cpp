// Display lists and refresh boxes: merging redraw boxes, the pending refresh,
// the display lists and their clearing by CLEar, view visibility and the
// locked display.

#include "kernel/draw/displist.h"

#include "kernel/commands/doc_views.h"

#include "kernel/draw/draw_test_fixture.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/draw/pick.h"
#include "kernel/model/extent.h"

namespace {

int count_nodes(const zboxnode* b)
{
    int n = 0;
    for (; b; b = b->next) ++n;
    return n;
}

}  // namespace

// Adds the one step that many display list routines depend on: they return early unless both the
// view and the document are displayed, so a test that skips show() exercises the hidden case.
class DisplistTest : public DrawTest {
protected:
    void show()
    {
        view_.displayed = 1;
        doc_->displayed = 1;
    }
};

// Checks both sides of the node limit: eleven separate boxes collapse although none overlap, while
// ten are left as they are.
TEST_F(DisplistTest, ElevenDisjointBoxesMergeIntoOneCoveringAll)
{
    zboxnode* list = nullptr;
    for (int i = 0; i < 11; ++i) {
        zboxnode* n = nullptr;
        refreshbox_new(&n);
        n->box = {10.0f * i, 10.0f * i + 1, 0, 1};
        // Each node is pushed in front, so the head ends up as the box 100..101. The merged range
        // 0..101 therefore shows that the other ten were united into it.
        n->next = list;
        list = n;
    }
    bool merged = false;
    EXPECT_TRUE(refreshbox_merge_step(list, &merged));
    EXPECT_TRUE(merged);
    ASSERT_EQ(count_nodes(list), 1);
    EXPECT_FLOAT_EQ(list->box.xmin, 0);
    EXPECT_FLOAT_EQ(list->box.xmax, 101);
    // Ten disjoint boxes stay apart.
    for (int i = 1; i < 10; ++i) {
        // Nine more boxes, from 210..211 to 290..291, join the merged one and bring the list to
        // exactly ten nodes.
        zboxnode* n = nullptr;
        refreshbox_new(&n);
        n->box = {10.0f * i + 200, 10.0f * i + 201, 0, 1};
        n->next = list;
        list = n;
    }
    EXPECT_FALSE(refreshbox_merge_step(list, &merged));
    EXPECT_EQ(count_nodes(list), 10);
    refreshbox_list_release(&list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(DisplistTest, OneMergeStepJoinsTheFirstBoxWithALaterOverlappingOne)
{
    // A (0..2) and B (10..12) lie apart; C (1..11) overlaps both. The first
    // box in list order with an overlap is A: C goes into A, B stays.
    const zsize_tag boxes[3] = {{0, 2, 0, 1}, {10, 12, 0, 1}, {1, 11, 0, 1}};
    zboxnode* list = nullptr;
    // Appending through the tail link keeps the nodes in array order, which the test needs because
    // the merge result depends on which box comes first.
    zboxnode** tail = &list;
    for (const zsize_tag& b : boxes) {
        refreshbox_new(tail);
        (*tail)->box = b;
        (*tail)->next = nullptr;
        tail = &(*tail)->next;
    }
    bool merged = false;
    EXPECT_TRUE(refreshbox_merge_step(list, &merged));
    EXPECT_TRUE(merged);
    ASSERT_EQ(count_nodes(list), 2);
    EXPECT_FLOAT_EQ(list->box.xmin, 0);
    EXPECT_FLOAT_EQ(list->box.xmax, 11);
    EXPECT_FLOAT_EQ(list->next->box.xmin, 10);
    EXPECT_FLOAT_EQ(list->next->box.xmax, 12);
    // The grown A now overlaps B: the next step joins them.
    EXPECT_TRUE(refreshbox_merge_step(list, &merged));
    ASSERT_EQ(count_nodes(list), 1);
    EXPECT_FLOAT_EQ(list->box.xmax, 12);
    // With one node left there is no pair to join, so the step must also reset merged, which still
    // holds true from the call before.
    EXPECT_FALSE(refreshbox_merge_step(list, &merged));
    EXPECT_FALSE(merged);
    refreshbox_list_release(&list);
}

// Covers both modes of boxlist_add: joining by overlap, with the follow-up merges, and the single
// box kept under merge_all.
TEST_F(DisplistTest, BoxListsJoinOverlapsAndChainTheMerges)
{
    zboxnode* list = nullptr;
    zsize_tag a{0, 1, 0, 1}, b{5, 6, 0, 1}, bridge{0.5f, 5.5f, 0.2f, 0.4f};
    boxlist_add(&list, &a, false);
    boxlist_add(&list, &b, false);
    EXPECT_EQ(count_nodes(list), 2);
    // A box touching both joins one, and the compaction then joins the other.
    boxlist_add(&list, &bridge, false);
    // The list runs b, a. The bridge, grown to 0.495..5.505, joins b first and makes it
    // 0.495..6.005; that box overlaps a, so the merge loop unites the two.
    ASSERT_EQ(count_nodes(list), 1);
    // The margin is applied once to each incoming box and not again on merging, so the ends stay
    // at -0.005 and 6.005.
    EXPECT_NEAR(list->box.xmin, -0.005, 1e-6);
    EXPECT_NEAR(list->box.xmax, 6.005, 1e-6);
    refreshbox_list_release(&list);

    // This box lies far from a, so only merge_all can bring the two into one node.
    zsize_tag far{100, 101, 100, 101};
    boxlist_add(&list, &a, true);
    boxlist_add(&list, &far, true);
    ASSERT_EQ(count_nodes(list), 1);
    // The tolerance is wider here because neighbouring floats near 101 are about 7.6e-6 apart,
    // more than the 1e-6 used above.
    EXPECT_NEAR(list->box.ymax, 101.005, 1e-4);
    refreshbox_list_release(&list);
}

TEST_F(DisplistTest, RefreshStartsOnlyOnAShownViewAndSkipsEmptyBoxes)
{
    displist_begin();
    EXPECT_EQ(zstate->display.refresh_pending, 0);   // not displayed
    show();
    zitem* empty = item_new_section();
    // An emptied extent lets the same section item first stand for a box to be skipped, and then,
    // with real extents, for one that starts and one that widens the refresh.
    extent_init(&item_as_section(empty)->extent);
    displist_refresh_add(empty);
    EXPECT_EQ(zstate->display.refresh_pending, 0);
    item_as_section(empty)->extent = {0, 10, 0, 10};
    displist_refresh_add(empty);
    EXPECT_EQ(zstate->display.refresh_pending, 1);
    item_as_section(empty)->extent = {20, 30, -5, 0};
    displist_refresh_add(empty);
    // The union of 0..10 by 0..10 with 20..30 by -5..0 must reach xmax 30 and ymin -5; a box that
    // was replaced would also give these two values.
    EXPECT_FLOAT_EQ(zstate->display.refresh_box.xmax, 30);
    EXPECT_FLOAT_EQ(zstate->display.refresh_box.ymin, -5);
    item_free(&empty);

    // A pending refresh is not restarted; a finished one is.
    displist_begin();
    EXPECT_FLOAT_EQ(zstate->display.refresh_box.xmax, 30);
    // Clearing the flag by hand ends the refresh, so the next displist_begin may empty the box.
    zstate->display.refresh_pending = 0;
    displist_begin();
    EXPECT_EQ(zstate->display.refresh_pending, 1);
    EXPECT_TRUE(refresh_box_is_empty(&zstate->display.refresh_box));
}

// Nothing is shown in this test: adding to the display lists and counting their items do not
// depend on the displayed flags.
TEST_F(DisplistTest, DisplayListsCountAndAreClearedByClear)
{
    displist_add_items(line_item(100, 0, 0, 1, 0));
    zitem* two = line_item(200, 0, 0, 2, 0);
    two->link = line_item(300, 0, 0, 3, 0);
    displist_add_items(two);
    int n = 0;
    displist_item_count(0, &n);
    EXPECT_EQ(n, 3);
    // The count is the number of open lists, not of items: all three items were chained into the
    // first list.
    EXPECT_EQ(zstate->display.count, 1);
    doc_->items = line_item(0, 0, 0, 1, 1, 7);
    doc_->items->link = line_item(0, 0, 0, 1, 1, 8);
    // A nonzero key leaves the display lists aside and counts in the document's own items, where
    // one of the two has type 7.
    displist_item_count(7, &n);
    EXPECT_EQ(n, 1);
    itemlist_free(&doc_->items);

    doc_clear(doc_, &view_);
    displist_item_count(0, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(zstate->display.count, 0);
    doc_->open = 1;
    doc_->use_count = 1;
}

// The view starts at the root with B nested in A, so the same reference to B can be tried against
// the filter and the depth limit in turn.
TEST_F(DisplistTest, VisibilityAgainstTheViewPosition)
{
    add_section(doc_->root, 200, "A");
    zitemtree* a = section_find_line(doc_->root, 200);
    add_section(a, 300, "B");
    zitemtree* b = section_find_line(a, 300);
    add_line(b, 100, 0, 0, 1, 0);

    bool visible = false;
    int depth = -1;
    zitemref out{};
    EXPECT_TRUE(itemref_view_visible(&view_.cur, &visible, &out, &depth));
    EXPECT_EQ(depth, 1);
    EXPECT_TRUE(itemref_equal(&out, &view_.cur));

    zitemref rb;
    itemref_init(doc_, b, &rb);
    itemref_view_visible(&rb, &visible, &out, &depth);
    EXPECT_TRUE(visible);
    // B's parent is A, and A lies directly under the view's section: 2 for A and one more for B.
    EXPECT_EQ(depth, 3);
    // The view's line filter decides by the line of the child of its section.
    add_criterion(&view_.filter, CK_LINES, 100, 100);
    itemref_view_visible(&rb, &visible, &out, &depth);
    EXPECT_FALSE(visible);
    filter_reset(&view_.filter);
    add_criterion(&view_.filter, CK_LINES, 200, 200);   // A's line: B shows
    itemref_view_visible(&rb, &visible, &out, &depth);
    EXPECT_TRUE(visible);
    filter_reset(&view_.filter);
    add_criterion(&view_.filter, CK_LINES, 300, 300);   // B's own line does not decide
    itemref_view_visible(&rb, &visible, &out, &depth);
    EXPECT_FALSE(visible);
    filter_reset(&view_.filter);
    view_.display.depth_limit = 4;   // depth 3 stays below the limit
    itemref_view_visible(&rb, &visible, &out, &depth);
    EXPECT_TRUE(visible);
    view_.display.depth_limit = 3;
    itemref_view_visible(&rb, &visible, &out, &depth);
    EXPECT_FALSE(visible);
    view_.display.depth_limit = 0;

    // From inside A, the root encloses the view: visible, depth 0.
    itemref_init(doc_, a, &view_.cur);
    zitemref root;
    itemref_init(doc_, doc_->root, &root);
    itemref_view_visible(&root, &visible, &out, &depth);
    EXPECT_TRUE(visible);
    EXPECT_EQ(depth, 0);
}

// A design placed in a sub-section: the view's line filter judges it by the
// line of the view's own child (the sub-section A at 200), not by the line of
// the placing node P (100 inside A).
TEST_F(DisplistTest, APlacedDesignIsJudgedByTheLineOfTheViewsChild)
{
    add_section(doc_->root, 200, "A");
    zitemtree* a = section_find_line(doc_->root, 200);
    add_section(a, 100, "P");
    zitemtree* p = section_find_line(a, 100);
    zitemtree* design_root = section_node_new("");
    zitemref placed{};
    itemref_init(doc_, design_root, &placed);
    // The design's root has no parent, so this entry is the only way from it to the document's
    // tree; the climb continues from P.
    placed.placed[0] = p;
    placed.placed_count = 1;

    bool visible = false;
    int depth = -1;
    zitemref out{};
    add_criterion(&view_.filter, CK_LINES, 200, 200);
    itemref_view_visible(&placed, &visible, &out, &depth);
    EXPECT_TRUE(visible);
    // A counts 2, the placing node P 3 and the placed design's root 4.
    EXPECT_EQ(depth, 4);
    // A limit equal to the depth already hides the reference, so 4 hides it and 5 shows it.
    view_.display.depth_limit = 4;
    itemref_view_visible(&placed, &visible, &out, &depth);
    EXPECT_FALSE(visible);
    view_.display.depth_limit = 5;
    itemref_view_visible(&placed, &visible, &out, &depth);
    EXPECT_TRUE(visible);
    view_.display.depth_limit = 0;
    filter_reset(&view_.filter);
    add_criterion(&view_.filter, CK_LINES, 100, 100);
    itemref_view_visible(&placed, &visible, &out, &depth);
    EXPECT_FALSE(visible);
    filter_reset(&view_.filter);
    // The design's root was never attached to the document's tree, so the test frees it itself.
    itemtree_free(&design_root);
}

TEST_F(DisplistTest, LineFilterWithoutLineCriterionAcceptsEveryLine)
{
    zseldata f;
    filter_init(&f);
    EXPECT_TRUE(filter_line_accepts(&f, 12345));
    add_criterion(&f, CK_LINES, 100, 200);
    EXPECT_TRUE(filter_line_accepts(&f, 150));
    EXPECT_FALSE(filter_line_accepts(&f, 250));
    filter_reset(&f);
}

TEST_F(DisplistTest, ALockedDisplayRefusesActivationOnly)
{
    zviewdisplay d{};
    view_display_set_active(&d, true);
    EXPECT_EQ(d.active, 1);
    d.locked = 1;
    // Clearing under a lock is ignored without a message: the code stays ok and active keeps its
    // 1.
    view_display_set_active(&d, false);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(d.active, 1);
    view_display_set_active(&d, true);
    EXPECT_EQ(code(), "ADVERS");
    msgcode_clear();
}

// Checks the corner arithmetic of the pick box, then that freeing a document's caches copes with a
// ring of nodes.
TEST_F(DisplistTest, PickBoxCornersAndExplodeCaches)
{
    zcoord_tag lo{0, 0}, hi{10, 4}, c1, c2;
    pick_box_corners(&lo, &hi, 1, &c1, &c2);
    EXPECT_FLOAT_EQ(c1.x, 9);
    EXPECT_FLOAT_EQ(c1.y, 1);
    EXPECT_FLOAT_EQ(c2.x, 1);
    EXPECT_FLOAT_EQ(c2.y, 3);

    zextline* a = extline_new();
    zextline* b = extline_new();
    a->next = b;
    // Following next from a never reaches null, so the free routine has to stop after one round.
    b->next = a;   // a ring
    doc_->ext_ring = a;
    doc_->dim_chains = dimchain_new();
    doc_explode_cache_free(doc_);
    EXPECT_EQ(doc_->ext_ring, nullptr);
    EXPECT_EQ(doc_->dim_chains, nullptr);
    // Two ring nodes and one dimension chain make at least three pooled records; the pool may hold
    // more from earlier use.
    EXPECT_GE(explode_cache_pool_size(), 3);
    doc_explode_cache_free(nullptr);
}

TEST_F(DisplistTest, RefreshOfASectionAndItemsHandedToTheHook)
{
    add_section(doc_->root, 200, "A");
    zitemtree* a = section_find_line(doc_->root, 200);
    add_line(a, 100, 0, 0, 10, 5);
    zitemref ra;
    itemref_init(doc_, a, &ra);
    displist_add_items(line_item(100, 0, 0, 1, 0));
    // The section has a real extent, so only the hidden view keeps the refresh from starting and
    // the list from being cleared.
    displist_refresh_section(&ra);   // not shown: only the pending flag goes
    EXPECT_EQ(zstate->display.refresh_pending, 0);
    EXPECT_EQ(zstate->display.count, 1);
    show();
    displist_refresh_section(&ra);
    EXPECT_EQ(zstate->display.count, 0);
    EXPECT_EQ(zstate->display.refresh_pending, 1);
    EXPECT_FLOAT_EQ(zstate->display.refresh_box.ymax, 5);
    add_section(doc_->root, 300, "B");
    zitemtree* b = section_find_line(doc_->root, 300);
    add_line(b, 100, 20, 20, 30, 30);
    zitemref rb;
    itemref_init(doc_, b, &rb);
    refresh_box_add_section(&rb);
    // A alone reaches x 10, so 30 shows that B's extent was united into the pending box.
    EXPECT_FLOAT_EQ(zstate->display.refresh_box.xmax, 30);

    // A placed reference hands the hook a copy in the placement's frame.
    zitem* l = line_item(100, 0, 0, 1, 0);
    // The line and the text take different branches in item_display: lines have their own routine
    // for undoing a placement, other kinds get the inverted transform.
    zitem* t = text_item(100, 0, 0, 4, 2, 0, 6);
    rb.has_placement = 1;
    rb.placement = kIdentity;
    rb.placement.tx = 5;
    item_display(&rb, l);
    item_display(&rb, t);
    // Without a reference there is no placement to undo, so the item takes the path that makes no
    // copy.
    item_display(nullptr, l);
    // item_display frees just its own copies, so both originals are still the test's to free.
    item_free(&l);
    item_free(&t);

    zboxnode* list = nullptr;
    zitem* big = line_item(100, 0, 0, 100, 0);
    boxlist_add_item(&list, big, false);
    ASSERT_NE(list, nullptr);
    EXPECT_NEAR(list->box.xmax, 100.005, 1e-4);
    refreshbox_list_release(&list);
    item_free(&big);
}
