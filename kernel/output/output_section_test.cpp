// The output section's frame: the clear frees the temporary documents of a
// build and resets the output overrides, a scan first makes the section
// empty, and a build for side 1 of a design whose "SIDE" is 1 is mirrored.

#include "kernel/output/output_section.h"

#include <cstdio>

#include "KVDLib/outputs_options.h"
#include "kernel/model/itemref.h"
#include "kernel/output/output_test_fixture.h"

namespace {

class OutputSectionTest : public OutputTest {
protected:
    zitemtree* out()
    {
        zitemref ref{};
        return doc_path_resolve(d_, ":TEMPOUTPUT", &ref) ? ref.section : nullptr;
    }
    static bool chained(zdoc_tag* head, zdoc_tag* doc)
    {
        for (zdoc_tag* d = head->next; d != nullptr; d = d->next)
            if (d == doc)
                return true;
        return false;
    }
};

TEST_F(OutputSectionTest, TheClearFreesTheTemporaryDocumentsAndResetsTheOverrides)
{
    zdoc_tag* kept = embed("KEPT.KVD");
    zdoc_tag* temp = embed("TEMP.KVD");
    ASSERT_TRUE(kept != nullptr && temp != nullptr);
    temp->kind = OUTPUT_DOC_KIND;
    zitemref ref{};
    ASSERT_TRUE(output_section_ensure(d_, &ref));
    zstate->outsec.words[OUTSEC_FORCED_SIDE] = 1;
    zstate->outsec.words[OUTSEC_GRAIN_SWAP] = 1;
    output_section_clear(d_);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(out(), nullptr);
    EXPECT_TRUE(chained(d_, kept));
    EXPECT_FALSE(chained(d_, temp));
    EXPECT_EQ(zstate->outsec.words[OUTSEC_FORCED_SIDE], 0);
    EXPECT_EQ(zstate->outsec.words[OUTSEC_GRAIN_SWAP], 0);
    // Nothing to remove: no code, and the output variables still go.
    for (const char* rec : {"OUTPT.", "OUTCM."})
        var_define(d_, rec);
    var_set_real(d_, "OUTPT.A", 1.0f);
    var_set_real(d_, "OUTCM.B", 2.0f);
    EXPECT_TRUE(var_exists(d_, "OUTPT.A"));
    output_section_clear(d_);
    EXPECT_EQ(code(), "      ");
    EXPECT_FALSE(var_exists(d_, "OUTPT.A"));
    EXPECT_FALSE(var_exists(d_, "OUTCM.B"));
    msgcode_clear();
}

TEST_F(OutputSectionTest, AScanFirstMakesItEmpty)
{
    zitemref ref{};
    ASSERT_TRUE(output_section_ensure(d_, &ref));
    ASSERT_NE(out(), nullptr);
    EXPECT_EQ(out()->header->sclass, OUTPUT_SECTION_CLASS);
    EXPECT_EQ(out()->first, OUTPUT_SECTION_LINE);
    EXPECT_TRUE(itemtree_is_empty(out()));
}

TEST_F(OutputSectionTest, SideOneOfADesignWithSideOneIsMirrored)
{
    zitemtree* die = add_section(d_->root, "MYDIE", 5000);
    add_line(d_, die, 100, 2, 0, 10, 0, 1);
    KVDLib::COutputsOptions options(doc_.get(), KVDLib::CADOUTPUT_PLOT);
    zprocoptparams* process = nullptr;
    zsampleoptparams* sample = nullptr;
    options.GetOuptutStrucuters(&process, &sample);
    process->die_split_count = 1;
    std::snprintf(process->die_section_path, sizeof process->die_section_path, ":MYDIE");
    for (float side : {1.0f, -1.0f}) {
        var_set_real(d_, "SIDE", side);
        doc_->MakeOutputSection(nullptr, 1, &options);
        ASSERT_NE(out(), nullptr);
        zitemtree* g1 = section_find_child(d_, section_find_child(d_, out(), "DIE"), "G1");
        ASSERT_NE(g1, nullptr);
        const zcoord_tag s = item_start_point_val(items_of(g1).front());
        EXPECT_FLOAT_EQ(s.x, side == 1.0f ? -2.0f : 2.0f);
    }
}

}  // namespace
