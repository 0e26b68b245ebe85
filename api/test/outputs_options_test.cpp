// Tests of the output options: defaults by document kind, the ranges the
// setters keep, ignored negative lengths and the tool-map bounds.

#include <gtest/gtest.h>

#include <memory>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

std::unique_ptr<CCadDoc> new_design()
{
    CCadApp app;
    return std::unique_ptr<CCadDoc>(app.CreateNewDocument(nullptr, CADDOC_DESIGN));
}

TEST(OutputsOptions, OneupSequencingDependsOnTheDocumentKind)
{
    auto doc = new_design();
    ASSERT_NE(doc, nullptr);
    COutputsOptions opt(doc.get(), CADOUTPUT_PLOT);
    short mode = -9, order = -9;
    opt.GetOneupSequencing(&mode, &order);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(order, 0);
    CCadMfgDoc mfg(doc->ReleaseZDoc());
    COutputsOptions layout(&mfg, CADOUTPUT_PLOT);
    layout.GetOneupSequencing(&mode, &order);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(order, 1);

    opt.SetOneupSequencing(2, 7);
    opt.GetOneupSequencing(&mode, &order);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(order, 1);
    opt.SetOneupSequencing(0, 3);
    opt.GetOneupSequencing(&mode, &order);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(order, 0);
}

TEST(OutputsOptions, RangedSettersStoreTheirDefaultForValuesOutside)
{
    COutputsOptions opt(nullptr, CADOUTPUT_PLOT);
    struct Case {
        void (COutputsOptions::*set)(short);
        short (COutputsOptions::*get)();
        short value;
        short stored;
    };
    const Case cases[] = {
        {&COutputsOptions::SetBridgingOption, &COutputsOptions::GetBridgingOption, -1, 1},
        {&COutputsOptions::SetBridgingOption, &COutputsOptions::GetBridgingOption, 4, 1},
        {&COutputsOptions::SetBridgingOption, &COutputsOptions::GetBridgingOption, 3, 3},
        {&COutputsOptions::SetPlotTextOption, &COutputsOptions::GetPlotTextOption, 0, 3},
        {&COutputsOptions::SetPlotTextOption, &COutputsOptions::GetPlotTextOption, 2, 2},
        {&COutputsOptions::SetSampleTextOption, &COutputsOptions::GetSampleTextOption, 4, 1},
        {&COutputsOptions::SetRoundSlotCutOption, &COutputsOptions::GetRoundSlotCutOption, 3, 1},
        {&COutputsOptions::SetRoundSlotCutOption, &COutputsOptions::GetRoundSlotCutOption, 0, 0},
        {&COutputsOptions::SetDoublepassCreasingOption, &COutputsOptions::GetDoublepassCreasingOption, 4, 0},
        {&COutputsOptions::SetPlotOptimization, &COutputsOptions::GetPlotOptimization, 7, 1},
        {&COutputsOptions::SetFlattenLayout, &COutputsOptions::GetFlattenLayout, 0, 0},
    };
    for (const Case& c : cases) {
        (opt.*c.set)(c.value);
        EXPECT_EQ((opt.*c.get)(), c.stored) << c.value;
    }
}

TEST(OutputsOptions, NegativeLengthsAreIgnoredAndFlagsKeepTheirValues)
{
    COutputsOptions opt(nullptr, CADOUTPUT_PLOT);
    EXPECT_DOUBLE_EQ(opt.GetSampleTearAngle(), 60.0);
    opt.SetSampleTearAngle(-5.0);
    EXPECT_DOUBLE_EQ(opt.GetSampleTearAngle(), 60.0);
    opt.SetCreaseCutback(3.5);
    EXPECT_DOUBLE_EQ(opt.GetCreaseCutback(), 3.5);

    opt.SetSampleMakeNicks(1, 4.0, 0.5);
    opt.SetSampleMakeNicks(0, 9.0, 9.0);
    short on = -1;
    double a = 0, b = 0;
    opt.GetSampleMakeNicks(&on, &a, &b);
    EXPECT_EQ(on, 0);
    EXPECT_DOUBLE_EQ(a, 4.0);
    EXPECT_DOUBLE_EQ(b, 0.5);

    opt.SetDoublepassCreasingOffsetXPointage(1, 1.5);
    zprocoptparams* p = nullptr;
    zsampleoptparams* s = nullptr;
    opt.GetOuptutStrucuters(&p, &s);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(s, nullptr) << "only sample output hands out the sample record";
    opt.SetOutputType(CADOUTPUT_SAMPLE);
    opt.GetOuptutStrucuters(&p, &s);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->offset_pointage, 1.5f);
    EXPECT_FLOAT_EQ(s->offset_pointage2, 1.5f);
    EXPECT_EQ(p->count_limit, 15000000);
}

TEST(OutputsOptions, ToolMapAndPerforationIndexesOutsideTheTablesAreRefused)
{
    COutputsOptions opt(nullptr, CADOUTPUT_SAMPLE);
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(27)), 8);
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(-1)), 8);
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(7)), 1);
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(26)), 4);
    opt.SetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(27), static_cast<SampleToolIndex>(3));
    opt.SetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(0), static_cast<SampleToolIndex>(5));
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(0)), 5);
    EXPECT_DOUBLE_EQ(opt.GetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(0)), 0.0);
    EXPECT_DOUBLE_EQ(opt.GetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(10)), 6.0);
    EXPECT_DOUBLE_EQ(opt.GetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(11)), 0.0);
    opt.SetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(11), 2.0);
    opt.SetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(3), 2.5);
    EXPECT_DOUBLE_EQ(opt.GetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(3)), 2.5);
}

}  // namespace
