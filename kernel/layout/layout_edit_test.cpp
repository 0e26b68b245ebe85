// The layout edits run as command lines: GRAIN's quarter turns, SIDE twice
// on a layout (one-ups, flip variables, rubber pieces), GROUP of one section
// or of several items, and a deletion that takes the view's own section.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/layout/layout_edit.h"
#include "kernel/draw/section_delete_lines.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

class LayoutEditTest : public DrawCmdTest {
protected:
    zitemtree* sub(zitemtree* parent, int line, const char* name, int cls = 0)
    {
        zitemtree* s = section_node_new(name);
        section_name_insert(s, name, line, parent);
        s->header->sclass = static_cast<int16_t>(cls);
        return s;
    }
    static std::string name_of(const zitemtree* s) { return std::string(s->header->name, 10); }
};

TEST_F(LayoutEditTest, GrainTurnsTheOneUpsByAQuarterTurn)
{
    struct Case {
        const char* cmd;
        bool positive;   // +90 degrees: (x, y) -> (-y, x)
    } cases[] = {
        {"GRAIN 1 ROT", true},
        {"GRAIN 2 ROT", false},
        {"GRAIN 2 ROT 0", true},
        {"GRAIN 1 ROT -90", false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        zitemtree* up = sub(doc_->root, 100, "U1");
        put_line_in(up, 100, 10, 0, 20, 0);
        // Entries past line 10100 and of class 11 stay where they are.
        zitemtree* far = sub(doc_->root, 20000, "FAR");
        put_line_in(far, 100, 10, 0, 20, 0);
        zitemtree* eleven = sub(doc_->root, 200, "E", 11);
        put_line_in(eleven, 100, 10, 0, 20, 0);
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        const float sign = c.positive ? 1.0f : -1.0f;
        EXPECT_PT(seg(items_of(up)[0]).start, 0, 10 * sign);
        EXPECT_PT(seg(items_of(up)[0]).end, 0, 20 * sign);
        EXPECT_PT(seg(items_of(far)[0]).start, 10, 0);
        EXPECT_PT(seg(items_of(eleven)[0]).start, 10, 0);
    }
}

TEST_F(LayoutEditTest, GrainSetsNearlyLevelDimensionTextsUpright)
{
    // A dimension whose text reads up at about 87 degrees: the quarter turn
    // back leaves it 3 degrees off level, and it is set upright where it
    // stands; the one turned the other way reads at about 177 degrees and keeps it.
    for (const char* cmd : {"GRAIN 2 ROT", "GRAIN 1 ROT"}) {
        TearDown();
        SetUp();
        zitemtree* up = sub(doc_->root, 100, "U1");
        itemref_init(doc_, up, &view_.cur);
        ASSERT_EQ(run("DIStance (0,0) (0.5,10) CP"), "");
        itemref_init(doc_, doc_->root, &view_.cur);
        ASSERT_EQ(items_of(up).size(), 1u);
        zdimitem* d = item_as_dim(items_of(up)[0]);
        d->place.angle = std::atan2(10.0f, 0.5f);   // text along the dimension line
        const float before = d->place.angle;
        ASSERT_EQ(run(cmd), "") << cmd;
        d = item_as_dim(items_of(up)[0]);
        if (std::strcmp(cmd, "GRAIN 2 ROT") == 0) {
            EXPECT_EQ(d->place.angle, 0.0f);
            EXPECT_PT(d->p2, 10, -0.5);   // the measured points stay turned
        } else {
            EXPECT_NEAR(d->place.angle, before + 1.5707964f, 1e-4);
        }
    }
}

TEST_F(LayoutEditTest, SideTwiceRestoresTheLayoutAndItsRubberPieces)
{
    doc_->kind = DOC_LAYOUT;
    zitemtree* sheet = sub(doc_->root, 50, "SHEET");
    put_line_in(sheet, 100, 0, 0, 100, 50);
    zitemtree* up = sub(doc_->root, 100, "U1");
    put_line_in(up, 100, 10, 5, 30, 5);
    zitemtree* piece = sub(sub(sub(doc_->root, 20000, "RUBBER"), 100, "S1"), 100, "R1", 1000);
    put_line_in(piece, 100, 0, 0, 1, 0);
    put_line_in(piece, 200, 1, 0, 3, 0);
    for (const char* r : {"LAY.", "LAY.FIL1."})
        var_define(doc_, r);
    var_set_real(doc_, "LAY.N1UPS", 1.0f);

    ASSERT_EQ(run("SIDE -1 NEG"), "");
    // Mirrored in x and moved so that the sheet stays at the origin.
    EXPECT_PT(seg(items_of(up)[0]).start, 90, 5);
    EXPECT_PT(seg(items_of(up)[0]).end, 70, 5);
    std::vector<zitem*> chain = items_of(piece);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_LT(chain[1]->line, 29900);   // appended below line 29900
    EXPECT_PT(seg(chain[0]).start, 3, 0);
    EXPECT_PT(seg(chain[1]).end, 0, 0);
    float flip = 0.0f;
    var_get_real(doc_, "LAY.FIL1.FLIP", &flip);
    EXPECT_EQ(flip, 1.0f);

    ASSERT_EQ(run("SIDE -1 NEG"), "");
    EXPECT_PT(seg(items_of(up)[0]).start, 10, 5);
    EXPECT_PT(seg(items_of(up)[0]).end, 30, 5);
    chain = items_of(piece);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_PT(seg(chain[0]).start, 0, 0);
    EXPECT_PT(seg(chain[0]).end, 1, 0);
    EXPECT_PT(seg(chain[1]).end, 3, 0);
    var_get_real(doc_, "LAY.FIL1.FLIP", &flip);
    EXPECT_EQ(flip, 0.0f);
}

// A rubber piece of 150 lines is turned end for end whole: every line comes
// back, reversed, each at a line of its own below 29900.
TEST_F(LayoutEditTest, SideTurnsALongRubberPieceWhole)
{
    doc_->kind = DOC_LAYOUT;
    zitemtree* piece = sub(sub(sub(doc_->root, 20000, "RCOVER"), 100, "S1"), 100, "R7", 1000);
    const int n = 150;
    for (int i = 0; i < n; ++i)
        put_line_in(piece, 100 + 100 * i, static_cast<float>(i), 0, static_cast<float>(i + 1), 0);
    rubber_pieces_reverse(doc_);
    std::vector<zitem*> chain = items_of(piece);
    ASSERT_EQ(chain.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_LT(chain[static_cast<size_t>(i)]->line, 29900) << i;
        if (i > 0) {
            EXPECT_GT(chain[static_cast<size_t>(i)]->line, chain[static_cast<size_t>(i - 1)]->line) << i;
        }
        EXPECT_PT(seg(chain[static_cast<size_t>(i)]).start, static_cast<float>(n - i), 0);
        EXPECT_PT(seg(chain[static_cast<size_t>(i)]).end, static_cast<float>(n - i - 1), 0);
    }
}

TEST_F(LayoutEditTest, GroupOfOneSectionKeepsItAndTakesOnlyANumberedName)
{
    struct Case {
        const char* cmd;
        const char* name;
    } cases[] = {
        {"GROUP (:,1) SNAME ABC1", "ABC1      "},
        {"GROUP (:,1) SNAME ABC", "OLD       "},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        zitemtree* old = sub(doc_->root, 100, "OLD");
        put_line_in(old, 100, 0, 0, 10, 0);
        put_line_in(old, 200, 10, 0, 10, 10);
        put_line(300, 0, 0, 5, 5);
        view_.cur_line = 500;
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        // The group takes the view's next line: taking the range away from
        // the view's own section leaves that line where it was.
        zitemtree* g = section_find_line(doc_->root, 500);
        ASSERT_NE(g, nullptr) << c.cmd;
        ASSERT_NE(g->header, nullptr);
        EXPECT_EQ(name_of(g), c.name) << c.cmd;
        EXPECT_EQ(items_of(g).size(), 2u);
        EXPECT_EQ(section_find_line(doc_->root, 100), nullptr);
    }
}

TEST_F(LayoutEditTest, GroupOfSeveralItemsWrapsThemInANewSection)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, 10);
    put_line(300, 50, 50, 60, 60);
    view_.cur_line = 500;
    ASSERT_EQ(run("GROUP (:,1)..(:,2) SNAME G CLASS 7"), "");
    zitemtree* g = section_find_line(doc_->root, 500);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->header, nullptr);
    EXPECT_EQ(name_of(g), "G         ");
    EXPECT_EQ(g->header->sclass, 1007);
    std::vector<zitem*> inside = items_of(g);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_PT(seg(inside[0]).start, 0, 0);
    EXPECT_PT(seg(inside[1]).end, 10, 10);
    // The line left out stays; the view's next line moved on by its step.
    EXPECT_NE(section_find_line(doc_->root, 300), nullptr);
    EXPECT_EQ(section_find_line(doc_->root, 100), nullptr);
    EXPECT_EQ(view_.cur_line, 500 + view_.line_step);
}

TEST_F(LayoutEditTest, DeletingTheViewsSectionMovesTheViewToTheRoot)
{
    zitemtree* a = sub(doc_->root, 100, "A");
    zitemtree* inner = sub(a, 100, "IN");
    put_line_in(inner, 100, 0, 0, 1, 1);
    put_line(300, 0, 0, 5, 0);
    zitemref root{};
    itemref_init(doc_, doc_->root, &root);
    itemref_init(doc_, inner, &view_.cur);
    section_delete_lines(&root, 100, 100);
    EXPECT_EQ(section_find_line(doc_->root, 100), nullptr);
    EXPECT_EQ(view_.cur.section, doc_->root);
    EXPECT_EQ(view_.cur_line, 300 + view_.line_step);
    // A deletion in a section that does not hold the view's section leaves
    // the view and its next line alone.
    zitemtree* b = sub(doc_->root, 400, "B");
    zitemtree* c = sub(doc_->root, 500, "C");
    put_line_in(c, 100, 0, 0, 1, 1);
    zitemref in_c{};
    itemref_init(doc_, c, &in_c);
    itemref_init(doc_, b, &view_.cur);
    view_.cur_line = 700;
    section_delete_lines(&in_c, 100, 100);
    EXPECT_TRUE(items_of(c).empty());
    EXPECT_EQ(view_.cur.section, b);
    EXPECT_EQ(view_.cur_line, 700);
}

// A refresh left pending by an earlier command does not undo the edit: the
// grouped lines end up in their group, not back where they were.
TEST_F(LayoutEditTest, PendingRefreshLeavesTheGroupMade)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, 10);
    view_.cur_line = 500;
    zstate->display.refresh_pending = 1;
    ASSERT_EQ(run("GROUP (:,1)..(:,2) SNAME G"), "");
    zitemtree* g = section_find_line(doc_->root, 500);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->header, nullptr);
    EXPECT_EQ(items_of(g).size(), 2u);
    EXPECT_EQ(section_find_line(doc_->root, 100), nullptr);
    zstate->display.refresh_pending = 0;
}

}  // namespace
