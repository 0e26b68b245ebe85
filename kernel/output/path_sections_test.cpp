// Output paths turned into numbered sections: naming and order values by
// kind, tool groups, joining of meeting paths, cutting backwards where it
// shortens the travel, the least-travel order of a few sequences against a
// brute-force search, and the merging of very many small paths.

#include "kernel/output/path_sections.h"

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "kernel/output/output_test_fixture.h"

namespace {

class PathSectionsTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        out_ = add_section(d_->root, "OUT", 29000);
    }
    // The start and end x of the first item of each sub-section, in order.
    std::vector<std::pair<float, float>> firsts()
    {
        std::vector<std::pair<float, float>> v;
        for (const zitemtree* c : children(out_)) {
            std::vector<zitem*> items = items_of(const_cast<zitemtree*>(c));
            const zgeomline_tag& g = item_as_line(items.front())->seg;
            v.emplace_back(g.start.x, g.end.x);
        }
        return v;
    }
    zitemtree* out_ = nullptr;
};

TEST_F(PathSectionsTest, OnePathIsOneSectionG1At100)
{
    output_paths_to_sections(path(line(0, 0, 1, 0)), out_, PATHS_SEQUENCED);
    EXPECT_EQ(listing(out_), "G1@100");
    EXPECT_EQ(code(), "      ");
}

TEST_F(PathSectionsTest, KindTwoGroupsByTool)
{
    zoutpath* list = nullptr;
    const int tools[] = {2, 1, 2, 1};
    for (int i = 0; i < 4; ++i)
        outpathlist_append(path(line(i * 10.f, 0, i * 10.f + 1, 0), tools[i]), &list);
    output_paths_to_sections(list, out_, PATHS_GROUPS);
    EXPECT_EQ(listing(out_), "GROUP1@100 GROUP2@200");
    const std::vector<const zitemtree*> groups = children(out_);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(listing(groups[0]), "G1@100 G2@200");
    EXPECT_EQ(listing(groups[1]), "G1@100 G2@200");
    // The tool number goes into the lines' subtype byte.
    EXPECT_EQ(items_of(const_cast<zitemtree*>(children(groups[1])[0])).front()->subtype, 2);
}

TEST_F(PathSectionsTest, RulePathsAreNamedPathUnlessRule186)
{
    zoutpath* list = nullptr;
    outpathlist_append(path(line(0, 0, 1, 0, 1)), &list);
    outpathlist_append(path(line(2, 0, 3, 0, 186)), &list);
    outpathlist_append(path(line(4, 0, 5, 0, 0)), &list);  // untyped: dropped
    output_paths_to_sections(list, out_, PATHS_RULE_PLAIN);
    EXPECT_EQ(listing(out_), "PATH1@100 G2@200");
}

TEST_F(PathSectionsTest, MeetingPathsJoinOnlyWithToolValueOne)
{
    // Twelve unit pieces of one line, given out of order.
    const int order[] = {5, 0, 9, 3, 11, 1, 7, 2, 10, 4, 8, 6};
    for (int value1 : {1, 0}) {
        zoutpath* list = nullptr;
        for (int k : order)
            outpathlist_append(path(line(float(k), 0, float(k + 1), 0), 1, value1), &list);
        output_paths_to_sections(list, out_, PATHS_DIE);
        std::vector<std::pair<float, float>> got = firsts();
        ASSERT_EQ(got.size(), 12u);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].first, value1 ? float(i) : float(order[i])) << i;
        itemtree_clear(out_);
    }
}

TEST_F(PathSectionsTest, ASingleLineIsCutBackwardsWhenThatShortensTheTravel)
{
    // From (0,0)-(10,0) the nearest next start is the end of (20,0)-(10,0).
    for (int kind : {PATHS_SEQUENCED, PATHS_DIE}) {
        zoutpath* list = nullptr;
        outpathlist_append(path(line(0, 0, 10, 0), 1, 1), &list);
        outpathlist_append(path(line(20, 0, 10, 0), 1, 1), &list);
        output_paths_to_sections(list, out_, kind);
        const std::vector<std::pair<float, float>> got = firsts();
        ASSERT_EQ(got.size(), 2u);
        if (kind == PATHS_SEQUENCED)
            EXPECT_EQ(got[1], std::make_pair(10.0f, 20.0f));
        else
            EXPECT_EQ(got[1], std::make_pair(20.0f, 10.0f));
        itemtree_clear(out_);
    }
}

// The first order of least travel in the search order of the sequencing:
// sequences in list order, each forward before backward.
struct brute {
    const std::vector<std::array<float, 4>>* segs;
    float best = 1e11f;
    std::vector<std::pair<int, int>> cur, best_order;
    std::vector<bool> used;
    void go(float travel, float ex, float ey)
    {
        const size_t k = segs->size();
        if (cur.size() == k) {
            if (travel < best) {
                best = travel;
                best_order = cur;
            }
            return;
        }
        for (size_t i = 0; i < k; ++i) {
            if (used[i])
                continue;
            for (int dir = 0; dir < 2; ++dir) {
                const auto& s = (*segs)[i];
                const float sx = dir ? s[2] : s[0], sy = dir ? s[3] : s[1];
                const float t = cur.empty() ? 0.0f : travel + static_cast<float>(std::sqrt(
                                                                 (double(ex) - sx) * (double(ex) - sx) +
                                                                 (double(ey) - sy) * (double(ey) - sy)));
                used[i] = true;
                cur.emplace_back(static_cast<int>(i), dir);
                go(t, dir ? s[0] : s[2], dir ? s[1] : s[3]);
                cur.pop_back();
                used[i] = false;
            }
        }
    }
};

TEST_F(PathSectionsTest, UpToEightSequencesTakeTheBruteForceOrder)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 6);  // small grid: ties happen
    for (int round = 0; round < 40; ++round) {
        const int k = 2 + round % 6;
        std::vector<std::array<float, 4>> segs;
        zoutpath* list = nullptr;
        for (int i = 0; i < k; ++i) {
            std::array<float, 4> s{float(coord(rng)), float(coord(rng)), float(coord(rng)), float(coord(rng))};
            if (s[0] == s[2] && s[1] == s[3])
                s[2] += 1;
            segs.push_back(s);
        }
        // Keep the search exhaustive: no two pieces meet, so nothing joins.
        bool meet = false;
        for (int i = 0; i < k && !meet; ++i)
            for (int j = 0; j < k && !meet; ++j)
                if (i != j)
                    for (int a : {0, 2})
                        for (int b : {0, 2})
                            meet = meet || (segs[i][a] == segs[j][b] && segs[i][a + 1] == segs[j][b + 1]);
        if (meet)
            continue;
        for (const auto& s : segs)
            outpathlist_append(path(line(s[0], s[1], s[2], s[3]), 1, 1), &list);
        brute b{&segs};
        b.used.assign(segs.size(), false);
        b.go(0, 0, 0);
        path_sequence(true, nullptr, &list);
        size_t i = 0;
        std::set<const zitem*> seen;
        for (zoutpath* p = list; p != nullptr; p = p->next, ++i) {
            ASSERT_LT(i, b.best_order.size());
            const auto& s = segs[static_cast<size_t>(b.best_order[i].first)];
            const zgeomline_tag& g = item_as_line(p->chain)->seg;
            const bool back = b.best_order[i].second == 1;
            EXPECT_EQ(g.start.x, back ? s[2] : s[0]) << round << " " << i;
            EXPECT_EQ(g.start.y, back ? s[3] : s[1]) << round << " " << i;
            EXPECT_TRUE(seen.insert(p->chain).second);
        }
        EXPECT_EQ(i, segs.size());
        outpathlist_free(&list);
    }
}

TEST_F(PathSectionsTest, ManyRandomPiecesEachLandOnce)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 100);
    zoutpath* list = nullptr;
    std::set<std::pair<float, float>> starts;
    for (int i = 0; i < 600; ++i) {
        const float x = u(rng), y = u(rng);
        starts.insert({x, y});
        outpathlist_append(path(line(x, y, x + 1, y), 1, 1), &list);
    }
    path_sequence(true, nullptr, &list);
    int n = 0;
    for (zoutpath* p = list; p != nullptr; p = p->next, ++n) {
        ASSERT_EQ(p->joined, nullptr);
        const zgeomline_tag& g = item_as_line(p->chain)->seg;
        const std::pair<float, float> a{g.start.x, g.start.y}, b{g.end.x, g.end.y};
        EXPECT_TRUE(starts.erase(a) + starts.erase(b) == 1);
    }
    EXPECT_EQ(n, 600);
    EXPECT_TRUE(starts.empty());
    outpathlist_free(&list);
}

TEST_F(PathSectionsTest, VeryManySmallPathsAreMergedBeforeNumbering)
{
    zoutpath* list = nullptr;
    zoutpath** tail = &list;
    for (int i = 0; i < 29800; ++i) {
        *tail = path(line(float(i), 0, float(i) + 0.5f, 0));
        tail = &(*tail)->next;
    }
    output_paths_to_sections(list, out_, PATHS_PLAIN);
    EXPECT_EQ(code(), "      ");
    const std::vector<const zitemtree*> c = children(out_);
    ASSERT_EQ(c.size(), 100u);
    EXPECT_EQ(items_of(const_cast<zitemtree*>(c[0])).size(), 300u);
}

}  // namespace
