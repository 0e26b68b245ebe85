// Edits of rubber pieces with copies.

#include "kernel/tooling/rubber_edit.h"

#include <string>

#include "kernel/contour/congruent.h"
#include "kernel/draw/cmd_result.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/xform.h"
#include "kernel/model/itemref.h"
#include "kernel/model/refset_records.h"
#include "kernel/geom/path_area.h"
#include "kernel/tooling/rubber_test_fixture.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/tooling/bridge_edit.h"

namespace {

// Checks how a change to one rubber piece reaches the pieces that are copies of it, and how that
// piece is found from a command text or from references. The tests that need geometry draw small
// L-shaped pieces under a type section such as RT1, placed by signs and offsets so that the
// transform to expect is known beforehand. The first ones take the direct path: search the copies,
// begin the edit, redraw, update. The later ones read the item records of the copies or run BRIADD
// through the document. The list of pending copies is not held by the fixture, so an edit begun in
// a test has to be cleared.
class RubberEditTest : public RubberTest {
protected:
    // Runs after a test that stopped at a failed ASSERT as well, where an edit may still be open;
    // its copies could otherwise count as pending in the next test. The list is emptied before the
    // base class takes its part down.
    void TearDown() override
    {
        rubber_copies_clear();
        RubberTest::TearDown();
    }
    // An L-shaped piece (w by 20) under (x, y) -> (sx x + dx, sy y + dy).
    zitemtree* l_piece(zitemtree* type, const char* name, int line, float sx, float sy, float dx, float dy,
                       float w = 30)
    {
        zitemtree* p = add_section(type, name, line);
        l_draw(p, sx, sy, dx, dy, w);
        return p;
    }
    void l_draw(zitemtree* p, float sx, float sy, float dx, float dy, float w)
    {
        const float pts[][2] = {{0, 0}, {w, 0}, {w, 10}, {10, 10}, {10, 20}, {0, 20}};
        for (int i = 0; i < 6; ++i) {
            const float* a = pts[i];
            const float* b = pts[(i + 1) % 6];
            add_line(d_, p, 100 * (i + 1), sx * a[0] + dx, sy * a[1] + dy, sx * b[0] + dx, sy * b[1] + dy, 220);
        }
    }
    // The sign tells the direction, positive being counter-clockwise; an L with w = 30 has the
    // size 30 x 10 + 10 x 10 = 400.
    static double area(zitemtree* p)
    {
        zitem* list = nullptr;
        section_item_list(p, &list);
        return path_signed_area(list);
    }
};

TEST_F(RubberEditTest, EditIsRepeatedOnMirroredAndTurnedCopiesButNotOnATwin)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* a = l_piece(t, "R1N1", 100, 1, 1, 0, 0);
    zitemtree* mirror = l_piece(t, "R2N1", 200, -1, 1, 200, 0);
    zitemtree* turned = l_piece(t, "R3N1", 300, -1, -1, 300, 50);
    // The twin lies exactly on the first piece, so the transform between them is the identity: it
    // is found as a copy but not kept for the update.
    zitemtree* twin = l_piece(t, "R4N1", 400, 1, 1, 0, 0);
    const std::vector<zrubcopy> all = rubber_piece_copies(d_, 3, a);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(rubber_piece_copies(d_, 1, a).size(), 2u);   // itself and the twin
    EXPECT_EQ(rubber_piece_copies(d_, 2, a).size(), 3u);   // and the x mirror
    // Has to come before the piece is changed, since the copies are recognised by having the same
    // outline as the piece; after the redraw below none of them would match.
    rubber_piece_edit_begin(d_, a);
    EXPECT_TRUE(rubber_copies_pending());
    // A placed command result leaves its note to the rubber update.
    ASSERT_NE(cmd_result_rubber_pending, nullptr);
    EXPECT_TRUE(cmd_result_rubber_pending());
    // The edit: the piece gets a wider foot.
    itemtree_clear(a);
    itemtree_update_up(a);
    // Same corner and same edge lines as before, only w grows from 30 to 40.
    l_draw(a, 1, 1, 0, 0, 40);
    rubber_piece_update(d_, a);
    EXPECT_FALSE(rubber_copies_pending());
    // The mirror maps x to 200 - x, so the new foot spans 160 to 200; the turned copy maps x to
    // 300 - x and spans 260 to 300.
    EXPECT_NEAR(mirror->extent.xmax - mirror->extent.xmin, 40, 1e-3);
    EXPECT_NEAR(turned->extent.xmax - turned->extent.xmin, 40, 1e-3);
    // Still the old width, because the update skipped the piece lying at the identity.
    EXPECT_NEAR(twin->extent.xmax - twin->extent.xmin, 30, 1e-3);
    EXPECT_GT(area(a), 0.0);
    EXPECT_GT(area(mirror), 0.0);   // turned end for end: still counter-clockwise
    EXPECT_GT(area(turned), 0.0);
}

TEST_F(RubberEditTest, UnlabelledOrOffSizePiecesHaveNoCopies)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    // The number after N is the label, and N0 stands for a piece without one. Such a piece yields
    // just itself, although R2N0 has the same outline 100 further right.
    zitemtree* a = l_piece(t, "R1N0", 100, 1, 1, 0, 0);
    l_piece(t, "R2N0", 200, 1, 1, 100, 0);
    const std::vector<zrubcopy> none = rubber_piece_copies(d_, 3, a);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].line, 100);
    rubber_piece_edit_begin(d_, a);
    EXPECT_FALSE(rubber_copies_pending());

    zitemtree* b = l_piece(t, "R3N2", 300, 1, 1, 0, 100);
    // Carries the same label number as R3N2 but is 0.031 wider, which is enough to be refused: the
    // outline decides, not the label.
    l_piece(t, "R4N2", 400, 1, 1, 100, 100, 30.031f);
    const std::vector<zrubcopy> same = rubber_piece_copies(d_, 3, b);
    ASSERT_EQ(same.size(), 3u);   // the unlabelled pieces of the outline count, the wider one not
    for (const zrubcopy& c : same)
        EXPECT_NE(c.line, 400);
}

TEST_F(RubberEditTest, PiecePathOfACommandText)
{
    // 16 characters of path and 130 more make 146, above RUBBER_PIECE_PATH_MAX (131).
    const std::string long_path = ":RUBBER:RT1:R1N1" + std::string(130, 'X');
    struct Case {
        std::string text;
        const char* word;
        const char* path;   // null: none
    } cases[] = {
        {"MOVEPOINT FROM (:RUBBER:RT1:R1N1,300) BY (1,0)", "FROM", ":RUBBER:RT1:R1N1"},
        {"MOVEPOINT FROM (:RUBBER:RT1:R1N1A:P2,300) BY (1,0)", "FROM", ":RUBBER:RT1:R1N1A"},
        {"ADJUST adjustarc (:RUBBER:RT2:R3N4,100)", "adjustarc", ":RUBBER:RT2:R3N4"},
        {"MOVEPOINT FROM (:RUBBER:RT1:R1N1)", "FROM", nullptr},
        {"MOVEPOINT BY (:RUBBER:RT1:R1N1,300)", "FROM", nullptr},
        {"MOVEPOINT FROM (:L1:S,300)", "FROM", nullptr},
        {"MOVEPOINT FROM (" + long_path + ",300)", "FROM", nullptr},
    };
    for (const Case& c : cases) {
        // Larger than the longest path allowed, so the overlong case is turned down by the length
        // limit and not by the size of this buffer.
        char path[256];
        const bool found =
            rubber_piece_path_of_text(c.text.c_str(), static_cast<int>(c.text.size()), c.word, path, sizeof path);
        EXPECT_EQ(found, c.path != nullptr) << c.text;
        if (found && c.path != nullptr) {
            EXPECT_STREQ(path, c.path) << c.text;
        }
    }
}

TEST_F(RubberEditTest, PieceOfReferencesNeedsOneTypeAndPieceNumber)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* a = l_piece(t, "R1N1", 100, 1, 1, 0, 0);
    // Differs from R1N1 in the label number only. Type 1 and piece number 1 agree, so both
    // references count as one piece and the path is that of the first.
    zitemtree* a2 = l_piece(t, "R1N2", 200, 1, 1, 0, 100);
    zitemtree* b = l_piece(t, "R2N1", 300, -1, 1, 200, 0);
    zitemtree* lettered = l_piece(t, "R3N1A", 400, 1, 1, 0, 200);
    zitemtree* part = add_section(lettered, "P1", 900);
    // RTX has no type number to read. One such reference inside the rubber spoils the whole set,
    // whereas a reference outside the rubber, such as L1, is passed over.
    zitemtree* bad = add_section(rubber_, "RTX", 200);
    zitemtree* outside = add_section(d_->root, "L1", 2000);
    struct Case {
        const char* name;
        std::vector<zitemtree*> sections;   // the whole set, then start and end
        const char* path;                   // null: no piece
    } cases[] = {
        {"one piece", {a}, ":RUBBER:RT1:R1N1"},
        {"other label numbers of the piece", {a, a2}, ":RUBBER:RT1:R1N1"},
        {"two pieces", {a, b}, nullptr},
        {"outside references pass", {outside, b}, ":RUBBER:RT1:R2N1"},
        {"a part names its lettered piece", {part}, ":RUBBER:RT1:R3N1A"},
        {"an unreadable rubber path", {a, bad}, nullptr},
        {"nothing in the rubber", {outside}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sized once and not grown afterwards, because the next pointers and the call below hold
        // addresses of its elements.
        std::vector<zrefset> sets(c.sections.size());
        for (size_t i = 0; i < sets.size(); ++i) {
            itemref_init(d_, c.sections[i], &sets[i].ref);
            sets[i].ranges = nullptr;
            sets[i].next = nullptr;
        }
        // The first reference is a whole one, the others end references.
        for (size_t i = 2; i < sets.size(); ++i)
            sets[i - 1].next = &sets[i];
        char path[RUBBER_PIECE_PATH_MAX + 1];
        zitemtree* piece = rubber_piece_of_refs(d_, &sets[0], nullptr, sets.size() > 1 ? &sets[1] : nullptr,
                                                path, sizeof path);
        EXPECT_EQ(piece != nullptr, c.path != nullptr);
        // The path is checked on failure too: it must come back empty, not left as it was.
        EXPECT_STREQ(path, c.path ? c.path : "");
        // A piece that was found has had its edit begun, so its copies are dropped before the next
        // case.
        rubber_copies_clear();
    }
}

TEST_F(RubberEditTest, CopyItemsOfAnItemFollowEachCopy)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* a = l_piece(t, "R1N1", 100, 1, 1, 0, 0);
    zitemtree* mirror = l_piece(t, "R2N1", 200, -1, 1, 200, 0);
    zitemtree* turned = l_piece(t, "R3N1", 300, -1, -1, 300, 50);
    l_piece(t, "R4N2", 400, 1, 1, 0, 100, 50);   // another outline
    zitem* item = section_find_line(a, 300)->item;
    zrefitem* list = rubber_copy_items_of_item(d_, a, item);
    // The piece itself is the first record, followed by its copies in line order; R4N2 is 50 wide
    // and stays out. No ONEUP value is set, so all four orientations are tried.
    ASSERT_EQ(refitem_count(list), 3);
    zitemtree* holders[] = {a, mirror, turned};
    int k = 0;
    for (zrefitem* r = list; r != nullptr; r = r->next, ++k) {
        EXPECT_EQ(r->ref.section, holders[k]);
        EXPECT_EQ(r->item, section_find_line(holders[k], 300)->item);   // the tree's own item
        // Only the second record is a true mirror image. The third is mirrored in x and y, which
        // together make a half turn.
        EXPECT_EQ(xform_is_mirrored(&r->ref.placement), k == 1);
        zitem* moved = item_copy(item);
        moved->link = nullptr;
        itemlist_transform(&r->ref.placement, moved);
        EXPECT_TRUE(item_same_tol(moved, r->item, 0.01f));
        item_free(&moved);
    }
    rubber_copy_items_free(&list);
    EXPECT_EQ(list, nullptr);
    // Freeing the records must leave the items alone, as they belong to the tree.
    EXPECT_NE(section_find_line(a, 300)->item, nullptr);
}

// A piece made of parts: an item of a part is found in the same part of
// every copy of the whole piece (the piece, not the part, is compared with
// the other pieces of its type).
TEST_F(RubberEditTest, CopyItemsOfAnItemInAPartFollowTheWholePiece)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* holders[2] = {};
    for (int k = 0; k < 2; ++k) {
        const float dx = 200.0f * static_cast<float>(k);
        zitemtree* piece = add_section(t, k == 0 ? "R1N1" : "R2N1", 100 * (k + 1));
        zitemtree* p1 = add_section(piece, "P1", 100);
        l_draw(p1, 1, 1, dx, 0, 30);
        zitemtree* p2 = add_section(piece, "P2", 200);
        // A box that continues the foot of the L from x = 30 to 50, so the whole piece differs
        // from its part P1 alone.
        const float box[][2] = {{30, 0}, {50, 0}, {50, 10}, {30, 10}};
        for (int i = 0; i < 4; ++i)
            add_line(d_, p2, 100 * (i + 1), box[i][0] + dx, box[i][1], box[(i + 1) % 4][0] + dx,
                     box[(i + 1) % 4][1], 220);
        holders[k] = p1;
    }
    zitem* item = section_find_line(holders[0], 300)->item;
    zrefitem* list = rubber_copy_items_of_item(d_, holders[0], item);
    ASSERT_EQ(refitem_count(list), 2);
    int k = 0;
    for (zrefitem* r = list; r != nullptr; r = r->next, ++k) {
        EXPECT_EQ(r->ref.section, holders[k]);
        EXPECT_EQ(r->item, section_find_line(holders[k], 300)->item);
        // The transform is that of the whole piece: a shift of 0 for the piece itself and of 200
        // for its copy.
        EXPECT_NEAR(r->ref.placement.tx, 200.0f * static_cast<float>(k), 0.01f);
    }
    rubber_copy_items_free(&list);
}

TEST_F(RubberEditTest, BridgeOnARubberLineGoesOntoEveryCopyOfItsPiece)
{
    d_->in_use = 1;
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* a = l_piece(t, "R1N1", 100, 1, 1, 0, 0);
    // The mirror image kept counter-clockwise: its lines run the other way.
    zitemtree* b = add_section(t, "R2N1", 200);
    const float pts[][2] = {{0, 20}, {10, 20}, {10, 10}, {30, 10}, {30, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        const float* p = pts[i];
        const float* q = pts[(i + 1) % 6];
        add_line(d_, b, 100 * (i + 1), 200 - p[0], p[1], 200 - q[0], q[1], 220);
    }
    // Filled with question marks so that the six blanks checked after the command must have been
    // written by it.
    char c[8] = "??????";
    doc_->ExeCommand("BRIADD (:RUBBER:RT1:R1N1,1) POSition 5 0 WIDth 2 ONEUP", c);
    ASSERT_EQ(std::string(c, 6), "      ");
    auto bridges = [](const zitem* it) {
        zbridgework w;
        // Cleared first, so the count starts from 0 before the pattern is read.
        std::memset(&w, 0, sizeof w);
        bridge_pattern_of_item(it, &w);
        return std::vector<float>(w.pos, w.pos + w.count);
    };
    EXPECT_EQ(bridges(section_find_line(a, 100)->item), std::vector<float>{5});
    // (200, 0)-(170, 0) drawn from (170, 0): the bridge 5 from (200, 0).
    const zitem* mirrored = section_find_line(b, 500)->item;
    EXPECT_FLOAT_EQ(item_as_line(mirrored)->seg.start.x, 170);
    // The edge is 30 long and runs towards (200, 0), so a bridge 5 from that end is 30 - 5 = 25
    // from its start.
    EXPECT_EQ(bridges(mirrored), std::vector<float>{25});
    EXPECT_EQ(item_as_line(mirrored)->seg.start.x, 170) << "the copy keeps its direction";
}

}  // namespace

namespace {

TEST_F(RubberEditTest, OneUpValueLimitsTheOrientationsOfTheCopies)
{
    d_->in_use = 1;
    struct Case {
        const char* oneup;
        bool twin, mirror;
    } cases[] = {
        {" ONEUP 1", true, false},
        {" ONEUP 2", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oneup);
        zitemtree* t = add_section(rubber_, "RT1", 100);
        zitemtree* a = l_piece(t, "R1N1", 100, 1, 1, 0, 0);
        zitemtree* twin = l_piece(t, "R2N1", 200, 1, 1, 100, 0);
        zitemtree* mirror = l_piece(t, "R3N1", 300, -1, 1, 200, 0);
        char code[8] = "??????";
        const std::string cmd = std::string("BRIADD (:RUBBER:RT1:R1N1,1) POSition 5 0 WIDth 2") + c.oneup;
        doc_->ExeCommand(cmd.c_str(), code);
        ASSERT_EQ(std::string(code, 6), "      ");
        auto bridged = [](zitemtree* p) {
            zbridgework w;
            std::memset(&w, 0, sizeof w);
            bridge_pattern_of_item(section_find_line(p, 100)->item, &w);
            return w.count > 0;
        };
        EXPECT_TRUE(bridged(a));
        EXPECT_EQ(bridged(twin), c.twin);
        EXPECT_EQ(bridged(mirror), c.mirror);
        // Takes the type section with its three bridged pieces out again, so the next case can
        // build RT1 on the same line from plain edges.
        section_delete_line(rubber_, 100);
    }
}

}  // namespace
