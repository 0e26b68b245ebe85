// Tests of the routines that place items against faces, loops and folds.

#include "kernel/foldgeom/face_items.h"
#include "kernel/foldgeom/outline_repair.h"
#include "kernel/geom/segment.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

class FaceItemsTest : public Fold3dTest {};

TEST_F(FaceItemsTest, FarthestPointSkipsTheGivenFace)
{
    zfolddesign* d = folddesign_new();
    zface* f[3];
    for (int k = 0; k < 3; k++) {
        f[k] = face_new();
        f[k]->outline = rect(20.0f * k, 0, 10, 10);
        face_append(f[k], &d->faces);
    }
    const zcoord_tag origin{0, 0};
    zcoord_tag out{-1, -1};
    EXPECT_EQ(face_farthest_point(d, nullptr, &origin, &out), f[2]);
    EXPECT_EQ(out.x, 50.0f);
    EXPECT_EQ(out.y, 10.0f);
    EXPECT_EQ(face_farthest_point(d, f[2], &origin, &out), f[1]);
    EXPECT_EQ(out.x, 30.0f);
    // Two corners equally far: the first found stays ((0, 10) ends the
    // third side, (0, 0) the fourth).
    const zcoord_tag right{70, 5};
    EXPECT_EQ(face_farthest_point(d, f[2], &right, &out), f[0]);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 10.0f);
    zfolddesign empty{};
    EXPECT_EQ(face_farthest_point(&empty, nullptr, &origin, &out), nullptr);
    for (zface* g = d->faces; g; g = g->next)
        itemlist_free(&g->outline);
    facelist_free(&d->faces);
    folddesign_free(&d);
}

std::vector<float> starts_x(zitem* list)
{
    std::vector<float> out;
    for (zitem* it = list; it; it = it->link)
        out.push_back(item_as_line(it)->seg.start.x);
    return out;
}

TEST_F(FaceItemsTest, PerforationsFarFromEveryFoldBecomeCuts)
{
    zfolddesign* d = folddesign_new();
    zfold* f = fold_new();
    f->line_item = line_item(0, 0, 100, 0, 2);
    fold_append(f, &d->folds);
    // Perforations 0.1 and 0.11 above the fold, and a crease far off.
    zitem* list = nullptr;
    itemlist_append(&list, line_item(10, 0.1f, 20, 0.1f, 3));
    itemlist_append(&list, line_item(30, 0.11f, 40, 0.11f, 3));
    itemlist_append(&list, line_item(30, 50, 40, 50, 2));
    items_perf_to_cut_far(d, list);
    std::vector<zitem*> v = itemlist_to_vector(list);
    EXPECT_EQ(v[0]->type, 3);
    EXPECT_EQ(v[1]->type, 1);
    EXPECT_EQ(v[1]->pointage, 0);
    EXPECT_EQ(v[2]->type, 2);
    // Without folds every perforation is cut; on faces too.
    zfolddesign bare{};
    zface* face = face_new();
    face->outline = list;
    bare.faces = face;
    faces_perf_to_cut_far(&bare);
    EXPECT_EQ(v[0]->type, 1);
    itemlist_free(&face->outline);
    face_free(&face);
    folddesign_build_release(&d);
}

TEST_F(FaceItemsTest, FoldLineReachesTheShorterFaceEdge)
{
    zfolddesign* d = folddesign_new();
    zface* a = face_new();
    zface* b = face_new();
    a->outline = rect(0, 0, 50, 50);     // right side (50, 0) up to (50, 50)
    b->outline = rect(50, -10, 50, 70);  // left side (50, 60) down to (50, -10)
    face_append(a, &d->faces);
    face_append(b, &d->faces);
    zfold* f = fold_new();
    f->face1 = a;
    f->face2 = b;
    f->line_item = line_item(50, 10, 50, 30, 2);
    fold_set_ends(f);
    fold_append(f, &d->folds);
    fold_line_extend(f);
    const zgeomline_tag& s = item_as_line(f->line_item)->seg;
    EXPECT_EQ(s.start.y, 0.0f);
    EXPECT_EQ(s.end.y, 50.0f);
    EXPECT_EQ(s.length, 50.0f);
    EXPECT_EQ(f->mid.y, 25.0f);
    EXPECT_EQ(f->end2.y, 50.0f);
    // A fold of two items is left alone.
    itemlist_append(&f->line_item, line_item(50, 50, 50, 55, 2));
    fold_line_extend(f);
    EXPECT_EQ(item_as_line(f->line_item)->seg.start.y, 0.0f);
    folddesign_build_release(&d);
}

TEST_F(FaceItemsTest, ChainFiltersKeepTheOrderOfTheRest)
{
    zitem* chain = line_item(0, 0, 100, 0);
    struct zcase {
        int filter;  // 0 near, 1 touching (limit 5), 2 short on chain (limit 5)
        std::vector<float> kept;
    };
    for (const zcase& c : {zcase{0, {20, 40, 60}}, zcase{1, {0, 40, 60}}, zcase{2, {0, 20, 40, 60}}}) {
        zitem* list = nullptr;
        itemlist_append(&list, line_item(0, 0.015f, 10, 0.015f));  // along, 0.015 off
        itemlist_append(&list, line_item(20, 0, 23, 3));           // touching, short
        itemlist_append(&list, line_item(40, 0, 40, 30));          // touching, long
        itemlist_append(&list, line_item(60, 1, 70, 1));           // clear
        if (c.filter == 0)
            items_near_chain_remove(chain, &list);
        else if (c.filter == 1)
            items_touching_chain_remove(chain, 5, &list);
        else
            items_short_on_chain_remove(5, chain, &list);
        EXPECT_EQ(starts_x(list), c.kept) << c.filter;
        itemlist_free(&list);
    }
    // A short piece lying on the chain goes; at the limit it stays.
    zitem* list = nullptr;
    itemlist_append(&list, line_item(10, 0, 14.9f, 0));
    itemlist_append(&list, line_item(30, 0, 35, 0));
    items_short_on_chain_remove(5, chain, &list);
    EXPECT_EQ(starts_x(list), std::vector<float>{30});
    itemlist_free(&list);
    // Touching by its end at exactly the limit, or long but lying along the
    // chain: both go; long and touching only by its start: it stays.
    list = nullptr;
    itemlist_append(&list, line_item(45, 5, 45, 0));
    itemlist_append(&list, line_item(80, 0, 99, 0));
    itemlist_append(&list, line_item(50, 0, 50, 5.01f));
    items_touching_chain_remove(chain, 5, &list);
    EXPECT_EQ(starts_x(list), std::vector<float>{50});
    itemlist_free(&list);
    // On the chain is point equality with its nearest point: 0.005 straight
    // off the line is off it; 0.004 off in x and in y of a slanted chain
    // (0.0057 away) is on it.
    list = nullptr;
    itemlist_append(&list, line_item(45, 0.005f, 45, 3));
    items_touching_chain_remove(chain, 5, &list);
    EXPECT_EQ(starts_x(list), std::vector<float>{45});
    itemlist_free(&list);
    zitem* slant = line_item(0, 0, 100, 100);
    list = nullptr;
    itemlist_append(&list, line_item(50.004f, 49.996f, 52, 48));
    items_touching_chain_remove(slant, 5, &list);
    EXPECT_EQ(list, nullptr);
    itemlist_free(&list);
    item_free(&slant);
    item_free(&chain);
}

TEST_F(FaceItemsTest, ItemsOnLoopsGoAndMakeTheLoopItemACut)
{
    zloop* loop = nullptr;
    loop_new(&loop);
    loop->items = rect(0, 0, 10, 10, 2);
    zitem* list = nullptr;
    itemlist_append(&list, line_item(10, 2, 10, 8, 3));  // on the right side
    itemlist_append(&list, line_item(5, 5, 6, 5, 3));    // inside, not on it
    // Mid point 0.004 off the top right corner in x and in y: it coincides
    // with the corner (0.0057 away), so it lies on the loop.
    itemlist_append(&list, line_item(10.004f, 9.004f, 10.004f, 11.004f, 3));
    EXPECT_TRUE(items_on_loops_remove(loop, &list));
    EXPECT_EQ(starts_x(list), std::vector<float>{5});
    EXPECT_EQ(itemlist_to_vector(loop->items)[1]->type, 1);
    EXPECT_EQ(itemlist_to_vector(loop->items)[0]->type, 2);
    EXPECT_FALSE(items_on_loops_remove(loop, &list));
    itemlist_free(&list);
    looplist_free(&loop);
}

TEST_F(FaceItemsTest, TakeOutsByPointageKeepOrder)
{
    zitem* list = nullptr;
    for (int k = 0; k < 5; k++) {
        itemlist_append(&list, line_item(float(k), 0, float(k), 1));
        itemlist_to_vector(list).back()->pointage = k % 2 ? 7 : 2;
    }
    zitem* taken = items_take_by_pointage(7, &list);
    EXPECT_EQ(starts_x(taken), (std::vector<float>{1, 3}));
    EXPECT_EQ(starts_x(list), (std::vector<float>{0, 2, 4}));
    zcontour* contours = nullptr;
    for (zitem* it : itemlist_unlink_to_vector(list)) {
        zcontour* c = contour_new();
        c->items = it;
        contourlist_append(c, &contours);
    }
    list = nullptr;
    taken->pointage = 2;
    zcontour* c = contour_new();
    c->items = taken;
    contourlist_append(c, &contours);
    zcontour* moved = contours_take_by_pointage(2, &contours);
    EXPECT_EQ(contourlist_count(moved), 4);
    EXPECT_EQ(contours, nullptr);
    EXPECT_EQ(moved->next->next->next->items, taken);
    contourlist_free(&moved);
}

TEST_F(FaceItemsTest, FarthestFoldAhead)
{
    zfolddesign* d = folddesign_new();
    zface* face = face_new();
    face_append(face, &d->faces);
    for (float x : {10.0f, 30.0f, -50.0f}) {
        zfold* f = fold_new();
        f->face1 = face;
        f->mid = {x, 0};
        fold_append(f, &d->folds);
    }
    const zcoord_tag p{0, 0}, right{1, 0}, up{0, 1};
    EXPECT_EQ(fold_farthest_along(d, face, &p, &right), d->folds->next);
    EXPECT_EQ(fold_farthest_along(d, face, &p, &up), nullptr);
    folddesign_build_release(&d);
}

TEST_F(FaceItemsTest, BestMatchingFaceByOutlineShare)
{
    zfolddesign* d = folddesign_new();
    zface* wide = face_new();
    zface* left = face_new();
    wide->outline = rect(0, 0, 20, 10);
    left->outline = rect(0, 0, 10, 10);
    face_append(wide, &d->faces);
    face_append(left, &d->faces);
    struct zcase {
        float x;  // the list is a 10 x 10 square from x
        zface* face;
    };
    // Both faces hold the square at 0, the left one all along its outline;
    // none holds the others: by items within 0.15, else the first face.
    for (zcase c : {zcase{0, left}, zcase{20.1f, wide}, zcase{30, wide}}) {
        zitem* list = rect(c.x, 0, 10, 10);
        EXPECT_EQ(face_best_match(d, list), c.face) << c.x;
        itemlist_free(&list);
    }
    folddesign_build_release(&d);
}

TEST_F(FaceItemsTest, CreaseCrossPointsFromTheTurnedExtremes)
{
    zitem* band = rect(0, 0, 10, 2);
    zcoord_tag p{5, -5}, q{5, 5};
    crease_cross_points(band, &p, &q);
    EXPECT_NEAR(p.x, 5, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    EXPECT_NEAR(q.x, 5, 1e-6);
    EXPECT_NEAR(q.y, 2, 1e-6);
    itemlist_free(&band);
    // An open band of three sides: the end of its last item, (0, 2), is the
    // highest point along +30 degrees and takes part.
    zitem* open = nullptr;
    itemlist_append(&open, line_item(0, 0, 10, 0));
    itemlist_append(&open, line_item(10, 0, 10, 2));
    itemlist_append(&open, line_item(10, 2, 0, 2));
    p = {5, -5};
    q = {5, 5};
    crease_cross_points(open, &p, &q);
    EXPECT_NEAR(p.x, 5, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    EXPECT_NEAR(q.x, 5, 1e-6);
    EXPECT_NEAR(q.y, 2, 1e-6);
    // Bad input: p and q alike, or no line, leave both as they were.
    zcoord_tag same{3, 3}, same2{3, 3};
    crease_cross_points(open, &same, &same2);
    EXPECT_FLOAT_EQ(same.x, 3);
    EXPECT_FLOAT_EQ(same2.y, 3);
    p = {5, -5};
    crease_cross_points(nullptr, &p, &q);
    EXPECT_FLOAT_EQ(p.y, -5);
    itemlist_free(&open);
}

TEST_F(FaceItemsTest, ItemsCoveredByANotchGo)
{
    // Rule type 77: a notch 0.5 wide, put in the table by hand (a look-up
    // that misses rebuilds the table from the document, which drops it).
    auto define_notch = [&] {
        zruletype* rt = ruletype_entry_new();
        rt->code = 77;
        rt->kind = RTK_NOTCH;
        rt->width = 0.5f;
        rt->next = doc_->ruletypes;
        doc_->ruletypes = rt;
    };
    define_notch();
    zitem* notch = line_item(0, 0, 10, 0, 77);
    zitem* plain = line_item(0, 20, 10, 20, 1);
    notch->link = plain;
    zitem* list = nullptr;
    itemlist_append(&list, line_item(10, 0, 5, 0.5f));   // from the notch's end, 0.5 off it
    itemlist_append(&list, line_item(10, 0, 5, 0.6f));   // 0.6 off: stays
    itemlist_append(&list, line_item(0, 20, 5, 20.1f));  // on a plain rule: stays
    int32_t count = 3;
    items_covered_remove(doc_, notch, &list, &count);
    EXPECT_EQ(itemlist_count(list), 2);
    EXPECT_EQ(count, 3);
    itemlist_free_first(&list);
    itemlist_free_first(&list);
    itemlist_append(&list, line_item(0, 0, 4, 0.2f));
    define_notch();
    items_covered_remove(doc_, notch, &list, &count);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    itemlist_free(&list);
    itemlist_free(&notch);
}

}  // namespace

namespace {

TEST_F(FaceItemsTest, FoldIndexOfAnItemSkipsCurvedFolds)
{
    zfold* folds[2];
    for (int k = 0; k < 2; k++) {
        folds[k] = fold_new();
        folds[k]->line_item = line_item(0, 0, 10, 0, 2);
    }
    folds[0]->edge_kind = 2;
    zfoldlink links[2] = {{folds[0], nullptr, 0}, {folds[1], nullptr, 0}};
    zitem* on = line_item(4, 0, 6, 0);
    zitem* off = line_item(4, 0.01f, 6, 0.01f);
    EXPECT_EQ(fold_index_of_item(links, 2, on), 1);
    EXPECT_EQ(fold_index_of_item(links, 2, off), -1);
    EXPECT_EQ(fold_index_of_item(links, 1, on), -1);
    itemlist_free(&on);
    itemlist_free(&off);
    for (zfold* f : folds)
        fold_free(&f);
}

TEST_F(FaceItemsTest, ManyTearItemsAlongHolesArePruned)
{
    // Two records of the face each hold a tear contour along its hole's
    // bottom edge, of n items each, and one far from the hole.
    for (int n : {40, 60}) {
        zfolddesign* d = folddesign_new();
        zface* face = face_new();
        face->outline = rect(0, 0, 10, 10);
        zloop* hole = nullptr;
        loop_new(&hole);
        hole->items = rect(4, 4, 2, 2);
        looplist_append(hole, &face->holes);
        face_append(face, &d->faces);
        zfold* folds[2];
        zfoldlink links[2];
        for (int k = 0; k < 2; k++) {
            folds[k] = fold_new();
            folds[k]->face1 = face;
            links[k] = {folds[k], nullptr, 0};
            zcontour* c = contour_new();
            c->kind = 1;
            for (int i = 0; i < n; i++)
                itemlist_append(&c->items, line_item(4 + 2.0f * i / n, 4, 4 + 2.0f * (i + 1) / n, 4));
            contourlist_append(c, &links[k].contours);
            zcontour* far = contour_new();
            far->kind = 1;
            far->items = line_item(0, 1, 3, 1);
            contourlist_append(far, &links[k].contours);
        }
        tear_hole_contours_prune(d, links, 2);
        for (zfoldlink& l : links) {
            EXPECT_EQ(contourlist_count(l.contours), n >= 50 ? 1 : 2) << n;
            contourlist_free(&l.contours);
        }
        for (zfold* f : folds)
            fold_free(&f);
        folddesign_build_release(&d);
    }
}

}  // namespace

namespace {

TEST_F(FaceItemsTest, ItemsAlongAChainGoButNeverTheFirst)
{
    // Caliper 0.5: items whose mid point lies within 0.15 of the chain and
    // that run along it go.
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    zitem* chain = line_item(0, 0, 10, 0);
    zitem* list = nullptr;
    itemlist_append(&list, line_item(0, 0.05f, 10, 0.05f));  // first: stays
    itemlist_append(&list, line_item(5, 0.1f, 0, 0.1f));     // along, turned: goes
    itemlist_append(&list, line_item(0, 0.2f, 5, 0.2f));     // too far: stays
    itemlist_append(&list, line_item(5, -0.1f, 5, 0.1f));    // across: stays
    EXPECT_TRUE(items_along_chain_remove(d, chain, &list));
    const std::vector<zitem*> v = itemlist_to_vector(list);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(item_start_point_val(v[0]).y, 0.05f);
    EXPECT_FLOAT_EQ(item_start_point_val(v[1]).y, 0.2f);
    EXPECT_FLOAT_EQ(item_start_point_val(v[2]).y, -0.1f);
    // Only the first left along the chain: nothing goes.
    zitem* alone = line_item(0, 0, 10, 0);
    EXPECT_FALSE(items_along_chain_remove(d, chain, &alone));
    EXPECT_NE(alone, nullptr);
    itemlist_free(&alone);
    itemlist_free(&list);
    itemlist_free(&chain);
    folddesign_build_release(&d);
}

TEST_F(FaceItemsTest, LineUnderAFoldIsTheLastInLineOrderWithItsSection)
{
    zitemtree* d1 = add_design_section(1, 100);
    auto add_line = [&](zitemtree* section, int line, zitem* it) {
        it->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc_, &it, section);
    };
    add_line(d1, 100, line_item(0, 0.003f, 10, 0.003f));
    zitemtree* a = itemtree_node_new();
    section_name_insert(a, "A", 500, child(unfolded(), "D1"));
    add_line(child(child(unfolded(), "D1"), "A"), 100, line_item(2, 0, 10, 0));
    add_line(child(child(unfolded(), "D1"), "A"), 200, line_item(0, 1, 10, 1));
    // A crease and a perforation under the fold, later in line order: only
    // cut lines are looked for.
    add_line(child(child(unfolded(), "D1"), "A"), 300, line_item(1, 0, 10, 0, 2));
    add_line(child(child(unfolded(), "D1"), "A"), 400, line_item(0, 0.002f, 9, 0.002f, 3));
    d1 = child(unfolded(), "D1");

    zitem* fold = line_item(0, 0, 10, 0, 2);
    zitemtree* in = nullptr;
    zitem* got = line_under_fold(d1, fold, &in);
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(item_start_point_val(got).x, 2);   // the later cut line, in "A"
    EXPECT_EQ(got->type, 1);
    EXPECT_EQ(in, child(d1, "A"));
    // Only the first section's line (middle at 5) lies under a fold ending
    // at 5.5; the middle of the one in "A" (6) lies beyond it.
    zitem* short_fold = line_item(0, 0, 5.5f, 0, 2);
    got = line_under_fold(d1, short_fold, &in);
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(item_start_point_val(got).y, 0.003f);
    EXPECT_EQ(in, d1);
    zitem* off = line_item(0, 0.5f, 10, 0.5f, 2);
    EXPECT_EQ(line_under_fold(d1, off, &in), nullptr);
    EXPECT_EQ(in, nullptr);
    itemlist_free(&fold);
    itemlist_free(&short_fold);
    itemlist_free(&off);
}

TEST_F(FaceItemsTest, LoopsCrossingTheOutlineAreCutOutOfIt)
{
    struct zcase {
        const char* what;
        float x, y, w, h;
        double area;    // of the outline afterwards
        int kept;       // loops left
    };
    const zcase cases[] = {
        {"notch at the edge", 8, 4, 4, 2, 96, 0},
        {"cut in two: the first of the equal halves", 4, -1, 2, 12, 40, 0},
        {"hole inside stays", 2, 2, 2, 2, 100, 1},
        {"loop outside goes", 20, 20, 1, 1, 100, 0},
    };
    zitem* outline = rect(0, 0, 10, 10);
    for (const zcase& c : cases) {
        zloop* loops = nullptr;
        loop_new(&loops)->items = rect(c.x, c.y, c.w, c.h);
        zitem* result = nullptr;
        region_clip_loops(outline, &result, &loops);
        EXPECT_NEAR(std::fabs(path_signed_area(result)), c.area, 1e-3) << c.what;
        EXPECT_EQ(looplist_count(loops), c.kept) << c.what;
        itemlist_free(&result);
        looplist_free(&loops);
    }
    EXPECT_NEAR(path_signed_area(outline), 100, 1e-4);   // the given outline is left alone
    itemlist_free(&outline);
}

// The chain filters take a bezier by its own ends and mid point as they take
// a line: a short bezier touching the chain by its start goes, and so does a
// short flat bezier lying along the chain.
TEST_F(FaceItemsTest, ChainFiltersTakeBeziersByTheirEnds)
{
    zitem* chain = line_item(0, 0, 100, 0);
    auto bez = [](zcoord_tag a, zcoord_tag b, zcoord_tag c, zcoord_tag d) {
        zitem* it = nullptr;
        item_new(&it, TBEZIER);
        zbezier* z = item_as_bezier(it);
        z->start = a;
        z->control1 = b;
        z->control2 = c;
        z->end = d;
        it->type = 1;
        return it;
    };
    auto xs = [](const zitem* l) {
        std::vector<float> out;
        for (; l; l = l->link)
            out.push_back(item_start_point_val(l).x);
        return out;
    };
    zitem* list = nullptr;
    itemlist_append(&list, bez({20, 0}, {20, 1}, {21, 2}, {22, 2}));  // touches by its start, about 3 long
    itemlist_append(&list, line_item(60, 1, 60, 3));                   // off the chain: stays
    items_touching_chain_remove(chain, 5, &list);
    EXPECT_EQ(xs(list), std::vector<float>{60});
    itemlist_free(&list);

    list = nullptr;
    itemlist_append(&list, bez({30, 0}, {31, 0}, {32, 0}, {33, 0}));  // flat on the chain, 3 long
    itemlist_append(&list, line_item(60, 0, 70, 0));                  // on it but longer than 5: stays
    items_short_on_chain_remove(5, chain, &list);
    EXPECT_EQ(xs(list), std::vector<float>{60});
    itemlist_free(&list);
    item_free(&chain);
}

// A bezier from a notch's end whose other end lies within the notch's width
// of it is covered as a line is.
TEST_F(FaceItemsTest, BezierCoveredByANotchGoes)
{
    zruletype* rt = ruletype_entry_new();
    rt->code = 77;
    rt->kind = RTK_NOTCH;
    rt->width = 0.5f;
    rt->next = doc_->ruletypes;
    doc_->ruletypes = rt;
    zitem* notch = line_item(0, 0, 10, 0, 77);
    zitem* list = nullptr;
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    item_as_bezier(b)->start = {10, 0};
    item_as_bezier(b)->control1 = {8, 0.4f};
    item_as_bezier(b)->control2 = {6, 0.4f};
    item_as_bezier(b)->end = {5, 0.4f};  // 0.4 off the notch
    b->type = 1;
    itemlist_append(&list, b);
    int32_t count = 1;
    items_covered_remove(doc_, notch, &list, &count);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    itemlist_free(&list);
    itemlist_free(&notch);
}

// The farthest point of the other faces is taken over the mid and end points
// of every outline item, a bezier's end among them.
TEST_F(FaceItemsTest, FarthestPointTakesABeziersEnd)
{
    zfolddesign* d = folddesign_new();
    zface* skip = face_new();
    skip->outline = rect(20, 0, 5, 5);
    face_append(skip, &d->faces);
    zface* f = face_new();
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    item_as_bezier(b)->start = {10, 10};
    item_as_bezier(b)->control1 = {7, 10};
    item_as_bezier(b)->control2 = {3, 10};
    item_as_bezier(b)->end = {0, 10};
    b->type = 1;
    zitem* outline = nullptr;
    itemlist_append(&outline, line_item(0, 0, 10, 0));
    itemlist_append(&outline, line_item(10, 0, 10, 10));
    itemlist_append(&outline, b);
    itemlist_append(&outline, line_item(0, 10, 0, 0));
    f->outline = outline;
    face_append(f, &d->faces);
    const zcoord_tag p{20, 0};
    zcoord_tag at{};
    EXPECT_EQ(face_farthest_point(d, skip, &p, &at), f);
    EXPECT_FLOAT_EQ(at.x, 0);   // the bezier's end (0, 10), 22.36 away;
    EXPECT_FLOAT_EQ(at.y, 10);  // the left side's mid point (0, 5) is 20.6
    folddesign_build_release(&d);
}

// A curved fold line of beziers gives its cross points from the beziers'
// ends as a straight one from its lines' ends.
TEST_F(FaceItemsTest, CrossPointsOfABezierFoldLine)
{
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    item_as_bezier(b)->start = {0, 0};
    item_as_bezier(b)->control1 = {3, 0};
    item_as_bezier(b)->control2 = {7, 0};
    item_as_bezier(b)->end = {10, 0};
    b->type = 2;
    // u = (0, 1); along u turned by -30 degrees, (0.5, 0.866), the extremes
    // are (0, 0) and (10, 0); turned by +30 degrees, (10, 0) and (0, 0):
    // both points become the middle (5, 0).
    zcoord_tag p{5, -5}, q{5, 5};
    crease_cross_points(b, &p, &q);
    EXPECT_NEAR(p.x, 5, 1e-4);
    EXPECT_NEAR(p.y, 0, 1e-4);
    EXPECT_NEAR(q.x, 5, 1e-4);
    EXPECT_NEAR(q.y, 0, 1e-4);
    item_free(&b);
}

// A face's outline item lies on the list when the list's nearest point
// coincides with its mid point as points do (each coordinate less than 0.005
// off): the hypotenuse of the slightly larger triangle, 0.004 off in x and
// in y (0.0057 away), lies on the list, so that triangle matches all along its
// outline (share 1) and wins over the notched one (share 0.70). Counted by
// distance, the larger triangle would score 0.59 and lose.
TEST_F(FaceItemsTest, BestMatchTakesOnAsCoincidingPoints)
{
    auto poly = [](std::initializer_list<zcoord_tag> pts) {
        std::vector<zcoord_tag> v(pts);
        zitem* out = nullptr;
        for (size_t k = 0; k < v.size(); k++) {
            const zcoord_tag& a = v[k];
            const zcoord_tag& b = v[(k + 1) % v.size()];
            itemlist_append(&out, line_item(a.x, a.y, b.x, b.y));
        }
        return out;
    };
    zfolddesign* d = folddesign_new();
    zface* notched = face_new();
    notched->outline = poly({{0, 0}, {10, 0}, {0, 10}, {1, 5}});
    face_append(notched, &d->faces);
    zface* larger = face_new();
    larger->outline = poly({{0, 0}, {10.008f, 0}, {0, 10.008f}});
    face_append(larger, &d->faces);
    zitem* list = poly({{0, 0}, {10, 0}, {0, 10}});
    EXPECT_EQ(face_best_match(d, list), larger);
    itemlist_free(&list);
    folddesign_build_release(&d);
}

// A face whose further items (not its outline) contain the list's interior
// point is among the faces that contain it, and so wins over a face that
// only lies near the list.
TEST_F(FaceItemsTest, BestMatchCountsAFaceByItsFurtherItems)
{
    zfolddesign* d = folddesign_new();
    zface* near = face_new();
    near->outline = rect(10.1f, 0, 10, 10);  // left side 0.1 off the list
    face_append(near, &d->faces);
    zface* further = face_new();
    further->outline = rect(40, 0, 10, 10);
    further->outline2 = rect(-1, -1, 12, 12);
    face_append(further, &d->faces);
    zitem* list = rect(0, 0, 10, 10);
    EXPECT_EQ(face_best_match(d, list), further);
    itemlist_free(&list);
    folddesign_build_release(&d);
}

}  // namespace

namespace {

class FaceItemsCasesTest : public Fold3dTest {};

// A notch drawn as a (flat) bezier covers the items from its ends as a
// straight notch does.
TEST_F(FaceItemsCasesTest, BezierNotchCoversItsItems)
{
    zruletype* rt = ruletype_entry_new();
    rt->code = 77;
    rt->kind = RTK_NOTCH;
    rt->width = 0.5f;
    rt->next = doc_->ruletypes;
    doc_->ruletypes = rt;
    zitem* notch = nullptr;
    item_new(&notch, TBEZIER);
    item_as_bezier(notch)->start = {0, 0};
    item_as_bezier(notch)->control1 = {3, 0};
    item_as_bezier(notch)->control2 = {7, 0};
    item_as_bezier(notch)->end = {10, 0};
    notch->type = 77;
    zitem* list = nullptr;
    itemlist_append(&list, line_item(10, 0, 5, 0.4f));  // from its end, 0.4 off: goes
    itemlist_append(&list, line_item(10, 0, 5, 0.6f));  // 0.6 off: stays
    int32_t count = 2;
    items_covered_remove(doc_, notch, &list, &count);
    ASSERT_EQ(itemlist_count(list), 1);
    EXPECT_FLOAT_EQ(item_as_line(list)->seg.end.y, 0.6f);
    itemlist_free(&list);
    itemlist_free(&notch);
}

// A face item running against the fold is taken turned; of the two faces'
// edges the shorter one gives the new fold line.
TEST_F(FaceItemsCasesTest, FoldLineReachesAReversedEdge)
{
    zfolddesign* d = folddesign_new();
    zface* a = face_new();
    zface* b = face_new();
    a->outline = rect(0, -10, 10, 10);  // top side (10, 0) to (0, 0)
    b->outline = rect(1, 0, 8, 10);     // bottom side (1, 0) to (9, 0)
    face_append(a, &d->faces);
    face_append(b, &d->faces);
    zfold* f = fold_new();
    f->face1 = a;
    f->face2 = b;
    f->line_item = line_item(2, 0, 8, 0, 2);
    fold_set_ends(f);
    fold_append(f, &d->folds);
    fold_line_extend(f);
    const zgeomline_tag& s = item_as_line(f->line_item)->seg;
    EXPECT_FLOAT_EQ(s.start.x, 1.0f);
    EXPECT_FLOAT_EQ(s.end.x, 9.0f);
    EXPECT_FLOAT_EQ(f->mid.x, 5.0f);
    EXPECT_FLOAT_EQ(f->dir.x, 1.0f);
    folddesign_build_release(&d);
}

// On a loop means coinciding with its nearest point coordinate by
// coordinate; the loop item nearest to a removed item becomes a cut.
TEST_F(FaceItemsCasesTest, ItemsOnLoopsByCoincidence)
{
    zloop* loop = nullptr;
    loop_new(&loop)->items = rect(0, 0, 10, 10, 3);
    zitem* list = nullptr;
    itemlist_append(&list, line_item(2, -0.004f, 4, -0.004f, 3));  // goes
    itemlist_append(&list, line_item(2, -0.006f, 4, -0.006f, 3));  // outside the box: stays
    itemlist_append(&list, line_item(10.004f, 2, 10.004f, 4, 3));  // goes
    EXPECT_TRUE(items_on_loops_remove(loop, &list));
    ASSERT_EQ(itemlist_count(list), 1);
    EXPECT_FLOAT_EQ(item_as_line(list)->seg.start.y, -0.006f);
    std::vector<zitem*> v = itemlist_to_vector(loop->items);
    EXPECT_EQ(v[0]->type, 1);  // bottom
    EXPECT_EQ(v[1]->type, 1);  // right
    EXPECT_EQ(v[2]->type, 3);
    itemlist_free(&list);
    looplist_free(&loop);
}

// No fold ahead: a fold behind the point or across it is not taken.
TEST_F(FaceItemsCasesTest, FarthestFoldAheadOnly)
{
    zfolddesign* d = folddesign_new();
    zface* a = face_new();
    face_append(a, &d->faces);
    zfold* f[2];
    for (int k = 0; k < 2; k++) {
        f[k] = fold_new();
        f[k]->face2 = a;
        f[k]->line_item = line_item(k == 0 ? -5.f : 5.f, 0, k == 0 ? -5.f : 5.f, 10, 2);
        fold_set_ends(f[k]);
        f[k]->mid = {k == 0 ? -5.f : 5.f, 5};
        fold_append(f[k], &d->folds);
    }
    const zcoord_tag p{5, 0}, left{-1, 0}, right{1, 0}, up{0, 1};
    EXPECT_EQ(fold_farthest_along(d, a, &p, &left), f[0]);
    EXPECT_EQ(fold_farthest_along(d, a, &p, &right), nullptr);
    EXPECT_EQ(fold_farthest_along(d, a, &p, &up), f[0]);  // both 5 ahead: the first
    folddesign_build_release(&d);
}

// Across a straight band: the extremes along the direction turned by -30
// and +30 degrees are opposite corners, and their middles the band's two
// sides across from each other.
TEST_F(FaceItemsCasesTest, CrossPointsAcrossABand)
{
    zitem* band = rect(0, -1, 10, 2);
    zcoord_tag p{5, -5}, q{5, 5};
    crease_cross_points(band, &p, &q);
    EXPECT_NEAR(p.x, 5, 1e-4);
    EXPECT_NEAR(p.y, -1, 1e-4);
    EXPECT_NEAR(q.x, 5, 1e-4);
    EXPECT_NEAR(q.y, 1, 1e-4);
    itemlist_free(&band);
}

// A list inside no face: the face with the largest share of outline items
// within 0.15 of it; the first face when none comes that near.
TEST_F(FaceItemsCasesTest, BestMatchOutsideEveryFace)
{
    zfolddesign* d = folddesign_new();
    zface* f[2];
    for (int k = 0; k < 2; k++) {
        f[k] = face_new();
        f[k]->outline = rect(20.0f * k, 0, 10, 10);
        face_append(f[k], &d->faces);
    }
    zitem* near = rect(30.1f, 0, 10, 10);  // f1's right side 0.1 off
    zitem* far = rect(30.2f, 0, 10, 10);   // 0.2 off
    EXPECT_EQ(face_best_match(d, near), f[1]);
    EXPECT_EQ(face_best_match(d, far), f[0]);
    itemlist_free(&near);
    itemlist_free(&far);
    folddesign_build_release(&d);
}

// The chain filters at their bounds: along a chain within 0.1 caliper + 0.1
// and parallel (never the first item); inside a loop, not on it; touching
// by an end and at most the limit long; shorter than the limit (not equal)
// and on the chain by mid point and both ends.
TEST_F(FaceItemsCasesTest, ChainFiltersAtTheirBounds)
{
    zfolddesign* d = folddesign_new();
    d->caliper = 1;  // reach 0.2
    zitem* chain = line_item(0, 0, 100, 0);
    zitem* list = nullptr;
    itemlist_append(&list, line_item(0, 0.1f, 10, 0.1f));     // first: stays
    itemlist_append(&list, line_item(20, 0.15f, 30, 0.15f));  // goes
    itemlist_append(&list, line_item(40, 0.25f, 50, 0.25f));  // too far: stays
    itemlist_append(&list, line_item(60, 0.1f, 60, 0.2f));    // across: stays
    itemlist_append(&list, line_item(70, -0.1f, 60, -0.1f));  // running back: goes
    EXPECT_TRUE(items_along_chain_remove(d, chain, &list));
    EXPECT_EQ(starts_x(list), (std::vector<float>{0, 40, 60}));
    itemlist_free(&list);

    zloop* loop = nullptr;
    loop_new(&loop)->items = rect(0, 0, 10, 10);
    itemlist_append(&list, line_item(2, 0.004f, 4, 0.004f));  // on the loop by 0.005: stays
    itemlist_append(&list, line_item(2, 0.01f, 4, 0.01f));    // inside: goes
    EXPECT_TRUE(items_in_loops_remove(loop, &list));
    ASSERT_EQ(itemlist_count(list), 1);
    EXPECT_FLOAT_EQ(item_as_line(list)->seg.start.y, 0.004f);
    itemlist_free(&list);
    looplist_free(&loop);

    itemlist_append(&list, line_item(10, 0, 10, 4));     // 4 long from the chain: goes
    itemlist_append(&list, line_item(20, 0, 20, 4.5f));  // 4.5 long: stays
    itemlist_append(&list, line_item(30, 0.004f, 40, 0.004f));  // on the chain, long: goes
    items_touching_chain_remove(chain, 4, &list);
    EXPECT_EQ(starts_x(list), (std::vector<float>{20}));
    itemlist_free(&list);

    itemlist_append(&list, line_item(10, 0, 14, 0));  // exactly the limit: stays
    itemlist_append(&list, line_item(20, 0, 23.9f, 0.004f));  // shorter, on it: goes
    items_short_on_chain_remove(4, chain, &list);
    EXPECT_EQ(starts_x(list), (std::vector<float>{10}));
    itemlist_free(&list);
    itemlist_free(&chain);
    folddesign_build_release(&d);
}

// Take-outs keep the order of the taken items and of the rest.
TEST_F(FaceItemsCasesTest, TakeByPointageKeepsOrder)
{
    zitem* list = nullptr;
    for (int k = 0; k < 5; k++) {
        zitem* it = line_item(float(k), 0, float(k), 1);
        it->pointage = int16_t(k % 2 ? 7 : 2);
        itemlist_append(&list, it);
    }
    zitem* taken = items_take_by_pointage(7, &list);
    EXPECT_EQ(starts_x(taken), (std::vector<float>{1, 3}));
    EXPECT_EQ(starts_x(list), (std::vector<float>{0, 2, 4}));
    itemlist_free(&taken);
    itemlist_free(&list);
}

// A cut drawn as a bezier lying along the fold is a cut line under it as a
// straight one is.
TEST_F(FaceItemsCasesTest, BezierCutUnderAFold)
{
    zitemtree* d1 = add_design_section(1, 100);
    zitem* straight = line_item(0, 0.003f, 10, 0.003f);
    straight->line = 100;
    itemtree_insert_item(doc_, &straight, d1);
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    item_as_bezier(b)->start = {10, 0};
    item_as_bezier(b)->control1 = {13, 0};
    item_as_bezier(b)->control2 = {17, 0};
    item_as_bezier(b)->end = {20, 0};
    b->type = 1;
    b->line = 200;
    itemtree_insert_item(doc_, &b, child(unfolded(), "D1"));
    d1 = child(unfolded(), "D1");
    zitem* fold = line_item(0, 0, 20, 0, 2);
    zitemtree* in = nullptr;
    zitem* got = line_under_fold(d1, fold, &in);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->kind, TBEZIER);
    EXPECT_EQ(in, d1);
    itemlist_free(&fold);
}

// Tear contours along a hole: exactly 100 items of kind 1 are pruned; not
// when one record's fold has the face second, and contours of another kind
// are not counted.
TEST_F(FaceItemsCasesTest, TearContoursPrunedAtAHundred)
{
    struct zcase {
        const char* what;
        bool second_face;  // record 1's fold has the face as its second face
        int kind1;         // kind of record 1's contour
        bool pruned;
    };
    for (const zcase& c : {zcase{"100 items", false, 1, true}, zcase{"face second", true, 1, false},
                           zcase{"kind 2 not counted", false, 2, false}}) {
        zfolddesign* d = folddesign_new();
        zface* face = face_new();
        face->outline = rect(0, 0, 10, 10);
        zloop* hole = nullptr;
        loop_new(&hole)->items = rect(4, 4, 2, 2);
        looplist_append(hole, &face->holes);
        face_append(face, &d->faces);
        zface* other = face_new();
        face_append(other, &d->faces);
        zfold* folds[2];
        zfoldlink links[2];
        for (int k = 0; k < 2; k++) {
            folds[k] = fold_new();
            folds[k]->face1 = k == 1 && c.second_face ? other : face;
            folds[k]->face2 = k == 1 && c.second_face ? face : other;
            links[k] = {folds[k], nullptr, 0};
            zcontour* t = contour_new();
            t->kind = int16_t(k == 1 ? c.kind1 : 1);
            for (int i = 0; i < 50; i++)
                itemlist_append(&t->items, line_item(4 + 0.04f * i, 4.005f, 4 + 0.04f * (i + 1), 4.005f));
            contourlist_append(t, &links[k].contours);
        }
        tear_hole_contours_prune(d, links, 2);
        for (zfoldlink& l : links) {
            EXPECT_EQ(contourlist_count(l.contours), c.pruned ? 0 : 1) << c.what;
            contourlist_free(&l.contours);
        }
        for (zfold* f : folds)
            fold_free(&f);
        folddesign_build_release(&d);
    }
}

// A perforation near a curved (bezier) fold line stays one; far from it,
// it becomes a cut with pointage 0. Contours are taken by their first
// item's pointage, in order.
TEST_F(FaceItemsCasesTest, PerforationNearABezierFoldAndContourTakeOut)
{
    zfolddesign* d = folddesign_new();
    zfold* f = fold_new();
    item_new(&f->line_item, TBEZIER);
    item_as_bezier(f->line_item)->start = {0, 0};
    item_as_bezier(f->line_item)->control1 = {10, 10};
    item_as_bezier(f->line_item)->control2 = {20, 10};
    item_as_bezier(f->line_item)->end = {30, 0};
    f->line_item->type = 2;
    fold_append(f, &d->folds);
    zitem* list = nullptr;
    itemlist_append(&list, line_item(14, 7.55f, 16, 7.55f, 3));  // top of the curve (7.5) 0.05 off
    itemlist_append(&list, line_item(14, 7.7f, 16, 7.7f, 3));    // 0.2 off
    list->link->pointage = 5;
    items_perf_to_cut_far(d, list);
    EXPECT_EQ(list->type, 3);
    EXPECT_EQ(list->link->type, 1);
    EXPECT_EQ(list->link->pointage, 0);
    itemlist_free(&list);
    folddesign_build_release(&d);

    zcontour* all = nullptr;
    for (int k = 0; k < 4; k++) {
        zcontour* c = contour_new();
        c->items = line_item(float(k), 0, float(k), 1);
        c->items->pointage = int16_t(k == 1 || k == 3 ? 9 : 0);
        contourlist_append(c, &all);
    }
    zcontour* taken = contours_take_by_pointage(9, &all);
    ASSERT_EQ(contourlist_count(taken), 2);
    EXPECT_FLOAT_EQ(item_as_line(taken->items)->seg.start.x, 1);
    EXPECT_FLOAT_EQ(item_as_line(taken->next->items)->seg.start.x, 3);
    EXPECT_EQ(contourlist_count(all), 2);
    contourlist_free(&taken);
    contourlist_free(&all);
}

}  // namespace
