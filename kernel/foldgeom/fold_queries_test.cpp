// Tests of the small fold-geometry queries: texture parameters on face
// outlines and the type-261 edge runs of faces.

#include "kernel/foldgeom/fold_queries.h"

#include <gtest/gtest.h>

#include "kernel/contour/contour.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold3d_test_fixture.h"

namespace {

class FoldQueriesTest : public Fold3dTest {};

TEST_F(FoldQueriesTest, OutlineParamProjectsOnTheGrainAxis)
{
    zfolddesign d{};
    d.flute_pitch_max = 4.0f;
    struct zcase {
        int16_t grain;
        zcoord_tag b;
        float sign;
        float param;
        int32_t result;
    };
    // Edge from (0, 0) to b; the point (8, 6).
    for (zcase c : {zcase{2, {0, 5}, 1.0f, 1.5f, 0}, zcase{2, {0, -5}, -1.0f, 1.5f, 0},
                    zcase{2, {5, 0}, 0.0f, 1.5f, 1}, zcase{1, {5, 0}, 1.0f, 2.0f, 0},
                    zcase{1, {0, 5}, 0.0f, 2.0f, 1}}) {
        d.grain = c.grain;
        const zcoord_tag a{0, 0}, p{8, 6};
        float sign = 9, param = 9;
        EXPECT_EQ(outline_param_at(&d, nullptr, &a, &c.b, &p, &sign, &param), c.result) << c.grain;
        EXPECT_NEAR(sign, c.sign, 1e-6);
        EXPECT_NEAR(param, c.param, 1e-6);
    }
    d.flute_pitch_max = 0.0f;
    const zcoord_tag a{0, 0}, b{1, 0};
    float sign = 9, param = 9;
    EXPECT_EQ(outline_param_at(&d, nullptr, &a, &b, &a, &sign, &param), -1);
    EXPECT_EQ(param, 0.0f);
}

TEST_F(FoldQueriesTest, OutlineParamRunsAlongTheMeshOutline)
{
    zfolddesign d{};
    d.flute_pitch_max = 2.0f;
    d.board.has_lin3b = 2;
    zcoord_tag pts[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    float lengths[4] = {10, 20, 30, 40};
    zfacemesh m{};
    m.points = pts;
    m.nflat = m.noutline = 4;
    const zcoord_tag a{10, 0}, b{10, 10};
    for (float* running : {static_cast<float*>(nullptr), lengths}) {
        m.outline_lengths = running;
        float sign = 0, param = 0;
        // Nearest run is the second edge, 5 along it: 15 / 2.
        zcoord_tag p{10.5f, 5};
        EXPECT_EQ(outline_param_at(&d, &m, &a, &b, &p, &sign, &param), 0);
        EXPECT_NEAR(param, 7.5f, 1e-5);
        EXPECT_EQ(sign, 1.0f);
        // The closing run from the last point back to the first.
        p = {-1, 4};
        outline_param_at(&d, &m, &a, &b, &p, &sign, &param);
        EXPECT_NEAR(param, (30 + 6) / 2.0f, 1e-5);
    }
    float sign = 0, param = 0;
    EXPECT_EQ(outline_param_at(&d, nullptr, &a, &b, &a, &sign, &param), -1);
}

std::vector<int> run_sizes(zcontour* runs)
{
    std::vector<int> out;
    for (zcontour* c = runs; c; c = c->next)
        out.push_back(itemlist_count(c->items));
    return out;
}

TEST_F(FoldQueriesTest, Type261RunsBreakAtTurnsAndLengthJumps)
{
    // A closed square whose third side is a cut: the run of the other three
    // wraps over the chain's end (sides 4, 1, 2) unless the corners break it.
    zitem* sq = rect(0, 0, 10, 10, 261);
    itemlist_to_vector(sq)[2]->type = 1;
    zcontour* runs = nullptr;
    type261_runs_of_chain(-0.5f, sq, &runs);
    ASSERT_EQ(run_sizes(runs), std::vector<int>{3});
    EXPECT_EQ(item_as_line(runs->items)->seg.start.x, 0.0f);
    EXPECT_EQ(item_as_line(runs->items)->seg.start.y, 10.0f);
    contourlist_free(&runs);
    type261_runs_of_chain(0.5f, sq, &runs);
    EXPECT_EQ(run_sizes(runs), (std::vector<int>{1, 1, 1}));
    contourlist_free(&runs);
    itemlist_free(&sq);

    // Straight open chain of lengths 1, 3, 1.1: the jump breaks only at a strict limit.
    zitem* ch = nullptr;
    itemlist_append(&ch, line_item(0, 0, 1, 0, 261));
    itemlist_append(&ch, line_item(1, 0, 4, 0, 261));
    itemlist_append(&ch, line_item(4, 0, 5.1f, 0, 261));
    type261_runs_of_chain(0.96f, ch, &runs);
    EXPECT_EQ(run_sizes(runs), std::vector<int>{3});
    contourlist_free(&runs);
    type261_runs_of_chain(0.97f, ch, &runs);
    EXPECT_EQ(run_sizes(runs), (std::vector<int>{1, 1, 1}));
    contourlist_free(&runs);
    itemlist_free(&ch);
}

TEST_F(FoldQueriesTest, Type261RunsOfAFaceNeedOneOnTheOutline)
{
    zface* f = face_new();
    f->outline = rect(0, 0, 10, 10);
    EXPECT_EQ(type261_runs(nullptr, f, 0.5f), nullptr);
    item_as_line(f->outline)->type = 261;
    zcontour* runs = type261_runs(nullptr, f, 0.5f);
    EXPECT_EQ(run_sizes(runs), std::vector<int>{1});
    EXPECT_EQ(runs->type, 261);
    contourlist_free(&runs);
    itemlist_free(&f->outline);
    face_free(&f);
}

}  // namespace
