// Tests of face outlines made to follow their folds: a fold lying on an
// outline edge only retypes it (split at the joints of its second items), a
// fold reaching 0.5 past the outline is cut to it first and then inserted,
// and a fold across a notch replaces the outline's stretch between its ends.

#include "kernel/fold3d/fold_outlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

class FoldOutlineTest : public Fold3dTest {
protected:
    zfolddesign* d = nullptr;
    zface* face = nullptr;
    zfold* fold = nullptr;

    void SetUp() override
    {
        Fold3dTest::SetUp();
        d = add_design(1);
        d->caliper = 0.5f;
        face = d->faces;
        fold = fold_new();
        fold->face1 = face;
        fold->design = d;
        d->folds = fold;
    }
    // The outline's items as (type, length), in order from the item that
    // starts nearest (10, 0).
    struct piece {
        int16_t type;
        float length;
        zcoord_tag start;
    };
    std::vector<piece> outline() const
    {
        std::vector<piece> out;
        for (const zitem* it = face->outline; it; it = it->link) {
            zcoord_tag s{};
            item_start_point(it, &s);
            out.push_back({it->type, item_length(it), s});
        }
        return out;
    }
    static float total(const std::vector<piece>& v)
    {
        float t = 0;
        for (const piece& p : v) t += p.length;
        return t;
    }
    static float typed(const std::vector<piece>& v, int16_t type)
    {
        float t = 0;
        for (const piece& p : v)
            if (p.type == type) t += p.length;
        return t;
    }
};

// On the right edge, the same length: the edge only takes the fold's type,
// split at the joint of the two second items.
TEST_F(FoldOutlineTest, FoldOnAnEqualEdgeOnlyRetypesIt)
{
    fold->line_item = line_item(10, 0, 10, 20, 2);
    itemlist_append(&fold->items2, line_item(10, 0, 10, 8, 2));
    itemlist_append(&fold->items2, line_item(10, 8, 10, 20, 2));
    EXPECT_TRUE(fold_is_outline_edge(fold));
    fold_faces_outline_rebuild(doc_, d, fold);
    const auto v = outline();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_NEAR(total(v), 60, 1e-3f);
    EXPECT_NEAR(typed(v, 2), 20, 1e-3f);
    int split = 0;
    for (const piece& p : v)
        if (p.type == 2) split += std::fabs(p.length - 8) < 1e-3f || std::fabs(p.length - 12) < 1e-3f;
    EXPECT_EQ(split, 2);
}

// The fold reaches 0.5 past the outline at both ends: its line is cut to the
// outline first, then laid along the right edge.
TEST_F(FoldOutlineTest, FoldEndsOffTheOutlineAreCutFirst)
{
    fold->line_item = line_item(10, -0.5f, 10, 20.5f, 2);
    EXPECT_FALSE(fold_is_outline_edge(fold));
    fold_faces_outline_rebuild(doc_, d, fold);
    EXPECT_NEAR(itemlist_length(fold->line_item), 20, 1e-3f);
    const auto v = outline();
    EXPECT_NEAR(total(v), 60, 1e-3f);
    EXPECT_NEAR(typed(v, 2), 20, 1e-3f);
    EXPECT_NEAR(typed(v, 1), 40, 1e-3f);
}

// A notch cut into the right edge: the fold straight across it replaces the
// notch's three sides by its own line.
TEST_F(FoldOutlineTest, FoldAcrossANotchReplacesItsStretch)
{
    itemtree_free(&face->tree);
    face->outline = nullptr;
    zitem* items = nullptr;
    const float pts[][2] = {{0, 0}, {10, 0}, {10, 8}, {7, 8}, {7, 12}, {10, 12}, {10, 20}, {0, 20}};
    for (int k = 0; k < 8; k++)
        itemlist_append(&items, line_item(pts[k][0], pts[k][1], pts[(k + 1) % 8][0], pts[(k + 1) % 8][1], 1));
    section_build(doc_, items, 0, &face->tree);
    section_item_list(face->tree, &face->outline);
    fold->line_item = line_item(10, 0, 10, 20, 2);
    fold_faces_outline_rebuild(doc_, d, fold);
    const auto v = outline();
    EXPECT_NEAR(total(v), 60, 1e-3f);
    EXPECT_NEAR(typed(v, 2), 20, 1e-3f);
    for (const piece& p : v) EXPECT_FALSE(std::fabs(p.start.x - 7) < 1e-3f) << "the notch is gone";
}

// Two deep notches make the stretch along the fold longer than the way
// round: the fold's direction along the outline, not the lengths, tells
// which stretch it replaces, and the notches go.
TEST_F(FoldOutlineTest, FoldReplacesTheStretchItRunsAlongEvenWhenLonger)
{
    itemtree_free(&face->tree);
    face->outline = nullptr;
    zitem* items = nullptr;
    const float pts[][2] = {{0, 0}, {10, 0}, {10, 1}, {8, 1}, {8, 0.1f}, {7, 0.1f},
                            {7, 1}, {3, 1},  {3, 0.1f}, {2, 0.1f}, {2, 1}, {0, 1}};
    const int n = 12;
    for (int k = 0; k < n; k++)
        itemlist_append(&items, line_item(pts[k][0], pts[k][1], pts[(k + 1) % n][0], pts[(k + 1) % n][1], 1));
    section_build(doc_, items, 0, &face->tree);
    section_item_list(face->tree, &face->outline);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "fold drawn right to left" : "fold drawn left to right");
        itemlist_free(&fold->line_item);
        fold->line_item = reversed ? line_item(10, 1, 0, 1, 2) : line_item(0, 1, 10, 1, 2);
        fold_faces_outline_rebuild(doc_, d, fold);
        const auto v = outline();
        EXPECT_NEAR(total(v), 22, 1e-3f);
        EXPECT_NEAR(typed(v, 2), 10, 1e-3f);
        for (const piece& p : v) EXPECT_GT(std::fabs(p.start.y - 0.1f), 1e-3f) << "the notches are gone";
    }
}

// Ends 0.5 off the outline that no cut brings onto it (the fold runs
// outside, beside the right edge) leave the outline as it was, even with
// second items on the edge; ends 20 off leave it to the second items, which
// replace the edge they share over more than 10.
TEST_F(FoldOutlineTest, FoldBesideTheOutlineIsLaidInOnlyFromFarOff)
{
    const struct {
        float x;
        float typed2;
    } cases[] = {{10.5f, 0}, {30, 20}};
    for (const auto& c : cases) {
        itemlist_free(&fold->line_item);
        itemlist_free(&fold->items2);
        fold->line_item = line_item(c.x, 0, c.x, 20, 2);
        fold->items2 = line_item(10, 0, 10, 20, 2);
        fold_faces_outline_rebuild(doc_, d, fold);
        const auto v = outline();
        EXPECT_NEAR(total(v), 60, 1e-3f) << c.x;
        EXPECT_NEAR(typed(v, 2), c.typed2, 1e-3f) << c.x;
    }
}

// Second items along three sides of the 10 x 20 outline (50 of its 60),
// drawn either way round: that stretch goes and the second items take its
// place, though it is the longer way round.
TEST_F(FoldOutlineTest, SecondItemsReplaceTheStretchTheyRunAlongEvenWhenLonger)
{
    const float pts[][2] = {{10, 0}, {10, 20}, {0, 20}, {0, 0}};
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "second items clockwise" : "second items counter-clockwise");
        zitem* chain = itemlist_copy(face->outline);
        zitem* second = nullptr;
        for (int k = 0; k < 3; k++) {
            const float* a = pts[reversed ? 3 - k : k];
            const float* b = pts[reversed ? 2 - k : k + 1];
            itemlist_append(&second, line_item(a[0], a[1], b[0], b[1], 2));
        }
        fold->items2 = second;
        outline_replace_by_second_items(fold, &chain);
        float all = 0, folded = 0;
        for (const zitem* it = chain; it; it = it->link) {
            all += item_length(it);
            if (it->type == 2) folded += item_length(it);
        }
        EXPECT_NEAR(all, 60, 1e-3f);
        EXPECT_NEAR(folded, 50, 1e-3f);
        itemlist_free(&chain);
        itemlist_free(&fold->items2);
    }
}

// With the outline first, an edge under the middle of a fold item takes the
// item's type only when that is a fold type; the edge's own middle lies 40
// past the fold's end, so nothing else retypes it.
TEST_F(FoldOutlineTest, OutlineFirstTakesOnlyFoldTypesFromUnderTheItemMiddle)
{
    const struct {
        int16_t fold_type;
        int16_t want;
    } cases[] = {{2, 2}, {206, 206}, {101, 1}, {261, 1}, {7, 1}};
    for (const auto& c : cases) {
        zitem* chain = nullptr;
        const float pts[][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
        for (int k = 0; k < 4; k++)
            itemlist_append(&chain, line_item(pts[k][0], pts[k][1], pts[(k + 1) % 4][0], pts[(k + 1) % 4][1], 1));
        itemlist_free(&fold->line_item);
        fold->line_item = line_item(0, 0, 20, 0, c.fold_type);
        outline_types_from_fold(fold, 0.5f, chain);
        EXPECT_EQ(chain->type, c.want) << c.fold_type;
        itemlist_free(&chain);
    }
}

// A fold kinked 1 out of the right edge replaces that edge by its two
// items, whichever way the fold and the outline run.
TEST_F(FoldOutlineTest, KinkedFoldReplacesItsEdgeInEveryOrientation)
{
    const float kinked = 2 * std::hypot(1.0f, 10.0f);
    for (const bool clockwise : {false, true}) {
        for (const bool fold_down : {false, true}) {
            itemtree_free(&face->tree);
            face->outline = nullptr;
            zitem* items = rect(0, 0, 10, 20);
            if (clockwise) chain_reverse(&items);
            section_build(doc_, items, 0, &face->tree);
            section_item_list(face->tree, &face->outline);
            itemlist_free(&fold->line_item);
            if (fold_down) {
                itemlist_append(&fold->line_item, line_item(10, 20, 11, 10, 2));
                itemlist_append(&fold->line_item, line_item(11, 10, 10, 0, 2));
            } else {
                itemlist_append(&fold->line_item, line_item(10, 0, 11, 10, 2));
                itemlist_append(&fold->line_item, line_item(11, 10, 10, 20, 2));
            }
            fold_faces_outline_rebuild(doc_, d, fold);
            const auto v = outline();
            EXPECT_NEAR(total(v), 40 + kinked, 1e-3f) << clockwise << fold_down;
            EXPECT_NEAR(typed(v, 2), kinked, 1e-3f) << clockwise << fold_down;
            EXPECT_NEAR(typed(v, 1), 40, 1e-3f) << clockwise << fold_down;
        }
    }
}

// An outline edge whose own middle lies within 0.07 of a parallel fold line
// takes the fold's type, at 0.07 too (where the fold item's middle, which
// must lie below 0.07 from the edge, no longer retypes it); past 0.07 it
// keeps its own.
TEST_F(FoldOutlineTest, OutlineFirstRetypesAnEdgeWithinItsReachOfTheFold)
{
    const struct {
        float off;
        int16_t want;
    } cases[] = {{0.05f, 2}, {0.07f, 2}, {0.0701f, 1}, {0.1f, 1}};
    for (const auto& c : cases) {
        for (const bool reversed : {false, true}) {
            zitem* chain = nullptr;
            const float pts[][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
            for (int k = 0; k < 4; k++)
                itemlist_append(&chain, line_item(pts[k][0], pts[k][1], pts[(k + 1) % 4][0], pts[(k + 1) % 4][1], 1));
            itemlist_free(&fold->line_item);
            fold->line_item = reversed ? line_item(100, c.off, 0, c.off, 2) : line_item(0, c.off, 100, c.off, 2);
            outline_types_from_fold(fold, 0.5f, chain);
            EXPECT_EQ(chain->type, c.want) << c.off << " " << reversed;
            for (const zitem* it = chain->link; it; it = it->link) EXPECT_EQ(it->type, 1) << c.off;
            itemlist_free(&chain);
        }
    }
}

// A hole that the rebuild empties goes, and a copy sharing the face's holes
// no longer holds the freed loop.
TEST_F(FoldOutlineTest, EmptiedHoleLeavesTheCopiesToo)
{
    d->source_design = d;
    zfolddesign* k = folddesign_new();
    k->source_design = d;
    zface* g = face_new();
    g->tree = face->tree;
    g->outline = face->outline;
    g->outline_shared = 1;
    k->faces = g;
    foldmodel_design_append(doc_, k);
    // A slit: out and back along the same line, nothing enclosed.
    zloop* slit = nullptr;
    loop_new(&slit);
    itemlist_append(&slit->items, line_item(3, 5, 6, 5, 1));
    itemlist_append(&slit->items, line_item(6, 5, 3, 5, 1));
    face->holes = slit;
    g->holes = face->holes;
    g->holes_shared = 1;
    fold->line_item = line_item(10, 0, 10, 20, 2);
    fold_faces_outline_rebuild(doc_, d, fold);
    EXPECT_EQ(face->holes, nullptr);
    EXPECT_EQ(g->holes, nullptr);
}

// An untyped stretch of the fold across the notch: kept (and typed as the
// fold after it) where a side-list chain joins its ends, else the notch's
// own outline stays in its place.
TEST_F(FoldOutlineTest, UntypedFoldStretchKeepsTheNotchUnlessASideChainJoinsIt)
{
    for (const bool joined : {false, true}) {
        itemtree_free(&face->tree);
        face->outline = nullptr;
        zitem* items = nullptr;
        const float pts[][2] = {{0, 0}, {10, 0}, {10, 8}, {7, 8}, {7, 12}, {10, 12}, {10, 20}, {0, 20}};
        for (int k = 0; k < 8; k++)
            itemlist_append(&items, line_item(pts[k][0], pts[k][1], pts[(k + 1) % 8][0], pts[(k + 1) % 8][1], 1));
        section_build(doc_, items, 0, &face->tree);
        section_item_list(face->tree, &face->outline);
        itemlist_free(&fold->line_item);
        looplist_free(&fold->side_list1);
        itemlist_append(&fold->line_item, line_item(10, 0, 10, 8, 2));
        itemlist_append(&fold->line_item, line_item(10, 8, 10, 12, 0));
        itemlist_append(&fold->line_item, line_item(10, 12, 10, 20, 2));
        if (joined) {
            zloop* l = loop_new(&fold->side_list1);
            itemlist_append(&l->items, line_item(10, 8, 10, 12, 3));
        }
        fold_faces_outline_rebuild(doc_, d, fold);
        const auto v = outline();
        EXPECT_NEAR(total(v), joined ? 60 : 66, 1e-3f) << joined;
        EXPECT_NEAR(typed(v, 2), joined ? 20 : 16, 1e-3f) << joined;
    }
}

// Gaps inside a fold line are bridged with the previous item's type.
TEST_F(FoldOutlineTest, FoldLineGapsAreBridged)
{
    itemlist_append(&fold->line_item, line_item(0, 0, 4, 0, 2));
    itemlist_append(&fold->line_item, line_item(5, 0, 9, 0, 3));
    fold_line_close_gaps(fold);
    ASSERT_EQ(itemlist_count(fold->line_item), 3);
    EXPECT_EQ(fold->line_item->link->type, 2);
    EXPECT_NEAR(item_length(fold->line_item->link), 1, 1e-5f);
}

// A fold running 11.99 past the outline (strictly between 0.05 and 12) is
// cut to it and replaces the notch along it; one running 12 past is left to
// the second items, which it lacks, so the outline stays as it was.
TEST_F(FoldOutlineTest, FoldReachingTwelvePastTheOutlineIsNotCut)
{
    const struct {
        float past;
        float typed2, total;
    } cases[] = {{11.99f, 20, 60}, {12.0f, 0, 66}};
    for (const auto& c : cases) {
        itemtree_free(&face->tree);
        face->outline = nullptr;
        zitem* items = nullptr;
        const float pts[][2] = {{0, 0}, {10, 0}, {10, 8}, {7, 8}, {7, 12}, {10, 12}, {10, 20}, {0, 20}};
        for (int k = 0; k < 8; k++)
            itemlist_append(&items, line_item(pts[k][0], pts[k][1], pts[(k + 1) % 8][0], pts[(k + 1) % 8][1], 1));
        section_build(doc_, items, 0, &face->tree);
        section_item_list(face->tree, &face->outline);
        itemlist_free(&fold->line_item);
        fold->line_item = line_item(10, -c.past, 10, 20, 2);
        fold_faces_outline_rebuild(doc_, d, fold);
        const auto v = outline();
        EXPECT_NEAR(typed(v, 2), c.typed2, 1e-3f) << c.past;
        EXPECT_NEAR(total(v), c.total, 1e-3f) << c.past;
    }
}

// A short stub is a cut item shorter than 1.6 x max(caliper, 0.2) whose
// start meets its successor's end (or whose end meets its predecessor's
// start) within 0.025: the outline turns straight back on it.
TEST_F(FoldOutlineTest, ShortStubsTurnBackOnANeighbour)
{
    const struct {
        float caliper, length;
        int16_t type;
        bool back_after;   // it turns back on its successor, else on its predecessor
        float miss;        // how far the neighbour's far end lies from the stub's
        bool stub;
    } cases[] = {
        {0.5f, 0.79f, 1, true, 0.02f, true},    {0.5f, 0.79f, 261, false, 0.02f, true},
        {0.5f, 0.8f, 1, true, 0.0f, false},     {0.1f, 0.31f, 1, true, 0.0f, true},
        {0.1f, 0.33f, 1, true, 0.0f, false},    {0.5f, 0.79f, 2, true, 0.0f, false},
        {0.5f, 0.79f, 1, true, 0.03f, false},   {0.5f, 0.79f, 1, false, 0.03f, false},
    };
    for (const auto& c : cases) {
        // k runs from (0, 0) to (length, 0) inside a long outline; the
        // neighbour runs back along it to `miss` short of k's other end.
        zitem* chain = nullptr;
        const float a = 0, b = c.length;
        zitem* k = line_item(a, 0, b, 0, c.type);
        if (c.back_after) {
            itemlist_append(&chain, line_item(-10, -10, a, 0, 1));
            itemlist_append(&chain, k);
            itemlist_append(&chain, line_item(b, 0, a + c.miss, 0, 1));
            itemlist_append(&chain, line_item(a + c.miss, 0, -10, -10, 1));
        } else {
            itemlist_append(&chain, line_item(-10, -10, b - c.miss, 0, 1));
            itemlist_append(&chain, line_item(b - c.miss, 0, a, 0, 1));
            itemlist_append(&chain, k);
            itemlist_append(&chain, line_item(b, 0, -10, -10, 1));
        }
        EXPECT_EQ(item_is_short_stub(c.caliper, chain, k), c.stub)
            << c.caliper << " " << c.length << " " << c.type << " " << c.back_after << " " << c.miss;
        itemlist_free(&chain);
    }
}

// A straight fold takes over the outline edge under its middle only where
// that middle coincides with the edge (strictly within 0.005 a coordinate).
TEST_F(FoldOutlineTest, EdgeTakesTheFoldOnlyUnderACoincidentMiddle)
{
    const struct {
        float off;
        bool taken;
    } cases[] = {{0, true}, {0.0049f, true}, {0.005f, false}, {-0.005f, false}};
    for (const auto& c : cases) {
        zitem* chain = rect(0, 0, 10, 20);
        itemlist_free(&fold->line_item);
        fold->line_item = line_item(0, c.off, 10, c.off, 2);
        EXPECT_EQ(outline_edge_take_fold(fold, &chain), c.taken) << c.off;
        EXPECT_EQ(chain->type, c.taken ? 2 : 1) << c.off;
        itemlist_free(&chain);
    }
}

// Items meet when their points coincide (each coordinate strictly within
// 0.005): a gap of 0.004 in x and in y is no gap, one of 0.005 in x is.
TEST_F(FoldOutlineTest, FoldLineGapsAreTheEndsThatDoNotCoincide)
{
    const struct {
        float dx, dy;
        int items;
    } cases[] = {{0.004f, 0.004f, 2}, {0.0049f, 0, 2}, {0.005f, 0, 3}, {0, -0.005f, 3}, {0.006f, 0, 3}};
    for (const auto& c : cases) {
        itemlist_free(&fold->line_item);
        itemlist_append(&fold->line_item, line_item(-10, 0, 0, 0, 2));
        itemlist_append(&fold->line_item, line_item(c.dx, c.dy, 10, 0, 3));
        fold_line_close_gaps(fold);
        EXPECT_EQ(itemlist_count(fold->line_item), c.items) << c.dx << " " << c.dy;
    }
}

}  // namespace
