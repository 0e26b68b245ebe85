// Tests of the crease bands: which creases keep a band, the five strips of
// the six-line mode, the plain mode, areas against GEOS's flat-ended buffer,
// and the two small rules of the face pass.

#include "kernel/foldgeom/crease_bands.h"

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

// GEOS's answers to the requests (testdata/band_oracle.py), one a line.
std::vector<double> band_oracle(const std::string& request)
{
    char path[] = "/tmp/kvd_band_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    close(fd);
    const std::string cmd =
        "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/foldgeom/testdata/band_oracle.py < " + std::string(path) + " 2>&1";
    std::vector<double> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out.push_back(std::atof(buf));
        EXPECT_EQ(pclose(p), 0);
    }
    unlink(path);
    return out;
}

// Points along a chain, arcs in steps of at most 0.01.
std::string chain_points(const zitem* chain)
{
    std::string s;
    char buf[64];
    for (const zitem* it = chain; it; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        const int steps = g.radius > 0 ? std::max(2, static_cast<int>(g.length / 0.01f)) : 1;
        for (int k = it == chain ? 0 : 1; k <= steps; k++) {
            zcoord_tag p = g.start;
            if (k == steps) p = g.end;
            else if (k > 0) seg_point_at(&g, g.length * k / steps, &p);
            std::snprintf(buf, sizeof buf, " %.6f %.6f", p.x, p.y);
            s += buf;
        }
    }
    return s;
}

class CreaseBandTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        design_ = folddesign_new();
        design_->caliper = 0.4f;   // solid: band width 0.426, caliper gap 0.08
    }
    void TearDown() override
    {
        contourlist_free(&creases_);
        contourlist_free(&strips_);
        contourlist_free(&bands_);
        folddesign_build_release(&design_);
        Fold3dTest::TearDown();
    }
    // A crease of straight pieces through the points.
    void crease(std::vector<zcoord_tag> pts, int16_t type = 3)
    {
        zitem* chain = nullptr;
        for (size_t i = 0; i + 1 < pts.size(); i++) itemlist_add_line(&chain, type, &pts[i], &pts[i + 1]);
        add(chain);
    }
    void arc_crease(zcoord_tag a, zcoord_tag b, float sweep, int16_t type = 3)
    {
        zgeomline_tag g{};
        arc_from_chord(&g, &a, &b, sweep);
        zitem* chain = nullptr;
        itemlist_add_seg(&chain, &g, type);
        add(chain);
    }
    void add(zitem* chain)
    {
        zcontour* c = contour_new();
        c->items = chain;
        contour_box_update(c);
        contourlist_append(c, &creases_);
    }
    void build(bool unclamped = false) { bands_ = crease_bands_build(design_, unclamped, &creases_, &strips_); }

    zfolddesign* design_ = nullptr;
    zcontour* creases_ = nullptr;
    zcontour* strips_ = nullptr;
    zcontour* bands_ = nullptr;
};

TEST_F(CreaseBandTest, ShortCreasesGoOrLoseTheirFarEnd)
{
    crease({{0, 0}, {1.0f, 0}});                 // 2w = 0.852 < 1.0: whole
    crease({{0, 5}, {0.5f, 5}});                 // 2w > 0.5 and 0.5 < 3w: gone
    crease({{0, 10}, {1, 10}, {1, 10.5f}, {0, 10.5f}});   // ends 1 apart, 2.5 long
    build();
    ASSERT_EQ(contourlist_count(creases_), 2);
    EXPECT_EQ(contourlist_count(bands_), 2);
    EXPECT_NEAR(itemlist_length(creases_->items), 1.0f, 1e-4f);
    // Cut at 2.5 - 2w = 1.648 from its start.
    EXPECT_NEAR(itemlist_length(creases_->next->items), 2.5f - 0.852f, 1e-3f);
}

TEST_F(CreaseBandTest, SixLinesMakeFiveStripsAcrossTheBand)
{
    crease({{0, 0}, {10, 0}});
    build();
    ASSERT_EQ(contourlist_count(bands_), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(bands_->items)), 10 * 0.16, 1e-4);
    // Clamped by the caliper gap: w = 0.08, g = 0.0325; the inner lines stop
    // 0.05 short of both free ends.
    const float side[6] = {-0.08f, -0.0475f, -0.015f, 0.015f, 0.0475f, 0.08f};
    const float length[6] = {10, 9.9f, 9.9f, 9.9f, 9.9f, 10};
    int k = 0;
    for (const zcontour* s = strips_; s; s = s->next, k++) {
        ASSERT_LT(k, 5);
        EXPECT_EQ(s->type, 3);
        EXPECT_EQ(s->kind, 0);
        EXPECT_NEAR(s->value, side[k], 1e-6f);
        EXPECT_NEAR(s->value2, side[k + 1], 1e-6f);
        const double area = (side[k + 1] - side[k]) * (length[k] + length[k + 1]) / 2;
        EXPECT_NEAR(std::fabs(path_signed_area(s->items)), area, 1e-4) << "strip " << k;
        EXPECT_LE(s->box.xmax - s->box.xmin, 10.0f + 1e-4f);
    }
    EXPECT_EQ(k, 5);
}

// Corrugated board of caliper 4: type 2 is 3.0 wide before the clamp. A U of
// 14 whose ends are 4 apart (2w = 6 > 4, 14 >= 3w = 9) loses all beyond 8
// from its start; an L of 8 with ends 5.83 apart (< 6) and 8 < 9 goes. The
// clamp (caliper gap 0.12) makes the bands: the straight crease's band is
// 0.24 high, its middle strip 0.03 high and 9.9 long.
TEST_F(CreaseBandTest, CorrugatedCreasesCutOrDroppedThenClampedToTheGap)
{
    design_->caliper = 4.0f;
    std::strcpy(design_->flute, "C");
    crease({{0, 0}, {0, 5}, {4, 5}, {4, 0}}, 2);
    crease({{10, 0}, {15, 0}, {15, 3}}, 2);
    crease({{20, 0}, {30, 0}}, 2);
    build();
    ASSERT_EQ(contourlist_count(creases_), 2);
    EXPECT_NEAR(itemlist_length(creases_->items), 8.0f, 1e-4f);
    zcoord_tag s, e;
    chain_end_points(creases_->items, &s, &e);
    EXPECT_NEAR(e.x, 3.0f, 1e-4f);
    EXPECT_NEAR(e.y, 5.0f, 1e-4f);
    ASSERT_EQ(contourlist_count(bands_), 2);
    EXPECT_EQ(contourlist_count(strips_), 10);
    const zcontour* band = bands_->next;
    EXPECT_NEAR(band->box.ymax - band->box.ymin, 0.24f, 1e-4f);
    EXPECT_NEAR(std::fabs(path_signed_area(band->items)), 10 * 0.24, 1e-4);
    const zcontour* middle = strips_;
    for (int k = 0; k < 7; k++) middle = middle->next;   // the second band's third strip
    EXPECT_NEAR(middle->value, -0.015f, 1e-6f);
    EXPECT_NEAR(std::fabs(path_signed_area(middle->items)), 9.9 * 0.03, 1e-4);
}

TEST_F(CreaseBandTest, JoinedEndsKeepTheInnerLinesToTheJoin)
{
    crease({{0, 0}, {5, 0}});
    crease({{5, 0}, {10, 0}});
    build();
    ASSERT_EQ(contourlist_count(strips_), 10);
    // The middle strip of each crease: the free end is cut back, the joined one not.
    const zcontour* first = strips_->next->next;
    const zcontour* second = first->next->next->next->next->next;
    EXPECT_NEAR(first->box.xmin, 0.05f, 1e-4f);
    EXPECT_NEAR(first->box.xmax, 5.0f, 1e-4f);
    EXPECT_NEAR(second->box.xmin, 5.0f, 1e-4f);
    EXPECT_NEAR(second->box.xmax, 9.95f, 1e-4f);
}

TEST_F(CreaseBandTest, UnclampedBandsAndShortEndItems)
{
    // 0.02 first item: shorter than 0.025, dropped before the offsets.
    crease({{0, 0}, {0.02f, 0}, {10, 0}});
    build(true);
    ASSERT_EQ(contourlist_count(bands_), 1);
    EXPECT_EQ(itemlist_count(creases_->items), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(bands_->items)), 9.98 * 2 * 0.426, 1e-3);
}

TEST_F(CreaseBandTest, LargeFacesTakeThePlainMode)
{
    // 1,700 items: 6 x 1700 + 18 is above 10000.
    std::vector<zcoord_tag> pts;
    for (int i = 0; i <= 1700; i++) pts.push_back({0.1f * i, 0});
    crease(pts);
    build();
    ASSERT_EQ(contourlist_count(bands_), 1);
    EXPECT_EQ(strips_, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(bands_->items)), 170 * 0.16, 1e-2);
}

TEST_F(CreaseBandTest, BandAreasMatchGeosFlatEndedBuffers)
{
    struct Case {
        const char* what;
        bool arc;
        std::vector<zcoord_tag> pts;
        float sweep;
        bool unclamped;
    };
    const Case cases[] = {
        {"straight", false, {{0, 0}, {7, 3}}, 0, false},
        {"straight, unclamped", false, {{0, 0}, {7, 3}}, 0, true},
        {"bent twice", false, {{0, 0}, {4, 0}, {6, 2}, {6, 6}}, 0, true},
        {"one arc", true, {{0, 0}, {8, 0}}, 1.5f, false},
        {"one arc, unclamped", true, {{0, 0}, {8, 0}}, -2.0f, true},
    };
    std::string request;
    std::vector<double> ours;
    for (const Case& c : cases) {
        if (c.arc) arc_crease(c.pts[0], c.pts[1], c.sweep);
        else crease(c.pts);
        build(c.unclamped);
        ASSERT_EQ(contourlist_count(bands_), 1) << c.what;
        ours.push_back(std::fabs(path_signed_area(bands_->items)));
        char head[32];
        std::snprintf(head, sizeof head, "A %.6f", c.unclamped ? 0.426f : 0.08f);
        request += head + chain_points(creases_->items) + "\n";
        contourlist_free(&creases_);
        contourlist_free(&strips_);
        contourlist_free(&bands_);
    }
    const std::vector<double> want = band_oracle(request);
    ASSERT_EQ(want.size(), ours.size());
    for (size_t i = 0; i < ours.size(); i++) EXPECT_NEAR(ours[i], want[i], 1e-3 * want[i]) << cases[i].what;
}

TEST(CreaseRules, ManyPerforations)
{
    struct Case {
        int perforations;
        int other;
        bool many;
    };
    const Case cases[] = {{30, 0, true}, {29, 5, false}, {15, 0, false}};
    for (const Case& c : cases) {
        zitem* chain = nullptr;
        for (int i = 0; i < c.perforations + c.other; i++) {
            const zcoord_tag p{static_cast<float>(i), 0}, q{i + 1.0f, 0};
            const int16_t type = i >= c.perforations ? 1 : (i % 2 ? 103 : 105);
            itemlist_add_line(&chain, type, &p, &q);
        }
        EXPECT_EQ(items_many_perforations(chain), c.many) << c.perforations;
        itemlist_free(&chain);
    }
}

TEST_F(CreaseBandTest, ShortestCreaseRunAlongTheFaceFolds)
{
    zfolddesign* d = design_;
    zface* face = face_new();
    zface* other = face_new();
    d->faces = face;
    face->next = other;
    auto fold = [&](zface* a, zface* b, std::vector<std::pair<float, int16_t>> pieces) {
        zfold* f = fold_new();
        f->face1 = a;
        f->face2 = b;
        float x = 0;
        for (auto [len, type] : pieces) {
            const zcoord_tag p{x, 0}, q{x + len, 0};
            itemlist_add_line(&f->line_item, type, &p, &q);
            x += len;
        }
        f->next = d->folds;
        d->folds = f;
        return f;
    };
    fold(face, other, {{0.3f, 2}, {0.5f, 3}, {0.2f, 1}, {1.2f, 2}});   // runs 0.8 and 1.2
    EXPECT_NEAR(face_crease_run_min(d, face), 0.8f, 1e-5f);
    fold(other, face, {{0.3f, 2}, {1.0f, 1}, {0.6f, 8}});              // 0.3 too short, 0.6
    EXPECT_NEAR(face_crease_run_min(d, face), 0.6f, 1e-5f);
    zfold* f = fold(other, other, {{0.45f, 2}});                       // not on the face
    EXPECT_NEAR(face_crease_run_min(d, face), 0.6f, 1e-5f);
    // The band line is walked instead of the fold line when there is one.
    const zcoord_tag p{0, 0}, q{0.5f, 0};
    d->folds->face1 = face;
    itemlist_add_line(&f->line_left, 2, &p, &q);
    EXPECT_NEAR(face_crease_run_min(d, face), 0.5f, 1e-5f);
    EXPECT_NEAR(face_crease_run_min(d, nullptr), 1.5f, 1e-5f);
}

}  // namespace
