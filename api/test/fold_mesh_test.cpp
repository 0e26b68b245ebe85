// The fold facade's meshes and board records as a host reads them: a thick
// panel's front, back and edge triangles welded into one solid that CGAL
// finds closed, free of self-intersections and of the panel's volume;
// layers of board without a second layer; records cleared whole.

#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

class FoldMesh : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCadApp::SetDefaultUserUnits(1.0f);
        CCadDoc* doc = app_.CreateNewDocument(nullptr, CADDOC_DESIGN);
        ASSERT_NE(doc, nullptr);
        doc_.reset(static_cast<CCadDesDoc*>(doc));
    }
    // A w by h panel of cut lines and, when fold is set, a second panel
    // above it across a crease folded to 90 degrees.
    void draw(float w, float h, bool fold)
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        const float top = fold ? 2 * h : h;
        writer.OutputLine(0, 0, w, 0);
        writer.OutputLine(w, 0, w, top);
        writer.OutputLine(w, top, 0, top);
        writer.OutputLine(0, top, 0, 0);
        if (!fold)
            return;
        writer.SetTypePointage(2, 2);
        writer.OutputLine(0, h, w, h);
        writer.SetNumFoldAngles(1, const_cast<char*>(""), nullptr);
        float data[7] = {0, h, w / 2, h, w, h, 1.5708f};
        writer.SetFoldAngle(1, data);
        writer.SaveFoldAngleData();
    }
    CCadApp app_;
    std::unique_ptr<CCadDesDoc> doc_;
};

// Fills a record with a byte pattern, so that what a member clears shows.
template <typename R>
void spoil(R* r)
{
    std::memset(static_cast<void*>(r), 0xA5, sizeof *r);
}

template <typename R>
bool all_zero(const R& r)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&r);
    for (size_t i = 0; i < sizeof r; ++i)
        if (p[i])
            return false;
    return true;
}

TEST_F(FoldMesh, ThickPanelIsAClosedSolidOfItsVolume)
{
    draw(40, 30, false);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 1);
    fold.setBoardCaliper(2.0f);
    zpolygondata2 front{}, back{}, edge{};
    ASSERT_GT(fold.getFaceTriangles2(1, 1, &front), 0);
    ASSERT_GT(fold.getFaceTriangles2(1, 2, &back), 0);
    ASSERT_GT(fold.getEdgeTriangles(1, &edge), 0);
    // Weld the three meshes by position.
    std::vector<Kernel::Point_3> points;
    std::vector<std::vector<std::size_t>> faces;
    std::map<std::tuple<float, float, float>, std::size_t> index;
    for (const zpolygondata2* d : {&front, &back, &edge}) {
        std::vector<std::size_t> at(d->nvertices);
        for (int i = 0; i < d->nvertices; ++i) {
            const float* v = d->vertices + 8 * i;
            const auto key = std::make_tuple(v[0], v[1], v[2]);
            auto it = index.find(key);
            if (it == index.end()) {
                it = index.emplace(key, points.size()).first;
                points.emplace_back(v[0], v[1], v[2]);
            }
            at[i] = it->second;
        }
        for (int t = 0; t < d->ntriangles; ++t)
            faces.push_back({at[d->triangles[3 * t]], at[d->triangles[3 * t + 1]], at[d->triangles[3 * t + 2]]});
    }
    ASSERT_TRUE(PMP::is_polygon_soup_a_polygon_mesh(faces));
    Mesh mesh;
    PMP::polygon_soup_to_polygon_mesh(points, faces, mesh);
    EXPECT_TRUE(CGAL::is_closed(mesh));
    EXPECT_FALSE(PMP::does_self_intersect(mesh));
    EXPECT_NEAR(CGAL::to_double(PMP::volume(mesh)), 40.0 * 30.0 * 2.0, 1e-3 * 2400.0);
    for (zpolygondata2* d : {&front, &back, &edge})
        fold.freepolygondata2(d);
}

// The side walls of one rectangular panel: four sharp corners give eight
// wall vertices a ring and two triangles a side; ring vertex i stands
// above vertex i + 8 by the caliper; a straight side's wall has v = 1 on
// its top ring and 0 below, handed out as 1 - v; each wall normal lies in
// the board's plane, across the side it stands on.
TEST_F(FoldMesh, EdgeWallsOfARectangleHaveFourSharpCorners)
{
    draw(40, 30, false);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    fold.setBoardCaliper(2.0f);
    zpolygondata2 edge{};
    ASSERT_EQ(fold.getEdgeTriangles(1, &edge), 8);
    ASSERT_EQ(edge.nvertices, 16);
    ASSERT_EQ(edge.ntriangles, 8);
    for (int i = 0; i < 8; ++i) {
        const float* top = edge.vertices + 8 * i;
        const float* bottom = edge.vertices + 8 * (i + 8);
        EXPECT_FLOAT_EQ(top[0], bottom[0]) << i;
        EXPECT_FLOAT_EQ(top[1], bottom[1]) << i;
        EXPECT_NEAR(std::fabs(top[2] - bottom[2]), 2.0f, 1e-4f) << i;
        EXPECT_FLOAT_EQ(top[7], 0.0f) << i;
        EXPECT_FLOAT_EQ(bottom[7], 1.0f) << i;
        for (const float* v : {top, bottom}) {
            EXPECT_NEAR(std::hypot(v[3], v[4]), 1.0f, 1e-5f) << i;
            EXPECT_NEAR(v[5], 0.0f, 1e-5f) << i;
        }
    }
    // Each wall quad: its top side runs along x or y, its normal across it.
    for (int t = 0; t < 8; t += 2) {
        const float* a = edge.vertices + 8 * edge.triangles[3 * t];
        const float* b = edge.vertices + 8 * edge.triangles[3 * t + 1];
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        EXPECT_NEAR(dx * a[3] + dy * a[4], 0.0f, 1e-3f) << t;
        EXPECT_NEAR(dx * b[3] + dy * b[4], 0.0f, 1e-3f) << t;
        EXPECT_NEAR(std::hypot(dx, dy), std::fabs(dx) < 1e-3f ? 30.0f : 40.0f, 1e-3f) << t;
    }
    fold.freepolygondata2(&edge);
}

// An L-shaped panel: six sharp corners (one of them concave) give twelve
// wall vertices a ring and twelve triangles. A 36-gon of radius 10 turns by
// 10 degrees (|sine| 0.174, sides 1.74: 0.30 below 0.4) at every corner:
// smooth corners, except the four between a side across the grain axis
// (|cos| 0.087 < 0.1) and one along it, which keep two wall vertices each:
// 32 + 4 x 2 = 40 wall vertices a ring, 36 sides, 72 triangles.
TEST_F(FoldMesh, EdgeWallsOfAnLShapeAndOfAManySidedRound)
{
    const auto walls = [](CCadDesDoc* doc, const std::vector<std::array<float, 2>>& at, int* vertices) {
        {
            CCreateKvd writer(doc, false);
            writer.SetTypePointage(1, 2);
            for (size_t i = 0; i < at.size(); ++i)
                writer.OutputLine(at[i][0], at[i][1], at[(i + 1) % at.size()][0], at[(i + 1) % at.size()][1]);
        }
        CFoldClass fold(doc);
        EXPECT_EQ(fold.ConvertTo3D(), 0);
        EXPECT_EQ(fold.getNumberFaces(), 1);
        fold.setBoardCaliper(0.5f);
        zpolygondata2 edge{};
        const int n = fold.getEdgeTriangles(1, &edge);
        *vertices = edge.nvertices;
        EXPECT_EQ(edge.ntriangles, n);
        fold.freepolygondata2(&edge);
        // Face numbers of 1 or less give the first face; past the last, nothing.
        zpolygondata2 other{};
        EXPECT_EQ(fold.getEdgeTriangles(0, &other), n);
        fold.freepolygondata2(&other);
        zpolygondata2 none{};
        EXPECT_EQ(fold.getEdgeTriangles(2, &none), 0);
        EXPECT_EQ(none.vertices, nullptr);
        return n;
    };
    int nv = 0;
    EXPECT_EQ(walls(doc_.get(), {{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 30}, {0, 30}}, &nv), 12);
    EXPECT_EQ(nv, 24);
    std::vector<std::array<float, 2>> round;
    for (int k = 0; k < 36; ++k)
        round.push_back({static_cast<float>(10 * std::cos(k * M_PI / 18)), static_cast<float>(10 * std::sin(k * M_PI / 18))});
    std::unique_ptr<CCadDesDoc> second(static_cast<CCadDesDoc*>(app_.CreateNewDocument(nullptr, CADDOC_DESIGN)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(walls(second.get(), round, &nv), 72);
    EXPECT_EQ(nv, 80);
}

TEST_F(FoldMesh, BackLayerOfThinBoardIsTheFrontTurnedOver)
{
    // Caliper 0.1 gives no second layer: mode 2 hands out the front
    // positions with the normals reversed, its triangles the other way round.
    draw(40, 30, false);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    fold.setBoardCaliper(0.1f);
    zpolygondata2 front{}, back{};
    const int n = fold.getFaceTriangles2(1, 1, &front);
    ASSERT_GT(n, 0);
    ASSERT_EQ(fold.getFaceTriangles2(1, 2, &back), n);
    ASSERT_EQ(front.nvertices, back.nvertices);
    for (int i = 0; i < front.nvertices; ++i)
        for (int j = 0; j < 8; ++j)
            EXPECT_FLOAT_EQ(back.vertices[8 * i + j], (j >= 3 && j < 6 ? -1 : 1) * front.vertices[8 * i + j]);
    for (int t = 0; t < n; ++t) {
        EXPECT_EQ(back.triangles[3 * t], front.triangles[3 * t + 2]);
        EXPECT_EQ(back.triangles[3 * t + 2], front.triangles[3 * t]);
    }
    fold.freepolygondata2(&front);
    fold.freepolygondata2(&back);
}

TEST_F(FoldMesh, ModesOutsideZeroToTwoKeepTheMeshTriangleOrder)
{
    // Only modes 0 and 1 turn the triangles round; every mode but 0 shows
    // the board's thickness, and modes above 1 hand out the back layer.
    draw(40, 30, false);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    fold.setBoardCaliper(2.0f);
    zpolygondata2 front{}, below{}, back{}, above{};
    const int n = fold.getFaceTriangles2(1, 1, &front);
    ASSERT_GT(n, 0);
    ASSERT_EQ(fold.getFaceTriangles2(1, -1, &below), n);
    ASSERT_EQ(fold.getFaceTriangles2(1, 2, &back), n);
    ASSERT_EQ(fold.getFaceTriangles2(1, 3, &above), n);
    ASSERT_EQ(below.nvertices, front.nvertices);
    ASSERT_EQ(above.nvertices, back.nvertices);
    for (int i = 0; i < 8 * front.nvertices; ++i)
        EXPECT_FLOAT_EQ(below.vertices[i], front.vertices[i]);
    for (int i = 0; i < 8 * back.nvertices; ++i)
        EXPECT_FLOAT_EQ(above.vertices[i], back.vertices[i]);
    for (int t = 0; t < n; ++t) {
        EXPECT_EQ(below.triangles[3 * t], front.triangles[3 * t + 2]);
        EXPECT_EQ(below.triangles[3 * t + 1], front.triangles[3 * t + 1]);
        EXPECT_EQ(below.triangles[3 * t + 2], front.triangles[3 * t]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(above.triangles[3 * t + j], back.triangles[3 * t + j]);
    }
    for (zpolygondata2* d : {&front, &below, &back, &above})
        fold.freepolygondata2(d);
}

TEST_F(FoldMesh, RecordsClearedWholeWhenThereIsNothingToHand)
{
    draw(40, 30, true);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 2);
    // Fold triangles: none, the whole record (pointers too) cleared, and
    // freeing it frees two null pointers.
    zpolygondata2 p;
    spoil(&p);
    EXPECT_EQ(fold.getFoldTriangles(1, 1, &p), 0);
    EXPECT_TRUE(all_zero(p));
    fold.freepolygondata2(&p);
    // Face numbers past the last face.
    spoil(&p);
    EXPECT_EQ(fold.getFaceTriangles2(3, 1, &p), 0);
    EXPECT_TRUE(all_zero(p));
    spoil(&p);
    EXPECT_EQ(fold.getEdgeTriangles(3, &p), 0);
    EXPECT_TRUE(all_zero(p));
    zfacepolygondata q;
    spoil(&q);
    EXPECT_EQ(fold.getFaceTriangles(3, 1, &q), 0);
    EXPECT_TRUE(all_zero(q));
    // Solid board has no corrugated edge; the record is cleared to its end.
    zcorrugationedge e;
    spoil(&e);
    EXPECT_EQ(fold.getCorrugationEdge(&e), 0);
    EXPECT_TRUE(all_zero(e));
    fold.freeCorrugationEdge(&e);
}

// Board of caliper 0.1 and below, the default board among them, is drawn
// without thickness: one layer of vertices and no wall between two layers,
// so a face has no edge triangles and the record is cleared whole. Just
// above 0.1 the walls stand again, each normal a unit vector in the board's
// plane.
TEST_F(FoldMesh, BoardWithoutThicknessHasNoEdgeWalls)
{
    draw(40, 30, false);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    for (float caliper : {0.0f, 0.1f}) {
        SCOPED_TRACE(caliper);
        if (caliper > 0.0f)
            fold.setBoardCaliper(caliper);
        zpolygondata2 p;
        spoil(&p);
        EXPECT_EQ(fold.getEdgeTriangles(1, &p), 0);
        EXPECT_TRUE(all_zero(p));
        fold.freepolygondata2(&p);
    }
    fold.setBoardCaliper(0.15f);
    zpolygondata2 edge{};
    ASSERT_EQ(fold.getEdgeTriangles(1, &edge), 8);
    ASSERT_EQ(edge.nvertices, 16);
    for (int i = 0; i < edge.nvertices; ++i) {
        const float* v = edge.vertices + 8 * i;
        EXPECT_NEAR(std::hypot(v[3], v[4]), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(v[5], 0.0f, 1e-5f) << i;
    }
    fold.freepolygondata2(&edge);
}

TEST_F(FoldMesh, FlatFaceTrianglesCoverTheFace)
{
    // The flat triangles of each face of a folded pair cover its 40 x 30
    // outline (x mirrored); in 3D the second face stands upright.
    draw(40, 30, true);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    for (int face = 1; face <= 2; ++face) {
        zfacepolygondata flat{}, placed{};
        const int n = fold.getFaceTriangles(face, 0, &flat);
        ASSERT_GT(n, 0);
        ASSERT_EQ(fold.getFaceTriangles(face, 1, &placed), n);
        double area = 0;
        for (int t = 0; t < n; ++t) {
            const zcoord3& a = flat.vertices[flat.triangles[3 * t]];
            const zcoord3& b = flat.vertices[flat.triangles[3 * t + 1]];
            const zcoord3& c = flat.vertices[flat.triangles[3 * t + 2]];
            area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
        }
        EXPECT_NEAR(std::fabs(area), 1200.0, 1e-2) << face;
        float zspan = 0;
        for (int i = 0; i < placed.nvertices; ++i)
            zspan = std::max(zspan, std::fabs(placed.vertices[i].z - placed.vertices[0].z));
        EXPECT_TRUE(zspan < 1e-3f || std::fabs(zspan - 30.0f) < 1e-2f) << face << " " << zspan;
        fold.freepolygondata(&flat);
        fold.freepolygondata(&placed);
    }
}

// A square hole in the base panel of a folded pair: the mesh of the base
// face (its flat positions are the texture coordinates, x mirrored back)
// covers 40 x 30 less the 10 x 10 hole, no triangle lies in the hole, and
// the panel above keeps its whole 40 x 30.
TEST_F(FoldMesh, MeshOfAFaceLeavesItsHoleOut)
{
    draw(40, 30, true);
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        writer.OutputLine(15, 10, 25, 10);
        writer.OutputLine(25, 10, 25, 20);
        writer.OutputLine(25, 20, 15, 20);
        writer.OutputLine(15, 20, 15, 10);
    }
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 2);
    fold.setBoardCaliper(0.5f);
    for (int face = 1; face <= 2; ++face) {
        zpolygondata2 mesh{};
        const int n = fold.getFaceTriangles2(face, 0, &mesh);
        ASSERT_GT(n, 0) << face;
        double area = 0;
        int in_hole = 0;
        for (int t = 0; t < n; ++t) {
            const float* a = mesh.vertices + 8 * mesh.triangles[3 * t];
            const float* b = mesh.vertices + 8 * mesh.triangles[3 * t + 1];
            const float* c = mesh.vertices + 8 * mesh.triangles[3 * t + 2];
            area += 0.5 * std::fabs((b[6] - a[6]) * (c[7] - a[7]) - (c[6] - a[6]) * (b[7] - a[7]));
            const double cx = (a[6] + b[6] + c[6]) / 3, cy = (a[7] + b[7] + c[7]) / 3;
            in_hole += cx > 15.01 && cx < 24.99 && cy > 10.01 && cy < 19.99;
        }
        EXPECT_NEAR(area, face == 1 ? 1100.0 : 1200.0, 0.05) << face;
        EXPECT_EQ(in_hole, 0) << face;
        fold.freepolygondata2(&mesh);
    }
}

}  // namespace

namespace {

// Of the vertices b hands out, those that lie within 1e-4 of one of a's.
int vertices_met(const zpolygondata2& a, const zpolygondata2& b)
{
    int met = 0;
    for (int i = 0; i < b.nvertices; ++i) {
        const float* v = b.vertices + 8 * i;
        for (int j = 0; j < a.nvertices; ++j) {
            const float* w = a.vertices + 8 * j;
            if (std::hypot(std::hypot(v[0] - w[0], v[1] - w[1]), v[2] - w[2]) < 1e-4f) {
                ++met;
                break;
            }
        }
    }
    return met;
}

}  // namespace

// A converted carton has its bend meshes on, so its hinges are placed with
// their seams closed: the panel folded up meets the base panel at both ends
// of the crease, on the front layer and, with a board thickness, on the back.
TEST_F(FoldMesh, FoldedPanelsMeetAlongTheirCrease)
{
    draw(40, 30, true);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 2);
    for (float caliper : {0.1f, 2.0f}) {
        fold.setBoardCaliper(caliper);
        for (int mode : {1, 2}) {
            zpolygondata2 base{}, panel{};
            ASSERT_GT(fold.getFaceTriangles2(1, mode, &base), 0);
            ASSERT_GT(fold.getFaceTriangles2(2, mode, &panel), 0);
            EXPECT_GE(vertices_met(base, panel), 2) << caliper << " mode " << mode;
            fold.freepolygondata2(&base);
            fold.freepolygondata2(&panel);
        }
    }
}
// Two designs side by side, so that each is a region of its own: a pair of
// panels 40 wide whose top right corner is rounded (radius 10), folded to
// 90 degrees across a crease, and a plain 40 x 60 panel. The rounded design
// keeps its two faces, meeting along the crease: rounded outwards with the
// crease at y = 30 (faces of 40 x 30, one less the rounding's 100 - 25 pi),
// and rounded inwards with the crease at y = 50, ending where the arc
// begins (faces of 40 x 50 and of 40 x 10 less a quarter disc 25 pi). The
// faces' quarter circles are made 10 chords (chord tolerance 0.5, radius
// 10), each cutting off 50 (t - sin t) with t = pi / 20 (0.3227 in all),
// which the convex rounding loses and the concave one gains.
TEST_F(FoldMesh, PanelsOfARoundedDesignBesideAnotherMeetAlongTheirCrease)
{
    const double t = M_PI / 20;
    const double chords = 10 * 50 * (t - std::sin(t));
    const struct {
        const char* what;
        float radius;   // of the arc from (40, 50) to (30, 60); negative turns it inwards
        float crease_y;
        double small, large, height;
    } cases[] = {
        {"rounded outwards", 10, 30, 1200.0 - (100.0 - 25.0 * M_PI) - chords, 1200.0, 30.0},
        {"rounded inwards", -10, 50, 400.0 - 25.0 * M_PI + chords, 2000.0, 10.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        {
            CCreateKvd writer(doc_.get(), false);
            writer.SetTypePointage(1, 2);
            writer.OutputLine(0, 0, 40, 0);
            writer.OutputLine(40, 0, 40, 50);
            writer.OutputArc1(40, 50, 30, 60, k.radius, 0);
            writer.OutputLine(30, 60, 0, 60);
            writer.OutputLine(0, 60, 0, 0);
            writer.OutputLine(100, 0, 140, 0);
            writer.OutputLine(140, 0, 140, 60);
            writer.OutputLine(140, 60, 100, 60);
            writer.OutputLine(100, 60, 100, 0);
            writer.SetTypePointage(2, 2);
            writer.OutputLine(0, k.crease_y, 40, k.crease_y);
            writer.SetNumFoldAngles(1, const_cast<char*>(""), nullptr);
            float data[7] = {0, k.crease_y, 20, k.crease_y, 40, k.crease_y, 1.5708f};
            writer.SetFoldAngle(1, data);
            writer.SaveFoldAngleData();
        }
        CFoldClass fold(doc_.get());
        ASSERT_EQ(fold.ConvertTo3D(), 0);
        ASSERT_EQ(fold.getNumberDesigns(), 2);
        int rounded = 0;
        for (int d = 1; d <= 2; d++) {
            fold.setDesignNumber(d);
            if (fold.getNumberFaces() == 2)
                rounded = d;
            else
                EXPECT_EQ(fold.getNumberFaces(), 1) << "design " << d;
        }
        ASSERT_GT(rounded, 0);
        fold.setDesignNumber(rounded);
        std::vector<double> areas;
        std::vector<double> heights;
        zpolygondata2 mesh[2] = {};
        for (int face = 1; face <= 2; ++face) {
            zpolygondata2& m = mesh[face - 1];
            const int n = fold.getFaceTriangles2(face, 0, &m);
            ASSERT_GT(n, 0) << face;
            double area = 0;
            for (int i = 0; i < n; ++i) {
                const float* a = m.vertices + 8 * m.triangles[3 * i];
                const float* b = m.vertices + 8 * m.triangles[3 * i + 1];
                const float* c = m.vertices + 8 * m.triangles[3 * i + 2];
                area += 0.5 * std::fabs((b[6] - a[6]) * (c[7] - a[7]) - (c[6] - a[6]) * (b[7] - a[7]));
            }
            float zlo = 1e30f, zhi = -1e30f;
            for (int i = 0; i < m.nvertices; ++i) {
                zlo = std::min(zlo, m.vertices[8 * i + 2]);
                zhi = std::max(zhi, m.vertices[8 * i + 2]);
            }
            areas.push_back(area);
            heights.push_back(zhi - zlo);
        }
        std::sort(areas.begin(), areas.end());
        EXPECT_NEAR(areas[0], k.small, 0.01);
        EXPECT_NEAR(areas[1], k.large, 0.01);
        std::sort(heights.begin(), heights.end());
        EXPECT_NEAR(heights[0], 0.0, 0.01) << "the base panel lies flat";
        EXPECT_NEAR(heights[1], k.height, 0.05) << "the other stands up";
        EXPECT_GE(vertices_met(mesh[0], mesh[1]), 2);
        fold.freepolygondata2(&mesh[0]);
        fold.freepolygondata2(&mesh[1]);
    }
}

namespace {

// The texture vectors of a flat panel: the grain direction follows the
// design's grain code, the face normal (0, 0, -1) and the grain turn with
// the face frame and their cross product completes them; a solid board has
// no flute pitch, a single-wall board the one medium's pitch for both
// sides, with the last side shifted by half a flute.
TEST_F(FoldMesh, GrainVectorsAndTextureScalesOfAPanel)
{
    draw(40, 30, false);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    fold.setBoardCaliper(2.0f);
    const bool along_y = fold.getGrain() == 2;
    zcoord_tag d{}, p{3, 4}, o{};
    float pitch = -1;
    EXPECT_EQ(fold.getGrainVec(1, &d, &pitch), 0);
    EXPECT_EQ(d.x, along_y ? 0.0f : 1.0f);
    EXPECT_EQ(d.y, along_y ? 1.0f : 0.0f);
    fold.scaleFaceTextc(&p, 1, 2.0f, &o);
    EXPECT_FLOAT_EQ(o.y, (p.x * d.y - p.y * d.x) / 2.0f);
    fold.scaleEdgeTextc(&p, &o);
    EXPECT_FLOAT_EQ(o.x, 3.0f) << "a solid board repeats over 1";
    EXPECT_FLOAT_EQ(o.y, 2.0f) << "4 over the caliper 2";
    zcoord3 n{}, g{}, c{};
    fold.getGrainVec2(1, &n, &g, &c);
    EXPECT_NEAR(std::fabs(n.z), 1.0f, 1e-6f);
    EXPECT_NEAR(along_y ? std::fabs(g.y) : std::fabs(g.x), 1.0f, 1e-6f);
    EXPECT_NEAR(c.x, n.y * g.z - n.z * g.y, 1e-6f);
    EXPECT_NEAR(c.y, n.z * g.x - n.x * g.z, 1e-6f);
    EXPECT_NEAR(c.z, n.x * g.y - n.y * g.x, 1e-6f);
    EXPECT_NEAR(std::hypot(c.x, c.y, c.z), 1.0f, 1e-6f);

    char flute[] = "C", board[] = "K";
    fold.setBoard(flute, board, 4.0f);
    zboardinfo2 info{};
    fold.getBoardInfo(&info);
    ASSERT_EQ(info.nmediums, 1);
    float first = 0, last = 0;
    EXPECT_EQ(fold.getGrainVec(1, &d, &first), 0);
    EXPECT_EQ(fold.getGrainVec(2, &d, &last), 1) << "one medium: the last side is shifted";
    EXPECT_GT(first, 0.0f);
    EXPECT_FLOAT_EQ(first, last) << "one medium gives both pitches";
    fold.scaleFaceTextc(&p, 2, 2.0f, &o);
    EXPECT_FLOAT_EQ(o.x, (p.x * d.x + p.y * d.y) / last + 0.5f);
    fold.scaleEdgeTextc(&p, &o);
    EXPECT_FLOAT_EQ(o.x, 3.0f / info.profile_length);
}

}  // namespace

namespace {

// Area of a triangle of a face-triangle record, in 3D.
double face_triangle_area(const zfacepolygondata& d, int t)
{
    const zcoord3& a = d.vertices[d.triangles[3 * t]];
    const zcoord3& b = d.vertices[d.triangles[3 * t + 1]];
    const zcoord3& c = d.vertices[d.triangles[3 * t + 2]];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

}  // namespace

// The plain triangles of a panel with a 10 x 10 hole, flat (x mirrored) and
// placed in 3D, cover the 40 x 30 panel less the hole, 1100, with no
// triangle inside the hole; the panel above, without a hole, keeps its
// 1200. So before the face is meshed and after its mesh has joined the hole
// into its outline.
TEST_F(FoldMesh, FaceTrianglesLeaveTheHoleOut)
{
    draw(40, 30, true);
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        writer.OutputLine(15, 10, 25, 10);
        writer.OutputLine(25, 10, 25, 20);
        writer.OutputLine(25, 20, 15, 20);
        writer.OutputLine(15, 20, 15, 10);
    }
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 2);
    for (const bool meshed : {false, true}) {
        if (meshed) {
            zpolygondata2 mesh{};
            ASSERT_GT(fold.getFaceTriangles2(1, 0, &mesh), 0);
            fold.freepolygondata2(&mesh);
        }
        for (int face = 1; face <= 2; ++face) {
            zfacepolygondata flat{}, placed{};
            const int n = fold.getFaceTriangles(face, 0, &flat);
            ASSERT_GT(n, 0) << face;
            ASSERT_EQ(fold.getFaceTriangles(face, 1, &placed), n) << face;
            double area = 0, area3d = 0;
            int in_hole = 0;
            for (int t = 0; t < n; ++t) {
                area += face_triangle_area(flat, t);
                area3d += face_triangle_area(placed, t);
                const zcoord3& a = flat.vertices[flat.triangles[3 * t]];
                const zcoord3& b = flat.vertices[flat.triangles[3 * t + 1]];
                const zcoord3& c = flat.vertices[flat.triangles[3 * t + 2]];
                const double cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3;
                in_hole += cx > 15.01 && cx < 24.99 && cy > 10.01 && cy < 19.99;
            }
            const double want = face == 1 ? 1100.0 : 1200.0;
            EXPECT_NEAR(area, want, 0.05) << face << " meshed " << meshed;
            EXPECT_NEAR(area3d, want, 0.05) << face << " meshed " << meshed;
            EXPECT_EQ(in_hole, 0) << face << " meshed " << meshed;
            fold.freepolygondata(&flat);
            fold.freepolygondata(&placed);
        }
    }
}

namespace {

// Area of a triangle of a mesh record, flat (from its texture coordinates,
// the flat positions) or in 3D (from its positions).
double mesh_triangle_area(const zpolygondata2& d, int t, bool in3d)
{
    const float* a = d.vertices + 8 * d.triangles[3 * t];
    const float* b = d.vertices + 8 * d.triangles[3 * t + 1];
    const float* c = d.vertices + 8 * d.triangles[3 * t + 2];
    if (!in3d)
        return 0.5 * std::fabs((b[6] - a[6]) * (c[7] - a[7]) - (c[6] - a[6]) * (b[7] - a[7]));
    const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

}  // namespace

// Meshing a face with a hole again, with the thickness shown or hidden and
// after the caliper changed, starts from the face's outline without the
// hole each time: the hole is joined in once, so the outline the face keeps
// and the mesh made from it both still cover the 40 x 30 panel less its
// 10 x 10 hole, 1100, flat and in 3D; the panel above keeps its 1200.
TEST_F(FoldMesh, MeshingAgainKeepsTheHoleJoinedOnce)
{
    draw(40, 30, true);
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        writer.OutputLine(15, 10, 25, 10);
        writer.OutputLine(25, 10, 25, 20);
        writer.OutputLine(25, 20, 15, 20);
        writer.OutputLine(15, 20, 15, 10);
    }
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 2);
    // Before each pass the board caliper is set (0 leaves it alone); the
    // mode asks for the face with the thickness shown (1) or not (0), and a
    // change of it meshes every face again too.
    const struct {
        const char* pass;
        float caliper;
        int mode;
    } passes[] = {
        {"first", 0.0f, 0},           {"thickness shown", 0.0f, 1}, {"thickness hidden", 0.0f, 0},
        {"caliper 2", 2.0f, 0},       {"caliper 2 shown", 0.0f, 1}, {"caliper 1", 1.0f, 0},
    };
    for (const auto& p : passes) {
        if (p.caliper > 0.0f)
            fold.setBoardCaliper(p.caliper);
        for (int face = 1; face <= 2; ++face) {
            const double want = face == 1 ? 1100.0 : 1200.0;
            zpolygondata2 mesh{};
            const int nm = fold.getFaceTriangles2(face, p.mode, &mesh);
            ASSERT_GT(nm, 0) << p.pass << " face " << face;
            double marea = 0, marea3d = 0;
            for (int t = 0; t < nm; ++t) {
                marea += mesh_triangle_area(mesh, t, false);
                marea3d += mesh_triangle_area(mesh, t, true);
            }
            fold.freepolygondata2(&mesh);
            EXPECT_NEAR(marea, want, 0.05) << p.pass << " mesh of face " << face;
            // A layer shown half a caliper off the face bends round the
            // crease on a larger or smaller radius than the face itself.
            if (p.mode == 0) {
                EXPECT_NEAR(marea3d, want, 0.05) << p.pass << " mesh of face " << face << " in 3D";
            }

            zfacepolygondata flat{}, placed{};
            const int n = fold.getFaceTriangles(face, 0, &flat);
            ASSERT_GT(n, 0) << p.pass << " face " << face;
            ASSERT_EQ(fold.getFaceTriangles(face, 1, &placed), n) << p.pass << " face " << face;
            double area = 0, area3d = 0;
            for (int t = 0; t < n; ++t) {
                area += face_triangle_area(flat, t);
                area3d += face_triangle_area(placed, t);
            }
            fold.freepolygondata(&flat);
            fold.freepolygondata(&placed);
            EXPECT_NEAR(area, want, 0.05) << p.pass << " outline of face " << face;
            EXPECT_NEAR(area3d, want, 0.05) << p.pass << " outline of face " << face << " in 3D";
        }
    }
}
