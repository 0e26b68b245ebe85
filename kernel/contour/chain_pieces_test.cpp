// Tests of chain pieces: the part of a closed contour between two points
// (also across its start), small closed runs taken out and put back, the
// tidying of tiny items, small gaps and short turns, and collinear joins.

#include "kernel/contour/chain_pieces.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

using namespace contour_test;

namespace {

int count(const zitem* c)
{
    int n = 0;
    for (; c; c = c->link) n++;
    return n;
}

zcoord_tag last_end(const zitem* c)
{
    while (c->link) c = c->link;
    return item_end_point_val(c);
}

// Every item starts where the one before it ends.
bool continuous(const zitem* c)
{
    for (; c && c->link; c = c->link) {
        const zcoord_tag e = item_end_point_val(c), s = item_start_point_val(c->link);
        if (std::hypot(e.x - s.x, e.y - s.y) > 1e-4f) return false;
    }
    return true;
}

}  // namespace

TEST(ChainPieces, ContourCutBetweenTwoPoints)
{
    struct Case {
        zcoord_tag a, b;
        float length;
        int items;
    };
    // The square runs counter-clockwise from (0, 0).
    zitem* square = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    const Case cases[] = {
        {{2, 0}, {10, 5}, 13.0f, 2},
        {{5, 10}, {5, 0}, 20.0f, 3},      // over the contour's start
        {{0, 0}, {10, 10}, 20.0f, 2},     // from the start itself
        {{10, 10}, {0, 0}, 20.0f, 2},     // up to the start
        {{0, 0.003f}, {10, 5}, 15.0f, 2}, // a within the tolerance
    };
    for (const Case& c : cases) {
        zitem* piece = contour_cut_between(square, &c.a, &c.b);
        ASSERT_NE(piece, nullptr) << c.a.x << "," << c.a.y;
        EXPECT_NEAR(itemlist_length(piece), c.length, 1e-3f);
        EXPECT_EQ(count(piece), c.items);
        EXPECT_TRUE(continuous(piece));
        const zcoord_tag s = item_start_point_val(piece), e = last_end(piece);
        EXPECT_NEAR(e.x, c.b.x, 1e-4f);
        EXPECT_NEAR(e.y, c.b.y, 1e-4f);
        EXPECT_NEAR(s.x, c.a.x, 5e-3f);
        itemlist_free(&piece);
    }
    // A point off the contour cuts at its nearest point: (5, 1) at (5, 0),
    // (11, 7) at (10, 7); the piece runs 5 along the bottom and 7 up.
    const zcoord_tag off_a{5, 1}, off_b{11, 7};
    zitem* piece = contour_cut_between(square, &off_a, &off_b);
    ASSERT_NE(piece, nullptr);
    EXPECT_NEAR(itemlist_length(piece), 12.0f, 1e-3f);
    EXPECT_NEAR(item_start_point_val(piece).x, 5.0f, 1e-4f);
    EXPECT_NEAR(item_start_point_val(piece).y, 0.0f, 1e-4f);
    EXPECT_NEAR(last_end(piece).x, 10.0f, 1e-4f);
    EXPECT_NEAR(last_end(piece).y, 7.0f, 1e-4f);
    itemlist_free(&piece);
    EXPECT_EQ(contour_cut_between(nullptr, &off_a, &off_b), nullptr);
    EXPECT_EQ(count(square), 4);   // the contour itself is untouched
    itemlist_free(&square);
}

TEST(ChainPieces, SmallLoopsArePutBackWhereTheyStart)
{
    // A 2 x 2 square run round at x = 10, put back into the straight chain
    // after the item that ends where it starts.
    zitem* c = polyline({{0, 0}, {10, 0}, {20, 0}}, false);
    zloop* loops = nullptr;
    loop_new(&loops);
    loops->items = polyline({{10, 0}, {10, -2}, {12, -2}, {12, 0}, {10, 0}}, false);
    chain_put_loops(&loops, &c);
    EXPECT_EQ(loops, nullptr);
    EXPECT_EQ(count(c), 6);
    EXPECT_TRUE(continuous(c));
    itemlist_free(&c);
}

TEST(ChainPieces, TidyClosesSmallGapsAndDropsTinyAndTurningItems)
{
    struct Case {
        const char* what;
        zitem* chain;
        int items;
        zcoord_tag joint;   // where the first item ends afterwards
    };
    const Case cases[] = {
        {"gap 0.01 closed at its middle", chain({line(0, 0, 1, 0), line(1.01f, 0, 2, 0)}), 2, {1.005f, 0}},
        {"gap 0.002 left", chain({line(0, 0, 1, 0), line(1.002f, 0, 2, 0)}), 2, {1, 0}},
        {"gap 0.02 left", chain({line(0, 0, 1, 0), line(1.02f, 0, 2, 0)}), 2, {1, 0}},
        // The bounds, as exact gaps at the origin: 0.003 is left, 0.015 closed.
        {"gap of exactly 0.003 left", chain({line(-1, 0, 0, 0), line(0.003f, 0, 1, 0)}), 2, {0, 0}},
        {"gap of exactly 0.015 closed", chain({line(-1, 0, 0, 0), line(0.015f, 0, 1, 0)}), 2, {0.0075f, 0}},
        {"tiny item between close ends", chain({line(0, 0, 10, 0), line(10, 0, 10, 0.01f), line(10, 0.01f, 20, 0.01f)}), 2,
         {10, 0.005f}},
        {"short turn between parallel items",
         chain({line(0, 0, 10, 0), line(10, 0, 10, 0.2f), line(10, 0.2f, 20, 0.2f)}), 2, {10, 0.1f}},
        {"turn of 0.35 kept", chain({line(0, 0, 10, 0), line(10, 0, 10, 0.35f), line(10, 0.35f, 20, 0.35f)}), 3,
         {10, 0}},
    };
    for (const Case& c : cases) {
        zitem* ch = c.chain;
        chain_tidy(&ch);
        EXPECT_EQ(count(ch), c.items) << c.what;
        const zcoord_tag e = item_end_point_val(ch);
        EXPECT_NEAR(e.x, c.joint.x, 1e-4f) << c.what;
        EXPECT_NEAR(e.y, c.joint.y, 1e-4f) << c.what;
        if (c.items == 2 && c.joint.x != 1 && c.joint.x != 0) {
            EXPECT_TRUE(continuous(ch)) << c.what;
        }
        itemlist_free(&ch);
    }
}

TEST(ChainPieces, CollinearLinesJoin)
{
    struct Case {
        const char* what;
        zitem* chain;
        int items;
    };
    const Case cases[] = {
        {"continuing", chain({line(0, 0, 10, 0), line(10, 0, 12, 0.002f)}), 1},
        {"shorter first", chain({line(0, 0, 2, 0), line(2, 0, 12, 0)}), 1},
        {"corner", chain({line(0, 0, 10, 0), line(10, 0, 10, 5)}), 2},
        {"running back", chain({line(0, 0, 10, 0), line(10, 0, 8, 0)}), 2},
        {"off the line", chain({line(0, 0, 10, 0), line(10, 0, 12, 0.02f)}), 2},
    };
    for (const Case& c : cases) {
        zitem* ch = c.chain;
        chain_join_collinear_lines(&ch);
        EXPECT_EQ(count(ch), c.items) << c.what;
        if (c.items == 1) {
            EXPECT_NEAR(item_start_point_val(ch).x, 0.0f, 1e-5f) << c.what;
            EXPECT_NEAR(item_end_point_val(ch).x, 12.0f, 1e-5f) << c.what;
            EXPECT_NEAR(item_length(ch), 12.0f, 1e-3f) << c.what;
        }
        itemlist_free(&ch);
    }
}

TEST(ChainPieces, CollinearMergeMakesChordsOfNearlyStraightRuns)
{
    // 64 unit items wavering 0.05 about y = 0 merge down to one chord; a short
    // item beside a long one (under 40 % of their sum) and a sharp corner stay.
    zitem* wave = nullptr;
    for (int i = 0; i < 64; i++)
        itemlist_append(&wave, line(float(i), (i % 2) * 0.05f, float(i + 1), ((i + 1) % 2) * 0.05f));
    collinear_merge(&wave);
    ASSERT_EQ(count(wave), 1);
    EXPECT_NEAR(item_start_point_val(wave).x, 0.0f, 1e-5f);
    EXPECT_NEAR(item_end_point_val(wave).x, 64.0f, 1e-5f);
    itemlist_free(&wave);

    struct Case {
        const char* what;
        zitem* chain;
        int items;
    };
    const Case cases[] = {
        {"short beside long", chain({line(0, 0, 10, 0), line(10, 0, 16, 0.01f)}), 2},
        {"corner", chain({line(0, 0, 10, 0), line(10, 0, 10, 10)}), 2},
        {"not connected", chain({line(0, 0, 10, 0), line(10.1f, 0, 20, 0)}), 2},
        {"joint 0.5 off a chord of 20", chain({line(0, 0, 10, 0.5f), line(10, 0.5f, 20, 0)}), 2},
        {"joint 0.3 off a chord of 20", chain({line(0, 0, 10, 0.3f), line(10, 0.3f, 20, 0)}), 1},
    };
    for (const Case& c : cases) {
        zitem* ch = c.chain;
        collinear_merge(&ch);
        EXPECT_EQ(count(ch), c.items) << c.what;
        itemlist_free(&ch);
    }
}

TEST(ChainPieces, ContourCutBetweenOnAnOpenChainNearItsEnds)
{
    // The open chain runs (0, 0) -> (10, 0) -> (10, 10), 20 long. A point
    // less than 0.005 from the chain's end counts as its start, one less
    // than 0.005 from its start counts as the start too: either way the
    // piece runs from (0, 0) along the chain to b.
    zitem* chain = polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    struct Case {
        zcoord_tag a, b;
        float length;
    };
    const Case cases[] = {
        {{10, 9.997f}, {5, 0}, 5.0f},    // a at the end: from the start to b
        {{10, 9.997f}, {10, 4}, 14.0f},
        {{0.003f, 0}, {10, 5}, 15.0f},   // a at the start
        {{2, 0}, {10, 5}, 13.0f},        // a inside, b after it
    };
    for (const Case& c : cases) {
        zitem* piece = contour_cut_between(chain, &c.a, &c.b);
        ASSERT_NE(piece, nullptr) << c.a.x << "," << c.a.y;
        EXPECT_TRUE(continuous(piece)) << c.a.x << "," << c.a.y;
        EXPECT_NEAR(itemlist_length(piece), c.length, 6e-3f) << c.a.x << "," << c.a.y;
        const zcoord_tag e = last_end(piece);
        EXPECT_NEAR(e.x, c.b.x, 1e-4f);
        EXPECT_NEAR(e.y, c.b.y, 1e-4f);
        itemlist_free(&piece);
    }
    itemlist_free(&chain);
}
