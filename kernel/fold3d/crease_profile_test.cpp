// Crease profiles: the board's corrugation rule, fold offsets, band profiles
// of plain, edge, perforated, preset and tear folds, joint lines cut at the
// stations, and band widths.

#include "kernel/fold3d/crease_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/segment.h"

namespace {

class CreaseProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        zfoldmodel model{};
        fold_defaults_init(&model);   // fills the board tables
        design_ = zfolddesign{};
    }
    void TearDown() override { fold_globals_reset(); }

    zfolddesign& corrugated(float caliper)
    {
        design_.caliper = caliper;
        std::strcpy(design_.flute, "B");
        return design_;
    }
    zfolddesign& solid(float caliper)
    {
        design_.caliper = caliper;
        design_.flute[0] = '\0';
        design_.nmediums = 0;
        return design_;
    }
    static void expect_profile(const zcreaseprofile& p, std::vector<float> want, float tol = 2e-3f)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(p.o[i], want[i], tol) << "station " << i;
        EXPECT_NEAR(p.w, want[5], tol);
    }

    zfolddesign design_{};
};

TEST_F(CreaseProfile, CorrugationRule)
{
    struct Case {
        const char* what;
        int use_base_transform;
        int nmediums;
        const char* flute;
        float caliper;
        int flag;
        bool thick;
    };
    const Case cases[] = {
        {"3D object with mediums", 1, 2, "B", 4.0f, 0, false},
        {"mediums", 0, 1, "", 0.5f, 1, false},
        {"flute text", 0, 0, "E", 1.5f, 1, false},
        {"flute text on paper-thin board", 0, 0, "E", 0.1f, 0, false},
        {"blank flute text", 0, 0, " B", 4.0f, 0, false},
        {"solid board 7 thick", 0, 0, "", 7.0f, 0, true},
        {"solid board 6.5 thick", 0, 0, "", 6.5f, 0, false},
    };
    for (const Case& c : cases) {
        zfolddesign d{};
        d.use_base_transform = c.use_base_transform;
        d.nmediums = static_cast<int16_t>(c.nmediums);
        std::strcpy(d.flute, c.flute);
        d.caliper = c.caliper;
        int32_t flag = -1;
        EXPECT_EQ(board_is_corrugated(&d, &flag), c.thick) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
    }
}

TEST_F(CreaseProfile, FlatCreaseOfTheBoardTables)
{
    zcreaseprofile p{};
    crease_profile_offsets(&corrugated(4.0f), 2, nullptr, &p);
    expect_profile(p, {0, 0.667f, 1.333f, 2, 2.5f, 3});
    EXPECT_NEAR(board_fold_offset(&design_), 3.0f, 1e-5f);

    // A caliper below 0.2 scales as 0.2 (mediums keep it corrugated).
    design_.nmediums = 1;
    crease_profile_offsets(&corrugated(0.1f), 3, nullptr, &p);
    expect_profile(p, {0, 0.0333f, 0.0667f, 0.1f, 0.125f, 0.15f}, 1e-4f);

    // Solid board of caliper 1 reads the solid table.
    crease_profile_offsets(&solid(1.0f), 3, nullptr, &p);
    expect_profile(p, {0, 0.3312f, 0.6165f, 0.8077f, 1.1477f, 1.5f}, 1e-4f);
    EXPECT_NEAR(board_fold_offset(&design_), 1.5f, 1e-5f);
}

TEST_F(CreaseProfile, RuleTypesThatTakeTheirOwnSections)
{
    // Board edge of solid board 7 thick: d = 0.5, m = 0.05.
    const std::vector<float> edge7 = {0, 0.05f, 0.1f, 0.15f, 0.325f, 0.5f};
    zcreaseprofile p{};
    for (int16_t type : {2, 3, 4, 9, 103}) {
        crease_profile_offsets(&solid(7.0f), type, nullptr, &p);
        expect_profile(p, edge7);
    }
    EXPECT_NEAR(board_fold_offset(&design_), 0.5f, 1e-6f);

    // Types 4, 9 and 103 take the board edge on corrugated board too:
    // caliper 4 gives h = 2, e = 0.4, m = 0.05, d = 0.5.
    crease_profile_offsets(&corrugated(4.0f), 103, nullptr, &p);
    expect_profile(p, {0, 0.05f, 0.1f, 0.15f, 0.325f, 0.5f});

    // A flat bent crease (206, 101) spreads over 0.75 of the caliper at the
    // fractions 0.24, 0.48, 0.72, 0.86 whatever the board.
    for (int16_t type : {101, 206}) {
        crease_profile_offsets(&solid(7.0f), type, nullptr, &p);
        expect_profile(p, {0, 1.26f, 2.52f, 3.78f, 4.515f, 5.25f});
    }

    // A flat tear line is a straight band of caliper * pi / 2 (radius ratio 0).
    zfold fold{};
    crease_profile_offsets(&corrugated(4.0f), 108, &fold, &p);
    const float f = 4.0f * 1.5707964f;
    expect_profile(p, {0, 0.2f * f, 0.4f * f, 0.6f * f, 0.8f * f, f});
}

TEST_F(CreaseProfile, PresetFoldBand)
{
    zfold fold{};
    fold.preset = -0.5f;
    zcreaseprofile p{};
    crease_profile_offsets(&corrugated(4.0f), 2, &fold, &p);
    const float mu = 0.06f;
    const float m = static_cast<float>(std::tan(0.5)) * 4.0f + mu;
    expect_profile(p, {0, mu, 2 * mu, m - 2 * mu, m - mu, m}, 1e-5f);

    // A preset at or below 1e-5 is no preset.
    fold.preset = 1e-5f;
    crease_profile_offsets(&corrugated(4.0f), 2, &fold, &p);
    EXPECT_NEAR(p.w, 3.0f, 1e-5f);
}

TEST_F(CreaseProfile, PresetSectionPoints)
{
    zcreasesection s{};
    crease_profile_preset(&solid(2.0f), 0.25f, 0, &s);
    // b = 2: d = 0.2, mu = 0.06, o = 1, s = d - o = -0.8.
    const float t = static_cast<float>(std::tan(0.25));
    const float m = t * 2.0f + 0.06f;
    EXPECT_NEAR(s.p[0].y, -0.8f, 1e-6f);
    EXPECT_NEAR(s.p[1].y, std::min(1.0f, -0.8f + 0.06f / t), 1e-5f);
    EXPECT_NEAR(s.p[5].x, -m, 1e-6f);
    EXPECT_NEAR(s.p[5].y, 1.0f, 1e-6f);
    for (int i = 6; i < 12; ++i)
        EXPECT_FLOAT_EQ(s.p[i].y, -1.0f);
    EXPECT_NEAR(s.n[2].x, std::cos(0.25), 1e-6);
    crease_profile_preset(&solid(2.0f), 0.25f, 1, &s);
    EXPECT_NEAR(s.p[0].y, -1.0f, 1e-6f);   // corrugated: from the lower face

    // A preset of 2 radians (beyond a right angle): t = tan 2 = -2.18504,
    // b = 4, d = 0.4, mu = 0.06, o = 2, s = -1.6, m = 4t + mu = -8.68016.
    // Point 1: min(2, -1.6 + 0.06 / t) = -1.62746; points 2 and 3 at
    // x = 8.86016 and 8.80016 reach min(2, 2.455) and min(2, 2.427) = 2.
    crease_profile_preset(&solid(4.0f), 2.0f, 0, &s);
    EXPECT_NEAR(s.p[1].x, -0.06f, 1e-6f);
    EXPECT_NEAR(s.p[1].y, -1.62746f, 1e-4f);
    EXPECT_NEAR(s.p[2].x, 8.86016f, 1e-3f);
    EXPECT_NEAR(s.p[2].y, 2.0f, 1e-6f);
    EXPECT_NEAR(s.p[3].y, 2.0f, 1e-6f);
    EXPECT_NEAR(s.p[5].x, 8.68016f, 1e-3f);
}

zitem* line(float x0, float y0, float x1, float y1)
{
    zcoord_tag p{x0, y0};
    zcoord_tag q{x1, y1};
    return item_new_line_typed(&p, &q, 14, 0);
}

std::vector<float> station_xs(const zitem* list)
{
    std::vector<float> xs;
    for (const zitem* it = list; it; it = it->link) {
        EXPECT_EQ(it->pointage, 2);
        xs.push_back(item_end_point_val(it).x);
    }
    return xs;
}

TEST_F(CreaseProfile, JointLinesCutAtTheStations)
{
    zcreaseprofile p{};
    crease_profile_offsets(&corrugated(4.0f), 2, nullptr, &p);
    struct Case {
        int reverse;
        std::vector<float> ends;
    };
    const Case cases[] = {
        {0, {0.667f, 1.333f, 2.0f, 2.5f, 3.0f}},
        {1, {0.5f, 1.0f, 1.667f, 2.333f, 3.0f}},
    };
    for (const Case& c : cases) {
        // A line of 3 in two collinear pieces: they are joined first.
        zitem* list = line(0, 0, 1.2f, 0);
        list->link = line(1.2f, 0, 3, 0);
        line_split_by_profile(&p, c.reverse, &list);
        const std::vector<float> xs = station_xs(list);
        ASSERT_EQ(xs.size(), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(xs[i], c.ends[i], 2e-3f) << "reverse " << c.reverse << " piece " << i;
        EXPECT_FLOAT_EQ(item_start_point_val(list).x, 0.0f);
        itemlist_free(&list);
    }

    // A profile without width leaves the line alone.
    zcreaseprofile flat{};
    zitem* list = line(0, 0, 3, 0);
    zitem* first = list;
    line_split_by_profile(&flat, 0, &list);
    EXPECT_EQ(list, first);
    EXPECT_EQ(itemlist_count(list), 1);
    itemlist_free(&list);
    zitem* none = nullptr;
    line_split_by_profile(&p, 0, &none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(CreaseProfile, BandWidths)
{
    struct Case {
        const char* what;
        bool flute;
        float caliper;
        int16_t type;
        float width;
    };
    const Case cases[] = {
        {"thick solid", false, 7.0f, 2, 0.1f},
        {"thin solid plain", false, 0.4f, 1, 0.426f},
        {"thin solid crease", false, 0.4f, 2, 0.6f},
        {"thin solid 107", false, 0.4f, 107, 0.426f},
        {"corrugated capped", true, 4.0f, 3, 0.8f},
        {"corrugated crease", true, 4.0f, 8, 3.0f},
        {"corrugated 107", true, 4.0f, 107, 0.5f},
        {"solid 6.5 crease", false, 6.5f, 2, 9.75f},
    };
    for (const Case& c : cases) {
        zfolddesign& d = c.flute ? corrugated(c.caliper) : solid(c.caliper);
        EXPECT_NEAR(crease_band_width(&d, c.type), c.width, 1e-5f) << c.what;
    }
}

TEST_F(CreaseProfile, CaliperGapIsThreePercentWithinBounds)
{
    const struct {
        float caliper, gap;
    } cases[] = {{0.0f, 0.08f}, {1.0f, 0.08f}, {10.0f, 0.3f}, {12.0f, 0.36f}, {20.0f, 0.36f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(caliper_gap(c.caliper), c.gap) << c.caliper;
    EXPECT_LE(caliper_gap(20.0f), 0.36f);
}

TEST_F(CreaseProfile, TearLineFlatBandAndCurl)
{
    // Flat (angle pi): a straight band of length f = b pi/2 / (1 - c), the
    // liner taken off the top for type 108 at a positive angle.
    zfolddesign d{};
    d.nliners = 1;
    d.liner1_caliper = 0.3f;
    zfold fold{};
    fold.radius_ratio = 0.5f;
    zcreasesection s{};
    tear_profile(&d, &fold, geom_pi, 2.0f, &s);
    const float f = 2.0f * 1.5707964f / 0.5f;
    EXPECT_NEAR(s.p[5].x, -f, 1e-5f);
    EXPECT_NEAR(s.p[6].x, -f, 1e-5f);
    EXPECT_NEAR(s.p[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(s.p[11].x, 0.0f, 1e-5f);
    EXPECT_NEAR(s.p[0].y, 0.7f, 1e-6f);
    EXPECT_NEAR(s.p[11].y, -1.0f, 1e-6f);
    EXPECT_NEAR(s.p[2].x, -f + 3.0f * f / 5.0f, 1e-5f);
    // Bent: both lines curl about one centre; the inner line (radius m plus
    // the liner) and the outer line (radius m + b) stay concentric.
    tear_profile(&d, &fold, 2.0f, 2.0f, &s);
    const float q = (geom_pi - 2.0f) / geom_pi;
    const float r = q * 0.5f + 1.0f - q;
    const float m = r * 2.0f / (1.0f - r);
    const zcoord_tag centre = {-f, m + 1.0f};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NEAR(std::hypot(s.p[5 - i].x - centre.x, s.p[5 - i].y - centre.y), m + 0.3f, 1e-4f) << i;
        EXPECT_NEAR(std::hypot(s.p[6 + i].x - centre.x, s.p[6 + i].y - centre.y), m + 2.0f, 1e-4f) << i;
    }
}

TEST_F(CreaseProfile, TearLineRadiusRatioOfOneOrMoreCountsAsNone)
{
    zfolddesign d{};
    zfold plain{};
    zcreasesection want_flat{}, want_bent{};
    tear_profile(&d, &plain, geom_pi, 2.0f, &want_flat);
    tear_profile(&d, &plain, 1.0f, 2.0f, &want_bent);
    for (float c : {1.0f, 3.0f, std::nanf("")}) {
        zfold fold{};
        fold.radius_ratio = c;
        for (float a : {geom_pi, 1.0f}) {
            zcreasesection s{};
            tear_profile(&d, &fold, a, 2.0f, &s);
            const zcreasesection& want = a == geom_pi ? want_flat : want_bent;
            for (int k = 0; k < 12; ++k) {
                ASSERT_TRUE(std::isfinite(s.p[k].x) && std::isfinite(s.p[k].y)) << c << " " << k;
                EXPECT_FLOAT_EQ(s.p[k].x, want.p[k].x) << c << " " << k;
                EXPECT_FLOAT_EQ(s.p[k].y, want.p[k].y) << c << " " << k;
            }
        }
    }
}

TEST_F(CreaseProfile, BoardEdgeSections)
{
    const struct {
        float caliper, h, e, m, d;
    } cases[] = {{0.1f, 0.1f, 0.02f, 0.02f, 0.1f}, {8.0f, 4.0f, 0.5f, 0.05f, 0.5f}};
    for (const auto& c : cases) {
        zfolddesign d{};
        d.caliper = c.caliper;
        zcreasesection s{};
        board_edge_profile(&d, &s);
        EXPECT_NEAR(s.p[0].x, 0.0f, 1e-6f) << c.caliper;
        EXPECT_NEAR(s.p[0].y, c.e - c.h, 1e-6f) << c.caliper;
        EXPECT_NEAR(s.p[1].x, -c.m, 1e-6f) << c.caliper;
        EXPECT_NEAR(s.p[1].y, c.m + c.e - c.h, 1e-6f) << c.caliper;
        EXPECT_NEAR(s.p[5].x, -c.d, 1e-6f) << c.caliper;
        EXPECT_NEAR(s.p[5].y, c.h, 1e-6f) << c.caliper;
        EXPECT_NEAR(s.p[6].y, -c.h, 1e-6f) << c.caliper;
        EXPECT_NEAR(s.p[4].x, -1.5f * c.m - 0.5f * c.d, 1e-6f) << c.caliper;
        EXPECT_NEAR(s.p[11].y, -c.h, 1e-6f) << c.caliper;
    }
}

// Points worked by hand from the formulas. Open bend, 120 degrees, caliper
// 1: beta = pi/6, g = 0.75 cot beta = 1.29904, R = 1.79904; P11 on the circle
// at beta; s = 0.6 - 0.2 / P11.y = 1.37229; P2 at w = 0.72 with the cosine
// ease v = 0.81871. Sharp bend, 60 degrees, caliper 2: q = 2/3,
// L = 1.93333; d = |P5 P11| = 1.96751, e = d - 0.8, X = P11 + e (-cos h,
// sin h); P1 0.24 of the way to P5. Second shape, b = 2, caliper 1:
// k1 = cos 1, e = 0.16749, o = 0.8 e + 0.09; beta = 0.5708 lies in
// (0.4, 1.1708), so k2 = (0.6 - 0.4 cos psi) sin 0.4.
TEST_F(CreaseProfile, HandWorkedOpenSharpAndSecondShapePoints)
{
    const float pi = 3.14159265f;
    zcreasesection s{};
    crease_profile(nullptr, nullptr, 2 * pi / 3, 1.0f, &s);
    EXPECT_NEAR(s.p[11].x, 0.14952f, 1e-4);
    EXPECT_NEAR(s.p[11].y, -0.25897f, 1e-4);
    EXPECT_NEAR(s.p[0].x, -0.20519f, 1e-4);
    EXPECT_NEAR(s.p[0].y, 0.35539f, 1e-4);
    EXPECT_NEAR(s.p[2].x, -0.35774f, 1e-4);
    EXPECT_NEAR(s.p[2].y, 0.38161f, 1e-4);
    EXPECT_NEAR(s.n[0].x, -0.5f, 1e-5);
    EXPECT_NEAR(s.n[0].y, 0.86603f, 1e-5);
    EXPECT_NEAR(s.n[11].x, 0.5f, 1e-5);
    EXPECT_NEAR(s.n[11].y, -0.86603f, 1e-5);

    crease_profile(nullptr, nullptr, pi / 3, 2.0f, &s);
    EXPECT_NEAR(s.p[11].x, 0.17432f, 1e-4);
    EXPECT_NEAR(s.p[11].y, -0.03333f, 1e-4);
    EXPECT_NEAR(s.p[0].x, -0.83678f, 2e-4);
    EXPECT_NEAR(s.p[0].y, 0.55042f, 2e-4);
    EXPECT_NEAR(s.p[1].x, -0.99595f, 2e-4);
    EXPECT_NEAR(s.p[1].y, 0.65832f, 2e-4);

    crease_profile_alt(nullptr, nullptr, 2.0f, 1.0f, &s);
    const double beta = 1.5707964 - 1.0;
    const double psi = (0.785398 - beta) * 3.1415927 / (0.785398 - 0.4);
    const double t = 0.25 * (0.6 - 0.4 * std::cos(psi)) * std::sin(0.4) - 0.09;
    const double r = std::max(1 - 2 * beta, 0.0);   // 0 here: beta > 0.5
    const double w = 0.28 * 0.28 * (1 - r + r * 0.28 * 0.28);
    EXPECT_NEAR(s.p[11].x, 0.0, 1e-5);
    EXPECT_NEAR(s.p[11].y, -0.5 - t, 1e-5);
    EXPECT_NEAR(s.p[8].y, -0.5 - w * t, 1e-5);
    EXPECT_NEAR(s.p[0].x, -0.16749, 1e-4);
    EXPECT_NEAR(s.p[0].y, 0.5 - 0.22399, 1e-4);
    EXPECT_NEAR(s.p[2].x, -0.75 * 0.48 - 0.16749 * 0.52, 1e-4);
}

TEST_F(CreaseProfile, SectionsOfBentCreasesAndTearLines)
{
    zcreasesection s{};
    // An open bend: the lower line runs on a circle about (-r2, g) and
    // every normal is a unit vector.
    crease_profile(nullptr, nullptr, 2.0f, 2.0f, &s);
    EXPECT_FLOAT_EQ(s.p[5].x, -1.5f);
    EXPECT_FLOAT_EQ(s.p[6].y, -1.0f);
    for (const zcoord_tag& n : s.n)
        EXPECT_NEAR(std::hypot(n.x, n.y), 1.0, 1e-5);
    // A negative angle mirrors it.
    zcreasesection m{};
    crease_profile(nullptr, nullptr, -2.0f, 2.0f, &m);
    for (int k = 0; k < 12; ++k) {
        EXPECT_FLOAT_EQ(m.p[k].x, s.p[11 - k].x);
        EXPECT_FLOAT_EQ(m.p[k].y, -s.p[11 - k].y);
    }
    // A sharp bend keeps its upper line straight from X to the panel edge.
    crease_profile(nullptr, nullptr, 1.0f, 2.0f, &s);
    for (int k = 1; k <= 4; ++k) {
        const double cross = (s.p[k].x - s.p[0].x) * (s.p[5].y - s.p[0].y) -
                             (s.p[k].y - s.p[0].y) * (s.p[5].x - s.p[0].x);
        EXPECT_NEAR(cross, 0.0, 1e-4);
    }

    // A tear line of type 109 at a negative angle keeps the full top and
    // loses the liner at the bottom once mirrored.
    zfolddesign d{};
    d.nliners = 1;
    d.liner1_caliper = 0.3f;
    zfold fold{};
    zitem* l = line(0, 0, 10, 0);
    l->type = 109;
    fold.line_item = l;
    tear_profile(&d, &fold, -geom_pi, 2.0f, &s);
    EXPECT_NEAR(s.p[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(s.p[11].y, -0.7f, 1e-6f);
    EXPECT_NEAR(s.p[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(s.p[5].x, -2.0f * 1.5707964f, 1e-5f);
    itemlist_free(&l);

    // Board edge of a caliper below 0.2.
    zfolddesign thin{};
    thin.caliper = 0.1f;
    board_edge_profile(&thin, &s);
    EXPECT_NEAR(s.p[0].y, -0.08f, 1e-6f);
    EXPECT_NEAR(s.p[5].x, -0.1f, 1e-6f);
    EXPECT_NEAR(s.p[1].x, -0.02f, 1e-6f);
}

TEST_F(CreaseProfile, FoldsBentSectionBulgesAtTheInnerLiner)
{
    // Caliper 1 without liner: the middle of the bend moves along the
    // bisector by 0.5 / sqrt 2 times k, k = 1 at a right angle, 0.5 at 45
    // or 135 degrees left and 0 flat; the shift fades linearly to nothing at
    // the panel edges. A closing fold (edge kind 5) and a call without a
    // fold keep the plain section; a liner of 0.2 takes 0.2 off the shift.
    struct {
        const char* what;
        float angle;
        int16_t edge_kind;
        float liner;
        double shift;
    } cases[] = {
        {"right angle", geom_half_pi, 0, 0.0f, 0.5 / std::sqrt(2.0)},
        {"45 degrees left", geom_pi / 4, 0, 0.0f, 0.25 / std::sqrt(2.0)},
        {"135 degrees left", 3 * geom_pi / 4, 0, 0.0f, 0.25 / std::sqrt(2.0)},
        {"flat", geom_pi, 0, 0.0f, 0.0},
        {"closing fold", geom_half_pi, 5, 0.0f, 0.0},
        {"liner", geom_half_pi, 0, 0.2f, 0.3 / std::sqrt(2.0)},
    };
    zfold fold{};
    for (const auto& c : cases) {
        zfolddesign& d = solid(1.0f);
        d.liner_caliper = c.liner;
        fold.edge_kind = c.edge_kind;
        zcreasesection plain{}, own{};
        crease_profile(&d, nullptr, c.angle, 1.0f, &plain);
        crease_profile(&d, &fold, c.angle, 1.0f, &own);
        const double h = c.angle / 2.0;
        for (int i = 0; i <= 5; ++i) {
            const double g = c.shift * (1.0 - i / 5.0);
            for (int k : {i, 11 - i}) {
                EXPECT_NEAR(own.p[k].x - plain.p[k].x, g * std::cos(h), 1e-5) << c.what << " point " << k;
                EXPECT_NEAR(own.p[k].y - plain.p[k].y, g * std::sin(h), 1e-5) << c.what << " point " << k;
                EXPECT_FLOAT_EQ(own.n[k].x, plain.n[k].x) << c.what;
            }
        }
    }
    // The mirrored angle gives the mirrored bulged section.
    zfolddesign& d = solid(1.0f);
    fold.edge_kind = 0;
    zcreasesection a{}, b{};
    crease_profile(&d, &fold, 2.0f, 1.0f, &a);
    crease_profile(&d, &fold, -2.0f, 1.0f, &b);
    for (int k = 0; k < 12; ++k) {
        EXPECT_FLOAT_EQ(b.p[k].x, a.p[11 - k].x);
        EXPECT_FLOAT_EQ(b.p[k].y, -a.p[11 - k].y);
    }
}

TEST_F(CreaseProfile, BentSectionFlatAndSharpShapes)
{
    // Flat: two straight lines at y = +-0.5 c from x = -0.75 c to 0.
    zcreasesection s{};
    crease_profile(nullptr, nullptr, geom_pi, 2.0f, &s);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(s.p[k].y, 1.0f, 1e-6f) << k;
        EXPECT_NEAR(s.p[11 - k].y, -1.0f, 1e-6f) << k;
        EXPECT_NEAR(s.n[k].y, 1.0f, 1e-6f) << k;
        EXPECT_NEAR(s.n[11 - k].y, -1.0f, 1e-6f) << k;
    }
    EXPECT_NEAR(s.p[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.p[11].x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.p[5].x, -1.5f, 1e-6f);
    EXPECT_NEAR(s.p[3].x, -1.5f + 0.28f * 1.5f, 1e-6f);
    // Sharp: the upper line's inner points at 0.24, 0.48, 0.72 and 0.86 of
    // the way from its middle point to the panel edge.
    crease_profile(nullptr, nullptr, 1.2f, 2.0f, &s);
    const float way[5] = {0.0f, 0.24f, 0.48f, 0.72f, 0.86f};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(s.p[k].x, s.p[0].x + (s.p[5].x - s.p[0].x) * way[k], 1e-5f) << k;
        EXPECT_NEAR(s.p[k].y, s.p[0].y + (s.p[5].y - s.p[0].y) * way[k], 1e-5f) << k;
    }
    // Either side of the switch between the sharp and the open shapes the
    // panel edges stay put and the middle of the bend moves but little.
    zcreasesection below{}, above{};
    crease_profile(nullptr, nullptr, 1.5707f, 2.0f, &below);
    crease_profile(nullptr, nullptr, 1.5708f, 2.0f, &above);
    for (const zcreasesection* x : {&below, &above}) {
        EXPECT_FLOAT_EQ(x->p[5].x, -1.5f);
        EXPECT_FLOAT_EQ(x->p[5].y, 1.0f);
        EXPECT_FLOAT_EQ(x->p[6].x, -1.5f);
        EXPECT_FLOAT_EQ(x->p[6].y, -1.0f);
        for (const zcoord_tag& n : x->n)
            EXPECT_NEAR(std::hypot(n.x, n.y), 1.0, 1e-5);
    }
    EXPECT_NEAR(below.p[11].x, above.p[11].x, 0.05f);
    EXPECT_NEAR(below.p[11].y, above.p[11].y, 0.05f);
}

TEST_F(CreaseProfile, BulgeShapedByItsArgument)
{
    // From a section of zero points the shift itself shows at p[0] and
    // p[11], four fifths of it at p[1], none at the panel edges.
    auto shift = [](const zfolddesign& d, int32_t sel, const zcreasebulge* arg, int16_t type, float angle) {
        zcreasesection s{};
        crease_profile_bulge(&d, sel, arg, type, 1.0f, angle, &s);
        EXPECT_FLOAT_EQ(s.p[0].x, s.p[11].x);
        EXPECT_NEAR(s.p[1].x, 0.8f * s.p[0].x, 1e-6f);
        EXPECT_EQ(s.p[5].x, 0.0f);
        EXPECT_EQ(s.p[6].y, 0.0f);
        return s.p[0];
    };
    zfolddesign& d = solid(1.0f);
    // The spread, used halved, lessens the push at a right angle.
    const zcreasebulge spread = {0, 0.4f, 0.0f};
    const zcoord_tag q = shift(d, crease_bulge_plain, &spread, 2, geom_half_pi);
    EXPECT_NEAR(std::hypot(q.x, q.y), 0.3 / std::sqrt(2.0), 1e-5);
    // Flat, the side offset alone moves the middle across the bisector;
    // the flute flag, rule types 8 and 9 and a matching selector each
    // swap its side.
    const struct {
        int16_t flute, type;
        int32_t sel;
        float sign;
    } cases[] = {
        {0, 2, 205, 1.0f}, {1, 2, 205, -1.0f}, {0, 8, 205, -1.0f}, {0, 9, 205, -1.0f},
        {0, 2, 7, -1.0f},  {1, 8, 205, 1.0f},  {1, 2, 7, 1.0f},
    };
    const zcreasebulge side = {7, 0.0f, 1.0f};
    const float l = std::sqrt(0.5f) * 0.5f;
    for (const auto& c : cases) {
        d.has_flute = c.flute;
        const zcoord_tag m = shift(d, c.sel, &side, c.type, geom_pi);
        EXPECT_NEAR(m.x, -c.sign * l, 1e-5f) << c.flute << " " << c.type << " " << c.sel;
        EXPECT_NEAR(m.y, 0.0f, 1e-5f);
    }
    // Without a design, or flat without a side offset, nothing moves.
    zcreasesection s{};
    crease_profile_bulge(nullptr, 205, &side, 2, 1.0f, geom_half_pi, &s);
    crease_profile_bulge(&d, 205, &spread, 2, 1.0f, -geom_pi, &s);
    for (const zcoord_tag& p : s.p)
        EXPECT_TRUE(p.x == 0.0f && p.y == 0.0f);
}

TEST_F(CreaseProfile, EdgeTidyPullsPointsBesideThePanelEdges)
{
    // p[4] lands on the panel surface through p[5], then at 0.01 from it,
    // at most 0.02 x, or onto it when within 0.005; p[7] likewise by p[6].
    const struct {
        float x, a;   // tidy factor, distance of p[4] and p[7] along the panel
        float want;
    } cases[] = {
        {0.5f, 0.5f, 0.01f}, {2.0f, 0.5f, 0.04f}, {2.0f, 0.03f, 0.03f}, {2.0f, 0.007f, 0.01f}, {2.0f, 0.003f, 0.0f},
    };
    for (const auto& c : cases) {
        zcreasesection s{};
        s.p[5] = {-1.0f, 0.5f};
        s.n[5] = {0.0f, 1.0f};
        s.p[6] = {-1.0f, -0.5f};
        s.n[6] = {0.0f, -1.0f};
        s.p[4] = {-1.0f + c.a, 0.45f};
        s.p[7] = {-1.0f + c.a, -0.3f};
        crease_profile_edge_tidy(c.x, &s);
        EXPECT_NEAR(s.p[4].x, -1.0f + c.want, 1e-6f) << c.x << " " << c.a;
        EXPECT_FLOAT_EQ(s.p[4].y, 0.5f);
        EXPECT_NEAR(s.p[7].x, -1.0f + c.want, 1e-6f) << c.x << " " << c.a;
        EXPECT_FLOAT_EQ(s.p[7].y, -0.5f);
    }
    // On a bent section with x = 2 both points end 0.01 to 0.04 from the
    // panel edges, on the panel surfaces.
    zcreasesection s{};
    crease_profile(nullptr, nullptr, 2.0f, 2.0f, &s);
    crease_profile_edge_tidy(2.0f, &s);
    for (const auto& [a, b] : {std::pair<int, int>{4, 5}, std::pair<int, int>{7, 6}}) {
        const double d = std::hypot(s.p[a].x - s.p[b].x, s.p[a].y - s.p[b].y);
        EXPECT_GE(d, 0.01 - 1e-6) << a;
        EXPECT_LE(d, 0.04 + 1e-6) << a;
        EXPECT_NEAR(s.p[a].y, s.p[b].y, 1e-6f) << a;
    }
}

TEST_F(CreaseProfile, PerforatedStretchSection)
{
    // Caliper 2 (r1 = 1, r2 = 1.5), no design (no liner bulge). Flat, both
    // skins are pinched by 0.18 r1 at the middle, symmetric about y = 0,
    // with the panel edges at (-r2, +-r1) and upright normals there.
    zcreasesection s{};
    crease_profile_alt(nullptr, nullptr, geom_pi, 2.0f, &s);
    EXPECT_NEAR(s.p[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.p[0].y, 0.82f, 1e-6f);
    EXPECT_NEAR(s.p[11].y, -0.82f, 1e-6f);
    EXPECT_FLOAT_EQ(s.p[5].x, -1.5f);
    EXPECT_FLOAT_EQ(s.p[5].y, 1.0f);
    EXPECT_FLOAT_EQ(s.p[6].y, -1.0f);
    EXPECT_FLOAT_EQ(s.n[5].y, 1.0f);
    EXPECT_FLOAT_EQ(s.n[6].y, -1.0f);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(s.p[k].x, s.p[11 - k].x, 1e-6f) << k;
        EXPECT_NEAR(s.p[k].y, -s.p[11 - k].y, 1e-6f) << k;
    }
    // Nearly closed (beta above 1.2): the middle's side offset e = 0.62 r1 k1
    // with k1 falling linearly from sin 1.2 to 0 as the angle goes to 0.
    for (const float b : {0.5f, 0.25f, 0.05f}) {
        crease_profile_alt(nullptr, nullptr, b, 2.0f, &s);
        const double beta = geom_half_pi - b / 2.0;
        const double k1 = std::sin(1.2) * (1.0 - (beta - 1.2) / (geom_half_pi - 1.2));
        EXPECT_NEAR(s.p[0].x, -0.62 * k1, 1e-5) << b;
    }
    // Every normal is a unit vector at any angle, and a negative angle
    // mirrors the section; with a design the liner bulge is applied even
    // without a fold.
    zfolddesign& d = solid(2.0f);
    for (const float b : {0.3f, 1.2f, 2.0f, 2.9f}) {
        zcreasesection m{}, bulged{};
        crease_profile_alt(nullptr, nullptr, b, 2.0f, &s);
        crease_profile_alt(nullptr, nullptr, -b, 2.0f, &m);
        for (int k = 0; k < 12; ++k) {
            EXPECT_NEAR(std::hypot(s.n[k].x, s.n[k].y), 1.0, 1e-5) << b << " " << k;
            EXPECT_FLOAT_EQ(m.p[k].x, s.p[11 - k].x);
            EXPECT_FLOAT_EQ(m.p[k].y, -s.p[11 - k].y);
        }
        crease_profile_alt(&d, nullptr, b, 2.0f, &bulged);
        const double k = 1.0 - std::fabs((geom_pi - b) / 0.01745329 - 90.0) / 90.0;
        EXPECT_NEAR(bulged.p[0].x - s.p[0].x, k * 1.0 / std::sqrt(2.0) * std::cos(b / 2.0), 1e-4) << b;
    }
}

// The table section k of the design's board scaled to the caliper, as the
// bent cross-section gives it when nothing shapes it further.
zcreasesection scaled_table(const zfoldsettings& t, int k, float caliper)
{
    zcreasesection s{};
    const float a = std::max(caliper, 0.2f);
    for (int i = 0; i < 12; ++i)
        s.p[i] = {t.profile[k][i][0] * a / 10, (t.profile[k][i][1] - 5) * a / 10};
    return s;
}

void expect_points(const zcreasesection& got, const zcreasesection& want, float tol, const char* what)
{
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(got.p[k].x, want.p[k].x, tol) << what << " point " << k;
        EXPECT_NEAR(got.p[k].y, want.p[k].y, tol) << what << " point " << k;
    }
}

TEST_F(CreaseProfile, BentSectionsAtFlatAndClosedFoldsAreTheTableEnds)
{
    // Types that are not mirrored on their board: 8 without a flute, 2 on
    // corrugated board. The inner-liner depth at half the caliper moves no tip.
    struct Case {
        const char* what;
        bool flute;
        int16_t type;
        float theta;
        int profile;
    } cases[] = {{"solid flat", false, 8, geom_pi, 4},
                 {"solid closed", false, 8, 0.0f, 8},
                 {"corrugated flat", true, 2, geom_pi, 4},
                 {"corrugated closed", true, 2, 0.0f, 8}};
    for (const Case& c : cases) {
        zfolddesign& d = c.flute ? corrugated(3.0f) : solid(0.5f);
        d.has_flute = c.flute ? 1 : 0;
        d.liner_caliper = d.caliper / 2;
        zcreasesection s{};
        crease_profile_bent(&d, nullptr, nullptr, c.theta, c.type, &s);
        const zfoldsettings& t = c.flute ? fold_globals.corrugated : fold_globals.solid;
        expect_points(s, scaled_table(t, c.profile, d.caliper), 1e-5f, c.what);
        const float h = (geom_pi - c.theta) / 2;
        EXPECT_NEAR(s.n[0].x, -std::sin(h), 1e-6f) << c.what;
        EXPECT_NEAR(s.n[0].y, std::cos(h), 1e-6f) << c.what;
        EXPECT_NEAR(s.n[11].x, std::sin(h), 1e-6f) << c.what;
        EXPECT_FLOAT_EQ(s.n[5].y, 1.0f) << c.what;
        for (const zcoord_tag& n : s.n)
            EXPECT_NEAR(std::hypot(n.x, n.y), 1.0, 1e-5) << c.what;
    }
}

// Halfway between two table sections (a deviation of 22.5 degrees, g = 4.5,
// w = 0.5) the skin ends 5 and 6, which the spread leaves, are the mean of
// sections 4 and 5; a board 0.1 thick is shaped 0.2 thick.
TEST_F(CreaseProfile, BentSectionHalfwayBetweenTableSections)
{
    zfolddesign& d = solid(0.1f);
    d.has_flute = 0;
    d.liner_caliper = 0.1f;
    const float e = 22.5f * geom_pi / 180;
    zcreasesection s{};
    crease_profile_bent(&d, nullptr, nullptr, geom_pi - e, 8, &s);
    const zcreasesection a = scaled_table(fold_globals.solid, 4, 0.2f), b = scaled_table(fold_globals.solid, 5, 0.2f);
    for (const int k : {5, 6}) {
        EXPECT_NEAR(s.p[k].x, 0.5f * (a.p[k].x + b.p[k].x), 1e-6f) << k;
        EXPECT_NEAR(s.p[k].y, 0.5f * (a.p[k].y + b.p[k].y), 1e-6f) << k;
    }
    EXPECT_FLOAT_EQ(s.n[5].y, 1.0f);
    EXPECT_FLOAT_EQ(s.n[6].y, -1.0f);
    EXPECT_NEAR(s.n[0].x, -std::sin(e / 2), 1e-6f);
}

TEST_F(CreaseProfile, BentSectionTipShiftsMostAtNinetyDegrees)
{
    // An inner liner 0.2 deep in board 1 thick moves the crease tip by
    // 0.3 m / sqrt 2 along (cos e/2, sin e/2), m = 1 - ||e| - 90| / 90.
    zfolddesign& d = solid(1.0f);
    const float deviation[] = {0, 45, 90, 135, 180};
    const float m[] = {0, 0.5f, 1, 0.5f, 0};
    for (int i = 0; i < 5; ++i) {
        const float e = deviation[i] * geom_pi / 180;
        zcreasesection plain{}, shifted{};
        d.liner_caliper = 0.5f;
        crease_profile_bent(&d, nullptr, nullptr, geom_pi - e, 8, &plain);
        d.liner_caliper = 0.2f;
        crease_profile_bent(&d, nullptr, nullptr, geom_pi - e, 8, &shifted);
        const float want = 0.3f * m[i] / std::sqrt(2.0f);
        EXPECT_NEAR(shifted.p[11].x - plain.p[11].x, want * std::cos(e / 2), 1e-5f) << deviation[i];
        EXPECT_NEAR(shifted.p[11].y - plain.p[11].y, want * std::sin(e / 2), 1e-5f) << deviation[i];
    }
}

TEST_F(CreaseProfile, BentSectionOfThickSolidBoardIsTheBoardSection)
{
    // Type 2 without a flute is mirrored; caliper 7 takes the board section,
    // caliper 6 the table.
    zcreasesection s{}, board{};
    zfolddesign& d = solid(7.0f);
    d.liner_caliper = 3.5f;
    crease_profile_bent(&d, nullptr, nullptr, geom_pi, 2, &s);
    board_edge_profile(&d, &board);
    crease_profile_mirror(&board);
    expect_points(s, board, 1e-6f, "caliper 7");
    solid(6.0f);
    d.liner_caliper = 3.0f;
    crease_profile_bent(&d, nullptr, nullptr, geom_pi, 2, &s);
    zcreasesection table = scaled_table(fold_globals.solid, 4, 6.0f);
    crease_profile_mirror(&table);
    expect_points(s, table, 1e-5f, "caliper 6");
}

TEST_F(CreaseProfile, BentSectionMirroredByRuleTypeAndFlute)
{
    // A mirrored section at theta is the plain one at -theta reflected.
    zfolddesign& d = solid(0.5f);
    d.liner_caliper = 0.25f;
    const float theta = 2.0f;
    zcreasesection plain{}, reflected{};
    d.has_flute = 0;
    crease_profile_bent(&d, nullptr, nullptr, theta, 8, &plain);
    crease_profile_bent(&d, nullptr, nullptr, -theta, 8, &reflected);
    crease_profile_mirror(&reflected);
    struct Case {
        int16_t type;
        int16_t flute;
        bool mirrored;
    } cases[] = {{8, 1, true}, {8, 0, false}, {2, 0, true}, {2, 1, false}};
    ASSERT_GT(std::fabs(plain.p[0].y - reflected.p[0].y), 0.01f);
    for (const Case& c : cases) {
        d.has_flute = c.flute;
        zcreasesection s{};
        crease_profile_bent(&d, nullptr, nullptr, theta, c.type, &s);
        const zcreasesection& want = c.mirrored ? reflected : plain;
        expect_points(s, want, 1e-5f, c.mirrored ? "mirrored" : "plain");
    }
    // Type 9 takes the board section, flat: reflected with a flute only.
    zcreasesection board{}, with_flute{};
    d.has_flute = 0;
    crease_profile_bent(&d, nullptr, nullptr, geom_pi, 9, &plain);
    board_edge_profile(&d, &board);
    expect_points(plain, board, 1e-6f, "type 9 without a flute");
    d.has_flute = 1;
    crease_profile_bent(&d, nullptr, nullptr, geom_pi, 9, &with_flute);
    crease_profile_mirror(&board);
    expect_points(with_flute, board, 1e-6f, "type 9 with a flute");
}

TEST_F(CreaseProfile, OneFaceFoldWithNegativePresetIsMirrored)
{
    // Both signs of a one-face preset give the preset section adjusted for
    // the bend; the negative one comes out reflected in the x axis.
    zfolddesign& d = solid(0.5f);
    zfold f{};
    zitem* l = line(0, 0, 10, 0);
    l->type = 2;
    f.line_item = l;
    f.face1 = nullptr;
    f.preset = 0.3f;
    d.has_flute = 1;   // type 2 with a flute: not mirrored by the type
    zcreasesection pos{}, neg{};
    crease_profile_bent(&d, &f, nullptr, geom_pi, 2, &pos);
    f.preset = -0.3f;
    crease_profile_bent(&d, &f, nullptr, geom_pi, 2, &neg);
    crease_profile_mirror(&pos);
    expect_points(neg, pos, 1e-6f, "negative preset");
    itemlist_free(&l);
}

// The board section of a fold bent backwards (type 4 on fluted board, not
// mirrored), worked by hand for caliper 1: the board section has y0 = -0.4,
// y11 = -0.5 (delta 0.1), x7..x10 = -0.325, -0.15, -0.1, -0.05. At
// theta = -2 (h = -0.5708, above -pi/4) the tip moves to delta s / c; at
// theta = -1 (h = -1.0708) to -delta with y0 lowered to y11 - delta c / s.
// Points 7 to 10 follow by 0, 1/4, 1/2, 3/4 of it, and 9 and 10 take their
// mean; normal 0 becomes (-s, c).
TEST_F(CreaseProfile, BoardSectionOfABackwardBendLeansItsTip)
{
    zfolddesign& d = solid(1.0f);
    d.has_flute = 1;
    d.liner_caliper = 0.5f;
    for (const float theta : {-2.0f, -1.0f}) {
        const double h = (-geom_pi_d - theta) / 2, c = std::cos(h), s = std::sin(h);
        const double delta = 0.1;
        const bool lean = h >= -0.785398;
        const double x11 = lean ? delta * s / c : -delta;
        const double y0 = lean ? -0.4 : -0.5 - delta * c / s;
        zcreasesection sec{};
        crease_profile_bent(&d, nullptr, nullptr, theta, 4, &sec);
        EXPECT_NEAR(sec.p[11].x, x11, 1e-5) << theta;
        EXPECT_NEAR(sec.p[11].y, -0.5, 1e-6) << theta;
        EXPECT_NEAR(sec.p[0].y, y0, 1e-5) << theta;
        EXPECT_NEAR(sec.p[7].x, -0.325, 1e-5) << theta;
        EXPECT_NEAR(sec.p[8].x, -0.15 + 0.25 * x11, 1e-5) << theta;
        const double mean = 0.5 * ((-0.1 + 0.5 * x11) + (-0.05 + 0.75 * x11));
        EXPECT_NEAR(sec.p[9].x, mean, 1e-5) << theta;
        EXPECT_NEAR(sec.p[10].x, mean, 1e-5) << theta;
        EXPECT_NEAR(sec.n[0].x, -s, 1e-6) << theta;
        EXPECT_NEAR(sec.n[0].y, c, 1e-6) << theta;
    }
}

// The F value of a flat fold (e = 0, no tip shift, m = 0) moves the crease
// tip and point 0 across the board by P = sqrt(0.5) * 5 * F in the table's
// ten units: towards -y seen from face 1 of an unmirrored section, towards
// +y from face 2. Point 0 also spreads along x onto the tip's x. Board 1
// thick: x := x / 10, y := (y - 5) / 10.
TEST_F(CreaseProfile, FlatFoldsFValueShiftsTheTipAcrossByFace)
{
    zfolddesign& d = solid(1.0f);
    d.has_flute = 0;
    d.liner_caliper = 0.5f;
    zface one{}, two{};
    zfold f{};
    f.face1 = &one;
    f.face2 = &two;
    f.angle_f = 0.2f;
    const float(*t)[2] = fold_globals.solid.profile[4];
    const double P = std::sqrt(0.5) * 5 * 0.2;
    for (const bool second : {false, true}) {
        zcreasesection sec{};
        crease_profile_bent(&d, &f, second ? &two : &one, geom_pi, 8, &sec);
        const double shift = second ? P : -P;
        EXPECT_NEAR(sec.p[11].x, t[11][0] / 10.0, 1e-5) << second;
        EXPECT_NEAR(sec.p[11].y, (t[11][1] + shift - 5) / 10.0, 1e-5) << second;
        EXPECT_NEAR(sec.p[0].x, t[11][0] / 10.0, 1e-5) << second;
        EXPECT_NEAR(sec.p[0].y, (t[0][1] + shift - 5) / 10.0, 1e-5) << second;
    }
}

}  // namespace

// Cross-sections of a bent crease worked out from their formulas for a board
// of caliper 2 (r1 = 1, r2 = 1.5), without a design or fold so that no liner
// bulge applies: a sharp bend (1 radian), an open bend (2), the second shape
// open (2) and tight (0.5, side factor on its linear fall), and the second
// shape nearly flat at -2.8 (normals of its middle ends steepened, mirrored).
TEST(CreaseProfileShapes, PointsAndNormalsFollowTheirFormulas)
{
    struct Case {
        const char* name;
        bool alt;
        float angle;
        zcoord_tag p[12], n[12];
    };
    const Case cases[] = {
        {"sharp", false, 1.0f,
         {{-0.84087f, 0.54182f}, {-0.99906f, 0.65179f}, {-1.15725f, 0.76175f}, {-1.31544f, 0.87171f}, {-1.40772f, 0.93586f}, {-1.50000f, 1.00000f}, {-1.50000f, -1.00000f}, {-1.21595f, -0.97867f}, {-0.93827f, -0.91515f}, {-0.49487f, -0.71270f}, {-0.11749f, -0.40420f}, {0.16908f, -0.00992f}},
         {{-0.87758f, 0.47943f}, {0.57077f, 0.82111f}, {0.57077f, 0.82111f}, {0.57077f, 0.82111f}, {0.57077f, 0.82111f}, {0.00000f, 1.00000f}, {0.00000f, -1.00000f}, {0.14935f, -0.98878f}, {0.29535f, -0.95539f}, {0.52848f, -0.84894f}, {0.72691f, -0.68674f}, {0.87758f, -0.47943f}}},
        {"open", false, 2.0f,
         {{-0.43834f, 0.68268f}, {-0.58697f, 0.69778f}, {-0.73561f, 0.74020f}, {-0.99040f, 0.85130f}, {-1.24520f, 0.95700f}, {-1.50000f, 1.00000f}, {-1.50000f, -1.00000f}, {-1.23369f, -0.98935f}, {-0.96908f, -0.95748f}, {-0.52427f, -0.85412f}, {-0.09774f, -0.69099f}, {0.30251f, -0.47113f}},
         {{-0.54030f, 0.84147f}, {0.19000f, 0.98178f}, {0.35566f, 0.93461f}, {0.39147f, 0.92019f}, {0.28012f, 0.95997f}, {0.00000f, 1.00000f}, {0.00000f, -1.00000f}, {0.07983f, -0.99681f}, {0.15914f, -0.98726f}, {0.29248f, -0.95627f}, {0.42033f, -0.90737f}, {0.54030f, -0.84147f}}},
        {"alt open", true, 2.0f,
         {{-0.33499f, 0.55201f}, {-0.61459f, 0.74124f}, {-0.89419f, 0.87886f}, {-1.17380f, 0.96488f}, {-1.33690f, 0.99122f}, {-1.50000f, 1.00000f}, {-1.50000f, -1.00000f}, {-1.29000f, -0.99903f}, {-1.08000f, -0.99613f}, {-0.72000f, -0.98666f}, {-0.36000f, -0.97150f}, {0.00000f, -0.95066f}},
         {{0.56049f, 0.82816f}, {0.50462f, 0.86334f}, {0.37133f, 0.92850f}, {0.24600f, 0.96927f}, {0.10705f, 0.99425f}, {0.00000f, 1.00000f}, {0.00000f, -1.00000f}, {0.00921f, -0.99996f}, {0.02171f, -0.99976f}, {0.03419f, -0.99942f}, {0.04994f, -0.99875f}, {0.05780f, -0.99833f}}},
        {"alt tight", true, 0.5f,
         {{-0.38961f, 0.50831f}, {-0.65610f, 0.71600f}, {-0.92260f, 0.86705f}, {-1.18909f, 0.96145f}, {-1.34455f, 0.99036f}, {-1.50000f, 1.00000f}, {-1.50000f, -1.00000f}, {-1.29000f, -0.99890f}, {-1.08000f, -0.99559f}, {-0.72000f, -0.98478f}, {-0.36000f, -0.96748f}, {0.00000f, -0.94370f}},
         {{0.61471f, 0.78875f}, {0.55837f, 0.82959f}, {0.41829f, 0.90831f}, {0.28052f, 0.95985f}, {0.12304f, 0.99240f}, {0.00000f, 1.00000f}, {0.00000f, -1.00000f}, {0.01051f, -0.99994f}, {0.02476f, -0.99969f}, {0.03900f, -0.99924f}, {0.05696f, -0.99838f}, {0.06591f, -0.99783f}}},
        {"alt nearly flat, negative", true, -2.8f,
         {{0.00000f, 0.90498f}, {-0.36000f, 0.96038f}, {-0.72000f, 0.98665f}, {-1.08000f, 0.99707f}, {-1.29000f, 0.99934f}, {-1.50000f, 1.00000f}, {-1.50000f, -1.00000f}, {-1.30475f, -0.99816f}, {-1.10951f, -0.99185f}, {-0.77480f, -0.96286f}, {-0.44009f, -0.88980f}, {-0.10538f, -0.73570f}},
         {{0.19772f, 0.98026f}, {0.11270f, 0.99363f}, {0.05089f, 0.99870f}, {0.02226f, 0.99975f}, {0.00697f, 0.99998f}, {0.00000f, 1.00000f}, {0.00000f, -1.00000f}, {0.02086f, -0.99978f}, {0.06646f, -0.99779f}, {0.15071f, -0.98858f}, {0.32135f, -0.94696f}, {0.54366f, -0.83930f}}},
    };
    for (const Case& c : cases) {
        zcreasesection s{};
        if (c.alt)
            crease_profile_alt(nullptr, nullptr, c.angle, 2.0f, &s);
        else
            crease_profile(nullptr, nullptr, c.angle, 2.0f, &s);
        for (int i = 0; i < 12; ++i) {
            EXPECT_NEAR(s.p[i].x, c.p[i].x, 2e-4f) << c.name << " P" << i;
            EXPECT_NEAR(s.p[i].y, c.p[i].y, 2e-4f) << c.name << " P" << i;
            EXPECT_NEAR(s.n[i].x, c.n[i].x, 2e-4f) << c.name << " N" << i;
            EXPECT_NEAR(s.n[i].y, c.n[i].y, 2e-4f) << c.name << " N" << i;
        }
    }
}

TEST(CreaseProfileAdjust, RightAngleBulgeAndEdgeTidyWorkedByHand)
{
    // Caliper 1, inner liner 0.2, a bend of pi/2: rho = 90, k = 1, and
    // s = (0.5 - 0.2) / sqrt 2 = 0.212132 along (cos 45, sin 45): the middle
    // points move by (0.15, 0.15), the next pair by 0.8 of it, the panel
    // edge points not at all. With a side factor 1 (spread 0) the shift
    // turns further by sqrt 0.5 x 0.5 = 0.353553 along (-sin 45, cos 45),
    // + for plain board, a crease and another selector: (-0.1, 0.4).
    zfolddesign d{};
    d.liner_caliper = 0.2f;
    const zcreasebulge side{7, 0.0f, 1.0f};
    const struct {
        const zcreasebulge* arg;
        float dx, dy;
    } cases[] = {{nullptr, 0.15f, 0.15f}, {&side, -0.1f, 0.4f}};
    for (const auto& c : cases) {
        zcreasesection s{};
        crease_profile_bulge(&d, 205, c.arg, 2, 1.0f, geom_pi / 2, &s);
        for (int i = 0; i <= 5; i++) {
            const float g = 1 - i / 5.0f;
            for (int k : {i, 11 - i}) {
                EXPECT_NEAR(s.p[k].x, c.dx * g, 1e-5f) << k;
                EXPECT_NEAR(s.p[k].y, c.dy * g, 1e-5f) << k;
            }
        }
    }
    // Without a design nothing moves.
    zcreasesection s{};
    crease_profile_bulge(nullptr, 205, nullptr, 2, 1.0f, geom_pi / 2, &s);
    EXPECT_EQ(s.p[0].x, 0.0f);

    // Edge tidy: P5 at the origin with its normal (0, 1), P4 at (0.5, 0.3)
    // is first put on the line through P5 across the normal, (0.5, 0), then
    // 0.01 (x = 0.5) or 0.04 (x = 2) from P5; likewise P7 beside P6.
    for (const auto& [x, want] : {std::pair<float, float>{0.5f, 0.01f}, {2.0f, 0.04f}}) {
        zcreasesection t{};
        t.n[5] = {0, 1};
        t.p[4] = {0.5f, 0.3f};
        t.p[6] = {0, -1};
        t.n[6] = {0, 1};
        t.p[7] = {-0.5f, -0.7f};
        crease_profile_edge_tidy(x, &t);
        EXPECT_NEAR(t.p[4].x, want, 1e-6f);
        EXPECT_NEAR(t.p[4].y, 0.0f, 1e-6f);
        EXPECT_NEAR(t.p[7].x, -want, 1e-6f);
        EXPECT_NEAR(t.p[7].y, -1.0f, 1e-6f);
    }
}

TEST(CreaseProfileShapes, MirroredSharpBendAndOpenBendAtTheSwitch)
{
    // Caliper 1, angle -1: sharp (b = 1 < 1.5707864), h = 0.5, beta =
    // pi/2 - 0.5. q = 0.636620, t = 0.136620, L = 0.950955; the unmirrored
    // P11 = (-0.75 + L cos 0.5, (L - 0.5) - L sin 0.5) = (0.084542, -0.004958),
    // d = |P5 - P11| = 0.975420, e = 0.575420 and X = P11 + e (-cos h, sin h)
    // = (-0.420435, 0.270913); N11 = (cos h, -sin h). The mirror reverses and
    // reflects both lines.
    zcreasesection s{};
    crease_profile(nullptr, nullptr, -1.0f, 1.0f, &s);
    EXPECT_NEAR(s.p[0].x, 0.084542, 2e-5);
    EXPECT_NEAR(s.p[0].y, 0.004958, 2e-5);
    EXPECT_NEAR(s.p[11].x, -0.420435, 2e-5);
    EXPECT_NEAR(s.p[11].y, -0.270913, 2e-5);
    EXPECT_NEAR(s.p[5].x, -0.75, 1e-6);
    EXPECT_NEAR(s.p[5].y, 0.5, 1e-6);
    EXPECT_NEAR(s.p[6].y, -0.5, 1e-6);
    EXPECT_NEAR(s.n[0].x, std::cos(0.5), 1e-6);
    EXPECT_NEAR(s.n[0].y, std::sin(0.5), 1e-6);
    // The old upper line, 0.86 of the way from X to P5, is now point 7.
    EXPECT_NEAR(s.p[7].x, -0.420435 + 0.86 * (-0.75 + 0.420435), 2e-5);
    EXPECT_NEAR(s.p[7].y, -(0.270913 + 0.86 * (0.5 - 0.270913)), 2e-5);

    // b exactly 1.5707864 takes the open formulas: beta = 0.7854032, g =
    // 0.75 cot beta = 0.749992, R = 1.249992, P11 = (0.133883, -0.133881),
    // s = 0.6 + 0.2 / 0.133881 = 2.093861 and P0 = -s P11.
    crease_profile(nullptr, nullptr, 1.5707864f, 1.0f, &s);
    EXPECT_NEAR(s.p[11].x, 0.133883, 2e-5);
    EXPECT_NEAR(s.p[11].y, -0.133881, 2e-5);
    EXPECT_NEAR(s.p[0].x, -0.280332, 5e-5);
    EXPECT_NEAR(s.p[0].y, 0.280329, 5e-5);
}
