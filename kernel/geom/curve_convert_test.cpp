// Tests of bezier-to-arc conversion and flat arcs.

#include "kernel/geom/curve_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/geom_test_fixture.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

zitem* bezier(zcoord_tag a, zcoord_tag b, zcoord_tag c, zcoord_tag d, int16_t type = 9)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* z = item_as_bezier(it);
    z->type = type;
    z->start = a;
    z->control1 = b;
    z->control2 = c;
    z->end = d;
    return it;
}

TEST(BezierToArcs, StraightBeziersBecomeOneLine)
{
    zitem* list = bezier({0, 0}, {1, 0}, {2, 0}, {3, 0});
    itemlist_append(&list, bezier({0, 0}, {0, 0}, {5, 5}, {5, 5}, 12));
    itemlist_beziers_to_arcs(nullptr, &list);
    ASSERT_EQ(itemlist_count(list), 2);
    const zgeomline_tag& a = item_as_line(list)->seg;
    EXPECT_LT(a.radius, 0.0f);
    EXPECT_EQ(a.start.x, 0.0f);
    EXPECT_EQ(a.end.x, 3.0f);
    EXPECT_EQ(list->link->kind, TLINE);
    EXPECT_EQ(list->link->type, 12);
    itemlist_free(&list);
}

TEST(BezierToArcs, QuarterCircleGivesAFewSmoothArcs)
{
    const float k = 0.552285f * 10.0f;
    zitem* list = bezier({10, 0}, {10, k}, {k, 10}, {0, 10});
    itemlist_beziers_to_arcs(nullptr, &list);
    int n = itemlist_count(list);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 30);
    for (zitem* it = list; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_NEAR(point_dist(s.centre.x, s.centre.y, 0, 0), 0.0f, 0.1f);
        EXPECT_NEAR(s.radius, 10.0f, 0.1f);
        if (it->link != nullptr)
            EXPECT_TRUE(point_same(&s.end, &item_as_line(it->link)->seg.start));
    }
    itemlist_free(&list);
}

TEST(FlatArcs, NearlyStraightArcsBecomeLines)
{
    struct { float r; float sweep; bool line; } cases[] = {
        {1.0f, 0.1f, true}, {1.0f, 0.3f, false}, {0.004f, 3.14159f, true}};
    for (auto c : cases) {
        zitem* it = item_new_line_xy(0, 0, 1, 0);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.radius = c.r;
        s.sweep = c.sweep;
        s.length = c.r * c.sweep;
        item_flat_arc_to_line(it);
        EXPECT_EQ(s.radius < 0.0f, c.line) << c.r << " " << c.sweep;
        item_free(&it);
    }
}

}  // namespace

namespace {

class BridgeModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridge_pattern_hash_init();
        doc = doc_new();
    }
    void TearDown() override { doc_free(doc); }
    zdoc_tag* doc = nullptr;
};

// Bridge counts of the pieces, in order.
std::vector<int> piece_bridges(const zitem* list)
{
    std::vector<int> out;
    for (const zitem* it = list; it != nullptr; it = it->link)
        out.push_back(geomtest::bridges_of(it).count);
    return out;
}

TEST_F(BridgeModeTest, PassesOfOneThreeAndNinePieces)
{
    struct mode_case {
        zcoord_tag p1, p2, p3;
        std::vector<int> bridges;
    } cases[] = {
        {{2, 4}, {9, 5}, {12, 4}, {1, 1, 1}},                    // the second pass holds
        {{3, 8}, {9, -6}, {12, 2}, {0, 1, 0, 0, 1, 0, 0, 1, 0}},  // the third pass holds
    };
    for (const mode_case& c : cases) {
        zcoord_tag p0{0, 0};
        zitem* pieces = bezier_to_arcs(doc, 0.0635f, 3, 2, 1, 0, &p0, &c.p1, &c.p2, &c.p3);
        geomtest::list_holder h(pieces);
        EXPECT_EQ(piece_bridges(pieces), c.bridges);
        // The bridge width follows the curve's length, capped by the piece.
        for (const zitem* it = pieces; it != nullptr; it = it->link) {
            zbridgework w = geomtest::bridges_of(it);
            if (w.count > 0)
                EXPECT_LE(w.width, 0.8f * item_as_line(it)->seg.length);
        }
    }
    // A curve close enough to one arc keeps a single piece with all three bridges.
    const float k = 0.552285f * 10.0f;
    zcoord_tag a{10, 0}, b{10, k}, c{k, 10}, d{0, 10};
    geomtest::list_holder one(bezier_to_arcs(doc, 0.0635f, 3, 2, 1, 0, &a, &b, &c, &d));
    EXPECT_EQ(piece_bridges(one.list), std::vector<int>{3});
    // Without a document there are no bridges to lay.
    geomtest::list_holder plain(bezier_to_arcs(nullptr, 0.0635f, 3, 2, 1, 0, &a, &b, &c, &d));
    EXPECT_EQ(piece_bridges(plain.list), std::vector<int>{0});
}

TEST(ConvertBeziers, ExportedToleranceFollowsTheChord)
{
    struct chord_case {
        float scale;
        float tolerance;
    } cases[] = {{0.25f, 0.03175f}, {1.0f / 24, 0.01f}, {1.0f, 0.0635f}};
    for (const chord_case& c : cases) {
        // An S-curve of chord 12 * scale.
        const float s = c.scale;
        zcoord_tag p0{0, 0}, p1{3 * s, 8 * s}, p2{9 * s, -6 * s}, p3{12 * s, 0};
        zitem* list = bezier(p0, p1, p2, p3);
        itemlist_beziers_to_arcs_ex(nullptr, true, &list);
        geomtest::list_holder got(list);
        geomtest::list_holder want(bezier_to_arcs(nullptr, c.tolerance, 0, 0, 9, 0, &p0, &p1, &p2, &p3));
        ASSERT_EQ(itemlist_count(got.list), itemlist_count(want.list)) << s;
        for (const zitem *g = got.list, *w = want.list; g != nullptr; g = g->link, w = w->link)
            EXPECT_EQ(item_as_line(g)->seg.end.x, item_as_line(w)->seg.end.x);
    }
}

}  // namespace

namespace {

class TackBridgeTest : public VarDocTest {
protected:
    void SetUp() override
    {
        VarDocTest::SetUp();
        bridge_pattern_hash_init();
        doc_bridge_table_init(doc());
        const std::pair<const char*, float> members[] = {
            {"TYPES.TP1.TCODE", 45}, {"TYPES.TP1.TACKBR", 5}, {"TYPES.TP1.WIDTH", 1},
            {"TYPES.TP1.BURNTP", 1}, {"TYPES.TP1.GENTP", 2},  {"TYPES.NTYPE", 1},
        };
        for (const char* record : {"TYPES.", "TYPES.TP1."}) {
            var_define(doc(), record);
            msgcode_clear();
        }
        for (const auto& m : members) {
            var_define(doc(), m.first);
            msgcode_clear();
            ASSERT_EQ(var_set_real(doc(), m.first, m.second), 1) << m.first;
        }
    }
    void TearDown() override
    {
        ruletypes_table_free(doc());
        VarDocTest::TearDown();
    }
};

TEST_F(TackBridgeTest, MiddlePieceKeepsTheCodeAndCountsStayOdd)
{
    ASSERT_NE(rule_type_find(doc(), 45), nullptr);
    const zcoord_tag p0{0, 0}, p1{3, 8}, p2{9, -6}, p3{12, 2};
    for (float tol : {0.0635f, 0.02f, 0.01f}) {
        geomtest::list_holder pieces(bezier_to_arcs(doc(), tol, 0, 2, 45, 0, &p0, &p1, &p2, &p3));
        int n = itemlist_count(pieces.list);
        EXPECT_EQ(n % 2, 1) << tol;
        int i = 1;
        for (const zitem* it = pieces.list; it != nullptr; it = it->link, ++i)
            EXPECT_EQ(it->type, i == (n + 1) / 2 ? 45 : 2) << tol << " piece " << i;
    }
    // Another user type is not typed.
    geomtest::list_holder plain(bezier_to_arcs(doc(), 0.0635f, 0, 2, 46, 0, &p0, &p1, &p2, &p3));
    for (const zitem* it = plain.list; it != nullptr; it = it->link)
        EXPECT_EQ(it->type, 46);
}

TEST_F(TackBridgeTest, DegenerateCurveInBridgeModeGetsAutomaticBridges)
{
    rule_type_class_init();
    const zcoord_tag p0{0, 0}, p3{100, 0};
    geomtest::list_holder line(bezier_to_arcs(doc(), 0.0635f, 3, 2, 1, 0, &p0, &p0, &p3, &p3));
    ASSERT_EQ(itemlist_count(line.list), 1);
    EXPECT_EQ(geomtest::bridges_of(line.list).count, 2);
}

}  // namespace
