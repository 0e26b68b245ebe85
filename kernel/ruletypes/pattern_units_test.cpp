// Tests of the pattern units of rule types: the pieces of plain, composite,
// staggered, slanted, S-rule, scallop, wave and zigzag units with their
// pattern lengths, and the nicks of waves and zigzags.

#include "kernel/ruletypes/pattern_units.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kernel/geom/point.h"
#include "kernel/core/item.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// Defines one rule type with code 41 as variables of a test document, lets the rule-type table
// build its pattern unit, and compares the unit's line and arc items with worked coordinates. The
// fixture writes the definition and fetches the entry, then flattens its item chain into plain
// pieces or checks the chain's geometry directly. Variables outlive the table, so a test can free
// the table, change one member and look the type up again to get a rebuilt unit. The entry pointer
// belongs to the freed table and must be fetched anew after that.
struct Piece {
    float x0, y0, x1, y1;
    int code;
};

class PatternUnits : public VarDocTest {
protected:
    // The table goes first, while the document it was built from still exists; the base class then
    // tears the document down.
    void TearDown() override
    {
        ruletypes_table_free(doc());
        VarDocTest::TearDown();
    }
    // Defines TYPES.TP1. (code 41) from name=value pairs and gives its entry.
    zruletype* entry(const std::vector<std::pair<std::string, std::string>>& members)
    {
        // Members set by an earlier call stay defined unless the test deletes TYPES.TP1. in
        // between, so a second call can pass just the members that change.
        var_define(doc(), "TYPES.");
        var_define(doc(), "TYPES.TP1.");
        var_define(doc(), "TYPES.NTYPE");
        var_set_real(doc(), "TYPES.NTYPE", 1.0f);
        var_define(doc(), "TYPES.TP1.TCODE");
        var_set_real(doc(), "TYPES.TP1.TCODE", 41.0f);
        char name[64];
        for (const auto& m : members) {
            std::snprintf(name, sizeof name, "TYPES.TP1.%s", m.first.c_str());
            var_define(doc(), name);
            // A trailing $ marks a string variable. Any other value goes through std::stof, which
            // throws on text that is not a number, and back() needs a non-empty name.
            if (m.first.back() == '$')
                var_set_string(doc(), name, m.second.c_str());
            else
                var_set_real(doc(), name, std::stof(m.second));
        }
        msgcode_clear();
        rule_type_table_build(doc());
        return rule_type_find(doc(), 41);
    }
    static std::vector<Piece> pieces(const zruletype* e)
    {
        std::vector<Piece> v;
        // Pieces come out in link order, which is the order the expected lists must use.
        for (zitem* it = e->pattern; it != nullptr; it = it->link) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            v.push_back({s.start.x, s.start.y, s.end.x, s.end.y, it->type});
        }
        return v;
    }
    static void expect_pieces(const zruletype* e, const std::vector<Piece>& want)
    {
        std::vector<Piece> got = pieces(e);
        // The size check guards the indexing below. A failed ASSERT leaves this helper but not the
        // calling test, which runs on.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x0, want[i].x0, 1e-4) << i;
            EXPECT_NEAR(got[i].y0, want[i].y0, 1e-4) << i;
            EXPECT_NEAR(got[i].x1, want[i].x1, 1e-4) << i;
            EXPECT_NEAR(got[i].y1, want[i].y1, 1e-4) << i;
            EXPECT_EQ(got[i].code, want[i].code) << i;
        }
    }
    // Consecutive items meet, and every arc's ends lie on its circle.
    static void expect_consistent(const zruletype* e, bool connected)
    {
        const zitem* prev = nullptr;
        for (zitem* it = e->pattern; it != nullptr; it = it->link) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            // A radius of zero or more marks an arc, a negative one a straight line. Sweep is in
            // radians, so an arc's length is its absolute value times the radius.
            if (s.radius >= 0.0f) {
                EXPECT_NEAR(point_dist(s.start.x, s.start.y, s.centre.x, s.centre.y), s.radius, 1e-3);
                EXPECT_NEAR(point_dist(s.end.x, s.end.y, s.centre.x, s.centre.y), s.radius, 1e-3);
                EXPECT_NEAR(s.length, std::fabs(s.sweep) * s.radius, 1e-3);
            } else {
                EXPECT_NEAR(s.length, point_dist(s.start.x, s.start.y, s.end.x, s.end.y), 1e-4);
            }
            // Callers pass false for nicked units, where neighbouring items are meant to have a
            // gap between them.
            if (connected && prev != nullptr) {
                const zgeomline_tag& p = item_as_line(prev)->seg;
                EXPECT_NEAR(p.end.x, s.start.x, 1e-3);
                EXPECT_NEAR(p.end.y, s.start.y, 1e-3);
            }
            prev = it;
        }
    }
};

TEST_F(PatternUnits, PlainRules)
{
    zruletype* e = entry({{"GENTP", "1"}, {"NAME$", "P"}, {"RULHT", "1"}, {"CUT", "6"}, {"GAP", "2"}, {"LAND", "1"}});
    ASSERT_NE(e, nullptr);
    expect_pieces(e, {{0, 0, 6, 0, 1}});
    EXPECT_EQ(e->pattern_length, 6.0f);
    // The period is CUT + GAP = 6 + 2 = 8, while the pattern length stops at the end of the last
    // piece, 6, as the gap has no item.
    EXPECT_EQ(e->period, 8.0f);
    ruletypes_table_free(doc());
    // CUT 6 and GAP 2 are still set from the first call. With GAPTP 2 the gap becomes a piece of
    // code 2 from 6 to 8, so the pattern length grows to 8.
    e = entry({{"GAPTP", "2"}});
    expect_pieces(e, {{0, 0, 6, 0, 1}, {6, 0, 8, 0, 2}});
    EXPECT_EQ(e->pattern_length, 8.0f);
    // The cut piece's code follows the generation code.
    const std::pair<const char*, int> codes[] = {{"5", 1}, {"255", 4}, {"256", 9}, {"2", 2}, {"4", 4}};  // 4 is stored as 15
    for (const auto& c : codes) {
        ruletypes_table_free(doc());
        e = entry({{"GENTP", c.first}, {"GAPTP", "0"}});
        ASSERT_NE(e->pattern, nullptr);
        EXPECT_EQ(e->pattern->type, c.second) << c.first;
    }
}

TEST_F(PatternUnits, Composites)
{
    zruletype* e = entry({{"MPERF", "13"}, {"WNAME$", "D.KVD"}, {"WIDTH", "0"}, {"LEN1", "5"}, {"TYP1", "1"},
                          {"LEN2", "3"}, {"TYP2", "0"}, {"LEN3", "5"}, {"TYP3", "2"}, {"LANDL", "0.5"}});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, RTK_COMPOSITE);
    // TYP2 is 0, so LEN2 moves the position from 5 to 8 without making an item; the lengths 5 + 3
    // + 5 add up to the period of 13.
    expect_pieces(e, {{0, 0, 5, 0, 1}, {8, 0, 13, 0, 2}});
    EXPECT_EQ(e->gentp, 5);
    EXPECT_EQ(e->period, 13.0f);
    EXPECT_EQ(e->pattern_length, 13.0f);
    EXPECT_EQ(e->p1.real, 0.5f);
    ruletypes_table_free(doc());
    // Without this the LEN and TYP members of the first definition would carry over into the next
    // one.
    var_delete(doc(), "TYPES.TP1.");
    msgcode_clear();
    e = entry({{"MPERF", "13"}, {"WNAME$", "D.KVD"}, {"WIDTH", "0"}});
    // With no LEN members the unit falls back to a single piece of length 10 and code 3, and the
    // period is 10 although MPERF says 13.
    expect_pieces(e, {{0, 0, 10, 0, 3}});
    EXPECT_EQ(e->period, 10.0f);
    EXPECT_EQ(e->gentp, 3);
    // The generation code from the piece types present.
    const struct {
        std::vector<int> types;
        int gentp;
    } cases[] = {
        {{2, 4}, 15}, {{224, 1, 4}, 5}, {{223, 4}, 255}, {{223}, 254}, {{4, 1}, 251}, {{8, 9}, 256}, {{8}, 252}, {{1}, 3},
    };
    for (const auto& c : cases) {
        ruletypes_table_free(doc());
        var_delete(doc(), "TYPES.TP1.");
        msgcode_clear();
        std::vector<std::pair<std::string, std::string>> m = {{"MPERF", "20"}, {"WNAME$", "D"}, {"WIDTH", "0"}};
        int d = 0;
        for (int t : c.types) {
            // Members are numbered from 1, so the count is raised before the names LEN1 and TYP1
            // are formed.
            ++d;
            m.push_back({"LEN" + std::to_string(d), "2"});
            m.push_back({"TYP" + std::to_string(d), std::to_string(t)});
        }
        e = entry(m);
        EXPECT_EQ(e->gentp, c.gentp) << c.types.front();
    }
}

TEST_F(PatternUnits, Perforations)
{
    zruletype* e = entry({{"SPERF", "10"}, {"WIDTH", "2"}, {"CUTLEN", "3"}});
    ASSERT_NE(e, nullptr);
    // Each half period of 5 holds one cut of 3 in its middle, leaving (5 - 3) / 2 = 1 before it: 1
    // to 4 and 6 to 9. The cuts lie half the width, 1, either side of the line.
    expect_pieces(e, {{1, -1, 4, -1, 1}, {6, 1, 9, 1, 1}});
    EXPECT_EQ(e->pattern_length, 9.0f);
    ruletypes_table_free(doc());
    var_delete(doc(), "TYPES.TP1.");
    msgcode_clear();
    // Slanted: c = sqrt(2.5^2 - 1.5^2) = 2 about the offset; a negative width mirrors.
    e = entry({{"EPERF", "10"}, {"WIDTH", "3"}, {"CUTLEN", "5"}, {"OFFSET", "1"}});
    // The cut advances 3 along the rule and 4 across it, from 1 - 2 = -1 to 1 + 2 = 3, which gives
    // the length of 5.
    expect_pieces(e, {{0, -1, 3, 3, 1}});
    EXPECT_EQ(e->pattern_length, 3.0f);
    ruletypes_table_free(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.WIDTH", -3.0f), 1);
    e = rule_type_find(doc(), 41);
    expect_pieces(e, {{0, 1, 3, -3, 1}});
    // Mirroring flips the y values only; the length stays positive at sqrt(3^2 + 4^2) = 5.
    EXPECT_NEAR(item_as_line(e->pattern)->seg.length, 5.0f, 1e-5);
}

TEST_F(PatternUnits, SRulesAndScallops)
{
    zruletype* e = entry({{"SRULE", "8"}, {"WIDTH", "2"}, {"SLEN", "8"}});
    ASSERT_NE(e, nullptr);
    // The two bends meet halfway, at (4, 0), and climb from minus to plus half the width.
    expect_pieces(e, {{0, -1, 4, 0, 1}, {4, 0, 8, 1, 1}});
    expect_consistent(e, true);
    EXPECT_EQ(e->pattern_length, 8.0f);
    ruletypes_table_free(doc());
    var_delete(doc(), "TYPES.TP1.");
    msgcode_clear();
    e = entry({{"SCALOP", "10"}, {"WIDTH", "2"}, {"BLEND", "1"}});
    // Three items must exist before the link->link access below can be followed.
    ASSERT_EQ(pieces(e).size(), 3u);
    expect_consistent(e, true);
    EXPECT_NEAR(item_as_line(e->pattern->link->link)->seg.end.x, 10.0f, 1e-5);
    EXPECT_GT(item_as_line(e->pattern->link)->seg.start.y, 0.0f);
    ruletypes_table_free(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.WIDTH", -2.0f), 1);
    e = rule_type_find(doc(), 41);
    expect_consistent(e, true);
    // The sign of the width picks the side: the middle item starts below the line here, above it
    // before.
    EXPECT_LT(item_as_line(e->pattern->link)->seg.start.y, 0.0f);
}

TEST_F(PatternUnits, Waves)
{
    zruletype* e = entry({{"WAVE", "10"}, {"WIDTH", "2"}});
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(pieces(e).size(), 2u);   // no nick: two arcs
    expect_pieces(e, {{0, 0, 5, 0, 1}, {5, 0, 10, 0, 1}});
    expect_consistent(e, true);
    // This reference points into the table's items, so it must not be used once the table is freed
    // below.
    const zgeomline_tag& first = item_as_line(e->pattern)->seg;
    EXPECT_NEAR(first.centre.x, 2.5f, 1e-4);
    EXPECT_LT(first.sweep, 0.0f);   // over the top, clockwise
    EXPECT_GT(item_as_line(e->pattern->link)->seg.sweep, 0.0f);
    // A nick stops every half wave short of the centre line.
    ruletypes_table_free(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.NICKW", 0.5f), 1);
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.PCUT", 1.0f), 1);
    e = rule_type_find(doc(), 41);
    std::vector<Piece> v = pieces(e);
    ASSERT_EQ(v.size(), 2u);
    // The arcs end at N/2 = 0.25 above the line, and the second half wave starts at the same
    // distance below it. PCUT 1 changes the piece code from 1 to 4.
    EXPECT_NEAR(v[0].y0, 0.25f, 1e-4);
    EXPECT_NEAR(v[0].y1, 0.25f, 1e-4);
    EXPECT_NEAR(v[1].y0, -0.25f, 1e-4);
    EXPECT_EQ(v[0].code, 4);
    EXPECT_EQ(v[1].code, 4);
    expect_consistent(e, false);
    // A crest nick leaves a gap of |N| at the first crest.
    ruletypes_table_free(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.NICKW", -1.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.PCUT", 0.0f), 1);
    e = rule_type_find(doc(), 41);
    v = pieces(e);
    ASSERT_EQ(v.size(), 3u);
    // The crest is at x = 2.5, so a gap of 1 runs from 2 to 3. The first half wave becomes two
    // arcs and the second stays whole, three items in all.
    EXPECT_NEAR(v[0].x1, 2.0f, 1e-4);
    EXPECT_NEAR(v[1].x0, 3.0f, 1e-4);
    EXPECT_NEAR(v[2].x0, 5.0f, 1e-4);
    expect_consistent(e, false);
    // With a negative width the crest-nicked half wave hangs below the line:
    // the arc through (0, 0), (2.5, 1), (5, 0) has its centre at (2.5,
    // -2.625) and radius 3.625, so the cut at x = 2 lies at 0.9653, mirrored
    // to -0.9653; the second half (the whole arc, mirrored, then moved and
    // mirrored again) rises to +1 about a centre at y = -2.625.
    ruletypes_table_free(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.WIDTH", -2.0f), 1);
    e = rule_type_find(doc(), 41);
    v = pieces(e);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0].x1, 2.0f, 1e-4);
    EXPECT_NEAR(v[0].y1, -0.9653f, 1e-3);
    EXPECT_NEAR(v[1].x0, 3.0f, 1e-4);
    EXPECT_NEAR(v[1].y0, -0.9653f, 1e-3);
    EXPECT_NEAR(item_as_line(e->pattern)->seg.centre.y, 2.625f, 1e-3);
    EXPECT_NEAR(item_as_line(e->pattern->link->link)->seg.centre.y, -2.625f, 1e-3);
}

TEST_F(PatternUnits, Zigzags)
{
    zruletype* e = entry({{"ZIGZAG", "8"}, {"WIDTH", "2"}, {"BLEND", "0"}});
    ASSERT_NE(e, nullptr);
    // Crests sit at a quarter and three quarters of the period, x = 2 and x = 6, at half the width
    // above and below the line.
    expect_pieces(e, {{0, 0, 2, 1, 1}, {2, 1, 6, -1, 1}, {6, -1, 8, 0, 1}});
    EXPECT_EQ(e->pattern_length, 8.0f);
    // Blended crests: five connected items, the arcs rounding both crests.
    ruletypes_table_free(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.BLEND", 0.5f), 1);
    e = rule_type_find(doc(), 41);
    std::vector<Piece> v = pieces(e);
    // Three strokes and the two rounding arcs between them.
    ASSERT_EQ(v.size(), 5u);
    expect_consistent(e, true);
    EXPECT_NEAR(v[4].x1, 8.0f, 1e-5);
    // A positive nick stops the strokes N/2 short of the centre line.
    ruletypes_table_free(doc());
    // BLEND has to go back to 0, as the stored 0.5 would still round the crests.
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.BLEND", 0.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.NICKW", 1.0f), 1);
    e = rule_type_find(doc(), 41);
    // The strokes rise or fall 1 in 2, so they reach y = 0.5 at x = 1 and x = 3. The middle stroke
    // is split there and at x = 5, making four pieces.
    expect_pieces(e, {{1, 0.5f, 2, 1, 1}, {2, 1, 3, 0.5f, 1}, {5, -0.5f, 6, -1, 1}, {6, -1, 7, -0.5f, 1}});
    // A negative nick cuts the first crest.
    ruletypes_table_free(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.NICKW", -1.0f), 1);
    e = rule_type_find(doc(), 41);
    // The gap of 1 is centred on the crest at x = 2. Its edges, 1.5 and 2.5, are half a unit away,
    // where the strokes have dropped by 0.25 to 0.75.
    expect_pieces(e, {{0, 0, 1.5f, 0.75f, 1}, {2.5f, 0.75f, 6, -1, 1}, {6, -1, 8, 0, 1}});
    // A negative width mirrors the unit, the nick's line y = N/2 with it.
    ruletypes_table_free(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.WIDTH", -2.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.NICKW", 1.0f), 1);
    e = rule_type_find(doc(), 41);
    expect_pieces(e, {{1, -0.5f, 2, -1, 1}, {2, -1, 3, -0.5f, 1}, {5, 0.5f, 6, 1, 1}, {6, 1, 7, 0.5f, 1}});
}

TEST_F(PatternUnits, Notches)
{
    var_define(doc(), "CAL");
    var_set_real(doc(), "CAL", 0.5f);
    var_define(doc(), "UNI$");
    var_set_string(doc(), "UNI$", "INCH");
    zruletype* e = entry({{"VNOTCH", "0"}, {"VANGLE", "-45"}, {"VSIDE", "1"}});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, RTK_NOTCH);
    EXPECT_EQ(doc()->unit, 25.4f);
    // No width is given, so CAL supplies it: 0.5 inch times 25.4 is 12.7, which is also the y of
    // the piece.
    EXPECT_NEAR(e->width, 12.7f, 1e-4);
    EXPECT_EQ(e->p1.real, 45.0f);
    EXPECT_EQ(e->p2.half[1], 1);
    EXPECT_EQ(e->p3.half[0], 1);
    expect_pieces(e, {{0, 12.7f, 100, 12.7f, 1}});
    ruletypes_table_free(doc());
    // The old members must go, or VNOTCH and VSIDE would still be part of the next definition.
    var_delete(doc(), "TYPES.TP1.");
    var_set_string(doc(), "UNI$", "MM");
    msgcode_clear();
    e = entry({{"HNOTCH", "1"}, {"VANGLE", "45"}, {"WIDTH", "-1"}});
    EXPECT_EQ(doc()->unit, 1.0f);
    EXPECT_EQ(e->p2.half[0], 1);
    EXPECT_NEAR(e->width, 0.5f, 1e-5);   // negative width: y negated, width -y
    ruletypes_table_free(doc());
    var_delete(doc(), "TYPES.TP1.");
    msgcode_clear();
    e = entry({{"RECOMP", "0"}, {"VANGLE", "-1"}});
    EXPECT_EQ(e->kind, RTK_RECOMP);
    // A recompensation notch keeps the sign of its angle, unlike the notch above, where -45 was
    // stored as 45.
    EXPECT_EQ(e->p1.real, -1.0f);
    // The expected width is CAL times a quarter of pi, 0.5 * 0.7854 = 0.3927.
    EXPECT_NEAR(e->width, 0.5f * 1.5707964f / 2.0f, 1e-5);
}

}  // namespace
