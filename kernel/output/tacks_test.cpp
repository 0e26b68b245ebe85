// Tests of automatic tack placement: the TACK stage on the item stream of a
// processed scan, and the command's placement on rectangles and circles.

#include "kernel/output/tacks.h"

#include "kernel/core/bridge_pattern.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/stage_test_fixture.h"

namespace {

class TackTest : public StageRunTest {
protected:
    void stage_vars(float step)
    {
        set_var("&STEP", step);
        set_var("&TYPE", 7);
        set_var("&MINLEN", 25.4f);
        set_var("&ABSLEN", 12.7f);
    }
    int tacks_on(int line)
    {
        zbridgework work{};
        bridge_pattern_of_item(section_find_line(doc_->root, line)->item, &work);
        return work.count;
    }
    void place(float spacing)
    {
        zitemref ref;
        itemref_init(doc_, doc_->root, &ref);
        ztackparams p{2, 0, 3.0f, spacing};
        tack_auto_place(&ref, &p);
    }
};

TEST_F(TackTest, TheStageCutsALongLineIntoEqualPiecesOfTheTackType)
{
    stage_vars(100);
    add_line(doc_->root, 100, 0, 0, 350, 0);
    const std::vector<std::string> got = run(pipeline({STAGE_TACK}));
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(got, (std::vector<std::string>{"S:", "L 0.00,0.00>87.50,0.00", "L 87.50,0.00>175.00,0.00",
                                             "L 175.00,0.00>262.50,0.00", "L 262.50,0.00>350.00,0.00", "N"}));
    for (const zitem* it = out_; it; it = it->link)
        if (it->kind == TLINE) {
            EXPECT_EQ(it->type, 7);
        }
}

TEST_F(TackTest, TheStageNeedsItsVariables)
{
    set_var("&TYPE", 7);
    add_line(doc_->root, 100, 0, 0, 350, 0);
    run(pipeline({STAGE_TACK}));
    EXPECT_EQ(code().substr(0, 2), "PV");
    msgcode_clear();
}

// Short lines wait until the carry calls for a tack; the best of them (long,
// one spacing on) takes it, and lines below the minimum never do.
TEST_F(TackTest, ShortLinesShareTheTacksByScore)
{
    stage_vars(100);
    // An open run of 40 mm lines: tacks come about every two spacings.
    for (int i = 0; i < 10; ++i) add_line(doc_->root, 100 + 10 * i, 40.0f * i, 0, 40.0f * (i + 1), 0);
    add_line(doc_->root, 300, 0, 20, 12, 20);
    run(pipeline({STAGE_TACK}));
    int tacked = 0;
    for (const zitem* it = out_; it; it = it->link)
        if (it->kind == TLINE && it->type == 7) {
            ++tacked;
            EXPECT_GE(item_as_line(it)->seg.length, 12.7f);
        }
    EXPECT_GE(tacked, 2);
    EXPECT_LE(tacked, 4);
}

TEST_F(TackTest, ARectangleTakesItsTacksOnTheLongSides)
{
    add_line(doc_->root, 100, 0, 0, 300, 0);
    add_line(doc_->root, 110, 300, 0, 300, 10);
    add_line(doc_->root, 120, 300, 10, 0, 10);
    add_line(doc_->root, 130, 0, 10, 0, 0);
    place(100);
    EXPECT_EQ(tacks_on(100), 3);
    EXPECT_EQ(tacks_on(110), 0);
    EXPECT_EQ(tacks_on(120), 3);
    EXPECT_EQ(tacks_on(130), 0);
}

// A circle whose two tacks face each other across it gets a third.
TEST_F(TackTest, FacingTacksOnACircleBecomeThree)
{
    add(doc_->root, arc_item(100, 0, 0, 30, 0, geom_2pi));
    place(100);  // 188 mm: two tacks at the middles of the halves
    EXPECT_EQ(tacks_on(100), 3);
}

}  // namespace
