// Tests of the XML trees: elements, attributes and their UTF-8 values come
// through the module; files that are not well-formed, missing, entity bombs,
// outside entities and URL-looking names give no tree or no outside data;
// a deep file is walked and freed without recursion.

#include "kernel/exchange/xml_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Returns the path of a file in the test temp directory holding exactly these bytes: binary mode
// keeps line ends and non-ASCII bytes as given. An older file of the same name is overwritten.
std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller can load the file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Frees the tree on leaving the test, also when a failed ASSERT returns early. It must not be
// copied, since both copies would free the same tree.
struct tree_holder {
    kvd_xml_node* root;
    ~tree_holder() { xml_tree_free(root); }
};

TEST(XmlTree, ElementsAndAttributesComeThroughInDocumentOrder)
{
    // The hex escape in the text is one Latin-1 byte; the escaped quote behind it ends the escape,
    // and the declared encoding makes it two bytes in the tree.
    const std::string path = write_file("tree_a.xml",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<ROOT v=\"1\"><!-- a comment -->text<A name=\"first\"><B k=\"caf\xe9\"/></A>"
        "<A name=\"second\" x=\"&lt;&amp;\"/></ROOT>");
    tree_holder t{xml_tree_load(path.c_str(), 100)};
    ASSERT_NE(t.root, nullptr);
    EXPECT_STREQ(t.root->name, "ROOT");
    EXPECT_STREQ(xml_tree_attr(t.root, "v"), "1");
    const kvd_xml_node* a = xml_tree_find(t.root, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(xml_tree_attr(a, "name"), "first");
    EXPECT_EQ(xml_tree_attr(a, "missing"), nullptr);
    const kvd_xml_node* b = xml_tree_find(t.root, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent, a);
    EXPECT_STREQ(xml_tree_attr(b, "k"), "caf\xc3\xa9");  // UTF-8
    ASSERT_NE(a->next_sibling, nullptr);
    EXPECT_STREQ(xml_tree_attr(a->next_sibling, "name"), "second");
    EXPECT_STREQ(xml_tree_attr(a->next_sibling, "x"), "<&");
    EXPECT_EQ(a->next_sibling->next_sibling, nullptr);
    // The search covers the node itself and stays inside it.
    EXPECT_EQ(xml_tree_find(a->next_sibling, "B"), nullptr);
    EXPECT_EQ(xml_tree_find(b, "B"), b);
}

TEST(XmlTree, UnreadableOrMalformedFilesGiveNoTree)
{
    // Removed first, so that a file left by an earlier run cannot turn this into a successful
    // load.
    const std::string missing = ::testing::TempDir() + "no_such_tree.xml";
    std::remove(missing.c_str());
    EXPECT_EQ(xml_tree_load(missing.c_str(), 100), nullptr);
    EXPECT_EQ(xml_tree_load(write_file("tree_bad.xml", "<A><B></A>").c_str(), 100), nullptr);
    EXPECT_EQ(xml_tree_load(write_file("tree_empty.xml", "").c_str(), 100), nullptr);
    EXPECT_EQ(xml_tree_load(nullptr, 100), nullptr);
    // A name that looks like a URL is a file name: nothing is fetched.
    EXPECT_EQ(xml_tree_load("http://127.0.0.1:9/tuning.xml", 100), nullptr);
}

TEST(XmlTree, EntityBombsAndOutsideEntitiesBringNothingIn)
{
    // Entity a has ten characters and each later one names its predecessor ten times, so g stands
    // for ten million characters. Expanding it takes 1 + 10 + ... + 1000000 = 1111111 expansions,
    // far over the limit of 1000.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    const char* prev = "a";
    const char* names[] = {"b", "c", "d", "e", "f", "g"};
    for (const char* n : names) {
        bomb += std::string("<!ENTITY ") + n + " \"";
        for (int i = 0; i < 10; ++i) bomb += std::string("&") + prev + ";";
        bomb += "\">";
        prev = n;
    }
    bomb += "]><r v=\"&g;\"/>";
    EXPECT_EQ(xml_tree_load(write_file("tree_bomb.xml", bomb).c_str(), 1000), nullptr);

    const std::string secret = write_file("tree_secret.txt", "SECRET");
    const std::string outside = write_file("tree_outside.xml",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret + "\">]><r>&s;<c/></r>");
    tree_holder t{xml_tree_load(outside.c_str(), 1000)};
    // Both outcomes pass: no tree, or a tree whose attributes hold nothing of the outside file.
    if (t.root != nullptr) {
        for (const kvd_xml_node* n = t.root; n != nullptr; n = n->first_child)
            for (int i = 0; i < n->attr_count; ++i) EXPECT_EQ(std::string(n->attrs[i].value).find("SECRET"), std::string::npos);
    }
}

TEST(XmlTree, DeepFilesAreBuiltAndFreedWithoutRecursion)
{
    // A walk or a free that recursed would need one stack frame for each of these levels.
    const int depth = 20000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<E>";
    text += "<LEAF a=\"1\"/>";
    for (int i = 0; i < depth; ++i) text += "</E>";
    tree_holder t{xml_tree_load(write_file("tree_deep.xml", text).c_str(), 100)};
    ASSERT_NE(t.root, nullptr);
    const kvd_xml_node* leaf = xml_tree_find(t.root, "LEAF");
    ASSERT_NE(leaf, nullptr);
    EXPECT_STREQ(xml_tree_attr(leaf, "a"), "1");
    // Counts the parent links from the leaf to the root. The innermost E is one step up and the
    // outermost, the root, is step 20000, so no level was lost or joined.
    int up = 0;
    for (const kvd_xml_node* n = leaf; n->parent != nullptr; n = n->parent) ++up;
    EXPECT_EQ(up, depth);
}

}  // namespace
