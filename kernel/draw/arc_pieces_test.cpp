// Arcs under transforms: pieces of equal sweep whose points lie on the mapped
// circle or ellipse, the exact mapped end, the bridges shared out over the
// pieces, and an arc too small for any piece.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/draw/arc_pieces.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

// Runs arc_split_transform and arc_transform_pieces on lists headed by one arc and checks what
// they leave. Each test builds its arc with arc(), which makes it the head list_, passes the
// address of list_ to the code under test and then reads the pieces back along their links. list_
// is what owns the items: the fixture frees the list it heads after each test, so a test that
// builds a second arc must free the first one itself. The kernel is started once, before the first
// test runs.
class ArcPiecesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void TearDown() override { itemlist_free(&list_); }

    // Counter-clockwise arc about (cx, cy) from angle a0 over sweep.
    zitem* arc(float cx, float cy, float r, float a0, float sweep, int bridges = 0, float bwidth = 0.0f)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = 1;
        // The number 300 is a marker: the split test looks for it on the pieces to see that the
        // copies carry the item's data.
        it->line = 300;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.centre = {cx, cy};
        s.radius = r;
        s.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
        s.end = {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
        s.sweep = sweep;
        s.length = r * std::fabs(sweep);
        if (bridges > 0) {
            zbridgework w{};
            w.kind = 1;
            w.count = static_cast<int16_t>(bridges);
            w.width = bwidth;
            item_bridge_pattern_set(&w, it);
        }
        // An arc built earlier is not freed here, so its items are lost unless list_ was freed
        // before this call.
        list_ = it;
        return it;
    }
    std::vector<zitem*> pieces() const
    {
        std::vector<zitem*> v;
        for (zitem* it = list_; it != nullptr; it = it->link)
            v.push_back(it);
        return v;
    }
    static zcoord_tag mid_point(const zgeomline_tag& s)
    {
        zcoord_tag p{};
        seg_point_at(&s, s.length / 2.0f, &p);
        return p;
    }
    zitem* list_ = nullptr;
};

const double kPi = 3.14159265358979;

TEST_F(ArcPiecesTest, IdentityKeepsOneArcAndSplitsAHalfCircleEvenly)
{
    const ztransform_tag id{0, 0, 1, 0, 0, 1};
    arc(1, 2, 5, 0, static_cast<float>(kPi));
    const zgeomline_tag before = item_as_line(list_)->seg;
    arc_split_transform(&id, 1, &list_);
    ASSERT_EQ(pieces().size(), 1u);
    const zgeomline_tag& after = item_as_line(list_)->seg;
    EXPECT_NEAR(after.radius, before.radius, 1e-4);
    EXPECT_NEAR(after.sweep, before.sweep, 1e-4);
    EXPECT_NEAR(after.centre.x, 1, 1e-4);
    EXPECT_NEAR(after.end.x, before.end.x, 1e-5);

    // This split works on the result of the first one, whose single piece is still the head, so
    // each of the four pieces gets pi / 4.
    arc_split_transform(&id, 4, &list_);
    auto v = pieces();
    ASSERT_EQ(v.size(), 4u);
    for (size_t i = 0; i < v.size(); ++i) {
        const zgeomline_tag& s = item_as_line(v[i])->seg;
        EXPECT_NEAR(s.sweep, kPi / 4, 1e-4) << i;
        EXPECT_NEAR(std::hypot(s.end.x - 1, s.end.y - 2), 5, 1e-4) << i;
        EXPECT_EQ(v[i]->line, 300) << "pieces keep the item's data";
        if (i > 0) {
            // The comparison can be exact because a piece's mapped end is reused as the next start
            // and not worked out again.
            EXPECT_EQ(s.start.x, item_as_line(v[i - 1])->seg.end.x);
        }
    }
}

TEST_F(ArcPiecesTest, StretchedQuarterCircleFollowsTheEllipseToItsExactEnd)
{
    const ztransform_tag stretch{3, -1, 2, 0, 0, 1};   // x doubled, then moved
    arc(0, 0, 10, 0, static_cast<float>(kPi / 2));
    zcoord_tag end{};
    // The expected end is the stored end point mapped directly. The last piece takes the same way,
    // without sine and cosine, so the checks below can ask for equal floats.
    xform_apply_point(item_as_line(list_)->seg.end.x, item_as_line(list_)->seg.end.y, &stretch, &end);
    arc_split_transform(&stretch, 3, &list_);
    auto v = pieces();
    ASSERT_EQ(v.size(), 3u);
    auto on_ellipse = [](zcoord_tag p) { return std::pow((p.x - 3) / 20, 2) + std::pow((p.y + 1) / 10, 2); };
    for (zitem* it : v) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_NEAR(on_ellipse(s.start), 1.0, 1e-4);
        // The ends of a piece are mapped points, but between them a circular arc only comes near
        // the ellipse, so its middle gets a wider tolerance.
        EXPECT_NEAR(on_ellipse(mid_point(s)), 1.0, 2e-3);
        EXPECT_NEAR(on_ellipse(s.end), 1.0, 1e-4);
    }
    EXPECT_EQ(item_as_line(v.back())->seg.end.x, end.x);
    EXPECT_EQ(item_as_line(v.back())->seg.end.y, end.y);
}

TEST_F(ArcPiecesTest, ClockwiseArcUnderAMirroringStretchTurnsTheOtherWay)
{
    // x' = -2x: a clockwise quarter from (10, 0) down to (0, -10) maps onto
    // the ellipse of semi-axes 20 and 10, run counter-clockwise from (-20, 0)
    // to (0, -10); each piece passes through the mapped point at its middle angle.
    const ztransform_tag mirror{0, 0, -2, 0, 0, 1};
    arc(0, 0, 10, 0, static_cast<float>(-kPi / 2));
    arc_split_transform(&mirror, 3, &list_);
    auto v = pieces();
    ASSERT_EQ(v.size(), 3u);
    for (size_t i = 0; i < v.size(); ++i) {
        const zgeomline_tag& s = item_as_line(v[i])->seg;
        // The quarter is cut into three sweeps of -30 degrees, so the middles lie at -15, -45 and
        // -75 degrees on the source circle.
        const double am = -kPi / 12 - i * kPi / 6;
        const double mx = -20 * std::cos(am), my = 10 * std::sin(am);
        EXPECT_GT(s.sweep, 0.0f) << i;
        EXPECT_NEAR(std::hypot(mx - s.centre.x, my - s.centre.y), s.radius, 1e-3) << i;
    }
    EXPECT_NEAR(item_as_line(v[0])->seg.start.x, -20, 1e-4);
    EXPECT_NEAR(item_as_line(v[2])->seg.end.x, 0, 1e-4);
    EXPECT_NEAR(item_as_line(v[2])->seg.end.y, -10, 1e-4);
}

TEST_F(ArcPiecesTest, BridgesAreSharedOutOverThePieces)
{
    const ztransform_tag stretch{0, 0, 2, 0, 0, 1};
    const float r = 10.0f, sweep = static_cast<float>(kPi / 2);
    // A tolerance at which the ellipse asks for 3 pieces.
    float tol = 0.0f, step = 0.0f;
    int n = 0;
    // Lowers the tolerance by a tenth at a time until three pieces are asked for. The counts in
    // the cases below start from 3, so the test stops if no tolerance gives it.
    for (tol = 0.5f; tol > 1e-4f; tol *= 0.9f) {
        ellipse_arc_steps(r, sweep, 2.0f, 1.0f, tol, &step, &n);
        if (n == 3)
            break;
    }
    ASSERT_EQ(n, 3);
    struct Case {
        int bridges;
        size_t pieces;
        std::vector<int> bridged;   // 1-based piece numbers carrying one bridge
    } cases[] = {
        {2, 6, {2, 5}},          // 3 raised to 6: the middle piece of each run of 3
        {3, 3, {1, 2, 3}},       // one piece per bridge: every piece keeps one
        {1, 3, {2}},
    };
    for (const Case& c : cases) {
        arc(0, 0, r, 0, sweep, c.bridges, 1.5f);
        arc_transform_pieces(&stretch, 2.0f, 1.0f, tol, true, &list_);
        auto v = pieces();
        ASSERT_EQ(v.size(), c.pieces) << c.bridges;
        for (size_t i = 0; i < v.size(); ++i) {
            zbridgework w{};
            bridge_pattern_of_item(v[i], &w);
            bool want = std::find(c.bridged.begin(), c.bridged.end(), static_cast<int>(i + 1)) != c.bridged.end();
            EXPECT_EQ(w.kind != 0 ? w.count : 0, want ? 1 : 0) << c.bridges << " piece " << i + 1;
            if (want) {
                // The full width is kept only where it is at most 0.8 of the piece's length, which
                // for 1.5 means a piece at least 1.875 long.
                EXPECT_FLOAT_EQ(w.width, 1.5f);
            }
        }
        itemlist_free(&list_);
    }
}

TEST_F(ArcPiecesTest, OnePieceKeepsItsBridgesAndATinyArcIsRemoved)
{
    const ztransform_tag id{0, 0, 1, 0, 0, 1};
    arc(0, 0, 10, 0, 1.0f, 3, 0.8f);
    // The count is raised to suit the bridges only from two pieces up, so here all 3 bridges stay
    // on the one arc.
    arc_transform_pieces(&id, 1.0f, 1.0f, 0.05f, true, &list_);
    ASSERT_EQ(pieces().size(), 1u);
    zbridgework w{};
    bridge_pattern_of_item(list_, &w);
    EXPECT_EQ(w.kind, 1);
    EXPECT_EQ(w.count, 3);

    itemlist_free(&list_);
    // The radius of 0.001 is far below the tolerance of 0.05, so no piece is asked for. The
    // transform then frees the arc, and tiny must not be used after it.
    zitem* tiny = arc(0, 0, 0.001f, 0, 1.0f);
    zitem* follower = nullptr;
    item_new(&follower, TLINE);
    tiny->link = follower;
    arc_transform_pieces(&id, 1.0f, 1.0f, 0.05f, false, &list_);
    EXPECT_EQ(list_, follower) << "the arc is freed and the rest of the list stays";
}

// A count below 1, or a head that is no arc, changes nothing.
TEST_F(ArcPiecesTest, NoPiecesBelowOneAndNoneOfAStraightLine)
{
    const ztransform_tag stretch{0, 0, 2, 0, 0, 1};
    arc(0, 0, 10, 0, 1.0f);
    const zgeomline_tag before = item_as_line(list_)->seg;
    arc_split_transform(&stretch, 0, &list_);
    ASSERT_EQ(pieces().size(), 1u);
    EXPECT_EQ(item_as_line(list_)->seg.end.x, before.end.x);
    EXPECT_EQ(item_as_line(list_)->seg.radius, before.radius);
    // A negative radius marks a straight line, and both functions must return before they change
    // such an item.
    item_as_line(list_)->seg.radius = -1.0f;   // now a straight line
    arc_split_transform(&stretch, 4, &list_);
    arc_transform_pieces(&stretch, 2.0f, 1.0f, 0.01f, false, &list_);
    ASSERT_EQ(pieces().size(), 1u);
    EXPECT_EQ(item_as_line(list_)->seg.end.x, before.end.x);
}

} // namespace
