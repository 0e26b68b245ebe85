// Tests of SELection: sections chosen by class (outer matches only), runs of
// lines written as references, the lift of a whole section, LN leaving the
// shown selection alone, and a model check that the written text, read back
// by the reference parser, selects exactly the same items.

#include "kernel/menus/selection.h"

#include <random>
#include <set>
#include <string>
#include <utility>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

class SelectionTest : public DrawCmdTest {
protected:
    void SetUp() override
    {
        DrawCmdTest::SetUp();
        doc_->in_use = 1;
    }
    void TearDown() override
    {
        sel_clear();
        DrawCmdTest::TearDown();
    }
    zitemtree* section(const char* name, int line, zitemtree* parent, int cls = 0)
    {
        zitemtree* s = section_node_new(name);
        section_name_insert(s, name, line, parent);
        s->header->sclass = static_cast<int16_t>(cls);
        return s;
    }
    std::string var(const char* name)
    {
        char buf[5000] = {};
        var_get_string(doc_, name, buf);
        return buf;
    }
    // (path, line) of every item the list holds.
    static std::set<std::pair<std::string, int>> selected()
    {
        std::set<std::pair<std::string, int>> out;
        const zselection& s = zstate->selection;
        for (int i = 1; i <= s.count; i++) {
            const zselentry& e = s.entries[static_cast<size_t>(i)];
            std::string path(s.text.data() + e.text_start, static_cast<size_t>(e.text_end - e.text_start + 1));
            for (const zitem* it = e.items; it; it = it->link)
                out.insert({path, it->line});
        }
        return out;
    }
};

TEST_F(SelectionTest, GroupClassSelectsOuterMatchesAndClassRanges)
{
    zitemtree* a = section("A", 100, doc_->root, 5);
    section("B", 100, a, 5);
    section("C", 200, doc_->root, 7);
    ASSERT_EQ(run("SELection GROUP CLAss 5 VARiable T$"), "");
    EXPECT_EQ(var("T$"), "1.00");
    EXPECT_EQ(zstate->selection.count, 0);

    section("P", 300, doc_->root, 900);
    section("Q", 400, doc_->root, 950);
    section("R", 500, doc_->root, 999);
    section("S", 600, doc_->root, 1000);
    section("T", 700, doc_->root, 899);
    ASSERT_EQ(run("SELection GROUP CLAsses 900..999 VARiable T$"), "");
    EXPECT_EQ(var("T$"), "3.00 4.00 5.00");
}

TEST_F(SelectionTest, GroupWithReferencesTakesTheFirstMatchUpwardsOfEachSectionMet)
{
    zitemtree* a = section("A", 100, doc_->root, 5);
    section("B", 100, a, 5);
    zitemtree* c = section("C", 200, doc_->root, 7);
    section("D", 100, c, 5);
    section("E", 200, c, 5);
    zitemtree* f = section("F", 300, doc_->root, 5);
    zitemtree* g = section("G", 100, f, 0);
    put_line_in(g, 100, 0, 0, 1, 0);
    section("H", 400, doc_->root, 5);  // outside the references
    ASSERT_EQ(run("SELection 1..2 GROUP CLAss 5 VARiable T$"), "");
    EXPECT_EQ(var("T$"), "1.00 (C,1.00,2.00)");
    // G is met, its class does not match, F above it does.
    ASSERT_EQ(run("SELection (F,1) GROUP CLAss 5 VARiable T$"), "");
    EXPECT_EQ(var("T$"), "3.00");
    ASSERT_EQ(run("SELection 1..4 GROUP CLAsses 6..7 VARiable T$"), "");
    EXPECT_EQ(var("T$"), "2.00");
}

// Colour sections (classes 1001..1999): colour = class mod 1000, a stroke
// code strokes by its tens digit and fills by its units digit.
TEST_F(SelectionTest, AttributeOptionsSelectItemsByTheColourSectionsAroundThem)
{
    auto colour = [&](const char* name, int line, zitemtree* parent, int cls, int stroke, float width) {
        zitemtree* s = section(name, line, parent, cls);
        s->header->stroke = static_cast<int16_t>(stroke);
        s->header->stroke_width = width;
        return s;
    };
    zitemtree* c1 = colour("C1", 100, doc_->root, 1002, 11, 0.5f);  // colour 2, stroked and filled
    zitemtree* c2 = colour("C2", 200, doc_->root, 1003, 10, 0.0f);  // colour 3, stroked
    zitemtree* p = section("P", 300, doc_->root);
    zitemtree* c3 = colour("C3", 200, p, 1002, 1, 0.2f);            // colour 2, filled
    zitemtree* plain = section("Q", 100, c2);                       // inside C2, no colour of its own
    put_line_in(c1, 100, 0, 0, 1, 0);
    put_line_in(c1, 200, 0, 0, 1, 0);
    put_line_in(plain, 100, 0, 0, 1, 0);
    put_line_in(p, 100, 0, 0, 1, 0);
    put_line_in(c3, 100, 0, 0, 1, 0);
    put_line_in(doc_->root, 400, 0, 0, 1, 0);
    // Whole colour sections lift to their include lines where a parent path exists.
    struct Case {
        const char* options;
        const char* text;
    } cases[] = {
        {"COLOR 2", "(C1,0.00..) (P,2.00) LEV 0"},
        {"COLOR 1002", "(C1,0.00..) (P,2.00) LEV 0"},
        {"COLOR 3", "(C2,0.00..) LEV 0"},
        {"STROKE", "(C1,0.00..) (C2,0.00..) LEV 0"},
        {"FILL", "(C1,0.00..) (P,2.00) LEV 0"},
        {"FILL COLOR 3", ""},
        {"SWIDth 0.5", "(C1,0.00..)"},
        {"SWIDth 0.2 COLOR 2", "(P,2.00) LEV 0"},
        {"SWIDth 0.7", ""},
    };
    for (const Case& c : cases) {
        std::string cmd = std::string("SELection ") + c.options + " VARiable T$";
        ASSERT_EQ(run(cmd.c_str()), "") << c.options;
        EXPECT_EQ(var("T$"), c.text) << c.options;
    }
    (void)c1;
    (void)c3;
    (void)plain;
}

TEST_F(SelectionTest, RunInTheViewsSectionEndsAtItsCurrentLine)
{
    for (int l = 100; l <= 300; l += 100)
        put_line_in(doc_->root, l, 0, 0, 1, 0);
    view_.cur_line = 100;
    ASSERT_EQ(run("SELection 2..3 VARiable T$"), "");
    EXPECT_EQ(var("T$"), "2.00..");
    // New lines would go in at 3.50: the run is closed before them.
    view_.cur_line = 350;
    ASSERT_EQ(run("SELection 2..3 VARiable T$"), "");
    EXPECT_EQ(var("T$"), "2.00..3.00");
    ASSERT_EQ(run("SELection 1 VARiable T$"), "");
    EXPECT_EQ(var("T$"), "1.00");
}

TEST_F(SelectionTest, CoordWithAPointSelectsThePickedItem)
{
    put_line_in(doc_->root, 100, 0, 0, 10, 0);
    put_line_in(doc_->root, 200, 0, 5, 10, 5);
    EXPECT_EQ(run("SELection COOrd 5 4.9"), "UIPNOC");
    doc_->displayed = 1;
    ASSERT_EQ(run("SELection COOrd 5 4.9"), "");
    ASSERT_NE(doc_->selected, nullptr);
    EXPECT_EQ(doc_->selected->line, 200);
    EXPECT_EQ(doc_->selected->link, nullptr);
    EXPECT_EQ(selected(), (std::set<std::pair<std::string, int>>{{"", 200}}));
    // Far from every item nothing stays selected.
    ASSERT_EQ(run("SELection COOrd 50 50"), "");
    EXPECT_EQ(doc_->selected, nullptr);
    EXPECT_TRUE(selected().empty());
}

TEST_F(SelectionTest, RunsOfLinesAndTheWholeSectionLift)
{
    zitemtree* a = section("A", 100, doc_->root);
    zitemtree* b = section("B", 100, a);
    put_line_in(a, 200, 0, 0, 1, 0);
    for (int l = 100; l <= 500; l += 100)
        put_line_in(b, l, 0, 0, 1, 0);
    ASSERT_EQ(run("SELection (A:B,1..2) (A:B,4) VARiable T$"), "");
    EXPECT_EQ(var("T$"), "(A:B,..2.00,4.00)");
    ASSERT_EQ(run("SELection (A:B,2..5) VARiable T$"), "");
    EXPECT_EQ(var("T$"), "(A:B,2.00..)");
    // A run over all of B lifts to B's line in A.
    ASSERT_EQ(run("SELection (A:B,1..5) VARiable T$"), "");
    EXPECT_EQ(var("T$"), "(A,1.00) LEV 0");
    EXPECT_EQ(run("SELection (A:B,1) STYle NOSUCH"), "UIDSTY");
}

TEST_F(SelectionTest, LiftedSectionJoinsTheRunsAroundItsLine)
{
    // A: lines at 1, 3 and 4, section B at 2 with lines 1 and 2.
    zitemtree* a = section("A", 100, doc_->root);
    zitemtree* b = section("B", 200, a);
    for (int l : {100, 300, 400})
        put_line_in(a, l, 0, 0, 1, 0);
    put_line_in(b, 100, 0, 0, 1, 0);
    put_line_in(b, 200, 0, 0, 1, 0);
    const std::pair<const char*, const char*> cases[] = {
        {"(A,1) (A:B,1..2) (A,3)", "(A,..3.00) LEV 0"},
        {"(A,3) (A:B,1..2) (A,1)", "(A,..3.00) LEV 0"},
        {"(A:B,1..2) (A,3..4)", "(A,2.00..) LEV 0"},
        {"(A,1) (A:B,1..2)", "(A,..2.00) LEV 0"},
        {"(A,1) (A:B,1..2) (A,4)", "(A,..2.00,4.00) LEV 0"},
        {"(A,1) (A:B,1) (A,3)", "(A,1.00,3.00) (A:B,1.00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(run((std::string("SELection ") + c.first + " VARiable T$").c_str()), "");
        EXPECT_EQ(var("T$"), c.second);
    }
}

TEST_F(SelectionTest, DeletingTheSelectionStyleClearsIt)
{
    section("A", 100, doc_->root);
    ASSERT_EQ(run("STYle SELSTY PEN 1"), "");
    ASSERT_EQ(run("SELection GROUP CLAss 5 STYle SELSTY"), "");
    ASSERT_NE(zstate->selection.style, nullptr);
    ASSERT_EQ(run("DELete STYle SELSTY"), "");
    EXPECT_EQ(zstate->selection.style, nullptr);
}

TEST_F(SelectionTest, LnStoresOneItemAndKeepsTheShownSelection)
{
    zitemtree* a = section("A", 100, doc_->root);
    for (int l = 100; l <= 400; l += 100)
        put_line_in(a, l, 0, 0, 1, 0);
    ASSERT_EQ(run("SELection (A,2..3) VARiable T$"), "");
    auto before = selected();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(run("SELection (A,1..4) LN 3 VARiable U$"), "");
    EXPECT_EQ(var("U$"), "(A,3.00)");
    EXPECT_EQ(selected(), before);
}

// Without VARiable no text is wanted: before each item is added the list is
// reduced to one entry "*" that takes the items of the others, so no item is
// lost and at most the item added last stands in an entry of its own.
TEST_F(SelectionTest, WithoutAVariableTheItemsCollectInTheStarEntry)
{
    zitemtree* a = section("A", 100, doc_->root);
    zitemtree* b = section("B", 200, doc_->root);
    for (int l = 100; l <= 300; l += 100) {
        put_line_in(a, l, 0, 0, 1, 0);
        put_line_in(b, l, 0, 0, 1, 0);
    }
    ASSERT_EQ(run("SELection (A,1) (A,3) (B,1..3)"), "");
    const zselection& s = zstate->selection;
    ASSERT_GE(s.count, 1);
    EXPECT_LE(s.count, 2);
    EXPECT_EQ(s.text[static_cast<size_t>(s.entries[1].text_start)], '*');
    int items = 0;
    for (int e = 1; e <= s.count; e++)
        for (const zitem* it = s.entries[static_cast<size_t>(e)].items; it; it = it->link)
            ++items;
    EXPECT_EQ(items, 5);
    int first = 0;
    for (const zitem* it = s.entries[1].items; it; it = it->link)
        ++first;
    EXPECT_GE(first, 4);
}

TEST_F(SelectionTest, WrittenTextReadsBackAsTheSameItems)
{
    std::mt19937 rng(4741);
    std::vector<zitemtree*> secs;
    const char* names[] = {"A", "B", "C"};
    for (int k = 0; k < 3; k++) {
        secs.push_back(section(names[k], 100 * (k + 1), doc_->root));
        for (int l = 100; l <= 2000; l += 100)
            put_line_in(secs.back(), l, 0, 0, 1, 0);
    }
    std::uniform_int_distribution<int> line(1, 20), pick(0, 2);
    for (int round = 0; round < 30; round++) {
        SCOPED_TRACE(round);
        std::string cmd = "SELection";
        for (int k = 0; k < 4; k++) {
            int lo = line(rng), hi = std::min(20, lo + line(rng) % 4);
            cmd += " (" + std::string(names[pick(rng)]) + "," + std::to_string(lo) + ".." + std::to_string(hi) + ")";
        }
        ASSERT_EQ(run((cmd + " VARiable T$").c_str()), "");
        auto first = selected();
        std::string text = var("T$");
        ASSERT_EQ(run(("SELection " + text + " VARiable U$").c_str()), "") << text;
        EXPECT_EQ(selected(), first) << text;
        EXPECT_EQ(var("U$"), text);
    }
}

}  // namespace
