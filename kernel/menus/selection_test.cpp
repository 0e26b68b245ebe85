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
    EXPECT_EQ(var("T$"), "(,1.00)");
    EXPECT_EQ(zstate->selection.count, 0);

    section("P", 300, doc_->root, 900);
    section("Q", 400, doc_->root, 950);
    section("R", 500, doc_->root, 999);
    section("S", 600, doc_->root, 1000);
    section("T", 700, doc_->root, 899);
    ASSERT_EQ(run("SELection GROUP CLAsses 900..999 VARiable T$"), "");
    EXPECT_EQ(var("T$"), "(,3.00,4.00,5.00)");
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
