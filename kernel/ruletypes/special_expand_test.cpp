// Tests of the special-rule expansion and its shapes: repeat counts and start
// offsets of perforations, chains across joints, the modes, mirrored
// placements, bridges on pieces, zippers, tack bridges and the sample-table
// recoding.

#include "kernel/ruletypes/special_expand.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_shapes.h"
#include "kernel/ruletypes/zipper_shape.h"

namespace {

struct Piece {
    float x0, y0, x1, y1;
    int code;
    bool arc;
};

using Members = std::vector<std::pair<std::string, std::string>>;

class SpecialRules : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        doc_->in_use = 1;
        sample_settings = zsamplesettings{};
    }
    void TearDown() override
    {
        ruletypes_table_free(doc_);
        ScanTest::TearDown();
    }
    // Defines rule type `code` as definition i from name=value pairs.
    void define(int i, int code, const Members& members)
    {
        char name[64];
        var_define(doc_, "TYPES.");
        std::snprintf(name, sizeof name, "TYPES.TP%d.", i);
        var_define(doc_, name);
        Members all = members;
        all.insert(all.begin(), {"TCODE", std::to_string(code)});
        for (const auto& m : all) {
            std::snprintf(name, sizeof name, "TYPES.TP%d.%s", i, m.first.c_str());
            var_define(doc_, name);
            if (m.first.back() == '$') var_set_string(doc_, name, m.second.c_str());
            else var_set_real(doc_, name, std::stof(m.second));
        }
        float n = 0.0f;
        var_get_real(doc_, "TYPES.NTYPE", &n);
        var_define(doc_, "TYPES.NTYPE");
        if (n < i) var_set_real(doc_, "TYPES.NTYPE", static_cast<float>(i));
        msgcode_clear();
        ruletypes_table_free(doc_);
    }
    void perforation(int code, float cut, float gap, float land, int gaptp = 0, int gentp = 3)
    {
        define(code - 40, code,
               {{"GENTP", std::to_string(gentp)}, {"NAME$", "PERF"}, {"RULHT", "23.8"},
                {"CUT", std::to_string(cut)}, {"GAP", std::to_string(gap)}, {"LAND", std::to_string(land)},
                {"GAPTP", std::to_string(gaptp)}});
    }
    static std::vector<Piece> pieces(const zitem* list)
    {
        std::vector<Piece> v;
        for (const zitem* it = list; it; it = it->link) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            v.push_back({s.start.x, s.start.y, s.end.x, s.end.y, it->type, s.radius >= 0.0f});
        }
        return v;
    }
    // Expands the list in the given mode with a scan bound to the document.
    zitem* expand(zitem* list, int mode = SR_MODE_EXPAND, const ztransform_tag& placement = kIdentity)
    {
        zscandata* scan = scan_new_doc(doc_, placement);
        scan->doc = doc_;
        scan->default_placement = placement;
        zitem* result = nullptr;
        while (list) {
            zitem* it = list;
            list = it->link;
            it->link = nullptr;
            bool expanded = false;
            itemlist_concat(special_rule_try_expand(doc_, scan, mode, false, &it, &expanded, 0, nullptr), &result);
            if (it) itemlist_concat(it, &result);
        }
        zitem* none = nullptr;
        bool expanded = false;
        itemlist_concat(special_rule_try_expand(doc_, scan, mode, false, &none, &expanded, 0, nullptr), &result);
        scan_release(&scan);
        return result;
    }
    static zitem* chain(std::vector<zitem*> items)
    {
        zitem* head = nullptr;
        for (zitem* it : items) itemlist_append(&head, it);
        return head;
    }
};

void expect_pieces(const std::vector<Piece>& got, const std::vector<Piece>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x0, want[i].x0, 1e-3) << i;
        EXPECT_NEAR(got[i].y0, want[i].y0, 1e-3) << i;
        EXPECT_NEAR(got[i].x1, want[i].x1, 1e-3) << i;
        EXPECT_NEAR(got[i].y1, want[i].y1, 1e-3) << i;
        EXPECT_EQ(got[i].code, want[i].code) << i;
    }
}

TEST_F(SpecialRules, PerforationCountAndStartOffset)
{
    perforation(41, 6, 2, 3);
    zitem* out = expand(line_item(100, 0, 0, 50, 0, 41));
    expect_pieces(pieces(out), {{6, 0, 12, 0, 1, false},
                                {14, 0, 20, 0, 1, false},
                                {22, 0, 28, 0, 1, false},
                                {30, 0, 36, 0, 1, false},
                                {38, 0, 44, 0, 1, false}});
    for (const zitem* it = out; it; it = it->link) EXPECT_EQ(it->line, 100);
    itemlist_free(&out);
}

TEST_F(SpecialRules, LandEndTwoAndNegativeLandOffsets)
{
    // LANEND 2, CUT 6, GAP 2, LAND 3 on 50: g = 3, N = 50 - 48 - 3 + 8 = 7,
    // f = 2 + 7 = 9, less the period: 1. Cuts from 1 every 8; the lead-out
    // of 3 takes the last period.
    define(1, 41, {{"GENTP", "3"}, {"NAME$", "PERF"}, {"RULHT", "23.8"}, {"CUT", "6"}, {"GAP", "2"},
                   {"LAND", "3"}, {"LANEND", "2"}});
    zitem* out = expand(line_item(100, 0, 0, 50, 0, 41));
    expect_pieces(pieces(out), {{1, 0, 7, 0, 1, false},
                                {9, 0, 15, 0, 1, false},
                                {17, 0, 23, 0, 1, false},
                                {25, 0, 31, 0, 1, false},
                                {33, 0, 39, 0, 1, false},
                                {41, 0, 47, 0, 1, false}});
    itemlist_free(&out);
    // LAND -3: n = int((50 - 6 - 6 + 0.005)/8) + 2 = 6, f = (50 - 48 + 2)/2 = 2;
    // the first cut is pulled back to the start, the last pushed to the end.
    perforation(42, 6, 2, -3);
    out = expand(line_item(100, 0, 0, 50, 0, 42));
    expect_pieces(pieces(out), {{0, 0, 8, 0, 1, false},
                                {10, 0, 16, 0, 1, false},
                                {18, 0, 24, 0, 1, false},
                                {26, 0, 32, 0, 1, false},
                                {34, 0, 40, 0, 1, false},
                                {42, 0, 50, 0, 1, false}});
    itemlist_free(&out);
}

TEST_F(SpecialRules, GapCodeFillsLeadInAndLeadOut)
{
    perforation(41, 6, 2, 3, 2);
    zitem* out = expand(line_item(100, 0, 0, 50, 0, 41));
    std::vector<Piece> got = pieces(out);
    ASSERT_GE(got.size(), 3u);
    // A 6-long piece of the gap code leads in; the last gap runs on to the end.
    EXPECT_NEAR(got.front().x0, 0, 1e-3);
    EXPECT_NEAR(got.front().x1, 6, 1e-3);
    EXPECT_EQ(got.front().code, 2);
    EXPECT_EQ(got[1].code, 1);
    EXPECT_NEAR(got[1].x0, 6, 1e-3);
    EXPECT_NEAR(got.back().x1, 50, 1e-3);
    EXPECT_NEAR(got.back().x0, 44, 1e-3);
    EXPECT_EQ(got.back().code, 2);
    // Pieces cover the line without overlaps or holes.
    for (size_t i = 1; i < got.size(); ++i) EXPECT_NEAR(got[i].x0, got[i - 1].x1, 1e-3) << i;
    itemlist_free(&out);
}

TEST_F(SpecialRules, CollinearLinesFormOneChain)
{
    perforation(41, 6, 2, 3);
    zitem* out = expand(chain({line_item(100, 0, 0, 25, 0, 41), line_item(200, 25, 0, 50, 0, 41)}));
    // The cut over the joint is cut there and runs on on the second line.
    expect_pieces(pieces(out), {{6, 0, 12, 0, 1, false},
                                {14, 0, 20, 0, 1, false},
                                {22, 0, 25, 0, 1, false},
                                {25, 0, 28, 0, 1, false},
                                {30, 0, 36, 0, 1, false},
                                {38, 0, 44, 0, 1, false}});
    itemlist_free(&out);
}

TEST_F(SpecialRules, ThirdLineAtJointSplitsChain)
{
    perforation(41, 6, 2, 3);
    add(doc_->root, line_item(100, 0, 0, 25, 0, 41));
    add(doc_->root, line_item(200, 25, 0, 50, 0, 41));
    add(doc_->root, line_item(300, 25, 0, 25, 20, 1));
    zitem* out = special_rules_expand_doc(doc_, chain({line_item(100, 0, 0, 25, 0, 41),
                                                       line_item(200, 25, 0, 50, 0, 41)}));
    // Each 25-long line is a chain of its own: n = 2, first cut at 5.5.
    expect_pieces(pieces(out), {{5.5, 0, 11.5, 0, 1, false},
                                {13.5, 0, 19.5, 0, 1, false},
                                {30.5, 0, 36.5, 0, 1, false},
                                {38.5, 0, 44.5, 0, 1, false}});
    itemlist_free(&out);
}

TEST_F(SpecialRules, ModesDecideWhatIsExpanded)
{
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "WAVE"}, {"RULHT", "23.8"}, {"WAVE", "10"}, {"WIDTH", "2"},
                   {"BURNTP", "2"}});
    perforation(42, 6, 2, 3);
    define(3, 43, {{"GENTP", "1"}, {"NAME$", "BEVEL"}, {"RULHT", "23.8"}, {"SIDBEV", "1"}, {"WIDTH", "1.5"},
                   {"BURNTP", "2"}});
    define(4, 44, {{"GENTP", "1"}, {"NAME$", "INCOMPLETE"}, {"RULHT", "23.8"}, {"WAVE", "10"}});

    zitem* kept = expand(line_item(100, 0, 0, 40, 0, 41), SR_MODE_KEEP);
    ASSERT_EQ(itemlist_count(kept), 1);
    EXPECT_EQ(kept->type, 41);
    itemlist_free(&kept);

    zitem* recoded = expand(line_item(100, 0, 0, 40, 0, 41), SR_MODE_NONE);
    ASSERT_EQ(itemlist_count(recoded), 1);
    EXPECT_EQ(recoded->type, 1);
    itemlist_free(&recoded);

    zitem* burned = expand(line_item(100, 0, 0, 40, 0, 42), SR_MODE_BURN);
    expect_pieces(pieces(burned), {{0, 0, 40, 0, 3, false}});
    itemlist_free(&burned);

    zitem* bevel = expand(line_item(100, 0, 0, 40, 0, 43), SR_MODE_BURN);
    expect_pieces(pieces(bevel), {{0, 1.5, 40, 1.5, 19, false}, {0, 0, 40, 0, 1, false}});
    itemlist_free(&bevel);

    zitem* incomplete = expand(line_item(100, 0, 0, 40, 0, 44));
    expect_pieces(pieces(incomplete), {{0, 0, 40, 0, 44, false}});
    itemlist_free(&incomplete);

    zitem* wave = expand(line_item(100, 0, 0, 40, 0, 41));
    EXPECT_EQ(itemlist_count(wave), 8);   // two half waves per period
    for (const zitem* it = wave; it; it = it->link) EXPECT_EQ(it->type, 1);
    itemlist_free(&wave);
}

TEST_F(SpecialRules, GenerationCodesAndTheFlushBeforeAList)
{
    perforation(41, 6, 2, 3);
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    text->type = 41;   // a font code, not a rule type
    zitem* list = chain({line_item(100, 0, 0, 10, 0, 41), line_item(200, 0, 0, 10, 0, 50), text});
    itemlist_set_gen_types(doc_, list);
    EXPECT_EQ(list->type, 3);
    EXPECT_EQ(list->link->type, 1);   // no definition
    EXPECT_EQ(text->type, 41);
    itemlist_free(&list);
    zitem* loose = line_item(100, 0, 0, 10, 0, 41);
    itemlist_set_gen_types(nullptr, loose);
    EXPECT_EQ(loose->type, 1);
    itemlist_free(&loose);

    // A pending chain is laid and put before the list.
    zscandata* scan = scan_new_doc(doc_, kIdentity);
    scan->doc = doc_;
    zitem* it = line_item(100, 0, 0, 50, 0, 41);
    bool expanded = false;
    zitem* out = special_rule_try_expand(doc_, scan, SR_MODE_EXPAND, false, &it, &expanded, 0, nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(it, nullptr);
    zitem* rest = line_item(300, 0, 10, 50, 10, 1);
    special_rule_expand_into(scan, &rest, 0, nullptr);
    expect_pieces(pieces(rest), {{6, 0, 12, 0, 1, false},
                                 {14, 0, 20, 0, 1, false},
                                 {22, 0, 28, 0, 1, false},
                                 {30, 0, 36, 0, 1, false},
                                 {38, 0, 44, 0, 1, false},
                                 {0, 10, 50, 10, 1, false}});
    EXPECT_EQ(scan->sr_chain, nullptr);
    itemlist_free(&rest);
    scan_release(&scan);
}

TEST_F(SpecialRules, BurnVariant)
{
    // Mode 102 expands a side bevel; of width 0 it is laid, and burn type 1
    // turns it into one line of code 1.
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "BEVEL"}, {"RULHT", "23.8"}, {"SIDBEV", "1"}, {"WIDTH", "0"},
                   {"BURNTP", "1"}});
    zitem* out = expand(line_item(100, 0, 0, 40, 0, 41), SR_MODE_BURN);
    expect_pieces(pieces(out), {{0, 0, 40, 0, 1, false}});
    itemlist_free(&out);
    // A scallop's ends move to the left of travel by (SLOT - 0.7112)/2 = 1.
    zruletype scallop{};
    scallop.kind = RTK_SCALLOP;
    scallop.slot = 2.7112f;
    zitem* line = special_rule_burn_item(&scallop, line_item(100, 0, 0, 10, 0, 45));
    expect_pieces(pieces(line), {{0, 1, 10, 1, 1, false}});
    EXPECT_NEAR(item_as_line(line)->seg.length, 10.0f, 1e-4);
    itemlist_free(&line);
    zitem* arc = special_rule_burn_item(&scallop, arc_item(100, 0, 0, 10, 0, static_cast<float>(M_PI / 2), 45));
    expect_pieces(pieces(arc), {{9, 0, 0, 9, 1, true}});
    EXPECT_NEAR(item_as_line(arc)->seg.radius, 9.0f, 1e-4);
    EXPECT_NEAR(item_as_line(arc)->seg.length, 9.0f * M_PI / 2, 1e-3);
    itemlist_free(&arc);
}

TEST_F(SpecialRules, GapsFilledAndCreasesJoinedThroughCuts)
{
    zitem* tmpl = line_item(100, 0, 0, 50, 0, 2);
    zitem* list = chain({line_item(100, 6, 0, 12, 0, 1), line_item(100, 14, 0, 20, 0, 1)});
    itemlist_fill_gaps(tmpl, &list);
    expect_pieces(pieces(list), {{0, 0, 6, 0, 2, false},
                                 {6, 0, 12, 0, 1, false},
                                 {12, 0, 14, 0, 2, false},
                                 {14, 0, 20, 0, 1, false},
                                 {20, 0, 50, 0, 2, false}});
    itemlist_free(&list);
    itemlist_free(&tmpl);
    zitem* cuts = chain({line_item(100, 6, 0, 8, 0, 3), line_item(100, 30, 0, 31, 0, 3)});
    zitem* creases = chain({line_item(100, 0, 0, 6, 0, 2), line_item(100, 8, 0, 14, 0, 2),
                            line_item(100, 20, 0, 30, 0, 2)});
    itemlist_join_through_gaps(cuts, &creases);
    expect_pieces(pieces(creases), {{0, 0, 14, 0, 2, false}, {20, 0, 30, 0, 2, false}});
    itemlist_free(&creases);
    itemlist_free(&cuts);
}

TEST_F(SpecialRules, MirroredPlacementKeepsOneSidedPattern)
{
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "STAG"}, {"RULHT", "23.8"}, {"SPERF", "10"}, {"WIDTH", "2"},
                   {"CUTLEN", "3"}, {"BURNTP", "2"}});
    zitem* plain = expand(line_item(100, 0, 0, 20, 0, 41));
    ASSERT_GE(itemlist_count(plain), 2);
    EXPECT_NEAR(item_as_line(plain)->seg.start.y, -1, 1e-3);
    itemlist_free(&plain);
    const ztransform_tag mirror{0, 0, 1, 0, 0, -1};
    zitem* mirrored = expand(line_item(100, 0, 0, 20, 0, 41), SR_MODE_EXPAND, mirror);
    ASSERT_GE(itemlist_count(mirrored), 2);
    EXPECT_NEAR(item_as_line(mirrored)->seg.start.y, 1, 1e-3);
    itemlist_free(&mirrored);
}

TEST_F(SpecialRules, WideBridgeRemovesItsPiece)
{
    perforation(41, 6, 2, 3);
    zitem* line = line_item(100, 0, 0, 50, 0, 41);
    zbridgework w{};
    w.kind = 3;
    w.count = 2;
    w.width = 1;
    w.per_width = 1;
    w.pos[0] = 9;
    w.widths[0] = 5;   // wider than 0.75 x 6: the cut 6..12 goes
    w.pos[1] = 25;
    w.widths[1] = 1;   // stays on the cut 22..28 at 3 along
    bridge_pattern_intern(&w, line);
    zitem* out = expand(line);
    std::vector<Piece> got = pieces(out);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0].x0, 14, 1e-3);
    zbridgework on{};
    for (const zitem* it = out; it; it = it->link) {
        bridge_pattern_of_item(it, &on);
        const bool carries = on.count > 0;
        EXPECT_EQ(carries, std::fabs(item_as_line(it)->seg.start.x - 22) < 1e-3) << item_as_line(it)->seg.start.x;
    }
    itemlist_free(&out);
}

TEST_F(SpecialRules, ABridgeSitsWhereTheCrossLineMeetsASlantedPiece)
{
    // A zigzag's pieces run across the line: the bridge at 11 goes to the
    // piece that the line's normal at 11 crosses, at that crossing.
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIG"}, {"RULHT", "23.8"}, {"ZIGZAG", "8"}, {"WIDTH", "4"},
                   {"BURNTP", "2"}});
    zitem* line = line_item(100, 0, 0, 40, 0, 41);
    zbridgework w{};
    w.kind = 3;
    w.count = 1;
    w.width = 0.1f;
    w.pos[0] = 11;
    bridge_pattern_intern(&w, line);
    zitem* out = expand(line);
    int carriers = 0;
    zbridgework on{};
    for (const zitem* it = out; it; it = it->link) {
        bridge_pattern_of_item(it, &on);
        if (on.count == 0) continue;
        ++carriers;
        const zgeomline_tag& seg = item_as_line(it)->seg;
        ASSERT_GT(std::fabs(seg.end.y - seg.start.y), 0.1f) << "the piece is slanted";
        zcoord_tag at{};
        seg_point_at(&seg, on.pos[0], &at);
        EXPECT_NEAR(at.x, 11.0f, 1e-3);
    }
    EXPECT_EQ(carriers, 1);
    itemlist_free(&out);
}

TEST_F(SpecialRules, CreaseEndBridgeNeedsFlagBit1)
{
    for (int flags : {1, 3}) {
        zitem* line = line_item(100, 0, 0, 20, 0, 2);
        zbridgework w{};
        w.kind = 3;
        w.count = 2;
        w.width = 2;
        w.pos[0] = 0.5f;   // reaches past the start: an end bridge
        w.pos[1] = 10;
        bridge_pattern_intern(&w, line);
        zitem* list = line;
        EXPECT_TRUE(lines_cut_at_bridges(doc_, nullptr, 1.0f, flags, &list));
        std::vector<Piece> got = pieces(list);
        if (flags == 1) {
            expect_pieces(got, {{0, 0, 9, 0, 2, false}, {11, 0, 20, 0, 2, false}});
        } else {
            expect_pieces(got, {{1.5, 0, 9, 0, 2, false}, {11, 0, 20, 0, 2, false}});
        }
        itemlist_free(&list);
    }
}

TEST_F(SpecialRules, FullArcsBecomeLines)
{
    const float deg = 3.14159265f / 180.0f;
    zitem* list = chain({arc_item(1, 0, 0, 5, 0, 350 * deg), arc_item(2, 0, 0, 5, 0, 300 * deg)});
    itemlist_full_arcs_to_lines(list);
    EXPECT_LT(item_as_line(list)->seg.radius, 0.0f);
    EXPECT_GT(item_as_line(list->link)->seg.radius, 0.0f);
    itemlist_free(&list);
}

TEST_F(SpecialRules, ArcPiecesFollowTheArc)
{
    perforation(41, 6, 2, 3);
    const float pi = 3.14159265f;
    zitem* out = expand(arc_item(100, 0, 0, 50 / pi, 0, pi, 41));
    ASSERT_EQ(itemlist_count(out), 5);
    for (const zitem* it = out; it; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_TRUE(s.radius > 0.0f);
        EXPECT_NEAR(s.length, 6, 1e-2);
        EXPECT_NEAR(std::hypot(s.start.x, s.start.y), 50 / pi, 1e-3);
    }
    itemlist_free(&out);
}

TEST_F(SpecialRules, ZeroPeriodOnlyRecodes)
{
    define(1, 41, {{"GENTP", "3"}, {"NAME$", "NULL"}, {"RULHT", "23.8"}, {"CUT", "0.001"}, {"GAP", "0"},
                   {"LAND", "0"}});
    zitem* out = expand(line_item(100, 0, 0, 50, 0, 41));
    ASSERT_EQ(itemlist_count(out), 1);
    EXPECT_EQ(out->type, 3);
    itemlist_free(&out);
}

TEST_F(SpecialRules, ZipperTeeth)
{
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
                   {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", "2"}, {"BURNTP", "2"}, {"BLEND", "0.5"}});
    zitem* out = expand(line_item(100, 0, 0, 100, 0, 41));
    int legs = 0, arcs = 0;
    for (const zitem* it = out; it; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (std::fabs(s.start.y - 2) < 1e-3) ++legs;
        if (s.radius >= 0) ++arcs;
        EXPECT_EQ(it->type, 1);
    }
    EXPECT_EQ(legs, 10);
    EXPECT_EQ(arcs, 10);
    zitem* last = nullptr;
    itemlist_tail(out, &last);
    EXPECT_NEAR(item_as_line(last)->seg.end.x, 100, 1e-3);
    itemlist_free(&out);

    define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
                   {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", "2"}, {"BURNTP", "2"}, {"BLEND", "0"}});
    out = expand(line_item(100, 0, 0, 100, 0, 41));
    for (const zitem* it = out; it; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_LT(s.radius, 0.0f);
        if (std::fabs(s.start.y - 2) < 1e-3) {
            EXPECT_NEAR(s.end.y, 0, 1e-3);   // legs end on the base line at x0 + Rn
            EXPECT_NEAR(std::fmod(s.end.x, 10.0f), 3, 1e-3);
        }
    }
    itemlist_free(&out);
}

TEST_F(SpecialRules, TackBridges)
{
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "TACK"}, {"RULHT", "23.8"}, {"TACKBR", "6"}, {"WIDTH", "2"},
                   {"TACKL", "0"}, {"TACKR", "0"}});
    zitem* shortline = expand(line_item(100, 0, 0, 5, 0, 41));
    expect_pieces(pieces(shortline), {{0, 0, 5, 0, 1, false}});
    itemlist_free(&shortline);
    zitem* window = expand(line_item(100, 0, 0, 20, 0, 41));
    expect_pieces(pieces(window), {{0, 0, 7, 0, 1, false}, {13, 0, 20, 0, 1, false}});
    itemlist_free(&window);

    define(1, 41, {{"GENTP", "1"}, {"NAME$", "TACK"}, {"RULHT", "23.8"}, {"TACKBR", "6"}, {"WIDTH", "2"},
                   {"TACKL", "1"}, {"TACKR", "0"}});
    zitem* tacks = expand(line_item(100, 0, 0, 20, 0, 41));
    // w = (6 - 2) / 2: tacks from the window's ends up to the left points.
    expect_pieces(pieces(tacks), {{0, 0, 7, 0, 1, false},
                                  {13, 0, 20, 0, 1, false},
                                  {7, 0, 9, 1, 1, false},
                                  {11, 1, 13, 0, 1, false}});
    itemlist_free(&tacks);

    // A negative width exchanges the tacks: the left tack of 1 becomes a
    // right one, from the window's ends down to (9, -1) and (11, -1).
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "TACK"}, {"RULHT", "23.8"}, {"TACKBR", "6"}, {"WIDTH", "-2"},
                   {"TACKL", "1"}, {"TACKR", "0"}});
    zitem* swapped = expand(line_item(100, 0, 0, 20, 0, 41));
    expect_pieces(pieces(swapped), {{0, 0, 7, 0, 1, false},
                                    {13, 0, 20, 0, 1, false},
                                    {7, 0, 9, -1, 1, false},
                                    {11, -1, 13, 0, 1, false}});
    itemlist_free(&swapped);
}

// A tack bridge on a bezier takes its window from the curve: on a straight
// cubic of 20 with evenly spaced controls the chord of 6 lies from 7 to 13,
// the curve keeps its pieces up to 7 and from 13, and the left tacks run
// from the window's ends up to (9, 1) and (11, 1) as on a line.
TEST_F(SpecialRules, TackBridgeWindowOnABezier)
{
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "TACK"}, {"RULHT", "23.8"}, {"TACKBR", "6"}, {"WIDTH", "2"},
                   {"TACKL", "1"}, {"TACKR", "0"}});
    zitem* bez = nullptr;
    item_new(&bez, TBEZIER);
    bez->line = 100;
    bez->type = 41;
    zbezier* b = item_as_bezier(bez);
    b->start = {0, 0};
    b->control1 = {20.0f / 3.0f, 0};
    b->control2 = {40.0f / 3.0f, 0};
    b->end = {20, 0};
    zitem* out = expand(bez);
    ASSERT_EQ(itemlist_count(out), 4);
    const zbezier* first = item_as_bezier(out);
    const zbezier* second = item_as_bezier(out->link);
    ASSERT_EQ(out->kind, TBEZIER);
    ASSERT_EQ(out->link->kind, TBEZIER);
    EXPECT_NEAR(first->start.x, 0, 1e-3);
    EXPECT_NEAR(first->end.x, 7, 1e-2);
    EXPECT_NEAR(second->start.x, 13, 1e-2);
    EXPECT_NEAR(second->end.x, 20, 1e-3);
    expect_pieces(pieces(out->link->link), {{7, 0, 9, 1, 1, false}, {11, 1, 13, 0, 1, false}});
    itemlist_free(&out);
}

// A zipper with an offset base and a second leg: 11 teeth are laid
// (int((100 - 3 - 2 + 10.005) / 10) = 10, one more when not plain); the
// base of the first runs towards (7, 0.5), short of it by the blend into
// the second leg, which ends at (8, 1.5); the teeth beyond the line's end
// are trimmed, so nothing ends past 100.
TEST_F(SpecialRules, ZipperWithOffsetAndSecondLegIsTrimmedAtTheEnd)
{
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
                   {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", "2"}, {"BURNTP", "2"}, {"BLEND", "0.5"},
                   {"OFFSET", "0.5"}, {"RUN2", "1"}, {"WIDTH2", "1"}});
    zitem* out = expand(line_item(100, 0, 0, 100, 0, 41));
    ASSERT_NE(out, nullptr);
    bool base_end = false, second_leg = false;
    int legs = 0;
    float far = 0.0f;
    for (const zitem* it = out; it; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        if (std::fabs(g.start.y - 2) < 1e-3) ++legs;
        // The base of the first tooth: straight, aimed at (7, 0.5), ending
        // short of it where the blend into the second leg begins.
        const float cross = (g.end.x - g.start.x) * (0.5f - g.start.y) - (g.end.y - g.start.y) * (7 - g.start.x);
        if (g.radius < 0.0f && g.start.x > 3 && g.end.x > 6 && g.end.x < 7 && std::fabs(cross) < 1e-3f)
            base_end = true;
        if (std::fabs(g.end.x - 8) < 1e-3 && std::fabs(g.end.y - 1.5f) < 1e-3) second_leg = true;
        far = std::max(far, std::max(g.start.x, g.end.x));
    }
    EXPECT_TRUE(base_end);
    EXPECT_TRUE(second_leg);
    EXPECT_GE(legs, 10);
    EXPECT_LE(far, 100.005f);
    itemlist_free(&out);
}

// Tack bridges of TACKBR 6 on a line of 20: the window runs from A (7, 0)
// to B (13, 0). WIDTH 4 gives w = 1: left points at (8, 1) and (12, 1) for
// TACKL 1, right points at (8, -2) and (12, -2) for TACKR 2, four tacks.
// WIDTH 6 (equal to the window) gives the two cross tacks; WIDTH -4
// exchanges the tacks; a line of 6.004 is not cut; on an upright line
// the left normal points to -x.
TEST_F(SpecialRules, TackBridgeBranches)
{
    auto tack = [&](const char* width, const char* left, const char* right) {
        define(1, 41, {{"GENTP", "3"}, {"NAME$", "TACK"}, {"RULHT", "23.8"}, {"TACKBR", "6"}, {"WIDTH", width},
                       {"TACKL", left}, {"TACKR", right}});
    };
    tack("4", "1", "2");
    zitem* out = expand(line_item(100, 0, 0, 20, 0, 41));
    expect_pieces(pieces(out), {{0, 0, 7, 0, 3, false},
                                {13, 0, 20, 0, 3, false},
                                {8, 1, 7, 0, 3, false},
                                {7, 0, 8, -2, 3, false},
                                {12, -2, 13, 0, 3, false},
                                {13, 0, 12, 1, 3, false}});
    for (const zitem* it = out; it; it = it->link) EXPECT_EQ(it->line, 100);
    itemlist_free(&out);

    tack("6", "1", "2");
    out = expand(line_item(100, 0, 0, 20, 0, 41));
    expect_pieces(pieces(out), {{0, 0, 7, 0, 3, false},
                                {13, 0, 20, 0, 3, false},
                                {7, 1, 7, -2, 3, false},
                                {13, -2, 13, 1, 3, false}});
    itemlist_free(&out);

    tack("-4", "1", "2");
    out = expand(line_item(100, 0, 0, 20, 0, 41));
    expect_pieces(pieces(out), {{0, 0, 7, 0, 3, false},
                                {13, 0, 20, 0, 3, false},
                                {8, 2, 7, 0, 3, false},
                                {7, 0, 8, -1, 3, false},
                                {12, -1, 13, 0, 3, false},
                                {13, 0, 12, 2, 3, false}});
    itemlist_free(&out);

    tack("2", "1", "0");
    out = expand(line_item(100, 0, 0, 6.004f, 0, 41));
    expect_pieces(pieces(out), {{0, 0, 6.004f, 0, 3, false}});
    itemlist_free(&out);
    out = expand(line_item(100, 0, 0, 0, 20, 41));
    expect_pieces(pieces(out), {{0, 0, 0, 7, 3, false},
                                {0, 13, 0, 20, 3, false},
                                {0, 7, -1, 9, 3, false},
                                {-1, 11, 0, 13, 3, false}});
    itemlist_free(&out);
}

// A zipper with a second leg and no blend: P 10, Rn 3, Bz 4, W 2, R2 2,
// W2 2, Ld 2 on a line of 100. Not plain, so 10 + 1 teeth; each tooth is
// a leg (x0, 2)-(x0 + 3, 0), a base to (x0 + 7, 0) and a second leg to
// (x0 + 9, 2). The 11th tooth starts at 100, closer than the land to the
// end, and goes; nothing else reaches past 100: 30 pieces of code 1.
TEST_F(SpecialRules, ZipperSecondLegWithoutBlend)
{
    define(1, 41, {{"GENTP", "3"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
                   {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", "2"}, {"BURNTP", "2"}, {"BLEND", "0"},
                   {"RUN2", "2"}, {"WIDTH2", "2"}});
    zitem* out = expand(line_item(100, 0, 0, 100, 0, 41));
    std::vector<Piece> want;
    for (int k = 0; k < 10; ++k) {
        const float x0 = 10.0f * k;
        want.push_back({x0, 2, x0 + 3, 0, 1, false});
        want.push_back({x0 + 3, 0, x0 + 7, 0, 1, false});
        want.push_back({x0 + 7, 0, x0 + 9, 2, 1, false});
    }
    expect_pieces(pieces(out), want);
    itemlist_free(&out);
}

// The count of a plain zipper at its boundary: int((h - 5 + 10.005) / 10)
// is 10 for h = 95 and 9 for h = 94.99. A negative WIDTH puts the teeth on
// the right: legs from (x0, -2), blend centres at y = -0.5.
TEST_F(SpecialRules, ZipperToothCountAndSide)
{
    auto legs = [](const zitem* out, float y) {
        int n = 0;
        for (const zitem* it = out; it; it = it->link)
            if (std::fabs(item_as_line(it)->seg.start.y - y) < 1e-3) ++n;
        return n;
    };
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
                   {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", "2"}, {"BURNTP", "2"}});
    zitem* out = expand(line_item(100, 0, 0, 95, 0, 41));
    EXPECT_EQ(legs(out, 2), 10);
    itemlist_free(&out);
    out = expand(line_item(100, 0, 0, 94.99f, 0, 41));
    EXPECT_EQ(legs(out, 2), 9);
    zitem* last = nullptr;
    itemlist_tail(out, &last);
    EXPECT_NEAR(item_as_line(last)->seg.end.x, 94.99f, 1e-3);
    itemlist_free(&out);

    define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
                   {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", "-2"}, {"BURNTP", "2"}, {"BLEND", "0.5"}});
    out = expand(line_item(100, 0, 0, 100, 0, 41));
    EXPECT_EQ(legs(out, -2), 10);
    // a = (1 - 3 / sqrt 13) x 0.5 / (2 / sqrt 13)
    const float a = (1.0f - 3.0f / std::sqrt(13.0f)) * 0.5f / (2.0f / std::sqrt(13.0f));
    int arcs = 0;
    for (const zitem* it = out; it; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        if (g.radius < 0.0f) continue;
        if (arcs == 0) {
            EXPECT_NEAR(g.centre.x, 3 + a, 1e-3);
            EXPECT_NEAR(g.centre.y, -0.5f, 1e-3);
            EXPECT_NEAR(g.radius, 0.5f, 1e-3);
        }
        ++arcs;
    }
    EXPECT_EQ(arcs, 10);
    itemlist_free(&out);
}

// A mirrored placement negates the widths: a tack bridge's tacks change
// sides, a zipper's teeth lie on the right. A period below 0.1 or a width
// below 0.005 makes no zipper: the line comes out as it went in.
TEST_F(SpecialRules, MirroredPlacementsAndZippersThatMakeNothing)
{
    const ztransform_tag mirror{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    define(1, 41, {{"GENTP", "3"}, {"NAME$", "TACK"}, {"RULHT", "23.8"}, {"TACKBR", "6"}, {"WIDTH", "4"},
                   {"TACKL", "1"}, {"TACKR", "2"}});
    zitem* out = expand(line_item(100, 0, 0, 20, 0, 41), SR_MODE_EXPAND, mirror);
    expect_pieces(pieces(out), {{0, 0, 7, 0, 3, false},
                                {13, 0, 20, 0, 3, false},
                                {8, 2, 7, 0, 3, false},
                                {7, 0, 8, -1, 3, false},
                                {12, -1, 13, 0, 3, false},
                                {13, 0, 12, 2, 3, false}});
    itemlist_free(&out);

    define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
                   {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", "2"}, {"BURNTP", "2"}});
    out = expand(line_item(100, 0, 0, 100, 0, 41), SR_MODE_EXPAND, mirror);
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(item_as_line(out)->seg.start.y, -2, 1e-3);
    itemlist_free(&out);

    for (const char* period_width : {"0.05 2", "10 0.004"}) {
        const std::string pw(period_width);
        const std::string period = pw.substr(0, pw.find(' ')), width = pw.substr(pw.find(' ') + 1);
        define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", period}, {"BASE", "4"},
                       {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", width}, {"BURNTP", "2"}});
        out = expand(line_item(100, 0, 0, 100, 0, 41));
        ASSERT_EQ(itemlist_count(out), 1) << period_width;
        EXPECT_NEAR(item_as_line(out)->seg.start.x, 0, 1e-3);
        EXPECT_NEAR(item_as_line(out)->seg.end.x, 100, 1e-3);
        EXPECT_NEAR(item_as_line(out)->seg.end.y, 0, 1e-3);
        itemlist_free(&out);
    }
}

// A zipper bent onto a chain: teeth are moved to the left of travel, so on
// a counter-clockwise half circle of length 100 the legs start 2 inside
// the circle and on a clockwise one 2 outside. On two lines (0, 0)-(50, 0)
// and (50, 0)-(50, 50) the 7th tooth's leg starts 10 along the second line,
// 2 to its left, at (48, 10); the last base ends at the chain's end.
TEST_F(SpecialRules, ZipperFollowsArcsAndChains)
{
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
                   {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", "2"}, {"BURNTP", "2"}});
    const float pi = 3.14159265f;
    const float r = 100 / pi;
    for (float sweep : {pi, -pi}) {
        zitem* out = expand(arc_item(100, 0, 0, r, 0, sweep, 41));
        ASSERT_NE(out, nullptr);
        const zgeomline_tag& g = item_as_line(out)->seg;
        EXPECT_NEAR(std::hypot(g.start.x, g.start.y), sweep > 0 ? r - 2 : r + 2, 1e-3) << sweep;
        itemlist_free(&out);
    }
    zitem* out = expand(chain({line_item(100, 0, 0, 50, 0, 41), line_item(100, 50, 0, 50, 50, 41)}));
    bool seventh = false;
    for (const zitem* it = out; it; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        if (std::fabs(g.start.x - 48) < 1e-3 && std::fabs(g.start.y - 10) < 1e-3) seventh = true;
    }
    EXPECT_TRUE(seventh);
    zitem* last = nullptr;
    itemlist_tail(out, &last);
    EXPECT_NEAR(item_as_line(last)->seg.end.x, 50, 1e-3);
    EXPECT_NEAR(item_as_line(last)->seg.end.y, 50, 1e-3);
    itemlist_free(&out);
}

TEST_F(SpecialRules, SampleTableSettings)
{
    define(1, 41, {{"GENTP", "1"}, {"NAME$", "WAVE"}, {"RULHT", "23.8"}, {"WAVE", "10"}, {"WIDTH", "2"},
                   {"BURNTP", "2"}});
    sample_settings.tool[19] = 8;
    zitem* dropped = expand(line_item(100, 0, 0, 40, 0, 41), SR_MODE_SAMPLE);
    EXPECT_EQ(dropped, nullptr);

    sample_settings.tool[19] = 9;
    zitem* kept = expand(line_item(100, 0, 0, 40, 0, 41), SR_MODE_SAMPLE);
    EXPECT_EQ(itemlist_count(kept), 8);
    itemlist_free(&kept);

    sample_settings.tool[19] = 10;
    zitem* copy = expand(line_item(100, 0, 0, 40, 0, 41), SR_MODE_SAMPLE);
    expect_pieces(pieces(copy), {{0, 0, 40, 0, 1, false}});
    itemlist_free(&copy);
}

}  // namespace

namespace {

// A brute-force model of a plain perforation on a straight chain: n cuts of
// span n R - E centred between lands b at both ends (moved on by half a
// period when the centring leaves less than the land), clipped to the chain
// and cut at the joints between its lines.
std::vector<std::pair<float, float>> perforation_model(double M, double cut, double gap, double land,
                                                       const std::vector<double>& joints)
{
    const double R = cut + gap;
    double n = 0;
    while ((n + 1) * R - gap <= M - 2 * land + 0.005) ++n;
    double f = (M - n * R + gap) / 2;
    if (land > 0 && f < land - 0.005) f += R / 2;
    const double g = f >= gap ? f - gap : 0;
    std::vector<std::pair<float, float>> out;
    for (double x = f; x < M - g - 0.005 + 1e-9 && x < M - 0.005; x += R) {
        double a = x, b = std::min(x + cut, M);
        for (double j : joints) {
            if (j > a + 0.005 && j < b - 0.005) {
                out.emplace_back(static_cast<float>(a), static_cast<float>(j));
                a = j;
            }
        }
        if (b - a > 0.005) out.emplace_back(static_cast<float>(a), static_cast<float>(b));
    }
    return out;
}

TEST_F(SpecialRules, PerforationsMatchABruteForceModel)
{
    std::mt19937 rng(44);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const double cut = 2 + 8 * u(rng), gap = 0.5 + 4 * u(rng), land = 4 * u(rng);
        perforation(41, static_cast<float>(cut), static_cast<float>(gap), static_cast<float>(land));
        const double angle = 6.283 * u(rng);
        const zcoord_tag dir{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
        const int lines = 1 + trial % 4;
        std::vector<double> joints;
        double at = 0;
        zitem* chain = nullptr;
        for (int i = 0; i < lines; ++i) {
            const double l = 10 + 40 * u(rng);
            zcoord_tag p{static_cast<float>(at * dir.x), static_cast<float>(at * dir.y)};
            at += l;
            zcoord_tag q{static_cast<float>(at * dir.x), static_cast<float>(at * dir.y)};
            zitem* it = line_item(100 * (i + 1), p.x, p.y, q.x, q.y, 41);
            itemlist_append(&chain, it);
            if (i + 1 < lines) joints.push_back(at);
        }
        // The chain's length as the expansion measures it.
        const double M = itemlist_length(chain);
        std::vector<std::pair<float, float>> want = perforation_model(M, cut, gap, land, joints);
        if (M > cut + 2 * land + 0.01) { EXPECT_FALSE(want.empty()) << "trial " << trial; }
        zitem* out = expand(chain);
        std::vector<std::pair<float, float>> got;
        for (const zitem* it = out; it; it = it->link) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            got.emplace_back(s.start.x * dir.x + s.start.y * dir.y, s.end.x * dir.x + s.end.y * dir.y);
        }
        ASSERT_EQ(got.size(), want.size()) << "trial " << trial << " cut " << cut << " gap " << gap << " land " << land;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].first, want[i].first, 0.005) << "trial " << trial << " piece " << i;
            EXPECT_NEAR(got[i].second, want[i].second, 0.005) << "trial " << trial << " piece " << i;
        }
        itemlist_free(&out);
    }
}

}  // namespace
