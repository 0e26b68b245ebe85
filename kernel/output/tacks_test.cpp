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

// Two tacks facing each other across a rectangle 200 x 20 (spacing 150: one
// tack picked on each long side) move to a fifth of their lines, where they
// no longer face each other: explicit positions at 0.2 of 200 mm.
TEST_F(TackTest, FacingTacksOfSeveralLinesMoveToAFifth)
{
    add_line(doc_->root, 100, 0, 0, 200, 0);
    add_line(doc_->root, 110, 200, 0, 200, 20);
    add_line(doc_->root, 120, 200, 20, 0, 20);
    add_line(doc_->root, 130, 0, 20, 0, 0);
    place(150);
    for (int line : {100, 120}) {
        zbridgework work{};
        bridge_pattern_of_item(section_find_line(doc_->root, line)->item, &work);
        EXPECT_EQ(work.kind, 3) << line;
        ASSERT_EQ(work.count, 1) << line;
        EXPECT_NEAR(work.pos[0], 40.0f, 1e-3) << line;
    }
    EXPECT_EQ(tacks_on(110), 0);
    EXPECT_EQ(tacks_on(130), 0);
}

// The stage: a 100 mm line takes the first tack (carry past two thirds of a
// spacing); at the close the first gap (50) and the carry (50 + the second
// line) reach 1.5 spacings only when the second line is 50 mm long.
TEST_F(TackTest, TheClosingStretchTakesATackFromOneAndAHalfSpacings)
{
    struct Case {
        float second;
        int type;
    } cases[] = {{50.0f, 7}, {49.9f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        stage_vars(100);
        zitemtree* s = add_section(doc_->root, static_cast<int>(1000 + c.second * 10), "T");
        add_line(s, 100, 0, 0, 100, 0);
        add_line(s, 200, 100, 0, 100 + c.second, 0);
        run(pipeline({STAGE_TACK}), s);
        ASSERT_EQ(code(), "      ");
        std::vector<int> types;
        for (const zitem* it = out_; it; it = it->link)
            if (it->kind == TLINE) types.push_back(it->type);
        EXPECT_EQ(types, (std::vector<int>{7, c.type}));
    }
}

}  // namespace
