// Mask, construction-trim, working-section and number-format commands run as
// command lines.

#include "kernel/draw/setting_cmds.h"

#include <string>

#include "kernel/draw/draw_console_fixture.h"
#include "kernel/model/section.h"

namespace {

class SettingCmdTest : public DrawConsoleTest {};

const zmaskitem* mask_at(zitemtree* section, int line)
{
    zitemtree* e = section_find_line(section, line);
    return e && e->item && e->item->kind == TMASK ? static_cast<const zmaskitem*>(e->item) : nullptr;
}

TEST_F(SettingCmdTest, MaskFromABoxTakesTheLowestFreeLine)
{
    put_line(100, 0, 0, 1, 0);
    put_line(200, 0, 0, 1, 0);
    put_line(10000, 0, 0, 1, 0);
    ASSERT_EQ(run("MASK 0,0,10,4"), "");
    const zmaskitem* m = mask_at(doc_->root, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_PT(m->origin, 5, 2);
    EXPECT_NEAR(m->length1, 10, 0.005);
    EXPECT_NEAR(m->length2, 4, 0.005);
    ASSERT_EQ(run("MASK 0,0,10,4 AT 90"), "");
    m = mask_at(doc_->root, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->length1, 4, 0.005);   // along the turned direction
    EXPECT_NEAR(m->length2, 10, 0.005);
    EXPECT_EQ(mask_at(doc_->root, 3), nullptr);
    struct Case {
        const char* cmd;
        const char* code;
    };
    for (Case c : {Case{"MASK", "UIPMIS"}, Case{"MASK 1,1 LENGTH 0.001", "UIRERR"},
                   Case{"MASK 1,1 WIDTH 0.001", "VSMALL"}})
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
    EXPECT_EQ(items().size(), 5u);
}

// A mask that takes the view's next line number clears it with a warning;
// one that takes another number leaves the view's numbering alone.
TEST_F(SettingCmdTest, MaskOnTheNextLineNumberClearsIt)
{
    ASSERT_EQ(run("MASK 1,1"), "");   // line 1; the next number stays 100
    EXPECT_NE(mask_at(doc_->root, 1), nullptr);
    EXPECT_EQ(view_.cur_line, 100);
    EXPECT_EQ(view_.line_mode, 1);
    view_.cur_line = 2;
    EXPECT_EQ(run("MASK 3,3"), "");   // the warning WILNUM ends no command
    EXPECT_NE(mask_at(doc_->root, 2), nullptr);
    EXPECT_EQ(view_.cur_line, 0);
    EXPECT_EQ(view_.line_mode, 0);
}

TEST_F(SettingCmdTest, TrimconMakesALineEndingAtThePoint)
{
    zitem* it = nullptr;
    item_new(&it, TCONLINE);
    it->line = 100;
    zconline* c = item_as_conline(it);
    c->mode = 0;
    c->point = {0, 0};
    c->vector = {1, 0};
    itemtree_insert_item(doc_, &it, doc_->root);
    ASSERT_EQ(run("TRIMCON 1 POSITION 30 0"), "");
    zitemtree* e = section_find_line(doc_->root, 100);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->item->kind, TLINE);
    EXPECT_PT(seg(e->item).start, 0, 0);
    EXPECT_PT(seg(e->item).end, 30, 0);
    EXPECT_EQ(e->item->type, doc_->line_type);
    EXPECT_NEAR(e->extent.xmax, 30, 0.005);
    // The leaf and the root no longer count as holding an item without extent.
    EXPECT_EQ(e->noextent, 0);
    EXPECT_EQ(doc_->root->noextent, 0);
    EXPECT_PT(view_.cur_point, 30, 0);
    // A line is shortened; a missing position or line is refused.
    ASSERT_EQ(run("TRIMCON 1 POSITION 12 0"), "");
    EXPECT_PT(seg(section_find_line(doc_->root, 100)->item).end, 12, 0);
    EXPECT_EQ(run("TRIMCON 1"), "UIDMIS");
    EXPECT_EQ(run("TRIMCON 5 POSITION 1 0"), "UILNEX");
}

TEST_F(SettingCmdTest, WorkSetsAndReportsTheWorkingSection)
{
    zitemtree* s = section_node_new("SUB");
    section_name_insert(s, "SUB", 100, doc_->root);
    ASSERT_EQ(run("WORK"), "");
    EXPECT_EQ(console(), "Working section is top section.\n");
    ASSERT_EQ(run("WORK :SUB"), "");
    EXPECT_EQ(doc_->pos.section, s);
    EXPECT_EQ(console(), "Working section is :SUB\n");
}

TEST_F(SettingCmdTest, FormatChangesTheFormatOfTheDocumentsUnits)
{
    const zdispfmt_rec saved = *zdispfmt;
    ASSERT_EQ(run("FORMAT"), "");
    EXPECT_NE(console().find("Default format (for units M) = "), std::string::npos);
    ASSERT_EQ(run("FORMAT 0:4"), "");
    EXPECT_EQ(zdispfmt->metric_format, 'D');
    EXPECT_EQ(zdispfmt->metric_decimals, 4);
    EXPECT_EQ(zdispfmt->inch_format, saved.inch_format);
    EXPECT_EQ(zdispfmt->inch_decimals, saved.inch_decimals);
    *zdispfmt = saved;
}

}  // namespace
