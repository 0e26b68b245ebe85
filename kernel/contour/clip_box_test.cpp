// Tests of item clipping to a box: lines slab by slab, arcs and circles at
// their edge crossings, beziers by parameter, texts whole, construction
// items made real, lists, and the clip stage of processed scans.

#include "kernel/contour/clip_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"

namespace {

// Checks the box clipping of single items and lists, the clip stage of processed scans and the
// cutting of fill lists to outlines, against coordinates and counts worked out by hand. Most cases
// use the shared square from 0 to 10 in both directions. An item goes to item_clip_to_box together
// with an empty list, and the test then reads that list: no entry means dropped, the same pointer
// means the item itself was kept, and further entries are extra pieces. The clip may shorten an
// item in place, so whatever is needed of the original is read or copied first.
const zsize_tag box10{0, 10, 0, 10};

using contour_test::list_holder;

// A plain cut line: type 14, no pointage.
zitem* line_item(float x1, float y1, float x2, float y2)
{
    return contour_test::line(x1, y1, x2, y2, 14, 0);
}

// A point must lie in the box grown by tol and also near one of the four edges. The edge test
// alone would accept (0, 50), which is on the left edge's extension. With the default tol,
// (10.004, 3) still counts as on the right edge of box10.
bool on_box_edge(const zcoord_tag& p, const zsize_tag& b, float tol = 0.005f)
{
    bool in = p.x > b.xmin - tol && p.x < b.xmax + tol && p.y > b.ymin - tol && p.y < b.ymax + tol;
    bool edge = std::fabs(p.x - b.xmin) < tol || std::fabs(p.x - b.xmax) < tol || std::fabs(p.y - b.ymin) < tol ||
                std::fabs(p.y - b.ymax) < tol;
    return in && edge;
}

TEST(ClipBox, Lines)
{
    struct row {
        const char* name;
        float x1, y1, x2, y2;
        bool kept;
        float ex1, ey1, ex2, ey2;
    };
    // The corner-cutting row runs along x + y = 3, so it meets the left edge at (0, 3) and the
    // bottom edge at (3, 0). The last row runs along x + y = 25 and passes the corner (10, 10),
    // whose sum is 20; its extent overlaps the box, so comparing extents alone would not drop it.
    const row rows[] = {
        {"across", -5, 5, 15, 5, true, 0, 5, 10, 5},
        {"diagonal through two corners", -5, -5, 15, 15, true, 0, 0, 10, 10},
        {"along the bottom edge", 0, 0, 10, 0, true, 0, 0, 10, 0},
        {"inside", 2, 2, 8, 3, true, 2, 2, 8, 3},
        {"cutting a corner", -5, 8, 8, -5, true, 0, 3, 3, 0},
        {"ending inside", 5, 5, 5, 20, true, 5, 5, 5, 10},
        {"above", -5, 12, 5, 20, false, 0, 0, 0, 0},
        {"passing a corner outside", 5, 20, 20, 5, false, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zitem* it = line_item(r.x1, r.y1, r.x2, r.y2);
        list_holder out;
        item_clip_to_box(it, &box10, &out.items);
        if (!r.kept) {
            EXPECT_EQ(out.items, nullptr);
            continue;
        }
        ASSERT_EQ(out.items, it);  // the item itself is the piece
        EXPECT_EQ(out.items->link, nullptr);
        const zgeomline_tag& s = item_as_line(out.items)->seg;
        EXPECT_NEAR(s.start.x, r.ex1, 1e-5);
        EXPECT_NEAR(s.start.y, r.ey1, 1e-5);
        EXPECT_NEAR(s.end.x, r.ex2, 1e-5);
        EXPECT_NEAR(s.end.y, r.ey2, 1e-5);
        // The stored length must follow the moved ends: for the diagonal row it falls from about
        // 28.28 to about 14.14.
        EXPECT_NEAR(s.length, point_dist(r.ex1, r.ey1, r.ex2, r.ey2), 1e-5);
        EXPECT_EQ(out.items->type, 14);
    }
}

TEST(ClipBox, CircleLargerThanTheBoxGivesFourCornerArcs)
{
    // The radius 6 exceeds the distance 5 to each edge but not the 7.07 or so to each corner, so
    // the circle leaves through all four edges and stays inside only near the corners.
    zitem* it = contour_test::arc(5, 5, 6, 0, geom_2pi);
    list_holder out;
    item_clip_to_box(it, &box10, &out.items);
    ASSERT_EQ(itemlist_count(out.items), 4);
    float total = 0.0f;
    for (zitem* p = out.items; p; p = p->link) {
        const zgeomline_tag& s = item_as_line(p)->seg;
        EXPECT_EQ(s.radius, 6.0f);
        EXPECT_GT(s.sweep, 0.0f);
        EXPECT_TRUE(on_box_edge(s.start, box10));
        EXPECT_TRUE(on_box_edge(s.end, box10));
        EXPECT_NEAR(s.length, s.sweep * 6.0f, 1e-4);
        zcoord_tag mid;
        // Ends on the edges would also fit the arcs outside the box; the mid point shows that the
        // inner ones were kept.
        seg_point_at(&s, 0.5f * s.length, &mid);
        EXPECT_TRUE(box_contains_point(&mid, &box10, 0.0f));
        total += s.length;
    }
    // Each corner arc spans the angle between the crossings of two edges.
    const float gap = 2.0f * std::acos(5.0f / 6.0f);  // outside part at each edge
    // acos(5 / 6) is about 0.586, so each edge hides about 1.171 radians; the four together leave
    // about 1.598 of the full turn, a length of about 9.59.
    EXPECT_NEAR(total, 6.0f * (geom_2pi - 4.0f * gap), 1e-3);
}

TEST(ClipBox, ArcsCutAtTheEdgeOrKeptWhole)
{
    // An upper half circle about (5, 8) leaves through the top edge and comes back.
    zitem* half = contour_test::arc(5, 8, 5, 0, geom_pi);
    list_holder out;
    item_clip_to_box(half, &box10, &out.items);
    ASSERT_EQ(itemlist_count(out.items), 2);
    // The circle meets y = 10 where (x - 5)^2 = 25 - 4 = 21, at about x = 9.583 and x = 0.417.
    const float dx = std::sqrt(21.0f);
    const zgeomline_tag& a = item_as_line(out.items)->seg;
    const zgeomline_tag& b = item_as_line(out.items->link)->seg;
    // The pieces come in the arc's own direction: the first rises from (10, 8) to the top edge,
    // the second comes down to (0, 8). Those outer ends lie on the side edges and must not be
    // lost.
    EXPECT_NEAR(a.start.x, 10.0f, 1e-4);
    EXPECT_NEAR(a.end.x, 5.0f + dx, 1e-3);
    EXPECT_NEAR(a.end.y, 10.0f, 1e-3);
    EXPECT_NEAR(b.start.x, 5.0f - dx, 1e-3);
    EXPECT_NEAR(b.start.y, 10.0f, 1e-3);
    EXPECT_NEAR(b.end.x, 0.0f, 1e-4);
    // Inside the box an arc stays whole; outside it is dropped.
    zitem* inside = contour_test::arc(5, 5, 2, 0, 1.0f);
    list_holder kept;
    item_clip_to_box(inside, &box10, &kept.items);
    ASSERT_EQ(kept.items, inside);
    // The exact comparison holds only if the sweep was not computed anew for an arc that needs no
    // cut.
    EXPECT_EQ(item_as_line(kept.items)->seg.sweep, 1.0f);
    zitem* away = contour_test::arc(30, 30, 2, 0, 1.0f);
    list_holder gone;
    item_clip_to_box(away, &box10, &gone.items);
    EXPECT_EQ(gone.items, nullptr);
}

TEST(ClipBox, BezierBulgingThroughOneEdgeGivesTwoPieces)
{
    // The arch peaks at (5, 7.5); the box's top edge is at y = 5.
    const zsize_tag box{-1, 11, -1, 5};
    // The other three edges stay one unit clear of the arch, so only the top edge can cut it.
    zitem* arch = contour_test::bezier({0, 0}, {0, 10}, {10, 10}, {10, 0});
    zpcurve form;
    // The whole curve's form is taken before the clip, because the arch item may come back as the
    // first piece with other control points.
    item_to_pcurve(arch, &form);
    list_holder out;
    item_clip_to_box(arch, &box, &out.items);
    ASSERT_EQ(itemlist_count(out.items), 2);
    const zbezier* a = item_as_bezier(out.items);
    const zbezier* b = item_as_bezier(out.items->link);
    EXPECT_EQ(a->start.x, 0.0f);
    EXPECT_NEAR(a->end.y, 5.0f, 0.005f);
    EXPECT_NEAR(b->start.y, 5.0f, 0.005f);
    EXPECT_NEAR(b->end.x, 10.0f, 1e-5);
    // The pieces are the arch's own curve.
    zpcurve piece;
    item_to_pcurve(out.items, &piece);
    // The arch's height is 30t(1 - t); setting it to 5 gives t(1 - t) = 1/6, whose smaller root is
    // about 0.211.
    const float t1 = (1.0f - std::sqrt(1.0f / 3.0f)) / 2.0f;
    zcoord_tag p, q;
    pcurve_point_at(&piece, 0.5f, &p);
    // The first piece covers the arch from 0 to t1, so its middle is the arch's point at t1 / 2,
    // about 0.106.
    pcurve_point_at(&form, 0.5f * t1, &q);
    EXPECT_NEAR(p.x, q.x, 0.005f);
    EXPECT_NEAR(p.y, q.y, 0.005f);
}

TEST(ClipBox, BezierInsideIsWholeAndOutsideDropped)
{
    zitem* inside = contour_test::bezier({1, 1}, {1, 5}, {5, 5}, {5, 1});
    list_holder out;
    item_clip_to_box(inside, &box10, &out.items);
    ASSERT_EQ(out.items, inside);
    EXPECT_EQ(item_as_bezier(out.items)->control1.y, 5.0f);
    zitem* outside = contour_test::bezier({20, 1}, {20, 5}, {25, 5}, {25, 1});
    list_holder gone;
    item_clip_to_box(outside, &box10, &gone.items);
    EXPECT_EQ(gone.items, nullptr);
}

TEST(ClipBox, TextsPassWholeOrAreDropped)
{
    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    zplottext* pt = item_as_text(t);
    pt->size = 2.0f;
    pt->pos = {3, 3};
    pt->width = 6.0f;
    pt->height = 2.0f;
    pt->just = 6;
    zsize_tag e;
    item_extent_ex(nullptr, t, false, &e);
    // The boxes below are built from this extent and mean nothing if it is empty, so the test
    // stops here.
    ASSERT_LT(e.xmin, e.xmax);
    // A box that only touches the text's box along an edge drops it.
    const zsize_tag touching{e.xmax, e.xmax + 5, e.ymin, e.ymax};
    // The first clip takes its item over, so it gets a copy and the text itself stays for the
    // second clip.
    zitem* copy = item_copy(t);
    list_holder gone;
    item_clip_to_box(copy, &touching, &gone.items);
    EXPECT_EQ(gone.items, nullptr);
    // An overlap of 0.1 is enough to keep the text, and it returns as the same item because texts
    // are not cut.
    const zsize_tag overlapping{e.xmax - 0.1f, e.xmax + 5, e.ymin, e.ymax};
    list_holder kept;
    item_clip_to_box(t, &overlapping, &kept.items);
    EXPECT_EQ(kept.items, t);
}

TEST(ClipBox, ConstructionItemsBecomeRealLinesAndArcs)
{
    zitem* c = nullptr;
    item_new(&c, TCONLINE);
    c->type = 5;  // mode 0: a straight construction line
    item_as_conline(c)->point = {5, 5};
    item_as_conline(c)->vector = {1, 1};
    list_holder out;
    item_clip_to_box(c, &box10, &out.items);
    ASSERT_NE(out.items, nullptr);
    ASSERT_EQ(out.items->kind, TLINE);
    // Only the kind changes; the type 5 set above has to survive the conversion.
    EXPECT_EQ(out.items->type, 5);
    EXPECT_EQ(out.items->pointage, 0);
    // The line through (5, 5) along (1, 1) meets the box at the corners (0, 0) and (10, 10).
    EXPECT_TRUE(on_box_edge(item_as_line(out.items)->seg.start, box10));
    EXPECT_TRUE(on_box_edge(item_as_line(out.items)->seg.end, box10));
    // A construction circle wider than the box: its arcs inside.
    zitem* circle = nullptr;
    item_new(&circle, TCONLINE);
    circle->mode = 1;
    item_as_conline(circle)->point = {5, 5};
    item_as_conline(circle)->vector = {6, 0};
    list_holder arcs;
    item_clip_to_box(circle, &box10, &arcs.items);
    // This is the radius 6 circle about (5, 5) of the earlier test, so the same four corner arcs
    // are expected.
    EXPECT_EQ(itemlist_count(arcs.items), 4);
    // Type 98 is always dropped.
    zitem* marker = nullptr;
    item_new(&marker, TCONLINE);
    marker->type = 98;
    item_as_conline(marker)->point = {5, 5};
    // The line would cross the box through (5, 5), so only its type can be the reason for dropping
    // it.
    item_as_conline(marker)->vector = {1, 0};
    list_holder none;
    item_clip_to_box(marker, &box10, &none.items);
    EXPECT_EQ(none.items, nullptr);
}

TEST(ClipBox, ListsKeepOrderAndPassOtherKindsWhole)
{
    zitem* list = nullptr;
    itemlist_append(&list, line_item(-5, 5, 15, 5));
    itemlist_append(&list, line_item(20, 20, 30, 30));
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    itemlist_append(&list, arrow);
    zitem* win = nullptr;
    item_new(&win, TFILEWIN);
    itemlist_append(&list, win);
    itemlist_append(&list, contour_test::arc(5, 5, 6, 0, geom_2pi));
    list_holder out;
    out.items = items_clip_to_box(list, &box10);
    // One clipped line, the arrow, the file window and four arcs make 7; the line from (20, 20)
    // leaves nothing.
    ASSERT_EQ(itemlist_count(out.items), 7);
    EXPECT_EQ(out.items->kind, TLINE);
    // Comparing pointers shows that the arrow was relinked right behind the first line, not
    // replaced by a copy.
    EXPECT_EQ(out.items->link, arrow);
    EXPECT_EQ(arrow->link, win);
    EXPECT_EQ(win->link->kind, TLINE);
}

TEST(ClipBox, ClipStageCopiesIncludesInsideTheBoxWhole)
{
    zclipstage stage{box10, nullptr};
    clipstage_counters_new(&stage);
    ASSERT_EQ(stage.depths[0], 0);
    ASSERT_EQ(stage.depths[1], 0);
    zchainnode* node = nullptr;
    chainnode_alloc(&node);
    list_holder in;
    auto section = [&](float x0, float x1) {
        zitem* s = item_new_section();
        item_as_section(s)->extent = zsize_tag{x0, x1, 0, 10};
        itemlist_append(&in.items, s);
    };
    auto null_item = [&]() {
        zitem* n = nullptr;
        item_new(&n, TNULL);
        itemlist_append(&in.items, n);
    };
    section(-50, 50);                                  // the design itself (depth 1): clipped
    itemlist_append(&in.items, line_item(-5, 5, 15, 5));
    // The extent 2 to 8 by 0 to 10 touches the top and bottom edges and still counts as inside.
    // The line below it runs out to x = 15, which shows that the stage judges by the section's
    // extent and not by each item.
    section(2, 8);                                     // an include inside the box: whole
    itemlist_append(&in.items, line_item(-5, 6, 15, 6));
    null_item();
    itemlist_append(&in.items, line_item(-5, 7, 15, 7));  // clipped again
    null_item();
    for (zitem* it = in.items; it; it = it->link) clipstage_item(&stage, node, it);
    std::vector<float> xs;
    for (zitem* it = node->items; it; it = it->link)
        if (it->kind == TLINE) xs.push_back(item_as_line(it)->seg.start.x);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_EQ(xs[0], 0.0f);
    EXPECT_EQ(xs[1], -5.0f);
    EXPECT_EQ(xs[2], 0.0f);
    // Two sections, two closing null items and three lines: the stage passes the structure on
    // along with the content.
    EXPECT_EQ(itemlist_count(node->items), 7);
    // Each section has met its closing null item, so both depths are back where they started.
    EXPECT_EQ(stage.depths[1], 0);
    EXPECT_EQ(stage.depths[0], 0);
    itemlist_free(&node->items);
    chainnode_list_free(&node);
    clipstage_counters_free(&stage);
}

}  // namespace

TEST(FillsClip, FilledRunAndLinesAgainstAnOutline)
{
    contour_test::state_scope state;
    using contour_test::line;
    zitem* outline = contour_test::polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // A filled run of class 1001 over the whole square, then a class-5 line across it.
    zitem* fills = item_new_section();
    fills->sclass = 1001;
    itemlist_concat(contour_test::polyline({{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}, true), &fills);
    zitem* end = nullptr;
    item_new(&end, TNULL);
    itemlist_append(&fills, end);
    zitem* head = item_new_section();
    head->sclass = 5;
    itemlist_append(&fills, head);
    itemlist_append(&fills, line(-5, 5, 15, 5, 5));
    zitem* end2 = nullptr;
    item_new(&end2, TNULL);
    itemlist_append(&fills, end2);
    int number = 0;
    fills_clip_to_outlines(outline, &number, &fills);
    // One section per run: the filled one and the line's.
    EXPECT_EQ(number, 2);
    std::vector<std::string> heads;
    std::vector<int> counts;
    double area = 0, length = 0;
    for (zitem* it = fills; it != nullptr; it = it->link) {
        if (it->kind == TSECTION) {
            heads.push_back(std::string(item_as_section(it)->name, 10) + "/" + std::to_string(it->sclass) + "/" +
                            std::to_string(item_as_section(it)->stroke));
            counts.push_back(0);
        } else if (it->kind == TLINE) {
            // This relies on a section coming before the first line; otherwise counts would be
            // empty here.
            counts.back()++;
            // Only lines under the second heading are added up, so the filled run's border stays
            // out of the length.
            if (heads.size() == 2) length += item_length(it);
        }
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"F1        /1001/10", "L2        /5/0"}));
    // The filled square covers the whole outline, so its clipped region is the outline's own four
    // sides. The line of length 20 loses its middle 10 and leaves two pieces of 5.
    EXPECT_EQ(counts, (std::vector<int>{4, 2}));
    EXPECT_NEAR(length, 10.0, 0.05);
    (void)area;
    itemlist_free(&fills);
    itemlist_free(&outline);
}
