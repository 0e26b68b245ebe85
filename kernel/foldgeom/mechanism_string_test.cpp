// Tests of the mechanism string solid: the mesh of 53 rings of 12 vertices
// and 624 quads, every vertex at half the glue span from the loop it is swept
// along (normals pointing away from it), the name and colours, and the reuse
// of a partner design's solid and of arm 1's solid by arm 2; the strings
// placed on their faces and hung on a solved mechanism.

#include "kernel/foldgeom/mechanism_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/mechanism_linkage.h"

namespace {

class MechanismStringTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        d_ = folddesign_new();
        std::snprintf(d_->source_name, sizeof d_->source_name, "%s", "carton.kvd");
        foldmodel_design_append(doc_, d_);
        m_ = mechanism_new();
        m_->kind = 1;
        d_->mechanisms = m_;
        for (int arm = 0; arm < 2; arm++) {
            zmechanismarm& a = m_->arms[arm];
            a.glue_area = area(2);
            a.glue_mid = 3;
            a.glue_edge = 20;
            a.glue_half_span = 4;
            a.glue_x = 20;
            a.glue_y = 5;
        }
    }
    // A flap area on a new 40 by 30 face bounded by `folds` folds.
    zgluearea* area(int folds)
    {
        zface* f = face_new();
        section_build(doc_, rect(0, 0, 40, 30), 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        matrix3x4_identity(&f->frame);
        if (folds > 0) {
            f->curved = curvedface_new();
            f->curved->nslots = folds;
        }
        face_append(f, &d_->faces);
        zgluearea* g = glue_area_new();
        g->kind = 1;
        g->side = 2;
        g->face = f;
        g->design = d_;
        std::snprintf(g->name, sizeof g->name, "Glue1");
        g->contour = rect(10, 10, 5, 5);
        g->interior_point = {12.5f, 12.5f};
        glue_area_append(g, &d_->glue_areas);
        return g;
    }
    int solids()
    {
        int n = 0;
        for (const zsolid* s = doc_->fold->objects; s; s = s->next) n++;
        return n;
    }
    // Distance from p to the loop: the leg x = w from y 0 to hgt - w, the upper
    // half circle of radius w about (0, hgt - w), the leg x = -w back down.
    static double loop_distance(const float* p, double w, double hgt)
    {
        auto leg = [&](double x) {
            const double y = std::clamp(static_cast<double>(p[1]), 0.0, hgt - w);
            return std::sqrt((p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y) + double(p[2]) * p[2]);
        };
        const double qx = p[0], qy = p[1] - (hgt - w);
        double arc = 1e30;
        if (qy >= 0) {
            const double rho = std::hypot(qx, qy);
            arc = std::sqrt((rho - w) * (rho - w) + double(p[2]) * p[2]);
        }
        return std::min({leg(w), leg(-w), arc});
    }
    zfolddesign* d_ = nullptr;
    zmechanism* m_ = nullptr;
};

TEST_F(MechanismStringTest, ArmOneSweepsATwelveSidedTubeAlongTheLoop)
{
    zfolddesign* r = mechanism_string_build(doc_, d_, m_, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, d_);
    EXPECT_EQ(m_->arms[0].string_design, r);
    EXPECT_EQ(doc_->fold->ndesigns, 2);
    ASSERT_NE(r->solids, nullptr);
    EXPECT_EQ(doc_->fold->objects, r->solids);
    EXPECT_STREQ(r->solids->name, "carton_String");
    EXPECT_EQ(r->solids->type, 1);
    zsurfacecolour grey{};
    material_colour_set(0xC8C8C8, &grey);
    EXPECT_EQ(r->outside_colour.colour, grey.colour);
    EXPECT_EQ(r->inside_colour.colour, grey.colour);

    const zsolidmesh* mesh = r->solids->meshes;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->next, nullptr);
    EXPECT_EQ(mesh->colour.colour, grey.colour);
    ASSERT_EQ(mesh->nvertices, 636);
    ASSERT_EQ(mesh->nquads, 624);
    for (int i = 0; i <= 624; i++) ASSERT_EQ(mesh->index[i], 4 * i);
    const int32_t first[4] = {1, 0, 12, 13}, wrap[4] = {12 * 51, 12 * 51 + 11, 12 * 52 + 11, 12 * 52};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(mesh->quads[k], first[k]);
        EXPECT_EQ(mesh->quads[4 * 623 + k], wrap[k]);
    }
    // Every vertex lies half the glue span (2) from the loop; its normal is
    // the unit direction from the loop to it.
    for (int i = 0; i < 636; i++) {
        const float* p = mesh->vertices + 3 * i;
        const float* n = mesh->normals + 3 * i;
        ASSERT_NEAR(loop_distance(p, 3, 20), 2.0, 1e-4) << i;
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f) << i;
        const float back[3] = {p[0] - 2 * n[0], p[1] - 2 * n[1], p[2] - 2 * n[2]};
        EXPECT_NEAR(loop_distance(back, 3, 20), 0.0, 1e-4) << i;
    }
    // Bounds: x from -5 to 5, y from 0 to 22, z from -2 to 2.
    EXPECT_NEAR(r->solids->centre[1], 11.0f, 1e-4f);
    EXPECT_NEAR(r->solids->radius, 0.5f * std::sqrt(100.0f + 484.0f + 16.0f), 1e-3f);
    // The glue area takes the string design as its partner design.
    EXPECT_EQ(m_->arms[0].glue_area->partner_design, r);
    EXPECT_TRUE(std::isfinite(r->frame.T.x));
}

TEST_F(MechanismStringTest, SmallLoopWorkedByHand)
{
    // w = 2, height 12, glue span 1 (radius 0.5): ring 0 at the foot of the
    // first leg (2, 0), ring 51 at the top of the half circle's end (-2, 10),
    // ring 52 at the foot of the second leg (-2, 0); the box runs x -2.5 to
    // 2.5, y 0 to 12.5, z -0.5 to 0.5. Still 53 rings and 624 quads.
    for (zmechanismarm& a : m_->arms) {
        a.glue_mid = 2;
        a.glue_edge = 12;
        a.glue_half_span = 1;
    }
    zfolddesign* r = mechanism_string_build(doc_, d_, m_, 1);
    ASSERT_NE(r, nullptr);
    const zsolidmesh* mesh = r->solids->meshes;
    ASSERT_EQ(mesh->nvertices, 636);
    ASSERT_EQ(mesh->nquads, 624);
    const struct {
        int ring;
        float x, y;
    } centres[] = {{0, 2, 0}, {1, 2, 10}, {26, 0, 12}, {51, -2, 10}, {52, -2, 0}};
    for (const auto& c : centres) {
        float cx = 0, cy = 0, cz = 0;
        for (int k = 0; k < 12; k++) {
            const float* p = mesh->vertices + 3 * (12 * c.ring + k);
            cx += p[0] / 12;
            cy += p[1] / 12;
            cz += p[2] / 12;
        }
        EXPECT_NEAR(cx, c.x, 1e-4f) << c.ring;
        EXPECT_NEAR(cy, c.y, 1e-4f) << c.ring;
        EXPECT_NEAR(cz, 0, 1e-4f) << c.ring;
    }
    EXPECT_NEAR(r->solids->centre[1], 6.25f, 1e-4f);
    EXPECT_NEAR(r->solids->radius, 0.5f * std::sqrt(25.0f + 156.25f + 1.0f), 1e-3f);
    // An arm number other than 1 or 2 makes nothing.
    EXPECT_EQ(mechanism_string_build(doc_, d_, m_, 0), nullptr);
}

TEST_F(MechanismStringTest, ArmTwoAndPartnerDesignsReuseTheSolid)
{
    zfolddesign* r1 = mechanism_string_build(doc_, d_, m_, 1);
    ASSERT_NE(r1, nullptr);
    zfolddesign* r2 = mechanism_string_build(doc_, d_, m_, 2);
    ASSERT_NE(r2, nullptr);
    EXPECT_NE(r2, r1);
    EXPECT_EQ(r2->solids, r1->solids);
    EXPECT_EQ(solids(), 1);
    EXPECT_EQ(r1->solids->meshes->next, nullptr);

    // An arm whose glue area already has a partner design takes it as it is.
    zgluearea* g = area(2);
    g->partner_design = r1;
    m_->arms[1].glue_area = g;
    m_->arms[1].string_design = nullptr;
    EXPECT_EQ(mechanism_string_build(doc_, d_, m_, 2), r1);
    EXPECT_EQ(m_->arms[1].string_design, r1);
    EXPECT_EQ(solids(), 1);
    EXPECT_EQ(doc_->fold->ndesigns, 3);
}

TEST_F(MechanismStringTest, NoStringWithoutAPartnerOnAPanelOfFewerThanTwoFolds)
{
    for (int folds : {0, 1}) {
        m_->arms[0].glue_area = area(folds);
        EXPECT_EQ(mechanism_string_build(doc_, d_, m_, 1), nullptr) << folds;
        EXPECT_EQ(solids(), 0);
    }
    EXPECT_EQ(mechanism_string_build(doc_, d_, m_, 3), nullptr);
}

TEST_F(MechanismStringTest, StringsPlacedOnlyForTheLastActiveKindOneMechanism)
{
    zfolddesign* r1 = mechanism_string_build(doc_, d_, m_, 1);
    zfolddesign* r2 = mechanism_string_build(doc_, d_, m_, 2);
    ASSERT_TRUE(r1 && r2);
    m_->face1 = m_->arms[0].glue_area->face;
    m_->face2 = m_->arms[1].glue_area->face;
    const ztransform3d marked{{7, 0, 0}, {0, 7, 0}, {0, 0, 7}, {7, 7, 7}};
    auto reset = [&]() {
        r1->frame = r2->frame = marked;
        m_->arms[0].glue_area->placement = m_->arms[1].glue_area->placement = marked;
    };
    // Not active, or active but outside the folded state through the
    // guarded entry: nothing is placed.
    reset();
    m_->active = 0;
    mechanism_strings_place(d_, 0);
    EXPECT_EQ(r1->frame.T.x, 7.0f);
    m_->active = 1;
    d_->state_flag = 0;
    mechanism_strings_place_if_placed(d_);
    EXPECT_EQ(r1->frame.T.x, 7.0f);

    d_->state_flag = 1;
    mechanism_strings_place_if_placed(d_);
    // A flat face in its own frame: the string stands at (glue_x, glue_y),
    // half the glue span below the face, x along the face's x.
    for (zfolddesign* r : {r1, r2}) {
        EXPECT_NEAR(std::fabs(r->frame.T.x), 20.0f, 1e-4f);
        EXPECT_NEAR(r->frame.T.y, 5.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(r->frame.T.z), 2.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(r->frame.X.x), 1.0f, 1e-5f);
    }
    for (int arm = 0; arm < 2; arm++) {
        const ztransform3d& p = m_->arms[arm].glue_area->placement;
        EXPECT_NE(p.X.x, 7.0f) << arm;
        EXPECT_TRUE(std::isfinite(p.T.x) && std::isfinite(p.T.y) && std::isfinite(p.T.z)) << arm;
    }
}

TEST_F(MechanismStringTest, SolvingInTheFoldedStateWithGlueHangsTheStrings)
{
    m_->kind = 2;
    m_->arms[1].glue_half_span = 0.004f;
    d_->state_flag = 1;
    mechanism_solve(doc_, d_, m_);
    EXPECT_EQ(m_->arms[0].string_design, nullptr) << "no glue on the model: no strings";
    doc_->fold->glue_attached = 1;
    mechanism_solve(doc_, d_, m_);
    EXPECT_NE(m_->arms[0].string_design, nullptr);
    EXPECT_EQ(m_->arms[1].string_design, nullptr) << "a glue span of at most 0.005 has no string";
}

}  // namespace
