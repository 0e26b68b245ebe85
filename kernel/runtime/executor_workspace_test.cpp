// Tests of statements that read variables of a named document that is not
// open: the workspace file of that name is read, in either format, and left
// closed; a missing file gives its code.

#include "kernel/runtime/executor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"

namespace {

// SetUp saves a second document holding one real and one text to a file, then frees it and makes
// doc_ current again, so the tests must get those values from the file. Each test puts a document
// name and parsed variable names into the shared zstate, then calls external_variable_read or
// variable_copy. Results are checked on the value and text stacks or in doc_, with six blanks as
// the code for success.
class WorkspaceVariables : public WsIoTest {
protected:
    void TearDown() override
    {
        // The order is the reverse of SetUp: formats_ was kept before the base fixture started, so
        // it is given back after the base has finished.
        WsIoTest::TearDown();
        formats_.give_back();
    }
    StartedKernelFormats formats_;
    void SetUp() override
    {
        formats_.keep();
        WsIoTest::SetUp();
        zdoc_tag* other = new_doc("OTHER.KVD");
        ASSERT_EQ(var_define(other, "DEPTH"), 1);
        var_set_real(other, "DEPTH", 7.5f);
        ASSERT_EQ(var_define(other, "TITLE$"), 1);
        var_set_string(other, "TITLE$", "carton");
        zstate->zoptset.reset();
        workspace_save(other, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ");
        forget(other);
        doc_free(other);
        current_doc_set(doc_);
    }
    static zvarname parsed(const char* text)
    {
        int n = static_cast<int>(std::strlen(text));
        // Command text counts from 1, so DEPTH fills positions 1 to 5 and is parsed as that range;
        // any earlier command text is overwritten.
        std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(n));
        zstate->cmdlen = static_cast<int16_t>(n);
        zvarname v{};
        varname_parse(1, n, &v);
        return v;
    }
    static void name_document(const char* name)
    {
        // Clearing the whole field and copying at most size - 1 characters keeps a terminating
        // zero even when a long name is cut.
        std::memset(zstate->named_document.data(), 0, zstate->named_document.size());
        std::strncpy(zstate->named_document.data(), name, zstate->named_document.size() - 1);
    }
};

TEST_F(WorkspaceVariables, ARealAndATextAreReadFromTheFile)
{
    name_document("other.kvd");
    zvarname depth = parsed("DEPTH");
    zstate->value_top = 0;
    external_variable_read(&depth);
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(zstate->value_top, 1);
    EXPECT_FLOAT_EQ(zstate->value_stack[1], 7.5f);

    zvarname title = parsed("TITLE$");
    zstate->text_top = 0;
    external_variable_read(&title);
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(zstate->text_top, 1);
    int t = zstate->text_top;
    // Entry t runs from text_bounds[t] up to, but not including, text_bounds[t + 1]; for "carton"
    // the two differ by 6.
    std::string text(zstate->text_area.data() + zstate->text_bounds[t],
                     static_cast<size_t>(zstate->text_bounds[t + 1] - zstate->text_bounds[t]));
    EXPECT_EQ(text, "carton");

    zvarname missing = parsed("NOSUCH");
    external_variable_read(&missing);
    EXPECT_EQ(code(), "UIVUND");
    zstate->value_top = 0;
    zstate->text_top = 0;
}

TEST_F(WorkspaceVariables, ACopyTakesTheFilesValue)
{
    ASSERT_EQ(var_define(doc_, "D"), 1);
    name_document("OTHER.KVD");
    // Name 1 is the source in the named document, name 2 the target in doc_.
    zstate->stmt_names[1] = parsed("DEPTH");
    zstate->stmt_names[2] = parsed("D");
    zstate->stmt_name_count = 2;
    zstate->fetch_kind = 0;
    variable_copy();
    ASSERT_EQ(code(), "      ");
    float d = 0;
    var_get_real(doc_, "D", &d);
    EXPECT_FLOAT_EQ(d, 7.5f);
    EXPECT_EQ(zstate->stmt_name_count, 0);
}

TEST_F(WorkspaceVariables, AMissingFileGivesItsCode)
{
    name_document("absent.kvd");
    zvarname depth = parsed("DEPTH");
    external_variable_read(&depth);
    EXPECT_EQ(code(), "UFANEX");
    // Without this clearing, the second check could pass on the code left by the read above.
    msgcode_clear();
    zstate->stmt_names[1] = depth;
    zstate->stmt_names[2] = depth;
    zstate->stmt_name_count = 2;
    variable_copy();
    EXPECT_EQ(code(), "UFANEX");
}

}  // namespace
