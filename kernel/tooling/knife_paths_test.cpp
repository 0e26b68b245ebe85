// KNIfe run as command text on small layouts of touching one-ups: the knife
// written beside the one-up whose outer edge it is, KEEp, close lines and
// the tolerance option, the warnings and refusals that change nothing,
// VARiable, a knife line already in use, and the measuring mode.

#include "kernel/tooling/knife_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <sstream>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/current_context.h"
#include "kernel/geom/segment.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/bridge_edit.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class KnifePathsTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        d_->in_use = 1;
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    // The design lines of "S" by line number with their rule types.
    static std::vector<std::pair<int, int>> design_lines(zdoc_tag* design)
    {
        std::vector<std::pair<int, int>> out;
        zitemtree* s = section_find_line(design->root, 100);
        for (int line = 100; s != nullptr && line <= 400; line += 100) {
            zitemtree* n = section_find_line(s, line);
            if (n != nullptr && n->kind == TREE_LEAF)
                out.push_back({line, n->item->type});
        }
        return out;
    }
    static void leaves(zitemtree* n, std::vector<const zitem*>* out)
    {
        if (n == nullptr || n->kind == TREE_PLACED)
            return;
        if (n->kind == TREE_LEAF) {
            out->push_back(n->item);
            return;
        }
        leaves(n->left, out);
        leaves(n->right, out);
    }
    // Items of the sub-section at `line` of L1's entry at `knife_line`.
    std::vector<const zitem*> knife_items(int knife_line, int region_line = 100)
    {
        std::vector<const zitem*> out;
        zitemtree* k = section_find_line(l1_, knife_line);
        if (k == nullptr || k->header == nullptr)
            return out;
        zitemtree* r = section_find_line(k, region_line);
        if (r != nullptr && r->header != nullptr)
            leaves(r, &out);
        return out;
    }
    static std::string name_of(const zitemtree* n)
    {
        return n && n->header ? std::string(n->header->name, SECTION_NAME_LEN) : std::string();
    }
    std::string run_recorded(const std::string& command)
    {
        undo_step_open(d_);
        std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", command.c_str());
        zstate->cmdlen = static_cast<int16_t>(command.size());
        undoline_new_command(d_, zstate->cmdlen);
        d_->journal.recording = 1;
        const std::string c = run(command);
        undo_step_end(d_, false);
        d_->journal.recording = 0;
        return c;
    }
    // Every entry below the section: sections by name, items by line and type.
    static void listing(zitemtree* section, int depth, std::ostringstream* out)
    {
        section_entries_each(section, [&](zitemtree* n) {
            *out << std::string(static_cast<size_t>(depth), ' ') << n->first << ' ';
            if (n->kind == TREE_LEAF) {
                *out << "t" << n->item->type << "\n";
            } else {
                *out << name_of(n) << "\n";
                if (n->kind != TREE_PLACED)
                    listing(n, depth + 1, out);
            }
            return true;
        });
    }
    std::string layout_listing() const
    {
        std::ostringstream out;
        listing(d_->root, 0, &out);
        return out.str();
    }
    // "BAR.KVD": one vertical line of `length` at x = 0 from the origin.
    // "COMB.KVD": `teeth` lines 2 long on the same carrier, 4 apart, the
    // first from -1 (so that the bar cannot serve as the knife as it stands).
    void bar_and_comb(float length, int teeth)
    {
        zdoc_tag* bar = embed("BAR.KVD", 1, 1);
        zitemtree* s = section_find_line(bar->root, 100);
        itemtree_clear(s);
        add_line(bar, s, 100, 0, 0, 0, length);
        zdoc_tag* comb = embed("COMB.KVD", 1, 1);
        s = section_find_line(comb->root, 100);
        itemtree_clear(s);
        for (int k = 0; k < teeth; ++k)
            add_line(comb, s, 10 + 10 * k, 0, 4.0f * k - 1, 0, 4.0f * k + 1);
        place("BAR.KVD", 100, 0, 0);
        place("COMB.KVD", 200, 0, 0);
    }
    static bool vertical_at(const zitem* it, float x)
    {
        const zgeomline_tag& s = item_as_line(it)->seg;
        return std::fabs(s.start.x - x) < 1e-3f && std::fabs(s.end.x - x) < 1e-3f &&
               std::fabs(std::fabs(s.start.y - s.end.y) - 100.0f) < 1e-3f;
    }
};

TEST_F(KnifePathsTest, TwoCopiesShareOneKnife)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 100, 0);
    ASSERT_EQ(run("KNIFE"), "      ");
    // The right edge (first of the equal pair) stays as the knife of both; the
    // left edge leaves the design and comes back beside the left copy only.
    const auto lines = design_lines(box);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::make_pair(100, 1));
    EXPECT_EQ(lines[1], std::make_pair(200, 1));
    EXPECT_EQ(lines[2], std::make_pair(300, 1));
    zitemtree* k = section_find_line(l1_, 101);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(name_of(k), "KNIFE1    ");
    EXPECT_EQ(name_of(section_find_line(k, 100)), "REGION1   ");
    const auto items = knife_items(101);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->line, 100);
    EXPECT_TRUE(vertical_at(items[0], 0.0f));
    EXPECT_EQ(items[0]->type, 1);
    EXPECT_EQ(section_find_line(l1_, 201), nullptr);
}

TEST_F(KnifePathsTest, KeepRetypesInsteadOfDeleting)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 100, 0);
    EXPECT_EQ(run("KNIFE KEEP 100"), "UIDVAL");
    EXPECT_EQ(design_lines(box).size(), 4u);
    EXPECT_EQ(section_find_line(l1_, 101), nullptr);
    ASSERT_EQ(run("KNIFE KEEP 5"), "      ");
    const auto lines = design_lines(box);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], std::make_pair(400, 5));
    EXPECT_EQ(knife_items(101).size(), 1u);
}

TEST_F(KnifePathsTest, CloseLinesStopTheRunUnlessTheToleranceTakesThem)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 100.5f, 0);
    EXPECT_EQ(run("KNIFE"), "LNCLOS");
    EXPECT_EQ(design_lines(box).size(), 4u);
    EXPECT_EQ(section_find_line(l1_, 101), nullptr);
    ASSERT_EQ(run("KNIFE 0.6"), "      ");
    EXPECT_EQ(design_lines(box).size(), 3u);
    EXPECT_EQ(knife_items(101).size(), 1u);
}

TEST_F(KnifePathsTest, WarningsAndRefusalsChangeNothing)
{
    struct {
        std::vector<std::pair<int, float>> oneups;   // line, x
        const char* code;
    } cases[] = {
        {{}, "WILNON"},
        {{{100, 0}}, "WILONE"},
        {{{100, 0}, {200, 300}}, "WILUPD"},
        {{{100, 0}, {200, 0}}, "INCDUP"},
        {{{100, 0}, {30000, 100}}, "UILEXT"},
    };
    for (auto& c : cases) {
        TearDown();
        SetUp();
        d_->in_use = 1;
        zdoc_tag* box = embed("BOX.KVD", 100, 100);
        for (auto& o : c.oneups)
            place("BOX.KVD", o.first, o.second, 0);
        if (c.code[0] == 'W') {
            // Warnings are not handed back by the command line.
            zitemref work;
            itemref_init(d_, d_->root, &work);
            knife_run_section(&work);
            EXPECT_EQ(code(), c.code);
            msgcode_clear();
        } else {
            EXPECT_EQ(run("KNIFE"), c.code);
        }
        EXPECT_EQ(design_lines(box).size(), 4u) << c.code;
        EXPECT_EQ(section_find_line(l1_, 101), nullptr) << c.code;
    }
}

TEST_F(KnifePathsTest, VariableOnlyTests)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    var_set_real(d_, "KV", 5.0f);
    ASSERT_EQ(run("KNIFE VARIABLE KV"), "      ");
    float v = -1;
    var_get_real(d_, "KV", &v);
    EXPECT_EQ(v, 0.0f);
    place("BOX.KVD", 300, 100, 0);
    ASSERT_EQ(run("KNIFE VARIABLE KV"), "      ");
    var_get_real(d_, "KV", &v);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(design_lines(box).size(), 4u);
    EXPECT_EQ(section_find_line(l1_, 101), nullptr);
}

TEST_F(KnifePathsTest, KnifeLineInUse)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 100, 0);
    zitemtree* mine = add_section(l1_, "MINE", 101);
    ASSERT_EQ(run("KNIFE"), "      ");
    EXPECT_EQ(section_find_line(l1_, 101), mine);
    EXPECT_EQ(name_of(mine), "MINE      ");
    EXPECT_EQ(knife_items(101).size(), 1u);
    (void)box;
}

TEST_F(KnifePathsTest, EntryThatIsNoSectionRefusesBeforeAnyChange)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 100, 0);
    add_line(d_, l1_, 201, 0, 0, 1, 1);
    EXPECT_EQ(run("KNIFE"), "UILSEC");
    const auto lines = design_lines(box);
    ASSERT_EQ(lines.size(), 4u);
    for (auto& l : lines)
        EXPECT_EQ(l.second, 1);
    EXPECT_EQ(section_find_line(l1_, 101), nullptr);
}

TEST_F(KnifePathsTest, LineSharedInOnePlaceReturnsElsewhere)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 100, 0);
    place("BOX.KVD", 300, 500, 0);
    ASSERT_EQ(run("KNIFE"), "      ");
    EXPECT_EQ(design_lines(box).size(), 3u);
    // The left copy and the lone copy both get their left edge back.
    const auto left = knife_items(101);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(vertical_at(left[0], 0.0f));
    const auto lone = knife_items(301);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_TRUE(vertical_at(lone[0], 500.0f));
    EXPECT_EQ(name_of(section_find_line(l1_, 301)), "KNIFE2    ");
}

TEST_F(KnifePathsTest, HalfTurnedCopySharesItsOwnEdge)
{
    // The second copy turned end for end: its right edge lands on the first
    // copy's right edge, so one line of the design serves both places.
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    ztransform_tag half = xform_identity;
    half.a = -1.0f;
    half.d = -1.0f;
    place("BOX.KVD", 200, 200, 100, 1, &half);
    ASSERT_EQ(run("KNIFE"), "      ");
    const auto lines = design_lines(box);
    ASSERT_EQ(lines.size(), 3u);
    for (auto& l : lines)
        EXPECT_NE(l.first, 200);
    const auto items = knife_items(101);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(vertical_at(items[0], 100.0f));
    EXPECT_EQ(section_find_line(l1_, 201), nullptr);
}

TEST_F(KnifePathsTest, HalfTurnedOnItselfFoldsTheCoincidencesFoundInBothOrders)
{
    // The copy turned on itself: every edge lies on the opposite edge of the
    // other copy (bottom on top, left on right), each found once in each
    // order. Folded, each record holds two occurrences and its longest line
    // serves both, so one of each opposite pair stays and nothing is written.
    zdoc_tag* box = embed("BOX.KVD", 100, 50);
    place("BOX.KVD", 100, 0, 0);
    ztransform_tag half = xform_identity;
    half.a = -1.0f;
    half.d = -1.0f;
    place("BOX.KVD", 200, 100, 50, 1, &half);
    ASSERT_EQ(run("KNIFE"), "      ");
    std::vector<int> kept;
    for (auto& l : design_lines(box))
        kept.push_back(l.first);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(std::count(kept.begin(), kept.end(), 100) + std::count(kept.begin(), kept.end(), 300) == 1);
    EXPECT_TRUE(std::count(kept.begin(), kept.end(), 200) + std::count(kept.begin(), kept.end(), 400) == 1);
    EXPECT_EQ(section_find_line(l1_, 101), nullptr);
    EXPECT_EQ(section_find_line(l1_, 201), nullptr);
}

TEST_F(KnifePathsTest, ArcsTurningOppositeWaysBreakWhereTheShorterEnds)
{
    // A quarter circle (radius 10, counter-clockwise, 15.708 long) and the
    // first half of it drawn clockwise (7.854), one bridge 2 wide each. The
    // clockwise arc starts along the knife at its end, 0: breaks 0, 7.854 and
    // 15.708; the longer arc's bridge at 7.854 reaches both intervals, so
    // both carry a bridge and no line stays: two arcs of a knife.
    auto arc_design = [&](const char* name, float x0, float y0, float x1, float y1, float r) {
        zdoc_tag* d = embed(name, 1, 1);
        zitemtree* s = section_find_line(d->root, 100);
        itemtree_clear(s);
        zitem* it = item_new_arc_radius(x0, y0, x1, y1, r);
        it->line = 100;
        it->type = 1;
        zbridgework w{};
        w.kind = 1;
        w.count = 1;
        w.width = 2;
        item_bridge_pattern_set(&w, it);
        itemtree_insert_item(d, &it, s);
        return d;
    };
    zdoc_tag* a = arc_design("ARC1.KVD", 10, 0, 0, 10, 10);
    zdoc_tag* b = arc_design("ARC2.KVD", 7.0710678f, 7.0710678f, 10, 0, -10);
    place("ARC1.KVD", 100, 0, 0);
    place("ARC2.KVD", 200, 0, 0);
    ASSERT_EQ(run("KNIFE"), "      ");
    EXPECT_TRUE(design_lines(a).empty());
    EXPECT_TRUE(design_lines(b).empty());
    const auto items = knife_items(101);
    ASSERT_EQ(items.size(), 2u);
    const zcoord_tag ends[3] = {{10, 0}, {7.0710678f, 7.0710678f}, {0, 10}};
    for (size_t i = 0; i < 2; ++i) {
        const zgeomline_tag& g = item_as_line(items[i])->seg;
        EXPECT_NEAR(g.start.x, ends[i].x, 1e-3f) << i;
        EXPECT_NEAR(g.start.y, ends[i].y, 1e-3f) << i;
        EXPECT_NEAR(g.end.x, ends[i + 1].x, 1e-3f) << i;
        EXPECT_NEAR(g.end.y, ends[i + 1].y, 1e-3f) << i;
        EXPECT_NEAR(g.radius, 10, 1e-3f) << i;
        EXPECT_NEAR(g.sweep, 0.7853982f, 1e-4f) << i;
        zbridgework w{};
        bridge_pattern_of_item(items[i], &w);
        EXPECT_EQ(w.count, 1) << i;
        EXPECT_NEAR(w.width, 2, 1e-5f) << i;
    }
}

TEST_F(KnifePathsTest, MeasuringGivesTheLengthSavedAndChangesNothing)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    EXPECT_EQ(knife_measure(), 0.0f);   // no touching one-ups
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 100, 0);
    EXPECT_NEAR(knife_measure(), 100.0f, 1e-3f);
    EXPECT_EQ(code(), "      ");
    const auto lines = design_lines(box);
    ASSERT_EQ(lines.size(), 4u);
    for (auto& l : lines)
        EXPECT_EQ(l.second, 1);
    EXPECT_EQ(section_find_line(l1_, 101), nullptr);
    EXPECT_EQ(kept_line_type, kept_line_none);
}

TEST_F(KnifePathsTest, SectionsPastTheLastLineRefuseBeforeAnyChange)
{
    // A knife section in use whose last line leaves no room for a region.
    zdoc_tag* box = embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 100, 0);
    zitemtree* mine = add_section(l1_, "MINE", 101);
    add_line(d_, mine, 30000, 500, 500, 510, 500);
    const std::string before = layout_listing();
    EXPECT_EQ(run("KNIFE"), "UILSPA");
    for (auto& l : design_lines(box))
        EXPECT_EQ(l.second, 1);
    EXPECT_EQ(design_lines(box).size(), 4u);
    EXPECT_EQ(layout_listing(), before);
}

TEST_F(KnifePathsTest, KnifeLinesPastTheLastLineRefuseBeforeAnyChange)
{
    // A bar along a comb of 240 teeth: 481 knife lines, more than one region
    // can number below line 30000 (the record itself fits the work area).
    bar_and_comb(964, 240);
    const std::string before = layout_listing();
    EXPECT_EQ(run("KNIFE"), "UILSPA");
    EXPECT_EQ(layout_listing(), before);
    for (const char* name : {"BAR.KVD", "COMB.KVD"}) {
        zdoc_tag* d = doc_open_named(d_, name);
        std::vector<const zitem*> lines;
        leaves(d->root, &lines);
        for (const zitem* it : lines)
            EXPECT_EQ(it->type, 1) << name;
    }
    msgcode_clear();
    // With fewer teeth the knife is written.
    TearDown();
    SetUp();
    bar_and_comb(400, 90);
    ASSERT_EQ(run("KNIFE"), "      ");
    EXPECT_EQ(knife_items(101).size() + knife_items(201).size(), 181u);
}

TEST_F(KnifePathsTest, TheViewPositionIsGivenBackAndUndoRestoresTheLayout)
{
    embed("BOX.KVD", 100, 100);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 100, 0);
    zview_tag v{};
    view_init(&v);
    zview_tag* view = &v;
    zitemtree* other = add_section(d_->root, "OTHER", 200);
    itemref_init(d_, other, &view->cur);
    current_view_set(view);
    const std::string before = layout_listing();
    ASSERT_EQ(run_recorded("KNIFE"), "      ");
    EXPECT_EQ(view->cur.section, other);
    ASSERT_NE(section_find_line(l1_, 101), nullptr);
    EXPECT_NE(layout_listing(), before);
    // The new sections were noted where they stand, so UNDO takes exactly
    // them away.
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(layout_listing(), before);
    current_view_set(nullptr);
}

// The lines a run takes out of the placed design, deleted or re-typed to
// the KEEp type, are the design's own again after UNDO, with the layout.
TEST_F(KnifePathsTest, UndoGivesThePlacedDesignItsRetiredLinesBack)
{
    for (const char* command : {"KNIFE", "KNIFE KEEP 5"}) {
        SCOPED_TRACE(command);
        TearDown();
        SetUp();
        zdoc_tag* box = embed("BOX.KVD", 100, 100);
        place("BOX.KVD", 100, 0, 0);
        place("BOX.KVD", 200, 100, 0);
        zview_tag v{};
        view_init(&v);
        itemref_init(d_, d_->root, &v.cur);
        current_view_set(&v);
        const auto lines = design_lines(box);
        const std::string layout = layout_listing();
        ASSERT_EQ(run_recorded(command), "      ");
        EXPECT_NE(design_lines(box), lines);
        EXPECT_EQ(run("UNDO"), "      ");
        EXPECT_EQ(design_lines(box), lines);
        EXPECT_EQ(layout_listing(), layout);
        current_view_set(nullptr);
    }
}

TEST_F(KnifePathsTest, OccurrencesMeetingInOneLineGoApartAndAreChained)
{
    // Hand-made records over two lines L and M of one design. R pairs L of P
    // with M of U1 and L of Q with M of W1; S pairs L of P with M of W0 and L
    // of Q with M of U1. Joined over L, both occurrences would run through M
    // of U1: they go apart and are chained through it into one record that
    // names every one-up's line once.
    zitemtree* leaf[2];
    for (int k = 0; k < 2; ++k) {
        leaf[k] = itemtree_node_new();
        leaf[k]->kind = TREE_LEAF;
        leaf[k]->item = line_item(100 * (k + 1), 0, 0, 0, 10.0f * (k + 1));
    }
    zitemtree* const L = leaf[0];
    zitemtree* const M = leaf[1];
    zplacement P{xform_identity, nullptr, nullptr}, Q = P, U1 = P, W0 = P, W1 = P;
    auto side = [](std::initializer_list<zplacement*> places) {
        zknifeside* s = knife_side_new();
        for (zplacement* p : places)
            knife_side_add(s, p);
        return s;
    };
    auto record = [](zknifeside* first, zknifeside* second, zitemtree* on_first, zitemtree* on_second) {
        zkniferecord* r = knife_record_new();
        r->sides = first;
        first->next = second;
        zknifeseg** tail = &r->segs;
        for (auto [sd, lf] : {std::make_pair(first, on_first), std::make_pair(second, on_second)}) {
            zknifeseg* g = knife_seg_new();
            g->side = sd;
            g->leaf = lf;
            g->seg = item_as_line(lf->item)->seg;
            *tail = g;
            tail = &g->next;
        }
        return r;
    };
    zkniferecord* list = record(side({&P, &Q}), side({&U1, &W1}), L, M);
    list->next = record(side({&P, &Q}), side({&W0, &U1}), L, M);
    knife_records_merge(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    for (const zknifeside* sd = list->sides; sd != nullptr; sd = sd->next)
        EXPECT_EQ(knife_side_count(sd), 1);
    std::vector<std::pair<const zitemtree*, const zplacement*>> got;
    for (const zknifeseg* g = list->segs; g != nullptr; g = g->next)
        got.push_back({g->leaf, knife_side_at(g->side, 0)});
    const std::vector<std::pair<const zitemtree*, const zplacement*>> want = {
        {L, &P}, {M, &U1}, {M, &W0}, {L, &Q}, {M, &W1}};
    EXPECT_EQ(got, want);
    knife_records_free(&list);
    for (zitemtree* n : leaf) {
        item_free(&n->item);
        itemtree_node_recycle(&n);
    }
}

TEST_F(KnifePathsTest, OneArrangementTwiceGivesARegionAtEachOccurrence)
{
    // A 100 high box with a 50 high one to its right, twice: their common
    // lines differ in length, so the bridged long edge of A cannot serve as
    // the knife; one record with two occurrences writes its knife lines beside
    // the first one-up of each.
    zdoc_tag* a = embed("A.KVD", 100, 100);
    embed("B.KVD", 100, 50);
    zitemtree* right = section_find_line(section_find_line(a->root, 100), 200);
    ASSERT_NE(right, nullptr);
    static zbridgework w;
    std::memset(static_cast<void*>(&w), 0, sizeof w);
    w.kind = 1;
    w.count = 2;
    w.width = 1.0f;
    item_bridge_pattern_set(&w, right->item);
    place("A.KVD", 100, 0, 0);
    place("B.KVD", 200, 100, 0);
    place("A.KVD", 300, 0, 300);
    place("B.KVD", 400, 100, 300);
    ASSERT_EQ(run("KNIFE"), "      ");
    for (int first : {101, 301}) {
        std::vector<const zitem*> items = knife_items(first);
        const std::vector<const zitem*> other = knife_items(first + 100);
        items.insert(items.end(), other.begin(), other.end());
        ASSERT_EQ(items.size(), 2u) << first;
        const float y0 = first == 101 ? 0.0f : 300.0f;
        float lo = 1e9f, hi = -1e9f;
        for (const zitem* it : items) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            EXPECT_NEAR(g.start.x, 100.0f, 1e-3f);
            EXPECT_NEAR(g.end.x, 100.0f, 1e-3f);
            lo = std::min({lo, g.start.y, g.end.y});
            hi = std::max({hi, g.start.y, g.end.y});
        }
        EXPECT_NEAR(lo, y0, 1e-3f) << first;
        EXPECT_NEAR(hi, y0 + 100.0f, 1e-3f) << first;
    }
    EXPECT_EQ(design_lines(a).size(), 3u);
}

TEST_F(KnifePathsTest, MirroredOccurrencesTranslateUserTypesByTheirOwnPlacement)
{
    // The arrangement of the test above with a user rule type (a gen 1 rule of
    // width 2) on the common lines, placed once plainly and once mirrored left
    // to right: the mirrored occurrence's knife takes the type whose width is
    // turned, the plain one the type as it stands.
    zdoc_tag* a = embed("A.KVD", 100, 100);
    zdoc_tag* b = embed("B.KVD", 100, 50);
    for (zdoc_tag* d : {a, b}) {
        for (const char* v : {"TYPES.TP1.", "TYPES.TP1.GENTP", "TYPES.TP1.TCODE", "TYPES.TP1.WIDTH", "TYPES.NTYPE"})
            var_define(d, v);
        var_set_real(d, "TYPES.TP1.GENTP", 1);
        var_set_real(d, "TYPES.TP1.TCODE", 41);
        var_set_real(d, "TYPES.TP1.WIDTH", 2);
        var_set_real(d, "TYPES.NTYPE", 1);
        msgcode_clear();
    }
    zitemtree* right = section_find_line(section_find_line(a->root, 100), 200);
    zitemtree* left = section_find_line(section_find_line(b->root, 100), 400);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    right->item->type = 41;
    left->item->type = 41;
    static zbridgework w;
    std::memset(static_cast<void*>(&w), 0, sizeof w);
    w.kind = 1;
    w.count = 2;
    w.width = 1.0f;
    item_bridge_pattern_set(&w, right->item);
    ztransform_tag mirror = xform_identity;
    mirror.a = -1.0f;
    place("A.KVD", 100, 0, 0);
    place("B.KVD", 200, 100, 0);
    place("A.KVD", 300, 0, 300, 1, &mirror);
    place("B.KVD", 400, -100, 300, 1, &mirror);
    ASSERT_EQ(run("KNIFE"), "      ");
    std::vector<int> types[2];
    for (int k = 0; k < 2; ++k) {
        for (int at : {101 + 200 * k, 201 + 200 * k}) {
            for (const zitem* it : knife_items(at))
                types[k].push_back(it->type);
        }
    }
    ASSERT_EQ(types[0].size(), 2u);
    ASSERT_EQ(types[1].size(), 2u);
    EXPECT_EQ(types[0][0], 41);
    EXPECT_EQ(types[0][1], 41);
    EXPECT_NE(types[1][0], 41);
    EXPECT_GE(types[1][0], 42);
    EXPECT_EQ(types[1][1], types[1][0]);
}

}   // namespace
