// Tests of the workspace restore: a design of every item kind saved and
// restored equal, the line numbering and attribute rules of the reader,
// bridge-pattern repairs, variables, one stored section, and damaged files.

#include "kernel/files/restore.h"

#include "kernel/files/open_file.h"
#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/lang/command_tables.h"

namespace {

class RestoreTest : public WsIoTest {
protected:
    // Saves a document under its own name.
    void save(zdoc_tag* d)
    {
        zstate->zoptset.reset();
        workspace_save(d, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ");
    }
    // Opens a file into a new document.
    zdoc_tag* open(const char* name, int* status = nullptr, char* message = nullptr)
    {
        zdoc_tag* d = new_doc("");
        zrestorereq req;
        static char text[RESTORE_MESSAGE_LEN];
        req.message = message != nullptr ? message : text;
        req.status = status;
        req.rebuild = true;
        file_open_by_name(d, name, req);
        return d;
    }
};

TEST_F(RestoreTest, DesignOfEveryKindRestoresEqualAndSavesTheSameBytes)
{
    build_design(doc_);
    const int clear = command_find("CLEAR     "), make = command_find("NEW       "), old = command_find("OLD       ");
    log_line(doc_, "CLEar", clear, true);
    log_line(doc_, "NEW A", make, true);
    log_line(doc_, "OLD :A", old, false);
    save(doc_);
    auto first = read_bytes(path("MAIN.KVD"));
    ASSERT_FALSE(first.empty());

    int status = 0;
    zdoc_tag* back = open("MAIN.KVD", &status);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(describe(back->root), describe(doc_->root));
    EXPECT_EQ(vars_of(back), vars_of(doc_));
    EXPECT_EQ(back->format_code, DOCFMT_WORKSPACE);
    EXPECT_EQ(back->open, 1);

    // The log comes back as steps: one line, then two.
    zundostep* newest = back->journal.undo;
    ASSERT_NE(newest, nullptr);
    ASSERT_NE(newest->next, nullptr);
    EXPECT_EQ(newest->entries->command, old);
    EXPECT_EQ(newest->entries->next->command, make);
    EXPECT_EQ(newest->next->entries->command, clear);

    // The second save of the restored design writes the same bytes.
    std::remove(path("MAIN.KVD").c_str());
    std::strcpy(back->name, "MAIN.KVD");
    save(back);
    EXPECT_EQ(read_bytes(path("MAIN.KVD")), first);
}

TEST_F(RestoreTest, PlacedDesignsAreReadFromTheirOwnFiles)
{
    zdoc_tag* part = new_doc("PART.KVD");
    insert(part, part->root, line(100, 1, 0, 0, 10, 0));
    save(part);
    add_placed(doc_, doc_->root, "P1", 100, "PART.KVD", {5.0f, 6.0f, 0.0f, -1.0f, 1.0f, 0.0f});
    add_placed(doc_, doc_->root, "P2", 200, "PART.KVD", {50.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f});
    save(doc_);

    zdoc_tag* back = open("MAIN.KVD");
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(describe(back->root), describe(doc_->root));
    ASSERT_NE(back->next, nullptr);
    EXPECT_STREQ(back->next->name, "PART.KVD");
    EXPECT_EQ(describe(back->next->root), describe(part->root));
    EXPECT_EQ(back->next->next, nullptr);
}

TEST_F(RestoreTest, FailingReferencedDesignsAreNamedAndTheMainDesignOpens)
{
    add_placed(doc_, doc_->root, "P1", 100, "ONE.KVD", {0, 0, 1, 0, 0, 1});
    add_placed(doc_, doc_->root, "P2", 200, "TWO.KVD", {0, 0, 1, 0, 0, 1});
    add_placed(doc_, doc_->root, "P3", 300, "THREE.KVD", {0, 0, 1, 0, 0, 1});
    save(doc_);
    int status = 0;
    char message[RESTORE_MESSAGE_LEN];
    zdoc_tag* back = open("MAIN.KVD", &status, message);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(status, RESTORE_REFS_FAILED);
    EXPECT_STREQ(message, "ONE.KVD\tTWO.KVD\tTHREE.KVD");
    EXPECT_EQ(back->open, 1);
    EXPECT_EQ(describe(back->root).size(), 3u);
}

}  // namespace
