// Path following: loops around a point, flat loops, the retries over gap
// sizes and tracing through a section.

#include "kernel/contour/path_follow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/path_state.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/geom/xform.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"

using namespace contour_test;

namespace {

// A design document whose root holds the chain.
struct doc_scope {
    state_scope st;
    zdoc_tag* doc = nullptr;
    zdoc_tag* saved = nullptr;
    explicit doc_scope(zitem* chain)
    {
        doc = doc_new();
        saved = current_doc_get();
        current_doc_set(doc);
        itemtree_free(&doc->root);
        doc->root = tree_over(chain);
    }
    ~doc_scope()
    {
        current_doc_set(saved);
        doc_free(doc);
    }
};

}  // namespace

TEST(PathFollow, LoopAroundPoint)
{
    state_scope st;
    zitem* sq = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    zitem* loop = chain_loop_around_point(&sq, zcoord_tag{5, 5});
    EXPECT_EQ(sq, nullptr);
    list_holder h(loop);
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(closed_chain(loop));
    EXPECT_NEAR(path_signed_area(loop), 100, 0.01);
    EXPECT_NEAR(itemlist_length(loop), 40, 0.01);
    EXPECT_EQ(itemlist_count(loop), 4);

    zitem* sq2 = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    EXPECT_EQ(chain_loop_around_point(&sq2, zcoord_tag{25, 5}), nullptr);
}

TEST(PathFollow, SuccessiveWalksRoundLongOutlinesCloseOnTheirOwn)
{
    // Walks round many-sided outlines, one after the other: each walk checks
    // its candidates against its own long path only.
    state_scope st;
    struct outline_case {
        float cx;
        int sides;
    };
    const outline_case cases[] = {{0.0f, 120}, {200.0f, 90}, {0.0f, 120}, {200.0f, 7}};
    for (const outline_case& c : cases) {
        auto corner = [&](int i) {
            const double a = 2.0 * 3.14159265358979 * (i % c.sides) / c.sides;
            return zcoord_tag{c.cx + static_cast<float>(50.0 * std::cos(a)), static_cast<float>(50.0 * std::sin(a))};
        };
        zitem* ring = nullptr;
        zitem* tail = nullptr;
        for (int i = 0; i < c.sides; ++i) {
            const zcoord_tag p = corner(i), q = corner(i + 1);
            itemlist_append_tail(line(p.x, p.y, q.x, q.y), &ring, &tail);
        }
        const double area = 0.5 * c.sides * 2500.0 * std::sin(2.0 * 3.14159265358979 / c.sides);
        zitem* loop = chain_loop_around_point(&ring, zcoord_tag{c.cx, 0.0f});
        list_holder h(loop);
        ASSERT_NE(loop, nullptr) << c.sides;
        EXPECT_TRUE(closed_chain(loop)) << c.sides;
        EXPECT_EQ(itemlist_count(loop), c.sides);
        EXPECT_NEAR(std::fabs(path_signed_area(loop)), area, 0.01 * area) << c.sides;
    }
}

TEST(PathFollow, LoopAroundPointInsideAnInnerSquare)
{
    state_scope st;
    // Two nested squares: the point inside the inner one gets the inner one.
    zitem* c = polyline({{0, 0}, {30, 0}, {30, 30}, {0, 30}}, true);
    itemlist_concat(polyline({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true), &c);
    zitem* loop = chain_loop_around_point(&c, zcoord_tag{15, 15});
    list_holder h(loop);
    ASSERT_NE(loop, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(loop)), 100, 0.01);
}

TEST(PathFollow, FlatLoopsAreDropped)
{
    state_scope st;
    // Closed rectangles of length 100 enclosing 2.9 and (just above) 3.
    struct Case {
        double area;
        bool kept;
    } cases[] = {{2.9, false}, {3.0002, true}};
    for (const Case& c : cases) {
        const float h = static_cast<float>((50.0 - std::sqrt(2500.0 - 4.0 * c.area)) / 2.0);
        const float w = 50.0f - h;
        zitem* p = polyline({{0, 0}, {w, 0}, {w, h}, {0, h}}, true);
        ASSERT_NEAR(itemlist_length(p), 100, 1e-3);
        path_drop_flat_loop(&p);
        EXPECT_EQ(p != nullptr, c.kept) << c.area;
        itemlist_free(&p);
    }
    zitem* open = polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    path_drop_flat_loop(&open);
    EXPECT_EQ(open, nullptr);
}

TEST(PathFollow, RetryOverGaps)
{
    {
        doc_scope d(polyline({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true));
        zitem* p = path_follow_retry(d.doc, nullptr, zcoord_tag{5, 0.05f}, nullptr);
        list_holder h(p);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(msgcode_ok());
        EXPECT_TRUE(closed_chain(p));
        EXPECT_EQ(itemlist_count(p), 4);
        EXPECT_NEAR(std::fabs(path_signed_area(p)), 200, 0.01);
        // It begins at a corner.
        zcoord_tag s = item_start_point_val(p);
        EXPECT_TRUE((std::fabs(s.x) < 1e-3f || std::fabs(s.x - 20) < 1e-3f) &&
                    (std::fabs(s.y) < 1e-3f || std::fabs(s.y - 10) < 1e-3f));
    }
    {
        // One corner open by 1.0: 0.127 cannot close it, 1.5875 does.
        doc_scope d(polyline({{0, 0}, {19, 0}}, false));
        zitem* rest = polyline({{20, 1}, {20, 10}, {0, 10}, {0, 0}}, false);
        itemtree_free(&d.doc->root);
        zitem* all = polyline({{0, 0}, {19, 0}}, false);
        itemlist_concat(rest, &all);
        d.doc->root = tree_over(all);
        zitemtree* root = d.doc->root;
        EXPECT_EQ(path_follow_try(d.doc, root, zcoord_tag{5, 0.05f}, nullptr, 0.127f), nullptr);
        zitem* p = path_follow_try(d.doc, root, zcoord_tag{5, 0.05f}, nullptr, 1.5875f);
        list_holder h(p);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(closed_chain(p));
        EXPECT_NEAR(std::fabs(path_signed_area(p)), 200, 0.05);
    }
    {
        doc_scope d(polyline({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true));
        EXPECT_EQ(path_follow_retry(d.doc, nullptr, zcoord_tag{50, 50}, nullptr), nullptr);
        EXPECT_TRUE(msgcode_is("UINPTH"));
    }
}

TEST(PathFollow, ArcCandidatesFlattenWhenNearlyStraight)
{
    zpathcand c{};
    c.seg.radius = 100.0f;
    c.seg.length = 1.0f;
    c.seg.sweep = 0.01f;
    c.seg.start = {0, 0};
    c.seg.end = {1, 0};
    pathcand_arc_flatten(&c);
    EXPECT_LT(c.seg.radius, 0.0f);
    c.seg.radius = 10.0f;
    c.seg.length = 5.0f;
    c.seg.sweep = 0.5f;
    pathcand_arc_flatten(&c);
    EXPECT_EQ(c.seg.radius, 10.0f);
}

TEST(PathFollow, OutlineTracedByTurning)
{
    // A square with a line crossing it: from the bottom edge going right and
    // turning left at every crossing (side 1), the trace closes on the left
    // part.
    zitem* c = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    itemlist_concat(line(5, -2, 5, 12), &c);
    doc_scope d(c);
    zitem* p = outline_trace_by_turn(d.doc, d.doc->root, zcoord_tag{2, 0}, 0.0f, 1, 0.01f);
    list_holder h(p);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(p)), 50, 0.05);
    // Nothing near the point: null.
    EXPECT_EQ(outline_trace_by_turn(d.doc, d.doc->root, zcoord_tag{50, 50}, 0.0f, 0, 0.01f), nullptr);
}

TEST(PathFollow, FailedWalksFreeWhatTheyWalked)
{
    // A rectangle whose left edge stops 6 short of the corner, with a crease
    // across the middle: from the right edge keeping right, no gap of the
    // ladder closes it; every failed walk frees its path (the leak check sees
    // a lost item).
    zitem* c = polyline({{0, 6}, {0, 50}, {100, 50}, {100, 0}, {0, 0}}, false);
    itemlist_concat(line(50, 0, 50, 50, 2), &c);
    doc_scope d(c);
    zitemref ref;
    itemref_init(d.doc, d.doc->root, &ref);
    for (float gap : {0.0127f, 0.02f, 0.127f, 0.79375f, 1.5875f, 2.0f, 2.5f, 3.0f}) {
        zcoord_tag target{100, 25};
        zitem* p = path_follow(ref, nullptr, zcoord_tag{100, 25}, geom_half_pi, &target, PATH_KEEP_RIGHT,
                               PATH_TYPE_PLAIN, gap);
        list_holder h(p);
        if (p != nullptr) {
            EXPECT_TRUE(closed_chain(p)) << gap;
        }
    }
}

TEST(PathFollow, HeldCacheIsEmptyForTheNextSectionHeld)
{
    // One section held through a walk round a square and a walk over another
    // section between (which sets the held cache aside), then released; a new
    // section of the same square held next walks round it again instead of
    // taking the old box for items already cached.
    auto square = [] { return polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true); };
    doc_scope d(square());
    auto walk = [](zitemtree* tree) {
        zcoord_tag target{5, 0};
        return section_path_follow(tree, zcoord_tag{5, 0}, 0.0f, &target, PATH_KEEP_LEFT, 0.127f);
    };
    auto expect_square = [](zitem* p, const char* what) {
        ASSERT_NE(p, nullptr) << what;
        EXPECT_TRUE(closed_chain(p)) << what;
        EXPECT_NEAR(std::fabs(path_signed_area(p)), 100, 0.01) << what;
    };
    tree_holder first{tree_over(square())};
    tree_holder other{tree_over(polyline({{50, 50}, {60, 50}, {60, 60}, {50, 60}}, true))};
    path_cache_hold(first.tree);
    {
        list_holder p(walk(first.tree));
        expect_square(p.items, "first section");
        list_holder q(walk(other.tree));
    }
    path_cache_release();

    tree_holder next{tree_over(square())};
    path_cache_hold(next.tree);
    list_holder p(walk(next.tree));
    path_cache_release();
    expect_square(p.items, "next section");
}

TEST(PathFollow, WalksStopAtTheStepBound)
{
    // With the bound lowered below the steps a square needs, the walk, the
    // trace by turning and a loop around a point fail and free all they made.
    struct bound_scope {
        int saved = path_step_bound;
        ~bound_scope() { path_step_bound = saved; }
    } b;
    zitem* c = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    itemlist_concat(line(5, -2, 5, 12), &c);
    doc_scope d(c);
    zitemref ref;
    itemref_init(d.doc, d.doc->root, &ref);
    for (int bound : {1, 2, 3}) {
        path_step_bound = bound;
        zcoord_tag target{10, 2};
        EXPECT_EQ(path_follow(ref, nullptr, zcoord_tag{10, 2}, geom_half_pi, &target, PATH_KEEP_LEFT,
                              PATH_TYPE_PLAIN, 0.01f),
                  nullptr);
        EXPECT_EQ(outline_trace_by_turn(d.doc, d.doc->root, zcoord_tag{2, 0}, 0.0f, 1, 0.01f), nullptr);
        zitem* sq = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
        EXPECT_EQ(chain_loop_around_point(&sq, zcoord_tag{5, 5}), nullptr);
    }
    path_step_bound = path_step_max;
    zcoord_tag target{10, 2};
    zitem* p = path_follow(ref, nullptr, zcoord_tag{10, 2}, geom_half_pi, &target, PATH_KEEP_LEFT,
                           PATH_TYPE_PLAIN, 0.01f);
    list_holder h(p);
    EXPECT_NE(p, nullptr);
}

TEST(PathFollow, ProgressMovesTheCursorOfAShownView)
{
    // A square followed from its bottom edge: with the document and the view
    // shown the cursor ends where the walk ended, facing along the last item;
    // with the view not shown it stays.
    doc_scope d(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    zview_tag view{};
    zview_tag* saved = current_view_get();
    current_view_set(&view);
    view.cur_point = {-7, -7};
    zitemref ref;
    itemref_init(d.doc, d.doc->root, &ref);
    for (bool shown : {false, true}) {
        d.doc->displayed = shown ? 1 : 0;
        view.displayed = shown ? 1 : 0;
        zcoord_tag target{5, 0};
        zitem* p = path_follow(ref, nullptr, zcoord_tag{5, 0}, 0.0f, &target, PATH_KEEP_LEFT, PATH_TYPE_PLAIN, 0.01f);
        list_holder h(p);
        ASSERT_NE(p, nullptr);
        if (shown) {
            EXPECT_NEAR(view.cur_point.x, target.x, 1e-3);
            EXPECT_NEAR(view.cur_point.y, target.y, 1e-3);
            EXPECT_NEAR(view.cur_dir, 0.0f, 1e-3);
        } else {
            EXPECT_EQ(view.cur_point.x, -7.0f);
        }
    }
    // A gap piece does not move the cursor.
    zitem* gap = line(1, 1, 2, 2);
    gap->type = 32764;
    list_holder g(gap);
    path_cursor_show(gap);
    EXPECT_NEAR(view.cur_point.x, 5.0f, 1e-3);
    current_view_set(saved);
}

TEST(PathFollow, OutlineScanKeepsLongCurvesOnly)
{
    // A scan over a line and a speck of 0.001: only the line comes back,
    // the speck is freed.
    zitem* c = line(0, 0, 10, 0);
    itemlist_concat(line(20, 0, 20.001f, 0), &c);
    doc_scope d(c);
    zitemref ref;
    itemref_init(d.doc, d.doc->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, nullptr, 0, xform_identity, 1, &scan);
    int n = 0;
    while (zitem* it = outline_scan_next(&scan)) {
        EXPECT_NEAR(item_length(it), 10.0f, 1e-4);
        item_free(&it);
        ++n;
    }
    if (scan != nullptr)
        scan_end(&scan);
    EXPECT_EQ(n, 1);
}

TEST(PathFollow, StartItemWalkStaysOnItsBezier)
{
    // A bezier from (0,0) to (30,0) bulging upwards, closed by a straight
    // line underneath: a start-item walk from a point on the bezier follows
    // its pieces to the bezier's end and stops where the line takes over; the
    // first piece begins at the start point. On a plain line the walk has no
    // start line and stops after one step.
    zitem* c = bezier({0, 0}, {5, 12}, {25, 12}, {30, 0});
    itemlist_concat(polyline({{30, 0}, {30, -5}, {0, -5}, {0, 0}}, false), &c);
    doc_scope d(c);
    zitemref ref;
    itemref_init(d.doc, d.doc->root, &ref);
    zcoord_tag target{0, 0};
    zitem* p = path_follow(ref, nullptr, zcoord_tag{0, 0}, 1.17f, &target, PATH_KEEP_LEFT, PATH_TYPE_START_ITEM,
                           0.01f);
    list_holder h(p);
    ASSERT_NE(p, nullptr);
    EXPECT_GT(itemlist_count(p), 2);
    zcoord_tag s, e;
    chain_end_points(p, &s, &e);
    EXPECT_NEAR(s.x, 0.0f, 1e-3);
    EXPECT_NEAR(s.y, 0.0f, 1e-3);
    EXPECT_NEAR(e.x, 30.0f, 1e-2);
    EXPECT_NEAR(e.y, 0.0f, 1e-2);
    for (const zitem* it = p; it != nullptr; it = it->link) {
        zcoord_tag m;
        seg_point_at(&item_as_line(it)->seg, 0.5f * item_as_line(it)->seg.length, &m);
        EXPECT_GT(m.y, -0.01f) << "the walk left the bezier";
    }
    zcoord_tag t2{15, -5};
    zitem* q = path_follow(ref, nullptr, zcoord_tag{15, -5}, geom_pi, &t2, PATH_KEEP_LEFT, PATH_TYPE_START_ITEM, 0.01f);
    list_holder hq(q);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(itemlist_count(q), 1);
    EXPECT_NEAR(item_as_line(q)->seg.end.x, 0.0f, 1e-3);
}

namespace {

// A construction line through the point along the direction.
zitem* conline(zcoord_tag p, zcoord_tag dir)
{
    zitem* it = nullptr;
    item_new(&it, TCONLINE);
    it->mode = 0;
    item_as_conline(it)->point = p;
    item_as_conline(it)->vector = dir;
    return it;
}

// A square of side 10 of crease lines whose left side is only a
// construction line along x = 0.
zitem* square_open_on_a_conline()
{
    zitem* c = chain({line(0, 0, 10, 0, 2), line(10, 0, 10, 10, 2), line(10, 10, 0, 10, 2)});
    itemlist_concat(conline({0, -30}, {0, 1}), &c);
    return c;
}

}  // namespace

TEST(PathFollow, ConstructionLineClosesALoopAroundAPoint)
{
    // The start probe runs along a construction line (the section has no
    // right edge); the side missing from the square is walked on the
    // construction line and comes back as a line of the default type.
    state_scope st;
    zitem* c = square_open_on_a_conline();
    zitem* loop = chain_loop_around_point(&c, zcoord_tag{5, 5});
    list_holder h(loop);
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(closed_chain(loop));
    EXPECT_NEAR(std::fabs(path_signed_area(loop)), 100, 0.01);
    EXPECT_NEAR(itemlist_length(loop), 40, 0.01);
    int on_conline = 0;
    for (const zitem* it = loop; it != nullptr; it = it->link) {
        ASSERT_EQ(it->kind, TLINE);
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (std::fabs(s.start.x) < 1e-3f && std::fabs(s.end.x) < 1e-3f) {
            ++on_conline;
            EXPECT_EQ(it->type, 1);
            EXPECT_NEAR(s.length, 10, 1e-3);
        } else {
            EXPECT_EQ(it->type, 2);
        }
    }
    EXPECT_EQ(on_conline, 1);

    // Right of everything the probe meets only what lies behind it: null.
    zitem* c2 = square_open_on_a_conline();
    EXPECT_EQ(chain_loop_around_point(&c2, zcoord_tag{20, 5}), nullptr);
}

TEST(PathFollow, WalkOnAConstructionLineTurnsBackAtItsOpenEnd)
{
    // From a point on the construction line above the square heading up,
    // keeping left: nothing lies ahead, so the walk turns back along the
    // line, goes round the square (the missing side on the construction
    // line again) and closes where it began.
    state_scope st;
    doc_scope d(square_open_on_a_conline());
    zitemref ref;
    itemref_init(d.doc, d.doc->root, &ref);
    zcoord_tag target{0, 20};
    zitem* p = path_follow(ref, nullptr, zcoord_tag{0, 20}, geom_half_pi, &target, PATH_KEEP_LEFT, PATH_TYPE_PLAIN,
                           0.01f);
    list_holder h(p);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(closed_chain(p));
    EXPECT_NEAR(target.x, 0.0f, 1e-3);
    EXPECT_NEAR(target.y, 20.0f, 1e-3);
    EXPECT_NEAR(std::fabs(path_signed_area(p)), 100, 0.01);
    EXPECT_NEAR(itemlist_length(p), 60, 0.01);
    for (const zitem* it = p; it != nullptr; it = it->link)
        EXPECT_EQ(it->kind, TLINE);

    // Heading down from the middle of the open side the walk leaves the
    // construction line at the bottom corner and comes back onto it at the
    // top one: one closed square.
    zcoord_tag t2{0, 5};
    zitem* q = path_follow(ref, nullptr, zcoord_tag{0, 5}, -geom_half_pi, &t2, PATH_KEEP_LEFT, PATH_TYPE_PLAIN, 0.01f);
    list_holder hq(q);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(closed_chain(q));
    EXPECT_NEAR(path_signed_area(q), 100, 0.01);
    EXPECT_NEAR(itemlist_length(q), 40, 0.01);
}

TEST(PathFollow, StraightestContinuationHeadsForTheTarget)
{
    // A fork at the origin: going straightest, the branch towards the target
    // wins over the one nearer the way the walk came; the walk ends on the
    // target. A target off both branches leaves the walk at a dead end.
    zitem* c = chain({line(-10, 0, 0, 0), line(0, 0, 10, 3), line(0, 0, 10, -6)});
    doc_scope d(c);
    zitemref ref;
    itemref_init(d.doc, d.doc->root, &ref);
    struct Case {
        zcoord_tag target;
        bool found;
    } cases[] = {{{10, -6}, true}, {{10, 3}, true}, {{20, 20}, false}};
    for (const Case& k : cases) {
        zcoord_tag target = k.target;
        zitem* p = path_follow(ref, nullptr, zcoord_tag{-10, 0}, 0.0f, &target, PATH_STRAIGHTEST, PATH_TYPE_PLAIN,
                               0.01f);
        list_holder h(p);
        ASSERT_EQ(p != nullptr, k.found) << k.target.x << " " << k.target.y;
        if (p == nullptr)
            continue;
        zcoord_tag s, e;
        chain_end_points(p, &s, &e);
        EXPECT_NEAR(e.x, k.target.x, 1e-3);
        EXPECT_NEAR(e.y, k.target.y, 1e-3);
        EXPECT_EQ(itemlist_count(p), 2);
    }
}

TEST(PathFollow, ClosingCircleBeginsWhereItCrossesThePath)
{
    // K starts at (0, 0) where the walked line from (0, 10) ends; gap 1: the
    // circle of radius 1.4 about (0, 0) begins and ends on that line at
    // (0, 1.4), clockwise when keeping left and counter-clockwise when
    // keeping right. With a walked line it does not reach, nothing is given.
    state_scope st;
    struct circle_case {
        const char* what;
        int16_t side;
        float line_y0;
        bool found;
        float sweep_sign;
    };
    const circle_case cases[] = {
        {"keep left", PATH_KEEP_LEFT, 10.0f, true, -1.0f},
        {"keep right", PATH_KEEP_RIGHT, 10.0f, true, 1.0f},
        {"path out of reach", PATH_KEEP_LEFT, 10.0f, false, 0.0f},
    };
    for (const circle_case& c : cases) {
        list_holder walked(c.found ? line(0, c.line_y0, 0, 0) : line(5, 10, 5, 3));
        list_holder k(line(0, 0, 0.5f, -0.5f));
        zpathstate.path = walked.items;
        zpathstate.side = c.side;
        zpathstate.far_reach = 1.4f;
        zcoord_tag at{};
        zitem* circle = path_close_circle(k.items, 1.0f, &at);
        list_holder hc(circle);
        zpathstate.path = nullptr;
        ASSERT_EQ(circle != nullptr, c.found) << c.what;
        if (!c.found)
            continue;
        const zgeomline_tag& g = item_as_line(circle)->seg;
        EXPECT_EQ(circle->type, 32767) << c.what;
        EXPECT_NEAR(g.radius, 1.4f, 1e-5f) << c.what;
        EXPECT_NEAR(g.centre.x, 0.0f, 1e-5f) << c.what;
        EXPECT_NEAR(g.start.y, 1.4f, 1e-4f) << c.what;
        EXPECT_NEAR(at.y, 1.4f, 1e-4f) << c.what;
        EXPECT_TRUE(point_same(&g.start, &g.end)) << c.what;
        EXPECT_NEAR(g.sweep, c.sweep_sign * 2.0f * static_cast<float>(M_PI), 1e-4f) << c.what;
    }
}

TEST(PathFollow, WalkGoesOnRoundAClosingCirclePastAShortItem)
{
    // A rectangle with a chamfer of 0.14 at one corner, walked with gap
    // 1.5875: the junction at the chamfer's end lies within 1.3 gaps of where
    // the walk entered it, so the walk goes round the closing circle about
    // the chamfer's start and meets the bottom edge 1.4 gaps away (at
    // x = 20 - sqrt(2.2225^2 - 0.1^2)); the loop still closes on the
    // chamfered rectangle.
    doc_scope d(polyline({{0, 0}, {19.9f, 0}, {20, 0.1f}, {20, 10}, {0, 10}}, true));
    zitem* p = path_follow_try(d.doc, d.doc->root, zcoord_tag{5, 0.05f}, nullptr, 1.5875f);
    list_holder h(p);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(closed_chain(p));
    EXPECT_NEAR(std::fabs(path_signed_area(p)), 200.0 - 0.005, 0.01);
    const float met = 20.0f - std::sqrt(2.2225f * 2.2225f - 0.01f);
    bool split = false;
    for (const zitem* it = p; it != nullptr; it = it->link) {
        EXPECT_LT(it->type, 32764);
        const zcoord_tag s = item_start_point_val(it);
        split = split || (std::fabs(s.x - met) < 1e-3f && std::fabs(s.y) < 1e-4f);
    }
    EXPECT_TRUE(split);
}

// The clean-up of a finished path at its gap pieces: a piece walked the
// wrong way round (its start, not its end, where the next one starts, after a
// closing line) is turned and joined; a lone item between two gap pieces is
// turned when that brings its start nearer the item before.
TEST(PathFollow, FinishTurnsItemsWalkedTheWrongWayAtGaps)
{
    state_scope state;
    struct result {
        std::vector<zcoord_tag> ends;   // start and end of every item
        bool operator==(const std::vector<zcoord_tag>& w) const
        {
            if (w.size() != ends.size()) return false;
            for (size_t i = 0; i < w.size(); ++i)
                if (!point_same(&w[i], &ends[i])) return false;
            return true;
        }
    };
    auto finish = [](zitem* path, float gap) {
        zpathstate.path = path;
        path_finish(gap);
        result r;
        for (const zitem* it = zpathstate.path; it != nullptr; it = it->link) {
            r.ends.push_back(item_start_point_val(it));
            r.ends.push_back(item_end_point_val(it));
        }
        itemlist_free(&zpathstate.path);
        return r;
    };
    // A runs from the joint with B away from it; a closing line (type 32764)
    // stands between them.
    result got = finish(chain({line(0, 0, 0, -5), line(0, -5, 0, 0, 32764), line(0, 0, 10, 0)}), 0.5f);
    EXPECT_TRUE(got == (std::vector<zcoord_tag>{{0, -5}, {0, 0}, {0, 0}, {10, 0}}));
    // B between two gap pieces runs away from A: it is turned; the first gap
    // piece becomes a line from A's end to B's start, and at the second B's
    // end meets C's carrier, where C now begins.
    got = finish(chain({line(0, 0, 10, 0), line(10, 0, 10.3f, 0, 32765), line(20, 0, 10.3f, 0.2f),
                        line(20, 0, 20.3f, 0, 32765), line(20.3f, 0, 30, 0)}),
                 0.5f);
    EXPECT_TRUE(got == (std::vector<zcoord_tag>{{0, 0}, {10, 0}, {10, 0}, {10.3f, 0.2f}, {10.3f, 0.2f}, {20, 0},
                                                {20, 0}, {30, 0}}));
}

// On a construction circle the walk goes on round the circle rather than
// take a candidate only when the candidate turns back by more than a right
// angle plus the circle's own turn: a candidate leaving the circle almost
// along it is taken.
TEST(PathFollow, OnAConstructionCircleANearlyTangentCandidateIsTaken)
{
    state_scope state;
    zpathstate.side = PATH_KEEP_RIGHT;
    zpathstate.path_type = PATH_TYPE_PLAIN;
    zpathstate.path = nullptr;
    // K: a counter-clockwise construction circle of radius 0.5 about the
    // origin; X its point (0.5, 0), where it runs along +y.
    zitem* k = nullptr;
    item_new(&k, TCONLINE);
    k->mode = 1;
    item_as_conline(k)->mode = 1;
    item_as_conline(k)->point = {0, 0};
    item_as_conline(k)->vector = {0.5f, 0};
    const zcoord_tag x{0.5f, 0};
    // The candidate leaves X turned 0.05 rad to the right of K's direction.
    const float th = 0.05f;
    zitem* cl = line(0.5f, 0, 0.5f + 10 * std::sin(th), 10 * std::cos(th));
    zpathcand* c = pathcand_new();
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->seg = item_as_line(cl)->seg;
    c->junction = x;
    c->junction_along = 0;
    c->start = x;
    c->start_along = 0;
    c->type = 1;
    c->pointage = 2;
    item_free(&cl);
    zitem* next = pathcand_choose(0.01f, &k, c, x, 0.0f, nullptr, false);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->kind, TLINE);
    EXPECT_NEAR(item_as_line(next)->seg.end.y, 10 * std::cos(th), 1e-3);
    item_free(&next);
    item_free(&k);
    pathcand_list_release(&c);
    itemlist_free(&zpathstate.path);
    zpathstate.side = PATH_KEEP_LEFT;
}

// On a counter-clockwise arc the sides of the current item swap for the
// candidates that begin beside it: keeping right, one that begins outside
// the arc (to the right of travel) competes only as the other side's best
// and does not take the turn from a candidate that leaves the joint itself.
TEST(PathFollow, BesideACounterClockwiseArcTheSidesSwap)
{
    state_scope state;
    zpathstate.side = PATH_KEEP_RIGHT;
    zpathstate.path_type = PATH_TYPE_PLAIN;
    zpathstate.path = nullptr;
    const float pi = 3.14159265f;
    zitem* k = arc(0, 0, 10, -pi / 6, pi / 6);   // ends at (10, 0) running along +y
    const zcoord_tag x{10, 0};
    auto cand = [&x](const zcoord_tag& q, float angle) {
        zitem* l = line(q.x, q.y, q.x + 10 * std::cos(angle), q.y + 10 * std::sin(angle));
        zpathcand* c = pathcand_new();
        std::memset(static_cast<void*>(c), 0, sizeof *c);
        c->seg = item_as_line(l)->seg;
        c->junction = x;
        c->junction_along = 10 * 3.14159265f / 6;
        c->start = q;
        c->type = 1;
        c->pointage = 2;
        item_free(&l);
        return c;
    };
    zpathcand* at_joint = cand(x, -pi / 6);             // turns right by 120 degrees at X
    zpathcand* beside = cand({10.1f, 0}, -pi / 3);      // begins 0.1 outside, turns right by 150 degrees
    at_joint->next = beside;
    zitem* next = pathcand_choose(0.01f, &k, at_joint, x, 10 * pi / 6, nullptr, false);
    ASSERT_NE(next, nullptr);
    const zcoord_tag s = item_start_point_val(next);
    EXPECT_NEAR(s.x, 10.0f, 1e-4);
    EXPECT_NEAR(s.y, 0.0f, 1e-4);
    EXPECT_EQ(itemlist_count(zpathstate.path), 1);   // K only: no gap line to the other candidate
    item_free(&next);
    item_free(&k);
    pathcand_list_release(&at_joint);
    itemlist_free(&zpathstate.path);
    zpathstate.side = PATH_KEEP_LEFT;
}

namespace {

// The candidate search at junctions on a current item K from (0,0) to
// (10,0), the walk having entered K at its start with the reach of gap 1.
struct cand_search_scope {
    state_scope st;
    zpathstate_tag saved = zpathstate;
    zitem* k = line(0, 0, 10, 0);
    zpathcandsearch s{};
    explicit cand_search_scope(bool check)
    {
        zpathstate.path = nullptr;
        zpathstate.path_type = PATH_TYPE_PLAIN;
        zpathstate.current = k;
        zpathstate.current_start = zcoord_tag{0, 0};
        zpathstate.reach = 1.3f;
        zpathstate.start_line = 0;
        s.k = k;
        s.ks = item_as_line(k)->seg;
        s.best = 1e20f;
        s.check = check;
    }
    ~cand_search_scope()
    {
        pathcand_list_release(&s.list);
        item_free(&k);
        zpathstate = saved;
    }
    // A junction at x on K with the source item's segment through it.
    void add(float x, zitem* source)
    {
        s.source = source;
        zgeomline_tag cs{};
        if (source->kind == TCONLINE)
            seg_from_conline(item_as_conline(source), &cs);
        else
            cs = item_as_line(source)->seg;
        pathcand_add(zcoord_tag{x, 0}, x, zcoord_tag{x, 0}, 0.0f, cs, &s);
    }
    int records() const
    {
        int n = 0;
        for (const zpathcand* c = s.list; c != nullptr; c = c->next)
            ++n;
        return n;
    }
};

}  // namespace

TEST(PathFollow, AJunctionMovesOnlyToOneMoreThanTheToleranceNearer)
{
    // Crossings within the point tolerance of the best junction join it and
    // leave it where it is; one plainly nearer starts the list anew.
    {
        cand_search_scope sc(false);
        list_holder src(line(5, -5, 5, 5));
        sc.add(5.0f, src.items);
        sc.add(4.997f, src.items);
        EXPECT_FLOAT_EQ(sc.s.best, 5.0f);
        EXPECT_FLOAT_EQ(sc.s.best_point.x, 5.0f);
        EXPECT_EQ(sc.records(), 2);
        sc.add(4.99f, src.items);
        EXPECT_FLOAT_EQ(sc.s.best, 4.99f);
        EXPECT_FLOAT_EQ(sc.s.best_point.x, 4.99f);
        EXPECT_EQ(sc.records(), 1);
        EXPECT_EQ(sc.s.counter, 1);
    }

    // Junctions put back behind the walk (at K's length past their place)
    // take over the best as soon as they are nearer at all.
    cand_search_scope back(true);
    list_holder a(line(0.5f, -5, 0.5f, 5)), b(line(0.497f, -5, 0.497f, 5));
    back.add(0.5f, a.items);
    back.add(0.497f, b.items);
    EXPECT_FLOAT_EQ(back.s.best, 10.497f);
    EXPECT_FLOAT_EQ(back.s.best_point.x, 0.497f);
    EXPECT_EQ(back.records(), 1);
}

TEST(PathFollow, OnlyLinesAndArcsArePutBackBehindTheWalk)
{
    // A junction just past where the walk entered K lies behind it: on a
    // line it counts at K's length past its place, on a construction line
    // it stays where it is.
    struct row {
        const char* what;
        zitem* source;
        float best;
    };
    const row rows[] = {
        {"line", line(0.5f, -5, 0.5f, 5), 10.5f},
        {"construction line", conline({0.5f, -5}, {0, 1}), 0.5f},
    };
    for (const row& r : rows) {
        list_holder src(r.source);
        cand_search_scope sc(true);
        sc.add(0.5f, r.source);
        EXPECT_FLOAT_EQ(sc.s.best, r.best) << r.what;
        EXPECT_EQ(sc.records(), 1) << r.what;
    }
}
