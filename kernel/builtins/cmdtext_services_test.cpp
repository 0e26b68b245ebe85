// The reduction of expression texts to their item references: a call of a
// name that is no builtin loses its name and brackets like any call that
// takes no item, and its reference arguments stay.

#include "kernel/builtins/cmdtext_services.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/builtins/builtin_test_fixture.h"

namespace {

constexpr int ITEMREFS = 141;
constexpr int LENGTH = 146;
const char* const OK = "      ";

class CmdtextServicesTest : public BuiltinFamilyTest {};

TEST_F(CmdtextServicesTest, CallsOfUnknownNamesKeepOnlyTheirArguments)
{
    struct row {
        const char* in;
        const char* out;
        int first;
    };
    const row rows[] = {
        {"FOO((:S,1))", "(:S,1)", ITEMREFS_NO_CALL},
        {"FOO(1)+B", "", ITEMREFS_NO_CALL},
        {"ABC((:S,1),(:T,2.00..2.50)) + LENGTH((:L1,1))", "(:S,1),(:T,2.00) LENGTH((:L1,1))", LENGTH},
        // A name that ends in a digit does not call: the text stays a word.
        {"ABC2((:S,1)) + 1", "ABC2((:S,1))", ITEMREFS_NO_CALL},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.in);
        char out[ITEMREFS_TEXT_MAX + 1];
        EXPECT_EQ(expression_item_refs(r.in, out, sizeof out), r.first);
        EXPECT_STREQ(out, r.out);
        stacks({}, {r.in});
        EXPECT_EQ(call(ITEMREFS), OK);
        EXPECT_EQ(top_text(), r.out);
    }
}

}  // namespace
