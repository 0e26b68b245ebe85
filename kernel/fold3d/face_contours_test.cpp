// The face contour build: runs, bands, corners, the inner polygon, the
// faces that stay one plain polygon, and the contours tiling the outline
// (checked against GEOS on random crease layouts).

#include "kernel/fold3d/face_contours.h"

#include <geos_c.h>

#include <random>

#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/face_contours_test_fixture.h"

namespace {

TEST_F(FaceContoursTest, OneCreaseEdgeGivesABandAndTheInnerPolygon)
{
    build(polygon({{0, 0, 2}, {50, 0, 1}, {50, 30, 1}, {0, 30, 1}}));
    // Solid board of caliper 0.5: the flat crease is 0.75 wide.
    ASSERT_EQ(count_role(result_, 2), 1);
    ASSERT_EQ(count_role(result_, 0), 1);
    for (const zcontour* c = result_; c; c = c->next) {
        const double want = c->kind == 2 ? 50 * 0.75 : 50 * 29.25;
        EXPECT_NEAR(path_signed_area(c->items), want, 0.01) << "role " << c->kind;
    }
    // The band's sides are joint lines cut in five by the profile.
    EXPECT_EQ(itemlist_count(result_->items), 12);
}

TEST_F(FaceContoursTest, CornersBandsAndFoldItems)
{
    struct Case {
        const char* what;
        std::vector<zedgespec> outline;
        int role2;
    };
    const Case cases[] = {
        // Two creases meeting at a corner: both bands end at one point.
        {"corner of two creases", {{0, 0, 2}, {40, 0, 2}, {40, 30, 1}, {0, 30, 1}}, 2},
        // Three collinear crease items opposite one band item: a band
        // contour per item.
        {"three crease items", {{0, 0, 2}, {10, 0, 2}, {25, 0, 2}, {40, 0, 1}, {40, 30, 1}, {0, 30, 1}}, 3},
        // Creases on opposite edges.
        {"opposite creases", {{0, 0, 2}, {40, 0, 1}, {40, 30, 2}, {0, 30, 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build(polygon(c.outline));
        EXPECT_EQ(count_role(result_, 2), c.role2);
        EXPECT_EQ(count_role(result_, 0), 1);
        EXPECT_NEAR(area_sum(result_), 1200.0, 0.05);
        contourlist_free(&result_);
        itemlist_free(&outline_);
        itemlist_free(&face_->outline);
        foldlist_free(&design_->folds);
    }
}

TEST_F(FaceContoursTest, FacesThatStayOnePlainPolygon)
{
    // Only cut items: one contour of role 0 holding them.
    build(polygon({{0, 0, 1}, {40, 0, 1}, {40, 30, 1}, {0, 30, 1}}));
    ASSERT_EQ(contourlist_count(result_), 1);
    EXPECT_EQ(result_->kind, 0);
    EXPECT_EQ(itemlist_count(result_->items), 4);
    contourlist_free(&result_);
    itemlist_free(&outline_);
    itemlist_free(&face_->outline);

    // More runs than the array holds: 601 creases between cut pieces.
    std::vector<zedgespec> v;
    const int pieces = 2 * (edgerun_max + 1);
    for (int i = 0; i < pieces; ++i)
        v.push_back({0.5f * i, 0, i % 2 ? 1 : 2});
    v.push_back({0.5f * pieces, 0, 1});
    v.push_back({0.5f * pieces, 20, 1});
    v.push_back({0, 20, 1});
    build(polygon(v, false));
    ASSERT_EQ(contourlist_count(result_), 1);
    EXPECT_EQ(result_->kind, 0);
    EXPECT_EQ(itemlist_count(result_->items), pieces + 3);
}

TEST_F(FaceContoursTest, EdgeCrushGivesOneRunAroundTheWholeOutline)
{
    design_->edge_crush = 1;
    build(polygon({{0, 0, 1}, {40, 0, 1}, {40, 30, 1}, {0, 30, 1}}));
    EXPECT_GT(contourlist_count(result_), 1);
    EXPECT_EQ(count_role(result_, 0) + count_role(result_, 5), contourlist_count(result_));
    EXPECT_NEAR(area_sum(result_), 1200.0, 0.5);
}

// A tear-away design of one face is banded around its whole outline like
// edge crush; with a second face it stays one plain polygon.
TEST_F(FaceContoursTest, SingleFaceTearAwayGetsOneRunAroundTheWholeOutline)
{
    design_->tear_set = 1;
    for (const int faces : {1, 2}) {
        SCOPED_TRACE(faces);
        if (faces == 2) face_->next = face_new();
        build(polygon({{0, 0, 1}, {40, 0, 1}, {40, 30, 1}, {0, 30, 1}}));
        if (faces == 1) {
            EXPECT_GT(contourlist_count(result_), 1);
        } else {
            EXPECT_EQ(contourlist_count(result_), 1);
        }
        EXPECT_NEAR(area_sum(result_), 1200.0, 0.5);
        contourlist_free(&result_);
        itemlist_free(&outline_);
        itemlist_free(&face_->outline);
    }
}

TEST_F(FaceContoursTest, DivisionIntoRuns)
{
    struct Case {
        const char* what;
        float cosine;      // of the turn between the two fold items
        float fold_end;    // distance of a fold end from the corner (0: none)
        int t1, t2;
        int runs;          // runs closed before the last stretch
    };
    const Case cases[] = {
        {"gentle turn", 0.95f, 0.1f, 2, 2, 0},
        {"turn with a fold end near", 0.9f, 0.2f, 2, 2, 1},
        {"turn with the fold end too far", 0.9f, 0.3f, 2, 2, 0},
        {"sharp turn, fold end within 1", 0.5f, 0.9f, 2, 2, 1},
        {"sharp turn, fold end beyond 1", 0.5f, 1.1f, 2, 2, 0},
        {"perforation to crease", 1.0f, 0.0f, 103, 2, 1},
        {"perforation to fold", 1.0f, 0.0f, 103, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A cut, then two fold items turning by the case's angle at q.
        const float a = std::acos(c.cosine);
        const zcoord_tag q = {10 + 10 * std::cos(a), 10 * std::sin(a)};
        zitem* work = line_item(0, 0, 10, 0, 1);
        itemlist_append(&work, line_item(10, 0, q.x, q.y, c.t1));
        itemlist_append(&work, line_item(q.x, q.y, q.x + 10 * std::cos(2 * a), q.y + 10 * std::sin(2 * a), c.t2));
        if (c.fold_end > 0)
            add_fold(q.x + c.fold_end, q.y, q.x + c.fold_end + 5, q.y + 5);
        std::vector<zedgerun> runs(edgerun_max);
        zitem* fold_list = nullptr;
        zitem* cut_list = nullptr;
        const int n = edgeruns_divide(design_, face_, work, false, runs.data(), &fold_list, &cut_list);
        EXPECT_EQ(n, c.runs);
        edgeruns_free_lists(runs.data(), n > 0 ? n : 0);
        itemlist_free(&fold_list);
        itemlist_free(&cut_list);
        foldlist_free(&design_->folds);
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

TEST_F(FaceContoursTest, ContoursTileTheOutlineOnRandomCreaseLayouts)
{
    std::mt19937 rng(86);
    std::uniform_real_distribution<float> size(20.0f, 60.0f);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> parts(1, 3);
    GEOSContextHandle_t h = GEOS_init_r();
    for (int round = 0; round < 30; ++round) {
        // A rectangle whose edges are crease or cut, each in 1 to 3 pieces.
        const float w = size(rng);
        const float ht = size(rng);
        const zcoord_tag corners[4] = {{0, 0}, {w, 0}, {w, ht}, {0, ht}};
        std::vector<zedgespec> v;
        for (int e = 0; e < 4; ++e) {
            const int type = kind(rng) == 0 ? 1 : 2;
            const int np = parts(rng);
            const zcoord_tag a = corners[e];
            const zcoord_tag b = corners[(e + 1) % 4];
            for (int k = 0; k < np; ++k)
                v.push_back({a.x + (b.x - a.x) * k / np, a.y + (b.y - a.y) * k / np, type});
        }
        build(polygon(v));
        const double area = static_cast<double>(w) * ht;
        const double tol = 1e-3 * 2 * (w + ht);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_NEAR(area_sum(result_), area, tol);
        std::vector<GEOSGeometry*> polys;
        for (const zcontour* c = result_; c; c = c->next)
            polys.push_back(geos_polygon(h, c->items));
        GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(),
                                                         static_cast<unsigned>(polys.size()));
        GEOSGeometry* uni = GEOSUnaryUnion_r(h, all);
        double ua = 0;
        ASSERT_NE(uni, nullptr);
        GEOSArea_r(h, uni, &ua);
        EXPECT_NEAR(ua, area, tol);
        GEOSGeom_destroy_r(h, uni);
        GEOSGeom_destroy_r(h, all);
        contourlist_free(&result_);
        itemlist_free(&outline_);
        itemlist_free(&face_->outline);
        itemlist_free(&walls_);
        foldlist_free(&design_->folds);
    }
    GEOS_finish_r(h);
}

}  // namespace
