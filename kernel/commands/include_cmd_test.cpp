// Tests of INClude: grid names and placements (TIMes 3 2, 10 10, a single
// column with one step), the step and name checks, and the name base taken
// from a file name.

#include "kernel/commands/include_cmd.h"

#include <gtest/gtest.h>

#include "kernel/commands/copy_test_fixture.h"

namespace {

// Runs INClude lines against doc_ while a design named BOX.KVD is among the open documents, then
// reads back the sections found under doc_'s root.
class IncludeTest : public CopyCmdTest {
protected:
    void SetUp() override
    {
        CopyCmdTest::SetUp();
        zdoc_tag* d = doc_find_by_name(doc_, "BOX.KVD");
        if (d == nullptr)
            d = doc_open_named(doc_, "BOX.KVD");
        // Drops any code left by the lookup or the open, so that a test's first command starts
        // from a clear one.
        msgcode_clear();
        ASSERT_NE(d, nullptr);
        // A document that already has a root is left as it is; otherwise it gets an empty root
        // section, which must exist before itemref_init builds the position on it.
        if (d->root == nullptr) {
            d->root = section_node_new("");
            d->open = 1;
            d->in_use = 1;
            d->unit = 1.0f;
            d->kind = DOC_DESIGN;
            itemref_init(d, d->root, &d->pos);
        }
    }
    struct Placed { std::string name; float tx, ty; };
    std::vector<Placed> placed()
    {
        std::vector<Placed> out;
        for (const Entry& e : entries(doc_->root)) {
            // Other entries are skipped, so the sizes the tests check count sections only.
            if (!e.section)
                continue;
            const zsectitem* s = e.node->item ? item_as_section(e.node->item) : nullptr;
            // The placement in the node's header wins over the one in the section item; with
            // neither, a value-initialised transform is used.
            ztransform_tag t = e.node->header && e.node->header->placement ? e.node->header->placement->xform
                                                                            : (s ? s->placement : ztransform_tag{});
            out.push_back({e.name, t.tx, t.ty});
        }
        return out;
    }
};

TEST_F(IncludeTest, GridOfThreeColumnsAndTwoRows)
{
    ASSERT_EQ(cmd("INClude \"BOX.KVD\" TIMes 3 2 STEp 50 20"), "");
    std::vector<Placed> p = placed();
    ASSERT_EQ(p.size(), 6u);
    const char* names[6] = {"BOXKVD11", "BOXKVD21", "BOXKVD31", "BOXKVD12", "BOXKVD22", "BOXKVD32"};
    // Columns run fastest: i = 4 is column 2 of row 2, so BOXKVD22 at 50, 20.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p[i].name, names[i]);
        EXPECT_FLOAT_EQ(p[i].tx, 50.0f * (i % 3));
        EXPECT_FLOAT_EQ(p[i].ty, 20.0f * (i / 3));
    }
}

TEST_F(IncludeTest, TenByTenCutsTheBaseForTwoDigits)
{
    ASSERT_EQ(cmd("INClude \"BOX.KVD\" TIMes 10 10 STEp 10 10"), "");
    std::vector<Placed> p = placed();
    ASSERT_EQ(p.size(), 100u);
    // Two digits for each count would make BOXKVD ten characters long, so the base loses its D and
    // the name has nine.
    EXPECT_EQ(p.front().name, "BOXKV0101");
    EXPECT_EQ(p.back().name, "BOXKV1010");
}

TEST_F(IncludeTest, StepChecksAndSingleStep)
{
    struct Case { const char* line; const char* code; };
    const Case cases[] = {
        {"INClude \"BOX.KVD\" TIMes 2 2 STEp 10", "UIISTP"},
        {"INClude \"BOX.KVD\" TIMes 2 2", "UIISTP"},
        {"INClude \"BOX.KVD\" TIMes 2 1 SECtion ABCDEFGHIJ STEp 5", "USNLNG"},
        {"INClude \"BOX.KVD\" TIMes 2 1 STEp 600000", "UILSIZ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cmd(c.line), c.code) << c.line;
        // A refused command must place nothing, which also keeps the count of three below exact,
        // as all the lines share one document.
        EXPECT_TRUE(placed().empty()) << c.line;
    }
    ASSERT_EQ(cmd("INClude \"BOX.KVD\" TIMes 1 3 STEp 10"), "");
    std::vector<Placed> p = placed();
    ASSERT_EQ(p.size(), 3u);
    // One column adds no digit, and the single step goes to the rows: the third include lies at 2
    // * 10 = 20.
    EXPECT_EQ(p[2].name, "BOXKVD3");
    EXPECT_FLOAT_EQ(p[2].tx, 0.0f);
    EXPECT_FLOAT_EQ(p[2].ty, 20.0f);
}

TEST(IncludeName, BaseFromTheFileName)
{
    struct Case { const char* file; int room; const char* base; };
    // CARTONKVD is cut to five characters, and a lower-case tail leaves an empty base.
    const Case cases[] = {{"BOX.KVD", 9, "BOXKVD"}, {"/tmp/dir/CARTON.KVD", 5, "CARTO"}, {"12A.KVD", 9, "S12AKVD"},
                          {"c:\\x\\lower", 9, ""}, {"A.B.C", 9, "A.BC"}};
    for (const Case& c : cases) {
        char base[11];
        include_base_from_file(c.file, c.room, base);
        EXPECT_STREQ(base, c.base) << c.file;
    }
    EXPECT_EQ(include_digits(1), 0);
    EXPECT_EQ(include_digits(9), 1);
    EXPECT_EQ(include_digits(10), 2);
    EXPECT_EQ(include_digits(100), 3);
}

}  // namespace
