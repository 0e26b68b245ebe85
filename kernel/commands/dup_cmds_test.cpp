// Tests of DUPITEM: the first item of "DUPITEM.KVD" that is not a
// construction line lands in a new "DUP" section at the current position; a
// missing or damaged file changes nothing and leaves no code.

#include "kernel/commands/dup_cmds.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/model/item_tree.h"

namespace {

class DupItemTest : public CopyCmdTest {
protected:
    // Saves a design holding a construction line and a line of type 7 as
    // DUPITEM.KVD, then empties the document again.
    void write_source()
    {
        put(doc_->root, conline(100, 0));
        put_line(doc_->root, 200, 1, 2, 11, 2, 7);
        ASSERT_EQ(cmd("SAVe 'DUPITEM.KVD' KEEp"), "");
        section_delete_line(doc_->root, 100);
        section_delete_line(doc_->root, 200);
        view_.cur_line = 100;
        view_.line_mode = 1;
    }
};

TEST_F(DupItemTest, CopiesTheFirstUsableItemIntoANewSection)
{
    write_source();
    ASSERT_EQ(cmd("DUPITEM ITEMREF (:,5)"), "");
    std::vector<Entry> e = entries(doc_->root);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(e[0].section);
    EXPECT_EQ(e[0].name.rfind("DUP", 0), 0u) << e[0].name;
    std::vector<Entry> inside = entries(e[0].node);
    ASSERT_EQ(inside.size(), 1u);
    ASSERT_NE(inside[0].item, nullptr);
    EXPECT_EQ(inside[0].item->kind, TLINE);
    EXPECT_EQ(inside[0].item->type, 7);
}

TEST_F(DupItemTest, MissingOrDamagedFileChangesNothing)
{
    EXPECT_EQ(cmd("DUPITEM"), "");
    EXPECT_TRUE(entries(doc_->root).empty());
    std::ofstream(dir_ + "/DUPITEM.KVD", std::ios::binary) << std::string(300, '\x7f') << "garbage";
    EXPECT_EQ(cmd("DUPITEM"), "");
    EXPECT_TRUE(entries(doc_->root).empty());
}

}  // namespace
