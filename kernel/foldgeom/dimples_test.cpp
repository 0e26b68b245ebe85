// Tests of the dimple spots of curved mechanism panels: where the scatter
// puts them, the depth field they give, and the move of a mapped point.

#include "kernel/foldgeom/dimples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/dimple_jitter.h"
#include "kernel/foldgeom/glue_mechanisms.h"

namespace {

// A design with an active kind-1 mechanism and one curved panel between two
// folds of its first arm; each fold's bend profile runs between the given ends.
struct DimplePanel {
    DimplePanel()
    {
        dimple_random_reset();
        b_.d->dimple_percent = 20;
        m_ = mechanism_new();
        m_->kind = 1;
        m_->active = 1;
        m_->spot_base = 10.0f;
        b_.d->mechanisms = m_;
        panel_ = b_.face(0, 0, 100, 100);
        other_ = b_.face(200, 0, 10, 10);
    }
    // The panel bounded by a fold along a0-a1 and one along b0-b1.
    void panel(zcoord_tag a0, zcoord_tag a1, zcoord_tag b0, zcoord_tag b1)
    {
        f1_ = with_bend(b_.fold(panel_, other_, a0.x, a0.y, a1.x, a1.y), a0, a1);
        f2_ = with_bend(b_.fold(panel_, other_, b0.x, b0.y, b1.x, b1.y), b0, b1);
        m_->arms[0].folds[5] = f1_;
        m_->arms[0].folds[6] = f2_;
        zcurvedface* cf = curvedface_new();
        cf->nslots = 1;
        cf->slots = static_cast<zfold**>(std::calloc(2, sizeof(zfold*)));
        cf->slot_frames = static_cast<ztransform3d*>(std::calloc(2, sizeof(ztransform3d)));
        cf->slots[0] = f1_;
        cf->slots[1] = f2_;
        panel_->curved = cf;
    }
    static zfold* with_bend(zfold* f, zcoord_tag a, zcoord_tag b)
    {
        f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
        f->bend->nentries = 3;
        f->bend->entries = static_cast<zbendentry*>(std::calloc(3, sizeof(zbendentry)));
        f->bend->entries[0].point = {a.x, a.y, 0};
        f->bend->entries[1].point = {(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
        f->bend->entries[2].point = {b.x, b.y, 0};
        return f;
    }

    FoldDesignBuilder b_;
    zmechanism* m_ = nullptr;
    zface* panel_ = nullptr;
    zface* other_ = nullptr;
    zfold* f1_ = nullptr;
    zfold* f2_ = nullptr;
};

class DimpleTest : public ::testing::Test, protected DimplePanel {};

TEST(Dimples, CountFollowsAreaAndSpotsStayInsideApart)
{
    struct Case {
        float width, length;
        int16_t percent;
        int most;
    };
    // n = floor((D + 1) 1.5 w h / s^2) with s = 10, at least 1 and at most 20;
    // a spot that finds no room in 24 tries ends the placement early.
    const Case cases[] = {
        {5, 5, 0, 1},        // 0.375 spots: still one
        {40, 100, 0, 20},    // 60: capped
        {20, 20, 0, 6},
        {20, 20, 100, 12},   // 100 % doubles it
    };
    for (const Case& c : cases) {
        DimplePanel t;
        t.b_.d->dimple_percent = c.percent;
        t.panel({0, 0}, {c.length, 0}, {0, c.width}, {c.length, c.width});
        ASSERT_EQ(dimples_scatter(t.b_.d, t.panel_), 1);
        const zdimpleblock& blk = t.m_->dimples;
        EXPECT_EQ(blk.kind, 3);
        EXPECT_GE(blk.count, 1);
        EXPECT_LE(blk.count, c.most) << c.width << " x " << c.length;
        EXPECT_NEAR(blk.width, c.width, 1e-4f);
        EXPECT_NEAR(blk.length, c.length, 1e-4f);
        const float r = blk.size / 2;
        for (int i = 0; i < blk.count; i++) {
            EXPECT_GE(blk.spots[i].x, r - 1e-4f);
            EXPECT_LE(blk.spots[i].x, c.length - r + 1e-4f);
            EXPECT_GE(blk.spots[i].y, r - 1e-4f);
            EXPECT_LE(blk.spots[i].y, c.width - r + 1e-4f);
            EXPECT_LE(std::fabs(blk.offsets[i]), 0.5f * 0.35f * c.percent / 100.0f * std::fmin(c.width, c.length) + 1e-5f);
            for (int j = 0; j < i; j++)
                EXPECT_GE(std::hypot(blk.spots[i].x - blk.spots[j].x, blk.spots[i].y - blk.spots[j].y),
                          0.6f * blk.size - 1e-4f);
        }
    }
}

// Worked by hand: a 100 x 40 panel of kind 3, 20 %, spot base 10, the
// first face of its design (seed 1, 0). Spot size min(0.6 x 40, 1.3 x 10) =
// 13, jitter 0.2 x 0.35 x 40 = 2.8. The generator's first three values give
// the first spot and its depth: x = 9919 / 10036 x 87 + 6.5, y = 8743 / 10036
// x 27 + 6.5, offset 7229 x 2.8 / 10036 - 1.4; the next spot follows at
// 38.843, 20.530 (more than 0.6 x 13 away).
TEST_F(DimpleTest, SpotsFollowTheGeneratorSeededByThePanelsPlace)
{
    panel({0, 0}, {100, 0}, {0, 40}, {100, 40});
    ASSERT_EQ(dimples_scatter(b_.d, panel_), 1);
    const zdimpleblock& blk = m_->dimples;
    EXPECT_EQ(blk.kind, 3);
    EXPECT_FLOAT_EQ(blk.size, 13.0f);
    EXPECT_NEAR(blk.spots[0].x, 92.48575f, 1e-3f);
    EXPECT_NEAR(blk.spots[0].y, 30.02142f, 1e-3f);
    EXPECT_NEAR(blk.offsets[0], 0.61686f, 1e-4f);
    ASSERT_GE(blk.count, 2);
    EXPECT_NEAR(blk.spots[1].x, 38.84326f, 1e-3f);
    EXPECT_NEAR(blk.spots[1].y, 20.52999f, 1e-3f);
    EXPECT_NEAR(blk.length, 100.0f, 1e-4f);
    EXPECT_NEAR(blk.width, 40.0f, 1e-4f);
}

TEST_F(DimpleTest, LargePanelStopsAtTwentySpots)
{
    m_->spot_base = 2.0f;
    panel({0, 0}, {100, 0}, {0, 100}, {100, 100});
    ASSERT_EQ(dimples_scatter(b_.d, panel_), 1);
    EXPECT_EQ(m_->dimples.count, 20);
    EXPECT_NEAR(m_->dimples.size, 2.6f, 1e-5f);   // 1.3 s
}

TEST(Dimples, TriangularPanelsKeepSpotsInsideTheDiagonal)
{
    struct Case {
        zcoord_tag b1;
        int kind;
    };
    const Case cases[] = {
        {{0, 100}, 4},   // square corner
        {{60, 80}, 5},   // slanted second side
    };
    for (const Case& c : cases) {
        DimplePanel t;
        t.b_.d->dimple_percent = 100;
        t.m_->spot_base = 5.0f;
        t.panel({0, 0}, {100, 0}, {0, 0}, c.b1);
        ASSERT_EQ(dimples_scatter(t.b_.d, t.panel_), 1);
        const zdimpleblock& blk = t.m_->dimples;
        EXPECT_EQ(blk.kind, c.kind);
        ASSERT_GE(blk.count, 1);
        const float m = std::fmin(blk.width, blk.length);
        for (int i = 0; i < blk.count; i++) EXPECT_LE(blk.spots[i].x + blk.spots[i].y, m + 1e-4f);
    }
}

TEST_F(DimpleTest, SecondCallKeepsSpotsAndResetPlacesThemAgainAlike)
{
    panel({0, 0}, {100, 0}, {0, 40}, {100, 40});
    ASSERT_EQ(dimples_scatter(b_.d, panel_), 1);
    const zdimpleblock first = m_->dimples;
    dimple_random(5.0f);   // the generator moved on meanwhile
    EXPECT_EQ(dimples_scatter(b_.d, panel_), 1);
    EXPECT_EQ(std::memcmp(&first, &m_->dimples, sizeof first), 0);

    mechanisms_reset_state(b_.d);
    std::memset(&m_->dimples, 0, sizeof m_->dimples);
    ASSERT_EQ(dimples_scatter(b_.d, panel_), 1);
    EXPECT_EQ(std::memcmp(&first, &m_->dimples, sizeof first), 0);
    EXPECT_EQ(m_->dimple_face, panel_);
}

TEST_F(DimpleTest, FacesThatDoNotQualifyLeaveTheBlockAlone)
{
    panel({0, 0}, {100, 0}, {0, 40}, {100, 40});
    m_->dimples.count = 7;
    m_->active = 0;
    EXPECT_EQ(dimples_scatter(b_.d, panel_), 0);   // no active mechanism
    m_->active = 1;
    m_->arms[1].folds[14] = f2_;
    EXPECT_EQ(dimples_scatter(b_.d, panel_), 0);   // a fold in arm 2's slot 14
    m_->arms[1].folds[14] = nullptr;
    EXPECT_EQ(dimples_scatter(b_.d, other_), 0);   // a flat face
    m_->arms[0].folds[6] = nullptr;
    EXPECT_EQ(dimples_scatter(b_.d, panel_), 0);   // a fold without a role
    EXPECT_EQ(m_->dimples.count, 7);
    EXPECT_EQ(m_->dimple_face, nullptr);
}

TEST_F(DimpleTest, HingeFoldsMakeKindOneOrTwo)
{
    panel({0, 0}, {100, 0}, {0, 40}, {100, 40});
    m_->arms[1].folds[2] = f1_;
    EXPECT_EQ(mechanism_fold_in_hinge_slots(m_, f1_), 1);
    EXPECT_EQ(mechanism_fold_in_hinge_slots(m_, f2_), 0);
    ASSERT_EQ(dimples_scatter(b_.d, panel_), 1);
    EXPECT_EQ(m_->dimples.kind, 1);
    mechanisms_reset_state(b_.d);
    m_->face2 = panel_;
    ASSERT_EQ(dimples_scatter(b_.d, panel_), 1);
    EXPECT_EQ(m_->dimples.kind, 2);
}

// Worked by hand: fold 1 along (0,0)-(100,0), fold 2 along (100,0)-(70,40).
// The sides touch (side 1 ends where side 2 starts), |u1 . u2| = 0.6 and side
// 1 is the longer one, so the sides are exchanged; touching and not square
// leaves the new side 1 as it runs: origin (100,0), direction (-0.6,0.8),
// length 50, width |u1 x ((0,0) - (100,0))| = 80, kind 5. Spot size
// min(0.6 x 50, 1.3 x 10) x 0.4 = 5.2, jitter 0.2 x 0.35 x 50 x 0.5 = 1.75.
// The first spot: the tries of the generator until x + y <= 50, giving
// (12.2376, 26.3160) with depth offset 0.44273.
TEST_F(DimpleTest, SlantedPanelExchangesLongerSideAndKeepsTouchingDirection)
{
    panel({0, 0}, {100, 0}, {100, 0}, {70, 40});
    ASSERT_EQ(dimples_scatter(b_.d, panel_), 1);
    const zdimpleblock& blk = m_->dimples;
    EXPECT_EQ(blk.kind, 5);
    EXPECT_NEAR(blk.origin.x, 100.0f, 1e-4f);
    EXPECT_NEAR(blk.origin.y, 0.0f, 1e-4f);
    EXPECT_NEAR(blk.direction.x, -0.6f, 1e-5f);
    EXPECT_NEAR(blk.direction.y, 0.8f, 1e-5f);
    EXPECT_NEAR(blk.length, 50.0f, 1e-4f);
    EXPECT_NEAR(blk.width, 80.0f, 1e-3f);
    EXPECT_NEAR(blk.size, 5.2f, 1e-5f);
    ASSERT_GE(blk.count, 1);
    EXPECT_NEAR(blk.spots[0].x, 12.2376f, 2e-3f);
    EXPECT_NEAR(blk.spots[0].y, 26.3160f, 2e-3f);
    EXPECT_NEAR(blk.offsets[0], 0.44273f, 1e-4f);
}

TEST_F(DimpleTest, ZeroSpotBaseStaysFinite)
{
    // No base and no bend radius: the count clamps in floating point and the
    // spots have no size, so they dent nothing.
    m_->spot_base = 0.0f;
    panel({0, 0}, {100, 0}, {0, 40}, {100, 40});
    ASSERT_EQ(dimples_scatter(b_.d, panel_), 1);
    EXPECT_EQ(m_->dimples.count, 20);
    EXPECT_EQ(m_->dimples.size, 0.0f);
    const zcoord_tag p{50, 20};
    EXPECT_EQ(dimple_depth(b_.d, m_, &p), 0.0f);
}

// A 100 x 40 panel of kind 3 at (10, 5) with hand-placed spots of size 5.
class DimpleDepthTest : public DimpleTest {
protected:
    void SetUp() override
    {
        b_.d->dimple_percent = 100;
        zdimpleblock& k = m_->dimples;
        k.origin = {10, 5};
        k.direction = {1, 0};
        k.length = 100;
        k.width = 40;
        k.size = 5;
        k.kind = 3;
        k.count = 3;
        k.spots[0] = {50, 20};
        k.offsets[0] = 1.0f;
        k.spots[1] = {2, 20};
        k.offsets[1] = 1.0f;
        k.spots[2] = {80, 20};
        k.offsets[2] = -3.0f;
    }
    float at(float g, float f) const
    {
        const zcoord_tag p{10 + g, 5 + f};
        return dimple_depth(b_.d, m_, &p);
    }
};

TEST_F(DimpleDepthTest, SpotsReachTwoSizesAndEdgesCapTheDepth)
{
    struct Case {
        const char* what;
        float g, f;
        int16_t percent;
        float depth;
    };
    const Case cases[] = {
        {"spot centre", 50, 20, 100, 1.0f},
        {"inside one size", 53, 20, 100, 1.0f},
        {"1.6 sizes away", 58, 20, 100, 1.0f},
        {"beyond 2 s of every spot", 65, 20, 100, 0.0f},
        {"on the edge next to a spot", 0, 20, 100, 0.0f},
        {"outside the panel", -1, 20, 100, 0.0f},
        {"cap: 8e-4 x 10 % x 20 from the sides", 50, 20, 10, 0.16f},
        {"cap keeps the offset's sign", 80, 20, 10, -0.16f},
        {"cap near the across edge: e = 15", 50, 25, 10, 0.12f},
        {"no dimples at 0 %", 50, 20, 0, 0.0f},
    };
    for (const Case& c : cases) {
        b_.d->dimple_percent = c.percent;
        EXPECT_NEAR(at(c.g, c.f), c.depth, 1e-5f) << c.what;
    }
}

TEST_F(DimpleDepthTest, KindAboveThreeClearsTheDiagonalWorkedByHand)
{
    // Kind 4, the point at g = 80, f = 15: along 100 - 80 = 20, across 15,
    // and the diagonal 100 - (15 + 80) = 5, so e = 5 and the cap at 100 % is
    // 8e-4 x 100 x 5 = 0.4. Only the spot at (80, 20) reaches it (l = 1,
    // weight 1/2), d = -3, capped to -0.4. At g = 20, f = 10 the diagonal
    // leaves 70: e = 10 (across), cap 0.8, and the spot at (2, 20), 20.6
    // away, is out of reach: depth 0.
    m_->dimples.kind = 4;
    EXPECT_NEAR(at(80, 15), -0.4f, 1e-5f);
    EXPECT_EQ(at(20, 10), 0.0f);
    // Without a mechanism there is no depth.
    const zcoord_tag p{90, 20};
    EXPECT_EQ(dimple_depth(b_.d, nullptr, &p), 0.0f);
}

TEST_F(DimpleDepthTest, KernelWeighsSpotsByDistance)
{
    // Spot A (offset 1) at l sizes, spot B (offset -1) under the point:
    // depth = (w - 1) / (w + 1) with w = 1 - l^2/2 up to l = 1, (l - 2)^2/2 beyond.
    struct Case {
        float l, w;
    };
    const Case cases[] = {{0.5f, 0.875f}, {1.0f, 0.5f}, {1.5f, 0.125f}, {2.0f, 0.0f}};
    m_->dimples.spots[2] = {60, 20};
    for (const Case& c : cases) {
        m_->dimples.spots[2].x = 50 + 5 * c.l;
        m_->dimples.offsets[2] = -1.0f;
        EXPECT_NEAR(at(50 + 5 * c.l, 20), (c.w - 1) / (c.w + 1), 1e-4f) << c.l;
    }
}

TEST_F(DimpleDepthTest, TriangularAndHingePanelsClearTheirOwnEdges)
{
    zdimpleblock& k = m_->dimples;
    k.count = 1;
    b_.d->dimple_percent = 10;
    k.spots[0] = {70, 35};
    k.kind = 3;
    EXPECT_NEAR(at(70, 35), 0.04f, 1e-5f);   // e = 5 across
    k.kind = 4;                               // the diagonal f + g = 100 bounds it too
    EXPECT_EQ(at(70, 35), 0.0f);
    k.spots[0] = {30, 20};
    EXPECT_NEAR(at(30, 20), 0.16f, 1e-5f);

    k.kind = 1;   // clears from the base y instead of the ends
    k.base_y = 5;
    k.spots[0] = {1, 20};
    EXPECT_NEAR(at(0.5f, 20), 0.16f, 1e-5f);
    k.base_y = 25;
    EXPECT_EQ(at(0.5f, 20), 0.0f);
}

TEST_F(DimpleDepthTest, ApplyMovesAlongTheNormalAndTiltsIt)
{
    panel({0, 0}, {100, 0}, {0, 40}, {100, 40});
    m_->dimple_face = panel_;
    m_->active = 1;
    zdimpleblock& k = m_->dimples;
    k.size = 20;
    k.count = 2;
    k.spots[1] = {70, 20};
    k.offsets[1] = -1.0f;
    const zcoord_tag q{10 + 55, 5 + 20};
    const float d = dimple_depth(b_.d, m_, &q);
    ASSERT_GT(d, 0.05f);
    zcoord3 p{q.x, q.y, 0};
    zcoord3 n{0, 0, -1};
    dimples_apply(b_.d, panel_, &q, &p, &n);
    EXPECT_NEAR(p.z, -d, 1e-6f);
    EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-5f);
    EXPECT_LT(n.z, 0.0f);                // turned like the old normal
    EXPECT_GT(std::fabs(n.x), 1e-3f);    // the flank of the dent leans along x
    EXPECT_LT(std::fabs(n.y), std::fabs(n.x) / 10);   // and hardly across

    // Another face, or the dimples not placed: nothing moves.
    for (zface* face : {other_, panel_}) {
        if (face == panel_) m_->dimple_face = nullptr;
        zcoord3 po{q.x, q.y, 0};
        zcoord3 no{0, 0, -1};
        dimples_apply(b_.d, face, &q, &po, &no);
        EXPECT_EQ(po.z, 0.0f);
        EXPECT_EQ(no.z, -1.0f);
    }
}

}  // namespace

namespace {

// The face mappings move a dimpled panel's points through the mechanism
// hooks, which the kernel's start fills with the dimples.
class DimpleMeshTest : public Fold3dTest, protected DimplePanel {
protected:
    static int spy_scatter(zfolddesign*, zface*) { return 1; }
    static void spy_apply(zfolddesign*, zface*, const zcoord_tag*, zcoord3* point, zcoord3*)
    {
        point->z += 1.0f;
        applied++;
    }
    static int applied;
};
int DimpleMeshTest::applied = 0;

TEST_F(DimpleMeshTest, VertexArraysOfADimpledPanelGoThroughTheDimples)
{
    EXPECT_EQ(mechanism_hooks.dimples_scatter, &dimples_scatter);
    EXPECT_EQ(mechanism_hooks.dimples_apply, &dimples_apply);
    panel({0, 0}, {100, 0}, {0, 100}, {100, 100});
    zfacevertices* plain = face_mesh_build(doc_, b_.d, panel_);
    ASSERT_NE(plain, nullptr);
    const int32_t n = plain->mesh ? plain->mesh->nflat : 0;
    ASSERT_GT(n, 0);
    std::vector<float> before(plain->positions, plain->positions + 3 * n);
    face_mesh_release(doc_, b_.d, panel_);
    const zmechanismhooks saved = mechanism_hooks;
    mechanism_hooks.dimples_scatter = spy_scatter;
    mechanism_hooks.dimples_apply = spy_apply;
    applied = 0;
    zfacevertices* dented = face_mesh_build(doc_, b_.d, panel_);
    mechanism_hooks = saved;
    ASSERT_NE(dented, nullptr);
    ASSERT_EQ(dented->mesh ? dented->mesh->nflat : 0, n);
    EXPECT_EQ(applied, n) << "every plain vertex of the panel";
    for (int32_t i = 0; i < n; i++) EXPECT_NEAR(dented->positions[3 * i + 2] - before[3 * i + 2], 1.0f, 1e-5f) << i;
    face_mesh_release(doc_, b_.d, panel_);
}

TEST_F(DimpleMeshTest, GluedPointsOnADimpledPanelGoThroughTheDimples)
{
    panel({0, 0}, {100, 0}, {0, 100}, {100, 100});
    zface* flap = b_.face(0, 0, 100, 100);
    const zmechanismhooks saved = mechanism_hooks;
    zcoord3 plain{}, plain_n{}, dented{}, dented_n{};
    mechanism_hooks.dimples_scatter = nullptr;
    glued_face_point(b_.d, flap, nullptr, b_.d, panel_, 40, 60, &plain, &plain_n);
    mechanism_hooks.dimples_scatter = spy_scatter;
    mechanism_hooks.dimples_apply = spy_apply;
    applied = 0;
    glued_face_point(b_.d, flap, nullptr, b_.d, panel_, 40, 60, &dented, &dented_n);
    mechanism_hooks = saved;
    EXPECT_EQ(applied, 1);
    EXPECT_NEAR(dented.z - plain.z, 1.0f, 1e-5f) << "the partner's point is moved before it is carried over";
    EXPECT_NEAR(dented.x, plain.x, 1e-5f);
}

}  // namespace

// Worked by hand, spot base 10, 20 %. Slanted: side 1 (0,0)-(60,0) is longer
// than side 2 (0,30)-(40,0) (|cos| 0.8), so they are exchanged; not square
// and not touching, so side 1 is reversed: origin (40,0), u1 (-0.8,0.6),
// l1 50, w |u1 x (-40,0)| = 24, kind 5. Corner: (0,0)-(50,0) ends where
// (50,0)-(50,30) starts, square and touching, so side 1 is reversed: origin
// (50,0), u1 (-1,0), w 0 at side 2's start, so 30 at its end, kind 4. Both:
// m = min(w,h), spot size 0.4 x min(0.6 m, 13) = 5.2, jitter 0.5 x 0.07 m.
TEST(Dimples, ExchangedAndReversedSidesOfTriangularPanels)
{
    struct Case {
        zcoord_tag a0, a1, b0, b1;
        int kind;
        zcoord_tag origin, u;
        float length, width;
    } cases[] = {
        {{0, 0}, {60, 0}, {0, 30}, {40, 0}, 5, {40, 0}, {-0.8f, 0.6f}, 50, 24},
        {{0, 0}, {50, 0}, {50, 0}, {50, 30}, 4, {50, 0}, {-1, 0}, 50, 30},
    };
    for (const Case& c : cases) {
        DimplePanel t;
        t.panel(c.a0, c.a1, c.b0, c.b1);
        ASSERT_EQ(dimples_scatter(t.b_.d, t.panel_), 1);
        const zdimpleblock& blk = t.m_->dimples;
        EXPECT_EQ(blk.kind, c.kind);
        EXPECT_NEAR(blk.origin.x, c.origin.x, 1e-4f) << c.kind;
        EXPECT_NEAR(blk.origin.y, c.origin.y, 1e-4f) << c.kind;
        EXPECT_NEAR(blk.direction.x, c.u.x, 1e-5f) << c.kind;
        EXPECT_NEAR(blk.direction.y, c.u.y, 1e-5f) << c.kind;
        EXPECT_NEAR(blk.length, c.length, 1e-4f) << c.kind;
        EXPECT_NEAR(blk.width, c.width, 1e-4f) << c.kind;
        EXPECT_NEAR(blk.size, 5.2f, 1e-5f) << c.kind;
        const float m = std::fmin(c.width, c.length);
        ASSERT_GE(blk.count, 1);
        EXPECT_LE(blk.count, 20);
        for (int i = 0; i < blk.count; i++) {
            EXPECT_LE(blk.spots[i].x + blk.spots[i].y, m + 1e-4f);
            EXPECT_LE(std::fabs(blk.offsets[i]), 0.5f * 0.5f * 0.07f * m + 1e-5f);
        }
    }
    // A second fold whose bend has no entries bounds no panel: 0, block kept.
    DimplePanel t;
    t.panel({0, 0}, {60, 0}, {0, 30}, {40, 0});
    t.f2_->bend->nentries = 0;
    t.m_->dimples.count = 3;
    EXPECT_EQ(dimples_scatter(t.b_.d, t.panel_), 0);
    EXPECT_EQ(t.m_->dimples.count, 3);
    EXPECT_EQ(t.m_->dimple_face, nullptr);
}
