// Tests of the band contours of an edge run: the notch of the outline where
// a cut stretch leaves the band's end inside the face.

#include "kernel/fold3d/band_contours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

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

// Whether one of the contour's items starts at (x, y).
bool has_vertex(const zcontour* c, float x, float y)
{
    for (const zitem* it = c->items; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        if (std::fabs(s.x - x) < 1e-4f && std::fabs(s.y - y) < 1e-4f)
            return true;
    }
    return false;
}

// A perforated run (one fold item of type 105 from (0, 0) to (10, 0)) whose
// band edge opposite has three items at y = 1 (0 to 3, 3 to 7, 7 to 10): the
// band is fanned into three contours. The two inner fan sides (7, 1)-(10, 0)
// and (3, 1)-(0, 0) are wall edges, each on the wall list once and split in
// half in both contours that share it, so that neighbours meet at the same
// vertices; the outer sides are wall edges as well.
TEST_F(BandContoursTest, AFannedBandSplitsItsInnerSidesInBothContours)
{
    zfolddesign* design = folddesign_new();
    design->caliper = 0.5f;
    zedgerun run{};
    run.fold_items = line_item(0, 0, 10, 0, 105);
    itemlist_append(&run.band_ext, line_item(0, 1, 3, 1, 14));
    itemlist_append(&run.band_ext, line_item(3, 1, 7, 1, 14));
    itemlist_append(&run.band_ext, line_item(7, 1, 10, 1, 14));
    run.profile = {{0, 0.2f, 0.4f, 0.6f, 0.8f}, 1.0f};
    zitem* outline = rect(0, -5, 10, 10);
    zcontour* notches = nullptr;
    zitem* walls = nullptr;
    zcontour* bands = edgerun_band_contours(design, &run, 0.23f, 0, 1, &outline, &notches, &walls);
    ASSERT_EQ(contourlist_count(bands), 3);
    const zcontour* c1 = bands;
    const zcontour* c2 = c1->next;
    const zcontour* c3 = c2->next;
    for (const zcontour* c : {c1, c2, c3})
        EXPECT_EQ(c->kind, 5);
    // (7, 1)-(10, 0) in half: (8.5, 0.5), shared by the first two contours.
    EXPECT_TRUE(has_vertex(c1, 8.5f, 0.5f));
    EXPECT_TRUE(has_vertex(c2, 8.5f, 0.5f));
    // (3, 1)-(0, 0) in half: (1.5, 0.5), shared by the last two.
    EXPECT_TRUE(has_vertex(c2, 1.5f, 0.5f));
    EXPECT_TRUE(has_vertex(c3, 1.5f, 0.5f));
    // The outer sides: the one to the band at (10, 0.5), the closing one at (0, 0.5).
    EXPECT_TRUE(has_vertex(c1, 10.0f, 0.5f));
    EXPECT_TRUE(has_vertex(c3, 0.0f, 0.5f));
    EXPECT_EQ(itemlist_count(walls), 4);
    contourlist_free(&bands);
    contourlist_free(&notches);
    itemlist_free(&walls);
    itemlist_free(&outline);
    edgeruns_free_lists(&run, 1);
    folddesign_free(&design);
}

// The band vertex opposite a fold item's end snaps to the nearer end of the
// band item when that end lies within the snap distance, the boundary
// included: the foot (10, 1) is 0.5 from the band item's end (10.5, 1).
TEST_F(BandContoursTest, TheBandVertexSnapsToAnItemEndAtTheSnapDistance)
{
    struct row {
        float xb;
        float bx;  // x of the band vertex opposite (10, 0)
    };
    const row rows[] = {{0.5f, 10.5f}, {0.49f, 10.0f}, {0.6f, 10.5f}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.xb));
        zfolddesign* design = folddesign_new();
        design->caliper = 0.5f;
        zedgerun run{};
        run.fold_items = line_item(0, 0, 10, 0, 2);
        run.band_ext = line_item(0, 1, 10.5f, 1, 14);
        run.profile = {{0, 0.2f, 0.4f, 0.6f, 0.8f}, 1.0f};
        zitem* outline = rect(0, -5, 12, 10);
        zcontour* notches = nullptr;
        zitem* walls = nullptr;
        zcontour* bands = edgerun_band_contours(design, &run, r.xb, 0, 1, &outline, &notches, &walls);
        ASSERT_EQ(contourlist_count(bands), 1);
        EXPECT_EQ(bands->kind, 2);
        EXPECT_TRUE(has_vertex(bands, r.bx, 1.0f));
        contourlist_free(&bands);
        contourlist_free(&notches);
        itemlist_free(&walls);
        itemlist_free(&outline);
        edgeruns_free_lists(&run, 1);
        folddesign_free(&design);
    }
}

// A corner fan (joint mode 2) over a cut stretch of four items to the band
// corner (12, 4). The run's profile has its stations at 0.1 to 0.4 of the
// width, the next run's (the same width) at 0.4 to 0.7. The line back to an
// item's start (from the corner, stations counted from its end) takes the
// run's profile for triangles 1 and 2 and the next run's for 3 and 4; the
// line from an item's end keeps the profile of the line before it.
TEST_F(BandContoursTest, ACornerFanTakesTheNextRunsProfileOverItsSecondHalf)
{
    zfolddesign* design = folddesign_new();
    design->caliper = 0.5f;
    zedgerun runs[2] = {};
    zedgerun& run = runs[0];
    run.fold_items = line_item(0, 0, 10, 0, 2);
    run.band_ext = line_item(0, 1, 10, 1, 14);
    run.profile = {{0, 0.1f, 0.2f, 0.3f, 0.4f}, 1.0f};
    run.joint_mode = 2;
    run.band_end = {12, 4};
    itemlist_append(&run.cut_items, line_item(10, 0, 14, 0, 1));
    itemlist_append(&run.cut_items, line_item(14, 0, 14, 4, 1));
    itemlist_append(&run.cut_items, line_item(14, 4, 14, 8, 1));
    itemlist_append(&run.cut_items, line_item(14, 8, 10, 8, 1));
    runs[1].profile = {{0, 0.4f, 0.5f, 0.6f, 0.7f}, 1.0f};
    zitem* outline = rect(20, 20, 1, 1);
    zcontour* notches = nullptr;
    zitem* walls = nullptr;
    zcontour* bands = edgerun_band_contours(design, runs, 0.23f, 0, 2, &outline, &notches, &walls);
    ASSERT_EQ(contourlist_count(bands), 5);
    const zcoord_tag corner{12, 4};
    const zcoord_tag starts[4] = {{10, 0}, {14, 0}, {14, 4}, {14, 8}};
    const zcoord_tag ends[4] = {{14, 0}, {14, 4}, {14, 8}, {10, 8}};
    // First station of the line from the item's end (run's 0.1, next's 0.4)
    // and of the line from the corner back to the start (run's 1 - 0.4 = 0.6,
    // next's 1 - 0.7 = 0.3).
    const float from_end[4] = {0.1f, 0.1f, 0.1f, 0.4f};
    const float to_start[4] = {0.6f, 0.6f, 0.3f, 0.3f};
    const zcontour* c = bands->next;
    for (int k = 0; k < 4; ++k, c = c->next) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(c->kind, 2);
        EXPECT_EQ(itemlist_count(c->items), 11);
        const zcoord_tag e = ends[k];
        const zcoord_tag s = starts[k];
        EXPECT_TRUE(has_vertex(c, e.x + from_end[k] * (corner.x - e.x), e.y + from_end[k] * (corner.y - e.y)));
        EXPECT_TRUE(has_vertex(c, corner.x + to_start[k] * (s.x - corner.x), corner.y + to_start[k] * (s.y - corner.y)));
    }
    contourlist_free(&bands);
    contourlist_free(&notches);
    itemlist_free(&walls);
    itemlist_free(&outline);
    edgeruns_free_lists(runs, 2);
    folddesign_free(&design);
}

// The start and end points of a list's items, in order.
std::vector<float> points_of(const zitem* list)
{
    std::vector<float> v;
    for (const zitem* it = list; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        const zcoord_tag e = item_end_point_val(it);
        for (float f : {s.x, s.y, e.x, e.y})
            v.push_back(std::round(f * 1000.0f) / 1000.0f);
    }
    return v;
}

// A cut stretch whose first item (0, 0)-(1, 0) ends inside the notch lines
// d (0, 0) to g (2, 0) and back to (0.02, 0), and turns up at (1, 0): the
// first item runs on to the band corner (2, 0), a new item goes from there
// to 0.02 up the second item, which starts there; the outline's item up
// the side is split at (2, 0) and (1, 0.02) the same way. At the last item
// of a stretch the pieces run the other way round.
TEST_F(BandContoursTest, ANotchReroutesTheCutStretchThroughTheBandCorner)
{
    {
        zitem* cuts = line_item(0, 0, 1, 0, 1);
        itemlist_append(&cuts, line_item(1, 0, 1, 5, 1));
        zitem* outline = itemlist_copy(cuts);
        zitem* k = line_item(0, 0, 2, 0, 102);
        zitem* l = line_item(2, 0, 0.02f, 0, 102);
        EXPECT_TRUE(notch_reroute(k, l, 1, cuts, outline));
        EXPECT_EQ(points_of(cuts), (std::vector<float>{0, 0, 2, 0, 2, 0, 1, 0.02f, 1, 0.02f, 1, 5}));
        EXPECT_EQ(points_of(outline),
                  (std::vector<float>{0, 0, 1, 0, 1, 0, 2, 0, 2, 0, 1, 0.02f, 1, 0.02f, 1, 5}));
        // The second item going straight on: nothing to re-route.
        zitem* flat = line_item(0, 0, 1, 0, 1);
        itemlist_append(&flat, line_item(1, 0, 1.5f, 0.01f, 1));
        EXPECT_FALSE(notch_reroute(k, l, 1, flat, outline));
        // A single cut item: nothing either.
        EXPECT_FALSE(notch_reroute(k, l, 1, flat->link, outline));
        for (zitem** list : {&cuts, &outline, &k, &l, &flat})
            itemlist_free(list);
    }
    {
        zitem* cuts = line_item(1, 5, 1, 0, 1);
        itemlist_append(&cuts, line_item(1, 0, 0, 0, 1));
        zitem* outline = itemlist_copy(cuts);
        zitem* k = line_item(0.02f, 0, 2, 0, 102);
        zitem* l = line_item(2, 0, 0, 0, 102);
        EXPECT_TRUE(notch_reroute(k, l, 2, cuts, outline));
        EXPECT_EQ(points_of(cuts), (std::vector<float>{1, 5, 1, 0.02f, 1, 0.02f, 2, 0, 2, 0, 0, 0}));
        EXPECT_EQ(points_of(outline),
                  (std::vector<float>{1, 5, 1, 0.02f, 1, 0.02f, 2, 0, 2, 0, 1, 0, 1, 0, 0, 0}));
        for (zitem** list : {&cuts, &outline, &k, &l})
            itemlist_free(list);
    }
}

// Notch lines (5, 0)-(5, 2) and (5, 2)-(6, 0) against an outline item: one
// crossed away from their ends gives 1 for a cut item and 2 for any other,
// one they only touch at an end gives 0.
TEST_F(BandContoursTest, TheNotchCrossingKindNamesWhatTheLinesCross)
{
    struct row {
        float y;       // height of the outline item from (4, y) to (7, y)
        int type;
        int kind;
    };
    const row rows[] = {{1, 1, 1}, {1, 2, 2}, {1, 14, 2}, {3, 1, 0}, {0, 1, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.y) + " " + std::to_string(r.type));
        zitem* k = line_item(5, 0, 5, 2, 102);
        zitem* l = line_item(5, 2, 6, 0, 102);
        zitem* outline = line_item(4, r.y, 7, r.y, r.type);
        EXPECT_EQ(notch_crossing_kind(outline, k, l), r.kind);
        for (zitem** list : {&k, &l, &outline})
            itemlist_free(list);
    }
}

}  // namespace
