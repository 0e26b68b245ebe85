// Tests of the rebuild of a parametric design: the layers are emptied and the
// log detached, a restore makes deleted layer sections again with their
// class, keeping the rebuilt design leaves class-11 layers as they were, the
// user font codes are compacted and given back, and PASTEINIT.

#include "kernel/model/rebuild.h"

#include "kernel/model/command_doc_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/undo_journal.h"

namespace {

// Builds a small design with layers, deletable sections and one logged step, then drives
// rebuild_begin and rebuild_end against it. The tests play the part of the replay themselves:
// between the two calls they add lines, delete sections and log steps, then check what the end
// call put back or kept. rb_ carries the state from the begin to the end call, so the same record
// must go to both. The helpers build undo steps, text items and font variables by hand and look
// sections up by path.
class RebuildTest : public CommandDocTest {
protected:
    void SetUp() override
    {
        CommandDocTest::SetUp();
        s_ = add_section(doc_->root, "S", 100);
        u_ = add_section(s_, "U", 200);
        d_ = add_section(s_, "D", 100);
        o1_ = add_section(doc_->root, "O1", 300);
        // The last argument is the section class: 11 here, which the restore test reads back and
        // which shields this layer when the rebuilt design is kept.
        o2_ = add_section(doc_->root, "O2", 400, 11);
        var_set_real(doc_, "ZNOL", 2.0f);
        add_line(u_, 100, 0, 0, 10, 0);
        add_line(o2_, 100, 0, 0, 5, 0);
        add_line(d_, 100, 0, 0, 1, 0);
        // The pointer is kept so that a test can check that this very record, not a copy of it, is
        // back at the head of the log.
        old_step_ = log_step("SET A = 1");
    }
    void TearDown() override
    {
        // The steps hang on doc_'s journal, so they are cleared while the document is still there,
        // before the base class tears down.
        undo_history_clear(doc_, &doc_->journal);
        CommandDocTest::TearDown();
    }
    // Pushes a step with one text entry at the head of the undo list, so the newest step comes
    // first. undo_count is raised by hand because the list is linked directly.
    zundostep* log_step(const char* text)
    {
        zundostep* s = undostep_new();
        zundoline* e = undoline_new();
        textblk_new(text, static_cast<int>(std::strlen(text)), &e->text);
        s->entries = e;
        s->next = doc_->journal.undo;
        doc_->journal.undo = s;
        doc_->journal.undo_count++;
        return s;
    }
    // Gives null when the path does not resolve. Tests use it where a section was deleted and made
    // again, since the fixture's old pointer then no longer names it.
    zitemtree* section(const char* path)
    {
        zitemref out{};
        bool found = doc_path_resolve(doc_, path, &out);
        return found ? out.section : nullptr;
    }
    // Counts the occupied line numbers 1..30000 directly in a section by probing each one.
    // Subsections count as well: s_ gives 2, for D at 100 and U at 200.
    static int count(const zitemtree* sec)
    {
        int n = 0;
        for (int l = line_at_or_after(sec, 1); l <= 30000; l = line_at_or_after(sec, l + 1))
            ++n;
        return n;
    }
    // Returns 30001 when no occupied line is left, which is just past the limit and so ends the
    // loop in count.
    static int line_at_or_after(const zitemtree* sec, int l)
    {
        for (; l <= 30000; ++l)
            if (section_find_line(const_cast<zitemtree*>(sec), l) != nullptr)
                return l;
        return 30001;
    }
    zitem* text_item(zitemtree* sec, int line, int font)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        it->line = static_cast<int16_t>(line);
        it->type = static_cast<int16_t>(font);
        // The insert receives the address of it, so the item's pointer is saved first; the font
        // test reads the type through it later.
        zitem* kept = it;
        itemtree_insert_item(doc_, &it, sec);
        return kept;
    }
    // Defines font entry n under TYPES., parents before members. The file name is the same for
    // every entry, so two entries count as the same font exactly when their faces match.
    void font(int n, int code, const char* face)
    {
        std::string f = "TYPES.F" + std::to_string(n) + ".";
        var_define(doc_, "TYPES.");
        var_define(doc_, f.c_str());
        var_set_real(doc_, (f + "TCODE").c_str(), static_cast<float>(code));
        var_set_string(doc_, (f + "NAME$").c_str(), face);
        var_set_string(doc_, (f + "WNAME$").c_str(), "face.ttf");
    }
    zitemtree* s_ = nullptr;
    zitemtree* u_ = nullptr;
    zitemtree* d_ = nullptr;
    zitemtree* o1_ = nullptr;
    zitemtree* o2_ = nullptr;
    zundostep* old_step_ = nullptr;
    zrebuild rb_;
};

TEST_F(RebuildTest, ARestorePutsBackLayersLogAndDeletedSections)
{
    ASSERT_EQ(rebuild_begin(doc_, nullptr, &rb_), 1);
    EXPECT_EQ(doc_->rebuild, 1);
    EXPECT_EQ(doc_->journal.undo, nullptr);
    EXPECT_EQ(count(u_), 0);
    EXPECT_EQ(count(o2_), 0);
    EXPECT_EQ(count(d_), 0);
    EXPECT_TRUE(var_exists(doc_, "TTYPS."));
    // Replayed lines come from the design's file: none may touch files.
    EXPECT_EQ(run("SAVe"), "UIREPL");
    // The replay draws into :S:U, deletes overlay 2 and logs a step.
    add_line(u_, 500, 0, 0, 3, 3);
    ASSERT_TRUE(section_delete_line(doc_->root, 400));
    log_step("SET B = 2");

    // The third argument chooses the outcome: 1 restores the old design, 0 keeps the rebuilt one.
    EXPECT_EQ(rebuild_end(doc_, nullptr, 1, &rb_), 1);
    EXPECT_EQ(doc_->rebuild, 0);
    zitemtree* o2 = section("O2");
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(o2->header->sclass, 11);
    EXPECT_EQ(count(o2), 1);
    EXPECT_EQ(count(u_), 1);
    EXPECT_NE(section_find_line(u_, 100), nullptr);
    EXPECT_EQ(count(d_), 1);
    EXPECT_EQ(doc_->journal.undo, old_step_);
    EXPECT_EQ(doc_->journal.undo->next, nullptr);
    EXPECT_EQ(real("ZNOL"), 2.0f);
    EXPECT_FALSE(var_exists(doc_, "TTYPS."));
    EXPECT_EQ(code(), "      ");
}

TEST_F(RebuildTest, KeepingTheRebuiltDesignKeepsClass11LayersAsTheyWere)
{
    ASSERT_EQ(rebuild_begin(doc_, nullptr, &rb_), 1);
    add_line(u_, 500, 0, 0, 3, 3);
    add_line(o2_, 700, 0, 0, 3, 3);
    zundostep* replayed = log_step("SET B = 2");
    rebuild_end(doc_, nullptr, 0, &rb_);
    EXPECT_NE(section_find_line(u_, 500), nullptr);
    EXPECT_EQ(section_find_line(u_, 100), nullptr);
    EXPECT_NE(section_find_line(o2_, 100), nullptr);
    EXPECT_EQ(section_find_line(o2_, 700), nullptr);
    EXPECT_EQ(doc_->journal.undo, replayed);
    // The old step is not chained behind the replayed one; the log holds just what the replay
    // wrote.
    EXPECT_EQ(replayed->next, nullptr);
}

TEST_F(RebuildTest, WithoutALogNothingIsDetachedAndAMissingLayerGivesTwo)
{
    undo_history_clear(doc_, &doc_->journal);
    EXPECT_EQ(rebuild_begin(doc_, nullptr, &rb_), 0);
    EXPECT_EQ(count(u_), 1);
    // The end call follows even a begin that returned 0, so it has to cope with a record for which
    // nothing was detached.
    rebuild_end(doc_, nullptr, 1, &rb_);
    log_step("SET A = 1");
    var_set_real(doc_, "ZNOL", 3.0f);   // an overlay 3 the table drops
    ASSERT_TRUE(section_delete_line(s_, 100));   // :S:D
    EXPECT_EQ(rebuild_begin(doc_, nullptr, &rb_), 2);
    EXPECT_NE(code(), "      ");
    // The missing layer left a message code, which is cleared so that the restore starts without
    // one.
    msgcode_clear();
    rebuild_end(doc_, nullptr, 1, &rb_);
    EXPECT_EQ(count(u_), 1);
    // D was already gone before the begin, yet the restore leaves a section at that path.
    EXPECT_NE(section("S:D"), nullptr);
}

// Codes 45, 60 and 61 are in use and 50 is not. In order of use, 45 becomes 41 and 60 becomes 42,
// while 61 shares 41 because it is Alpha again. Gamma therefore moves from F3 into F2, and F3
// disappears.
TEST_F(RebuildTest, UserFontsAreCompactedInOrderOfUseAndGivenBack)
{
    font(1, 45, "Alpha");
    font(2, 50, "Beta");
    font(3, 60, "Gamma");
    font(4, 61, "Alpha");
    zitem* a = text_item(u_, 300, 45);
    zitem* b = text_item(u_, 400, 60);
    zitem* c = text_item(u_, 500, 61);
    ASSERT_EQ(rebuild_begin(doc_, nullptr, &rb_), 1);
    // The layer's items are set aside with their new codes.
    EXPECT_EQ(a->type, 41);
    EXPECT_EQ(b->type, 42);
    EXPECT_EQ(c->type, 41);   // the same face and file as 45
    EXPECT_EQ(real("TYPES.F1.TCODE"), 41.0f);
    EXPECT_EQ(real("TYPES.F2.TCODE"), 42.0f);
    char face[4097];
    ASSERT_EQ(var_get_string(doc_, "TYPES.F2.NAME$", face), 1);
    EXPECT_STREQ(face, "Gamma");
    EXPECT_FALSE(var_exists(doc_, "TYPES.F3."));
    EXPECT_FALSE(var_exists(doc_, "FTMP."));
    rebuild_end(doc_, nullptr, 1, &rb_);
    EXPECT_EQ(a->type, 45);
    EXPECT_EQ(b->type, 60);
    // This item started with 61, but both Alpha codes were merged into 41, and 41 maps back to a
    // single code, 45.
    EXPECT_EQ(c->type, 45);
    EXPECT_EQ(real("TYPES.F3.TCODE"), 60.0f);
    EXPECT_EQ(real("TYPES.F4.TCODE"), 61.0f);
}

TEST_F(RebuildTest, PasteinitRefillsLayersFromTheRebuildSections)
{
    // Without a REBUILD section the command leaves S alone, with U and D still in it.
    EXPECT_EQ(run("PASTEINIT"), "      ");
    EXPECT_EQ(count(s_), 2);
    zitemtree* r = add_section(doc_->root, "REBUILD", 1000);
    zitemtree* rs = add_section(r, "S", 100);
    add_line(rs, 100, 0, 0, 2, 2);
    add_line(rs, 200, 0, 0, 4, 4);
    EXPECT_EQ(run("PASTEINIT"), "      ");
    zitemtree* s = section("S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(count(s), 2);
    EXPECT_NE(section_find_line(s, 200), nullptr);
    // The count of 2 alone would prove nothing, as S held two lines before; the missing U shows
    // that the old content was replaced.
    EXPECT_EQ(section("S:U"), nullptr);
}

}  // namespace
