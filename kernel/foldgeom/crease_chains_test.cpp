// Tests of the crease chains against the face outline: the cut where a band
// crosses the outline, the junction of three creases and the hole chains that
// trace the outline.

#include "kernel/foldgeom/crease_chains.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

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
        if (c.holes == 1) EXPECT_NEAR(std::fabs(path_signed_area(f->holes->items)), 4.0, 1e-4);
        face_holes_release(f);
    }
    itemlist_free(&f->outline);
}

}  // namespace
