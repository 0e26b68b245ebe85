// Tests of the output options: defaults by document kind, the ranges the
// setters keep, ignored negative lengths and the tool-map bounds.

#include <gtest/gtest.h>

#include <memory>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

// Builds an empty design for the tests that need a real document. The CCadApp is local and is
// destroyed on return, so the document outlives the application object that made it. The caller
// owns the result, and a failed creation comes back as a null pointer, so check it before use.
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
    // -9 is none of the values expected below, so a getter that leaves its outputs unwritten fails
    // the checks instead of passing by chance.
    short mode = -9, order = -9;
    opt.GetOneupSequencing(&mode, &order);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(order, 0);
    // The design's inner document is handed over to a CCadMfgDoc, so the same empty content is now
    // seen as a layout. Only the document kind differs between the two option objects, which ties
    // the change of defaults from 0, 0 to 1, 1 to that kind.
    CCadMfgDoc mfg(doc->ReleaseZDoc());
    COutputsOptions layout(&mfg, CADOUTPUT_PLOT);
    layout.GetOneupSequencing(&mode, &order);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(order, 1);

    // The mode is kept as given while the order acts as a flag: 7 is stored as 1. Mode 0 also
    // clears the order, which is why 3 reads back as 0 below although it is not zero.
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
    // The options can be built without a document; the setters and getters tested here need none.
    COutputsOptions opt(nullptr, CADOUTPUT_PLOT);
    // One row per call: the setter, its matching getter, the value handed in and the value that
    // must read back. A further ranged option needs only another row.
    struct Case {
        void (COutputsOptions::*set)(short);
        short (COutputsOptions::*get)();
        short value;
        short stored;
    };
    // The fallback belongs to each setter: bridging goes back to 1, plot text to 3 and double-pass
    // creasing to 0. Bridging 3 and plot text 2 lie in range and stay. Plot optimisation is a
    // plain flag, so 7 becomes 1 because it is not zero. The rows share one object and run in
    // order, so a later row starts from what an earlier one stored.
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

    // Switching nicks off must not touch their lengths: the second call passes 9.0 twice, yet 4.0
    // and 0.5 from the first call read back.
    opt.SetSampleMakeNicks(1, 4.0, 0.5);
    opt.SetSampleMakeNicks(0, 9.0, 9.0);
    short on = -1;
    double a = 0, b = 0;
    opt.GetSampleMakeNicks(&on, &a, &b);
    EXPECT_EQ(on, 0);
    EXPECT_DOUBLE_EQ(a, 4.0);
    EXPECT_DOUBLE_EQ(b, 0.5);

    // Set while the type is still plot, the pointage factor is already in the sample record when
    // the switch to sample output makes that record reachable. The one setter fills both
    // offset_pointage and offset_pointage2.
    opt.SetDoublepassCreasingOffsetXPointage(1, 1.5);
    zprocoptparams* p = nullptr;
    zsampleoptparams* s = nullptr;
    opt.GetOuptutStrucuters(&p, &s);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(s, nullptr) << "only sample output hands out the sample record";
    opt.SetOutputType(CADOUTPUT_SAMPLE);
    opt.GetOuptutStrucuters(&p, &s);
    // Stops the test here, since the next lines read through the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->offset_pointage, 1.5f);
    EXPECT_FLOAT_EQ(s->offset_pointage2, 1.5f);
    EXPECT_EQ(p->count_limit, 15000000);
}

TEST(OutputsOptions, ToolMapAndPerforationIndexesOutsideTheTablesAreRefused)
{
    COutputsOptions opt(nullptr, CADOUTPUT_SAMPLE);
    // Tool mapping accepts indexes up to 26. Just past the end (27) and below the start (-1) the
    // getter answers 8, while 7 and 26 give their own defaults, 1 and 4.
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(27)), 8);
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(-1)), 8);
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(7)), 1);
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(26)), 4);
    opt.SetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(27), static_cast<SampleToolIndex>(3));
    opt.SetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(0), static_cast<SampleToolIndex>(5));
    EXPECT_EQ(opt.GetSampleToolMapping(static_cast<SpecialSampleRuleIndex>(0)), 5);
    EXPECT_DOUBLE_EQ(opt.GetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(0)), 0.0);
    // The last perforation option is index 10, with default 6.0; index 11 is outside and reads as
    // 0.0.
    EXPECT_DOUBLE_EQ(opt.GetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(10)), 6.0);
    EXPECT_DOUBLE_EQ(opt.GetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(11)), 0.0);
    opt.SetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(11), 2.0);
    opt.SetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(3), 2.5);
    EXPECT_DOUBLE_EQ(opt.GetSampleToolPerfOption(static_cast<SampleToolPerfOptionIndex>(3)), 2.5);
}

// Every plain flag, non-negative length and flag with values against its
// default, a set and a refused value; an assigned copy holds the same.
TEST(OutputsOptions, FlagsLengthsAndFlagValuesKeepTheirRules)
{
    COutputsOptions opt(nullptr, CADOUTPUT_SAMPLE);
    using Get = short (COutputsOptions::*)();
    using Set = void (COutputsOptions::*)(short);
    const struct {
        const char* name;
        Get get;
        Set set;
        // The value expected before any setter has run, for options built for sample output
        // without a document.
        short initial;
    } flags[] = {
        {"plot optimisation", &COutputsOptions::GetPlotOptimization, &COutputsOptions::SetPlotOptimization, 0},
        {"flatten layout", &COutputsOptions::GetFlattenLayout, &COutputsOptions::SetFlattenLayout, 1},
        {"overcut T", &COutputsOptions::GetOvercutTJunction, &COutputsOptions::SetOvercutTJunction, 1},
        {"overcut corners", &COutputsOptions::GetOvercutSplitLinesConnectingCorners,
         &COutputsOptions::SetOvercutSplitLinesConnectingCorners, 0},
        {"cut stripping", &COutputsOptions::GetSampleCutStrippingRules, &COutputsOptions::SetSampleCutStrippingRules, 0},
        {"no double lines", &COutputsOptions::GetDoublepassCreasingNoDoubleLines,
         &COutputsOptions::SetDoublepassCreasingNoDoubleLines, 0},
        {"reverse crease", &COutputsOptions::GetDoublepassCreasingReverseCrease,
         &COutputsOptions::SetDoublepassCreasingReverseCrease, 0},
        {"cross grain", &COutputsOptions::Get2ndCreaseToolForCrossGrain, &COutputsOptions::Set2ndCreaseToolForCrossGrain, 0},
        {"thicker", &COutputsOptions::Get2ndCreaseToolForThickerCreases,
         &COutputsOptions::Set2ndCreaseToolForThickerCreases, 0},
    };
    for (const auto& f : flags) {
        // The default must be read first, because the loop changes the flag. Any nonzero value is
        // stored as 1, here 5, and each flag is left at 0.
        EXPECT_EQ((opt.*f.get)(), f.initial) << f.name;
        (opt.*f.set)(5);
        EXPECT_EQ((opt.*f.get)(), 1) << f.name;
        (opt.*f.set)(0);
        EXPECT_EQ((opt.*f.get)(), 0) << f.name;
    }

    using GetD = double (COutputsOptions::*)();
    using SetD = void (COutputsOptions::*)(double);
    const struct {
        const char* name;
        GetD get;
        SetD set;
        double initial;
    } lengths[] = {
        {"crease cutback", &COutputsOptions::GetCreaseCutback, &COutputsOptions::SetCreaseCutback, 2.0},
        {"drill hole", &COutputsOptions::GetSampleDrillHoleDiam, &COutputsOptions::SetSampleDrillHoleDiam, 0.0},
        {"overcrease cut", &COutputsOptions::GetSampleMaxOvercreaseCutLen, &COutputsOptions::SetSampleMaxOvercreaseCutLen,
         12.7},
        {"overcrease gap", &COutputsOptions::GetSampleMaxOvercreaseGapLen, &COutputsOptions::SetSampleMaxOvercreaseGapLen,
         3.0},
        {"tear angle", &COutputsOptions::GetSampleTearAngle, &COutputsOptions::SetSampleTearAngle, 60.0},
        {"tear distance", &COutputsOptions::GetSampleTearDistance, &COutputsOptions::SetSampleTearDistance, 8.001},
    };
    for (const auto& l : lengths) {
        // The negative value is tried while the default is still in place, so being ignored shows
        // as the default reading back. The exact 0 that follows proves the limit is below zero,
        // not at it. Every length is left at 4.25, which the check of the copy at the end relies
        // on.
        EXPECT_NEAR((opt.*l.get)(), l.initial, 1e-6) << l.name;
        (opt.*l.set)(-0.5);
        EXPECT_NEAR((opt.*l.get)(), l.initial, 1e-6) << l.name << ": a negative value is ignored";
        (opt.*l.set)(0.0);
        EXPECT_EQ((opt.*l.get)(), 0.0) << l.name << ": 0 is not negative";
        (opt.*l.set)(4.25);
        EXPECT_NEAR((opt.*l.get)(), 4.25, 1e-6) << l.name;
    }

    using GetF = void (COutputsOptions::*)(short*, double*);
    using SetF = void (COutputsOptions::*)(short, double);
    const struct {
        const char* name;
        GetF get;
        SetF set;
        double initial;
    } flagged[] = {
        {"sequence all cuts", &COutputsOptions::GetSampleSequenceAllCuts, &COutputsOptions::SetSampleSequenceAllCuts, 12.0},
        {"offset fixed", &COutputsOptions::GetDoublepassCreasingOffsetFixed,
         &COutputsOptions::SetDoublepassCreasingOffsetFixed, 0.0},
        {"offset x caliper", &COutputsOptions::GetDoublepassCreasingOffsetXCal,
         &COutputsOptions::SetDoublepassCreasingOffsetXCal, 0.0},
        {"offset x pointage", &COutputsOptions::GetDoublepassCreasingOffsetXPointage,
         &COutputsOptions::SetDoublepassCreasingOffsetXPointage, 0.7112},
    };
    for (const auto& f : flagged) {
        // Both start at -1, which no row expects, so the getter has to write the value even while
        // the flag is off.
        short on = -1;
        double v = -1;
        (opt.*f.get)(&on, &v);
        EXPECT_EQ(on, 0) << f.name;
        EXPECT_NEAR(v, f.initial, 1e-6) << f.name;
        (opt.*f.set)(3, 1.25);
        (opt.*f.get)(&on, &v);
        EXPECT_EQ(on, 1) << f.name;
        EXPECT_NEAR(v, 1.25, 1e-6) << f.name;
        (opt.*f.set)(0, 9.0);
        (opt.*f.get)(&on, &v);
        EXPECT_EQ(on, 0) << f.name;
        EXPECT_NEAR(v, 1.25, 1e-6) << f.name << ": off keeps the value";
    }
    short on = -1;
    double a = 0, b = 0;
    opt.GetSampleAutoRoundCorners(&on, &a, &b);
    EXPECT_EQ(on, 0);
    EXPECT_NEAR(a, 1.5875, 1e-6);
    // The tolerance is wider than for the other values: near 50.8 a single-precision number can be
    // off by about 1.9e-6, more than 1e-6.
    EXPECT_NEAR(b, 50.8, 1e-5);
    opt.SetSampleAutoRoundCorners(2, 3.0, 7.0);
    // Off with 9.0 and 9.0 keeps both earlier values, so 3.0 and 7.0 remain, as with the
    // single-valued flags above.
    opt.SetSampleAutoRoundCorners(0, 9.0, 9.0);
    opt.GetSampleAutoRoundCorners(&on, &a, &b);
    EXPECT_EQ(on, 0);
    EXPECT_NEAR(a, 3.0, 1e-6);
    EXPECT_NEAR(b, 7.0, 1e-6);

    // Built for plot output on purpose, so the assignment has to replace the type too. The values
    // checked differ from their defaults (4.25 against 8.001, 7.0 against 50.8), so a member the
    // assignment missed would show.
    COutputsOptions copy(nullptr, CADOUTPUT_PLOT);
    copy = opt;
    EXPECT_EQ(copy.GetOutputType(), CADOUTPUT_SAMPLE);
    EXPECT_NEAR(copy.GetSampleTearDistance(), 4.25, 1e-6);
    copy.GetSampleAutoRoundCorners(&on, &a, &b);
    EXPECT_NEAR(b, 7.0, 1e-6);
}

}  // namespace
