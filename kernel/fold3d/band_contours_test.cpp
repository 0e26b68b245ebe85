// Tests of the band contours of an edge run: the notch of the outline where
// a cut stretch leaves the band's end inside the face.

#include "kernel/fold3d/band_contours.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/contour/contour.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/path_area.h"

namespace {

using BandContoursTest = Fold3dTest;

// One crease run along the bottom of a 10 x 10 face; its cut stretch starts
// with an item of the given length up the right side. The band, one wide,
// ends 0.2 short of that side, inside the face.
TEST_F(BandContoursTest, ACutItemLongerThan012BesideTheBandEndGetsANotch)
{
    struct row {
        float first_cut;
        bool notch;
    };
    const row rows[] = {{0.12f, false}, {0.13f, true}, {0.5f, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.first_cut));
        zfolddesign* design = folddesign_new();
        design->caliper = 0.5f;
        zedgerun run{};
        run.fold_items = line_item(0, 0, 10, 0, 2);
        itemlist_append(&run.cut_items, line_item(10, 0, 10, r.first_cut, 1));
        itemlist_append(&run.cut_items, line_item(10, r.first_cut, 10, 10, 1));
        itemlist_append(&run.cut_items, line_item(10, 10, 0, 10, 1));
        itemlist_append(&run.cut_items, line_item(0, 10, 0, 0, 1));
        run.band_ext = line_item(0, 1, 9.8f, 1, 14);
        run.profile = {{0, 0.2f, 0.4f, 0.6f, 0.8f}, 1.0f};
        zitem* outline = itemlist_copy(run.fold_items);
        itemlist_concat(itemlist_copy(run.cut_items), &outline);
        zcontour* notches = nullptr;
        zitem* walls = nullptr;
        zcontour* bands = edgerun_band_contours(design, &run, 0.23f, 0, 1, &outline, &notches, &walls);
        EXPECT_NE(bands, nullptr);
        int notch_items = 0;
        for (const zitem* it = outline; it; it = it->link)
            notch_items += it->type == 102;
        EXPECT_EQ(notch_items, r.notch ? 2 : 0);
        EXPECT_EQ(contourlist_count(notches), r.notch ? 1 : 0);
        // The detour runs from the corner to the band's end and back to the
        // cut item 0.02 along it, cutting off the triangle (10, 0), (9.8, 1),
        // (10, 0.02).
        EXPECT_NEAR(path_signed_area(outline), 100 - (r.notch ? 0.002 : 0.0), 2e-4);
        contourlist_free(&bands);
        contourlist_free(&notches);
        itemlist_free(&walls);
        itemlist_free(&outline);
        edgeruns_free_lists(&run, 1);
        folddesign_free(&design);
    }
}

}  // namespace
