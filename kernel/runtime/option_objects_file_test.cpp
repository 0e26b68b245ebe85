// Tests of the section of a command taken from a design file (FILe): the file
// is restored into a document of its own that the reference keeps, a section
// path is resolved in it, and a file that cannot be read or a writable use is
// refused.

#include "kernel/runtime/option_objects.h"

#include <gtest/gtest.h>

#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/runtime/option_test_fixture.h"
#include "kernel/model/item_tree.h"

namespace {

constexpr int KW_FILE = 107;
constexpr int KW_SECTION = 224;

class SectionFromFile : public OptionHelpers<WsIoTest> {
protected:
    void SetUp() override
    {
        formats_.keep();
        OptionHelpers<WsIoTest>::SetUp();
    }
    void TearDown() override
    {
        OptionHelpers<WsIoTest>::TearDown();
        formats_.give_back();
    }
    StartedKernelFormats formats_;
    void save_design()
    {
        zitemtree* l1 = add_section(doc_, doc_->root, "L1", 100);
        zitemtree* die = add_section(doc_, l1, "DIE", 200);
        insert(doc_, die, line(300, 1, 0, 0, 10, 0));
        zstate->zoptset.reset();
        workspace_save(doc_, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ");
        reset();
    }
};

TEST_F(SectionFromFile, AFileSectionIsReadIntoADocumentOfItsOwn)
{
    save_design();
    give_texts(KW_FILE, {"main.kvd"});
    give_texts(KW_SECTION, {"L1:DIE"});
    zitemref ref{};
    opt_get_section(false, &ref);
    ASSERT_EQ(code(), "      ");
    ASSERT_NE(ref.doc, nullptr);
    EXPECT_NE(ref.doc, doc_);
    EXPECT_EQ(ref.flag2, 1);
    ASSERT_NE(ref.section, nullptr);
    EXPECT_NE(section_find_line(ref.section, 300), nullptr);
    itemref_release_doc(&ref);
    EXPECT_EQ(ref.doc, nullptr);

    // Without SECtion the whole design.
    reset();
    give_texts(KW_FILE, {"MAIN.KVD"});
    opt_get_section(false, &ref);
    ASSERT_EQ(code(), "      ");
    ASSERT_NE(ref.section, nullptr);
    EXPECT_NE(section_find_line(ref.section, 100), nullptr);
    itemref_release_doc(&ref);
}

TEST_F(SectionFromFile, MissingFilesAndWritableUsesAreRefused)
{
    give_texts(KW_FILE, {"nosuch.kvd"});
    zitemref ref{};
    opt_get_section(false, &ref);
    EXPECT_EQ(code(), "UFANEX");
    EXPECT_EQ(ref.flag2, 0);

    reset();
    give_texts(KW_FILE, {"main.kvd"});
    opt_get_section(true, &ref);
    EXPECT_EQ(code(), "UIKCON");
}

}  // namespace
