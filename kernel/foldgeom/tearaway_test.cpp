// Tests of the tear-away pieces: flat cartons with tear lines converted into
// a whole folded design and one design per piece, the pieces ordered by area
// with their faces and the folds between them, equal fold names numbered
// across a set, and the region splits and searches on hand-made designs.

#include "kernel/foldgeom/tearaway_base_face.h"
#include "kernel/foldgeom/tearaway_designs.h"
#include "kernel/foldgeom/tearaway_pieces.h"
#include "kernel/fold3d/crease_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/model/item_tree.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_setup.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/foldgeom/face_items.h"
#include "kernel/foldgeom/outline_oracle.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/var_access.h"

namespace {

class TearawayTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        flat_ = doc_new();
        flat_->unit = 1.0f;
        flat_->open = 1;
        flat_->in_use = 1;
        flat_->root = section_node_new("");
        sec_ = itemtree_node_new();
        section_name_insert(sec_, "S", 100, flat_->root);
        current_doc_set(doc_);
    }
    void TearDown() override
    {
        itemlist_free(&problems_);
        itemlist_free(&second_);
        itemlist_free(&third_);
        doc_free(flat_);
        Fold3dTest::TearDown();
    }
    int add(float x0, float y0, float x1, float y1, int type = 1)
    {
        zitem* it = line_item(x0, y0, x1, y1, type);
        it->line = static_cast<int16_t>(next_line_);
        next_line_ += 100;
        itemtree_insert_item(flat_, &it, sec_);
        return next_line_ - 100;
    }
    // A 100 x 50 carton of two panels with a crease at x = 50.
    int carton()
    {
        add(0, 0, 100, 0);
        add(100, 0, 100, 50);
        add(100, 50, 0, 50);
        add(0, 50, 0, 0);
        return add(50, 0, 50, 50, 2);
    }
    static std::string label(int line)
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "(S,%4.2f)", line / 100.0);
        return buf;
    }
    void define(const std::string& n)
    {
        for (size_t p = n.find('.'); p != std::string::npos; p = n.find('.', p + 1))
            var_define(flat_, n.substr(0, p + 1).c_str());
        msgcode_clear();
    }
    void real(const std::string& n, float v)
    {
        define(n);
        ASSERT_NE(var_set_real(flat_, n.c_str(), v), 0) << n;
    }
    void text(const std::string& n, const std::string& v)
    {
        define(n);
        ASSERT_NE(var_set_string(flat_, n.c_str(), v.c_str()), 0) << n;
    }
    // Draws the lines as tear lines: perforations named among the "TEAR"
    // labels (a plain cut inside the design is named by no label).
    void tears(const std::vector<std::array<float, 4>>& lines)
    {
        real("FOLDA.NTEAR", static_cast<float>(lines.size()));
        int k = 1;
        for (const auto& l : lines)
            text("FOLDA.TEAR.I" + std::to_string(k++) + "$", label(add(l[0], l[1], l[2], l[3], 3)));
    }
    zfolddesign* convert(bool skip_face_sections = true)
    {
        status_ = 0;
        incomplete_ = 0;
        return fold_convert_to_3d(doc_, flat_, 1, true, 0, skip_face_sections, nullptr, &status_, &problems_,
                                  &second_, &third_, &incomplete_);
    }
    std::vector<zfolddesign*> designs() const
    {
        std::vector<zfolddesign*> v;
        for (zfolddesign* d = doc_->fold->designs; d; d = d->next)
            v.push_back(d);
        return v;
    }
    static int count_faces(const zfolddesign* d)
    {
        int n = 0;
        for (const zface* f = d->faces; f; f = f->next)
            n++;
        return n;
    }
    static int count_folds(const zfolddesign* d)
    {
        int n = 0;
        for (const zfold* f = d->folds; f; f = f->next)
            n++;
        return n;
    }
    static double faces_area(const zfolddesign* d)
    {
        double a = 0;
        for (const zface* f = d->faces; f; f = f->next)
            a += path_signed_area(f->outline);
        return a;
    }

    zdoc_tag* flat_ = nullptr;
    zitemtree* sec_ = nullptr;
    int next_line_ = 100;
    zitem* problems_ = nullptr;
    zitem* second_ = nullptr;
    zitem* third_ = nullptr;
    int32_t status_ = 0;
    int32_t incomplete_ = 0;
};

TEST_F(TearawayTest, TearStripAcrossACartonGivesOnePieceDesignEachLargestFirst)
{
    carton();
    tears({{0, 20, 100, 20}});
    zfolddesign* first = convert();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(status_, 0);
    const auto all = designs();
    ASSERT_EQ(all.size(), 3u);

    // The whole design stays as it was and heads the set.
    EXPECT_EQ(all[0]->piece_index, 0);
    EXPECT_EQ(all[0]->piece_count, 2);
    EXPECT_EQ(all[0]->tear_set, 1);
    EXPECT_EQ(count_faces(all[0]), 2);
    EXPECT_EQ(all[0]->piece_regions, nullptr);
    EXPECT_FLOAT_EQ(all[0]->tearaway_value, 0.0f);

    // The upper piece (100 x 30) before the lower one (100 x 20); each keeps
    // both panels and the part of the crease between them.
    const float areas[] = {3000, 2000};
    const float fold_lengths[] = {30, 20};
    for (int k = 1; k <= 2; k++) {
        const zfolddesign* p = all[static_cast<size_t>(k)];
        SCOPED_TRACE(k);
        EXPECT_EQ(p->piece_index, k);
        EXPECT_EQ(p->piece_count, 2);
        EXPECT_EQ(p->piece_regions, nullptr);
        EXPECT_EQ(p->tear_set, 1);
        EXPECT_FLOAT_EQ(p->tearaway_value, 0.5f);
        EXPECT_EQ(p->source_design, p);
        EXPECT_EQ(p->position, k + 1);
        EXPECT_EQ(count_faces(p), 2);
        EXPECT_NEAR(faces_area(p), areas[k - 1], 0.5);
        // Rectangles: the tear line's halves where the trace began are one side.
        for (const zface* face = p->faces; face; face = face->next)
            EXPECT_EQ(itemlist_count(face->outline), 4);
        ASSERT_EQ(count_folds(p), 1);
        const zfold* f = p->folds;
        EXPECT_NEAR(itemlist_length(f->line_item), fold_lengths[k - 1], 1e-3);
        EXPECT_NEAR(f->end1.x, 50, 1e-3);
        EXPECT_NEAR(f->end2.x, 50, 1e-3);
        EXPECT_NE(f->face1, f->face2);
        EXPECT_EQ(p->nfolds, 1);
        ASSERT_NE(p->section, nullptr);
    }
}

TEST_F(TearawayTest, TearLinesThatDoNotCutThePiecesApart)
{
    struct zcase {
        const char* what;
        std::vector<std::array<float, 4>> lines;
        int pieces;   // piece_count of the whole design
    };
    const zcase cases[] = {
        // Across one panel only: both halves hang on the crease to the other panel.
        {"one panel", {{0, 20, 50, 20}}, 1},
        // Stopping 2 short of the cut lines at both ends still tears across.
        {"short of the cuts", {{2, 20, 98, 20}}, 2},
        // Two strips: three pieces.
        {"two lines", {{0, 15, 100, 15}, {0, 35, 100, 35}}, 3},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        carton();
        tears(c.lines);
        ASSERT_NE(convert(), nullptr);
        const auto all = designs();
        ASSERT_EQ(all.size(), static_cast<size_t>(1 + c.pieces));
        EXPECT_EQ(all[0]->piece_count, c.pieces);
        double sum = 0;
        for (size_t k = 1; k < all.size(); k++)
            sum += faces_area(all[k]);
        EXPECT_NEAR(sum, 5000, 1);
    }
}

TEST_F(TearawayTest, NoTearLineMakesNoPieces)
{
    // A crease meeting no cut line is in the contour list but tears nothing.
    carton();
    add(20, 10, 20, 30, 2);
    ASSERT_NE(convert(), nullptr);
    const auto all = designs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->piece_count, 0);
    EXPECT_EQ(all[0]->tear_set, 0);

    EXPECT_EQ(tearaway_pieces_find(doc_, nullptr, nullptr, all[0]), nullptr);
    EXPECT_EQ(all[0]->piece_count, 0);
}

TEST_F(TearawayTest, EqualFoldNamesAreNumberedAlongTheSourceFold)
{
    const int crease = carton();
    real("FOLDA.NFOLDS", 1);
    text("FOLDA.I1$", label(crease));
    tears({{0, 15, 100, 15}, {0, 35, 100, 35}});
    ASSERT_NE(convert(), nullptr);
    const auto all = designs();
    ASSERT_EQ(all.size(), 4u);
    ASSERT_NE(all[0]->folds, nullptr);
    ASSERT_NE(all[0]->folds->name, nullptr);
    const std::string name = all[0]->folds->name;
    EXPECT_EQ(name.find('#'), std::string::npos);
    // The middle strip is the largest piece; the numbers follow the source
    // fold's line from its first end.
    const zfold* src = all[0]->folds;
    for (size_t k = 1; k < 4; k++) {
        ASSERT_NE(all[k]->folds, nullptr);
        ASSERT_NE(all[k]->folds->name, nullptr);
        const zcoord_tag m = all[k]->folds->mid;
        const float along = (m.x - src->end1.x) * src->dir.x + (m.y - src->end1.y) * src->dir.y;
        const int place = along < 15 ? 1 : along < 35 ? 2 : 3;
        EXPECT_EQ(std::string(all[k]->folds->name), name + "#" + std::to_string(place)) << k;
    }
}

TEST_F(TearawayTest, InnerFoldSplitsTheRegionItCrosses)
{
    zregion* r = tearregion_new();
    zface* face = face_new();
    face->outline = rect(0, 0, 40, 20);
    r->face = face;
    r->path = rect(0, 0, 40, 20);
    itemlist_extent(r->path, &r->extent);
    zfold* inner = fold_new();
    inner->line_item = line_item(10, 0, 10, 20, 2);

    regions_split_by_inner_folds(inner, &r);
    ASSERT_NE(r->next, nullptr);
    EXPECT_EQ(r->next->next, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(r->path)) + std::fabs(path_signed_area(r->next->path)), 800, 1e-2);
    EXPECT_NEAR(std::fmin(std::fabs(path_signed_area(r->path)), std::fabs(path_signed_area(r->next->path))), 200,
                1e-2);
    ASSERT_NE(r->folds, nullptr);
    ASSERT_NE(r->next->folds, nullptr);
    EXPECT_EQ(r->folds->order, r->next->folds->order);

    // A fold ending inside the region splits nothing.
    zfold* short_fold = fold_new();
    short_fold->line_item = line_item(30, 0, 30, 10, 2);
    zregion* whole = tearregion_new();
    whole->face = face;
    whole->path = rect(0, 0, 40, 20);
    itemlist_extent(whole->path, &whole->extent);
    regions_split_by_inner_folds(short_fold, &whole);
    EXPECT_EQ(whole->next, nullptr);

    tearregionlist_free(&r);
    tearregionlist_free(&whole);
    foldlist_free(&inner);
    foldlist_free(&short_fold);
    itemlist_free(&face->outline);
    face_free(&face);
}

// Every item of a region's path starts where the one before it ends, the
// first where the last ends.
static bool path_closed(const zitem* path)
{
    const zitem* last = path;
    while (last && last->link)
        last = last->link;
    for (const zitem* it = path; it; it = it->link) {
        const zitem* next = it->link ? it->link : path;
        const zcoord_tag e = item_end_point_val(it), s = item_start_point_val(next);
        if (std::hypot(e.x - s.x, e.y - s.y) > 0.005f)
            return false;
    }
    return last != nullptr;
}

TEST_F(TearawayTest, InnerFoldShortOfThePathIsCarriedOntoItAndClosesBothParts)
{
    // Fold lines ending 0.03 short of a 40 x 20 region: straight across, and
    // slanted (its produced line meets the bottom left of the foot of its end).
    struct zcase {
        const char* what;
        zcoord_tag a, b;
        zcoord_tag bottom;   // where the produced line meets y = 0
    };
    const zcase cases[] = {
        {"straight", {10, 0.03f}, {10, 19.97f}, {10, 0}},
        {"slanted", {10, 0.03f}, {14, 19.97f}, {10 - 4 * 0.03f / 19.94f, 0}},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        zregion* r = tearregion_new();
        zface* face = face_new();
        face->outline = rect(0, 0, 40, 20);
        r->face = face;
        r->path = rect(0, 0, 40, 20);
        itemlist_extent(r->path, &r->extent);
        zfold* inner = fold_new();
        inner->line_item = line_item(c.a.x, c.a.y, c.b.x, c.b.y, 2);

        regions_split_by_inner_folds(inner, &r);
        ASSERT_NE(r->next, nullptr);
        EXPECT_TRUE(path_closed(r->path));
        EXPECT_TRUE(path_closed(r->next->path));
        EXPECT_NEAR(std::fabs(path_signed_area(r->path)) + std::fabs(path_signed_area(r->next->path)), 800, 1e-2);
        // The shared fold runs from the bottom edge to the top edge.
        ASSERT_NE(r->folds, nullptr);
        const zitem* fl = r->folds->line_item;
        ASSERT_NE(fl, nullptr);
        const zcoord_tag s = item_start_point_val(fl);
        EXPECT_NEAR(s.x, c.bottom.x, 1e-4);
        EXPECT_NEAR(s.y, 0, 1e-4);
        EXPECT_NEAR(item_end_point_val(fl).y, 20, 1e-4);

        tearregionlist_free(&r);
        foldlist_free(&inner);
        itemlist_free(&face->outline);
        face_free(&face);
    }
}

TEST_F(TearawayTest, TearChainsAlongOrInsideCurvedFoldsAreNotTorn)
{
    // Two faces side by side joined by a curved fold at x = 50, a third face
    // beyond joined by a straight one at x = 100.
    zfolddesign* d = folddesign_new();
    zface* a = face_new();
    zface* b = face_new();
    zface* c = face_new();
    a->outline = rect(0, 0, 50, 50);
    b->outline = rect(50, 0, 50, 50);
    c->outline = rect(100, 0, 50, 50);
    a->next = b;
    b->next = c;
    d->faces = a;
    zfold* curved = fold_new();
    curved->edge_kind = 2;
    curved->face1 = a;
    curved->face2 = b;
    curved->mid = {50, 25};
    zfold* straight = fold_new();
    straight->face1 = b;
    straight->face2 = c;
    straight->mid = {100, 25};
    curved->next = straight;
    d->folds = curved;

    struct zcase {
        const char* what;
        std::array<float, 4> line;
        bool kept;
    } cases[] = {
        {"along the curved fold", {50.2f, 0, 50.2f, 50}, false},
        {"inside a face of the curved fold", {10, 10, 40, 10}, false},
        {"across the face beyond", {110, 10, 140, 10}, true},
        {"along the straight fold", {100.1f, 0, 100.1f, 50}, true},
    };
    for (const zcase& k : cases) {
        SCOPED_TRACE(k.what);
        zcontour* chains = contour_new();
        chains->items = line_item(k.line[0], k.line[1], k.line[2], k.line[3], 1);
        tear_chains_drop_on_curved_folds(d, &chains);
        EXPECT_EQ(chains != nullptr, k.kept);
        contourlist_free(&chains);
    }
    for (zface* f = d->faces; f; f = f->next)
        itemlist_free(&f->outline);
    folddesignlist_free(&d, 0);
}

TEST_F(TearawayTest, FoldLineIsTrimmedToItsFirstFace)
{
    zface* face = face_new();
    face->outline = rect(0, 0, 40, 20);
    struct zcase {
        const char* what;
        std::array<float, 4> line;
        int pieces;
        std::array<float, 4> ends;
    } cases[] = {
        {"crossing both sides", {10, -5, 10, 25}, 1, {10, 0, 10, 20}},
        {"crossing one side", {20, 10, 20, 30}, 1, {20, 10, 20, 20}},
        {"inside", {5, 5, 30, 5}, 1, {5, 5, 30, 5}},
        // Wholly outside: split where it crosses nothing, so kept as drawn.
        {"outside", {50, -5, 50, 25}, 1, {50, -5, 50, 25}},
    };
    for (const zcase& k : cases) {
        SCOPED_TRACE(k.what);
        zfold* f = fold_new();
        f->face1 = face;
        f->line_item = line_item(k.line[0], k.line[1], k.line[2], k.line[3], 2);
        f->end1 = {k.line[0], k.line[1]};
        f->end2 = {k.line[2], k.line[3]};
        fold_line_trim_to_face(f);
        EXPECT_EQ(itemlist_count(f->line_item), k.pieces);
        EXPECT_NEAR(f->end1.x, k.ends[0], 1e-3);
        EXPECT_NEAR(f->end1.y, k.ends[1], 1e-3);
        EXPECT_NEAR(f->end2.x, k.ends[2], 1e-3);
        EXPECT_NEAR(f->end2.y, k.ends[3], 1e-3);
        EXPECT_NEAR(itemlist_length(f->line_item),
                    std::hypot(k.ends[2] - k.ends[0], k.ends[3] - k.ends[1]), 1e-3);
        foldlist_free(&f);
    }
    // A line running out of the face and back in keeps the outer stretch
    // between its first and last inner pieces, split at the crossings.
    zfold* f = fold_new();
    f->face1 = face;
    f->line_item = line_item(-5, 10, 45, 10, 2);
    itemlist_append(&f->line_item, line_item(45, 10, 45, 30, 2));
    fold_line_trim_to_face(f);
    EXPECT_EQ(itemlist_count(f->line_item), 1);
    EXPECT_NEAR(f->end1.x, 0, 1e-3);
    EXPECT_NEAR(f->end2.x, 40, 1e-3);
    foldlist_free(&f);
    itemlist_free(&face->outline);
    face_free(&face);
}

TEST_F(TearawayTest, PieceFacesTakeThePrintAndGlueAreasOfTheirSourceFace)
{
    carton();
    tears({{0, 20, 100, 20}});
    ASSERT_NE(convert(), nullptr);
    const auto all = designs();
    ASSERT_EQ(all.size(), 3u);
    zfolddesign* src = all[0];

    // Each source panel gets a print tree holding one line at its own x, and
    // a glue area: the left one inside the upper strip, the right one
    // across the tear line.
    std::vector<zitemtree*> prints;
    std::vector<zitemtree*> saved;
    for (zface* g = src->faces; g; g = g->next) {
        zsize_tag b;
        itemlist_extent(g->outline, &b);
        zitem* mark = line_item(b.xmin + 1, 40, b.xmin + 2, 40, 1);
        prints.push_back(section_build_sequential(doc_, mark));
        saved.push_back(g->print);
        g->print = prints.back();
        zgluearea* area = glue_area_new();
        area->face = g;
        area->design = src;
        area->contour = b.xmin < 25 ? rect(5, 30, 10, 10) : rect(60, 10, 10, 20);
        area->items = itemlist_copy(area->contour);
        area->hinge = src->folds;   // a fold of the source design
        std::snprintf(area->name, sizeof area->name, "Glue1");
        area->next = src->glue_areas;
        src->glue_areas = area;
        area->face_next = g->glue_area;
        g->glue_area = area;
        // A joined area (it has its glue fold) inside the upper strip stays
        // on the source.
        if (b.xmin < 25) {
            zgluearea* joined = glue_area_new();
            joined->face = g;
            joined->design = src;
            joined->contour = rect(8, 32, 4, 4);
            joined->glue_fold = src->folds;
            std::snprintf(joined->name, sizeof joined->name, "Glue2");
            joined->next = src->glue_areas;
            src->glue_areas = joined;
            joined->face_next = g->glue_area;
            g->glue_area = joined;
        }
    }
    for (size_t k = 1; k < 3; k++) {
        piece_faces_copy_print(doc_, src, all[k]);
        for (zface* t = all[k]->faces; t; t = t->next) {
            SCOPED_TRACE(k);
            zsize_tag b;
            itemlist_extent(t->outline, &b);
            ASSERT_NE(t->print, nullptr);
            zitem* items = nullptr;
            section_item_list(t->print, &items);
            ASSERT_NE(items, nullptr);
            EXPECT_NEAR(item_start_point_val(items).x, b.xmin + 1, 1e-3);

            for (const zface* g = src->faces; g; g = g->next)
                piece_glue_areas_copy(doc_, src, g, all[k], t);
        }
    }
    // Only the upper piece's left face takes the left panel's area.
    int copied = 0;
    for (size_t k = 1; k < 3; k++)
        for (const zgluearea* a = all[k]->glue_areas; a; a = a->next) {
            copied++;
            EXPECT_EQ(a->design, all[k]);
            EXPECT_EQ(a->partner, nullptr);
            EXPECT_EQ(a->hinge, nullptr) << "the source's fold is not the piece's";
            EXPECT_STREQ(a->name, "Glue1");
            for (const zface* g = src->faces; g; g = g->next)
                EXPECT_NE(a->contour, g->glue_area->contour);
            EXPECT_EQ(a->face->glue_area, a);
            zsize_tag b;
            itemlist_extent(a->face->outline, &b);
            EXPECT_LT(b.xmin, 25);
            EXPECT_GT(b.ymax, 45);
        }
    EXPECT_EQ(copied, 1);
    size_t i = 0;
    for (zface* g = src->faces; g; g = g->next, i++) {
        g->print = saved[i];
        itemtree_free(&prints[i]);
    }
}

TEST_F(TearawayTest, TearingRulesAlongATearContourGetTheirTearGap)
{
    zfolddesign* d = folddesign_new();
    zcontour* tear = contour_new();
    tear->items = line_item(0, 0, 20, 0, 4);
    tear->items->pointage = 4;
    d->tear_contours = tear;
    struct zcase {
        const char* what;
        float length;
        int type;
        float y;         // offset from the tear contour
        int pieces;
    } cases[] = {
        {"5.1 long", 5.1f, 4, 0, 3},
        {"exactly 5", 5.0f, 4, 0, 1},
        {"rule type 9", 8, 9, 0.01f, 3},
        {"away from the contour", 8, 4, 0.05f, 1},
        {"a cut", 8, 1, 0, 1},
    };
    for (const zcase& k : cases) {
        SCOPED_TRACE(k.what);
        zitem* items = line_item(1, k.y, 1 + k.length, k.y, k.type);
        itemlist_append(&items, line_item(1 + k.length, k.y, 1 + k.length, 10, k.type));
        tear_gap_mark(d, items);
        ASSERT_EQ(itemlist_count(items), k.pieces + 1);
        EXPECT_NEAR(itemlist_length(items), k.length + 10 - k.y, 1e-3);
        if (k.pieces == 3) {
            const zitem* mid = items->link;
            EXPECT_EQ(mid->type, 105);
            EXPECT_NEAR(item_length(mid), 0.5f, 1e-4);
            EXPECT_NEAR(item_start_point_val(mid).x, 1 + (k.length - 0.5f) / 2, 1e-4);
            EXPECT_EQ(items->type, k.type);
            EXPECT_EQ(mid->link->type, k.type);
        }
        itemlist_free(&items);
    }
    folddesign_free(&d);
}

TEST_F(TearawayTest, TearLinesEndingOnAWindowTearThroughIt)
{
    // A 10 x 10 window in the left panel; tear lines run from the bottom
    // edge up to it and on from it to the top edge at x = 25.
    carton();
    add(20, 20, 30, 20);
    add(30, 20, 30, 30);
    add(30, 30, 20, 30);
    add(20, 30, 20, 20);
    tears({{25, 0, 25, 20}, {25, 30, 25, 50}});
    ASSERT_NE(convert(false), nullptr);
    ASSERT_EQ(status_, 0);
    const auto all = designs();
    ASSERT_EQ(all.size(), 3u);
    ASSERT_NE(all[0]->faces, nullptr);
    // The source face holds the window.
    bool window = false;
    for (const zface* f = all[0]->faces; f; f = f->next)
        window = window || f->holes != nullptr;
    EXPECT_TRUE(window);
    // The strip left of the tear (25 x 50 less half the window) comes off;
    // the rest hangs on the crease.
    EXPECT_NEAR(faces_area(all[1]), 3700, 1);
    EXPECT_NEAR(faces_area(all[2]), 1200, 1);
    EXPECT_EQ(count_faces(all[2]), 1);
    EXPECT_EQ(count_faces(all[1]), 2);
}

TEST_F(TearawayTest, TearLinesStoppingShortOfAWindowTearThroughIt)
{
    // A 10 x 10 window in the left panel; tear lines at x = 25 come from
    // the bottom edge and from the top edge and stop short of it. A gap
    // below 4 between a tear line and the window is closed like one to the
    // outline, and the strip left of x = 25 comes off; a wider gap leaves
    // the panel whole.
    struct zcase {
        const char* what;
        std::vector<std::array<float, 4>> lines;
        int pieces;
    };
    const zcase cases[] = {
        {"both 2 short", {{25, 0, 25, 18}, {25, 32, 25, 50}}, 2},
        {"one 3.5 short", {{25, 0, 25, 16.5f}, {25, 30, 25, 50}}, 2},
        {"one 5 short", {{25, 0, 25, 15}, {25, 30, 25, 50}}, 1},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        carton();
        add(20, 20, 30, 20);
        add(30, 20, 30, 30);
        add(30, 30, 20, 30);
        add(20, 30, 20, 20);
        tears(c.lines);
        ASSERT_NE(convert(false), nullptr);
        ASSERT_EQ(status_, 0);
        const auto all = designs();
        ASSERT_EQ(all.size(), static_cast<size_t>(1 + c.pieces));
        EXPECT_EQ(all[0]->piece_count, c.pieces);
        if (c.pieces == 2) {
            EXPECT_NEAR(faces_area(all[1]), 3700, 1);
            EXPECT_NEAR(faces_area(all[2]), 1200, 1);
        } else {
            EXPECT_NEAR(faces_area(all[1]), 5000, 1);  // the outlines, the window not taken off
        }
    }
}

TEST_F(TearawayTest, ChainsTurnBackWhenTheyLeaveAPointInOppositeDirections)
{
    zitem* r = line_item(0, 0, 10, 0);
    zitem* ahead = line_item(10, 0, 20, 0);
    zitem* back = line_item(10, 0, 2, 0.5f);
    zitem* square = line_item(10, 0, 10, 10);
    EXPECT_TRUE(chains_turn_back(r, ahead, {10, 0}, 0.5f));
    EXPECT_FALSE(chains_turn_back(r, back, {10, 0}, 0.5f));
    EXPECT_FALSE(chains_turn_back(r, square, {10, 0}, 0.5f));
    for (zitem* l : {r, ahead, back, square})
        item_free(&l);
}

TEST_F(TearawayTest, BridgesRunThroughSparePiecesAndBackOutOfDeadEnds)
{
    auto pieces = [&](const std::vector<std::array<float, 4>>& lines) {
        zcontour* list = nullptr;
        for (const auto& l : lines) {
            zcontour* c = contour_new();
            c->items = line_item(l[0], l[1], l[2], l[3]);
            contour_box_update(c);
            contourlist_append(c, &list);
        }
        return list;
    };
    // A dead end nearer to the start than the way on, a piece drawn the
    // wrong way round, and a gap of 1 to close at each joint.
    zcontour* list = pieces({{0.5f, 0.5f, -1, 3}, {5, 0, 1, 0}, {6, 0, 9, 0}});
    zitem* bridge = contour_bridge(list, {0, 0}, {10, 0});
    ASSERT_NE(bridge, nullptr);
    EXPECT_NEAR(itemlist_length(bridge), 10, 1e-4);
    EXPECT_NEAR(item_start_point_val(bridge).x, 0, 1e-4);
    zitem* last = bridge;
    while (last->link)
        last = last->link;
    EXPECT_NEAR(item_end_point_val(last).x, 10, 1e-4);
    for (const zitem* it = bridge; it; it = it->link)
        EXPECT_NEAR(item_start_point_val(it).y, 0, 1e-4);
    EXPECT_EQ(contourlist_count(list), 3);
    itemlist_free(&bridge);
    // Too far apart, or no gap at all: no bridge.
    EXPECT_EQ(contour_bridge(list, {0, 0}, {30, 0}), nullptr);
    EXPECT_EQ(contour_bridge(list, {0, 0}, {0.001f, 0}), nullptr);
    contourlist_free(&list);

    // Two tear chains 3 apart are bridged through a spare piece; a spare
    // piece joining two chain ends becomes a chain.
    zcontour* chains = pieces({{0, 0, 10, 0}, {13, 0, 20, 0}, {0, 20, 0, 10}});
    zcontour* spare = pieces({{10.5f, 0, 12.5f, 0}, {0, 10, 0, 0}, {20, 0, 25, 10}});
    contours_close_paths(&spare, &chains);
    bool bridged = false;
    for (const zcontour* c = chains; c; c = c->next)
        bridged = bridged || (std::fabs(itemlist_length(c->items) - 3) < 1e-3 && c->items->link);
    EXPECT_TRUE(bridged);
    EXPECT_EQ(contourlist_count(spare), 2);
    bool moved = false;
    for (const zcontour* c = chains; c; c = c->next)
        moved = moved || (c->items && !c->items->link && item_start_point_val(c->items).y == 10 &&
                          item_end_point_val(c->items).y == 0);
    EXPECT_TRUE(moved);
    contourlist_free(&chains);
    contourlist_free(&spare);
}

TEST_F(TearawayTest, NewBaseFaceIsPassedToTheOtherPiecesOfTheSet)
{
    carton();
    tears({{0, 20, 100, 20}});
    ASSERT_NE(convert(), nullptr);
    const auto all = designs();
    ASSERT_EQ(all.size(), 3u);
    auto left_face = [](const zfolddesign* d) {
        zface* best = nullptr;
        float xmin = 1e30f;
        for (zface* f = d->faces; f; f = f->next) {
            zsize_tag b;
            itemlist_extent(f->outline, &b);
            if (b.xmin < xmin) {
                xmin = b.xmin;
                best = f;
            }
        }
        return best;
    };
    auto right_face = [&](const zfolddesign* d) {
        for (zface* f = d->faces; f; f = f->next)
            if (f != left_face(d))
                return f;
        return static_cast<zface*>(nullptr);
    };
    ztransform3d moved{};
    matrix3x4_identity(&moved);
    moved.T.x = 7;

    // The whole design's left panel: each piece's left face lies inside it.
    for (size_t k = 1; k < 3; k++) {
        all[k]->base_face = nullptr;
        for (zface* f = all[k]->faces; f; f = f->next)
            f->frame = moved;
    }
    tearaway_base_face_propagate(doc_, all[0], left_face(all[0]), all[0]);
    for (size_t k = 1; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(all[k]->base_face, left_face(all[k]));
        EXPECT_EQ(all[k]->base_face_number, folddesign_face_index(all[k], all[k]->base_face));
        for (const zface* f = all[k]->faces; f; f = f->next)
            EXPECT_FLOAT_EQ(f->frame.T.x, 0.0f);
    }

    // The upper piece's right face: no face of the lower piece lies inside
    // it; the point of the piece farthest from it is the lower left corner,
    // and the face farthest from that, the lower right one, is taken. A
    // piece with a base face keeps it.
    all[2]->base_face = nullptr;
    tearaway_base_face_propagate(doc_, all[1], right_face(all[1]), all[0]);
    EXPECT_EQ(all[2]->base_face, right_face(all[2]));
    EXPECT_EQ(all[1]->base_face, left_face(all[1]));
    all[2]->base_face = left_face(all[2]);
    tearaway_base_face_propagate(doc_, all[1], right_face(all[1]), all[0]);
    EXPECT_EQ(all[2]->base_face, left_face(all[2]));

    // No base face: the other pieces lose theirs, the whole design keeps its.
    zface* whole = all[0]->base_face;
    tearaway_base_face_propagate(doc_, all[1], nullptr, all[0]);
    EXPECT_EQ(all[2]->base_face, nullptr);
    EXPECT_NE(all[1]->base_face, nullptr);
    EXPECT_EQ(all[0]->base_face, whole);
}

TEST_F(TearawayTest, FoldsFollowTheDirectionOfTheirMatchingFolds)
{
    zfolddesign* a = folddesign_new();
    zfolddesign* b = folddesign_new();
    struct zcase {
        float angle;
        float dir_b;
        float want;
    } cases[] = {{0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, {0.005f, -1, 0.005f}};
    for (const zcase& c : cases) {
        zfold* f = fold_new();
        f->line_item = line_item(0, 0, 10, 0, 2);
        f->mid = {5, 0};
        f->dir = {1, 0};
        f->angle_f = c.angle;
        zfold* g = fold_new();
        g->line_item = c.dir_b > 0 ? line_item(0, 0, 10, 0, 2) : line_item(10, 0, 0, 0, 2);
        g->mid = {5, 0};
        g->dir = {c.dir_b, 0};
        a->folds = f;
        b->folds = g;
        folds_follow_direction(a, b);
        EXPECT_FLOAT_EQ(f->angle_f, c.want);
        foldlist_free(&a->folds);
        foldlist_free(&b->folds);
    }
    folddesign_free(&a);
    folddesign_free(&b);
}

TEST_F(TearawayTest, RegionsHoldTogetherAlongACreaseUnlessATearCrossesItsMiddle)
{
    // Two 10 x 10 regions of one face sharing the crease x = 10.
    zfolddesign* d = folddesign_new();
    zface* face = face_new();
    auto region = [&](float x, int side_type, bool right_side) {
        zregion* r = tearregion_new();
        r->face = face;
        itemlist_append(&r->path, line_item(x, 0, x + 10, 0));
        itemlist_append(&r->path, line_item(x + 10, 0, x + 10, 10, right_side ? side_type : 1));
        itemlist_append(&r->path, line_item(x + 10, 10, x, 10));
        itemlist_append(&r->path, line_item(x, 10, x, 0, right_side ? 1 : side_type));
        itemlist_extent(r->path, &r->extent);
        return r;
    };
    struct zcase {
        const char* what;
        int crease_type;
        bool tear_across;
        bool connected;
    } cases[] = {
        {"crease", 2, false, true},
        {"crease of type 8", 8, false, true},
        {"crease with a tear at its middle", 2, true, false},
        {"cut", 1, false, false},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        zregion* a = region(0, c.crease_type, true);
        zregion* b = region(10, c.crease_type, false);
        zcontour* tear = nullptr;
        if (c.tear_across) {
            tear = contour_new();
            tear->items = line_item(5, 5, 15, 5, 1);
        }
        EXPECT_EQ(regions_connected(d, tear, a, b), c.connected);
        // A crease the regions share becomes a fold record of each, paired
        // by their order.
        if (c.connected) {
            ASSERT_NE(a->folds, nullptr);
            ASSERT_NE(b->folds, nullptr);
            EXPECT_EQ(a->folds->order, b->folds->order);
            EXPECT_NEAR(itemlist_length(a->folds->line_item), 10, 1e-3);
        }
        contourlist_free(&tear);
        tearregion_free(&a);
        tearregion_free(&b);
    }
    face_free(&face);
    folddesign_free(&d);
}

TEST_F(TearawayTest, PiecesReadTheAnglesOfTheirNumberedFolds)
{
    // The crease's own entry and one for the piece numbered 2 along it.
    const int crease = carton();
    real("FOLDA.NFOLDS", 2);
    text("FOLDA.I1$", label(crease));
    real("FOLDA.A1", 1.5f);
    text("FOLDA.I2$", label(crease) + "#2");
    real("FOLDA.A2", 0.75f);
    tears({{0, 15, 100, 15}, {0, 35, 100, 35}});
    ASSERT_NE(convert(), nullptr);
    const auto all = designs();
    ASSERT_EQ(all.size(), 4u);
    int seen = 0;
    for (size_t k = 1; k < 4; k++) {
        ASSERT_NE(all[k]->folds, nullptr);
        ASSERT_NE(all[k]->folds->name, nullptr);
        const std::string name = all[k]->folds->name;
        if (name == label(crease) + "#2") {
            EXPECT_FLOAT_EQ(all[k]->folds->bend_angle, 0.75f);
            seen++;
        } else {
            EXPECT_FLOAT_EQ(all[k]->folds->bend_angle, all[0]->folds->bend_angle) << name;
        }
    }
    EXPECT_EQ(seen, 1);
}

TEST_F(TearawayTest, ConstructionContoursTearAlongTheirCutPiecesBridged)
{
    carton();
    ASSERT_NE(convert(), nullptr);
    zfolddesign* d = designs()[0];
    ASSERT_EQ(d->piece_count, 0);
    // A construction line across the carton at y = 25 (code 4: it tears)
    // with cut pieces along it and a gap of 10 between them.
    struct zcase {
        const char* what;
        std::vector<std::array<float, 4>> cuts;
        int pieces;
        int bridges;   // items of rule type 105 in the pieces' outlines
    } cases[] = {
        {"construction line alone", {}, 0, 0},
        {"cut pieces with a gap", {{0, 25, 30, 25}, {40, 25, 100, 25}}, 2, 2},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        zcontour* contour = contour_new();
        contour->items = line_item(0, 25, 100, 25, 13);
        contour->items->pointage = 4;
        for (const auto& l : c.cuts)
            itemlist_append(&contour->items, line_item(l[0], l[1], l[2], l[3], 1));
        contour_box_update(contour);
        tearaway_pieces_find(doc_, contour, nullptr, d);
        EXPECT_EQ(d->piece_count, c.pieces);
        int bridges = 0;
        for (int k = 0; k < d->piece_count; k++)
            for (const zregion* r = d->piece_regions[k]; r; r = r->next)
                for (const zitem* it = r->path; it; it = it->link)
                    bridges += it->type == 105;
        EXPECT_EQ(bridges, c.bridges);
        folddesign_pieces_free(d);
        d->piece_count = 0;
        contourlist_free(&contour);
    }
}

TEST_F(TearawayTest, BreaksAreBridgedAlongTheParallelOfTheReference)
{
    zitem* reference = line_item(0, 0, 100, 0, 13);
    struct zcase {
        const char* what;
        std::vector<std::array<float, 4>> chain;
        int pointage;
        int items;
        bool collected;
    } cases[] = {
        // Pieces 2 above the reference: out, along at 2, back (here straight on).
        {"two breaks at one offset", {{0, 2, 20, 2}, {30, 2, 50, 2}, {60, 2, 80, 2}}, 0, 5, true},
        // Ends at offsets 1 and 3: out to 2, along, back.
        {"one break, offsets differ", {{0, 1, 20, 1}, {30, 3, 50, 3}}, 0, 5, false},
        {"straight bridges", {{0, 1, 20, 1}, {30, 3, 50, 3}, {60, 3, 80, 3}}, 3, 5, true},
        {"no break", {{0, 2, 20, 2}, {20, 2, 50, 2}}, 0, 2, false},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        reference->pointage = static_cast<int16_t>(c.pointage);
        zitem* chain = nullptr;
        for (const auto& l : c.chain)
            itemlist_append(&chain, line_item(l[0], l[1], l[2], l[3], 1));
        zitem* middles = chain_bridge_offset(&chain, reference, 105);
        EXPECT_EQ(itemlist_count(chain), c.items);
        EXPECT_EQ(middles != nullptr, c.collected);
        // The chain now runs without a break.
        for (const zitem* it = chain; it && it->link; it = it->link)
            EXPECT_LT(std::hypot(item_end_point_val(it).x - item_start_point_val(it->link).x,
                                 item_end_point_val(it).y - item_start_point_val(it->link).y),
                      1e-3);
        for (const zitem* it = middles; it; it = it->link)
            EXPECT_EQ(it->type, 105);
        itemlist_free(&chain);
        itemlist_free(&middles);
    }
    itemlist_free(&reference);
}

// Ends 0.004 apart in x and in y (0.0057 apart) coincide as points do: no
// break, the chain stays as it is. Two breaks at offsets 2 and 2.5 (pieces at
// y = 2, 2 and 3): bridged, but the offsets differ, so nothing is collected;
// the first break (both ends at 2) gets only its middle line, the second
// out, along and back: 3 + 1 + 3 items.
TEST_F(TearawayTest, CoincidingEndsAreNoBreakAndDifferingOffsetsCollectNothing)
{
    zitem* reference = line_item(0, 0, 100, 0, 13);
    zitem* chain = line_item(0, 2, 20, 2, 1);
    itemlist_append(&chain, line_item(20.004f, 2.004f, 50, 2.004f, 1));
    EXPECT_EQ(chain_bridge_offset(&chain, reference, 105), nullptr);
    ASSERT_EQ(itemlist_count(chain), 2);
    EXPECT_FLOAT_EQ(item_end_point_val(chain).x, 20.0f);
    EXPECT_FLOAT_EQ(item_start_point_val(chain->link).x, 20.004f);
    itemlist_free(&chain);

    chain = line_item(0, 2, 20, 2, 1);
    itemlist_append(&chain, line_item(30, 2, 50, 2, 1));
    itemlist_append(&chain, line_item(60, 3, 80, 3, 1));
    EXPECT_EQ(chain_bridge_offset(&chain, reference, 105), nullptr);
    EXPECT_EQ(itemlist_count(chain), 7);
    for (const zitem* it = chain; it && it->link; it = it->link)
        EXPECT_LT(std::hypot(item_end_point_val(it).x - item_start_point_val(it->link).x,
                             item_end_point_val(it).y - item_start_point_val(it->link).y),
                  1e-3);
    itemlist_free(&chain);
    itemlist_free(&reference);
}

TEST_F(TearawayTest, ArcBeforeANarrowBreakFollowsItsPushedEnd)
{
    // An arc from (0, 2) to (20, 2) (sweep 0.4, sagging to y = 1) and a line
    // from (20.5, 2) on, above the reference y = 0: the feet 20 and 20.5 lie
    // 0.5 apart and are pushed to 19.75 and 20.75, the break's ends with them.
    // The arc's end moves to (19.75, 2) as the line's start moves to (20.75,
    // 2): the chain runs on without a break.
    zitem* reference = line_item(0, 0, 100, 0, 13);
    zitem* chain = line_item(0, 2, 20, 2, 1);
    const zcoord_tag a{0, 2}, b{20, 2};
    arc_from_chord(&item_as_line(chain)->seg, &a, &b, 0.4f);
    ASSERT_GT(item_as_line(chain)->seg.radius, 0.0f);
    itemlist_append(&chain, line_item(20.5f, 2, 40, 2, 1));
    zitem* middles = chain_bridge_offset(&chain, reference, 105);
    EXPECT_NEAR(item_end_point_val(chain).x, 19.75f, 1e-3);
    EXPECT_NEAR(item_end_point_val(chain).y, 2.0f, 1e-3);
    EXPECT_GT(item_as_line(chain)->seg.radius, 0.0f);
    for (const zitem* it = chain; it && it->link; it = it->link)
        EXPECT_LT(std::hypot(item_end_point_val(it).x - item_start_point_val(it->link).x,
                             item_end_point_val(it).y - item_start_point_val(it->link).y),
                  1e-3);
    EXPECT_NEAR(item_start_point_val(chain_last(chain)).x, 20.75f, 1e-3);
    itemlist_free(&chain);
    itemlist_free(&middles);
    itemlist_free(&reference);
}

TEST_F(TearawayTest, TearAcrossOneFaceMakesTwoPiecesOfOneSet)
{
    // A 100 x 50 face with a tearing contour (code 4) across it at x = 70.
    add(0, 0, 100, 0);
    add(100, 0, 100, 50);
    add(100, 50, 0, 50);
    add(0, 50, 0, 0);
    ASSERT_NE(convert(), nullptr);
    zfolddesign* d = designs()[0];
    ASSERT_EQ(count_faces(d), 1);
    zcontour* tear = contour_new();
    tear->items = line_item(70, 0, 70, 50, 1);
    tear->items->pointage = 4;
    contour_box_update(tear);
    ASSERT_EQ(tearaway_pieces_find(doc_, tear, nullptr, d), d);
    contourlist_free(&tear);
    ASSERT_EQ(d->piece_count, 2);
    // The 70 wide piece first.
    const float widths[] = {70, 30};
    for (int k = 0; k < 2; k++) {
        double area = 0;
        for (const zregion* r = d->piece_regions[k]; r; r = r->next) {
            EXPECT_EQ(r->group, k);
            area += path_signed_area(r->path);
        }
        EXPECT_NEAR(area, widths[k] * 50, 0.5) << k;
    }
    tearaway_designs_build_all(doc_, 0, d);
    const auto all = designs();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->tear_set, 1);
    for (int k = 1; k <= 2; k++) {
        EXPECT_EQ(all[static_cast<size_t>(k)]->tear_set, 1);
        EXPECT_EQ(all[static_cast<size_t>(k)]->piece_index, k);
        EXPECT_NEAR(faces_area(all[static_cast<size_t>(k)]), widths[k - 1] * 50, 0.5);
    }
}

TEST_F(TearawayTest, TearContourRunningOffACreaseRecutsTheConvertedCarton)
{
    // Three 50 x 50 panels creased at x = 50 and x = 100, converted as drawn.
    // A tearing contour (code 4) starts along the first crease, leaves it at
    // one end of 10..40, bulges to x = 60 and comes back onto it at the other:
    // the bulge moves from the middle panel to the left one, the crease keeps
    // the stretch the contour runs along after its first item, and the left
    // panel tears away from the other two, which stay one piece by their fold.
    struct zcase {
        const char* what;
        bool from_top;
        float kept_from;   // the crease's stretch kept, kept_from .. + 10
    } cases[] = {{"drawn upwards", false, 40}, {"drawn downwards", true, 0}};
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        add(0, 0, 150, 0);
        add(150, 0, 150, 50);
        add(150, 50, 0, 50);
        add(0, 50, 0, 0);
        add(50, 0, 50, 50, 2);
        add(100, 0, 100, 50, 2);
        ASSERT_NE(convert(), nullptr);
        ASSERT_EQ(status_, 0);
        zfolddesign* d = designs()[0];
        ASSERT_EQ(count_faces(d), 3);
        ASSERT_EQ(count_folds(d), 2);

        const float pts[][2] = {{50, 0}, {50, 10}, {60, 25}, {50, 40}, {50, 50}};
        zcontour* tear = contour_new();
        for (int k = 0; k < 4; k++) {
            const int a = c.from_top ? 4 - k : k, b = c.from_top ? 3 - k : k + 1;
            zitem* it = line_item(pts[a][0], pts[a][1], pts[b][0], pts[b][1], k == 0 || k == 3 ? 2 : 1);
            it->pointage = 4;
            itemlist_append(&tear->items, it);
        }
        contour_box_update(tear);
        ASSERT_EQ(tearaway_pieces_find(doc_, tear, nullptr, d), d);
        contourlist_free(&tear);

        // The faces by their left edges: the left one takes the bulge.
        zface* panel[3] = {};
        for (zface* f = d->faces; f; f = f->next) {
            zsize_tag b;
            itemlist_extent(f->outline, &b);
            const int k = static_cast<int>(std::lround(b.xmin / 50));
            ASSERT_TRUE(k >= 0 && k < 3 && !panel[k]) << b.xmin;
            panel[k] = f;
            EXPECT_TRUE(chain_closed(f->outline)) << k;
        }
        const double panel_areas[] = {2650, 2350, 2500};
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(path_signed_area(panel[k]->outline), panel_areas[k], 0.05) << k;
        // The first crease keeps one stretch of 10 between the same faces.
        ASSERT_EQ(count_folds(d), 2);
        int recut = 0;
        for (const zfold* f = d->folds; f; f = f->next) {
            const bool first = std::fabs(f->end1.x - 50) < 1e-3;
            EXPECT_EQ(f->face1, panel[first ? 0 : 1]);
            EXPECT_EQ(f->face2, panel[first ? 1 : 2]);
            if (!first)
                continue;
            recut++;
            EXPECT_EQ(itemlist_count(f->line_item), 1);
            EXPECT_NEAR(std::fmin(f->end1.y, f->end2.y), c.kept_from, 1e-3);
            EXPECT_NEAR(std::fmax(f->end1.y, f->end2.y), c.kept_from + 10, 1e-3);
        }
        EXPECT_EQ(recut, 1);

        // Two pieces: the middle and right panels held by their fold (the
        // larger), then the left panel, torn off along the contour.
        ASSERT_EQ(d->piece_count, 2);
        const std::vector<const zface*> piece_faces[] = {{panel[1], panel[2]}, {panel[0]}};
        for (int k = 0; k < 2; k++) {
            std::vector<const zface*> faces;
            for (const zregion* r = d->piece_regions[k]; r; r = r->next) {
                EXPECT_EQ(r->group, k);
                EXPECT_NEAR(path_signed_area(r->path), path_signed_area(r->face->outline), 0.05);
                faces.push_back(r->face);
            }
            EXPECT_EQ(faces, piece_faces[k]) << k;
        }
        // Their designs: the two panels with the fold between them, and the
        // left panel alone.
        EXPECT_EQ(tearaway_designs_build_all(doc_, 0, d), 0);
        const auto all = designs();
        ASSERT_EQ(all.size(), 3u);
        const int faces[] = {2, 1}, folds[] = {1, 0};
        const double areas[] = {4850, 2650};
        for (int k = 1; k <= 2; k++) {
            const zfolddesign* e = all[static_cast<size_t>(k)];
            EXPECT_EQ(e->tear_set, 1) << k;
            EXPECT_EQ(e->piece_index, k);
            EXPECT_EQ(count_faces(e), faces[k - 1]) << k;
            EXPECT_NEAR(faces_area(e), areas[k - 1], 0.5) << k;
            ASSERT_EQ(count_folds(e), folds[k - 1]) << k;
            if (e->folds) {
                EXPECT_NEAR(e->folds->mid.x, 100, 1e-3);
                EXPECT_NE(e->folds->face1, e->folds->face2);
            }
        }
    }
}

TEST_F(TearawayTest, TearBandStripBecomesAPieceOfItsOwn)
{
    // A 100 x 50 face torn along y = 30 by a rule-4 line with its band 3
    // above it: the strip between the tear line and its offset by the fold
    // offset + 0.5 is cut out of the upper part as a third piece.
    add(0, 0, 100, 0);
    add(100, 0, 100, 50);
    add(100, 50, 0, 50);
    add(0, 50, 0, 0);
    ASSERT_NE(convert(), nullptr);
    zfolddesign* d = designs()[0];
    ASSERT_EQ(count_faces(d), 1);
    zcontour* tear = contour_new();
    tear->items = line_item(0, 30, 100, 30, 4);
    tear->items->pointage = 4;
    contour_box_update(tear);
    zcontour* band = contour_new();
    band->items = line_item(-5, 33, 105, 33, 107);
    contour_box_update(band);
    tear->next = band;
    ASSERT_EQ(tearaway_pieces_find(doc_, tear, nullptr, d), d);
    contourlist_free(&tear);
    const double w = board_fold_offset(d) + 0.5;
    ASSERT_EQ(d->piece_count, 3);
    const double areas[] = {3000, 100 * (20 - w), 100 * w};
    for (int k = 0; k < 3; k++) {
        double area = 0;
        for (const zregion* r = d->piece_regions[k]; r; r = r->next)
            area += path_signed_area(r->path);
        EXPECT_NEAR(area, areas[k], 0.5) << k;
    }
}

TEST_F(TearawayTest, TearGapNextToABandEndIsLeftToTheBand)
{
    // A 100 x 50 face torn along y = 30 by a rule-4 line that stops 2 short
    // of the right edge. Alone, the gap is bridged and the face tears in
    // two; with a tear band ending beside the gap, the gap stays open.
    for (bool with_band : {false, true}) {
        SCOPED_TRACE(with_band ? "band" : "no band");
        add(0, 0, 100, 0);
        add(100, 0, 100, 50);
        add(100, 50, 0, 50);
        add(0, 50, 0, 0);
        ASSERT_NE(convert(), nullptr);
        zfolddesign* d = designs().back();
        zcontour* tear = contour_new();
        tear->items = line_item(0, 30, 98, 30, 4);
        tear->items->pointage = 4;
        contour_box_update(tear);
        if (with_band) {
            zcontour* band = contour_new();
            band->items = line_item(99, 31, 99, 45, 107);
            contour_box_update(band);
            tear->next = band;
        }
        ASSERT_EQ(tearaway_pieces_find(doc_, tear, nullptr, d), d);
        contourlist_free(&tear);
        double largest = 0;
        for (const zregion* r = d->piece_count ? d->piece_regions[0] : nullptr; r; r = r->next)
            largest += path_signed_area(r->path);
        if (!with_band) {
            EXPECT_EQ(d->piece_count, 2);
            EXPECT_NEAR(largest, 3000, 0.5);
        } else {
            EXPECT_NE(d->piece_count, 2) << "the gap beside the band end was bridged";
        }
    }
}

TEST_F(TearawayTest, PiecesDoNotDependOnTheStateOfRecycledContours)
{
    // Two tear lines ending 2 short of the right edge, 1 apart: their ends
    // crowd each other, so only the second round of the gap closing brings
    // them out to the outline. The same design gives the same pieces after
    // the contour pool was filled with records of state 2.
    std::vector<double> areas[2];
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        if (round == 1) {
            std::vector<zcontour*> used;
            for (int k = 0; k < 64; k++) {
                used.push_back(contour_new());
                used.back()->state = 2;
            }
            for (zcontour* c : used)
                contour_release(&c);
        }
        add(0, 0, 100, 0);
        add(100, 0, 100, 50);
        add(100, 50, 0, 50);
        add(0, 50, 0, 0);
        ASSERT_NE(convert(), nullptr);
        zfolddesign* d = designs().back();
        zcontour* tear = contour_new();
        tear->items = line_item(0, 30, 98, 30, 4);
        tear->items->pointage = 4;
        contour_box_update(tear);
        zcontour* second = contour_new();
        second->items = line_item(0, 33, 98, 33, 4);
        second->items->pointage = 4;
        contour_box_update(second);
        tear->next = second;
        ASSERT_EQ(tearaway_pieces_find(doc_, tear, nullptr, d), d);
        contourlist_free(&tear);
        for (int k = 0; k < d->piece_count; k++) {
            double area = 0;
            for (const zregion* r = d->piece_regions[k]; r; r = r->next)
                area += path_signed_area(r->path);
            areas[round].push_back(area);
        }
    }
    // The pool's records go back cleared, for the tests run after this one.
    std::vector<zcontour*> used;
    for (int k = 0; k < 64; k++) {
        used.push_back(contour_new());
        used.back()->state = 0;
    }
    for (zcontour* c : used)
        contour_release(&c);
    ASSERT_EQ(areas[0].size(), areas[1].size());
    for (size_t k = 0; k < areas[0].size(); k++)
        EXPECT_NEAR(areas[0][k], areas[1][k], 0.5) << k;
}

TEST_F(TearawayTest, GroupNumbersAreMadeDenseWhateverTheirSize)
{
    // Numbers at and above 30000 are renumbered like any other.
    const int16_t groups[] = {5, 30000, 32767, 5, 30001, 1};
    const int16_t want[] = {1, 2, 4, 1, 3, 0};
    zregion* list = nullptr;
    zregion** tail = &list;
    for (int16_t g : groups) {
        *tail = tearregion_new();
        (*tail)->group = g;
        tail = &(*tail)->next;
    }
    EXPECT_EQ(region_groups_make_dense(list), 5);
    int k = 0;
    for (const zregion* r = list; r; r = r->next)
        EXPECT_EQ(r->group, want[k++]);
    EXPECT_EQ(region_groups_make_dense(nullptr), 0);
    tearregionlist_free(&list);
}

TEST_F(TearawayTest, TraceJumpsOutlineGapsUpToItsLargestTolerance)
{
    // A 100 x 50 face whose outline leaves a gap on its top edge, a tear
    // line across it at x = 70: the trace retries with wider tolerances
    // until one closes the path past the gap.
    struct zcase {
        float gap;
        std::vector<double> areas;   // of the pieces, largest first
    } cases[] = {{0.0f, {3500, 1500}},
                 {0.05f, {3500, 1500}},
                 {0.5f, {3500, 1500}},
                 {1.2f, {3500, 1500}},
                 // Too wide for any: only the region clear of the gap.
                 {3.0f, {1500}}};
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.gap);
        zfolddesign* d = folddesign_new();
        zface* f = face_new();
        f->outline = line_item(0, 0, 100, 0);
        itemlist_append(&f->outline, line_item(100, 0, 100, 50));
        itemlist_append(&f->outline, line_item(100, 50, 30 + c.gap, 50));
        itemlist_append(&f->outline, line_item(30, 50, 0, 50));
        itemlist_append(&f->outline, line_item(0, 50, 0, 0));
        d->faces = f;
        zcontour* tear = contour_new();
        tear->items = line_item(70, 0, 70, 50, 1);
        tear->items->pointage = 4;
        contour_box_update(tear);
        tearaway_pieces_find(doc_, tear, nullptr, d);
        contourlist_free(&tear);
        ASSERT_EQ(d->piece_count, static_cast<int>(c.areas.size()));
        for (int k = 0; k < d->piece_count; k++) {
            double area = 0;
            for (const zregion* r = d->piece_regions[k]; r; r = r->next)
                area += path_signed_area(r->path);
            EXPECT_NEAR(area, c.areas[static_cast<size_t>(k)], 2.0 * c.gap * 50 + 0.5);
        }
        folddesign_pieces_free(d);
        itemlist_free(&f->outline);
        folddesignlist_free(&d, 0);
    }
}

TEST_F(TearawayTest, NumberedNamesCutAnOldSuffixAndGrowPastTwenty)
{
    // The source design's fold runs along y = 0 from x = 0 to 1000; the
    // pieces' folds of its name lie along it in the order their middles give.
    struct zcase {
        const char* what;
        const char* name;
        const char* base;
        std::vector<float> mids;
    } cases[] = {
        {"old suffix", "FLAP#7", "FLAP", {800, 100, 500}},
        {"hash first", "#5", "#5", {300, 200}},
        {"twenty-five", "SIDE", "SIDE", {}},
    };
    for (int k = 0; k < 25; k++)
        cases[2].mids.push_back(static_cast<float>(990 - 30 * k));
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<zfolddesign*> chain;
        zfolddesign* src = folddesign_new();
        src->tear_set = 3;
        zfold* sf = fold_new();
        sf->name = strdup(c.name);
        sf->line_item = line_item(0, 0, 1000, 0, 2);
        src->folds = sf;
        zfolddesign* last = src;
        for (float m : c.mids) {
            zfolddesign* q = folddesign_new();
            q->tear_set = 3;
            q->piece_index = 1;
            zfold* g = fold_new();
            g->name = strdup(c.name);
            g->mid = {m, 0};
            q->folds = g;
            last->next = q;
            last = q;
        }
        // A design of another set keeps its name.
        zfolddesign* other = folddesign_new();
        other->tear_set = 4;
        zfold* og = fold_new();
        og->name = strdup(c.name);
        other->folds = og;
        last->next = other;

        fold_names_number_pieces(doc_, nullptr, src);
        EXPECT_STREQ(src->folds->name, c.name);
        EXPECT_STREQ(og->name, c.name);
        std::vector<float> sorted = c.mids;
        std::sort(sorted.begin(), sorted.end());
        for (const zfolddesign* q = src->next; q != other; q = q->next) {
            const size_t place = static_cast<size_t>(
                std::find(sorted.begin(), sorted.end(), q->folds->mid.x) - sorted.begin() + 1);
            EXPECT_EQ(std::string(q->folds->name), std::string(c.base) + "#" + std::to_string(place));
        }
        folddesignlist_free(&src, 0);
    }
}

TEST_F(TearawayTest, PieceDesignsTakeSharedLinesOnceAndSourceFoldsOnce)
{
    // On a part line (a tearing rule along a tear-away contour of code 4)
    // the source fold is not taken at all.
    for (bool part_line : {false, true}) {
    SCOPED_TRACE(part_line);
    TearDown();
    SetUp();
    // A 100 x 50 carton with a crease at x = 50: two faces, one fold.
    carton();
    ASSERT_NE(convert(), nullptr);
    zfolddesign* p = designs()[0];
    ASSERT_EQ(count_faces(p), 2);
    ASSERT_EQ(count_folds(p), 1);
    // A second source fold along the same line between the same faces.
    zfold* twin = fold_new();
    twin->face1 = p->folds->face1;
    twin->face2 = p->folds->face2;
    twin->line_item = itemlist_copy(p->folds->line_item);
    twin->end1 = p->folds->end1;
    twin->end2 = p->folds->end2;
    p->folds->next = twin;
    if (part_line) {
        for (zfold* f = p->folds; f; f = f->next)
            for (zitem* it = f->line_item; it; it = it->link)
                it->type = 4;
        zcontour* part = contour_new();
        part->items = line_item(50, -1, 50, 51, 4);
        part->items->pointage = 4;
        part->items->subtype = 4;
        contour_box_update(part);
        p->tear_contours = part;
    }

    // One piece: the left face whole; the right face as two regions split
    // at x = 75 sharing a line of one index.
    zface* left = p->folds->face1;
    zface* right = p->folds->face2;
    zsize_tag lb;
    itemlist_extent(left->outline, &lb);
    if (lb.xmin > 25)
        std::swap(left, right);
    auto region = [&](zface* face, float x, float w, int16_t index) {
        zregion* r = tearregion_new();
        r->face = face;
        r->path = rect(x, 0, w, 50);
        itemlist_extent(r->path, &r->extent);
        if (index > 0) {
            zfold* v = fold_new();
            v->line_item = line_item(75, 0, 75, 50, 2);
            v->order = index;
            r->folds = v;
        }
        return r;
    };
    zregion* a = region(left, 0, 50, 0);
    // Items given to the left region go with its face, which is then printed.
    a->extra = line_item(10, 10, 20, 10, 1);
    a->extra->pointage = 2;
    a->next = region(right, 50, 25, 17);
    a->next->next = region(right, 75, 25, 17);
    p->piece_count = 1;
    p->piece_regions = static_cast<zregion**>(std::calloc(1, sizeof(zregion*)));
    p->piece_regions[0] = a;

    EXPECT_EQ(tearaway_designs_build_all(doc_, 0, p), 0);
    const auto all = designs();
    ASSERT_EQ(all.size(), 2u);
    const zfolddesign* e = all[1];
    EXPECT_EQ(count_faces(e), 3);
    EXPECT_EQ(p->piece_regions, nullptr);
    for (const zface* t = e->faces; t; t = t->next) {
        zsize_tag b;
        itemlist_extent(t->outline, &b);
        EXPECT_EQ(t->print_flag, b.xmax < 51 ? 1 : 0);
    }
    // The crease once (its twin dropped) and the shared line as a flat fold.
    int crease = 0, shared = 0;
    for (const zfold* f = e->folds; f; f = f->next) {
        EXPECT_NE(f->face1, f->face2);
        if (std::fabs(f->mid.x - 50) < 1e-3)
            crease++;
        if (std::fabs(f->mid.x - 75) < 1e-3) {
            shared++;
            EXPECT_FLOAT_EQ(f->bend_angle, geom_pi);
        }
    }
    EXPECT_EQ(crease, part_line ? 0 : 1);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(count_folds(e), part_line ? 1 : 2);
    // The piece's folds are numbered 1, 2, ... in chain order.
    int16_t index = 0;
    for (const zfold* f = e->folds; f; f = f->next)
        EXPECT_EQ(f->order, ++index);
    }
}

TEST_F(TearawayTest, ShortCutBridgingTearConnectorsOffTheSourceOutlineBecomesATearGap)
{
    // The left panel of the carton has a notch 2 wide and 2 deep in its top
    // edge; the piece's region crosses the notch with a straight cut from
    // (31, 50) to (29, 50) whose ends meet tear connectors (205). That cut
    // lies off the source outline between two of its items and is short
    // (2 < 0.1 x 200), so the piece's face takes it as a tear gap (105).
    for (bool connectors : {true, false}) {
        SCOPED_TRACE(connectors);
        TearDown();
        SetUp();
        carton();
        ASSERT_NE(convert(), nullptr);
        zfolddesign* p = designs()[0];
        ASSERT_EQ(count_faces(p), 2);
        zface* left = p->faces;
        zsize_tag lb;
        itemlist_extent(left->outline, &lb);
        if (lb.xmin > 25)
            left = left->next;
        const float notch[][4] = {{0, 0, 50, 0},   {50, 0, 50, 50},  {50, 50, 31, 50}, {31, 50, 31, 48},
                                  {31, 48, 29, 48}, {29, 48, 29, 50}, {29, 50, 0, 50},  {0, 50, 0, 0}};
        // The face's own outline items belong to its section: they are put
        // back after the build.
        zitem* const drawn = left->outline;
        left->outline = nullptr;
        for (const auto& l : notch)
            itemlist_append(&left->outline, line_item(l[0], l[1], l[2], l[3], l[0] == 50 && l[2] == 50 ? 2 : 1));
        if (connectors) {
            zcontour* join = contour_new();
            join->items = line_item(31, 50, 31, 53, 205);
            itemlist_append(&join->items, line_item(29, 53, 29, 50, 205));
            contour_box_update(join);
            p->tear_contours = join;
        }
        const float path[][4] = {{0, 0, 50, 0}, {50, 0, 50, 50}, {50, 50, 31, 50},
                                 {31, 50, 29, 50}, {29, 50, 0, 50}, {0, 50, 0, 0}};
        zregion* a = tearregion_new();
        a->face = left;
        for (const auto& l : path)
            itemlist_append(&a->path, line_item(l[0], l[1], l[2], l[3], l[0] == 50 && l[2] == 50 ? 2 : 1));
        itemlist_extent(a->path, &a->extent);
        p->piece_count = 1;
        p->piece_regions = static_cast<zregion**>(std::calloc(1, sizeof(zregion*)));
        p->piece_regions[0] = a;

        tearaway_designs_build_all(doc_, 0, p);
        itemlist_free(&left->outline);
        left->outline = drawn;
        const auto all = designs();
        ASSERT_EQ(all.size(), 2u);
        ASSERT_EQ(count_faces(all[1]), 1);
        int gap = 0, cut = 0;
        for (const zitem* it = all[1]->faces->outline; it; it = it->link) {
            zcoord_tag m;
            item_mid_point(it, &m);
            if (std::fabs(m.x - 30) < 1e-3 && std::fabs(m.y - 50) < 1e-3)
                (it->type == 105 ? gap : cut)++;
        }
        EXPECT_EQ(gap, connectors ? 1 : 0);
        EXPECT_EQ(cut, connectors ? 0 : 1);
    }
}

TEST_F(TearawayTest, FoldItemIsSplitWhereAChainCrossesIt)
{
    struct zcase {
        const char* what;
        std::array<float, 4> chain;
        bool split;
        float at;
    } cases[] = {
        {"crossing", {5, -5, 5, 5}, true, 5},
        {"touching its end", {10, -5, 10, 5}, false, 0},
        {"within 0.005 of its start", {0.004f, -5, 0.004f, 5}, false, 0},
        {"apart", {20, -5, 20, 5}, false, 0},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        zitem* item = line_item(0, 0, 10, 0, 2);
        zitem* chain = line_item(-5, -5, c.chain[0], c.chain[1]);
        itemlist_append(&chain, line_item(c.chain[0], c.chain[1], c.chain[2], c.chain[3]));
        EXPECT_EQ(fold_cross_split(chain, item), c.split);
        EXPECT_EQ(itemlist_count(item), c.split ? 2 : 1);
        if (c.split) {
            EXPECT_NEAR(item_end_point_val(item).x, c.at, 1e-4);
        }
        EXPECT_NEAR(itemlist_length(item), 10, 1e-4);
        itemlist_free(&item);
        itemlist_free(&chain);
    }
}

TEST_F(TearawayTest, ChainTakesTheFoldItemsLyingAlongIt)
{
    // A 50 x 50 square whose right side is drawn in two cuts; a fold along
    // that side in either direction, or longer and running out of it.
    struct zcase {
        const char* what;
        std::array<float, 4> fold;
        bool tear;
        int fold_items;   // items of the fold line afterwards
        bool taken;
    } cases[] = {
        {"same direction", {50, 0, 50, 50}, false, 1, true},
        {"opposite direction", {50, 50, 50, 0}, false, 1, true},
        {"running out, tear flag", {50, -10, 50, 50}, true, 2, true},
        {"running out", {50, -10, 50, 50}, false, 1, false},
        {"off the chain", {40, 0, 40, 50}, false, 1, false},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        zfolddesign* d = folddesign_new();
        zfold* f = fold_new();
        f->line_item = line_item(c.fold[0], c.fold[1], c.fold[2], c.fold[3], 2);
        f->end1 = {c.fold[0], c.fold[1]};
        f->end2 = {c.fold[2], c.fold[3]};
        d->folds = f;
        zitem* p = line_item(0, 0, 50, 0);
        itemlist_append(&p, line_item(50, 0, 50, 20));
        itemlist_append(&p, line_item(50, 20, 50, 50));
        itemlist_append(&p, line_item(50, 50, 0, 50));
        itemlist_append(&p, line_item(0, 50, 0, 0));
        p->subtype = 5;
        chain_orient_on_folds(d, c.tear, &p);
        EXPECT_EQ(itemlist_count(f->line_item), c.fold_items);
        EXPECT_NEAR(itemlist_length(p), 200, 1e-3);
        EXPECT_NEAR(path_signed_area(p), 2500, 1e-2);
        int creases = 0;
        for (const zitem* it = p; it; it = it->link)
            if (it->type == 2) {
                creases++;
                EXPECT_NEAR(item_length(it), 50, 1e-3);
                EXPECT_NEAR(item_start_point_val(it).y, 0, 1e-3);
            }
        EXPECT_EQ(creases, c.taken ? 1 : 0);
        EXPECT_EQ(itemlist_count(p), c.taken ? 4 : 5);
        // The codes of a changed chain are cleared.
        EXPECT_EQ(p->subtype, c.taken ? 0 : 5);
        itemlist_free(&p);
        folddesignlist_free(&d, 0);
    }
}

std::vector<std::string> tearaway_oracle(const std::vector<std::string>& requests)
{
    return shapely_oracle("tearaway_oracle.py", requests);
}

TEST_F(TearawayTest, RegionsOfEachFaceMatchGeosPolygonization)
{
    using zpoly = std::vector<float>;   // x0 y0 x1 y1 ...
    struct zcase {
        const char* what;
        std::vector<zpoly> faces;
        std::vector<std::array<float, 4>> tears;
    } cases[] = {
        {"two tears across", {{0, 0, 100, 0, 100, 50, 0, 50}}, {{30, -5, 30, 55}, {70, -5, 70, 55}}},
        {"crossing tears", {{0, 0, 100, 0, 100, 50, 0, 50}}, {{50, -5, 50, 55}, {-5, 25, 105, 25}}},
        {"corner of an L", {{0, 0, 100, 0, 100, 40, 40, 40, 40, 100, 0, 100}}, {{-5, 60, 60, -5}}},
        {"across two faces", {{0, 0, 50, 0, 50, 50, 0, 50}, {50, 0, 100, 0, 100, 50, 50, 50}}, {{-5, 20, 105, 20}}},
        {"slanted tears in a pentagon", {{0, 0, 80, 0, 100, 50, 40, 90, -20, 50}}, {{-30, 30, 110, 40}, {30, -10, 50, 100}}},
        {"tear loop inside", {{0, 0, 100, 0, 100, 50, 0, 50}},
         {{40, 15, 60, 15}, {60, 15, 60, 35}, {60, 35, 40, 35}, {40, 35, 40, 15}}},
    };
    std::vector<std::string> requests;
    for (const zcase& c : cases)
        for (const zpoly& f : c.faces) {
            std::string r;
            char buf[64];
            for (float v : f) {
                std::snprintf(buf, sizeof buf, "%g ", v);
                r += buf;
            }
            for (const auto& t : c.tears) {
                std::snprintf(buf, sizeof buf, "| %g %g %g %g ", t[0], t[1], t[2], t[3]);
                r += buf;
            }
            requests.push_back(r);
        }
    const std::vector<std::string> answers = tearaway_oracle(requests);
    ASSERT_EQ(answers.size(), requests.size());
    size_t q = 0;
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        zfolddesign* d = folddesign_new();
        zface** tail = &d->faces;
        double faces_total = 0;
        for (const zpoly& f : c.faces) {
            zface* face = face_new();
            const size_t n = f.size() / 2;
            for (size_t k = 0; k < n; k++) {
                const size_t j = (k + 1) % n;
                itemlist_append(&face->outline, line_item(f[2 * k], f[2 * k + 1], f[2 * j], f[2 * j + 1]));
            }
            faces_total += path_signed_area(face->outline);
            *tail = face;
            tail = &face->next;
        }
        zcontour* tears = nullptr;
        for (const auto& t : c.tears) {
            zcontour* k = contour_new();
            k->items = line_item(t[0], t[1], t[2], t[3]);
            k->items->pointage = 4;
            contour_box_update(k);
            contourlist_append(k, &tears);
        }
        tearaway_pieces_find(doc_, tears, nullptr, d);
        contourlist_free(&tears);
        // No folds: every region is a piece of its own.
        double pieces_total = 0;
        for (int k = 0; k < d->piece_count; k++)
            for (const zregion* r = d->piece_regions[k]; r; r = r->next)
                pieces_total += path_signed_area(r->path);
        EXPECT_NEAR(pieces_total, faces_total, 0.01 * faces_total);
        for (const zface* face = d->faces; face; face = face->next, q++) {
            std::vector<double> got;
            for (int k = 0; k < d->piece_count; k++)
                for (const zregion* r = d->piece_regions[k]; r; r = r->next)
                    if (r->face == face)
                        got.push_back(path_signed_area(r->path));
            std::sort(got.rbegin(), got.rend());
            std::vector<double> want;
            std::istringstream in(answers[q]);
            size_t count = 0;
            in >> count;
            want.resize(count);
            for (double& a : want)
                in >> a;
            double perimeter = 0;
            in >> perimeter;
            ASSERT_EQ(got.size(), count) << answers[q];
            for (size_t k = 0; k < count; k++)
                EXPECT_NEAR(got[k], want[k], perimeter * 0.005) << k;
        }
        folddesign_pieces_free(d);
        for (zface* f = d->faces; f; f = f->next)
            itemlist_free(&f->outline);
        folddesignlist_free(&d, 0);
    }
}

// The fixture's item makers, for the helpers outside it.
struct zshapes : Fold3dTest {
    using Fold3dTest::line_item;
    using Fold3dTest::rect;
};

// Two 50 x 50 faces side by side, joined by a fold along x = 50.
struct ztwofaces {
    zfolddesign* d = nullptr;
    zface* left = nullptr;
    zface* right = nullptr;
    zfold* fold = nullptr;
};

ztwofaces two_faces()
{
    ztwofaces t;
    t.d = folddesign_new();
    t.left = face_new();
    t.right = face_new();
    t.left->outline = zshapes::rect(0, 0, 50, 50);
    t.right->outline = zshapes::rect(50, 0, 50, 50);
    t.left->next = t.right;
    t.d->faces = t.left;
    t.fold = fold_new();
    t.fold->face1 = t.left;
    t.fold->face2 = t.right;
    t.fold->line_item = zshapes::line_item(50, 0, 50, 50, 2);
    t.fold->end1 = {50, 0};
    t.fold->end2 = {50, 50};
    t.fold->dir = {0, 1};
    t.fold->mid = {50, 25};
    t.fold->bend_angle = 1.25f;
    t.fold->design = t.d;
    t.d->folds = t.fold;
    return t;
}

void two_faces_free(ztwofaces& t)
{
    for (zface* f = t.d->faces; f; f = f->next)
        face_items_free(f);
    folddesignlist_free(&t.d, 0);
}

// A tear chain that leaves the fold at y = 10, bulges to x = 60 and comes
// back at y = 40, drawn from the given end.
zitem* bulge(bool from_top)
{
    const float pts[][2] = {{50, 0}, {50, 10}, {60, 25}, {50, 40}, {50, 50}};
    zitem* c = nullptr;
    for (int k = 0; k < 4; k++) {
        const int a = from_top ? 4 - k : k, b = from_top ? 3 - k : k + 1;
        const bool on_fold = k == 0 || k == 3;
        itemlist_append(&c, zshapes::line_item(pts[a][0], pts[a][1], pts[b][0], pts[b][1], on_fold ? 2 : 1));
    }
    return c;
}

void expect_bulge_split(const ztwofaces& t)
{
    ASSERT_TRUE(chain_closed(t.left->outline));
    ASSERT_TRUE(chain_closed(t.right->outline));
    // The bulge (a triangle of 150) moves from the right face to the left.
    EXPECT_NEAR(path_signed_area(t.left->outline), 2650, 0.05);
    EXPECT_NEAR(path_signed_area(t.right->outline), 2350, 0.05);
    // The fold keeps the lower stretch; the upper one is a new fold.
    ASSERT_NE(t.fold->next, nullptr);
    EXPECT_EQ(t.fold->next->next, nullptr);
    const zfold* f[2] = {t.fold, t.fold->next};
    const float y[2] = {0, 40};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(itemlist_count(f[k]->line_item), 1);
        EXPECT_NEAR(f[k]->end1.y, y[k], 1e-3);
        EXPECT_NEAR(f[k]->end2.y, y[k] + 10, 1e-3);
        EXPECT_NEAR(f[k]->end1.x, 50, 1e-3);
        EXPECT_EQ(f[k]->face1, t.left);
        EXPECT_EQ(f[k]->face2, t.right);
        EXPECT_FLOAT_EQ(f[k]->bend_angle, 1.25f);
    }
}

TEST_F(TearawayTest, FoldFacesAreCutAgainAlongATearChain)
{
    for (bool from_top : {false, true}) {
        SCOPED_TRACE(from_top);
        ztwofaces t = two_faces();
        // The new lines drawn against the fold's way are turned.
        zitem* lines = line_item(50, 10, 50, 0, 2);
        itemlist_append(&lines, line_item(50, 40, 50, 50, 2));
        zitem* chain = bulge(from_top);
        fold_resplit_along_contour(t.d, t.fold, lines, &chain);
        EXPECT_EQ(chain, nullptr);
        expect_bulge_split(t);
        two_faces_free(t);
    }
    // Without new lines nothing changes.
    ztwofaces t = two_faces();
    zitem* chain = bulge(false);
    fold_resplit_along_contour(t.d, t.fold, nullptr, &chain);
    EXPECT_NEAR(path_signed_area(t.left->outline), 2500, 1e-3);
    EXPECT_EQ(t.fold->next, nullptr);
    itemlist_free(&chain);
    two_faces_free(t);
}

TEST_F(TearawayTest, FoldsOfATableAreJoinedAlongTheirTearContours)
{
    // Faces with their outside sections have them refilled.
    for (bool from_top : {false, true}) {
        SCOPED_TRACE(from_top);
        ztwofaces t = two_faces();
        if (from_top)
            for (zface* f = t.d->faces; f; f = f->next)
                face_tree_rebuild(doc_, f);
        zfoldlink link{t.fold, contour_new(), 0};
        link.contours->items = bulge(from_top);
        folds_of_piece_join(t.d, &link, 1);
        EXPECT_NE(link.flags & foldlink_pending, 0);
        expect_bulge_split(t);
        if (from_top)
            for (zface* f = t.d->faces; f; f = f->next) {
                zitem* items = nullptr;
                ASSERT_NE(f->tree, nullptr);
                section_item_list(f->tree, &items);
                EXPECT_EQ(items, f->outline);
            }
        contourlist_free(&link.contours);
        two_faces_free(t);
    }
}

TEST_F(TearawayTest, TearContoursAreCutWhereAFoldEndsOnThem)
{
    // A tear contour along y = 20 from x = 0 to 100, then up to y = 40; a
    // fold ending on it. Caliper 1: cuts keep 3 from the item's ends.
    struct zcase {
        const char* what;
        zcoord_tag end;
        int contours;
        int first_items;
    } cases[] = {
        {"in the middle", {50, 20}, 2, 1},
        {"within the margin", {2.9f, 20}, 1, 2},
        {"just past the margin", {3.1f, 20}, 2, 1},
        {"off the contour", {50, 20.01f}, 1, 2},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        zfolddesign* d = folddesign_new();
        d->caliper = 1;
        zfold* f = fold_new();
        f->end1 = {c.end.x, c.end.y + 30};
        f->end2 = c.end;
        d->folds = f;
        zcontour* tear = contour_new();
        tear->items = line_item(0, 20, 100, 20, 4);
        itemlist_append(&tear->items, line_item(100, 20, 100, 40, 4));
        contour_box_update(tear);
        tear_contours_split_at_folds(d, tear);
        int n = 0;
        for (const zcontour* k = tear; k; k = k->next)
            n++;
        EXPECT_EQ(n, c.contours);
        EXPECT_EQ(itemlist_count(tear->items), c.first_items);
        EXPECT_NEAR(itemlist_length(tear->items) + (tear->next ? itemlist_length(tear->next->items) : 0), 120,
                    1e-3);
        if (tear->next) {
            EXPECT_NEAR(item_end_point_val(tear->items).x, c.end.x, 1e-3);
            EXPECT_NEAR(item_start_point_val(tear->next->items).x, c.end.x, 1e-3);
            EXPECT_EQ(itemlist_count(tear->next->items), 2);
        }
        contourlist_free(&tear);
        folddesignlist_free(&d, 0);
    }
}

}  // namespace

// The list is cut at its points nearest the outline in each half: in the
// first half a corner of the list 3.3 above the bottom edge, in the second
// its end 10 from the right edge; both are joined to the outline.
TEST_F(TearawayTest, ListIsCutWhereItComesNearestTheOutline)
{
    zitem* outline = rect(0, 0, 100, 100);
    zitem* item = line_item(0, 50, 100, 50);
    zitem* list = line_item(10, 50, 30, 50);
    itemlist_append(&list, line_item(30, 50, 30, 3.3f));
    itemlist_append(&list, line_item(30, 3.3f, 31, 50));
    itemlist_append(&list, line_item(31, 50, 90, 50));
    chain_extend_to_outline(outline, item, &list);
    const float want[][2] = {{30, 0}, {30, 3.3f}, {31, 50}, {90, 50}, {100, 50}};
    ASSERT_EQ(itemlist_count(list), 4);
    int k = 0;
    for (const zitem* it = list; it; it = it->link, k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(item_start_point_val(it).x, want[k][0], 1e-3);
        EXPECT_NEAR(item_start_point_val(it).y, want[k][1], 1e-3);
        EXPECT_NEAR(item_end_point_val(it).x, want[k + 1][0], 1e-3);
        EXPECT_NEAR(item_end_point_val(it).y, want[k + 1][1], 1e-3);
    }
    EXPECT_EQ(list->type, 1);
    itemlist_free(&list);
    itemlist_free(&item);
    itemlist_free(&outline);
}

// A tear line on the fold between two faces is brought out to the outline
// of both faces united: the fold it crosses is no part of that outline.
TEST_F(TearawayTest, TearLineOnAFoldIsBroughtOutToBothFacesUnited)
{
    ztwofaces t = two_faces();
    zitem* list = line_item(10, 20, 90, 35);
    tear_line_to_outline(t.d, t.fold->line_item, &list);
    const float want[][2] = {{0, 20}, {10, 20}, {90, 35}, {100, 35}};
    ASSERT_EQ(itemlist_count(list), 3);
    int k = 0;
    for (const zitem* it = list; it; it = it->link, k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(item_start_point_val(it).x, want[k][0], 1e-3);
        EXPECT_NEAR(item_start_point_val(it).y, want[k][1], 1e-3);
        EXPECT_NEAR(item_end_point_val(it).x, want[k + 1][0], 1e-3);
        EXPECT_NEAR(item_end_point_val(it).y, want[k + 1][1], 1e-3);
    }
    itemlist_free(&list);
    two_faces_free(t);
}

// Two tear contours cross where a fold ends: each is cut there.
TEST_F(TearawayTest, TearContoursCrossingWhereAFoldEndsAreBothCut)
{
    zfolddesign* d = folddesign_new();
    d->caliper = 1;   // cuts keep 3 from the ends of the item
    zfold* f = fold_new();
    f->end1 = {80, 50};
    f->end2 = {50, 20};
    d->folds = f;
    zcontour* tears = contour_new();
    tears->items = line_item(0, 20, 100, 20, 4);
    contour_box_update(tears);
    zcontour* across = contour_new();
    across->items = line_item(50, 0, 50, 40, 4);
    contour_box_update(across);
    tears->next = across;
    tear_contours_split_at_folds(d, tears);
    const float want[4][4] = {{0, 20, 50, 20}, {50, 20, 100, 20}, {50, 0, 50, 20}, {50, 20, 50, 40}};
    int n = 0;
    for (const zcontour* k = tears; k; k = k->next, n++) {
        if (n >= 4)
            continue;
        SCOPED_TRACE(n);
        ASSERT_EQ(itemlist_count(k->items), 1);
        const zcoord_tag s = item_start_point_val(k->items), e = item_end_point_val(k->items);
        EXPECT_NEAR(s.x, want[n][0], 1e-3);
        EXPECT_NEAR(s.y, want[n][1], 1e-3);
        EXPECT_NEAR(e.x, want[n][2], 1e-3);
        EXPECT_NEAR(e.y, want[n][3], 1e-3);
        EXPECT_NEAR(k->box.xmin, std::fmin(want[n][0], want[n][2]), 1e-3);
        EXPECT_NEAR(k->box.ymax, std::fmax(want[n][1], want[n][3]), 1e-3);
    }
    EXPECT_EQ(n, 4);
    contourlist_free(&tears);
    folddesignlist_free(&d, 0);
}

// The crease two regions of one face share is drawn in two pieces on the
// second region's path: it still makes one fold record in each region.
TEST_F(TearawayTest, CreaseSharedInTwoPiecesMakesOneFoldInEachRegion)
{
    zfolddesign* d = folddesign_new();
    zface* face = face_new();
    zregion* a = tearregion_new();
    a->face = face;
    a->path = rect(0, 0, 10, 10);
    a->path->link->type = 2;   // (10, 0) to (10, 10)
    itemlist_extent(a->path, &a->extent);
    zregion* b = tearregion_new();
    b->face = face;
    itemlist_append(&b->path, line_item(10, 0, 20, 0));
    itemlist_append(&b->path, line_item(20, 0, 20, 10));
    itemlist_append(&b->path, line_item(20, 10, 10, 10));
    // Overlaps of 4 and then 6, both above 2.5 (area / length).
    itemlist_append(&b->path, line_item(10, 10, 10, 6, 2));
    itemlist_append(&b->path, line_item(10, 6, 10, 0, 2));
    itemlist_extent(b->path, &b->extent);
    EXPECT_TRUE(regions_connected(d, nullptr, a, b));
    for (const zregion* r : {a, b}) {
        ASSERT_NE(r->folds, nullptr);
        EXPECT_EQ(r->folds->next, nullptr);
        EXPECT_NEAR(itemlist_length(r->folds->line_item), 10, 1e-3);
    }
    EXPECT_EQ(a->folds->order, b->folds->order);
    tearregion_free(&a);
    tearregion_free(&b);
    face_free(&face);
    folddesign_free(&d);
}

// Tear contours that start on a fold and run on as fold lines of subtype 2
// along the holes of the fold's first face: from two folds of the face they
// hold 104 items, so they are taken away before the faces are cut along
// them, and the folds and faces stay as they were.
TEST_F(TearawayTest, FoldLinesRunningOnAlongHolesAreNotCutIntoTheFaces)
{
    zfolddesign* d = folddesign_new();
    zface* left = face_new();
    zface* right = face_new();
    zface* top = face_new();
    left->outline = rect(0, 0, 50, 50);
    right->outline = rect(50, 0, 50, 50);
    top->outline = rect(0, 50, 50, 30);
    left->next = right;
    right->next = top;
    d->faces = left;
    const float corners[2][2] = {{30, 25}, {15, 30}};
    for (const auto& h : corners) {
        zloop* hole = nullptr;
        loop_new(&hole);
        hole->items = rect(h[0], h[1], 10, 10);
        looplist_append(hole, &left->holes);
    }
    auto fold = [&](zface* other, float x0, float y0, float x1, float y1) {
        zfold* f = fold_new();
        f->face1 = left;
        f->face2 = other;
        f->line_item = line_item(x0, y0, x1, y1, 2);
        f->end1 = {x0, y0};
        f->end2 = {x1, y1};
        f->dir = {(x1 - x0) / 50, (y1 - y0) / 50};
        f->mid = {(x0 + x1) / 2, (y0 + y1) / 2};
        f->bend_angle = geom_pi;
        f->design = d;
        zfold** at = &d->folds;
        while (*at)
            at = &(*at)->next;
        *at = f;
    };
    fold(right, 50, 0, 50, 50);
    fold(top, 0, 50, 50, 50);
    // Each contour: a tearing rule on the fold, then a bulge into the left
    // face whose middle is a corner of a hole, in 13 pieces a stretch.
    auto contour = [&](const std::vector<zcoord_tag>& p) {
        zcontour* c = contour_new();
        zitem* first = line_item(p[0].x, p[0].y, p[1].x, p[1].y, 4);
        first->pointage = 4;
        c->items = first;
        for (size_t k = 1; k + 1 < p.size(); k++)
            for (int i = 0; i < 13; i++) {
                const float t0 = i / 13.0f, t1 = (i + 1) / 13.0f;
                zitem* it = line_item(p[k].x + t0 * (p[k + 1].x - p[k].x), p[k].y + t0 * (p[k + 1].y - p[k].y),
                                      p[k].x + t1 * (p[k + 1].x - p[k].x), p[k].y + t1 * (p[k + 1].y - p[k].y), 2);
                it->pointage = 2;
                itemlist_append(&c->items, it);
            }
        contour_box_update(c);
        return c;
    };
    zcontour* tears = contour({{50, 0}, {50, 5}, {50, 10}, {40, 25}, {50, 40}, {50, 45}});
    tears->next = contour({{0, 50}, {5, 50}, {10, 50}, {25, 40}, {40, 50}, {45, 50}});
    tearaway_pieces_find(doc_, tears, nullptr, d);
    EXPECT_EQ(count_folds(d), 2);
    EXPECT_EQ(count_faces(d), 3);
    EXPECT_NEAR(path_signed_area(left->outline), 2500, 1e-2);
    EXPECT_NEAR(path_signed_area(right->outline), 2500, 1e-2);
    EXPECT_NEAR(path_signed_area(top->outline), 1500, 1e-2);
    contourlist_free(&tears);
    for (zface* f = d->faces; f; f = f->next)
        face_items_free(f);
    folddesignlist_free(&d, 0);
}

TEST_F(TearawayTest, FaceTraceTakesHolesAndInnerLinesCleaned)
{
    // A 40 x 20 face with a 4 x 4 hole, a crease, a doubled inner line, a
    // curve of pointage 6 and an inner line lying 0.02 above the hole's
    // bottom edge.
    zface* face = face_new();
    itemlist_append(&face->outline, line_item(0, 0, 40, 0));
    itemlist_append(&face->outline, line_item(40, 0, 40, 20));
    itemlist_append(&face->outline, line_item(40, 20, 0, 20));
    itemlist_append(&face->outline, line_item(0, 20, 0, 0));
    zloop* hole = loop_new(&face->holes);
    itemlist_append(&hole->items, line_item(10, 5, 14, 5, 5));
    itemlist_append(&hole->items, line_item(14, 5, 14, 9, 5));
    itemlist_append(&hole->items, line_item(14, 9, 10, 9, 5));
    itemlist_append(&hole->items, line_item(10, 9, 10, 5, 5));
    itemlist_append(&face->inner_items, line_item(20, 0, 20, 20, 2));
    itemlist_append(&face->inner_items, line_item(25, 2, 25, 18, 3));
    itemlist_append(&face->inner_items, line_item(25.003f, 2, 25.003f, 18, 3));
    zitem* marked = line_item(30, 5, 30, 15, 1);
    marked->pointage = 6;
    itemlist_append(&face->inner_items, marked);
    itemlist_append(&face->inner_items, line_item(10, 5.02f, 14, 5.02f, 1));

    zitem* out = face_inner_items(doc_, face, nullptr, nullptr);
    auto near = [&](float x, float y) {
        std::vector<const zitem*> v;
        for (const zitem* it = out; it; it = it->link) {
            zcoord_tag m;
            item_mid_point(it, &m);
            if (std::hypot(m.x - x, m.y - y) < 0.05)
                v.push_back(it);
        }
        return v;
    };
    // The curve of pointage 6 is left out; a double goes at 0.005, and at
    // 0.04 once holes and inner lines are merged.
    EXPECT_TRUE(near(30, 10).empty());
    EXPECT_EQ(near(25, 10).size(), 1u);
    EXPECT_EQ(near(12, 5).size(), 1u);
    // Hole items: rule type 0, pointage 1, the hole flag.
    for (const zitem* it : near(14, 7)) {
        EXPECT_EQ(it->type, 0);
        EXPECT_EQ(it->pointage, 1);
        EXPECT_EQ(it->subtype, 3);
    }
    EXPECT_EQ(near(14, 7).size(), 1u);
    // Inner lines: creases keep their rule type, other lines cut; pointage 0.
    ASSERT_EQ(near(20, 10).size(), 1u);
    EXPECT_EQ(near(20, 10)[0]->type, 2);
    EXPECT_EQ(near(20, 10)[0]->pointage, 0);
    ASSERT_EQ(near(25, 10).size(), 1u);
    EXPECT_EQ(near(25, 10)[0]->type, 1);

    itemlist_free(&out);
    itemlist_free(&face->outline);
    itemlist_free(&face->inner_items);
    face_free(&face);
}

TEST_F(TearawayTest, SparePiecesBreakWhereTheInnerLinesTurnSharply)
{
    // Inside a 40 x 20 outline: a line bending by 30 degrees, then turning
    // by 90; a hole edge continuing it straight stays apart (other rule
    // type and pointage).
    zitem* outline = nullptr;
    itemlist_append(&outline, line_item(0, 0, 40, 0));
    itemlist_append(&outline, line_item(40, 0, 40, 20));
    itemlist_append(&outline, line_item(40, 20, 0, 20));
    itemlist_append(&outline, line_item(0, 20, 0, 0));
    const float bx = 10 + 5 * std::cos(0.5235988f);
    const float by = 5 + 5 * std::sin(0.5235988f);
    zitem* inner = nullptr;
    itemlist_append(&inner, line_item(5, 5, 10, 5));
    itemlist_append(&inner, line_item(10, 5, bx, by));
    itemlist_append(&inner, line_item(bx, by, bx - 3 * std::sin(0.5235988f), by + 3 * std::cos(0.5235988f)));
    zitem* hole = line_item(0.5f, 5, 5, 5, 0);
    hole->pointage = 1;
    itemlist_append(&inner, hole);

    zcontour* spare = face_spare_pieces(doc_, inner, outline);
    std::vector<int> counts;
    for (const zcontour* c = spare; c; c = c->next) {
        int n = 0;
        for (const zitem* it = c->items; it; it = it->link)
            n++;
        counts.push_back(n);
    }
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2}));
    // Every piece lies inside, off the outline: all flagged as holes.
    for (const zcontour* c = spare; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link)
            EXPECT_EQ(it->subtype, 3);
    contourlist_free(&spare);
    itemlist_free(&outline);
}

namespace {

// The distance from p to the nearest item of the outline.
float outline_gap(const zitem* outline, zcoord_tag p)
{
    return itemlist_min_dist(&p, outline);
}

}  // namespace

// Whatever tear lines cut a carton, its pieces tile the carton (their faces'
// areas add up to it), every piece is numbered in its set and knows the
// set's size, and every fold of a piece lies on the outlines of both faces
// it joins: the faces meet at their fold.
TEST_F(TearawayTest, PiecesTileTheCartonAndTheirFacesMeetAtTheirFolds)
{
    struct zcase {
        const char* what;
        std::vector<std::array<float, 4>> tears;
        int pieces;
    } cases[] = {
        {"one tear across both panels", {{0, 20, 100, 20}}, 2},
        {"two tears across both panels", {{0, 15, 100, 15}, {0, 35, 100, 35}}, 3},
        {"a slanted tear", {{0, 10, 100, 40}}, 2},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        carton();
        tears(c.tears);
        ASSERT_NE(convert(), nullptr);
        const auto all = designs();
        ASSERT_EQ(all.size(), static_cast<size_t>(c.pieces + 1));
        double area = 0;
        int folds = 0;
        for (size_t k = 1; k < all.size(); k++) {
            const zfolddesign* p = all[k];
            EXPECT_EQ(p->piece_index, static_cast<int>(k));
            EXPECT_EQ(p->piece_count, c.pieces);
            area += faces_area(p);
            for (const zfold* f = p->folds; f; f = f->next) {
                folds++;
                ASSERT_NE(f->face1, nullptr);
                ASSERT_NE(f->face2, nullptr);
                EXPECT_NE(f->face1, f->face2);
                for (const zcoord_tag q : {f->end1, f->end2, f->mid}) {
                    EXPECT_LT(outline_gap(f->face1->outline, q), 0.01f) << "piece " << k;
                    EXPECT_LT(outline_gap(f->face2->outline, q), 0.01f) << "piece " << k;
                }
            }
        }
        EXPECT_NEAR(area, 5000.0, 1.0);
        // Each piece keeps its part of the crease.
        EXPECT_EQ(folds, c.pieces);
    }
}

namespace {

// Worked by hand against a base face 0..100 square. Piece A of the set: a
// face outside 10 away, inside faces 10, 30 and 30 wide: the first 30 wide
// one (third face) wins, every frame is reset. Piece B: all faces outside,
// nearest (0..10, 150..160) but by the farthest-point rule the point
// farthest from the base face lies on (300..310, 40..50), and the point
// farthest from that on (0..10, -120..-110): that face is taken, not the
// nearest. A piece of another set and the whole design are left alone.
TEST_F(TearawayTest, WidestInsideFaceOrTheFarthestPointRuleNotTheNearest)
{
    auto face_at = [&](zfolddesign* d, float x, float y, float w, float h) {
        zface* f = face_new();
        section_build(doc_, rect(x, y, w, h), 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        f->frame.T.x = 3;
        face_append(f, &d->faces);
        return f;
    };
    auto piece = [&](int16_t set, int16_t index) {
        zfolddesign* d = folddesign_new();
        d->tear_set = set;
        d->piece_index = index;
        foldmodel_design_append(doc_, d);
        return d;
    };
    zfolddesign* whole = piece(3, 0);
    zfolddesign* changed = piece(3, 1);
    zface* base = face_at(changed, 0, 0, 100, 100);
    zfolddesign* a = piece(3, 2);
    face_at(a, 110, 0, 10, 10);
    face_at(a, 10, 10, 10, 10);
    zface* widest = face_at(a, 40, 40, 30, 10);
    face_at(a, 20, 60, 30, 10);
    zfolddesign* b = piece(3, 3);
    face_at(b, 0, 150, 10, 10);
    zface* far_face = face_at(b, 0, -120, 10, 10);
    face_at(b, 300, 40, 10, 10);
    zfolddesign* other = piece(4, 1);
    face_at(other, 10, 10, 10, 10);
    zface* whole_face = face_at(whole, 0, 0, 100, 100);
    whole->base_face = whole_face;

    tearaway_base_face_propagate(doc_, changed, base, doc_->fold->designs);
    EXPECT_EQ(a->base_face, widest);
    EXPECT_EQ(a->base_face_number, 3);
    for (const zface* f = a->faces; f; f = f->next) EXPECT_FLOAT_EQ(f->frame.T.x, 0.0f);
    EXPECT_EQ(b->base_face, far_face);
    EXPECT_EQ(b->base_face_number, 2);
    EXPECT_EQ(other->base_face, nullptr);
    EXPECT_FLOAT_EQ(other->faces->frame.T.x, 3.0f);
    EXPECT_EQ(whole->base_face, whole_face);
    EXPECT_FLOAT_EQ(whole_face->frame.T.x, 3.0f);
    // Bad input: no changed design does nothing.
    a->base_face = nullptr;
    tearaway_base_face_propagate(doc_, nullptr, base, doc_->fold->designs);
    EXPECT_EQ(a->base_face, nullptr);
}

}  // namespace

namespace {

// Worked by hand: folds ending at x 10 and x 16 on a tear line from (0,0) to
// (20,0). Caliper 1 (margin 3): cut at 10 and, on the new contour from 10,
// at 16 (6 and 4 from its ends): 0-10, 10-16, 16-20. Caliper 3 (margin 4):
// 16 lies exactly 4 from the end, not more: 0-10, 10-20. A null list is
// left alone.
TEST_F(TearawayTest, SecondFoldEndCutsTheNewContourOutsideTheMarginOnly)
{
    struct zcase {
        float caliper;
        std::vector<float> cuts;
    } cases[] = {{1.0f, {10, 16, 20}}, {3.0f, {10, 20}}};
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.caliper);
        zfolddesign* d = folddesign_new();
        d->caliper = c.caliper;
        for (float x : {16.0f, 10.0f}) {
            zfold* f = fold_new();
            f->end1 = {x, 10};
            f->end2 = {x, 0};
            f->next = d->folds;
            d->folds = f;
        }
        zcontour* tear = contour_new();
        tear->items = line_item(0, 0, 20, 0, 4);
        contour_box_update(tear);
        tear_contours_split_at_folds(d, tear);
        std::vector<float> ends;
        float from = 0;
        for (const zcontour* k = tear; k; k = k->next) {
            EXPECT_NEAR(item_start_point_val(k->items).x, from, 1e-4f);
            from = item_end_point_val(chain_last(k->items)).x;
            ends.push_back(from);
            EXPECT_NEAR(k->box.xmax, from, 1e-4f);
        }
        ASSERT_EQ(ends.size(), c.cuts.size());
        for (size_t i = 0; i < ends.size(); i++) EXPECT_NEAR(ends[i], c.cuts[i], 1e-4f);
        tear_contours_split_at_folds(d, nullptr);
        contourlist_free(&tear);
        folddesignlist_free(&d, 0);
    }
}

}  // namespace

namespace {

// Worked by hand: a type-9 rule (0,0)-(8,0) whose mid point lies 0.015 from
// a tear contour of type 9 and subtype 4 is cut at 3.75 and 4.25, the
// middle 0.5 of type 105; a type-2 line is never cut; a type-4 rule on a
// contour of subtype 3 is not either. Without tear contours nothing is cut.
TEST_F(TearawayTest, TearGapOfAType9RuleWorkedByHand)
{
    zfolddesign* d = folddesign_new();
    zcontour* on = contour_new();
    on->items = line_item(-1, 0.015f, 9, 0.015f, 9);
    on->items->pointage = 4;
    contour_box_update(on);
    zcontour* other = contour_new();
    other->items = line_item(-1, 8, 9, 8, 4);
    other->items->pointage = 3;
    contour_box_update(other);
    on->next = other;
    zitem* list = line_item(0, 0, 8, 0, 9);
    itemlist_append(&list, line_item(8, 0, 8, 8, 2));
    itemlist_append(&list, line_item(8, 8, 0, 8, 4));
    tear_gap_mark(d, list);
    EXPECT_EQ(itemlist_count(list), 3) << "no tear contours";
    d->tear_contours = on;
    tear_gap_mark(d, list);
    const struct {
        int type;
        float x0, x1;
    } want[] = {{9, 0, 3.75f}, {105, 3.75f, 4.25f}, {9, 4.25f, 8}, {2, 8, 8}, {4, 8, 0}};
    ASSERT_EQ(itemlist_count(list), 5);
    const zitem* it = list;
    for (const auto& w : want) {
        EXPECT_EQ(it->type, w.type);
        EXPECT_NEAR(item_start_point_val(it).x, w.x0, 1e-4f);
        EXPECT_NEAR(item_end_point_val(it).x, w.x1, 1e-4f);
        it = it->link;
    }
    d->tear_contours = nullptr;
    contourlist_free(&on);
    itemlist_free(&list);
    folddesignlist_free(&d, 0);
}

}  // namespace
