// Tests of the crossing test between two item trees: outlines that cross,
// nest or touch, and random sets of segments checked against every pair.

#include <random>
#include <vector>

#include "kernel/geom/intersect.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

class TreeIntersectTest : public TreeTest {
protected:
    // A square outline of side s with its lower left corner at (x, y).
    zitemtree* square(const char* name, int line, float x, float y, float s)
    {
        zitemtree* sec = add_section(doc_->root, name, line);
        add_line(sec, 100, x, y, x + s, y);
        add_line(sec, 200, x + s, y, x + s, y + s);
        add_line(sec, 300, x + s, y + s, x, y + s);
        add_line(sec, 400, x, y + s, x, y);
        return sec;
    }
};

TEST_F(TreeIntersectTest, OutlinesThatCrossNestOrTouch)
{
    square("A", 100, 0, 0, 10);
    square("B", 200, 5, 5, 10);
    square("C", 300, 2, 2, 3);
    square("D", 400, 50, 50, 3);
    square("E", 500, 10, 10, 4);       // shares the corner (10, 10)
    square("F", 600, 10.006f, 0, 4);   // 0.006 beside A's right side
    square("G", 700, 10.004f, 0, 4);   // 0.004 beside: its side meets A's bottom within the tolerance
    // Section nodes move while the root grows: find them once it is built.
    zitemtree* a = section_find_line(doc_->root, 100);
    zitemtree* crossing = section_find_line(doc_->root, 200);
    zitemtree* inside = section_find_line(doc_->root, 300);
    zitemtree* far = section_find_line(doc_->root, 400);
    zitemtree* corner = section_find_line(doc_->root, 500);
    zitemtree* near = section_find_line(doc_->root, 600);
    zitemtree* nearer = section_find_line(doc_->root, 700);
    EXPECT_TRUE(itemtree_intersects(a, crossing));
    EXPECT_TRUE(itemtree_intersects(crossing, a));
    EXPECT_FALSE(itemtree_intersects(a, inside));
    EXPECT_FALSE(itemtree_intersects(a, far));
    EXPECT_TRUE(itemtree_intersects(a, corner));
    EXPECT_FALSE(itemtree_intersects(a, near));  // beyond the tolerance of 0.005
    EXPECT_TRUE(itemtree_intersects(a, nearer));
    EXPECT_FALSE(itemtree_intersects(a, nullptr));
}

TEST_F(TreeIntersectTest, AgreesWithEveryPairOnRandomSegments)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0.0f, 100.0f);
    std::uniform_real_distribution<float> len(-4.0f, 4.0f);
    int crossing_runs = 0;
    for (int run = 0; run < 40; ++run) {
        char name[8];
        std::snprintf(name, sizeof name, "R%d", run);
        add_section(doc_->root, name, 100 + 2 * run);
        std::snprintf(name, sizeof name, "S%d", run);
        add_section(doc_->root, name, 101 + 2 * run);
        zitemtree* a = section_find_line(doc_->root, 100 + 2 * run);
        zitemtree* b = section_find_line(doc_->root, 101 + 2 * run);
        std::vector<zgeomline_tag> sa, sb;
        for (int i = 1; i <= 60; ++i) {
            float x = pos(rng), y = pos(rng);
            zitemtree* leaf = add_line(i % 2 ? a : b, 100 * ((i + 1) / 2), x, y, x + len(rng), y + len(rng));
            (i % 2 ? sa : sb).push_back(item_as_line(leaf->item)->seg);
        }
        bool brute = false;
        for (const zgeomline_tag& p : sa) {
            for (const zgeomline_tag& q : sb) {
                int16_t n = 0;
                zcoord_tag p1, p2;
                seg_intersect(&p, &q, &n, &p1, &p2);
                brute = brute || n >= 1;
            }
        }
        crossing_runs += brute ? 1 : 0;
        EXPECT_EQ(itemtree_intersects(a, b), brute) << "run " << run;
    }
    // The runs must exercise both answers.
    EXPECT_GT(crossing_runs, 0);
    EXPECT_LT(crossing_runs, 40);
}

}  // namespace
