// Tests of CLEar, the default overlay text and the view state restored from a
// workspace's saved variables.

#include "kernel/commands/doc_views.h"

#include <cstring>
#include <string>

#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/runtime/plot_styles.h"
#include "kernel/model/filter.h"
#include "kernel/model/tree_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/plot_style_lookup.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/runtime/undo_journal.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

class DocViewsTest : public TreeTest {};

// True when the criterion's ranges are those of the range text.
bool same_ranges(const zcriterion* c, const char* text)
{
    zseldata parsed{};
    filter_init(&parsed);
    filter_line_ranges_from_text(text, &parsed);
    zcriterion* want = parsed.criteria;
    parsed.criteria = nullptr;
    bool same = true;
    const zcriterion* w = want;
    for (; c && w; c = c->next_range, w = w->next_range) {
        if (c->v.i.lo != w->v.i.lo || c->v.i.hi != w->v.i.hi) same = false;
    }
    if (c || w) same = false;
    criteria_release(&want);
    return same;
}

TEST_F(DocViewsTest, ClearOfOpenAndClosedDocuments)
{
    zview_tag view;
    view_init(&view);
    zitem* it = line_item(0, 0, 0, 1, 1);
    view.list_a = it;
    doc_->journal.undo = undostep_new();
    doc_->journal.undo_count = 1;

    // The console goes to the console device (standard output).
    iostat* con = nullptr;
    newiostat(&con);
    char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    setiodevice("CON", 1, con, status);
    openio(0, 1, 1, 0, con, status);
    zstate->console.channel = con;
    zstate->console.active = 1;

    // Not open: lists and history go, nothing else.
    doc_->use_count = 2;
    testing::internal::CaptureStdout();
    doc_clear(doc_, &view);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(view.list_a, nullptr);
    EXPECT_EQ(doc_->journal.undo, nullptr);
    EXPECT_EQ(doc_->use_count, 2);

    // Open: the workspace is cleared, its variables go, the tree stays.
    zitemtree* l1 = add_section(doc_->root, "L1", 100);
    itemref_init(doc_, l1, &doc_->pos);
    itemref_init(doc_, l1, &view.cur);
    doc_->open = 1;
    view.line_mode = 1;
    doc_->in_use = 1;
    ASSERT_EQ(var_define(doc_, "WIDTH"), 1);
    ASSERT_TRUE(var_exists(doc_, "WIDTH"));
    zfoldmodel* fold = foldmodel_new(doc_);
    zfolddesign* design = folddesign_new();
    fold->designs = design;
    current_foldmodel_set(fold);
    testing::internal::CaptureStdout();
    doc_clear(doc_, &view);
    console_flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Workspace clear.\n");
    zstate->console.channel = nullptr;
    zstate->console.active = 0;
    closeio(con, status);
    deliostat(&con);
    EXPECT_EQ(doc_->open, 0);
    EXPECT_EQ(doc_->use_count, 1);
    EXPECT_EQ(view.line_mode, 0);
    EXPECT_EQ(doc_->pos.section, doc_->root);
    EXPECT_EQ(view.cur.section, doc_->root);
    EXPECT_EQ(fold->designs, nullptr);   // released with the clear
    EXPECT_FALSE(var_exists(doc_, "WIDTH"));
    EXPECT_EQ(doc_->vars.plain_counter, 3264);
    EXPECT_EQ(section_find_line(doc_->root, 100), l1);
    msgcode_clear();
    current_foldmodel_set(nullptr);
    view_reset(&view);
}

TEST_F(DocViewsTest, OverlaysAndSavedViewState)
{
    doc_->in_use = 1;
    char text[512];
    overlay_list_default(doc_, text);
    EXPECT_STREQ(text, "");                     // no ZNOL variable
    ASSERT_EQ(var_set_real(doc_, "ZNOL", 2.0f), 1);
    overlay_list_default(doc_, text);
    EXPECT_STREQ(text, "");                     // no line 10 in the current section
    add_section(doc_->root, "S", 10, 300);
    add_section(doc_->root, "O1", 20, 512);
    overlay_list_default(doc_, text);
    EXPECT_STREQ(text, "0.1,0.2,3,5");          // overlay 2 has no section
    EXPECT_EQ(code(), "      ");

    zview_tag view;
    view_init(&view);
    ASSERT_EQ(var_define(doc_, "STATE."), 1);
    ASSERT_EQ(var_set_real(doc_, "STATE.CURX", 4.0f), 1);
    ASSERT_EQ(var_set_real(doc_, "STATE.CURY", 6.0f), 1);
    EXPECT_TRUE(view_restore_state(doc_, &view, true));
    ASSERT_NE(view.filter.criteria, nullptr);
    EXPECT_EQ(view.filter.criteria->key, CK_LINES);
    EXPECT_TRUE(same_ranges(view.filter.criteria, "0.1,0.2,3"));
    EXPECT_FLOAT_EQ(view.cur_point.x, 4.0f);
    EXPECT_FLOAT_EQ(view.cur_point.y, 6.0f);

    // Without the flag the saved layer text is used, prefixed when needed.
    ASSERT_EQ(var_set_string(doc_, "STATE.OVSON$", "5"), 1);
    filter_reset(&view.filter);
    EXPECT_TRUE(view_restore_state(doc_, &view, false));
    EXPECT_TRUE(same_ranges(view.filter.criteria, "0.1,0.2,5"));
    // A saved text as long as a text may be keeps what fits after the prefix.
    std::string long_text;
    while (long_text.size() < 4090)
        long_text += "7,";
    long_text += "123";
    ASSERT_EQ(var_set_string(doc_, "STATE.OVSON$", long_text.c_str()), 1);
    char stored[4097] = "";
    ASSERT_EQ(var_get_string(doc_, "STATE.OVSON$", stored), 1);
    filter_reset(&view.filter);
    EXPECT_TRUE(view_restore_state(doc_, &view, false));
    EXPECT_TRUE(same_ranges(view.filter.criteria, ("0.1,0.2," + std::string(stored)).substr(0, 4096).c_str()));

    // The saved print style is found by name; a name no style has keeps the
    // current one and fails nothing.
    zplotstyle* draft = style_record_new();
    std::strcpy(draft->name.data(), "DRAFT");
    zstate->style_list = draft;
    ASSERT_EQ(var_set_string(doc_, "STATE.PSTYL$", "draft"), 1);
    view.print_style = nullptr;
    EXPECT_TRUE(view_restore_state(doc_, &view, false));
    EXPECT_EQ(view.print_style, draft);
    ASSERT_EQ(var_set_string(doc_, "STATE.PSTYL$", "FINAL"), 1);
    EXPECT_TRUE(view_restore_state(doc_, &view, false));
    EXPECT_EQ(view.print_style, draft);
    EXPECT_EQ(code(), "      ");
    zstate->style_list = nullptr;
    plotstyle_free(&draft);
    view_reset(&view);
}

// The saved layer locks come back with the view: overlay numbers in a design,
// layer names and user-layer numbers in a layout.
TEST_F(DocViewsTest, RestoreLoadsTheSavedLayerLocks)
{
    zview_tag view;
    view_init(&view);
    doc_->in_use = 1;                           // top-level names may be defined
    ASSERT_EQ(var_define(doc_, "STATE."), 1);
    ASSERT_EQ(var_set_string(doc_, "STATE.OVSLK$", "2 DIE 5"), 1);
    doc_->layer_locks[7] = 1;
    EXPECT_TRUE(view_restore_state(doc_, &view, false));
    EXPECT_EQ(doc_->layer_locks[2], 1);
    EXPECT_EQ(doc_->layer_locks[5], 1);
    EXPECT_EQ(doc_->layer_locks[7], 0);         // locks not in the list are cleared

    doc_->kind = DOC_LAYOUT;
    EXPECT_TRUE(view_restore_state(doc_, &view, false));
    EXPECT_EQ(doc_->layer_locks[2], 1);         // DIE
    EXPECT_EQ(doc_->layer_locks[5], 0);
    EXPECT_EQ(doc_->layer_locks[23], 1);        // user layer 2
    EXPECT_EQ(doc_->layer_locks[26], 1);        // user layer 5
    doc_->kind = DOC_DESIGN;
    view_reset(&view);
    EXPECT_EQ(code(), "      ");
}

}  // namespace
