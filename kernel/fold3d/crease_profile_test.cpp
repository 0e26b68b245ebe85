// Crease profiles: the board's corrugation rule, fold offsets, band profiles
// of plain, edge, perforated, preset and tear folds, joint lines cut at the
// stations, and band widths.

#include "kernel/fold3d/crease_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

}  // namespace
