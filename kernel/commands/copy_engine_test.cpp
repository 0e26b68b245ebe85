// Tests of the copy engine run as command lines: stepped copies with their
// report, the plain duplicate's line numbering, reversed copies, stretches
// with repetitions, flattened and duplicated sub-sections, the lack of room,
// nothing selected, too many levels, and KERf's rewrite into an offset.

#include "kernel/commands/copy_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/geom/point.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/runtime/option_access.h"

namespace {

class CopyEngineTest : public CopyCmdTest {
protected:
    // Two lines at 100 and 200 of the root.
    void two_lines()
    {
        put_line(doc_->root, 100, 0, 0, 5, 0);
        put_line(doc_->root, 200, 0, 1, 5, 1);
    }
};

TEST_F(CopyEngineTest, CopyByStepsMovesEachRepetitionOneStepFurther)
{
    two_lines();
    view_.cur_line = 300;
    console_output();
    EXPECT_EQ(cmd("COPy BY 10 0 TIMes 3"), "");
    std::vector<int> want{100, 200, 300, 400, 500, 600, 700, 800};
    EXPECT_EQ(lines(doc_->root), want);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const zgeomline_tag& a = seg_at(doc_->root, 300 + 200 * k);
        const zgeomline_tag& b = seg_at(doc_->root, 400 + 200 * k);
        EXPECT_NEAR(a.start.x, 10.0f * (k + 1), 1e-4);
        EXPECT_NEAR(a.start.y, 0.0f, 1e-4);
        EXPECT_NEAR(b.end.x, 5.0f + 10.0f * (k + 1), 1e-4);
        EXPECT_NEAR(b.end.y, 1.0f, 1e-4);
    }
    EXPECT_EQ(console_output(), "  6 items copied.\n");
    // The copies went to the end: the current line is the next free hundred.
    EXPECT_EQ(view_.cur_line, 900);
}

TEST_F(CopyEngineTest, PlainDuplicateKeepsOrShiftsTheSourceNumbering)
{
    zitemtree* a = sub(doc_->root, "A", 100);
    put_line(a, 150, 0, 0, 1, 0);
    put_line(a, 370, 0, 0, 2, 0);
    // Into an empty section: the source's own numbers.
    zitemtree* b = sub(doc_->root, "B", 200);
    itemref_init(doc_, b, &view_.cur);
    view_.cur_line = 1000;
    EXPECT_EQ(cmd("DUPlicate SECtion :A"), "");
    EXPECT_EQ(lines(b), (std::vector<int>{150, 370}));
    // Into a section with room: shifted by the current line minus 150.
    zitemtree* c = sub(doc_->root, "C", 300);
    put_line(c, 100, 9, 9, 9, 8);
    itemref_init(doc_, c, &view_.cur);
    view_.cur_line = 1000;
    EXPECT_EQ(cmd("DUPlicate SECtion :A"), "");
    EXPECT_EQ(lines(c), (std::vector<int>{100, 1000, 1220}));
}

TEST_F(CopyEngineTest, ReverseTurnsOnlyTheOddRepetitions)
{
    two_lines();
    view_.cur_line = 300;
    EXPECT_EQ(cmd("COPy REVerse BY 0 10 TIMes 2"), "");
    std::vector<int> want{100, 200, 300, 400, 500, 600};
    ASSERT_EQ(lines(doc_->root), want);
    // First repetition: the second line first, each run end for end.
    EXPECT_NEAR(seg_at(doc_->root, 300).start.x, 5.0f, 1e-4);
    EXPECT_NEAR(seg_at(doc_->root, 300).start.y, 11.0f, 1e-4);
    EXPECT_NEAR(seg_at(doc_->root, 400).start.y, 10.0f, 1e-4);
    // Second repetition: as the source.
    EXPECT_NEAR(seg_at(doc_->root, 500).start.x, 0.0f, 1e-4);
    EXPECT_NEAR(seg_at(doc_->root, 500).start.y, 20.0f, 1e-4);
    EXPECT_NEAR(seg_at(doc_->root, 600).start.y, 21.0f, 1e-4);
}

TEST_F(CopyEngineTest, RefusalsChangeNothing)
{
    struct Case {
        const char* text;
        const char* code;
        int16_t cur_line;
    };
    const Case cases[] = {
        {"COPy STRetch 2 1 TIMes 2", "UIKCON", 300},
        // No room between the current line and the next one, even by 1.
        {"COPy BY 1 0", "UILFUL", 100},
        {"COPy BY 1 0 TIMes 0", "UIDVAL", 300},
        // The last line is 30000: nothing may follow it.
        {"COPy BY 1 0", "UILFUL", 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        two_lines();
        if (c.cur_line == 30000)
            put_line(doc_->root, 30000, 7, 7, 8, 8);
        std::vector<int> before = lines(doc_->root);
        view_.cur_line = c.cur_line;
        view_.line_step = 100;
        EXPECT_EQ(cmd(c.text), c.code);
        EXPECT_EQ(lines(doc_->root), before);
        EXPECT_EQ(view_.line_step, 100);
        EXPECT_EQ(seldata_global.criteria, nullptr);
    }
}

TEST_F(CopyEngineTest, CopyFlattensAndDuplicateRenamesSubSections)
{
    zitemtree* a = sub(doc_->root, "A", 100);
    put_line(a, 100, 0, 0, 1, 0);
    zitemtree* s = sub(a, "S", 200);
    put_line(s, 100, 0, 5, 1, 5);
    put_line(s, 200, 0, 6, 1, 6);
    zitemtree* t = sub(doc_->root, "T", 200);
    itemref_init(doc_, t, &view_.cur);
    view_.cur_line = 100;
    EXPECT_EQ(cmd("COPy SECtion :A ALL"), "");
    for (const Entry& e : entries(t))
        EXPECT_FALSE(e.section) << e.name;
    EXPECT_EQ(entries(t).size(), 3u);

    // DUPlicate keeps the sub-section under a name of its own.
    zitemtree* u = sub(doc_->root, "U", 300);
    sub(u, "S", 500);
    itemref_init(doc_, u, &view_.cur);
    view_.cur_line = 1000;
    console_output();
    EXPECT_EQ(cmd("DUPlicate SECtion :A"), "");
    std::vector<Entry> got = entries(u);
    int sections = 0;
    for (const Entry& e : got) {
        if (!e.section)
            continue;
        sections++;
        if (e.line != 500) {
            EXPECT_NE(e.name, "S");
            EXPECT_EQ(entries(e.node).size(), 2u);
        }
    }
    EXPECT_EQ(sections, 2);
    EXPECT_EQ(console_output(), "  3 items copied.\n  1 section copied.\n");
}

TEST_F(CopyEngineTest, NothingSelectedWarnsAndTooManyLevelsAreRefused)
{
    zitemtree* e = sub(doc_->root, "E", 100);
    view_.cur_line = 200;
    console_output();
    // A warning ("WILNON"): not handed back as a failure, and nothing copied.
    EXPECT_EQ(cmd("COPy SECtion :E"), "");
    EXPECT_EQ(console_output(), "");
    EXPECT_EQ(lines(doc_->root), (std::vector<int>{100}));

    // 50 nested sections below the root and a target one level down.
    zitemtree* n = sub(doc_->root, "N", 300);
    for (int i = 0; i < 50; ++i)
        n = sub(n, "N", 100);
    put_line(n, 100, 0, 0, 1, 1);
    itemref_init(doc_, e, &view_.cur);
    view_.cur_line = 100;
    EXPECT_EQ(cmd("DUPlicate SECtion :N"), "UWSLEV");
    EXPECT_TRUE(entries(e).empty());
}

TEST_F(CopyEngineTest, KerfOffsetsByTheByDistance)
{
    // A square: the offset step hands on one blank-named section holding the
    // square grown by 2, which takes the place of the square's lines.
    zitemtree* q = sub(doc_->root, "Q", 100);
    put_line(q, 100, 0, 0, 10, 0);
    put_line(q, 200, 10, 0, 10, 10);
    put_line(q, 300, 10, 10, 0, 10);
    put_line(q, 400, 0, 10, 0, 0);
    itemref_init(doc_, q, &view_.cur);
    view_.cur_line = 100;
    EXPECT_EQ(cmd("KERf BY 2"), "");
    std::vector<Entry> top = entries(q);
    EXPECT_EQ(top.size(), 8u);   // four sides, four corner arcs
    for (const Entry& e : top) EXPECT_FALSE(e.section);
    zsize_tag box = q->extent;
    EXPECT_NEAR(box.xmin, -2.0f, 1e-3);
    EXPECT_NEAR(box.xmax, 12.0f, 1e-3);
    EXPECT_NEAR(box.ymin, -2.0f, 1e-3);
    EXPECT_NEAR(box.ymax, 12.0f, 1e-3);

    // Two loose lines have no offset chain: the command fails and keeps
    // them; a text, or a section inside the one offset, is refused.
    struct Case {
        const char* name;
        int extra;   // 0 none, 1 a text, 2 a sub-section with a line
        const char* code;
    } cases[] = {{"L", 0, "UILINT"}, {"T", 1, "UILDAT"}, {"N", 2, "UILDAT"}};
    int at = 200;
    for (const Case& c : cases) {
        zitemtree* s = sub(doc_->root, c.name, at);
        at += 100;
        put_line(s, 100, 0, 0, 5, 0);
        put_line(s, 200, 0, 1, 5, 1);
        std::vector<int> want{100, 200};
        if (c.extra == 1) put(s, text(300, "AB", 0, 5));
        if (c.extra == 2) put_line(sub(s, "D", 300), 100, 0, 5, 5, 5);
        if (c.extra != 0) want.push_back(300);
        itemref_init(doc_, s, &view_.cur);
        view_.cur_line = 100;
        EXPECT_EQ(cmd("KERf BY 2"), c.code) << c.name;
        EXPECT_EQ(lines(s), want) << c.name;
    }

    // The rewrite: BY's value is OFFset's, the command is TRAnsform.
    zstate->zoptset.reset();
    zstate->zoptset.set(22);   // BY 2
    zstate->zoptarg[22] = zoptarg_rec{1, 1, 0, 0};
    zstate->value_stack[1] = 2.0f;
    zstate->command = 149;
    kerf_options_to_offset();
    EXPECT_FALSE(opt_given(22));
    EXPECT_EQ(zstate->command, 349);
    zchainnode* pipe = nullptr;
    scan_step_insert(STEP_OFFSET, &pipe);
    pipeline_offset_set(pipe, opt_get_length(179, 1.0f));
    float d = 0.0f;
    EXPECT_TRUE(pipeline_offset_get(pipe, &d));
    EXPECT_FLOAT_EQ(d, 2.0f);
    pipeline_free(&pipe);
}

// PROcess RESEQ through the copy: the four sides of a square, stored in a
// scrambled order and scrambled directions, are copied as one walk round it.
TEST_F(CopyEngineTest, ProcessReseqCopiesASquareAsOneWalk)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        char name[8];
        std::snprintf(name, sizeof name, "Q%d", round);
        zitemtree* a = sub(doc_->root, name, 100 + round);
        std::vector<std::array<float, 4>> sides = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
        std::shuffle(sides.begin(), sides.end(), rng);
        int ln = 100;
        for (auto& sd : sides) {
            if (rng() % 2) {
                std::swap(sd[0], sd[2]);
                std::swap(sd[1], sd[3]);
            }
            put_line(a, ln, sd[0], sd[1], sd[2], sd[3]);
            ln += 100;
        }
        zitemtree* t = sub(doc_->root, (std::string("T") + name).c_str(), 1000 + round);
        itemref_init(doc_, t, &view_.cur);
        view_.cur_line = 100;
        EXPECT_EQ(cmd(std::string("COPy SECtion :") + name + " PROcess RESEQ"), "");
        std::vector<zgeomline_tag> walk;
        for (const Entry& e : entries(t))
            if (!e.section && e.item && e.item->kind == TLINE)
                walk.push_back(item_as_line(e.item)->seg);
        ASSERT_EQ(walk.size(), 4u);
        for (size_t i = 1; i < walk.size(); ++i)
            EXPECT_TRUE(point_same(&walk[i - 1].end, &walk[i].start)) << "piece " << i;
        EXPECT_TRUE(point_same(&walk.back().end, &walk.front().start));
    }
}

// DIMension dimensions a rectangle by its width and height; COPy with
// PROcess FILl copies the passes that clear it.
TEST_F(CopyEngineTest, DimensionAndFillThroughTheCopy)
{
    zitemtree* q = sub(doc_->root, "Q", 100);
    put_line(q, 100, 0, 0, 100, 0);
    put_line(q, 200, 100, 0, 100, 50);
    put_line(q, 300, 100, 50, 0, 50);
    put_line(q, 400, 0, 50, 0, 0);
    zitemtree* t = sub(doc_->root, "T", 200);
    itemref_init(doc_, t, &view_.cur);
    view_.cur_line = 100;
    EXPECT_EQ(cmd("DIMension SECtion :Q"), "");
    std::vector<float> values;
    for (const Entry& e : entries(t))
        if (e.item != nullptr && e.item->kind == TDISTANCE) values.push_back(item_as_dim(e.item)->value);
    EXPECT_EQ(values, (std::vector<float>{100, 50}));

    zitemtree* f = sub(doc_->root, "F", 300);
    itemref_init(doc_, f, &view_.cur);
    view_.cur_line = 100;
    doc_->in_use = 1;
    var_define(doc_, "PKW");
    var_set_real(doc_, "PKW", 10);
    EXPECT_EQ(cmd("COPy SECtion :Q PROcess FILl"), "");
    // The copy flattens the passes: four of them, 5 mm apart inwards (the
    // fifth would be empty).
    std::vector<Entry> got = entries(f);
    ASSERT_EQ(got.size(), 16u);
    for (size_t i = 0; i < got.size(); ++i) {
        const zgeomline_tag& g = item_as_line(got[i].item)->seg;
        const float inset = 5.0f * static_cast<float>(i / 4 + 1);
        EXPECT_NEAR(std::min(g.start.x, g.end.x), i % 4 == 1 ? 100 - inset : inset, 1e-3) << i;
    }
    varindex_free(doc_, false, &doc_->vars.root);
}

// PROcess CC1 through the copy: the creases of a section come back as their
// channel passes (type 40, pointage the grain group);
// without the channel width the copy fails with its variable's code.
TEST_F(CopyEngineTest, ProcessCC1CopiesTheChannelPassesOfTheCreases)
{
    zitemtree* a = sub(doc_->root, "CR", 100);
    put_line(a, 100, 0, 0, 10, 0, 2);
    put_line(a, 200, 0, 5, 10, 5, 2);
    put_line(a, 300, 10, 0, 10, 5, 1);
    zitemtree* t = sub(doc_->root, "TCR", 200);
    itemref_init(doc_, t, &view_.cur);
    view_.cur_line = 100;
    EXPECT_EQ(cmd("COPy SECtion :CR PROcess CC1"), "PVTW1 ");
    var_define(doc_, "TW1");
    var_set_real(doc_, "TW1", 3);
    msgcode_clear();
    EXPECT_EQ(cmd("COPy SECtion :CR PROcess CC1"), "");
    int passes = 0;
    std::function<void(zitemtree*)> count = [&](zitemtree* s) {
        for (const Entry& e : entries(s)) {
            if (e.section) {
                count(e.node);
                continue;
            }
            if (!e.item || e.item->kind != TLINE) continue;
            EXPECT_EQ(e.item->type, 40);
            EXPECT_EQ(e.item->pointage, 1);
            ++passes;
        }
    };
    count(t);
    EXPECT_EQ(passes, 2);   // one pass a crease: the tool is as wide as the channel
    varindex_free(doc_, false, &doc_->vars.root);
}

}  // namespace
