// Tests of the paste checks of the command log: whether the log explains
// the PASTE section, the deletion of a paste line or of the whole section,
// and the placeholder that replaces a pasted picture nothing shows.

#include "kernel/model/cmd_log.h"

#include <cstring>

#include "kernel/core/parser_numbers.h"
#include "kernel/lang/token_tables.h"
#include "kernel/core/textchain.h"
#include "kernel/model/tree_test_fixture.h"
#include "kernel/model/image_record.h"
#include "kernel/runtime/undo_journal.h"

using namespace cmdno;

namespace {

// Checks paste handling on a document that holds a PASTE section and a hand-made undo journal.
// SetUp leaves the section empty; a test hangs numbered sub-sections below paste_, adds journal
// steps with logged() and reads pictures back with buffer_item(). Deletions and logged steps last
// until the test ends or clears them, so the order of the calls within a test matters.
class PasteLogTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        tokentab_init();
        zstate->command = 376;
        undojournal_init(&doc_->journal);
        doc_->open = 1;
        doc_->in_use = 1;
        paste_ = add_section(doc_->root, "PASTE", 29100, 99);
    }
    void TearDown() override
    {
        undo_history_clear(doc_, &doc_->journal);
        TreeTest::TearDown();
    }
    // Puts a new step of one line at the head of the journal, so the latest call is the newest
    // step. Text and command number are passed separately, which lets a test make them disagree.
    void logged(const char* text, int command)
    {
        zundojournal& j = doc_->journal;
        zundostep* s = undostep_new();
        s->next = j.undo;
        j.undo = s;
        zundoline* e = undoline_new();
        textblk_new(text, static_cast<int>(std::strlen(text)), &e->text);
        e->command = command;
        s->entries = e;
    }
    static zitem* picture(int line, int pixels)
    {
        zitem* it = nullptr;
        uint8_t* rows = image_alloc(pixels, pixels, 8, 72, 0, &it);
        EXPECT_NE(rows, nullptr);
        item_as_image(it)->line = static_cast<int16_t>(line);
        item_as_image(it)->pixels = {static_cast<float>(pixels), static_cast<float>(pixels)};
        item_as_image(it)->dpi = {72, 72};
        item_as_image(it)->corners[1] = {10, 0};
        return it;
    }
    zitem* buffer_item(int n)
    {
        zitemtree* b = section_find_line(paste_, n);
        zitem* head = nullptr;
        section_item_list(b, &head);
        return head;
    }
    zitemtree* paste_ = nullptr;
};

TEST_F(PasteLogTest, ThePasteSectionStaysOnlyWhenTheLogExplainsIt)
{
    EXPECT_EQ(paste_section_in_log(doc_), 0);   // empty PASTE
    add_section(paste_, "P1", 1);
    EXPECT_EQ(paste_section_in_log(doc_), 0);   // no log
    logged("CLEar", 20);
    EXPECT_EQ(log_has_paste(doc_), 0);
    EXPECT_EQ(paste_section_in_log(doc_), 0);
    // A PASTE line whose recorded code is another one is found by its text.
    logged("PASTE 1", 20);
    EXPECT_EQ(log_has_paste(doc_), -1);
    EXPECT_EQ(paste_section_in_log(doc_), 1);
    undo_history_clear(doc_, &doc_->journal);
    logged("PASTED", C_PASTED);
    EXPECT_EQ(paste_section_in_log(doc_), 1);
    undo_history_clear(doc_, &doc_->journal);
    // The PASTE line is the newest here, yet the unknown XYZZY line below it turns the answer from
    // -1 into 8, and the section then counts as unexplained.
    logged("XYZZY 1", 20);
    logged("PASTE 1", 20);
    EXPECT_EQ(log_has_paste(doc_), 8);
    EXPECT_EQ(paste_section_in_log(doc_), 0);
    EXPECT_EQ(code(), "      ");
}

TEST_F(PasteLogTest, PasteLinesAndTheWholeSectionAreDeleted)
{
    add_section(paste_, "P1", 1);
    add_section(paste_, "P2", 2);
    EXPECT_EQ(paste_line_delete(doc_, 5), 0);
    EXPECT_EQ(paste_line_delete(doc_, 2), 1);
    EXPECT_EQ(section_find_line(paste_, 2), nullptr);
    EXPECT_NE(section_find_line(paste_, 1), nullptr);
    EXPECT_EQ(paste_line_delete(doc_, 0), 1);
    EXPECT_EQ(section_find_line(doc_->root, 29100), nullptr);
    EXPECT_EQ(paste_line_delete(doc_, 0), 0);
    EXPECT_EQ(code(), "      ");
}

TEST_F(PasteLogTest, APastedPictureNothingShowsBecomesAGreyPlaceholder)
{
    zitem* shown = picture(100, 64);
    zitem* unused = picture(100, 64);
    zitem* with_line = picture(100, 64);
    // Buffer 1 keeps its picture because this copy of it stands in the root; buffer 3 keeps its
    // own because a drawn line lies beside it. That leaves buffer 2 to shrink, hence the count of
    // 1.
    zitem* copy = item_copy(shown);
    copy->line = 200;
    itemtree_insert_item(doc_, &copy, doc_->root);
    itemtree_insert_item(doc_, &shown, add_section(paste_, "P1", 1));
    itemtree_insert_item(doc_, &unused, add_section(paste_, "P2", 2));
    zitemtree* p3 = add_section(paste_, "P3", 3);
    itemtree_insert_item(doc_, &with_line, p3);
    add_line(p3, 200);
    EXPECT_EQ(paste_images_shrink_unused(doc_), 1);
    const zimage* kept = image_of_item(buffer_item(1));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->width, 64);
    EXPECT_EQ(image_of_item(buffer_item(3))->width, 64);
    zitem* placeholder = buffer_item(2);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->line, 100);
    const zimage* grey = image_of_item(placeholder);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->width, 8);
    EXPECT_EQ(grey->height, 8);
    EXPECT_EQ(grey->bits, 8);
    for (int i = 0; i < grey->stride * 8; ++i)
        ASSERT_EQ(grey->rows[i], 127);
    EXPECT_FLOAT_EQ(item_as_image(placeholder)->corners[1].x, 10.0f);
    // The resolution falls with the pixel count, so the picture keeps its size: 64 pixels at 72
    // dpi and 8 pixels at 9 dpi both make 8/9 inch.
    EXPECT_FLOAT_EQ(item_as_image(placeholder)->dpi.x, 9.0f);
    EXPECT_EQ(code(), "      ");
}

}  // namespace
