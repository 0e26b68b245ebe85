// Tests of the contour splitting along bend lines: chords cutting contours in
// two (checked against GEOS on random polygons), the chord's own splits, line
// ends moved onto band vertices, joint vertices carried across, rungs of
// joint polygons, and a kind-4 face divided along its bend lines.

#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bend_line_split.h"
#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

class BendSplitTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        design_ = folddesign_new();
        design_->caliper = 0.5f;
    }
    void TearDown() override
    {
        contourlist_free(&contours_);
        itemlist_free(&lines_);
        itemlist_free(&outline_);
        folddesign_free(&design_);
        Fold3dTest::TearDown();
    }
    // A closed contour through the points, every edge of the type.
    zcontour* contour(const std::vector<zcoord_tag>& pts, int type = 1, int kind = 0)
    {
        zitem* list = nullptr;
        for (size_t i = 0; i < pts.size(); ++i) {
            const zcoord_tag& a = pts[i];
            const zcoord_tag& b = pts[(i + 1) % pts.size()];
            itemlist_append(&list, line_item(a.x, a.y, b.x, b.y, type))->pointage = 0;
        }
        zcontour* c = contour_new();
        c->items = list;
        c->kind = static_cast<int16_t>(kind);
        itemlist_extent(list, &c->box);
        contourlist_append(c, &contours_);
        return c;
    }
    static std::vector<float> lengths(const zitem* list)
    {
        std::vector<float> v;
        for (const zitem* it = list; it; it = it->link)
            v.push_back(item_length(it));
        return v;
    }
    static bool closed(const zitem* chain)
    {
        for (const zitem* it = chain; it; it = it->link) {
            const zcoord_tag e = item_end_point_val(it);
            const zcoord_tag s = item_start_point_val(it->link ? it->link : chain);
            if (std::hypot(e.x - s.x, e.y - s.y) > 1e-3)
                return false;
        }
        return true;
    }

    zfolddesign* design_ = nullptr;
    zcontour* contours_ = nullptr;
    zitem* lines_ = nullptr;
    zitem* outline_ = nullptr;
};

TEST_F(BendSplitTest, LineSplitEvenCutsIntoEqualPiecesUpToEleven)
{
    struct row {
        float length, x;
        int pieces;
    };
    const row rows[] = {{9.5f, 2, 5}, {40, 2, 11}, {1.5f, 2, 1}, {4, 2, 3}, {5, 0, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.length);
        zitem* line = item_new_line_xy(0, 0, r.length, 0);
        line_split_even(r.x, line);
        const std::vector<float> got = lengths(line);
        ASSERT_EQ(got.size(), static_cast<size_t>(r.pieces));
        for (float len : got)
            EXPECT_NEAR(len, r.length / static_cast<float>(r.pieces), 1e-4);
        const zitem* last = line;
        while (last->link)
            last = last->link;
        EXPECT_NEAR(item_end_point_val(last).x, r.length, 1e-4);
        itemlist_free(&line);
    }
}

TEST_F(BendSplitTest, ChordSplitsOnlyWhereABendLineCrossesWellInside)
{
    // A chord of 10 along x; bend lines cross it at 0.4, 3 and 9.6.
    zitem* chord = item_new_line_xy(0, 0, 10, 0);
    lines_ = item_new_line_xy(0.4f, -1, 0.4f, 1);
    itemlist_append(&lines_, item_new_line_xy(3, -1, 3, 1));
    itemlist_append(&lines_, item_new_line_xy(9.6f, -1, 9.6f, 1));
    chord_split_at_bend_lines(lines_, chord);
    const std::vector<float> got = lengths(chord);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0], 3, 1e-4);
    EXPECT_NEAR(got[1], 7, 1e-4);
    itemlist_free(&chord);
}

TEST_F(BendSplitTest, ChordCutsAContourInTwoWhenBothEndsLieOnIt)
{
    struct row {
        float off;   // distance of the chord's ends from the contour
        bool cut;
    };
    const row rows[] = {{0.0f, true}, {0.1f, true}, {0.2f, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.off);
        contourlist_free(&contours_);
        zcontour* c = contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, 2);
        zcontour* after = contour({{20, 0}, {21, 0}, {21, 1}});
        zitem* chord = item_new_line_xy(5, -r.off, 5, 10 + r.off);
        EXPECT_EQ(contour_split_along_chord(chord, nullptr, 3.0f, c), r.cut);
        itemlist_free(&chord);
        if (!r.cut) {
            EXPECT_EQ(c->next, after);
            EXPECT_EQ(itemlist_count(c->items), 4);
            continue;
        }
        zcontour* other = c->next;
        ASSERT_NE(other, after);
        EXPECT_EQ(other->next, after);
        EXPECT_EQ(other->kind, 2);
        EXPECT_NEAR(path_signed_area(c->items), 50, 1e-3);
        EXPECT_NEAR(path_signed_area(other->items), 50, 1e-3);
        EXPECT_TRUE(closed(c->items));
        EXPECT_TRUE(closed(other->items));
        // Three old pieces and the new edge of 10 in four pieces of 2.5.
        EXPECT_EQ(itemlist_count(c->items), 7);
        EXPECT_NEAR(other->box.xmax, 5, 1e-3);
    }
}

// GEOS polygon of a closed chain of straight items.
GEOSGeometry* geos_polygon(GEOSContextHandle_t h, const zitem* chain)
{
    std::vector<zcoord_tag> pts;
    for (const zitem* it = chain; it; it = it->link)
        pts.push_back(item_start_point_val(it));
    pts.push_back(pts.front());
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
    for (size_t i = 0; i < pts.size(); ++i)
        GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(i), pts[i].x, pts[i].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0);
}

TEST_F(BendSplitTest, PiecesOfRandomPolygonsCutAlongLinesTileTheOriginal)
{
    std::mt19937 rng(89);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    GEOSContextHandle_t h = GEOS_init_r();
    int cuts = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        contourlist_free(&contours_);
        itemlist_free(&lines_);
        // A convex polygon of 5 to 12 vertices on an ellipse.
        const int n = 5 + static_cast<int>(unit(rng) * 8);
        const float rx = 10 + 30 * unit(rng);
        const float ry = 10 + 30 * unit(rng);
        std::vector<float> angles;
        for (int k = 0; k < n; ++k)
            angles.push_back(6.2831853f * unit(rng));
        std::sort(angles.begin(), angles.end());
        std::vector<zcoord_tag> pts;
        for (float a : angles)
            pts.push_back({rx * std::cos(a), ry * std::sin(a)});
        zcontour* c = contour(pts, round % 2 ? 1 : 2);
        GEOSGeometry* whole = geos_polygon(h, c->items);
        double area = 0;
        GEOSArea_r(h, whole, &area);
        // Parallel lines across the polygon, clipped to it.
        const float dir = 3.1415927f * unit(rng);
        const zcoord_tag u = {std::cos(dir), std::sin(dir)};
        const zcoord_tag nrm = {-u.y, u.x};
        const int nlines = 1 + static_cast<int>(unit(rng) * 5);
        for (int k = 0; k < nlines; ++k) {
            const float off = (unit(rng) - 0.5f) * std::min(rx, ry);
            zitem* line = item_new_line_xy(nrm.x * off - 100 * u.x, nrm.y * off - 100 * u.y,
                                           nrm.x * off + 100 * u.x, nrm.y * off + 100 * u.y);
            items_clip_by_region(c->items, nullptr, 0, 0, 0, &line);
            if (itemlist_count(line) == 1)
                itemlist_concat(line, &lines_);
            else
                itemlist_free(&line);
        }
        contours_split_along_bend_lines(design_, lines_, lines_, 4.0f, contours_);
        double sum = 0;
        std::vector<GEOSGeometry*> polys;
        for (const zcontour* p = contours_; p; p = p->next) {
            EXPECT_TRUE(closed(p->items));
            sum += path_signed_area(p->items);
            polys.push_back(geos_polygon(h, p->items));
            ++cuts;
        }
        --cuts;
        EXPECT_NEAR(sum, area, 1e-4 * area);
        GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(),
                                                        static_cast<unsigned>(polys.size()));
        GEOSGeometry* uni = GEOSUnaryUnion_r(h, all);
        GEOSGeometry* diff = GEOSSymDifference_r(h, uni, whole);
        double sym = 0;
        GEOSArea_r(h, diff, &sym);
        EXPECT_LT(sym, 1e-4 * area);
        GEOSGeom_destroy_r(h, diff);
        GEOSGeom_destroy_r(h, uni);
        GEOSGeom_destroy_r(h, all);
        GEOSGeom_destroy_r(h, whole);
    }
    EXPECT_GT(cuts, 40);  // the lines did cut
    GEOS_finish_r(h);
}

TEST_F(BendSplitTest, ALineBesideAFoldEdgeCutsByTheCaliper)
{
    struct row {
        float gap;     // of the line from the fold edge
        float caliper;
        bool cut;
    };
    const row rows[] = {{0.6f, 0.65f, false}, {0.6f, 0.5f, true}, {0.75f, 0.65f, true}, {0.75f, 0.5f, true},
                        {0.4f, 0.2f, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.gap) + " " + std::to_string(r.caliper));
        contourlist_free(&contours_);
        itemlist_free(&lines_);
        zcontour* c = contour({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, 1);
        c->items->type = 2;  // the bottom edge is a crease
        design_->caliper = r.caliper;
        lines_ = item_new_line_xy(0, r.gap, 20, r.gap);
        contours_split_along_bend_lines(design_, lines_, nullptr, 60.0f, contours_);
        EXPECT_EQ(contourlist_count(contours_), r.cut ? 2 : 1);
    }
}

TEST_F(BendSplitTest, AJointRectangleIsCutAlongOneRung)
{
    // 4 wide, 2 high, six joint lines from a corner, bottom and top in halves.
    zcontour* c = contour({{0, 0}, {2, 0}, {4, 0}, {4, 2}, {2, 2}, {0, 2}}, 14);
    joint_polygons_rung_split(design_, 60.0f, contours_);
    ASSERT_EQ(contourlist_count(contours_), 2);
    EXPECT_NEAR(path_signed_area(c->items), 4, 1e-4);
    EXPECT_NEAR(path_signed_area(c->next->items), 4, 1e-4);
    EXPECT_TRUE(c->box.xmax < 2.001f || c->box.xmin > 1.999f);
}

TEST_F(BendSplitTest, RungsPairSideVerticesAndIgnoreThosePastTheRoom)
{
    struct row {
        int na, nb;    // inner vertices of the bottom and the top side
        int rungs;
    };
    const row rows[] = {{1, 1, 1}, {3, 1, 3}, {150, 150, 100}, {2, 0, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.na) + " " + std::to_string(r.nb));
        std::vector<zcoord_tag> pts;
        const float w = 200;
        for (int k = 0; k <= r.na; ++k)
            pts.push_back({w * static_cast<float>(k) / static_cast<float>(r.na + 1), 0});
        pts.push_back({w, 0});
        for (int k = 0; k <= r.nb; ++k)
            pts.push_back({w - w * static_cast<float>(k) / static_cast<float>(r.nb + 1), 10});
        pts.push_back({0, 10});
        contourlist_free(&contours_);
        zcontour* c = contour(pts, 14);
        zitem* a = item_new_line_xy(0, 0, w, 0);
        zitem* b = item_new_line_xy(w, 10, 0, 10);
        zitem* rungs = polygon_rungs(a, b, c->items);
        EXPECT_EQ(itemlist_count(rungs), r.rungs);
        if (r.na == 3 && rungs) {
            // The bottom runs forward, the top backwards: the first rung
            // joins the first bottom vertex and the last top vertex.
            EXPECT_NEAR(item_start_point_val(rungs).x, 50, 1e-3);
            EXPECT_NEAR(item_end_point_val(rungs).x, 100, 1e-3);
        }
        itemlist_free(&rungs);
        itemlist_free(&a);
        itemlist_free(&b);
    }
}

TEST_F(BendSplitTest, LineEndsMoveOntoBandVertices)
{
    // A band whose bottom edge has a vertex at (4, 0).
    zcontour* band = contour({{0, 0}, {4, 0}, {10, 0}, {10, 3}, {0, 3}}, 2, 2);
    lines_ = item_new_line_xy(4.3f, -5, 4.3f, 0);      // ends 0.3 inside the edge
    itemlist_append(&lines_, item_new_line_xy(4, -5, 4, 0));  // ends on the vertex
    itemlist_append(&lines_, item_new_line_xy(7, -5, 7, 0));  // nearer the far corner
    bend_lines_attach_to_contours(lines_, contours_);
    const float want[] = {4, 4, 10};
    int i = 0;
    for (const zitem* it = lines_; it; it = it->link, ++i) {
        EXPECT_NEAR(item_end_point_val(it).x, want[i], 1e-4);
        EXPECT_NEAR(item_end_point_val(it).y, 0, 1e-4);
        EXPECT_NEAR(item_start_point_val(it).y, -5, 1e-4);
    }
    EXPECT_EQ(contourlist_count(contours_), 1);
    (void)band;
}

TEST_F(BendSplitTest, CrowdedLineEndsGoBackAndCutTheBands)
{
    contour({{0, 0}, {4, 0}, {10, 0}, {10, 3}, {0, 3}}, 2, 2);
    // Three lines starting near the vertex would all start on it.
    lines_ = item_new_line_xy(4.1f, 0, 4.1f, -5);
    itemlist_append(&lines_, item_new_line_xy(4.2f, 0, 4.2f, -5));
    itemlist_append(&lines_, item_new_line_xy(4.3f, 0, 4.3f, -5));
    bend_lines_attach_to_contours(lines_, contours_);
    const float xs[] = {4.1f, 4.2f, 4.3f};
    int i = 0;
    for (const zitem* it = lines_; it; it = it->link, ++i)
        EXPECT_NEAR(item_start_point_val(it).x, xs[i], 1e-4);
    ASSERT_EQ(contourlist_count(contours_), 4);
    double sum = 0;
    for (const zcontour* c = contours_; c; c = c->next) {
        EXPECT_EQ(c->kind, 2);
        sum += path_signed_area(c->items);
    }
    EXPECT_NEAR(sum, 30, 1e-3);
}

TEST_F(BendSplitTest, JointVerticesAreCarriedAcrossToTheEdgeAndTheOutline)
{
    // Bottom a crease; right, top (two pieces) and left joint lines.
    zcontour* c = contour({{0, 0}, {10, 0}, {10, 4}, {6, 4}, {0, 4}}, 14);
    c->items->type = 2;
    outline_ = line_item(-10, 0, 20, 0, 2);
    contours_align_joint_vertices(outline_, 2.0f, contours_);
    // The joint at (6, 4) splits the bottom at x = 6 and the outline there.
    ASSERT_EQ(itemlist_count(c->items), 6);
    EXPECT_NEAR(item_end_point_val(c->items).x, 6, 1e-4);
    bool at6 = false;
    for (const zitem* it = outline_; it; it = it->link)
        at6 = at6 || std::fabs(item_end_point_val(it).x - 6) < 1e-4;
    EXPECT_TRUE(at6);
}

TEST_F(BendSplitTest, CutBandsAreCutWhereBendLinesCrossThem)
{
    // A band along a cut edge below an inner region, and a crease band
    // beside it; the bend line ends on the band's inner edge.
    contour({{0, 0}, {10, 0}, {10, 1}, {0, 1}}, 1, 5);
    contour({{10, 0}, {20, 0}, {20, 1}, {10, 1}}, 2, 2);
    outline_ = line_item(0, 0, 20, 0, 1);
    lines_ = item_new_line_xy(5, 1, 5, 8);
    itemlist_append(&lines_, item_new_line_xy(15, 1, 15, 8));
    bend_lines_split_cut_bands(lines_, &contours_, outline_);
    ASSERT_EQ(contourlist_count(contours_), 3);
    EXPECT_EQ(contours_->next->kind, 5);
    EXPECT_EQ(itemlist_count(outline_), 2);
    EXPECT_NEAR(item_end_point_val(outline_).x, 5, 1e-4);
}

// The face contour build on a face resolved through its partner: its bend
// lines join the joints of its two main fold lines, and the inner polygon is
// divided along them.
class BendFaceContoursTest : public FaceContoursTest {};

TEST_F(BendFaceContoursTest, AKindFourFaceIsDividedAlongItsMainLines)
{
    face_->kind = 4;
    std::vector<zedgespec> v = {{0, 0, 2},  {10, 0, 2},  {20, 0, 2}, {30, 0, 1},
                                {30, 10, 2}, {20, 10, 2}, {10, 10, 2}, {0, 10, 1}};
    zitem* outline = polygon(v);
    zfold* bottom = add_fold(0, 0, 30, 0);
    bottom->fold_kind = 1;
    for (int k = 0; k < 3; ++k)
        itemlist_append(&bottom->merged_line, line_item(10.0f * k, 0, 10.0f * k + 10, 0, 2));
    zfold* top = add_fold(30, 10, 0, 10);
    top->fold_kind = 1;
    for (int k = 0; k < 3; ++k)
        itemlist_append(&top->merged_line, line_item(30 - 10.0f * k, 10, 20 - 10.0f * k, 10, 2));
    design_->fold_work = bottom;
    bottom->work_next = top;
    zfold* k1 = add_fold(5, 0, 15, 0);
    k1->fold_kind = 4;
    k1->mid = {10, 0};
    zfold* k2 = add_fold(15, 10, 5, 10);
    k2->fold_kind = 4;
    k2->mid = {10, 10};
    build(outline);
    ASSERT_NE(result_, nullptr);
    EXPECT_EQ(count_role(result_, 0), 3);
    EXPECT_NEAR(area_sum(result_), 300, 0.1);
}

TEST_F(BendFaceContoursTest, ASimpleCurvedFaceIsDividedAlongLinesBetweenItsFolds)
{
    // Creases along the bottom and the top, 10 apart: the face bends like a
    // cylinder, its rulings across are respaced into lines along the folds.
    zitem* outline = polygon({{0, 0, 2}, {30, 0, 1}, {30, 10, 2}, {0, 10, 1}});
    zfold* top = design_->folds;
    zfold* bottom = top->next;
    bottom->mid = {15, 0};
    top->mid = {15, 10};
    zcurvedface* c = curvedface_new();
    face_->curved = c;
    c->nstrips = 1;
    c->simple = 1;
    c->strips[0].fold1 = bottom;
    c->strips[0].fold2 = top;
    c->strips[0].nrulings = 9;
    c->strips[0].rulings = static_cast<zruling*>(std::calloc(9, sizeof(zruling)));
    for (int k = 0; k < 9; ++k) {
        const zcoord_tag a = {3.0f * (k + 1), 0};
        const zcoord_tag b = {3.0f * (k + 1), 10};
        seg_set_line(&c->strips[0].rulings[k].line, &a, &b);
    }
    c->nslots = 2;
    c->slots = static_cast<zfold**>(std::calloc(3, sizeof(zfold*)));
    c->slots[0] = bottom;
    c->slots[1] = top;
    build(outline);
    EXPECT_NEAR(c->bend_line_step, 10.0f / 9, 1e-5);
    EXPECT_GT(count_role(result_, 0), 2);
    EXPECT_NEAR(area_sum(result_), 300, 0.1);
    // The inner strips run the face's whole length, along the folds.
    for (const zcontour* r = result_; r; r = r->next)
        if (r->kind == 0) {
            EXPECT_GT(r->box.xmax - r->box.xmin, 29.9f);
        }
}

// A line (4, 9)-(4, 1) ending inside the top edge of the band 0..10 x 0..1
// moves its end to (0, 1), the nearer end of that edge. Seen from there it
// crosses the band 0..2 x 2..3 at (0.5, 2) and (1, 3), both within half its
// length (4.47): the farther crossing, 2.24 along, takes the end to the
// nearer end of the edge crossed there, (0, 3) (the end point on a tie).
TEST_F(BendSplitTest, AMovedLineEndGoesOnToTheVertexOfABandItCrosses)
{
    contour({{0, 0}, {10, 0}, {10, 1}, {0, 1}}, 2, 2);
    contour({{0, 2}, {2, 2}, {2, 3}, {0, 3}}, 2, 2);
    lines_ = item_new_line_xy(4, 9, 4, 1);
    bend_lines_attach_to_contours(lines_, contours_);
    EXPECT_NEAR(item_start_point_val(lines_).x, 4, 1e-4);
    EXPECT_NEAR(item_start_point_val(lines_).y, 9, 1e-4);
    EXPECT_NEAR(item_end_point_val(lines_).x, 0, 1e-4);
    EXPECT_NEAR(item_end_point_val(lines_).y, 3, 1e-4);
    EXPECT_EQ(contourlist_count(contours_), 2);
}

// A chord given from its far end: across the square 0..4 from A (0, 2),
// 14 along the contour, to B (4, 2), 6 along it. The two swap: the contour
// keeps K1 from (4, 2) over the top to (0, 2) and the chord back, cut at the
// bend line x = 2 (2 from both its ends, more than 0.5); the new contour
// after it takes the bottom half, each closed.
TEST_F(BendSplitTest, AChordFromItsFarEndCutsTheContourInOrder)
{
    zcontour* c = contour({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1, 5);
    zitem* chord = item_new_line_xy(0, 2, 4, 2);
    zitem* bends = item_new_line_xy(2, -1, 2, 5);
    ASSERT_TRUE(contour_split_along_chord(chord, bends, 0.0f, c));
    ASSERT_EQ(contourlist_count(contours_), 2);
    EXPECT_TRUE(closed(c->items));
    EXPECT_TRUE(closed(c->next->items));
    EXPECT_EQ(c->next->kind, 5);
    EXPECT_NEAR(path_signed_area(c->items), 8, 1e-4);
    EXPECT_NEAR(path_signed_area(c->next->items), 8, 1e-4);
    EXPECT_EQ(lengths(c->items), (std::vector<float>{2, 4, 2, 2, 2}));
    EXPECT_NEAR(item_start_point_val(c->items).x, 4, 1e-4);
    EXPECT_NEAR(item_start_point_val(c->items).y, 2, 1e-4);
    EXPECT_NEAR(c->box.ymin, 2, 1e-4);
    EXPECT_NEAR(c->next->box.ymax, 2, 1e-4);
    EXPECT_EQ(lengths(c->next->items), (std::vector<float>{2, 4, 2, 2, 2}));
    itemlist_free(&chord);
    itemlist_free(&bends);
}

// A ray (5, 5) straight down crosses the outline items y = 0 and y = -2:
// only the last in list order is split, at (5, -2), and only when the
// crossing lies more than the margin from its ends.
TEST_F(BendSplitTest, ARaySplitsTheLastOutlineItemItCrosses)
{
    struct row {
        float margin;
        int count;
    };
    const row rows[] = {{1.0f, 3}, {14.9f, 3}, {15.0f, 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.margin);
        itemlist_free(&outline_);
        outline_ = line_item(-10, 0, 20, 0, 1);
        itemlist_append(&outline_, line_item(20, -2, -10, -2, 1));
        zgeomline_tag ray{};
        const zcoord_tag a{5, 5};
        const zcoord_tag b{5, -95};
        seg_set_line(&ray, &a, &b);
        outline_split_at_ray(ray, r.margin, outline_);
        ASSERT_EQ(itemlist_count(outline_), r.count);
        EXPECT_NEAR(item_length(outline_), 30, 1e-4);
        if (r.count == 3) {
            EXPECT_NEAR(item_end_point_val(outline_->link).x, 5, 1e-4);
        }
    }
}

}  // namespace
