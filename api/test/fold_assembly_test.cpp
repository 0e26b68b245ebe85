// Folding that holds together, driven as a host drives it: blanks drawn with
// the design language, folded through CFoldClass, and after every call that
// moves folds the faces checked as one carton: each fold's two faces place
// its ends at the same 3D points, each face stays plane and rigid and its
// triangles cover its outline. The thick board of a folded sleeve and of the
// tuck-end carton is checked with CGAL as one closed solid of its volume.

#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }
V3 v3(const zcoord3& p) { return {p.x, p.y, p.z}; }

// A face as the host sees it: its flat triangles (host coordinates) and the
// same vertices placed in 3D, and the affine map between them found from
// three spread vertices.
struct FaceMap {
    std::vector<V3> flat, placed;
    std::vector<int32_t> triangles;
    V3 a{}, b{}, c{}, A{}, B{}, C{};
    double inv[2][2] = {};
    bool ok = false;

    V3 operator()(double x, double y) const
    {
        const double dx = x - a.x, dy = y - a.y;
        const double s = inv[0][0] * dx + inv[0][1] * dy;
        const double t = inv[1][0] * dx + inv[1][1] * dy;
        return A + s * (B - A) + t * (C - A);
    }
    V3 normal() const
    {
        const V3 n = cross(B - A, C - A);
        return (1.0 / norm(n)) * n;
    }
};

FaceMap face_map(CFoldClass& fold, int face)
{
    FaceMap m;
    zfacepolygondata flat{}, placed{};
    const int n = fold.getFaceTriangles(face, 0, &flat);
    if (n > 0 && fold.getFaceTriangles(face, 1, &placed) == n && flat.nvertices == placed.nvertices) {
        for (int i = 0; i < flat.nvertices; i++) {
            m.flat.push_back(v3(flat.vertices[i]));
            m.placed.push_back(v3(placed.vertices[i]));
        }
        m.triangles.assign(flat.triangles, flat.triangles + 3 * n);
    }
    fold.freepolygondata(&flat);
    fold.freepolygondata(&placed);
    if (m.flat.size() < 3)
        return m;
    size_t ib = 1, ic = 0;
    for (size_t i = 1; i < m.flat.size(); i++)
        if (norm(m.flat[i] - m.flat[0]) > norm(m.flat[ib] - m.flat[0]))
            ib = i;
    double best = 0;
    for (size_t i = 1; i < m.flat.size(); i++) {
        const double area = std::fabs(cross(m.flat[ib] - m.flat[0], m.flat[i] - m.flat[0]).z);
        if (area > best) {
            best = area;
            ic = i;
        }
    }
    if (best < 1e-6)
        return m;
    m.a = m.flat[0], m.b = m.flat[ib], m.c = m.flat[ic];
    m.A = m.placed[0], m.B = m.placed[ib], m.C = m.placed[ic];
    const double e00 = m.b.x - m.a.x, e01 = m.c.x - m.a.x, e10 = m.b.y - m.a.y, e11 = m.c.y - m.a.y;
    const double det = e00 * e11 - e01 * e10;
    m.inv[0][0] = e11 / det;
    m.inv[0][1] = -e01 / det;
    m.inv[1][0] = -e10 / det;
    m.inv[1][1] = e00 / det;
    m.ok = true;
    return m;
}

double triangles_area(const std::vector<V3>& v, const std::vector<int32_t>& t)
{
    double area = 0;
    for (size_t k = 0; k + 2 < t.size(); k += 3)
        area += 0.5 * norm(cross(v[t[k + 1]] - v[t[k]], v[t[k + 2]] - v[t[k]]));
    return area;
}

// The area inside a face's outline as the host reads it: lines by their
// chords, arcs as the beziers they come out as, each sampled finely.
double outline_area(CFoldClass& fold, int face)
{
    double twice = 0;
    auto edge = [&](double x0, double y0, double x1, double y1) { twice += x0 * y1 - x1 * y0; };
    if (fold.getFaceOutline(face) <= 0)
        return 0;
    for (int guard = 0; guard < 10000; guard++) {
        const zkvditemtype k = fold.getNextItem();
        if (k == KVD_END)
            break;
        if (k == KVD_LINE) {
            zgeomline_tag l{};
            fold.getLine(&l);
            if (l.radius > 0) {
                // An arc: sampled along its sweep from the centre.
                const double r = l.radius;
                const double a0 = std::atan2(l.start.y - l.centre.y, l.start.x - l.centre.x);
                const int steps = 64;
                double px = l.start.x, py = l.start.y;
                for (int i = 1; i <= steps; i++) {
                    const double a = a0 + l.sweep * i / steps;
                    const double qx = i == steps ? l.end.x : l.centre.x + r * std::cos(a);
                    const double qy = i == steps ? l.end.y : l.centre.y + r * std::sin(a);
                    edge(px, py, qx, qy);
                    px = qx, py = qy;
                }
            } else {
                edge(l.start.x, l.start.y, l.end.x, l.end.y);
            }
        } else if (k == KVD_BEZIER) {
            zbezier z{};
            fold.getBezier(&z);
            double px = z.start.x, py = z.start.y;
            for (int i = 1; i <= 32; i++) {
                const double t = i / 32.0, u = 1 - t;
                const double qx = u * u * u * z.start.x + 3 * u * u * t * z.control1.x + 3 * u * t * t * z.control2.x +
                                  t * t * t * z.end.x;
                const double qy = u * u * u * z.start.y + 3 * u * u * t * z.control1.y + 3 * u * t * t * z.control2.y +
                                  t * t * t * z.end.y;
                edge(px, py, qx, qy);
                px = qx, py = qy;
            }
        }
    }
    return std::fabs(twice) / 2;
}

// The carton holds together: for every face, each placed vertex lies where
// the face's one rigid map puts its flat vertex (so the face stays plane and
// keeps its shape) and its triangles cover the area inside its outline; for
// every fold with a face on both sides, both faces place its two ends at the
// same 3D points, and the fold's own 3D ends are those points. Returns the
// number of folds checked.
int expect_holds_together(CFoldClass& fold, const std::string& what, double tol = 0.01)
{
    const int nfaces = fold.getNumberFaces();
    std::vector<FaceMap> maps(static_cast<size_t>(nfaces) + 1);
    for (int face = 1; face <= nfaces; face++) {
        FaceMap& m = maps[static_cast<size_t>(face)];
        m = face_map(fold, face);
        EXPECT_TRUE(m.ok) << what << ": face " << face << " has no triangles";
        if (!m.ok)
            continue;
        double worst = 0;
        for (size_t i = 0; i < m.flat.size(); i++)
            worst = std::max(worst, norm(m(m.flat[i].x, m.flat[i].y) - m.placed[i]));
        EXPECT_LT(worst, tol) << what << ": face " << face << " is not one rigid plane";
        EXPECT_NEAR(norm(m.B - m.A), norm(m.b - m.a), tol) << what << ": face " << face << " stretched";
        EXPECT_NEAR(norm(m.C - m.A), norm(m.c - m.a), tol) << what << ": face " << face << " stretched";
        const double area = outline_area(fold, face);
        EXPECT_NEAR(triangles_area(m.placed, m.triangles), area, 1e-3 * area + 0.5)
            << what << ": the triangles of face " << face << " do not cover its outline";
    }
    int checked = 0;
    for (int k = 1; k <= fold.getNumberFolds(); k++) {
        float h[KVD_FOLD_HANDLE] = {};
        if (fold.getFoldAngleData(k, h) != 1)
            continue;
        const double dx = h[4] - h[0], dy = h[5] - h[1], len = std::hypot(dx, dy);
        if (len < 1e-3)
            continue;
        // The faces on either side of the fold's middle.
        const double nx = -dy / len, ny = dx / len;
        zcoord_tag left{static_cast<float>(h[2] + 0.5 * nx), static_cast<float>(h[3] + 0.5 * ny)};
        zcoord_tag right{static_cast<float>(h[2] - 0.5 * nx), static_cast<float>(h[3] - 0.5 * ny)};
        const int fa = fold.getFaceNumberCoord(&left), fb = fold.getFaceNumberCoord(&right);
        if (fa < 1 || fb < 1 || fa == fb || !maps[fa].ok || !maps[fb].ok)
            continue;
        checked++;
        const V3 a1 = maps[fa](h[0], h[1]), a2 = maps[fa](h[4], h[5]);
        const V3 b1 = maps[fb](h[0], h[1]), b2 = maps[fb](h[4], h[5]);
        EXPECT_LT(norm(a1 - b1), tol) << what << ": fold " << k << " (faces " << fa << ", " << fb << ") start";
        EXPECT_LT(norm(a2 - b2), tol) << what << ": fold " << k << " (faces " << fa << ", " << fb << ") end";
        zcoord3 e1{}, e2{};
        if (fold.getFoldEnds(h, 1, &e1, &e2) == 1) {
            const double d = std::min(norm(v3(e1) - a1) + norm(v3(e2) - a2), norm(v3(e1) - a2) + norm(v3(e2) - a1));
            EXPECT_LT(d, 2 * tol) << what << ": fold " << k << " ends read elsewhere";
        }
    }
    return checked;
}

class FoldAssembly : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCadApp::SetDefaultUserUnits(1.0f);
        CCadDoc* doc = app_.CreateNewDocument(nullptr, CADDOC_DESIGN);
        ASSERT_NE(doc, nullptr);
        doc_.reset(static_cast<CCadDesDoc*>(doc));
    }
    void run(const std::vector<std::string>& commands)
    {
        for (const std::string& c : commands) {
            char code[8] = {};
            ASSERT_EQ(doc_->ExeCommand(c.c_str(), code), 1) << c << ": " << std::string(code, 6);
        }
    }
    struct GluedSleeve {
        std::unique_ptr<CFoldClass> fold;
        int flap = 0, last_panel = 0;
        float end = 0;   // the last panel's free edge
    };
    GluedSleeve glued_sleeve(const std::vector<float>& widths);
    // A strip of panels of the given widths and height: cut lines round it,
    // a crease between each two panels; with a glue flap of width g (tapered
    // 10 at its ends) before the first panel when g > 0.
    void strip(const std::vector<float>& widths, float height, float g = 0)
    {
        std::vector<float> x{g};
        for (float w : widths)
            x.push_back(x.back() + w);
        std::vector<std::string> c;
        char buf[128];
        auto cmd = [&](const char* fmt, auto... v) {
            std::snprintf(buf, sizeof buf, fmt, v...);
            c.push_back(buf);
        };
        if (g > 0) {
            cmd("FROm %g 0 TO 0 10", g);
            cmd("TO 0 %g", height - 10);
            cmd("TO %g %g", g, height);
        } else {
            cmd("FROm 0 0 TO 0 %g", height);
        }
        cmd("TO %g %g", x.back(), height);
        cmd("TO %g 0", x.back());
        cmd("TO 0 0");
        if (g > 0)
            c.back() = std::string("TO ") + std::to_string(g) + " 0";
        for (size_t i = g > 0 ? 0 : 1; i + 1 < x.size(); i++)
            cmd("FROm %g 0 TO %g %g TYPe 2", x[i], x[i], height);
        run(c);
    }
    CCadApp app_;
    std::unique_ptr<CCadDesDoc> doc_;
};

// The face holding a point of the design as drawn (0 for none).
int face_at(CFoldClass& fold, float x, float y)
{
    zcoord_tag p{x, y};
    return fold.getFaceNumberCoord(&p);
}

// Every face's placed vertices, face by face.
std::vector<std::vector<V3>> placed_points(CFoldClass& fold)
{
    std::vector<std::vector<V3>> out;
    for (int face = 1; face <= fold.getNumberFaces(); face++)
        out.push_back(face_map(fold, face).placed);
    return out;
}

// The flap crease of the sleeve: 15 wide, then panels of 100, 60, 100, 60
// by 150 high.
const std::vector<float> sleeve_panels = {100, 60, 100, 60};

// A sleeve of panels of the given widths (150 high, a glue flap of 15 before
// the first panel) with its glue joint drawn as two mating groups of one
// name: the flap (line option 1) and the strip along the last panel's free
// edge it is glued onto (line option 3, its four lines taken into the group
// so that they split no face). A flap point x in from the crease lies x in
// from that free edge. Converted, and paired by the whole rebuild of a
// base-face change to the first panel; the faces hold together after it.
FoldAssembly::GluedSleeve FoldAssembly::glued_sleeve(const std::vector<float>& widths)
{
    GluedSleeve s;
    s.end = 15;
    for (float w : widths)
        s.end += w;
    const float e = s.end, in = e - 15;
    char buf[4][96];
    std::snprintf(buf[0], sizeof buf[0], "FROm %g 0 TO %g 10", e, in);
    std::snprintf(buf[1], sizeof buf[1], "FROm %g 10 TO %g 140", in, in);
    std::snprintf(buf[2], sizeof buf[2], "FROm %g 140 TO %g 150", in, e);
    std::snprintf(buf[3], sizeof buf[3], "FROm %g 150 TO %g 0", e, e);
    run({buf[0], buf[1], buf[2], buf[3]});
    strip(widths, 150, 15);
    run({"MATE (:,2)..(:,5) LN 3 WSIDE 1 DESC 'Glue1'", "MATE POSition 7 75 DESC 'Glue1'"});
    auto fold = std::make_unique<CFoldClass>(doc_.get());
    if (fold->ConvertTo3D() != 0 || fold->getNumberFaces() != 5 || fold->getNumberFolds() != 4) {
        ADD_FAILURE() << "the glued sleeve converts to " << fold->getNumberFaces() << " faces";
        return s;
    }
    s.flap = face_at(*fold, 7, 75);
    s.last_panel = face_at(*fold, e - 30, 75);
    if (s.flap < 1 || s.last_panel < 1 || fold->setBaseFace(face_at(*fold, 65, 75)) != 1) {
        ADD_FAILURE() << "the glued sleeve has no flap, last panel or base face";
        return s;
    }
    EXPECT_EQ(expect_holds_together(*fold, "paired"), 4);
    s.fold = std::move(fold);
    return s;
}

TEST_F(FoldAssembly, SleeveClosesOnItsGlueFlapAndLiesFlatAgain)
{
    strip(sleeve_panels, 150, 15);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 5);
    ASSERT_EQ(fold.getNumberFolds(), 4);
    EXPECT_EQ(expect_holds_together(fold, "converted"), 4);
    fold.foldAll(90);
    EXPECT_EQ(expect_holds_together(fold, "fold all"), 4);
    // The last panel's free edge lies on the crease of the glue flap.
    const int last_panel = face_at(fold, 305, 75), first_panel = face_at(fold, 65, 75);
    ASSERT_GT(last_panel, 0);
    ASSERT_GT(first_panel, 0);
    ASSERT_NE(last_panel, first_panel);
    const FaceMap last = face_map(fold, last_panel);
    const FaceMap first = face_map(fold, first_panel);
    ASSERT_TRUE(last.ok && first.ok);
    for (float y : {0.0f, 150.0f})
        EXPECT_LT(norm(last(335, y) - first(15, y)), 0.05) << y;
    fold.foldFlat();
    EXPECT_EQ(expect_holds_together(fold, "fold flat"), 4);
    for (int face = 1; face <= fold.getNumberFaces(); face++) {
        const FaceMap m = face_map(fold, face);
        for (size_t i = 0; i < m.flat.size(); i++) {
            EXPECT_NEAR(m.placed[i].x, m.flat[i].x, 0.01) << face;
            EXPECT_NEAR(m.placed[i].y, m.flat[i].y, 0.01) << face;
            EXPECT_NEAR(m.placed[i].z, 0.0, 0.01) << face;
        }
    }
}

// Open cut lines inside a face (a slit in the first panel, and a line 0.01
// inside the sleeve's free edge) become inner loops of their face. A base
// face change rebuilds every face's outline and section from them; doing so
// twice must free each outline once and keep the carton's faces together.
TEST_F(FoldAssembly, SlitFacesKeepTheirOutlinesThroughBaseFaceChanges)
{
    run({"FROm 334.99 0 TO 319.99 10", "TO 319.99 140", "TO 334.99 150", "TO 334.99 0", "FROm 40 50 TO 90 100"});
    strip(sleeve_panels, 150, 15);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 5);
    ASSERT_EQ(fold.getNumberFolds(), 4);
    const int flap = face_at(fold, 7, 75), first_panel = face_at(fold, 65, 75);
    ASSERT_GT(flap, 0);
    ASSERT_GT(first_panel, 0);
    for (int base : {first_panel, flap}) {
        const std::string what = "base face " + std::to_string(base);
        ASSERT_EQ(fold.setBaseFace(base), 1) << what;
        EXPECT_EQ(fold.getNumberFaces(), 5) << what;
        EXPECT_EQ(fold.getNumberFolds(), 4) << what;
        for (float x : {7.0f, 65.0f, 145.0f, 225.0f, 300.0f})
            EXPECT_GT(face_at(fold, x, 75), 0) << what << " at " << x;
        EXPECT_EQ(expect_holds_together(fold, what), 4);
        fold.foldAll(90);
        EXPECT_EQ(expect_holds_together(fold, what + ", fold all"), 4);
    }
}

// The sleeve with its glue joint drawn. The whole rebuild of a base-face
// change pairs flap and strip; from then on the flap lies on that strip at
// whatever angle the carton is folded to.
TEST_F(FoldAssembly, GluedSleeveKeepsItsFlapOnThePanelItIsGluedTo)
{
    GluedSleeve s = glued_sleeve(sleeve_panels);
    ASSERT_TRUE(s.fold);
    CFoldClass& fold = *s.fold;
    // The flap's corners land on the strip's: a flap point x in from the
    // crease lies x in from the panel's free edge, one board thickness off
    // the panel (the two boards' middles are a caliper apart).
    auto expect_flap_on_panel = [&](const std::string& what, double tol = 0.01) {
        EXPECT_EQ(expect_holds_together(fold, what), 4);
        int corrugated = 0;
        char flute[256] = {}, board[256] = {};
        const double caliper = fold.getBoard(&corrugated, flute, board);
        const FaceMap f = face_map(fold, s.flap), p = face_map(fold, s.last_panel);
        ASSERT_TRUE(f.ok && p.ok) << what;
        for (auto [x, y] : {std::pair{15.0, 0.0}, {0.0, 10.0}, {0.0, 140.0}, {15.0, 150.0}}) {
            const V3 d = f(x, y) - p(s.end - 15 + x, y);
            const double across = dot(d, p.normal());
            EXPECT_NEAR(std::fabs(across), caliper, tol) << what << " at " << x << ", " << y;
            EXPECT_LT(norm(d - across * p.normal()), tol) << what << " at " << x << ", " << y;
        }
    };
    for (float degrees : {90.0f, 60.0f, 120.0f}) {
        fold.foldAll(degrees);
        expect_flap_on_panel("fold all " + std::to_string(degrees));
    }
    // One fold of the glued loop set alone takes the others along.
    float h[KVD_FOLD_HANDLE] = {};
    for (int k = 1; k <= fold.getNumberFolds(); k++) {
        ASSERT_EQ(fold.getFoldAngleData(k, h), 1);
        ASSERT_EQ(fold.setFoldAngle(h, 75), 1) << k;
        expect_flap_on_panel("fold " + std::to_string(k) + " at 75");
    }
    // A thicker board: the next fold closes the joint a new caliper apart.
    fold.setBoardCaliper(0.5f);
    fold.foldAll(90);
    expect_flap_on_panel("caliper 0.5, fold all 90");
    // Laid flat, the sleeve collapses onto itself with the flap still on its
    // panel; with two folds standing nearly closed the loop's solver brings
    // the joint to within a tenth of a millimetre there.
    fold.foldFlat();
    expect_flap_on_panel("fold flat", 0.1);
}

// One corner of a glued sleeve of panels 100, 60, 100 and 60 set to 60
// degrees: its cross-section is a parallelogram, so the opposite corner
// takes 60 and the other two 120, and the flap stays on its panel.
TEST_F(FoldAssembly, GluedSleeveSetAtOneCornerFoldsAsAParallelogram)
{
    GluedSleeve s = glued_sleeve(sleeve_panels);
    ASSERT_TRUE(s.fold);
    CFoldClass& fold = *s.fold;
    ASSERT_EQ(fold.getNumberFolds(), 4);
    auto fold_near = [&](float x) {
        for (int k = 1; k <= fold.getNumberFolds(); k++) {
            float h[KVD_FOLD_HANDLE] = {};
            if (fold.getFoldAngleData(k, h) == 1 && std::fabs(std::fabs(h[0]) - x) < 1 &&
                std::fabs(std::fabs(h[4]) - x) < 1)
                return k;
        }
        return 0;
    };
    float h[KVD_FOLD_HANDLE] = {};
    ASSERT_EQ(fold.getFoldAngleData(fold_near(115), h), 1);
    ASSERT_EQ(fold.setFoldAngle(h, 60), 1);
    for (auto [x, want] : {std::pair{15.0f, 120.0f}, {115.0f, 60.0f}, {175.0f, 120.0f}, {275.0f, 60.0f}}) {
        const int k = fold_near(x);
        ASSERT_GT(k, 0) << x;
        float g[KVD_FOLD_HANDLE] = {};
        ASSERT_EQ(fold.getFoldAngleData(k, g), 1);
        float degrees = 0;
        ASSERT_EQ(fold.getFoldAngle(g, &degrees), 1);
        EXPECT_NEAR(std::fabs(degrees), want, 0.5f) << "fold at " << x;
    }
    EXPECT_EQ(expect_holds_together(fold, "one corner at 60"), 4);
}

// A glued sleeve whose panels cannot meet (the third panel is wider than the
// other three together) makes no loop of its glue joint: the joint is let go
// when the base-face change pairs its sides, and the sleeve folds as the open
// tree of its folds. Every fold takes the angle it is given, the faces hold
// together, and the flap is not forced onto its panel.
TEST_F(FoldAssembly, GluedSleeveThatCannotCloseFoldsOpen)
{
    GluedSleeve s = glued_sleeve({100, 60, 300, 60});
    ASSERT_TRUE(s.fold);
    CFoldClass& fold = *s.fold;
    for (float degrees : {90.0f, 60.0f}) {
        fold.foldAll(degrees);
        const std::string what = "fold all " + std::to_string(degrees);
        EXPECT_EQ(expect_holds_together(fold, what), 4);
        for (int k = 1; k <= fold.getNumberFolds(); k++) {
            float h[KVD_FOLD_HANDLE] = {}, read = 0;
            ASSERT_EQ(fold.getFoldAngleData(k, h), 1);
            ASSERT_EQ(fold.getFoldAngle(h, &read), 1);
            EXPECT_NEAR(std::fabs(read), degrees, 0.01) << what << ": fold " << k;
        }
        const FaceMap f = face_map(fold, s.flap), p = face_map(fold, s.last_panel);
        ASSERT_TRUE(f.ok && p.ok);
        EXPECT_GT(norm(f(15, 0) - p(s.end, 0)), 10) << what;
    }
    fold.foldFlat();
    EXPECT_EQ(expect_holds_together(fold, "fold flat"), 4);
}

// The tuck-end carton of the guide, drawn by its command file.
const std::vector<std::string> tuck_end = {
    "SET L=120", "SET W=80", "SET D=200", "SET G=15", "SET T=20", "SET R=6", "SET X1=G", "SET X2=X1+L",
    "SET X3=X2+W", "SET X4=X3+L", "SET X5=X4+W", "FROm X1 0 TO X1 -W", "TO X1+2 -W", "TO X1+2 -W-T+R",
    "RADius R TO X1+2+R -W-T", "TO X2-2-R -W-T", "RADius R TO X2-2 -W-T+R", "TO X2-2 -W", "TO X2 -W", "TO X2 0",
    "TO X2+3 -30", "TO X3-15 -30", "TO X3 0", "TO X4 0", "TO X4+15 -30", "TO X5-3 -30", "TO X5 0", "TO X5 D",
    "TO X5-3 D+30", "TO X4+15 D+30", "TO X4 D", "TO X4 D+W", "TO X4-2 D+W", "TO X4-2 D+W+T-R",
    "RADius R TO X4-2-R D+W+T", "TO X3+2+R D+W+T", "RADius R TO X3+2 D+W+T-R", "TO X3+2 D+W", "TO X3 D+W",
    "TO X3 D", "TO X3-15 D+30", "TO X2+3 D+30", "TO X2 D", "TO X1 D", "TO 0 D-10", "TO 0 10", "TO X1 0",
    "FROm X1 0 TO X1 D TYPe 2", "FROm X2 0 TO X2 D TYPe 2", "FROm X3 0 TO X3 D TYPe 2", "FROm X4 0 TO X4 D TYPe 2",
    "FROm X1 0 TO X2 0 TYPe 2", "FROm X1+2 -W TO X2-2 -W TYPe 2", "FROm X2 0 TO X3 0 TYPe 2",
    "FROm X4 0 TO X5 0 TYPe 2", "FROm X2 D TO X3 D TYPe 2", "FROm X3 D TO X4 D TYPe 2",
    "FROm X3+2 D+W TO X4-2 D+W TYPe 2", "FROm X4 D TO X5 D TYPe 2"};

TEST_F(FoldAssembly, TuckEndCartonStandsAsABoxOnItsBottomPanel)
{
    run(tuck_end);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 13);
    ASSERT_EQ(fold.getNumberFolds(), 12);
    fold.foldAll(90);
    EXPECT_EQ(expect_holds_together(fold, "fold all"), 12);
    // The four walls (from x = 15: 120, 80, 120, 80 wide) and the bottom
    // closure panel under the first wall.
    const float mid[4] = {75, 175, 275, 375};
    FaceMap wall[4];
    std::vector<int> seen;
    for (int k = 0; k < 4; k++) {
        const int face = face_at(fold, mid[k], 100);
        ASSERT_GT(face, 0) << k;
        seen.push_back(face);
        wall[k] = face_map(fold, face);
        ASSERT_TRUE(wall[k].ok) << k;
    }
    const int bottom_panel = face_at(fold, 75, -40);
    ASSERT_GT(bottom_panel, 0);
    seen.push_back(bottom_panel);
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "five different faces";
    const FaceMap bottom = face_map(fold, bottom_panel);
    ASSERT_TRUE(bottom.ok);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(dot(wall[k].normal(), bottom.normal()), 0.0, 1e-3) << "wall " << k << " stands upright";
        EXPECT_NEAR(dot(wall[k].normal(), wall[(k + 1) % 4].normal()), 0.0, 1e-3) << "corner " << k;
    }
    for (int k = 0; k < 2; k++) {
        const V3 n = wall[k].normal();
        EXPECT_NEAR(std::fabs(dot(n, wall[k + 2].normal())), 1.0, 1e-3) << "walls " << k << " and " << k + 2;
        // The distance between opposite walls is the width of the wall between them.
        const double apart = std::fabs(dot(wall[k + 2].A - wall[k].A, n));
        EXPECT_NEAR(apart, k == 0 ? 80.0 : 120.0, 0.05) << "walls " << k << " and " << k + 2;
    }
}

TEST_F(FoldAssembly, StripFoldedOneFoldAtATimeEndsWhereOneFoldAllPutsIt)
{
    strip(std::vector<float>(10, 30.0f), 50);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFolds(), 9);
    for (int k = 1; k <= 9; k++) {
        float h[KVD_FOLD_HANDLE] = {};
        ASSERT_EQ(fold.getFoldAngleData(k, h), 1);
        ASSERT_EQ(fold.setFoldAngle(h, 90), 1) << k;
        EXPECT_EQ(expect_holds_together(fold, "fold " + std::to_string(k)), 9);
    }
    const std::vector<std::vector<V3>> one_by_one = placed_points(fold);
    fold.foldFlat();
    fold.foldAll(90);
    EXPECT_EQ(expect_holds_together(fold, "fold all"), 9);
    const std::vector<std::vector<V3>> all_at_once = placed_points(fold);
    ASSERT_EQ(one_by_one.size(), all_at_once.size());
    for (size_t f = 0; f < one_by_one.size(); f++) {
        ASSERT_EQ(one_by_one[f].size(), all_at_once[f].size());
        for (size_t i = 0; i < one_by_one[f].size(); i++)
            EXPECT_LT(norm(one_by_one[f][i] - all_at_once[f][i]), 0.01) << "face " << f + 1 << " point " << i;
    }
}

// An angle that is no number is refused and moves nothing; angles below 0
// or above 360 degrees are angles like any other.
TEST_F(FoldAssembly, AnglesThatAreNoNumberAreRefused)
{
    strip({100, 60, 100}, 150);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    fold.foldAll(90);
    const std::vector<std::vector<V3>> before = placed_points(fold);
    float h[KVD_FOLD_HANDLE] = {};
    ASSERT_EQ(fold.getFoldAngleData(1, h), 1);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(fold.setFoldAngle(h, bad), 0) << bad;
        fold.foldAll(bad);
        for (int k = 1; k <= fold.getNumberFolds(); k++) {
            float g[KVD_FOLD_HANDLE] = {};
            ASSERT_EQ(fold.getFoldAngleData(k, g), 1);
            float degrees = 0;
            ASSERT_EQ(fold.getFoldAngle(g, &degrees), 1);
            EXPECT_NEAR(degrees, 90.0f, 1e-3f) << bad << " fold " << k;
        }
    }
    const std::vector<std::vector<V3>> after = placed_points(fold);
    for (size_t f = 0; f < before.size(); f++)
        for (size_t i = 0; i < before[f].size(); i++)
            EXPECT_LT(norm(before[f][i] - after[f][i]), 1e-4) << f;
    for (float angle : {0.0f, 360.0f, -1.0f, 360.5f}) {
        EXPECT_EQ(fold.setFoldAngle(h, angle), 1) << angle;
        float degrees = 0;
        ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
        EXPECT_NEAR(degrees, angle, 1e-3f);
    }
    EXPECT_EQ(fold.setFoldAngle(h, 360), 1);
    EXPECT_EQ(expect_holds_together(fold, "ends of the range"), 2);
}

// The board of the folded design as the host gets it: the front and back
// of every face with their bends and every face's edge walls, their
// vertices closer than 5e-4 welded into one. The faces hand out float
// coordinates placed through their own chains of hinge frames: a corner two
// faces share lies a few units in the last place apart in each, which at
// 250 from the origin reaches 1e-4 (the tuck-end carton at 120 degrees).
struct Board {
    std::vector<Kernel::Point_3> points;
    std::vector<std::vector<std::size_t>> triangles;
};

Board board_of(CFoldClass& fold)
{
    Board b;
    std::map<std::tuple<long, long, long>, std::vector<std::size_t>> grid;
    auto weld = [&](const float* v) {
        const double cell = 5e-4;
        const long gx = std::lround(v[0] / cell), gy = std::lround(v[1] / cell), gz = std::lround(v[2] / cell);
        for (long dx = -1; dx <= 1; dx++)
            for (long dy = -1; dy <= 1; dy++)
                for (long dz = -1; dz <= 1; dz++) {
                    auto it = grid.find({gx + dx, gy + dy, gz + dz});
                    if (it == grid.end())
                        continue;
                    for (std::size_t k : it->second) {
                        const Kernel::Point_3& p = b.points[k];
                        if (std::hypot(std::hypot(p.x() - v[0], p.y() - v[1]), p.z() - v[2]) < cell)
                            return k;
                    }
                }
        b.points.emplace_back(v[0], v[1], v[2]);
        grid[{gx, gy, gz}].push_back(b.points.size() - 1);
        return b.points.size() - 1;
    };
    auto take = [&](zpolygondata2* d) {
        std::vector<std::size_t> at(static_cast<size_t>(d->nvertices));
        for (int i = 0; i < d->nvertices; ++i)
            at[static_cast<size_t>(i)] = weld(d->vertices + 8 * i);
        for (int t = 0; t < d->ntriangles; ++t) {
            const std::size_t a = at[d->triangles[3 * t]], c = at[d->triangles[3 * t + 1]], e = at[d->triangles[3 * t + 2]];
            if (a != c && c != e && a != e)
                b.triangles.push_back({a, c, e});
        }
        fold.freepolygondata2(d);
    };
    for (int face = 1; face <= fold.getNumberFaces(); face++) {
        for (int mode : {1, 2}) {
            zpolygondata2 d{};
            EXPECT_GT(fold.getFaceTriangles2(face, mode, &d), 0) << face << " " << mode;
            take(&d);
        }
        // A face bounded by folds alone has no edge walls.
        zpolygondata2 e{};
        fold.getEdgeTriangles(face, &e);
        take(&e);
    }
    return b;
}

// The board is one closed solid (every edge shared by exactly two
// triangles, as CGAL finds) whose volume is the faces' area times the
// caliper within 5 %.
void expect_closed_solid(CFoldClass& fold, float caliper, const std::string& what)
{
    double area = 0;
    for (int face = 1; face <= fold.getNumberFaces(); face++)
        area += outline_area(fold, face);
    const Board b = board_of(fold);
    ASSERT_FALSE(b.triangles.empty()) << what;
    std::map<std::pair<std::size_t, std::size_t>, int> edges;
    for (const auto& t : b.triangles)
        for (int k = 0; k < 3; k++) {
            const std::size_t u = t[k], v = t[(k + 1) % 3];
            edges[{std::min(u, v), std::max(u, v)}]++;
        }
    int wrong = 0;
    for (const auto& e : edges)
        wrong += e.second != 2;
    EXPECT_EQ(wrong, 0) << what << ": edges not shared by exactly two triangles";
    ASSERT_TRUE(PMP::is_polygon_soup_a_polygon_mesh(b.triangles)) << what;
    Mesh mesh;
    PMP::polygon_soup_to_polygon_mesh(b.points, b.triangles, mesh);
    ASSERT_TRUE(CGAL::is_closed(mesh)) << what;
    const double volume = std::fabs(CGAL::to_double(PMP::volume(mesh)));
    EXPECT_NEAR(volume, area * caliper, 0.05 * area * caliper) << what;
}

TEST_F(FoldAssembly, ThickBoardOfTheFoldedSleeveIsOneClosedSolid)
{
    strip(sleeve_panels, 150, 15);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    fold.foldAll(90);
    fold.setBoardCaliper(1.0f);
    EXPECT_EQ(expect_holds_together(fold, "thick sleeve"), 4);
    expect_closed_solid(fold, 1.0f, "sleeve");
}

TEST_F(FoldAssembly, ThickBoardOfTheFoldedTuckEndCartonIsOneClosedSolid)
{
    run(tuck_end);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    fold.foldAll(90);
    fold.setBoardCaliper(1.0f);
    EXPECT_EQ(expect_holds_together(fold, "thick tuck-end carton"), 12);
    expect_closed_solid(fold, 1.0f, "tuck-end carton");
    // Folded flat and up again, the corners are welded anew.
    fold.foldFlat();
    fold.foldAll(90);
    expect_closed_solid(fold, 1.0f, "tuck-end carton folded again");
}

// Each face made the base face decides the hinge tree anew from it; folded
// from any of them the carton holds together.
TEST_F(FoldAssembly, TuckEndCartonRootedAtEachFaceHoldsTogether)
{
    run(tuck_end);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    for (int base = 1; base <= fold.getNumberFaces(); base++) {
        ASSERT_EQ(fold.setBaseFace(base), 1) << base;
        EXPECT_EQ(fold.getBaseFace(), base);
        fold.foldAll(90);
        EXPECT_EQ(expect_holds_together(fold, "rooted at face " + std::to_string(base)), 12);
        fold.foldFlat();
    }
}

// Folded to other angles than a right angle the board stays one closed
// solid of its volume: the bends of every crease meet the faces' fronts,
// backs and edge walls, also where a crease band ends in a corner with
// another crease at one end and free at the other, and the corners stay
// welded however often the faces are read. Closing a seam moves the second
// face of a fold so that the two halves of the bent section meet; off a
// right angle those halves meet a little off the hinge (about a quarter of
// the caliper at 60 degrees), which the fold ends may differ by.
TEST_F(FoldAssembly, ThickBoardIsOneClosedSolidAtOtherAngles)
{
    struct Case {
        const char* name;
        bool tuck_end;
        float degrees;
        bool caliper_first;   // the board set while the design lies flat
    };
    const float caliper = 1.0f;
    for (const Case& c : {Case{"sleeve", false, 60, false}, Case{"sleeve", false, 120, false},
                          Case{"sleeve", false, 90, false}, Case{"tuck-end carton", true, 60, false},
                          Case{"tuck-end carton", true, 120, false}, Case{"tuck-end carton", true, 90, false},
                          Case{"tuck-end carton", true, 60, true}, Case{"tuck-end carton", true, 90, true}}) {
        SetUp();   // a new document for each case
        if (c.tuck_end)
            run(tuck_end);
        else
            strip(sleeve_panels, 150, 15);
        CFoldClass fold(doc_.get());
        ASSERT_EQ(fold.ConvertTo3D(), 0) << c.name;
        if (c.caliper_first)
            fold.setBoardCaliper(caliper);
        fold.foldAll(c.degrees);
        if (!c.caliper_first)
            fold.setBoardCaliper(caliper);
        const std::string what = std::string(c.name) + " at " + std::to_string(static_cast<int>(c.degrees)) +
                                 (c.caliper_first ? ", board set flat" : "");
        EXPECT_EQ(expect_holds_together(fold, what, 0.01 + 0.3 * caliper), c.tuck_end ? 12 : 4);
        expect_closed_solid(fold, caliper, what);
        // Each face read again after the others: the corners stay welded.
        expect_closed_solid(fold, caliper, what + ", read again");
    }
}

// The board folded one crease at a time, as a host turns single folds, and
// laid flat again stays one closed solid after each call.
TEST_F(FoldAssembly, ThickBoardStaysClosedAsSingleFoldsTurnAndWhenLaidFlat)
{
    run(tuck_end);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    fold.setBoardCaliper(1.0f);
    fold.foldAll(60);
    // The tuck flap's short crease, the glue flap's crease, the bottom
    // closure panel's and the top tuck flap's.
    for (int k : {9, 2, 1, 11}) {
        float h[KVD_FOLD_HANDLE] = {};
        ASSERT_EQ(fold.getFoldAngleData(k, h), 1);
        ASSERT_EQ(fold.setFoldAngle(h, 45), 1) << k;
        expect_closed_solid(fold, 1.0f, "fold " + std::to_string(k) + " at 45");
    }
    fold.foldFlat();
    expect_closed_solid(fold, 1.0f, "laid flat");
}

}  // namespace
