// The output section through the exported interface, linked as a host links
// it: MakeOutputSection replaces ":TEMPOUTPUT" and writes back the options it
// changes, ClearOutputSection removes it with the output variables.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

class OutputFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_.reset(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        ASSERT_NE(doc_, nullptr);
    }
    // The number of "TEMPOUTPUT" sections a document scan meets, and their class.
    int output_sections(int* cls = nullptr)
    {
        CWkspScan scan(doc_.get());
        scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
        int n = 0;
        for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem())
            if (it->kind == TSECTION && std::strncmp(static_cast<zsectitem*>(it)->name, "TEMPOUTPUT", 10) == 0) {
                ++n;
                if (cls != nullptr)
                    *cls = static_cast<zsectitem*>(it)->sclass;
            }
        return n;
    }

    CCadApp app_;
    std::unique_ptr<CCadDoc> doc_;
};

TEST_F(OutputFrame, MakeReplacesTheSectionAndClearRemovesIt)
{
    COutputsOptions options(doc_.get(), CADOUTPUT_PLOT);
    doc_->MakeOutputSection(nullptr, 0, &options);
    doc_->MakeOutputSection(nullptr, 0, &options);
    int cls = 0;
    EXPECT_EQ(output_sections(&cls), 1);
    EXPECT_EQ(cls, 99);
    doc_->ClearOutputSection();
    EXPECT_EQ(output_sections(), 0);
    // Without a section the clear is no failure.
    char code[8] = {};
    doc_->ClearOutputSection();
    EXPECT_EQ(doc_->ExeCommand("SET X=1", code), 1) << "the clear left a code behind: " << code;
}

TEST_F(OutputFrame, TheBuildWritesBackPlotTextAndFlattening)
{
    COutputsOptions sample(doc_.get(), CADOUTPUT_SAMPLE);
    sample.SetSampleTextOption(1);
    sample.SetPlotTextOption(3);
    doc_->MakeOutputSection(nullptr, 0, &sample);
    EXPECT_EQ(sample.GetPlotTextOption(), 1);

    COutputsOptions plot(doc_.get(), CADOUTPUT_PLOT);
    plot.SetPlotTextOption(2);
    zprocoptparams* process = nullptr;
    zsampleoptparams* none = nullptr;
    plot.GetOuptutStrucuters(&process, &none);
    EXPECT_EQ(none, nullptr);
    doc_->MakeOutputSection(nullptr, 0, &plot);
    EXPECT_EQ(plot.GetPlotTextOption(), 2) << "without sample options";
    EXPECT_EQ(plot.GetFlattenLayout(), 1) << "split count 0";
    process->die_split_count = 1;
    doc_->MakeOutputSection(nullptr, 0, &plot);
    EXPECT_EQ(plot.GetFlattenLayout(), 0);
    EXPECT_EQ(output_sections(), 1);
}

// A sample build of layers that choose neither "L1" nor "STRIP" marks the
// caller's own cut-stripping option as having no stripping layer: 0 becomes 2
// and 1 becomes 3, and the plot build leaves its sample record alone.
TEST_F(OutputFrame, TheSampleBuildMarksCutStrippingWithoutALayoutInTheCallersRecord)
{
    char code[8] = {};
    ASSERT_EQ(doc_->ExeCommand("FROm 0 0 TO 50 0 TYPe 1", code), 1) << code;
    for (auto [before, after] : {std::pair{0, 2}, {1, 3}}) {
        COutputsOptions sample(doc_.get(), CADOUTPUT_SAMPLE);
        sample.SetSampleCutStrippingRules(static_cast<short>(before));
        doc_->MakeOutputSection(nullptr, 0, &sample);
        EXPECT_EQ(sample.GetSampleCutStrippingRules(), after) << before;
        // The copy made from the record keeps what the build wrote.
        COutputsOptions copy(sample);
        EXPECT_EQ(copy.GetSampleCutStrippingRules(), after) << before;
    }
    COutputsOptions plot(doc_.get(), CADOUTPUT_PLOT);
    plot.SetSampleCutStrippingRules(1);
    doc_->MakeOutputSection(nullptr, 0, &plot);
    EXPECT_EQ(plot.GetSampleCutStrippingRules(), 1);
    EXPECT_EQ(output_sections(), 1);
}

}  // namespace
