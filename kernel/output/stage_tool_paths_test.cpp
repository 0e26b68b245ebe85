// Tests of the TOOl stage: the outline of one path, the corner of two, the
// tools that pointages name, chains broken by folds back, the missing radii,
// and outlines of random polylines against GEOS's round buffer.

#include "kernel/output/stage_tool_paths.h"

#include <geos_c.h>

#include <random>

#include "kernel/contour/geos_oracle.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/stage_test_fixture.h"

namespace {

class ToolPathTest : public StageRunTest {
protected:
    zitemtree* path(int line, float x1, float y1, float x2, float y2, int pointage = 3, int type = TOOL_PATH_TYPE)
    {
        zitem* it = line_item(line, x1, y1, x2, y2, static_cast<int16_t>(type));
        it->pointage = static_cast<int16_t>(pointage);
        return add(doc_->root, it);
    }
    std::vector<std::string> run_tool() { return run(pipeline({STAGE_TOOL})); }
    // The outline of one tool-3 arc about the origin with R3 = 2.
    std::vector<std::string> arc_outline(float r, float a0, float sweep)
    {
        set_var("TW3", 4.0f);
        zitem* it = arc_item(100, 0, 0, r, a0, sweep, TOOL_PATH_TYPE);
        it->pointage = 3;
        add(doc_->root, it);
        std::vector<std::string> got = run_tool();
        // A coordinate a hair below 0 prints as -0.00.
        for (std::string& t : got)
            for (size_t at = t.find("-0.00"); at != std::string::npos; at = t.find("-0.00"))
                t.erase(at, 1);
        return got;
    }
};

TEST_F(ToolPathTest, OnePathIsTwoSidesAndTwoCaps)
{
    set_var("TW3", 2.0f);
    path(100, 0, 0, 30, 0, 13);   // tool 3 in the tens
    path(110, 0, 50, 30, 50, 8);  // no tool: passes through
    const std::vector<std::string> got = run_tool();
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(got, (std::vector<std::string>{"S:", "L 0.00,50.00>30.00,50.00", "L 0.00,-1.00>30.00,-1.00",
                                             "A 30.00,-1.00>30.00,1.00 r1.00", "L 30.00,1.00>0.00,1.00",
                                             "A 0.00,1.00>0.00,-1.00 r1.00", "N"}));
}

TEST_F(ToolPathTest, ARightAngleGetsAnOuterArcAndATrimmedInnerCorner)
{
    set_var("TW3", 4.0f);  // R3 = 2
    path(100, 0, 0, 10, 0);
    path(110, 10, 0, 10, 10);
    const std::vector<std::string> got = run_tool();
    EXPECT_EQ(got, (std::vector<std::string>{"S:", "L 0.00,-2.00>10.00,-2.00", "A 10.00,-2.00>12.00,0.00 r2.00",
                                             "L 12.00,0.00>12.00,10.00", "A 12.00,10.00>8.00,10.00 r2.00",
                                             "L 8.00,10.00>8.00,2.00", "L 8.00,2.00>0.00,2.00",
                                             "A 0.00,2.00>0.00,-2.00 r2.00", "N"}));
    // The corner arc turns about the path's corner.
    const zitem* corner = out_->link->link;
    EXPECT_NEAR(item_as_line(corner)->seg.centre.x, 10.0f, 1e-4);
    EXPECT_NEAR(item_as_line(corner)->seg.sweep, geom_half_pi, 1e-4);
}

// Arcs about the origin, tool 3 of radius 2: a counter-clockwise arc's right
// side lies outside it (radius + 2), a clockwise arc's inside (radius - 2);
// the left side runs back; the caps turn about the path's ends.
TEST_F(ToolPathTest, ACounterClockwiseArcIsOffsetOutsideOnItsRight)
{
    EXPECT_EQ(arc_outline(10, 0, geom_half_pi),
              (std::vector<std::string>{"S:", "A 12.00,0.00>0.00,12.00 r12.00", "A 0.00,12.00>0.00,8.00 r2.00",
                                        "A 0.00,8.00>8.00,0.00 r8.00", "A 8.00,0.00>12.00,0.00 r2.00", "N"}));
}

TEST_F(ToolPathTest, AClockwiseArcIsOffsetInsideOnItsRight)
{
    EXPECT_EQ(arc_outline(10, geom_half_pi, -geom_half_pi),
              (std::vector<std::string>{"S:", "A 0.00,8.00>8.00,0.00 r8.00", "A 8.00,0.00>12.00,0.00 r2.00",
                                        "A 12.00,0.00>0.00,12.00 r12.00", "A 0.00,12.00>0.00,8.00 r2.00", "N"}));
}

// An arc of the tool's own radius has no left side (its radius would be 0):
// the outline is the right side and both caps, which meet at the centre.
TEST_F(ToolPathTest, AnArcOfTheToolRadiusKeepsBothCaps)
{
    EXPECT_EQ(arc_outline(2, 0, geom_half_pi),
              (std::vector<std::string>{"S:", "A 4.00,0.00>0.00,4.00 r4.00", "A 0.00,4.00>0.00,0.00 r2.00",
                                        "A 0.00,0.00>4.00,0.00 r2.00", "N"}));
}

// A quarter arc of radius 10 running on into a line up from (0, 10): a turn
// to the right. On the right the arc of radius 12 and the line x = 2 overlap
// and are trimmed to their crossing (2, sqrt(140)); on the left the corner
// opens and gets an arc of radius 2 about the path's corner (0, 10).
TEST_F(ToolPathTest, AnArcTurningIntoALineIsTrimmedOnTheInside)
{
    set_var("TW3", 4.0f);
    zitem* a = arc_item(100, 0, 0, 10, 0, geom_half_pi, TOOL_PATH_TYPE);
    a->pointage = 3;
    add(doc_->root, a);
    path(110, 0, 10, 0, 20);
    std::vector<std::string> got = run_tool();
    for (std::string& t : got)
        for (size_t at = t.find("-0.00"); at != std::string::npos; at = t.find("-0.00")) t.erase(at, 1);
    EXPECT_EQ(got, (std::vector<std::string>{"S:", "A 12.00,0.00>2.00,11.83 r12.00", "L 2.00,11.83>2.00,20.00",
                                             "A 2.00,20.00>-2.00,20.00 r2.00", "L -2.00,20.00>-2.00,10.00",
                                             "A -2.00,10.00>0.00,8.00 r2.00", "A 0.00,8.00>8.00,0.00 r8.00",
                                             "A 8.00,0.00>12.00,0.00 r2.00", "N"}));
    // The trimmed arc sweeps from 0 to the crossing's angle, atan2(sqrt(140), 2).
    ASSERT_NE(out_->link, nullptr);
    const zgeomline_tag& g = item_as_line(out_->link)->seg;
    EXPECT_NEAR(g.sweep, std::atan2(std::sqrt(140.0), 2.0), 1e-4);
    EXPECT_NEAR(g.length, 12 * std::atan2(std::sqrt(140.0), 2.0), 1e-3);
}

TEST_F(ToolPathTest, FoldsBackToolChangesAndGapsStartNewChains)
{
    set_var("TW1", 2.0f);
    set_var("TW2", 2.0f);
    struct Case {
        float x2, y2;   // the second path from (10, 0)
        int pointage;
        int outlines;
    } cases[] = {
        {0.5f, 0.0f, 1, 2},    // straight back within the tool's width
        {10.0f, 10.0f, 2, 2},  // another tool
        {20.0f, 0.0f, 1, 1},   // straight on: one chain
    };
    for (const Case& c : cases) {
        itemtree_free(&doc_->root);
        doc_->root = section_node_new("");
        path(100, 0, 0, 10, 0, 1);
        path(110, 10, 0, c.x2, c.y2, c.pointage);
        run_tool();
        int caps = 0;
        for (const zitem* it = out_; it; it = it->link)
            if (it->kind == TLINE && item_as_line(it)->seg.radius > 0 &&
                std::fabs(std::fabs(item_as_line(it)->seg.sweep) - geom_pi) < 1e-4)
                ++caps;
        EXPECT_EQ(caps, 2 * c.outlines) << c.x2 << "," << c.y2;
    }
    // A gap breaks the chain too.
    itemtree_free(&doc_->root);
    doc_->root = section_node_new("");
    path(100, 0, 0, 10, 0, 1);
    path(110, 10.1f, 0, 20, 0, 1);
    EXPECT_EQ(run_tool().size(), 10u);  // S:, two outlines of 4, N
}

TEST_F(ToolPathTest, WithoutAnyRadiusTheStageCannotStart)
{
    path(100, 0, 0, 10, 0);
    zchainnode* p = pipeline({STAGE_TOOL});
    run(p);
    EXPECT_EQ(code(), "PVTW1 ");
    msgcode_clear();
    // A tool without a radius passes its paths through.
    set_var("TW5", 2.0f);
    EXPECT_EQ(run_tool(), (std::vector<std::string>{"S:", "L 0.00,0.00>10.00,0.00", "N"}));
}

// Random polylines that never come back within 2 R of themselves, each an
// outline whose area and shape match GEOS's round buffer.
TEST_F(ToolPathTest, OutlinesMatchTheRoundBufferOfTheirPaths)
{
    using namespace contour_test;
    geos_scope g;
    std::mt19937 rng(114);
    std::uniform_real_distribution<float> turn(-1.2f, 1.2f);
    std::uniform_real_distribution<float> len(4.0f, 15.0f);
    const float r = 1.5f;
    set_var("TW4", 2 * r);
    for (int round = 0; round < 30; ++round) {
        itemtree_free(&doc_->root);
        doc_->root = section_node_new("");
        const int n = 2 + round % 6;
        std::vector<zcoord_tag> pts{{0, 0}};
        for (int i = 0; i < n; ++i) {
            // Headings stay within 70 degrees of +x, so the path never turns back on itself.
            const float a = turn(rng);
            const float l = len(rng);
            pts.push_back({pts.back().x + l * std::cos(a), pts.back().y + l * std::sin(a)});
        }
        for (int i = 0; i < n; ++i) path(100 + 10 * i, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, 4);
        run_tool();
        ASSERT_EQ(code(), "      ");
        zitem* ring = nullptr;
        for (const zitem* it = out_; it; it = it->link)
            if (it->kind == TLINE) itemlist_append(&ring, item_copy(it));
        GEOSGeometry* ours = polygon_of(g.h, ring);
        itemlist_free(&ring);
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g.h, static_cast<unsigned>(pts.size()), 2);
        for (unsigned i = 0; i < pts.size(); ++i) GEOSCoordSeq_setXY_r(g.h, seq, i, pts[i].x, pts[i].y);
        GEOSGeometry* line = GEOSGeom_createLineString_r(g.h, seq);
        GEOSGeometry* buffer = GEOSBuffer_r(g.h, line, r, 64);
        double a_ours = 0, a_geos = 0, hd = 0;
        GEOSArea_r(g.h, ours, &a_ours);
        GEOSArea_r(g.h, buffer, &a_geos);
        GEOSHausdorffDistance_r(g.h, ours, buffer, &hd);
        EXPECT_NEAR(a_ours, a_geos, 1e-3 * a_geos) << round;
        EXPECT_LT(hd, 0.01) << round;
        GEOSGeom_destroy_r(g.h, ours);
        GEOSGeom_destroy_r(g.h, line);
        GEOSGeom_destroy_r(g.h, buffer);
    }
}

}  // namespace
