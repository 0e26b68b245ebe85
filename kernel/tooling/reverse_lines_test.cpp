// REVLINEIN and REVLNOUT: lines turned into sharp corners and out of
// T-junctions, crossings cut into "SEG" sections, halves in "REV" sections,
// and the pair search they share.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/tooling/reverse_lines.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

// The tests lay out lines and arcs in a section "D", run REVLINEIN or REVLNOUT as command text,
// and read the direction of each line from its start and end points. Cutting lines are looked up
// afterwards in "CUTS" below that section, through cuts() and line_in, since the commands move
// them there. The last tests call the pair search directly and feed awkward geometry, also to
// SHORTCRE. Loops over cases rebuild the layout with TearDown and SetUp, so no case sees the
// sections of the one before.
constexpr float deg = 3.14159265f / 180.0f;

class ReverseLinesTest : public ToolingLayoutTest {
protected:
    // Besides running before each test this is called again inside test bodies, so it has to set
    // everything the tests rely on: the document kind, the empty section and a cleared message
    // code.
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->kind = DOC_DESIGN;
        d_->in_use = 1;
        sec_ = add_section(d_->root, "D", 29000);
        msgcode_clear();
    }
    // Returns the six-character code of the command, six blanks when it succeeds. The question
    // marks put in beforehand keep a code that was not written from passing as success.
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    zitemtree* cuts() { return section_find_child(d_, sec_, "CUTS"); }
    // Null for a missing section or line, and also when the number belongs to a section: a line
    // that was split leaves its number to its "SEG" or "REV" section, so only unsplit lines and
    // single pieces are found.
    zitem* line_in(zitemtree* section, int line)
    {
        zitemtree* n = section != nullptr ? section_find_line(section, line) : nullptr;
        return n != nullptr && n->kind == TREE_LEAF ? n->item : nullptr;
    }
    // The sign of r picks the side of the chord on which the arc lies, so r and -r over the same
    // ends form a lens. Type 1 makes it a cutting line.
    void arc(int line, float x0, float y0, float x1, float y1, float r)
    {
        zitem* it = item_new_arc_radius(x0, y0, x1, y1, r);
        ASSERT_NE(it, nullptr);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        it->pointage = 2;
        itemtree_insert_item(d_, &it, sec_);
    }
    static void expect_point(const zcoord_tag& p, float x, float y, const std::string& what)
    {
        EXPECT_NEAR(p.x, x, 1e-3f) << what;
        EXPECT_NEAR(p.y, y, 1e-3f) << what;
    }
    zitemtree* sec_ = nullptr;
};

TEST_F(ReverseLinesTest, SharpCornerTurnsTheGreaterLineToEndThere)
{
    struct Case {
        float degrees;
        bool turned;
    } cases[] = {{20, true}, {40, false}};
    for (const Case& c : cases) {
        // The test framework has already run SetUp once, so each case first tears down the layout
        // before it; the last one is left for the framework to tear down.
        TearDown();
        SetUp();
        add_line(d_, sec_, 100, 0, 0, 40, 0, 1);
        add_line(d_, sec_, 200, 0, 0, 40 * std::cos(c.degrees * deg), 40 * std::sin(c.degrees * deg), 1);
        add_line(d_, sec_, 300, 0, 20, 10, 20, 2);   // not a cut: goes to OTHERS
        ASSERT_EQ(run("REVLINEIN SECtion :D"), "      ");
        ASSERT_NE(cuts(), nullptr);
        ASSERT_NE(section_find_child(d_, sec_, "OTHERS"), nullptr);
        zitem* a = line_in(cuts(), 100);
        zitem* b = line_in(cuts(), 200);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        expect_point(item_start_point_val(a), 0, 0, "the smaller number keeps its way");
        if (c.turned)
            expect_point(item_end_point_val(b), 0, 0, "runs into the corner");
        else
            expect_point(item_start_point_val(b), 0, 0, "unchanged");
    }
    // A wider angle turns the same corner.
    TearDown();
    SetUp();
    add_line(d_, sec_, 100, 0, 0, 40, 0, 1);
    add_line(d_, sec_, 200, 0, 0, 40 * std::cos(40 * deg), 40 * std::sin(40 * deg), 1);
    // With the limit raised to 45 the corner of 40 degrees, left alone above, falls below it.
    ASSERT_EQ(run("REVLINEIN AT 45 SECtion :D"), "      ");
    expect_point(item_end_point_val(line_in(cuts(), 200)), 0, 0, "AT 45");
}

TEST_F(ReverseLinesTest, LensSplitsTheTurningLineIntoHalvesUnlessShort)
{
    // Two arcs of radius 100 over a chord of 40: corners of about 23 degrees.
    arc(100, 0, 0, 40, 0, 100);
    arc(200, 0, 0, 40, 0, -100);
    ASSERT_EQ(run("REVLINEIN SECtion :D"), "      ");
    // The section is named after the split line: 200 is a multiple of 100, so "REV" is followed by
    // 200/100. Its pieces are numbered afresh from 100.
    zitemtree* rev = section_find_child(d_, cuts(), "REV2");
    ASSERT_NE(rev, nullptr);
    zitem* h1 = line_in(rev, 100);
    zitem* h2 = line_in(rev, 200);
    ASSERT_NE(h1, nullptr);
    ASSERT_NE(h2, nullptr);
    expect_point(item_end_point_val(h1), 0, 0, "first half runs into the start corner");
    expect_point(item_end_point_val(h2), 40, 0, "second half into the end corner");
    expect_point(item_start_point_val(h1), item_start_point_val(h2).x, item_start_point_val(h2).y, "both from the middle");
    expect_point(item_start_point_val(line_in(cuts(), 100)), 0, 0, "the other arc stays");

    // The same lens 0.5 long is not split.
    TearDown();
    SetUp();
    // The ratio of half chord to radius is again 0.2, so the corners are as sharp as before; only
    // the length, about 0.503, is below the default minimum of 0.79375.
    arc(100, 0, 0, 0.5f, 0, 1.25f);
    arc(200, 0, 0, 0.5f, 0, -1.25f);
    ASSERT_EQ(run("REVLINEIN SECtion :D"), "      ");
    EXPECT_EQ(section_find_child(d_, cuts(), "REV2"), nullptr);
    ASSERT_NE(line_in(cuts(), 200), nullptr);
    expect_point(item_start_point_val(line_in(cuts(), 200)), 0, 0, "unchanged");
}

TEST_F(ReverseLinesTest, CrossingCutsAreCutIntoSegSections)
{
    struct Case {
        int line;
        // One case for each form of the name: 300 is a multiple of 100 and gives 3, 150 is below
        // 300 and gets a leading 0, 350 stands as it is.
        const char* name;
    } cases[] = {{300, "SEG3"}, {150, "SEG0150"}, {350, "SEG350"}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        add_line(d_, sec_, c.line, 0, 0, 40, 0, 1);
        add_line(d_, sec_, 1000, 20, -20, 20, 20, 1);
        ASSERT_EQ(run("REVLINEIN SECtion :D"), "      ") << c.name;
        zitemtree* seg = section_find_child(d_, cuts(), c.name);
        ASSERT_NE(seg, nullptr) << c.name;
        // The new section takes over the line number of the cut it replaces, so a search by number
        // now gives the section and no leaf.
        EXPECT_EQ(section_find_line(cuts(), c.line), seg);
        zitem* p1 = line_in(seg, 100);
        zitem* p2 = line_in(seg, 200);
        ASSERT_NE(p1, nullptr);
        ASSERT_NE(p2, nullptr);
        expect_point(item_end_point_val(p1), 20, 0, "first piece ends at the crossing");
        expect_point(item_start_point_val(p2), 20, 0, "second piece starts there");
        EXPECT_NE(section_find_child(d_, cuts(), "SEG10"), nullptr);
    }
}

TEST_F(ReverseLinesTest, AtMostTwentyCrossingsOfOneLineAreCut)
{
    add_line(d_, sec_, 100, 0, 0, 100, 0, 1);
    // The crossings run from x = 5 to 5 + 3.5 * 24 = 89, all inside the long line, so only the
    // limit of twenty can keep some of them from being cut.
    for (int i = 0; i < 25; ++i)
        add_line(d_, sec_, 1000 + 100 * i, 5 + 3.5f * i, -5, 5 + 3.5f * i, 5, 1);
    ASSERT_EQ(run("REVLINEIN SECtion :D"), "      ");
    zitemtree* seg = section_find_child(d_, cuts(), "SEG1");
    ASSERT_NE(seg, nullptr);
    // Twenty cuts make 21 pieces numbered in steps of 100, so the last is 2100 and 2200 must be
    // absent.
    EXPECT_NE(line_in(seg, 2100), nullptr);
    EXPECT_EQ(section_find_line(seg, 2200), nullptr) << "21 pieces";
    expect_point(item_end_point_val(line_in(seg, 2100)), 100, 0, "the last piece runs to the end");
}

TEST_F(ReverseLinesTest, OutOfJunctions)
{
    add_line(d_, sec_, 100, 0, 0, 40, 0, 1);
    add_line(d_, sec_, 200, 20, 20, 20, 0, 1);    // ends on the middle of 100
    add_line(d_, sec_, 300, 0, 30, 40, 30, 1);
    add_line(d_, sec_, 400, 60, 0, 60, 30, 1);    // meets nothing
    add_line(d_, sec_, 500, 10, 0, 10, 30, 1);    // junctions at both ends
    ASSERT_EQ(run("REVLNOUT SECtion :D"), "      ");
    expect_point(item_start_point_val(line_in(cuts(), 100)), 0, 0, "the through line stays");
    expect_point(item_start_point_val(line_in(cuts(), 300)), 0, 30, "the through line stays");
    expect_point(item_start_point_val(line_in(cuts(), 400)), 60, 0, "no junction");
    zitem* t = line_in(cuts(), 200);
    ASSERT_NE(t, nullptr);
    expect_point(item_start_point_val(t), 20, 0, "starts at the junction");
    zitemtree* rev = section_find_child(d_, cuts(), "REV5");
    ASSERT_NE(rev, nullptr);
    // The halves start at the two junctions and run towards each other, the opposite of the halves
    // REVLINEIN makes.
    expect_point(item_start_point_val(line_in(rev, 100)), 10, 0, "first half from its end");
    expect_point(item_start_point_val(line_in(rev, 200)), 10, 30, "second half from the other end");
}

TEST_F(ReverseLinesTest, BadAngleAndLongPaths)
{
    add_line(d_, sec_, 100, 0, 0, 40, 0, 1);
    // Both angles are outside 0 to 90 and are refused before the lines are sorted, which is why no
    // "CUTS" section may exist afterwards.
    EXPECT_EQ(run("REVLINEIN AT 95 SECtion :D"), "UIDINV");
    EXPECT_EQ(run("REVLNOUT AT -1 SECtion :D"), "UIDINV");
    EXPECT_EQ(cuts(), nullptr) << "nothing sorted";

    // A work section whose path leaves no room for the pair records.
    zitemtree* s = sec_;
    std::string path = ":D";
    // Twelve names of ten letters with their colons add 132 characters to ":D", making 134, more
    // than the 132 a pair record holds with its end.
    for (int i = 0; i < 12; ++i) {
        s = add_section(s, "ABCDEFGHIJ", 5000);
        path += ":ABCDEFGHIJ";
    }
    add_line(d_, s, 100, 0, 0, 40, 0, 1);
    add_line(d_, s, 200, 0, 0, 40 * std::cos(20 * deg), 40 * std::sin(20 * deg), 1);
    EXPECT_EQ(run("REVLINEIN SECtion " + path), "UITBUF");
    zitemtree* c = section_find_child(d_, s, "CUTS");
    // Sorting comes before the pair search, so "CUTS" is there although the command fails; the
    // corner of 20 degrees in it must be left unturned.
    ASSERT_NE(c, nullptr);
    expect_point(item_start_point_val(line_in(c, 200)), 0, 0, "nothing turned");
}

TEST_F(ReverseLinesTest, PairSearchListsEachNearPairOnce)
{
    add_line(d_, sec_, 100, 0, 0, 10, 0, 1);
    add_line(d_, sec_, 200, 10.5f, 0, 20, 0, 1);    // within the margin of 100
    add_line(d_, sec_, 300, 40, 0, 50, 0, 1);       // far from both
    zitemtree* sub = add_section(sec_, "SUB", 500);
    add_line(d_, sub, 100, 0, 1, 10, 1, 1);
    std::vector<zcutpair> pairs;
    ASSERT_TRUE(cut_pairs_find(sec_, sec_, nullptr, cut_pair_margin, &pairs));
    std::vector<std::string> got;
    for (const zcutpair& p : pairs) {
        const std::string a = std::string(p.path1.data()) + "/" + std::to_string(p.line1);
        const std::string b = std::string(p.path2.data()) + "/" + std::to_string(p.line2);
        // Neither the order within a pair nor the order of the list is promised, so the two names
        // are put in order here and the list is sorted before it is compared.
        got.push_back(a < b ? a + " " + b : b + " " + a);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"D/100 D/200", "D/100 D:SUB/100", "D/200 D:SUB/100"}));
}

TEST_F(ReverseLinesTest, ArcsAndZeroLengthLinesAreTakenInStride)
{
    // An arc crossed by a cut, a crease arc meeting a crease at its end, and
    // lines of no length: every command finishes without a code.
    arc(100, 0, 0, 40, 0, 25);
    // The arc rises 25 - 15 = 10 from its chord, so a line from -30 to 30 crosses it on whichever
    // side it lies.
    add_line(d_, sec_, 200, 20, -30, 20, 30, 1);
    add_line(d_, sec_, 300, 5, 5, 5, 5, 1);
    add_line(d_, sec_, 400, 0, 0, 0.001f, 0, 1);
    EXPECT_EQ(run("REVLINEIN SECtion :D"), "      ");
    EXPECT_NE(section_find_child(d_, cuts(), "SEG1"), nullptr) << "the arc is cut at the crossing";
    // This runs on the sections the first command left behind, the cut arc among them.
    EXPECT_EQ(run("REVLNOUT SECtion :D"), "      ");

    TearDown();
    SetUp();
    arc(100, 0, 0, 40, 0, 25);
    // Type 2 turns the arc into a crease for the SHORTCRE commands below, which are checked only
    // for finishing without a code.
    section_find_line(sec_, 100)->item->type = 2;
    add_line(d_, sec_, 200, 20, -30, 20, 30, 1);
    add_line(d_, sec_, 300, 5, 5, 5, 5, 2);
    add_line(d_, sec_, 400, 0, 0, 0.001f, 0, 2);
    add_line(d_, sec_, 500, 40, 0, 40, 20, 2);
    EXPECT_EQ(run("SHORTCRE BRIWIDTH 1 NICKWIDTH 0.5 TIMes 1 1"), "      ");
    EXPECT_EQ(run("SHORTCRE (:D,1) NICKWIDTH 0.5 GAP FROm 39 0"), "      ");
    EXPECT_EQ(run("SHORTCRE (:D,1) LENgths 0.5 GAP 2 FROm 39 0"), "      ");
    EXPECT_EQ(run("SHORTCRE (:D,3) NICKWIDTH 0.5 GAP FROm 5 5"), "      ");
}

}  // namespace
