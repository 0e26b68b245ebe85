// Navigation builtins: document names, section entries, next lines within
// and across sections, handle points of item reference texts and the menu
// readers.

#include "kernel/builtins/nav_builtins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/builtins/builtin_test_fixture.h"

namespace {

// :S holds lines 1..5 (a small square) and 100..300 (a larger one); the
// root holds :S at line 100 and :T at line 200.
class NavBuiltinsTest : public ItemBuiltinsTest {
protected:
    void SetUp() override
    {
        ItemBuiltinsTest::SetUp();
        for (int i = 1; i <= 5; ++i)
            add(line(0, 0, 2.0f * i, 1.0f * i), i);
        add(line(10, 10, 20, 10), 100);
        add(line(20, 10, 20, 30), 200);
        add(line(20, 30, 10, 30), 300);
        t_ = itemtree_node_new();
        section_name_insert(t_, "T", 200, doc_->root);
        std::strcpy(doc_->name, "BOX.KVD");
    }
    std::string text_call(const std::string& name, std::initializer_list<float> reals,
                          std::initializer_list<std::string> texts)
    {
        stacks(reals, texts);
        return call(builtin_of(name));
    }
    zitemtree* t_ = nullptr;
};

TEST_F(NavBuiltinsTest, HandleOfAnItemReferenceText)
{
    struct {
        const char* refs;
        float h;
        float x;
        float y;
        const char* code;
    } cases[] = {
        {"S,0.01..0.05", 5, 5.0f, 2.5f, "      "},
        {"S,1..3", 1, 10.0f, 30.0f, "      "},
        {"S,1..3 LEV 0", 9, 20.0f, 10.0f, "      "},
        {"(S,2)", 3, 20.0f, 30.0f, "      "},
        {"S,0.03 S,3", 7, 0.0f, 0.0f, "      "},
        {"S,50", 5, 0.0f, 0.0f, "      "},      // nothing there
        {"S,1..3", 10, 0.0f, 0.0f, "UIDVAL"},
        {"S,1..3", 0, 0.0f, 0.0f, "UIDVAL"},
        {"NOSUCH,1", 5, 0.0f, 0.0f, "USNNOT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refs);
        EXPECT_EQ(text_call("HANDLE", {c.h}, {c.refs}), c.code);
        EXPECT_EQ(zstate->text_top, 0);
        EXPECT_EQ(real_stack(), (std::vector<float>{c.x, c.y}));
    }
}

TEST_F(NavBuiltinsTest, NextLines)
{
    EXPECT_EQ(text_call("NEXt", {2.0f}, {":S"}), "      ");
    EXPECT_EQ(top_text(), "(:S,3.00)");
    EXPECT_EQ(text_call("NEXt", {0.02f}, {":S"}), "      ");
    EXPECT_EQ(top_text(), "(:S,0.03)");
    EXPECT_EQ(text_call("NEXt", {3.0f}, {":S"}), "UILNXT");
    EXPECT_EQ(top_text(), "(:S,300.01)");
    EXPECT_EQ(text_call("NEXt", {1.5f}, {""}), "      ");
    EXPECT_EQ(top_text(), "(2.00)");
    EXPECT_EQ(text_call("NEXt", {1.234f}, {":S"}), "UILINV");
    // Across sections: the end of :S goes on after it in the root.
    EXPECT_EQ(text_call("NEXTINC", {3.0f}, {":S"}), "      ");
    EXPECT_EQ(top_text(), "(2.00)");
    EXPECT_EQ(text_call("NEXTINC", {2.0f}, {""}), "UILNXT");

    EXPECT_EQ(text_call("NEXTNUM", {0.5f}, {}), "      ");
    EXPECT_EQ(real_stack(), std::vector<float>{1.0f});
    EXPECT_EQ(text_call("NEXTNUM", {2.0f}, {}), "UILNXT");
    EXPECT_EQ(text_call("NEXTNUM", {0.555f}, {}), "UILINV");
}

TEST_F(NavBuiltinsTest, SectionEntriesAndDocumentNames)
{
    EXPECT_EQ(text_call("ISECADDR", {}, {"s"}), "      ");
    EXPECT_EQ(top_text(), "(1.00)");
    EXPECT_EQ(text_call("ITEm", {}, {":T"}), "      ");
    EXPECT_EQ(real_stack(), std::vector<float>{2.0f});
    EXPECT_EQ(zstate->text_top, 0);
    EXPECT_EQ(text_call("SECADDR", {2.0f}, {""}), "      ");
    EXPECT_EQ(top_text(), ":T");
    EXPECT_EQ(text_call("SECADDR", {1.0f}, {":S"}), "UILSEC");
    EXPECT_EQ(text_call("INCREF", {}, {":S"}), "      ");
    EXPECT_EQ(top_text(), "");

    EXPECT_EQ(text_call("INCLUDE", {0.0f}, {}), "      ");
    EXPECT_EQ(top_text(), "BOX.KVD");
    EXPECT_EQ(text_call("INCLUDE", {1.0f}, {}), "      ");
    EXPECT_EQ(top_text(), "");
}

// HANDLE1 counts only lines of the plain cut types (generic type 1) in
// sections of the design classes, or in a tool document (kind 6) only the
// tool types 103 and 104; HANDLE counts every item named.
TEST_F(NavBuiltinsTest, HandleOfPlainLinesOnly)
{
    zitem* crease = line(40, 40, 50, 50);
    crease->type = 5;
    add(crease, 350);
    zitem* tool = line(60, 0, 70, 5);
    tool->type = 103;
    add(tool, 360);
    struct {
        const char* name;
        int kind;
        float x, y;  // handle 3: top right
    } cases[] = {
        {"HANDLE", 1, 70, 50},
        {"HANDLE1", 1, 20, 30},
        {"HANDLE1", 6, 70, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
        doc_->kind = c.kind;
        EXPECT_EQ(text_call(c.name, {3.0f}, {"S,1..3.6"}), "      ");
        EXPECT_EQ(real_stack(), (std::vector<float>{c.x, c.y}));
    }
    doc_->kind = 1;
}

// A design placed in :S at line 4 (section N4) holds its own section IN:
// references through the placement name the include line in :S, written
// relative to the view's position (the root).
TEST_F(NavBuiltinsTest, EntriesThroughAPlacedDesign)
{
    zdoc_tag* inner = doc_open_named(doc_, "INNER.KVD");
    ASSERT_NE(inner, nullptr);
    inner->unit = 1.0f;
    inner->open = 1;
    inner->in_use = 1;
    if (inner->root == nullptr)
        inner->root = section_node_new("");
    msgcode_clear();
    zitemtree* in = itemtree_node_new();
    section_name_insert(in, "IN", 100, inner->root);
    zitem* sec = item_new_section();
    sec->line = 400;
    std::memcpy(item_as_section(sec)->name, "N4        ", 10);
    item_as_section(sec)->include = 1;
    std::snprintf(item_as_section(sec)->path, section_path_len, "%s", "INNER.KVD");
    item_as_section(sec)->placement = ztransform_tag{100, 0, 1, 0, 0, 1};
    itemtree_insert_item(doc_, &sec, section_);
    ASSERT_EQ(code(), "      ");
    struct {
        const char* name;
        const char* path;
        const char* out;
    } cases[] = {
        {"INCREF", ":S:N4:IN", "(S,4.00)"},
        {"INCREF", ":S:N4", "(S,4.00)"},
        {"INCREF", ":S", ""},
        {"ISECADDR", ":S:N4:IN", "(S:N4,1.00)"},
        {"ISECADDR", ":S:N4", "(S,4.00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + c.path + ")");
        EXPECT_EQ(text_call(c.name, {}, {c.path}), "      ");
        EXPECT_EQ(top_text(), c.out);
    }
}

TEST_F(NavBuiltinsTest, MenuReaders)
{
    EXPECT_EQ(text_call("MTEXT", {0.0f}, {}), "UIDROW");
    EXPECT_EQ(top_text(), "");
    EXPECT_EQ(text_call("MINIT", {1.0f}, {}), "      ");
    EXPECT_EQ(real_stack(), std::vector<float>{0.0f});
}

}  // namespace
