// Tests of the CC1 stage: the pass builder on a table of channel, tool and
// overlap widths and against a brute-force scan of the pass count, the sort
// of creases against a plain bubble sort of item contents, and the stage on
// small designs (groups, joins, short creases, missing parameters).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "kernel/geom/extent.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/output/channel_stage_fixture.h"
#include "kernel/output/stage_cc1.h"

namespace {

// Builds small creases and designs by hand and compares what the channel passes, the crease sort
// and the CC1 stage make of them with fixed tables or with simpler reckonings done here. The first
// three tests call the pass and sort functions directly on lists made from crease() and free those
// lists themselves. The other two go through the fixture: parameters are set, a design is drawn,
// the stage is run, and its code and output are read back. The random tests use fixed seeds, so a
// failing round can be repeated.
zitem* crease(float x1, float y1, float x2, float y2)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 2;
    it->pointage = 1;
    zcoord_tag p{x1, y1}, q{x2, y2};
    seg_set_line(&item_as_line(it)->seg, &p, &q);
    return it;
}

// Signed offset of the middle of a pass to the right of the crease (0,0)>(10,0).
float right_offset(const zitem* it)
{
    const zgeomline_tag& g = item_as_line(it)->seg;
    // Travel is towards +x, so right is -y: a pass on y = -1 gives 1. Averaging both ends gives
    // the same result for a pass that runs backwards.
    return -(g.start.y + g.end.y) * 0.5f;
}

}  // namespace

TEST(ChannelPasses, TableOfWidths)
{
    struct Row {
        float w, t, v;
        // Mode 2 leaves the passes as separate forward lines. Mode 1 turns every second pass and
        // puts a link after each, so 3 passes make 6 items.
        int mode;
        std::vector<float> offsets;   // of the passes in list order (right of travel)
        std::vector<int> reversed;    // mode 1: which passes run backwards
        size_t items;                 // passes plus links
    };
    // The row 3, 1, 0 is a channel 3 wide, a tool 1 wide and no overlap. It takes three passes
    // with centres (3 - 1) / 2 = 1 apart. The middle one comes first, then the outermost on the
    // right, then the outermost on the left, hence 0, 1, -1.
    const std::vector<Row> rows = {
        {3, 1, 0, 2, {0, 1, -1}, {0, 0, 0}, 3},
        {3, 2, 0, 2, {0.5f, -0.5f}, {0, 0}, 2},
        {1, 1, 0, 2, {0}, {0}, 1},               // a channel no wider than the tool: unchanged
        {0.5f, 1, 0, 1, {0}, {0}, 1},
        {3, 1, 0, 1, {0, 1, -1}, {0, 1, 0}, 6},  // alternating, two links and the closing link
        {3, 2, 0, 1, {0.5f, -0.5f}, {0, 1}, 4},
    };
    for (const Row& r : rows) {
        zitem* list = crease(0, 0, 10, 0);
        channel_passes_build(&list, r.w, r.t, r.v, r.mode);
        std::vector<zitem*> items = itemlist_to_vector(list);
        // Fatal on a wrong count, because the code below indexes the items at places reckoned from
        // the table.
        ASSERT_EQ(items.size(), r.items) << r.w << " " << r.t << " mode " << r.mode;
        // In mode 1 the passes stand at the even places and the links at the odd ones. A lone pass
        // has no link, so its stride stays 1.
        const size_t stride = r.mode == 1 && items.size() > 1 ? 2 : 1;
        for (size_t i = 0; i < r.offsets.size(); ++i) {
            const zitem* p = items[i * stride];
            EXPECT_NEAR(right_offset(p), r.offsets[i], 1e-4) << r.w << " pass " << i;
            const bool backwards = item_as_line(p)->seg.start.x > item_as_line(p)->seg.end.x;
            EXPECT_EQ(backwards, r.reversed[i] != 0) << r.w << " pass " << i;
        }
        if (stride == 2) {
            // Every link runs from one pass's end to the next element's start,
            // the last back to the end of the last middle pass (or the first's start).
            for (size_t i = 1; i + 1 < items.size(); i += 2) {
                // A negative radius marks a straight segment. The loop stops before the closing
                // link, which has no element after it and is checked separately.
                const zgeomline_tag& l = item_as_line(items[i])->seg;
                EXPECT_LT(l.radius, 0.0f);
                EXPECT_TRUE(point_same(&l.start, &item_as_line(items[i - 1])->seg.end));
                EXPECT_TRUE(point_same(&l.end, &item_as_line(items[i + 1])->seg.start));
            }
            const zgeomline_tag& last = item_as_line(items.back())->seg;
            const size_t n = r.offsets.size();
            // With 3 passes the index is 2 * 3 - 6 = 0: the only middle pass is item 0 and runs
            // forwards, so the closing link goes from (10, 1) to (10, 0). With 2 passes there is
            // no middle one; the second runs backwards and ends at x = 0, where the first starts.
            const zcoord_tag want = n == 2 ? item_as_line(items[0])->seg.start : item_as_line(items[2 * n - 6])->seg.end;
            EXPECT_TRUE(point_same(&last.end, &want));
        }
        itemlist_free(&list);
    }
    // Only the last crease of a list gets its passes.
    zitem* two = crease(0, 0, 10, 0);
    itemlist_append(&two, crease(0, 20, 10, 20));
    // Offsets 0, 1, -1 to the right of a crease at y = 20 become y = 20, 19, 21, while the crease
    // at y = 0 stays a single line.
    channel_passes_last(&two, 3, 1, 0, 2);
    std::vector<float> ys;
    for (zitem* it = two; it; it = it->link) ys.push_back(item_as_line(it)->seg.start.y);
    EXPECT_EQ(ys, (std::vector<float>{0, 20, 19, 21}));
    itemlist_free(&two);
    // The overlap is limited so that each pass advances 0.2 mm: 11 passes.
    EXPECT_EQ(channel_pass_count(3, 1, 0.9f), 11);
    // With overlap 0.8, n passes cover n - (n - 1) * 0.8 = 0.2 n + 0.8, which reaches 3 at n = 11.
    // An overlap of 0.9 would advance only 0.1 and is cut back to the same 0.8.
    EXPECT_EQ(channel_pass_count(3, 1, 0.8f), 11);
    EXPECT_EQ(channel_pass_count(3, 1, 0), 3);
}

TEST(ChannelPasses, CountIsTheLeastThatCoversAndPassesLieAtTheirOffsets)
{
    std::mt19937 rng(1216);
    std::uniform_real_distribution<float> wd(0.5f, 12.0f), td(0.3f, 4.0f), vd(0.0f, 1.0f);
    for (int round = 0; round < 400; ++round) {
        const float w = wd(rng), t = td(rng), v0 = vd(rng) * t;
        float v = v0;
        // channel_pass_count gets the raw v0, so the limit has to be applied here separately. It
        // also makes the search below end, since each further pass then covers about 0.2 more or
        // better.
        if (t - v < 0.2f) v = t - 0.2f;
        int least = 1;
        if (w > t) {
            // n tools with n - 1 overlaps cover n * t - (n - 1) * v; the 0.00001 absorbs rounding
            // when the width is just met. A least of 0 means two passes are not enough and starts
            // the search at 3.
            least = w <= 2 * t - v + 0.00001f ? 2 : 0;
            for (int n = 3; least == 0; ++n)
                if (w <= static_cast<float>(n) * t - static_cast<float>(n - 1) * v + 0.00001f) least = n;
        }
        const int n = channel_pass_count(w, t, v0);
        ASSERT_EQ(n, least) << w << " " << t << " " << v0;
        zitem* list = crease(0, 0, 10, 0);
        channel_passes_build(&list, w, t, v0, 2);
        std::vector<zitem*> items = itemlist_to_vector(list);
        ASSERT_EQ(static_cast<int>(items.size()), n);
        if (n > 1) {
            const float s = (w - t) / static_cast<float>(n - 1);
            // The outermost centres lie (w - t) / 2 either side of the crease, so the outer tool
            // edges meet the channel's edges. For w = 3, t = 2, n = 2: s = 1 and base = -0.5, no
            // middle pass, giving 0.5 and then -0.5.
            const float base = -(n - 1) * s / 2;
            std::vector<float> want;
            for (int i = 1; i <= n - 2; ++i) want.push_back(base + i * s);
            want.push_back(base + (n - 1) * s);
            want.push_back(base);
            for (int i = 0; i < n; ++i) EXPECT_NEAR(right_offset(items[i]), want[i], 0.005) << round << " " << i;
        }
        itemlist_free(&list);
    }
}

TEST(ChannelPasses, SortGivesTheOrderOfABubbleSortOfItemContents)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(0.0f, 40.0f), len(1.0f, 8.0f);
    for (int round = 0; round < 60; ++round) {
        const bool along_x = round % 2 == 0;
        std::vector<zitem*> v;
        for (int i = 0; i < 25; ++i) {
            const float x = pos(rng), y = pos(rng);
            zitem* c = crease(x, y, x + len(rng), y + (i % 3) * 0.3f);
            // The number identifies the crease, so the two sorts can be compared as lists of
            // numbers.
            c->line = static_cast<int16_t>(i + 1);
            v.push_back(c);
        }
        zitem* list = itemlist_from_vector(v);
        // Copied before sorting, so that both sorts start from the same order, on which the
        // outcome can depend.
        zitem* plain = itemlist_copy(list);
        // The plain sort swaps whole item contents between neighbours until a
        // pass swaps nothing.
        auto mid = [](const zitem* it) {
            zsize_tag b;
            seg_extent(&item_as_line(it)->seg, &b);
            return zcoord_tag{(b.xmin + b.xmax) * 0.5f, (b.ymin + b.ymax) * 0.5f};
        };
        // Each swap puts one wrongly ordered pair right and leaves the order of the other pairs
        // alone, so the loop ends. Equal keys are not swapped, as the comparisons are strict.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (zitem* a = plain; a && a->link; a = a->link) {
                zitem* b = a->link;
                const zcoord_tag ma = mid(a), mb = mid(b);
                const float ra = along_x ? ma.y : ma.x, rb = along_x ? mb.y : mb.x;
                const float ka = along_x ? ma.x : ma.y, kb = along_x ? mb.x : mb.y;
                // Middles at most 2 apart across the rows share a row and are ordered along it.
                // This is not transitive: of rows at 0, 1.5 and 3, the first two match and the
                // last two match, but not the first and third. Several orders can then satisfy all
                // neighbours, and std::sort, which needs a strict weak ordering, could not serve
                // as the reference.
                const bool after = std::fabs(ra - rb) <= 2.0f ? ka > kb : ra > rb;
                if (after) {
                    std::swap(*item_as_line(a), *item_as_line(b));
                    // The swap of contents also exchanged the links; this gives them back, so the
                    // nodes keep their places. Without it b would link to itself.
                    std::swap(a->link, b->link);
                    swapped = true;
                }
            }
        }
        crease_list_sort(&list, along_x);
        std::vector<int> ours, want;
        for (zitem* it = list; it; it = it->link) ours.push_back(it->line);
        for (zitem* it = plain; it; it = it->link) want.push_back(it->line);
        EXPECT_EQ(ours, want) << round;
        itemlist_free(&list);
        itemlist_free(&plain);
    }
}

TEST_F(ChannelStageTest, CC1GroupsJoinsAndShortCreases)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> vars;
        std::vector<std::array<float, 5>> lines;   // x1 y1 x2 y2 type
        std::vector<std::array<float, 6>> arcs;    // cx cy r a0 sweep type
        // Six characters padded with blanks; six blanks mean success.
        std::string code;
        std::vector<std::string> out;
    };
    // In the row with grain at 90 degrees the creases along x have y = 10, 0 and 0.5. The last two
    // are less than 2 apart and form one row, ordered by their middles at x = 5 and 25; the one at
    // y = 10 follows. The crease drawn from x = 30 to 20 comes out from 20 to 30.
    const std::vector<Case> cases = {
        {"no grain rule: one pass a crease, group 1, type 40, cuts dropped",
         {{"TW1", 1}, {"TW2", 2}},
         {{0, 0, 10, 0, 2}, {0, 5, 0, 15, 2}, {0, 0, 0, 5, 1}},
         {},
         "      ",
         {"S:", "L 40/1 0.00,0.00>10.00,0.00", "L 40/2 0.00,5.00>0.00,15.00", "N"}},
        {"without TW2 every crease is group 1 and a 0.1 crease is nothing",
         {{"TW1", 1}},
         {{0, 0, 0.1f, 0, 2}, {0, 5, 0, 15, 2}, {0, 0, 10, 0, 2}},
         {},
         "      ",
         {"S:", "L 40/1 0.00,0.00>10.00,0.00", "L 40/1 0.00,15.00>0.00,5.00", "N"}},
        {"collinear creases joined by a straight cut become one",
         {{"TW1", 1}},
         {{0, 0, 10, 0, 2}, {10, 0, 13, 0, 1}, {13, 0, 20, 0, 2}},
         {},
         "      ",
         {"S:", "L 40/1 0.00,0.00>20.00,0.00", "N"}},
        {"an arc cut does not join them",
         {{"TW1", 1}},
         {{0, 0, 10, 0, 2}, {13, 0, 20, 0, 2}},
         {{11.5f, 0, 1.5f, 3.14159265f, -3.14159265f, 1}},
         "      ",
         {"S:", "L 40/1 0.00,0.00>10.00,0.00", "L 40/1 13.00,0.00>20.00,0.00", "N"}},
        {"nor a straight cut more than 25.4 past the crease",
         {{"TW1", 1}},
         {{0, 0, 10, 0, 2}, {10, 0, 40, 0, 1}, {40, 0, 50, 0, 2}},
         {},
         "      ",
         {"S:", "L 40/1 0.00,0.00>10.00,0.00", "L 40/1 40.00,0.00>50.00,0.00", "N"}},
        {"grain at 90 degrees: creases across it are group 2 in rows of y",
         {{"WGAL", 30}, {"GRAIN", 1}, {"TW1", 1}, {"TW2", 1}, {"BAS1", 1}, {"TAP1", 0}, {"DEP1", 0},
          {"COLAP", 0}, {"BAS3", 1}, {"TAP3", 0}, {"DEP3", 0}, {"DPOPT", 2}},
         {{50, 10, 60, 10, 2}, {30, 0, 20, 0, 2}, {0, 0.5f, 10, 0.5f, 2}, {70, 0, 70, 10, 2}},
         {},
         "      ",
         {"S:", "L 100/1 70.00,0.00>70.00,10.00", "L 101/2 0.00,0.50>10.00,0.50", "L 101/2 20.00,0.00>30.00,0.00",
          "L 101/2 50.00,10.00>60.00,10.00", "N"}},
        {"no TW1", {}, {{0, 0, 10, 0, 2}}, {}, "PVTW1 ", {}},
        {"grain rule without its widths", {{"WGAL", 30}, {"GRAIN", 0}, {"TW1", 1}}, {{0, 0, 10, 0, 2}}, {}, "PVBAS1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows with missing parameters depend on a clean start: "no TW1" could not fail if an
        // earlier row's TW1 were still set.
        fresh();
        for (const auto& v : c.vars) vars({v});
        zitemtree* s = design();
        for (const auto& l : c.lines) line(s, l[0], l[1], l[2], l[3], static_cast<int16_t>(l[4]));
        for (const auto& a : c.arcs) arc(s, a[0], a[1], a[2], a[3], a[4], static_cast<int16_t>(a[5]));
        EXPECT_EQ(run(STAGE_CC1, s), c.code);
        // Rows that expect a failure leave out empty, and their output is not compared.
        if (c.code == "      ") {
            EXPECT_EQ(texts(), c.out);
        }
        msgcode_clear();
    }
}

TEST_F(ChannelStageTest, CC1AlternatingPassesOfTheGrainRule)
{
    // Tool 1 + 2*1*tan(0) = 1 wide in a channel of 3 without overlap: three
    // passes linked into one chain, directions alternating.
    vars({{"WGAL", 30}, {"GRAIN", 0}, {"TW1", 3}, {"TW2", 3}, {"BAS1", 1}, {"TAP1", 0}, {"DEP1", 1},
          {"COLAP", 0}, {"BAS3", 1}, {"TAP3", 0}, {"DEP3", 1}, {"DPOPT", 1}});
    zitemtree* s = design();
    line(s, 0, 0, 10, 0, 2);
    EXPECT_EQ(run(STAGE_CC1, s), "      ");
    std::vector<const zitem*> l = lines();
    // Three passes, two links and the closing link, as in the mode 1 row of the width table.
    ASSERT_EQ(l.size(), 6u);
    for (size_t i = 0; i + 1 < l.size(); ++i)
        EXPECT_TRUE(point_same(&item_as_line(l[i])->seg.end, &item_as_line(l[i + 1])->seg.start)) << i;
    // The links carry the type of the passes, not one of their own.
    for (const zitem* it : l) EXPECT_EQ(it->type, 100);
}


