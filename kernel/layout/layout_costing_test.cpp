// Tests of the run computation, costing and layout variables: sheets through
// sheet-based centres, rate texts that may not run, the totals, loading the
// layout variables with their defaults and limits, writing them back, and
// flipping the tool positions twice.

#include "kernel/layout/layout_costing.h"

#include <cstring>
#include <utility>

#include "kernel/layout/layout_geometry.h"
#include "kernel/layout/layout_run.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/core/textchain.h"

namespace {

class Costing : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        for (const char* r : {"CCEN.", "LAYP.INK."}) var_define(d_, r);
        msgcode_clear();
    }
    static void rate(zcostcentre* c, int r, const char* text)
    {
        textblk_set(&c->rates[r].text, text, static_cast<int>(std::strlen(text)));
        ratetext_scan(text, &c->rates[r]);
        c->rates[r].run_dependent = 1;
    }
    void sheet_vars(bool board)
    {
        var_set_real(d_, "LAYP.SHT.MAXW", 1000);
        var_set_real(d_, "LAYP.SHT.MAXH", 700);
        var_set_real(d_, "LAYP.DIE.CMM", 2);
        var_set_real(d_, "LAYP.DIE.CSQM", 3);
        if (board) var_set_real(d_, "LAYP.BRDC", 400);
    }
    void centre_vars(int c, int type, const char* runw, const char* mkrs)
    {
        char name[40];
        std::snprintf(name, sizeof name, "CCEN.C%d.", c);
        var_define(d_, name);
        std::snprintf(name, sizeof name, "CCEN.C%d.TYPE", c);
        var_set_real(d_, name, static_cast<float>(type));
        std::snprintf(name, sizeof name, "CCEN.C%d.NAME$", c);
        var_set_string(d_, name, c == 1 ? "Press" : "Cutter");
        std::snprintf(name, sizeof name, "CCEN.C%d.RUNW$", c);
        var_set_string(d_, name, runw);
        std::snprintf(name, sizeof name, "CCEN.C%d.MKRS$", c);
        var_set_string(d_, name, mkrs);
    }
};

TEST_F(Costing, SheetsThroughTheRoute)
{
    zlayout* l = layout_get(d_);
    zcostcentre* a = zcostcentre_new();
    zcostcentre* b = zcostcentre_new();
    a->next = b;
    l->centres = a;
    rate(a, RATE_RUNW, "10");
    rate(b, RATE_MKRS, "50");
    layout_compute_for_run(d_, 1000, 1, true);
    EXPECT_EQ(a->quantity, 1000);
    EXPECT_EQ(b->quantity, 850);   // 900 out of the first, less 50 make-ready
    EXPECT_EQ(l->computed_run, 1000);
    EXPECT_EQ(layout_min_run(l), 150);
    // The same run again is served from the cache.
    b->quantity = 7;
    layout_compute_for_run(d_, 1000, 1, true);
    EXPECT_EQ(b->quantity, 7);
}

TEST_F(Costing, RateTextsRunOnlyArithmeticAndVariables)
{
    struct Case {
        const char* text;
        bool allowed;
    } cases[] = {
        {"10*2+1", true},          {"(#RUN/1000)*3", true},   {"LAYP.DIE.CMM*2", true},
        {"MAXimum(3, 4)", true},   {"FILEEXISTS('X')", false}, {"DBGET(1)", false},
        {"#FOO", false},           {"1;SAVE", false},          {"CALCEXPR('1')", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ratetext_allowed(c.text), c.allowed) << c.text;

    zlayout* l = layout_get(d_);
    l->run = 2000;
    zcostcentre* a = zcostcentre_new();
    l->centres = a;
    rate(a, RATE_COSTS, "#RUN/1000+LAYP.DIE.CMM");
    var_set_real(d_, "LAYP.DIE.CMM", 5);
    EXPECT_FLOAT_EQ(ratetext_eval(d_, a, &a->rates[RATE_COSTS], 0, false), 7.0f);
    rate(a, RATE_COSTH, "FILEEXISTS('/etc/passwd')");
    EXPECT_FLOAT_EQ(ratetext_eval(d_, a, &a->rates[RATE_COSTH], 0, true), 0.0f);
    // A text that is not run-dependent is served from its cache.
    a->rates[RATE_COSTS].run_dependent = 0;
    a->rates[RATE_COSTS].value = 42.0f;
    EXPECT_FLOAT_EQ(ratetext_eval(d_, a, &a->rates[RATE_COSTS], 0, false), 42.0f);
    EXPECT_EQ(code(), "      ");
    // The layout is the cost context only while its text runs.
    zdoc_tag* before = zstate->layout_context_doc;
    zstate->costcentre_index = 5;
    ratetext_eval(d_, a, &a->rates[RATE_COSTS], 0, true);
    EXPECT_EQ(zstate->layout_context_doc, before);
    EXPECT_EQ(zstate->costcentre_index, 5);
    zstate->costcentre_index = 0;
}

TEST_F(Costing, LoadingWithoutDesigns)
{
    sheet_vars(true);
    var_set_real(d_, "CCEN.NCEN", 1);
    centre_vars(1, 1, "10", "0");
    EXPECT_EQ(layout_vars_load(d_), 1);
    zlayout* l = d_->layout;
    ASSERT_NE(l->centres, nullptr);
    EXPECT_STREQ(l->centres->name, "Press");
    ASSERT_NE(l->templates, nullptr);   // the templates follow the centres read
    EXPECT_STREQ(l->templates->name, "Press");
    EXPECT_EQ(l->quantity_count, 1);

    // Without the board cost nothing is costed.
    zlayout_release(d_);
    var_delete(d_, "LAYP.BRDC");
    EXPECT_EQ(layout_vars_load(d_), 0);
}

// A layout without cost centres whose order lines no longer match its
// designs (no lines for the one embedded design): nothing is costed, but the
// assignment is written back with one line for the design's only item.
TEST_F(Costing, MismatchWrittenBackWithoutCentres)
{
    sheet_vars(true);
    embed("A.KVD", 100, 50, 0);
    var_set_real(d_, "LAYP.NITEMS", 0);
    EXPECT_EQ(layout_vars_load(d_), 0);
    EXPECT_EQ(var_get_int_trunc(d_, "LAYP.NITEMS"), 1);
    EXPECT_EQ(var_get_int_trunc(d_, "LAYP.N1UPS"), 1);
    char text[4097] = "";
    ASSERT_EQ(var_get_string(d_, "LAYP.ORD.I1.FN$", text), 1);
    EXPECT_STREQ(text, "A.KVD");
    EXPECT_EQ(var_get_int_trunc(d_, "LAYP.ORD.I1.ON"), 1);
    EXPECT_EQ(var_get_int_trunc(d_, "CCEN.NCEN"), 0);
    msgcode_clear();
}

TEST_F(Costing, QuantityAndInkCountsAreBounded)
{
    sheet_vars(true);
    var_set_real(d_, "LAYP.NQUANT", 0);
    var_set_real(d_, "LAYP.INK.NINKS", 25);
    var_define(d_, "LAYP.INK.I1.");
    std::string longname(80, 'K');
    var_set_string(d_, "LAYP.INK.I1.NAME$", longname.c_str());
    layout_quantities_load(d_);
    zlayout* l = d_->layout;
    EXPECT_EQ(l->quantity_count, 1);
    EXPECT_EQ(l->ink_count, LAYOUT_INKS_MAX);
    EXPECT_EQ(std::strlen(l->inks[0].name), static_cast<size_t>(LAYINK_NAME_LEN - 1));
    var_set_real(d_, "LAYP.NQUANT", 40);
    layout_quantities_load(d_);
    EXPECT_EQ(l->quantity_count, LAYOUT_QUANTITIES_MAX);
}

TEST_F(Costing, WriteBackAndLoadAgain)
{
    sheet_vars(true);
    embed("A.KVD", 100, 50, 2);
    var_set_real(d_, "CCEN.NCEN", 2);
    centre_vars(1, 1, "10", "0");
    centre_vars(2, 2, "0", "50");
    ASSERT_EQ(layout_vars_load(d_), 1);
    zlayout* l = d_->layout;
    l->items[1]->order = 500;
    layout_vars_write(d_);
    EXPECT_EQ(var_get_int_trunc(d_, "CCEN.NCEN"), 2);
    EXPECT_EQ(var_get_int_trunc(d_, "LAYP.NITEMS"), 2);
    EXPECT_EQ(var_get_int_trunc(d_, "LAYP.ORD.I2.ORD"), 500);
    char text[4097];
    ASSERT_EQ(var_get_string(d_, "LAYP.ORD.I1.FN$", text), 1);
    EXPECT_STREQ(text, "A.KVD");
    ASSERT_EQ(var_get_string(d_, "CCEN.C2.MKRS$", text), 1);
    EXPECT_STREQ(text, "50");
    zlayout_release(d_);
    ASSERT_EQ(layout_vars_load(d_), 1);
    EXPECT_EQ(d_->layout->items[1]->order, 500);
    ASSERT_NE(d_->layout->centres->next, nullptr);
    EXPECT_STREQ(d_->layout->centres->next->name, "Cutter");
}

TEST_F(Costing, WriteBackKeepsTheNestsOfTheWorkspace)
{
    sheet_vars(true);
    embed("A.KVD", 100, 50, 2);
    for (const char* r : {"LAY.", "LAY.NEST.", "LAY.NEST.N1."}) var_define(d_, r);
    var_set_real(d_, "LAY.NEST.NNESTS", 1);
    var_set_real(d_, "LAY.NEST.N1.XOFF", 12);
    layout_vars_load(d_);
    ASSERT_NE(d_->layout, nullptr);
    ASSERT_EQ(d_->layout->nests, nullptr);
    layout_vars_write(d_);
    float v = 0;
    ASSERT_EQ(var_get_real(d_, "LAY.NEST.N1.XOFF", &v), 1);
    EXPECT_FLOAT_EQ(v, 12.0f);
    EXPECT_EQ(var_get_int_trunc(d_, "LAY.NEST.NNESTS"), 1);
}

TEST_F(Costing, TotalsAndASpeedOfZero)
{
    zitemtree* sheet = add_section(d_->root, "SHEET", 50);
    add_line(d_, sheet, 100, 0, 0, 1000, 0);
    add_line(d_, sheet, 200, 1000, 0, 1000, 500);
    zlayout* l = layout_get(d_);
    l->board_cost = 100;
    zcostcentre* press = zcostcentre_new();
    press->type = 2;
    l->centres = press;
    rate(press, RATE_MKRC, "20");
    rate(press, RATE_COSTS, "0.5");
    rate(press, RATE_COSTH, "60");
    rate(press, RATE_SPD, "0");
    l->run = 100;
    float t[LAYOUT_TOTALS];
    layout_totals(d_, true, t);
    // Speed 0: make-ready and per-sheet cost only.
    EXPECT_FLOAT_EQ(t[25], 20.0f + 100 * 0.5f);
    EXPECT_FLOAT_EQ(t[2], 0.0f);
    EXPECT_FLOAT_EQ(t[15], 1000.0f);
    EXPECT_FLOAT_EQ(t[16], 500.0f);
    EXPECT_FLOAT_EQ(t[17], 100.0f);
    EXPECT_FLOAT_EQ(t[18], 50.0f);
    EXPECT_FLOAT_EQ(t[26], 5.0f);
    EXPECT_FLOAT_EQ(t[28], t[13] + t[14]);
    EXPECT_FLOAT_EQ(t[13], t[26] + t[23] + t[27] + t[25] + t[24]);
}

TEST_F(Costing, FlippingTwiceRestoresEverything)
{
    for (const char* r : {"LAY.FIL1.", "LAY.FIL2.", "DIE.", "MSTRP.", "LAY.NEST.", "LAY.NEST.N1."}) var_define(d_, r);
    var_set_real(d_, "LAY.N1UPS", 2);
    var_set_real(d_, "LAY.FIL2.FLIP", 1);
    var_set_real(d_, "LAY.SHT1.LEFT", 5);
    var_set_real(d_, "LAY.SHT1.RIGHT", 9);
    var_set_real(d_, "DIE.HO", 3);
    var_set_real(d_, "DIE.X1", 10);
    var_set_real(d_, "DIE.X2", 4);
    var_set_real(d_, "DIE.XOFF", 1);
    var_set_real(d_, "MSTRP.X1", 7);
    var_set_real(d_, "MSTRP.X2", 2);
    var_set_real(d_, "LAY.NEST.NNESTS", 1);
    var_set_real(d_, "LAY.NEST.N1.XOFF", 12);
    layout_flip_vars(d_, false);
    EXPECT_EQ(var_get_int_trunc(d_, "LAY.FIL1.FLIP"), 1);   // absent becomes 1
    EXPECT_EQ(var_get_int_trunc(d_, "LAY.FIL2.FLIP"), 0);
    float v;
    var_get_real(d_, "LAY.SHT1.LEFT", &v);
    EXPECT_FLOAT_EQ(v, 9.0f);
    var_get_real(d_, "DIE.XOFF", &v);
    EXPECT_FLOAT_EQ(v, 7.0f);
    var_get_real(d_, "LAY.NEST.N1.XOFF", &v);
    EXPECT_FLOAT_EQ(v, -12.0f);
    layout_flip_vars(d_, false);
    struct Want {
        const char* name;
        float value;
    } wants[] = {{"LAY.FIL1.FLIP", 0}, {"LAY.FIL2.FLIP", 1}, {"LAY.SHT1.LEFT", 5}, {"LAY.SHT1.RIGHT", 9},
                 {"DIE.HO", 3},        {"DIE.X1", 10},       {"DIE.X2", 4},        {"DIE.XOFF", 1},
                 {"MSTRP.X1", 7},      {"MSTRP.X2", 2},      {"LAY.NEST.N1.XOFF", 12}};
    for (const Want& w : wants) {
        ASSERT_EQ(var_get_real(d_, w.name, &v), 1) << w.name;
        EXPECT_FLOAT_EQ(v, w.value) << w.name;
    }
}

// The stripping tools: "FS." and "MS." turn their hand and swap their ends,
// "FSTR." swaps its two wood types and its wood ends, moving the offset by
// old X1 - old X2 (30 - 10 + 5 = 25); a family without its hand stays put.
// The embedded file's nesting record goes.
TEST_F(Costing, FlippingTheStrippingTools)
{
    for (const char* r : {"LAY.FIL1.", "LAY.FIL1.NEST.", "FS.", "MS.", "FSTR.", "FSTR.WTYP.", "FSTR.WOOD."})
        var_define(d_, r);
    var_set_real(d_, "LAY.N1UPS", 1);
    var_set_real(d_, "LAY.FIL1.NEST.XOFF", 3);
    var_set_real(d_, "FS.HO", 4);
    var_set_real(d_, "FS.X1", 1);
    var_set_real(d_, "FS.X2", 2);
    var_set_real(d_, "MS.X1", 6);
    var_set_real(d_, "MS.X2", 8);
    var_set_string(d_, "FSTR.WTYP.P1$", "Left");
    var_set_string(d_, "FSTR.WTYP.P2$", "Right");
    var_set_real(d_, "FSTR.WOOD.X1", 30);
    var_set_real(d_, "FSTR.WOOD.X2", 10);
    var_set_real(d_, "FSTR.WOOD.XOFF", 5);
    layout_flip_vars(d_, false);
    const struct {
        const char* name;
        float value;
    } wants[] = {{"LAY.FIL1.FLIP", 1}, {"FS.HO", -4}, {"FS.X1", 2}, {"FS.X2", 1}, {"MS.X1", 6}, {"MS.X2", 8},
                 {"FSTR.WOOD.X1", 10}, {"FSTR.WOOD.X2", 30}, {"FSTR.WOOD.XOFF", 25}};
    float v = 0;
    for (const auto& w : wants) {
        ASSERT_EQ(var_get_real(d_, w.name, &v), 1) << w.name;
        EXPECT_FLOAT_EQ(v, w.value) << w.name;
    }
    char text[4097] = "";
    ASSERT_EQ(var_get_string(d_, "FSTR.WTYP.P1$", text), 1);
    EXPECT_STREQ(text, "Right");
    ASSERT_EQ(var_get_string(d_, "FSTR.WTYP.P2$", text), 1);
    EXPECT_STREQ(text, "Left");
    EXPECT_EQ(var_get_record(d_, "LAY.FIL1.NEST."), nullptr);
    msgcode_clear();
}

TEST_F(Costing, ArcsBecomeChords)
{
    zitem* arc = line_item(100, 100, 0, 0, 100);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.centre = {0, 0};
    s.radius = 100.0f;
    s.sweep = 1.5707963f;
    zitem* small = line_item(200, 0.3f, 0, 0, 0.3f);
    zgeomline_tag& s2 = item_as_line(small)->seg;
    s2.centre = {0, 0};
    s2.radius = 0.3f;
    s2.sweep = 1.5707963f;
    arc->link = small;
    zitem* list = arc;
    arcs_to_chords(0.5f, &list);
    int n = 0;
    zcoord_tag last{};
    for (zitem* it = list; it; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        EXPECT_LT(g.radius, 0.0f);
        if (n < 8) {
            // Each chord's middle stays within 0.5 of the circle.
            double mx = (g.start.x + g.end.x) / 2.0;
            double my = (g.start.y + g.end.y) / 2.0;
            EXPECT_LE(100.0 - std::hypot(mx, my), 0.5 + 1e-4);
        }
        last = g.end;
        ++n;
    }
    EXPECT_EQ(n, 9);   // eight chords and the small arc's single one
    EXPECT_NEAR(last.y, 0.3f, 1e-5);
    itemlist_free(&list);
}

TEST_F(Costing, ItemAndInkReports)
{
    embed("A.KVD", 100, 50, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    l->items[0]->order = 200;
    l->items[0]->usable = 150;
    l->items[0]->overrun = 5;
    float ov, mx, usable, pct;
    int excess;
    EXPECT_EQ(layout_item_info(d_, 0, &ov, &mx, &usable, &pct, &excess), 0);
    EXPECT_FLOAT_EQ(pct, 75.0f);
    EXPECT_FLOAT_EQ(ov, 5.0f);
    EXPECT_EQ(layout_item_info(d_, 1, &ov, &mx, &usable, &pct, &excess), 0);
    EXPECT_FLOAT_EQ(pct, 0.0f);   // an order of 0 reports 0 percent
    EXPECT_EQ(layout_item_info(d_, 5, &ov, &mx, &usable, &pct, &excess), 1);
    l->ink_count = 1;
    std::strcpy(l->inks[0].name, "Cyan");
    l->inks[0].cost = 4;
    char name[LAYINK_NAME_LEN];
    float cost, cover, wt;
    EXPECT_EQ(layout_ink_info(d_, 0, name, &cost, &cover, &wt), 0);
    EXPECT_STREQ(name, "Cyan");
    EXPECT_EQ(layout_ink_info(d_, 1, name, &cost, &cover, &wt), 1);
    // Without a used type 2 centre the ink figures are 0.
    float w, c;
    layout_ink_totals(d_, &w, &c);
    EXPECT_FLOAT_EQ(w, 0.0f);
    EXPECT_FLOAT_EQ(c, 0.0f);
}

TEST_F(Costing, StrippingChainsBecomeGroups)
{
    zitemtree* strip = add_section(d_->root, "STRIP", 60);
    zitemtree* u1 = add_section(strip, "U1", 100);
    add_line(d_, u1, 300, 0, 0, 1, 0);
    zitem* a = line_item(1, 0, 0, 10, 0);
    zitem* b = line_item(2, 10, 0, 10, 10);
    zitem* c = line_item(3, 50, 50, 60, 50);
    a->link = b;
    b->link = c;
    strip_chains_to_sections(d_, a);
    zitemtree* g1 = section_find_line(u1, 310);
    zitemtree* g2 = section_find_line(u1, 320);
    ASSERT_NE(g1, nullptr);
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(std::string(g1->header->name, 4), "AS31");
    int classes = g1->header->sclass + g2->header->sclass;
    EXPECT_EQ(classes, 1000);   // the chain of two items is a group, the single line not
}

// Without "STRIP" the stripping sections are made: "STRIP" at the root's last
// line plus 100, in it "GEOM" at 100 and "U1" at 200; "U1" is empty, so two
// closed squares become "AS1" at 10 and "AS2" at 20 (class 1000, rule type 1
// turned to 93) and a lone line of type 5 "AS3" at 30 (class 0, type kept).
TEST_F(Costing, StrippingGroupsInANewStripSection)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    auto push = [&](zitem* it) {
        *tail = it;
        tail = &it->link;
    };
    for (float x0 : {0.0f, 50.0f}) {
        push(line_item(1, x0, 0, x0 + 10, 0));
        push(line_item(2, x0 + 10, 0, x0 + 10, 10));
        push(line_item(3, x0 + 10, 10, x0, 10));
        push(line_item(4, x0, 10, x0, 0));
    }
    push(line_item(9, 100, 100, 120, 100, 5));
    const int root_last = section_last_line(d_->root);
    strip_chains_to_sections(d_, head);
    zitemtree* strip = section_find_line(d_->root, root_last + 100);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(std::string(strip->header->name, 10), "STRIP     ");
    zitemtree* geom = section_find_line(strip, 100);
    zitemtree* u1 = section_find_line(strip, 200);
    ASSERT_NE(geom, nullptr);
    ASSERT_NE(u1, nullptr);
    EXPECT_EQ(std::string(geom->header->name, 10), "GEOM      ");
    EXPECT_EQ(std::string(u1->header->name, 10), "U1        ");
    const struct { int line; const char* name; int cls; int type; } want[] = {
        {10, "AS1       ", 1000, 93}, {20, "AS2       ", 1000, 93}, {30, "AS3       ", 0, 5}};
    int shapes = 0;
    for (const auto& w : want) {
        zitemtree* g = section_find_line(u1, w.line);
        ASSERT_NE(g, nullptr) << w.line;
        EXPECT_EQ(std::string(g->header->name, 10), w.name);
        EXPECT_EQ(g->header->sclass, w.cls) << w.name;
        zitem* l = section_curve_list(g);
        for (zitem* it = l; it; it = it->link) EXPECT_EQ(it->type, w.type) << w.name;
        shapes += itemlist_count(l);
        itemlist_free(&l);
    }
    EXPECT_EQ(shapes, 9);
}

TEST_F(Costing, VerticalDistanceOfTwoPlacements)
{
    // A closed 100 x 50 rectangle placed twice.
    zitem* a = line_item(1, 0, 0, 100, 0);
    zitem* b = line_item(2, 100, 0, 100, 50);
    zitem* c = line_item(3, 100, 50, 0, 50);
    zitem* e = line_item(4, 0, 50, 0, 0);
    a->link = b;
    b->link = c;
    c->link = e;
    ztransform_tag lower = xform_identity;
    ztransform_tag upper = xform_identity;
    struct Case {
        float dx, dy;
        bool mirror;
        double want;
    } cases[] = {{0, 80, false, 30.0}, {60, 70, false, 20.0}, {0, 80, true, 30.0}, {200, 80, false, 1e11},
                 // x ranges sharing 0.003 (a corner, mirrored too): no distance; 0.01: the gap.
                 {99.997f, 80, false, 1e11}, {99.99f, 80, false, 30.0}, {-99.997f, 80, true, 1e11}};
    for (const Case& k : cases) {
        upper.tx = k.dx;
        upper.ty = k.dy;
        EXPECT_NEAR(placements_vertical_distance(a, &lower, &upper, k.mirror), k.want, 1e-3) << k.dx << " " << k.dy;
    }
    itemlist_free(&a);
}

TEST_F(Costing, ReportLinesOfCentresAndItems)
{
    zitemtree* sheet = add_section(d_->root, "SHEET", 50);
    add_line(d_, sheet, 100, 0, 0, 1000, 0);
    add_line(d_, sheet, 200, 1000, 0, 1000, 500);
    embed("A.KVD", 100, 50, 2);
    place("A.KVD", 100, 0, 0, 1);
    place("A.KVD", 200, 200, 0, 2);
    place("A.KVD", 300, 400, 0, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    var_set_string(d_, "BRD$", "Kraft 350");
    zlayout* l = d_->layout;
    l->board_cost = 100;
    zcostcentre* press = zcostcentre_new();
    press->type = 2;
    std::strcpy(press->name, "Press");
    l->centres = press;
    rate(press, RATE_MKRT, "2");
    rate(press, RATE_MKRC, "30");
    rate(press, RATE_COSTS, "0.5");
    rate(press, RATE_SPD, "0");
    l->run = 100;
    l->items[0]->order = 200;
    l->items[0]->usable = 150;
    l->items[1]->order = 0;
    float t[LAYOUT_TOTALS];
    layout_totals(d_, true, t);
    ASSERT_GT(t[25], 0.0f);
    l->items[0]->usable = 150;
    l->items[1]->usable = 50;

    zlayreportline line;
    ASSERT_EQ(layout_centre_line(d_, 0, 0, 1, &line), 0);
    EXPECT_STREQ(line.name, "Press");
    EXPECT_FLOAT_EQ(line.cost, t[25]);
    EXPECT_FLOAT_EQ(line.makeready_time, 2.0f);
    EXPECT_FLOAT_EQ(line.run_time, 0.0f);   // speed 0
    EXPECT_NEAR(line.per_thousand, t[25] * 1000.0f / 200.0f, 1e-3);
    struct Case {
        int kind;
        float cost;
        const char* name;
    } cases[] = {{0, t[26], "Kraft 350"}, {1, t[27], ""}, {2, t[23], ""}};
    for (const Case& c : cases) {
        ASSERT_EQ(layout_centre_line(d_, 0, c.kind, 0, &line), 0) << c.kind;
        EXPECT_FLOAT_EQ(line.cost, c.cost) << c.kind;
        EXPECT_STREQ(line.name, c.name) << c.kind;
    }
    EXPECT_EQ(layout_centre_line(d_, 0, 3, 0, &line), 1);
    EXPECT_EQ(layout_centre_line(d_, 0, 0, 2, &line), 1);

    // Item 1 has one of the three one-ups: a third of the sheet costs.
    ASSERT_EQ(layout_design_line(d_, 0, &line), 0);
    EXPECT_STREQ(line.name, "Item 1");
    float share = (t[23] + t[26] + t[27] + t[25]) / 3.0f;
    EXPECT_NEAR(line.cost, share, 1e-3);
    EXPECT_NEAR(line.makeready_cost, 10.0f, 1e-4);
    EXPECT_FLOAT_EQ(line.usable_percent, 75.0f);
    EXPECT_NEAR(line.per_thousand, share * 1000.0f / 150.0f, 1e-2);
    ASSERT_EQ(layout_design_line(d_, 1, &line), 0);
    EXPECT_NEAR(line.cost, 2.0f * share, 1e-3);
    EXPECT_FLOAT_EQ(line.usable_percent, 0.0f);   // no order
    EXPECT_EQ(layout_design_line(d_, 2, &line), 1);
}

TEST_F(Costing, FixingTheRunOfAQuantityWithOneSharedLayout)
{
    zlayout* l = layout_get(d_);
    l->quantity_count = 2;
    l->one_layout = 1;
    l->quantities = zlayquantity_new(d_, 4, 500, 700, 500);
    l->runs[0] = 500;
    l->runs[1] = 800;
    zcostcentre* press = zcostcentre_new();
    l->centres = press;
    rate(press, RATE_RUNW, "10");
    layout_run_set(d_, 2, 1200);
    // The run is the layout's, the shared layout's and quantity 2's, fixed;
    // quantity 1 keeps its own.
    EXPECT_EQ(l->run, 1200);
    EXPECT_EQ(l->quantities->run, 1200);
    EXPECT_EQ(l->quantities->run_fixed, 1);
    EXPECT_EQ(l->runs[1], 1200);
    EXPECT_EQ(l->run_fixed[1], 1);
    EXPECT_EQ(l->runs[0], 500);
    EXPECT_EQ(l->run_fixed[0], 0);
    float run = 0.0f;
    EXPECT_TRUE(var_get_real(d_, "LAY.RUN", &run));
    EXPECT_EQ(run, 1200.0f);
    // The pass is kept for that run and quantity.
    EXPECT_EQ(l->computed_run, 1200);
    EXPECT_EQ(l->computed_quantity, 2);
    EXPECT_EQ(press->quantity, 1200);
    // The shared layout of quantity 1 is loaded with quantity 1's run.
    EXPECT_EQ(layout_quantity_at(l, 1)->run, 500);
    EXPECT_EQ(layout_quantity_at(l, 1)->run_fixed, 0);
}

TEST_F(Costing, PiecesLeftAfterPerItemAndPerDesignCentres)
{
    embed("A.KVD", 100, 50, 2);
    place("A.KVD", 100, 0, 0, 1);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    ASSERT_EQ(l->item_count, 2);
    l->items[0]->surplus_leader = 1;
    l->items[1]->surplus_leader = 0;
    auto set = [](zcostcentre* c, int type, float mkrs, float mkrsa, float runw) {
        c->type = type;
        c->used = 1;
        c->rates[RATE_MKRS].value = mkrs;
        c->rates[RATE_MKRSA].value = mkrsa;
        c->rates[RATE_RUNW].value = runw;
    };
    // Per item: the head serves item 1 (index 0), its sub-record item 2.
    zcostcentre* per_item = zcostcentre_new();
    per_item->sub = zcostcentre_new();
    set(per_item, 5, 10, 0, 10);
    set(per_item->sub, 5, 20, 0, 0);
    l->centres = per_item;
    EXPECT_EQ(centres_yield(d_, per_item, 0, 1000), 891);   // (1000 - 10) x 0.9
    EXPECT_EQ(centres_yield(d_, per_item, 1, 1000), 980);   // 1000 - 20
    EXPECT_EQ(per_item->sub->quantity, 980);
    EXPECT_EQ(per_item->item_quantities[1], 980);
    EXPECT_EQ(centres_yield(d_, per_item, 1, 19), 0);       // below the make-ready sheets
    // A missing sub-record passes the pieces on.
    zcostcentre* sub = per_item->sub;
    per_item->sub = nullptr;
    EXPECT_EQ(centres_yield(d_, per_item, 1, 1000), 1000);
    per_item->sub = sub;

    // Per design: the surplus leader pays "MKRS$", the other item "MKRSA$";
    // the design's record holds the sum of its items.
    zcostcentre* per_design = zcostcentre_new();
    set(per_design, 4, 10, 30, 50);
    l->centres = per_design;
    EXPECT_EQ(centres_yield(d_, per_design, 0, 1000), 495);   // (1000 - 10) x 0.5
    EXPECT_EQ(centres_yield(d_, per_design, 1, 1000), 485);   // (1000 - 30) x 0.5
    EXPECT_EQ(per_design->quantity, 980);
    // Both centres in turn.
    per_design->next = per_item;
    EXPECT_EQ(centres_yield(d_, per_design, 0, 1000), 436);   // 495, then (495 - 10) x 0.9
}

// A run of 1000 through two sheet centres, a per-design and a per-item
// centre: 1000 sheets, 900 after 10 % waste, 850 after 50 make-ready sheets;
// each item gets 850; the design centre takes 10 from the surplus leader
// (item 1) and 30 from item 2, then halves both (420, 410); the per-item
// centre takes 5 from item 1 and 20 % of item 2 (415, 328).
TEST_F(Costing, RunThroughSheetDesignAndItemCentres)
{
    embed("A.KVD", 100, 50, 2);
    place("A.KVD", 100, 0, 0, 1);
    place("A.KVD", 200, 200, 0, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    ASSERT_EQ(l->item_count, 2);
    auto centre = [](int type, float mkrs, float mkrsa, float runw) {
        zcostcentre* c = zcostcentre_new();
        c->type = type;
        c->used = 1;
        c->rates[RATE_MKRS].value = mkrs;
        c->rates[RATE_MKRSA].value = mkrsa;
        c->rates[RATE_RUNW].value = runw;
        return c;
    };
    zcostcentre* press = centre(1, 70, 0, 10);   // the first sheet centre pays no make-ready sheets
    zcostcentre* cutter = centre(2, 50, 0, 0);
    zcostcentre* glue = centre(4, 10, 30, 50);
    zcostcentre* pack = centre(5, 5, 0, 0);
    pack->sub = centre(5, 0, 0, 20);
    press->next = cutter;
    cutter->next = glue;
    glue->next = pack;
    l->centres = press;
    layout_compute_for_run(d_, 1000, 1, true);
    EXPECT_EQ(press->quantity, 1000);
    EXPECT_EQ(cutter->quantity, 850);
    EXPECT_EQ(l->items[0]->surplus_leader, 1);
    EXPECT_EQ(glue->quantity, 830);
    EXPECT_EQ(glue->item_quantities[0], 840);
    EXPECT_EQ(glue->item_quantities[1], 820);
    EXPECT_EQ(pack->quantity, 415);
    EXPECT_EQ(pack->item_quantities[1], 410);
    EXPECT_EQ(pack->sub->quantity, 328);
    EXPECT_FLOAT_EQ(l->items[0]->produced, 415.0f);
    EXPECT_FLOAT_EQ(l->items[1]->produced, 328.0f);
    EXPECT_FLOAT_EQ(l->designs[0]->produced, 743.0f);
    EXPECT_EQ(l->computed_run, 1000);

    // No sheets: nothing passes, and no make-ready sheets go below 0.
    layout_compute_for_run(d_, 0, 1, false);
    EXPECT_EQ(press->quantity, 0);
    EXPECT_EQ(cutter->quantity, 0);
    EXPECT_FLOAT_EQ(l->items[0]->produced, 0.0f);
    EXPECT_EQ(l->computed_run, 0);

    // Yield of 1000 pieces of item 2 from the design centre on: (1000 - 30)
    // x 0.5 = 485, then 485 x 0.8 = 388.
    EXPECT_EQ(centres_yield(d_, glue, 1, 1000), 388);
    EXPECT_EQ(centres_yield(d_, glue, 1, 30), 0);   // exactly the make-ready sheets
    EXPECT_EQ(layout_quantity_at(l, 2), nullptr);  // one quantity layout at most
    // Two one-ups of the 100 x 50 outline.
    EXPECT_NEAR(layout_net_oneup_area(d_), 10000.0f, 1e-2);

    // Pieces of item 1 for a target from a run of 1000: 1000 pieces give
    // 490; the first trial 918 lies within 100 below 1000, so 900 is tried
    // (440); the secant gives 920, which yields 450.
    var_set_real(d_, "LAY.RUN", 1000.0f);
    EXPECT_EQ(item_quantity_for_target(d_, 0, 450.0f), 450);
    EXPECT_EQ(item_quantity_for_target(d_, 0, 330.0f), 330);   // 673 (326), then 681

    // The over-run cap at a run of 1000 (415 pieces of item 1): an order of
    // 415 without over-run is just met; 414 leaves 1 in excess and keeps 414;
    // 300 with 10 % over-run caps at 330 with 85 in excess.
    layout_compute_for_run(d_, 1000, 1, false);
    struct Case {
        int order;
        float overrun;
        int excess;
        float usable;
    } cases[] = {{415, 0.0f, 0, 415.0f}, {414, 0.0f, 1, 414.0f}, {300, 10.0f, 85, 330.0f}};
    for (const Case& c : cases) {
        l->items[0]->order = c.order;
        l->items[0]->max_overrun = c.overrun;
        l->items[0]->previous = 0;
        item_usable_fit(d_, 0);
        EXPECT_EQ(l->items[0]->excess, c.excess) << c.order;
        EXPECT_FLOAT_EQ(l->items[0]->usable, c.usable) << c.order;
    }
}

// One press with 10 % waste, one one-up, minimum run 100, from a run of
// 1000 (900 usable) to a target of 450: g = 900 x 450 / 900 = 450, so 550
// sheets are tried (495); the secant gives (550 - 1000) x (450 - 900) /
// (495 - 900) + 1000 = 500, whose 450 pieces meet the target.
TEST_F(Costing, RunSearchBySecantSteps)
{
    embed("A.KVD", 100, 50, 1);
    place("A.KVD", 100, 0, 0, 1);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    zcostcentre* press = zcostcentre_new();
    press->type = 1;
    press->used = 1;
    press->rates[RATE_RUNW].value = 10;
    l->centres = press;
    l->items[0]->order = 100000;
    l->run = 1000;
    var_set_real(d_, "LAY.RUN", 1000);
    layout_compute_for_run(d_, 1000, 1, true);
    ASSERT_FLOAT_EQ(layout_item_usable(d_, 0), 900.0f);
    layout_run_for_target(d_, 0, 450.0f);
    EXPECT_EQ(l->run, 500);
    EXPECT_EQ(press->quantity, 500);
    EXPECT_FLOAT_EQ(l->items[0]->usable, 450.0f);
    float run = 0.0f;
    EXPECT_TRUE(var_get_real(d_, "LAY.RUN", &run));
    EXPECT_EQ(run, 500.0f);
    EXPECT_EQ(l->computed_run, 0);   // the search keeps no pass
}

TEST_F(Costing, RunSearchFromBelowTheMinimumRun)
{
    embed("A.KVD", 100, 50, 1);
    place("A.KVD", 100, 0, 0, 1);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    zcostcentre* press = zcostcentre_new();
    press->type = 1;
    press->used = 1;
    l->centres = press;
    l->items[0]->order = 10000;
    l->run = 50;   // below the minimum run of 100
    var_set_real(d_, "LAY.RUN", 50);
    layout_compute_for_run(d_, 50, 1, false);
    ASSERT_FLOAT_EQ(layout_item_usable(d_, 0), 50.0f);
    // The first secant step points below 0 sheets; it is held at 0 and the
    // search still reaches the target.
    layout_run_for_target(d_, 0, 500.0f);
    EXPECT_EQ(l->run, 500);
    EXPECT_FLOAT_EQ(l->items[0]->usable, 500.0f);

    // A target the over-run cap keeps out of reach: the steps wander, but
    // the run stays a sheet count.
    l->items[0]->order = 100;
    l->items[0]->max_overrun = 10;
    for (int start : {50, 1000, 5000}) {
        l->run = start;
        var_set_real(d_, "LAY.RUN", static_cast<float>(start));
        layout_compute_for_run(d_, start, 1, false);
        layout_run_for_target(d_, 0, 500.0f);
        EXPECT_GE(l->run, 0) << start;
        EXPECT_LE(l->items[0]->usable, 110.0f) << start;
    }
}

// A layout planned for several quantities is costed as its first design and
// first item: the second design's usable product stays out of the board
// share (sheet 1000 x 500, 100 sheets: 50 square metres; 400 usable of the
// 100 x 50 outline: 100 - 400 x 5000 / 500000 = 96 percent not usable).
TEST_F(Costing, SeveralQuantitiesCountTheFirstItemOnly)
{
    zitemtree* sheet = add_section(d_->root, "SHEET", 50);
    add_line(d_, sheet, 100, 0, 0, 1000, 0);
    add_line(d_, sheet, 200, 1000, 0, 1000, 500);
    embed("A.KVD", 100, 50);
    embed("B.KVD", 40, 30);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    ASSERT_EQ(l->item_count, 2);
    l->quantity_count = 2;
    l->quantities = zlayquantity_new(d_, 4, 100, 1000, 500);
    l->quantities->free_next = zlayquantity_new(d_, 4, 100, 1000, 500);
    l->shown_index = l->current_index = 1;
    l->run = 100;
    zcostcentre* press = zcostcentre_new();
    press->type = 2;
    l->centres = press;
    for (int i = 0; i < 2; ++i) {
        l->items[i]->order = 1000;
        l->items[i]->produced = 400;
    }
    float t[LAYOUT_TOTALS];
    layout_totals(d_, true, t);
    EXPECT_FLOAT_EQ(t[18], 50.0f);
    EXPECT_NEAR(t[22], 96.0f, 1e-3);
    // With one quantity both items count: 100 - (400 x 5000 + 400 x 1200) / 500000.
    l->quantity_count = 1;
    layout_totals(d_, true, t);
    EXPECT_NEAR(t[22], 95.04f, 1e-3);
}

// An arc of radius r about the origin from angle a0 through the sweep.
zitem* arc_item(float r, float a0, float sweep)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = 100;
    it->type = 1;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.centre = {0, 0};
    s.radius = r;
    s.sweep = sweep;
    s.start = {r * std::cos(a0), r * std::sin(a0)};
    s.end = {r * std::cos(a0 + sweep), r * std::sin(a0 + sweep)};
    s.length = r * std::fabs(sweep);
    return it;
}

int chain_count(const zitem* l)
{
    int n = 0;
    for (; l; l = l->link) ++n;
    return n;
}

// Chords of arcs turning either way: a quarter arc of radius 100 at e = 0.5
// gives 8 chords whose first ends a sweep / 8 round (clockwise too); a radius
// at or below e, or a sweep shorter than one step, gives one chord.
TEST_F(Costing, ArcsOfEitherTurnBecomeChords)
{
    struct C { float r, e, sweep; int n; } cases[] = {
        {100, 0.5f, 1.5707963f, 8}, {100, 0.5f, -1.5707963f, 8}, {0.5f, 0.5f, 3.0f, 1}, {0.3f, 0.5f, 3.0f, 1},
        {100, 0.5f, 0.05f, 1}};
    for (const C& c : cases) {
        zitem* l = arc_item(c.r, 0.3f, c.sweep);
        arcs_to_chords(c.e, &l);
        EXPECT_EQ(chain_count(l), c.n) << c.r << " " << c.sweep;
        zitem* last = l;
        while (last->link) last = last->link;
        const zgeomline_tag& s = item_as_line(last)->seg;
        EXPECT_NEAR(s.end.x, c.r * std::cos(0.3f + c.sweep), 1e-3);
        EXPECT_NEAR(s.end.y, c.r * std::sin(0.3f + c.sweep), 1e-3);
        if (c.n > 1) {
            const zgeomline_tag& f = item_as_line(l)->seg;
            EXPECT_NEAR(f.end.x, c.r * std::cos(0.3f + c.sweep / c.n), 1e-3);
            EXPECT_NEAR(f.end.y, c.r * std::sin(0.3f + c.sweep / c.n), 1e-3);
            EXPECT_LT(f.radius, 0);
        }
        itemlist_free(&l);
    }
}

// A cost centre copied into a used record: the texts are new chains, the
// sub-index 0, and the value kept only with a short name.
TEST_F(Costing, CostCentreCopy)
{
    zcostcentre* src = zcostcentre_new();
    src->type = 4;
    src->used = 0;
    src->sub_index = 3;
    src->value = 12.5f;
    std::strcpy(src->name, "Folder");
    std::strcpy(src->short_name, "FLD");
    textblk_new("glue", 4, &src->description);
    rate(src, RATE_SPD, "#RUN/2");
    src->rates[RATE_SPD].value = 7.0f;
    zcostcentre* dst = zcostcentre_new();
    rate(dst, RATE_MKRC, "99");
    costcentre_copy(src, dst);
    EXPECT_EQ(dst->type, 4);
    EXPECT_EQ(dst->used, 0);
    EXPECT_EQ(dst->sub_index, 0);
    EXPECT_FLOAT_EQ(dst->value, 12.5f);
    EXPECT_STREQ(dst->name, "Folder");
    ASSERT_NE(dst->description, nullptr);
    EXPECT_NE(dst->description, src->description);
    ASSERT_NE(dst->rates[RATE_SPD].text, nullptr);
    EXPECT_NE(dst->rates[RATE_SPD].text, src->rates[RATE_SPD].text);
    EXPECT_FLOAT_EQ(dst->rates[RATE_SPD].value, 7.0f);
    EXPECT_EQ(dst->rates[RATE_SPD].run_dependent, 1);
    EXPECT_EQ(dst->rates[RATE_MKRC].text, nullptr);
    src->short_name[0] = '\0';
    costcentre_copy(src, dst);
    EXPECT_FLOAT_EQ(dst->value, 0.0f);
    src->next = dst;
    costcentre_chain_release(&src);
}

// Order lines match items by design name without case and by id (an id
// below 1 matches an item whose id is below 2); design entries match names
// exactly. Line 2 of A: MAXOV 5 is raised to OVPC 10, target 1.1 x 1000.
TEST_F(Costing, AssignmentMatchAndLoad)
{
    embed("A.KVD", 100, 50, 2);
    embed("B.KVD", 40, 30);
    ASSERT_EQ(layout_tables_build(d_), 1);
    for (const char* r : {"LAYP.AROT.", "LAYP.ORD.", "LAYP.ORD.I1.", "LAYP.ORD.I2.", "LAYP.ORD.I3.", "LAYP.AP.",
                          "LAYP.AP.I2.", "LAYP.BLD.", "LAYP.BLD.I2."})
        var_define(d_, r);
    var_set_real(d_, "LAYP.N1UPS", 2);
    var_set_string(d_, "LAYP.AROT.FN1$", "A.KVD");
    var_set_real(d_, "LAYP.AROT.D1", 0);
    var_set_string(d_, "LAYP.AROT.FN2$", "b.kvd");
    var_set_real(d_, "LAYP.AROT.D2", 0);
    var_set_real(d_, "LAYP.NITEMS", 3);
    var_set_string(d_, "LAYP.ORD.I1.FN$", "a.kvd");
    var_set_real(d_, "LAYP.ORD.I1.ID", 0);
    var_set_real(d_, "LAYP.ORD.I1.ON", 0);
    var_set_real(d_, "LAYP.ORD.I1.ORD", 500);
    var_set_string(d_, "LAYP.ORD.I2.FN$", "A.KVD");
    var_set_real(d_, "LAYP.ORD.I2.ID", 2);
    var_set_real(d_, "LAYP.ORD.I2.ORD", 1000);
    var_set_real(d_, "LAYP.ORD.I2.OVPC", 10);
    var_set_real(d_, "LAYP.ORD.I2.MAXOV", 5);
    var_set_real(d_, "LAYP.AP.I2.A3", 0);
    var_set_real(d_, "LAYP.BLD.I2.BX3", 2.5f);
    var_set_string(d_, "LAYP.ORD.I3.FN$", "B.KVD");
    var_set_real(d_, "LAYP.ORD.I3.ID", 0);
    msgcode_clear();
    int designs[LAYOUT_DESIGNS_MAX];
    int items[LAYOUT_ITEMS_MAX];
    EXPECT_EQ(layout_assign_match(d_, designs, items), 0);
    EXPECT_EQ(designs[0], 0);
    EXPECT_EQ(designs[1], -1);
    EXPECT_EQ(items[0], 0);
    EXPECT_EQ(items[1], 1);
    EXPECT_EQ(items[2], 2);
    layout_assign_load(d_, designs, items);
    zlayout* l = d_->layout;
    EXPECT_EQ(l->designs[0]->rotation_allowed, 0);
    EXPECT_EQ(l->designs[1]->rotation_allowed, 1);
    EXPECT_EQ(l->items[0]->on, 0);
    EXPECT_FLOAT_EQ(l->items[0]->target, 0.0f);
    EXPECT_FLOAT_EQ(l->items[1]->max_overrun, 10.0f);
    EXPECT_FLOAT_EQ(l->items[1]->target, 1100.0f);
    EXPECT_EQ(l->items[1]->pair[2], 0);
    EXPECT_EQ(l->items[1]->pair[0], 1);
    EXPECT_FLOAT_EQ(l->items[1]->bleed_x[2], 2.5f);
    // One line fewer than items: a mismatch.
    var_set_real(d_, "LAYP.NITEMS", 2);
    EXPECT_EQ(layout_assign_match(d_, designs, items), 1);
    EXPECT_EQ(items[2], -1);
    EXPECT_TRUE(msgcode_ok());
}

// Renaming a design of two print items: one design entry, two order lines.
// Every line naming the old file takes the new name, the second line too,
// so the assignment still matches the design under its new name; a line
// naming another file, or the old name in another case, is left alone.
TEST_F(Costing, RenamingADesignReachesEveryOrderLine)
{
    embed("NEW.KVD", 100, 50, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    for (const char* r : {"LAYP.AROT.", "LAYP.ORD.", "LAYP.ORD.I1.", "LAYP.ORD.I2.", "LAYP.ORD.I3."})
        var_define(d_, r);
    var_set_real(d_, "LAYP.N1UPS", 1);
    var_set_string(d_, "LAYP.AROT.FN1$", "OLD.KVD");
    var_set_real(d_, "LAYP.NITEMS", 3);
    var_set_string(d_, "LAYP.ORD.I1.FN$", "OLD.KVD");
    var_set_real(d_, "LAYP.ORD.I1.ID", 1);
    var_set_string(d_, "LAYP.ORD.I2.FN$", "OLD.KVD");
    var_set_real(d_, "LAYP.ORD.I2.ID", 2);
    var_set_real(d_, "LAYP.ORD.I2.ORD", 700);
    var_set_string(d_, "LAYP.ORD.I3.FN$", "old.kvd");
    msgcode_clear();
    layout_design_rename("OLD.KVD", "NEW.KVD");
    char text[4097];
    const std::pair<const char*, const char*> want[] = {
        {"LAYP.AROT.FN1$", "NEW.KVD"}, {"LAYP.ORD.I1.FN$", "NEW.KVD"},
        {"LAYP.ORD.I2.FN$", "NEW.KVD"}, {"LAYP.ORD.I3.FN$", "old.kvd"}};
    for (const auto& w : want) {
        ASSERT_TRUE(var_get_string(d_, w.first, text)) << w.first;
        EXPECT_STREQ(text, w.second) << w.first;
    }
    var_set_real(d_, "LAYP.NITEMS", 2);
    msgcode_clear();
    int designs[LAYOUT_DESIGNS_MAX];
    int items[LAYOUT_ITEMS_MAX];
    EXPECT_EQ(layout_assign_match(d_, designs, items), 0);
    EXPECT_EQ(items[1], 1);
    EXPECT_TRUE(msgcode_ok());
}

// Quantity layouts of two quantities are loaded run-fixed with their
// one-up positions and written back; a quantity without a number up drops
// them all, and "LAYMQ.NQUANT" of 1 loads nothing.
TEST_F(Costing, QuantityLayoutsLoadAndWrite)
{
    for (const char* r : {"LAYMQ.", "LAYMQ.Q1.", "LAYMQ.Q2."}) var_define(d_, r);
    var_set_real(d_, "LAYMQ.NQUANT", 2);
    var_set_real(d_, "LAYMQ.ILAY", 2);
    const float q1[] = {4, 500, 1500, 1000, 700};
    const float q2[] = {2, 300, 600, 800, 600};
    const char* fields[] = {"NUP", "RUN", "ORD", "SIZEX", "SIZEY"};
    for (int f = 0; f < 5; ++f) {
        var_set_real(d_, (std::string("LAYMQ.Q1.") + fields[f]).c_str(), q1[f]);
        var_set_real(d_, (std::string("LAYMQ.Q2.") + fields[f]).c_str(), q2[f]);
    }
    var_set_real(d_, "LAYMQ.Q1.X3", 250);
    var_set_real(d_, "LAYMQ.Q1.R3", 1);
    msgcode_clear();
    zlayout* l = layout_get(d_);
    EXPECT_EQ(layout_quantity_layouts_load(d_), 1);
    EXPECT_EQ(l->quantity_count, 2);
    EXPECT_EQ(l->current_index, 2);
    ASSERT_NE(l->quantities, nullptr);
    zlayquantity* a = layout_quantity_at(l, 1);
    zlayquantity* b = layout_quantity_at(l, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->number_up, 4);
    EXPECT_EQ(a->run, 500);
    EXPECT_EQ(a->run_fixed, 1);
    EXPECT_FLOAT_EQ(a->positions[2].x, 250.0f);
    EXPECT_EQ(a->positions[2].rotated, 1);
    EXPECT_EQ(b->run, 300);
    EXPECT_FLOAT_EQ(b->sheet_width, 800.0f);
    EXPECT_EQ(l->orders[1], 600);
    EXPECT_EQ(l->run_fixed[0], 1);

    var_delete(d_, "LAYMQ.");
    msgcode_clear();
    layout_quantity_layouts_write(d_);
    float v = 0.0f;
    EXPECT_TRUE(var_get_real(d_, "LAYMQ.Q1.NUP", &v));
    EXPECT_FLOAT_EQ(v, 4.0f);
    EXPECT_TRUE(var_get_real(d_, "LAYMQ.Q2.RUN", &v));
    EXPECT_FLOAT_EQ(v, 300.0f);
    EXPECT_TRUE(var_get_real(d_, "LAYMQ.Q1.X3", &v));
    EXPECT_FLOAT_EQ(v, 250.0f);
    EXPECT_TRUE(var_get_real(d_, "LAYMQ.ILAY", &v));
    EXPECT_FLOAT_EQ(v, 2.0f);

    var_set_real(d_, "LAYMQ.Q2.NUP", 0);
    EXPECT_EQ(layout_quantity_layouts_load(d_), 0);
    var_set_real(d_, "LAYMQ.Q2.NUP", 2);
    var_set_real(d_, "LAYMQ.NQUANT", 1);
    l->quantity_count = 1;
    EXPECT_EQ(layout_quantity_layouts_load(d_), 0);
    EXPECT_EQ(l->quantity_count, 1);
    msgcode_clear();
}

// Small reports: a centre's value by name (0 for none), an item's order
// line, a quantity's figures, and releasing the current layout's fixed run.
TEST_F(Costing, CentreValueOrderAndQuantityReports)
{
    embed("A.KVD", 100, 50, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    zcostcentre* c = zcostcentre_new();
    std::strcpy(c->name, "Press");
    c->value = 3.0f;
    c->sub = zcostcentre_new();
    c->sub->value = 8.0f;
    l->centres = c;
    EXPECT_FLOAT_EQ(costcentre_value(d_, 0, "press"), 3.0f);
    EXPECT_FLOAT_EQ(costcentre_value(d_, 1, "Press"), 8.0f);
    EXPECT_FLOAT_EQ(costcentre_value(d_, 0, "Folder"), 0.0f);
    EXPECT_FLOAT_EQ(costcentre_value(d_, 5, "Press"), 0.0f);

    l->items[1]->previous = 40;
    l->items[1]->on = 0;
    l->items[1]->order = 900;
    int previous = 0, on = 1, order = 0;
    EXPECT_EQ(layout_item_order(d_, 1, &previous, &on, &order), 0);
    EXPECT_EQ(previous, 40);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(order, 900);
    EXPECT_EQ(layout_item_order(d_, 2, &previous, &on, &order), 1);

    l->quantity_count = 2;
    l->orders[1] = 2000;
    l->quantities = zlayquantity_new(d_, 4, 500, 1000, 700);
    l->quantities->free_next = zlayquantity_new(d_, 6, 400, 1000, 700);
    l->items[0]->usable = 1500;
    int run = 0, up = 0;
    float usable = 0, percent = 0;
    EXPECT_EQ(layout_quantity_info(d_, 2, &order, &usable, &percent, &run, &up), 0);
    EXPECT_EQ(order, 2000);
    EXPECT_EQ(run, 400);
    EXPECT_EQ(up, 6);
    EXPECT_FLOAT_EQ(percent, 75.0f);
    EXPECT_EQ(layout_quantity_info(d_, 3, &order, &usable, &percent, &run, &up), 1);

    EXPECT_EQ(layout_release_fixed_run(d_), nullptr);
    l->current_quantity = l->quantities->free_next;
    l->current_quantity->run_fixed = 1;
    EXPECT_EQ(layout_release_fixed_run(d_), l->quantities->free_next);
    EXPECT_EQ(l->quantities->free_next->run_fixed, 0);
}

// Without centre variables the centres are rebuilt from the templates, a
// per-design template with one sub-record per further design; centres read
// from the variables take a template's settings for a design without an
// entry, and the templates then follow the centres read.
TEST_F(Costing, CentresFromTemplates)
{
    sheet_vars(true);
    embed("A.KVD", 100, 50);
    embed("B.KVD", 40, 30);
    zlayout* l = layout_get(d_);
    zcostcentre* t = zcostcentre_new();
    t->type = 4;
    std::strcpy(t->name, "Folder");
    rate(t, RATE_MKRC, "5");
    zcostcentre* t2 = zcostcentre_new();
    std::strcpy(t2->name, "Old");
    t->next = t2;
    l->templates = t;
    msgcode_clear();
    EXPECT_EQ(layout_vars_load(d_), 1);
    ASSERT_NE(l->centres, nullptr);
    EXPECT_EQ(l->centres->type, 4);
    EXPECT_STREQ(l->centres->name, "Folder");
    ASSERT_NE(l->centres->sub, nullptr);
    EXPECT_EQ(l->centres->sub->sub_index, 1);
    EXPECT_EQ(l->centres->sub->sub, nullptr);
    ASSERT_NE(l->centres->next, nullptr);
    EXPECT_STREQ(l->centres->next->name, "Old");

    // One centre in the variables, of type 4, without design entries.
    costcentre_chain_release(&l->centres);
    var_set_real(d_, "CCEN.NCEN", 1);
    var_define(d_, "CCEN.C1.");
    var_set_real(d_, "CCEN.C1.TYPE", 4);
    var_set_string(d_, "CCEN.C1.NAME$", "Folder");
    msgcode_clear();
    EXPECT_EQ(layout_vars_load(d_), 1);
    ASSERT_NE(l->centres, nullptr);
    ASSERT_NE(l->centres->sub, nullptr);
    EXPECT_EQ(l->centres->sub->sub_index, 1);
    ASSERT_NE(l->centres->sub->rates[RATE_MKRC].text, nullptr);
    EXPECT_EQ(l->centres->next, nullptr);
    ASSERT_NE(l->templates, nullptr);
    EXPECT_STREQ(l->templates->name, "Folder");
    EXPECT_EQ(l->templates->next, nullptr);   // "Old" is left over and freed
}

// A centre read from the variables whose designs have no entries takes the
// settings of the kept template of its name (its rates and "USED"), but keeps
// what its own variables say: a template kept as a per-item centre "FLD"
// does not turn the per-design centre "FD" back into one, neither the head
// nor its sub-record, and the head keeps its description. The template then
// follows the centre.
TEST_F(Costing, CentreNamedLikeAKeptTemplateKeepsItsOwnTypeAndNames)
{
    sheet_vars(true);
    embed("A.KVD", 100, 50);
    embed("B.KVD", 40, 30);
    zlayout* l = layout_get(d_);
    zcostcentre* t = zcostcentre_new();
    t->type = 5;
    t->used = 1;
    std::strcpy(t->name, "Folder");
    std::strcpy(t->short_name, "FLD");
    textblk_new("Old folder", 10, &t->description);
    rate(t, RATE_MKRC, "5");
    l->templates = t;
    var_set_real(d_, "CCEN.NCEN", 1);
    var_define(d_, "CCEN.C1.");
    var_set_real(d_, "CCEN.C1.TYPE", 4);
    var_set_string(d_, "CCEN.C1.NAME$", "Folder");
    var_set_string(d_, "CCEN.C1.PVARN$", "FD");
    var_set_string(d_, "CCEN.C1.PVARD$", "Folding");
    msgcode_clear();
    EXPECT_EQ(layout_vars_load(d_), 1);
    const zcostcentre* head = l->centres;
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->sub, nullptr);
    EXPECT_EQ(head->sub->sub, nullptr);
    char text[4097];
    int16_t len = 0;
    textblk_get_max(head->description, text, 4096, &len);
    text[len < 0 ? 0 : len] = '\0';
    EXPECT_STREQ(text, "Folding");
    for (const zcostcentre* s : {head, static_cast<const zcostcentre*>(head->sub)}) {
        EXPECT_EQ(s->type, 4);
        EXPECT_STREQ(s->name, "Folder");
        EXPECT_STREQ(s->short_name, "FD");
        EXPECT_EQ(s->used, 1);
        len = 0;
        textblk_get_max(s->rates[RATE_MKRC].text, text, 4096, &len);
        text[len < 0 ? 0 : len] = '\0';
        EXPECT_STREQ(text, "5");
    }
    EXPECT_EQ(head->sub_index, 0);
    EXPECT_EQ(head->sub->sub_index, 1);
    ASSERT_NE(l->templates, nullptr);
    EXPECT_EQ(l->templates->type, 4);
    EXPECT_STREQ(l->templates->short_name, "FD");

    // A type out of range fails the reading: the centres come back from the
    // template, quietly, and the variable stays as it was.
    costcentre_chain_release(&l->centres);
    var_set_real(d_, "CCEN.C1.TYPE", 6);
    msgcode_clear();
    EXPECT_EQ(layout_vars_load(d_), 1);
    EXPECT_EQ(code(), "      ");
    ASSERT_NE(l->centres, nullptr);
    EXPECT_EQ(l->centres->type, 4);
    EXPECT_STREQ(l->centres->short_name, "FD");
    ASSERT_NE(l->centres->sub, nullptr);
    EXPECT_EQ(l->centres->sub->sub_index, 1);
    EXPECT_EQ(l->centres->next, nullptr);
    EXPECT_EQ(var_get_int_trunc(d_, "CCEN.C1.TYPE"), 6);
}

// Planning one quantity of a design placed 4 up for an order of 1000 with
// 10 percent over-run: the run that reaches 1100 is 1100 / 4 = 275 sheets.
TEST_F(Costing, PlanningFindsTheRunForTheTarget)
{
    embed("A.KVD", 100, 50);
    for (int k = 1; k <= 4; ++k) place("A.KVD", 100 * k, 110.0f * k, 0);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    zcostcentre* press = zcostcentre_new();
    press->type = 2;
    l->centres = press;
    zlayitem* it = l->items[0];
    it->order = 1000;
    it->overrun = 10;
    it->max_overrun = 10;
    it->target = 1100;
    l->run = 100;
    l->quantities = zlayquantity_new(d_, 4, 100, 1000, 700);
    layout_plan_quantity(d_, false, 1);
    EXPECT_EQ(l->current_quantity, l->quantities);
    EXPECT_EQ(l->shown_index, 1);
    EXPECT_EQ(l->run, 275);
    EXPECT_FLOAT_EQ(it->produced, 1100.0f);
    EXPECT_FLOAT_EQ(it->usable, 1100.0f);
    EXPECT_EQ(it->excess, 0);
}

// Planning with the reset flag: the minimum run (100 with one press) is
// weighed against the quantity layout's own run, not the record's run left
// by an earlier quantity. A reset frees a fixed run, and planning then finds
// the run for 1100 pieces 4 up, 275; without one the fixed run stays.
TEST_F(Costing, PlanningResetWeighsTheQuantityLayoutsRun)
{
    embed("A.KVD", 100, 50);
    for (int k = 1; k <= 4; ++k) place("A.KVD", 100 * k, 110.0f * k, 0);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    zcostcentre* press = zcostcentre_new();
    press->type = 2;
    l->centres = press;
    zlayitem* it = l->items[0];
    struct Case {
        int layout_run;    // the quantity layout's run, fixed
        int record_run;    // the record's run before planning
        float produced;    // the first item's produced quantity
        int want_run;
    } cases[] = {
        {100, 500, 400.0f, 275},   // 100 >= 100: reset
        {150, 50, 400.0f, 150},    // 100 < 150 and produced: the fixed run stays
        {150, 50, 0.5f, 275},      // nothing produced yet: reset
    };
    for (const Case& c : cases) {
        it->order = 1000;
        it->overrun = 10;
        it->max_overrun = 10;
        it->target = 1100;
        it->produced = c.produced;
        l->run = c.record_run;
        layquantity_chain_release(&l->quantities);
        l->quantities = zlayquantity_new(d_, 4, c.layout_run, 1000, 700);
        l->quantities->run_fixed = 1;
        l->computed_run = 0;
        layout_plan_quantity(d_, true, 1);
        EXPECT_EQ(l->run, c.want_run) << c.layout_run << " " << c.record_run << " " << c.produced;
        EXPECT_EQ(l->quantities->run, c.want_run) << c.layout_run << " " << c.record_run;
    }
}

}  // namespace
