// Tests of MTRY and MRECOVER run as command lines: the view's line comes back
// when it is still free and "UILEXT" when something took it, sections made
// under the saved name pattern go, and an MTRY inside a structure opened
// after the mark gives "UICCON".

#include "kernel/runtime/menu_try.h"

#include "kernel/commands/doc_views.h"

#include "kernel/model/command_doc_fixture.h"
#include "kernel/core/textchain.h"

namespace {

class MenuTryTest : public CommandDocTest {
protected:
    void SetUp() override
    {
        CommandDocTest::SetUp();
        u_ = add_section(doc_->root, "U", 100);
        view_ = new zview_tag{};
        view_init(view_);
        view_attach(doc_, view_, true);
        current_view_set(view_);
        itemref_init(doc_, u_, &view_->cur);
        view_->cur_line = 500;
        view_->line_step = 100;
        view_->cur_point = {3.0f, 4.0f};
        // Inside one open structure, as a menu dialogue runs.
        zstate->act_depth = 1;
    }
    void TearDown() override
    {
        zstate->act_depth = 0;
        menu_try_clear();
        current_view_set(nullptr);
        view_reset(view_);
        delete view_;
        CommandDocTest::TearDown();
    }
    zitemtree* u_ = nullptr;
    zview_tag* view_ = nullptr;
};

TEST_F(MenuTryTest, TheSavedLineComesBackWhileItIsFree)
{
    ASSERT_EQ(run("MTRY LN"), "      ");
    EXPECT_EQ(zstate->menu_try.mark, 1);
    add_line(u_, 700, 0, 0, 1, 1);
    view_->cur_line = 800;
    view_->cur_point = {9.0f, 9.0f};
    ASSERT_EQ(run("MRECOVER"), "      ");
    EXPECT_EQ(view_->cur_line, 500);
    EXPECT_EQ(view_->cur_point.x, 3.0f);
    EXPECT_EQ(zstate->menu_try.mark, 0);

    ASSERT_EQ(run("MTRY LN"), "      ");
    add_line(u_, 500, 0, 0, 1, 1);
    view_->cur_line = 600;
    EXPECT_EQ(run("MRECOVER"), "UILEXT");
    EXPECT_EQ(view_->cur_line, 600);
    EXPECT_EQ(zstate->menu_try.mark, 0);
}

TEST_F(MenuTryTest, SectionsMadeUnderTheSavedNamesGo)
{
    ASSERT_EQ(run("MTRY SNAmes ':TMP='"), "      ");
    ASSERT_NE(zstate->menu_try.names, nullptr);
    EXPECT_EQ(textblk_length(zstate->menu_try.names), 5);
    add_section(doc_->root, "TMP1", 200);
    add_section(doc_->root, "TMP2", 300);
    add_section(doc_->root, "KEEP", 400);
    ASSERT_EQ(run("MRECOVER"), "      ");
    zitemref out{};
    EXPECT_FALSE(doc_path_resolve(doc_, ":TMP1", &out));
    EXPECT_FALSE(doc_path_resolve(doc_, ":TMP2", &out));
    EXPECT_TRUE(doc_path_resolve(doc_, ":KEEP", &out));
    EXPECT_TRUE(doc_path_resolve(doc_, ":U", &out));
}

TEST_F(MenuTryTest, AnMtryInANewerStructureIsRefused)
{
    ASSERT_EQ(run("MTRY LN"), "      ");
    zstate->act_depth = 2;
    EXPECT_EQ(run("MTRY"), "UICCON");
    EXPECT_EQ(zstate->menu_try.mark, 1);
    // At the mark's own depth a new MTRY recovers the old point first.
    zstate->act_depth = 1;
    view_->cur_line = 900;
    EXPECT_EQ(run("MTRY"), "      ");
    EXPECT_EQ(view_->cur_line, 500);
    EXPECT_EQ(zstate->menu_try.line, 0);
    // MRECOVER without a mark changes nothing.
    zstate->menu_try.mark = 0;
    view_->cur_line = 1000;
    EXPECT_EQ(run("MRECOVER"), "      ");
    EXPECT_EQ(view_->cur_line, 1000);
}

}  // namespace
