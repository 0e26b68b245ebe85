// Hatching run as command lines: plain hatch lines (their total length
// against GEOS's intersection), hatch groups with their sub-sections read
// back, fills, cross lines, re-hatching, the refusals, and outlines offset
// by one or two distances before hatching.

#include "kernel/draw/hatch.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/geom/path_area.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/hatch_group_fixture.h"
#include "kernel/draw/hatch_read.h"
#include "kernel/draw/region_offset.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

class HatchTest : public DrawCmdTest {
protected:
    void SetUp() override
    {
        DrawCmdTest::SetUp();
        src_ = section_node_new("SRC");
        section_name_insert(src_, "SRC", 20000, doc_->root);
    }
    void poly(const std::vector<zcoord_tag>& p, int first = 100, int type = 1, int fold_edge = -1)
    {
        for (size_t i = 0; i < p.size(); ++i) {
            const zcoord_tag a = p[i], b = p[(i + 1) % p.size()];
            zitem* it = nullptr;
            item_new(&it, TLINE);
            it->line = static_cast<int16_t>(first + 100 * static_cast<int>(i));
            it->type = static_cast<int16_t>(static_cast<int>(i) == fold_edge ? 2 : type);
            it->pointage = 2;
            zgeomline_tag& g = item_as_line(it)->seg;
            g.start = a;
            g.end = b;
            g.radius = -1.0f;
            g.length = std::hypot(b.x - a.x, b.y - a.y);
            itemtree_insert_item(doc_, &it, src_);
        }
    }
    static std::vector<zcoord_tag> rect(float x0, float y0, float x1, float y1)
    {
        return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    }
    zitemtree* group() { return section_find_child(doc_, doc_->root, "HAT1"); }
    zitemtree* sub(zitemtree* s, const char* name) { return s ? section_find_child(doc_, s, name) : nullptr; }
    // Plain hatch lines go to the view's section "OUT".
    std::vector<zitem*> out_lines()
    {
        zitemtree* out = section_find_child(doc_, doc_->root, "OUT");
        return out ? items_of(out) : std::vector<zitem*>{};
    }
    void view_to_out()
    {
        zitemtree* out = section_node_new("OUT");
        section_name_insert(out, "OUT", 25000, doc_->root);
        itemref_init(doc_, out, &view_.cur);
    }
    zitemtree* src_ = nullptr;
};

// Plain hatch lines of a square with a hole have the total length that GEOS
// finds for the same lines cut by the same polygon; the outline stays.
TEST_F(HatchTest, PlainHatchLengthMatchesGeosIntersection)
{
    const auto outer = rect(0, 0, 20, 20);
    const auto hole = std::vector<zcoord_tag>{{5, 5}, {5, 15}, {15, 15}, {15, 5}};
    poly(outer);
    poly(hole, 1000);
    const double spacing = 1.3, angle = 30.0 * 3.14159265358979 / 180.0;
    view_to_out();
    ASSERT_EQ(run("LOOPHATCH SECtion :SRC WIDth 1.3 AT 30"), "");
    double ours = 0;
    for (zitem* it : out_lines()) ours += item_length(it);
    EXPECT_EQ(items_of(src_).size(), 8u);

    GEOSContextHandle_t h = GEOS_init_r();
    auto ring = [&](const std::vector<zcoord_tag>& p) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(p.size() + 1), 2);
        for (size_t i = 0; i <= p.size(); ++i) {
            const zcoord_tag q = p[i % p.size()];
            // Into the frame in which the hatch lines run along x.
            const double x = q.x * std::cos(-angle) - q.y * std::sin(-angle);
            const double y = q.x * std::sin(-angle) + q.y * std::cos(-angle);
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), x, y);
        }
        return GEOSGeom_createLinearRing_r(h, seq);
    };
    GEOSGeometry* holes[1] = {ring(hole)};
    GEOSGeometry* polygon = GEOSGeom_createPolygon_r(h, ring(outer), holes, 1);
    double xmin, xmax, ymin, ymax;
    GEOSGeom_getXMin_r(h, polygon, &xmin);
    GEOSGeom_getXMax_r(h, polygon, &xmax);
    GEOSGeom_getYMin_r(h, polygon, &ymin);
    GEOSGeom_getYMax_r(h, polygon, &ymax);
    double want = 0;
    for (int k = 1; ymin + k * spacing < ymax; ++k) {
        const double y = ymin + k * spacing;
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, seq, 0, xmin - 1, y);
        GEOSCoordSeq_setXY_r(h, seq, 1, xmax + 1, y);
        GEOSGeometry* line = GEOSGeom_createLineString_r(h, seq);
        GEOSGeometry* cut = GEOSIntersection_r(h, line, polygon);
        double len = 0;
        GEOSLength_r(h, cut, &len);
        want += len;
        GEOSGeom_destroy_r(h, cut);
        GEOSGeom_destroy_r(h, line);
    }
    GEOSGeom_destroy_r(h, polygon);
    GEOS_finish_r(h);
    EXPECT_NEAR(ours, want, 0.02);
}

// A group of lines 2 apart at 45 degrees reads back as such, with OL, TEXT
// holding HATANG and IL; the group's lines lie WIDth x SCAle apart.
TEST_F(HatchTest, GroupReadsBackSpacingAndAngle)
{
    struct gcase {
        const char* cmd;
        float spacing;
        float angle;
    };
    for (const gcase& c : {gcase{"LOOPHATCH SECtion :SRC WIDth 2 AT 45 ITEMREF (:,1)", 2.0f, 45.0f},
                           gcase{"LOOPHATCH SECtion :SRC WIDth 2 SCAle 1.5 AT -30 ITEMREF (:,1)", 3.0f, 150.0f}}) {
        SCOPED_TRACE(c.cmd);
        poly(rect(0, 0, 20, 20));
        ASSERT_EQ(run(c.cmd), "");
        zitemtree* g = group();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->header->sclass, 903);
        ASSERT_NE(sub(g, "OL"), nullptr);
        ASSERT_NE(sub(g, "IL"), nullptr);
        EXPECT_NE(sub(sub(g, "TEXT"), "HATANG"), nullptr);
        EXPECT_EQ(sub(sub(g, "TEXT"), "CRSANG"), nullptr);
        EXPECT_EQ(sub(g, "GFX"), nullptr);
        zhatchdesc d;
        ASSERT_EQ(hatch_read(doc_, g, &d), 1);
        EXPECT_NEAR(d.spacing, c.spacing, 0.01);
        EXPECT_NEAR(d.hatch_angle, c.angle, 0.01);
        EXPECT_EQ(d.has_cross, 0);
        section_delete_line(doc_->root, g->first);
        itemtree_clear(src_);
        src_->extent = {1e11f, -1e11f, 1e11f, -1e11f};
        view_.cur_line = 100;
    }
}

// A fill without lines: OL, an empty IL, GFX/FILL of the fill colour; a DESC
// of 132 characters is kept as 131.
TEST_F(HatchTest, FillOnlyGroupAndLongName)
{
    poly(rect(0, 0, 10, 10));
    const std::string name(132, 'N');
    ASSERT_EQ(run(("LOOPHATCH SECtion :SRC ITEMREF (:,1) FCMYK 0 100 100 0 DESC '" + name + "'").c_str()), "");
    zitemtree* g = group();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(sub(g, "IL"), nullptr);
    EXPECT_TRUE(items_of(sub(g, "IL")).empty());
    EXPECT_EQ(items_of(sub(g, "OL")).size(), 4u);
    zitemtree* fill = sub(sub(g, "GFX"), "FILL");
    ASSERT_NE(fill, nullptr);
    EXPECT_GT(fill->header->sclass, 1000);
    EXPECT_EQ(fill->header->stroke, 10);
    zhatchdesc d;
    ASSERT_EQ(hatch_read(doc_, g, &d), 1);
    EXPECT_EQ(d.has_fill, 1);
    EXPECT_EQ(std::string(d.name.data()), std::string(131, 'N'));
    EXPECT_EQ(d.no_hatch_lines, 1);
}

// FINish alone asks for cross lines only: CRSANG is written, HATANG is not;
// a spacing below 0.015 makes no lines at all.
TEST_F(HatchTest, CrossLinesOnlyAndTooFineSpacing)
{
    poly(rect(0, 0, 10, 10));
    ASSERT_EQ(run("LOOPHATCH SECtion :SRC ITEMREF (:,1) FINish 90"), "");
    zitemtree* g = group();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(sub(sub(g, "TEXT"), "HATANG"), nullptr);
    EXPECT_NE(sub(sub(g, "TEXT"), "CRSANG"), nullptr);
    zhatchdesc d;
    ASSERT_EQ(hatch_read(doc_, g, &d), 1);
    EXPECT_EQ(d.no_hatch_lines, 1);

    section_delete_line(doc_->root, g->first);
    view_.cur_line = 100;
    ASSERT_EQ(run("LOOPHATCH SECtion :SRC ITEMREF (:,1) WIDth 0.01 FINish 90"), "");
    g = group();
    ASSERT_NE(g, nullptr);
    EXPECT_NE(sub(sub(g, "TEXT"), "HATANG"), nullptr);
    EXPECT_TRUE(items_of(sub(g, "IL")).empty());
}

// Re-hatching a group with a new spacing rewrites IL; UPDate with ITEMREF
// collects no outline.
TEST_F(HatchTest, UpdateRehatchesGroups)
{
    poly(rect(0, 0, 20, 20));
    ASSERT_EQ(run("LOOPHATCH SECtion :SRC WIDth 2 ITEMREF (:,1)"), "");
    ASSERT_EQ(run("LOOPHATCH UPDate WIDth 4 AT 90"), "");
    zhatchdesc d;
    ASSERT_EQ(hatch_read(doc_, group(), &d), 1);
    EXPECT_NEAR(d.spacing, 4.0, 0.01);
    EXPECT_NEAR(d.hatch_angle, 90.0, 0.01);
    EXPECT_EQ(run("LOOPHATCH UPDate ITEMREF (:,1) WIDth 4"), "UIKNON");
}

// With no fold item OFFset 3 OFFSET2 5 equals the plain offset by 3; one fold
// edge moves by the second distance and the cuts by the first.
TEST_F(HatchTest, TwoDistanceOffsets)
{
    poly(rect(0, 0, 20, 20));
    ASSERT_EQ(run("LOOPHATCH SECtion :SRC ITEMREF (:,1) OFFset 3 OFFSET2 5 KEEp"), "");
    zitem* ol = section_curve_list(sub(group(), "OL"));
    EXPECT_NEAR(std::fabs(path_signed_area(ol)), 14.0 * 14.0, 0.01);
    itemlist_free(&ol);

    // Straight through the routine: a 20 x 10 rectangle whose top is a crease.
    zitem* outline = nullptr;
    const zcoord_tag p[4] = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i) {
        zitem* it = item_new_line_typed(&p[i], &p[(i + 1) % 4], i == 2 ? 2 : 1, 2);
        itemlist_append(&outline, it);
    }
    const zcoord_tag inside{10, 5};
    zitem* r = region_offset_two(doc_, &inside, false, outline, 2, 5);
    ASSERT_NE(r, nullptr);
    zsize_tag box;
    itemlist_extent(r, &box);
    EXPECT_NEAR(box.xmin, 2, 0.01);
    EXPECT_NEAR(box.xmax, 18, 0.01);
    EXPECT_NEAR(box.ymin, 2, 0.01);
    EXPECT_NEAR(box.ymax, 5, 0.01);
    EXPECT_NEAR(std::fabs(path_signed_area(r)), 16.0 * 3.0, 0.01);
    itemlist_free(&r);
    // Too deep a cut leaves nothing.
    EXPECT_EQ(region_offset_two(doc_, &inside, false, outline, 2, 9), nullptr);
    itemlist_free(&outline);
}

// A group is made at its labelled line whatever the view's step.
TEST_F(HatchTest, GroupFoundWhateverTheViewsStep)
{
    poly(rect(0, 0, 20, 20));
    view_.line_step = 50;
    ASSERT_EQ(run("LOOPHATCH SECtion :SRC ITEMREF (:,1) WIDth 4 KEEp"), "");
    ASSERT_NE(group(), nullptr);
    EXPECT_EQ(group()->header->sclass, 903);
    EXPECT_NE(sub(group(), "OL"), nullptr);
    EXPECT_NE(sub(group(), "IL"), nullptr);
}

// OFFSET2 alone is the fold distance beside an OFFset of 0: the crease on
// top moves down by 5 and the cuts stay where they are.
TEST_F(HatchTest, SecondOffsetAloneMovesOnlyTheCreases)
{
    poly(rect(0, 0, 20, 20), 100, 1, 2);
    ASSERT_EQ(run("LOOPHATCH SECtion :SRC ITEMREF (:,1) OFFSET2 5 KEEp"), "");
    zitem* ol = section_curve_list(sub(group(), "OL"));
    zsize_tag box;
    itemlist_extent(ol, &box);
    EXPECT_NEAR(box.xmin, 0, 0.01);
    EXPECT_NEAR(box.xmax, 20, 0.01);
    EXPECT_NEAR(box.ymin, 0, 0.01);
    EXPECT_NEAR(box.ymax, 15, 0.01);
    EXPECT_NEAR(std::fabs(path_signed_area(ol)), 20.0 * 15.0, 0.01);
    itemlist_free(&ol);
}

// Cuts by 2 and creases by the fold distance whatever the outline's sense,
// the item it starts with, or the number of fold runs.
TEST_F(HatchTest, TwoDistanceOffsetsOfOtherOutlines)
{
    struct Case {
        const char* what;
        std::vector<zcoord_tag> pts;   // corners in order; edge i runs from i to i + 1
        std::vector<int> creases;      // edges that are creases
        float fold;
        zsize_tag box;                 // xmin, xmax, ymin, ymax
    };
    const Case cases[] = {
        {"clockwise, top crease", {{0, 0}, {0, 10}, {20, 10}, {20, 0}}, {1}, 5, {2, 18, 2, 5}},
        {"starting with the crease", {{20, 10}, {0, 10}, {0, 0}, {20, 0}}, {0}, 5, {2, 18, 2, 5}},
        {"top and bottom creases", {{0, 0}, {20, 0}, {20, 10}, {0, 10}}, {0, 2}, 3, {2, 18, 3, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zitem* outline = nullptr;
        const size_t n = c.pts.size();
        for (size_t i = 0; i < n; ++i) {
            bool crease = std::find(c.creases.begin(), c.creases.end(), static_cast<int>(i)) != c.creases.end();
            itemlist_append(&outline, item_new_line_typed(&c.pts[i], &c.pts[(i + 1) % n], crease ? 2 : 1, 2));
        }
        const zcoord_tag inside{10, 5};
        zitem* r = region_offset_two(doc_, &inside, false, outline, 2, c.fold);
        itemlist_free(&outline);
        ASSERT_NE(r, nullptr);
        zsize_tag box;
        itemlist_extent(r, &box);
        EXPECT_NEAR(box.xmin, c.box.xmin, 0.01);
        EXPECT_NEAR(box.xmax, c.box.xmax, 0.01);
        EXPECT_NEAR(box.ymin, c.box.ymin, 0.01);
        EXPECT_NEAR(box.ymax, c.box.ymax, 0.01);
        EXPECT_NEAR(std::fabs(path_signed_area(r)),
                    (c.box.xmax - c.box.xmin) * (c.box.ymax - c.box.ymin), 0.01);
        itemlist_free(&r);
    }
}

TEST(HatchFilterTest, RangeTextsOfTheOutlineFilter)
{
    bool classes[26] = {};
    for (int c : {0, 1, 2, 7, 10, 14, 15, 16, 18}) classes[c] = true;
    char out[2048];
    class_flags_range_text(classes, out);
    EXPECT_STREQ(out, " 0..2  7..7  10..10  14..16  18..18 1000..");
    bool types[273];
    for (bool& t : types) t = true;
    for (int t : {17, 23, 24, 31, 32, 33, 34, 215}) types[t] = false;
    type_flags_range_text(types, out);
    EXPECT_STREQ(out, " 0..16  18..22  25..30  35..214  216..272");
}

}  // namespace

namespace {

// A bad style value is refused before anything is made; a pattern file that
// exists nowhere is refused as well.
TEST_F(HatchTest, BadOptionsChangeNothing)
{
    poly(rect(0, 0, 10, 10));
    EXPECT_NE(run("LOOPHATCH SECtion :SRC WIDth 2 ITEMREF (:,1) KEEp STROKE 40000"), "");
    EXPECT_EQ(group(), nullptr);
    EXPECT_EQ(run("LOOPHATCH SECtion :SRC WIDth 2 ITEMREF (:,1) INClude 'NOSUCHPATTERN.KVD'"), "UIFWSP");
    EXPECT_EQ(group(), nullptr);
    EXPECT_EQ(items_of(src_).size(), 4u);
}

}  // namespace

namespace {

// A group read back and rebuilt: a stroke of 10 reads as cap 0, join -1 and
// is written back as stroke 0; the lines keep their spacing and angle.
TEST_F(HatchTest, ReadAndRebuildRoundTrip)
{
    hatch_group_spec spec;
    spec.il_class = 1003;
    spec.il_stroke = 10;
    spec.il_width = 0.5f;
    zitemtree* g = hatch_group_build(doc_, doc_->root, "HAT9", 900, spec);
    zhatchdesc d;
    ASSERT_EQ(hatch_read(doc_, g, &d), 1);
    EXPECT_EQ(d.cap, 0);
    EXPECT_EQ(d.join, -1);
    zitemtree* rebuilt = section_node_new("HATR");
    section_name_insert(rebuilt, "HATR", 1000, doc_->root);
    zitem* outline = nullptr;
    const zcoord_tag c[5] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
    for (int i = 0; i < 4; ++i) itemlist_append(&outline, item_new_line_typed(&c[i], &c[i + 1], 5, 2));
    ASSERT_EQ(hatch_build(&d, 1.0f, 0.254f, outline, rebuilt, nullptr, 1.0f), 1);
    zitemtree* il = sub(rebuilt, "IL");
    ASSERT_NE(il, nullptr);
    EXPECT_EQ(il->header->stroke, 0);
    EXPECT_NE(sub(rebuilt, "GFX"), nullptr);
    zhatchdesc back;
    ASSERT_EQ(hatch_read(doc_, rebuilt, &back), 1);
    EXPECT_NEAR(back.spacing, d.spacing, 0.01);
    EXPECT_NEAR(back.hatch_angle, d.hatch_angle, 0.01);
}

}  // namespace
