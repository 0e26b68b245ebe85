// Tests of the fold line taken from its faces' outlines: the shared edge
// becomes the line, a face too small for the fold gives no side path, the
// straighter way round an outline wins, a band between the faces becomes a
// band loop; and the path clean-ups the line is made with.

#include "kernel/fold3d/fold_line_rebuild.h"

#include <cmath>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_line_paths.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

struct Pt {
    float x, y;
    int type;    // rule type of the item from this point to the next
};

// A chain of lines through the points (closed back to the first when asked).
zitem* chain_of(const std::vector<Pt>& pts, bool closed)
{
    zitem* list = nullptr;
    const size_t n = pts.size();
    for (size_t i = 0; i + (closed ? 0 : 1) < n; i++) {
        const Pt& a = pts[i];
        const Pt& b = pts[(i + 1) % n];
        const zcoord_tag p{a.x, a.y}, q{b.x, b.y};
        itemlist_add_line(&list, static_cast<int16_t>(a.type), &p, &q);
    }
    return list;
}

std::vector<zcoord_tag> points_of(const zitem* list)
{
    std::vector<zcoord_tag> out;
    for (const zitem* it = list; it; it = it->link) {
        if (out.empty()) out.push_back(item_start_point_val(it));
        out.push_back(item_end_point_val(it));
    }
    return out;
}

class FoldLineRebuildTest : public Fold3dTest {
protected:
    zfolddesign* design_ = nullptr;

    void SetUp() override
    {
        Fold3dTest::SetUp();
        design_ = folddesign_new();
        design_->caliper = 0.5f;
        foldmodel_design_append(doc_, design_);
    }
    // The outlines made here hang in no section tree: freed with the test.
    void TearDown() override
    {
        for (zface* f = design_->faces; f; f = f->next)
            if (!f->tree) itemlist_free(&f->outline);
        Fold3dTest::TearDown();
    }

    zface* face(const std::vector<Pt>& pts)
    {
        zface* f = face_new();
        f->outline = chain_of(pts, true);
        zface** at = &design_->faces;
        while (*at) at = &(*at)->next;
        *at = f;
        return f;
    }

    zfold* fold(zface* a, zface* b, zcoord_tag e1, zcoord_tag e2, zitem* line)
    {
        zfold* f = fold_new();
        f->face1 = a;
        f->face2 = b;
        f->end1 = e1;
        f->end2 = e2;
        const float l = std::hypot(e2.x - e1.x, e2.y - e1.y);
        f->dir = {(e2.x - e1.x) / l, (e2.y - e1.y) / l};
        f->line_item = line;
        f->design = design_;
        zfold** at = &design_->folds;
        while (*at) at = &(*at)->next;
        *at = f;
        return f;
    }
};

void expect_straight_line(const zfold* f, zcoord_tag a, zcoord_tag b, int type)
{
    ASSERT_NE(f->line_item, nullptr);
    EXPECT_EQ(f->line_item->link, nullptr) << "one item";
    const zcoord_tag s = item_start_point_val(f->line_item), e = item_end_point_val(f->line_item);
    EXPECT_NEAR(s.x, a.x, 1e-4);
    EXPECT_NEAR(s.y, a.y, 1e-4);
    EXPECT_NEAR(e.x, b.x, 1e-4);
    EXPECT_NEAR(e.y, b.y, 1e-4);
    EXPECT_EQ(f->line_item->type, type);
}

// The upper face's outline runs east along y = 5 from (0, 5) to (10, 5); the
// lower face's runs west along it; both carry that edge as a crease.
TEST_F(FoldLineRebuildTest, SharedStraightEdgeBecomesTheLineWithABendMesh)
{
    zface* up = face({{0, 5, 2}, {10, 5, 1}, {10, 10, 1}, {0, 10, 1}});
    zface* down = face({{0, 0, 1}, {10, 0, 1}, {10, 5, 2}, {0, 5, 1}});
    // A stale line off the edge, ends short of it, no bend mesh yet.
    const zcoord_tag p{1, 5.3f}, q{9, 5.3f};
    zitem* stale = nullptr;
    itemlist_add_line(&stale, 5, &p, &q);
    zfold* f = fold(up, down, {1, 5}, {9, 5}, stale);
    f->no_bend_mesh = 1;
    fold_line_rebuild(doc_, design_, f);
    expect_straight_line(f, {1, 5}, {9, 5}, 2);
    EXPECT_EQ(f->no_bend_mesh, 0);
    EXPECT_EQ(f->bend_kind, 1) << "the old state is kept";
    EXPECT_EQ(f->loops_left, nullptr);
    EXPECT_EQ(f->loops_right, nullptr);
    EXPECT_EQ(f->face1_orig, up);
    EXPECT_EQ(f->face2_orig, down);
    EXPECT_NEAR(f->mid.x, 5, 1e-4);
}

TEST_F(FoldLineRebuildTest, CommonEdgeOfSeveralItemsSetsTheEnds)
{
    // The shared edge is two crease items from (0, 5) to (10, 5).
    zface* up = face({{0, 5, 2}, {4, 5, 2}, {10, 5, 1}, {10, 10, 1}, {0, 10, 1}});
    zface* down = face({{0, 0, 1}, {10, 0, 1}, {10, 5, 2}, {4, 5, 2}, {0, 5, 1}});
    zfold* f = fold(up, down, {2, 5}, {6, 5}, nullptr);
    EXPECT_EQ(fold_ends_from_common_edges(f), 1);
    EXPECT_NEAR(f->end1.x, 0, 1e-5);
    EXPECT_NEAR(f->end2.x, 10, 1e-5);
    // At the shared edge's ends already: nothing to move.
    EXPECT_EQ(fold_ends_from_common_edges(f), 0);
    // One shared item alone does not move the ends.
    zface* up1 = face({{0, 5, 2}, {10, 5, 1}, {10, 10, 1}, {0, 10, 1}});
    zface* down1 = face({{0, 0, 1}, {10, 0, 1}, {10, 5, 2}, {0, 5, 1}});
    zfold* g = fold(up1, down1, {2, 5}, {6, 5}, nullptr);
    EXPECT_EQ(fold_ends_from_common_edges(g), 0);
    EXPECT_NEAR(g->end1.x, 2, 1e-5);

    // The full rebuild takes the whole shared edge as its line.
    fold_line_rebuild(doc_, design_, f);
    ASSERT_NE(f->line_item, nullptr);
    EXPECT_NEAR(itemlist_length(f->line_item), 10, 1e-3);
}

TEST_F(FoldLineRebuildTest, FaceSmallerThanTheFoldGivesNoSidePath)
{
    // The upper face's edge along the fold has a notch; the lower face is a
    // 2 x 2 square (extent 4 + 0.2, not above the fold's 10), so no side
    // path comes from it and the line is the straight one of the old type.
    zface* up = face({{0, 5, 2}, {5, 5, 2}, {5, 6, 2}, {6, 6, 2}, {6, 5, 2}, {10, 5, 1}, {10, 10, 1}, {0, 10, 1}});
    zface* small = face({{4, 3, 1}, {6, 3, 1}, {6, 5, 3}, {4, 5, 1}});
    const zcoord_tag p{0, 5}, q{10, 5};
    zitem* old = nullptr;
    itemlist_add_line(&old, 3, &p, &q);
    zfold* f = fold(up, small, {0, 5}, {10, 5}, old);
    fold_line_rebuild(doc_, design_, f);
    expect_straight_line(f, {0, 5}, {10, 5}, 3);
    EXPECT_EQ(f->loops_left, nullptr);
    EXPECT_EQ(f->loops_right, nullptr);
    EXPECT_EQ(f->no_bend_mesh, 0);
}

TEST_F(FoldLineRebuildTest, StraighterWayRoundTheOutlineWins)
{
    // The lower face's outline from (0, 0) counter-clockwise first turns back
    // (108 degrees off the chord) and comes to (10, 0) from below; the way
    // back along y = 0 is straight, and it wins. The upper face's reversed
    // outline goes round three sides (90 degrees at each end) the first way.
    zface* low = face({{0, 0, 1}, {-1, -3, 1}, {10, 0, 2}});
    zface* up = face({{0, 0, 2}, {10, 0, 1}, {10, 5, 1}, {0, 5, 1}});
    zfold* f = fold(low, up, {0, 0}, {10, 0}, nullptr);
    fold_line_rebuild(doc_, design_, f);
    expect_straight_line(f, {0, 0}, {10, 0}, 2);
    EXPECT_EQ(f->loops_left, nullptr);
    EXPECT_EQ(f->loops_right, nullptr);
}

TEST_F(FoldLineRebuildTest, BandBetweenTheFacesBecomesABandLoop)
{
    // The faces stand 0.5 apart: the upper face's edge is the line, the band
    // between the edges one loop on the second face's side.
    zface* up = face({{0, 0.5f, 2}, {10, 0.5f, 1}, {10, 5, 1}, {0, 5, 1}});
    zface* down = face({{0, -5, 1}, {10, -5, 1}, {10, 0, 2}, {0, 0, 1}});
    zfold* f = fold(up, down, {0, 0.25f}, {10, 0.25f}, nullptr);
    fold_line_rebuild(doc_, design_, f);
    expect_straight_line(f, {0, 0.5f}, {10, 0.5f}, 2);
    EXPECT_EQ(f->loops_left, nullptr);
    ASSERT_NE(f->loops_right, nullptr);
    EXPECT_EQ(f->loops_right->next, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(f->loops_right->items)), 5, 1e-3);
    EXPECT_EQ(f->inner, 0);
}

// The rhombus's two ways round from (0, 0) to (10, 0) turn and deviate
// alike, so the midpoints decide: the first way (through (5, -1)) is kept
// only when its midpoint lies within 0.02 of the other face's outline and
// not farther from it than the second way's (through (5, 1)). The other
// face's outline runs straight along the fold and then back through a
// point 0.007 from (5, -1) and one 0.0035 from (5, 1).
TEST_F(FoldLineRebuildTest, WayRoundWhoseMiddleLiesOnTheOtherFaceWins)
{
    struct Case {
        const char* name;
        std::vector<Pt> other;
        float mid_y;    // y of the line's middle vertex
    } cases[] = {
        {"second way nearer", {{0, 0, 1}, {10, 0, 1}, {10, -1.01f, 1}, {5, -1.01f, 1}, {4, 0, 1}, {5, 1.005f, 1},
                               {0, 2, 1}}, 1},
        {"neither within 0.02", {{0, 0, 1}, {10, 0, 1}, {10, 5, 1}, {0, 5, 1}}, 1},
        {"first way on it", {{0, 0, 1}, {10, 0, 1}, {10, 1.01f, 1}, {5, 1.01f, 1}, {6, 0, 1}, {5, -1.005f, 1},
                             {0, -2, 1}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zface* rhombus = face({{0, 0, 2}, {5, -1, 2}, {10, 0, 2}, {5, 1, 2}});
        zface* other = face(c.other);
        zfold* f = fold(rhombus, other, {0, 0}, {10, 0}, nullptr);
        fold_line_rebuild(doc_, design_, f);
        const std::vector<zcoord_tag> pts = points_of(f->line_item);
        ASSERT_EQ(pts.size(), 3u);
        EXPECT_NEAR(pts[1].x, 5, 1e-4);
        EXPECT_NEAR(pts[1].y, c.mid_y, 1e-4);
    }
}

TEST_F(FoldLineRebuildTest, ThinFaceOutlineLinksItsDesignOnce)
{
    // A face folded flat on itself: its outline encloses nothing.
    zface* flat = face({{0, 5, 2}, {10, 5, 1}});
    zface* down = face({{0, 0, 1}, {10, 0, 1}, {10, 5, 2}, {0, 5, 1}});
    zfold* f = fold(flat, down, {0, 5}, {10, 5}, nullptr);
    fold_line_rebuild(doc_, design_, f);
    fold_line_rebuild(doc_, design_, f);
    ASSERT_EQ(doc_->fold->nlinked_designs, 1);
    EXPECT_EQ(doc_->fold->linked_designs[0], design_);
    EXPECT_EQ(design_->main_face, flat);
    // The list holds four designs at most.
    for (int k = 0; k < 5; k++) {
        zfolddesign* d = folddesign_new();
        foldmodel_design_append(doc_, d);
        linked_design_add(doc_, d, nullptr, false);
    }
    EXPECT_EQ(doc_->fold->nlinked_designs, 4);
}

TEST_F(FoldLineRebuildTest, FoldWhoseEndsMeetGetsNoBendMesh)
{
    zface* up = face({{0, 5, 2}, {10, 5, 1}, {10, 10, 1}, {0, 10, 1}});
    zface* down = face({{0, 0, 1}, {10, 0, 1}, {10, 5, 2}, {0, 5, 1}});
    zfold* f = fold(up, down, {3, 5}, {3.001f, 5}, nullptr);
    fold_line_rebuild(doc_, design_, f);
    EXPECT_EQ(f->no_bend_mesh, 1);
}

TEST_F(FoldLineRebuildTest, FaceClearLooksAtEveryHole)
{
    // A face with two holes; a fold line along the second hole's edge lies
    // on the face, one far away does not.
    zface* big = face({{0, 0, 1}, {20, 0, 1}, {20, 20, 1}, {0, 20, 1}});
    for (float x : {2.0f, 12.0f}) {
        zloop* hole = nullptr;
        loop_new(&hole);
        hole->items = chain_of({{x, 2, 1}, {x + 4, 2, 1}, {x + 4, 6, 1}, {x, 6, 1}}, true);
        hole->next = big->holes;
        big->holes = hole;
    }
    zloop* second = big->holes->next;    // the hole at x = 2
    ASSERT_NE(second, nullptr);
    zfold* on = fold(big, big, {2, 3}, {2, 5}, chain_of({{2, 3, 2}, {2, 5, 2}}, false));
    EXPECT_EQ(fold_face_clear(on, big), nullptr);
    EXPECT_EQ(on->no_bend_mesh, 0);
    zfold* off = fold(big, big, {30, 3}, {30, 5}, chain_of({{30, 3, 2}, {30, 5, 2}}, false));
    EXPECT_EQ(fold_face_clear(off, big), off);
    EXPECT_EQ(off->no_bend_mesh, 1);
    looplist_free(&big->holes);
}

// ---- path clean-ups

TEST_F(FoldLineRebuildTest, OutlineCleanCutsTheDetourRoundAHole)
{
    // A square whose bottom edge goes up a bridge (99) at x = 4 round a hole
    // and back down the same bridge, then on.
    zitem* c = chain_of({{0, 0, 1}, {4, 0, 99}, {4, 2, 1}, {5, 2, 1}, {5, 3, 1}, {4, 3, 1}, {4, 2, 99}, {4, 0, 1},
                         {10, 0, 1}, {10, 10, 1}, {0, 10, 1}},
                        true);
    path_outline_clean(&c);
    const std::vector<zcoord_tag> pts = points_of(c);
    ASSERT_EQ(pts.size(), 6u);
    EXPECT_NEAR(pts[1].x, 4, 1e-5);
    EXPECT_NEAR(pts[1].y, 0, 1e-5);
    EXPECT_NEAR(pts[2].x, 10, 1e-5);
    itemlist_free(&c);

    // A chain starting with a bridge closes back at its start: kept whole.
    zitem* d = chain_of({{0, 0, 99}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}}, true);
    path_outline_clean(&d);
    EXPECT_EQ(itemlist_count(d), 4);
    itemlist_free(&d);
}

TEST_F(FoldLineRebuildTest, DropClosingPieceKeepsTheLastOpenPiece)
{
    zitem* open1 = chain_of({{0, 0, 1}, {1, 0, 1}}, false);
    zitem* ring = chain_of({{5, 5, 1}, {6, 5, 1}, {6, 6, 1}}, true);
    zitem* open2 = chain_of({{20, 0, 1}, {21, 0, 1}, {22, 1, 1}}, false);
    zitem* all = nullptr;
    itemlist_concat(open1, &all);
    itemlist_concat(ring, &all);
    itemlist_concat(open2, &all);
    path_drop_closing_piece(&all);
    const std::vector<zcoord_tag> pts = points_of(all);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[0].x, 20, 1e-5);
    itemlist_free(&all);
    zitem* only_ring = chain_of({{5, 5, 1}, {6, 5, 1}, {6, 6, 1}}, true);
    path_drop_closing_piece(&only_ring);
    EXPECT_EQ(only_ring, nullptr);
}

TEST_F(FoldLineRebuildTest, SplitNearAndTrimNear)
{
    // An end of one path 0.01 from the other's single item splits it, and
    // one just 0.02 from it; one 0.03 away, or at its end, does not.
    struct Case {
        float x, y;
        int split;
    } cases[] = {{4, 0.01f, 1}, {4, 0.02f, 1}, {4, 0.03f, 0}, {10, 0.01f, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x + k.y);
        zitem* other = chain_of({{0, 0, 2}, {10, 0, 2}}, false);
        zitem* path = chain_of({{-1, 1, 1}, {k.x, k.y, 1}}, false);
        EXPECT_EQ(path_split_near(path, other), k.split);
        EXPECT_EQ(itemlist_count(other), 1 + k.split);
        itemlist_free(&other);
        itemlist_free(&path);
    }
    // Trim: two collinear crease pieces next to the other path join; a cut
    // item lying along a crease takes its type.
    zitem* other = chain_of({{0, 0.05f, 2}, {10, 0.05f, 2}}, false);
    zitem* path = chain_of({{0, 0, 1}, {3, 0, 2}, {6, 0, 2}, {10, 0, 2}}, false);
    path_trim_near(path, other);
    ASSERT_EQ(itemlist_count(path), 2);
    EXPECT_EQ(path->type, 2);
    EXPECT_NEAR(item_end_point_val(path->link).x, 10, 1e-5);
    itemlist_free(&other);
    itemlist_free(&path);
}

TEST_F(FoldLineRebuildTest, FoldTurnsBecomeCuts)
{
    struct Case {
        std::vector<Pt> pts;
        int cut;    // index of the item made a cut line, -1 none
    } cases[] = {
        {{{0, 0, 2}, {10, 0, 2}, {10, 1, 2}}, 1},      // short turn off a long item: the short one
        {{{0, 0, 2}, {6, 0, 2}, {8, 3, 2}}, 1},        // similar lengths: the one off the chord's line
        {{{0, 0, 2}, {5, 0, 2}, {10, 0.1f, 2}}, -1},   // a slight bend is no turn
        {{{0, 0, 2}, {10, 0, 1}, {10, 1, 2}}, -1},     // a cut between: nothing
    };
    for (size_t k = 0; k < std::size(cases); k++) {
        SCOPED_TRACE(k);
        zitem* p = chain_of(cases[k].pts, false);
        const int before = p->link->type;
        path_mark_fold_turns(p);
        int i = 0;
        for (zitem* it = p; it; it = it->link, i++) {
            const int expected = i == cases[k].cut ? 1 : (i == 1 ? before : 2);
            EXPECT_EQ(it->type, expected) << "item " << i;
        }
        itemlist_free(&p);
    }
}

TEST_F(FoldLineRebuildTest, FoldLineSplitAtOtherFoldsEnds)
{
    zface* up = face({{0, 5, 2}, {10, 5, 1}, {10, 10, 1}, {0, 10, 1}});
    zface* down = face({{0, 0, 1}, {10, 0, 1}, {10, 5, 2}, {0, 5, 1}});
    zfold* f = fold(up, down, {0, 5}, {10, 5}, chain_of({{0, 5, 2}, {10, 5, 2}}, false));
    fold(up, up, {4, 5.01f}, {4, 9}, chain_of({{4, 5.01f, 2}, {4, 9, 2}}, false));
    fold(up, up, {7, 5.05f}, {7, 9}, chain_of({{7, 5.05f, 2}, {7, 9, 2}}, false));
    fold_line_split_at_fold_ends(design_, f);
    const std::vector<zcoord_tag> pts = points_of(f->line_item);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[1].x, 4, 1e-5);
}

}  // namespace
