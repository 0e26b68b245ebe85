// Tests of new designs in a layout's chain: from the template workspace of
// the search directories, or the minimal design without one; and the writer
// of the template that data/ holds.

#include "kernel/files/new_design.h"

#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"

namespace {

class NewDesignTest : public WsIoTest {
protected:
    void TearDown() override
    {
        for (searchlistnode* n = getsearchdirs(); n != nullptr;) {
            searchlistnode* next = n->next;
            freesearchlistnode(&n);
            n = next;
        }
        setsearchdirs(nullptr);
        WsIoTest::TearDown();
    }
    // Makes the folder the only search directory for workspaces.
    static void search_in(const std::string& dir)
    {
        searchlistnode* node = nullptr;
        newsearchlistnode(&node);
        std::strncpy(node->dir, dir.c_str(), io_path_max - 1);
        node->kind = search_work;
        setsearchdirs(node);
    }
    // A source document with geometry in ":S:D".
    zdoc_tag* source_with_design()
    {
        zdoc_tag* src = new_doc("LAYOUT.MFG");
        zitemtree* s = add_section(src, src->root, "S", 100);
        zitemtree* d = add_section(src, s, "D", 100);
        insert(src, d, line(100, 1, 0, 0, 10, 0));
        insert(src, d, line(200, 1, 10, 0, 10, 10));
        return src;
    }
    static zitemtree* at(zdoc_tag* d, const char* path)
    {
        zitemref ref{};
        if (!doc_path_resolve(d, path, &ref)) {
            msgcode_clear();
            return nullptr;
        }
        return ref.section;
    }
    static float real(zdoc_tag* d, const char* name)
    {
        float v = -99.0f;
        var_get_real(d, name, &v);
        return v;
    }
};

TEST_F(NewDesignTest, WithoutTheTemplateAMinimalDesignTakesTheGeometry)
{
    search_in(dir_);
    zdoc_tag* src = source_with_design();
    zdoc_tag* d = design_new_in_chain(src, "ONEUP1", -1, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(code(), "      ");
    EXPECT_STREQ(d->name, "ONEUP1");
    EXPECT_EQ(d->open, 1);
    zitemtree* u1 = at(d, ":S:U:U1");
    ASSERT_NE(u1, nullptr);
    EXPECT_EQ(describe(u1).size(), 3u);   // "D" with its two lines
    EXPECT_EQ(at(src, ":S:D"), nullptr);
    EXPECT_FLOAT_EQ(real(d, "SIDE"), -1.0f);
    EXPECT_FLOAT_EQ(real(d, "GRAIN"), 2.0f);
    EXPECT_FLOAT_EQ(real(d, "ZNOL"), 0.0f);
    // The two construction lines through the origin.
    int conlines = 0;
    for (const std::string& e : describe(d->root))
        conlines += e.find(" kind 9 ") != std::string::npos;
    EXPECT_EQ(conlines, 2);

    // Asked again, the same document takes the source's tree.
    zitemtree* src_root = src->root;
    EXPECT_EQ(design_new_in_chain(src, "ONEUP1", 1, 0), d);
    EXPECT_EQ(d->root, src_root);
    EXPECT_EQ(src->root, nullptr);
}

TEST_F(NewDesignTest, TheTemplateOfTheSearchDirectoriesIsRestored)
{
    const char* data = std::getenv("KVD_DATA");
    search_in(data != nullptr ? data : KVD_DATA_DIR);
    zdoc_tag* src = source_with_design();
    zdoc_tag* d = design_new_in_chain(src, "ONEUP2", 1, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(code(), "      ");
    EXPECT_STREQ(d->name, "ONEUP2");
    EXPECT_EQ(d->format_code, 1);   // restored, not built
    ASSERT_NE(at(d, ":S:U:U1"), nullptr);
    EXPECT_EQ(describe(at(d, ":S:U:U1")).size(), 3u);
    char units[4096] = {0};
    var_get_string(d, "UNI$", units);
    EXPECT_STREQ(units, "M");

    // A source without ":S:D" gives the template's content only.
    zdoc_tag* empty = new_doc("EMPTY.MFG");
    zdoc_tag* e = design_new_in_chain(empty, "ONEUP3", 1, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(describe(at(e, ":S:U:U1")).size(), 0u);
}

// A template that does not restore: no design, the code stands, and the
// chain document made for it is gone from the source's chain.
TEST_F(NewDesignTest, ATemplateThatDoesNotRestoreGivesNoDesign)
{
    search_in(dir_);
    std::vector<uint8_t> junk(1500, 0x5A);
    write_bytes(path("NEWDESDOC.KVD"), junk);
    zdoc_tag* src = source_with_design();
    EXPECT_EQ(design_new_in_chain(src, "ONEUP4", 1, 1), nullptr);
    EXPECT_NE(code(), "      ");
    EXPECT_EQ(src->next, nullptr);
    msgcode_clear();
    EXPECT_NE(at(src, ":S:D"), nullptr);   // the geometry stays with the source
}

// A design named as the source document finds the source itself in the
// chain: its design stays whole and no second document is made.
TEST_F(NewDesignTest, ADesignNamedAsTheSourceKeepsTheSourcesDesign)
{
    search_in(dir_);
    zdoc_tag* src = source_with_design();
    zitemtree* root = src->root;
    EXPECT_EQ(design_new_in_chain(src, "LAYOUT.MFG", 1, 1), src);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(src->root, root);
    ASSERT_NE(at(src, ":S:D"), nullptr);
    EXPECT_EQ(describe(at(src, ":S:D")).size(), 2u);   // its two lines
    EXPECT_EQ(src->next, nullptr);
}

// Writes the template workspace into $KVD_WRITE_TEMPLATE (data/NEWDESDOC.KVD).
TEST_F(NewDesignTest, WritesTheTemplate)
{
    const char* out = std::getenv("KVD_WRITE_TEMPLATE");
    if (out == nullptr)
        GTEST_SKIP() << "KVD_WRITE_TEMPLATE not set";
    zdoc_tag* t = new_doc("NEWDESDOC.KVD");
    itemtree_free(&t->root);
    design_minimal_build(t);
    var_set_string(t, "UNI$", "M");
    zstate->zoptset.reset();
    workspace_save(t, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");
    write_bytes(out, read_bytes(path("NEWDESDOC.KVD")));
}

}  // namespace
