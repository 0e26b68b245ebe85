// Tests of the number scanner of the document skeleton.

#include "kernel/files/doc_skeleton.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextScanNumber, RunsOfDigits)
{
    const char* t = "  12,7";
    int len = static_cast<int>(std::strlen(t));
    int pos = 1, v = -1;
    text_scan_number(t, len, &pos, &v);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(pos, 5);   // at the comma
    text_scan_number(t, len, &pos, &v);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(pos, 7);
    // Nothing more: the value stays.
    text_scan_number(t, len, &pos, &v);
    EXPECT_EQ(v, 7);

    // A run too large for the scanner leaves the value and is passed over.
    const char* big = "99999 3";
    pos = 1;
    v = 42;
    text_scan_number(big, 7, &pos, &v);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(pos, 6);
    text_scan_number(big, 7, &pos, &v);
    EXPECT_EQ(v, 3);
    // 32759 still fits, 32767 does not; the length bounds the scan.
    pos = 1;
    text_scan_number("32759", 5, &pos, &v);
    EXPECT_EQ(v, 32759);
    pos = 1;
    text_scan_number("32767", 5, &pos, &v);
    EXPECT_EQ(v, 32759);
    pos = 1;
    v = 0;
    text_scan_number("12345", 2, &pos, &v);
    EXPECT_EQ(v, 12);
}

}  // namespace
