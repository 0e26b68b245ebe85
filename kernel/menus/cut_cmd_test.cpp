// Tests of CUT: lines crossing a straight cutting line keep the part on its
// right, lines crossing an arc twice keep the piece between, direction kept;
// random crossings agree with GEOS's intersection with the right half-plane.
// REBRIdge gives lines their automatic bridges again.

#include "kernel/menus/cut_cmd.h"

#include <geos_c.h>

#include <cmath>
#include <random>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

// Runs CUT and REBRIdge as command lines on small drawings built with put_line and put_arc, whose
// first argument is the number a line is found by afterwards. The reference from at() points into
// the document's tree, so it must not be kept once that tree is freed.
class CutCmd : public DrawCmdTest {
protected:
    const zgeomline_tag& at(int line)
    {
        zitemtree* e = section_find_line(doc_->root, line);
        EXPECT_NE(e, nullptr) << line;
        return seg(e->item);
    }
};

TEST_F(CutCmd, StraightCuttingLineKeepsWhatLiesBelowIt)
{
    // The cutting line runs along +x, so its right side is y below 0.
    put_line(100, 0, 0, 100, 0);
    put_line(200, 10, -5, 10, 5);    // upwards: the end moves
    put_line(300, 20, 5, 20, -5);    // downwards: the start moves
    put_line(400, 30, 1, 40, 6);     // no crossing
    // The command's 1 is the line stored as 100.
    ASSERT_EQ(run("CUT 1"), "");
    EXPECT_PT(at(200).start, 10, -5);
    EXPECT_PT(at(200).end, 10, 0);
    EXPECT_NEAR(at(200).length, 5, 0.005);
    EXPECT_PT(at(300).start, 20, 0);
    EXPECT_PT(at(300).end, 20, -5);
    EXPECT_PT(at(400).start, 30, 1);
    EXPECT_PT(at(400).end, 40, 6);
    // The cutting line is itself in the scanned section and must come out as it went in.
    EXPECT_PT(at(100).start, 0, 0);
    EXPECT_PT(at(100).end, 100, 0);
    // The section's box follows the shortened lines.
    EXPECT_NEAR(doc_->root->extent.ymax, 6, 0.005);
    EXPECT_NEAR(doc_->root->extent.ymin, -5, 0.005);
}

TEST_F(CutCmd, ArcCrossedTwiceKeepsThePieceBetweenInItsDirection)
{
    put_arc(100, 0, 0, 10, 0.0f, 3.14159265f);
    put_line(200, -20, 6, 20, 6);
    put_line(300, 20, 8, -20, 8);
    ASSERT_EQ(run("CUT 1"), "");
    EXPECT_PT(at(200).start, -8, 6);
    EXPECT_PT(at(200).end, 8, 6);
    EXPECT_PT(at(300).start, 6, 8);
    EXPECT_PT(at(300).end, -6, 8);
}

TEST_F(CutCmd, ArcOfNegativeSweepKeepsTheInsideOfOneCrossing)
{
    // Clockwise: the right of travel is the centre's side.
    put_arc(100, 0, 0, 10, 3.14159265f, -3.14159265f);
    // Starts at the centre, on the kept side, and crosses the arc once at (0,10), so only the end
    // is pulled back.
    put_line(200, 0, 0, 0, 20);
    ASSERT_EQ(run("CUT 1"), "");
    EXPECT_PT(at(200).start, 0, 0);
    EXPECT_PT(at(200).end, 0, 10);
}

TEST_F(CutCmd, RandomCrossingsMatchGeosRightHalfPlane)
{
    // A fixed seed, so that a failing round can be repeated with the same lines.
    std::mt19937 rng(56);
    std::uniform_real_distribution<float> u(-40.0f, 40.0f);
    GEOSContextHandle_t h = GEOS_init_r();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Each round needs an empty section. The document's position and the view's reference were
        // set up for the old root, so both are set again once it is freed and replaced.
        itemtree_free(&doc_->root);
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &doc_->pos);
        itemref_init(doc_, doc_->root, &view_.cur);
        // Up to 4 radians either way, so the cutter can point in any direction. It reaches 100 to
        // each side of the origin, while the lines stay within about 56.6 of it (40 times the root
        // of 2), so none can pass round its ends.
        float a = u(rng) * 0.1f;
        zcoord_tag A{-100.0f * std::cos(a), -100.0f * std::sin(a)};
        zcoord_tag B{100.0f * std::cos(a), 100.0f * std::sin(a)};
        put_line(100, A.x, A.y, B.x, B.y);
        std::vector<std::array<float, 4>> lines;
        for (int i = 0; i < 30; ++i)
            lines.push_back({u(rng), u(rng), u(rng), u(rng)});
        for (int i = 0; i < 30; ++i)
            put_line(200 + 100 * i, lines[i][0], lines[i][1], lines[i][2], lines[i][3]);
        ASSERT_EQ(run("CUT 1"), "");
        // The right half-plane, far enough to hold every line.
        double nx = std::sin(a), ny = -std::cos(a);
        // Five points for four corners, as a GEOS ring has to end on its first point.
        double pts[5][2] = {{A.x, A.y}, {B.x, B.y}, {B.x + 500 * nx, B.y + 500 * ny},
                            {A.x + 500 * nx, A.y + 500 * ny}, {A.x, A.y}};
        GEOSCoordSequence* rs = GEOSCoordSeq_create_r(h, 5, 2);
        for (unsigned k = 0; k < 5; ++k)
            GEOSCoordSeq_setXY_r(h, rs, k, pts[k][0], pts[k][1]);
        // The polygon takes over the ring, and the ring its coordinates, so destroying half frees
        // all three.
        GEOSGeometry* half = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, rs), nullptr, 0);
        for (int i = 0; i < 30; ++i) {
            const std::array<float, 4>& l = lines[i];
            GEOSCoordSequence* ls = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, ls, 0, l[0], l[1]);
            GEOSCoordSeq_setXY_r(h, ls, 1, l[2], l[3]);
            GEOSGeometry* line = GEOSGeom_createLineString_r(h, ls);
            // Tested against the boundary, not the area. The other three sides lie out of reach of
            // the lines, so crossing the ring means crossing the cutting line. GEOS answers 2 on
            // an error, hence the comparison with 1. The ring still belongs to half and is not
            // destroyed here.
            bool crosses = GEOSCrosses_r(h, line, GEOSGetExteriorRing_r(h, half)) == 1;
            const zgeomline_tag& s = at(200 + 100 * i);
            if (!crosses) {
                EXPECT_PT(s.start, l[0], l[1]);
                EXPECT_PT(s.end, l[2], l[3]);
            } else {
                GEOSGeometry* kept = GEOSIntersection_r(h, line, half);
                double len = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                GEOSLength_r(h, kept, &len);
                // Owned by kept, so it is read before kept is destroyed and not freed by itself.
                const GEOSCoordSequence* ks = GEOSGeom_getCoordSeq_r(h, kept);
                GEOSCoordSeq_getXY_r(h, ks, 0, &x0, &y0);
                GEOSCoordSeq_getXY_r(h, ks, 1, &x1, &y1);
                EXPECT_NEAR(s.length, len, 0.01);
                // GEOS keeps the line's direction, as the trimming must.
                EXPECT_PT(s.start, static_cast<float>(x0), static_cast<float>(y0));
                EXPECT_PT(s.end, static_cast<float>(x1), static_cast<float>(y1));
                GEOSGeom_destroy_r(h, kept);
            }
            GEOSGeom_destroy_r(h, line);
        }
        GEOSGeom_destroy_r(h, half);
    }
    GEOS_finish_r(h);
}

TEST_F(CutCmd, CuttingLineMustBeALine)
{
    put_line(100, 0, 0, 10, 0);
    EXPECT_EQ(run("CUT 5"), "UILNEX");
    EXPECT_PT(at(100).end, 10, 0);
}

TEST_F(CutCmd, RebridgeRenewsAutomaticBridgesOfCuttingRules)
{
    put_line(100, 0, 0, 100, 0, 1);
    put_line(200, 0, 10, 100, 10, 1);
    doc_->bridge_table.on = 1;
    ASSERT_EQ(run("REBRIdge"), "");
    EXPECT_NE(item_as_line(section_find_line(doc_->root, 100)->item)->bridges, nullptr);
    EXPECT_NE(item_as_line(section_find_line(doc_->root, 200)->item)->bridges, nullptr);
    // With the table off, the same command takes the bridges away again: REBRIdge replaces what is
    // there and does not just add.
    doc_->bridge_table.on = 0;
    ASSERT_EQ(run("REBRIdge"), "");
    EXPECT_EQ(item_as_line(section_find_line(doc_->root, 100)->item)->bridges, nullptr);
}

}  // namespace
