// Tests of the small drawing services: the hatch angle on its 0.01 degree grid, the centre cross, the cached view
// box and the insertion of a command's result item.

#include "kernel/draw/draw_helpers.h"

#include <cmath>
#include <string>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/cmd_result.h"
#include "kernel/draw/hatch_angle.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/pipeline.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/level.h"

namespace {

// Checks small drawing services from two sides. The pipeline and angle tests call free functions
// on plain values, while the DrawHelpers tests need the document and current view that the
// fixture's SetUp installs. Command options live in the global zstate, so tests that depend on
// them empty its option stacks first, and those that give options empty them again at the end.
// Failures of a command are read from the six leading characters of zstate->msgcode.
constexpr float DEG = 0.01745329f;
constexpr int KW_TYPE = 275;
constexpr int KW_ITEMREF = 140;

// Preparing a pipeline marks its ACTUAL and BURN stages as not started and
// leaves the other steps' flags alone.
TEST(StageStartedClear, PipelineSetUpClearsActualAndBurnOnly)
{
    zchainnode* pipeline = nullptr;
    for (int16_t code : {12, 13, 14})
        scan_step_insert(code, &pipeline);
    // Raise every flag first, so that a 0 found later can only come from the set-up call.
    for (zchainnode* n = pipeline; n != nullptr; n = n->next)
        n->started = 1;
    proc_steps_init(pipeline);
    int seen = 0;
    for (zchainnode* n = pipeline; n != nullptr; n = n->next) {
        if (n->step == 12 || n->step == 13) {
            EXPECT_EQ(n->started, 0) << n->step;
            ++seen;
        } else {
            EXPECT_EQ(n->started, 1) << n->step;
        }
    }
    // Without this count the loop would also pass on a pipeline that lacks steps 12 and 13.
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(stage_started_clear(pipeline), pipeline);
    pipeline_free(&pipeline);
}

TEST(AngleDegRound, FoldsNegativesBeforeRoundingToTheGrid)
{
    // A negative angle gets 180 added once and is not reduced further: -90 gives 90, but -200
    // gives -20. Folding comes before rounding, so -0.001 becomes 179.999 and then 180, not 0.
    // Positive angles such as 270 stay as they are.
    struct Case {
        float degrees;
        float expected;
    } cases[] = {
        {0.0f, 0.0f},       {45.0f, 45.0f},     {-90.0f, 90.0f},      {12.344f, 12.34f}, {12.346f, 12.35f},
        {-0.001f, 180.0f},  {179.996f, 180.0f}, {270.0f, 270.0f},     {-200.0f, -20.0f}, {0.004f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(angle_deg_round(c.degrees * DEG), c.expected, 1e-4f) << c.degrees;
    // EXPECT_NEAR takes -0 and 0 as equal, so the sign of a zero result needs its own check.
    EXPECT_FALSE(std::signbit(angle_deg_round(-0.0f)));
    EXPECT_FALSE(std::signbit(angle_deg_round(0.001f * DEG)));
}

TEST(AngleDegRound, AgreesWithADoubleModelAcrossTheCircle)
{
    // Off the half-way points the result is the nearest 0.01 of the folded
    // degrees, computed here in double.
    for (int k = -36000; k <= 36000; k += 37) {
        // The added 0.0031 keeps each sample clear of the half-way point at 0.005, where float and
        // double could round to different sides.
        double deg = k * 0.01 + 0.0031;
        float r = static_cast<float>(deg * 0.01745329);
        // Degrees are taken back from the float radians, so the model starts from the same rounded
        // input as the function.
        double d = static_cast<double>(r) / 0.01745329;
        if (d < 0.0)
            d += 180.0;
        double expected = std::round(d * 100.0) / 100.0;
        if (std::fabs(d) < 0.005)
            expected = 0.0;
        EXPECT_NEAR(angle_deg_round(r), expected, 1e-4) << deg;
    }
}

TEST(AnglesEqualDeg, NegativesRaisedByAFullTurn)
{
    // Only a negative angle is raised, by 360: -90 matches 270, while 1 and 361 stay different. A
    // gap of 0.0005 counts as equal, one of 0.01 does not.
    EXPECT_TRUE(angles_equal_deg(-90.0f, 270.0f));
    EXPECT_FALSE(angles_equal_deg(10.0f, 10.01f));
    EXPECT_FALSE(angles_equal_deg(1.0f, 361.0f));
    EXPECT_TRUE(angles_equal_deg(45.0f, 45.0005f));
}

class DrawHelpers : public DrawCmdTest {
protected:
    void options_clear()
    {
        zstate->zoptset.reset();
        zstate->value_top = 0;
        zstate->text_top = 0;
        zstate->value_mark = 0;
        zstate->text_mark = 0;
    }
    void give(int k, float v)
    {
        optval_push_real(v);
        optarg_record(k);
    }
};

TEST_F(DrawHelpers, CrossMarkIsHorizontalThenVerticalWithTheGivenType)
{
    options_clear();
    // The option asks for type 7 while the call passes 3; the checks below expect the argument to
    // win.
    give(KW_TYPE, 7.0f);
    zitem* list = nullptr;
    cross_mark_append(10.0f, 5.0f, 2.0f, 3, &list);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->link, nullptr);
    EXPECT_EQ(list->link->link, nullptr);
    const zgeomline_tag& h = seg(list);
    const zgeomline_tag& v = seg(list->link);
    EXPECT_PT(h.start, 8.0f, 5.0f);
    EXPECT_PT(h.end, 12.0f, 5.0f);
    EXPECT_PT(v.start, 10.0f, 3.0f);
    EXPECT_PT(v.end, 10.0f, 7.0f);
    for (zitem* it = list; it; it = it->link) {
        EXPECT_EQ(it->type, 3);
        EXPECT_EQ(it->flags2, 0);
        EXPECT_FLOAT_EQ(seg(it).length, 4.0f);
        EXPECT_FLOAT_EQ(seg(it).radius, -1.0f);
        EXPECT_EQ(item_as_line(it)->bridges, nullptr);
    }
    EXPECT_TRUE(msgcode_ok());
    itemlist_free(&list);
    options_clear();
}

TEST_F(DrawHelpers, ViewBoxIsComputedOnceUntilTheFilterIsReset)
{
    filter_reset(&view_.filter);
    // The scale of 2 halves the window box on its way to document units: 100 by 50 is shown as 50
    // by 25.
    view_.window_xform1 = ztransform_tag{0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0f};
    view_.window_box = zsize_tag{0.0f, 100.0f, 0.0f, 50.0f};
    zsize_tag a{};
    view_extent_cache(&a);
    EXPECT_FLOAT_EQ(a.xmax, 50.0f);
    EXPECT_FLOAT_EQ(a.ymax, 25.0f);
    // The larger window must not show while the stored criterion exists; after the reset it gives
    // 400 / 2 = 200.
    view_.window_box = zsize_tag{0.0f, 400.0f, 0.0f, 400.0f};
    zsize_tag b{};
    view_extent_cache(&b);
    EXPECT_FLOAT_EQ(b.xmax, 50.0f);
    EXPECT_FLOAT_EQ(b.ymax, 25.0f);
    ASSERT_NE(view_.filter.windows, nullptr);
    EXPECT_EQ(view_.filter.windows->key, 28);
    EXPECT_EQ(view_.filter.windows->next, nullptr);
    filter_reset(&view_.filter);
    view_extent_cache(&b);
    EXPECT_FLOAT_EQ(b.xmax, 200.0f);
    filter_reset(&view_.filter);
}

TEST_F(DrawHelpers, ResultInsertFailsBeforeTouchingTheDesign)
{
    zitem* a = nullptr;
    item_new(&a, TLINE);
    // Copied before the first call takes a, so that each call gets an item of its own.
    zitem* b = item_copy(a);
    options_clear();
    view_.line_mode = 0;
    cmd_result_insert(a);
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "UILCUR");
    EXPECT_EQ(doc_->journal.undo, nullptr);
    msgcode_clear();
    // A reference text that cannot be held is refused before the insertion.
    std::string path(300, 'A');
    textstack_push(path.data(), static_cast<int>(path.size()));
    optval_push_real(1.0f);
    optarg_record(KW_ITEMREF);
    view_.line_mode = 1;
    cmd_result_insert(b);
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "UITBUF");
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(doc_->journal.undo, nullptr);
    options_clear();
}

TEST_F(DrawHelpers, ResultInsertNotesTheNewLine)
{
    zitem* a = nullptr;
    item_new(&a, TLINE);
    options_clear();
    cmd_result_insert(a);
    EXPECT_TRUE(msgcode_ok());
    // On success the item belongs to the root section, so the test does not free it.
    EXPECT_EQ(items().size(), 1u);
}

}  // namespace
