// TRAnsform, TRANSPT and ORIgin change items where they stand: line numbers
// stay, includes have their placement moved and keep their content.

#include "kernel/commands/transform_cmds.h"

#include <cmath>

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/geom/xform.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"

namespace {

// The first two numbers are the shift (tx, ty) and the last four the matrix, so this placement
// leaves its content unshifted, unturned and at its own size.
constexpr ztransform_tag kIdentity{0, 0, 1, 0, 0, 1};

}  // namespace

// The expected result is built from copies with the same item mapping the command should use, so
// the test holds for any kind of item without geometry worked out by hand. Lines and texts are
// compared by position; other kinds only by line number.
TEST_F(EditCmdTest, TransformWholeSectionMatchesItemTransforms)
{
    put_line(100, 0, 0, 10, 0);
    put_arc(200, 5, 5, 3, 0.0f, 1.5f);
    put_text(300, 2, 2);
    zitemtree* s = put_section(400, "S");
    put_line(100, 1, 1, 2, 3, s);
    // The expected items: copies mapped by the same rotation.
    ztransform_tag t;
    zcoord_tag c{1.0f, 2.0f};
    // The angle is in radians here and in degrees in the command: 0.5235988 is the 30 of ROTATE
    // 30, about the same point 1,2.
    xform_rotation_about(0.5235988f, 1.0f, &c, &t);
    std::vector<zitem*> want;
    for (zitem* it : items_of(doc_->root)) {
        // The copies are taken and mapped before the command runs, because afterwards the items in
        // the section already hold their new places.
        zitem* cp = item_copy(it);
        xform_apply_item(&t, cp);
        want.push_back(cp);
    }
    zitem* inner = item_copy(at(100, s));
    xform_apply_item(&t, inner);
    ASSERT_EQ(run("TRANSFORM ALL ROTATE 30 ABOUT 1 2"), "");
    std::vector<zitem*> got = items_of(doc_->root);
    // The sizes must agree before the loop, which reads want with the index of got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i]->line, want[i]->line);
        zcoord_tag a{}, b{}, wa{}, wb{};
        if (got[i]->kind == TLINE) {
            EXPECT_PT(seg(got[i]).start, seg(want[i]).start.x, seg(want[i]).start.y);
            EXPECT_PT(seg(got[i]).end, seg(want[i]).end.x, seg(want[i]).end.y);
            EXPECT_PT(seg(got[i]).centre, seg(want[i]).centre.x, seg(want[i]).centre.y);
        } else if (got[i]->kind == TPLOTTEXT) {
            EXPECT_PT(item_as_text(got[i])->pos, item_as_text(want[i])->pos.x, item_as_text(want[i])->pos.y);
            EXPECT_NEAR(item_as_text(got[i])->angle, item_as_text(want[i])->angle, 1e-4);
        }
        (void)a; (void)b; (void)wa; (void)wb;
        item_free(&want[i]);
    }
    EXPECT_PT(seg(at(100, s)).end, seg(inner).end.x, seg(inner).end.y);
    item_free(&inner);
}

// The placement goes from 10,0 to 15,5 while the placed line still starts at 0,0. If the content
// were mapped as well, the design would appear shifted twice.
TEST_F(EditCmdTest, TransformMovesAPlacementNotItsContent)
{
    zdoc_tag* p = make_doc("P.KVD");
    chain(p);
    put_line(100, 0, 0, 1, 0, nullptr, p);
    zitemtree* inc = put_placed(100, "INC", p, ztransform_tag{10, 0, 1, 0, 0, 1});
    ASSERT_EQ(run("TRANSFORM ALL BY 5 5"), "");
    EXPECT_NEAR(inc->header->placement->xform.tx, 15.0f, 1e-5);
    EXPECT_NEAR(inc->header->placement->xform.ty, 5.0f, 1e-5);
    EXPECT_PT(seg(at(100, p->root)).start, 0.0f, 0.0f);
}

TEST_F(EditCmdTest, TransformWindowCoordMovesOnlyTheEndInside)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 20, 20, 30, 20);   // outside: stays
    put_text(300, 1, 0);             // inside, but texts stay with a window
    ASSERT_EQ(run("TRANSFORM WINDOW -1 -1 2 1 COORD BY 0 5"), "");
    EXPECT_PT(seg(at(100)).start, 0.0f, 5.0f);
    EXPECT_PT(seg(at(100)).end, 10.0f, 0.0f);
    // The length is stored in the item, so a stretch has to renew it: from 10 to the root of 100 +
    // 25, about 11.18.
    EXPECT_NEAR(seg(at(100)).length, std::hypot(10.0f, 5.0f), 1e-3);
    EXPECT_PT(seg(at(200)).start, 20.0f, 20.0f);
    EXPECT_PT(item_as_text(at(300))->pos, 1.0f, 0.0f);
    // The end inside: the start stays.
    ASSERT_EQ(run("TRANSFORM WINDOW 9 -1 11 1 COORD BY 0 -3"), "");
    EXPECT_PT(seg(at(100)).start, 0.0f, 5.0f);
    EXPECT_PT(seg(at(100)).end, 10.0f, -3.0f);
}

TEST_F(EditCmdTest, TransformPickPointMovesWhatLiesThere)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, 10);
    put_line(300, 20, 20, 30, 20);
    ASSERT_EQ(run("TRANSFORM (10,0) BY 0 1"), "");
    EXPECT_PT(seg(at(100)).end, 10.0f, 1.0f);
    EXPECT_PT(seg(at(100)).start, 0.0f, 0.0f);
    EXPECT_PT(seg(at(200)).start, 10.0f, 1.0f);
    EXPECT_PT(seg(at(300)).start, 20.0f, 20.0f);
}

TEST_F(EditCmdTest, TransformNamedItemsOnly)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, 10);
    ASSERT_EQ(run("TRANSFORM 2 BY 5 0"), "");
    EXPECT_PT(seg(at(100)).start, 0.0f, 0.0f);
    EXPECT_PT(seg(at(200)).start, 15.0f, 0.0f);
}

// COORD comes here without a window or point, and a pick point is paired with ROTATE; both are
// refused with the same code. The last check shows the refusal comes before any change: the shift
// would have put the end at 11,0.
TEST_F(EditCmdTest, TransformOptionConflicts)
{
    put_line(100, 0, 0, 10, 0);
    EXPECT_EQ(run("TRANSFORM COORD BY 1 0"), "UIKCON");
    EXPECT_EQ(run("TRANSFORM (0,0) ROTATE 90"), "UIKCON");
    EXPECT_PT(seg(at(100)).end, 10.0f, 0.0f);
}

TEST_F(EditCmdTest, TransformTwoPlacementsDeepIsRefused)
{
    zdoc_tag* inner = make_doc("IN.KVD");
    chain(inner);
    put_line(100, 0, 0, 1, 0, nullptr, inner);
    zdoc_tag* outer = make_doc("OUT.KVD");
    chain(outer);
    zitemtree* in_node = put_placed(100, "IN", inner, kIdentity, outer->root);
    zitemtree* out_node = put_placed(100, "OUT", outer, kIdentity);
    // The view is set by hand as if the user had stepped down through both placements: placed
    // lists them from the outermost inward, and placed_count says how many entries count.
    view_.cur.section = inner->root;
    view_.cur.placed[0] = out_node;
    view_.cur.placed[1] = in_node;
    view_.cur.placed_count = 2;
    // The section worked on is the content of IN, itself placed inside OUT. The command gives up
    // with a code and the line in IN keeps its place.
    EXPECT_EQ(run("TRANSFORM LEVEL 0 BY 1 0"), "UISWRT");
    EXPECT_PT(seg(at(100, inner->root)).start, 0.0f, 0.0f);
    // One placement deep, at the placed design's top: the placement moves.
    view_.cur.section = outer->root;
    view_.cur.placed[0] = out_node;
    view_.cur.placed_count = 1;
    EXPECT_EQ(run("TRANSFORM LEVEL 0 BY 1 0"), "");
    EXPECT_NEAR(out_node->header->placement->xform.tx, 1.0f, 1e-5);
    view_.cur.placed_count = 0;
    view_.cur.section = doc_->root;
}

TEST_F(EditCmdTest, TransptMovesNamedEnds)
{
    put_line(300, 0, 0, 10, 0);
    zitemtree* die = put_section(500, "DIE");
    put_line(1250, 0, 0, 0, 10, die);
    ASSERT_EQ(run("TRANSPT 'START(3) END(:DIE,12.5)' BY 1 2"), "");
    EXPECT_PT(seg(at(300)).start, 1.0f, 2.0f);
    EXPECT_PT(seg(at(300)).end, 10.0f, 0.0f);
    EXPECT_PT(seg(at(1250, die)).start, 0.0f, 0.0f);
    EXPECT_PT(seg(at(1250, die)).end, 1.0f, 12.0f);
    // UIDINV answers text that does not read as an end with a line number, UILINV a number that
    // cannot be a line (0, or 400, which would be 40000), and UILNEX a possible line that holds no
    // item.
    struct { const char* cmd; const char* code; } bad[] = {
        {"TRANSPT 'MID(3)' BY 1 0", "UIDINV"},     {"TRANSPT 'START3' BY 1 0", "UIDINV"},
        {"TRANSPT 'START(3x)' BY 1 0", "UIDINV"},  {"TRANSPT 'START(400)' BY 1 0", "UILINV"},
        {"TRANSPT 'START(0)' BY 1 0", "UILINV"},   {"TRANSPT 'START(7)' BY 1 0", "UILNEX"},
    };
    for (auto& b : bad)
        EXPECT_EQ(run(b.cmd), b.code) << b.cmd;
    put_text(700, 0, 0);
    EXPECT_EQ(run("TRANSPT 'END(7)' BY 1 0"), "UILDAT");
    EXPECT_PT(seg(at(300)).start, 1.0f, 2.0f);
}

// The place 10,10 becomes the origin, so coordinates change by minus 10,10: the line start 10,10
// turns into 0,0 and the placement shift 10,10 into 0,0. The placed line itself keeps its
// coordinates.
TEST_F(EditCmdTest, OriginMapsGeometryAndPlacements)
{
    put_line(100, 10, 10, 20, 10);
    zdoc_tag* p = make_doc("P.KVD");
    chain(p);
    put_line(100, 0, 0, 1, 0, nullptr, p);
    zitemtree* inc = put_placed(200, "INC", p, ztransform_tag{10, 10, 1, 0, 0, 1});
    ASSERT_EQ(run("ORIGIN BY 10 10"), "");
    EXPECT_PT(seg(at(100)).start, 0.0f, 0.0f);
    EXPECT_PT(seg(at(100)).end, 10.0f, 0.0f);
    EXPECT_NEAR(inc->header->placement->xform.tx, 0.0f, 1e-5);
    EXPECT_NEAR(inc->header->placement->xform.ty, 0.0f, 1e-5);
    EXPECT_PT(seg(at(100, p->root)).end, 1.0f, 0.0f);
}

// Each pass records one command as a step, undoes it and checks a line of the root and one of S.
// The second pass works on what the first undo restored, and s is used again after DL ALL, so the
// deleted section must come back where s points.
TEST_F(EditCmdTest, TransformAndDeleteAreUndone)
{
    put_line(100, 0, 0, 10, 0);
    zitemtree* s = put_section(200, "S");
    put_line(100, 1, 1, 2, 2, s);
    for (const char* cmd : {"TRANSFORM ALL ROTATE 90", "DL ALL"}) {
        undo_step_open(doc_);
        // The command text starts at index 1 of the buffer. It and its length are set before
        // undoline_new_command, which is handed only the length.
        std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", cmd);
        zstate->cmdlen = static_cast<int16_t>(std::strlen(cmd));
        undoline_new_command(doc_, zstate->cmdlen);
        doc_->journal.recording = 1;
        ASSERT_EQ(run(cmd), "") << cmd;
        undo_step_end(doc_, false);
        ASSERT_EQ(run("UNDO"), "") << cmd;
        ASSERT_NE(at(100), nullptr) << cmd;
        EXPECT_PT(seg(at(100)).end, 10.0f, 0.0f);
        ASSERT_NE(at(100, s), nullptr) << cmd;
        EXPECT_PT(seg(at(100, s)).end, 2.0f, 2.0f);
    }
}

// The cursor starts at 15,10, halfway along the line from 10,10 to 20,10, facing along it. After
// the shift and the turn it must still be halfway and face the same way relative to the line.
TEST_F(EditCmdTest, OriginMovesTheViewWithTheGeometry)
{
    put_line(100, 10, 10, 20, 10);
    doc_->displayed = 1;
    view_.cur_point = {15.0f, 10.0f};
    view_.cur_dir = 0.0f;
    ASSERT_EQ(run("ORIGIN BY 10 10 ROTATE 90"), "");
    // The cursor keeps its place on the geometry.
    zcoord_tag p = seg(at(100)).start;
    zcoord_tag q = seg(at(100)).end;
    // This projects the cursor on the line and divides by the squared length, 10 x 10 = 100,
    // giving 0 at the start, 1 at the end and 0.5 in the middle.
    float t = ((view_.cur_point.x - p.x) * (q.x - p.x) + (view_.cur_point.y - p.y) * (q.y - p.y)) / 100.0f;
    EXPECT_NEAR(t, 0.5f, 1e-3);
    float a = std::atan2(q.y - p.y, q.x - p.x);
    // Cosine and sine are compared instead of the angles, since two angles a full turn apart are
    // the same direction.
    EXPECT_NEAR(std::cos(a), std::cos(view_.cur_dir), 1e-3);
    EXPECT_NEAR(std::sin(a), std::sin(view_.cur_dir), 1e-3);
}

// S holds upright lines at x = 1 to 40, so its box must become 101 to 140 after the shift by
// 100,50. The root's box takes its left edge, 100, from its own line and its right edge, 140, from
// S, so the change has to travel up to the parent.
TEST_F(EditCmdTest, TransformKeepsTheSectionBoxesUpToDate)
{
    zitemtree* s = put_section(100, "S");
    for (int i = 1; i <= 40; i++)
        put_line(i * 10, static_cast<float>(i), 0, static_cast<float>(i), 1, s);
    put_line(200, 0, 0, 1, 1);
    ASSERT_EQ(run("TRANSFORM ALL BY 100 50"), "");
    EXPECT_NEAR(s->extent.xmin, 101.0f, 1e-3);
    EXPECT_NEAR(s->extent.xmax, 140.0f, 1e-3);
    EXPECT_NEAR(s->extent.ymin, 50.0f, 1e-3);
    EXPECT_NEAR(doc_->root->extent.xmin, 100.0f, 1e-3);
    EXPECT_NEAR(doc_->root->extent.xmax, 140.0f, 1e-3);
    EXPECT_NEAR(doc_->root->extent.ymax, 51.0f, 1e-3);
}

TEST_F(EditCmdTest, TransformWithAPipelineOrReversalReplacesTheRangeByCopies)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, 10);
    // The chain is walked backwards, in the same lines.
    ASSERT_EQ(run("TRANSFORM REVERSE"), "");
    // The items are looked up again by line after each run, because the range is replaced by
    // copies and an earlier item pointer could be stale.
    ASSERT_NE(at(100), nullptr);
    ASSERT_NE(at(200), nullptr);
    EXPECT_EQ(items_of(doc_->root).size(), 2u);
    EXPECT_PT(seg(at(100)).start, 10.0f, 10.0f);
    EXPECT_PT(seg(at(100)).end, 10.0f, 0.0f);
    EXPECT_PT(seg(at(200)).start, 10.0f, 0.0f);
    EXPECT_PT(seg(at(200)).end, 0.0f, 0.0f);
    // The offset goes to the right of travel, inside the corner, in the same lines.
    EXPECT_EQ(run("TRANSFORM OFFSET 2"), "");
    ASSERT_NE(at(100), nullptr);
    ASSERT_NE(at(200), nullptr);
    EXPECT_EQ(items_of(doc_->root).size(), 2u);
    // The first line now runs down, so its right side is towards smaller x and 10 becomes 8; the
    // second runs left, so its right side is up and 0 becomes 2. They meet at 8,2.
    EXPECT_PT(seg(at(100)).start, 8.0f, 10.0f);
    EXPECT_PT(seg(at(100)).end, 8.0f, 2.0f);
    EXPECT_PT(seg(at(200)).start, 8.0f, 2.0f);
    EXPECT_PT(seg(at(200)).end, 0.0f, 2.0f);
    EXPECT_EQ(run("TRANSFORM REGROUP"), "");
    EXPECT_PT(seg(at(100)).start, 8.0f, 10.0f);
    EXPECT_EQ(items_of(doc_->root).size(), 2u);
}

// The section the command starts in is handed out first with its own line
// in its parent: a placement inside it that sits at that same line moves
// once, as every other placement does.
TEST_F(EditCmdTest, TransformInASectionMovesAPlacementAtTheSectionsLineOnce)
{
    zdoc_tag* p = make_doc("P.KVD");
    chain(p);
    put_line(100, 0, 0, 1, 0, nullptr, p);
    zitemtree* s = put_section(100, "S");
    zitemtree* inc = put_placed(100, "INC", p, ztransform_tag{10, 0, 1, 0, 0, 1}, s);
    put_placed(200, "INC2", p, ztransform_tag{20, 0, 1, 0, 0, 1}, s);
    itemref_init(doc_, s, &view_.cur);
    ASSERT_EQ(run("TRANSFORM ALL BY 5 5"), "");
    // One move gives 10 + 5 = 15; a second would give 20.
    EXPECT_NEAR(inc->header->placement->xform.tx, 15.0f, 1e-5);
    EXPECT_NEAR(inc->header->placement->xform.ty, 5.0f, 1e-5);
}
