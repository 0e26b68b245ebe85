// Sample-table output: perforation pieces by tool, the tool assignment of a
// section, the group sorting (drill holes, V-cuts, nothing cut-like), nicks
// at bridges, perforation trims, whole builds through the output build, and
// the cuts and nicks checked against the drawn cuts with GEOS.

#include "kernel/output/sample_output.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/geom/point.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/var_access.h"
#include "kernel/output/output_section.h"
#include "kernel/output/output_test_fixture.h"
#include "kernel/output/sample_tools.h"
#include "kernel/draw/text_item.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/ruletypes/special_expand.h"

namespace {

class SampleOutputTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        d_->kind = DOC_DESIGN;
        view_ = doc_->GetZView();
        current_view_set(view_);
        filter_reset(&view_->filter);
        filter_init(&view_->filter);
        options_ = std::make_unique<KVDLib::COutputsOptions>(doc_.get(), KVDLib::CADOUTPUT_SAMPLE);
        options_->GetOuptutStrucuters(&process_, &sample_);
        process_->short_line_check = 0;
    }
    void TearDown() override
    {
        output_section_clear(d_);
        filter_reset(&view_->filter);
        current_view_set(nullptr);
        sample_settings = zsamplesettings{};
        OutputTest::TearDown();
    }
    // The output of the layer sections given (none: the view's filter alone).
    zitemtree* build(std::vector<std::string> layers = {})
    {
        const ztransform_tag identity = xform_identity;
        zcodegroups groups{};
        std::vector<char*> paths;
        for (std::string& l : layers)
            paths.push_back(l.data());
        output_section_build(static_cast<int>(paths.size()), paths.empty() ? nullptr : paths.data(), process_,
                             sample_, &identity, &groups, nullptr);
        codegroups_free(&groups);
        EXPECT_EQ(code(), "      ");
        zitemref ref{};
        return doc_path_resolve(d_, ":TEMPOUTPUT", &ref) ? ref.section : nullptr;
    }
    static zitemtree* child(zitemtree* section, const char* name)
    {
        for (const zitemtree* c : children(section))
            if (name_of(c) == name)
                return const_cast<zitemtree*>(c);
        return nullptr;
    }
    static std::vector<zitem*> items_in(zitemtree* section, const char* name)
    {
        zitemtree* c = child(section, name);
        return c != nullptr ? items_of(c) : std::vector<zitem*>{};
    }
    // A line with n bridges of width w at the given centres.
    static zitem* bridged(float x0, float y0, float x1, float y1, std::vector<float> at, float w, int type = 1)
    {
        zitem* it = line(x0, y0, x1, y1, type);
        static zbridgework work;
        work = zbridgework{};
        work.kind = 3;
        work.count = static_cast<int16_t>(at.size());
        work.width = w;
        for (size_t i = 0; i < at.size(); ++i)
            work.pos[i] = at[i];
        item_bridge_pattern_set(&work, it);
        return it;
    }
    static float len(const zitem* it) { return item_as_line(it)->seg.length; }
    static float x0(const zitem* it) { return item_as_line(it)->seg.start.x; }
    static float x1(const zitem* it) { return item_as_line(it)->seg.end.x; }

    zview_tag* view_ = nullptr;
    std::unique_ptr<KVDLib::COutputsOptions> options_;
    zprocoptparams* process_ = nullptr;
    zsampleoptparams* sample_ = nullptr;
};

TEST_F(SampleOutputTest, PerforatedRulesAreCutIntoPiecesByTool)
{
    struct piece {
        float from, to;
        int code;
    };
    struct row {
        const char* what;
        int tool;
        float l, g;
        int m, o;
        std::vector<piece> want;
    };
    std::vector<piece> seven;
    for (int k = 0; k < 7; ++k)
        seven.push_back({11.0f + 12.0f * k, 17.0f + 12.0f * k, 3});
    std::vector<piece> whole = {{0, 100, 2}};
    whole.insert(whole.end(), seven.begin(), seven.end());
    std::vector<piece> whole0 = {{0, 100, 0}};
    whole0.insert(whole0.end(), seven.begin(), seven.end());
    std::vector<piece> based = {{0, 11, 2}};
    for (int k = 1; k <= 6; ++k)
        based.push_back({17.0f + 12.0f * (k - 1), 23.0f + 12.0f * (k - 1), 2});
    based.push_back({89, 100, 2});
    based.insert(based.end(), seven.begin(), seven.end());
    const std::vector<row> rows = {
        {"tool 10: the whole base, then the pieces", 10, 6, 6, 3, 2, whole},
        {"tool 10, base code 0: the whole copy still comes first", 10, 6, 6, 3, 0, whole0},
        {"tool 9, base code 2: the base between the pieces", 9, 6, 6, 3, 2, based},
        {"tool 9 without base: only the pieces", 9, 6, 6, 3, 0, seven},
        {"no period: the rule stays whole with the piece code", 10, 0.002f, 0.002f, 3, 2, {{0, 100, 3}}},
        {"no piece length", 9, 0, 6, 3, 2, {{0, 100, 3}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        zitem* out = sample_rule_pieces(line(0, 0, 100, 0, 3), r.tool, r.l, r.g, static_cast<int16_t>(r.m),
                                        static_cast<int16_t>(r.o));
        std::vector<zitem*> v = itemlist_to_vector(out);
        ASSERT_EQ(v.size(), r.want.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_NEAR(x0(v[i]), r.want[i].from, 1e-3) << i;
            EXPECT_NEAR(x1(v[i]), r.want[i].to, 1e-3) << i;
            EXPECT_EQ(v[i]->type, r.want[i].code) << i;
        }
        itemlist_free(&out);
    }
}

TEST_F(SampleOutputTest, ToolAssignmentFollowsTheToolMap)
{
    zitemtree* s = add_section(d_->root, "S", 100);
    add_line(d_, s, 100, 0, 0, 10, 0, 8);      // entry 7: tool 1000 keeps it
    add_line(d_, s, 200, 0, 1, 10, 1, 9);      // entry 8: tool 8 drops it
    add_line(d_, s, 300, 0, 2, 10, 2, 0);      // entry 12, tool 9: counter pen
    add_line(d_, s, 400, 0, 3, 10, 3, 13);     // to the code groups, then dropped
    add_line(d_, s, 500, 0, 4, 10, 4, 93);     // stripping rules only with bit 0
    add_line(d_, s, 600, 0, 5, 10, 5, 12);     // dropped
    add_line(d_, s, 700, 0, 6, 10, 6, 99);     // a cut
    add_line(d_, s, 800, 0, 7, 10, 7, 4);      // entry 5, tool 2: part-depth knife
    sample_->tool_map[7] = 1000;
    sample_->tool_map[8] = 8;
    sample_->tool_map[12] = 9;
    sample_->tool_map[5] = 2;
    sample_->cut_stripping_rules = 0;
    zitemref ref{};
    itemref_init(d_, s, &ref);
    zcodegroups groups{};
    groups.doc = d_;
    groups.extent = {1.0f, 0.0f, 1.0f, 0.0f};
    sample_tools_assign(sample_, &ref, &groups);
    std::vector<int> codes;
    for (zitem* it : items_of(s))
        codes.push_back(it->type);
    EXPECT_EQ(codes, (std::vector<int>{8, 134, 1, 121}));
    EXPECT_EQ(groups.count, 1);
    EXPECT_EQ(groups.entries[0].code, 27);
    codegroups_free(&groups);
}

// A text in a font of the document drawn by pen 1: a text of the pen's code
// in the default font with text option 0, its glyph strokes with 2 and 3;
// with a font code the document does not know it stays a text.
TEST_F(SampleOutputTest, TextsByTextOptionAndFont)
{
    zfontentry* e = nullptr;
    ASSERT_TRUE(font_find_or_add(d_, "TTF R", "DejaVu Sans", &e));
    msgcode_clear();
    struct row {
        int option;
        int16_t font;
        bool strokes;
    } rows[] = {{0, e->code, false}, {1, e->code, false}, {2, e->code, true}, {3, e->code, true}, {2, 77, false}};
    sample_->tool_map[13] = 4;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.option << " " << r.font);
        zitemtree* s = add_section(d_->root, "T", 100);
        const float size3[3] = {5.0f, 0.0f, 0.0f};
        const zcoord_tag pos{0, 0};
        zitem* t = nullptr;
        item_new_text(nullptr, 0.0f, 1.0f, "HI", 2, &pos, size3, r.font, &t);
        t->line = 100;
        itemtree_insert_item(d_, &t, s);
        sample_->sample_text = r.option;
        zitemref ref{};
        itemref_init(d_, s, &ref);
        zcodegroups groups{};
        sample_tools_assign(sample_, &ref, &groups);
        codegroups_free(&groups);
        std::vector<zitem*> v = items_of(s);
        ASSERT_FALSE(v.empty());
        for (zitem* it : v) {
            EXPECT_EQ(it->kind, r.strokes ? TLINE : TPLOTTEXT);
            EXPECT_EQ(it->type, 124);
        }
        if (!r.strokes) {
            EXPECT_EQ(v.size(), 1u);
        }
        itemtree_unlink(s);
        itemtree_free(&s);
    }
}

TEST_F(SampleOutputTest, DrillHolesVCutsAndSectionsWithoutCuts)
{
    zitemref ref{};
    // A circle cut of diameter 2: a drill point at its centre with drill 2.5,
    // a cut with drill 0.
    for (float drill : {2.5f, 0.0f}) {
        SCOPED_TRACE(drill);
        zitemtree* s = add_section(d_->root, drill > 0 ? "D1" : "D2", drill > 0 ? 100 : 200);
        zitem* c = item_new_circle(1, 50, 50, 2);
        c->line = 100;
        itemtree_insert_item(d_, &c, s);
        add_line(d_, s, 200, 0, 0, 10, 0, 1);
        sample_->drill_hole_diameter = drill;
        itemref_init(d_, s, &ref);
        rules_to_output_groups(sample_, &ref, false, false, nullptr);
        if (drill > 0) {
            EXPECT_EQ(listing(s), "SDRILL@100 SCUT@200");
            std::vector<zitem*> v = items_in(s, "SDRILL");
            ASSERT_EQ(v.size(), 1u);
            EXPECT_EQ(v[0]->type, 137);
            EXPECT_NEAR(len(v[0]), 0.0f, 1e-6);
            EXPECT_NEAR(x0(v[0]), 50.0f, 1e-4);
            EXPECT_NEAR(item_as_line(v[0])->seg.start.y, 50.0f, 1e-4);
        } else {
            EXPECT_EQ(listing(s), "SCUT@100");
            EXPECT_EQ(items_in(s, "SCUT").size(), 2u);
        }
    }

    // Pens and texts only: nothing cut-like, the section stays as it was.
    zitemtree* pens = add_section(d_->root, "P", 300);
    add_line(d_, pens, 100, 0, 0, 10, 0, 124);
    itemref_init(d_, pens, &ref);
    rules_to_output_groups(sample_, &ref, false, false, nullptr);
    EXPECT_EQ(listing(pens), "");
    EXPECT_EQ(items_of(pens).size(), 1u);

    // A cut on a notch of side 1 goes to SVCUT, moved to the notch's side point.
    zitemtree* v = add_section(d_->root, "V", 400);
    add_line(d_, v, 100, 0, 0, 20, 0, 1);
    add_line(d_, v, 200, 0, 10, 20, 10, 1);
    zitem* notch = line(20, 0, 0, 0, 41);
    notch->pointage = 1;
    notch->subtype = 1;
    item_as_line(notch)->seg.centre = {20, -1.5f};
    itemref_init(d_, v, &ref);
    rules_to_output_groups(sample_, &ref, false, false, notch);
    // The horizontal notch itself is creased, nothing lying on it yet.
    EXPECT_EQ(listing(v), "SVCREASE@100 SCUT@200 SVCUT@300");
    std::vector<zitem*> vc = items_in(v, "SVCUT");
    ASSERT_EQ(vc.size(), 1u);
    EXPECT_EQ(vc[0]->type, 136);
    const zgeomline_tag& seg = item_as_line(vc[0])->seg;
    EXPECT_NEAR(seg.start.x, 20.0f, 1e-4);   // turned to run with the notch
    EXPECT_NEAR(seg.start.y, -1.5f, 1e-4);
    EXPECT_NEAR(seg.end.x, 0.0f, 1e-4);
    EXPECT_EQ(items_in(v, "SVCREASE")[0]->type, 135);
    item_free(&notch);
}

// Pieces of a V-crease become one stroke where they continue each other in
// their own direction; a horizontal notch covered by that stroke is not
// creased a second time.
TEST_F(SampleOutputTest, VCreasePiecesJoinIntoChains)
{
    zitemtree* s = add_section(d_->root, "V", 100);
    add_line(d_, s, 100, 0, 0, 20, 0, 2);
    add_line(d_, s, 200, 20, 0, 40, 0, 2);
    add_line(d_, s, 300, 100, 0, 100, 20, 2);
    add_line(d_, s, 400, 100, 40, 100, 20, 2);   // runs against the first: stays apart
    zitem* notches = line(0, 0, 40, 0, 41);
    notches->subtype = 1;
    item_as_line(notches)->seg.centre = {0, -1.5f};
    notches->link = line(100, 0, 100, 40, 42);
    zitemref ref{};
    itemref_init(d_, s, &ref);
    rules_to_output_groups(sample_, &ref, false, false, notches);
    EXPECT_EQ(listing(s), "SVCREASE@100");
    std::vector<zitem*> v = items_in(s, "SVCREASE");
    ASSERT_EQ(v.size(), 3u);
    for (zitem* it : v)
        EXPECT_EQ(it->type, 135);
    EXPECT_NEAR(x0(v[0]), 0.0f, 1e-4);
    EXPECT_NEAR(x1(v[0]), 40.0f, 1e-4);
    EXPECT_NEAR(len(v[1]) + len(v[2]), 40.0f, 1e-3);
    itemlist_free(&notches);
}

// A group's texts keep their place in the sequenced walk, each coming back
// once, past the 32767 a 16-bit placeholder index can number too.
TEST_F(SampleOutputTest, SequencedGroupsKeepEveryText)
{
    const int n = 32770;
    zitem* list = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        zitem* t = nullptr;
        item_new(&t, TPLOTTEXT);
        item_as_text(t)->pos = {static_cast<float>(i % 200) * 3.0f, static_cast<float>(i / 200) * 3.0f};
        itemlist_append_tail(t, &list, &tail);
    }
    itemlist_append_tail(line(-10, 0, -10, 50, 124), &list, &tail);
    group_sequence(d_, &list);
    std::vector<std::pair<float, float>> at;
    int lines = 0;
    for (zitem* it = list; it != nullptr; it = it->link) {
        if (it->kind == TPLOTTEXT)
            at.emplace_back(item_as_text(it)->pos.x, item_as_text(it)->pos.y);
        else
            ++lines;
    }
    EXPECT_EQ(lines, 1);
    std::sort(at.begin(), at.end());
    EXPECT_EQ(at.size(), static_cast<size_t>(n));
    EXPECT_EQ(std::unique(at.begin(), at.end()), at.end());
    itemlist_free(&list);
}

TEST_F(SampleOutputTest, NicksAtBridges)
{
    // A cut of 100 with one bridge of 4 at 50.
    sample_->make_nicks = 0;
    zitem* list = bridged(0, 0, 100, 0, {50}, 4);
    zitem* nicks = nullptr;
    cut_nicks_make(d_, sample_, &list, &nicks);
    ASSERT_EQ(itemlist_count(list), 1);
    EXPECT_NEAR(len(list), 100.0f, 1e-3);
    EXPECT_EQ(item_as_line(list)->bridges, nullptr);
    EXPECT_EQ(nicks, nullptr);
    itemlist_free(&list);

    sample_->make_nicks = 1;
    sample_->nick_values[0] = 2.38125f;
    sample_->nick_values[1] = 0.0f;
    list = bridged(0, 0, 100, 0, {50}, 4);
    cut_nicks_make(d_, sample_, &list, &nicks);
    ASSERT_EQ(itemlist_count(nicks), 1);
    EXPECT_EQ(nicks->type, 17);
    EXPECT_NEAR(len(nicks), 4.0f + 2.38125f, 1e-3);
    EXPECT_NEAR(x1(nicks), 52.0f, 1e-3);
    std::vector<zitem*> pieces = itemlist_to_vector(list);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(x1(pieces[0]), 50.0f - 2.0f - 2.38125f, 1e-3);
    EXPECT_NEAR(x0(pieces[1]), 52.0f, 1e-3);
    for (zitem* p : pieces)
        EXPECT_EQ(item_as_line(p)->bridges, nullptr);
    itemlist_free(&list);
    itemlist_free(&nicks);

    // A bridge at the start: the gap runs from 0 to its width.
    list = bridged(0, 0, 100, 0, {1}, 4);
    cut_nicks_make(d_, sample_, &list, &nicks);
    ASSERT_EQ(itemlist_count(nicks), 1);
    EXPECT_NEAR(x0(nicks), 0.0f, 1e-3);
    EXPECT_NEAR(x1(nicks), 4.0f, 1e-3);
    ASSERT_EQ(itemlist_count(list), 1);
    EXPECT_NEAR(x0(list), 4.0f, 1e-3);
    itemlist_free(&list);
    itemlist_free(&nicks);
}

TEST_F(SampleOutputTest, PerforationEndsAreTrimmedNeverBelowTheMinimum)
{
    struct row {
        float trim;
        int code;
        float length;
        float want;
    };
    const std::vector<row> rows = {
        {0.0f, 3, 10, 10},     // untrimmed by default
        {2.0f, 3, 10, 8},      // a perforation by the whole value
        {2.0f, 4, 10, 9},      // part-depth by half
        {2.0f, 9, 10, 9},      // reverse part-depth by half
        {2.0f, 3, 1, 0.2f},    // never shorter than 0.2
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(n);
        char name[8];
        std::snprintf(name, sizeof name, "R%d", ++n);
        zitemtree* s = add_section(d_->root, name, 100 * n);
        add_line(d_, s, 100, 0, 0, r.length, 0, r.code);
        sample_->perf_options[0] = r.trim;
        sample_perfs_build(d_, sample_, s);
        std::vector<zitem*> v = items_in(s, "PERFS");
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NEAR(len(v[0]), r.want, 1e-3);
    }
}

// Default sample options on a bridged cut rectangle, a crease and a
// perforation of 100: the four groups, in table order.
TEST_F(SampleOutputTest, DefaultOptionsGiveTheTableGroups)
{
    zitemtree* main = add_section(d_->root, "MAIN", 1000);
    auto put = [&](int ln, zitem* it) {
        it->line = static_cast<int16_t>(ln);
        itemtree_insert_item(d_, &it, main);
    };
    put(100, bridged(0, 0, 200, 0, {100}, 3));
    add_line(d_, main, 200, 200, 0, 200, 100, 1);
    add_line(d_, main, 300, 200, 100, 0, 100, 1);
    add_line(d_, main, 400, 0, 100, 0, 0, 1);
    add_line(d_, main, 500, 100, 0, 100, 100, 2);
    add_line(d_, main, 600, 20, 150, 120, 150, 3);
    zitemtree* out = build();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(listing(out), "SCPEN@100 SCREASE@200 SPERFCUT@300 SCUT@400");
    for (const zitemtree* c : children(out))
        EXPECT_EQ(c->header->sclass, 1000) << name_of(c);
    std::vector<zitem*> pen = items_in(out, "SCPEN");
    EXPECT_EQ(pen.size(), 8u);
    for (zitem* it : pen)
        EXPECT_EQ(it->type, 134);
    std::vector<zitem*> crease = items_in(out, "SCREASE");
    ASSERT_EQ(crease.size(), 1u);
    EXPECT_EQ(crease[0]->type, 122);
    std::vector<zitem*> perf = items_in(out, "SPERFCUT");
    ASSERT_EQ(perf.size(), 7u);
    for (zitem* it : perf) {
        EXPECT_EQ(it->type, 120);
        EXPECT_NEAR(len(it), 6.0f, 1e-3);
    }
    float cut = 0.0f;
    for (zitem* it : items_in(out, "SCUT")) {
        EXPECT_EQ(it->type, 120);
        cut += len(it);
    }
    EXPECT_NEAR(cut, 600.0f, 1e-2);
    // The build wrote the T-junction fields; a second build reads the same.
    EXPECT_DOUBLE_EQ(sample_->tjunction_angle, 25.0);
    EXPECT_NEAR(sample_->tjunction_cosine, 0.906308, 1e-6);
    output_section_clear(d_);
    zitemtree* again = build();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(listing(again), "SCPEN@100 SCREASE@200 SPERFCUT@300 SCUT@400");
}

TEST_F(SampleOutputTest, CreasesOnlyKeepTheStagesAndMakeNoGroups)
{
    zitemtree* main = add_section(d_->root, "MAIN", 1000);
    add_line(d_, main, 100, 0, 0, 100, 0, 2);
    zitemtree* out = build();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(listing(out), "OTHER@100 CREASES@200 COUNTER@300");
    for (zitem* it : items_in(out, "OTHER"))
        EXPECT_EQ(it->type, 0);
    EXPECT_EQ(child(out, "COUNTER")->header->sclass, 1000);
}

// A section converted with a border (a layout's STRIP with its "L1") gets
// no counter; the same section without one does.
TEST_F(SampleOutputTest, ABorderLeavesTheCounterOut)
{
    zitemtree* border = add_section(d_->root, "B", 100);
    add_line(d_, border, 100, -50, -50, 250, -50, 1);
    zitemref bref{};
    itemref_init(d_, border, &bref);
    for (bool with : {false, true}) {
        SCOPED_TRACE(with);
        zitemtree* s = add_section(d_->root, with ? "S2" : "S1", with ? 300 : 200);
        add_line(d_, s, 100, 0, 0, 100, 0, 2);
        zcodegroups groups{};
        counter_output_build(d_, sample_, s, with ? &bref : nullptr, &groups);
        codegroups_free(&groups);
        EXPECT_EQ(listing(s), with ? "OTHER@100 CREASES@200" : "OTHER@100 CREASES@200 COUNTER@300");
    }
}

// A layout of one placed box whose sheet has a stripping rule and an edge of
// the sheet, built from the layers "L1" and the sheet: its STRIP keeps only
// the edge with cut-stripping 0, keeps the stripping rule (cut first among the
// layout's knives) with 1, and is not converted with 2; with "L1" chosen the
// build leaves the option as it was. Without "L1" and "STRIP" among the
// chosen sections the build adds 2 to the option, and STRIP stays as it is.
TEST_F(SampleOutputTest, CutStrippingOptionOnALayout)
{
    d_->kind = DOC_LAYOUT;
    embed("BOX.KVD", 100.0f, 50.0f);
    place("BOX.KVD", 100, 0, 0);
    zitemtree* sheet = add_section(d_->root, "CUTS", 2000);
    add_line(d_, sheet, 100, -20, 25, -5, 25, 93);
    add_line(d_, sheet, 200, -30, -30, 150, -30, 98);
    sample_->tool_map[14] = 4;   // the edge of the sheet drawn by pen 1
    for (int option : {0, 1, 2}) {
        SCOPED_TRACE(option);
        sample_->cut_stripping_rules = option;
        zitemtree* out = build({":L1", ":CUTS"});
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(sample_->cut_stripping_rules, option);
        EXPECT_EQ(listing(out), "L1@100 STRIP@300 SCUTS@310");
        std::vector<int> strip;
        for (zitem* it : items_of(child(out, "STRIP")))
            strip.push_back(it->type);
        std::sort(strip.begin(), strip.end());
        const std::vector<int> want = option == 2 ? std::vector<int>{93, 98} : std::vector<int>{124};
        EXPECT_EQ(strip, want);
        // The box's four knives, after the stripping rule when it is kept.
        std::vector<zitem*> knives = items_in(out, "SCUTS");
        ASSERT_EQ(knives.size(), option == 1 ? 5u : 4u);
        for (zitem* it : knives)
            EXPECT_EQ(it->type, 120);
        if (option == 1) {
            EXPECT_NEAR(x0(knives[0]), -20.0f, 1e-4);
            EXPECT_NEAR(len(knives[0]), 15.0f, 1e-4);
        }
        for (zitem* it : knives)
            EXPECT_GE(x0(it), option == 1 ? -20.0f : 0.0f);
        output_section_clear(d_);
    }
    // The view's filter names no section by its line: 0 becomes 2 in the
    // caller's record and STRIP is left as the copy made it.
    sample_->cut_stripping_rules = 0;
    zitemtree* out = build();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(sample_->cut_stripping_rules, 2);
    std::vector<int> strip;
    for (zitem* it : items_of(child(out, "STRIP")))
        strip.push_back(it->type);
    std::sort(strip.begin(), strip.end());
    EXPECT_EQ(strip, (std::vector<int>{93, 98}));
    output_section_clear(d_);
}

// Counter channels of one crease of 100 (pointage 2, caliper 0.5, no cutback).
TEST_F(SampleOutputTest, CounterChannelsByKind)
{
    var_set_real(d_, "CAL", 0.5f);
    sample_->crease_cutback = 0.0f;
    auto channel = [&](int kind, float add, std::vector<zitem*>* items) {
        zsamplecreasetool& t = sample_->crease_tools[0];
        t.channel_kind = static_cast<int16_t>(kind);
        t.width_add1 = add;
        zitem* crease = line(0, 0, 100, 0, 122, 2);
        zitem* out = crease_counter_build(d_, sample_, 0, &crease, nullptr);
        itemlist_free(&crease);
        items->clear();
        for (zitem* it = out; it != nullptr; it = it->link)
            if (it->kind == TLINE)
                items->push_back(item_copy(it));
        itemlist_free(&out);
    };
    auto release = [](std::vector<zitem*>* v) {
        for (zitem*& it : *v)
            item_free(&it);
    };
    std::vector<zitem*> v;
    // Defaults: no channel.
    channel(3, 0.0f, &v);
    EXPECT_TRUE(v.empty());
    // Pointed ends: the corners lie half the width 0.7112 + 1.0 off the crease.
    channel(1, 0.0f, &v);
    ASSERT_EQ(v.size(), 6u);
    float off = 0.0f;
    for (zitem* it : v) {
        EXPECT_EQ(it->type, 131);
        off = std::max(off, std::fabs(item_as_line(it)->seg.end.y));
    }
    EXPECT_NEAR(off, 1.7112f / 2.0f, 1e-4);
    release(&v);
    // Rounded ends: four arcs and the two long sides, the ends closed.
    channel(0, 0.0f, &v);
    ASSERT_EQ(v.size(), 6u);
    int arcs = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        arcs += item_as_line(v[i])->seg.radius >= 0.0f ? 1 : 0;
        const zcoord_tag e = item_end_point_val(v[i]), b = item_start_point_val(v[(i + 1) % v.size()]);
        EXPECT_TRUE(point_same(&e, &b)) << i;
    }
    EXPECT_EQ(arcs, 4);
    release(&v);
    // Routed: W = 1.29 against D = 1.27 is one pass along the crease.
    sample_->crease_tools[0].caliper_factor1 = 0.0f;
    sample_->crease_tools[0].pointage_factor1 = 0.0f;
    channel(2, 1.29f, &v);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->type, 132);
    EXPECT_NEAR(x0(v[0]), 1.016f, 1e-4);
    EXPECT_NEAR(x1(v[0]), 100.0f - 1.016f, 1e-4);
    release(&v);
    // W = 4: four passes joined across, alternately forwards and backwards.
    channel(2, 4.0f, &v);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_LT(x0(v[0]), x1(v[0]));
    EXPECT_GT(x0(v[2]), x1(v[2]));
    EXPECT_NEAR(item_as_line(v[0])->seg.start.y, (4.0f - 1.27f) / 2.0f, 1e-4);
    release(&v);
    // A router diameter of nothing (the host's record has no setter for
    // it): one pass, never a division by it.
    for (float d : {0.0f, -1.0f}) {
        sample_->crease_tools[0].router_diameter = d;
        channel(2, 4.0f, &v);
        ASSERT_EQ(v.size(), 1u) << d;
        EXPECT_NEAR(item_as_line(v[0])->seg.start.y, 0.0f, 1e-5) << d;
        release(&v);
    }
    // Too wide for the crease: nothing.
    channel(2, 99.0f, &v);
    EXPECT_TRUE(v.empty());
}

// Double pass 1 with offset 0: every crease followed by its reversed copy.
TEST_F(SampleOutputTest, DoublePassDoublesEachCreaseByAReversedCopy)
{
    zitemtree* s = add_section(d_->root, "S", 100);
    add_line(d_, s, 100, 0, 0, 50, 0, 2);
    add_line(d_, s, 200, 0, 30, 0, 80, 2);
    sample_->doublepass = 1;
    zitem *plain = nullptr, *second = nullptr, *reverse = nullptr;
    sample_creases_build(d_, sample_, s, nullptr, nullptr, nullptr, &plain, &second, &reverse);
    EXPECT_EQ(itemlist_count(plain), 2);
    std::vector<zitem*> v = items_in(s, "CREASES");
    ASSERT_EQ(v.size(), 4u);
    for (size_t i = 0; i < v.size(); i += 2) {
        const zgeomline_tag& a = item_as_line(v[i])->seg;
        const zgeomline_tag& b = item_as_line(v[i + 1])->seg;
        EXPECT_TRUE(point_same(&a.start, &b.end)) << i;
        EXPECT_TRUE(point_same(&a.end, &b.start)) << i;
        EXPECT_EQ(v[i]->type, 122);
    }
    // The originals are left for the groups to drop.
    for (zitem* it : items_of(s))
        if (it->line == 100 || it->line == 200) {
            EXPECT_EQ(it->type, 0);
        }
    itemlist_free(&plain);
    itemlist_free(&second);
    itemlist_free(&reverse);
}

// A crease without pointage goes to the code groups as a nick mark over its
// whole drawn length; the crease itself is cut back at its free ends.
TEST_F(SampleOutputTest, AZeroPointageCreaseIsANickMarkBeforeItsCutback)
{
    zitemtree* s = add_section(d_->root, "S", 100);
    add_line(d_, s, 100, 0, 0, 50, 0, 2);
    for (zitem* it : items_of(s))
        it->pointage = 0;
    sample_->crease_cutback = 2.0f;
    zcodegroups groups{};
    groups.doc = d_;
    groups.extent = {0.0f, 0.0f, 50.0f, 50.0f};
    zitem *plain = nullptr, *second = nullptr, *reverse = nullptr;
    sample_creases_build(d_, sample_, s, nullptr, nullptr, &groups, &plain, &second, &reverse);
    ASSERT_EQ(itemlist_count(plain), 1);
    EXPECT_NEAR(x0(plain), 2.0f, 1e-3);
    EXPECT_NEAR(x1(plain), 48.0f, 1e-3);
    const zitem* mark = nullptr;
    for (int i = 0; i < groups.count; ++i)
        if (groups.entries[static_cast<size_t>(i)].code == 17)
            mark = groups.entries[static_cast<size_t>(i)].chain;
    ASSERT_NE(mark, nullptr);
    EXPECT_NEAR(x0(mark), 0.0f, 1e-3);
    EXPECT_NEAR(x1(mark), 50.0f, 1e-3);
    itemlist_free(&plain);
    itemlist_free(&second);
    itemlist_free(&reverse);
    codegroups_free(&groups);
}

// The knife cuts, V-cuts and nicks of random rectangles and circles with
// bridged cuts, with nicks made and not and with the cut pieces joined into
// strokes or not, cover the design's cuts exactly:
// their union (GEOS) is as long as the cuts drawn.
TEST_F(SampleOutputTest, CutsAndNicksCoverTheDesignCuts)
{
    GEOSContextHandle_t h = GEOS_init_r();
    auto linestring = [&](const zitem* it) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        std::vector<std::pair<double, double>> pts;
        if (s.radius < 0.0f || s.length <= 0.0f) {
            pts = {{s.start.x, s.start.y}, {s.end.x, s.end.y}};
        } else {
            const int n = std::max(8, static_cast<int>(std::fabs(s.sweep) / 0.005f));
            const double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y,
                                         static_cast<double>(s.start.x) - s.centre.x);
            for (int i = 0; i <= n; ++i) {
                const double a = a0 + static_cast<double>(s.sweep) * i / n;
                pts.emplace_back(s.centre.x + s.radius * std::cos(a), s.centre.y + s.radius * std::sin(a));
            }
        }
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
        for (size_t i = 0; i < pts.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), pts[i].first, pts[i].second);
        return GEOSGeom_createLineString_r(h, seq);
    };
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> at(0, 400), size(20, 60);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        output_section_clear(d_);
        zitemtree* main = add_section(d_->root, ("M" + std::to_string(round)).c_str(), 1000 + round);
        int ln = 100;
        int loops = 0;
        float drawn = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const float x = 500.0f * static_cast<float>(k) + at(rng) / 10.0f, y = at(rng), w = size(rng),
                        hgt = size(rng);
            const float p[5][2] = {{x, y}, {x + w, y}, {x + w, y + hgt}, {x, y + hgt}, {x, y}};
            for (int e = 0; e < 4; ++e) {
                const float len = e % 2 == 0 ? w : hgt;
                zitem* it = bridged(p[e][0], p[e][1], p[e + 1][0], p[e + 1][1], {len / 2}, 3.0f);
                it->line = static_cast<int16_t>(ln);
                ln += 10;
                itemtree_insert_item(d_, &it, main);
                drawn += len;
            }
            ++loops;
            zitem* c = item_new_circle(1, 500.0f * static_cast<float>(k) + 250.0f, y, size(rng) / 2.0f);
            drawn += item_as_line(c)->seg.length;
            c->line = static_cast<int16_t>(ln);
            ln += 10;
            itemtree_insert_item(d_, &c, main);
            ++loops;
        }
        sample_->make_nicks = static_cast<int16_t>(round % 2);
        // The later rounds also join the cut pieces into strokes.
        sample_->sequence_all_cuts = round >= 2 ? 1 : 0;
        zitemtree* out = build();
        ASSERT_NE(out, nullptr);
        std::vector<GEOSGeometry*> parts;
        for (const char* g : {"SCUT", "SVCUT", "NICKS"})
            for (zitem* it : items_in(out, g))
                if (it->kind == TLINE)
                    parts.push_back(linestring(it));
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(items_in(out, "NICKS").empty(), round % 2 == 0);
        EXPECT_EQ(children(child(out, "SCUT")).empty(), round < 2);
        GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                        static_cast<unsigned>(parts.size()));
        GEOSGeometry* u = GEOSUnaryUnion_r(h, all);
        double length = 0.0;
        GEOSLength_r(h, u, &length);
        EXPECT_NEAR(length, drawn, 0.01 * loops);
        GEOSGeom_destroy_r(h, u);
        GEOSGeom_destroy_r(h, all);
        itemtree_unlink(main);
        itemtree_free(&main);
    }
    GEOS_finish_r(h);
}

}  // namespace

// Two bridges so close that their gaps overlap, and a caliper allowance:
// nick width 1 plus CAL 0.4 times factor 0.5 gives a = 1.2 before each
// bridge of width 2 (at 10, 12 and 50 on a cut of 60).
TEST_F(SampleOutputTest, OverlappingBridgeGapsAndTheCaliperAllowance)
{
    ASSERT_NE(var_set_real(d_, "CAL", 0.4f), 0);
    sample_->make_nicks = 1;
    sample_->nick_values[0] = 1.0f;
    sample_->nick_values[1] = 0.5f;
    zitem* list = bridged(0, 0, 60, 0, {10, 12, 50}, 2);
    zitem* nicks = nullptr;
    cut_nicks_make(d_, sample_, &list, &nicks);
    // Gaps 7.8-11, 9.8-13, 47.8-51: the piece between the first two starts
    // at its own end (length 0) and is dropped.
    const std::vector<std::pair<float, float>> pieces = {{0, 7.8f}, {13, 47.8f}, {51, 60}};
    std::vector<zitem*> v = itemlist_to_vector(list);
    ASSERT_EQ(v.size(), pieces.size());
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(x0(v[i]), pieces[i].first, 1e-3) << i;
        EXPECT_NEAR(x1(v[i]), pieces[i].second, 1e-3) << i;
        EXPECT_EQ(v[i]->type, 1);
    }
    std::vector<std::pair<float, float>> want = {{7.8f, 11}, {9.8f, 13}, {47.8f, 51}};
    std::vector<std::pair<float, float>> got;
    for (zitem* n : itemlist_to_vector(nicks)) {
        EXPECT_EQ(n->type, 17);
        EXPECT_EQ(item_as_line(n)->bridges, nullptr);
        got.emplace_back(x0(n), x1(n));
    }
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-3) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-3) << i;
    }
    itemlist_free(&list);
    itemlist_free(&nicks);
}

// Notch entries: a horizontal notch of side 1 turned round with its side
// point on the normal to the right of its drawn direction, a
// re-compensation of side 0, a V-notch of side 1 without side point; a
// plain user type and a type without record are no notches.
TEST_F(SampleOutputTest, NotchEntriesCarrySideAndSidePoint)
{
    zruletype* prev = d_->ruletypes;
    struct def {
        int16_t code;
        int kind;
        bool horizontal;
        int side;
        float width;
    };
    for (const def& k : {def{41, RTK_NOTCH, true, 1, 0.5f}, def{42, RTK_RECOMP, false, 0, 0.8f},
                         def{43, RTK_NOTCH, false, 1, 0.6f}, def{44, RTK_USER, false, 0, 0.3f}}) {
        zruletype* r = ruletype_entry_new();
        r->code = k.code;
        r->kind = static_cast<decltype(r->kind)>(k.kind);
        r->width = k.width;
        r->p2.half[0] = k.horizontal ? 1 : 0;
        r->p3.half[0] = static_cast<int16_t>(k.side);
        r->next = prev;
        prev = r;
    }
    d_->ruletypes = prev;
    zitemtree* s = add_section(d_->root, "N", 100);
    add_line(d_, s, 100, 0, 0, 10, 0, 41);
    add_line(d_, s, 200, 0, 5, 0, 15, 42);
    add_line(d_, s, 300, 0, 20, 10, 20, 43);
    add_line(d_, s, 400, 0, 30, 10, 30, 44);
    add_line(d_, s, 500, 0, 40, 10, 40, 50);
    add_line(d_, s, 600, 0, 50, 10, 50, 1);
    zitemref ref{};
    itemref_init(d_, s, &ref);
    zitem* notches = notch_rules_collect(&ref);
    std::vector<zitem*> v = itemlist_to_vector(notches);
    ASSERT_EQ(v.size(), 3u);
    auto seg = [](const zitem* it) -> const zgeomline_tag& { return item_as_line(it)->seg; };
    EXPECT_EQ(v[0]->type, 41);
    EXPECT_EQ(v[0]->pointage, 1);
    EXPECT_NEAR(seg(v[0]).start.x, 10.0f, 1e-4);
    EXPECT_NEAR(seg(v[0]).end.x, 0.0f, 1e-4);
    EXPECT_NEAR(seg(v[0]).centre.x, 10.0f, 1e-4);
    EXPECT_NEAR(seg(v[0]).centre.y, -0.5f, 1e-4);
    EXPECT_EQ(v[1]->type, 42);
    EXPECT_EQ(v[1]->pointage, 2);
    EXPECT_NEAR(seg(v[1]).start.y, 5.0f, 1e-4);
    EXPECT_NEAR(seg(v[1]).centre.x, 0.8f, 1e-4);
    EXPECT_NEAR(seg(v[1]).centre.y, 5.0f, 1e-4);
    EXPECT_EQ(v[2]->type, 43);
    EXPECT_EQ(v[2]->pointage, 1);
    EXPECT_NEAR(seg(v[2]).start.x, 10.0f, 1e-4);
    itemlist_free(&notches);
    EXPECT_EQ(items_of(s).size(), 6u);
}

// Generic cut and crease (code 5) with tool 9 and the pair 4 and 3: period
// 7; a rule of 50 gives n = 6, s = 5.5 (base 0-5.5, five gaps 9.5+7k to
// 12.5+7k, 44.5-50 with code 2; pieces 5.5+7k to 9.5+7k with code 3); a
// rule of 52 fits exactly n = 7 with s = 3.
TEST_F(SampleOutputTest, ToolNineCutsBaseAndPiecesOfTheToolMap)
{
    sample_->tool_map[4] = 9;
    sample_->perf_options[3] = 4.0f;
    sample_->perf_options[4] = 3.0f;
    for (float L : {50.0f, 52.0f}) {
        SCOPED_TRACE(L);
        zitemtree* s = add_section(d_->root, L < 51 ? "A" : "B", L < 51 ? 100 : 200);
        add_line(d_, s, 100, 0, 0, L, 0, 5);
        zitemref ref{};
        itemref_init(d_, s, &ref);
        zcodegroups groups{};
        groups.doc = d_;
        groups.extent = {1.0f, 0.0f, 1.0f, 0.0f};
        sample_tools_assign(sample_, &ref, &groups);
        codegroups_free(&groups);
        const int n = L < 51 ? 6 : 7;
        const float st = L < 51 ? 5.5f : 3.0f;
        std::vector<std::tuple<float, float, int>> want;
        want.emplace_back(0.0f, st, 2);
        for (int k = 1; k <= n - 1; ++k)
            want.emplace_back(st + 4 + 7 * (k - 1), st + 7 + 7 * (k - 1), 2);
        want.emplace_back(st + 4 + 7 * (n - 1), L, 2);
        for (int k = 0; k < n; ++k)
            want.emplace_back(st + 7 * k, st + 7 * k + 4, 3);
        std::vector<zitem*> v = items_of(s);
        ASSERT_EQ(v.size(), want.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_NEAR(x0(v[i]), std::get<0>(want[i]), 1e-3) << i;
            EXPECT_NEAR(x1(v[i]), std::get<1>(want[i]), 1e-3) << i;
            EXPECT_EQ(v[i]->type, std::get<2>(want[i])) << i;
        }
    }
}

// A cut on a re-compensation notch of side 0 goes to SVCUT where it lies
// (only a notch of side 1 moves its cuts to the side point), and a plain
// crease on it to SVCREASE, as on any notch of side 0.
TEST_F(SampleOutputTest, ACutOnARecompensationOfSideZeroStaysInPlace)
{
    zruletype* r = ruletype_entry_new();
    r->code = 42;
    r->kind = RTK_RECOMP;
    r->width = 0.8f;
    r->next = d_->ruletypes;
    d_->ruletypes = r;
    zitemtree* n = add_section(d_->root, "N", 100);
    add_line(d_, n, 100, 0, 5, 0, 15, 42);
    zitemref ref{};
    itemref_init(d_, n, &ref);
    zitem* notches = notch_rules_collect(&ref);
    ASSERT_NE(notches, nullptr);
    zitemtree* s = add_section(d_->root, "S", 200);
    add_line(d_, s, 100, 0, 15, 0, 5, 1);
    add_line(d_, s, 200, 20, 0, 30, 0, 1);
    add_line(d_, s, 300, 0, 6, 0, 14, 122);   // a plain crease on it: a V-crease of side 0
    itemref_init(d_, s, &ref);
    rules_to_output_groups(sample_, &ref, true, false, notches);
    EXPECT_EQ(listing(s), "SVCREASE@100 SCUT@200 SVCUT@300");
    std::vector<zitem*> vr = items_in(s, "SVCREASE");
    ASSERT_EQ(vr.size(), 1u);
    EXPECT_EQ(vr[0]->type, 135);
    std::vector<zitem*> vc = items_in(s, "SVCUT");
    ASSERT_EQ(vc.size(), 1u);
    EXPECT_EQ(vc[0]->type, 136);
    const zgeomline_tag& seg = item_as_line(vc[0])->seg;
    EXPECT_NEAR(seg.start.x, 0.0f, 1e-4);   // turned to run with the notch, not moved
    EXPECT_NEAR(seg.start.y, 5.0f, 1e-4);
    EXPECT_NEAR(seg.end.x, 0.0f, 1e-4);
    EXPECT_NEAR(seg.end.y, 15.0f, 1e-4);
    itemlist_free(&notches);
}
