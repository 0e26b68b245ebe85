// Tests of the tube panel sources: closure definitions read into panels
// (separators, ignored tokens, the limits of a token and a group, missing
// folds, no common face, a fifth group) and consumed once read; the search
// from glue folds (their count, the glued pair's outline without its glue
// line, the order by area, completion from faces in the hinges' band with at
// most four candidates, the bent-face answer).

#include "kernel/foldgeom/tube_panels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/foldgeom/tube_test_panels.h"

namespace {

using namespace tube_shapes;

class TubePanelsTest : public Fold3dTest {
protected:
    FoldDesignBuilder b;
    zface* tube = nullptr;

    void SetUp() override
    {
        Fold3dTest::SetUp();
        tube = b.face(-100, -100, 10, 10);
    }
    // A face whose outline is the polygon (vertex, type of the edge leaving it).
    zface* face_of(const tube_poly& p)
    {
        zface* f = face_new();
        matrix3x4_identity(&f->frame);
        const size_t n = p.size();
        for (size_t i = 0; i < n; i++)
            itemlist_append(&f->outline, FoldDesignBuilder::line(p[i].x, p[i].y, p[(i + 1) % n].x,
                                                                p[(i + 1) % n].y, p[i].type));
        zface** at = &b.d->faces;
        while (*at) at = &(*at)->next;
        *at = f;
        b.d->nfaces++;
        return f;
    }
    // A panel 10 wide and h tall at x0 hung on the tube along y = 0, glued
    // along its top edge to a flap 5 tall; returns the panel.
    zface* glue_pair(float x0, float h)
    {
        zface* g = face_of({{x0, 0, 2}, {x0 + 10, 0, 1}, {x0 + 10, h, 101}, {x0, h, 1}});
        zface* flap = face_of({{x0, h, 101}, {x0 + 10, h, 1}, {x0 + 10, h + 5, 1}, {x0, h + 5, 1}});
        b.fold(tube, g, x0, 0, x0 + 10, 0);
        b.fold(g, flap, x0 + 10, h, x0, h, 101)->edge_kind = 5;
        return g;
    }
    void number_folds()
    {
        int k = 0;
        for (zfold* f = b.d->folds; f; f = f->next) f->order = static_cast<int16_t>(++k);
    }
};

TEST_F(TubePanelsTest, ClosureGroupsNamePanelsByFoldNumbers)
{
    // Folds 1..4 hang panels p0..p3 on the tube; fold 5 joins p0 to x.
    zface* p[4];
    for (int i = 0; i < 4; i++) {
        p[i] = b.face(20.0f * i, 0, 10, 10);
        b.fold(p[i], tube, 20.0f * i, 0, 20.0f * i + 10, 0);
    }
    zface* x = b.face(0, 10, 10, 10);
    b.fold(p[0], x, 0, 10, 10, 10);
    number_folds();
    const std::string long_zero(18, '0');
    struct {
        std::string text;
        int groups;
    } cases[] = {
        {"5 1:2:3:4", 4},
        {"  5  1::2 : 3:: 4 ", 4},
        {"5 abc 0 -3 1:2:3:4", 4},
        {long_zero + "5 1:2:3:4", 4},        // a 19-character token
        {long_zero + "05 1:2:3:4", -1},      // 20 characters
        {"5 5 5 5 5 5 5 5 5 1:2:3:4", 4},    // ten numbers
        {"5 5 5 5 5 5 5 5 5 5 1:2:3:4", -1}, // eleven
        {"5 1:2:3", 3},
        {"5 1:2:3:4:1", -1},                 // a fifth group
        {"5 1:2:9:4", -1},                   // no fold 9
        {"5 2:2:3:4", -1},                   // folds 5 and 2 share no face
        {"5 1:x:3:4", -1},                   // a group without a number
    };
    for (const auto& c : cases) {
        ztubepanel panels[4] = {};
        EXPECT_EQ(closure_panels_read(b.d, c.text.c_str(), panels), c.groups) << c.text;
        if (c.groups < 1) continue;
        EXPECT_EQ(panels[0].face, p[0]) << c.text;
        EXPECT_EQ(panels[0].fold->order, 5) << c.text;   // the group's first fold
        EXPECT_EQ(panels[0].design, b.d);
        EXPECT_EQ(panels[1].face, p[1]) << c.text;       // rather than the tube, earlier in the chain
        EXPECT_EQ(panels[1].fold->order, 2);
    }
}

TEST_F(TubePanelsTest, ClosureIsConsumedWhetherOrNotItRecognises)
{
    for (int i = 0; i < 4; i++) {
        zface* f = b.face(20.0f * i, 0, 10, 10);
        b.fold(f, tube, 20.0f * i, 0, 20.0f * i + 10, 0);
    }
    number_folds();
    for (const char* text : {"1:2:3", "1:2:3:9", "1:2:3:4"}) {
        b.d->closing_text = strdup(text);
        tube_panels_from_closure(doc_, b.d);
        EXPECT_EQ(b.d->closing_text, nullptr) << text;
        for (zface* f = b.d->faces; f; f = f->next) EXPECT_EQ(f->bend_params, nullptr) << text;
    }
}

TEST_F(TubePanelsTest, GlueFoldsMustBeTwoToFour)
{
    // One glue fold, then five.
    glue_pair(0, 20);
    for (int n : {1, 5}) {
        while (n > 1 && b.d->nfaces < 1 + 2 * n) glue_pair(10.0f * b.d->nfaces, 20);
        ztubesearch s{};
        s.result = 9;
        EXPECT_FALSE(tube_panels_find(doc_, b.d, 0, &s)) << n;
        EXPECT_EQ(s.result, 0) << n;
        EXPECT_EQ(s.count, 0) << n;
    }
}

TEST_F(TubePanelsTest, FourGluedPairsSortedByAreaKeepingEqualOnesInOrder)
{
    zface* g[4] = {glue_pair(0, 20), glue_pair(20, 30), glue_pair(40, 20), glue_pair(60, 20)};
    ztubesearch s{};
    EXPECT_FALSE(tube_panels_find(doc_, b.d, 0, &s));
    EXPECT_EQ(s.count, 4);
    // The pair outline is panel and flap without the glue line: 10 x 35 or 10 x 25.
    EXPECT_FLOAT_EQ(s.entries[0].area, 350);
    EXPECT_FLOAT_EQ(s.entries[1].area, 250);
    EXPECT_EQ(s.entries[0].face, g[1]);
    EXPECT_EQ(s.entries[1].face, g[0]);
    EXPECT_EQ(s.entries[2].face, g[2]);
    EXPECT_EQ(s.entries[3].face, g[3]);
    for (const ztubeentry& e : s.entries) {
        EXPECT_EQ(e.outline, nullptr);
        ASSERT_NE(e.hinge, nullptr);
        EXPECT_EQ(e.hinge->face2, e.face);
        EXPECT_EQ(e.glue->face1, e.face);
        EXPECT_EQ(e.face_b, e.glue->face2);
        EXPECT_EQ(e.other_count, 0);
    }
    // A bent panel face makes the answer true.
    const float curl[5] = {1, 2, 1.0f, -1.0f, geom_pi};
    g[2]->bend_params = static_cast<float*>(std::malloc(sizeof curl));
    std::memcpy(g[2]->bend_params, curl, sizeof curl);
    EXPECT_TRUE(tube_panels_find(doc_, b.d, 0, nullptr));
    g[2]->bend_params[2] = 3.1415827f;   // not below the limit: flat
    EXPECT_FALSE(tube_panels_find(doc_, b.d, 0, nullptr));
}

TEST_F(TubePanelsTest, TwoGluedPairsCompletedFromFacesInTheirBand)
{
    // Hinges along y = 0 from x 0 to 10 and 20 to 30: in the flat the band
    // holds the faces whose inner point lies near x = 15.
    zface* g1 = glue_pair(0, 20);
    zface* g2 = glue_pair(20, 30);
    struct {
        const char* what;
        int faces;
        bool joined;
        int count;
    } cases[] = {
        {"two separate faces", 2, false, 4},
        {"two faces joined by a fold", 2, true, 0},
        {"five faces: only counted", 5, false, 0},
    };
    for (const auto& c : cases) {
        zface* added[5] = {};
        zfold* hinges[5] = {};
        for (int i = 0; i < c.faces; i++) {
            added[i] = b.face(14, 40.0f + 5 * i, 2, 2);
            hinges[i] = b.fold(added[i], tube, 14, 40.0f + 5 * i, 16, 40.0f + 5 * i);
        }
        zfold* join = c.joined ? b.fold(added[0], added[1], 15, 42, 15, 45) : nullptr;
        ztubesearch s{};
        tube_panels_find(doc_, b.d, 0, &s);
        EXPECT_EQ(s.count, c.count) << c.what;
        if (c.count == 4) {
            EXPECT_EQ(s.entries[0].face, g2);
            EXPECT_EQ(s.entries[1].face, g1);
            for (int k : {2, 3}) {
                EXPECT_TRUE(s.entries[k].face == added[0] || s.entries[k].face == added[1]) << c.what;
                EXPECT_EQ(s.entries[k].face_b, nullptr);
                EXPECT_EQ(s.entries[k].other_count, 0);
                EXPECT_EQ(s.entries[k].hinge, s.entries[k].face == added[0] ? hinges[0] : hinges[1]);
            }
        }
        // Take the added faces and folds out again for the next case.
        for (zfold** at = &b.d->folds; *at;) {
            zfold* f = *at;
            bool mine = f == join;
            for (zfold* h : hinges) mine = mine || (h && f == h);
            if (!mine) {
                at = &f->next;
                continue;
            }
            *at = f->next;
            fold_free(&f);
        }
        for (zface** at = &b.d->faces; *at;) {
            zface* f = *at;
            bool mine = false;
            for (zface* a : added) mine = mine || (a && f == a);
            if (!mine) {
                at = &f->next;
                continue;
            }
            *at = f->next;
            itemlist_free(&f->outline);
            face_free(&f);
        }
        folddesign_worklist_reset(b.d);
    }
}

// Three glued pairs placed in 3D and one face completing them. Pair A's
// panel also hangs on a shorter fold and its flap on one as long as the
// hinge (the first of equal lengths is the hinge); a fold ending on the flap
// as its second face is no neighbour. Pair B is raised by 10 in z. The
// hinge ends (0,0,0), (10,0,0), (20,0,10), (30,0,10), (40,0,0), (50,0,0)
// sum to (150, 0, 20): A = (0.99123, 0, 0.13216), u = (1, 0, 0), v = (0, 1,
// 0), the box u 0..50, v 0..0, m = 151.3275 / 6 = 25.2213, depth limit 1.52.
// A face placed at (25.4, 0, 0) gives P.A = 25.1772: a candidate; at
// (25.4, 0.01, 0) it lies outside the box; at (25.4, 0, 12) P.A = 26.7632 is
// 1.5419 off the mean. The candidate hangs on the last fold touching it.
TEST_F(TubePanelsTest, ThreeGluedPairsInSpaceCompletedByOneFace)
{
    auto placed_at = [](zface* f, float x, float y, float z) {
        f->frame = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {x, y, z}};
    };
    // Pair A: the panel's glue edge is of code 102, the flap's of 101.
    zface* pa = face_of({{0, 0, 2}, {10, 0, 1}, {10, 20, 102}, {0, 20, 1}});
    zface* fa = face_of({{0, 20, 101}, {10, 20, 1}, {10, 25, 1}, {0, 25, 1}});
    zface* s = b.face(300, -50, 2, 2);
    zface* q = b.face(310, -50, 2, 2);
    zface* r = b.face(320, -50, 2, 2);
    zfold* hinge_a = b.fold(tube, pa, 0, 0, 10, 0);
    zfold* short_a = b.fold(pa, s, 10, 0, 10, 8);
    zfold* glue_a = b.fold(pa, fa, 10, 20, 0, 20, 101);
    glue_a->edge_kind = 5;
    zfold* flap_q = b.fold(fa, q, 0, 25, 10, 25);
    zfold* flap_r = b.fold(r, fa, 10, 20, 10, 32);
    zface* pb = glue_pair(20, 30);
    placed_at(pb, 0, 0, 10);
    pb->frame.X = {1, 0, 0};
    pb->frame.Y = {0, 1, 0};
    pb->frame.Z = {0, 0, 1};
    zface* pc = glue_pair(40, 10);
    zface* k = b.face(200, 200, 4, 4);
    zface* z = b.face(200, 204, 4, 4);
    zfold* k_first = b.fold(k, tube, 200, 200, 204, 200);
    zfold* k_last = b.fold(z, k, 200, 204, 204, 204);
    placed_at(k, 25.4f, 0, 0);
    placed_at(b.face(400, 0, 4, 4), 25.4f, 0.01f, 0);
    placed_at(b.face(410, 0, 4, 4), 25.4f, 0, 12);

    ztubesearch res{};
    res.result = 7;
    EXPECT_FALSE(tube_panels_find(doc_, b.d, 0, &res));
    ASSERT_EQ(res.count, 4);
    // Areas: B 10 x 35, A 10 x 25 (102 taken as glue), C 10 x 15, K 4 x 4.
    EXPECT_EQ(res.entries[0].face, pb);
    EXPECT_EQ(res.entries[1].face, pa);
    EXPECT_EQ(res.entries[2].face, pc);
    EXPECT_EQ(res.entries[3].face, k);
    EXPECT_FLOAT_EQ(res.entries[0].area, 350);
    EXPECT_FLOAT_EQ(res.entries[1].area, 250);
    EXPECT_FLOAT_EQ(res.entries[2].area, 150);
    EXPECT_FLOAT_EQ(res.entries[3].area, 16);
    const ztubeentry& a = res.entries[1];
    EXPECT_EQ(a.face_b, fa);
    EXPECT_EQ(a.glue, glue_a);
    EXPECT_EQ(a.hinge, hinge_a);
    ASSERT_EQ(a.other_count, 2);
    EXPECT_EQ(a.other_folds[0], short_a);
    EXPECT_EQ(a.other_folds[1], flap_q);
    EXPECT_EQ(a.other_faces[0], s);
    EXPECT_EQ(a.other_faces[1], q);
    const ztubeentry& c = res.entries[3];
    EXPECT_EQ(c.face_b, nullptr);
    EXPECT_EQ(c.glue, nullptr);
    EXPECT_EQ(c.other_count, 0);
    EXPECT_EQ(c.hinge, k_last);
    (void)k_first;
    (void)flap_r;

    // Closure of the same design: "3 4:5:6:7" names the face folds 3 and 4
    // share, hung on 3; single folds give the later of their two faces in
    // the face chain; of two folds numbered 7 the last one counts.
    hinge_a->order = 3;
    short_a->order = 4;
    glue_a->order = 5;
    flap_q->order = 6;
    flap_r->order = 7;
    k_first->order = 7;
    ztubepanel panels[4] = {};
    ASSERT_EQ(closure_panels_read(b.d, "3 4:5:6:7", panels), 4);
    EXPECT_EQ(panels[0].face, pa);
    EXPECT_EQ(panels[0].fold, hinge_a);
    EXPECT_EQ(panels[1].face, fa);
    EXPECT_EQ(panels[2].face, q);
    EXPECT_EQ(panels[3].face, k);
    EXPECT_EQ(panels[3].fold, k_first);
    // Bad input: a fifth group or a number naming no fold drops the whole
    // definition, which is still consumed; no design, no search.
    EXPECT_EQ(closure_panels_read(b.d, "3 4:5:6:7:3", panels), -1);
    for (const char* text : {"3 4:5:6:7:3", "3 4:5:6:99"}) {
        b.d->closing_text = strdup(text);
        tube_panels_from_closure(doc_, b.d);
        EXPECT_EQ(b.d->closing_text, nullptr);
    }
    res.result = 7;
    EXPECT_FALSE(tube_panels_find(doc_, nullptr, 0, &res));
    EXPECT_EQ(res.result, 0);
}

}  // namespace
