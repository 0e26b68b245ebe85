// Tests of the small fold-geometry queries: texture parameters on face
// outlines and the type-261 edge runs of faces.

#include "kernel/foldgeom/fold_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_parts.h"
#include "kernel/fold/curved_records.h"

namespace {

class FoldQueriesTest : public Fold3dTest {};

zitem* Fold3dTest_line(float x0, float y0, float x1, float y1, int type = 1)
{
    struct open : Fold3dTest {
        using Fold3dTest::line_item;
    };
    return open::line_item(x0, y0, x1, y1, type);
}
zitem* Fold3dTest_rect(float x, float y, float w, float h, int type = 1)
{
    struct open : Fold3dTest {
        using Fold3dTest::rect;
    };
    return open::rect(x, y, w, h, type);
}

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

// Faces side by side (10 x 10 squares at x = 0, 10, 30) and folds between
// the first two and the second and third.
struct FacesAndFolds {
    zfolddesign* d = folddesign_new();
    zface* f[3];
    zfold* j[2];
    FacesAndFolds()
    {
        const float x[3] = {0, 10, 30};
        for (int k = 0; k < 3; k++) {
            f[k] = face_new();
            f[k]->outline = Fold3dTest_rect(x[k], 0, 10, 10);
            face_append(f[k], &d->faces);
        }
        for (int k = 0; k < 2; k++) {
            j[k] = fold_new();
            j[k]->face1 = f[k];
            j[k]->face2 = f[k + 1];
            const float fx = k == 0 ? 10 : 20;
            j[k]->line_item = Fold3dTest_line(fx, 0, fx, 10, 2);
            fold_set_ends(j[k]);
            j[k]->bend_angle = 3.14159265f;
            fold_append(j[k], &d->folds);
        }
    }
    ~FacesAndFolds()
    {
        for (zface* g = d->faces; g; g = g->next)
            itemlist_free(&g->outline);
        facelist_free(&d->faces);
        foldlist_free(&d->folds);
        folddesign_free(&d);
    }
};

TEST_F(FoldQueriesTest, FacesJoinedFlatOnlyThroughAHalfTurn)
{
    FacesAndFolds m;
    EXPECT_TRUE(faces_joined_flat(m.d, m.f[0], m.f[1]));
    EXPECT_TRUE(faces_joined_flat(m.d, m.f[1], m.f[0]));
    EXPECT_FALSE(faces_joined_flat(m.d, m.f[0], m.f[2]));
    EXPECT_TRUE(faces_joined_flat(m.d, m.f[2], m.f[2]));
    m.j[0]->bend_angle = -3.1415827f;
    EXPECT_TRUE(faces_joined_flat(m.d, m.f[0], m.f[1]));
    m.j[0]->bend_angle = 3.1f;
    EXPECT_FALSE(faces_joined_flat(m.d, m.f[0], m.f[1]));
    m.j[0]->bend_angle = 3.14159265f;
    zcurvedface* not_flat = reinterpret_cast<zcurvedface*>(&m);
    m.f[1]->curved = not_flat;
    EXPECT_FALSE(faces_joined_flat(m.d, m.f[0], m.f[1]));
    m.f[1]->curved = nullptr;
}

TEST_F(FoldQueriesTest, FoldAndFaceLookUps)
{
    FacesAndFolds m;
    EXPECT_EQ(fold_between_faces_other(m.d, m.f[1], nullptr, nullptr), m.j[1]);
    EXPECT_EQ(fold_between_faces_other(m.d, m.f[1], m.j[1], nullptr), m.j[0]);
    EXPECT_EQ(fold_between_faces_other(m.d, m.f[1], m.j[0], m.j[1]), nullptr);

    zcontour* segs = face_fold_segments(m.d, m.f[1]);
    ASSERT_EQ(contourlist_count(segs), 2);
    EXPECT_EQ(segs->items->type, 2);
    EXPECT_EQ(item_as_line(segs->next->items)->seg.start.x, 20.0f);
    contourlist_free(&segs);

    const zcoord_tag near_first{12.9f, 5}, too_far{13.1f, 5};
    EXPECT_EQ(fold_nearest_to_point(m.d, &near_first), m.j[0]);
    EXPECT_EQ(fold_nearest_to_point(m.d, &too_far), nullptr);

    // From inside the first face, skipping it: the second face is nearest
    // but joined to it by a fold. Skipping the third: the first and the
    // second are 5 away, the first found stays.
    const zcoord_tag p{5, 5};
    EXPECT_EQ(face_nearest_to_point(m.f[0], &p, 100, m.d), nullptr);
    EXPECT_EQ(face_nearest_to_point(m.f[2], &p, 100, m.d), m.f[0]);
    const zcoord_tag q{26, 5};
    EXPECT_EQ(face_nearest_to_point(m.f[0], &q, 5, m.d), m.f[2]);
    EXPECT_EQ(face_nearest_to_point(m.f[0], &q, 4, m.d), nullptr);
}

TEST_F(FoldQueriesTest, SmallOutlineIsAStripOrSmallRoundFace)
{
    // Regular 200-gons (2 x area / length just below r) and squares (side / 2).
    auto polygon = [](float r) {
        zitem* list = nullptr;
        constexpr int n = 200;
        for (int k = 0; k < n; k++) {
            const double a0 = 2 * M_PI * k / n, a1 = 2 * M_PI * (k + 1) / n;
            itemlist_append(&list, Fold3dTest_line(float(r * std::cos(a0)), float(r * std::sin(a0)),
                                                   float(r * std::cos(a1)), float(r * std::sin(a1))));
        }
        return list;
    };
    struct zcase {
        zitem* outline;
        bool small;
    };
    for (zcase c : {zcase{polygon(1.004f), true}, zcase{polygon(1.006f), false},
                    zcase{Fold3dTest_rect(0, 0, 2, 2), true}, zcase{Fold3dTest_rect(0, 0, 2.1f, 2.1f), false},
                    zcase{Fold3dTest_rect(0, 0, 100, 0.5f), true}}) {
        zface* f = face_new();
        f->outline = c.outline;
        zface* faces[2] = {f, nullptr};
        EXPECT_EQ(face_small_outline(faces, 2) == f, c.small) << itemlist_length(c.outline);
        itemlist_free(&f->outline);
        face_free(&f);
    }
}

TEST_F(FoldQueriesTest, ChainLinkGaps)
{
    struct zcase {
        float gap;
        int second_type;
        bool gaps;
    };
    for (zcase c : {zcase{0, 1, false}, zcase{0.0099f, 1, false}, zcase{0.011f, 1, true}, zcase{0, 2, true}}) {
        zitem* ch = nullptr;
        itemlist_append(&ch, Fold3dTest_line(0, 0, 5, 0));
        itemlist_append(&ch, Fold3dTest_line(5 + c.gap, 0, 9, 0, c.second_type));
        EXPECT_EQ(chain_link_gaps(ch), c.gaps) << c.gap;
        itemlist_free(&ch);
    }
}

TEST_F(FoldQueriesTest, ChainSpansAndContours)
{
    zitem* sq = Fold3dTest_rect(0, 0, 10, 10);
    const zcoord_tag p{3, 5}, x{1, 0};
    zcoord_tag near_point{}, far_point{};
    EXPECT_NEAR(chain_span_across(sq, &p, &x, &near_point, &far_point), 10.0f, 1e-5);
    EXPECT_NEAR(near_point.x, 0.0f, 1e-5);
    EXPECT_NEAR(far_point.x, 10.0f, 1e-5);
    EXPECT_EQ(chain_span_across(nullptr, &p, &x, &near_point, &far_point), -2e10f);
    const zcoord_tag outside{3, 50};
    EXPECT_EQ(chain_span_across(sq, &outside, &x, &near_point, &far_point), -2e10f);

    zcoord_tag lo{}, hi{};
    const zcoord_tag diag{float(M_SQRT1_2), float(M_SQRT1_2)};
    EXPECT_NEAR(chain_extent_along(sq, &diag, &lo, &hi), 20 * M_SQRT1_2, 1e-4);
    EXPECT_EQ(lo.x, 0.0f);
    EXPECT_EQ(hi.x, 10.0f);
    EXPECT_EQ(hi.y, 10.0f);

    // Two contours of equal length: the first is the longest; the chain's
    // middle (5, 12.7) lies within 12.71 of the lower only.
    zcontour* list = nullptr;
    for (float y : {0.0f, 30.0f}) {
        zcontour* c = contour_new();
        c->items = Fold3dTest_line(0, y, 10, y);
        contourlist_append(c, &list);
    }
    EXPECT_EQ(contour_longest(list), list);
    EXPECT_EQ(contour_longest(nullptr), nullptr);
    zitem* probe = Fold3dTest_line(0, 12.7f, 10, 12.7f);
    EXPECT_EQ(chain_nearest_of_list(probe, list), list);
    item_as_line(probe)->seg.start.y = item_as_line(probe)->seg.end.y = 17.5f;
    EXPECT_EQ(chain_nearest_of_list(probe, list), list->next);
    item_as_line(probe)->seg.start.y = item_as_line(probe)->seg.end.y = 50;
    EXPECT_EQ(chain_nearest_of_list(probe, list), nullptr);
    item_free(&probe);
    contourlist_free(&list);
    itemlist_free(&sq);
}

TEST_F(FoldQueriesTest, TearEndNearestMeasuresAlongAndAcross)
{
    zface* f = face_new();
    zloop* hole = nullptr;
    loop_new(&hole);
    // A tear line along x from (0, 0) to (10, 0) and a cut that never counts.
    itemlist_append(&hole->items, Fold3dTest_line(0, 0, 10, 0, 107));
    itemlist_append(&hole->items, Fold3dTest_line(3, 3, 3, 4, 1));
    f->holes = hole;
    const zcoord_tag p{6, 3.5f};
    zcoord_tag out{-1, -1};
    tear_end_nearest(f, &p, &out);
    EXPECT_EQ(out.x, 10.0f);  // 4 + 3.5 beats 6 + 3.5
    looplist_free(&f->holes);
    face_free(&f);
}

// A 100 x 100 face with a plain fold along its bottom (the longest, 100)
// and short tuck folds (edge kind 2) added by the test.
struct TuckFace {
    zfolddesign* d = folddesign_new();
    zface* face = face_new();
    TuckFace()
    {
        face->outline = Fold3dTest_rect(0, 0, 100, 100);
        face_append(face, &d->faces);
        add(0, 0, 100, 0, 0);
    }
    zfold* add(float x0, float y0, float x1, float y1, int16_t kind = 2)
    {
        zfold* f = fold_new();
        f->face1 = face;
        f->edge_kind = kind;
        f->end1 = {x0, y0};
        f->end2 = {x1, y1};
        fold_append(f, &d->folds);
        return f;
    }
    ~TuckFace()
    {
        itemlist_free(&face->outline);
        facelist_free(&d->faces);
        foldlist_free(&d->folds);
        folddesign_free(&d);
    }
};

TEST_F(FoldQueriesTest, TuckFoldsWriteNoMoreThanTheCallerHolds)
{
    TuckFace t;
    for (int k = 0; k < 5; k++)
        t.add(10 + 15.0f * k, 30 + 10.0f * k, 10 + 15.0f * k, 40 + 10.0f * k);
    zfold* out[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t count = -1;
    EXPECT_EQ(face_tuck_folds(t.d, t.face, nullptr, out, 2, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out[0], t.d->folds->next);
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(face_tuck_folds(t.d, t.face, nullptr, out, 4, &count), 0);
    EXPECT_EQ(count, 4);

    // A fold starting on a given contour is skipped and counted.
    zcontour* c = contour_new();
    c->items = Fold3dTest_line(0, 30, 100, 30);
    EXPECT_EQ(face_tuck_folds(t.d, t.face, c, out, 4, &count), 1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(out[0], t.d->folds->next->next);
    contourlist_free(&c);
}

TEST_F(FoldQueriesTest, TuckFoldsFacingAcrossTheFaceKeepNone)
{
    struct zcase {
        float second_y;  // the second fold runs from (80, y) to (80, y + 15)
        int32_t count;
    };
    // Facing each other square across: none; offset so that they no longer
    // face each other: both; a fold lined up with another is dropped.
    for (zcase c : {zcase{40, 0}, zcase{70, 2}}) {
        TuckFace t;
        t.add(20, 40, 20, 55);
        t.add(80, c.second_y, 80, c.second_y + 15);
        zfold* out[4] = {};
        int32_t count = -1;
        face_tuck_folds(t.d, t.face, nullptr, out, 4, &count);
        EXPECT_EQ(count, c.count) << c.second_y;
    }
    TuckFace t;
    t.add(20, 40, 20, 55);
    t.add(20, 70, 20, 85);
    zfold* out[4] = {};
    int32_t count = -1;
    face_tuck_folds(t.d, t.face, nullptr, out, 4, &count);
    EXPECT_EQ(count, 0);
}

// A closed outline through the points in order.
zitem* Fold3dTest_polygon(std::initializer_list<zcoord_tag> points)
{
    std::vector<zcoord_tag> p(points);
    zitem* list = nullptr;
    for (size_t i = 0; i < p.size(); i++) {
        const zcoord_tag& b = p[(i + 1) % p.size()];
        itemlist_append(&list, Fold3dTest_line(p[i].x, p[i].y, b.x, b.y));
    }
    return list;
}

TEST_F(FoldQueriesTest, PanelDepthIsWhereThePanelWidensSharply)
{
    struct zcase {
        const char* what;
        std::initializer_list<zcoord_tag> outline;
        float depth;
    };
    const zcase cases[] = {
        // 40 wide up to 10, then widening by 2 on each side for every unit.
        {"sharp flare", {{-20, 0}, {20, 0}, {20, 10}, {30, 15}, {30, 40}, {-30, 40}, {-30, 15}, {-20, 10}}, 11},
        // Widening by 1 on each side grows the span by only 2 a step.
        {"slow flare", {{-20, 0}, {20, 0}, {20, 10}, {30, 20}, {30, 40}, {-30, 40}, {-30, 20}, {-20, 10}}, 20},
        {"plain rectangle", {{-20, 0}, {20, 0}, {20, 60}, {-20, 60}}, 20},
        // Half the base span (3) limits the walk.
        {"narrow panel", {{-3, 0}, {3, 0}, {3, 60}, {-3, 60}}, 3},
        // The flare at 10 lies beyond half the base span (8).
        {"flare past the limit", {{-8, 0}, {8, 0}, {8, 10}, {18, 15}, {18, 40}, {-18, 40}, {-18, 15}, {-8, 10}}, 8},
    };
    for (const zcase& c : cases) {
        zitem* outline = Fold3dTest_polygon(c.outline);
        ztuckpanel panel{outline, {0, 0}, {0, 1}, -1};
        face_panel_depth(&panel);
        EXPECT_FLOAT_EQ(panel.depth, c.depth) << c.what;
        itemlist_free(&outline);
    }
    ztuckpanel none{nullptr, {0, 0}, {0, 1}, -1};
    face_panel_depth(&none);
    EXPECT_EQ(none.depth, 0);
}

// Item lists of the fold-chain cases: lines from point to point, each with
// its line type.
struct ztypedline {
    float x0, y0, x1, y1;
    int type;
};
zitem* Fold3dTest_lines(std::initializer_list<ztypedline> lines)
{
    zitem* list = nullptr;
    for (const ztypedline& l : lines)
        itemlist_append(&list, Fold3dTest_line(l.x0, l.y0, l.x1, l.y1, l.type));
    return list;
}

TEST_F(FoldQueriesTest, FoldChainsAlongAFaceOutline)
{
    zfolddesign d{};
    zfold fold{};
    fold.line_item = Fold3dTest_line(0, 0, 10, 0, 2);
    d.folds = &fold;
    // A square with a crease along its lower side; the upper side broken by
    // a gap wider than the cut lines are followed across.
    zitem* outline = Fold3dTest_lines({{0, 0, 10, 0, 2}, {10, 0, 10, 10, 1}, {10, 10, 5, 10, 1},
                                       {4.5f, 10, 0, 10, 1}, {0, 10, 0, 0, 1}});
    struct zcase {
        const char* what;
        int16_t inner;
        int16_t tearaway;
        std::vector<int> items;   // items of each contour, in order; none: empty result
    };
    const zcase cases[] = {
        {"the broken cut chains merge behind the crease", 0, 0, {1, 4}},
        {"an inner fold is no real fold", 1, 0, {}},
        {"cut chains count on a tear-away design", 1, 1, {1, 4}},
    };
    for (const zcase& c : cases) {
        fold.inner = c.inner;
        d.tearaway_flag = c.tearaway;
        zcontour* chains = face_fold_chains(&d, outline);
        std::vector<int> items;
        for (zcontour* k = chains; k; k = k->next)
            items.push_back(itemlist_count(k->items));
        EXPECT_EQ(items, c.items) << c.what;
        if (chains) {
            EXPECT_EQ(chains->items->type, 2) << c.what;
        }
        contourlist_free(&chains);
    }
    itemlist_free(&outline);

    // A crease turning clockwise into a perforation is bridged from 0.03
    // before the corner to 0.03 after it, split at the middle.
    fold.inner = 0;
    d.tearaway_flag = 0;
    outline = Fold3dTest_lines({{0, 0, 10, 0, 2}, {10, 0, 10, -10, 3}});
    zcontour* chains = face_fold_chains(&d, outline);
    ASSERT_EQ(contourlist_count(chains), 2);
    zitem* last = nullptr;
    itemlist_tail(chains->items, &last);
    const zcoord_tag m = item_end_point_val(last);
    const zcoord_tag s = item_start_point_val(chains->next->items);
    EXPECT_NEAR(m.x, 9.985f, 1e-4f);
    EXPECT_NEAR(m.y, -0.015f, 1e-4f);
    EXPECT_FLOAT_EQ(s.x, m.x);
    EXPECT_FLOAT_EQ(s.y, m.y);
    EXPECT_EQ(last->type, 2);
    EXPECT_EQ(chains->next->items->type, 3);
    EXPECT_NEAR(itemlist_length(chains->items) + itemlist_length(chains->next->items), 19.94f + 0.0424f, 1e-3f);
    contourlist_free(&chains);
    itemlist_free(&outline);
    itemlist_free(&fold.line_item);
}

TEST_F(FoldQueriesTest, BandLinesGainPointsNearTheEndsOfOtherFolds)
{
    struct zcase {
        const char* what;
        float dx, dy;        // start of the second band line from the first's end, in fold offsets
        bool refined;        // the first band line gains points near its end
    };
    const zcase cases[] = {
        {"a neighbour square to it within the offset", 0, 0.5f, true},
        {"a neighbour beyond the offset", 0, 1.5f, false},
        {"a neighbour behind its end", -0.5f, 0.5f, false},
    };
    for (const zcase& c : cases) {
        zfolddesign d{};
        d.caliper = 3.0f;
        zfolddesign board = d;
        const float l = std::fabs(board_fold_offset(&board));
        ASSERT_GT(l, 0.15f);
        ASSERT_LT(l, 10.0f);
        // The first band line is one item 20 long; the second runs up from
        // near its end in items of 0.2.
        zfold a{}, b{};
        a.line_left = Fold3dTest_line(0, 0, 20, 0);
        const float x = 20 + c.dx * l, y = c.dy * l;
        for (int k = 0; k < 20; k++)
            itemlist_append(&b.line_left, Fold3dTest_line(x, y + 0.2f * k, x, y + 0.2f * (k + 1)));
        b.line_item = itemlist_copy(b.line_left);
        a.line_item = itemlist_copy(a.line_left);
        a.next = &b;
        d.folds = &a;
        foldlines_resample(&d);
        // The reach l at the neighbour's spacing of 0.2 holds n points, the
        // farthest at l from the end.
        const int n = static_cast<int>(l / 0.5f + 0.8f);
        EXPECT_EQ(itemlist_count(a.line_left), c.refined ? n + 1 : 1) << c.what;
        EXPECT_NEAR(itemlist_length(a.line_left), 20.0f, 1e-3f) << c.what;
        if (c.refined) {
            EXPECT_NEAR(item_end_point_val(a.line_left).x, 20 - l, 1e-3f) << c.what;
        }
        for (zfold* f : {&a, &b}) {
            itemlist_free(&f->line_left);
            itemlist_free(&f->line_item);
        }
    }

    // A lone fold is left alone.
    zfolddesign d{};
    d.caliper = 3.0f;
    zfold a{};
    a.line_left = Fold3dTest_line(0, 0, 10, 0);
    itemlist_append(&a.line_left, Fold3dTest_line(10, 0, 10, 0.1f));
    d.folds = &a;
    foldlines_resample(&d);
    EXPECT_EQ(itemlist_count(a.line_left), 2);
    itemlist_free(&a.line_left);
}

TEST_F(FoldQueriesTest, ImagesInFaceSectionsOfSourceDesignsAreKept)
{
    struct zcase {
        int line;       // the line of the section holding the picture in "D1"
        bool copy;      // the design is a copy of another
        bool used;
    };
    for (zcase c : {zcase{10, false, true}, zcase{4, false, false}, zcase{10, true, false}}) {
        // The section's release frees the picture with its last item.
        zpicture* pic = picture_new();
        pic->raster = image_raster_new(4, 4, 8, 100, 0);
        ASSERT_NE(pic->raster, nullptr);
        const unsigned char* rows = pic->raster->rows;
        zfolddesign* d = add_design(1);
        d->section = add_design_section(1, 10);
        zfolddesign other{};
        d->source_design = c.copy ? &other : d;
        zitemtree* face = itemtree_node_new();
        section_name_insert(face, "FACE1", c.line, d->section);
        zitem* it = nullptr;
        item_new(&it, TIMAGE);
        item_as_image(it)->picture = pic;
        itemtree_insert_item(doc_, &it, face);
        EXPECT_EQ(folddesign_uses_image(rows), c.used) << c.line;
        image_free_if_unused(pic);
        EXPECT_EQ(pic->raster->rows != nullptr, c.used) << c.line;
        foldmodel_design_detach(doc_, d);
        folddesign_build_release(&d);
        zitemtree* sec = section_find_child(doc_, unfolded(), "D1");
        itemtree_unlink(sec);
        itemtree_free(&sec);
    }
    EXPECT_FALSE(folddesign_uses_image(nullptr));
}

TEST_F(FoldQueriesTest, WidestCrossingLiesFarthestOutwards)
{
    zitem* ch = nullptr;
    itemlist_append(&ch, Fold3dTest_line(8, 0, 8, 10));
    itemlist_append(&ch, Fold3dTest_line(12, 0, 12, 10));
    const zcoord_tag a{5, 5}, b{6, 5}, back{7, 5};
    zcoord_tag r{-1, -1};
    EXPECT_EQ(chain_widest_crossing(ch, &a, &b, &r), 1);
    EXPECT_NEAR(r.x, 12, 1e-5);
    // Outwards from b only: the line from (5, 5) away from (7, 5) crosses nothing.
    r = {-1, -1};
    EXPECT_EQ(chain_widest_crossing(ch, &back, &a, &r), 0);
    EXPECT_EQ(r.x, -1.0f);
    itemlist_free(&ch);
}

TEST_F(FoldQueriesTest, CutLineAndFamilyQueries)
{
    FacesAndFolds m;
    // A chain whose item's middle lies on the third face's left side.
    zitem* ch = Fold3dTest_line(30, 0, 30, 10);
    EXPECT_FALSE(face_on_cut_lines(m.d, nullptr, ch));
    itemlist_to_vector(m.f[2]->outline)[1]->type = 107;
    EXPECT_TRUE(face_on_cut_lines(m.d, nullptr, ch));
    EXPECT_FALSE(face_on_cut_lines(m.d, m.f[2], ch));

    // Cut lines of the chain not touched by the lists: the crease never counts.
    zitem* cuts = nullptr;
    itemlist_append(&cuts, Fold3dTest_line(0, 0, 10, 0));
    itemlist_append(&cuts, Fold3dTest_line(10, 0, 20, 0));
    itemlist_append(&cuts, Fold3dTest_line(20, 0, 30, 0, 2));
    zitem* touching = Fold3dTest_line(15, 0, 15, 5);
    zitem* left = chain_items_untouched(doc_, cuts, nullptr, touching, nullptr);
    ASSERT_EQ(itemlist_count(left), 1);
    EXPECT_EQ(item_as_line(left)->seg.start.x, 0.0f);
    itemlist_free(&left);
    itemlist_free(&touching);
    itemlist_free(&cuts);
    item_free(&ch);

    // The family: a source design of the same tear-away set with pieces.
    zfolddesign* src = add_design(2);
    src->source_design = src;
    src->tear_set = 3;
    m.d->tear_set = 3;
    const zcoord_tag p{10.5f, 5};
    EXPECT_FALSE(face_near_in_family(doc_, m.d, nullptr, &p, 1));
    src->piece_count = 2;
    EXPECT_TRUE(face_near_in_family(doc_, m.d, nullptr, &p, 1));
    m.d->tear_set = 4;
    EXPECT_FALSE(face_near_in_family(doc_, m.d, nullptr, &p, 1));
}

TEST_F(FoldQueriesTest, PrintColoursFindOrAddTheirEntry)
{
    // Green and the packed value 0xFF0000 (blue bytes in 0x00BBGGRR) each get
    // an entry holding their ink mix; asking again finds the same entry.
    const int32_t green = print_colour_index(doc_, 0x00FF00);
    const int32_t other = print_colour_index(doc_, 0xFF0000);
    ASSERT_GT(green, 1000);
    ASSERT_GT(other, 1000);
    EXPECT_NE(green, other);
    EXPECT_EQ(print_colour_index(doc_, 0x00FF00), green);
    for (const auto& [index, rgb] : {std::pair<int32_t, uint32_t>{green, 0x00FF00}, {other, 0xFF0000}}) {
        float c = 0, m = 0, y = 0, k = 0;
        rgb_to_cmyk(static_cast<float>(rgb & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
                    static_cast<float>((rgb >> 16) & 0xFF), &c, &m, &y, &k);
        int16_t held[4];
        colour_get_cmyk(doc_, index - 1000, held);
        EXPECT_EQ(held[0], static_cast<int16_t>(std::lround(c))) << rgb;
        EXPECT_EQ(held[1], static_cast<int16_t>(std::lround(m))) << rgb;
        EXPECT_EQ(held[2], static_cast<int16_t>(std::lround(y))) << rgb;
        EXPECT_EQ(held[3], static_cast<int16_t>(std::lround(k))) << rgb;
    }
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(FoldQueriesTest, ModelStateFollowsTheConfigurations)
{
    EXPECT_EQ(folddesign_model_state(nullptr), 0);
    EXPECT_EQ(folddesign_model_state(doc_), 0);
    zfoldconfig* a = foldconfig_new();
    zfoldconfig* b = foldconfig_new();
    a->next = b;
    doc_->fold->configs = a;
    EXPECT_EQ(folddesign_model_state(doc_), 0);
    b->npose = 1;
    EXPECT_EQ(folddesign_model_state(doc_), 1);
    b->npose = 0;
    a->marked = 1;
    EXPECT_EQ(folddesign_model_state(doc_), 2);
}

TEST_F(FoldQueriesTest, SaveStateNamesEveryReasonToSaveTheModel)
{
    struct zcase {
        const char* what;
        void (*make)(zfolddesign*);
        int32_t state;
    };
    const zcase cases[] = {
        {"plain", [](zfolddesign*) {}, 1},
        {"curved face", [](zfolddesign* d) { d->faces->curved = curvedface_new(); d->faces->curved->nstrips = 1; }, 2},
        {"empty curved record", [](zfolddesign* d) { d->faces->curved = curvedface_new(); }, 1},
        {"second angle", [](zfolddesign* d) { d->folds->angle_f = -2e-4f; }, 2},
        {"third angle at the limit", [](zfolddesign* d) { d->folds->angle_s = 1e-4f; }, 1},
        {"thick first liner", [](zfolddesign* d) { d->liner1_caliper = 0.006f; }, 2},
        {"thin first liner", [](zfolddesign* d) { d->liner1_caliper = 0.005f; }, 1},
        {"wall mark", [](zfolddesign* d) { d->wall_marker = 1; }, 2},
        {"tear-away pieces", [](zfolddesign* d) { d->piece_count = 2; }, 2},
    };
    zfoldconfig* c = foldconfig_new();
    c->npose = 2;
    doc_->fold->configs = c;
    for (const zcase& k : cases) {
        zfolddesign* d = folddesign_new();
        d->faces = face_new();
        d->folds = fold_new();
        doc_->fold->designs = d;
        k.make(d);
        EXPECT_EQ(folddesign_save_state(doc_), k.state) << k.what;
        doc_->fold->designs = nullptr;
        folddesign_build_release(&d);
    }
    zfolddesign* d = add_design(1);
    d->glue_areas = glue_area_new();
    EXPECT_EQ(folddesign_save_state(doc_), 2);
    gluearealist_free(&d->glue_areas);
}

TEST_F(FoldQueriesTest, OffsetsStateLooksAtGroupsOfSeveralMembers)
{
    zlinkeddesign* l = linkeddesign_append(doc_->fold);
    l->nmembers = 1;
    l->nnodes[0] = 1;
    l->nodes[0] = static_cast<zlinkednode*>(std::calloc(1, sizeof(zlinkednode)));
    zlinkednode& n = l->nodes[0][0];
    n.nmembers = 1;
    n.members = static_cast<zlinkedmember*>(std::calloc(1, sizeof(zlinkedmember)));
    n.members[0].extra[1] = 0.5f;
    EXPECT_EQ(foldmodel_offsets_state(doc_), 0);  // a single member is no group
    l->nmembers = 2;
    EXPECT_EQ(foldmodel_offsets_state(doc_), 2);
    n.members[0].extra[1] = 0.005f;
    EXPECT_EQ(foldmodel_offsets_state(doc_), 1);
    n.nmembers2 = 1;
    n.members2 = static_cast<zlinkedmember*>(std::calloc(1, sizeof(zlinkedmember)));
    n.members2[0].extra[3] = 2e-4f;
    EXPECT_EQ(foldmodel_offsets_state(doc_), 2);
    n.members2[0].extra[3] = 1e-4f;
    EXPECT_EQ(foldmodel_offsets_state(doc_), 1);
}

// Gives the fold a band of the points (x, 0) for x = 0 .. n - 1.
void band_on(zfold* f, int n)
{
    f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
    f->bend->nprofiles = 1;
    f->bend->profiles = static_cast<zbendprofile*>(std::calloc(1, sizeof(zbendprofile)));
    zbendprofile& b = f->bend->profiles[0];
    b.points = static_cast<zbendpoint*>(std::calloc(static_cast<size_t>(n), sizeof(zbendpoint)));
    b.npoints = n;
    for (int k = 0; k < n; k++) b.points[k].point = {float(k), 0};
}

TEST_F(FoldQueriesTest, BandSegmentsRunBetweenThePointsNearestTheFoldEnds)
{
    zfolddesign d{};
    zfold* f = fold_new();
    f->end1 = {0.9f, 0.2f};
    f->end2 = {3.2f, 0};
    EXPECT_EQ(fold_band_segments(&d, f, 2), nullptr);  // no band
    band_on(f, 5);
    zitem* s = fold_band_segments(&d, f, 8);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->link, nullptr);
    EXPECT_EQ(s->link->link, nullptr);
    EXPECT_EQ(item_start_point_val(s).x, 1.0f);
    EXPECT_EQ(item_end_point_val(s->link).x, 3.0f);
    EXPECT_EQ(s->type, 8);
    itemlist_free(&s);
    std::swap(f->end1, f->end2);
    s = fold_band_segments(&d, f, 8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(item_start_point_val(s).x, 3.0f);  // run from the first end
    itemlist_free(&s);
    f->end2 = {3.4f, 1};
    EXPECT_EQ(fold_band_segments(&d, f, 8), nullptr);  // both ends nearest one point

    // A member of a collinear set takes its main fold's band.
    zfold* main = fold_new();
    main->fold_kind = 1;
    main->merged_line = Fold3dTest_line(0, 0, 4, 0, 2);
    band_on(main, 5);
    d.fold_work = main;
    zfold* member = fold_new();
    member->fold_kind = 2;
    member->mid = {2, 0};
    member->end1 = {2, 0};
    member->end2 = {4, 0};
    s = fold_band_segments(&d, member, 2);
    int n = 0;
    for (zitem* it = s; it; it = it->link) n++;
    EXPECT_EQ(n, 2);
    itemlist_free(&s);
    fold_free(&member);
    fold_free(&main);
    fold_free(&f);
}

TEST_F(FoldQueriesTest, CornerPointsWhereTheRunningWeightChanges)
{
    // Pieces along y = 0: [0, 4], [4, 6] and, overlapping, [4.003, 10] given backwards.
    zitem* chain = nullptr;
    itemlist_append(&chain, Fold3dTest_line(0, 0, 4, 0, 2));
    itemlist_append(&chain, Fold3dTest_line(4, 0, 6, 0, 2));
    itemlist_append(&chain, Fold3dTest_line(10, 0, 4.003f, 0, 2));
    struct zcase {
        const char* what;
        std::vector<float> weights;
        std::vector<float> corners;
    };
    const zcase cases[] = {
        // weights 1: +1 at 0, (-1 +1 +1) at 4, -1 at 6, -1 at 10
        {"unit weights", {}, {0, 4, 6, 10}},
        // the two pieces from 4 take over exactly what the first gives back: no corner at 4
        {"balanced joint", {2, 1, 1}, {0, 6, 10}},
    };
    for (const zcase& c : cases) {
        zitem* out = chain_corner_points(chain, false, c.weights.empty() ? nullptr : c.weights.data());
        std::vector<float> got;
        for (zitem* it = out; it; it = it->link) {
            if (got.empty()) got.push_back(item_start_point_val(it).x);
            got.push_back(item_end_point_val(it).x);
            EXPECT_EQ(it->type, 2);
        }
        ASSERT_EQ(got.size(), c.corners.size()) << c.what;
        for (size_t k = 0; k < got.size(); k++) EXPECT_NEAR(got[k], c.corners[k], 1e-4) << c.what;
        itemlist_free(&out);
    }
    itemlist_free(&chain);
    EXPECT_EQ(chain_corner_points(nullptr, false, nullptr), nullptr);
}

zitem* polyline(std::initializer_list<zcoord_tag> pts)
{
    zitem* list = nullptr;
    const zcoord_tag* prev = nullptr;
    for (const zcoord_tag& p : pts) {
        if (prev) itemlist_append(&list, Fold3dTest_line(prev->x, prev->y, p.x, p.y, 1));
        prev = &p;
    }
    return list;
}

TEST_F(FoldQueriesTest, FoldLineGapsCutTheSmallerPartOfEachFaceIntoTheBand)
{
    // Two faces meeting at x = 10, each with a 2 x 2 notch where the fold line breaks off.
    zface* left = face_new();
    left->outline = polyline({{0, 0}, {10, 0}, {10, 4}, {8, 4}, {8, 6}, {10, 6}, {10, 10}, {0, 10}, {0, 0}});
    zface* right = face_new();
    right->outline = polyline({{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 6}, {12, 6}, {12, 4}, {10, 4}, {10, 0}});
    zfold* f = fold_new();
    f->face1 = left;
    f->face2 = right;
    itemlist_append(&f->line_item, Fold3dTest_line(10, 0, 10, 4, 2));
    itemlist_append(&f->line_item, Fold3dTest_line(10, 6, 10, 10, 2));
    fold_faces_split(f);
    ASSERT_NE(f->loops_left, nullptr);
    ASSERT_NE(f->loops_right, nullptr);
    EXPECT_EQ(f->loops_left->next, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(f->loops_left->items)), 4.0, 1e-4);
    EXPECT_NEAR(std::fabs(path_signed_area(f->loops_right->items)), 4.0, 1e-4);
    EXPECT_EQ(f->face1_orig, left);
    EXPECT_EQ(f->face2_orig, right);
    const zitem* gap = f->line_item->link;
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->type, 0);
    EXPECT_EQ(item_start_point_val(gap).y, 4.0f);
    EXPECT_EQ(item_end_point_val(gap).y, 6.0f);
    EXPECT_EQ(gap->link->link, nullptr);
    EXPECT_NEAR(path_signed_area(left->outline), 96.0, 1e-4);  // the outlines stay whole

    // A second pass finds no gap left; a gap below 0.01 is no gap.
    fold_faces_split(f);
    EXPECT_EQ(f->loops_left->next, nullptr);
    zfold* g = fold_new();
    itemlist_append(&g->line_item, Fold3dTest_line(0, 0, 0, 4, 2));
    itemlist_append(&g->line_item, Fold3dTest_line(0, 4.009f, 0, 8, 2));
    fold_faces_split(g);
    EXPECT_EQ(g->line_item->link->link, nullptr);
    fold_free(&g);
    fold_free(&f);
    itemlist_free(&left->outline);
    itemlist_free(&right->outline);
    face_free(&left);
    face_free(&right);
}

}  // namespace

TEST_F(FoldQueriesTest, ProbePointHitsLinesWithinFour)
{
    struct zcase {
        float y;     // the line runs along this height from x 0 to 10
        bool skip;   // the line is the probing item itself
        bool hit;
    };
    const zcoord_tag p{5, 0};
    for (zcase c : {zcase{3.9f, false, true}, zcase{4.2f, false, false}, zcase{-1, true, false},
                    zcase{0, false, true}}) {
        zitemtree* sec = itemtree_node_new();
        section_name_insert(sec, "PROBE", 7, doc_->root);
        zitem* it = Fold3dTest_line(0, c.y, 10, c.y);
        const zitem* line = it;
        itemtree_insert_item(doc_, &it, sec);
        EXPECT_EQ(probe_point_hits(doc_, c.skip ? line : nullptr, &p), c.hit) << c.y;
        itemtree_unlink(sec);
        itemtree_free(&sec);
    }
    EXPECT_FALSE(probe_point_hits(nullptr, nullptr, &p));
}

// A w x h box at (x, y) whose right side has the given line type.
zitem* box_right_typed(float x, float y, float w, float h, int right)
{
    zitem* list = nullptr;
    itemlist_append(&list, Fold3dTest_line(x, y, x + w, y));
    itemlist_append(&list, Fold3dTest_line(x + w, y, x + w, y + h, right));
    itemlist_append(&list, Fold3dTest_line(x + w, y + h, x, y + h));
    itemlist_append(&list, Fold3dTest_line(x, y + h, x, y));
    return list;
}

TEST_F(FoldQueriesTest, FoldLineSharedTakesTheCommonStretch)
{
    struct zcase {
        const char* what;
        float bx, by, bh;   // the right-hand region: box from (bx, by), 10 wide, bh high
        float fx;           // the fold's line runs up x = fx from 0 to 10
        float length;       // of the result; -1 for none
        int right = 2;      // line type of the left region's right side
    };
    // Without a fold item of the left outline on the right one, the fold's
    // own line is taken when its middle lies on or inside both outlines.
    const zcase cases[] = {
        {"whole side shared", 10, 0, 10, 10, 10},
        {"neighbour covers part of the side", 10, 2, 6, 10, 6},
        {"fold line away from the shared side", 10, 0, 10, 5, -1},
        {"regions apart: nothing shared", 12, 0, 10, 10, -1},
        {"cut side between them: the fold's own line", 10, 0, 10, 10, 10, 1},
    };
    for (const zcase& c : cases) {
        zitem* a = box_right_typed(0, 0, 10, 10, c.right);
        zitem* b = Fold3dTest_rect(c.bx, c.by, 10, c.bh);
        zfold fold{};
        fold.line_item = Fold3dTest_line(c.fx, 0, c.fx, 10, 2);
        fold.mid = {c.fx, 5};
        zitem* got = fold_line_shared(&fold, a, b);
        if (c.length < 0) {
            EXPECT_EQ(got, nullptr) << c.what;
        } else {
            ASSERT_NE(got, nullptr) << c.what;
            EXPECT_NEAR(itemlist_length(got), c.length, 1e-3) << c.what;
            for (const zitem* it = got; it; it = it->link)
                EXPECT_NEAR(item_as_line(it)->seg.start.x, 10, 1e-3) << c.what;
        }
        EXPECT_NEAR(itemlist_length(a), 40, 1e-3) << c.what;   // the outlines stay whole
        itemlist_free(&got);
        itemlist_free(&a);
        itemlist_free(&b);
        itemlist_free(&fold.line_item);
    }
    EXPECT_EQ(fold_line_shared(nullptr, nullptr, nullptr), nullptr);
}
