// Tests of converting the beziers of section trees into lines and arcs.

#include <gtest/gtest.h>

#include <vector>

#include "kernel/model/section_curves.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/model/tree_test_fixture.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Builds small sections below the fixture's root, converts from the root so that the descent is
// exercised too, and reads the result back as kind and line pairs. The three tests take the three
// ways through the conversion: a section of curves only is rebuilt and renumbered, a mixed one
// gets its pieces in place, and one without beziers is not touched.
class SectionCurvesTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        bridge_pattern_hash_init();
    }
    void add_item(zitemtree* section, zitem* it) { itemtree_insert_item(doc_, &it, section); }
    // The control points lie on opposite sides of the chord from (0, 0) to (12, 2), so the curve
    // bends both ways and cannot come out as a single piece.
    zitem* s_curve(int line)
    {
        zitem* it = nullptr;
        item_new(&it, TBEZIER);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        zbezier* z = item_as_bezier(it);
        z->start = {0, 0};
        z->control1 = {3, 8};
        z->control2 = {9, -6};
        z->end = {12, 2};
        return it;
    }
    // Kinds and line numbers of the section's own entries in line order.
    static std::vector<std::pair<int, int>> entries(zitemtree* section)
    {
        std::vector<std::pair<int, int>> out;
        zitem* list = nullptr;
        section_item_list(section, &list);
        for (zitem* it = list; it != nullptr; it = it->link)
            out.push_back({it->kind, it->line});
        // The threaded list borrows the tree's items: unthread it again.
        while (list != nullptr) {
            zitem* next = list->link;
            list->link = nullptr;
            list = next;
        }
        return out;
    }
};

TEST_F(SectionCurvesTest, CurveOnlySectionIsRebuiltFromLinesAndArcs)
{
    zitemtree* sec = add_section(doc_->root, "A", 10);
    add_line(sec, 5, -5, 0, 0, 0);
    add_item(sec, s_curve(7));
    section_tree_beziers_to_arcs(doc_, doc_->root);
    std::vector<std::pair<int, int>> got = entries(sec);
    ASSERT_GT(got.size(), 2u);
    int expect_line = 100;
    for (const auto& e : got) {
        EXPECT_EQ(e.first, TLINE);
        EXPECT_EQ(e.second, expect_line);
        expect_line += 100;
    }
}

TEST_F(SectionCurvesTest, MixedSectionKeepsItsOtherEntries)
{
    zitemtree* sec = add_section(doc_->root, "B", 10);
    add_line(sec, 5);
    add_item(sec, s_curve(7));
    zitem* arrow = nullptr;
    // The arrow is no curve, so the section may not be rebuilt from its curves alone.
    item_new(&arrow, TARROW);
    arrow->line = 9;
    add_item(sec, arrow);
    zitemtree* inner = add_section(sec, "C", 8);
    add_item(inner, s_curve(3));
    section_tree_beziers_to_arcs(doc_, doc_->root);
    std::vector<std::pair<int, int>> got = entries(sec);
    int beziers = 0, arrows = 0, pieces_at_7 = 0;
    for (const auto& e : got) {
        beziers += e.first == TBEZIER;
        arrows += e.first == TARROW;
        pieces_at_7 += e.first == TLINE && e.second == 7;
    }
    EXPECT_EQ(beziers, 0);
    EXPECT_EQ(arrows, 1);
    EXPECT_GT(pieces_at_7, 1);
    // Comparing node pointers shows that the sub-section's content was replaced inside its own
    // node.
    EXPECT_EQ(section_find_line(sec, 8), inner);
    EXPECT_EQ(section_find_line(sec, 5)->item->kind, TLINE);
}

TEST_F(SectionCurvesTest, SectionWithoutBeziersIsLeftAlone)
{
    zitemtree* sec = add_section(doc_->root, "D", 10);
    zitemtree* leaf = add_line(sec, 5);
    section_tree_beziers_to_arcs(doc_, doc_->root);
    // A rebuild would have put a new leaf here.
    EXPECT_EQ(section_find_line(sec, 5), leaf);
}

}  // namespace
