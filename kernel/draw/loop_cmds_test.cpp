// The loop commands run as command lines: regions added and subtracted,
// kerfs grown and shrunk (against GEOS's mitred buffer), windows that keep
// whole lines, milling conflicts, and one outline section per one-up of a
// layout with the names of designs that gave none.

#include "kernel/draw/loop_cmds.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/run_command.h"

namespace {

// The net area of every closed loop below the section (holes count negative).
double net_area(zitemtree* section)
{
    zitem* all = section_curve_list(section);
    const double a = path_signed_area(all);
    itemlist_free(&all);
    return a;
}

zitemtree* child(zitemtree* parent, const char* name, int line)
{
    zitemtree* s = section_node_new(name);
    section_name_insert(s, name, line, parent);
    return s;
}

void add_line(zdoc_tag* doc, zitemtree* s, int line, float x0, float y0, float x1, float y1, int type = 1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(line);
    it->type = static_cast<int16_t>(type);
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = {x0, y0};
    g.end = {x1, y1};
    g.radius = -1.0f;
    g.length = std::hypot(x1 - x0, y1 - y0);
    itemtree_insert_item(doc, &it, s);
}

// A closed polygon drawn counter-clockwise (or as given) from line `first` on.
void add_poly(zdoc_tag* doc, zitemtree* s, int first, const std::vector<zcoord_tag>& p)
{
    for (size_t i = 0; i < p.size(); ++i) {
        const zcoord_tag& a = p[i];
        const zcoord_tag& b = p[(i + 1) % p.size()];
        add_line(doc, s, first + 100 * static_cast<int>(i), a.x, a.y, b.x, b.y);
    }
}

std::vector<zcoord_tag> rect(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

class LoopCmdTest : public DrawCmdTest {
protected:
    // Work in a sub-section "A" of the root, as the view's section.
    void SetUp() override
    {
        DrawCmdTest::SetUp();
        a_ = child(doc_->root, "A", 100);
        itemref_init(doc_, a_, &view_.cur);
    }
    zitemtree* a_ = nullptr;
};

struct geos_scope {
    GEOSContextHandle_t h = GEOS_init_r();
    ~geos_scope() { GEOS_finish_r(h); }
    GEOSGeometry* ring(const std::vector<zcoord_tag>& p)
    {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(p.size() + 1), 2);
        for (size_t i = 0; i <= p.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p[i % p.size()].x, p[i % p.size()].y);
        return GEOSGeom_createLinearRing_r(h, seq);
    }
};

// A kerf of +d grows the outline and shrinks the hole as a mitred buffer
// does; a kerf of -d shrinks the outline and grows the hole.
TEST_F(LoopCmdTest, KerfMatchesMitredBufferOfSquareWithHole)
{
    struct kcase {
        const char* cmd;
        double d;
    };
    for (const kcase& c : {kcase{"LOOPKERF 1 EXTend", 1.0}, kcase{"LOOPKERF -1.5 EXTend", -1.5},
                           kcase{"LOOPKERF 2 EXTend", 2.0}}) {
        SCOPED_TRACE(c.cmd);
        itemtree_clear(a_);
        a_->extent = {1e11f, -1e11f, 1e11f, -1e11f};
        const auto outer = rect(0, 0, 20, 20);
        const auto hole = rect(7, 7, 13, 13);
        add_poly(doc_, a_, 100, outer);
        add_poly(doc_, a_, 1000, hole);
        ASSERT_EQ(run(c.cmd), "");
        geos_scope g;
        GEOSGeometry* holes[1] = {g.ring(hole)};
        GEOSGeometry* poly = GEOSGeom_createPolygon_r(g.h, g.ring(outer), holes, 1);
        GEOSBufferParams* bp = GEOSBufferParams_create_r(g.h);
        GEOSBufferParams_setJoinStyle_r(g.h, bp, GEOSBUF_JOIN_MITRE);
        GEOSBufferParams_setMitreLimit_r(g.h, bp, 10.0);
        GEOSGeometry* buf = GEOSBufferWithParams_r(g.h, poly, bp, c.d);
        double want = 0;
        GEOSArea_r(g.h, buf, &want);
        GEOSGeom_destroy_r(g.h, buf);
        GEOSBufferParams_destroy_r(g.h, bp);
        GEOSGeom_destroy_r(g.h, poly);
        EXPECT_NEAR(net_area(a_), want, 0.05);
        EXPECT_NEAR(a_->extent.xmin, -c.d, 0.01);
        EXPECT_NEAR(a_->extent.xmax, 20 + c.d, 0.01);
        EXPECT_EQ(section_find_named("TEMPRECT", 8, a_), nullptr);
    }
}

// Without EXTend the corners are rounded; a shrink past half the side
// leaves nothing.
TEST_F(LoopCmdTest, KerfRoundsCornersAndDropsVanishedLoops)
{
    add_poly(doc_, a_, 100, rect(0, 0, 10, 10));
    ASSERT_EQ(run("LOOPKERF 2"), "");
    EXPECT_NEAR(net_area(a_), 100 + 4 * 10 * 2 + 3.14159265 * 4, 0.1);
    EXPECT_NEAR(a_->extent.xmin, -2, 0.01);

    itemtree_clear(a_);
    a_->extent = {1e11f, -1e11f, 1e11f, -1e11f};
    add_poly(doc_, a_, 100, rect(0, 0, 10, 10));
    ASSERT_EQ(run("LOOPKERF -6"), "");
    EXPECT_TRUE(items_of(a_).empty());
    EXPECT_EQ(run("LOOPKERF GAP 1"), "UIDMIS");
}

// Adding unites two overlapping squares; subtracting cuts a corner away.
TEST_F(LoopCmdTest, AddAndSubtractRegions)
{
    zitemtree* b = child(doc_->root, "B", 200);
    add_poly(doc_, a_, 100, rect(0, 0, 10, 10));
    add_poly(doc_, b, 100, rect(5, 5, 15, 15));
    ASSERT_EQ(run("LOOPADD SECtion :B"), "");
    EXPECT_NEAR(net_area(a_), 175.0, 0.01);

    itemtree_clear(a_);
    a_->extent = {1e11f, -1e11f, 1e11f, -1e11f};
    add_poly(doc_, a_, 100, rect(0, 0, 10, 10));
    ASSERT_EQ(run("LOOPSUB SECtion :B"), "");
    EXPECT_NEAR(net_area(a_), 75.0, 0.01);
    EXPECT_EQ(section_find_named("TEMPRECT", 8, a_), nullptr);
    // The source is never changed, and a missing one changes nothing.
    EXPECT_NEAR(net_area(b), 100.0, 0.01);
    EXPECT_NE(run("LOOPADD SECtion :NOSUCH"), "");
    EXPECT_NEAR(net_area(a_), 75.0, 0.01);
}

// A window that crosses one line keeps that whole line; the other lines and
// every text go.
TEST_F(LoopCmdTest, WindowKeepsTouchedLinesWhole)
{
    add_line(doc_, a_, 100, 0, 0, 100, 0);
    add_line(doc_, a_, 200, 0, 50, 100, 50);
    add_line(doc_, a_, 300, 0, 80, 100, 80);
    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    t->line = 400;
    itemtree_insert_item(doc_, &t, a_);
    zitemtree* w = child(doc_->root, "W", 200);
    add_poly(doc_, w, 100, rect(40, 40, 60, 60));
    ASSERT_EQ(run("LOOPWIN SECtion :W"), "");
    std::vector<zitem*> left = items_of(a_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_PT(seg(left[0]).start, 0, 50);
    EXPECT_PT(seg(left[0]).end, 100, 50);
    EXPECT_EQ(left[0]->pointage, 0);

    // Grown by OFFset 25 the window also reaches the line at 80.
    itemtree_clear(a_);
    a_->extent = {1e11f, -1e11f, 1e11f, -1e11f};
    add_line(doc_, a_, 100, 0, 0, 100, 0);
    add_line(doc_, a_, 200, 0, 50, 100, 50);
    add_line(doc_, a_, 300, 0, 80, 100, 80);
    ASSERT_EQ(run("LOOPWIN SECtion :W OFFset 25"), "");
    EXPECT_EQ(items_of(a_).size(), 2u);
}

TEST(LoopListTest, SortUniqueLinesDropsRepeats)
{
    zitem* list = nullptr;
    for (int line : {5, 3, 5, 1, 3, 9}) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        itemlist_append(&list, it);
    }
    itemlist_sort_unique_lines(&list);
    std::vector<int> got;
    for (zitem* it = list; it; it = it->link) got.push_back(it->line);
    EXPECT_EQ(got, (std::vector<int>{1, 3, 5, 9}));
    itemlist_free(&list);
}

// A periphery line 20 right of a milling line is retyped 19; one 40 right,
// or 20 right but 30 higher, is not. Without MILL nothing happens.
TEST_F(LoopCmdTest, MillingConflictsRetypePeripheryLines)
{
    zitemtree* perif = child(a_, "PERIF", 100);
    zitemtree* mill = child(a_, "MILL", 200);
    add_line(doc_, mill, 100, 0, 0, 0, 10);
    add_line(doc_, perif, 100, 20, 0, 20, 10, 2);
    add_line(doc_, perif, 200, 40, 0, 40, 10, 2);
    add_line(doc_, perif, 300, 20, 30, 20, 40, 2);
    ASSERT_EQ(run("COUNTERR"), "");
    std::vector<int> types;
    for (zitem* it : items_of(perif)) types.push_back(it->type);
    EXPECT_EQ(types, (std::vector<int>{19, 2, 2}));

    section_delete_line(a_, 200);
    add_line(doc_, perif, 400, 20, 0, 20, 10, 2);
    EXPECT_EQ(run("COUNTERR"), "");
    EXPECT_EQ(items_of(perif).back()->type, 2);
}

// ---- One-up outlines on a layout

void describe_exact(zitemtree* node, std::string* out);

// N points round (cx, cy), the even ones at radius r_even, the odd ones at
// r_odd: a star or zigzag outline.
std::vector<zcoord_tag> ring_points(int n, double cx, double cy, double r_even, double r_odd)
{
    std::vector<zcoord_tag> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / n, r = i % 2 == 0 ? r_even : r_odd;
        p.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
    }
    return p;
}

class LoopOneupTest : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        out_ = add_section(d_->root, "OUT", 200);
        view_init(&view_);
        itemref_init(d_, out_, &view_.cur);
        view_.line_mode = 1;
        view_.cur_line = 100;
        current_view_set(&view_);
    }
    void TearDown() override
    {
        current_view_set(nullptr);
        view_reset(&view_);
        LayoutTest::TearDown();
    }
    // A design whose main section "S" holds the polygon.
    zdoc_tag* embed_poly(const char* name, const std::vector<zcoord_tag>& p)
    {
        zdoc_tag* d = embed(name, 1, 1);
        zitemtree* s = section_find_child(d, d->root, "S");
        itemtree_clear(s);
        s->extent = {1e11f, -1e11f, 1e11f, -1e11f};
        if (!p.empty()) add_poly(d, s, 100, p);
        return d;
    }
    zitemtree* outline(int n)
    {
        char name[8];
        std::snprintf(name, sizeof name, "N%d", n);
        return section_find_child(d_, out_, name);
    }
    // Whether some item of the section starts at the point.
    static bool has_point(zitemtree* s, float x, float y)
    {
        zitem* all = section_curve_list(s);
        bool found = false;
        for (zitem* it = all; it; it = it->link) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            if (std::fabs(g.start.x - x) < 0.01f && std::fabs(g.start.y - y) < 0.01f) found = true;
        }
        itemlist_free(&all);
        return found;
    }
    std::string var(const char* name)
    {
        char buf[4096] = {0};
        var_get_string(d_, name, buf);
        return buf;
    }
    // A one-up to place: its design, offset and linear part (null: none).
    struct oneup {
        const char* design;
        float x, y;
        const ztransform_tag* linear;
    };
    // Places the one-ups on ":L1" at lines 100, 200, ... and runs LOOPONEUP
    // with the shortcuts allowed (got[0]) and with the full union forced
    // (got[1]), each run described exactly: box, line range, current line,
    // then the sections item by item. CHECK runs after the first run.
    template <typename Check>
    void looponeup_both_ways(const std::vector<oneup>& oneups, std::string got[2], Check check)
    {
        itemtree_clear(l1_);
        l1_->extent = {1e11f, -1e11f, 1e11f, -1e11f};
        int line = 100;
        for (const oneup& o : oneups) {
            place(o.design, line, o.x, o.y, 1, o.linear);
            line += 100;
        }
        for (int forced = 0; forced < 2; ++forced) {
            oneup_unite_apart_allow(forced == 0);
            itemtree_clear(out_);
            out_->extent = {1e11f, -1e11f, 1e11f, -1e11f};
            msgcode_clear();
            EXPECT_EQ(command_line_code("LOOPONEUP"), "");
            if (forced == 0) check();
            char box[160];
            std::snprintf(box, sizeof box, "%a,%a,%a,%a %d..%d cur %d ", out_->extent.xmin, out_->extent.xmax,
                          out_->extent.ymin, out_->extent.ymax, out_->first, out_->last, view_.cur_line);
            got[forced] = box;
            describe_exact(out_, &got[forced]);
        }
        oneup_unite_apart_allow(true);
    }
    zitemtree* out_ = nullptr;
    zview_tag view_{};
};

// Two designs, one placed mirrored: one "N<i>" section per one-up, the
// mirrored one holding the mirrored outline.
TEST_F(LoopOneupTest, OneSectionPerOneupWithMirroredOutline)
{
    embed_poly("BOX.KVD", rect(0, 0, 100, 50));
    embed_poly("TRI.KVD", {{0, 0}, {100, 0}, {0, 50}});
    place("BOX.KVD", 100, 0, 0);
    place("TRI.KVD", 200, 200, 0);
    ztransform_tag m = xform_identity;
    xform_mirror_x(&m);
    place("TRI.KVD", 300, 400, 0, 1, &m);
    ASSERT_EQ(command_line_code("LOOPONEUP KEEp"), "");
    ASSERT_NE(outline(1), nullptr);
    ASSERT_NE(outline(2), nullptr);
    ASSERT_NE(outline(3), nullptr);
    EXPECT_NEAR(outline(1)->extent.xmax, 100, 0.01);
    EXPECT_NEAR(std::fabs(net_area(outline(1))), 5000, 0.5);
    EXPECT_TRUE(has_point(outline(2), 200, 50));
    EXPECT_TRUE(has_point(outline(3), 400, 50));
    EXPECT_FALSE(has_point(outline(3), 300, 50));
    EXPECT_EQ(outline(1)->first, 100);
    EXPECT_EQ(outline(3)->first, 300);
}

// A design's print items limit its top sections only for a one-up class that
// one of them prints on: a one-up of class 5 of a design whose one print item
// is class 1 takes the whole design; class 1 takes the main section and the
// sections of the item's overlays.
TEST_F(LoopOneupTest, PrintItemsLimitOnlyTheClassesTheyPrintOn)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 50, 1);
    zitemtree* over = add_section(box->root, "OV", 200);
    add_poly(box, over, 100, rect(200, 0, 210, 10));
    zitemtree* other = add_section(box->root, "OTHER", 300);
    add_poly(box, other, 100, rect(400, 0, 410, 10));
    var_set_string(box, "TYPES.I1.OV$", "2");
    msgcode_clear();
    place("BOX.KVD", 100, 0, 0, 5);
    place("BOX.KVD", 200, 1000, 0, 1);
    ASSERT_EQ(command_line_code("LOOPONEUP KEEp VARiable NI$ NO$"), "");
    EXPECT_EQ(var("NI$"), "");
    ASSERT_NE(outline(1), nullptr);
    ASSERT_NE(outline(2), nullptr);
    // Class 5: the box and both small squares; class 1: the box and the overlay's square.
    EXPECT_NEAR(std::fabs(net_area(outline(1))), 5000 + 100 + 100, 0.5);
    EXPECT_NEAR(std::fabs(net_area(outline(2))), 5000 + 100, 0.5);
}

// Designs without items and designs without an outline are named in the two
// variables, blank-separated; a later design with an outline is not named.
TEST_F(LoopOneupTest, NamesOfDesignsWithoutOutline)
{
    embed_poly("EMPTY.KVD", {});
    zdoc_tag* open = embed_poly("OPEN.KVD", {});
    add_line(open, section_find_child(open, open->root, "S"), 100, 0, 0, 50, 0);
    zdoc_tag* open2 = embed_poly("OPEN2.KVD", {});
    add_line(open2, section_find_child(open2, open2->root, "S"), 100, 0, 0, 0, 50);
    embed_poly("BOX.KVD", rect(0, 0, 10, 10));
    place("EMPTY.KVD", 100, 0, 0);
    place("OPEN.KVD", 200, 100, 0);
    place("BOX.KVD", 300, 200, 0);
    place("OPEN2.KVD", 400, 300, 0);
    ASSERT_EQ(command_line_code("LOOPONEUP VARiable NI$ NO$"), "");
    EXPECT_EQ(var("NI$"), "EMPTY.KVD");
    EXPECT_EQ(var("NO$"), "OPEN.KVD OPEN2.KVD");
    EXPECT_EQ(outline(1), nullptr);
    // The box keeps its own number even though the designs before it gave none.
    zitemtree* box = nullptr;
    section_entries_each(out_, [&](zitemtree* n) {
        if (n->header) box = n;
        return true;
    });
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(std::fabs(net_area(box)), 100, 0.01);
}

}  // namespace

namespace {

// Section names, order values and items of a section tree, in scan order.
void describe(zitemtree* node, std::string* out)
{
    section_entries_each(node, [&](zitemtree* n) {
        if (n->header != nullptr) {
            *out += std::string(n->header->name, SECTION_NAME_LEN) + "@" + std::to_string(n->first) + "{";
            describe(n, out);
            *out += "}";
        } else if (n->kind == TREE_LEAF && n->item != nullptr && n->item->kind == TLINE) {
            const zgeomline_tag& g = item_as_line(n->item)->seg;
            char buf[160];
            std::snprintf(buf, sizeof buf, "%d:%a,%a>%a,%a;", n->first, g.start.x, g.start.y, g.end.x, g.end.y);
            *out += buf;
        }
        return true;
    });
}

// United one-up outlines are built straight from the designs' loops; the
// result must be the one of uniting the kept-apart outline sections:
// overlapping one-ups of a holed box, a one-up apart and a mirrored triangle.
TEST_F(LoopOneupTest, UnitedOutlinesEqualUnitingTheKeptSections)
{
    zdoc_tag* box = embed_poly("BOX.KVD", rect(0, 0, 100, 50));
    add_poly(box, section_find_child(box, box->root, "S"), 1000, {{10, 10}, {10, 20}, {20, 20}, {20, 10}});
    embed_poly("TRI.KVD", {{0, 0}, {100, 0}, {0, 50}});
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 60, 30);
    place("BOX.KVD", 300, 300, 0);
    ztransform_tag m = xform_identity;
    xform_mirror_x(&m);
    place("TRI.KVD", 400, 600, 0, 1, &m);
    ASSERT_EQ(command_line_code("LOOPONEUP"), "");
    std::string united;
    describe(out_, &united);

    zitemtree* kept = add_section(d_->root, "KEPT", 300);
    itemref_init(d_, kept, &view_.cur);
    ASSERT_EQ(command_line_code("LOOPONEUP KEEp"), "");
    section_unite_regions(kept);
    std::string expected;
    describe(kept, &expected);
    EXPECT_EQ(united, expected);
    // The outlines have no holes; the two overlapping boxes share 40 x 20.
    EXPECT_NEAR(std::fabs(net_area(out_)), 3 * 5000 - 40 * 20 + 2500, 1.0);
}

}  // namespace

namespace {

// From 300 one-ups on the outlines are numbered 10 apart, so more than 300
// fit; past order value 30000 the command stops with "UILSPA".
TEST_F(LoopOneupTest, ManyOneupsAreNumberedTenApartUpToTheLastOrderValue)
{
    embed_poly("BOX.KVD", rect(0, 0, 10, 10));
    struct {
        int oneups;
        const char* command;
        const char* code;
    } const cases[] = {
        {301, "LOOPONEUP KEEp", ""},
        {301, "LOOPONEUP", ""},
        {2991, "LOOPONEUP KEEp", ""},
        {2992, "LOOPONEUP KEEp", "UILSPA"},
    };
    int placed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " on " + std::to_string(c.oneups));
        for (; placed < c.oneups; ++placed) place("BOX.KVD", 10 * (placed + 1), 20.0f * (placed % 50), 20.0f * (placed / 50));
        itemtree_clear(out_);
        out_->extent = {1e11f, -1e11f, 1e11f, -1e11f};
        msgcode_clear();
        EXPECT_EQ(command_line_code(c.command), c.code);
        if (c.code[0] != '\0') continue;
        if (std::strstr(c.command, "KEEp") != nullptr) {
            ASSERT_NE(outline(c.oneups), nullptr);
            EXPECT_EQ(outline(1)->first, 100);
            EXPECT_EQ(outline(c.oneups)->first, 100 + 10 * (c.oneups - 1));
        }
        EXPECT_NEAR(std::fabs(net_area(out_)), 100.0 * c.oneups, 0.5);
    }
}

}  // namespace

namespace {

// Everything the united outlines show, in scan order: sections with name,
// order value, class and stroke; items with line number, kind, rule type,
// pointage and the exact line or arc data.
void describe_exact(zitemtree* node, std::string* out)
{
    section_entries_each(node, [&](zitemtree* n) {
        if (n->header != nullptr) {
            *out += std::string(n->header->name, SECTION_NAME_LEN) + "@" + std::to_string(n->first) + "/" +
                    std::to_string(n->header->sclass) + "/" + std::to_string(n->header->stroke) + "{";
            describe_exact(n, out);
            *out += "}\n";
        } else if (n->kind == TREE_LEAF && n->item != nullptr) {
            const zitem* it = n->item;
            char buf[320];
            std::snprintf(buf, sizeof buf, "%d:%d,%d,%d", n->first, it->kind, it->type, it->pointage);
            *out += buf;
            if (it->kind == TLINE) {
                const zgeomline_tag& g = item_as_line(it)->seg;
                std::snprintf(buf, sizeof buf, "[%a,%a>%a,%a c%a,%a r%a s%a l%a]", g.start.x, g.start.y, g.end.x,
                              g.end.y, g.centre.x, g.centre.y, g.radius, g.sweep, g.length);
                *out += buf;
            }
            *out += ";";
        }
        return true;
    });
}

void add_arc(zdoc_tag* doc, zitemtree* s, int line, zcoord_tag from, zcoord_tag to, zcoord_tag centre, float sweep)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(line);
    it->type = 1;
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = from;
    g.end = to;
    g.centre = centre;
    g.radius = std::hypot(from.x - centre.x, from.y - centre.y);
    g.sweep = sweep;
    g.length = std::fabs(sweep) * g.radius;
    itemtree_insert_item(doc, &it, s);
}

// One-ups whose outlines lie well apart unite to the outlines themselves;
// uniting takes them as they stand then, and the sections must be the ones
// the full union gives, item by item. Layouts where outlines overlap, touch,
// come nearer than the margin or are scaled go the full way.
TEST_F(LoopOneupTest, OutlinesApartUniteAsTheFullUnionDoes)
{
    embed_poly("STAR.KVD", ring_points(40, 25, 25, 20.0, 22.5));
    embed_poly("BOX.KVD", rect(0, 0, 30, 20));
    embed_poly("TRI.KVD", {{0, 0}, {40, 0}, {0, 25}});
    zdoc_tag* holed = embed_poly("HOLED.KVD", rect(0, 0, 40, 40));
    add_poly(holed, section_find_child(holed, holed->root, "S"), 1000, {{10, 10}, {10, 20}, {20, 20}, {20, 10}});
    zdoc_tag* arc = embed_poly("ARC.KVD", {});
    zitemtree* arc_s = section_find_child(arc, arc->root, "S");
    add_line(arc, arc_s, 100, 0, 0, 20, 0);
    add_line(arc, arc_s, 200, 20, 0, 20, 10);
    add_arc(arc, arc_s, 300, {20, 10}, {0, 10}, {10, 10}, 3.14159265f);
    add_line(arc, arc_s, 400, 0, 10, 0, 0);

    ztransform_tag mirror = xform_identity;
    xform_mirror_x(&mirror);
    const ztransform_tag turn{0, 0, 0, -1, 1, 0};
    const ztransform_tag twice{0, 0, 2, 0, 0, 2};
    struct {
        const char* layout;
        std::vector<oneup> oneups;
        bool apart;
    } const cases[] = {
        {"stars in a grid, equal right edges",
         {{"STAR.KVD", 0, 0, nullptr}, {"STAR.KVD", 0, 60, nullptr}, {"STAR.KVD", 60, 60, nullptr},
          {"STAR.KVD", 60, 0, nullptr}, {"STAR.KVD", 120, 30, nullptr}},
         true},
        {"mirrored, turned and arcs",
         {{"BOX.KVD", 0, 0, nullptr}, {"TRI.KVD", 250, 0, &mirror}, {"ARC.KVD", 300, 0, nullptr},
          {"BOX.KVD", 400, 0, &turn}, {"STAR.KVD", 500, 0, &mirror}, {"ARC.KVD", 600, 5, &turn}},
         true},
        {"overlapping boxes", {{"BOX.KVD", 0, 0, nullptr}, {"BOX.KVD", 20, 10, nullptr}, {"TRI.KVD", 100, 0, nullptr}},
         false},
        {"touching boxes", {{"BOX.KVD", 0, 0, nullptr}, {"BOX.KVD", 30, 0, nullptr}}, false},
        {"boxes nearer than the margin", {{"BOX.KVD", 0, 0, nullptr}, {"BOX.KVD", 30.05f, 0, nullptr}}, false},
        {"scaled one-up", {{"BOX.KVD", 0, 0, nullptr}, {"BOX.KVD", 100, 0, &twice}}, false},
        {"a hole inside an outline", {{"HOLED.KVD", 0, 0, nullptr}, {"STAR.KVD", 100, 0, nullptr}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        std::string got[2];
        looponeup_both_ways(c.oneups, got, [&] { EXPECT_EQ(oneup_unite_apart_taken(), c.apart); });
        EXPECT_FALSE(oneup_unite_apart_taken());
        EXPECT_FALSE(got[1].empty());
        EXPECT_EQ(got[0], got[1]);
    }
}

}  // namespace

namespace {

// Where some one-ups overlap, only the groups of nearby outlines go through
// the union, each lone outline standing in for itself; the sections must be
// the ones the full union of the whole layout gives, item by item, also where
// right edges are equal and where two zigzag outlines overlapping leave many
// holes, some touching one another and the outline.
TEST_F(LoopOneupTest, GroupsOfOverlappingOutlinesUniteAsTheFullUnionDoes)
{
    zdoc_tag* zig = embed_poly("ZIG.KVD", {});
    zitemtree* zig_s = section_find_child(zig, zig->root, "S");
    constexpr int zig_n = 1000;
    const std::vector<zcoord_tag> z = ring_points(zig_n, 50, 50, 40.0, 42.0);
    for (int i = 0; i < zig_n; ++i)
        add_line(zig, zig_s, i + 1, z[i].x, z[i].y, z[(i + 1) % zig_n].x, z[(i + 1) % zig_n].y);
    embed_poly("STAR.KVD", ring_points(40, 25, 25, 20.0, 22.5));
    embed_poly("BOX.KVD", rect(0, 0, 30, 20));
    embed_poly("BIG.KVD", rect(0, 0, 80, 60));
    embed_poly("TRI.KVD", {{0, 0}, {40, 0}, {0, 25}});
    embed_poly("BAR.KVD", rect(0, 0, 60, 10));

    ztransform_tag mirror = xform_identity;
    xform_mirror_x(&mirror);
    const ztransform_tag turn{0, 0, 0, -1, 1, 0};
    enum way { apart, grouped };
    struct {
        const char* layout;
        std::vector<oneup> oneups;
        way taken;
    } const cases[] = {
        {"all apart", {{"STAR.KVD", 0, 0, nullptr}, {"BOX.KVD", 100, 0, nullptr}, {"TRI.KVD", 200, 0, nullptr}},
         apart},
        {"one overlapping pair among lone ones",
         {{"STAR.KVD", 0, 0, nullptr}, {"STAR.KVD", 100, 0, nullptr}, {"STAR.KVD", 125, 10, nullptr},
          {"BOX.KVD", 300, 0, nullptr}, {"STAR.KVD", 0, 100, nullptr}},
         grouped},
        {"a chain of three",
         {{"BOX.KVD", 0, 0, nullptr}, {"BOX.KVD", 20, 5, nullptr}, {"BOX.KVD", 40, 10, nullptr},
          {"TRI.KVD", 200, 0, nullptr}},
         grouped},
        {"two separate groups",
         {{"STAR.KVD", 0, 0, nullptr}, {"TRI.KVD", 300, 0, nullptr}, {"STAR.KVD", 30, 20, nullptr},
          {"BOX.KVD", 310, 10, nullptr}, {"BOX.KVD", 150, 150, nullptr}},
         grouped},
        {"a one-up inside another",
         {{"BOX.KVD", 200, 0, nullptr}, {"BIG.KVD", 0, 0, nullptr}, {"BOX.KVD", 20, 20, nullptr}}, grouped},
        {"mirrored and turned one-ups overlapping",
         {{"TRI.KVD", 40, 0, &mirror}, {"TRI.KVD", 20, 10, nullptr}, {"STAR.KVD", 200, 0, &mirror},
          {"BOX.KVD", 210, 0, &turn}},
         grouped},
        {"one-ups touching at an edge only",
         {{"BOX.KVD", 0, 0, nullptr}, {"BOX.KVD", 30, 0, nullptr}, {"BOX.KVD", 0, 100, nullptr}}, grouped},
        {"equal right edges, the group's one-ups after the lone one",
         {{"BOX.KVD", 0, 100, nullptr}, {"BOX.KVD", 0, 0, nullptr}, {"BOX.KVD", 0, 10, nullptr},
          {"BOX.KVD", 0, 200, nullptr}},
         grouped},
        {"equal right edges, the lone one between the group's one-ups",
         {{"BOX.KVD", 0, 0, nullptr}, {"BOX.KVD", 0, 100, nullptr}, {"BOX.KVD", 0, 10, nullptr}}, grouped},
        {"equal right edges, the group's first one-up inside its last",
         {{"BOX.KVD", 20, 20, nullptr}, {"BIG.KVD", 0, 200, nullptr}, {"BIG.KVD", 0, 0, nullptr}}, grouped},
        {"a group around a hole",
         {{"BOX.KVD", 0, 100, nullptr}, {"BAR.KVD", 0, 0, nullptr}, {"BAR.KVD", 0, 50, nullptr},
          {"BAR.KVD", 10, 0, &turn}, {"BAR.KVD", 60, 0, &turn}, {"BOX.KVD", 200, 0, nullptr}},
         grouped},
        {"two groups with holes of equal right edges",
         {{"BAR.KVD", 0, 0, nullptr}, {"BAR.KVD", 0, 50, nullptr}, {"BAR.KVD", 10, 0, &turn},
          {"BAR.KVD", 60, 0, &turn}, {"BAR.KVD", 0, 100, nullptr}, {"BAR.KVD", 0, 150, nullptr},
          {"BAR.KVD", 10, 100, &turn}, {"BAR.KVD", 60, 100, &turn}},
         grouped},
        {"zigzag outlines half over one another beside one-ups of equal right edges",
         {{"ZIG.KVD", 100, 0, nullptr}, {"ZIG.KVD", 0, 100, nullptr}, {"ZIG.KVD", 100, 100, nullptr},
          {"ZIG.KVD", 150, 100, nullptr}, {"ZIG.KVD", 150, 200, nullptr}, {"ZIG.KVD", 100, 200, nullptr}},
         grouped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        std::string got[2];
        looponeup_both_ways(c.oneups, got, [&] {
            EXPECT_EQ(oneup_unite_apart_taken(), c.taken == apart);
            EXPECT_EQ(oneup_unite_grouped_taken(), c.taken == grouped);
        });
        EXPECT_FALSE(got[1].empty());
        EXPECT_EQ(got[0], got[1]);
    }
}

}  // namespace

namespace {

// The one-up outlines as loops for the stripping tools: one loop per line
// of the united outlines, counter-clockwise outlines of kind 1, clockwise
// ones of kind 2. Two overlapping boxes of 100 x 50 (at x 0 and 50) unite
// into one outline of 7500 and a box at x 200 stays one of 5000; four bars
// framing a square of 50 x 50 at x 400 unite into an outline of 150 x 150
// and a hole of 2500.
TEST_F(LoopOneupTest, OutlinesAsLoopsForTheStrippingTools)
{
    embed_poly("BOX.KVD", rect(0, 0, 100, 50));
    embed_poly("HBAR.KVD", rect(0, 0, 150, 50));
    embed_poly("VBAR.KVD", rect(0, 0, 50, 150));
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 50, 0);
    place("BOX.KVD", 300, 200, 0);
    place("HBAR.KVD", 400, 400, 0);
    place("HBAR.KVD", 500, 400, 100);
    place("VBAR.KVD", 600, 400, 0);
    place("VBAR.KVD", 700, 500, 0);
    zloop* loops = nullptr;
    int16_t count = 0;
    oneup_outline_loops(0.254f, &loops, &count);
    EXPECT_EQ(code(), "      ");
    std::vector<std::pair<int, long>> got;   // kind, rounded signed area
    int n = 0;
    for (zloop* l = loops; l != nullptr; l = l->next, ++n)
        got.push_back({l->kind, std::lround(path_signed_area(l->items))});
    EXPECT_EQ(n, count);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<int, long>>{{1, 5000}, {1, 7500}, {1, 22500}, {2, -2500}}));
    looplist_free(&loops);
}

}  // namespace
