// CFoldClass as a host uses it: a carton drawn and given fold angles with
// CCreateKvd is folded, and its designs, faces and fold angles read back;
// the faces are checked against GEOS's polygonization of the same lines.

#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

struct Seg {
    float x0, y0, x1, y1;
};

// A tuck-end style carton: glue flap, four side panels, a top flap on the
// first panel and a bottom flap on the third. Cuts and creases.
const std::vector<Seg> carton_cuts = {
    {15, 0, 0, 8},      {0, 8, 0, 72},      {0, 72, 15, 80},     {15, 80, 20, 110}, {20, 110, 60, 110},
    {60, 110, 65, 80},  {65, 80, 95, 80},   {95, 80, 145, 80},   {145, 80, 175, 80}, {175, 80, 175, 0},
    {175, 0, 145, 0},   {145, 0, 140, -30}, {140, -30, 100, -30}, {100, -30, 95, 0}, {95, 0, 65, 0},
    {65, 0, 15, 0}};
struct Crease {
    Seg s;
    float angle;   // radians
};
const std::vector<Crease> carton_creases = {
    {{15, 0, 15, 80}, 1.5708f},  {{65, 0, 65, 80}, 1.5708f},   {{95, 0, 95, 80}, 1.5708f},
    {{145, 0, 145, 80}, 1.5708f}, {{15, 80, 65, 80}, 1.0472f}, {{95, 0, 145, 0}, 2.0944f}};

class FoldClass : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCadApp::SetDefaultUserUnits(1.0f);
        CCadDoc* doc = app_.CreateNewDocument(nullptr, CADDOC_DESIGN);
        ASSERT_NE(doc, nullptr);
        doc_.reset(static_cast<CCadDesDoc*>(doc));
    }
    void draw(const std::vector<Seg>& cuts, const std::vector<Crease>& creases, const char* base = "")
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        for (const Seg& s : cuts)
            writer.OutputLine(s.x0, s.y0, s.x1, s.y1);
        writer.SetTypePointage(2, 2);
        for (const Crease& c : creases)
            writer.OutputLine(c.s.x0, c.s.y0, c.s.x1, c.s.y1);
        writer.SetNumFoldAngles(static_cast<int>(creases.size()), const_cast<char*>(base), nullptr);
        int i = 1;
        for (const Crease& c : creases) {
            float data[7] = {c.s.x0, c.s.y0, 0.5f * (c.s.x0 + c.s.x1), 0.5f * (c.s.y0 + c.s.y1), c.s.x1, c.s.y1,
                             c.angle};
            writer.SetFoldAngle(i++, data);
        }
        writer.SaveFoldAngleData();
    }
    void crease_under_two_folds(bool reversed);
    CCadApp app_;
    std::unique_ptr<CCadDesDoc> doc_;
};

// The crease whose ends the handle names (the host draws and reads in the
// same coordinates).
const Crease* crease_of(const float* h)
{
    for (const Crease& c : carton_creases) {
        auto near = [](float x, float y, float hx, float hy) {
            return std::fabs(x - hx) < 0.01f && std::fabs(y - hy) < 0.01f;
        };
        if ((near(c.s.x0, c.s.y0, h[0], h[1]) && near(c.s.x1, c.s.y1, h[4], h[5])) ||
            (near(c.s.x1, c.s.y1, h[0], h[1]) && near(c.s.x0, c.s.y0, h[4], h[5])))
            return &c;
    }
    return nullptr;
}

TEST_F(FoldClass, CartonFoldsIntoOneDesignWithItsPanelsAndAngles)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    EXPECT_EQ(fold.getNumberDesigns(), -1);
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    EXPECT_EQ(fold.getNumberDesigns(), 1);
    EXPECT_EQ(fold.getDesignNumber(), 1);
    EXPECT_EQ(fold.getNumberFaces(), 7);
    ASSERT_EQ(fold.getNumberFolds(), 6);
    for (int n = 1; n <= 6; n++) {
        float h[KVD_FOLD_HANDLE] = {};
        ASSERT_EQ(fold.getFoldAngleData(n, h), 1);
        const Crease* c = crease_of(h);
        ASSERT_NE(c, nullptr) << "fold " << n;
        float degrees = 0;
        ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
        EXPECT_NEAR(std::fabs(degrees), c->angle / 0.01745329f, 0.01f) << "fold " << n;
        // The same fold is found with its ends given the other way round.
        float reversed[KVD_FOLD_HANDLE] = {h[4], h[5], h[2], h[3], h[0], h[1], h[6]};
        float again = 0;
        ASSERT_EQ(fold.getFoldAngle(reversed, &again), 1);
        EXPECT_FLOAT_EQ(again, degrees);
    }
    // The base face is the panel between folds 1 and 2.
    zcoord_tag inside{40, 40};
    EXPECT_EQ(fold.getBaseFace(), fold.getFaceNumberCoord(&inside));
    EXPECT_GE(fold.getBaseFace(), 1);
}

// A design converted again replaces its folded design with the same one:
// faces, folds with their angles, and the face under each panel.
TEST_F(FoldClass, ConvertingTwiceGivesTheSameFacesAndAngles)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    const zcoord_tag panels[] = {{8, 40}, {40, 40}, {80, 40}, {120, 40}, {160, 40}, {40, 95}, {120, -15}};
    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(fold.ConvertTo3D(), 0);
        EXPECT_EQ(fold.getNumberDesigns(), 1);
        EXPECT_EQ(fold.getNumberFaces(), 7);
        ASSERT_EQ(fold.getNumberFolds(), 6);
        for (int n = 1; n <= 6; n++) {
            float h[KVD_FOLD_HANDLE] = {};
            ASSERT_EQ(fold.getFoldAngleData(n, h), 1);
            const Crease* c = crease_of(h);
            ASSERT_NE(c, nullptr) << "fold " << n;
            float degrees = 0;
            ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
            EXPECT_NEAR(std::fabs(degrees), c->angle / 0.01745329f, 0.01f) << "fold " << n;
        }
        // Seven panels, each on a face of its own.
        std::vector<int> faces;
        for (zcoord_tag p : panels) {
            const int f = fold.getFaceNumberCoord(&p);
            EXPECT_GE(f, 1) << p.x << " " << p.y;
            EXPECT_EQ(std::count(faces.begin(), faces.end(), f), 0) << p.x << " " << p.y;
            faces.push_back(f);
        }
        zcoord_tag base{40, 40};
        EXPECT_EQ(fold.getBaseFace(), fold.getFaceNumberCoord(&base));
    }
}

TEST_F(FoldClass, BaseFaceSetByNumberKeepsTheAngles)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    EXPECT_EQ(fold.setBaseFace(1), 0);   // before a conversion
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    float h[8] = {};
    ASSERT_EQ(fold.getFoldAngleData(1, h), 1);
    float before = 0;
    ASSERT_EQ(fold.getFoldAngle(h, &before), 1);
    EXPECT_EQ(fold.setBaseFace(3), 1);
    EXPECT_EQ(fold.getBaseFace(), 3);
    float after = 0;
    ASSERT_EQ(fold.getFoldAngle(h, &after), 1);
    EXPECT_NEAR(after, before, 1e-3);
    EXPECT_EQ(fold.setBaseFace(99), 0) << "no face 99";
    EXPECT_EQ(fold.getBaseFace(), 3);
    // A second change on the same design.
    EXPECT_EQ(fold.setBaseFace(2), 1);
    EXPECT_EQ(fold.getBaseFace(), 2);
    // A face number of 1 or less names the first face.
    for (int first : {0, -1}) {
        EXPECT_EQ(fold.setBaseFace(2), 1);
        EXPECT_EQ(fold.setBaseFace(first), 1) << first;
        EXPECT_EQ(fold.getBaseFace(), 1) << first;
    }
}


// The base face named by the fold entries of the base list: "3 4" bound
// the third side panel; "5" (the top flap's crease) touches the first side
// panel and the top flap, and the flap wins by fewer other folds (0
// against the side folds 1 and 2). A list naming no fold entry leaves the
// base face the conversion gives without any list.
TEST_F(FoldClass, BaseListPicksTheFaceBoundByItsFoldsOrWithFewestOthers)
{
    const struct {
        const char* list;
        zcoord_tag at;
    } cases[] = {{"3 4", {120, 40}}, {"5", {40, 95}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        SetUp();
        draw(carton_cuts, carton_creases, c.list);
        CFoldClass fold(doc_.get());
        ASSERT_EQ(fold.ConvertTo3D(), 0);
        zcoord_tag p = c.at;
        EXPECT_GE(fold.getBaseFace(), 1);
        EXPECT_EQ(fold.getBaseFace(), fold.getFaceNumberCoord(&p));
    }
    int plain = 0;
    for (const char* list : {"", "9 x"}) {
        SCOPED_TRACE(list);
        SetUp();
        draw(carton_cuts, carton_creases, list);
        CFoldClass fold(doc_.get());
        ASSERT_EQ(fold.ConvertTo3D(), 0);
        EXPECT_EQ(fold.getNumberFaces(), 7);
        if (!*list)
            plain = fold.getBaseFace();
        else
            EXPECT_EQ(fold.getBaseFace(), plain);
    }
}
TEST_F(FoldClass, GapParametersDefaultWithoutTheirVariables)
{
    // A design without "FOLDA." variables.
    CFoldClass fold(doc_.get());
    float fixed = 0, extension = 0;
    EXPECT_EQ(fold.getGapParams(&fixed, &extension), 0);
    EXPECT_FLOAT_EQ(fixed, 1.5625f);
    EXPECT_FLOAT_EQ(extension, 8.0f);
}

TEST_F(FoldClass, BoardChangesReachEveryDesignAndKeepItsFaces)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    char flute[] = "C";
    char board[] = "KRAFT";
    fold.setBoard(flute, board, 0.05f);   // below the least caliper
    int corrugated = -1;
    char f[64] = {}, b[64] = {};
    EXPECT_FLOAT_EQ(fold.getBoard(&corrugated, f, b), 0.1f);
    EXPECT_EQ(corrugated, 1);
    EXPECT_STREQ(f, "C");
    EXPECT_STREQ(b, "KRAFT");
    fold.setBoardCaliper(3.5f);
    EXPECT_FLOAT_EQ(fold.getBoard(&corrugated, f, b), 3.5f);
    EXPECT_EQ(fold.getNumberFaces(), 7);
    EXPECT_EQ(fold.getNumberFolds(), 6);
}

// A corrugated board's edge comes back as its profile's parts in line order:
// per medium its band (kind 2) and wave (3), then the liner under it (1), and
// the top liner last; solid board has none.
TEST_F(FoldClass, CorrugatedEdgeListsMediumsAndLiners)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    zcorrugationedge edge{};
    char solid[] = "";
    char board[] = "KRAFT";
    fold.setBoard(solid, board, 0.5f);
    EXPECT_EQ(fold.getCorrugationEdge(&edge), 0);
    EXPECT_EQ(edge.nparts, 0);
    char flute[] = "BC";
    fold.setBoard(flute, board, 5.0f);
    ASSERT_EQ(fold.getCorrugationEdge(&edge), 7);
    EXPECT_EQ(edge.nparts, 7);
    EXPECT_EQ(edge.nmediums, 2);
    EXPECT_EQ(edge.nliners, 3);
    const int kinds[7] = {2, 3, 1, 2, 3, 1, 1};
    for (int k = 0; k < 7; ++k) {
        const zcorrugationpart& p = edge.parts[k];
        EXPECT_EQ(p.kind, kinds[k]) << k;
        EXPECT_GT(p.thickness, 0.0f) << k;
        ASSERT_GE(p.npoints, 4) << k;
        for (int i = 0; i < p.npoints; ++i) {
            EXPECT_GE(p.points[i].y, p.extent[2] - 1e-3f) << k;
            EXPECT_LE(p.points[i].y, p.extent[3] + 1e-3f) << k;
        }
    }
    // A band is drawn in its medium's colour at 0.3, its wave in the colour.
    const int32_t wave = edge.parts[1].colour;
    const int32_t band = edge.parts[0].colour;
    for (int shift : {0, 8, 16})
        EXPECT_EQ((band >> shift) & 0xFF, static_cast<int32_t>(((wave >> shift) & 0xFF) * 3 / 10));
    EXPECT_NEAR(edge.extent[2], 0.0f, 1e-4f);
    EXPECT_NEAR(edge.extent[3], 5.0f, 1e-4f);
    fold.freeCorrugationEdge(&edge);
    for (const zcorrugationpart& p : edge.parts)
        EXPECT_EQ(p.points, nullptr);
}

// The edge texture repeats over the corrugated profile: the board record's
// profile length is the length the edge profile is drawn over, and the edge
// texture coordinate runs from 0 to 1 along it, also for a double-wall board
// whose two flutes repeat together only after several flutes.
TEST_F(FoldClass, ProfileLengthIsTheLengthOfTheEdgeProfile)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    char board[] = "KRAFT";
    for (const char* name : {"C", "BC"}) {
        char flute[8];
        std::snprintf(flute, sizeof flute, "%s", name);
        fold.setBoard(flute, board, 5.0f);
        zcorrugationedge edge{};
        ASSERT_GT(fold.getCorrugationEdge(&edge), 0) << name;
        const float length = edge.extent[1] - edge.extent[0];
        fold.freeCorrugationEdge(&edge);
        zboardinfo2 info{};
        fold.getBoardInfo(&info);
        EXPECT_NEAR(info.profile_length, length, 1e-3f) << name;
        zcoord_tag end{length, 0.0f}, u{};
        fold.scaleEdgeTextc(&end, &u);
        EXPECT_NEAR(u.x, 1.0f, 1e-4f) << name;
    }
}

// The face texture of a single-wall board: the first medium's side starts on
// a flute, the last medium's side half a flute on; a double wall shifts
// neither.
TEST_F(FoldClass, OnlyTheLastSideOfASingleWallIsShiftedHalfAFlute)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    char board[] = "KRAFT";
    struct Case {
        const char* flute;
        int first, last;
    };
    for (const Case& c : {Case{"C", 0, 1}, Case{"BC", 0, 0}}) {
        char flute[8];
        std::snprintf(flute, sizeof flute, "%s", c.flute);
        fold.setBoard(flute, board, 5.0f);
        zcoord_tag d{};
        float pitch = 0;
        EXPECT_EQ(fold.getGrainVec(1, &d, &pitch), c.first) << c.flute;
        EXPECT_GT(pitch, 0.0f) << c.flute;
        EXPECT_EQ(fold.getGrainVec(2, &d, &pitch), c.last) << c.flute;
        zcoord_tag origin{0, 0}, u{};
        fold.scaleFaceTextc(&origin, 1, 5.0f, &u);
        EXPECT_FLOAT_EQ(u.x, 0.0f) << c.flute;
        fold.scaleFaceTextc(&origin, 2, 5.0f, &u);
        EXPECT_FLOAT_EQ(u.x, 0.5f * c.last) << c.flute;
    }
}

// Faces of straight creases are flat: no bends to list, read or set.
TEST_F(FoldClass, FlatFacesHaveNoBends)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    EXPECT_EQ(fold.getNumBends(), 0);   // before any conversion
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    fold.setBendAngle(2, 90.0f);
    for (const int face : {1, 2, 7, 8}) {
        EXPECT_EQ(fold.isFaceCurved(face), 0) << face;
        EXPECT_FLOAT_EQ(fold.getBendAngle(face), 180.0f) << face;
    }
    EXPECT_EQ(fold.getNumBends(), 0);
    int face = -1;
    char folds[64] = "x";
    float radians = -1;
    EXPECT_EQ(fold.getBendAngleData(1, &face, folds, &radians), 0);
    EXPECT_EQ(face, 0);
    EXPECT_STREQ(folds, "");
    EXPECT_EQ(radians, 0.0f);
}

// Folding all to 90 degrees reads back 90 on every fold, with the placed
// fold ends as far apart as in the flat; laying flat reads back 180; setting
// one fold moves it alone and hands back its bend angle.
TEST_F(FoldClass, FoldAllFoldFlatAndOneFoldReadBackTheirAngles)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    const int n = fold.getNumberFolds();
    ASSERT_GT(n, 0);
    auto angles_are = [&](float want, const char* what) {
        for (int k = 1; k <= n; k++) {
            float h[KVD_FOLD_HANDLE] = {};
            ASSERT_EQ(fold.getFoldAngleData(k, h), 1);
            float degrees = 0;
            ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
            EXPECT_NEAR(degrees, want, 1e-3f) << what << " fold " << k;
            zcoord3 a{}, b{};
            ASSERT_EQ(fold.getFoldEnds(h, 1, &a, &b), 1);
            const float flat = std::hypot(h[4] - h[0], h[5] - h[1]);
            EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y, b.z - a.z), flat, 1e-3f) << what << " fold " << k;
        }
    };
    fold.foldAll(90);
    angles_are(90, "fold all");
    fold.foldFlat();
    angles_are(180, "fold flat");

    float h[KVD_FOLD_HANDLE] = {};
    ASSERT_EQ(fold.getFoldAngleData(1, h), 1);
    ASSERT_EQ(fold.setFoldAngle(h, 45), 1);
    float degrees = 0;
    ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
    EXPECT_NEAR(degrees, 45, 1e-3f);
    EXPECT_NEAR(std::fabs(h[6]), 45 * 0.01745329f, 1e-5f);
    float other[KVD_FOLD_HANDLE] = {};
    ASSERT_EQ(fold.getFoldAngleData(2, other), 1);
    ASSERT_EQ(fold.getFoldAngle(other, &degrees), 1);
    EXPECT_NEAR(degrees, 180, 1e-3f) << "the other folds stay";
    float nowhere[KVD_FOLD_HANDLE] = {1e4f, 1e4f, 1e4f, 1e4f, 1e4f, 2e4f, 0};
    EXPECT_EQ(fold.setFoldAngle(nowhere, 30), 0);

    // Angles outside 0 to 360 degrees fold as given.
    for (float want : {-90.0f, 400.0f}) {
        ASSERT_EQ(fold.setFoldAngle(h, want), 1) << want;
        ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
        EXPECT_NEAR(degrees, want, 1e-3f);
        EXPECT_NEAR(h[6], want * 0.01745329f, 1e-4f);
    }
    fold.foldAll(-30);
    angles_are(-30, "fold all below 0");
    EXPECT_EQ(fold.setFoldAngle(h, std::nanf("")), 0) << "no number";
}

TEST_F(FoldClass, FoldPointsFlatAndPlacedIn3D)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    // The base face's list names the folds on its two sides.
    char list[KVD_FOLD_LIST_LEN];
    float settings[KVD_FOLD_SETTINGS];
    ASSERT_EQ(fold.getNumFoldAngles(list, settings), 6);
    int on_base = 0;
    for (int n = 1; n <= 6; n++) {
        float h[KVD_FOLD_HANDLE] = {};
        ASSERT_EQ(fold.getFoldAngleData(n, h), 1);
        const Crease* c = crease_of(h);
        ASSERT_NE(c, nullptr);
        // Flat: the crease's two ends as the host drew them, with its type.
        // The points follow the fold's line, which placing the faces may
        // leave running against the handle's start and end.
        zcoord3 pts[8] = {};
        int codes[8] = {};
        ASSERT_EQ(fold.getFoldPoints(h, 0, pts, codes), 2) << "fold " << n;
        const bool along = std::fabs(pts[0].x - h[0]) < 0.01f && std::fabs(pts[0].y - h[1]) < 0.01f;
        const float* first = along ? h : h + 4;
        const float* last = along ? h + 4 : h;
        EXPECT_NEAR(pts[0].x, first[0], 0.01f) << "fold " << n;
        EXPECT_NEAR(pts[0].y, first[1], 0.01f) << "fold " << n;
        EXPECT_NEAR(pts[1].x, last[0], 0.01f) << "fold " << n;
        EXPECT_NEAR(pts[1].y, last[1], 0.01f) << "fold " << n;
        EXPECT_EQ(codes[0], 2);
        EXPECT_EQ(codes[1], 2);
        // 3D: the same two ends placed rigidly, equal to getFoldEnds.
        ASSERT_EQ(fold.getFoldPoints(h, 1, pts, codes), 2) << "fold " << n;
        zcoord3 a{}, b{};
        ASSERT_EQ(fold.getFoldEnds(h, 1, &a, &b), 1);
        EXPECT_FLOAT_EQ(a.x, pts[0].x);
        EXPECT_FLOAT_EQ(b.z, pts[1].z);
        const float len3 = std::hypot(pts[1].x - pts[0].x, pts[1].y - pts[0].y, pts[1].z - pts[0].z);
        EXPECT_NEAR(len3, std::hypot(h[4] - h[0], h[5] - h[1]), 0.01f) << "fold " << n;
        // The folds beside the base face stay where they lie flat.
        if (c == &carton_creases[0] || c == &carton_creases[1]) {
            on_base++;
            EXPECT_NEAR(std::fabs(pts[0].x), std::fabs(h[0]), 0.01f);
            EXPECT_NEAR(pts[0].z, 0.0f, 0.01f);
            EXPECT_NEAR(pts[1].z, 0.0f, 0.01f);
            EXPECT_NE(std::string(" ") + list + " ", std::string(" ")) << list;
            EXPECT_NE((std::string(" ") + list + " ").find(" " + std::to_string(n) + " "), std::string::npos)
                << "fold " << n << " missing from \"" << list << "\"";
        }
    }
    EXPECT_EQ(on_base, 2);
    // A handle naming no fold leaves the outputs alone.
    float nowhere[KVD_FOLD_HANDLE] = {500, 500, 510, 500, 520, 500, 0};
    zcoord3 pts[2] = {{7, 7, 7}, {7, 7, 7}};
    int codes[2] = {9, 9};
    EXPECT_EQ(fold.getFoldPoints(nowhere, 0, pts, codes), 0);
    EXPECT_EQ(fold.getFoldPoints(nowhere, 1, pts, codes), 0);
    EXPECT_FLOAT_EQ(pts[0].x, 7.0f);
    EXPECT_EQ(codes[1], 9);
}

// What getDesignItems hands out, one entry per item: the walk code and, for
// markers, the class and layer name; for lines and beziers their type.
struct Walked {
    int code;
    short type;
    std::string name;
};

std::vector<Walked> walk(CFoldClass& fold)
{
    std::vector<Walked> out;
    for (int guard = 0; guard < 1000; guard++) {
        const zkvditemtype k = fold.getNextItem();
        if (k == KVD_END)
            break;
        char name[KVD_NAME_MAX + 1] = "x";
        fold.getLayerName(name);
        out.push_back({static_cast<int>(k), fold.getTypeCode(), name});
    }
    return out;
}

TEST_F(FoldClass, DesignItemsWalkLayersGroupsAndTexts)
{
    char code[8] = {};
    ASSERT_EQ(doc_->ExeCommand("TEXt \"Lid\" POSition 10 20 SIZe 4", code), 1) << code;
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        writer.OutputLine(0, 0, 100, 0);
        writer.OutputArc1(100, 0, 100, 50, 25, 0);
        writer.StartLayer("Notes", 2);
        writer.SetTypePointage(5, 1);
        writer.StartGroup();
        writer.OutputLine(0, 10, 10, 10);
        writer.EndGroup();
    }
    CFoldClass fold(doc_.get());
    const int n = fold.getDesignItems();
    ASSERT_GT(n, 0);
    // Every layer start is closed by its end, groups sit inside layers, and
    // the overlay's marker gives its name.
    std::vector<Walked> items = walk(fold);
    EXPECT_EQ(static_cast<int>(items.size()), n);
    int depth = 0, lines = 0, beziers = 0, texts = 0, groups = 0;
    bool named = false;
    for (const Walked& w : items) {
        switch (w.code) {
        case KVD_LAYER_START:
            EXPECT_EQ(depth, 0);
            depth++;
            named = named || w.name == "Notes";
            break;
        case KVD_LAYER_END:
            EXPECT_EQ(depth, 1);
            depth--;
            break;
        case KVD_GROUP_START:
            EXPECT_EQ(depth, 1);
            depth++;
            groups++;
            break;
        case KVD_GROUP_END:
            depth--;
            break;
        case KVD_LINE:
            lines++;
            EXPECT_GE(depth, 1);
            break;
        case KVD_BEZIER:
            beziers++;
            break;
        case KVD_TEXT:
            texts++;
            break;
        default:
            ADD_FAILURE() << "walk code " << w.code;
        }
        if (w.code == KVD_LINE || w.code == KVD_BEZIER || w.code == KVD_TEXT) {
            EXPECT_EQ(w.name, "");
        }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_TRUE(named);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(lines, 2);           // the arc came as beziers
    EXPECT_GE(beziers, 1);
    EXPECT_EQ(texts, 1);

    // A design seen from the back ("SIDE" -1, as a new design is) comes as
    // it lies; from the front, mirrored in x. Texts at their reference point.
    for (int side : {-1, 1}) {
        ASSERT_EQ(doc_->ExeCommand(side < 0 ? "SET SIDE=-1" : "SET SIDE=1", code), 1) << code;
        ASSERT_EQ(fold.getDesignItems(), n);
        bool saw_text = false, saw_long_line = false;
        for (zkvditemtype k = fold.getNextItem(); k != KVD_END; k = fold.getNextItem()) {
            if (k == KVD_LINE) {
                zgeomline_tag l{};
                fold.getLine(&l);
                if (std::fabs(l.length - 100) < 0.01f) {
                    saw_long_line = true;
                    EXPECT_NEAR(std::fmin(l.start.x, l.end.x), side < 0 ? 0.0f : -100.0f, 0.01f);
                    EXPECT_NEAR(std::fmax(l.start.x, l.end.x), side < 0 ? 100.0f : 0.0f, 0.01f);
                }
            } else if (k == KVD_TEXT) {
                saw_text = true;
                char text[KVD_TEXT_MAX + 1] = {};
                zplottext body{};
                fold.getPlottext(&body, text);
                EXPECT_STREQ(text, "Lid");
                EXPECT_EQ(body.text, nullptr);
                EXPECT_EQ(body.link, nullptr);
                char again[KVD_TEXT_MAX + 1] = {};
                zcoord_tag at{};
                float size = 0, angle = 0;
                fold.getText(again, &at, &size, &angle);
                EXPECT_STREQ(again, "Lid");
                EXPECT_FLOAT_EQ(at.x, body.pos.x);
                EXPECT_FLOAT_EQ(at.y, body.pos.y);
                EXPECT_NEAR(std::fabs(size), 4 / 0.254f, 0.01f);
                if (side < 0) {
                    EXPECT_NEAR(at.x, 10 + 0.31f * 4, 0.01f);
                    EXPECT_NEAR(at.y, 20 + 0.35f * 4, 0.01f);
                    EXPECT_NEAR(angle, 0.0f, 1e-5f);
                }
            }
        }
        EXPECT_TRUE(saw_text) << "side " << side;
        EXPECT_TRUE(saw_long_line) << "side " << side;
    }
}

// A placed design is walked like any section, through its placement: the
// section that places it is a layer of its own at the top level, and its
// line comes where the placement puts it (the design seen from the back, as
// a new one is, so unmirrored).
TEST_F(FoldClass, DesignItemsWalkPlacedDesignsThroughTheirPlacement)
{
    char dir[] = "/tmp/kvdfoldwalkXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const std::string part = std::string(dir) + "/PART.KVD";
    char code[8] = {};
    {
        std::unique_ptr<CCadDoc> p(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        ASSERT_EQ(p->ExeCommand("FROM 0 0 TO 10 0", code), 1) << code;
        ASSERT_EQ(p->SaveDocument(part.c_str(), 0), 1);
    }
    // The design names the file it places by its bare name.
    ASSERT_EQ(chdir(dir), 0);
    const int placed = doc_->ExeCommand("INClude \"PART.KVD\" POSition 20 30", code);
    ASSERT_EQ(chdir(here), 0);
    std::remove(part.c_str());
    rmdir(dir);
    ASSERT_EQ(placed, 1) << code;

    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.getDesignItems(), 5);
    const int want[] = {KVD_LAYER_START, KVD_LAYER_END, KVD_LAYER_START, KVD_LINE, KVD_LAYER_END};
    for (int k : want) {
        ASSERT_EQ(fold.getNextItem(), k);
        if (k == KVD_LINE) {
            zgeomline_tag l{};
            fold.getLine(&l);
            EXPECT_NEAR(l.start.x, 20, 1e-4f);
            EXPECT_NEAR(l.start.y, 30, 1e-4f);
            EXPECT_NEAR(l.end.x, 30, 1e-4f);
            EXPECT_NEAR(l.end.y, 30, 1e-4f);
        }
    }
    EXPECT_EQ(fold.getNextItem(), KVD_END);
}

// The faces of gap-free cartons are the polygons GEOS makes of their lines.
int geos_polygons(const std::vector<Seg>& segs)
{
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    for (const Seg& s : segs) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, 2, 2);
        GEOSCoordSeq_setXY_r(ctx, seq, 0, s.x0, s.y0);
        GEOSCoordSeq_setXY_r(ctx, seq, 1, s.x1, s.y1);
        lines.push_back(GEOSGeom_createLineString_r(ctx, seq));
    }
    GEOSGeometry* coll = GEOSGeom_createCollection_r(ctx, GEOS_MULTILINESTRING, lines.data(),
                                                     static_cast<unsigned>(lines.size()));
    GEOSGeometry* noded = GEOSUnaryUnion_r(ctx, coll);
    const GEOSGeometry* in[1] = {noded};
    GEOSGeometry* polys = GEOSPolygonize_r(ctx, in, 1);
    const int n = GEOSGetNumGeometries_r(ctx, polys);
    GEOSGeom_destroy_r(ctx, polys);
    GEOSGeom_destroy_r(ctx, noded);
    GEOSGeom_destroy_r(ctx, coll);
    GEOS_finish_r(ctx);
    return n;
}

TEST_F(FoldClass, FacesMatchGeosPolygonsOfGapFreeCartons)
{
    // The carton, a plain box of three panels, and a strip of panels with a
    // crease stopping at an inner cut.
    struct Case {
        const char* name;
        std::vector<Seg> cuts;
        std::vector<Crease> creases;
    };
    const std::vector<Case> cases = {
        {"carton", carton_cuts, carton_creases},
        {"three panels",
         {{0, 0, 90, 0}, {90, 0, 90, 40}, {90, 40, 0, 40}, {0, 40, 0, 0}},
         {{{30, 0, 30, 40}, 1.5708f}, {{60, 0, 60, 40}, 1.5708f}}},
        {"flap",
         {{0, 0, 60, 0}, {60, 0, 60, 40}, {60, 40, 50, 60}, {50, 60, 10, 60}, {10, 60, 0, 40}, {0, 40, 0, 0}},
         {{{0, 40, 60, 40}, 1.5708f}}},
    };
    for (const Case& c : cases) {
        SetUp();
        draw(c.cuts, c.creases);
        CFoldClass fold(doc_.get());
        ASSERT_EQ(fold.ConvertTo3D(), 0) << c.name;
        std::vector<Seg> all = c.cuts;
        for (const Crease& k : c.creases)
            all.push_back(k.s);
        EXPECT_EQ(fold.getNumberFaces(), geos_polygons(all)) << c.name;
    }
}

TEST_F(FoldClass, SeparateCartonsFoldIntoSeparateDesigns)
{
    std::vector<Seg> cuts = carton_cuts;
    std::vector<Crease> creases = carton_creases;
    for (const Seg& s : carton_cuts)
        cuts.push_back({s.x0 + 300, s.y0, s.x1 + 300, s.y1});
    for (const Crease& c : carton_creases)
        creases.push_back({{c.s.x0 + 300, c.s.y0, c.s.x1 + 300, c.s.y1}, c.angle});
    draw(cuts, creases);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberDesigns(), 2);
    for (int d = 1; d <= 2; d++) {
        fold.setDesignNumber(d);
        EXPECT_EQ(fold.getDesignNumber(), d);
        EXPECT_EQ(fold.getNumberFaces(), 7) << "design " << d;
        EXPECT_EQ(fold.getNumberFolds(), 6) << "design " << d;
    }
}

// The base faces are resolved once for all designs of a conversion; a host
// that chose another base face on one design keeps it while it turns to the
// other design and back.
TEST_F(FoldClass, BaseFaceSetOnOneDesignSurvivesTurningToAnother)
{
    std::vector<Seg> cuts = carton_cuts;
    std::vector<Crease> creases = carton_creases;
    for (const Seg& s : carton_cuts)
        cuts.push_back({s.x0 + 300, s.y0, s.x1 + 300, s.y1});
    for (const Crease& c : carton_creases)
        creases.push_back({{c.s.x0 + 300, c.s.y0, c.s.x1 + 300, c.s.y1}, c.angle});
    draw(cuts, creases);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberDesigns(), 2);
    fold.setDesignNumber(1);
    const int resolved = fold.getBaseFace();
    const int chosen = resolved == 5 ? 6 : 5;
    ASSERT_EQ(fold.setBaseFace(chosen), 1);
    EXPECT_EQ(fold.getBaseFace(), chosen);
    fold.setDesignNumber(2);
    EXPECT_GT(fold.getBaseFace(), 0);
    fold.setDesignNumber(1);
    EXPECT_EQ(fold.getBaseFace(), chosen) << "the base face the host chose is kept";
}

TEST_F(FoldClass, TearLineCutsAFaceIntoTwoPiecesOfOneTearAwaySet)
{
    // A 100 x 50 panel with a tear line (line type 205) across it at x = 70.
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        for (const Seg& s : std::vector<Seg>{{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}})
            writer.OutputLine(s.x0, s.y0, s.x1, s.y1);
        writer.SetTypePointage(205, 2);
        writer.OutputLine(70, 0, 70, 50);
    }
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberDesigns(), 3);
    // The whole design heads the set, then the 70 wide piece and the 30 wide one.
    const int pieces[] = {0, 1, 2};
    for (int d = 1; d <= 3; d++) {
        fold.setDesignNumber(d);
        int set = -1, piece = -1;
        fold.getDesignTearAwaySet(&set, &piece);
        EXPECT_EQ(set, 1) << "design " << d;
        EXPECT_EQ(piece, pieces[d - 1]) << "design " << d;
    }
}

// The area inside face `face` of the current design, from its outline lines.
double face_area(CFoldClass& fold, int face)
{
    double twice = 0;
    if (fold.getFaceOutline(face) <= 0)
        return 0;
    zgeomline_tag l{};
    int type = 0;
    for (int guard = 0; guard < 10000 && fold.getNextLine(&l, &type) > 0; guard++)
        twice += l.start.x * l.end.y - l.end.x * l.start.y;
    return std::fabs(twice / 2);
}

TEST_F(FoldClass, TearLineAcrossACreasedCartonMakesTwoPieceDesigns)
{
    // Two 50 x 50 panels creased at x = 50, a tear line (205) across the
    // right one at x = 75. The pieces, largest first: the left panel with
    // the right one's part up to the tear, held by the crease (two faces,
    // one fold, 3750), and the strip torn off (one face, no fold, 1250).
    draw({{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}}, {{{50, 0, 50, 50}, 1.5708f}});
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(205, 2);
        writer.OutputLine(75, 0, 75, 50);
    }
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberDesigns(), 3);
    const int faces[] = {2, 1}, folds[] = {1, 0};
    const double areas[] = {3750, 1250};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        fold.setDesignNumber(k + 2);
        int set = -1, piece = -1;
        fold.getDesignTearAwaySet(&set, &piece);
        EXPECT_EQ(set, 1);
        EXPECT_EQ(piece, k + 1);
        ASSERT_EQ(fold.getNumberFaces(), faces[k]);
        EXPECT_EQ(fold.getNumberFolds(), folds[k]);
        double area = 0;
        for (int f = 1; f <= faces[k]; f++)
            area += face_area(fold, f);
        EXPECT_NEAR(area, areas[k], 0.5);
    }
}

TEST_F(FoldClass, TearLineAcrossBothPanelsSplitsTheCreaseBetweenThePieces)
{
    // Two 50 x 50 panels creased at x = 50 (90 degrees), torn along y = 20
    // from edge to edge. Each piece keeps both panels' parts and the part of
    // the crease its two faces share, at the crease's angle: 100 x 30 with a
    // fold 30 long, then 100 x 20 with a fold 20 long. A tear line that ends
    // inside a panel cuts nothing off: its one piece is the whole design,
    // both faces and the fold.
    for (bool across : {true, false}) {
        SCOPED_TRACE(across);
        doc_.reset();
        SetUp();
        draw({{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}}, {{{50, 0, 50, 50}, 1.5708f}});
        {
            CCreateKvd writer(doc_.get(), false);
            writer.SetTypePointage(205, 2);
            writer.OutputLine(across ? 0 : 10, 20, across ? 100 : 40, 20);
        }
        CFoldClass fold(doc_.get());
        ASSERT_EQ(fold.ConvertTo3D(), 0);
        if (!across) {
            ASSERT_EQ(fold.getNumberDesigns(), 2);
            fold.setDesignNumber(2);
            int set = -1, piece = -1;
            fold.getDesignTearAwaySet(&set, &piece);
            EXPECT_EQ(set, 1);
            EXPECT_EQ(piece, 1);
            ASSERT_EQ(fold.getNumberFaces(), 2);
            EXPECT_EQ(fold.getNumberFolds(), 1);
            EXPECT_NEAR(face_area(fold, 1) + face_area(fold, 2), 5000, 0.5);
            continue;
        }
        ASSERT_EQ(fold.getNumberDesigns(), 3);
        const double areas[] = {3000, 2000};
        const float lengths[] = {30, 20};
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE(k);
            fold.setDesignNumber(k + 2);
            int set = -1, piece = -1;
            fold.getDesignTearAwaySet(&set, &piece);
            EXPECT_EQ(set, 1);
            EXPECT_EQ(piece, k + 1);
            ASSERT_EQ(fold.getNumberFaces(), 2);
            ASSERT_EQ(fold.getNumberFolds(), 1);
            EXPECT_NEAR(face_area(fold, 1) + face_area(fold, 2), areas[k], 0.5);
            float h[KVD_FOLD_HANDLE] = {};
            ASSERT_EQ(fold.getFoldAngleData(1, h), 1);
            EXPECT_NEAR(h[0], 50, 1e-3f);
            EXPECT_NEAR(h[4], 50, 1e-3f);
            EXPECT_NEAR(std::fabs(h[5] - h[1]), lengths[k], 1e-3f);
            float degrees = 0;
            ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
            EXPECT_NEAR(std::fabs(degrees), 90, 0.01f);
        }
    }
}

TEST_F(FoldClass, ProblemLinesOfADesignFarOffTheOriginComeBackInItsPlace)
{
    // A box 1000 wide centred at x = 6000 on a design seen from the back
    // (mirrored for folding to x = -6000, then moved to the origin) with a
    // gap of 0.5 in its top side: the gap's marker is reported where the gap
    // is.
    const std::vector<Seg> cuts = {{6500, 0, 5500, 0},
                                   {5500, 0, 5500, 50},
                                   {5500, 50, 5999.75f, 50},
                                   {6000.25f, 50, 6500, 50},
                                   {6500, 50, 6500, 0}};
    draw(cuts, {{{6200, 0, 6200, 50}, 1.5708f}});
    CFoldClass fold(doc_.get());
    // The writer leaves the design's fixed gap 0: the host sets the gap.
    fold.setGapParams(1, 1.5875f, 3.175f, 8.0f);
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getErrorLines(2), 1);
    ASSERT_EQ(fold.getNextItem(), KVD_LINE);
    zgeomline_tag marker{};
    fold.getLine(&marker);
    EXPECT_NEAR(marker.centre.x, 6000.0f, 0.01f);
    EXPECT_NEAR(marker.centre.y, 50.0f, 0.01f);
    EXPECT_GT(marker.radius, 0.0f);
    // The list is handed out once.
    EXPECT_EQ(fold.getErrorLines(2), 0);
    // The preparation's own marker of that gap is not reported again among
    // the leftover lines.
    EXPECT_EQ(fold.getErrorLines(4), 0);
}

TEST_F(FoldClass, LeftoverCutLinesAreHandedOutOnce)
{
    // A cut line away from the carton's outline is left over: the conversion
    // is refused and the line is in the first error list, handed out once.
    std::vector<Seg> cuts = {{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}};
    cuts.push_back({0, 100, 60, 100});
    draw(cuts, {{{50, 0, 50, 50}, 1.5708f}});
    CFoldClass fold(doc_.get());
    fold.setGapParams(1, 1.5875f, 3.175f, 8.0f);
    EXPECT_EQ(fold.ConvertTo3D(), 11);
    ASSERT_EQ(fold.getErrorLines(1), 1);
    zgeomline_tag line{};
    ASSERT_EQ(fold.getNextItem(), KVD_LINE);
    fold.getLine(&line);
    // Handed out mirrored in x, as every flat item.
    EXPECT_NEAR(std::fabs(line.start.x - line.end.x), 60.0f, 0.01f);
    EXPECT_NEAR(line.start.y, 100.0f, 0.01f);
    EXPECT_EQ(fold.getErrorLines(1), 0);
}

TEST_F(FoldClass, DesignOfMoreThan1400ContoursIsTooComplex)
{
    // 1,401 small cut-outs inside one outline: the smallest go before the
    // outline is settled, and the design is refused as too complex.
    std::vector<Seg> cuts = {{-10, -10, 810, -10}, {810, -10, 810, 720}, {810, 720, -10, 720}, {-10, 720, -10, -10}};
    for (int i = 0; i < 1401; i++) {
        const float x = static_cast<float>(i % 40) * 20, y = static_cast<float>(i / 40) * 20;
        cuts.insert(cuts.end(), {{x, y, x + 10, y}, {x + 10, y, x + 10, y + 10}, {x + 10, y + 10, x, y + 10},
                                 {x, y + 10, x, y}});
    }
    draw(cuts, {});
    CFoldClass fold(doc_.get());
    fold.setGapParams(1, 1.5875f, 3.175f, 8.0f);
    EXPECT_EQ(fold.ConvertTo3D(), 14);
    EXPECT_EQ(fold.getNumberDesigns(), 0);
}

TEST_F(FoldClass, CreaseBetweenTwoCreasesEndsOnThem)
{
    // A panel split by a crease that runs from one crease to another and
    // meets no cut line: its ends lie on the creases it runs between (one
    // stops 0.5 short), so it folds the middle panel into two faces.
    const std::vector<Seg> cuts = {{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 100, 0, 0}};
    draw(cuts, {{{30, 0, 30, 100}, 1.5708f}, {{70, 0, 70, 100}, 1.5708f}, {{30, 50, 69.5f, 50}, 1.5708f}});
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    EXPECT_EQ(fold.getNumberFaces(), 4);
    zcoord_tag low{50, 25}, high{50, 75}, left{15, 50}, right{85, 50};
    const int lo = fold.getFaceNumberCoord(&low), hi = fold.getFaceNumberCoord(&high);
    EXPECT_GE(lo, 1);
    EXPECT_GE(hi, 1);
    EXPECT_NE(lo, hi);
    EXPECT_NE(fold.getFaceNumberCoord(&left), lo);
    EXPECT_NE(fold.getFaceNumberCoord(&right), hi);
}

// A crease drawn as an arc that stops 1 short of the cut lines at both ends
// folds along its whole circle: its fold runs from the bottom cut to the top
// one, its ends on the circle the arc was drawn on.
TEST_F(FoldClass, ArcCreaseStoppingShortOfTheCutsIsLengthenedAlongItsCircle)
{
    const float r = 200;
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        writer.OutputLine(0, 0, 100, 0);
        writer.OutputLine(100, 0, 100, 100);
        writer.OutputLine(100, 100, 0, 100);
        writer.OutputLine(0, 100, 0, 0);
        writer.SetTypePointage(2, 2);
        writer.OutputArc1(50, 1, 50, 99, r, 0);
    }
    CFoldClass fold(doc_.get());
    // The faces beside the curved crease cannot be placed, so the design is
    // refused as one with curved creases that cannot fold; the crease it
    // reports is the lengthened one, reaching both cuts on its circle.
    ASSERT_EQ(fold.ConvertTo3D(), 13);
    // The circle through the drawn ends has its centre on y = 50, on one
    // side or the other of them.
    const float off = std::sqrt(r * r - 49.0f * 49.0f);
    auto on_circle = [&](const zcoord_tag& p) {
        for (float cx : {50 - off, 50 + off})
            if (std::fabs(std::hypot(p.x - cx, p.y - 50) - r) < 0.01f)
                return true;
        return false;
    };
    const int n = fold.getErrorLines(2);
    ASSERT_GE(n, 1);
    float ymin = 1e9f, ymax = -1e9f;
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(fold.getNextItem(), KVD_LINE);
        zgeomline_tag line{};
        fold.getLine(&line);
        for (const zcoord_tag& p : {line.start, line.end}) {
            EXPECT_TRUE(on_circle(p)) << p.x << " " << p.y;
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }
    }
    EXPECT_NEAR(ymin, 0.0f, 1e-3f);
    EXPECT_NEAR(ymax, 100.0f, 1e-3f);
}

// Discs cut as one full circle each and nothing else (coasters, lids): every
// disc is a design of one flat face, whose triangles cover the disc, just as
// a plain rectangle is.
TEST_F(FoldClass, DiscCutAsOneCircleIsADesignOfOneFace)
{
    const struct {
        int discs;
    } cases[] = {{1}, {2}};
    for (const auto& c : cases) {
        SetUp();
        {
            CCreateKvd writer(doc_.get(), false);
            writer.SetTypePointage(1, 2);
            writer.OutputCircle(50, 50, 40);
            if (c.discs == 2)
                writer.OutputCircle(200, 50, 30);
        }
        CFoldClass fold(doc_.get());
        ASSERT_EQ(fold.ConvertTo3D(), 0) << c.discs;
        ASSERT_EQ(fold.getNumberDesigns(), c.discs);
        double total = 0;
        for (int d = 1; d <= c.discs; d++) {
            fold.setDesignNumber(d);
            ASSERT_EQ(fold.getNumberFaces(), 1) << c.discs << " " << d;
            EXPECT_EQ(fold.getNumberFolds(), 0) << c.discs << " " << d;
            zfacepolygondata tri{};
            const int n = fold.getFaceTriangles(1, 0, &tri);
            ASSERT_GT(n, 0) << c.discs << " " << d;
            for (int t = 0; t < n; t++) {
                const zcoord3& a = tri.vertices[tri.triangles[3 * t]];
                const zcoord3& b = tri.vertices[tri.triangles[3 * t + 1]];
                const zcoord3& e = tri.vertices[tri.triangles[3 * t + 2]];
                total += 0.5 * std::fabs((b.x - a.x) * (e.y - a.y) - (b.y - a.y) * (e.x - a.x));
            }
            fold.freepolygondata(&tri);
        }
        const double discs = M_PI * (40.0 * 40.0 + (c.discs == 2 ? 30.0 * 30.0 : 0.0));
        EXPECT_NEAR(total, discs, 0.01 * discs) << c.discs;
    }
}

}  // namespace

namespace {

// A copy holds lists of its own: walking the design items in the copy, or
// loading another list there, leaves the source's list whole, and both
// objects share the 3D workspace until the last one goes.
TEST_F(FoldClass, ACopyWalksItsOwnListsAndSharesTheWorkspace)
{
    draw(carton_cuts, carton_creases);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    const int items = fold.getDesignItems();
    ASSERT_GT(items, 2);
    EXPECT_NE(fold.getNextItem(), KVD_END);
    for (int copy_kind = 0; copy_kind < 2; ++copy_kind) {
        CFoldClass assigned(doc_.get());
        std::unique_ptr<CFoldClass> made;
        if (copy_kind == 0)
            assigned = fold;
        else
            made = std::make_unique<CFoldClass>(fold);
        CFoldClass& copy = copy_kind == 0 ? assigned : *made;
        int walked = 0;
        while (copy.getNextItem() != KVD_END)
            ++walked;
        EXPECT_EQ(walked, items - 1) << "the copy goes on from the item the source handed out";
        EXPECT_EQ(copy.getErrorLines(1), 0);
        EXPECT_EQ(copy.getNumberFolds(), 6) << "the folded design is shared";
    }
    int rest = 0;
    while (fold.getNextItem() != KVD_END)
        ++rest;
    EXPECT_EQ(rest, items - 1) << "the source keeps its own walk";
    EXPECT_EQ(fold.getNumberFolds(), 6);
}

}  // namespace

namespace {

// getNextItem tells the kind of the next item and getNextLine then takes
// that same item: a host that looks before it reads gets every line once.
TEST_F(FoldClass, NextLineTakesTheItemNextItemHandedOut)
{
    draw(carton_cuts, carton_creases);
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    const int lines = fold.getDesignLines();
    ASSERT_EQ(lines, static_cast<int>(carton_cuts.size() + carton_creases.size()));
    int read = 0;
    for (zkvditemtype k = fold.getNextItem(); k != KVD_END; k = fold.getNextItem()) {
        ASSERT_EQ(k, KVD_LINE);
        zgeomline_tag seen{}, taken{};
        fold.getLine(&seen);
        int type = 0;
        ASSERT_EQ(fold.getNextLine(&taken, &type), 1);
        EXPECT_EQ(seen.start.x, taken.start.x);
        EXPECT_EQ(seen.start.y, taken.start.y);
        EXPECT_EQ(seen.end.x, taken.end.x);
        EXPECT_EQ(seen.end.y, taken.end.y);
        EXPECT_TRUE(type == 1 || type == 2) << type;
        ++read;
    }
    EXPECT_EQ(read, lines);
    zgeomline_tag none{};
    EXPECT_EQ(fold.getNextLine(&none, nullptr), 0) << "the list is used up";
}

}  // namespace

namespace {

// The plain queries of the facade: the fold variables the writer saved,
// no animation, the walk's layer class and line pointage, and the current
// design's visibility and base frame (a rotation and a shift).
TEST_F(FoldClass, PlainQueriesOfTheDesignAndItsWalk)
{
    draw(carton_cuts, carton_creases);
    CFoldClass fold(doc_.get());
    EXPECT_NE(fold.foldAnglesDefined(), 0);
    EXPECT_EQ(fold.animationDefined(), 0);
    EXPECT_EQ(fold.getIsDesignVisible(), 0) << "no current design yet";
    long outside = -1, inside = -1;
    fold.getBoardColor(&outside, &inside);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(inside, 0);
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    EXPECT_EQ(fold.getIsDesignVisible(), 1);
    float t[12] = {};
    fold.getBaseTrans(t);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t[4 * i] * t[4 * i] + t[4 * i + 1] * t[4 * i + 1] + t[4 * i + 2] * t[4 * i + 2], 1.0f, 1e-4f) << i;
        const int j = (i + 1) % 3;
        EXPECT_NEAR(t[4 * i] * t[4 * j] + t[4 * i + 1] * t[4 * j + 1] + t[4 * i + 2] * t[4 * j + 2], 0.0f, 1e-4f) << i;
    }
    ASSERT_GT(fold.getDesignItems(), 0);
    int lines = 0, layers = 0;
    for (zkvditemtype k = fold.getNextItem(); k != KVD_END; k = fold.getNextItem()) {
        if (k == KVD_LAYER_START) {
            ++layers;
            EXPECT_EQ(fold.getLayerClass(), 0) << "the main design";
        } else if (k == KVD_LINE) {
            ++lines;
            EXPECT_EQ(fold.getPointage(), 2.0f);
            EXPECT_TRUE(fold.getTypeCode() == 1 || fold.getTypeCode() == 2) << fold.getTypeCode();
        }
    }
    EXPECT_EQ(layers, 1);
    EXPECT_EQ(lines, static_cast<int>(carton_cuts.size() + carton_creases.size()));
}

}  // namespace

namespace {

// A crease that a cut divides between two folds: a 100 x 40 blank with a cut
// down from the top edge to the crease at its middle, so the crease carries
// one fold left of the cut (1.0 rad) and another right of it (2.0 rad).
// Converting splits the crease line into pieces; converting again, on the
// same object, on a new one and after the design is saved and opened, gives
// each fold its own angle again.
TEST_F(FoldClass, ACreaseUnderTwoFoldsKeepsBothAnglesOverRepeatedConversions)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "crease drawn right to left" : "crease drawn left to right");
        doc_.reset();
        SetUp();
        crease_under_two_folds(reversed);
    }
}

void FoldClass::crease_under_two_folds(bool reversed)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(1, 2);
        for (const Seg& s : std::vector<Seg>{{0, 0, 100, 0}, {100, 0, 100, 40}, {100, 40, 0, 40}, {0, 40, 0, 0},
                                             {50, 40, 50, 20}})
            writer.OutputLine(s.x0, s.y0, s.x1, s.y1);
        writer.SetTypePointage(2, 2);
        if (reversed)
            writer.OutputLine(100, 20, 0, 20);
        else
            writer.OutputLine(0, 20, 100, 20);
        writer.SetNumFoldAngles(2, const_cast<char*>(""), nullptr);
        float left[7] = {0, 20, 25, 20, 50, 20, 1.0f};
        float right[7] = {50, 20, 75, 20, 100, 20, 2.0f};
        writer.SetFoldAngle(1, left);
        writer.SetFoldAngle(2, right);
        writer.SaveFoldAngleData();
    }
    // The angle in radians of the fold left and of the fold right of the cut.
    auto angles = [](CFoldClass& fold) {
        std::vector<float> got(2, -1.0f);
        EXPECT_EQ(fold.getNumberFolds(), 2);
        for (int k = 1; k <= fold.getNumberFolds(); k++) {
            float h[KVD_FOLD_HANDLE] = {};
            EXPECT_EQ(fold.getFoldAngleData(k, h), 1);
            float degrees = 0;
            EXPECT_EQ(fold.getFoldAngle(h, &degrees), 1);
            got[h[2] < 50 ? 0 : 1] = std::fabs(degrees) * 0.01745329f;
        }
        return got;
    };
    auto expect_own_angles = [](const std::vector<float>& got, const char* when) {
        EXPECT_NEAR(got[0], 1.0f, 1e-4f) << when;
        EXPECT_NEAR(got[1], 2.0f, 1e-4f) << when;
    };
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    expect_own_angles(angles(fold), "first conversion");
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    expect_own_angles(angles(fold), "second conversion");
    {
        CFoldClass again(doc_.get());
        ASSERT_EQ(again.ConvertTo3D(), 0);
        expect_own_angles(angles(again), "new object");
    }
    char dir[] = "/tmp/kvdcrsplitXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/SPLIT.KVD";
    ASSERT_EQ(doc_->SaveDocument(path.c_str(), 0), 1);
    std::unique_ptr<CCadDoc> opened(app_.OpenDocument(nullptr, path.c_str(), nullptr));
    std::remove(path.c_str());
    rmdir(dir);
    ASSERT_NE(opened, nullptr);
    CFoldClass reopened(static_cast<CCadDesDoc*>(opened.get()));
    ASSERT_EQ(reopened.ConvertTo3D(), 0);
    expect_own_angles(angles(reopened), "saved and opened");
}

}  // namespace

namespace {

// Panels 0-50, 50-100 and 100-130 by 40, the middle one the base face, both
// creases at 90 degrees.
const std::vector<Seg> box_cuts = {{0, 0, 50, 0},    {50, 0, 100, 0},   {100, 0, 130, 0}, {130, 0, 130, 40},
                                   {130, 40, 100, 40}, {100, 40, 50, 40}, {50, 40, 0, 40},  {0, 40, 0, 0}};
const std::vector<Crease> box_creases = {{{50, 0, 50, 40}, 1.5708f}, {{100, 0, 100, 40}, 1.5708f}};

struct Span {
    float x, y, z;
};

// How far the 3D triangles of a face reach along each axis.
Span face_span(CFoldClass& fold, int face)
{
    zfacepolygondata d{};
    if (fold.getFaceTriangles(face, 1, &d) <= 0)
        return {-1, -1, -1};
    zcoord3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < d.nvertices; ++i) {
        const zcoord3& v = d.vertices[i];
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    fold.freepolygondata(&d);
    return {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
}

}  // namespace

// Right after the conversion the faces stand at the angles their folds
// report: the base panel lies flat, each side panel stands upright across
// the crease at its edge, as tall as the panel was wide. Nothing is called
// in between that would rebuild the meshes.
TEST_F(FoldClass, FacesStandAtTheirFoldAnglesRightAfterConversion)
{
    draw(box_cuts, box_creases, "1 2");
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    ASSERT_EQ(fold.getNumberFaces(), 3);
    for (int n = 1; n <= 2; ++n) {
        float h[KVD_FOLD_HANDLE] = {};
        ASSERT_EQ(fold.getFoldAngleData(n, h), 1);
        float degrees = 0;
        ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
        EXPECT_NEAR(std::fabs(degrees), 90.0f, 0.01f) << "fold " << n;
    }
    struct Panel {
        zcoord_tag inside;
        float width;   // along x, flat
        bool base;
    };
    const Panel panels[] = {{{25, 20}, 50, false}, {{75, 20}, 50, true}, {{115, 20}, 30, false}};
    for (const Panel& p : panels) {
        zcoord_tag at = p.inside;
        const int face = fold.getFaceNumberCoord(&at);
        ASSERT_GE(face, 1) << p.inside.x;
        const Span s = face_span(fold, face);
        SCOPED_TRACE(p.inside.x);
        EXPECT_NEAR(s.y, 40.0f, 0.01f);
        if (p.base) {
            EXPECT_NEAR(s.x, p.width, 0.01f);
            EXPECT_NEAR(s.z, 0.0f, 0.01f);
        } else {
            EXPECT_NEAR(s.x, 0.0f, 0.05f);
            EXPECT_NEAR(s.z, p.width, 0.05f);
        }
    }
}

namespace {

// The fold number of each carton crease, found through the handles.
std::vector<int> fold_of_crease(CFoldClass& fold)
{
    std::vector<int> number(carton_creases.size(), 0);
    for (int n = 1; n <= fold.getNumberFolds(); n++) {
        float h[KVD_FOLD_HANDLE] = {};
        if (fold.getFoldAngleData(n, h) != 1)
            continue;
        if (const Crease* c = crease_of(h))
            number[static_cast<size_t>(c - carton_creases.data())] = n;
    }
    return number;
}

}  // namespace

// The display settings take their defaults on a design without fold
// variables; the gaps come from the fold model once it exists.
TEST_F(FoldClass, SettingsDefaultsAndGapsReachTheSettings)
{
    CFoldClass blank(doc_.get());
    EXPECT_EQ(blank.getNumberDesigns(), -1);
    float s[KVD_FOLD_SETTINGS];
    char base[KVD_FOLD_LIST_LEN] = "x";
    EXPECT_EQ(blank.getNumFoldAngles(base, s), 0);
    EXPECT_STREQ(base, "");
    const float defaults[KVD_FOLD_SETTINGS] = {-1, 0, 0, 0, 0, 0, 0, 15132390, 210, 11184810, 30,
                                               30, 9211020, -70, 3, 0, 0, 0, -1, 0, 0};
    for (int i = 0; i < KVD_FOLD_SETTINGS; i++)
        EXPECT_EQ(s[i], defaults[i]) << "slot " << i;
    float fix = 0, ext = 0;
    EXPECT_EQ(blank.getGapParams(&fix, &ext), 0);
    EXPECT_FLOAT_EQ(fix, 1.5625f);
    EXPECT_FLOAT_EQ(ext, 8.0f);
    EXPECT_EQ(blank.getNumberDesigns(), 0);
    blank.getNumFoldAngles(base, s);
    EXPECT_FLOAT_EQ(s[1], 8.0f);
    EXPECT_FLOAT_EQ(s[2], 1.5625f);
    blank.setGapParams(1, 2.0f, 3.175f, 5.0f);
    blank.getNumFoldAngles(base, s);
    EXPECT_FLOAT_EQ(s[1], 5.0f);
    EXPECT_FLOAT_EQ(s[2], 2.0f);
}

// One carton: the base panel's fold list, one fold moved by its handle, a
// handle that names no fold, and a face outline walked to its end.
TEST_F(FoldClass, BaseFoldsHandlesAndOutlineOfTheCarton)
{
    draw(carton_cuts, carton_creases, "1 2");
    CFoldClass fold(doc_.get());
    ASSERT_EQ(fold.ConvertTo3D(), 0);
    const std::vector<int> number = fold_of_crease(fold);
    for (size_t i = 0; i < number.size(); i++)
        ASSERT_GT(number[i], 0) << "crease " << i;
    // The base panel lies between the creases at x 15 and 65 and under the
    // top flap's crease.
    char base[KVD_FOLD_LIST_LEN] = {};
    float s[KVD_FOLD_SETTINGS];
    EXPECT_EQ(fold.getNumFoldAngles(base, s), 6);
    std::vector<int> want = {number[0], number[1], number[4]}, got;
    std::sort(want.begin(), want.end());
    for (const char* p = base; *p;) {
        char* end = nullptr;
        got.push_back(static_cast<int>(std::strtol(p, &end, 10)));
        p = *end ? end + 1 : end;
    }
    EXPECT_EQ(got, want) << base;

    float h[KVD_FOLD_HANDLE] = {15, 0, 15, 40, 15, 80, 0};
    float degrees = 0;
    ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
    EXPECT_NEAR(std::fabs(degrees), 90.0f, 0.01f);
    ASSERT_EQ(fold.setFoldAngle(h, 45.0f), 1);
    EXPECT_NEAR(std::fabs(h[6]), 45.0f * 0.01745329f, 1e-4f);
    ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
    EXPECT_NEAR(std::fabs(degrees), 45.0f, 0.01f);
    zcoord3 a{}, b{};
    ASSERT_EQ(fold.getFoldEnds(h, 0, &a, &b), 1);
    EXPECT_NEAR(a.x, 15.0f, 0.01f);
    EXPECT_NEAR(b.x, 15.0f, 0.01f);
    EXPECT_NEAR(std::fmin(a.y, b.y), 0.0f, 0.01f);
    EXPECT_NEAR(std::fmax(a.y, b.y), 80.0f, 0.01f);
    zcoord3 pts[8];
    int codes[8] = {};
    ASSERT_EQ(fold.getFoldPoints(h, 0, pts, codes), 2);
    EXPECT_EQ(codes[0], 2);
    EXPECT_EQ(codes[1], 2);

    // The middle point one unit off the crease names no fold: nothing read
    // or written.
    float off[KVD_FOLD_HANDLE] = {15, 0, 16, 40, 15, 80, 0.5f};
    float untouched = 123.0f;
    EXPECT_EQ(fold.getFoldAngle(off, &untouched), 0);
    EXPECT_EQ(untouched, 123.0f);
    EXPECT_EQ(fold.setFoldAngle(off, 10.0f), 0);
    EXPECT_EQ(off[6], 0.5f);
    zcoord3 keep{7, 7, 7};
    EXPECT_EQ(fold.getFoldEnds(off, 0, &keep, &keep), 0);
    EXPECT_EQ(keep.x, 7.0f);
    ASSERT_EQ(fold.getFoldAngle(h, &degrees), 1);
    EXPECT_NEAR(std::fabs(degrees), 45.0f, 0.01f);

    // The base panel's outline, in host coordinates, walked line by line.
    zcoord_tag inside{40, 40};
    const int face = fold.getFaceNumberCoord(&inside);
    ASSERT_EQ(face, fold.getBaseFace());
    const int n = fold.getFaceOutline(face);
    ASSERT_GE(n, 4);
    zgeomline_tag line{};
    int rule = 0, walked = 0;
    while (fold.getNextLine(&line, &rule) == 1) {
        walked++;
        EXPECT_GE(line.start.x, 15.0f - 0.01f);
        EXPECT_LE(line.start.x, 65.0f + 0.01f);
        EXPECT_GE(line.start.y, -0.01f);
        EXPECT_LE(line.start.y, 80.0f + 0.01f);
    }
    EXPECT_EQ(walked, n);
    EXPECT_EQ(fold.getNextLine(&line, &rule), 0);
    fold.getErrorLines(1);
    EXPECT_EQ(fold.getErrorLines(1), 0);
}
