// Tests of line navigation: the view's line mode, new items at the current
// line, labels and labelled sections.

#include "kernel/runtime/line_nav.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/runtime/option_test_fixture.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

// Builds small section trees by hand, calls the line functions on them and compares the message
// code, the tree and the view afterwards. The fixture's view stands at the root of the test
// document and is the current view, so functions that take no view act on it. Options are handed
// over with the give helpers, and reset comes before the next call whenever an earlier one left a
// code or options behind. Line numbers are mostly hundreds, because a label or an ITEM value n
// stands for line n * 100 in the lower half.
constexpr int KW_ITEM = 139;
constexpr int KW_ITEMREF = 140;

// Gives each test an open view at the root of the document. The view is a plain member set
// directly as the current one, so a test can write its line mode, current line and step without
// running any command.
class LineNavTest : public OptionHelpers<TreeTest> {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the lines below already use doc_ and its root.
        OptionHelpers<TreeTest>::SetUp();
        doc_->in_use = 1;
        doc_->unit = 1.0f;
        view_init(&view_);
        itemref_init(doc_, doc_->root, &view_.cur);
        current_view_set(&view_);
    }
    void TearDown() override
    {
        // The current view points at a member of this fixture, so it is taken back before the
        // fixture goes away.
        current_view_set(nullptr);
        OptionHelpers<TreeTest>::TearDown();
    }
    zview_tag view_{};
};

// The walk over the placed designs of a layout enters plain sections and
// climbs out of them, and passes over lines that place nothing.
TEST_F(LineNavTest, PlacedDesignsAcrossSections)
{
    zdoc_tag* design = doc_open_named(doc_, "oneup.kvd");
    design->root = section_node_new("");
    auto place = [&](zitemtree* parent, int line) {
        zitem* sec = item_new_section();
        sec->line = static_cast<int16_t>(line);
        std::memcpy(item_as_section(sec)->name, "P         ", 10);
        item_as_section(sec)->placement = xform_identity;
        section_place_doc(sec, parent, design);
        item_free(&sec);
        design->use_count++;
    };
    // The walk starts in L1, which holds a placement at 100, the plain section S at 200, an
    // ordinary line at 250 and a placement at 300. S holds an ordinary line at 50 and a placement
    // at 100.
    zitemtree* l1 = add_section(doc_->root, "L1", 100);
    place(l1, 100);
    zitemtree* inner = add_section(l1, "S", 200);
    add_line(inner, 50);
    place(inner, 100);
    add_line(l1, 250);
    place(l1, 300);
    zitemref ref{};
    itemref_init(doc_, l1, &ref);
    int16_t line = 0;
    placed_next_across_sections(0, &line, &ref);
    EXPECT_EQ(line, 100);
    EXPECT_EQ(ref.section, l1);
    placed_next_across_sections(line, &line, &ref);
    EXPECT_EQ(line, 100);
    EXPECT_EQ(ref.section, inner);
    placed_next_across_sections(line, &line, &ref);
    EXPECT_EQ(line, 300);
    EXPECT_EQ(ref.section, l1);
    EXPECT_EQ(code(), "      ");
    placed_next_across_sections(line, &line, &ref);
    EXPECT_EQ(code(), "UILNXT");
    EXPECT_EQ(line, LINE_NONE_AFTER);
}

// The advance goes to the next multiple of the step, not simply current plus step: from 250 with
// step 100 it gives 300, not 350.
TEST_F(LineNavTest, CurrentLineAdvancesBeforeTheNextLine)
{
    view_.line_mode = 1;
    view_.cur_line = 250;
    view_.line_step = 100;
    add_line(doc_->root, 400);
    view_line_advance();
    EXPECT_EQ(view_.cur_line, 300);

    // With 300 taken, step 100 finds no free line before the next existing one. The step falls to
    // 10 and the line becomes 260; the smaller step stays in the view.
    add_line(doc_->root, 300);
    view_.cur_line = 250;
    view_line_advance();
    EXPECT_EQ(view_.line_step, 10);
    EXPECT_EQ(view_.cur_line, 260);

    add_line(doc_->root, 250);
    add_line(doc_->root, 251);
    view_.cur_line = 250;
    view_line_advance();
    expect_code("WILNUM");
    EXPECT_EQ(view_.line_mode, 0);
    EXPECT_EQ(view_.cur_line, 0);
}

TEST_F(LineNavTest, ItemOptionChoosesTheCurrentLine)
{
    add_line(doc_->root, 100);
    give(KW_ITEM, {3});
    int16_t line = 0, step = 0;
    zcoord_tag point{};
    float dir = 0;
    view_line_item_begin(&line, &step, &point, &dir);
    expect_code(nullptr);
    EXPECT_EQ(view_.cur_line, 300);

    reset();
    give(KW_ITEM, {1});
    view_line_item_begin(&line, &step, &point, &dir);
    expect_code("UILEXT");

    reset();
    view_.line_mode = 0;
    view_line_item_begin(&line, &step, &point, &dir);
    expect_code("UILCUR");
}

// A successful insertion also moves the view on, here from 100 to 200, so that the next item finds
// a free line. Each refusal below returns null with its own code.
TEST_F(LineNavTest, NewItemsGoToTheCurrentLine)
{
    view_.line_mode = 1;
    view_.cur_line = 100;
    view_.line_step = 100;
    zitemtree* s = line_insert(nullptr, false, line_item(0, 0, 0, 5, 0), 0, false);
    expect_code(nullptr);
    EXPECT_EQ(s, doc_->root);
    EXPECT_EQ(line_find_from(doc_->root, 1), 100);
    EXPECT_EQ(view_.cur_line, 200);

    // A taken line is refused and the item freed (the leak check sees it).
    view_.cur_line = 100;
    EXPECT_EQ(line_insert(nullptr, false, line_item(0, 0, 0, 5, 0), 0, false), nullptr);
    expect_code("UILEXT");

    reset();
    view_.cur.placed_count = 1;
    view_.cur_line = 500;
    EXPECT_EQ(line_insert(nullptr, false, line_item(0, 0, 0, 5, 0), 0, false), nullptr);
    expect_code("UISWRT");
    view_.cur.placed_count = 0;

    reset();
    view_.line_mode = 0;
    EXPECT_EQ(line_insert(nullptr, false, line_item(0, 0, 0, 5, 0), 0, false), nullptr);
    expect_code("UILCUR");
    reset();
    current_line_check();
    expect_code("UILCUR");
}

// Covers both directions: splitting a text into path, label and line, and finding the label and
// inner line where the next item of a half belongs.
TEST_F(LineNavTest, LabelsOfTheTwoHalves)
{
    struct Case {
        const char* text;
        int kind;
        const char* path;
        const char* label;
        int16_t line;
    };
    // C5 gives 5 * 100 = 500 and U12 gives 14900 + 12 * 100 = 16100. Kind 3 comes from a text
    // without a colon before the label, a number above 149, or a letter after the digits. A lone
    // colon as path is the root.
    const Case cases[] = {{":L1:C5", 2, ":L1", "C5        ", 500}, {"X:U12", 1, "X", "U12       ", 16100},
                          {"U12", 3, "", "          ", 0},        {":C150", 3, "", "          ", 0},
                          {":L1:C5X", 3, "", "          ", 0},    {":C5", 2, ":", "C5        ", 500},
                          {":U1", 1, ":", "U1        ", 15000}};
    for (const Case& c : cases) {
        reset();
        give_texts(KW_ITEMREF, {c.text});
        char path[4096] = {0}, label[10];
        int plen = 0, llen = 0;
        // Path, label and line are compared only for kinds 1 and 2; for kind 3 just the returned
        // kind counts.
        int16_t line = -1;
        EXPECT_EQ(label_parse(opt_first_text(KW_ITEMREF), path, &plen, label, &llen, &line), c.kind) << c.text;
        if (c.kind != 3) {
            EXPECT_EQ(std::string(path, static_cast<size_t>(plen)), c.path);
            EXPECT_EQ(std::string(label, 10), c.label);
            EXPECT_EQ(line, c.line);
        }
    }

    char letter = 0;
    int16_t label_line = 0, inner = 0;
    EXPECT_TRUE(section_label_of_line_cur(&doc_->pos, false, &letter, &label_line, &inner));
    EXPECT_EQ(letter, 'U');
    EXPECT_EQ(label_line, 100);  // U1, at line 15000
    EXPECT_EQ(inner, 100);

    // A labelled section C2 with lines up to 400 continues at its line 500.
    zitemtree* c2 = add_section(doc_->root, "C2", 200);
    add_line(c2, 400);
    EXPECT_TRUE(section_label_of_line_cur(&doc_->pos, true, &letter, &label_line, &inner));
    EXPECT_EQ(letter, 'C');
    EXPECT_EQ(label_line, 200);
    EXPECT_EQ(inner, 500);
    // An item at the last lower line is no labelled section.
    add_line(doc_->root, 300);
    EXPECT_FALSE(section_label_of_line_cur(&doc_->pos, true, &letter, &label_line, &inner));
    expect_code("UILSEC");

    char l10[10];
    label_make(12, 'U', l10);
    EXPECT_EQ(std::string(l10, 10), "U12       ");
    std::memcpy(l10, "DIEP3     ", 10);
    // An existing number after the P is replaced as a whole, so 3 becomes 15; a name without such
    // an ending gets the P and the number added, as DIE does below.
    label_set_p_suffix(15, l10);
    EXPECT_EQ(std::string(l10, 10), "DIEP15    ");
    std::memcpy(l10, "DIE       ", 10);
    label_set_p_suffix(2, l10);
    EXPECT_EQ(std::string(l10, 10), "DIEP2     ");
}

}  // namespace

namespace {

TEST_F(LineNavTest, LabelledSectionFromAnItemList)
{
    view_.line_mode = 1;
    view_.cur_line = 300;
    view_.line_step = 100;
    zitem* a = line_item(100, 0, 0, 1, 0);
    a->link = line_item(200, 1, 0, 2, 0);
    zitemtree* s = line_insert("C", false, a, 7, true);
    expect_code(nullptr);
    EXPECT_EQ(s, doc_->root);
    zitemtree* c3 = section_find_line(doc_->root, 300);
    ASSERT_NE(c3, nullptr);
    ASSERT_NE(c3->header, nullptr);
    EXPECT_EQ(std::string(c3->header->name, 10), "C3        ");
    EXPECT_EQ(c3->header->sclass, 7);
    EXPECT_EQ(line_find_from(c3, 1), 100);
    EXPECT_EQ(line_last(c3), 200);

    // Without copy the items are numbered from 100.
    view_.cur_line = 500;
    zitem* b = line_item(7, 0, 0, 1, 0);
    b->link = line_item(9, 1, 0, 2, 0);
    line_insert("C", false, b, 0, false);
    zitemtree* c5 = section_find_line(doc_->root, 500);
    ASSERT_NE(c5, nullptr);
    EXPECT_EQ(line_last(c5), 200);
}

}  // namespace

// The number after the comma is the next inner line divided by 100. C1 ends at 300, so the next
// line is 400 and the text says 4; an empty upper half gives U1 and 1.
TEST_F(LineNavTest, PositionTextsOfTheViewAndOfOverlays)
{
    char text[TEXT_AREA_LEN];
    // Overlay 2 is the section O2; its labelled line C1 holds lines up to 300.
    zitemtree* o2 = add_section(doc_->root, "O2", 200);
    zitemtree* c1 = add_section(o2, "C1", 100);
    add_line(c1, 300);
    ASSERT_TRUE(position_text(2, true, text));
    EXPECT_STREQ(text, "(:O2:C1,4)");
    // The main design is :S:U.
    zitemtree* s = add_section(doc_->root, "S", 100);
    add_section(s, "U", 100);
    ASSERT_TRUE(position_text(0, false, text));
    EXPECT_STREQ(text, "(:S:U:U1,1)");
    // An overlay without its section.
    EXPECT_FALSE(position_text(7, true, text));
    EXPECT_FALSE(msgcode_ok());
    // The failed overlay left a message code, which has to go before the next call.
    reset();
    // The view's own section, from inside a labelled section: the label is cut off.
    itemref_init(doc_, c1, &view_.cur);
    ASSERT_TRUE(position_text(-1, true, text));
    EXPECT_STREQ(text, "(:O2:C1,4)");
}

TEST_F(LineNavTest, ALabelledCopyTakesTheContentButNotClass99)
{
    zitemtree* src = add_section(doc_->root, "SRC", 900);
    add_line(src, 100, 0, 0, 5, 0);
    zitemtree* a = add_section(src, "A", 200);
    add_line(a, 100, 1, 1, 2, 2);
    zitemtree* k = add_section(src, "K", 300, 99);
    add_line(k, 100);
    zitemtree* b = add_section(src, "B", 400);
    add_line(b, 700);
    zitemtree* dest = add_section(doc_->root, "D", 100);

    give_ref(KW_ITEMREF, ":D", {2});
    ztransform_tag move = xform_identity;
    move.tx = 10.0f;
    labelled_section_copy("P", src, false, move);
    ASSERT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(view_.cur.section, dest);
    zitemtree* p2 = section_find_line(dest, 200);
    ASSERT_NE(p2, nullptr);
    ASSERT_NE(p2->header, nullptr);
    EXPECT_EQ(std::string(p2->header->name, 10), "P2        ");
    EXPECT_EQ(view_.cur_line, 300);
    zitemtree* line = section_find_line(p2, 100);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->item, nullptr);
    // The source line ends at x = 5 and the transform adds 10.
    EXPECT_FLOAT_EQ(item_as_line(line->item)->seg.end.x, 15.0f);
    zitemtree* copy_a = section_find_line(p2, 200);
    ASSERT_NE(copy_a, nullptr);
    ASSERT_NE(copy_a->header, nullptr);
    EXPECT_NE(section_find_line(copy_a, 100), nullptr);
    EXPECT_EQ(section_find_line(p2, 300), nullptr);
    zitemtree* copy_b = section_find_line(p2, 400);
    ASSERT_NE(copy_b, nullptr);
    ASSERT_NE(copy_b->header, nullptr);
    EXPECT_NE(section_find_line(copy_b, 700), nullptr);
    EXPECT_EQ(section_find_line(copy_b, 100), nullptr);
}

TEST_F(LineNavTest, ALabelledCopyOfTheViewsOwnSectionHoldsWhatWasThere)
{
    add_line(doc_->root, 100);
    zitemtree* s = add_section(doc_->root, "S", 200);
    add_line(s, 100);
    give_ref(KW_ITEMREF, ":", {5});
    labelled_section_copy("P", doc_->root, false, xform_identity);
    ASSERT_TRUE(msgcode_ok()) << code();
    zitemtree* p5 = section_find_line(doc_->root, 500);
    ASSERT_NE(p5, nullptr);
    ASSERT_NE(p5->header, nullptr);
    int count = 0;
    line_count_in_range(p5, 1, 30000, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(section_find_line(p5, 500), nullptr);
}
