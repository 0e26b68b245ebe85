// MOVELASSO and MOVEPOINT: whole items move, items with one end caught are
// stretched at that end; KEEp keeps directions, circles and joins.

#include "kernel/commands/lasso_move.h"

#include <cmath>
#include <cstring>

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/commands/keep_move.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/model/section.h"
#include "kernel/tooling/rubber_edit.h"

TEST_F(EditCmdTest, MovepointMovesEveryEndOnThePoint)
{
    put_line(100, 0, 0, 5, 5);
    put_line(200, 5, 5, 10, 0);
    put_line(300, 20, 20, 30, 20);
    ASSERT_EQ(run("MOVEPOINT FROM 5 5 BY 1 2"), "");
    EXPECT_PT(seg(at(100)).end, 6.0f, 7.0f);
    EXPECT_PT(seg(at(100)).start, 0.0f, 0.0f);
    EXPECT_PT(seg(at(200)).start, 6.0f, 7.0f);
    EXPECT_PT(seg(at(200)).end, 10.0f, 0.0f);
    EXPECT_PT(seg(at(300)).start, 20.0f, 20.0f);
    ASSERT_EQ(run("MOVEPOINT FROM 10 0 POSITION 10 -4"), "");
    EXPECT_PT(seg(at(200)).end, 10.0f, -4.0f);
}

TEST_F(EditCmdTest, MovepointLeavesLockedOverlaysAlone)
{
    doc_->kind = DOC_DESIGN;
    zitemtree* main = put_section(100, "S");
    zitemtree* overlay = put_section(200, "O1");
    put_line(100, 0, 0, 5, 5, main);
    put_line(100, 5, 5, 10, 5, overlay);
    var_set_real(doc_, "ZNOL", 1.0f);
    doc_->layer_locks[1] = 1;
    ASSERT_EQ(run("MOVEPOINT FROM 5 5 BY 1 2"), "");
    EXPECT_PT(seg(at(100, main)).end, 6.0f, 7.0f);
    EXPECT_PT(seg(at(100, overlay)).start, 5.0f, 5.0f);
    doc_->layer_locks[1] = 0;
    ASSERT_EQ(run("MOVEPOINT FROM 5 5 BY 1 2"), "");
    EXPECT_PT(seg(at(100, overlay)).start, 6.0f, 7.0f);
}

TEST_F(EditCmdTest, MovepointNeedsFromAndAVector)
{
    put_line(100, 0, 0, 5, 5);
    EXPECT_EQ(run("MOVEPOINT BY 1 2"), "UIDMIS");
    EXPECT_EQ(run("MOVEPOINT FROM 5 5"), "UIDMIS");
    EXPECT_PT(seg(at(100)).end, 5.0f, 5.0f);
}

TEST_F(EditCmdTest, MovelassoMovesWholeItemsAndStretchesCaughtEnds)
{
    put_line(100, 0, 0, 10, 0);   // whole
    put_line(200, 10, 0, 20, 5);  // start caught
    put_line(300, -5, 5, 0, 0);   // end caught
    ASSERT_EQ(run("MOVELASSO 1 STARTPT 2 ENDPT 3 BY 0 2"), "");
    EXPECT_PT(seg(at(100)).start, 0.0f, 2.0f);
    EXPECT_PT(seg(at(100)).end, 10.0f, 2.0f);
    EXPECT_PT(seg(at(200)).start, 10.0f, 2.0f);
    EXPECT_PT(seg(at(200)).end, 20.0f, 5.0f);   // direction changes without KEEp
    EXPECT_PT(seg(at(300)).start, -5.0f, 5.0f);
    EXPECT_PT(seg(at(300)).end, 0.0f, 2.0f);
}

TEST_F(EditCmdTest, KeepOneKeepsLineDirectionsUnlessSquareToTheMove)
{
    put_line(100, 0, 0, 10, 10);   // start caught, slanted: slides along itself
    put_line(200, 0, 0, 10, 0);    // start caught, square to the move: translated
    ASSERT_EQ(run("MOVELASSO STARTPT 1 2 KEEP 1 BY 0 2"), "");
    EXPECT_PT(seg(at(100)).start, 2.0f, 2.0f);
    EXPECT_PT(seg(at(100)).end, 10.0f, 10.0f);
    EXPECT_PT(seg(at(200)).start, 0.0f, 2.0f);
    EXPECT_PT(seg(at(200)).end, 10.0f, 0.0f);
}

TEST_F(EditCmdTest, KeepTwoKeepsAnArcOnItsCircle)
{
    put_arc(100, 0, 0, 10, 0.0f, 1.5707963f);   // from (10,0) to (0,10)
    ASSERT_EQ(run("MOVELASSO STARTPT 1 KEEP 2 BY 0 3"), "");
    const zgeomline_tag& g = seg(at(100));
    EXPECT_PT(g.centre, 0.0f, 0.0f);
    EXPECT_NEAR(g.radius, 10.0f, 1e-3);
    EXPECT_NEAR(std::hypot(g.start.x, g.start.y), 10.0f, 1e-3);
    EXPECT_NEAR(g.start.y, 3.0f, 0.01);
    EXPECT_PT(g.end, 0.0f, 10.0f);
}

TEST_F(EditCmdTest, KeepInnerChainsFollowTheStretchedEnd)
{
    put_line(100, 0, 0, 10, 10);     // stretched at its start, slides along itself to (2,2)
    put_line(200, 0, 0, -5, -5);     // wholly inside, joined to the moved start
    put_line(300, -5, -5, -5, -10);  // wholly inside, joined to line 200
    put_line(400, 50, 0, 60, 0);     // wholly inside, joined to nothing: translated
    ASSERT_EQ(run("MOVELASSO 2 3 4 STARTPT 1 KEEP 1 BY 0 2"), "");
    EXPECT_PT(seg(at(100)).start, 2.0f, 2.0f);
    EXPECT_PT(seg(at(200)).start, 2.0f, 2.0f);
    EXPECT_PT(seg(at(200)).end, -3.0f, -3.0f);
    EXPECT_PT(seg(at(300)).start, -3.0f, -3.0f);
    EXPECT_PT(seg(at(300)).end, -3.0f, -8.0f);
    EXPECT_PT(seg(at(400)).start, 50.0f, 2.0f);
    EXPECT_LE(keep_last_passes(), 8);
}

// A distance dimension over a stretched line follows the joint its extension
// point looks at: the dimension line keeps its distance from the geometry,
// and the value (in the design's dimension units), text and arrows are laid
// out again.
TEST_F(EditCmdTest, KeepRefitsAndRelaysADistanceDimension)
{
    for (float scale : {0.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        TearDown();
        SetUp();
        doc_->unit = 1.0f;
        doc_->dim_scale_set = scale > 0.0f ? 1 : 0;
        doc_->text_scale = scale > 0.0f ? scale : 1.0f;
        put_line(100, 0, -10, 10, -10);
        zitem* it = nullptr;
        item_new(&it, TDISTANCE);
        zdimitem* d = item_as_dim(it);
        d->line = 200;
        d->dim_kind = TDISTANCE;
        d->p1 = {0, 0};
        d->p2 = {10, 0};
        d->p3 = {0, -9};
        d->p4 = {10, -9};
        d->place.size = 2.5f;
        d->place.pos = {5, 0};
        d->numfmt = d->numfmt2 = numfmt_code(0, 2, 'D');
        d->value = 10.0f;
        d->text_len = 3;
        std::memcpy(d->text, "{V}", 3);
        put(it);
        ASSERT_EQ(run("MOVELASSO ENDPT 1 2 KEEP 1 BY 5 0"), "");
        EXPECT_PT(seg(at(100)).end, 15.0f, -10.0f);
        ASSERT_NE(at(200), nullptr);
        const zdimitem* r = item_as_dim(at(200));
        EXPECT_PT(r->p1, 0.0f, 0.0f);
        EXPECT_PT(r->p2, 15.0f, 0.0f);
        EXPECT_NEAR(r->p4.x, 15.0f, 0.005);   // the extension line stays square
        // Both extension lines are trimmed to the line where it now lies,
        // less the gap of half the text size.
        EXPECT_NEAR(r->p4.y, -8.75f, 0.01);
        EXPECT_NEAR(r->p3.y, -8.75f, 0.01);
        EXPECT_NEAR(r->place.pos.y, 0.0f, 0.005);   // the text stays on the dimension line
        if (scale == 0.0f) {
            EXPECT_NEAR(r->place.pos.x, 7.5f, 0.005);
        }
        EXPECT_NEAR(r->value, 15.0f / (scale > 0.0f ? scale : 1.0f), 1e-3);
        EXPECT_GT(r->place.width, 0.0f);   // the new text was measured
        EXPECT_GT(std::fabs(r->length1), 0.0f);
    }
}

// A radius dimension on an arc stretched with KEEp 2 follows the arc: its
// arc point keeps its fraction of the arc's length and the leader turns with
// it; the arc keeps its centre and radius, so the value stays.
TEST_F(EditCmdTest, KeepTurnsARadiusDimensionWithItsArc)
{
    doc_->unit = 1.0f;
    put_arc(100, 0, 0, 10, 0.0f, 1.5707963f);   // from (10,0) to (0,10)
    const double r45 = 0.70710678;
    zitem* it = nullptr;
    item_new(&it, TRADIUS);
    zdimitem* d = item_as_dim(it);
    d->line = 200;
    d->dim_kind = TRADIUS;
    d->p4 = {0, 0};
    d->p2 = {static_cast<float>(10 * r45), static_cast<float>(10 * r45)};
    d->p1 = d->p3 = {static_cast<float>(15 * r45), static_cast<float>(15 * r45)};
    d->place.size = 2.5f;
    d->place.pos = {static_cast<float>(17 * r45), static_cast<float>(17 * r45)};
    d->numfmt = d->numfmt2 = numfmt_code(0, 2, 'D');
    d->value = 10.0f;
    d->text_len = 3;
    std::memcpy(d->text, "{V}", 3);
    put(it);
    ASSERT_EQ(run("MOVELASSO 2 STARTPT 1 KEEP 2 BY 0 3"), "");
    // The arc now starts at asin(0.3) and still ends at 90 degrees: the
    // middle of its length lies at their mean.
    double mid = (std::asin(0.3) + 1.5707963) / 2;
    const zdimitem* r = item_as_dim(at(200));
    EXPECT_PT(r->p4, 0.0f, 0.0f);
    EXPECT_PT(r->p2, 10 * std::cos(mid), 10 * std::sin(mid));
    EXPECT_PT(r->p3, 15 * std::cos(mid), 15 * std::sin(mid));
    EXPECT_NEAR(r->value, 10.0f, 1e-3);
}

// An angle dimension of the whole set moves with the lasso only when a leg's
// far end or its vertex lies on a line of the whole set; when both legs find
// joints that moved alike it moves with them.
TEST_F(EditCmdTest, KeepMovesAnAngleDimensionWithWhatHoldsIt)
{
    struct Line {
        int line;
        float x0, y0, x1, y1;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        const char* command;
        float x, y;   // where p1 goes
    };
    const Case cases[] = {
        {"vertex on a whole line", {{100, -5, -5, 5, 5}}, "MOVELASSO 1 2 KEEP 1 BY 4 0", 7, 0},
        {"far end on a whole line", {{100, 6, 0, 6, -5}}, "MOVELASSO 1 2 KEEP 1 BY 4 0", 7, 0},
        {"nothing holds it", {{100, 20, 20, 30, 20}}, "MOVELASSO 1 2 KEEP 1 BY 4 0", 3, 0},
        {"joints of both legs", {{100, 10, 0, 20, 0}, {300, 0, 10, 10, 10}}, "MOVELASSO 2 STARTPT 1 3 KEEP 1 BY 0 2", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        doc_->unit = 1.0f;
        for (const Line& l : c.lines)
            put_line(l.line, l.x0, l.y0, l.x1, l.y1);
        zitem* it = nullptr;
        item_new(&it, TANGLE);
        zdimitem* d = item_as_dim(it);
        d->line = 200;
        d->dim_kind = TANGLE;
        d->p1 = {3, 0};   // legs from (3,0) to (6,0) and (0,3) to (0,6): the vertex is the origin
        d->p3 = {6, 0};
        d->p2 = {0, 3};
        d->p4 = {0, 6};
        d->place.size = 2.5f;
        d->place.pos = {4, 4};
        put(it);
        ASSERT_EQ(run(c.command), "");
        ASSERT_NE(at(200), nullptr);
        EXPECT_PT(item_as_dim(at(200))->p1, c.x, c.y);
    }
}

namespace {

// A MOVEPOINT on a rubber piece that stops early leaves no rubber edit
// pending (a pending edit would silence the change notes of later commands).
TEST_F(EditCmdTest, MovepointOnARubberPieceNeverLeavesItsCopiesPending)
{
    zitemtree* rubber = itemtree_node_new();
    section_name_insert(rubber, "RUBBER", 5000, doc_->root);
    zitemtree* type = itemtree_node_new();
    section_name_insert(type, "RT1", 100, rubber);
    const float sx[2] = {1, -1};
    for (int k = 0; k < 2; ++k) {
        zitemtree* piece = itemtree_node_new();
        section_name_insert(piece, k == 0 ? "R1N1" : "R2N1", 100 * (k + 1), type);
        const float pts[][2] = {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}};
        for (int i = 0; i < 6; ++i) {
            const float* a = pts[i];
            const float* b = pts[(i + 1) % 6];
            put_line(100 * (i + 1), sx[k] * a[0] + 100 * k, a[1], sx[k] * b[0] + 100 * k, b[1], piece);
        }
    }
    EXPECT_NE(run("MOVEPOINT FROM (:RUBBER:RT1:R1N1,300) "), "");
    EXPECT_FALSE(rubber_copies_pending());
}

}  // namespace
