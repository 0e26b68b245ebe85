// Chopping the waste of a layout sheet into pieces: CHOP run through the
// command on small sheets with one-ups, and the chop stages on hand-made
// waste regions.

#include "kernel/tooling/chop_cut.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/chop_grid.h"
#include "kernel/tooling/chop_pieces.h"
#include "kernel/tooling/tooling_test_fixture.h"
#include "kernel/tooling/waste_region.h"

namespace {

class Chop : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->in_use = 1;
        sheet_ = add_section(d_->root, "SHEET", 20000);
        outline_add(d_, sheet_, 100, 100, 14, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
        strip_ = add_section(d_->root, "STRIP", 20100);
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    // The grid lines written under ":STRIP:CHOP", as their items' segments.
    std::vector<std::vector<zgeomline_tag>> grid()
    {
        std::vector<std::vector<zgeomline_tag>> out;
        zitemtree* chop = section_find_named("CHOP", 4, strip_);
        if (!chop)
            return out;
        section_entries_each(chop, [&](zitemtree* s) {
            std::vector<zgeomline_tag> line;
            section_entries_each(s, [&](zitemtree* e) {
                if (e->kind == TREE_LEAF && e->item->kind == TLINE)
                    line.push_back(item_as_line(e->item)->seg);
                return true;
            });
            out.push_back(line);
            return true;
        });
        return out;
    }
    static void dump(const std::vector<std::vector<zgeomline_tag>>& g)
    {
        for (const auto& l : g) {
            for (const auto& s : l)
                std::printf("(%.2f,%.2f)-(%.2f,%.2f) ", s.start.x, s.start.y, s.end.x, s.end.y);
            std::printf("\n");
        }
    }
    // The command run as one undo step.
    std::string run_recorded(const std::string& command)
    {
        undo_step_open(d_);
        std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", command.c_str());
        zstate->cmdlen = static_cast<int16_t>(command.size());
        undoline_new_command(d_, zstate->cmdlen);
        d_->journal.recording = 1;
        const std::string code = run(command);
        undo_step_end(d_, false);
        d_->journal.recording = 0;
        return code;
    }
    // Every entry below the section: named sections with their class, items
    // with their line, type and ends.
    static void listing(zitemtree* section, int depth, std::ostringstream* out)
    {
        section_entries_each(section, [&](zitemtree* n) {
            *out << std::string(static_cast<size_t>(depth), ' ');
            if (n->kind == TREE_LEAF) {
                const zitem* it = n->item;
                *out << it->line << " t" << it->type;
                if (it->kind == TLINE) {
                    const zgeomline_tag& g = item_as_line(it)->seg;
                    *out << " " << g.start.x << "," << g.start.y << " " << g.end.x << "," << g.end.y;
                }
                *out << "\n";
            } else {
                *out << n->first << " [" << (n->header ? std::string(n->header->name, 10) : std::string("?"))
                     << "] c" << (n->header ? n->header->sclass : -1) << "\n";
                listing(n, depth + 1, out);
            }
            return true;
        });
    }
    std::string strip_listing()
    {
        std::ostringstream out;
        listing(strip_, 0, &out);
        return out.str();
    }
    // A stage context on the sheet with default parameters.
    zchopctx ctx()
    {
        chop_params_default(&params_);
        chop_sheet_frame(d_, &frame_);
        zchopctx c{};
        chop_context_init(d_, &params_, &frame_, &c);
        return c;
    }
    zitemtree* sheet_ = nullptr;
    zitemtree* strip_ = nullptr;
    zchopparams params_{};
    zchopframe frame_{};
};

struct Pt {
    float x, y;
    int type;   // rule type of the edge from this point to the next
};

// A waste region whose closed outline runs through the points.
zwasteregion* region_of(std::initializer_list<Pt> pts)
{
    const std::vector<Pt> v(pts);
    zitem* chain = nullptr;
    for (size_t i = 0; i < v.size(); ++i) {
        const Pt& a = v[i];
        const Pt& b = v[(i + 1) % v.size()];
        const zcoord_tag p{a.x, a.y}, q{b.x, b.y};
        itemlist_append(&chain, item_new_line_typed(&p, &q, static_cast<int16_t>(a.type), 0));
    }
    zwasteregion* r = wasteregion_new();
    r->outline = chain;
    itemlist_extent(chain, &r->box);
    return r;
}

zsize_tag box_of(zitem* chain)
{
    zsize_tag b;
    itemlist_extent(chain, &b);
    return b;
}

TEST_F(Chop, RunsTwiceThroughTheCommandLeavingOneGridOfChopLines)
{
    embed("BOX.KVD", 40, 40);
    place("BOX.KVD", 100, 20, 20);
    place("BOX.KVD", 200, 120, 40);
    ASSERT_EQ(run("CHOP"), "      ");
    const auto first = grid();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(run("CHOP"), "      ");
    const auto second = grid();
    ASSERT_EQ(second.size(), first.size());
    int chops = 0;
    section_entries_each(strip_, [&](zitemtree* n) {
        chops += n->kind != TREE_LEAF && n->header != nullptr;
        return true;
    });
    EXPECT_EQ(chops, 1);
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i].size(), second[i].size());
        EXPECT_FLOAT_EQ(first[i].front().start.x, second[i].front().start.x);
        EXPECT_FLOAT_EQ(first[i].back().end.y, second[i].back().end.y);
        // Every chop line ends on a one-up's outline or on the sheet's frame.
        const zcoord_tag e = first[i].back().end;
        const bool on_box = [&] {
            for (float x0 : {20.0f, 120.0f}) {
                const float y0 = x0 < 100 ? 20.0f : 40.0f;
                const bool in_x = e.x >= x0 - 0.01f && e.x <= x0 + 40.01f;
                const bool in_y = e.y >= y0 - 0.01f && e.y <= y0 + 40.01f;
                if (in_x && in_y && (std::fabs(e.x - x0) < 0.01f || std::fabs(e.x - x0 - 40) < 0.01f ||
                                     std::fabs(e.y - y0) < 0.01f || std::fabs(e.y - y0 - 40) < 0.01f))
                    return true;
            }
            return false;
        }();
        const bool on_frame = e.x < 0.01f || e.x > 199.99f || e.y < 0.01f || e.y > 99.99f;
        EXPECT_TRUE(on_box || on_frame) << e.x << "," << e.y;
    }
}

// Grid items lie in the sheet less the united one-ups, and every grid line
// ends on a one-up outline, the frame or another grid line (GEOS, 0.01).
TEST_F(Chop, GridStaysInTheWasteAndEndsOnSomething)
{
    embed("BOX.KVD", 40, 40);
    const float at[][2] = {{20, 20}, {50, 30}, {120, 40}, {150, 5}};
    int line = 100;
    for (const auto& p : at) {
        place("BOX.KVD", line, p[0], p[1]);
        line += 100;
    }
    ASSERT_EQ(run("CHOP"), "      ");
    const auto g = grid();
    ASSERT_FALSE(g.empty());
    GEOSContextHandle_t h = GEOS_init_r();
    auto rect = [&](float x0, float y0, float x1, float y1) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 5, 2);
        const float xs[] = {x0, x1, x1, x0, x0}, ys[] = {y0, y0, y1, y1, y0};
        for (unsigned k = 0; k < 5; ++k)
            GEOSCoordSeq_setXY_r(h, seq, k, xs[k], ys[k]);
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
    };
    auto segment = [&](const zcoord_tag& a, const zcoord_tag& b) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, seq, 0, a.x, a.y);
        GEOSCoordSeq_setXY_r(h, seq, 1, b.x, b.y);
        return GEOSGeom_createLineString_r(h, seq);
    };
    std::vector<GEOSGeometry*> ups;
    for (const auto& p : at)
        ups.push_back(rect(p[0], p[1], p[0] + 40, p[1] + 40));
    GEOSGeometry* coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, ups.data(), static_cast<unsigned>(ups.size()));
    GEOSGeometry* united = GEOSUnaryUnion_r(h, coll);
    GEOSGeometry* sheet = rect(0, 0, 200, 100);
    GEOSGeometry* waste = GEOSDifference_r(h, sheet, united);
    GEOSGeometry* room = GEOSBuffer_r(h, waste, 0.01, 8);
    // Everything a line may end on: one-up outlines, the frame, the grid.
    std::vector<GEOSGeometry*> stops{GEOSBoundary_r(h, united), GEOSBoundary_r(h, sheet)};
    std::vector<GEOSGeometry*> lines;
    for (const auto& l : g) {
        std::vector<GEOSGeometry*> parts;
        for (const auto& sg : l) {
            GEOSGeometry* piece = segment(sg.start, sg.end);
            EXPECT_EQ(GEOSCovers_r(h, room, piece), 1) << sg.start.x << "," << sg.start.y;
            parts.push_back(piece);
        }
        lines.push_back(GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, parts.data(),
                                                    static_cast<unsigned>(parts.size())));
    }
    for (size_t i = 0; i < g.size(); ++i) {
        for (const zcoord_tag& end : {g[i].front().start, g[i].back().end}) {
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 1, 2);
            GEOSCoordSeq_setXY_r(h, seq, 0, end.x, end.y);
            GEOSGeometry* pt = GEOSGeom_createPoint_r(h, seq);
            double best = 1e9;
            for (GEOSGeometry* s : stops) {
                double d = 0;
                GEOSDistance_r(h, pt, s, &d);
                best = std::min(best, d);
            }
            for (size_t j = 0; j < lines.size(); ++j) {
                if (j == i)
                    continue;
                double d = 0;
                GEOSDistance_r(h, pt, lines[j], &d);
                best = std::min(best, d);
            }
            EXPECT_LT(best, 0.01) << end.x << "," << end.y;
            GEOSGeom_destroy_r(h, pt);
        }
    }
    // The cells the grid, the one-up outlines and the frame bound make up the
    // waste: their areas outside the one-ups sum to its area.
    {
        std::vector<GEOSGeometry*> all;
        for (GEOSGeometry* x : lines)
            all.push_back(GEOSGeom_clone_r(h, x));
        for (GEOSGeometry* x : stops)
            all.push_back(GEOSGeom_clone_r(h, x));
        GEOSGeometry* set =
            GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, all.data(), static_cast<unsigned>(all.size()));
        GEOSGeometry* noded = GEOSUnaryUnion_r(h, set);
        const GEOSGeometry* in[] = {noded};
        GEOSGeometry* cells = GEOSPolygonize_r(h, in, 1);
        double sum = 0, waste_area = 0;
        GEOSArea_r(h, waste, &waste_area);
        const int n = GEOSGetNumGeometries_r(h, cells);
        EXPECT_GT(n, 1);
        for (int k = 0; k < n; ++k) {
            const GEOSGeometry* cell = GEOSGetGeometryN_r(h, cells, k);
            GEOSGeometry* inner = GEOSPointOnSurface_r(h, cell);
            if (GEOSWithin_r(h, inner, united) != 1) {
                double a = 0;
                GEOSArea_r(h, cell, &a);
                sum += a;
            }
            GEOSGeom_destroy_r(h, inner);
        }
        EXPECT_NEAR(sum, waste_area, 0.01);
        GEOSGeom_destroy_r(h, cells);
        GEOSGeom_destroy_r(h, noded);
        GEOSGeom_destroy_r(h, set);
    }
    for (GEOSGeometry* x : lines)
        GEOSGeom_destroy_r(h, x);
    for (GEOSGeometry* x : stops)
        GEOSGeom_destroy_r(h, x);
    for (GEOSGeometry* x : {room, waste, sheet, united, coll})
        GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
}

// Two regions meeting along a seam and its twin are one piece of waste: they
// are joined whether the seams were tried before or not; twins in one region
// (a hole joined to its outer loop) stay, tried, and are retried before the
// third pass.
TEST_F(Chop, RegionsMeetingAtTwinSeamsAreJoined)
{
    struct Case {
        int pass;
        int16_t below, above;   // seam types of the lower and the upper region
    } cases[] = {{5, 98, 98}, {1, 99, 99}, {5, 98, 99}};
    for (const Case& c : cases) {
        zwasteregion* list = region_of({{0, 0, 1}, {100, 0, 1}, {100, 50, c.below}, {0, 50, 1}});
        list->next = region_of({{0, 50, c.above}, {100, 50, 1}, {100, 100, 1}, {0, 100, 1}});
        regions_join_seams(c.pass, &list);
        ASSERT_EQ(wasteregion_list_count(list), 1) << c.pass << " " << c.below;
        EXPECT_EQ(itemlist_count(list->outline), 6);
        const zsize_tag b = box_of(list->outline);
        EXPECT_FLOAT_EQ(b.ymax - b.ymin, 100);
        wasteregion_list_free(&list);
    }
    for (int pass : {1, 5}) {
        zwasteregion* r = region_of({{0, 0, 1}, {100, 0, 99}, {50, 0, 99}});
        regions_join_seams(pass, &r);
        EXPECT_EQ(wasteregion_list_count(r), 1);
        EXPECT_EQ(r->outline->link->type, pass < 3 ? 99 : 98) << pass;
        wasteregion_list_free(&r);
    }
}

// With die lines in ":DIE" the grid is cut where it crosses them: no grid
// line runs on across a die line, and the regular lines keep clear of them.
TEST_F(Chop, DieLinesCutTheGrid)
{
    sheet_->extent = zsize_tag{0, 400, 0, 300};
    zitemtree* sheet_lines = sheet_;
    itemtree_unlink(sheet_lines);
    itemtree_free(&sheet_lines);
    sheet_ = add_section(d_->root, "SHEET", 20000);
    outline_add(d_, sheet_, 100, 100, 14, {{0, 0}, {400, 0}, {400, 300}, {0, 300}});
    embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 40, 40);
    place("BOX.KVD", 200, 260, 160);
    zitemtree* die = add_section(d_->root, "DIE", 20200);
    add_line(d_, die, 100, 200, 0, 200, 300, CHOP_DIE_TYPE);   // runs up the middle
    add_line(d_, die, 200, 0, 250, 400, 250, CHOP_DIE_TYPE);   // and across the top
    ASSERT_EQ(run("CHOP"), "      ");
    const auto g = grid();
    ASSERT_FALSE(g.empty());
    const zcoord_tag d1[2] = {{200, 0}, {200, 300}}, d2[2] = {{0, 250}, {400, 250}};
    int cut = 0;
    for (const auto& l : g) {
        const zcoord_tag s = l.front().start, e = l.back().end;
        for (const auto& sg : l) {
            for (const zcoord_tag* d : {d1, d2}) {
                // A crossing inside the line (not at its ends) is a fault.
                const float ax = sg.end.x - sg.start.x, ay = sg.end.y - sg.start.y;
                const float bx = d[1].x - d[0].x, by = d[1].y - d[0].y;
                const float den = ax * by - ay * bx;
                if (std::fabs(den) < 1e-6f)
                    continue;
                const float t = ((d[0].x - sg.start.x) * by - (d[0].y - sg.start.y) * bx) / den;
                const float u = ((d[0].x - sg.start.x) * ay - (d[0].y - sg.start.y) * ax) / den;
                if (t < -1e-4f || t > 1 + 1e-4f || u < 0 || u > 1)
                    continue;
                const zcoord_tag x{sg.start.x + t * ax, sg.start.y + t * ay};
                const bool at_end = std::hypot(x.x - s.x, x.y - s.y) < 0.01f || std::hypot(x.x - e.x, x.y - e.y) < 0.01f;
                EXPECT_TRUE(at_end) << x.x << "," << x.y;
                cut += at_end;
            }
        }
    }
    EXPECT_GT(cut, 0);
    // Regular vertical lines keep a corner offset (6.35) away from the die line.
    for (const auto& l : g)
        for (const auto& sg : l)
            if (std::fabs(sg.start.x - sg.end.x) < 0.01f && sg.length > 30 && std::fabs(sg.start.x - 200) > 0.01f) {
                EXPECT_GE(std::fabs(sg.start.x - 200), 6.35f - 0.01f) << sg.start.x;
            }
}

// CHOP clears the earlier grid before it writes its own; UNDO gives the
// earlier grid back as it was, also when the new grid found no room.
TEST_F(Chop, UndoGivesTheClearedGridBack)
{
    struct Case {
        int last;           // line of a stripping rule ending "STRIP"
        const char* code;   // of the recorded CHOP
    } cases[] = {{500, "      "}, {29950, "UILSPA"}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        embed("BOX.KVD", 40, 40);
        place("BOX.KVD", 100, 20, 20);
        place("BOX.KVD", 200, 120, 40);
        add_line(d_, strip_, 50, 0, 5, 10, 5, CHOP_GRID_TYPE);   // drawn by hand
        zitemtree* old = add_section(strip_, "CHOP", 100);
        zitemtree* s1 = add_section(old, "S1", 100, 1000);
        add_line(d_, s1, 100, 70, 0, 70, 100, CHOP_GRID_TYPE);
        add_line(d_, s1, 110, 70, 100, 76, 100, CHOP_GRID_TYPE);
        add_line(d_, strip_, c.last, 0, 0, 10, 0, 93);
        const std::string before = strip_listing();
        ASSERT_EQ(run_recorded("CHOP"), c.code) << c.last;
        EXPECT_NE(strip_listing(), before) << c.last;
        ASSERT_EQ(run("UNDO"), "      ") << c.last;
        EXPECT_EQ(strip_listing(), before) << c.last;
    }
}

TEST_F(Chop, NothingChangesWhenTheLayoutIsIncomplete)
{
    zitemtree* chop = add_section(strip_, "CHOP", 100);
    add_line(d_, chop, 100, 0, 0, 0, 10, CHOP_GRID_TYPE);
    itemtree_unlink(l1_);
    itemtree_free(&l1_);
    EXPECT_EQ(run("CHOP"), "USNNOT");
    EXPECT_EQ(section_find_named("CHOP", 4, strip_), chop);
    d_->in_use = 0;
    EXPECT_EQ(run("CHOP"), "UWSCUR");
}

TEST_F(Chop, WasteIsCutAcrossItsNarrowSide)
{
    // A 200 x 40 strip along the sheet's bottom with a notch from the top:
    // the chop runs down across the 40 from the notch's foot.
    zchopctx c = ctx();
    zwasteregion* list = region_of({{0, 0, 1}, {200, 0, 1}, {200, 40, 1}, {110, 40, 1}, {110, 20, 1},
                                    {90, 20, 1}, {90, 40, 1}, {0, 40, 1}});
    zcontour* lines = chop_regions(&c, &list);
    ASSERT_GE(contourlist_count(lines), 1);
    for (zcontour* l = lines; l; l = l->next) {
        const zsize_tag b = box_of(l->items);
        EXPECT_LT(b.xmax - b.xmin, 0.01f);
        EXPECT_LE(b.ymax - b.ymin, 40.01f);
        for (zitem* it = l->items; it; it = it->link)
            EXPECT_EQ(it->type, CHOP_GRID_TYPE);
    }
    EXPECT_EQ(wasteregion_list_count(list), contourlist_count(lines) + 1);
    contourlist_free(&lines);
    wasteregion_list_free(&list);

    // Thinner than the thin width and shorter than the thin length: never cut.
    list = region_of({{0, 0, 1}, {90, 0, 1}, {90, 18, 1}, {55, 18, 1}, {55, 4, 1}, {35, 4, 1}, {35, 18, 1},
                      {0, 18, 1}});
    lines = chop_regions(&c, &list);
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(wasteregion_list_count(list), 1);
    wasteregion_list_free(&list);
}

TEST_F(Chop, LeaningCornerGetsALeadIn)
{
    // The item after the corner leans 45 degrees; the one before is too short
    // to start on. The chop starts on the slant, runs in along its normal and
    // then turns left onto the axis.
    zchopctx c = ctx();
    zwasteregion* r = region_of({{0, 0, 1}, {200, 0, 1}, {200, 60, 1}, {110, 60, 1}, {110, 30, 1},
                                 {100, 30, 1}, {70, 60, 1}, {0, 60, 1}});
    zitem* i1 = r->outline->link->link->link->link;   // (110, 30) -> (100, 30)
    bool flag = false;
    float bonus = 0;
    zitem* d = chop_candidate_at_corner(&c, CHOP_REACH, r, nullptr, i1, CHOP_MODE_OPENED, &flag, &bonus);
    ASSERT_NE(d, nullptr);
    ASSERT_GE(itemlist_count(d), 2);
    const zgeomline_tag& lead = item_as_line(d)->seg;
    EXPECT_NEAR(lead.start.x + lead.start.y, 130.0f, 1e-3f);   // on the slant
    EXPECT_NEAR(lead.length, 6.35f, 1e-3f);
    EXPECT_NEAR(lead.end.x - lead.start.x, lead.end.y - lead.start.y, 1e-3f);
    const zgeomline_tag& main = item_as_line(d->link)->seg;
    EXPECT_NEAR(main.start.y, main.end.y, 1e-4f);
    EXPECT_NEAR(main.end.x, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(bonus, 10.0f);
    itemlist_free(&d);

    // Square to the axis the same corner item gives a plain line.
    wasteregion_free(&r);
    r = region_of({{0, 0, 1}, {200, 0, 1}, {200, 60, 1}, {110, 60, 1}, {110, 30, 1}, {100, 30, 1}, {100, 60, 1},
                   {0, 60, 1}});
    i1 = r->outline->link->link->link->link;
    d = chop_candidate_at_corner(&c, CHOP_REACH, r, nullptr, i1, CHOP_MODE_OPENED, &flag, &bonus);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(itemlist_count(d), 1);
    itemlist_free(&d);
    wasteregion_free(&r);
}

// A chop ending on a diagonal of the outline gets its slanted end whether
// the diagonal is a line or a bezier. Triangle (0,0) (100,0) (100,100), the
// diagonal back to (0,0); a chop from (50,0) up meets it at (50,50). The
// diagonal offset 6.35 into the region crosses the chop at y = 50 - 6.35 *
// sqrt(2) = 41.02; the outline's nearest point beyond that offset is the foot
// on the diagonal, (45.51, 45.51), 4.49 from the chop, above the minimum
// slant sin(30) * 6.35 + 0.005: the chop is cut at (50, 41.02) and ends with
// a line to (45.51, 45.51).
TEST_F(Chop, SlantedEndOnALineOrABezier)
{
    zchopctx c = ctx();
    for (const bool bezier : {false, true}) {
        zwasteregion* r = region_of({{0, 0, 1}, {100, 0, 1}, {100, 100, 1}});
        if (bezier) {
            zitem* last = r->outline->link->link;
            zitem* b = nullptr;
            item_new(&b, TBEZIER);
            b->type = 1;
            zbezier& z = *item_as_bezier(b);
            z.start = {100, 100};
            z.control1 = {200.0f / 3, 200.0f / 3};
            z.control2 = {100.0f / 3, 100.0f / 3};
            z.end = {0, 0};
            r->outline->link->link = b;
            item_free(&last);
        }
        const zcoord_tag a{50, 0}, e{50, 50};
        zitem* d = item_new_line_typed(&a, &e, CHOP_GRID_TYPE, 0);
        ASSERT_EQ(chop_line_slant_end(&c, r->outline, 2, &d), 1) << bezier;
        ASSERT_EQ(itemlist_count(d), 2) << bezier;
        const zgeomline_tag& main = item_as_line(d)->seg;
        const zgeomline_tag& end = item_as_line(d->link)->seg;
        const float y = 50.0f - 6.35f * std::sqrt(2.0f);
        const float n = 50.0f - 6.35f / std::sqrt(2.0f);
        EXPECT_NEAR(main.end.x, 50.0f, 1e-2f) << bezier;
        EXPECT_NEAR(main.end.y, y, 1e-2f) << bezier;
        EXPECT_NEAR(end.end.x, n, 1e-2f) << bezier;
        EXPECT_NEAR(end.end.y, n, 1e-2f) << bezier;
        itemlist_free(&d);
        wasteregion_free(&r);
    }
}

TEST_F(Chop, ChopEndsSnapToTheFrameAndNeverOnAnEarlierChop)
{
    zchopctx c = ctx();
    frame_ = zchopframe{-1, 201, -1, 101};
    const zcoord_tag p{50, 50}, q{50, 0.004f};
    zitem* d = item_new_line_typed(&p, &q, CHOP_GRID_TYPE, 0);
    chop_line_snap(&c, d);
    EXPECT_FLOAT_EQ(item_as_line(d)->seg.end.y, -1.0f);
    EXPECT_NEAR(item_as_line(d)->seg.length, 51.0f, 1e-4f);
    item_free(&d);

    zwasteregion* r = region_of({{0, 0, 1}, {100, 0, CHOP_GRID_TYPE}, {100, 50, 1}, {0, 50, 1}});
    const zcoord_tag a{50, 50}, b{50, 0};
    d = item_new_line_typed(&a, &b, CHOP_GRID_TYPE, 0);
    EXPECT_FALSE(chop_ends_on_grid(d, r->outline));
    r->outline->type = CHOP_GRID_TYPE;
    EXPECT_TRUE(chop_ends_on_grid(d, r->outline));
    item_free(&d);
    wasteregion_free(&r);
}

TEST_F(Chop, SliversMergeIntoTheNeighbourThatGrowsTheBoxLeast)
{
    struct Case {
        float width;      // of the middle piece
        int bottom;       // rule type of its bottom edge
        int pieces;       // left after the rejoin
    } cases[] = {{30, 1, 2}, {60, 1, 2}, {60, 14, 3}};
    for (const Case& k : cases) {
        zchopctx c = ctx();
        const float m = 100 + k.width;
        // Left 100 x 100, the sliver, right 100 x 120 (merging there grows the
        // box); chop lines at 100 and m.
        zwasteregion* list = region_of({{0, 0, 1}, {100, 0, CHOP_GRID_TYPE}, {100, 100, 1}, {0, 100, 1}});
        list->next = region_of({{100, 0, k.bottom}, {m, 0, CHOP_GRID_TYPE}, {m, 100, 1}, {100, 100, CHOP_GRID_TYPE}});
        list->next->next =
            region_of({{m, 0, 1}, {m + 100, 0, 1}, {m + 100, 120, 1}, {m, 120, 1}, {m, 100, CHOP_GRID_TYPE}});
        zcontour* lines = nullptr;
        for (float x : {100.0f, m}) {
            zcontour* l = contour_new();
            const zcoord_tag p{x, 100}, q{x, 0};
            l->items = item_new_line_typed(&p, &q, CHOP_GRID_TYPE, 0);
            contourlist_append(l, &lines);
        }
        pieces_rejoin(&c, &list, &lines);
        EXPECT_EQ(wasteregion_list_count(list), k.pieces) << k.width << " " << k.bottom;
        if (k.pieces == 2) {
            ASSERT_EQ(contourlist_count(lines), 1);
            EXPECT_FLOAT_EQ(item_start_point_val(lines->items).x, m) << k.width;
            // The merged outline is closed round the union.
            const zsize_tag b = box_of(list->outline);
            EXPECT_FLOAT_EQ(b.xmax, m);
        } else {
            EXPECT_EQ(contourlist_count(lines), 2);
        }
        contourlist_free(&lines);
        wasteregion_list_free(&list);
    }
}

TEST_F(Chop, NarrowNeckIsChopped)
{
    // Two 100 x 100 lobes joined by a neck 15 high and 100 long.
    zchopctx c = ctx();
    sheet_->extent = zsize_tag{-50, 400, -50, 150};
    c.sheet = sheet_->extent;
    zwasteregion* list = region_of({{0, 0, 1}, {100, 0, 1}, {100, 42.5f, 1}, {200, 42.5f, 1}, {200, 0, 1},
                                    {300, 0, 1}, {300, 100, 1}, {200, 100, 1}, {200, 57.5f, 1},
                                    {100, 57.5f, 1}, {100, 100, 1}, {0, 100, 1}});
    zcontour* lines = nullptr;
    pieces_neck_chops(&c, &list, &lines);
    ASSERT_GE(contourlist_count(lines), 1);
    const zsize_tag b = box_of(lines->items);
    EXPECT_GE(b.xmin, 99.99f);
    EXPECT_LE(b.xmax, 200.01f);
    EXPECT_NEAR(b.ymax - b.ymin, 15.0f, 0.02f);
    EXPECT_EQ(wasteregion_list_count(list), contourlist_count(lines) + 1);
    contourlist_free(&lines);
    wasteregion_list_free(&list);
}

TEST_F(Chop, PiecesAwayFromTheFrameComeFirstWiderFirst)
{
    zwasteregion* list = region_of({{0, 0, 14}, {50, 0, 1}, {50, 50, 1}, {0, 50, 1}});
    list->next = region_of({{0, 0, 1}, {50, 0, 1}, {50, 50, 1}, {0, 50, 1}});
    list->next->next = region_of({{0, 0, 1}, {80, 0, 1}, {80, 50, 1}, {0, 50, 1}});
    EXPECT_TRUE(pieces_order(&list));
    std::vector<float> widths;
    for (zwasteregion* r = list; r; r = r->next)
        widths.push_back(r->box.xmax - r->box.xmin);
    EXPECT_EQ(widths, (std::vector<float>{80, 50, 50}));
    EXPECT_EQ(list->next->next->outline->type, 14);
    wasteregion_list_free(&list);
}

}  // namespace


// A corner rounded by a small arc: the chop starting on the item before the
// arc clears the corner across it, and a small arc after the corner earns no
// bonus, whatever the item after the arc.
TEST_F(Chop, ChopAcrossASmallArcCornerEarnsNoBonus)
{
    zchopctx c = ctx();
    params_.slant = 0;   // plain lines: no lead-ins, no slanted ends
    zwasteregion* r = region_of({{70, 10, 1}, {150, 10, 1}, {150, 95, 1}, {110, 95, 1}, {110, 55, 1},
                                 {105, 50, 1}, {70, 50, 1}});
    zitem* i1 = r->outline->link->link->link;   // (110, 95) -> (110, 55)
    zitem* arc = i1->link;                       // rounds the corner with radius 5
    const zcoord_tag a{110, 55}, b{105, 50};
    arc_from_chord(&item_as_line(arc)->seg, &a, &b, -1.5707964f);
    ASSERT_NEAR(item_as_line(arc)->seg.radius, 5.0f, 1e-3f);
    bool flag = false;
    float bonus = -1;
    // Both candidates are 40 long and end on the outline away from the sheet
    // edge; the item after the arc (35) is shorter than the one before (40),
    // so the start on the item before the corner wins.
    zitem* d = chop_candidate_at_corner(&c, CHOP_REACH, r, nullptr, i1, CHOP_MODE_CHOP, &flag, &bonus);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(itemlist_count(d), 1);
    const zgeomline_tag& s = item_as_line(d)->seg;
    EXPECT_NEAR(s.start.x, 110.0f, 1e-3f);
    EXPECT_NEAR(s.start.y, 61.35f, 1e-3f);
    EXPECT_NEAR(s.end.x, 150.0f, 1e-3f);
    EXPECT_FLOAT_EQ(bonus, 0.0f);
    itemlist_free(&d);
    wasteregion_free(&r);
}

namespace {

// Both starts at one concave corner give chops of equal length (or within a
// step): the one that reaches the sheet edge wins, else, with equal counts,
// the start beside the shorter corner item. D starts on I1 (the item before
// the corner), E on I2.
TEST_F(Chop, CornerCandidateChoiceBetweenTheTwoStarts)
{
    zchopctx c = ctx();
    struct Case {
        std::vector<Pt> pts;
        int corner;            // index of I1 in the outline
        zcoord_tag s, e;       // the chop chosen
        float bonus;
    } cases[] = {
        // I1 150, I2 50: both 50 long and on the edge: D, bonus length(I2)
        {{{0, 0, 1}, {200, 0, 1}, {200, 50, 1}, {50, 50, 1}, {50, 100, 1}, {0, 100, 1}}, 2, {56.35f, 50}, {56.35f, 0}, 50},
        // I1 50, I2 150: E, bonus length(I1)
        {{{0, 0, 1}, {200, 0, 1}, {200, 100, 1}, {150, 100, 1}, {150, 50, 1}, {0, 50, 1}}, 3, {143.65f, 50}, {143.65f, 0}, 50},
        // D (40, ending at x 190, off the sheet edge) is shorter, but only E reaches the edge
        {{{0, 0, 1}, {190, 0, 1}, {190, 100, 1}, {150, 100, 1}, {150, 50, 1}, {0, 50, 1}}, 3, {143.65f, 50}, {143.65f, 0}, 50},
    };
    for (const Case& k : cases) {
        zwasteregion* r = wasteregion_new();
        for (size_t i = 0; i < k.pts.size(); ++i) {
            const Pt& a = k.pts[i];
            const Pt& b = k.pts[(i + 1) % k.pts.size()];
            const zcoord_tag p{a.x, a.y}, q{b.x, b.y};
            itemlist_append(&r->outline, item_new_line_typed(&p, &q, static_cast<int16_t>(a.type), 0));
        }
        itemlist_extent(r->outline, &r->box);
        zitem* i1 = r->outline;
        for (int n = 0; n < k.corner; ++n)
            i1 = i1->link;
        bool flag = true;
        float bonus = -1;
        zitem* d = chop_candidate_at_corner(&c, CHOP_REACH, r, nullptr, i1, CHOP_MODE_CHOP, &flag, &bonus);
        ASSERT_NE(d, nullptr) << k.corner;
        EXPECT_EQ(itemlist_count(d), 1);
        const zgeomline_tag& g = item_as_line(d)->seg;
        EXPECT_NEAR(g.start.x, k.s.x, 1e-3f);
        EXPECT_NEAR(g.start.y, k.s.y, 1e-3f);
        EXPECT_NEAR(g.end.x, k.e.x, 1e-3f);
        EXPECT_NEAR(g.end.y, k.e.y, 1e-3f);
        EXPECT_FLOAT_EQ(bonus, k.bonus);
        EXPECT_FALSE(flag);
        itemlist_free(&d);
        wasteregion_free(&r);
    }
}

// A region 200 x 95 with a notch 20 wide and 15 deep from the top: its best
// chop runs down 80 from the notch at x 103.65. With a stagger the chop may
// be no taller than 0.95 x 76.2 = 72.39, so none is made; the stagger test
// divides by the unit factor: in an inch document (25.4) a stagger of 0.1 mm
// is 0.0039 in, not above 0.005, and the 80 high chop stands (long y
// 2.51 x 76.2).
TEST_F(Chop, StaggerLimitsChopHeightInTheDocumentsUnit)
{
    struct {
        float unit, stagger;
        bool chopped;
    } cases[] = {{1, 0, true}, {1, 0.1f, false}, {25.4f, 0.1f, true}, {25.4f, 2.54f, false}};
    for (auto k : cases) {
        zchopctx c = ctx();
        d_->unit = k.unit;
        params_.stagger = k.stagger;
        zwasteregion* list = region_of({{0, 0, 1}, {200, 0, 1}, {200, 95, 1}, {110, 95, 1}, {110, 80, 1}, {90, 80, 1},
                                        {90, 95, 1}, {0, 95, 1}});
        zcontour* lines = chop_regions(&c, &list);
        ASSERT_EQ(lines != nullptr, k.chopped) << k.unit << " " << k.stagger;
        if (lines) {
            const zgeomline_tag& g = item_as_line(lines->items)->seg;
            EXPECT_EQ(itemlist_count(lines->items), 1);
            EXPECT_NEAR(g.start.x, 103.65f, 1e-3f);
            EXPECT_NEAR(g.start.y, 80, 1e-3f);
            EXPECT_NEAR(g.end.x, 103.65f, 1e-3f);
            EXPECT_NEAR(g.end.y, frame_.ymin, 1e-3f);
        }
        contourlist_free(&lines);
        wasteregion_list_free(&list);
        d_->unit = 1;
    }
}

}   // namespace

namespace {

// No regions, or a region of no size: nothing is chopped and no code is left.
TEST_F(Chop, NoRegionOrARegionOfNoSizeGivesNoChop)
{
    zchopctx c = ctx();
    zwasteregion* list = nullptr;
    EXPECT_EQ(chop_regions(&c, &list), nullptr);
    list = region_of({{50, 50, 1}, {50, 50, 1}, {50, 50, 1}});
    EXPECT_EQ(chop_regions(&c, &list), nullptr);
    EXPECT_EQ(wasteregion_list_count(list), 1);
    EXPECT_TRUE(msgcode_ok());
    wasteregion_list_free(&list);
}

}   // namespace
