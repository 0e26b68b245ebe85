// Tests of the crease chains against the face outline: the cut where a band
// crosses the outline, the junction of three creases and the hole chains that
// trace the outline; the strip of a tear band cut out of the face's regions.

#include "kernel/foldgeom/crease_chains.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/item_tree.h"

namespace {

class CreaseChainsTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        design_ = folddesign_new();
        design_->caliper = 0.5f;
        foldmodel_design_append(doc_, design_);
    }
    static zcontour* chain(float x0, float y0, float x1, float y1, int type = 2)
    {
        zcontour* c = contour_new();
        c->items = line_item(x0, y0, x1, y1, type);
        contour_box_update(c);
        return c;
    }
    static zcoord_tag first_point(const zcontour* c) { return item_start_point_val(c->items); }
    static zcoord_tag last_point(const zcontour* c)
    {
        const zitem* it = c->items;
        while (it->link) it = it->link;
        return item_end_point_val(it);
    }
    zfolddesign* design_ = nullptr;
};

TEST_F(CreaseChainsTest, ChainIsCutWhereItsBandCrossesTheOutline)
{
    // The 20 x 10 outline drawn 0.045 inside; vertical creases at x = 5.
    struct zcase {
        const char* what;
        float y0, y1;
        bool cut;
        float new_y0, new_y1;
    };
    zitem* outline = rect(0, 0, 20, 10);
    zitem* inset = chain_offset(-0.045f, 0, false, outline);
    ASSERT_NE(inset, nullptr);
    for (zcase c : {zcase{"ends on the outline", 0, 8, true, 0.045f, 8},
                    zcase{"runs across the face", 0, 10, true, 0.045f, 9.955f},
                    zcase{"ends on the far side", 2, 10, true, 2, 9.955f},
                    zcase{"inside", 2, 8, false, 2, 8}}) {
        zcontour* k = chain(5, c.y0, 5, c.y1);
        EXPECT_EQ(crease_chain_cut_at_band(design_, inset, k), c.cut) << c.what;
        EXPECT_NEAR(first_point(k).y, c.new_y0, 1e-3) << c.what;
        EXPECT_NEAR(last_point(k).y, c.new_y1, 1e-3) << c.what;
        contourlist_free(&k);
    }
    // A crease near the left edge is cut where its band, not its line,
    // reaches the inset side: before its own line would.
    const float w = crease_band_width(design_, 2);
    zcontour* k = chain(w + 0.5f, 0.5f, 0, 0.5f + w + 0.5f);
    EXPECT_TRUE(crease_chain_cut_at_band(design_, inset, k));
    EXPECT_GT(last_point(k).x, 0.05f);
    contourlist_free(&k);
    itemlist_free(&inset);
    itemlist_free(&outline);
}

TEST_F(CreaseChainsTest, ChainsAreClippedToTheOutlineFirst)
{
    zitem* outline = rect(0, 0, 20, 10);
    zcontour* list = nullptr;
    contourlist_append(chain(5, -3, 5, 6), &list);
    contourlist_append(chain(30, 2, 30, 6), &list);   // wholly outside: dropped
    crease_chains_cut_to_outline(design_, outline, true, &list);
    ASSERT_EQ(contourlist_count(list), 1);
    EXPECT_NEAR(first_point(list).y, 0.045f, 1e-3);
    EXPECT_NEAR(last_point(list).y, 6.0f, 1e-3);
    contourlist_free(&list);

    // The joined form of the same pass.
    contourlist_append(chain(5, -3, 5, 13), &list);
    zitem* joined = crease_chains_clip_and_cut(design_, outline, &list);
    EXPECT_EQ(list, nullptr);
    ASSERT_NE(joined, nullptr);
    EXPECT_NEAR(itemlist_length(joined), 10 - 0.09f, 1e-3);
    itemlist_free(&joined);
    itemlist_free(&outline);
}

TEST_F(CreaseChainsTest, ThreeCreasesAtAPointKeepTheStraightPair)
{
    const float w = crease_band_width(design_, 2);
    const float cut = 1.04f * w + 0.01f;   // a right angle: tan(45) = 1
    struct zcase {
        const char* what;
        float branch;   // length of the third crease
        int chains;     // chains afterwards
    };
    for (zcase c : {zcase{"long branch shortened", 10, 2}, zcase{"short branch dropped", 1.1f * cut + 0.05f, 1}}) {
        zcontour* list = nullptr;
        contourlist_append(chain(-10, 0, 0, 0), &list);
        contourlist_append(chain(0, 0, 0, c.branch), &list);
        contourlist_append(chain(0, 0, 10, 0), &list);
        crease_chains_trim_junctions(design_, &list);
        ASSERT_EQ(contourlist_count(list), c.chains) << c.what;
        bool straight = false, branch = false;
        for (const zcontour* k = list; k; k = k->next) {
            const float len = itemlist_length(k->items);
            if (std::fabs(len - 20) < 1e-3) straight = true;
            if (std::fabs(len - (c.branch - cut)) < 1e-3) {
                branch = true;
                EXPECT_NEAR(std::fmin(first_point(k).y, last_point(k).y), cut, 1e-3) << c.what;
            }
        }
        EXPECT_TRUE(straight) << c.what;
        EXPECT_EQ(branch, c.chains == 2) << c.what;
        contourlist_free(&list);
    }
    // Two ends meeting are no junction.
    zcontour* list = nullptr;
    contourlist_append(chain(-10, 0, 0, 0), &list);
    contourlist_append(chain(0, 0, 0, 10), &list);
    crease_chains_trim_junctions(design_, &list);
    ASSERT_EQ(contourlist_count(list), 2);
    EXPECT_NEAR(itemlist_length(list->next->items), 10.0f, 1e-4);
    contourlist_free(&list);
}

TEST_F(CreaseChainsTest, JunctionReachIsNarrowOnCorrugatedBoard)
{
    // Ends meet within r = 0.2 b + 0.005: b = 0.1 on corrugated board (a
    // medium, or a kept flute name with a caliper above 0.1), else
    // 0.19 x 0.5 + 0.35 = 0.445. A third crease starting 0.06 off the
    // straight pair's meeting point is trimmed there on solid board
    // (r = 0.094) and left alone on corrugated board (r = 0.025). A flute
    // name too long to be kept names no corrugated board.
    struct zcase {
        const char* what;
        int16_t mediums;
        const char* flute;
        int16_t flute_given;
        bool trimmed;
    };
    for (const zcase& c : {zcase{"solid", 0, "", 0, true}, zcase{"a medium", 1, "", 0, false},
                           zcase{"a flute name", 0, "B", 1, false},
                           zcase{"a flute name not kept", 0, "", 1, true}}) {
        design_->nmediums = c.mediums;
        std::snprintf(design_->flute, sizeof design_->flute, "%s", c.flute);
        design_->has_flute = c.flute_given;
        zcontour* list = nullptr;
        contourlist_append(chain(-10, 0, 0, 0), &list);
        contourlist_append(chain(0, 0.06f, 0, 10), &list);
        contourlist_append(chain(0, 0, 10, 0), &list);
        crease_chains_trim_junctions(design_, &list);
        float branch = 0;
        for (const zcontour* k = list; k; k = k->next)
            if (std::fabs(first_point(k).x) < 1e-3f && std::fabs(last_point(k).x) < 1e-3f)
                branch = itemlist_length(k->items);
        if (c.trimmed)
            EXPECT_LT(branch, 9.9f) << c.what;
        else
            EXPECT_NEAR(branch, 9.94f, 1e-4f) << c.what;
        contourlist_free(&list);
    }
}

TEST_F(CreaseChainsTest, HoleChainsTracingTheOutlineGo)
{
    zface* f = face_new();
    design_->faces = f;
    f->outline = rect(0, 0, 20, 10);
    struct zcase {
        float inset;   // distance of the first hole from the outline
        int holes;
    };
    for (zcase c : {zcase{0.1f, 1}, zcase{0.3f, 2}}) {
        zloop* a = nullptr;
        loop_new(&a)->items = rect(c.inset, c.inset, 20 - 2 * c.inset, 10 - 2 * c.inset);
        zloop* b = nullptr;
        loop_new(&b)->items = rect(5, 3, 2, 2);
        looplist_append(a, &f->holes);
        looplist_append(b, &f->holes);
        face_holes_drop_on_outline(f);
        int n = 0;
        for (const zloop* l = f->holes; l; l = l->next) n++;
        EXPECT_EQ(n, c.holes) << c.inset;
        if (c.holes == 1) {
            EXPECT_NEAR(std::fabs(path_signed_area(f->holes->items)), 4.0, 1e-4);
        }
        face_holes_release(f);
    }
    itemlist_free(&f->outline);
}

TEST_F(CreaseChainsTest, ChainEndsContinueStraightThroughAContour)
{
    // A crease ending at (0, 0) on a contour. The contour turns there: the
    // way on that goes straight takes one item, the rest a new contour.
    struct zcase {
        const char* what;
        std::vector<std::array<float, 4>> contour;
        bool carried;
    };
    const std::vector<zcase> cases = {
        {"corner", {{0, -5, 0, 0}, {0, 0, 3, 0}, {3, 0, 6, 0}}, true},
        {"crossing line", {{0, -5, 0, 0}, {0, 0, 0, 5}}, false},
        {"elsewhere", {{0, 2, 6, 2}}, false},
    };
    for (const zcase& c : cases) {
        zcontour* chains = chain(-10, 0, 0, 0, 2);
        zcontour* others = contour_new();
        for (const auto& l : c.contour) itemlist_append(&others->items, line_item(l[0], l[1], l[2], l[3], 1));
        contour_box_update(others);
        chains_continue_through(chains, &others);
        EXPECT_NEAR(last_point(chains).x, c.carried ? 3.0f : 0.0f, 1e-4) << c.what;
        if (c.carried) {
            EXPECT_EQ(itemlist_count(chains->items), 2) << c.what;
            EXPECT_EQ(chains->items->link->type, 2) << c.what;
            ASSERT_EQ(contourlist_count(others), 2) << c.what;
            EXPECT_NEAR(itemlist_length(others->items), 5.0f, 1e-4) << c.what;
            EXPECT_NEAR(first_point(others->next).x, 3.0f, 1e-4) << c.what;
            EXPECT_NEAR(last_point(others->next).x, 6.0f, 1e-4) << c.what;
        } else {
            EXPECT_EQ(contourlist_count(others), 1) << c.what;
        }
        contourlist_free(&chains);
        contourlist_free(&others);
    }
}

TEST_F(CreaseChainsTest, LooseChainsJoinTheNearestConstructionContour)
{
    zcontour* low = contour_new();
    low->items = line_item(0, 0, 20, 0, 13);
    zcontour* high = contour_new();
    high->items = line_item(0, 10, 20, 10, 13);
    low->next = high;
    zcontour* chains = nullptr;
    contourlist_append(chain(15, 0.1f, 12, 0.1f, 1), &chains);   // runs against the contour
    contourlist_append(chain(5, 9.9f, 8, 9.9f, 1), &chains);
    contourlist_append(chain(2, 0.1f, 5, 0.1f, 1), &chains);
    chains_attach_nearest(low, &chains);
    EXPECT_EQ(chains, nullptr);
    // The low contour: its construction line, then the cuts in order along it.
    ASSERT_EQ(itemlist_count(low->items), 3);
    EXPECT_EQ(low->items->type, 13);
    const zitem* a = low->items->link;
    EXPECT_NEAR(item_start_point_val(a).x, 2.0f, 1e-4);
    EXPECT_NEAR(item_start_point_val(a->link).x, 12.0f, 1e-4);
    EXPECT_NEAR(item_end_point_val(a->link).x, 15.0f, 1e-4);
    ASSERT_EQ(itemlist_count(high->items), 2);
    EXPECT_NEAR(item_start_point_val(high->items->link).x, 5.0f, 1e-4);
    contourlist_free(&low);
}

TEST_F(CreaseChainsTest, CutPiecesWithOneMiddleKeepTheirOrderAlongTheContour)
{
    // Forty cut pieces centred on x = 50 of one construction line, each a
    // little longer than the one before: ordered by their middles, which
    // are all one, they stay in the order they were followed in.
    zcontour* c = contour_new();
    c->items = line_item(0, 0, 100, 0, 13);
    for (int k = 0; k < 40; k++)
        itemlist_append(&c->items, line_item(49.0f - 0.5f * k, 0, 51.0f + 0.5f * k, 0, 1));
    zcontour* none = nullptr;
    chains_attach_nearest(c, &none);
    ASSERT_EQ(itemlist_count(c->items), 41);
    EXPECT_EQ(c->items->type, 13);
    int k = 0;
    for (const zitem* it = c->items->link; it; it = it->link, k++)
        EXPECT_NEAR(item_length(it), 2.0f + k, 1e-4) << k;
    contourlist_free(&c);
}

TEST_F(CreaseChainsTest, ChainsAreCutAtEveryFaceTheyCross)
{
    // A crease across two 10 x 10 faces side by side: one piece in each,
    // 0.045 short of the shared edge; a face marked for removal gives none,
    // and no face overlapping leaves the chain as it was.
    struct zcase {
        const char* what;
        bool second_removed;
        float y;   // height of the crease
        int pieces;
    };
    for (zcase c : {zcase{"two faces", false, 5, 2}, zcase{"one removed", true, 5, 1}, zcase{"above both", false, 15, 1}}) {
        zface* a = face_new();
        a->outline = rect(0, 0, 10, 10);
        zface* b = face_new();
        b->outline = rect(10, 0, 10, 10);
        b->remove_mark = c.second_removed ? 1 : 0;
        a->next = b;
        zcontour* chains = chain(2, c.y, 18, c.y);
        crease_chains_cut_per_face(design_, a, nullptr, &chains);
        ASSERT_EQ(contourlist_count(chains), c.pieces) << c.what;
        if (c.y < 10) {
            EXPECT_NEAR(first_point(chains).x, 2.0f, 1e-3) << c.what;
            EXPECT_NEAR(last_point(chains).x, 9.955f, 1e-3) << c.what;
        } else {
            EXPECT_NEAR(itemlist_length(chains->items), 16.0f, 1e-4) << c.what;
        }
        if (c.pieces == 2 && c.y < 10) {
            EXPECT_NEAR(first_point(chains->next).x, 10.045f, 1e-3) << c.what;
            EXPECT_NEAR(last_point(chains->next).x, 18.0f, 1e-3) << c.what;
        }
        contourlist_free(&chains);
        itemlist_free(&a->outline);
        itemlist_free(&b->outline);
        face_free(&b);
        face_free(&a);
    }
}

TEST_F(CreaseChainsTest, TapesAlongTheOutlineAreMergedIntoIt)
{
    // A 40 x 20 outline; a tape whose first item (code 205) spans x = 10 to
    // 30 of the bottom edge and whose cut items make a 0.5 deep step there.
    struct zcase {
        const char* what;
        float tape_y;   // height of the tape's first item
        bool reversed;  // the tape is given right to left
        bool merged;
    };
    for (zcase c : {zcase{"along", 0, false, true}, zcase{"against", 0, true, true}, zcase{"off the outline", 3, false, false}}) {
        zitem* outline = rect(0, 0, 40, 20);
        zcontour* tape = contour_new();
        const float a = c.reversed ? 30.0f : 10.0f, b = c.reversed ? 10.0f : 30.0f;
        itemlist_append(&tape->items, line_item(a, c.tape_y, b, c.tape_y, 205));
        itemlist_append(&tape->items, line_item(a, c.tape_y, a, c.tape_y + 0.5f, 1));
        itemlist_append(&tape->items, line_item(a, c.tape_y + 0.5f, b, c.tape_y + 0.5f, 1));
        itemlist_append(&tape->items, line_item(b, c.tape_y + 0.5f, b, c.tape_y, 1));
        EXPECT_EQ(outline_merge_tapes(design_, tape, &outline), c.merged) << c.what;
        EXPECT_EQ(itemlist_count(outline), c.merged ? 8 : 4) << c.what;
        EXPECT_NEAR(path_signed_area(outline), c.merged ? 790.0 : 800.0, 1e-3) << c.what;
        for (const zitem* it = outline; it && it->link; it = it->link) {
            const zcoord_tag e = item_end_point_val(it), n = item_start_point_val(it->link);
            EXPECT_LT(std::hypot(e.x - n.x, e.y - n.y), 0.005f) << c.what;
        }
        contourlist_free(&tape);
        itemlist_free(&outline);
    }
    // A perforation tape joins the outline items along it into one, and
    // without a tape span replaces nothing.
    zitem* outline = nullptr;
    for (float x : {0.0f, 10.0f, 20.0f, 30.0f}) itemlist_append(&outline, line_item(x, 0, x + 10, 0));
    itemlist_append(&outline, line_item(40, 0, 40, 20));
    itemlist_append(&outline, line_item(40, 20, 0, 20));
    itemlist_append(&outline, line_item(0, 20, 0, 0));
    zcontour* perf = contour_new();
    itemlist_append(&perf->items, line_item(10, 0, 30, 0, 3));
    itemlist_append(&perf->items, line_item(10, 0.5f, 30, 0.5f, 1));
    EXPECT_FALSE(outline_merge_tapes(design_, perf, &outline));
    EXPECT_EQ(itemlist_count(outline), 6);
    EXPECT_NEAR(item_length(outline->link), 20.0f, 1e-4);
    contourlist_free(&perf);
    itemlist_free(&outline);
}

TEST_F(CreaseChainsTest, TearLinesOverAFaceBecomeItsHoles)
{
    // A tear line from below the 20 x 10 face up to y = 4 is clipped at the
    // outline and carried 1.5 calipers on; a second tear is kept, or goes
    // when it runs along an existing hole; with a hole the tears are also
    // cut clear of the outline.
    struct zcase {
        const char* what;
        bool hole;
        int loops;
        float tear_start_y;
    };
    for (zcase c : {zcase{"no hole", false, 2, 0}, zcase{"beside a hole", true, 2, 0.045f}}) {
        zface* f = face_new();
        design_->faces = f;
        section_build(doc_, rect(0, 0, 20, 10), 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        section_build(doc_, line_item(15, 5, 16, 5), 0, &f->inner_tree);
        section_item_list(f->inner_tree, &f->inner_items);
        if (c.hole) loop_new(&f->holes)->items = rect(10, 3, 2, 2);
        // A copy of the design shows the same inner section: its face is
        // given the new inner items too.
        zfolddesign* copy = folddesign_new();
        copy->source_design = design_->source_design;
        zface* g = face_new();
        g->inner_tree = f->inner_tree;
        g->inner_items = f->inner_items;
        copy->faces = g;
        foldmodel_design_append(doc_, copy);
        zcontour* tears = chain(5, -3, 5, 4, 3);
        contourlist_append(chain(10, 3.1f, 12, 3.1f, 3), &tears);
        tears->type = 3;
        tears->next->type = 3;
        face_holes_from_tears(doc_, design_, tears);
        int loops = 0, items = 0;
        bool tear = false;
        for (const zloop* l = f->holes; l; l = l->next) {
            loops++;
            items += itemlist_count(l->items);
            const zcoord_tag s = item_start_point_val(l->items);
            if (std::fabs(s.x - 5) < 1e-3) {
                tear = true;
                EXPECT_NEAR(itemlist_length(l->items), 4.75f - c.tear_start_y, 1e-3) << c.what;
            }
        }
        EXPECT_EQ(loops, c.loops) << c.what;
        EXPECT_TRUE(tear) << c.what;
        EXPECT_EQ(itemlist_count(f->inner_items), items) << c.what;
        EXPECT_EQ(g->inner_items, f->inner_items) << c.what;
        g->inner_tree = nullptr;
        g->inner_items = nullptr;
        foldmodel_design_detach(doc_, copy);
        folddesign_build_release(&copy);
        contourlist_free(&tears);
        face_holes_release(f);
        design_->faces = nullptr;
        itemtree_free(&f->inner_tree);
        itemtree_free(&f->tree);
        face_free(&f);
    }
}

zitem* polyline_of(std::initializer_list<zcoord_tag> pts)
{
    zitem* list = nullptr;
    const zcoord_tag* prev = nullptr;
    for (const zcoord_tag& p : pts) {
        if (prev) itemlist_append(&list, item_new_line_typed(prev, &p, 1, 2));
        prev = &p;
    }
    return list;
}

// A region of the face with the path (taken over).
zregion* region_of(zitem* path, zregion* next = nullptr)
{
    zregion* r = tearregion_new();
    r->path = path;
    itemlist_extent(path, &r->extent);
    r->group = 1;
    r->next = next;
    return r;
}

TEST_F(CreaseChainsTest, TearBandStripIsCutOutOfTheRegionBesideIt)
{
    // A 100 x 50 face torn along y = 30 (the rule-4 line, drawn either way)
    // into a lower and an upper region; the band runs 3 above the tear line.
    // The upper region gives up the strip between the tear line and its
    // offset by the fold offset + 0.5 and keeps the rest; the lower region
    // is left alone.
    const float d = board_fold_offset(design_) + 0.5f;
    ASSERT_GT(d, 0.5f);
    ASSERT_LT(d, 3.0f);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        zitem* outline = rect(0, 0, 100, 50);
        zcontour* rule4 = chain(reversed ? 100 : 0, 30, reversed ? 0 : 100, 30, 4);
        zcontour* band = chain(-5, 33, 105, 33, 107);
        zitem* lower = polyline_of({{0, 0}, {100, 0}, {100, 30}, {0, 30}, {0, 0}});
        zitem* upper = polyline_of({{0, 30}, {100, 30}, {100, 50}, {0, 50}, {0, 30}});
        for (zitem* it = lower; it; it = it->link)
            if (item_start_point_val(it).y == 30 && item_end_point_val(it).y == 30) it->type = 4;
        for (zitem* it = upper; it; it = it->link)
            if (item_start_point_val(it).y == 30 && item_end_point_val(it).y == 30) it->type = 4;
        zregion* regions = region_of(lower, region_of(upper));
        EXPECT_TRUE(region_band_pass(design_, outline, rule4, band, &regions));
        std::vector<double> areas;
        for (const zregion* r = regions; r; r = r->next) {
            areas.push_back(path_signed_area(r->path));
            EXPECT_EQ(r->group, 1);
        }
        ASSERT_EQ(areas.size(), 3u);
        EXPECT_NEAR(areas[0], 3000, 1e-2);
        EXPECT_NEAR(areas[1], 100 * d, 1e-2);
        EXPECT_NEAR(areas[2], 100 * (20 - d), 1e-2);
        // The strip: the tear line and its offset, closed by band lines.
        const zregion* strip = regions->next;
        EXPECT_NEAR(strip->extent.ymin, 30, 1e-4);
        EXPECT_NEAR(strip->extent.ymax, 30 + d, 1e-4);
        int tear = 0;
        for (const zitem* it = strip->path; it; it = it->link) {
            EXPECT_TRUE(it->type == 4 || it->type == 107) << it->type;
            tear += it->type == 4;
        }
        EXPECT_GE(tear, 1);
        EXPECT_EQ(strip->extra, nullptr);  // the band itself lies outside the strip
        tearregionlist_free(&regions);
        itemlist_free(&outline);
        contourlist_free(&rule4);
        contourlist_free(&band);
    }
}

TEST_F(CreaseChainsTest, TearBandWithoutItsTearLineOrOffTheFaceChangesNothing)
{
    struct zcase {
        const char* what;
        float band_y;   // the band, from x = 0 to 100
        float tear_y;   // the rule-4 line
        float band_x;   // the band's left end
    };
    const zcase cases[] = {
        {"tear line out of reach", 45, 30, 0},
        {"band off the face", 33, 30, 200},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        zitem* outline = rect(0, 0, 100, 50);
        zcontour* rule4 = chain(0, c.tear_y, 100, c.tear_y, 4);
        zcontour* band = chain(c.band_x, c.band_y, c.band_x + 100, c.band_y, 107);
        zregion* regions = region_of(rect(0, 0, 100, 50));
        EXPECT_FALSE(region_band_pass(design_, outline, rule4, band, &regions));
        ASSERT_NE(regions, nullptr);
        EXPECT_EQ(regions->next, nullptr);
        EXPECT_NEAR(path_signed_area(regions->path), 5000, 1e-3);
        tearregionlist_free(&regions);
        itemlist_free(&outline);
        contourlist_free(&rule4);
        contourlist_free(&band);
    }
}

}  // namespace
