// Separators of rubber pieces.

#include "kernel/tooling/rubber_separators.h"

#include <cmath>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/geom/segment.h"
#include "kernel/tooling/rubber_test_fixture.h"

namespace {

// The fixture holds one outline in list_ and owns it throughout. A test appends lines to it,
// place() hands it over as a piece and takes the replaced outline back, and seps() reads the
// positions from a single item.
class RubberSeparatorTest : public RubberTest {
protected:
    void TearDown() override
    {
        // Also called at the head of the case loops. line() appends to whatever list_ holds, so a
        // round starts clean only after the old outline is gone.
        itemlist_free(&list_);
        RubberTest::TearDown();
    }
    // Appends a line of the type to the test's list.
    void line(float x0, float y0, float x1, float y1, int type)
    {
        zitem* it = line_item(0, x0, y0, x1, y1, type);
        // The walk goes over the link fields themselves, so an empty list and a filled one are the
        // same case and the items keep the order of the calls.
        zitem** tail = &list_;
        while (*tail != nullptr)
            tail = &(*tail)->link;
        *tail = it;
    }
    // A 100 long rubber edge along the x axis closed by hinge lines 20 high.
    void edge_piece(int edge_type = RUBBER_LT_EDGE)
    {
        // The four lines run counterclockwise, so the rubber lies left of the edge and the outside
        // lies on its right, at negative y.
        line(0, 0, 100, 0, edge_type);
        line(100, 0, 100, 20, RUBBER_LT_HINGE);
        line(100, 20, 0, 20, RUBBER_LT_HINGE);
        line(0, 20, 0, 0, RUBBER_LT_HINGE);
    }
    // The separators of the piece (one record type, one selection).
    void place(float end_dist, float reach = 6.0f)
    {
        params_.use_sep = true;
        params_.sep_kind = 4;
        params_.sep_dist = 30;
        params_.sep_width = 2;
        params_.end_dist = end_dist;
        sels_ = {zrubsel{1000.0f, reach, false}};
        types_ = {zrubtype{0}};
        // Both indices are given directly, so no names are looked up here; the lookup by name is
        // tested through rubber_piece_rebuild.
        zrubpiece piece{list_, 0, 0};
        rubber_separators_place_creases(params_, sels_, types_, creases_, &piece);
        // The outline is replaced by the call, so items fetched from list_ before place() must not
        // be used after it.
        list_ = piece.outline;
    }
    // Returns the first item of the type, or null when there is none, which the tests check before
    // they read its positions.
    const zitem* of_type(int type) const
    {
        for (const zitem* it = list_; it != nullptr; it = it->link)
            if (it->type == type)
                return it;
        return nullptr;
    }
    static int count_of(const zitem* list)
    {
        int n = 0;
        for (; list != nullptr; list = list->link)
            ++n;
        return n;
    }
    static std::vector<float> seps(const zitem* it)
    {
        zbridgework w{};
        bridge_pattern_of_item(it, &w);
        // Only a pattern of kind 3 carries explicit positions. Any other kind gives an empty
        // range, so "no separators" and "another bridge pattern" look alike to the callers.
        return std::vector<float>(w.pos, w.pos + (w.kind == 3 ? w.count : 0));
    }
    zitem* list_ = nullptr;
    zrubparams params_{};
    std::vector<zrubsel> sels_;
    std::vector<zrubtype> types_;
    // Stays empty in these tests, so place() gives the full reach; the crease tests build lists of
    // their own.
    std::vector<zrubcrease> creases_;
};

TEST_F(RubberSeparatorTest, WithoutSeparatorsTheRebuildClearsBridgesAndJoinsTangentNeighbours)
{
    line(0, 0, 40, 0, RUBBER_LT_EDGE);
    // Continues the first line in the same direction, as the two halves of the left side do
    // further down. Joining both pairs takes the six items to the four expected.
    line(40, 0, 100, 0, RUBBER_LT_EDGE);
    line(100, 0, 100, 20, RUBBER_LT_EDGE);
    line(100, 20, 0, 20, RUBBER_LT_EDGE);
    line(0, 20, 0, 10, RUBBER_LT_EDGE);
    line(0, 10, 0, 0, RUBBER_LT_EDGE);
    zbridgework w{};
    w.kind = 3;
    w.count = 1;
    w.width = 2;
    w.pos[0] = 20;
    item_bridge_pattern_set(&w, list_);
    // Type and selection records are both present, so the switch alone has to keep the separators
    // away.
    params_.use_sep = false;
    sels_ = {zrubsel{1000, 6, false}};
    types_ = {zrubtype{0}};
    rubber_piece_rebuild(d_, params_, sels_, types_, 0, &list_);
    EXPECT_EQ(count_of(list_), 4);
    for (const zitem* it = list_; it != nullptr; it = it->link)
        EXPECT_TRUE(seps(it).empty());
}

TEST_F(RubberSeparatorTest, StraightEdgeGetsEvenlySpacedSeparatorsInsideItsEnds)
{
    struct Case {
        float end_dist;
        float first, step;
    } cases[] = {{10, 10, 80.0f / 3}, {30, 2.5f, 95.0f / 3}};
    // With end distance 10 the four positions share 100 - 2 x 10 = 80, giving 10, 36.67, 63.33 and
    // 90. With 30, four times the distance is 120 and exceeds the edge, so 1.25 x 2 = 2.5 is used
    // and the step is (100 - 5) / 3 = 31.67.
    for (const Case& c : cases) {
        itemlist_free(&list_);
        edge_piece();
        place(c.end_dist);
        const zitem* edge = of_type(RUBBER_LT_EDGE);
        ASSERT_NE(edge, nullptr);
        const std::vector<float> p = seps(edge);
        ASSERT_EQ(p.size(), 4u) << c.end_dist;
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(p[static_cast<size_t>(j)], c.first + static_cast<float>(j) * c.step, 1e-3) << c.end_dist;
        zbridgework w{};
        bridge_pattern_of_item(edge, &w);
        EXPECT_EQ(w.side, 34);
        EXPECT_FLOAT_EQ(w.width, 2);
        // The second width of the pattern carries the reach, here the default 6 of place().
        EXPECT_FLOAT_EQ(w.width2, 6);
        for (const zitem* it = list_; it != nullptr; it = it->link)
            if (it->type != RUBBER_LT_EDGE) {
                EXPECT_TRUE(seps(it).empty());
            }
    }
}

TEST_F(RubberSeparatorTest, EndDistanceGivesWayOnlyWhenFourTimesItExceedsTheEdge)
{
    // Edge 40 (or 39), separators 30 apart, end distance 10, width 2: two
    // separators (P / s0 at most 2); at 40 the end distance stands (4 x 10
    // does not exceed 40), at 39 it becomes 1.25 w = 2.5.
    struct Case {
        float len;
        // The second position mirrors the first from the far end: 40 - 10 = 30 and 39 - 2.5 =
        // 36.5.
        float first, second;
    } cases[] = {{40, 10, 30}, {39, 2.5f, 36.5f}};
    for (const Case& c : cases) {
        itemlist_free(&list_);
        line(0, 0, c.len, 0, RUBBER_LT_EDGE);
        line(c.len, 0, c.len, 20, RUBBER_LT_HINGE);
        line(c.len, 20, 0, 20, RUBBER_LT_HINGE);
        line(0, 20, 0, 0, RUBBER_LT_HINGE);
        place(10);
        const zitem* edge = of_type(RUBBER_LT_EDGE);
        ASSERT_NE(edge, nullptr);
        const std::vector<float> p = seps(edge);
        ASSERT_EQ(p.size(), 2u) << c.len;
        EXPECT_NEAR(p[0], c.first, 1e-3) << c.len;
        EXPECT_NEAR(p[1], c.second, 1e-3) << c.len;
    }
}

TEST_F(RubberSeparatorTest, RebuildFindsTheSelectionOfTheTypeByName)
{
    // Type 1 is named "FOAM@" behind a folder prefix; selection 2 names
    // "FOAM" and carries reach 5; selection 1 names another type.
    for (const char* v : {"RUBT.", "RUBT.R1.", "RUBT.R1.NAME$", "RUBP.", "RUBP.RS1.", "RUBP.RS1.TYPE$", "RUBP.RS2.",
                          "RUBP.RS2.TYPE$"})
        var_define(d_, v);
    var_set_string(d_, "RUBT.R1.NAME$", "LIB\\FOAM@");
    var_set_string(d_, "RUBP.RS1.TYPE$", "CORK");
    var_set_string(d_, "RUBP.RS2.TYPE$", "FOAM");
    // Cleared after the variables are set up, so the check at the end sees only codes left by the
    // rebuild.
    msgcode_clear();
    edge_piece();
    params_.use_sep = true;
    params_.sep_kind = 4;
    params_.sep_dist = 30;
    params_.sep_width = 2;
    params_.end_dist = 10;
    // The first selection differs in reach (9) and is slotted, so picking it by mistake would show
    // in the reach read back below.
    sels_ = {zrubsel{1000.0f, 9.0f, true}, zrubsel{1000.0f, 5.0f, false}};
    types_ = {zrubtype{0}};
    rubber_piece_rebuild(d_, params_, sels_, types_, 0, &list_);
    const zitem* edge = of_type(RUBBER_LT_EDGE);
    ASSERT_NE(edge, nullptr);
    const std::vector<float> p = seps(edge);
    ASSERT_EQ(p.size(), 4u);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(p[static_cast<size_t>(j)], 10.0f + static_cast<float>(j) * 80.0f / 3.0f, 1e-3);
    zbridgework w{};
    bridge_pattern_of_item(edge, &w);
    EXPECT_FLOAT_EQ(w.width2, 5);   // the reach of selection 2
    EXPECT_EQ(code(), "      ");
}

TEST_F(RubberSeparatorTest, ClockwiseOutlineIsTurnedAndPlainLinesBecomeRubberEdges)
{
    line(0, 0, 0, 20, 1);
    line(0, 20, 100, 20, 1);
    line(100, 20, 100, 0, 1);
    line(100, 0, 0, 0, 1);
    sels_ = {zrubsel{1000, 6, false}};
    types_ = {zrubtype{0}};
    zrubpiece piece{list_, 0, -1};   // no selection: no separators
    rubber_separators_place_creases(params_, sels_, types_, creases_, &piece);
    list_ = piece.outline;
    // Sums twice the signed area over the lines, positive for a counterclockwise outline. The 100
    // x 20 box gives +4000 once turned and would give -4000 as drawn.
    double twice = 0.0;
    for (const zitem* it = list_; it != nullptr; it = it->link) {
        EXPECT_EQ(it->type, RUBBER_LT_EDGE);
        EXPECT_TRUE(seps(it).empty());
        const zgeomline_tag& s = item_as_line(it)->seg;
        twice += s.start.x * s.end.y - s.end.x * s.start.y;
    }
    EXPECT_GT(twice, 0.0);
}

TEST_F(RubberSeparatorTest, ShortItemGetsNoSeparator)
{
    line(0, 0, 3, 0, RUBBER_LT_EDGE);
    params_.sep_dist = 30;
    params_.end_dist = 10;
    float pos[RUBBER_SEP_MAX];
    // The item is 3 long, while two end distances of 1.25 x 2 = 2.5 would already take 5, so a
    // target of 2 still yields nothing.
    EXPECT_EQ(rubber_separator_positions(list_, false, params_, 2, 2, pos), 0);
}

TEST_F(RubberSeparatorTest, RingOfThreeHundredAimsAtElevenSeparators)
{
    // 300 / 30 gives 10 exactly. The open edge of 100 has 3.33 distances and aims at 4, while 40
    // has only 1.33 and still aims at 3, both as a wide piece and as a ring.
    EXPECT_EQ(rubber_separator_target(300, 30, true, false), 10);
    EXPECT_EQ(rubber_separator_target(100, 30, false, false), 4);
    EXPECT_EQ(rubber_separator_target(40, 30, false, true), 3);
    EXPECT_EQ(rubber_separator_target(40, 30, true, false), 3);
    zitem* c = line_item(0, 0, 0, 0, 0, RUBBER_LT_EDGE);
    // The radius is chosen so that the circumference is 300, matching the first target above;
    // placing then yields that 10 plus the one added for the drop step.
    seg_full_circle(&item_as_line(c)->seg, 0, 0, 300.0f / (2.0f * static_cast<float>(M_PI)));
    list_ = c;
    place(10);
    ASSERT_NE(list_, nullptr);
    // Summed over the whole list, so the result does not depend on how many items the circle comes
    // back as.
    size_t n = 0;
    for (const zitem* it = list_; it != nullptr; it = it->link)
        n += seps(it).size();
    EXPECT_EQ(n, 11u);
}

TEST_F(RubberSeparatorTest, DropTakesTheMostCrowdedPositionAndKeepsOpenEnds)
{
    float p[] = {0, 10, 12, 50, 100};
    int n = 5;
    // Position 10 has its neighbours 0 and 12 only 12 apart, against 40 for position 12 and 88 for
    // 50, so 10 goes and 12 moves up to index 1.
    rubber_separator_drop(p, &n, 100, false);
    ASSERT_EQ(n, 4);
    EXPECT_FLOAT_EQ(p[1], 12);
    float one[] = {5};
    int m = 1;
    // On a closed chain a single position is kept, whereas on an open one the same call empties
    // the list.
    rubber_separator_drop(one, &m, 100, true);
    EXPECT_EQ(m, 1);
    rubber_separator_drop(one, &m, 100, false);
    EXPECT_EQ(m, 0);
}

TEST_F(RubberSeparatorTest, ReachStopsAtAParallelCreaseOnTheRight)
{
    zitem* edge = line_item(0, 0, 0, 100, 0, RUBBER_LT_EDGE);
    struct Case {
        float y;
        // The edge runs along +x, so its right is negative y. At -5 the reach ends at the near
        // side of the crease, 5 - 0.7 / 2 = 4.65; at -8 the full 6 fits, and a crease at +5 is on
        // the wrong side.
        float reach;
    } cases[] = {{-5, 4.65f}, {-8, 6}, {5, 6}};
    for (const Case& c : cases) {
        std::vector<zrubcrease> creases{{line_item(0, 0, c.y, 100, c.y, 2), 0.7f}};
        EXPECT_NEAR(rubber_separator_reach(edge, 50, creases, 6), c.reach, 1e-4) << c.y;
        // Close to the end of the edge the answer must be the same as in its middle.
        EXPECT_NEAR(rubber_separator_reach(edge, 99.5f, creases, 6), c.reach, 1e-4) << c.y;
        // The list owns its items, so each round has to free them before the vector goes out of
        // scope.
        rubber_creases_free(&creases);
    }
    // Falls by 10 over the length of 100, so it is not parallel to the edge and must leave the
    // reach alone.
    std::vector<zrubcrease> slanted{{line_item(0, 0, -2, 100, -12, 2), 0.7f}};
    EXPECT_FLOAT_EQ(rubber_separator_reach(edge, 50, slanted, 6), 6);
    rubber_creases_free(&slanted);
    item_free(&edge);
}

TEST_F(RubberSeparatorTest, WidthTestMeasuresFromTheMainAxis)
{
    edge_piece();
    // The box centre is (50, 10) and the axis runs along a diagonal. The corners off it lie 100 x
    // 20 / 101.98 = 19.6 away, which is more than 10 but less than 30.
    EXPECT_TRUE(chain_wider_than(list_, 10));
    EXPECT_FALSE(chain_wider_than(list_, 30));
    EXPECT_FALSE(chain_wider_than(nullptr, 0));
}

TEST_F(RubberSeparatorTest, PositionsStopAtFiveHundredPerEdge)
{
    line(0, 0, 100000, 0, RUBBER_LT_EDGE);
    params_.sep_dist = 1;
    params_.end_dist = 0.2f;
    float pos[RUBBER_SEP_MAX + 1];
    // The extra slot behind the 500 is a marker: a write past the limit would overwrite the -1.
    pos[RUBBER_SEP_MAX] = -1;
    EXPECT_EQ(rubber_separator_positions(list_, false, params_, 0.1f, 2, pos), RUBBER_SEP_MAX);
    EXPECT_FLOAT_EQ(pos[RUBBER_SEP_MAX], -1);
}

TEST_F(RubberSeparatorTest, ProfileTwoAndSlottedSelectionsFollowTheirSwitches)
{
    struct Case {
        int profile;
        bool slotted, slot_sep;
        size_t n;
    } cases[] = {{2, false, false, 0}, {2, true, false, 0}, {2, true, true, 4}, {1, false, false, 4}};
    for (const Case& c : cases) {
        itemlist_free(&list_);
        edge_piece();
        // Reset each round so that no switch carries over. place() is not used because it fixes
        // the profile at 0 and the selection as not slotted.
        params_ = zrubparams{};
        params_.use_sep = true;
        params_.slot_sep = c.slot_sep;
        params_.slot_width = 2;
        params_.sep_width = 2;
        params_.sep_dist = 30;
        params_.end_dist = 10;
        sels_ = {zrubsel{1000, 6, c.slotted}};
        types_ = {zrubtype{c.profile}};
        zrubpiece piece{list_, 0, 0};
        rubber_separators_place_creases(params_, sels_, types_, creases_, &piece);
        list_ = piece.outline;
        EXPECT_EQ(seps(of_type(RUBBER_LT_EDGE)).size(), c.n) << c.profile << c.slotted << c.slot_sep;
    }
}

}  // namespace

namespace {

TEST_F(RubberSeparatorTest, CreaseListTakesWideCreaseRulesOfTheDie)
{
    struct Rule {
        int type, pointage;
    } rules[] = {{2, 2}, {1, 2}, {2, 0}, {15, 2}, {223, 3}};
    // Hides the fixture's line() inside this test. It serves as the line number and as the y
    // position, which keeps the rules 100 apart.
    int line = 100;
    for (const Rule& r : rules) {
        zitem* it = line_item(line, 0, static_cast<float>(line), 100, static_cast<float>(line), r.type);
        it->pointage = static_cast<int16_t>(r.pointage);
        itemtree_insert_item(d_, &it, l1_);
        line += 100;
    }
    std::vector<zrubcrease> creases = rubber_crease_rules(d_);
    // Three of the five rules are taken. The first and last are checked by type, the middle one
    // only through the count.
    ASSERT_EQ(creases.size(), 3u);
    EXPECT_EQ(creases[0].item->type, 2);
    // The width follows from the pointage: 2 x 0.3556 = 0.7112.
    EXPECT_NEAR(creases[0].width, 2 * 0.3556f, 1e-4);
    EXPECT_EQ(creases[2].item->type, 223);
    rubber_creases_free(&creases);
    EXPECT_EQ(code(), "      ");
}

}  // namespace
