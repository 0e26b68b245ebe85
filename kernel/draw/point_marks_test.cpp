// Tests of point marks, highlights and the view cursor: marks in the
// document's list, the size of a mark on a display, and redraws of the
// cursor mark only when the cursor moved.

#include "kernel/draw/point_marks.h"

#include <gtest/gtest.h>

#include <memory>

#include "kernel/draw/displist.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"

namespace {

// Checks marks, highlight lines and the cursor mark by comparing the draw counter before and after
// a call, since drawing has no other visible result here. The fixture gives each of its tests a
// fresh interpreter state, document and view, and puts the previous ones back afterwards. The
// document starts as not displayed, so a test that expects drawing sets the displayed flags
// itself. The mark size test needs none of this and runs without the fixture.
class PointMarks : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_state_ = zstate;
        // The new state goes in before the calls below, so the message code is cleared in the
        // fixture's state and not in the saved one.
        zstate = state_.get();
        msgcode_clear();
        saved_doc_ = current_doc_get();
        saved_view_ = current_view_get();
        doc_ = doc_new();
        current_doc_set(doc_);
        view_init(&view_);
        current_view_set(&view_);
    }
    void TearDown() override
    {
        displist_clear();
        view_reset(&view_);
        doc_free(doc_);
        current_doc_set(saved_doc_);
        current_view_set(saved_view_);
        // Put back last, so the cleanup above still runs on the fixture's state. The state itself
        // lives until the fixture object is destroyed.
        zstate = saved_state_;
    }
    std::unique_ptr<zstate_rec> state_ = std::make_unique<zstate_rec>();
    zstate_rec* saved_state_ = nullptr;
    zdoc_tag* saved_doc_ = nullptr;
    zview_tag* saved_view_ = nullptr;
    zdoc_tag* doc_ = nullptr;
    zview_tag view_{};
};

}  // namespace

TEST_F(PointMarks, MarksGoToTheDocumentsListAndAreDrawnWhenShown)
{
    const zcoord_tag p{3, 4};
    doc_mark_point(2, &p);
    ASSERT_NE(doc_->marks, nullptr);
    EXPECT_EQ(doc_->marks_flag, 1);
    const zgeomline_tag& s = item_as_line(doc_->marks)->seg;
    EXPECT_EQ(s.start.x, 3.0f);
    EXPECT_EQ(s.end.y, 4.0f);
    EXPECT_EQ(s.radius, -1.0f);
    EXPECT_EQ(doc_->marks->pointage, 0x7FFF);
    EXPECT_EQ(doc_->marks->type, 2);
    const int32_t before = mark_draw_count();
    doc_mark_point_shown(&p);
    EXPECT_EQ(mark_draw_count(), before);   // the document is not displayed
    doc_->displayed = 1;
    doc_mark_point2_shown(&p);
    EXPECT_EQ(mark_draw_count(), before + 1);
    // Changes only the third mark, which was appended with type 2.
    doc_mark_last_type_set(7);
    EXPECT_EQ(itemlist_count(doc_->marks), 3);
    zitem* last = nullptr;
    itemlist_tail(doc_->marks, &last);
    EXPECT_EQ(last->type, 7);
    doc_marks_redraw(0);
    // One draw came from the displayed mark and three from redrawing the whole list, hence 4.
    EXPECT_EQ(mark_draw_count(), before + 4);
    EXPECT_EQ(view_.display.draw_mode, 0);
}

TEST_F(PointMarks, HighlightLinesAreKeptAndTheirEndsMarked)
{
    const zcoord_tag p{0, 0}, q{5, 0};
    // The line is taken over by the highlight list, so the test must not free it.
    highlight_add_line(item_new_line(&p, &q));
    int count = 0;
    displist_item_count(0, &count);
    EXPECT_EQ(count, 1);
    // The end marks are stored although the document is not displayed; only their drawing depends
    // on that.
    EXPECT_EQ(itemlist_count(doc_->marks), 2);
}

TEST(PointMarkSize, FromTheVisibleWidth)
{
    zviewdisplay d{};
    EXPECT_FLOAT_EQ(view_mark_size(&d), 2.6f);   // display off
    d.active = 1;
    EXPECT_FLOAT_EQ(view_mark_size(&d), 0.0f);   // no window
    d.has_window = 1;
    d.visible_xmin = -50.0f;
    d.visible_xmax = 150.0f;
    EXPECT_FLOAT_EQ(view_mark_size(&d), 2.6f);   // 4.6 capped
    d.visible_xmax = 50.0f;
    // The width is now 50 - (-50) = 100, which gives 2.3 and stays below the cap.
    EXPECT_NEAR(view_mark_size(&d), 2.3f, 1e-5);
}

TEST_F(PointMarks, CursorMarkRedrawnOnlyWhenTheCursorMoved)
{
    doc_->displayed = 1;
    view_.displayed = 1;
    view_.mark_enabled = 1;
    view_.cur_point = {1, 1};
    view_.cur_dir = 0.5f;
    int32_t n = mark_draw_count();
    view_cursor_update();
    EXPECT_EQ(mark_draw_count(), n + 2);   // the old mark wiped, the new drawn
    EXPECT_EQ(view_.mark_point.x, 1.0f);
    n = mark_draw_count();
    view_cursor_update();
    // The first update copied the cursor into the drawn state, so the second finds no difference
    // and draws nothing.
    EXPECT_EQ(mark_draw_count(), n);
    const zcoord_tag p{0, 0}, q{0, 7};
    zitem* l = item_new_line(&p, &q);
    view_cursor_follow_item(l);
    EXPECT_EQ(view_.cur_point.y, 7.0f);
    EXPECT_NEAR(view_.cur_dir, 1.5707964f, 1e-5);
    EXPECT_EQ(view_.mark_point.y, 7.0f);
    // The repeated update added nothing to n, so these two draws come from following the line.
    EXPECT_EQ(mark_draw_count(), n + 2);
    view_.mark_hidden = 1;
    item_as_line(l)->seg.end = {0, 9};
    view_cursor_follow_item(l);
    // The cursor has moved to (0, 9), but a hidden mark is neither wiped nor drawn.
    EXPECT_EQ(mark_draw_count(), n + 2);
    // This line was only read by the cursor functions and still belongs to the test.
    item_free(&l);
}
