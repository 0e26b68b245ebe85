// Tests of text chains: block counts, appends that fill partial blocks, copies.

#include "kernel/core/textchain.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks chains by what can be counted and read back: blocks walks the links, and text_of copies
// the characters out through textblk_get. The tests build a text, change it by append, set or
// copy, compare length, block count and characters, and free the chain. text_of has room for
// textblk_max characters, so a test text must not be longer.
int blocks(const ztextstrblk_tag* t)
{
    if (t == nullptr)
        return 0;
    int n = 1;
    for (const ztextstrblk_more* b = t->next; b != nullptr; b = b->next)
        ++n;
    return n;
}

std::string text_of(const ztextstrblk_tag* t)
{
    char buf[textblk_max];
    int16_t n = 0;
    textblk_get(t, buf, &n);
    return std::string(buf, n);
}

TEST(TextChain, BlockCountsByLength)
{
    // The head holds 8, so 9 opens a second block, 18 = 8 + 10 fills it and 19 opens a third; 4096
    // leaves 4088 for 409 more blocks, 410 with the head.
    struct { int len; int blocks; } cases[] = {{1, 1}, {8, 1}, {9, 2}, {18, 2}, {19, 3}, {4096, 410}};
    for (auto c : cases) {
        std::string s(c.len, 'x');
        for (int i = 0; i < c.len; ++i)
            s[i] = static_cast<char>('a' + i % 26);
        ztextstrblk_tag* t = nullptr;
        textblk_new(s.data(), c.len, &t);
        EXPECT_EQ(blocks(t), c.blocks) << c.len;
        EXPECT_EQ(t->len, c.len);
        EXPECT_EQ(text_of(t), s);
        textblk_free(&t);
        EXPECT_EQ(t, nullptr);
    }
}

TEST(TextChain, AppendFillsHeadThenBlocks)
{
    ztextstrblk_tag* t = nullptr;
    textblk_new("abcdef", 6, &t);
    textblk_append("ghijk", 5, &t);
    EXPECT_EQ(t->len, 11);
    EXPECT_EQ(blocks(t), 2);
    EXPECT_EQ(std::string(t->next->chars, 3), "ijk");
    // Appends into a partly filled last block give the chain textblk_new would build.
    textblk_append("lmnopqrstuvwxyz0123", 19, &t);
    // After "ijk" the last block had 7 free places; the 12 characters left over went into blocks
    // of 10 and 2, so both chains have four.
    ztextstrblk_tag* fresh = nullptr;
    std::string all = "abcdefghijklmnopqrstuvwxyz0123";
    textblk_new(all.data(), static_cast<int>(all.size()), &fresh);
    EXPECT_EQ(text_of(t), all);
    EXPECT_EQ(blocks(t), blocks(fresh));
    textblk_append("zzz", 0, &t);
    EXPECT_EQ(t->len, 30);
    textblk_free(&t);
    textblk_free(&fresh);

    textblk_append("new", 3, &t);  // a null chain is built afresh
    EXPECT_EQ(text_of(t), "new");
    textblk_free(&t);
}

TEST(TextChain, EmptyTextsAreNullChains)
{
    // A non-null start value shows that textblk_new writes null even for length 0; it is no real
    // address, so nothing may follow or free it.
    ztextstrblk_tag* t = reinterpret_cast<ztextstrblk_tag*>(1);
    textblk_new("abc", 0, &t);
    EXPECT_EQ(t, nullptr);
    char buf[4] = {'q', 'q', 'q', 'q'};
    int16_t n = 9;
    textblk_get(nullptr, buf, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(textblk_copy(nullptr), nullptr);
    textblk_set(&t, "", 0);
    EXPECT_EQ(t, nullptr);
}

TEST(TextChain, CopyIsIndependent)
{
    ztextstrblk_tag* a = nullptr;
    textblk_set(&a, "independent text", 16);
    ztextstrblk_tag* b = textblk_copy(a);
    textblk_free(&b);
    EXPECT_EQ(text_of(a), "independent text");
    textblk_set(&a, "other", 5);
    EXPECT_EQ(text_of(a), "other");
    int32_t n = 0;
    char buf[8];
    textblk_get_len(a, buf, &n);
    EXPECT_EQ(n, 5);
    textblk_free(&a);
}

}  // namespace
