// Tests of the glue-area services: the point-to-triangle distance (against
// CGAL's), attaching a glue area to the nearest plain panel within the
// search radius, and the congruence of two glue outlines under a rigid
// motion, mirrored only when asked.

#include "kernel/fold3d/glue_attach.h"

#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/squared_distance_3.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/xform.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

TEST(TrianglePointDistance, HeightAboveTheInsideEdgeDistanceBesideIt)
{
    const zcoord3 a{0, 0, 0}, b{10, 0, 0}, c{0, 10, 0};
    const struct {
        zcoord3 p;
        float want;
    } cases[] = {
        {{2, 2, 3}, 3},
        {{2, 2, -3}, 3},
        {{5, -4, 3}, 5},       // beside edge a-b: sqrt(4^2 + 3^2)
        {{-2, 5, 0}, 2},       // in the plane, beside edge c-a
        {{2, 2, 50}, 50},      // beyond the radius: the height alone
    };
    for (const auto& k : cases) {
        EXPECT_NEAR(triangle_point_distance(&k.p, &a, &b, &c, 20), k.want, 1e-4f) << k.p.x << " " << k.p.y;
        // The triangle's orientation does not matter.
        EXPECT_NEAR(triangle_point_distance(&k.p, &a, &c, &b, 20), k.want, 1e-4f);
    }
}

// A normal of length exactly 1e-7 is left as it is: the height over a
// needle triangle then stays that small (5 x 1e-7 here, the point lying
// 0.5e-7 beside the needle's plane frame), not the unit normal's 5.
TEST(TrianglePointDistance, NormalOfLengthAtTheLimitIsNotNormalised)
{
    const zcoord3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1e-7f, 0}, p{0.5f, 0.5f, 5};
    EXPECT_LT(triangle_point_distance(&p, &a, &b, &c, 20), 1e-5f);
}

// The exact distance is never below ours, and equals it where the foot of
// the point lies inside the triangle.
// A clockwise triangle: the edge distances are turned before the largest
// outside one is taken. Beside edge V2-V0 (x = 0) by 3 at height 4 the
// distance is 5 while the height is not beyond the radius (4 is not > 4),
// and the height alone once it is (radius 3.99).
TEST(TrianglePointDistance, ClockwiseTriangleAtTheRadius)
{
    const zcoord3 a{0, 0, 0}, b{0, 10, 0}, c{10, 0, 0};
    const zcoord3 beside{-3, 2, 4}, over{2, 2, 4};
    EXPECT_NEAR(triangle_point_distance(&beside, &a, &b, &c, 4), 5, 1e-5f);
    EXPECT_NEAR(triangle_point_distance(&beside, &a, &b, &c, 3.99f), 4, 1e-5f);
    EXPECT_NEAR(triangle_point_distance(&over, &a, &b, &c, 4), 4, 1e-5f);
}

TEST(TrianglePointDistance, AgreesWithCgal)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-10, 10);
    int inside = 0;
    for (int i = 0; i < 2000; i++) {
        zcoord3 v[3], p{u(rng), u(rng), u(rng)};
        for (zcoord3& q : v) q = {u(rng), u(rng), u(rng)};
        const float ours = triangle_point_distance(&p, &v[0], &v[1], &v[2], 100);
        const Kernel::Triangle_3 t({v[0].x, v[0].y, v[0].z}, {v[1].x, v[1].y, v[1].z}, {v[2].x, v[2].y, v[2].z});
        if (t.is_degenerate()) continue;
        const Kernel::Point_3 cp(p.x, p.y, p.z);
        const double exact = std::sqrt(CGAL::to_double(CGAL::squared_distance(cp, t)));
        EXPECT_GE(exact, ours - 1e-3 * (1 + exact)) << i;
        const Kernel::Point_3 foot = t.supporting_plane().projection(cp);
        if (t.has_on(foot) || CGAL::squared_distance(foot, t) < 1e-12) {
            inside++;
            EXPECT_NEAR(exact, ours, 1e-3 * (1 + exact)) << i;
        }
    }
    EXPECT_GT(inside, 100);
}

class GlueAttachTest : public Fold3dTest {
protected:
    zfolddesign* design_at(float z)
    {
        zfolddesign* d = add_design(1);
        d->caliper = 0.5f;
        matrix3x4_identity(&d->frame);
        matrix3x4_identity(&d->faces->frame);
        d->faces->frame.T.z = z;
        return d;
    }
    zgluearea* glue_on(zfolddesign* d)
    {
        zgluearea* g = glue_area_new();
        g->face = d->faces;
        g->design = d;
        g->interior_point = {5, 5};
        g->outline = rect(2, 2, 6, 6);
        g->next = d->glue_areas;
        d->glue_areas = g;
        return g;
    }
};

// A glue area h above a plain sheet (caliper 0.5: radius 4, 14 widened):
// attached below the radius, and then placed by the sheet's frame seen from
// the glue area. A nearer design with a glue area or a fold is no target.
TEST_F(GlueAttachTest, AttachesToTheNearestPlainPanelWithinTheRadius)
{
    const struct {
        float h;
        bool widen;
        int attached;
    } cases[] = {{3.5f, false, 1}, {4.0f, false, 0}, {4.5f, false, 0}, {4.5f, true, 1}, {13.5f, true, 1},
                 {14.5f, true, 0}, {-3.5f, false, 1}};
    zfolddesign* sheet = design_at(0);
    zfolddesign* glued = design_at(0.5f);
    glue_on(glued);
    zfolddesign* folded = design_at(-0.5f);
    zfold* f = fold_new();
    f->design = folded;
    folded->folds = f;
    folded->nfolds = 1;
    for (const auto& k : cases) {
        zfolddesign* d = design_at(k.h);
        zgluearea* g = glue_on(d);
        g->attached = 7;
        EXPECT_EQ(glue_area_attach_nearest(doc_, k.widen, g), k.attached) << k.h << " " << k.widen;
        if (k.attached) {
            EXPECT_EQ(g->partner_design, sheet);
            EXPECT_EQ(g->state, 2);
            EXPECT_EQ(g->attached, 0);
            EXPECT_NEAR(g->placement.T.z, -k.h, 1e-5f);
            EXPECT_NEAR(g->placement.X.x, 1, 1e-6f);
        } else {
            EXPECT_EQ(g->partner_design, nullptr);
        }
    }
}

// A design made from a 3D object is measured by the object's quads in the
// design's frame (both triangles of a quad), and far from it by the
// distance beyond its bounding sphere; its faces are not looked at.
TEST_F(GlueAttachTest, DistanceToADesignHoldingA3dObject)
{
    zfolddesign* d = design_at(0);
    zsolid* s = solid_new();
    doc_->fold->objects = s;
    zsolidmesh* m = solidmesh_new();
    m->nvertices = 4;
    m->vertices = static_cast<float*>(std::malloc(12 * sizeof(float)));
    const float v[12] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    std::copy(v, v + 12, m->vertices);
    m->nquads = 1;
    m->quads = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
    const int32_t q[4] = {0, 1, 2, 3};
    std::copy(q, q + 4, m->quads);
    s->meshes = m;
    s->centre[0] = s->centre[1] = 5;
    s->radius = std::sqrt(50.0f);
    d->solids = s;
    d->use_base_transform = 1;
    d->frame.T = {0, 0, 5};
    const struct {
        zcoord3 p;
        float want;
    } cases[] = {
        {{8, 2, 8}, 3},                               // over the first triangle
        {{2, 8, 6}, 1},                               // over the second
        {{12, 5, 5}, 2},                              // beside an edge, in its plane
        {{105, 5, 5}, 100 - std::sqrt(50.0f)},        // beyond the sphere
    };
    for (const auto& c : cases)
        EXPECT_NEAR(folddesign_distance_to_point(doc_, &c.p, 4, d), c.want, 1e-4f) << c.p.x;
    EXPECT_EQ(d->faces->vertices, nullptr);
}

// The design's base transform seen from the glue area's tangent frame.
TEST_F(GlueAttachTest, RelativeFrameIsTheOtherDesignSeenFromTheGlueArea)
{
    zfolddesign* a = design_at(2);
    zfolddesign* b = design_at(0);
    const zcoord3 axis{0, 0, 1}, at{1, 1, 0};
    matrix3x4_hinge_rotation_at(&axis, geom_pi / 2, &at, &b->frame);
    zgluearea* g = glue_on(a);
    glue_area_relative_frame(a, b, g);
    // Placing the glue area's frame after the relative frame gives back b's.
    ztransform3d back;
    matrix3x4_multiply(&g->placement, &a->faces->frame, &back);
    const float* got = &back.X.x;
    const float* want = &b->frame.X.x;
    for (int i = 0; i < 12; i++) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
}

// An L-shaped outline moved by a random rigid motion (and started at
// another item) is recovered; its mirror image only with the mirror flag.
TEST_F(GlueAttachTest, CongruentOutlinesRecoverTheMotion)
{
    const float pts[][2] = {{0, 0}, {12, 0}, {12, 3}, {4, 3}, {4, 9}, {0, 9}};
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 30; i++) {
        const bool mirrored = i % 2 == 1;
        ztransform_tag t;
        const zcoord_tag centre{0, 0};
        xform_rotation_about(3.2f * u(rng), 1.0f, &centre, &t);
        t.tx = 20 * u(rng);
        t.ty = 20 * u(rng);
        if (mirrored) {
            ztransform_tag m{};
            m.a = 1;
            m.d = -1;
            xform_compose(m, t, &t);
        }
        zitem* a = nullptr;
        zitem* b = nullptr;
        const int shift = i % 6;
        for (int k = 0; k < 6; k++) {
            const float* p = pts[k];
            const float* q = pts[(k + 1) % 6];
            itemlist_append(&a, line_item(p[0], p[1], q[0], q[1], 1));
            const float* r = pts[(k + shift) % 6];
            const float* s = pts[(k + shift + 1) % 6];
            zitem* it = line_item(r[0], r[1], s[0], s[1], 1);
            lineitem_apply_xform(&t, it);
            itemlist_append(&b, it);
        }
        ztransform_tag out{};
        EXPECT_EQ(chains_congruent_xform(a, b, false, &out), !mirrored) << i;
        ASSERT_TRUE(chains_congruent_xform(a, b, mirrored, &out)) << i;
        EXPECT_TRUE(chain_match_xform(a, &out, b));
        EXPECT_NEAR(out.a, t.a, 1e-3f) << i;
        EXPECT_NEAR(out.b, t.b, 1e-3f);
        EXPECT_NEAR(out.tx, t.tx, 1e-2f);
        EXPECT_NEAR(out.ty, t.ty, 1e-2f);
        EXPECT_EQ(xform_is_mirrored(&out), mirrored);
        // A chain of another length never matches.
        zitem* extra = line_item(0, 0, 0.5f, 0, 1);
        itemlist_append(&b, extra);
        EXPECT_FALSE(chains_congruent_xform(a, b, mirrored, &out));
        itemlist_free(&a);
        itemlist_free(&b);
    }
}

// At most 20 points are measured: the interior point and the end points of
// the first 19 outline items. A glue area 3.5 above a 10 by 10 sheet whose
// interior point and first items lie far off it reaches the sheet only
// when the first item ending over the sheet is among those 19.
TEST_F(GlueAttachTest, AtMostTwentyPointsAreMeasured)
{
    zfolddesign* sheet = design_at(0);
    for (const int far_items : {18, 19}) {
        SCOPED_TRACE(far_items);
        zfolddesign* d = design_at(3.5f);
        zgluearea* g = glue_on(d);
        itemlist_free(&g->outline);
        g->interior_point = {100, 100};
        for (int k = 0; k < far_items; k++)
            itemlist_append(&g->outline, line_item(100 + k, 100, 101 + k, 100, 1));
        itemlist_append(&g->outline, line_item(101 + far_items, 100, 5, 5, 1));
        itemlist_append(&g->outline, line_item(5, 5, 6, 6, 1));
        EXPECT_EQ(glue_area_attach_nearest(doc_, false, g), far_items == 18 ? 1 : 0);
        EXPECT_EQ(g->partner_design, far_items == 18 ? sheet : nullptr);
    }
    // A glue area without a face is never attached.
    zgluearea* loose = glue_area_new();
    EXPECT_EQ(glue_area_attach_nearest(doc_, true, loose), 0);
    EXPECT_EQ(loose->state, 0);
    glue_area_free(&loose);
}

// A 3-4-5 triangle and its mirror image in y moved by (10, 10): congruent
// only with the mirror flag, by x' = x + 10, y' = 10 - y. A 10 by 4
// rectangle turned a quarter and listed from a short side is found by its
// long sides: A's first side from (0, 0) onto B's side from (16, 15) going
// down, x' = y + 16, y' = 15 - x.
TEST_F(GlueAttachTest, CongruentByHandWorkedMotions)
{
    zitem* a = line_item(0, 0, 4, 0, 1);
    itemlist_append(&a, line_item(4, 0, 0, 3, 1));
    itemlist_append(&a, line_item(0, 3, 0, 0, 1));
    zitem* b = line_item(10, 10, 14, 10, 1);
    itemlist_append(&b, line_item(14, 10, 10, 7, 1));
    itemlist_append(&b, line_item(10, 7, 10, 10, 1));
    ztransform_tag out{};
    EXPECT_FALSE(chains_congruent_xform(a, b, false, &out));
    ASSERT_TRUE(chains_congruent_xform(a, b, true, &out));
    EXPECT_NEAR(out.a, 1, 1e-5f);
    EXPECT_NEAR(out.b, 0, 1e-5f);
    EXPECT_NEAR(out.c, 0, 1e-5f);
    EXPECT_NEAR(out.d, -1, 1e-5f);
    EXPECT_NEAR(out.tx, 10, 1e-4f);
    EXPECT_NEAR(out.ty, 10, 1e-4f);
    itemlist_free(&a);
    itemlist_free(&b);

    a = rect(0, 0, 10, 4);
    b = line_item(20, 15, 16, 15, 1);
    itemlist_append(&b, line_item(16, 15, 16, 5, 1));
    itemlist_append(&b, line_item(16, 5, 20, 5, 1));
    itemlist_append(&b, line_item(20, 5, 20, 15, 1));
    ASSERT_TRUE(chains_congruent_xform(a, b, false, &out));
    EXPECT_NEAR(out.a, 0, 1e-5f);
    EXPECT_NEAR(out.b, 1, 1e-5f);
    EXPECT_NEAR(out.c, -1, 1e-5f);
    EXPECT_NEAR(out.d, 0, 1e-5f);
    EXPECT_NEAR(out.tx, 16, 1e-4f);
    EXPECT_NEAR(out.ty, 15, 1e-4f);
    itemlist_free(&a);
    itemlist_free(&b);
}

TEST_F(GlueAttachTest, NearestGlueAreaByInteriorPoint)
{
    zfolddesign* d = design_at(0);
    EXPECT_EQ(glue_area_nearest(d, nullptr), nullptr);
    zgluearea* g1 = glue_on(d);
    zgluearea* g2 = glue_on(d);
    g2->interior_point = {9, 9};
    zgluearea probe{};
    probe.interior_point = {8, 8};
    EXPECT_EQ(glue_area_nearest(d, &probe), g2);
    probe.interior_point = {6, 6};
    EXPECT_EQ(glue_area_nearest(d, &probe), g1);
}

}  // namespace
