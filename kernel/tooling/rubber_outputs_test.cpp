// The ejection rubber in the manufacturing output.

#include "kernel/tooling/rubber_outputs.h"

#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/extent.h"
#include "kernel/model/section_build.h"
#include "kernel/tooling/rubber_separators.h"
#include "kernel/tooling/rubber_test_fixture.h"

namespace {

// Runs the fill and label builders of the ejection rubber on small pieces with round dimensions
// and checks the trees they return. Each test adds pieces under the fixture's rubber section, or
// under a layout section of its own, calls rubber_fills_build or rubber_labels_build, and walks
// the result by section name, line number, class and extent. Names and line numbers are compared
// together, so the order of the groups is checked as well. Trees handed to keep are freed after
// the test, even when an ASSERT leaves it early.
constexpr ztransform_tag IDENTITY{0, 0, 1, 0, 0, 1};

// Owns the built trees through trees_. A test that frees a kept tree itself must also take it out
// of that list, or TearDown frees it a second time.
class RubberOutputTest : public RubberTest {
protected:
    void TearDown() override
    {
        // The trees go before the base fixture is torn down. The loop variable is a reference
        // because itemtree_free takes the address of the pointer.
        for (zitemtree*& t : trees_)
            itemtree_free(&t);
        RubberTest::TearDown();
    }
    zitemtree* keep(zitemtree* t)
    {
        // Null is passed through without being stored, so a builder call can be wrapped directly
        // and its result still tested with ASSERT_NE.
        if (t != nullptr)
            trees_.push_back(t);
        return t;
    }
    // "name@line" of every section entry.
    static std::vector<std::string> entries(zitemtree* s)
    {
        std::vector<std::string> out;
        section_entries_each(s, [&](zitemtree* e) {
            // Entries without a header are loose items, not sections, and do not show in the
            // result.
            if (e->header != nullptr) {
                char name[SECTION_NAME_LEN + 1];
                rubber_section_name(e, name);
                out.push_back(std::string(name) + "@" + std::to_string(e->first));
            }
            return true;
        });
        return out;
    }
    // Finds a direct child by its exact name, or gives null. The callback returns false on a hit,
    // which ends the walk, so the first match wins.
    static zitemtree* child(zitemtree* s, const char* want)
    {
        zitemtree* found = nullptr;
        section_entries_each(s, [&](zitemtree* e) {
            char name[SECTION_NAME_LEN + 1];
            rubber_section_name(e, name);
            if (e->header != nullptr && std::string(name) == want)
                found = e;
            return found == nullptr;
        });
        return found;
    }
    std::vector<zitemtree*> trees_;
};

// The class of the first "F" section of the piece group's first loop.
int fill_class(zitemtree* tree, const char* group)
{
    // Goes down three levels: the named group, its first loop section, then the first path section
    // of that loop. The class is read from the path section's header because that is where the
    // fill colour is kept.
    zitemtree* g = nullptr;
    section_entries_each(tree, [&](zitemtree* e) {
        char name[SECTION_NAME_LEN + 1];
        rubber_section_name(e, name);
        if (e->header != nullptr && std::string(name) == group)
            g = e;
        return g == nullptr;
    });
    // A missing group gives -1, which no real fill class equals, since those lie above 1000.
    if (g == nullptr)
        return -1;
    zitemtree* p = nullptr;
    section_entries_each(g, [&](zitemtree* e) {
        p = e;
        return false;
    });
    zitemtree* f = nullptr;
    section_entries_each(p, [&](zitemtree* e) {
        f = e;
        return false;
    });
    return f != nullptr && f->header != nullptr ? f->header->sclass : -1;
}

TEST_F(RubberOutputTest, PiecesAndPartsBecomeGroupsOfLoopsAndPaths)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    rect_piece(d_, t, "R1N1", 100, 0, 0, 50, 20);
    // This piece has no outline of its own, only the parts A and B. Each part becomes a group, so
    // one plain piece and one with two parts give three groups.
    zitemtree* parted = add_section(t, "R2N2", 200);
    rect_piece(d_, parted, "A", 100, 100, 0, 30, 20);
    rect_piece(d_, parted, "B", 200, 130, 0, 30, 20);
    zitemtree* tree = keep(rubber_fills_build(d_, IDENTITY, zrubout{false, false, 48.0f}, RUBBER_OUT_PIECES));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(entries(tree), (std::vector<std::string>{"R1@10", "R2@20", "R3@30"}));
    zitemtree* p1 = child(child(tree, "R1"), "P1");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->first, 100);
    zitemtree* f1 = child(p1, "F1");
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->first, 100);
    EXPECT_GT(f1->header->sclass, 1000);
    EXPECT_EQ(f1->header->stroke, 10);
    zitem* items = nullptr;
    section_item_list(f1, &items);
    EXPECT_EQ(itemlist_count(items), 4);
    for (zitem* it = items; it != nullptr; it = it->link)
        EXPECT_EQ(it->type, RUBBER_LT_HINGE);
    // Without "RUBBER" there is nothing to fill.
    itemtree_free(&tree);
    // The tree was just freed by hand and the list still holds its old pointer, so the list has to
    // be emptied before TearDown.
    trees_.clear();
    // Asks for the layout, whose section this test never adds, and so expects null.
    EXPECT_EQ(rubber_fills_build(d_, IDENTITY, zrubout{false, false, 48.0f}, RUBBER_OUT_LAYOUT), nullptr);
}

TEST_F(RubberOutputTest, AHoleIsASecondPathAndSeparatorsOpenThePiece)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* holed = rect_piece(d_, t, "R1N1", 100, 0, 0, 50, 40);
    // The inner rectangle is drawn in the piece's own section, lying wholly inside the 50 by 40
    // outline. It must end up as path F2 of the same loop section, not as a second loop P2.
    outline_add(d_, holed, 500, 100, RUBBER_LT_EDGE, {{10, 10}, {10, 30}, {40, 30}, {40, 10}});
    // A 100 by 20 piece with two separators on its long edge.
    zitem* list = nullptr;
    const float pts[][2] = {{0, 100}, {100, 100}, {100, 120}, {0, 120}};
    for (int i = 0; i < 4; ++i)
        itemlist_append(&list, line_item(0, pts[i][0], pts[i][1], pts[(i + 1) % 4][0], pts[(i + 1) % 4][1],
                                         i == 0 ? RUBBER_LT_EDGE : RUBBER_LT_HINGE));
    zrubparams params{};
    params.use_sep = true;
    params.sep_kind = 4;
    params.sep_dist = 40;
    params.sep_width = 2;
    // Four times 30 is more than the edge length of 100, so the placement starts 1.25 * 2 = 2.5
    // from each end instead of 30.
    params.end_dist = 30;
    // The width of 1000 keeps the piece from counting as wide. The 6 is the reach that the extent
    // check at the end looks for.
    const std::vector<zrubsel> sels{zrubsel{1000.0f, 6.0f, false}};
    const std::vector<zrubtype> types{zrubtype{0}};
    // Both indices are 0 and pick the single records above; an index outside the vectors would
    // leave the piece without separators.
    zrubpiece piece{list, 0, 0};
    rubber_separators_place_creases(params, sels, types, {}, &piece);
    zitemtree* sep = add_section(t, "R2N2", 200);
    // The placement frees the list it was given and stores a rebuilt one, so from here on only
    // piece.outline may be used, not list.
    section_append_items(d_, piece.outline, sep, 29900);

    zitemtree* tree = keep(rubber_fills_build(d_, IDENTITY, zrubout{false, false, 48.0f}, RUBBER_OUT_PIECES));
    ASSERT_NE(tree, nullptr);
    zitemtree* hole = child(tree, "R1");
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(entries(hole), (std::vector<std::string>{"P1@100"}));
    EXPECT_EQ(entries(child(hole, "P1")), (std::vector<std::string>{"F1@100", "F2@110"}));
    // Cut at its separators, the piece is open: its loop is built from the
    // pieces between the gaps.
    zitemtree* open = child(child(child(tree, "R2"), "P1"), "F1");
    ASSERT_NE(open, nullptr);
    zitem* pieces = nullptr;
    section_item_list(open, &pieces);
    // An uncut rectangle would give exactly four items; more of them shows that the edge was cut.
    EXPECT_GT(itemlist_count(pieces), 4);
    zsize_tag box{};
    itemlist_extent(pieces, &box);
    // The piece is 20 high and the separators add their reach of 6 on one side, 20 + 6 = 26.
    EXPECT_NEAR(box.ymax - box.ymin, 26.0f, 1e-3);   // the separators reach 6 out of the edge
}

TEST_F(RubberOutputTest, TheSheetOfALayoutIsAGroupAmongItsPieces)
{
    zitemtree* layout = add_section(d_->root, "RLAYOUT", 1100);
    zitemtree* sheet = add_section(layout, "S1RT1", 100);
    // The sheet's outline sits in a section beside the pieces and comes first by line number, so
    // it becomes R1 and the piece R2.
    zitemtree* outline = add_section(sheet, "SHEET", 100);
    outline_add(d_, outline, 100, 100, 1, {{0, 0}, {500, 0}, {500, 300}, {0, 300}});
    rect_piece(d_, sheet, "R1N1", 200, 10, 10, 50, 20);
    // The first two values are the offset, the other four the matrix, here the identity. The sheet
    // from 0 to 500 must therefore span 5 to 505 in x.
    const ztransform_tag shift{5, 0, 1, 0, 0, 1};
    zitemtree* tree = keep(rubber_fills_build(d_, shift, zrubout{false, false, 48.0f}, RUBBER_OUT_LAYOUT));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(entries(tree), (std::vector<std::string>{"R1@10", "R2@20"}));
    zitemtree* r1 = child(tree, "R1");
    EXPECT_NEAR(r1->extent.xmin, 5.0f, 1e-4);
    EXPECT_NEAR(r1->extent.xmax, 505.0f, 1e-4);
    EXPECT_NE(child(child(tree, "R2"), "P1"), nullptr);
}

TEST_F(RubberOutputTest, FillColourByTypeOrByLabelNumber)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    rect_piece(d_, t, "R1N1", 100, 0, 0, 80, 20);
    rect_piece(d_, t, "R2N16", 200, 0, 100, 60, 20);
    rect_piece(d_, t, "R3N2", 300, 0, 200, 40, 20);
    // Numbered already: the label numbers stay.
    zitemtree* by_label = keep(rubber_fills_build(d_, IDENTITY, zrubout{true, false, 48.0f}, RUBBER_OUT_PIECES));
    ASSERT_NE(by_label, nullptr);
    // Groups are numbered in the order of the pieces, not by label, so R2 is the piece labelled 16
    // and R3 the one labelled 2.
    const int one = fill_class(by_label, "R1"), sixteen = fill_class(by_label, "R2"), two = fill_class(by_label, "R3");
    EXPECT_GT(one, 1000);
    EXPECT_EQ(one, sixteen);   // the colours come round again after 15
    EXPECT_NE(one, two);
    zitemtree* by_type = keep(rubber_fills_build(d_, IDENTITY, zrubout{false, false, 48.0f}, RUBBER_OUT_PIECES));
    const int type_class = fill_class(by_type, "R1");
    // All three pieces are of type 1, so without by_label their different label numbers must make
    // no difference.
    EXPECT_EQ(fill_class(by_type, "R3"), type_class);
    EXPECT_NE(type_class, two);
    set("RUBT.R1.COLOR", 0xff0000);   // blue
    // The colour variable was set after the previous build, so only a new tree can show it.
    zitemtree* coloured = keep(rubber_fills_build(d_, IDENTITY, zrubout{false, false, 48.0f}, RUBBER_OUT_PIECES));
    EXPECT_NE(fill_class(coloured, "R1"), type_class);
}

TEST_F(RubberOutputTest, LabelsShowTheLabelNumberScaledWithTheOutput)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    rect_piece(d_, t, "R1N1", 100, 0, 0, 80, 20);
    rect_piece(d_, t, "R2N2", 200, 0, 100, 60, 20);
    set("RUBT.R1.WIDTH", 20.0f);
    const zrubout opts{false, false, 48.0f};
    zitemtree* plain = keep(rubber_labels_build(d_, IDENTITY, opts, 0, 18, 0, RUBBER_OUT_PIECES));
    ASSERT_NE(plain, nullptr);
    zitem* texts = nullptr;
    section_item_list(plain, &texts);
    // An ASSERT, because the checks below read the first text without a null test.
    ASSERT_EQ(itemlist_count(texts), 2);
    const zplottext* first = item_as_text(texts);
    // Hundredths of an inch become millimetres: 48 * 0.254 = 12.192.
    EXPECT_NEAR(first->size, 48.0f * 0.254f, 1e-4);
    EXPECT_NEAR(first->pos.x, 40.0f, 1e-3);   // the middle of the long edge, half the width in
    EXPECT_NEAR(first->pos.y, 10.0f, 1e-3);
    EXPECT_NEAR(first->angle, 0.0f, 1e-6);
    EXPECT_EQ(first->just, 4);

    // Scales by two without an offset, so the label of the 80 long piece moves from x 40 to x 80
    // and its height grows to 24.384.
    const ztransform_tag twice{0, 0, 2, 0, 0, 2};
    zitemtree* doubled = keep(rubber_labels_build(d_, twice, opts, 1, 18, 0, RUBBER_OUT_PIECES));
    ASSERT_NE(doubled, nullptr);
    zitem* big = nullptr;
    section_item_list(doubled, &big);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->kind, TPLOTTEXT);
    EXPECT_EQ(big->font, 18);   // converted to the default font with the label code
    EXPECT_NEAR(item_as_text(big)->pos.x, 80.0f, 1e-3);
    EXPECT_NEAR(item_as_text(big)->size, 2 * 48.0f * 0.254f, 1e-4) << "twice the lengths, twice the height";

    // Profile 2 types and unlabelled pieces get no label; no rubber, no tree.
    set("RUBT.R1.PROFIL", 2.0f);
    // When every piece is passed over, the label builder gives null, not an empty section.
    EXPECT_EQ(rubber_labels_build(d_, IDENTITY, opts, 0, 18, 0, RUBBER_OUT_PIECES), nullptr);
    EXPECT_EQ(rubber_labels_build(d_, IDENTITY, opts, 0, 18, 0, RUBBER_OUT_LAYOUT), nullptr);
}

TEST_F(RubberOutputTest, LooseItemsAndEmptyPiecesAreLeftOut)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    // Lies directly in the type section, where the builders look for piece sections, so it must
    // not become a group.
    add_line(d_, t, 50, 0, 0, 10, 0, RUBBER_LT_EDGE);   // an item, no piece
    add_section(t, "R1N1", 100);                        // a piece without items
    rect_piece(d_, t, "R2N0", 200, 0, 0, 50, 20, RUBBER_LT_BUILD);   // construction lines only
    add_section(rubber_, "RTX", 200);                   // no type number
    zitemtree* tree = keep(rubber_fills_build(d_, IDENTITY, zrubout{true, false, 48.0f}, RUBBER_OUT_PIECES));
    // Unlike the label builder, the fill builder returns an empty tree here: null is kept for a
    // missing rubber section.
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(entries(tree).empty());
    EXPECT_EQ(rubber_labels_build(d_, IDENTITY, zrubout{true, false, 48.0f}, 1, 18, 0, RUBBER_OUT_PIECES), nullptr);
    // Leaving out such entries is no error, so the code must still be six blanks.
    EXPECT_EQ(code(), "      ");
}

}  // namespace
