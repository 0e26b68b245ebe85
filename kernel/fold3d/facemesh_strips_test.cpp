// Tests of the face mesh strips and triangles over the contours of real
// faces: band strips of a crease band with their station vertices, shared
// end lines, band and plain-contour triangles, inner-line strips of short
// chains, thick edges and the short-item drop.

#include "kernel/fold3d/facemesh_strips.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"

namespace {

zitem* chain_of(std::initializer_list<zitem*> items)
{
    zitem* list = nullptr;
    for (zitem* it : items)
        itemlist_append(&list, it);
    return list;
}

// The start points of every contour item, distinct within 0.005.
zpointtree tree_of(const zcontour* list, int32_t room = 64)
{
    int32_t n = 0;
    for (const zcontour* c = list; c; c = c->next)
        n += itemlist_count(c->items);
    zpointtree t = point_boxtree_build(nullptr, 0, n + room);
    for (const zcontour* c = list; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link)
            pointtree_find_or_add(&t, item_start_point_val(it));
    return t;
}

struct zmeshwork {
    zpointtree tree{};
    std::vector<zstrip> strips;
    std::vector<int32_t> pervertex;
    int32_t nband = 0;
    ~zmeshwork() { pointtree_free(&tree); }
};

int32_t triangles_of(const zfolddesign* d, const zcontour* c, const zpointtree* t)
{
    int32_t cap = 4;
    int32_t* tri = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 3 * cap));
    const int32_t n = facemesh_triangulate(d, c, t, &tri, &cap);
    std::free(tri);
    return n;
}

}  // namespace

class FacemeshStripsTest : public FaceContoursTest {
protected:
    void records(zmeshwork* w)
    {
        w->tree = tree_of(result_);
        w->strips.assign(20, zstrip{});
        w->pervertex.assign(w->tree.count, 7);
        w->nband = facemesh_band_records(result_, &w->tree, nullptr, 0, 20, w->strips.data(), w->pervertex.data());
    }
};

// A 50 × 50 face with one crease edge on corrugated board of caliper 4:
// one band, two strips, each holding the six stations of one end line.
TEST_F(FacemeshStripsTest, CreaseBandGivesTwoStripsOfItsStations)
{
    zfoldmodel model{};
    fold_defaults_init(&model);
    design_->caliper = 4.0f;
    std::strcpy(design_->flute, "B");
    build(polygon({{0, 0, 2}, {50, 0, 1}, {50, 50, 1}, {0, 50, 1}}));
    ASSERT_EQ(count_role(result_, 2), 1);
    const zcontour* band = result_;
    while (band->kind != 2)
        band = band->next;
    zmeshwork w;
    records(&w);
    ASSERT_EQ(w.nband, 2);
    const zitem* f = band->items;  // the band starts at its fold item
    ASSERT_EQ(f->type, 2);
    zcoord_tag p[6], q[6];
    ASSERT_TRUE(band_stations(band, f, p, q));
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(w.strips[0].v[k], pointtree_find(&w.tree, p[k])) << k;
        EXPECT_EQ(w.strips[1].v[k], pointtree_find(&w.tree, q[k])) << k;
        EXPECT_EQ(w.pervertex[w.strips[0].v[k]], 0);
        EXPECT_EQ(w.pervertex[w.strips[1].v[k]], 1);
    }
    // The stations lie at the profile offsets from the fold line (y = 0).
    EXPECT_NEAR(p[0].y, 0.0f, 1e-4);
    EXPECT_NEAR(p[5].y, q[5].y, 1e-4);
    EXPECT_NEAR(p[5].y, 3.0f, 1e-3);
    EXPECT_EQ(w.strips[0].partner, -1);
    // Vertices of the inner polygon's far corners are claimed by no strip.
    EXPECT_EQ(w.pervertex[pointtree_find(&w.tree, {50, 50})], -1);
}

TEST_F(FacemeshStripsTest, NeighbouringBandsShareTheirCommonEndLine)
{
    // Three crease items in a row: three bands, the inner end lines shared.
    build(polygon({{0, 0, 2}, {10, 0, 2}, {25, 0, 2}, {40, 0, 1}, {40, 30, 1}, {0, 30, 1}}));
    ASSERT_EQ(count_role(result_, 2), 3);
    zmeshwork w;
    records(&w);
    EXPECT_EQ(w.nband, 4);
    for (int32_t s = 0; s < w.nband; ++s)
        for (int32_t r = s + 1; r < w.nband; ++r)
            EXPECT_NE(w.strips[s].v[1], w.strips[r].v[1]);
}

TEST_F(FacemeshStripsTest, TrianglesOfBandsAndPlainContours)
{
    build(polygon({{0, 0, 2}, {50, 0, 1}, {50, 30, 1}, {0, 30, 1}}));
    zmeshwork w;
    records(&w);
    zcontour* band = result_;
    while (band->kind != 2)
        band = band->next;
    zcontour* rest = band->next;
    band->next = nullptr;
    // A plain band: five profile quads.
    EXPECT_EQ(triangles_of(design_, band, &w.tree), 10);
    // At an edge fold (fold item of type 4) the second quad is left out.
    zitem* f = band->items;
    const int16_t keep = f->type;
    f->type = 4;
    EXPECT_EQ(triangles_of(design_, band, &w.tree), 8);
    f->type = keep;
    band->next = rest;
    // A counter-clockwise plain contour of n corners gives n - 2; turned
    // clockwise, none.
    zcontour* plain = contour_new();
    plain->kind = 0;
    plain->items = rect(60, 0, 10, 5);
    zpointtree t = tree_of(plain);
    EXPECT_EQ(triangles_of(design_, plain, &t), 2);
    chain_reverse(&plain->items);
    EXPECT_EQ(triangles_of(design_, plain, &t), 0);
    pointtree_free(&t);
    contourlist_free(&plain);
}

// Inner-line chains of fewer than five items repeat their last end vertex
// in the missing words instead of reading past the chain.
TEST_F(FacemeshStripsTest, LineStripsOfShortChains)
{
    zcontour* chains = contour_new();
    chains->items = chain_of({line_item(0, 0, 1, 0), line_item(1, 0, 2, 1)});
    zcontour* one = contour_new();
    one->items = line_item(5, 5, 6, 5, 107);
    chains->next = one;
    zpointtree t = point_boxtree_build(nullptr, 0, 8);
    for (zcoord_tag p : {zcoord_tag{0, 0}, {1, 0}, {2, 1}, {5, 5}, {6, 5}})
        pointtree_add(&t, p);
    std::vector<zstrip> s(2);
    std::vector<int32_t> pv(5, -1);
    facemesh_line_records(chains, &t, 3, s.data(), pv.data());
    const int32_t want0[6] = {0, 1, 2, 2, 2, 2};
    const int32_t want1[6] = {3, 4, 4, 4, 4, 4};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(s[0].v[k], want0[k]);
        EXPECT_EQ(s[1].v[k], want1[k]);
    }
    EXPECT_EQ(s[0].fold, -1);
    EXPECT_EQ(s[1].type, 107);
    EXPECT_NEAR(s[0].value, 1 + std::sqrt(2.0f), 1e-5);
    EXPECT_EQ(pv[2], 3);
    EXPECT_EQ(pv[4], 4);
    pointtree_free(&t);
    contourlist_free(&chains);
}

TEST_F(FacemeshStripsTest, ShortItemsDropIntoTheirSuccessor)
{
    zitem* list = chain_of({line_item(0, 0, 5, 0), line_item(5, 0, 5.008f, 0), line_item(5.008f, 0, 5, 4),
                            line_item(5, 4, 0, 0)});
    itemlist_drop_short_joined(&list);
    ASSERT_EQ(itemlist_count(list), 3);
    const zcoord_tag s = item_start_point_val(list->link);
    EXPECT_EQ(s.x, 5.0f);
    EXPECT_EQ(s.y, 0.0f);
    itemlist_free(&list);
    zitem* single = line_item(0, 0, 0.001f, 0);
    itemlist_drop_short_joined(&single);
    EXPECT_NE(single, nullptr);
    itemlist_free(&single);
}

TEST_F(FacemeshStripsTest, WallStripsOfCutAndSideWallItems)
{
    // Wall items (0,0)-(10,0) cut, (10,0)-(10,4) type 105, (10,4)-(0,4) cut;
    // outline cut items y = -1 (1 below the 105 item's start, offset -1
    // along its start direction (0,1)) and x = 30 (20 away, offset 0: not
    // counted), a crease at y = 9 (not a cut). Width of the 105 item: the
    // distance between its neighbours' starts (0,0)-(10,4) = 10.770, at
    // most 1.3 x 1 = 1.3 and 3.8 x 4 = 15.2: 1.3. The others: their length.
    zitem* walls = chain_of({line_item(0, 0, 10, 0, 1), line_item(10, 0, 10, 4, 105), line_item(10, 4, 0, 4, 1)});
    zitem* outline = chain_of({line_item(0, -1, 30, -1, 1), line_item(30, -1, 30, 9, 1), line_item(30, 9, 0, 9, 2)});
    zpointtree t = point_boxtree_build(nullptr, 0, 16);
    for (zcoord_tag p : {zcoord_tag{0, 0}, {5, 0}, {10, 0}, {10, 2}, {10, 4}, {5, 4}, {0, 4}})
        pointtree_find_or_add(&t, p);
    std::vector<zstrip> strips(6, zstrip{});
    std::vector<int32_t> pv(static_cast<size_t>(t.count), -1);
    facemesh_wall_records(walls, outline, &t, 7, 2, strips.data(), pv.data());
    struct Want {
        int32_t v[3];
        int16_t type;
        zcoord_tag foot, dir;
        float value;
    };
    const Want want[3] = {
        {{0, 1, 2}, 1, {10, 0}, {1, 0}, 10.0f},
        {{2, 3, 4}, 105, {10, 4}, {0, 1}, 1.3f},
        {{4, 5, 6}, 1, {0, 4}, {-1, 0}, 10.0f},
    };
    for (int j = 0; j < 3; ++j) {
        const zstrip& s = strips[2 + j];
        const Want& w = want[j];
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s.v[k], w.v[k]) << j;
        for (int k = 3; k < 6; ++k)
            EXPECT_EQ(s.v[k], -1) << j;
        EXPECT_EQ(s.partner, -1);
        EXPECT_EQ(s.fold, -1);
        EXPECT_EQ(s.fold2, -1);
        EXPECT_EQ(s.type, w.type);
        EXPECT_FLOAT_EQ(s.foot.x, w.foot.x) << j;
        EXPECT_FLOAT_EQ(s.foot.y, w.foot.y) << j;
        EXPECT_NEAR(s.dir.x, w.dir.x, 1e-6) << j;
        EXPECT_NEAR(s.dir.y, w.dir.y, 1e-6) << j;
        EXPECT_NEAR(s.value, w.value, 1e-4) << j;
    }
    // Vertices carry first + k0 + j, the later item winning a shared end.
    EXPECT_EQ(pv, (std::vector<int32_t>{9, 9, 10, 10, 11, 11, 11}));
    EXPECT_EQ(strips[0].v[0], 0);   // strips before k0 untouched
    pointtree_free(&t);
    itemlist_free(&walls);
    itemlist_free(&outline);
}
