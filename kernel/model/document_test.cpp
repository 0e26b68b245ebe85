// Tests of documents, views and the current context: defaults and serial
// numbers, chains and names, the context stack, copies, and the release of
// chains whose documents place each other.

#include <cstring>
#include <string>

#include "kernel/fold3d/fold_records.h"
#include "kernel/commands/doc_views.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/runtime/console.h"
#include "platform/tessoranio/tessoranio.h"
#include "kernel/model/var_access.h"
#include "kernel/model/tree_test_fixture.h"
#include "kernel/runtime/plot_styles.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/runtime/plot_style_lookup.h"

namespace {

// The documents here hold fold models; without the start-up the fold model's
// calls are filled here, as kernel_hooks_install does.
class DocumentTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        fold3d_hooks_install();
    }
};

// Makes `placer` place `placed` (a design loaded for placement) in a new
// section at `line` of its root.
void place(zdoc_tag* placer, zdoc_tag* placed, int line)
{
    zitem* sec = item_new_section();
    sec->line = static_cast<int16_t>(line);
    std::memcpy(item_as_section(sec)->name, "P         ", 10);
    item_as_section(sec)->placement = xform_identity;
    section_place_doc(sec, placer->root, placed);
    item_free(&sec);
    placed->placed = 2;
    placed->use_count++;
}

}  // namespace

TEST_F(DocumentTest, DefaultsAndSerialNumbers)
{
    zdoc_tag* a = doc_new();
    zdoc_tag* b = doc_new();
    EXPECT_EQ(b->serial, a->serial + 1);
    EXPECT_FLOAT_EQ(a->tolerance, 0.005f);
    EXPECT_FLOAT_EQ(a->unit, 1.0f);
    EXPECT_FLOAT_EQ(a->unit2, 1.0f);
    EXPECT_EQ(a->first_line, 100);
    EXPECT_EQ(a->vars.plain_counter, 3264);
    EXPECT_EQ(a->vars.amp_counter, 64);
    EXPECT_EQ(a->vars.member_counter, 4544);
    EXPECT_FLOAT_EQ(a->text_size, 2.5f);
    EXPECT_EQ(a->text_font, 1);
    EXPECT_EQ(a->text_just, 6);
    EXPECT_EQ(a->text_format, 'U');
    EXPECT_EQ(a->cdef_type, 34);
    EXPECT_EQ(a->journal.step_limit, 10000);
    EXPECT_EQ(a->journal.enabled, 1);
    EXPECT_TRUE(filter_accepts_all_kinds(&a->filter));
    EXPECT_FLOAT_EQ(a->bridge_table.widths[0], 1.19f);
    EXPECT_EQ(a->open, 0);
    EXPECT_EQ(a->use_count, 0);
    doc_free(a);
    doc_free(b);

    EXPECT_FLOAT_EQ(doc_unit_factor(), 1.0f);
    current_doc_set(nullptr);
    EXPECT_FLOAT_EQ(doc_unit_factor(), 25.4f);
}

TEST_F(DocumentTest, ChainsAndNames)
{
    std::strcpy(doc_->name, "C:\\work\\Main.KVD");
    zdoc_tag* a = doc_open_named(doc_, "D:\\lib\\Part.kvd");
    EXPECT_EQ(std::string(a->name), "Part.kvd");
    EXPECT_EQ(a->head, doc_);
    zdoc_tag* b = doc_open_named(a, "other.kvd");
    EXPECT_EQ(b->head, doc_);
    EXPECT_EQ(doc_->next, a);
    EXPECT_EQ(a->next, b);

    EXPECT_EQ(doc_open_named(doc_, "/x/y/PART.KVD"), a);
    EXPECT_EQ(doc_find_by_name(b, "main.kvd"), doc_);
    EXPECT_EQ(doc_find_by_name(doc_, "missing.kvd"), nullptr);
    EXPECT_EQ(doc_find_by_name(nullptr, "main.kvd"), nullptr);

    char name[DOC_NAME_LEN];
    EXPECT_FALSE(doc_name_get(doc_, name));
    doc_->open = 1;
    ASSERT_TRUE(doc_name_get(doc_, name));
    EXPECT_EQ(std::string(name), "C:\\work\\Main.KVD");

    // Freeing a chained document unlinks it.
    doc_free(a);
    EXPECT_EQ(doc_->next, b);
}

TEST_F(DocumentTest, ViewInitLeavesNoCurrentView)
{
    zview_tag other;
    view_init(&other);
    current_view_set(&other);
    zview_tag view;
    view_init(&view);
    EXPECT_EQ(current_view_get(), nullptr);
    EXPECT_EQ(view.cur.section, doc_->root);
    EXPECT_EQ(view.line_step, 100);
    EXPECT_EQ(view.default_step, 100);
    EXPECT_FLOAT_EQ(view.cur_dir, 1e11f);
    EXPECT_TRUE(filter_accepts_all_kinds(&view.filter));

    view_attach(doc_, &view, true);
    ASSERT_NE(view.stages, nullptr);
    EXPECT_EQ(view.window.section, doc_->pos.section);
    EXPECT_EQ(view.window_flag, 1);
    view_attach(doc_, &view, false);   // a second attach replaces the stage record
    view_reset(&view);
    EXPECT_EQ(view.stages, nullptr);
    view_reset(&other);
}

TEST_F(DocumentTest, ContextStackSavesDocumentViewAndFoldModel)
{
    zview_tag v1, v2;
    view_init(&v1);
    view_init(&v2);
    zdoc_tag* other = doc_new();
    zfoldmodel* fold = foldmodel_new(other);
    zfoldmodel* own = foldmodel_new(doc_);
    current_view_set(&v1);
    current_foldmodel_set(nullptr);

    context_push(other, &v2);
    EXPECT_EQ(current_doc_get(), other);
    EXPECT_EQ(current_view_get(), &v2);
    EXPECT_EQ(current_foldmodel_get(), fold);
    context_push(nullptr, nullptr);
    EXPECT_EQ(current_foldmodel_get(), nullptr);
    context_pop();
    EXPECT_EQ(current_doc_get(), other);
    context_pop();
    EXPECT_EQ(current_doc_get(), doc_);
    EXPECT_EQ(current_view_get(), &v1);
    EXPECT_EQ(current_foldmodel_get(), own);   // taken from the restored document
    EXPECT_EQ(context_depth(), 0);
    context_pop();                              // empty stack: only the fold model
    EXPECT_EQ(current_doc_get(), doc_);
    current_view_set(nullptr);
    current_foldmodel_set(nullptr);
    doc_free(other);
    view_reset(&v1);
    view_reset(&v2);
}

TEST_F(DocumentTest, CopySharesNoOwnedRecord)
{
    add_section(doc_->root, "L1", 100);
    doc_->in_use = 1;
    ASSERT_EQ(var_define(doc_, "LEN"), 1);
    zdoc_tag* chained = doc_open_named(doc_, "x.kvd");
    doc_->unit = 25.4f;
    doc_->use_count = 3;
    zdoc_tag copy;
    doc_copy(doc_, &copy);
    EXPECT_EQ(copy.root, nullptr);
    EXPECT_EQ(copy.vars.root, nullptr);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.head, nullptr);
    EXPECT_EQ(copy.pos.section, nullptr);
    EXPECT_FLOAT_EQ(copy.unit, 25.4f);
    EXPECT_EQ(copy.serial, doc_->serial);
    EXPECT_EQ(copy.use_count, 3);
    doc_release_contents(&copy);   // frees nothing of the source
    EXPECT_EQ(doc_->next, chained);
    EXPECT_TRUE(var_exists(doc_, "LEN"));
    msgcode_clear();
}

// Level 0 never ends: the & names typed there live as long as the document
// whose slots they use. A scratch document freed meanwhile takes none of
// them; the document freed takes them all, so that in the next document
// &A. is undefined, where it named that document's own &B. (same slot 65)
// and D. went into &B.
TEST_F(DocumentTest, LevelZeroAmpersandNamesGoWithTheirDocument)
{
    zdoc_tag* a = doc_new();
    current_doc_set(a);
    ASSERT_EQ(var_define(a, "&A."), 1);
    ASSERT_EQ(var_define(a, "&A.C."), 1);
    doc_free(doc_new());
    EXPECT_EQ(var_define(a, "&A.C."), 2);
    doc_free(a);

    zdoc_tag* b = doc_new();
    current_doc_set(b);
    ASSERT_EQ(var_define(b, "&B."), 1);
    EXPECT_EQ(var_define(b, "&A.D."), 0);
    EXPECT_EQ(code(), "UIVUND");
    msgcode_clear();
    EXPECT_EQ(var_define(b, "&B.D."), 1);
    EXPECT_EQ(var_define(b, "&A."), 1);
    current_doc_set(doc_);
    doc_free(b);
}

// Releasing a chain head whose chained designs place each other: every
// placement drops its use while all records still live, then the records go.
TEST_F(DocumentTest, ReleasingAChainWhoseDesignsPlaceEachOther)
{
    zdoc_tag* a = doc_open_named(doc_, "a.kvd");
    zdoc_tag* b = doc_open_named(doc_, "b.kvd");
    zdoc_tag* c = doc_open_named(doc_, "c.kvd");
    for (zdoc_tag* d : {a, b, c}) d->root = section_node_new("");
    place(doc_, b, 100);   // the head places b
    place(a, c, 100);      // a, earlier in the chain, places c
    place(c, b, 100);      // c places b too
    place(b, a, 100);      // and b places a
    add_line(c->root, 200, 0, 0, 1, 1);
    EXPECT_EQ(b->use_count, 2);
    doc_free(doc_);        // the sanitizers catch any use of a freed document
    doc_ = nullptr;
}

// A file opened again into a document first lets go of its tree and of the
// designs chained to it: the head's placements drop their uses before any
// chained record goes, and the record stays for the file.
TEST_F(DocumentTest, FreeingTreeAndChainKeepsTheRecord)
{
    zdoc_tag* a = doc_open_named(doc_, "a.kvd");
    zdoc_tag* b = doc_open_named(doc_, "b.kvd");
    for (zdoc_tag* d : {a, b}) d->root = section_node_new("");
    place(doc_, a, 100);
    place(doc_, b, 200);
    place(a, b, 100);
    doc_tree_and_chain_free(doc_);   // the sanitizers catch any use of a freed document
    EXPECT_EQ(doc_->root, nullptr);
    EXPECT_EQ(doc_->next, nullptr);
}

// A placed design whose last use goes is freed by the placement.
TEST_F(DocumentTest, LastPlacementFreesItsDesign)
{
    zdoc_tag* a = doc_open_named(doc_, "a.kvd");
    a->root = section_node_new("");
    place(doc_, a, 100);
    place(doc_, a, 200);
    EXPECT_EQ(section_count_placed(doc_, doc_->root), 2);
    EXPECT_TRUE(section_delete_line(doc_->root, 200));
    EXPECT_EQ(a->use_count, 1);
    EXPECT_EQ(doc_->next, a);
    EXPECT_TRUE(section_delete_line(doc_->root, 100));
    EXPECT_EQ(doc_->next, nullptr);
}

TEST_F(DocumentTest, ItemrefReleaseDoc)
{
    zdoc_tag* loaded = doc_open_named(doc_, "loaded.kvd");
    zdoc_tag* own = doc_new();
    zitemref ref;
    itemref_init(own, nullptr, &ref);
    ref.flag2 = 1;
    itemref_release_doc(&ref);       // own has no chain: it is freed itself
    EXPECT_EQ(ref.doc, nullptr);

    itemref_init(loaded, nullptr, &ref);
    ref.flag2 = 1;
    itemref_release_doc(&ref);       // the chain head is current: kept
    EXPECT_EQ(ref.doc, nullptr);
    EXPECT_EQ(doc_->next, loaded);
}

TEST_F(DocumentTest, GrainOfTheView)
{
    doc_->in_use = 1;
    ASSERT_EQ(var_set_real(doc_, "GRAIN", 2.0f), 1);
    EXPECT_FLOAT_EQ(doc_grain_view(doc_), 2.0f);
    zstate->back_side = 1;
    EXPECT_FLOAT_EQ(doc_grain_view(doc_), 1.0f);
    zstate->back_side = 0;
}
