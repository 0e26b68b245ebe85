// SHORTCRE: the LENgth form and the sorting of a section's creases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/tooling/short_creases.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class ShortCreaseTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->kind = DOC_DESIGN;
        d_->in_use = 1;
        sec_ = add_section(d_->root, "D", 29000);
        // The document's window shows every line of it.
        filter_remove_key(CK_LINES, &doc_->GetZView()->filter);
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    static std::vector<zitem*> items(zitemtree* section)
    {
        std::vector<zitem*> out;
        section_entries_each(section, [&](zitemtree* n) {
            if (n->kind == TREE_LEAF)
                out.push_back(n->item);
            return true;
        });
        return out;
    }
    // The gaps of a line's pattern: (centre, width) of its bridges and of its nicks.
    struct Gaps {
        std::vector<std::pair<float, float>> bridges, nicks;
    };
    static Gaps gaps(const zitem* it)
    {
        Gaps g;
        zbridgework* w = new zbridgework{};
        bridge_work_explicit(it, w);
        for (int i = 0; i < w->count; ++i)
            g.bridges.push_back({w->pos[i], w->per_width ? w->widths[i] : w->width});
        for (int i = 0; i < w->value_count; ++i)
            g.nicks.push_back({w->values[i], w->per_width ? w->value_widths[i] : w->width2});
        delete w;
        return g;
    }
    static void expect_gaps(const std::vector<std::pair<float, float>>& got,
                            const std::vector<std::pair<float, float>>& want, const std::string& what)
    {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, want[i].first, 1e-4f) << what << " centre " << i;
            EXPECT_NEAR(got[i].second, want[i].second, 1e-4f) << what << " width " << i;
        }
    }
    zitem* line_at(zitemtree* section, int line)
    {
        zitemtree* n = section_find_line(section, line);
        return n != nullptr ? n->item : nullptr;
    }
    zitem* crease(int line, float x0, float y0, float x1, float y1, int pointage = 2)
    {
        add_line(d_, sec_, line, x0, y0, x1, y1, 2);
        zitem* it = line_at(sec_, line);
        it->pointage = static_cast<int16_t>(pointage);
        return it;
    }
    // A channel outline 1 wide around the crease's start in section "CH" at
    // line 900: the cap (type 101) at x = cap, the sides (type 100) to x = to,
    // closed there by a line of type 99.
    zitemtree* channel_at(float cap, float to)
    {
        zitemtree* ch = add_section(sec_, "CH", 900);
        const float pts[4][2] = {{cap, -0.5f}, {to, -0.5f}, {to, 0.5f}, {cap, 0.5f}};
        const int types[4] = {100, 99, 100, 101};
        for (int i = 0; i < 4; ++i)
            add_line(d_, ch, 100 * (i + 1), pts[i][0], pts[i][1], pts[(i + 1) % 4][0], pts[(i + 1) % 4][1], types[i]);
        return ch;
    }
    zitemtree* sec_ = nullptr;
};

TEST_F(ShortCreaseTest, LengthFormTrimsCreasesAndSortsTheRest)
{
    add_line(d_, sec_, 100, 0, 0, 5, 0, 2);     // 5 long: 2 x 3 > 5, unchanged
    add_line(d_, sec_, 200, 0, 10, 10, 10, 2);  // 10 long: 3 to 7 remains
    add_line(d_, sec_, 300, 0, 20, 40, 20, 1);  // a cut
    add_line(d_, sec_, 400, 0, 30, 40, 30, 223);  // not a crease of the sorting: stays with the others
    zitemtree* sub = add_section(sec_, "SUB", 500);
    add_line(d_, sub, 100, 0, 0, 10, 0, 2);
    ASSERT_EQ(run("SHORTCRE LENgth 3 SECtion :D"), "      ");

    zitemtree* creases = section_find_child(d_, sec_, "CREASES");
    zitemtree* others = section_find_child(d_, sec_, "OTHERS");
    ASSERT_NE(creases, nullptr);
    ASSERT_NE(others, nullptr);
    EXPECT_EQ(section_find_line(sec_, 200), creases);
    EXPECT_EQ(section_find_line(sec_, 100), others);

    auto c = items(creases);
    ASSERT_EQ(c.size(), 2u);
    const zgeomline_tag& a = item_as_line(c[0])->seg;
    EXPECT_NEAR(a.start.x, 0, 1e-5f);
    EXPECT_NEAR(a.end.x, 5, 1e-5f);
    const zgeomline_tag& b = item_as_line(c[1])->seg;
    EXPECT_NEAR(b.start.x, 3, 1e-5f);
    EXPECT_NEAR(b.end.x, 7, 1e-5f);
    EXPECT_NEAR(b.length, 4, 1e-5f);

    auto o = items(others);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0]->type, 1);
    EXPECT_EQ(o[1]->type, 223);
    EXPECT_EQ(section_find_line(others, 500), sub) << "sub-sections go with the others";
}

TEST_F(ShortCreaseTest, TrimToZeroAndArcs)
{
    zitem* line = line_item(1, 0, 0, 5, 0, 2);
    crease_trim_ends(line, 2.5f);
    EXPECT_NEAR(item_as_line(line)->seg.length, 0, 1e-5f);
    EXPECT_NEAR(item_as_line(line)->seg.start.x, 2.5f, 1e-5f);
    EXPECT_NEAR(item_as_line(line)->seg.end.x, 2.5f, 1e-5f);
    item_free(&line);

    // A half circle of radius 10 loses 2 of arc length at each end.
    zitem* arc = line_item(2, 10, 0, -10, 0, 2);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.centre = {0, 0};
    s.radius = 10;
    s.sweep = 3.14159265f;
    s.length = 31.4159265f;
    crease_trim_ends(arc, 2.0f);
    EXPECT_NEAR(item_as_line(arc)->seg.length, 27.4159265f, 1e-3f);
    EXPECT_NEAR(item_as_line(arc)->seg.start.x, 10 * std::cos(0.2f), 1e-3f);
    item_free(&arc);
}

TEST_F(ShortCreaseTest, SplitWithoutSectionChangesNothing)
{
    zitemtree* t = nullptr;
    zitemtree* o = nullptr;
    EXPECT_FALSE(crease_section_split(nullptr, &t, &o, 2, "CREASES"));
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(o, nullptr);
}

TEST_F(ShortCreaseTest, DocumentFormWidthsFromOptionsCaliperAndThickness)
{
    struct Case {
        const char* options;
        float bridge;   // at each end; 0 none
        float nick;
    } cases[] = {
        {"BRIWIDTH 1", 1.0f, 0.0f},
        {"NICKWIDTH 0.5 TIMes 1 0", 0.9f, 0.9f},
        {"NICKWIDTH 0.5 TIMes 1 1", 1.6112f, 1.6112f},   // pointage 2: 0.7112 thick
        {"NICKWIDTH 0.5", 0.5f, 0.5f},
        {"BRIWIDTH 1 NICKWIDTH 0.5 TIMes 1 0", 1.0f, 0.9f},
        // LENgths is the nick base but does not choose the mode: without
        // BRIWIDTH and NICKWIDTH it is mode 0, which sets no bridge.
        {"LENgths 0.5 TIMes 1 0", 0.0f, 0.9f},
        {"BRIWIDTH 1 LENgths 0.5 TIMes 1 0", 1.0f, 0.9f},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        ASSERT_EQ(run("SET CAL=0.4"), "      ");
        zitem* k = crease(100, 0, 0, 40, 0);
        add_line(d_, sec_, 200, 60, -10, 60, 10, 1);   // a cut elsewhere changes nothing here
        ASSERT_EQ(run(std::string("SHORTCRE ") + c.options), "      ") << c.options;
        const Gaps g = gaps(k);
        std::vector<std::pair<float, float>> b, n;
        if (c.bridge > 0)
            b = {{0.5f * c.bridge, c.bridge}, {40 - 0.5f * c.bridge, c.bridge}};
        if (c.nick > 0)
            n = {{0.5f * c.nick, c.nick}, {40 - 0.5f * c.nick, c.nick}};
        expect_gaps(g.bridges, b, std::string(c.options) + " bridges");
        expect_gaps(g.nicks, n, std::string(c.options) + " nicks");
        EXPECT_NEAR(item_as_line(k)->seg.length, 40, 1e-5f) << "the crease keeps its length";
        EXPECT_TRUE(gaps(line_at(sec_, 200)).bridges.empty()) << "cuts are not touched";
    }
}

TEST_F(ShortCreaseTest, DocumentFormTreatsBothEndsAtACutAcrossTheMiddle)
{
    zitem* k = crease(100, 0, 0, 100, 0);
    add_line(d_, sec_, 200, 50, -10, 50, 10, 1);
    ASSERT_EQ(run("SHORTCRE BRIWIDTH 1"), "      ");
    expect_gaps(gaps(k).bridges, {{0.5f, 1}, {49.5f, 1}, {50.5f, 1}, {99.5f, 1}}, "two runs");
    // Cuts at 30 and 70 make three runs on the one crease line: every end
    // at a cut keeps its gap, also when a later run is treated.
    TearDown();
    SetUp();
    k = crease(100, 0, 0, 100, 0);
    add_line(d_, sec_, 200, 70, -10, 70, 10, 1);
    add_line(d_, sec_, 300, 30, -10, 30, 10, 1);
    ASSERT_EQ(run("SHORTCRE BRIWIDTH 1"), "      ");
    expect_gaps(gaps(k).bridges, {{0.5f, 1}, {29.5f, 1}, {30.5f, 1}, {69.5f, 1}, {70.5f, 1}, {99.5f, 1}},
                "three runs");
    // Creases that cross each other stay whole runs: the pieces between
    // the crossing lie on one longer crease line and join again.
    TearDown();
    SetUp();
    zitem* a = crease(100, 0, 0, 100, 0);
    zitem* b = crease(200, 50, -20, 50, 20);
    ASSERT_EQ(run("SHORTCRE BRIWIDTH 1"), "      ");
    expect_gaps(gaps(a).bridges, {{0.5f, 1}, {99.5f, 1}}, "crossed crease");
    expect_gaps(gaps(b).bridges, {{0.5f, 1}, {39.5f, 1}}, "crossing crease");
}

TEST_F(ShortCreaseTest, DocumentFormRunsFollowConnectedCreasesAndStopAtSharpTurns)
{
    // Two collinear pieces make one run; a third piece turning at right
    // angles starts a run of its own.
    zitem* p1 = crease(100, 0, 0, 60, 0);
    zitem* p2 = crease(200, 60, 0, 100, 0);
    zitem* p3 = crease(300, 100, 0, 100, 30);
    ASSERT_EQ(run("SET GRAIN=0"), "      ");
    ASSERT_EQ(run("SHORTCRE BRIWIDTH 2"), "      ");
    expect_gaps(gaps(p1).bridges, {{1, 2}}, "first piece");
    expect_gaps(gaps(p2).bridges, {{39, 2}}, "second piece");
    expect_gaps(gaps(p3).bridges, {{1, 2}, {29, 2}}, "turned piece");
}

TEST_F(ShortCreaseTest, EndTreatmentSharesGapsAmongThePiecesAlongTheCrease)
{
    zitem* p1 = crease(100, 0, 0, 60, 0);
    zitem* p2 = crease(200, 100, 0, 60, 0);   // runs against the crease
    // A bridge that the first piece had at 30 keeps its place.
    zbridgework* w = new zbridgework{};
    w->kind = 3;
    w->per_width = 1;
    w->count = 1;
    w->pos[0] = 30;
    w->widths[0] = 1;
    w->width = 1;
    bridge_pattern_intern(w, p1);
    delete w;
    zitem* k = line_item(0, 0, 0, 100, 0, 2);
    EXPECT_EQ(crease_ends_apply(d_, k, 6.2f, 0, 2, 3, -1, -1), 2);
    item_free(&k);
    expect_gaps(gaps(p1).bridges, {{1, 2}, {30, 1}}, "first piece");
    expect_gaps(gaps(p2).bridges, {{1.5f, 3}}, "second piece, from its own start at 100");
    EXPECT_TRUE(gaps(p1).nicks.empty());

    // The same along a crease from the other side: the second piece reads
    // its end gap from its own start.
    zitem* p3 = crease(300, 0, 10, 60, 10);
    zitem* p4 = crease(400, 60, 10, 100, 10);
    zitem* k2 = line_item(0, 0, 10, 100, 10, 2);
    crease_ends_apply(d_, k2, 6.2f, 0, 2, 3, -1, -1);
    item_free(&k2);
    expect_gaps(gaps(p3).bridges, {{1, 2}}, "piece 0..60");
    expect_gaps(gaps(p4).bridges, {{38.5f, 3}}, "piece 60..100");
}

TEST_F(ShortCreaseTest, LongSectionPathsAreRefusedBeforeAnythingChanges)
{
    zitemtree* s = sec_;
    for (int i = 0; i < 26; ++i)
        s = add_section(s, "ABCDEFGHIJ", 5000);
    add_line(d_, s, 300, 0, 0, 40, 0, 2);
    zitem* k = line_at(s, 300);
    ASSERT_NE(k, nullptr);
    zitem* near = crease(100, 0, 5, 40, 5);
    EXPECT_EQ(run("SHORTCRE BRIWIDTH 1"), "UITBUF");
    EXPECT_TRUE(gaps(k).bridges.empty());
    (void)near;
}

TEST_F(ShortCreaseTest, PickedEndOptionsAndErrors)
{
    crease(100, 0, 0, 40, 0);
    add_section(sec_, "SUB", 500);
    EXPECT_EQ(run("SHORTCRE (:D,1) NICKWIDTH 0.5"), "UIDMIS");
    EXPECT_EQ(run("SHORTCRE (:D,5) NICKWIDTH 0.5 FROm 1 0"), "UILINV");
    EXPECT_EQ(run("SHORTCRE (:D,7) NICKWIDTH 0.5 FROm 1 0"), "UILNEX");
}

TEST_F(ShortCreaseTest, PickedEndIsTheOneNearerThePointAndTheOtherKeepsItsNick)
{
    zitem* k = crease(100, 0, 0, 40, 0);
    zbridgework* w = new zbridgework{};
    w->kind = 3;
    w->per_width = 1;
    w->value_count = 1;
    w->values[0] = 0.25f;
    w->value_widths[0] = 0.5f;
    w->width2 = 0.5f;
    bridge_pattern_intern(w, k);
    delete w;
    ASSERT_EQ(run("SHORTCRE (:D,1) NICKWIDTH 1 FROm 35 0"), "      ");
    const Gaps g = gaps(k);
    expect_gaps(g.nicks, {{0.25f, 0.5f}, {39.5f, 1}}, "far end treated, start nick kept");
    EXPECT_TRUE(g.bridges.empty()) << "nick only: the bridge stays as it was";
    ASSERT_EQ(run("SHORTCRE (:D,1) BRIWIDTH 2 FROm 5 0"), "      ");
    const Gaps g2 = gaps(k);
    expect_gaps(g2.bridges, {{1, 2}}, "start bridge");
    expect_gaps(g2.nicks, {{0.25f, 0.5f}, {39.5f, 1}}, "bridge only: nicks stay");
}

TEST_F(ShortCreaseTest, PickedGapKeepsTheClearanceFromAnObliqueCut)
{
    const float h = 1.0f;
    struct Case {
        float degrees;
        float e;
    } cases[] = {{90, h}, {30, 2 * h}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        zitem* k = crease(100, 0, 0, 40, 0);
        const float a = c.degrees * 3.14159265f / 180.0f;
        add_line(d_, sec_, 200, -10 * std::cos(a), -10 * std::sin(a), 10 * std::cos(a), 10 * std::sin(a), 1);
        EXPECT_NEAR(crease_gap_to_cut(d_, k, h), c.e, 1e-3f) << c.degrees;
        ASSERT_EQ(run("SHORTCRE (:D,1) NICKWIDTH 1 GAP FROm 2 0"), "      ");
        expect_gaps(gaps(k).nicks, {{0.5f * c.e, c.e}}, "nick at the start");
    }
    // ITEm's line ranges limit the cuts: the 30-degree cut in the section at
    // line 29000 counts only when that line is named.
    struct Limit {
        const char* item;
        float e;
    } limits[] = {{"ITEm 290", 2 * h}, {"ITEm 5", h}};
    for (const Limit& l : limits) {
        TearDown();
        SetUp();
        zitem* k = crease(100, 0, 0, 40, 0);
        const float a = 30 * 3.14159265f / 180.0f;
        add_line(d_, sec_, 200, -10 * std::cos(a), -10 * std::sin(a), 10 * std::cos(a), 10 * std::sin(a), 1);
        ASSERT_EQ(run(std::string("SHORTCRE (:D,1) NICKWIDTH 1 GAP FROm 2 0 ") + l.item), "      ") << l.item;
        expect_gaps(gaps(k).nicks, {{0.5f * l.e, l.e}}, l.item);
    }
    // No cut near: the given width.
    TearDown();
    SetUp();
    zitem* k = crease(100, 0, 0, 40, 0);
    EXPECT_NEAR(crease_gap_to_cut(d_, k, h), h, 1e-6f);
}

TEST_F(ShortCreaseTest, PickedEndMeasuredToTheChannelOutline)
{
    struct Case {
        const char* options;
        float to;        // length of the channel
        float bridge;    // at the start; 0 none
        float nick;
    } cases[] = {
        // GAP 2: the given width plus the way to the middle of the cap (0.5 beyond the end).
        {"NICKWIDTH 1 GAP 2 ITEMREF (:D,9)", 10, 0, 0.5f},
        // Without ITEMREF the outline around the end is found (it holds 31 % of the crease).
        {"NICKWIDTH 1 GAP 2", 20, 0, 0.5f},
        // Without the region, GAP 2 keeps the given width.
        {"NICKWIDTH 1 GAP 2", 10, 0, 1.0f},
        // TIMes' third factor adds the channel's width to the nick, which is the bridge too.
        {"NICKWIDTH 0.5 TIMes 0 0 1 ITEMREF (:D,9)", 10, 1.5f, 1.5f},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        zitem* k = crease(100, 0, 0, 40, 0);
        channel_at(-0.5f, c.to);
        ASSERT_EQ(run(std::string("SHORTCRE (:D,1) ") + c.options + " FROm 1 0"), "      ") << c.options;
        const Gaps g = gaps(k);
        if (c.bridge > 0)
            expect_gaps(g.bridges, {{0.5f * c.bridge, c.bridge}}, c.options);
        else
            EXPECT_TRUE(g.bridges.empty()) << c.options;
        expect_gaps(g.nicks, {{0.5f * c.nick, c.nick}}, c.options);
    }
}

TEST_F(ShortCreaseTest, PickedLengthsMovesTheChannelEnd)
{
    zitem* k = crease(100, 0, 0, 40, 0);
    zitemtree* ch = channel_at(-0.5f, 10);
    ASSERT_EQ(run("SHORTCRE (:D,1) LENgths 1 GAP 2 ITEMREF (:D,9) FROm 1 0"), "      ");
    // The cap moves to 0.5 along the crease; the crease's end gets the width to
    // it and the 0.5 the cap stood beyond the end.
    std::vector<zitem*> lines = items(ch);
    int caps = 0;
    for (const zitem* it : lines) {
        const zgeomline_tag& sg = item_as_line(it)->seg;
        if (std::fabs(sg.start.x - sg.end.x) < 1e-4f && std::fabs(sg.start.x - 0.5f) < 1e-3f)
            ++caps;
        EXPECT_GE(std::min(sg.start.x, sg.end.x), 0.5f - 1e-3f) << "nothing of the outline stays before the new cap";
    }
    EXPECT_EQ(caps, 1);
    const Gaps g = gaps(k);
    expect_gaps(g.nicks, {{0.5f, 1.0f}}, "nick");
    expect_gaps(g.bridges, {{0.5f, 1.0f}}, "bridge, as the end had equal bridge and nick");
}

}  // namespace

TEST_F(ShortCreaseTest, DocumentFormTakesOnlyTheLinesTheViewShows)
{
    // Two creases and a cut across the first, all at the top of the view's
    // section; the view's line ranges decide which of them take part.
    struct Case {
        const char* lines;   // the view's line ranges; null: none
        std::vector<std::pair<float, float>> first, second;
    } cases[] = {
        {"1000..1500", {{0.5f, 1}, {39.5f, 1}}, {}},                            // the cut is not shown either
        {"1000..3000", {{0.5f, 1}, {19.5f, 1}, {20.5f, 1}, {39.5f, 1}}, {{0.5f, 1}, {39.5f, 1}}},
        {"2000", {}, {{0.5f, 1}, {39.5f, 1}}},
        {nullptr, {{0.5f, 1}, {19.5f, 1}, {20.5f, 1}, {39.5f, 1}}, {{0.5f, 1}, {39.5f, 1}}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        const std::string what = c.lines != nullptr ? c.lines : "all lines";
        add_line(d_, d_->root, 1000, 0, 0, 40, 0, 2);
        add_line(d_, d_->root, 2000, 0, 10, 40, 10, 2);
        add_line(d_, d_->root, 3000, 20, -5, 20, 5, 1);
        zview_tag view;
        view_init(&view);
        ASSERT_EQ(view.cur.section, d_->root);
        if (c.lines != nullptr)
            view.filter.criteria = range_list_parse(c.lines, CK_LINES);
        current_view_set(&view);
        zshortcreopts o{};
        o.has_bridge = true;
        o.bridge = 1.0f;
        shortcre_document(d_, o);
        current_view_set(nullptr);
        expect_gaps(gaps(line_at(d_->root, 1000)).bridges, c.first, what + ": first crease");
        expect_gaps(gaps(line_at(d_->root, 2000)).bridges, c.second, what + ": second crease");
        view_reset(&view);
    }
}

// A special crease rule (type 41): a unit of a cut piece 6 long and a crease
// piece 2 long, repeated from the line's start.
class ShortCreaseSpecialTest : public ShortCreaseTest {
protected:
    void SetUp() override
    {
        ShortCreaseTest::SetUp();
        var_define(d_, "TYPES.");
        var_define(d_, "TYPES.TP1.");
        var_define(d_, "TYPES.NTYPE");
        var_set_real(d_, "TYPES.NTYPE", 1.0f);
        const std::pair<const char*, float> members[] = {{"TCODE", 41}, {"GENTP", 5}, {"RULHT", 1}, {"CUT", 6},
                                                         {"GAP", 2},    {"GAPTP", 2}, {"LAND", 0}, {"LANEND", 1}};
        for (const auto& m : members) {
            const std::string name = std::string("TYPES.TP1.") + m.first;
            var_define(d_, name.c_str());
            var_set_real(d_, name.c_str(), m.second);
        }
        var_define(d_, "TYPES.TP1.NAME$");
        var_set_string(d_, "TYPES.TP1.NAME$", "CUTCREASE");
        msgcode_clear();
        rule_type_table_build(d_);
        msgcode_clear();
    }
    void TearDown() override
    {
        ruletypes_table_free(d_);
        ShortCreaseTest::TearDown();
    }
};

TEST_F(ShortCreaseSpecialTest, EndsWhereTheRuleLaysACutGetNoGap)
{
    ASSERT_NE(rule_type_find(d_, 41), nullptr);
    ASSERT_TRUE(crease_type_is(d_, 41));
    // 16 long: cut 0..6, crease 6..8, cut 8..14, crease 14..16; 20 long ends
    // with a cut 16..20 as well.
    struct Case {
        float length;
        const char* options;
        std::vector<std::pair<float, float>> bridges, nicks;
    } cases[] = {
        {16, "BRIWIDTH 1", {{15.5f, 1}}, {}},
        {16, "NICKWIDTH 0.5", {{15.75f, 0.5f}}, {{15.75f, 0.5f}}},
        {20, "BRIWIDTH 1", {}, {}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        const std::string what = std::to_string(c.length) + " " + c.options;
        add_line(d_, sec_, 100, 0, 0, c.length, 0, 41);
        ASSERT_EQ(run(std::string("SHORTCRE ") + c.options), "      ") << what;
        const Gaps g = gaps(line_at(sec_, 100));
        expect_gaps(g.bridges, c.bridges, what + " bridges");
        expect_gaps(g.nicks, c.nicks, what + " nicks");
    }
    // A plain crease beside it keeps both its end gaps.
    TearDown();
    SetUp();
    add_line(d_, sec_, 100, 0, 0, 16, 0, 41);
    zitem* plain = crease(200, 0, 10, 16, 10);
    ASSERT_EQ(run("SHORTCRE BRIWIDTH 1"), "      ");
    expect_gaps(gaps(plain).bridges, {{0.5f, 1}, {15.5f, 1}}, "plain crease");
}

TEST_F(ShortCreaseSpecialTest, ShortRunsOfTheSpecialRuleAreKept)
{
    // Runs under 0.005 long are dropped, unless at least 0.0015 long and
    // lying on a crease of the special rule.
    struct Case {
        int type;
        float length;
        int runs;
    } cases[] = {{2, 0.003f, 0}, {41, 0.003f, 1}, {41, 0.001f, 0}, {2, 0.01f, 1}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        add_line(d_, sec_, 100, 5, 5, 5 + c.length, 5, c.type);
        zshortcreopts o{};
        o.has_bridge = true;
        o.bridge = 1.0f;
        EXPECT_EQ(shortcre_document(d_, o), c.runs) << "type " << c.type << ", " << c.length << " long";
    }
}
