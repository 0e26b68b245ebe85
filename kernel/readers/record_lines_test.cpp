// Tests of encoded record lines: the three field forms, the line decoder
// against our encoder, and the bound of the caller's buffer.

#include "kernel/readers/record_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/model/command_doc_fixture.h"

namespace {

class RecordLines : public CommandDocTest {};

TEST_F(RecordLines, FieldForms)
{
    char buf[8];
    for (uint32_t v : {0u, 1u, 94u, 95u, 81450624u}) {
        field_encode(v, buf, 1);
        EXPECT_EQ(field_decode(buf, 1), v);
    }
    field_encode(815730720u, buf, 0);
    EXPECT_EQ(std::string(buf, 8), "        ");
    EXPECT_EQ(field_decode(buf, 0), 815730720u);
    field_encode(95u * 95u, buf, 2);
    EXPECT_EQ(std::string(buf, 5), "  !  ");
}

TEST_F(RecordLines, DecodesWhatTheEncoderWrote)
{
    char enc[128], dec[128];
    // Line 1 stays as it is.
    EXPECT_STREQ(record_line_decode(dec, sizeof dec, "anything\tat all", 1), "anything at all");
    // Two groups give seven characters: three from the first, four from the second.
    record_line_encode(enc, sizeof enc, "ABCDEFG", 'M', 2);
    ASSERT_EQ(std::string(enc).size(), 10u);
    EXPECT_STREQ(record_line_decode(dec, sizeof dec, enc, 2), "ABCDEFG");
    // The same text under another line number encodes differently.
    char enc3[128];
    record_line_encode(enc3, sizeof enc3, "ABCDEFG", 'M', 3);
    EXPECT_STRNE(enc, enc3);
    // Mode "0": eight number characters a group after the first seven.
    record_line_encode(enc, sizeof enc, "REC 12 -45.25  7.5     ", '0', 9);
    EXPECT_STREQ(record_line_decode(dec, sizeof dec, enc, 9), "REC 12 -45.25  7.5     ");
    record_line_encode(enc, sizeof enc, "TEXT words here", 'T', 12);
    EXPECT_STREQ(record_line_decode(dec, sizeof dec, enc, 12), "TEXT words here");
}

TEST_F(RecordLines, CallerBufferIsBounded)
{
    char enc[128], dec[8];
    record_line_encode(enc, sizeof enc, "ABCDEFGHIJK", 'M', 4);
    record_line_decode(dec, sizeof dec, enc, 4);
    EXPECT_TRUE(msgcode_is("UITBUF"));
    EXPECT_STREQ(dec, "");
    msgcode_clear();
    char small[4];
    record_line_decode(small, sizeof small, "line one", 1);
    EXPECT_TRUE(msgcode_is("UITBUF"));
    msgcode_clear();
    record_line_encode(small, sizeof small, "ABCDEFG", 'M', 2);
    EXPECT_TRUE(msgcode_is("UITBUF"));
    msgcode_clear();
}

}  // namespace

TEST(TextHelpers, PrintableAndFields)
{
    char t[16] = "\tA\xE9" "b\x01" "c";
    text_to_printable(t);
    EXPECT_STREQ(t, " Aebc");
    const char* cur = "abc";
    char buf[5];
    text_take_field(&cur, buf, 5);
    EXPECT_EQ(std::string(buf, 5), "abc  ");
    EXPECT_EQ(*cur, '\0');
}
