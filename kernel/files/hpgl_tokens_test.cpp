// Tests of the HPGL command tokens: device sequences, parameters, labels and
// the end of the text.

#include "kernel/files/hpgl_tokens.h"

#include <gtest/gtest.h>

namespace {

TEST(HpglTokens, CommandReader)
{
    const char* text = "\x1b.I81;;17:PA10,20PD;LBlabel text\x03SP 2;";
    const char* p = text;
    char params[HPGL_PARAM_MAX + 1];
    EXPECT_EQ(hpgl_next_command(&p, params, '\x03'), HPGL_ESC);
    EXPECT_EQ(hpgl_next_command(&p, params, '\x03'), 59);  // PA
    EXPECT_STREQ(params, "10 20");
    EXPECT_EQ(hpgl_next_command(&p, params, '\x03'), 61);  // PD
    EXPECT_STREQ(params, "");
    EXPECT_EQ(hpgl_next_command(&p, params, '\x03'), HPGL_LB);
    EXPECT_STREQ(params, "label text");
    EXPECT_EQ(hpgl_next_command(&p, params, '\x03'), 77);  // SP
    EXPECT_STREQ(params, "2");
    EXPECT_EQ(hpgl_next_command(&p, params, '\x03'), -2);
    EXPECT_EQ(hpgl_mnemonic_lookup("oh"), 50);
    EXPECT_EQ(hpgl_mnemonic_lookup("Q"), -1);
}

}  // namespace
