// Tests of the measures of a fold line's side paths: the end turns against
// the chord (a path turning back at one end and straight at the other) and
// the largest deviation, an arc's middle counted.

#include "kernel/fold3d/fold_line_paths.h"

#include <cmath>

#include "kernel/fold3d/fold3d_test_fixture.h"

namespace {

class FoldLinePathsTest : public Fold3dTest {};

zitem* path_of(std::initializer_list<zcoord_tag> pts)
{
    zitem* list = nullptr;
    const zcoord_tag* p = pts.begin();
    for (size_t i = 0; i + 1 < pts.size(); i++) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = p[i];
        s.end = p[i + 1];
        s.radius = -1;
        s.length = std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
        itemlist_append(&list, it);
    }
    return list;
}

TEST_F(FoldLinePathsTest, EndAnglesAndDeviationAgainstTheChord)
{
    struct Case {
        std::initializer_list<zcoord_tag> pts;
        float angles;
        float deviation;
    } cases[] = {
        {{{0, 0}, {10, 0}}, 0, 0},                                  // straight
        {{{0, 0}, {0, 5}, {10, 5}, {10, 0}}, geom_pi, 5},           // a U: both ends at right angles
        {{{0, 0}, {4, 3}, {10, 0}}, 0.6435011f + 0.4636476f, 3},    // a kink
    };
    for (size_t k = 0; k < std::size(cases); k++) {
        SCOPED_TRACE(k);
        zitem* p = path_of(cases[k].pts);
        EXPECT_NEAR(path_end_angles(p), cases[k].angles, 1e-5);
        EXPECT_NEAR(path_max_deviation(p), cases[k].deviation, 1e-5);
        itemlist_free(&p);
    }
    // A path turning back at its start (180 degrees) and leaving straight:
    // more than 105 degrees at one end, less than 45 at the other.
    zitem* back = path_of({{0, 0}, {-2, 0}, {-2, 1}, {10, 1}, {10, 0}});
    EXPECT_GT(path_end_angles(back), 1.8325955f);
    itemlist_free(&back);
    EXPECT_EQ(path_end_angles(nullptr), 0);
    EXPECT_EQ(path_max_deviation(nullptr), 0);
}

TEST_F(FoldLinePathsTest, ArcMiddleCountsInTheDeviation)
{
    zitem* arc = nullptr;
    item_new(&arc, TLINE);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.radius = 5;
    s.centre = {5, 0};
    s.start = {10, 0};
    s.end = {0, 0};
    s.sweep = geom_pi;
    s.length = 5 * geom_pi;
    EXPECT_NEAR(path_max_deviation(arc), 5, 1e-4);
    item_free(&arc);
}

TEST_F(FoldLinePathsTest, FoldAwayFromTheFaceLosesItsBendMesh)
{
    zface* face = face_new();
    face->outline = path_of({{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}});
    struct Case {
        float x;
        int cleared;
    } cases[] = {{10, 0}, {10.04f, 0}, {10.2f, 1}, {5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        zfold* f = fold_new();
        f->line_item = path_of({{c.x, 2}, {c.x, 18}});
        EXPECT_EQ(fold_face_clear(f, face) != nullptr, c.cleared == 1);
        EXPECT_EQ(f->no_bend_mesh, c.cleared);
        foldlist_free(&f);
    }
    itemlist_free(&face->outline);
    facelist_free(&face);
}

TEST_F(FoldLinePathsTest, EndsSnapOntoThePointBothOutlinesShare)
{
    zface* one = face_new();
    zface* two = face_new();
    one->outline = path_of({{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}});
    two->outline = path_of({{10, 0}, {20, 0}, {20, 20}, {10, 20}, {10, 0}});
    zfold* f = fold_new();
    f->face1 = one;
    f->face2 = two;
    f->end1 = {10.3f, 0.2f};   // 0.3 off the shared edge: moved onto it
    f->end2 = {10.7f, 19.8f};  // 0.7 off: kept
    fold_ends_snap(f);
    EXPECT_NEAR(f->end1.x, 10, 1e-5);
    EXPECT_NEAR(f->end1.y, 0.2f, 1e-5);
    EXPECT_FLOAT_EQ(f->end2.x, 10.7f);
    f->face1 = f->face2 = nullptr;
    foldlist_free(&f);
    itemlist_free(&one->outline);
    itemlist_free(&two->outline);
    facelist_free(&one);
    facelist_free(&two);
}

}  // namespace
