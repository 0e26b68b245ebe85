// Tests of chain following: junctions end chains, the modes' candidates and
// reversals, closed loops, gap bridging, the bend limit, boxes, and a
// brute-force model of the chains of random grid graphs in mode 2.

#include "kernel/contour/chain_follow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/core/item.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/ruletypes/ruletype_table.h"

using namespace contour_test;

// Chain following runs scans, which need an interpreter state.
class ChainFollow : public VarStateTest {};

namespace {

constexpr float no_angle = 0.0f;
// Gap bridging needs a tolerance above 0.005, so this value switches it off and items have to meet
// at their ends.
constexpr float plain_gap = 0.005f;

// The chains of a contour list as texts of their items' start points.
std::vector<int> chain_sizes(const zcontour* list)
{
    std::vector<int> sizes;
    // The counts come in list order, so the expected vectors also pin the order of the chains. A
    // null list gives an empty vector.
    for (const zcontour* c = list; c != nullptr; c = c->next) sizes.push_back(itemlist_count(c->items));
    return sizes;
}

// Consecutive items of every chain meet end to start.
void expect_connected(const zcontour* list)
{
    // The inner loop ends at the last item, so the joint that closes a loop is not compared.
    for (const zcontour* c = list; c != nullptr; c = c->next)
        for (const zitem* it = c->items; it != nullptr && it->link != nullptr; it = it->link) {
            const zcoord_tag e = item_end_point_val(it);
            const zcoord_tag s = item_start_point_val(it->link);
            EXPECT_NEAR(e.x, s.x, 0.005f);
            EXPECT_NEAR(e.y, s.y, 0.005f);
        }
}

}  // namespace

TEST_F(ChainFollow, EmptyInputGivesNoList)
{
    EXPECT_EQ(chain_follow(nullptr, nullptr, 0, no_angle, plain_gap), nullptr);
}

// The seed takes the second line and meets two fitting lines at (10, 0), hence 2. The two lines
// left must stay single although they could join each other there in the reversible modes: the
// joint still counts as a junction after the first chain has ended at it. Pi as the angle keeps
// the bend limit out of play.
TEST_F(ChainFollow, ThreeLinesAtAPointStopEveryMode)
{
    for (int mode = 0; mode <= 4; ++mode) {
        // a -> b run into the junction at (10, 0) where c also starts.
        zitem* items = chain({line(0, 0, 5, 0), line(5, 0, 10, 0), line(10, 0, 15, 0), line(10, 0, 10, 5)});
        zcontour* list = chain_follow(nullptr, items, mode, 3.1415927f, plain_gap);
        EXPECT_EQ(chain_sizes(list), (std::vector<int>{2, 1, 1})) << "mode " << mode;
        expect_connected(list);
        contourlist_free(&list);
    }
}

// In the first layout modes 0 and 1 find no line of the chain's own type at (10, 0), while modes 2
// to 4 find two candidates, so the first chain has 2 lines either way.
TEST_F(ChainFollow, OtherTypesStopOnlyInModesTwoToFour)
{
    for (int mode = 0; mode <= 4; ++mode) {
        zitem* items = chain({line(0, 0, 5, 0), line(5, 0, 10, 0), line(10, 0, 15, 0, 7), line(10, 0, 10, 5, 7)});
        zcontour* list = chain_follow(nullptr, items, mode, 3.1415927f, plain_gap);
        const std::vector<int> sizes = chain_sizes(list);
        ASSERT_FALSE(sizes.empty());
        // The two type-7 lines form a junction with the chain's end.
        EXPECT_EQ(sizes[0], 2) << "mode " << mode;
        contourlist_free(&list);
    }
    for (int mode = 0; mode <= 4; ++mode) {
        zitem* items = chain({line(0, 0, 5, 0), line(5, 0, 10, 0), line(10, 0, 10, 5, 7), line(10, 5, 10, 0)});
        // One foreign line at the end: modes 0 and 1 pass it by (the chain
        // closes back over the last line), modes 2 to 4 stop at it.
        zcontour* list = chain_follow(nullptr, items, mode, 3.1415927f, plain_gap);
        const std::vector<int> sizes = chain_sizes(list);
        // In modes 3 and 4 the last line touches (10, 0) with its end and may not be reversed, yet
        // it has to count at the joint: otherwise the type-7 line would be the sole continuation
        // and the chain would run on to 4 lines.
        if (mode <= 1) EXPECT_EQ(sizes[0], 3) << "mode " << mode;
        else EXPECT_EQ(sizes[0], 2) << "mode " << mode;
        contourlist_free(&list);
    }
}

// Modes 1 and 4 are left out because a zero angle would forbid the 90 degree corners. The size of
// 4 also means that growth stops once the loop is back at the seed.
TEST_F(ChainFollow, ClosedLoopIsOneChainFromTheFirstLine)
{
    for (int mode : {0, 2, 3}) {
        zitem* items = polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
        zcontour* list = chain_follow(nullptr, items, mode, no_angle, plain_gap);
        ASSERT_EQ(chain_sizes(list), (std::vector<int>{4})) << "mode " << mode;
        const zcoord_tag s = item_start_point_val(list->items);
        EXPECT_EQ(s.x, 0.0f);
        EXPECT_EQ(s.y, 0.0f);
        expect_connected(list);
        // The box is the chain's extent grown by 0.005.
        EXPECT_FLOAT_EQ(list->box.xmin, -0.005f);
        EXPECT_FLOAT_EQ(list->box.xmax, 4.005f);
        EXPECT_FLOAT_EQ(list->box.ymax, 4.005f);
        contourlist_free(&list);
    }
}

// Two ends meet at (5, 0) and two starts at (10, 0). Modes 0 to 2 turn the middle copy round, and
// the connection check shows that its points were really swapped; mode 3 may not turn it, so
// neither joint is passed.
TEST_F(ChainFollow, ReversedItemsAndFixedModes)
{
    // The middle line points the other way.
    for (int mode = 0; mode <= 3; ++mode) {
        zitem* items = chain({line(0, 0, 5, 0), line(10, 0, 5, 0), line(10, 0, 15, 0)});
        zcontour* list = chain_follow(nullptr, items, mode, 3.1415927f, plain_gap);
        if (mode <= 2) {
            ASSERT_EQ(chain_sizes(list), (std::vector<int>{3})) << mode;
            expect_connected(list);
        } else {
            EXPECT_EQ(chain_sizes(list), (std::vector<int>{1, 1, 1})) << mode;
        }
        contourlist_free(&list);
    }
}

TEST_F(ChainFollow, GapBridgingMovesTheCopyOntoTheJoint)
{
    zitem* items = chain({line(0, 0, 5, 0), line(5.05f, 0, 9, 0), line(9.2f, 0, 12, 0)});
    // With a gap of 0.1 the second line, 0.05 from the joint at (5, 0), joins, while the third,
    // 0.2 away from (9, 0), starts its own chain.
    zcontour* list = chain_follow(nullptr, items, 0, no_angle, 0.1f);
    ASSERT_EQ(chain_sizes(list), (std::vector<int>{2, 1}));
    const zitem* second = list->items->link;
    // The copy starts exactly on the joint, and its length has to follow the moved start: 9 - 5.05
    // = 3.95 becomes 9 - 5 = 4.
    EXPECT_EQ(item_as_line(second)->seg.start.x, 5.0f);
    EXPECT_FLOAT_EQ(item_as_line(second)->seg.length, 4.0f);
    contourlist_free(&list);

    // Backward growth bridges onto the chain's start as well.
    items = chain({line(5.05f, 0, 9, 0), line(0, 0, 5, 0)});
    list = chain_follow(nullptr, items, 0, no_angle, 0.1f);
    ASSERT_EQ(chain_sizes(list), (std::vector<int>{2}));
    EXPECT_EQ(item_as_line(list->items)->seg.end.x, 5.05f);
    contourlist_free(&list);

    // The item a bridged copy was taken from is not a candidate at the
    // copy's far end: the chain goes on through the corner in both
    // directions of growth.
    for (const bool seed_last : {false, true}) {
        zitem* a = line(0, 0, 5, 0);
        zitem* b = line(5.05f, 0, 9, 0);
        zitem* c = line(9, 0, 9, 4);
        // With a first, b is bridged and its copy ends at (9, 0), as does b itself. If b still
        // counted there, it and c would form a junction and the chain would stop at 2.
        items = seed_last ? chain({c, b, a}) : chain({a, b, c});
        list = chain_follow(nullptr, items, 0, no_angle, 0.1f);
        EXPECT_EQ(chain_sizes(list), (std::vector<int>{3})) << seed_last;
        expect_connected(list);
        contourlist_free(&list);
    }
}

TEST_F(ChainFollow, BendLimitInModesOneAndFour)
{
    const float limit = 30.0f * 3.1415927f / 180.0f;
    for (int mode : {1, 4}) {
        // The limit holds for each joint, not for the sum: the directions are 0, 21.8 and 45
        // degrees, so the chain turns by 45 in all and still passes a limit of 30. The pair below
        // turns by 45 in one joint and is split.
        zitem* items = chain({line(0, 0, 5, 0), line(5, 0, 10, 2), line(10, 2, 14, 6)});  // bends of 21.8 and 23.2
        zcontour* list = chain_follow(nullptr, items, mode, limit, plain_gap);
        EXPECT_EQ(chain_sizes(list), (std::vector<int>{3})) << mode;
        contourlist_free(&list);
        items = chain({line(0, 0, 5, 0), line(5, 0, 10, 5)});  // 45 degrees
        list = chain_follow(nullptr, items, mode, limit, plain_gap);
        EXPECT_EQ(chain_sizes(list), (std::vector<int>{1, 1})) << mode;
        contourlist_free(&list);
    }
}

// The two lines would join in mode 0, but neither has a bridge and so neither may seed. Without a
// seed no chain is made, and even a non-empty input gives null.
TEST_F(ChainFollow, BridgedModeSeedsOnlyLinesWithBridges)
{
    zitem* items = chain({line(0, 0, 5, 0), line(5, 0, 10, 0)});
    zcontour* list = chain_follow(nullptr, items, CHAIN_BRIDGED, no_angle, plain_gap);
    EXPECT_EQ(list, nullptr);
}

namespace {

class ChainFollowDoc : public VarDocTest {
protected:
    void TearDown() override
    {
        ruletypes_table_free(doc());
        VarDocTest::TearDown();
    }
    void define_zipper(int code)
    {
        const std::vector<std::pair<std::string, std::string>> members = {
            {"TCODE", std::to_string(code)}, {"NAME$", "ZIP"}, {"ZIPPER", "10"}, {"BASE", "1"},
            {"RUN", "2"}, {"LAND", "1"}, {"WIDTH", "2"}, {"BURNTP", "0"}};
        var_define(doc(), "TYPES.");
        var_define(doc(), "TYPES.TP1.");
        msgcode_clear();
        char name[64];
        for (const auto& m : members) {
            std::snprintf(name, sizeof name, "TYPES.TP1.%s", m.first.c_str());
            var_define(doc(), name);
            msgcode_clear();
            if (m.first.back() == '$') ASSERT_EQ(var_set_string(doc(), name, m.second.c_str()), 1);
            else ASSERT_EQ(var_set_real(doc(), name, std::stof(m.second)), 1);
        }
        var_define(doc(), "TYPES.NTYPE");
        msgcode_clear();
        ASSERT_EQ(var_set_real(doc(), "TYPES.NTYPE", 1.0f), 1);
        msgcode_clear();
        // Confirms that the look-up finds the code and sees a zipper, so that a failed set-up is
        // not mistaken for a chaining result.
        ASSERT_NE(rule_type_find(doc(), static_cast<int16_t>(code)), nullptr);
        ASSERT_EQ(rule_type_find(doc(), static_cast<int16_t>(code))->kind, RTK_ZIPPER);
    }
};

}  // namespace

TEST_F(ChainFollowDoc, ZipperAgainstTheChainIsNotReversed)
{
    // Both lines end at (5, 0), so they join only if the second is reversed. Type 45 is a zipper
    // and must keep its direction, giving 1 and 1; type 46 has the same layout but no definition,
    // and gives 2.
    define_zipper(45);
    zitem* items = chain({line(0, 0, 5, 0, 45), line(10, 0, 5, 0, 45)});
    zcontour* list = chain_follow(doc(), items, 0, no_angle, plain_gap);
    EXPECT_EQ(chain_sizes(list), (std::vector<int>{1, 1}));
    contourlist_free(&list);
    items = chain({line(0, 0, 5, 0, 46), line(10, 0, 5, 0, 46)});  // not a zipper: reversed
    list = chain_follow(doc(), items, 0, no_angle, plain_gap);
    EXPECT_EQ(chain_sizes(list), (std::vector<int>{2}));
    contourlist_free(&list);
}

namespace {

using edge = std::pair<int, int>;  // grid vertices, smaller first

// Chains of a graph by the rule: maximal paths (or cycles) through vertices
// where exactly two edges meet. Each chain is its set of edges.
std::set<std::set<edge>> model_chains(const std::vector<edge>& edges)
{
    // Maps each vertex to the indexes of its edges. Used edges stay in it, so a vertex where three
    // edges meet remains a junction to the end.
    std::map<int, std::vector<int>> at;
    for (size_t i = 0; i < edges.size(); ++i) {
        at[edges[i].first].push_back(static_cast<int>(i));
        at[edges[i].second].push_back(static_cast<int>(i));
    }
    std::vector<bool> used(edges.size(), false);
    std::set<std::set<edge>> chains;
    for (size_t seed = 0; seed < edges.size(); ++seed) {
        if (used[seed]) continue;
        std::set<edge> c{edges[seed]};
        used[seed] = true;
        // The walk moves v along, and cur goes back to the seed for the second direction. On the
        // square 0-1, 1-7, 6-7, 0-6 with seed 0-1, the walk from 0 takes 0-6, 6-7 and 1-7 and
        // breaks at the used seed; the walk from 1 breaks at once.
        for (int v : {edges[seed].first, edges[seed].second}) {
            int cur = static_cast<int>(seed);
            while (at[v].size() == 2) {
                const int next = at[v][0] == cur ? at[v][1] : at[v][0];
                if (used[next]) break;
                used[next] = true;
                c.insert(edges[next]);
                v = edges[next].first == v ? edges[next].second : edges[next].first;
                cur = next;
            }
        }
        chains.insert(c);
    }
    return chains;
}

}  // namespace

TEST_F(ChainFollow, RandomGridGraphsMatchTheModelInModeTwo)
{
    std::mt19937 rng(23);
    for (int round = 0; round < 40; ++round) {
        const int n = 6 + static_cast<int>(rng() % 6);
        std::vector<edge> edges;
        zitem* items = nullptr;
        zitem* tail = nullptr;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const int v = y * n + x;
                const int right = v + 1, up = v + n;
                for (int w : {right, up}) {
                    // Going only right and up from v reaches each grid edge once and gives v < w.
                    // An edge is kept when its draw is below 55 of 100.
                    if ((w == right && x + 1 >= n) || (w == up && y + 1 >= n) || rng() % 100 >= 55) continue;
                    edges.push_back({v, w});
                    float x1 = static_cast<float>(v % n), y1 = static_cast<float>(v / n);
                    float x2 = static_cast<float>(w % n), y2 = static_cast<float>(w / n);
                    if (rng() & 1) {
                        std::swap(x1, x2);
                        std::swap(y1, y2);
                    }
                    itemlist_append_tail(line(x1 * 3, y1 * 3, x2 * 3, y2 * 3), &items, &tail);
                }
            }
        }
        const std::set<std::set<edge>> expected = model_chains(edges);
        zcontour* list = chain_follow(nullptr, items, CHAIN_ANY, no_angle, plain_gap);
        expect_connected(list);
        std::set<std::set<edge>> got;
        for (const zcontour* c = list; c != nullptr; c = c->next) {
            std::set<edge> e;
            for (const zitem* it = c->items; it != nullptr; it = it->link) {
                const zgeomline_tag& s = item_as_line(it)->seg;
                // Turns a point back into its vertex number: with n = 6, (9, 6) gives 2 * 6 + 3 =
                // 15.
                const int a = static_cast<int>(std::lround(s.start.y / 3)) * n + static_cast<int>(std::lround(s.start.x / 3));
                const int b = static_cast<int>(std::lround(s.end.y / 3)) * n + static_cast<int>(std::lround(s.end.x / 3));
                e.insert({std::min(a, b), std::max(a, b)});
            }
            got.insert(e);
        }
        EXPECT_EQ(got, expected) << "round " << round;
        contourlist_free(&list);
    }
}
