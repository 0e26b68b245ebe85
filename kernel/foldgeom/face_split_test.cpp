// Tests of face splits: the two parts of a face cut along a line (checked
// against shapely's split of random convex and L-shaped faces through
// testdata/split_oracle.py), the retyping of connectors in the cut-off part,
// where the new fold goes, the tube-mechanism cut with its bent fold line and
// its mirrored work, and both cuts worked in a turned frame.

#include "kernel/foldgeom/face_split.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/foldgeom/face_create.h"
#include "kernel/foldgeom/outline_oracle.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"

namespace {

std::vector<std::string> split_oracle(const std::vector<std::string>& requests)
{
    return shapely_oracle("split_oracle.py", requests);
}

class FaceSplitTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        d_ = folddesign_new();
        d_->section = add_design_section(1, 10);
        d_->caliper = 0.5f;
        foldmodel_design_append(doc_, d_);
    }
    static zitem* polygon(const std::vector<zcoord_tag>& pts, int type = 1)
    {
        zitem* list = nullptr;
        for (size_t i = 0; i < pts.size(); i++) {
            const zcoord_tag& p = pts[i];
            const zcoord_tag& q = pts[(i + 1) % pts.size()];
            itemlist_append(&list, line_item(p.x, p.y, q.x, q.y, type));
        }
        return list;
    }
    static bool closed(const zitem* chain)
    {
        if (!chain) return false;
        const zitem* last = chain;
        while (last->link) last = last->link;
        zcoord_tag s = item_start_point_val(chain), e = item_end_point_val(last);
        for (const zitem* it = chain; it->link; it = it->link) {
            zcoord_tag a = item_end_point_val(it), b = item_start_point_val(it->link);
            if (std::hypot(a.x - b.x, a.y - b.y) > 0.005f) return false;
        }
        return std::hypot(s.x - e.x, s.y - e.y) <= 0.005f;
    }
    static std::string types(const zitem* chain)
    {
        std::string out;
        for (const zitem* it = chain; it; it = it->link) out += std::to_string(it->type) + " ";
        return out;
    }
    zfolddesign* d_ = nullptr;
};

TEST_F(FaceSplitTest, PartsMatchShapelyOnRandomConvexAndLShapedFaces)
{
    std::mt19937 rng(9601);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    struct Case {
        std::vector<zcoord_tag> pts;
        zcoord_tag a, b;
        ztransform_tag frame;
    };
    std::vector<Case> cases;
    for (int k = 0; k < 120; k++) {
        Case c;
        if (k % 2 == 0) {
            // A convex face: corners on an ellipse at sorted angles.
            const int n = 3 + static_cast<int>(u(rng) * 7);
            std::vector<float> t(n);
            for (float& x : t) x = u(rng) * 6.2831853f;
            std::sort(t.begin(), t.end());
            const float rx = 10 + 40 * u(rng), ry = 10 + 40 * u(rng), cx = 100 * u(rng), cy = 100 * u(rng);
            for (float x : t) c.pts.push_back({cx + rx * std::cos(x), cy + ry * std::sin(x)});
        } else {
            // An L: W by H with the top right w by h corner cut away, turned and moved.
            const float W = 20 + 40 * u(rng), H = 20 + 40 * u(rng);
            const float w = W * (0.2f + 0.6f * u(rng)), h = H * (0.2f + 0.6f * u(rng));
            const float th = 6.2831853f * u(rng), ox = 100 * u(rng), oy = 100 * u(rng);
            for (zcoord_tag p : std::vector<zcoord_tag>{{0, 0}, {W, 0}, {W, H - h}, {W - w, H - h}, {W - w, H}, {0, H}})
                c.pts.push_back({ox + p.x * std::cos(th) - p.y * std::sin(th), oy + p.x * std::sin(th) + p.y * std::cos(th)});
        }
        // A cut between points inside two different edges.
        const int n = static_cast<int>(c.pts.size());
        const int i = static_cast<int>(u(rng) * n) % n;
        const int j = (i + 1 + static_cast<int>(u(rng) * (n - 1))) % n;
        auto on_edge = [&](int e) {
            const float s = 0.15f + 0.7f * u(rng);
            const zcoord_tag p = c.pts[e], q = c.pts[(e + 1) % n];
            return zcoord_tag{p.x + s * (q.x - p.x), p.y + s * (q.y - p.y)};
        };
        c.a = on_edge(i);
        c.b = on_edge(j);
        const float fr = 6.2831853f * u(rng);
        c.frame = {50 * u(rng), -50 * u(rng), std::cos(fr), -std::sin(fr), std::sin(fr), std::cos(fr)};
        cases.push_back(c);
    }
    std::vector<std::string> requests;
    for (const Case& c : cases) {
        std::ostringstream o;
        o.precision(9);
        for (const zcoord_tag& p : c.pts) o << p.x << " " << p.y << " ";
        o << "| " << c.a.x << " " << c.a.y << " " << c.b.x << " " << c.b.y;
        requests.push_back(o.str());
    }
    const std::vector<std::string> answers = split_oracle(requests);
    ASSERT_EQ(answers.size(), requests.size());
    int checked[2] = {0, 0};
    for (size_t k = 0; k < cases.size(); k++) {
        std::istringstream in(answers[k]);
        int pieces = 0;
        double lo = 0, hi = 0;
        in >> pieces >> lo >> hi;
        if (pieces != 2) continue;   // the cut runs out through an L's notch
        const Case& c = cases[k];
        zface* face = face_create(doc_, d_, polygon(c.pts), nullptr, false);
        zitem* local = polygon(c.pts);
        itemlist_transform(&c.frame, local);
        zcoord_tag a{}, b{};
        xform_apply_point(c.a.x, c.a.y, &c.frame, &a);
        xform_apply_point(c.b.x, c.b.y, &c.frame, &b);
        zfold* fold = nullptr;
        zface* made = face_split_by_line(doc_, d_, face, &a, &b, 101, &c.frame, local, false, &fold);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(closed(face->outline)) << requests[k];
        EXPECT_TRUE(closed(made->outline)) << requests[k];
        const double s1 = path_signed_area(face->outline), s2 = path_signed_area(made->outline);
        EXPECT_GT(s1, 0) << requests[k];
        EXPECT_GT(s2, 0) << requests[k];
        // Relative to the face's area: a sliver's own area is below the
        // precision of its float corners.
        EXPECT_NEAR(std::min(s1, s2), lo, 1e-5 * (lo + hi)) << requests[k];
        EXPECT_NEAR(std::max(s1, s2), hi, 1e-5 * (lo + hi)) << requests[k];
        // The fold runs from A to B in flat coordinates.
        ASSERT_NE(fold, nullptr);
        EXPECT_NEAR(fold->end1.x, c.a.x, 1e-3f);
        EXPECT_NEAR(fold->end2.y, c.b.y, 1e-3f);
        checked[k % 2]++;
    }
    EXPECT_GE(checked[0], 50);
    EXPECT_GE(checked[1], 15);
}

TEST_F(FaceSplitTest, CutOffPartTakesPrintFrameAndPlainConnectorsAndTheFoldGoesWhereAsked)
{
    // A 20 by 10 face whose right and left edges are connectors (105); cut at x = 8.
    zitem* outline = polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}});
    outline->link->type = 105;
    outline->link->link->link->type = 105;
    zitemtree* holder = section_node_new("PRINT");
    zitemtree* sub = nullptr;
    section_build(doc_, rect(1, 1, 3, 3, 5), 0, &sub);
    section_name_insert(sub, "F1", 100, holder);
    zface* face = face_create(doc_, d_, outline, holder, true);
    face->frame.T = {1, 2, 3};
    const zcoord_tag p{0, 0}, q{0, 10};
    zfold* first = fold_between_faces(d_, face, nullptr, &p, &q, nullptr, 2);

    const ztransform_tag identity{0, 0, 1, 0, 0, 1};
    const zcoord_tag a{8, 0}, b{8, 10};
    zfold* fold = nullptr;
    zface* made = face_split_by_line(doc_, d_, face, &a, &b, 101, &identity, itemlist_copy(face->outline), true, &fold);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(types(made->outline), "1 1 1 101 ");
    EXPECT_EQ(types(face->outline), "1 105 1 101 ");
    EXPECT_NEAR(path_signed_area(made->outline), 80.0, 1e-4);
    EXPECT_NEAR(path_signed_area(face->outline), 120.0, 1e-4);
    EXPECT_EQ(made->frame.T.z, 3.0f);
    ASSERT_NE(made->print, nullptr);
    EXPECT_NE(child(made->print, "F1"), nullptr);
    EXPECT_EQ(made->node, child(d_->section, "FACE2"));
    EXPECT_EQ(face->tree, child(face->node, "OUTSIDE"));
    // Appended after the last fold: from A to B, the new face first.
    EXPECT_EQ(first->next, fold);
    EXPECT_EQ(fold->face1, made);
    EXPECT_EQ(fold->face2, face);
    EXPECT_EQ(fold->line_item->type, 101);
    EXPECT_FLOAT_EQ(fold->end1.y, 0.0f);
    EXPECT_FLOAT_EQ(fold->end2.y, 10.0f);

    // Without append_at_end the fold goes to the head of the chain.
    const zcoord_tag a2{14, 0}, b2{14, 10};
    zfold* head = nullptr;
    zface* right = face_split_by_line(doc_, d_, face, &a2, &b2, 102, &identity, itemlist_copy(face->outline), false, &head);
    EXPECT_EQ(d_->folds, head);
    EXPECT_NEAR(path_signed_area(right->outline), 60.0, 1e-4);
    EXPECT_NEAR(path_signed_area(face->outline), 60.0, 1e-4);
    EXPECT_EQ(d_->nfaces, 3);
    itemtree_free(&holder);
}

TEST_F(FaceSplitTest, MechanismCutBendsOntoTheCrossLineOnlyWhereItMeetsIt)
{
    const float h = board_fold_offset(d_) + 0.75f * d_->caliper;
    ASSERT_GT(h, 0.01f);
    struct Case {
        zcoord_tag a, b;
        float offset;
        const char* fold_types;   // the last items of the new face's outline
        double made_area;
        zcoord_tag fold_a, fold_b;
    } cases[] = {
        // Vertical: it meets the cross line at G = (20, h); B is farther from
        // G, so the line runs K = (0, h) to G (102), then G to B (101).
        {{20, 2}, {20, 28}, 0, "102 101 ", 20.0 * (30.0 - h), {20, h}, {20, 30}},
        // Moved 3 to the right of its direction by a positive offset: now R =
        // (40, h) is the nearer end of the cross line, and the new face is all
        // but the block right of the fold line above h.
        {{20, 2}, {20, 28}, 3, "102 101 ", 1200.0 - 17.0 * (30.0 - h), {23, h}, {23, 30}},
        // Horizontal: parallel to the cross line, one straight line of 101.
        {{2, 20}, {38, 20}, 0, "1 101 ", 400.0, {0, 20}, {40, 20}},
        {{2, 20}, {38, 20}, 2, "1 101 ", 480.0, {0, 18}, {40, 18}},
    };
    const ztransform_tag identity{0, 0, 1, 0, 0, 1};
    for (const Case& c : cases) {
        zface* face = face_create(doc_, d_, rect(0, 0, 40, 30), nullptr, false);
        zcoord_tag a = c.a, b = c.b;
        zfold* fold = nullptr;
        zface* made = face_split_for_mechanism(doc_, d_, face, &a, &b, c.offset, false, &identity,
                                               itemlist_copy(face->outline), &fold);
        ASSERT_NE(made, nullptr);
        const std::string t = types(made->outline);
        EXPECT_EQ(t.substr(t.size() - std::string(c.fold_types).size()), c.fold_types) << t;
        EXPECT_NEAR(path_signed_area(made->outline), c.made_area, 1e-3);
        EXPECT_NEAR(path_signed_area(face->outline), 1200.0 - c.made_area, 1e-3);
        EXPECT_NEAR(a.x, c.fold_a.x, 1e-4f);
        EXPECT_NEAR(a.y, c.fold_a.y, 1e-4f);
        EXPECT_NEAR(b.x, c.fold_b.x, 1e-4f);
        EXPECT_NEAR(b.y, c.fold_b.y, 1e-4f);
        // One straight fold of 101, turned so that the old face comes first.
        ASSERT_NE(fold, nullptr);
        EXPECT_EQ(fold->line_item->link, nullptr);
        EXPECT_EQ(fold->line_item->type, 101);
        EXPECT_EQ(fold->face1, face);
        EXPECT_EQ(fold->face2, made);
        EXPECT_EQ(fold->next, nullptr);
    }
}

TEST_F(FaceSplitTest, MirroredMechanismCutComesBackUnmirrored)
{
    // Worked mirrored (y to -y), the cut at y = -20 is y = 20 on the face.
    zface* face = face_create(doc_, d_, rect(0, 0, 40, 30), nullptr, false);
    zcoord_tag a{2, -20}, b{38, -20};
    const ztransform_tag identity{0, 0, 1, 0, 0, 1};
    zfold* fold = nullptr;
    zface* made = face_split_for_mechanism(doc_, d_, face, &a, &b, 0, true, &identity, itemlist_copy(face->outline), &fold);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(closed(made->outline));
    EXPECT_TRUE(closed(face->outline));
    EXPECT_NEAR(path_signed_area(made->outline), 800.0, 1e-3);
    EXPECT_NEAR(path_signed_area(face->outline), 400.0, 1e-3);
    zsize_tag e{};
    itemlist_extent(made->outline, &e);
    EXPECT_NEAR(e.ymin, 0.0f, 1e-4f);
    EXPECT_NEAR(e.ymax, 20.0f, 1e-4f);
    ASSERT_NE(fold, nullptr);
    EXPECT_NEAR(fold->end1.y, 20.0f, 1e-4f);
    EXPECT_NEAR(fold->end2.y, 20.0f, 1e-4f);
    EXPECT_EQ(fold->face1, face);
}

// The frame turns the face a quarter turn and moves it: the cut worked out
// in the frame comes back to the face's own coordinates.
TEST_F(FaceSplitTest, CutInATurnedFrameComesBackToDesignCoordinates)
{
    // The face (10, 10)-(30, 20) with its left and right edges connectors.
    zitem* outline = polygon({{10, 10}, {30, 10}, {30, 20}, {10, 20}});
    outline->link->type = 105;
    outline->link->link->link->type = 105;
    zface* face = face_create(doc_, d_, outline, nullptr, false);
    const zcoord_tag p{0, 0}, q{0, 1};
    zfold* first = fold_between_faces(d_, face, nullptr, &p, &q, nullptr, 2);
    // x' = -y + 20, y' = x - 10: the face is x' 0..10, y' 0..20, cut at y' = 8.
    const ztransform_tag frame{20, -10, 0, -1, 1, 0};
    zitem* work = itemlist_copy(face->outline);
    itemlist_transform(&frame, work);
    const zcoord_tag a{0, 8}, b{10, 8};
    zfold* fold = nullptr;
    // Without an outline nothing is cut.
    {
        zfold* none = first;
        EXPECT_EQ(face_split_by_line(doc_, d_, face, &a, &b, 206, &frame, nullptr, true, &none), nullptr);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(d_->nfaces, 1);
        EXPECT_EQ(first->next, nullptr);
        EXPECT_NEAR(path_signed_area(face->outline), 200.0, 1e-3);
    }
    zface* made = face_split_by_line(doc_, d_, face, &a, &b, 206, &frame, work, true, &fold);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(closed(made->outline));
    EXPECT_TRUE(closed(face->outline));
    EXPECT_NEAR(path_signed_area(made->outline), 120.0, 1e-3);
    EXPECT_NEAR(path_signed_area(face->outline), 80.0, 1e-3);
    zsize_tag e{};
    itemlist_extent(made->outline, &e);
    EXPECT_NEAR(e.xmin, 18.0f, 1e-4f);
    EXPECT_NEAR(e.xmax, 30.0f, 1e-4f);
    itemlist_extent(face->outline, &e);
    EXPECT_NEAR(e.xmin, 10.0f, 1e-4f);
    EXPECT_NEAR(e.xmax, 18.0f, 1e-4f);
    EXPECT_EQ(types(made->outline), "1 1 1 206 ");
    EXPECT_EQ(types(face->outline), "1 105 1 206 ");
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(first->next, fold);
    EXPECT_EQ(fold->face1, made);
    EXPECT_EQ(fold->face2, face);
    EXPECT_NEAR(fold->end1.x, 18.0f, 1e-4f);
    EXPECT_NEAR(fold->end1.y, 20.0f, 1e-4f);
    EXPECT_NEAR(fold->end2.x, 18.0f, 1e-4f);
    EXPECT_NEAR(fold->end2.y, 10.0f, 1e-4f);
    EXPECT_EQ(fold->line_item->type, 206);
}

// Mirrored and turned: the cut y = -5 of the mirrored frame is x = 15 of the
// face, a straight fold of 101 (it misses the cross line at y = h > 0).
TEST_F(FaceSplitTest, MirroredMechanismCutInATurnedFrame)
{
    zface* face = face_create(doc_, d_, rect(10, 10, 20, 10), nullptr, false);
    const ztransform_tag frame{20, -10, 0, -1, 1, 0};
    zitem* work = itemlist_copy(face->outline);
    itemlist_transform(&frame, work);
    zcoord_tag a{1, -5}, b{9, -5};
    zfold* fold = nullptr;
    zface* made = face_split_for_mechanism(doc_, d_, face, &a, &b, 0, true, &frame, work, &fold);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(closed(made->outline));
    EXPECT_TRUE(closed(face->outline));
    EXPECT_NEAR(path_signed_area(made->outline), 50.0, 1e-3);
    EXPECT_NEAR(path_signed_area(face->outline), 150.0, 1e-3);
    zsize_tag e{};
    itemlist_extent(made->outline, &e);
    EXPECT_NEAR(e.xmin, 10.0f, 1e-4f);
    EXPECT_NEAR(e.xmax, 15.0f, 1e-4f);
    EXPECT_NEAR(a.x, 0.0f, 1e-4f);
    EXPECT_NEAR(a.y, -5.0f, 1e-4f);
    EXPECT_NEAR(b.x, 10.0f, 1e-4f);
    EXPECT_NEAR(b.y, -5.0f, 1e-4f);
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->line_item->link, nullptr);
    EXPECT_EQ(fold->line_item->type, 101);
    EXPECT_EQ(fold->face1, face);
    EXPECT_EQ(fold->face2, made);
    EXPECT_NEAR(fold->end1.x, 15.0f, 1e-4f);
    EXPECT_NEAR(fold->end2.x, 15.0f, 1e-4f);
    // Made mirrored from B to A, then turned end for end.
    EXPECT_NEAR(fold->end1.y, 20.0f, 1e-4f);
    EXPECT_NEAR(fold->end2.y, 10.0f, 1e-4f);
}

}  // namespace
