// Tests of the check before the loop builder's clean-up passes: on outlines
// with and without doubles, crossings and many meetings its answer must be
// what the double-line pass and the counting crossing split do, and the
// areas built with the check must be the areas of the full passes.

#include "kernel/contour/outline_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/doubles.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/model/item_tree.h"

using namespace contour_test;

namespace {

// The same bound goes to the check and to the crossing split. The spoke cases sit on either side
// of it: 100 spokes give 100 * 99 = 9900 ordered pairs, 101 give 101 * 100 = 10100.
constexpr int limit = 10000;

zitem* square(float x0, float y0, float side)
{
    return polyline({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}, true);
}

// Takes over the items of the lists and moves them one by one into a single list, in argument
// order. A null list adds nothing, which lets a caller start from a null head and grow it in a
// loop.
zitem* joined(std::initializer_list<zitem*> parts)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitem* p : parts) {
        for (zitem* it = p; it != nullptr;) {
            // The link is read before it is cleared, otherwise the rest of the part would be lost.
            zitem* next = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, &head, &tail);
            it = next;
        }
    }
    return head;
}

// n by n squares of the side, step apart.
zitem* squares(int n, float step, float side)
{
    zitem* head = nullptr;
    // Columns run fastest: with n = 8 and step 4, i = 10 is column 2, row 1, so its corner is at
    // (8, 4). With step equal to side, neighbours share whole sides.
    for (int i = 0; i < n * n; ++i) head = joined({head, square(step * (i % n), step * (i / n), side)});
    return head;
}

// Spokes from a common centre: every two of them meet there.
zitem* spokes(int n)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        // The spokes have distinct directions, so two of them share the centre and nothing else.
        // With an even n, opposite spokes continue each other in a straight line but do not
        // overlap.
        const double a = 2 * M_PI * i / n;
        itemlist_append_tail(line(0, 0, static_cast<float>(20 * std::cos(a)), static_cast<float>(20 * std::sin(a))),
                             &head, &tail);
    }
    return head;
}

// A half disc: a half circle closed by the line across its ends, which it
// meets square.
zitem* half_disc(float cx, float cy, float r)
{
    const float q = static_cast<float>(M_PI / 2);
    zitem* round = arc(cx, cy, r, -q, 2 * q);
    // The closing line takes its ends from the arc itself, so the joints do not depend on a second
    // computation of the corner points.
    const zcoord_tag s = item_start_point_val(round), e = item_end_point_val(round);
    return chain({round, line(e.x, e.y, s.x, s.y)});
}

zitem* random_stars(unsigned seed)
{
    // The generator is seeded afresh in each call, so a seed gives the same stars again. The area
    // test relies on this, because it builds a case twice and compares the results.
    std::mt19937 rng(seed);
    zitem* head = nullptr;
    for (int i = 0; i < 12; ++i) {
        const std::vector<zcoord_tag> p = star(rng, 30.0f * (i % 4), 30.0f * (i / 4), 5, 12, 17);
        zitem* ring = nullptr;
        zitem* tail = nullptr;
        for (size_t k = 0; k < p.size(); ++k) {
            const zcoord_tag& a = p[k];
            // The index wraps, so the last line runs from the last point back to the first and
            // closes the ring.
            const zcoord_tag& b = p[(k + 1) % p.size()];
            itemlist_append_tail(line(a.x, a.y, b.x, b.y), &ring, &tail);
        }
        head = joined({head, ring});
    }
    return head;
}

// One outline of the table that both comparing tests run through. The function builds new items on
// each call, since a tree takes them over and is later freed or consumed.
struct outline_case {
    const char* name;
    std::function<zitem*()> make;
    bool clear;   // what the passes are expected to find
};

const std::vector<outline_case>& cases()
{
    static const std::vector<outline_case> all{
        {"separate squares", [] { return squares(12, 6, 4); }, true},
        {"squares sharing sides", [] { return squares(8, 4, 4); }, false},
        {"half discs", [] { return joined({half_disc(0, 0, 5), half_disc(20, 0, 3)}); }, true},
        {"random star polygons", [] { return random_stars(7); }, true},
        {"two squares crossing", [] { return joined({square(0, 0, 10), square(5, 5, 10)}); }, false},
        {"line ending on a side", [] { return joined({square(0, 0, 10), chain({line(5, 0, 5, 5)})}); }, false},
        {"line lying on a side", [] { return joined({square(0, 0, 10), chain({line(2, 0, 7, 0)})}); }, false},
        {"line close along a side", [] { return joined({square(0, 0, 10), chain({line(2, 0.003f, 7, 0.003f)})}); },
         false},
        {"line clear of a side", [] { return joined({square(0, 0, 10), chain({line(2, 0.05f, 7, 0.05f)})}); },
         true},
        {"arc across a line", [] { return joined({square(0, 0, 10), chain({arc(10, 5, 3, 0, 3)})}); }, false},
        // One line much longer than the rest covers many cells of the grid.
        {"squares and a long line clear of them", [] { return joined({squares(6, 6, 4), chain({line(-5, -2, 60, -2)})}); },
         true},
        {"squares and a long line through them", [] { return joined({squares(6, 6, 4), chain({line(-5, 2, 60, 2)})}); },
         false},
        {"squares with sides 0.004 apart", [] { return squares(5, 4.004f, 4); }, false},
        {"squares with sides 0.02 apart", [] { return squares(5, 4.02f, 4); }, true},
        {"100 spokes meet 9900 times", [] { return spokes(100); }, true},
        {"101 spokes meet 10100 times", [] { return spokes(101); }, false},
    };
    return all;
}

// Compares in list order and without a tolerance: a pass that found nothing must leave the very
// same coordinates, so even a tiny shift, a retyped item or a changed order counts as a change.
bool same_items(const std::vector<item_ends>& a, const std::vector<item_ends>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x0 != b[i].x0 || a[i].y0 != b[i].y0 || a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 ||
            a[i].type != b[i].type || a[i].line != b[i].line)
            return false;
    return true;
}

struct areas_result {
    float a = 0, b = 0;
    bool refused = false;
};

// Builds the loops and keeps the two areas and whether the build was refused. The tree is used up:
// whatever the builder leaves of it is freed here.
areas_result areas_of(zitemtree** tree)
{
    areas_result r;
    zitem* rest = nullptr;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(5, 0.254f, tree, &rest, &r.a, &r.b, &open, &loops, &count, &stroke);
    // Read before the message code is cleared on the next line, which would erase the refusal.
    r.refused = msgcode_is("UILSPA");
    msgcode_clear();
    looplist_free(&loops);
    itemlist_free(&rest);
    if (*tree != nullptr) itemtree_free(tree);
    return r;
}

}  // namespace

TEST(OutlinePasses, AnswerIsWhatTheTwoPassesDo)
{
    state_scope state;
    for (const outline_case& c : cases()) {
        SCOPED_TRACE(c.name);
        tree_holder checked{tree_over(c.make())};
        section_set_cut_type(checked.tree);
        // Copied after the cut type is set, so that both trees carry the same item types; the
        // comparisons below include the type.
        tree_holder passed{itemtree_copy(checked.tree, nullptr)};
        const std::vector<item_ends> before = tree_items(checked.tree);

        const bool clear = outline_passes_clear(checked.tree, geom_tol, limit);
        EXPECT_TRUE(msgcode_ok());
        EXPECT_TRUE(same_items(tree_items(checked.tree), before)) << "the check changed the tree";

        // Doubles are removed before crossings are split, and the items are compared after each
        // step. The first comparison serves the failure message, the second decides the result.
        itemtree_remove_doubles(passed.tree, passed.tree, geom_tol);
        const bool no_double = same_items(tree_items(passed.tree), before);
        const int crossings = itemtree_split_crossings_max(limit, passed.tree, passed.tree);
        const bool untouched = same_items(tree_items(passed.tree), before);
        // A tree left untouched is not enough for a clear answer: the count must also stay below
        // the limit, which is what separates 100 spokes from 101.
        EXPECT_EQ(clear, untouched && crossings < limit) << "crossings " << crossings << ", doubles " << !no_double;
        EXPECT_EQ(clear, c.clear);
        // A code left set here would make the check answer false for the next case.
        msgcode_clear();
    }
}

TEST(OutlinePasses, ClearAnswerLeavesThePassSettingsAsThePassDoes)
{
    state_scope state;
    tree_holder t{tree_over(squares(3, 6, 4))};
    // The four settings start at values other than those expected below, so the test fails if the
    // check does not write them.
    doubles_set_tolerance(0.5f);
    doubles_overlapped = 1;
    doubles_crossing_mode = 1;
    doubles_delete_on = 0;
    ASSERT_TRUE(outline_passes_clear(t.tree, geom_tol, limit));
    EXPECT_EQ(doubles_tolerance(), geom_tol);
    EXPECT_EQ(doubles_overlapped, 0);
    EXPECT_EQ(doubles_crossing_mode, 0);
    EXPECT_EQ(doubles_delete_on, 1);
}

TEST(OutlinePasses, AreasMatchTheFullPasses)
{
    state_scope state;
    for (const outline_case& c : cases()) {
        SCOPED_TRACE(c.name);
        zitemtree* direct = tree_over(c.make());
        const areas_result got = areas_of(&direct);

        // The full passes first, by hand, then the builder on what they left.
        zitemtree* full = tree_over(c.make());
        // The items are made anew because the first tree is already used up. The hand-run passes
        // follow the order of the first test: cut type, doubles, crossings.
        section_set_cut_type(full);
        itemtree_remove_doubles(full, full, geom_tol);
        areas_result want;
        // At the limit no areas are built, so the wanted areas stay 0 and the builder must report
        // 0 for both as well as the refusal.
        if (itemtree_split_crossings_max(limit, full, full) >= limit) {
            want.refused = true;
            itemtree_free(&full);
        } else {
            want = areas_of(&full);
        }
        EXPECT_EQ(got.refused, want.refused);
        // Exact equality is intended: skipping passes that change nothing must not alter even the
        // last bit of an area.
        EXPECT_EQ(got.a, want.a);
        EXPECT_EQ(got.b, want.b);
    }
}
