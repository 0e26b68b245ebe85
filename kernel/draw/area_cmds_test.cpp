// AREa, FOLlow and LOOK run as command lines: areas in document units
// (against GEOS for a polygon with a hole), traced paths inserted as lines,
// the refusals of FOLlow, and the ray look with and without a hit.

#include "kernel/draw/area_cmds.h"

#include <geos_c.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/geom/path_area.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

class AreaTest : public DrawCmdTest {
protected:
    void poly(const std::vector<zcoord_tag>& p, int first)
    {
        for (size_t i = 0; i < p.size(); ++i) {
            const zcoord_tag a = p[i], b = p[(i + 1) % p.size()];
            put_line(first + 100 * static_cast<int>(i), a.x, a.y, b.x, b.y);
        }
    }
    float real(const char* name)
    {
        float v = -1;
        var_get_real(doc_, name, &v);
        return v;
    }
    std::string text(const char* name)
    {
        char buf[4096] = {0};
        var_get_string(doc_, name, buf);
        return buf;
    }
};

// A 10 mm square measured in an inch document gives 100 / 25.4^2.
TEST_F(AreaTest, OutlineAreaInDocumentUnits)
{
    poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100);
    ASSERT_EQ(run("AREa VARiable A"), "");
    EXPECT_NEAR(real("A"), 100.0, 1e-3);
    doc_->unit = 25.4f;
    ASSERT_EQ(run("AREa VARiable A"), "");
    EXPECT_NEAR(real("A"), 100.0 / (25.4 * 25.4), 1e-5);
}

// On a displayed document the outline search walks the view's cursor round
// the outline; AREa gives the view back its current point and direction.
TEST_F(AreaTest, OutlineAreaLeavesTheViewsCurrentPoint)
{
    poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100);
    doc_->displayed = 1;
    view_.displayed = 1;
    view_.cur_point = {-7.0f, -3.0f};
    view_.cur_dir = 1.0f;
    ASSERT_EQ(run("AREa VARiable A"), "");
    EXPECT_NEAR(real("A"), 100.0, 1e-3);
    EXPECT_FLOAT_EQ(view_.cur_point.x, -7.0f);
    EXPECT_FLOAT_EQ(view_.cur_point.y, -3.0f);
    EXPECT_FLOAT_EQ(view_.cur_dir, 1.0f);
}

// Loop mode on an outline with a hole: the outline's area and, second, the
// area less the hole, which GEOS gives the polygon; no follow errors.
TEST_F(AreaTest, LoopAreaAgainstGeos)
{
    const std::vector<zcoord_tag> outer{{0, 0}, {30, 0}, {30, 20}, {12, 26}, {0, 20}};
    const std::vector<zcoord_tag> hole{{5, 5}, {5, 12}, {14, 12}, {14, 5}};
    poly(outer, 100);
    poly(hole, 1000);
    ASSERT_EQ(run("AREa FILL VARiable A B C"), "");
    GEOSContextHandle_t h = GEOS_init_r();
    auto ring = [&](const std::vector<zcoord_tag>& p) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(p.size() + 1), 2);
        for (size_t i = 0; i <= p.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p[i % p.size()].x, p[i % p.size()].y);
        return GEOSGeom_createLinearRing_r(h, seq);
    };
    GEOSGeometry* holes[1] = {ring(hole)};
    GEOSGeometry* g = GEOSGeom_createPolygon_r(h, ring(outer), holes, 1);
    double want = 0;
    GEOSArea_r(h, g, &want);
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    // The second area is the first less its holes.
    EXPECT_NEAR(real("B"), want, 0.01);
    EXPECT_NEAR(real("A"), 690.0, 0.01);
    EXPECT_EQ(real("C"), 0.0f);
}

// FOLlow refuses LOOp without a side, LEFt with RIGht, and no target at all;
// a side needs a second target or AT, and the start that LOOp appends is the
// only target when no TO is given.
TEST_F(AreaTest, FollowRefusals)
{
    poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100);
    struct rcase {
        const char* cmd;
        const char* code;
    };
    for (const rcase& c : {rcase{"FOLlow FROm 0 0 TO 10 10 LOOp", "UIDMIS"},
                           rcase{"FOLlow FROm 0 0 TO 10 10 LEFt RIGht", "UIKCON"},
                           rcase{"FOLlow FROm 0 0", "UIDMIS"},
                           rcase{"FOLlow FROm 0 0 TO 10 10 LEFt", "UIDMIS"},
                           rcase{"FOLlow FROm 0 0 LOOp LEFt", "UIDMIS"}})
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
    EXPECT_EQ(items().size(), 4u);
}

// FOLlow around a point inside a square inserts the closed path as lines.
TEST_F(AreaTest, FollowAboutInsertsClosedPath)
{
    poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100);
    view_.cur_line = 1000;
    ASSERT_EQ(run("FOLlow ABOut 5 5"), "");
    std::vector<zitem*> all = items();
    ASSERT_GE(all.size(), 8u);
    zitem* path = nullptr;
    for (zitem* it : all)
        if (it->line >= 1000) itemlist_append(&path, item_copy(it));
    EXPECT_NEAR(std::fabs(path_signed_area(path)), 100.0, 0.01);
    itemlist_free(&path);
}

// A follow that runs up a dead-end spur and back retraces its first item.
// In a document with the marking flag (set while a TRY block runs) the
// cleaning takes such a pair off the head as well, so that only the line to
// the target is inserted; without it the head pair stays.
TEST_F(AreaTest, FollowWithTheMarkingFlagDropsABacktrackAtTheHead)
{
    // Inserted items and their length, without and with the marking flag.
    int counts[2] = {0, 0};
    double lengths[2] = {0, 0};
    for (const bool marking : {false, true}) {
        SCOPED_TRACE(marking);
        // Each case on its own T of lines, 100 apart in y.
        const float y = marking ? 100.0f : 0.0f;
        const int first = marking ? 500 : 100;
        put_line(first, 0, y, 20, y);
        put_line(first + 100, 10, y, 10, y + 5);
        auto totals = [&](int* count, double* length) {
            *count = 0;
            *length = 0;
            for (zitem* it : items())
                if (it->kind == TLINE) {
                    ++*count;
                    *length += item_length(it);
                }
        };
        view_.cur_line = static_cast<int16_t>(marking ? 3000 : 1000);
        int before = 0, count = 0;
        double before_length = 0, length = 0;
        totals(&before, &before_length);
        doc_->flag2 = marking ? 1 : 0;
        const std::string cmd = "FOLlow FROm 10 " + std::to_string(y) + " AT 90 TO 20 " + std::to_string(y) + " RIGht";
        ASSERT_EQ(run(cmd.c_str()), "");
        doc_->flag2 = 0;
        totals(&count, &length);
        count -= before;
        length -= before_length;
        counts[marking ? 1 : 0] = count;
        lengths[marking ? 1 : 0] = length;
    }
    // The head pair, up the spur by 5 and back, goes with the marking flag.
    EXPECT_GE(counts[0], 3);
    EXPECT_EQ(counts[1], counts[0] - 2);
    EXPECT_NEAR(lengths[1], lengths[0] - 10.0, 1e-3);
}

// LOOK: the first line the ray meets, its reference and the point; without a
// hit the start point and an empty text.
TEST_F(AreaTest, LookReportsFirstHit)
{
    poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100);
    put_line(900, 20, -5, 20, 15);
    ASSERT_EQ(run("LOOK FROm 5 5 AT 0 VARiable R$ X Y"), "");
    EXPECT_NEAR(real("X"), 10.0, 1e-4);
    EXPECT_NEAR(real("Y"), 5.0, 1e-4);
    EXPECT_NE(text("R$").find(",2)"), std::string::npos) << text("R$");
    ASSERT_EQ(run("LOOK FROm 5 5 AT 0 GAP 6 VARiable R$ X Y"), "");
    EXPECT_NEAR(real("X"), 20.0, 1e-4);
    ASSERT_EQ(run("LOOK FROm 30 5 AT 0 VARiable R$ X Y"), "");
    EXPECT_NEAR(real("X"), 30.0, 1e-4);
    EXPECT_NEAR(real("Y"), 5.0, 1e-4);
    EXPECT_EQ(text("R$"), "");
    EXPECT_EQ(run("LOOK FROm 5 5 VARiable R$ X Y"), "UIDMIS");
}

}  // namespace

namespace {

// MFOLLOW of straight and three-point pieces makes one section "F" + line;
// more than 50 pieces are refused before anything is made.
// The path goes into the labelled section whatever the view's step.
TEST_F(AreaTest, MfollowFindsItsSectionWhateverTheViewsStep)
{
    view_.line_step = 50;
    ASSERT_EQ(run("MFOLLOW (0,0) LINETO (10,0) LINETO (10,10)"), "");
    zitemtree* f = section_find_child(doc_, doc_->root, "F1");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(items_of(f).size(), 2u);
}

TEST_F(AreaTest, MfollowBuildsOneSection)
{
    ASSERT_EQ(run("MFOLLOW (0,0) LINETO (10,0) ARCTHRO (15,5) (10,10) LINETO (0,10) LINETO (0,0)"), "");
    zitemtree* f = section_find_child(doc_, doc_->root, "F1");
    ASSERT_NE(f, nullptr);
    std::vector<zitem*> pieces = items_of(f);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_GT(item_as_line(pieces[1])->seg.radius, 0.0f);
    zitem* copy = nullptr;
    for (zitem* it : pieces) itemlist_append(&copy, item_copy(it));
    EXPECT_NEAR(std::fabs(path_signed_area(copy)), 100.0 + 3.14159265 * 25.0 / 2.0, 0.01);
    itemlist_free(&copy);

    std::string many = "MFOLLOW (0,0)";
    for (int i = 0; i < 51; ++i) many += " LINETO (" + std::to_string(i + 1) + ",0)";
    EXPECT_EQ(run(many.c_str()), "UIDINV");
    EXPECT_EQ(section_find_child(doc_, doc_->root, "F2"), nullptr);
}

// MFOLLOW DELete takes out the lines the traced path runs along: all of the
// document's, or only those of the sections LAYERs names; without DELete
// nothing goes. The path itself is inserted as always.
TEST_F(AreaTest, MfollowDeleteRemovesTheLinesAlongThePath)
{
    struct Case {
        const char* command;
        size_t left;   // lines of the square left outside the new section
    } cases[] = {
        {"MFOLLOW (0,0) LINETO (10,0) LINETO (10,10)", 4},
        {"MFOLLOW (0,0) LINETO (10,0) LINETO (10,10) DELete", 2},
        {"MFOLLOW (0,0) LINETO (10,0) LINETO (10,10) DELete LAYERs X", 4},
        {"MFOLLOW (0,0) LINETO (10,0) LINETO (10,10) DELete LAYERs S", 2},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        view_.cur_line = 3000;
        zitemtree* sq = section_node_new("S");
        section_name_insert(sq, "S", 100, doc_->root);
        zitemtree* other = section_node_new("X");
        section_name_insert(other, "X", 200, doc_->root);
        const std::vector<zcoord_tag> p{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (int i = 0; i < 4; ++i)
            put_line_in(sq, 100 * (i + 1), p[i].x, p[i].y, p[(i + 1) % 4].x, p[(i + 1) % 4].y);
        ASSERT_EQ(run(c.command), "") << c.command;
        EXPECT_EQ(items_of(sq).size(), c.left) << c.command;
        zitemtree* f = section_find_child(doc_, doc_->root, "F30");
        ASSERT_NE(f, nullptr) << c.command;
        EXPECT_EQ(items_of(f).size(), 2u) << c.command;
    }
}

}  // namespace

namespace {

// LOOKSRULE from a point on a rule: to a perpendicular rule the look ends on
// it; to an oblique rule it stops the offset short of it. From a point on no
// rule the look starts at the point itself.
TEST_F(AreaTest, LooksruleKeepsOffsetFromObliqueRules)
{
    put_line(100, 0, -10, 0, 20);
    put_line(200, 20, -10, 20, 20);
    ASSERT_EQ(run("LOOKSRULE FROm 0 5 AT 0 OFFset 2 VARiable A B C D E F"), "");
    EXPECT_NEAR(real("A"), 0, 1e-4);
    EXPECT_NEAR(real("C"), 20, 1e-3);
    EXPECT_NEAR(real("D"), 5, 1e-3);

    section_delete_line(doc_->root, 200);
    put_line(200, 20, -10, 30, 20);
    ASSERT_EQ(run("LOOKSRULE FROm 0 5 AT 0 OFFset 2 VARiable A B C D E F"), "");
    const double sx = real("C"), sy = real("D");
    // Distance from the stop to the oblique rule's carrier.
    const double d = std::fabs((sx - 20) * 30 - (sy + 10) * 10) / std::hypot(10.0, 30.0);
    EXPECT_NEAR(d, 2.0, 1e-3);
    EXPECT_LT(sx, 25.0);

    ASSERT_EQ(run("LOOKSRULE FROm 5 5 AT 0 OFFset 2 VARiable A B C D"), "");
    EXPECT_NEAR(real("A"), 5, 1e-4);
    EXPECT_EQ(run("LOOKSRULE FROm 5 5 VARiable A B"), "UIDMIS");
}

}  // namespace

namespace {

// Graphics areas: a filled section of colour 3 counts its area, a stroked
// one of colour 4 its length times the stroke width; COLOR picks one; an
// arrow counts by the lines it is drawn with.
TEST_F(AreaTest, GraphicsAreasByColour)
{
    zitemtree* fill = add_section(doc_->root, "G1", 100, 1003, 10);
    zitemtree* stroke = add_section(doc_->root, "G2", 200, 1004, 1);
    stroke->header->stroke_width = 0.5f;
    const zcoord_tag c[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        zitem* it = item_new_line_typed(&c[i], &c[i + 1], 1, 2);
        it->line = static_cast<int16_t>(100 * (i + 1));
        itemtree_insert_item(doc_, &it, fill);
    }
    const zcoord_tag a{0, 20}, b{12, 20};
    zitem* l = item_new_line_typed(&a, &b, 1, 2);
    l->line = 100;
    itemtree_insert_item(doc_, &l, stroke);
    ASSERT_EQ(run("AREa COLOR 3 VARiable A"), "");
    EXPECT_NEAR(std::fabs(real("A")), 100.0, 1e-3);
    ASSERT_EQ(run("AREa COLOR 4 VARiable A"), "");
    EXPECT_NEAR(real("A"), 6.0, 1e-3);
    // An arrow in a stroked section counts by the lines it is drawn with: a
    // shaft of 10 and two head sides of 1.1262 each, times the width 0.5.
    zitemtree* arrows = add_section(doc_->root, "G3", 300, 1005, 1);
    arrows->header->stroke_width = 0.5f;
    zitem* it = nullptr;
    item_new(&it, TARROW);
    zarrowitem* arrow = item_as_arrow(it);
    arrow->type = 1;
    arrow->start = {0, 30};
    arrow->end = {10, 30};
    arrow->head_size = 1;
    arrow->flags = 1;
    it->line = 100;
    itemtree_insert_item(doc_, &it, arrows);
    ASSERT_EQ(run("AREa COLOR 5 VARiable A"), "");
    EXPECT_NEAR(real("A"), 0.5 * (10.0 + 2.0 * std::sqrt(1.21 + 0.0576)), 1e-3);
}

// A ray along a construction line stored at 90 degrees (its single-precision
// direction a hair off the axis) never meets it: looking down from (5, -5)
// past the vertical construction line through the origin hits nothing and
// gives back the start point and an empty text.
TEST_F(AreaTest, LookAlongAParallelConstructionLineHitsNothing)
{
    poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100);
    zitem* con = nullptr;
    item_new(&con, TCONLINE);
    con->line = 50;
    const float quarter = static_cast<float>(M_PI / 2);
    item_as_conline(con)->point = {0, 0};
    item_as_conline(con)->vector = {std::cos(quarter), std::sin(quarter)};
    itemtree_insert_item(doc_, &con, doc_->root);
    ASSERT_EQ(run("LOOK FROm 5 -5 AT 270 VARiable R$ X Y"), "");
    EXPECT_NEAR(real("X"), 5.0, 1e-4);
    EXPECT_NEAR(real("Y"), -5.0, 1e-4);
    EXPECT_EQ(text("R$"), "");
    // Upwards the bottom line is met at (5, 0).
    ASSERT_EQ(run("LOOK FROm 5 -5 AT 90 VARiable R$ X Y"), "");
    EXPECT_NEAR(real("X"), 5.0, 1e-4);
    EXPECT_NEAR(real("Y"), 0.0, 1e-4);
    EXPECT_NE(text("R$").find(",1)"), std::string::npos) << text("R$");
}

}  // namespace
