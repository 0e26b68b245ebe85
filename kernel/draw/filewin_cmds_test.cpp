// File windows placed by FILEWIN command lines.

#include "kernel/draw/filewin_cmds.h"

#include <string>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/core/textchain.h"

namespace {

// Looks windows up by line in the section tree, so the tests check what a command stored, not just
// its return code.
class FilewinCmdTest : public DrawCmdTest {
protected:
    // Gives null for a missing line, an empty entry or an item of another kind, so one null check
    // covers all three.
    const zfilewinitem* window_at(int line)
    {
        zitemtree* e = section_find_line(doc_->root, line);
        return e && e->item && e->item->kind == TFILEWIN ? item_as_filewin(e->item) : nullptr;
    }
};

TEST_F(FilewinCmdTest, NewWindowTakesDefaultsAndTheCurrentLine)
{
    // The corners come in reversed on purpose: x 10 to 0 and y 8 to 2 must be stored as 0..10 and
    // 2..8.
    ASSERT_EQ(run("FILEWIN WINDOW 10,8,0,2"), "");
    const zfilewinitem* w = window_at(100);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->type, 20);
    EXPECT_EQ(w->pointage, 2);
    EXPECT_EQ(w->file_number, 1);
    EXPECT_EQ(w->position, 4);
    EXPECT_EQ(w->side, 0);
    EXPECT_EQ(w->layers, 0u);
    EXPECT_FLOAT_EQ(w->window.x0, 0);   // corners ordered
    EXPECT_FLOAT_EQ(w->window.y0, 2);
    EXPECT_FLOAT_EQ(w->window.x1, 10);
    EXPECT_FLOAT_EQ(w->window.y1, 8);
    EXPECT_EQ(view_.cur_line, 200);
}

TEST_F(FilewinCmdTest, OptionsFillEveryField)
{
    // 65541 is 65536 + 5, so this layer mask would lose a bit in a 16-bit field. The second LAYERS
    // number ends up in value2 as a float.
    ASSERT_EQ(run("FILEWIN WINDOW 0,0,40,30 TYPE 9 FILETYPE 4 FILENUM 3 WSIDE -1 ORIENT 2 SCALE 0.5 "
                  "OFFSET 1.5 LAYERS 65541 7 CALCEXPR \"A+1\" TOP LEFT"),
              "");
    const zfilewinitem* w = window_at(100);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->type, 9);
    EXPECT_EQ(w->pointage, 4);
    EXPECT_EQ(w->file_number, 3);
    EXPECT_EQ(w->side, -1);
    EXPECT_EQ(w->orientation, 2);
    EXPECT_FLOAT_EQ(w->scale, 0.5f);
    EXPECT_FLOAT_EQ(w->value1, 1.5f);
    EXPECT_EQ(w->layers, 65541u);
    EXPECT_FLOAT_EQ(w->value2, 7.0f);
    EXPECT_EQ(w->position, 0);
    char text[16] = {};
    int16_t len = 0;
    textblk_get_max(w->name, text, sizeof text, &len);
    EXPECT_EQ(std::string(text, len), "A+1");
}

TEST_F(FilewinCmdTest, RefusalsLeaveTheSectionAndLineState)
{
    put_line(300, 0, 0, 1, 0);
    struct Case {
        const char* cmd;
        const char* code;
    };
    for (Case c : {Case{"FILEWIN FILENUM 2", "UIDMIS"}, Case{"FILEWIN WINDOW 0,0,1,1 FILENUM 300", "UIDVAL"},
                   Case{"FILEWIN WINDOW 0,0,1,1 WSIDE 200", "UIDVAL"},
                   Case{"FILEWIN WINDOW 0,0,1,1 LAYERS -1", "UIDVAL"},
                   Case{"FILEWIN WINDOW 0,0,1,1 ITEM 2.5 FILETYPE 1.5", "UIDINT"},
                   Case{"FILEWIN WINDOW 0,0,1,1 ITEM 3", "UILEXT"}}) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        EXPECT_EQ(items().size(), 1u) << c.cmd;
        EXPECT_EQ(view_.cur_line, 100) << c.cmd;
    }
    // ITEm places the window at a free line.
    ASSERT_EQ(run("FILEWIN WINDOW 0,0,1,1 ITEM 2.5"), "");
    EXPECT_NE(window_at(250), nullptr);
}

}  // namespace
