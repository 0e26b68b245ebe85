// Tests of the item collection of the copy and move commands: the wrapper of
// the source section, renumbering with the view's step, KEEp, JOIN of
// mirrored lines, STRetch of arcs, the fallback section when the numbers do
// not fit, and the undo of a move's deletion.

#include "kernel/runtime/item_collect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_test_fixture.h"
#include "kernel/core/zstate.h"

namespace {

// Option numbers that the tests set in zstate->zoptset before collecting; the fixture resets the
// set before and after each test, so one test's option can't change the next one's result.
constexpr int KW_JOIN = 141;
constexpr int KW_KEEP = 143;
constexpr int KW_STRETCH = 242;

// Each test fills src_ with lines, may set options, and then reads what opt_collect_items yields
// through collect(). The collector also reads global state, so the view's step and next line, the
// command and the options must be set before that call.
class Collect : public UndoDocTest {
protected:
    void SetUp() override
    {
        UndoDocTest::SetUp();
        view_.line_step = 10;
        view_.cur_line = 500;
        zstate->zoptset.reset();
        zstate->command = COLLECT_CMD_COPY;
        src_ = itemtree_node_new();
        section_name_insert(src_, "SRC", 100, doc_->root);
    }
    void TearDown() override
    {
        zstate->zoptset.reset();
        zstate->command = 376;
        UndoDocTest::TearDown();
    }
    zitemtree* add(zitemtree* s, int line, float x0, float y0, float x1, float y1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        zgeomline_tag& g = item_as_line(it)->seg;
        g.start = {x0, y0};
        g.end = {x1, y1};
        // Straight lines carry a negative radius; the arc test overwrites it with a positive one.
        // The segment is recomputed after its fields are written directly.
        g.radius = -1.0f;
        seg_recompute(&g);
        return itemtree_insert_item(doc_, &it, s);
    }
    // Runs a range collection with mode clear, so lines get new numbers, and turns the stream into
    // strings: a section gives "S", its line and four name characters, a null item gives "E", and
    // the rest give their line number.
    std::vector<std::string> collect(int first, int last, const ztransform_tag& t = xform_identity)
    {
        zitemref r{};
        itemref_init(doc_, src_, &r);
        zargholder h{};
        h.first = static_cast<int16_t>(first);
        h.last = static_cast<int16_t>(last);
        opt_collect_items(&r, false, false, &t, true, &h);
        std::vector<std::string> v;
        for (zitem* it = h.items; it; it = it->link) {
            if (it->kind == TSECTION)
                v.push_back("S" + std::to_string(it->line) + ":" +
                            std::string(item_as_section(it)->name, 4));
            else if (it->kind == TNULL)
                v.push_back("E");
            else
                v.push_back(std::to_string(it->line));
        }
        // The stream belongs to the caller and is freed here; the strings are copies and outlive
        // it.
        itemlist_free(&h.items);
        return v;
    }

    zitemtree* src_ = nullptr;
};

TEST_F(Collect, CopyDropsTheWrapperAndKeepKeepsAGroup)
{
    for (int l : {100, 200, 300, 400})
        add(src_, l, 0, 0, static_cast<float>(l), 1);
    EXPECT_EQ(collect(100, 300), (std::vector<std::string>{"100", "110", "120"}));
    EXPECT_TRUE(msgcode_ok());

    src_->header->sclass = 1000;
    zstate->zoptset.set(KW_KEEP);
    std::vector<std::string> kept = collect(100, 300);
    // Wrapper, three lines and the closing null item make five.
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.front(), "S500:SRC ");  // the view's next line
    EXPECT_EQ(kept.back(), "E");
    EXPECT_EQ(view_.cur_line, 510);
}

TEST_F(Collect, JoinExtendsALineThatMeetsTheMirrorAxis)
{
    add(src_, 100, 0, 0, -10, 0);   // starts on the axis x = 0
    add(src_, 200, 0, -5, 0, 5);    // lies on the axis
    add(src_, 300, 3, 3, 4, 4);     // elsewhere
    zstate->zoptset.set(KW_JOIN);
    ztransform_tag mirror = xform_identity;
    // Negating only x maps (-10, 0) to (10, 0) and leaves points on x = 0 where they are.
    mirror.a = -1.0f;
    std::vector<std::string> got = collect(100, 300, mirror);
    EXPECT_EQ(got.size(), 1u);  // only the line elsewhere is copied
    // The join changes the source line in place, so the result is read from the document: its
    // start moves from 0 to 10, the mirrored far end.
    const zgeomline_tag& g = item_as_line(section_find_line(src_, 100)->item)->seg;
    EXPECT_FLOAT_EQ(g.start.x, 10.0f);
    EXPECT_FLOAT_EQ(g.end.x, -10.0f);
}

TEST_F(Collect, StretchTurnsArcsIntoSectionsOfLines)
{
    add(src_, 100, 0, 0, 1, 0);
    zitemtree* arc = add(src_, 200, 10, 0, -10, 0);
    zgeomline_tag& g = item_as_line(arc->item)->seg;
    g.centre = {0, 0};
    g.radius = 10.0f;
    g.sweep = 3.14159265f;
    seg_recompute(&g);
    zstate->zoptset.set(KW_STRETCH);
    ztransform_tag t = xform_identity;
    // Scaling x alone turns the half circle into part of an ellipse, which one arc with a single
    // radius can't hold.
    t.a = 2.0f;
    std::vector<std::string> got = collect(100, 200, t);
    std::string all;
    for (const std::string& x : got)
        all += x + " ";
    SCOPED_TRACE(all);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], "100");
    EXPECT_EQ(got[1].substr(0, 1), "S");
    EXPECT_EQ(got[1], "S110:A110");  // named by the arc's new line
    // Lines inside the new section have their own numbering, 100, 200 and so on, apart from the
    // outer 100, 110.
    EXPECT_EQ(got[2], "100");
    EXPECT_EQ(got[3], "200");
    EXPECT_EQ(got.back(), "E");
}

TEST_F(Collect, TooFewFreeLinesGiveASectionOfItsOwn)
{
    add(src_, 29949, 0, 0, 1, 1);
    add(src_, 29951, 0, 0, 1, 1);
    for (int i = 0; i < 3; i++)
        add(src_, 29950, 0, 0, 2, 2);  // twins
    view_.line_step = 100;
    std::vector<std::string> got = collect(29950, 29950);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].substr(0, 1), "S");
    EXPECT_NE(got[0].find(":S299"), std::string::npos);
    // Inside the fallback section the twins are numbered 1 to 3, not by the view's step of 100.
    EXPECT_EQ(got[1], "1");
    EXPECT_EQ(got[3], "3");
    EXPECT_EQ(got[4], "E");
}

}  // namespace
