// Tests of the clipboard and global-memory stand-ins: formats by name, data
// owned by the clipboard once set, and blocks that grow only while unlocked.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/clipboard.h"

// Follows a block that the closed clipboard refuses, then takes once open, still returns after
// closing and loses on emptying. Format names are checked first, since the number they give is
// used for the block. A separate test takes a memory block through lock, refused growth, unlock
// and growth.
TEST(Clipboard, FormatsAndDataFollowTheCallsOfAProgram)
{
    UINT f = RegisterClipboardFormatA("Test Format");
    EXPECT_NE(f, 0u);
    EXPECT_EQ(RegisterClipboardFormatA("test format"), f);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);

    HGLOBAL block = GlobalAlloc(2, 4);
    EXPECT_EQ(SetClipboardData(f, block), nullptr) << "a closed clipboard takes nothing";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "open twice";
    EXPECT_TRUE(EmptyClipboard());
    // From here the clipboard owns the block, so the test doesn't free it; the second
    // EmptyClipboard does.
    EXPECT_EQ(SetClipboardData(f, block), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(f), block);
    EXPECT_TRUE(IsClipboardFormatAvailable(f));

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(f), nullptr);
}

TEST(GlobalMemory, ReallocationKeepsTheBytesAndRefusesALockedBlock)
{
    HGLOBAL block = GlobalAlloc(2, 8);
    auto* p = static_cast<unsigned char*>(GlobalLock(block));
    std::memcpy(p, "abcdefgh", 8);
    EXPECT_EQ(GlobalReAlloc(block, 16, 2), nullptr);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalReAlloc(block, 16, 2), block);
    EXPECT_EQ(GlobalSize(block), 16u);
    // Locked afresh instead of reusing the old pointer, since growing a block may move its bytes.
    p = static_cast<unsigned char*>(GlobalLock(block));
    EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
    EXPECT_EQ(p[15], 0);
    GlobalUnlock(block);
    GlobalFree(block);
}
