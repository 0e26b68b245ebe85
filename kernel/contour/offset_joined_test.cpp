// Joined offsets: arc and mitre joins, runs closed into outlines and bands,
// backtracks and the types of join items.

#include "kernel/contour/offset_joined.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"

using namespace contour_test;

namespace {

const zgeomline_tag& seg(const zitem* it) { return item_as_line(it)->seg; }

int count_if_arcs(const zitem* c, float r)
{
    int n = 0;
    for (; c != nullptr; c = c->link)
        if (seg(c).radius >= 0.0f && std::fabs(seg(c).radius - r) < 1e-3f)
            ++n;
    return n;
}

}  // namespace

TEST(OffsetJoined, SquareWithArcAndMitreJoins)
{
    state_scope st;
    list_holder sq(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    zitem* arcs = nullptr;
    chain_offset_joined(1, false, false, true, sq.items, &arcs);
    list_holder ha(arcs);
    ASSERT_EQ(itemlist_count(arcs), 8);
    EXPECT_EQ(count_if_arcs(arcs, 1), 4);
    for (const zitem* it = arcs; it != nullptr; it = it->link) {
        if (seg(it).radius < 0.0f)
            continue;
        const zcoord_tag c = seg(it).centre;
        EXPECT_TRUE((std::fabs(c.x) < 1e-3f || std::fabs(c.x - 10) < 1e-3f) &&
                    (std::fabs(c.y) < 1e-3f || std::fabs(c.y - 10) < 1e-3f));
    }
    EXPECT_NEAR(std::fabs(path_signed_area(arcs)), 140 + geom_pi, 0.01);

    zitem* mitres = nullptr;
    chain_offset_joined(1, false, true, true, sq.items, &mitres);
    list_holder hm(mitres);
    // Four sides (one may be cut where the loop begins), no arcs.
    EXPECT_LE(itemlist_count(mitres), 5);
    EXPECT_EQ(count_if_arcs(mitres, 1), 0);
    EXPECT_NEAR(std::fabs(path_signed_area(mitres)), 144, 0.01);
    for (const zitem* it = mitres; it != nullptr; it = it->link)
        EXPECT_EQ(it->type, 1);
}

TEST(OffsetJoined, InwardSquareIsTrimmedByTheUnion)
{
    state_scope st;
    list_holder sq(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    zitem* in = nullptr;
    chain_offset_joined(-1, false, false, true, sq.items, &in);
    list_holder h(in);
    ASSERT_NE(in, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(in)), 64, 0.01);
}

TEST(OffsetJoined, SharpMitreGetsAThirdStraight)
{
    state_scope st;
    // An open run turning left by 170 degrees, offset to the right (the outer side).
    const float a = 170.0f * geom_pi / 180.0f;
    zitem* c = chain({line(-10, 0, 0, 0), line(0, 0, 10 * std::cos(a), 10 * std::sin(a))});
    list_holder h(c);
    zitem* out = nullptr;
    chain_offset_joined(1, false, true, false, c, &out);
    list_holder ho(out);
    ASSERT_NE(out, nullptr);
    // Each arm (2 long) continues its offset line and is merged with it; the
    // third straight closes the bevel between the arms' ends.
    ASSERT_EQ(itemlist_count(out), 3);
    EXPECT_NEAR(item_length(out), 12, 1e-3);
    EXPECT_NEAR(item_length(out->link->link), 12, 1e-3);
    EXPECT_NEAR(seg(out).end.x, 2, 1e-3);
    EXPECT_EQ(out->link->type, 1);
}

TEST(OffsetJoined, OpenRunBecomesCounterClockwiseBand)
{
    state_scope st;
    zitem* run = line(0, 0, 10, 0);
    list_holder hr(run);
    zjoinoffset w{};
    w.right = true;
    w.run_start = run;
    w.prev = run;
    w.pieces = line(0, -1, 10, -1);
    offsetrun_close(&w);
    ASSERT_NE(w.outlines, nullptr);
    zitem* band = w.outlines->items;
    EXPECT_EQ(itemlist_count(band), 4);
    EXPECT_NEAR(path_signed_area(band), 10, 1e-3);
    EXPECT_EQ(band->pointage, 0x7fff);
    EXPECT_EQ(w.runs, 1);
    EXPECT_EQ(w.pieces, nullptr);
    regionlist_free(&w.outlines);
}

TEST(OffsetJoined, BacktracksAndJoinItemTypes)
{
    state_scope st;
    zitem* c = chain({line(0, 0, 10, 0), line(10, 0, 0, 0)});
    chain_drop_backtracks(&c);
    ASSERT_EQ(itemlist_count(c), 1);
    EXPECT_EQ(item_length(c), 0.0f);
    itemlist_free(&c);

    // A join item continuing a type-3 line tangentially takes its type; one
    // between two corners takes the saved type.
    zitem* j = chain({line(0, 0, 5, 0, 3), line(5, 0, 6, 0, joinitem_type), line(6, 0, 6, 5, 4),
                      line(6, 5, 5, 6, joinitem_type), line(5, 6, 0, 0, 4)});
    joinitems_retype(j, 7);
    list_holder hj(j);
    EXPECT_EQ(j->link->type, 3);
    EXPECT_EQ(j->link->link->link->type, 7);
}
