// Tests of the hatch-row clip: on holed regions of lines and arcs, turned to
// several angles, it must give what the general clip of chain_clip_by_loops
// gives, piece for piece, including rows through vertices, along edges and
// tangent to arcs.

#include "kernel/contour/hatch_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/section_region.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

using namespace contour_test;

namespace {

// The loop groups and rows that section_hatch clips: the outline turned by
// minus the angle, built into joined loop groups, and rows across its box
// at the spacing, alternately reversed.
void hatch_inputs(zitem* outline, double angle, double spacing, zloop** loops, zitem** rows)
{
    ztransform_tag turn;
    xform_rotation_d(-angle, &turn);
    itemlist_transform(&turn, outline);
    zitemtree* tree = loop_tree_build(outline);
    const zsize_tag box = tree->extent;
    zitem* rest = nullptr;
    float area_a = 0, area_b = 0;
    int32_t open = 0;
    int16_t count = 0, stroke = 0;
    loops_build(0, 0.005f, &tree, &rest, &area_a, &area_b, &open, loops, &count, &stroke);
    itemlist_free(&rest);
    if (tree != nullptr) itemtree_free(&tree);
    looplist_join_groups(*loops);
    zitem* tail = nullptr;
    *rows = nullptr;
    for (int k = 1;; ++k) {
        const double y = static_cast<double>(box.ymin) + k * spacing;
        if (y >= box.ymax) break;
        const zcoord_tag left{box.xmin, static_cast<float>(y)}, right{box.xmax, static_cast<float>(y)};
        zitem* r = k % 2 == 1 ? line(left.x, left.y, right.x, right.y) : line(right.x, right.y, left.x, left.y);
        itemlist_append_tail(r, rows, &tail);
    }
}

zloop* loops_copy(const zloop* list)
{
    zloop* out = nullptr;
    for (const zloop* l = list; l != nullptr; l = l->next) {
        zloop* c = nullptr;
        loop_new(&c);
        c->items = itemlist_copy(l->items);
        c->group = l->group;
        c->kind = l->kind;
        looplist_append(c, &out);
    }
    return out;
}

std::string describe(const zitem* it)
{
    std::ostringstream o;
    zcoord_tag s, e;
    item_end_points(it, &s, &e);
    o << "(" << s.x << "," << s.y << ")-(" << e.x << "," << e.y << ") type " << it->type;
    return o.str();
}

// Clips the outline's rows both ways and compares the pieces.
void expect_same_clip(zitem* outline, double angle, double spacing, const std::string& what)
{
    zloop* loops = nullptr;
    zitem* rows = nullptr;
    hatch_inputs(outline, angle, spacing, &loops, &rows);
    zitem* general = chain_clip_by_loops(zcliploopsargs{loops_copy(loops), itemlist_copy(rows)});
    zitem* fast = hatch_rows_clip_by_loops(loops, rows);
    int i = 0;
    const zitem* a = general;
    const zitem* b = fast;
    for (; a != nullptr && b != nullptr; a = a->link, b = b->link, ++i) {
        zcoord_tag as, ae, bs, be;
        item_end_points(a, &as, &ae);
        item_end_points(b, &bs, &be);
        const float eps = 2e-4f;
        const bool same = std::fabs(as.x - bs.x) <= eps && std::fabs(as.y - bs.y) <= eps &&
                          std::fabs(ae.x - be.x) <= eps && std::fabs(ae.y - be.y) <= eps && a->type == b->type &&
                          a->pointage == b->pointage && a->subtype == b->subtype && a->line == b->line &&
                          a->kind == b->kind;
        if (!same) {
            ADD_FAILURE() << what << ": piece " << i << " general " << describe(a) << " rows " << describe(b);
            break;
        }
    }
    EXPECT_TRUE(a == nullptr && b == nullptr) << what << ": piece counts differ at " << i << " (general "
                                              << (a != nullptr ? describe(a) : "end") << ", rows "
                                              << (b != nullptr ? describe(b) : "end") << ")";
    itemlist_free(&general);
    itemlist_free(&fast);
}

zitem* ring(const std::vector<zcoord_tag>& pts, bool reversed = false)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const zcoord_tag& p = pts[reversed ? n - 1 - i : i];
        const zcoord_tag& q = pts[reversed ? (2 * n - 2 - i) % n : (i + 1) % n];
        itemlist_append_tail(line(p.x, p.y, q.x, q.y), &head, &tail);
    }
    return head;
}

zitem* rect(float x0, float y0, float x1, float y1)
{
    return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// A rectangle with corners rounded by quarter arcs of radius r.
zitem* rounded(float x0, float y0, float x1, float y1, float r)
{
    const float h = static_cast<float>(M_PI / 2);
    return chain({line(x0 + r, y0, x1 - r, y0), arc(x1 - r, y0 + r, r, -h, h), line(x1, y0 + r, x1, y1 - r),
                  arc(x1 - r, y1 - r, r, 0, h), line(x1 - r, y1, x0 + r, y1), arc(x0 + r, y1 - r, r, h, h),
                  line(x0, y1 - r, x0, y0 + r), arc(x0 + r, y0 + r, r, 2 * h, h)});
}

// A circle of two half arcs, clockwise when asked.
zitem* circle(float cx, float cy, float r, bool clockwise)
{
    const float pi = static_cast<float>(M_PI);
    return clockwise ? chain({arc(cx, cy, r, 0, -pi), arc(cx, cy, r, -pi, -pi)})
                     : chain({arc(cx, cy, r, 0, pi), arc(cx, cy, r, pi, pi)});
}

// A comb of n teeth: every row across the teeth is cut again and again in
// order along it.
zitem* comb(int n)
{
    std::vector<zcoord_tag> pts{{0, 0}};
    for (int i = 0; i < n; ++i) {
        const float x = 2.0f * i;
        pts.push_back({x + 1.0f, 0.0f});
        pts.push_back({x + 1.0f, 9.0f});
        pts.push_back({x + 2.0f, 9.0f});
        pts.push_back({x + 2.0f, 0.0f});
    }
    pts.push_back({2.0f * n + 1.0f, 0.0f});
    pts.push_back({2.0f * n + 1.0f, -3.0f});
    pts.push_back({0.0f, -3.0f});
    pts.push_back({0.0f, 0.0f});
    pts.pop_back();
    return ring(pts);
}

zitem* joined(std::initializer_list<zitem*> parts)
{
    zitem* out = nullptr;
    for (zitem* p : parts) itemlist_concat(p, &out);
    return out;
}

}  // namespace

TEST(HatchRows, RandomHoledStarsMatchTheGeneralClip)
{
    state_scope state;
    std::mt19937 rng(40);
    for (int round = 0; round < 12; ++round) {
        zitem* outline = ring(star(rng, 0, 0, 35, 50, 30));
        itemlist_concat(ring(star(rng, -12, 3, 5, 9, 11), true), &outline);
        itemlist_concat(ring(star(rng, 14, -6, 4, 8, 7), true), &outline);
        itemlist_concat(ring(star(rng, 6, 20, 3, 6, 5)), &outline);   // a hole drawn the same way round
        const double angle = std::uniform_real_distribution<double>(0.0, M_PI)(rng);
        const double spacing = std::uniform_real_distribution<double>(0.3, 2.0)(rng);
        expect_same_clip(outline, angle, spacing, "star round " + std::to_string(round));
    }
}

TEST(HatchRows, RowsThroughVerticesAlongEdgesAndTangentToArcs)
{
    state_scope state;
    struct clip_case {
        const char* what;
        zitem* (*outline)();
        double angle;
        double spacing;
    };
    const clip_case cases[] = {
        // Rows at whole heights run along the holes' top and bottom edges.
        {"square holes on the rows", [] { return joined({rect(0, 0, 100, 100), rect(15, 15, 25, 25),
                                                         rect(45, 15, 55, 25), rect(15, 45, 25, 75)}); },
         0.0, 1.0},
        {"square holes on the rows, quarter turn", [] { return joined({rect(0, 0, 100, 100), rect(15, 15, 25, 25),
                                                                        rect(45, 15, 55, 25)}); },
         M_PI / 2, 1.0},
        {"square holes, half spacing at 45 degrees", [] { return joined({rect(0, 0, 40, 40), rect(10, 10, 12, 12),
                                                                          rect(20, 25, 22, 27)}); },
         M_PI / 4, 0.5},
        // Diamond holes whose left and right corners lie on rows.
        {"diamond holes", [] { return joined({rect(0, 0, 50, 50),
                                              polyline({{10, 20}, {15, 15}, {20, 20}, {15, 25}}, true),
                                              polyline({{30, 30}, {33, 27}, {36, 30}, {33, 33}}, true)}); },
         0.0, 1.0},
        // A hole touching the outline at a corner, and a hole sharing part of its edge.
        {"touching holes", [] { return joined({rect(0, 0, 30, 30), polyline({{0, 0}, {5, 3}, {3, 5}}, true),
                                               rect(10, 0, 14, 4)}); },
         0.0, 0.5},
        // Two outlines side by side sharing an edge, one with a hole.
        {"outlines sharing an edge", [] { return joined({rect(0, 0, 10, 10), rect(10, 0, 20, 10),
                                                         rect(13, 3, 16, 6)}); },
         0.3, 0.7},
        // Rounded corners and a circular hole whose top and bottom touch rows.
        {"arcs tangent to rows", [] { return joined({rounded(0, 0, 100, 80, 10), circle(50, 40.5f, 9.5f, true)}); },
         0.0, 1.0},
        {"arcs turned", [] { return joined({rounded(0, 0, 100, 80, 10), circle(30, 30, 7, true),
                                            circle(70, 50, 5, false)}); },
         0.7, 0.9},
        {"comb", [] { return comb(60); }, 0.05, 0.7},
        // A slanted row set through a narrow slit between two holes.
        {"narrow slit", [] { return joined({rect(0, 0, 40, 20), rect(5, 5, 19.975f, 15), rect(20, 5, 35, 15)}); },
         0.01, 0.25},
    };
    for (const clip_case& c : cases) expect_same_clip(c.outline(), c.angle, c.spacing, c.what);
}

TEST(HatchRows, RowsOtherThanStraightAndLevelGoTheGeneralWay)
{
    state_scope state;
    zloop* loops = nullptr;
    zloop* l = nullptr;
    loop_new(&l);
    l->items = rect(0, 0, 10, 10);
    looplist_append(l, &loops);
    // A slanted chain: clipped as chain_clip_by_loops clips it.
    zitem* out = hatch_rows_clip_by_loops(loops, line(-5, -5, 15, 15));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->link, nullptr);
    zcoord_tag s, e;
    item_end_points(out, &s, &e);
    EXPECT_NEAR(s.x, 0.0f, 1e-3f);
    EXPECT_NEAR(e.x, 10.0f, 1e-3f);
    itemlist_free(&out);
}
