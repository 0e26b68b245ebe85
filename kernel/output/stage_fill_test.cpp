// Tests of the FILl stage: the parameters it reads and the passes it plans,
// the passes and hatches it gives for squares and circles, and its pass
// regions and hatch lengths against Clipper's offset and GEOS's intersection.

#include "kernel/output/stage_fill.h"

#include <clipper.hpp>
#include <geos_c.h>

#include <cmath>
#include <map>

#include "kernel/contour/geos_oracle.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/stage_test_fixture.h"

namespace {

class FillTest : public StageRunTest {
protected:
    void square(float x0, float y0, float size)
    {
        add_line(doc_->root, 100, x0, y0, x0 + size, y0);
        add_line(doc_->root, 110, x0 + size, y0, x0 + size, y0 + size);
        add_line(doc_->root, 120, x0 + size, y0 + size, x0, y0 + size);
        add_line(doc_->root, 130, x0, y0 + size, x0, y0);
    }
    // The record the set-up makes from the variables now defined; the code after it.
    zfillstage setup(std::string* code_out)
    {
        zchainnode* p = pipeline({STAGE_FIL});
        fill_stage_init(doc_, 1, 2, p);
        *code_out = code();
        msgcode_clear();
        zfillstage rec = *static_cast<zfillstage*>(*proc_stage_data(p));
        pipeline_free(&p);
        return rec;
    }
    std::vector<std::string> run_fill() { return run(pipeline({STAGE_FIL})); }
};

TEST_F(FillTest, TheSetUpReadsWidthsOverlapsAndPlansThePasses)
{
    struct Case {
        std::map<std::string, float> vars;
        const char* code;
        int widths;
        float w1, overlap;
        int passes;
    } cases[] = {
        {{{"PKW", 2}}, "      ", 1, 2, 1, FILL_PASSES_MAX},                // no PKOL: half of W1
        {{{"PKW", 2}, {"PKW2", 0}, {"PKW3", 5}}, "      ", 1, 2, 1, FILL_PASSES_MAX},
        {{{"&PKW", 3}, {"PKW", 2}}, "      ", 1, 3, 1.5f, FILL_PASSES_MAX},  // the & form wins
        {{}, "PVPFW ", 0, 0, 0, 0},
        {{{"PFOL", 1}}, "PVPFW ", 0, 0, 0, 0},
        {{{"PFW", 3}}, "      ", 0, 0, 0, 0},                               // hatch only
        {{{"PKW", 2}, {"PKOL", 2}, {"PFW", 10}}, "UIDVAL", 1, 2, 2, 0},      // passes never cover the fill width
        {{{"PKW", -2}, {"PFW", 10}}, "UIDVAL", 1, -2, -1, 0},
        {{{"PKW", 0.001f}, {"PKOL", 0}, {"PFW", 100}}, "      ", 1, 0.001f, 0, FILL_PASSES_MAX},  // stops after k
        {{{"PKW", 1}, {"PKW2", 1}, {"PKW3", 1}, {"PKW4", 1}, {"PKW5", 1}, {"PKW6", 1}, {"PKW7", 1}, {"PKW8", 1},
          {"PKW9", 1}, {"PKW10", 1}},
         "      ", 9, 1, 0.5f, FILL_PASSES_MAX},  // nine widths at most
    };
    for (const Case& c : cases) {
        varindex_free(doc_, false, &doc_->vars.root);
        varindex_free(doc_, false, &zstate->levels[zstate->depth].amp_index);
        for (const auto& v : c.vars) set_var(v.first.c_str(), v.second);
        std::string got;
        const zfillstage rec = setup(&got);
        const std::string label = std::to_string(c.vars.size()) + " " + c.code + " " + std::to_string(c.w1);
        EXPECT_EQ(got, c.code) << label;
        EXPECT_EQ(rec.widths, c.widths) << label;
        EXPECT_FLOAT_EQ(rec.width[0], c.w1) << label;
        EXPECT_FLOAT_EQ(rec.pass_overlap, c.overlap) << label;
        EXPECT_EQ(rec.passes, c.passes) << label;
    }
}

// Passes of width 4 overlapping 2 with a fill width of 20: enough passes to
// cover 20, and a boundary pass whose centre line lies within the hatch's reach.
TEST_F(FillTest, TheBoundaryPassLiesWhereTheHatchTakesOver)
{
    zfillstage rec{};
    rec.widths = 2;
    rec.width[0] = 4;
    rec.width[1] = 6;
    rec.pass_overlap = 2;
    rec.fill_width = 20;
    rec.hatch_overlap = 1;
    ASSERT_TRUE(fill_passes_plan(&rec));
    // By hand: bands 2, 4, 8, 12, 16, 20 after 0..5 passes; pass 5's centre
    // line 17 and the limit 20 - 10 + 1 - 0.005 = 10.995 give centre lines
    // 13 (pass 4) and 9 (pass 3), so m = 3 with T = 9 < 9.995: one pass more.
    // Band 24, centre 21 against 14.995: 17, 13, so k = 6 and m = 4 (13 is
    // not below 9.995, the plan stops).
    EXPECT_EQ(rec.passes, 6);
    EXPECT_EQ(rec.boundary, 4);
}

TEST_F(FillTest, PassesWithoutFillWidthGoOnUntilTheRegionIsUsedUp)
{
    set_var("PKW", 10);
    square(0, 0, 100);
    const std::vector<std::string> got = run_fill();
    ASSERT_EQ(code(), "      ");
    std::vector<std::string> names = section_names();
    ASSERT_GE(names.size(), 5u);
    // The wrapping section, then FILL1, FILL2, ... (nine passes, the tenth leaves nothing).
    EXPECT_EQ(names[0], "S:");
    EXPECT_EQ(names.size(), 10u);
    for (size_t i = 1; i < names.size(); ++i) EXPECT_EQ(names[i], "S:FILL" + std::to_string(i));
    EXPECT_EQ(got.back(), "N");
    // Pass i runs 5 + 5 (i - 1) inside the square.
    for (int i = 1; i <= 4; ++i) {
        zsize_tag box{1e11f, -1e11f, 1e11f, -1e11f};
        for (const zitem* it : section_lines("FILL" + std::to_string(i))) {
            zsize_tag e{};
            item_extent(const_cast<zitem*>(it), &e);
            extent_union(&e, &box);
            EXPECT_EQ(it->pointage, 2);
        }
        EXPECT_NEAR(box.xmin, 5.0f * i, 1e-3) << i;
        EXPECT_NEAR(box.xmax, 100 - 5.0f * i, 1e-3) << i;
    }
    EXPECT_TRUE(section_lines("FILL10").empty());
}

TEST_F(FillTest, AHatchAloneLaysLinesFromTheTopAtTheFillWidthLessItsOverlap)
{
    set_var("PFW", 3);
    set_var("PFOL", 1);
    set_var("PFA2", 90);
    set_var("PNTF", 7);
    add(doc_->root, arc_item(100, 0, 0, 9, 0, geom_2pi));
    run_fill();
    ASSERT_EQ(code(), "      ");
    const std::vector<const zitem*> first = section_lines("FILL1");
    const std::vector<const zitem*> second = section_lines("FILL2");
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());  // the circle looks the same turned
    for (const zitem* it : first) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        EXPECT_NEAR(g.start.y, g.end.y, 1e-4);
        const float steps = (9.0f - g.start.y) / 2.0f;  // 2 apart, counted from the top
        EXPECT_NEAR(steps, std::round(steps), 1e-3);
        EXPECT_EQ(it->pointage, 7);
    }
    for (const zitem* it : second) EXPECT_NEAR(item_as_line(it)->seg.start.x, item_as_line(it)->seg.end.x, 1e-3);
}

// A hatch overlap as large as the fill width would lay lines without end:
// the hatch is refused with "UIDVAL" and nothing is hatched.
TEST_F(FillTest, AHatchWithoutSpacingIsRefused)
{
    set_var("PFW", 1);
    set_var("PFOL", 1);
    square(0, 0, 10);
    run_fill();
    EXPECT_EQ(code(), "UIDVAL");
    msgcode_clear();
    for (const std::string& s : section_names()) EXPECT_EQ(s.find("FILL"), std::string::npos);
}

TEST_F(FillTest, NoLinesGiveNoOutputAndNoCode)
{
    set_var("PKW", 2);
    add_section(doc_->root, 100, "EMPTY");
    const std::vector<std::string> got = run_fill();
    EXPECT_EQ(code(), "      ");
    for (const std::string& s : got) EXPECT_EQ(s.find("FILL"), std::string::npos);
}

// A second top-level section starts the passes again, numbered from FILL1.
TEST_F(FillTest, EachTopLevelSectionIsFilledOnItsOwn)
{
    set_var("PKW", 10);
    zchainnode* p = pipeline({STAGE_FIL});
    fill_stage_init(doc_, 1, 2, p);
    ASSERT_EQ(code(), "      ");
    for (int group = 0; group < 2; ++group) {
        zitem* open = item_new_section();
        fill_stage_process(p, open);
        item_free(&open);
        const float x0 = 100.0f * group;
        const float pts[5][2] = {{x0, 0}, {x0 + 30, 0}, {x0 + 30, 30}, {x0, 30}, {x0, 0}};
        for (int i = 0; i < 4; ++i) {
            zitem* l = line_item(100 + i, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1]);
            fill_stage_process(p, l);
            item_free(&l);
        }
        zitem* close = item_new_end();
        fill_stage_process(p, close);
        item_free(&close);
        for (int guard = 0; guard < 100 && !p->in_use; ++guard) fill_stage_process(p, nullptr);
        EXPECT_EQ(p->in_use, 1);
    }
    std::vector<std::string> names;
    for (const zitem* it = p->items; it; it = it->link)
        if (it->kind == TSECTION) names.push_back(describe(it));
    EXPECT_EQ(names, (std::vector<std::string>{"S:", "S:FILL1", "S:FILL2", "S:", "S:FILL1", "S:FILL2"}));
    pipeline_free(&p);
}

// Each pass region is Clipper's mitred offset of the one before it (the
// passes extend their corners; they give them no arcs), and the
// hatch lines are as long as GEOS's intersection of the same lines with the
// boundary pass's region.
TEST_F(FillTest, PassesAndHatchMatchClipperAndGeos)
{
    using namespace contour_test;
    constexpr double scale = 10000.0;
    set_var("PKW", 4);
    set_var("PKOL", 1);
    set_var("PFW", 16);
    set_var("PFA", 30);
    std::string setup_code;
    const zfillstage plan = setup(&setup_code);
    ASSERT_EQ(setup_code, "      ");
    ASSERT_GE(plan.passes, 2);
    ASSERT_GE(plan.boundary, 1);
    // A plus-shaped outline, counter-clockwise.
    const std::vector<zcoord_tag> pts = {{40, 0}, {80, 0}, {80, 40}, {120, 40}, {120, 80}, {80, 80},
                                         {80, 120}, {40, 120}, {40, 80}, {0, 80}, {0, 40}, {40, 40}};
    for (size_t i = 0; i < pts.size(); ++i)
        add_line(doc_->root, 100 + 10 * static_cast<int>(i), pts[i].x, pts[i].y, pts[(i + 1) % pts.size()].x,
                 pts[(i + 1) % pts.size()].y);
    run_fill();
    ASSERT_EQ(code(), "      ");
    std::vector<double> prev_xy;
    for (size_t i = 0; i <= pts.size(); ++i) {
        prev_xy.push_back(pts[i % pts.size()].x);
        prev_xy.push_back(pts[i % pts.size()].y);
    }
    std::vector<double> boundary_xy;
    for (int pass = 1; pass <= plan.passes; ++pass) {
        const std::vector<const zitem*> lines = section_lines("FILL" + std::to_string(pass));
        ASSERT_FALSE(lines.empty()) << pass;
        zitem* chain = nullptr;
        for (const zitem* it : lines) itemlist_append(&chain, item_copy(it));
        const double e = pass == 1 ? 2.0 : 2.0 - 1.0 + 2.0;
        ClipperLib::Path poly;
        for (size_t i = 0; i + 2 < prev_xy.size(); i += 2)
            poly.push_back(ClipperLib::IntPoint(std::llround(prev_xy[i] * scale), std::llround(prev_xy[i + 1] * scale)));
        ClipperLib::ClipperOffset co(1000.0, 0.0005 * scale);  // the passes extend their corners
        co.AddPath(poly, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        ClipperLib::Paths solution;
        co.Execute(solution, -e * scale);
        double clip_area = 0;
        for (const ClipperLib::Path& p : solution) clip_area += ClipperLib::Area(p) / (scale * scale);
        EXPECT_NEAR(std::fabs(path_signed_area(chain)), clip_area, 1e-3 * clip_area) << pass;
        prev_xy = flatten(chain);
        if (pass == plan.boundary) boundary_xy = prev_xy;
        itemlist_free(&chain);
    }
    // The hatch: lines at 30 degrees, grouped by their distance across the hatch direction.
    const std::vector<const zitem*> hatch = section_lines("FILL" + std::to_string(plan.passes + 1));
    ASSERT_FALSE(hatch.empty());
    const double a = 30 * 0.01745329;
    std::map<long, std::pair<double, double>> ours;  // length and distance across, by line
    for (const zitem* it : hatch) {
        const zgeomline_tag& h = item_as_line(it)->seg;
        const double across = -std::sin(a) * h.start.x + std::cos(a) * h.start.y;
        auto& entry = ours[std::lround(across * 100)];
        entry.first += h.length;
        entry.second = across;
    }
    geos_scope g;
    GEOSGeometry* region = polygon_of(g.h, boundary_xy);
    for (const auto& [key, entry] : ours) {
        const double length = entry.first;
        const double across = entry.second;
        const double ox = -std::sin(a) * across, oy = std::cos(a) * across;
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g.h, 2, 2);
        GEOSCoordSeq_setXY_r(g.h, seq, 0, ox - 500 * std::cos(a), oy - 500 * std::sin(a));
        GEOSCoordSeq_setXY_r(g.h, seq, 1, ox + 500 * std::cos(a), oy + 500 * std::sin(a));
        GEOSGeometry* line = GEOSGeom_createLineString_r(g.h, seq);
        GEOSGeometry* cut = GEOSIntersection_r(g.h, line, region);
        double want = 0;
        GEOSLength_r(g.h, cut, &want);
        EXPECT_NEAR(length, want, 0.01) << across;
        GEOSGeom_destroy_r(g.h, cut);
        GEOSGeom_destroy_r(g.h, line);
    }
    GEOSGeom_destroy_r(g.h, region);
}

}  // namespace
