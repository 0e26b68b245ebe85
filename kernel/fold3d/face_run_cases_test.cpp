// Edge runs and face contours on cases worked by hand: band widths of
// cut-like and fixed-band runs, a clockwise arc lengthened at both ends,
// band items split opposite stretch vertices at the 0.15 margin, leading
// cut items following the last run, joint gaps closed (arcs included),
// tangent arcs staying in one run, a narrow face of two creases, and
// design sections deleted by their number range.

#include <algorithm>
#include <cmath>

#include "kernel/fold3d/chain_extend.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/face_contours.h"
#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/item_measure.h"

namespace {

class FaceRunCases : public FaceContoursTest {};

TEST_F(FaceRunCases, CutLikeAndFixedBandWidths)
{
    zedgerun runs[3] = {};
    runs[0].fold_items = line_item(0, 0, 20, 0, 1);
    runs[1].fold_items = line_item(20, 0, 20, 10, 2);
    zitem* chain107 = line_item(20, 0, 20, 10, 107);   // the chain the fixed band follows
    runs[1].fixed_band = chain107;
    runs[2].fold_items = line_item(20, 10, 0.01f, 10, 2);
    itemlist_append(&runs[2].fold_items, line_item(0.01f, 10, 0, 10, 2));
    float x = -1, u = -1;
    edgeruns_set_profiles(design_, runs, 3, &x, &u);
    // cut-like: 0.19*0.5+0.35 = 0.445
    EXPECT_NEAR(chain_first_point(runs[0].band).y, 0.445f, 1e-4);
    EXPECT_NEAR(itemlist_length(runs[0].band_ext), 20 + 3.6f * 0.445f, 1e-3);
    // fixed band type 2: max(0.75, 0.445)
    EXPECT_NEAR(chain_first_point(runs[1].band).x, 20 - 0.75f, 1e-4);
    EXPECT_NEAR(x, runs[2].profile.w, 1e-6);
    edgeruns_free_lists(runs, 3);
    itemlist_free(&chain107);
}

TEST_F(FaceRunCases, ClockwiseArcExtended)
{
    zitem* arc = nullptr;
    item_new(&arc, TLINE);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.centre = {0, 0};
    s.radius = 10;
    s.start = {10, 0};
    s.end = {0, -10};
    s.sweep = static_cast<float>(-M_PI / 2);
    s.length = static_cast<float>(5 * M_PI);
    chain_extend_ends(1.0f, arc);
    EXPECT_NEAR(s.start.x, 9.950f, 1e-3);
    EXPECT_NEAR(s.start.y, 0.998f, 1e-3);
    EXPECT_NEAR(s.end.x, -0.998f, 1e-3);
    EXPECT_NEAR(s.end.y, -9.950f, 1e-3);
    EXPECT_NEAR(s.length, 5 * M_PI + 2, 1e-3);
    itemlist_free(&arc);
}

TEST_F(FaceRunCases, BandSplitOppositeVertices)
{
    for (float v : {11.86f, 11.84f}) {
        zedgerun r{};
        r.fold_items = line_item(0, 0, 5, 0, 2);
        itemlist_append(&r.fold_items, line_item(5, 0, v, 0, 2));
        itemlist_append(&r.fold_items, line_item(v, 0, 11.95f, 0, 2));
        r.band_ext = line_item(-2, 1, 12, 1, 14);
        edgerun_align_band_vertices(design_, &r);
        EXPECT_EQ(itemlist_count(r.band_ext), v < 11.85f ? 3 : 2) << v;
        edgeruns_free_lists(&r, 1);
    }
}

TEST_F(FaceRunCases, LeadingCutsFollowTheLastRun)
{
    zitem* work = line_item(0, 0, 10, 0, 1);
    itemlist_append(&work, line_item(10, 0, 10, 10, 2));
    itemlist_append(&work, line_item(10, 10, 0, 10, 1));
    itemlist_append(&work, line_item(0, 10, 0, 5, 2));
    itemlist_append(&work, line_item(0, 5, 0, 0, 1));
    std::vector<zedgerun> runs(edgerun_max);
    zitem* f = nullptr;
    zitem* c = nullptr;
    const int n = edgeruns_divide(design_, face_, work, false, runs.data(), &f, &c);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(itemlist_count(c), 2);
    EXPECT_NEAR(chain_first_point(c).y, 5, 1e-6);
    EXPECT_NEAR(item_start_point_val(c->link).x, 0, 1e-6);
    EXPECT_NEAR(item_start_point_val(c->link).y, 0, 1e-6);
    EXPECT_NEAR(chain_first_point(f).y, 10, 1e-6);
    edgeruns_free_lists(runs.data(), n);
    itemlist_free(&f);
    itemlist_free(&c);
}

TEST_F(FaceRunCases, CloseJoints)
{
    zitem* a = line_item(0, 0, 10, 0, 2);
    itemlist_append(&a, line_item(10.1f, 0, 10.1f, 10, 1));
    itemlist_append(&a, line_item(10.1f, 10, 0, 0, 1));
    contour_close_joints(a);
    EXPECT_NEAR(item_start_point_val(a->link).x, 10, 1e-5);   // fold q wins
    itemlist_free(&a);
    // both cut: the longer wins; q 3 long, r 5 long -> q's end moves
    zitem* b = line_item(0, 0, 3, 0, 1);
    itemlist_append(&b, line_item(3.1f, 0, 3.1f, 5, 1));
    itemlist_append(&b, line_item(3.1f, 5, 0, 0, 1));
    contour_close_joints(b);
    EXPECT_NEAR(item_end_point_val(b).x, 3.1f, 1e-5);
    EXPECT_NEAR(item_start_point_val(b->link).x, 3.1f, 1e-5);
    itemlist_free(&b);
    // q cut 10 long, r fold 5 long -> r is fold: q's end moves to r
    zitem* d = line_item(0, 0, 10, 0, 1);
    itemlist_append(&d, line_item(10.1f, 0, 10.1f, 5, 2));
    itemlist_append(&d, line_item(10.1f, 5, 0, 0, 1));
    contour_close_joints(d);
    EXPECT_NEAR(item_end_point_val(d).x, 10.1f, 1e-5);
    itemlist_free(&d);
}

TEST_F(FaceRunCases, DeleteDesignsByNumberRange)
{
    for (int k : {1, 10, 11, 12, 13}) add_design_section(k, 10 * k);
    zfolddesign* d12 = folddesign_new();
    zfolddesign* d10 = folddesign_new();
    zfolddesign* none = folddesign_new();
    d12->section = child(unfolded(), "D12");
    d10->section = child(unfolded(), "D10");
    d12->next = none;
    none->next = d10;
    folddesigns_delete(doc_, d12);
    for (int k : {1, 10, 11, 12, 13}) {
        char name[8];
        std::snprintf(name, sizeof name, "D%d", k);
        EXPECT_EQ(child(unfolded(), name) != nullptr, k == 1 || k == 13) << name;
    }
}

TEST_F(FaceRunCases, DropLastConversionFromTheMiddle)
{
    for (int k : {1, 2, 3}) add_design_section(k, 10 * k);
    zfolddesign* d[3];
    for (int k = 0; k < 3; k++) {
        d[k] = folddesign_new();
        char name[8];
        std::snprintf(name, sizeof name, "D%d", k + 1);
        d[k]->section = child(unfolded(), name);
        foldmodel_design_append(doc_, d[k]);
    }
    zfolddesign* stranger = folddesign_new();
    fold_globals.last_designs = stranger;
    foldmodel_drop_last_conversion(doc_);
    EXPECT_EQ(foldmodel_count_designs(doc_), 3);
    EXPECT_EQ(fold_globals.last_designs, stranger);
    folddesign_free(&stranger);
    foldmodel_design_detach(doc_, stranger);   // not in chain: nothing
    EXPECT_EQ(foldmodel_count_designs(doc_), 3);
    fold_globals.last_designs = d[1];
    foldmodel_drop_last_conversion(doc_);
    EXPECT_EQ(foldmodel_count_designs(doc_), 1);
    EXPECT_EQ(fold_globals.last_designs, nullptr);
    EXPECT_NE(child(unfolded(), "D1"), nullptr);
    EXPECT_EQ(child(unfolded(), "D2"), nullptr);
    EXPECT_EQ(child(unfolded(), "D3"), nullptr);
}

}  // namespace
namespace {
// Creases on both long sides of a 60-long face, bands 0.75 wide: 1.2 high,
// the two bands overlap and are narrowed by 1.2 / 1.5 to 0.6 and meet; 3
// high, they keep 0.75 and leave an inner polygon 1.5 high.
TEST_F(FaceRunCases, NarrowTwoCreaseFace)
{
    for (float h : {1.2f, 3.0f}) {
        SCOPED_TRACE(h);
        build(polygon({{0, 0, 2}, {60, 0, 1}, {60, h, 2}, {0, h, 1}}));
        const float band = h < 1.5f ? 0.6f : 0.75f;
        EXPECT_EQ(count_role(result_, 2), 2);
        EXPECT_EQ(count_role(result_, 0), h < 1.5f ? 0 : 1);
        for (const zcontour* c = result_; c; c = c->next)
            EXPECT_NEAR(path_signed_area(c->items), c->kind == 2 ? 60 * band : 60 * (h - 2 * band), 0.01);
        for (const zcontour* c = result_; c; c = c->next)
        contourlist_free(&result_);
        itemlist_free(&outline_);
        itemlist_free(&face_->outline);
        foldlist_free(&design_->folds);
    }
}
}  // namespace
namespace {
zitem* arc_item(zcoord_tag c, float r, zcoord_tag s, zcoord_tag e, float sweep, int type)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = static_cast<int16_t>(type);
    zgeomline_tag& g = item_as_line(it)->seg;
    g.centre = c;
    g.radius = r;
    g.start = s;
    g.end = e;
    g.sweep = sweep;
    g.length = std::fabs(sweep) * r;
    return it;
}
TEST_F(FaceRunCases, TangentArcsStayInTheRun)
{
    const float q = static_cast<float>(M_PI / 2);
    for (int k = 0; k < 3; ++k) {
        zitem* work = line_item(-5, 0, 0, 0, 1);
        itemlist_append(&work, line_item(0, 0, 10, 0, 2));
        zitem* arc = k == 0 ? arc_item({10, -10}, 10, {10, 0}, {20, -10}, -q, 2)    // clockwise, tangent
                   : k == 1 ? arc_item({10, 10}, 10, {10, 0}, {20, 10}, q, 2)       // counter-clockwise, tangent
                            : arc_item({20, 0}, 10, {10, 0}, {20, 10}, -q, 2);      // clockwise, turning 90
        itemlist_append(&work, arc);
        add_fold(10, 0, 10, 5);
        std::vector<zedgerun> runs(edgerun_max);
        zitem* f = nullptr;
        zitem* c = nullptr;
        const int n = edgeruns_divide(design_, face_, work, false, runs.data(), &f, &c);
        EXPECT_EQ(n, k == 2 ? 1 : 0) << k;
        edgeruns_free_lists(runs.data(), n);
        itemlist_free(&f);
        itemlist_free(&c);
        foldlist_free(&design_->folds);
    }
}
}  // namespace
namespace {
TEST_F(FaceRunCases, CloseJointsClockwiseArc)
{
    const float q = static_cast<float>(M_PI / 2);
    zitem* a = arc_item({10, -10}, 10, {10, 0}, {20, -10}, -q, 1);
    itemlist_append(&a, line_item(20.05f, -10, 20.05f, -20, 2));
    itemlist_append(&a, line_item(20.05f, -20, 10, 0, 1));
    contour_close_joints(a);
    const zgeomline_tag& s = item_as_line(a)->seg;
    EXPECT_NEAR(s.end.x, 20.05f, 1e-5);
    EXPECT_LT(s.sweep, 0.0f);
    EXPECT_NEAR(s.length, 15.7, 0.2);
    itemlist_free(&a);
}
}  // namespace

namespace {

// Thick solid board (caliper 7, above 6.5) without edge folds: every run that
// is not a 206/101 crease or a tear line takes the one edge profile, made for
// the first run's rule type; a 206 crease gets a fold profile of its own.
TEST_F(FaceRunCases, ThickBoardRunsShareTheEdgeProfile)
{
    design_->caliper = 7.0f;
    zedgerun runs[3] = {};
    runs[0].fold_items = line_item(0, 0, 80, 0, 2);
    runs[1].fold_items = line_item(80, 0, 80, 80, 3);
    runs[2].fold_items = line_item(80, 80, 0, 80, 206);
    float x = 0, u = 0;
    edgeruns_set_profiles(design_, runs, 3, &x, &u);
    zcreaseprofile edge{};
    crease_profile_offsets(design_, 2, nullptr, &edge);
    for (int k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(runs[k].profile.w, edge.w) << k;
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(runs[k].profile.o[i], edge.o[i]) << k << " " << i;
    }
    zcreaseprofile crease{};
    crease_profile_offsets(design_, 206, nullptr, &crease);
    EXPECT_FLOAT_EQ(runs[2].profile.w, crease.w);
    EXPECT_FLOAT_EQ(u, std::max(edge.w, crease.w));
    EXPECT_FLOAT_EQ(x, crease.w);
    edgeruns_free_lists(runs, 3);
}

}  // namespace
