// Tests of doc_contents_free and of SNAPPOINT: a document in use loses its
// variables and selection but keeps its sections; snap points collect on the
// view and go with SNAPPOINT alone.

#include "kernel/menus/doc_contents.h"

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"

namespace {

using DocContents = DrawCmdTest;

TEST_F(DocContents, FreesVariablesAndSelectionButKeepsTheTree)
{
    put_line(100, 0, 0, 10, 0);
    ASSERT_EQ(var_set_real(doc_, "LEN", 4.0f), 1);
    zitem* sel = nullptr;
    item_new(&sel, TLINE);
    doc_->selected = sel;
    doc_->in_use = 1;
    doc_->use_count = 2;
    doc_contents_free(doc_);
    EXPECT_EQ(doc_->selected, nullptr);
    EXPECT_EQ(doc_->in_use, 0);
    EXPECT_EQ(doc_->use_count, 1);
    for (zvarcell* page : doc_->vars.pages)
        EXPECT_EQ(page, nullptr);
    float v = 0.0f;
    var_get_real(doc_, "LEN", &v);
    EXPECT_NE(v, 4.0f);
    msgcode_clear();
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(doc_->pos.section, doc_->root);
    // A document not in use keeps its variables.
    doc_->in_use = 1;
    ASSERT_EQ(var_set_real(doc_, "LEN", 5.0f), 1);
    doc_->in_use = 0;
    doc_contents_free(doc_);
    ASSERT_EQ(var_get_real(doc_, "LEN", &v), 1);
    EXPECT_EQ(v, 5.0f);
    EXPECT_EQ(doc_->use_count, 0);
}

TEST_F(DocContents, SnapPointsCollectOnTheViewUntilCleared)
{
    doc_->line_type = 4;
    ASSERT_EQ(run("SNAPPOINT 'CORNER' POSition 5,6"), "");
    ASSERT_EQ(run("SNAPPOINT 'EDGE' POSition 1,2 TYPe 9"), "");
    ASSERT_NE(view_.labels, nullptr);
    ASSERT_NE(view_.labels->link, nullptr);
    const zitem* a = view_.labels;
    const zitem* b = a->link;
    EXPECT_EQ(a->kind, TPLOTTEXT);
    EXPECT_EQ(a->type, 4);
    EXPECT_EQ(b->type, 9);
    EXPECT_PT(item_as_text(a)->pos, 5, 6);
    char text[16] = {};
    int16_t len = 0;
    textblk_get_max(item_as_text(b)->text, text, 16, &len);
    EXPECT_EQ(std::string(text, static_cast<size_t>(len)), "EDGE");
    EXPECT_EQ(run(("SNAPPOINT '" + std::string(140, 'X') + "' POSition 1,2").c_str()), "UITBUF");
    ASSERT_EQ(run("SNAPPOINT"), "");
    EXPECT_EQ(view_.labels, nullptr);
}

}  // namespace
