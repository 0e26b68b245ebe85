// The item sequence commands run as command lines: the insertion point of
// ITEm and LASt, renumbering with REOrder (and its undo), REVerse with its
// console report, and the SEQUENCE chain.

#include "kernel/draw/item_sequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/draw/draw_console_fixture.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"

namespace {

class ItemSequenceTest : public DrawConsoleTest {
protected:
    zitemtree* put_section(int line, const char* name)
    {
        zitemtree* s = section_node_new(name);
        section_name_insert(s, name, line, doc_->root);
        return s;
    }

    // Line numbers of the root section's entries in order, with the start x
    // of each line item (-1 for a sub-section).
    std::vector<std::pair<int, float>> entries()
    {
        std::vector<std::pair<int, float>> out;
        for (int l = line_next(doc_->root, 0); l < LINE_NONE_AFTER; l = line_next(doc_->root, l)) {
            zitemtree* e = section_find_line(doc_->root, l);
            out.emplace_back(l, e->item ? seg(e->item).start.x : -1.0f);
        }
        return out;
    }

};

using Entries = std::vector<std::pair<int, float>>;

TEST_F(ItemSequenceTest, LastGoesToTheNextWholeStepAfterTheLastLine)
{
    struct Case {
        int last;
        int step;
        int want;
    };
    for (Case c : {Case{250, 100, 300}, Case{300, 100, 400}, Case{120, 50, 150}}) {
        put_line(c.last, 0, 0, 10, 5);
        view_.default_step = static_cast<int16_t>(c.step);
        view_.line_mode = 0;
        EXPECT_EQ(run("LAST"), "");
        EXPECT_EQ(view_.cur_line, c.want) << c.last;
        EXPECT_EQ(view_.line_step, c.step);
        EXPECT_EQ(view_.line_mode, 1);
        // The current point comes from the last line and is printed.
        EXPECT_PT(view_.cur_point, 10, 5);
        EXPECT_EQ(console(), "  Current position:   10.00,   5.00\n");
        section_delete_line(doc_->root, c.last);
    }
}

TEST_F(ItemSequenceTest, LastWithoutRoomWarnsAndTurnsTheLineModeOff)
{
    put_line(30000, 0, 0, 1, 0);
    run("LAST");
    EXPECT_EQ(view_.line_mode, 0);
}

TEST_F(ItemSequenceTest, ItemSetsTheCurrentLineOrRefuses)
{
    put_line(500, 0, 0, 1, 0);
    put_line(600, 1, 0, 3, 0);
    EXPECT_EQ(run("ITEM 5"), "UILEXT");
    EXPECT_EQ(run("ITEM 5.5 0.1 CP"), "");
    EXPECT_EQ(view_.cur_line, 550);
    EXPECT_EQ(view_.line_step, 10);
    EXPECT_EQ(console(), "");   // CP: no position report
    EXPECT_EQ(run("ITEM 7"), "");
    EXPECT_EQ(view_.cur_line, 700);
    EXPECT_EQ(view_.line_step, view_.default_step);
    EXPECT_PT(view_.cur_point, 3, 0);
    // ITEm LASt: after the last line.
    EXPECT_EQ(run("ITEM LAST"), "");
    EXPECT_EQ(view_.cur_line, 700);
    // Bad numbers leave the view alone.
    for (const char* bad : {"ITEM 2.005", "ITEM 400"}) {
        std::string want = std::strcmp(bad, "ITEM 2.005") == 0 ? "UILINV" : "UIDINV";
        EXPECT_EQ(run(bad), want) << bad;
        EXPECT_EQ(view_.cur_line, 700) << bad;
    }
    // INItial sets the document's first line and the default increment only.
    EXPECT_EQ(run("ITEM 2 0.5 INITIAL"), "");
    EXPECT_EQ(doc_->first_line, 200);
    EXPECT_EQ(view_.default_step, 50);
    EXPECT_EQ(view_.cur_line, 700);
}

TEST_F(ItemSequenceTest, ReverseMirrorsNumbersAndTurnsLines)
{
    put_line(100, 1, 0, 2, 0);
    put_line(200, 2, 0, 3, 0);
    put_line(300, 3, 0, 4, 0);
    put_line(400, 9, 0, 9, 1);
    view_.cur_line = 100;
    EXPECT_EQ(run("REVERSE 1 3"), "");
    // Line 1 is the old line 3 turned round, and so on; line 4 stays.
    EXPECT_EQ(entries(), (Entries{{100, 4}, {200, 3}, {300, 2}, {400, 9}}));
    EXPECT_PT(seg(section_find_line(doc_->root, 100)->item).end, 3, 0);
    EXPECT_EQ(view_.cur_line, 300);
    EXPECT_EQ(console(), "  3 items reversed.\n  Current line number:   3.00\n");
}

// Only lines and beziers are turned end for end: an arrow in the range is
// renumbered and keeps its direction, and a bezier is turned.
TEST_F(ItemSequenceTest, ReverseTurnsLinesAndBeziersOnly)
{
    zitem* a = nullptr;
    item_new(&a, TARROW);
    a->line = 100;
    item_as_arrow(a)->start = {0, 5};
    item_as_arrow(a)->end = {10, 5};
    itemtree_insert_item(doc_, &a, doc_->root);
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    b->line = 200;
    item_as_bezier(b)->start = {0, 0};
    item_as_bezier(b)->control1 = {1, 1};
    item_as_bezier(b)->control2 = {2, 1};
    item_as_bezier(b)->end = {3, 0};
    itemtree_insert_item(doc_, &b, doc_->root);
    view_.cur_line = 900;
    ASSERT_EQ(run("REVERSE 1 2"), "");
    const zitem* arrow = section_find_line(doc_->root, 200)->item;
    ASSERT_EQ(arrow->kind, TARROW);
    EXPECT_PT(item_as_arrow(arrow)->start, 0, 5);
    EXPECT_PT(item_as_arrow(arrow)->end, 10, 5);
    const zitem* bez = section_find_line(doc_->root, 100)->item;
    ASSERT_EQ(bez->kind, TBEZIER);
    EXPECT_PT(item_as_bezier(bez)->start, 3, 0);
    EXPECT_PT(item_as_bezier(bez)->control1, 2, 1);
}

TEST_F(ItemSequenceTest, ReverseRenumbersSubSectionsAndCountsThem)
{
    put_line(100, 1, 0, 2, 0);
    zitemtree* s = put_section(150, "S");
    zitem* inner = nullptr;
    item_new(&inner, TLINE);
    inner->line = 100;
    itemtree_insert_item(doc_, &inner, s);
    view_.cur_line = 900;
    EXPECT_EQ(run("REVERSE 1 2"), "");
    // The section in the middle keeps its mirrored line 150.
    EXPECT_EQ(entries(), (Entries{{150, -1}, {200, 2}}));
    EXPECT_EQ(section_find_line(doc_->root, 150), s);
    EXPECT_EQ(line_last(s), 100);   // the contents stay
    EXPECT_EQ(console(), "  2 items reversed.\n  1 section renumbered.\n");
}

TEST_F(ItemSequenceTest, RangeArgumentsAreChecked)
{
    put_line(100, 1, 0, 2, 0);
    put_line(200, 2, 0, 3, 0);
    struct Case {
        const char* cmd;
        const char* code;
    };
    for (Case c : {Case{"REVERSE 3 1", "UIRERR"}, Case{"REORDER 1 2 3 ITEM 5", "UIDSUR"},
                   Case{"REORDER 1 2", "UIDMIS"}, Case{"REORDER 5 6 ITEM 10", ""} /* a warning: nothing in range */,
                   // The new first line is read before the empty range is found.
                   Case{"REORDER 5 6 ITEM 3*100000", "UIDINV"}, Case{"REORDER 5 6 ITEM 10 40000*100000", "UIDINV"},
                   Case{"REORDER 1 1 ITEM 2", "UILEXT"}, Case{"REORDER 1 2 ITEM 300", "UIRNUM"},
                   Case{"REVERSE (:NONE,1)..(:NONE,2)", "USNNOT"}}) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        EXPECT_EQ(entries(), (Entries{{100, 1}, {200, 2}})) << c.cmd;
    }
}

TEST_F(ItemSequenceTest, ReorderRenumbersFromTheNewFirstLine)
{
    put_line(100, 1, 0, 2, 0);
    put_line(200, 2, 0, 3, 0);
    put_line(300, 3, 0, 4, 0);
    put_line(1500, 5, 0, 6, 0);
    view_.cur_line = 400;
    EXPECT_EQ(run("REORDER 1 3 ITEM 10 0.5"), "");
    EXPECT_EQ(entries(), (Entries{{1000, 1}, {1050, 2}, {1100, 3}, {1500, 5}}));
    EXPECT_EQ(view_.cur_line, 1150);
    EXPECT_EQ(view_.line_step, 50);
    // Too little room before line 15 for a step of 5: a smaller step fits.
    EXPECT_EQ(run("REORDER 10 11 ITEM 14 5"), "");
    EXPECT_EQ(entries(), (Entries{{1400, 1}, {1410, 2}, {1420, 3}, {1500, 5}}));
}

// Lines moved down below the current line: the current line stays where it
// is when it is a free line between the moved ones (2.5 among 1, 2, 3), and
// is cleared when it is the old number of one of them.
TEST_F(ItemSequenceTest, ReorderClearsTheCurrentLineOnlyWhenItWasAMovedLine)
{
    put_line(100, 1, 0, 2, 0);
    put_line(200, 2, 0, 3, 0);
    put_line(300, 3, 0, 4, 0);
    view_.cur_line = 250;
    view_.line_mode = 1;
    view_.line_step = 25;
    EXPECT_EQ(run("REORDER 1 3 ITEM 0.5 0.1"), "");
    EXPECT_EQ(entries(), (Entries{{50, 1}, {60, 2}, {70, 3}}));
    EXPECT_EQ(view_.cur_line, 250);
    EXPECT_EQ(view_.line_mode, 1);
    EXPECT_EQ(view_.line_step, 25);

    view_.cur_line = 60;
    EXPECT_EQ(run("REORDER 0.5 0.7 ITEM 0.1 0.01"), "");
    EXPECT_EQ(entries(), (Entries{{10, 1}, {11, 2}, {12, 3}}));
    EXPECT_EQ(view_.cur_line, 0);
    EXPECT_EQ(view_.line_mode, 0);
}

TEST_F(ItemSequenceTest, ReorderIsUndone)
{
    put_line(100, 1, 0, 2, 0);
    put_line(200, 2, 0, 3, 0);
    put_line(500, 5, 0, 6, 0);
    const char* cmd = "REORDER 1 2 ITEM 10";
    undo_step_open(doc_);
    std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", cmd);
    zstate->cmdlen = static_cast<int16_t>(std::strlen(cmd));
    zstate->command = 288;
    undoline_new_command(doc_, zstate->cmdlen);
    doc_->journal.recording = 1;
    ASSERT_EQ(run(cmd), "");
    undo_step_end(doc_, false);
    ASSERT_EQ(entries(), (Entries{{500, 5}, {1000, 1}, {1100, 2}}));
    ASSERT_EQ(run("UNDO"), "");
    EXPECT_EQ(entries(), (Entries{{100, 1}, {200, 2}, {500, 5}}));
}

TEST_F(ItemSequenceTest, ReorderLayoutRenamesAndNumbersSubSections)
{
    put_line(50, 0, 0, 1, 0);
    zitemtree* b = put_section(700, "B");
    zitemtree* a = put_section(300, "A");
    EXPECT_EQ(run("REORDER 1 300 LAYOUT"), "");
    EXPECT_EQ(section_find_line(doc_->root, 100), a);
    EXPECT_EQ(section_find_line(doc_->root, 200), b);
    EXPECT_EQ(std::string(a->header->name, 10), "N1        ");
    EXPECT_EQ(std::string(b->header->name, 10), "N2        ");
    EXPECT_EQ(entries().front(), (std::pair<int, float>{50, 0}));
    EXPECT_EQ(view_.cur_line, 300);
}

TEST_F(ItemSequenceTest, ReorderLayoutRefusesMoreSectionsThanLines)
{
    for (int i = 1; i <= 301; i++) {
        char name[12];
        std::snprintf(name, sizeof name, "S%d", i);
        put_section(i * 99, name);
    }
    EXPECT_EQ(run("REORDER 1 300 LAYOUT"), "UIRNUM");
    EXPECT_NE(section_find_line(doc_->root, 99), nullptr);   // nothing renumbered
    EXPECT_EQ(std::string(section_find_line(doc_->root, 99)->header->name, 2), "S1");
}

TEST_F(ItemSequenceTest, SequenceChainsTouchingLinesFromThePoint)
{
    // Three lines end to end, the middle one drawn the other way round.
    put_line(100, 10, 0, 20, 0);
    put_line(200, 10, 10, 20, 0);
    put_line(300, 0, 0, 10, 0);
    view_.cur_line = 500;
    EXPECT_EQ(run("SEQUENCE (:,1)..(:,3) FROM 0 0"), "");
    // The referenced lines left; the chain is the one entry left, a section
    // SEQ5 at the view's current line (taking lines away from the view's
    // own section does not move it).
    ASSERT_EQ(entries(), (Entries{{500, -1}}));
    zitemtree* s = section_find_line(doc_->root, 500);
    ASSERT_NE(s->header, nullptr);
    EXPECT_EQ(std::string(s->header->name, 10), "SEQ5      ");
    std::vector<zitem*> chain = items_of(s);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_PT(seg(chain[0]).start, 0, 0);
    EXPECT_PT(seg(chain[1]).start, 10, 0);
    EXPECT_PT(seg(chain[2]).start, 20, 0);
    EXPECT_PT(seg(chain[2]).end, 10, 10);
}

TEST_F(ItemSequenceTest, SequenceRefusesWithoutFromOrWithADetachedLine)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 20, 0);
    put_line(300, 50, 50, 60, 50);
    view_.cur_line = 500;
    EXPECT_EQ(run("SEQUENCE (:,1)..(:,3)"), "UIDMIS");
    EXPECT_EQ(run("SEQUENCE (:,1)..(:,3) FROM 0 0"), "UKFEND");
    // Nothing was taken away or added.
    EXPECT_EQ(entries(), (Entries{{100, 0}, {200, 10}, {300, 50}}));
}

}  // namespace
