// Tests of fitting a text into a panel: a text whose line meets the panel
// only in part shrinks to that part (not below 0.4 unless asked) and moves
// to its middle; a text that fits is left alone.

#include "kernel/ruletypes/text_fit.h"

#include <gtest/gtest.h>

#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/core/zstate.h"

namespace {

zitem* square(float x0, float y0, float x1, float y1)
{
    const zcoord_tag p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < 4; ++i) itemlist_append_tail(item_new_line_typed(&p[i], &p[(i + 1) % 4], 1, 2), &head, &tail);
    return head;
}

// A text 10 wide and 1 high centred at (x, y), horizontal.
zitem* text_at(float x, float y)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    t->just = 4;
    t->size = 1.0f;
    t->width = 10.0f;
    t->height = 1.0f;
    t->pos = {x, y};
    return it;
}

struct TextFitTest : ::testing::Test {
    TestState state;
    void SetUp() override { state.enter(); }
    void TearDown() override { state.leave(); }
};

TEST_F(TextFitTest, ShrinksToThePartInsideThePanel)
{
    zitem* panel = square(0, 0, 3, 3);   // the text's line meets it over 3
    for (bool no_min : {false, true}) {
        zitem* t = text_at(1.5f, 1.5f);
        text_fit_in_area(false, no_min, panel, t);
        const zplottext* p = item_as_text(t);
        const float r = no_min ? 0.3f : 0.4f;
        EXPECT_NEAR(p->size, r, 2e-3) << no_min;
        EXPECT_NEAR(p->width, 10.0f * r, 2e-2);
        EXPECT_NEAR(p->height, r, 2e-3);
        EXPECT_NEAR(p->pos.x, 1.5f, 1e-2);
        EXPECT_NEAR(p->pos.y, 1.5f, 1e-2);
        item_free(&t);
    }
    zitem* wide = square(-10, -10, 20, 20);
    zitem* t = text_at(5, 5);
    text_fit_in_area(true, false, wide, t);
    EXPECT_EQ(item_as_text(t)->size, 1.0f);
    EXPECT_EQ(item_as_text(t)->pos.x, 5.0f);
    item_free(&t);
    itemlist_free(&wide);
    itemlist_free(&panel);
}

TEST_F(TextFitTest, TriesTheAxesWhenAsked)
{
    zitem* panel = square(0, 0, 2, 8);   // tall: the vertical line fits better
    zitem* t = text_at(1, 4);
    text_fit_in_area(true, true, panel, t);
    EXPECT_NEAR(item_as_text(t)->angle, 1.5707963f, 1e-5);
    EXPECT_NEAR(item_as_text(t)->size, 0.8f, 2e-3);
    item_free(&t);
    itemlist_free(&panel);
}

}  // namespace
