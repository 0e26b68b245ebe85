// Edits of rubber pieces with copies.

#include "kernel/tooling/rubber_edit.h"

#include <string>

#include "kernel/draw/cmd_result.h"
#include "kernel/geom/path_area.h"
#include "kernel/tooling/rubber_test_fixture.h"

namespace {

class RubberEditTest : public RubberTest {
protected:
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
    zitemtree* twin = l_piece(t, "R4N1", 400, 1, 1, 0, 0);
    const std::vector<zrubcopy> all = rubber_piece_copies(d_, 3, a);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(rubber_piece_copies(d_, 1, a).size(), 2u);   // itself and the twin
    EXPECT_EQ(rubber_piece_copies(d_, 2, a).size(), 3u);   // and the x mirror
    rubber_piece_edit_begin(d_, a);
    EXPECT_TRUE(rubber_copies_pending());
    // A placed command result leaves its note to the rubber update.
    ASSERT_NE(cmd_result_rubber_pending, nullptr);
    EXPECT_TRUE(cmd_result_rubber_pending());
    // The edit: the piece gets a wider foot.
    itemtree_clear(a);
    itemtree_update_up(a);
    l_draw(a, 1, 1, 0, 0, 40);
    rubber_piece_update(d_, a);
    EXPECT_FALSE(rubber_copies_pending());
    EXPECT_NEAR(mirror->extent.xmax - mirror->extent.xmin, 40, 1e-3);
    EXPECT_NEAR(turned->extent.xmax - turned->extent.xmin, 40, 1e-3);
    EXPECT_NEAR(twin->extent.xmax - twin->extent.xmin, 30, 1e-3);
    EXPECT_GT(area(a), 0.0);
    EXPECT_GT(area(mirror), 0.0);   // turned end for end: still counter-clockwise
    EXPECT_GT(area(turned), 0.0);
}

TEST_F(RubberEditTest, UnlabelledOrOffSizePiecesHaveNoCopies)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* a = l_piece(t, "R1N0", 100, 1, 1, 0, 0);
    l_piece(t, "R2N0", 200, 1, 1, 100, 0);
    const std::vector<zrubcopy> none = rubber_piece_copies(d_, 3, a);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].line, 100);
    rubber_piece_edit_begin(d_, a);
    EXPECT_FALSE(rubber_copies_pending());

    zitemtree* b = l_piece(t, "R3N2", 300, 1, 1, 0, 100);
    l_piece(t, "R4N2", 400, 1, 1, 100, 100, 30.031f);
    const std::vector<zrubcopy> same = rubber_piece_copies(d_, 3, b);
    ASSERT_EQ(same.size(), 3u);   // the unlabelled pieces of the outline count, the wider one not
    for (const zrubcopy& c : same)
        EXPECT_NE(c.line, 400);
}

TEST_F(RubberEditTest, PiecePathOfACommandText)
{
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
        char path[256];
        const bool found =
            rubber_piece_path_of_text(c.text.c_str(), static_cast<int>(c.text.size()), c.word, path, sizeof path);
        EXPECT_EQ(found, c.path != nullptr) << c.text;
        if (found && c.path != nullptr)
            EXPECT_STREQ(path, c.path) << c.text;
    }
}

}  // namespace
