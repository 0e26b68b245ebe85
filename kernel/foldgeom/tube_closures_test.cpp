// Tests of the closure builders outside mode 2: the curl parameters and
// angle limits each family records at caliper 1 (faces across the
// rule-type-101 folds curl, a face without a parameter block gets one), the
// capped curl width of the second family and the saved previous parameters.

#include "kernel/foldgeom/tube_closures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/foldgeom/tube_test_panels.h"

namespace {

using namespace tube_shapes;

constexpr float pi = geom_pi;
constexpr float deg = 0.01745329f;

class TubeClosuresTest : public Fold3dTest {
protected:
    // The four panels with a face beyond each, hung on a fold of type 101.
    TubePanels t{1.0f};
    zface* across[4] = {};
    ztubework work{};

    void SetUp() override
    {
        Fold3dTest::SetUp();
        t.add4(second01(), second01(), second23(), second23());
        for (int i = 0; i < 4; i++) {
            across[i] = t.b.face(-400.0f + 50 * i, -400, 10, 10);
            t.b.fold(t.panels[i].face, across[i], -400.0f + 50 * i, -400, -400.0f + 50 * i, -390, 101);
        }
    }
    void TearDown() override
    {
        for (zitem*& o : work.outlines) itemlist_free(&o);
        Fold3dTest::TearDown();
    }
    static void expect_curl(const zface* f, std::initializer_list<float> want, const char* what)
    {
        ASSERT_NE(f->bend_params, nullptr) << what;
        int k = 0;
        for (float w : want) EXPECT_NEAR(f->bend_params[k++], w, 1e-5f) << what << " word " << k - 1;
    }
    static void expect_limits(const zfold* f, float lower, float upper)
    {
        EXPECT_FLOAT_EQ(f->angle_f, lower);
        EXPECT_FLOAT_EQ(f->angle_s, upper);
    }
};

TEST_F(TubeClosuresTest, FirstFamilyAtCaliperOne)
{
    closure_build_first(doc_, nullptr, t.b.d, t.panels.data(), &work, 0);
    expect_curl(t.panels[1].face, {5.25f, 10.5f, -3.083415f, 2.9088821f, pi}, "panel 1");
    EXPECT_FLOAT_EQ(t.panels[1].fold->bend_angle, pi / 2);
    for (int i : {2, 3}) expect_curl(across[i], {5.25f, 10.5f, 2.8507047f, -2.8507047f, pi}, "across 2, 3");
    EXPECT_EQ(t.panels[2].face->bend_params, nullptr);   // the panel itself does not curl
    EXPECT_EQ(across[0]->bend_params, nullptr);
    expect_limits(t.panels[0].fold, -0.4f, 0.4f);
    expect_limits(t.panels[1].fold, 0.5f, -0.5f);
    expect_limits(t.panels[2].fold, -0.1f, 0.1f);
    expect_limits(t.panels[3].fold, -0.1f, 0.1f);
    int faces = 0;
    for (zface* f = t.b.d->faces; f; f = f->next) faces++;
    EXPECT_EQ(faces, 9);   // no face cut off outside mode 2
}

TEST_F(TubeClosuresTest, SecondFamilyCapsTheCurlWidthByTheOutlineTop)
{
    // Match points 2 and 3 of panel 0 are 10 apart: t = 18, capped by the
    // outline's top above match point 2 (30 - 20 = 10, or 50 - 20 = 30).
    struct {
        float top;
        float t;
    } cases[] = {{30, 10}, {50, 18}};
    for (const auto& c : cases) {
        itemlist_free(&work.outlines[0]);
        work.outlines[0] = rect(-30, 0, 60, c.top);
        work.matches[0].points[2] = {0, 20};
        work.matches[0].points[3] = {-10, 20};
        closure_build_second(doc_, nullptr, t.b.d, t.panels.data(), &work, false, 1);
        const float a01 = pi - (0.8f * 7 / c.t / 1.8f) * 43 * deg;
        const float a23 = pi - (1 / 1.8f) * 43 * deg;
        for (int i : {0, 1}) expect_curl(across[i], {c.t / 2, c.t, a01, -a01, pi}, "panels 0, 1");
        for (int i : {2, 3}) expect_curl(across[i], {3.5f, 7, a23, -a23, pi}, "panels 2, 3");
    }
    expect_limits(t.panels[0].fold, -0.2f, 0.2f);
    expect_limits(t.panels[1].fold, -0.2f, 0.2f);
    expect_limits(t.panels[2].fold, 0.2f, -0.2f);
    expect_limits(t.panels[3].fold, 0.2f, -0.2f);
}

TEST_F(TubeClosuresTest, ThirdFamilyCurlsByTheHeightOfPanelOne)
{
    // m = min(top / 4, 8 c): 40 / 4 = 10 is above 8, 24 / 4 = 6 is not.
    for (float top : {40.0f, 24.0f}) {
        itemlist_free(&work.outlines[1]);
        work.outlines[1] = rect(-30, 0, 60, top);
        closure_build_third(doc_, nullptr, t.b.d, t.panels.data(), &work, false, false, 0);
        const float m = std::min(top / 4, 8.0f);
        const float a = pi - (8 * 0.6f / m) * 54 * deg;
        for (int i : {0, 1}) expect_curl(across[i], {m / 2, m, a, -a, pi}, "panels 0, 1");
        EXPECT_EQ(across[2]->bend_params, nullptr);
    }
    expect_limits(t.panels[0].fold, -0.3f, 0.3f);
    expect_limits(t.panels[2].fold, 0.6f, -0.6f);
}

TEST_F(TubeClosuresTest, ThirdFamilyAtHalfCaliperWorkedByHand)
{
    // Caliper 0.5, panel 1 twelve high: m = min(12 / 4, 8 x 0.5) = 3, and
    // A = pi - (4 x 0.6 / 3) x 54 x 0.01745329 = 2.387610; the faces across
    // panels 0 and 1 get {1.5, 3, A, -A, pi}, saved first when asked.
    t.b.d->caliper = 0.5f;
    itemlist_free(&work.outlines[1]);
    work.outlines[1] = rect(-30, 0, 60, 12);
    zposeface* saved = nullptr;
    closure_build_third(doc_, &saved, t.b.d, t.panels.data(), &work, true, false, 0);
    for (int i : {0, 1}) expect_curl(across[i], {1.5f, 3, 2.387610f, -2.387610f, pi}, "panels 0, 1");
    int n = 0;
    for (zposeface* s = saved; s; s = s->next, n++) {
        EXPECT_EQ(s->values[0], 0.0f);
        EXPECT_EQ(s->values[4], pi);
    }
    EXPECT_EQ(n, 2);
    while (saved) {
        zposeface* next = saved->next;
        std::free(saved);
        saved = next;
    }
    expect_limits(t.panels[1].fold, -0.3f, 0.3f);
    expect_limits(t.panels[3].fold, 0.6f, -0.6f);
}

TEST_F(TubeClosuresTest, OtherFoldOfAPanelIsLaidFlatUnlessItCloses)
{
    // Panels 2 and 3 of the third family: their last other fold (here the
    // type-101 fold) goes to 0, a closing fold (edge kind 5) keeps its angle.
    zfold* f2 = nullptr;
    zfold* f3 = nullptr;
    for (zfold* f = t.b.d->folds; f; f = f->next) {
        if (f->face1 == t.panels[2].face && f != t.panels[2].fold) f2 = f;
        if (f->face1 == t.panels[3].face && f != t.panels[3].fold) f3 = f;
    }
    ASSERT_TRUE(f2 && f3);
    f2->bend_angle = f3->bend_angle = 2.0f;
    f3->edge_kind = 5;
    work.outlines[1] = rect(-30, 0, 60, 20);
    closure_build_third(doc_, nullptr, t.b.d, t.panels.data(), &work, false, false, 0);
    EXPECT_FLOAT_EQ(f2->bend_angle, 0);
    EXPECT_FLOAT_EQ(f3->bend_angle, 2.0f);
}

TEST_F(TubeClosuresTest, SavedParametersKeepTheOldValues)
{
    zface* f = across[2];
    zposeface* save = nullptr;
    const float first[5] = {1, 2, 3, 4, 5};
    face_curl_set(&save, t.b.d, f, first);   // no block yet: zeros and pi saved
    const float second[5] = {6, 7, 8, 9, 10};
    face_curl_set(&save, t.b.d, f, second);
    ASSERT_TRUE(save && save->next && !save->next->next);
    EXPECT_EQ(save->face, f);
    EXPECT_EQ(save->design, t.b.d);
    EXPECT_FLOAT_EQ(save->values[0], 1);
    EXPECT_FLOAT_EQ(save->values[4], 5);
    EXPECT_FLOAT_EQ(save->next->values[0], 0);
    EXPECT_FLOAT_EQ(save->next->values[3], 0);
    EXPECT_FLOAT_EQ(save->next->values[4], pi);
    EXPECT_FLOAT_EQ(f->bend_params[2], 8);
    while (save) {
        zposeface* n = save->next;
        std::free(save);
        save = n;
    }
}

}  // namespace
