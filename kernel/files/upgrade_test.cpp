// Tests of the upgrades of older workspaces (rule-type names, tooling
// sections, tack shapes) and of the cursor and current point after a load.

#include "kernel/files/upgrade.h"
#include "kernel/ruletypes/ruletype_names.h"

#include "kernel/files/load_refs.h"
#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/var_access.h"

namespace {

class UpgradeTest : public WsIoTest {
protected:
    void type_name(int n, const char* name)
    {
        char var[32];
        std::snprintf(var, sizeof var, "TYPES.TP%d.", n);
        var_define(doc_, "TYPES.");
        var_define(doc_, var);
        std::snprintf(var, sizeof var, "TYPES.TP%d.NAME$", n);
        ASSERT_EQ(var_set_string(doc_, var, name), 1);
    }
    static std::string name_of(const zitemtree* node)
    {
        std::string s(node->header->name, SECTION_NAME_LEN);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    std::string name_of(int n)
    {
        char var[32], buf[4096];
        std::snprintf(var, sizeof var, "TYPES.TP%d.NAME$", n);
        var_get_string(doc_, var, buf);
        return buf;
    }
};

TEST_F(UpgradeTest, EqualRuleTypeNamesBecomeCopies)
{
    for (int i = 1; i <= 3; ++i)
        type_name(i, "A");
    type_name(4, "Copy1 of A");
    type_name(5, "B");
    var_set_real(doc_, "TYPES.NTYPE", 5.0f);
    ruletype_names_unique(doc_);
    // "Copy1 of A" is taken by type 4, so type 2 skips it.
    EXPECT_EQ(name_of(1), "Copy3 of A");
    EXPECT_EQ(name_of(2), "Copy2 of A");
    EXPECT_EQ(name_of(3), "A");
    EXPECT_EQ(name_of(4), "Copy1 of A");
    EXPECT_EQ(name_of(5), "B");
}

TEST_F(UpgradeTest, ThreeEqualNames)
{
    for (int i = 1; i <= 3; ++i)
        type_name(i, "A");
    var_set_real(doc_, "TYPES.NTYPE", 3.0f);
    ruletype_names_unique(doc_);
    EXPECT_EQ(name_of(1), "Copy2 of A");
    EXPECT_EQ(name_of(2), "Copy1 of A");
    EXPECT_EQ(name_of(3), "A");
}

// Counts and codes of the type table come from the file: values that are no
// counts, or far out of range, change nothing.
TEST_F(UpgradeTest, TypeCountsOutOfRangeChangeNothing)
{
    type_name(1, "A");
    type_name(2, "A");
    var_set_real(doc_, "TYPES.TP1.TCODE", 41.0f);
    var_set_real(doc_, "TYPES.TP1.TACKBR", 1.0f);
    var_set_real(doc_, "TYPES.TP1.GENTP", -6.8e35f);
    var_set_real(doc_, "TYPES.TP1.WIDTH", 0.5f);
    for (float count : {-6.8e35f, 0.5f, std::nanf(""), 3e38f}) {
        var_set_real(doc_, "TYPES.NTYPE", count);
        ruletype_names_unique(doc_);
        tack_settings_upgrade(doc_);
        EXPECT_TRUE(ruletype_name_exists(doc_, "A") == (count > 1.0f)) << count;
        msgcode_clear();
    }
    EXPECT_EQ(name_of(2), "A");
    float code = 0.0f;
    ASSERT_EQ(var_get_real(doc_, "TYPES.TP1.TCODE", &code), 1);
    EXPECT_EQ(code, 41.0f);
}

TEST_F(UpgradeTest, StrippingRuleOfTheFixedDieSectionIsOffsetAndRetyped)
{
    zitemtree* l1 = add_section(doc_, doc_->root, "L1", 100);
    zitemtree* f = add_section(doc_, l1, "FSTRIP", 100);
    zitemtree* so = add_section(doc_, f, "STRIPOUT", 100);
    zitemtree* die = add_section(doc_, so, "DIE", 100);
    zitemtree* fixed = add_section(doc_, die, "FIXED", 100);
    // A counter-clockwise square of rule type 95, pointage 2.
    insert(doc_, fixed, line(100, 95, 0, 0, 10, 0));
    insert(doc_, fixed, line(200, 95, 10, 0, 10, 10));
    insert(doc_, fixed, line(300, 95, 10, 10, 0, 10));
    insert(doc_, fixed, line(400, 95, 0, 10, 0, 0));
    EXPECT_TRUE(sections_upgrade(doc_, 5));
    ASSERT_EQ(code(), "      ");
    std::vector<std::string> d = describe(doc_->root);
    ASSERT_EQ(d.size(), 9u);
    // Every side moved 0.3556 inward and became rule type 175.
    const float o = 0.3556f;
    zitem* lines = nullptr;
    section_item_list(fixed, &lines);
    int n = 0;
    for (zitem* it = lines; it != nullptr; it = it->link, ++n) {
        EXPECT_EQ(it->type, 175);
        const zgeomline_tag& s = item_as_line(it)->seg;
        for (zcoord_tag p : {s.start, s.end}) {
            EXPECT_NEAR(std::min(std::fabs(p.x - o), std::fabs(p.x - (10 - o))), 0.0f, 1e-4);
            EXPECT_NEAR(std::min(std::fabs(p.y - o), std::fabs(p.y - (10 - o))), 0.0f, 1e-4);
        }
        EXPECT_NEAR(s.length, 10 - 2 * o, 1e-4);
    }
    EXPECT_EQ(n, 4);
}

// Level 3 in a guillotine section: the tack line (rule type 18) before the
// square gives a copy of rule type 178 and pointage 1, the square of rule
// type 95 is offset and retyped to 196, and the results go after the
// section's last line (its sub-section at 450) at the next step of 100; the
// stripping offsets grow by the default pointage 2.
TEST_F(UpgradeTest, GuillotineSectionAtLevelThree)
{
    zitemtree* l1 = add_section(doc_, doc_->root, "L1", 100);
    zitemtree* g = add_section(doc_, l1, "GUILL", 100);
    insert(doc_, g, line(50, 18, 20, 20, 30, 20));
    insert(doc_, g, line(100, 95, 0, 0, 10, 0));
    insert(doc_, g, line(200, 95, 10, 0, 10, 10));
    insert(doc_, g, line(300, 95, 10, 10, 0, 10));
    insert(doc_, g, line(400, 95, 0, 10, 0, 0));
    add_section(doc_, g, "X", 450);
    var_define(doc_, "FSTR.");
    var_define(doc_, "MSTRP.");
    var_define(doc_, "MSTRP.AUTO.");
    var_define(doc_, "MSTRP.AUTO.BLK.");
    var_define(doc_, "MSTRP.AUTO.PINS.");
    var_define(doc_, "MSTRP.AUTO.PINS.PIN1.");
    var_set_real(doc_, "FSTR.IOFF", 1.0f);
    var_set_real(doc_, "FSTR.OFF", 2.0f);
    var_set_real(doc_, "MSTRP.AUTO.BLK.OFF", 5.0f);
    var_set_real(doc_, "MSTRP.AUTO.PINS.PIN1.MALE", 1.0f);
    EXPECT_TRUE(sections_upgrade(doc_, 3));
    ASSERT_EQ(code(), "      ");
    zitem* items = nullptr;
    section_item_list(g, &items);
    std::vector<int> lines, types, pointages;
    for (zitem* it = items; it != nullptr; it = it->link) {
        lines.push_back(it->line);
        types.push_back(it->type);
        pointages.push_back(it->pointage);
    }
    EXPECT_EQ(lines, (std::vector<int>{550, 650, 750, 850, 950}));
    EXPECT_EQ(types, (std::vector<int>{178, 196, 196, 196, 196}));
    EXPECT_EQ(pointages[0], 1);
    struct { const char* name; float value; } vars[] = {
        {"FSTR.IOFF", 1.0f + 2 * POINTAGE_MM}, {"MSTRP.AUTO.BLK.OFF", 5.0f - 1.0f + 0.3556f},
        {"FSTR.OFF", 2.0f + 2 * POINTAGE_MM}, {"MSTRP.GLOFF", 2.0f},
        {"MSTRP.AUTO.PINS.PIN1.MALE", 1.0f + 0.7112f},
    };
    for (const auto& v : vars) {
        float got = 0.0f;
        EXPECT_EQ(var_get_real(doc_, v.name, &got), 1) << v.name;
        EXPECT_NEAR(got, v.value, 1e-5) << v.name;
    }
}

// A balance hole of rule type 12 (pointage 2) in ":DIE:RHOLE" is offset by
// 0.3556, retyped to 217 and split: every piece a sub-section "H1", "H2", ...
// at 100, 110, ... of class 1000 holding it.
TEST_F(UpgradeTest, RoundHolesAreSplitIntoSectionsOfTheirOwn)
{
    zitemtree* l1 = add_section(doc_, doc_->root, "L1", 100);
    zitemtree* die = add_section(doc_, l1, "DIE", 100);
    zitemtree* r = add_section(doc_, die, "RHOLE", 100);
    insert(doc_, r, line(100, 12, 0, 0, 10, 0));
    insert(doc_, r, line(200, 12, 10, 0, 10, 10));
    insert(doc_, r, line(300, 12, 10, 10, 0, 10));
    insert(doc_, r, line(400, 12, 0, 10, 0, 0));
    EXPECT_TRUE(sections_upgrade(doc_, 5));
    ASSERT_EQ(code(), "      ");
    for (int k = 1; k <= 4; ++k) {
        int ln = 100 + 10 * (k - 1);
        zitemtree* h = section_find_line(r, ln);
        ASSERT_NE(h, nullptr) << ln;
        ASSERT_NE(h->header, nullptr) << ln;
        EXPECT_EQ(name_of(h), "H" + std::to_string(k));
        EXPECT_EQ(h->header->sclass, 1000);
        zitem* items = nullptr;
        section_item_list(h, &items);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->type, 217);
        EXPECT_EQ(items->link, nullptr);
        EXPECT_NEAR(item_as_line(items)->seg.length, 10 + 2 * 0.3556f, 1e-4);
    }
    EXPECT_EQ(section_find_line(r, 140), nullptr);
}

TEST_F(UpgradeTest, ConversionTableRows)
{
    struct row {
        const char* path;
        int type;
        int sclass;
        int old_type;
        int new_code;
        float offset;   // in pointages (2 here)
    };
    const float x = 2 * POINTAGE_MM;
    const row rows[] = {
        {":DIE:FIXED", 12, 0, 12, 170, -x},       {":DIE:BAL", 7, 0, 7, 218, 0},
        {":FSTRIP:STRIPOUT:DIE:FIXED", 0, 0, 95, 175, -x},
        {":FSTRIP:STRIPIN:H1", 18, 0, 18, 178, 0}, {":FSTRIP:STRIPIN:H1", 95, 0, 95, 176, x},
        {":FSTRIP:X", 94, 0, 94, 179, 0},          {":MSTRIP:Q", 92, 950, 92, 184, -x},
        {":MSTRIP:Q", 92, 952, 92, 187, x},        {":MSTRIP:Q", 92, 0, 92, 190, x},
        {":MSTRIP:STRIPIN:NH", 1, 0, 92, 187, x},  {":GUILL:UPPER:DIE:FIXED", 1, 0, 95, 195, -x},
        {":guill:z", 18, 0, 18, 197, 0},           {":FINGERS:A", 3, 0, 3, 219, 0},
    };
    for (const row& r : rows) {
        int note = 0;
        bool skip = false;
        zsectconv c = section_conv_for(r.path, r.type, 2, r.sclass, &note, &skip);
        EXPECT_TRUE(c.pending) << r.path;
        EXPECT_EQ(c.old_type, r.old_type) << r.path;
        EXPECT_EQ(c.new_code, r.new_code) << r.path;
        EXPECT_NEAR(c.offset, r.offset, 1e-6) << r.path;
    }
    int note = 0;
    bool skip = false;
    EXPECT_FALSE(section_conv_for(":OTHER", 95, 2, 0, &note, &skip).pending);
    section_conv_for(":MSTRIP:GEOM1", 92, 2, 0, &note, &skip);
    EXPECT_TRUE(skip);
}

// A section of class 952 under ":MSTRIP" whose last tooling line is of rule
// type 0 converts in place: rule type 0 becomes 189, 84 becomes 190, 92
// becomes 187 and 95 becomes 185, the last two with pointage 0 and their arcs
// 0.3556 wider in radius about the same centre.
TEST_F(UpgradeTest, AStrippingSectionOfClass952ConvertsInPlace)
{
    zitemtree* l1 = add_section(doc_, doc_->root, "L1", 100);
    zitemtree* m = add_section(doc_, l1, "MSTRIP", 100);
    zitemtree* x = add_section(doc_, m, "X", 100, 952);
    insert(doc_, x, line(100, 84, 0, 0, 10, 0));
    insert(doc_, x, arc(200, 92, 0, 0, 5, 0, 1.5707964f));
    insert(doc_, x, line(300, 95, 0, 0, 0, 10));
    insert(doc_, x, line(400, 0, 20, 0, 30, 0));
    EXPECT_TRUE(sections_upgrade(doc_, 5));
    ASSERT_EQ(code(), "      ");
    struct want { int line, type, pointage; };
    const want wants[] = {{100, 190, 2}, {200, 187, 0}, {300, 185, 0}, {400, 189, 2}};
    for (const want& w : wants) {
        zitemtree* node = section_find_line(x, w.line);
        ASSERT_NE(node, nullptr) << w.line;
        ASSERT_NE(node->item, nullptr) << w.line;
        EXPECT_EQ(node->item->type, w.type) << w.line;
        EXPECT_EQ(node->item->pointage, w.pointage) << w.line;
    }
    const zgeomline_tag& a = item_as_line(section_find_line(x, 200)->item)->seg;
    EXPECT_NEAR(a.radius, 5.3556f, 1e-5);
    EXPECT_NEAR(a.start.x, 5.3556f, 1e-5);
    EXPECT_NEAR(a.end.y, 5.3556f, 1e-5);
    EXPECT_NEAR(a.length, 5.3556f * 1.5707964f, 1e-4);
}

// A guillotine circle's small arcs lose their bridges before the circle is
// offset: arcs of radius 14.9 (below 15) have none once they have grown to
// 15.2556 by the offset of pointage 2.
TEST_F(UpgradeTest, GuillotineArcsBelowRadius15LoseTheirBridgesBeforeTheOffset)
{
    struct { float radius; bool bridged; } cases[] = {{14.9f, false}, {15.1f, true}};
    for (const auto& c : cases) {
        zdoc_tag* d = new_doc("G.KVD");
        zitemtree* l1 = add_section(d, d->root, "L1", 100);
        zitemtree* g = add_section(d, l1, "GUILL", 100);
        zitem* halves[] = {arc(100, 95, 0, 0, c.radius, 0.0f, 3.1415927f),
                           arc(200, 95, 0, 0, c.radius, 3.1415927f, 3.1415927f)};
        for (zitem* it : halves) {
            zbridgework w{};
            w.kind = 1;
            w.count = 2;
            w.width = 3.0f;
            item_bridge_pattern_set(&w, it);
            insert(d, g, it);
        }
        EXPECT_TRUE(sections_upgrade(d, 5));
        ASSERT_EQ(code(), "      ");
        zitem* items = nullptr;
        section_item_list(g, &items);
        ASSERT_NE(items, nullptr) << c.radius;
        for (zitem* it = items; it != nullptr; it = it->link) {
            ASSERT_EQ(it->kind, TLINE);
            EXPECT_EQ(it->type, 196);
            EXPECT_NEAR(item_as_line(it)->seg.radius, c.radius + 2 * POINTAGE_MM, 1e-4);
            zbridgework b{};
            bridge_pattern_of_item(it, &b);
            EXPECT_EQ(b.count > 0, c.bridged) << c.radius;
        }
    }
}

TEST_F(UpgradeTest, AWorkspaceWithoutL1IsLeftAlone)
{
    zitemtree* s = add_section(doc_, doc_->root, "FSTRIP", 100);
    insert(doc_, s, line(100, 95, 0, 0, 10, 0));
    auto before = describe(doc_->root);
    EXPECT_FALSE(sections_upgrade(doc_, 3));
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(describe(doc_->root), before);
}

TEST_F(UpgradeTest, TackShapes)
{
    int type = -1, side = -1;
    // Default die tack of an inch document: a flank of 45 degrees.
    tack_shape(0.046875f, 0.109375f, 0.03125f, 0.0f, &type, &side);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(side, 0);
    tack_shape(1.0f, 1.1f, 1.0f, 0.9f, &type, &side);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(side, 1);
    tack_shape(1.0f, 2.0f, 0.001f, 0.0f, &type, &side);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(side, 0);
}

// Two tack rule types of three are taken out: their codes go to their GENTP
// and their lines get one tack bridge (code type + 10 x side, gap width -
// pointage x 0.3556, at least 0.1); the kept type becomes type 1 with user
// code 41. The tack variables of an inch document ("i") are made from the
// defaults and the older ones, which are deleted.
TEST_F(UpgradeTest, TackRuleTypesBecomeBridgesOfTheirGenericTypes)
{
    var_define(doc_, "TYPES.");
    struct tp { int n; float tcode, tackbr, gentp, width, l, r; const char* name; };
    const tp types[] = {{1, 41, 3, 5, 1, 0.5f, 0.5f, "T1"}, {2, 42, 0, 0, 0, 0, 0, "KEPT"},
                        {3, 43, 2, 6, -1, 1, 0.2f, "T3"}};
    for (const tp& t : types) {
        std::string g = "TYPES.TP" + std::to_string(t.n) + ".";
        var_define(doc_, g.c_str());
        var_set_real(doc_, (g + "TCODE").c_str(), t.tcode);
        var_set_string(doc_, (g + "NAME$").c_str(), t.name);
        if (t.tackbr == 0)
            continue;
        var_set_real(doc_, (g + "TACKBR").c_str(), t.tackbr);
        var_set_real(doc_, (g + "GENTP").c_str(), t.gentp);
        var_set_real(doc_, (g + "WIDTH").c_str(), t.width);
        var_set_real(doc_, (g + "TACKL").c_str(), t.l);
        var_set_real(doc_, (g + "TACKR").c_str(), t.r);
    }
    var_set_real(doc_, "TYPES.NTYPE", 3.0f);
    var_set_string(doc_, "UNI$", "inch");
    var_define(doc_, "FSTR.");
    var_define(doc_, "FSTR.TACK.");
    ASSERT_EQ(var_set_real(doc_, "FSTR.TACK.IND", 3.0f), 1);
    zitemtree* s = add_section(doc_, doc_->root, "A", 100);
    insert(doc_, s, line(100, 41, 0, 0, 10, 0, 2));
    insert(doc_, s, line(200, 42, 0, 0, 10, 0, 2));
    insert(doc_, s, line(300, 43, 0, 0, 10, 0, 3));
    EXPECT_EQ(tack_settings_upgrade(doc_), 1);
    ASSERT_EQ(code(), "      ");
    float v = 0.0f;
    ASSERT_EQ(var_get_real(doc_, "TYPES.NTYPE", &v), 1);
    EXPECT_EQ(v, 1.0f);
    ASSERT_EQ(var_get_real(doc_, "TYPES.TP1.TCODE", &v), 1);
    EXPECT_EQ(v, 41.0f);
    EXPECT_EQ(name_of(1), "KEPT");
    EXPECT_FALSE(var_exists(doc_, "TYPES.TP2."));
    msgcode_clear();
    // line, new code, bridge shape, gap (0 for none)
    struct want { int line, type, shape; float gap; };
    const want wants[] = {{100, 5, 3, 1.0f - 2 * 0.3556f}, {200, 41, -1, 0.0f}, {300, 6, 22, 0.1f}};
    for (const want& w : wants) {
        zitemtree* node = section_find_line(s, w.line);
        ASSERT_NE(node, nullptr) << w.line;
        zitem* it = node->item;
        ASSERT_NE(it, nullptr) << w.line;
        EXPECT_EQ(it->type, w.type) << w.line;
        zbridgework b{};
        bridge_pattern_of_item(it, &b);
        if (w.shape < 0) {
            EXPECT_EQ(b.count, 0) << w.line;
            continue;
        }
        EXPECT_EQ(b.kind, 1) << w.line;
        EXPECT_EQ(b.count, 1) << w.line;
        EXPECT_EQ(b.side, w.shape) << w.line;
        EXPECT_NEAR(b.width, w.gap, 1e-5) << w.line;
    }
    struct var { const char* name; float value; } vars[] = {
        {"TACK.DIE.TKDIS", 10.0f},           {"TACK.STRIP.INTR.TKDIS", 3.0f}, {"TACK.STRIP.AHOLE.TKDIS", 3.0f},
        {"TACK.STRIP.EXTR.TKDIS", 10.0f},    {"TACK.BLK.EXTR.TKDIS", 10.0f},  {"TACK.DIE.TWID", 0.046875f},
        {"TACK.DIE.TYPE", 3.0f},             {"TACK.DIE.SIDE", 0.0f},         {"TACK.STRIP.EXTR.TYPE", 3.0f},
        {"TACK.BLK.INTR.TWID", 0.046875f},   {"TACK.BLK.INTR.TYPE", 3.0f},    {"TACK.BLK.INTR.SIDE", 0.0f},
    };
    for (const var& x : vars) {
        float got = -1.0f;
        EXPECT_EQ(var_get_real(doc_, x.name, &got), 1) << x.name;
        EXPECT_NEAR(got, x.value, 1e-5) << x.name;
    }
    msgcode_clear();
    EXPECT_FALSE(var_exists(doc_, "FSTR.TACK.IND"));
    msgcode_clear();
}

// ---- Cursor and current point

class CursorTest : public WsIoTest {
protected:
    void SetUp() override
    {
        WsIoTest::SetUp();
        view_init(&view_);
        current_view_set(&view_);
    }
    void TearDown() override
    {
        current_view_set(nullptr);
        view_reset(&view_);
        WsIoTest::TearDown();
    }
    zview_tag view_{};
};

TEST_F(CursorTest, CursorGoesToTheNextStepAfterTheLastLine)
{
    const std::pair<int, int> cases[] = {{250, 300}, {300, 400}, {29950, 30000}, {30000, 0}, {0, 100}};
    for (auto c : cases) {
        zdoc_tag* d = new_doc("C.KVD");
        if (c.first > 0)
            insert(d, d->root, line(c.first, 1, 0, 0, 3, 4));
        view_.default_step = 100;
        document_cursor_to_end(d, &view_);
        EXPECT_EQ(view_.cur_line, c.second) << "last line " << c.first;
        EXPECT_EQ(view_.line_mode, c.second != 0 ? 1 : 0) << "last line " << c.first;
    }
}

TEST_F(CursorTest, CurrentPointFollowsTheLastItem)
{
    insert(doc_, doc_->root, line(100, 1, 0, 0, 3, 4));
    insert(doc_, doc_->root, arc(200, 1, 0, 0, 5, 0.0f, 1.5707964f));
    view_.default_step = 100;
    workspace_refs_reset(doc_, &view_);
    EXPECT_EQ(view_.cur_line, 300);
    EXPECT_NEAR(view_.cur_point.x, 0.0f, 1e-5);
    EXPECT_NEAR(view_.cur_point.y, 5.0f, 1e-5);
    // The tangent at the end of a counter-clockwise quarter arc points along -x.
    EXPECT_NEAR(std::fabs(view_.cur_dir), 3.1415927f, 1e-4);
    EXPECT_NEAR(view_.cur_size, 5.0f * 1.5707964f, 1e-4);

    zdoc_tag* t = new_doc("T.KVD");
    insert(t, t->root, text(100, "abc", 7, 8));
    document_cursor_to_end(t, &view_);
    EXPECT_FLOAT_EQ(view_.cur_point.x, 7.0f);
    EXPECT_FLOAT_EQ(view_.cur_dir, 0.25f);
    EXPECT_FLOAT_EQ(view_.cur_size, 2.5f);
}

TEST_F(CursorTest, EmptyNamedDocumentAndReferencedDesigns)
{
    zdoc_tag* d = new_doc("");
    itemtree_free(&d->root);
    doc_init_empty_named(d, "EMPTY.KVD");
    EXPECT_STREQ(d->name, "EMPTY.KVD");
    ASSERT_NE(d->root, nullptr);
    EXPECT_EQ(d->open, 1);
    EXPECT_EQ(view_.cur_line, 100);

    EXPECT_EQ(workspace_load_referenced(doc_, "NONE.KVD", false), nullptr);
    EXPECT_EQ(code(), "UFANEX");
    msgcode_clear();
    EXPECT_EQ(doc_->next, nullptr);
}

// A design placed by a loaded design but missing from the disk stays in the
// chain without its root; asking for it again fails with "UFANEX" and leaves
// it there for the design that places it.
TEST_F(CursorTest, ADesignThatFailsToLoadAgainStaysForTheDesignPlacingIt)
{
    zdoc_tag* c = new_doc("C.KVD");
    insert(c, c->root, line(100, 1, 0, 0, 10, 0));
    workspace_save(c, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
    zdoc_tag* b = new_doc("B.KVD");
    add_placed(b, b->root, "P", 100, "C.KVD", ztransform_tag{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f});
    workspace_save(b, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(std::remove(path("C.KVD").c_str()), 0);

    zdoc_tag* loaded = workspace_load_referenced(doc_, "B.KVD", false);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(code(), "      ");
    zitemtree* p = section_find_line(loaded->root, 100);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->header, nullptr);
    ASSERT_NE(p->header->placement, nullptr);
    zdoc_tag* placed = p->header->placement->doc;
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->root, nullptr);

    EXPECT_EQ(workspace_load_referenced(doc_, "C.KVD", false), nullptr);
    EXPECT_EQ(code(), "UFANEX");
    msgcode_clear();
    EXPECT_EQ(doc_find_by_name(doc_, "C.KVD"), placed);
    EXPECT_EQ(placed->root, nullptr);
}

// A flat list of the items of a file: lines always, texts and dimensions
// from mode 1 on, and then the file's rule types go into the current
// document so that the codes of the list stay valid: the file's 41 (a perf
// of 3 and 3) is not the document's 41 (1 and 1), so it is added as 42 and
// the file's line takes 42. Mode 0 of a file of texts only gives nothing.
TEST_F(UpgradeTest, FileItemListsBringTheirRuleTypes)
{
    auto perf = [](zdoc_tag* d, const char* name, float cut_gap) {
        var_define(d, "TYPES.");
        var_define(d, "TYPES.TP1.");
        msgcode_clear();
        var_set_string(d, "TYPES.TP1.NAME$", name);
        var_set_real(d, "TYPES.TP1.GENTP", 5.0f);
        var_set_real(d, "TYPES.TP1.TCODE", 41.0f);
        var_set_real(d, "TYPES.TP1.CUT", cut_gap);
        var_set_real(d, "TYPES.TP1.GAP", cut_gap);
        var_set_real(d, "TYPES.TP1.LAND", 0.0f);
        var_set_real(d, "TYPES.NTYPE", 1.0f);
    };
    zdoc_tag* src = new_doc("SRC.KVD");
    perf(src, "WIDE", 3.0f);
    insert(src, src->root, line(100, 41, 0, 0, 10, 0));
    insert(src, src->root, text(200, "A", 5, 5));
    workspace_save(src, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");
    zdoc_tag* texts = new_doc("TEXTS.KVD");
    insert(texts, texts->root, text(100, "B", 5, 5));
    workspace_save(texts, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");
    perf(doc_, "PERF", 1.0f);
    current_doc_set(doc_);

    EXPECT_EQ(file_read_item_list_plain("TEXTS.KVD"), nullptr);
    zitem* list = file_read_item_list("SRC.KVD", 1);
    ASSERT_EQ(code(), "      ");
    ASSERT_NE(list, nullptr);
    int lines = 0, texts_seen = 0;
    for (zitem* it = list; it != nullptr; it = it->link) {
        if (it->kind == TLINE) {
            ++lines;
            EXPECT_EQ(it->type, 42);
        }
        texts_seen += it->kind == TPLOTTEXT;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(texts_seen, 1);
    itemlist_free(&list);
    float v = 0.0f;
    ASSERT_EQ(var_get_real(doc_, "TYPES.NTYPE", &v), 1);
    EXPECT_EQ(v, 2.0f);
    ASSERT_EQ(var_get_real(doc_, "TYPES.TP2.TCODE", &v), 1);
    EXPECT_EQ(v, 42.0f);
}

}  // namespace
