// The extra tooling sections of an output root: blanker cell numbers, the
// cut and crease annotation's place and the rubber outputs' lines.

#include "kernel/output/extra_sections.h"

#include <string>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/contour/locate.h"
#include "kernel/core/textchain.h"
#include "kernel/model/filter.h"
#include "kernel/output/output_test_fixture.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

// Checks the extra sections by building small source sections in the document, calling the section
// functions on a separate output root, and comparing that root's listing of names and lines or
// reading the number texts back. The options and the filter are shared by the calls within a test,
// which switches them on step by step. Since a section takes the next free line when its own is
// taken, the order of the calls in a test is part of what it checks.
constexpr ztransform_tag IDENTITY{0, 0, 1, 0, 0, 1};

// The filter starts empty, so a test that wants "BARID" must first choose the line of "BLKFRAME".
// The source document and the helpers that add sections and lines come from the base fixture.
class ExtraSectionsTest : public OutputTest {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        OutputTest::SetUp();
        opts_ = zprocoptparams{};
        // The section functions treat 3 as 0, so their numbers stay plain texts; tests of the
        // other modes pass plot_text to blanker_cell_numbers directly.
        opts_.plot_text = 3;
        opts_.blanker_numbers = 1;
        opts_.blanker_number_height = 200.0f;
        opts_.rubber_label_height = 48.0f;
        root_ = itemtree_node_new();
    }
    void TearDown() override
    {
        // The output root is a free-standing node, not part of the document, so it has to be freed
        // here.
        itemtree_free(&root_);
        filter_reset(&filter_);
        OutputTest::TearDown();
    }
    // ":BLKFRAME:GRID" with a 20 by 20 cell per name, side by side.
    zitemtree* grid(std::initializer_list<const char*> names)
    {
        zitemtree* frame = add_section(d_->root, "BLKFRAME", 3000);
        zitemtree* g = add_section(frame, "GRID", 100);
        int line = 100;
        float x = 0;
        for (const char* name : names) {
            zitemtree* cell = add_section(g, name, line);
            add_line(d_, cell, 100, x, 0, x + 20, 0, 1);
            add_line(d_, cell, 200, x + 20, 0, x + 20, 20, 1);
            add_line(d_, cell, 300, x + 20, 20, x, 20, 1);
            add_line(d_, cell, 400, x, 20, x, 0, 1);
            line += 100;
            // A step of 30 leaves a gap of 10 between cells: the first spans 0 to 20, the second
            // 30 to 50.
            x += 30;
        }
        return g;
    }
    // A null section gives an empty vector. The items keep the order of the section's list, which
    // lets a test match the first text to the first cell.
    static std::vector<zitem*> items(zitemtree* s)
    {
        std::vector<zitem*> v;
        if (s == nullptr)
            return v;
        zitem* head = nullptr;
        section_item_list(s, &head);
        for (zitem* it = head; it != nullptr; it = it->link)
            v.push_back(it);
        return v;
    }
    zprocoptparams opts_{};
    zitemtree* root_ = nullptr;
    zseldata filter_{};
};

TEST_F(ExtraSectionsTest, BlankerCellsNamedWithANumberGetIt)
{
    // Only "N0" and "N12" qualify: "X1" has the wrong letter and "N" has no digits. "N0" shows
    // that zero is a number like the others.
    grid({"N0", "X1", "N", "N12"});
    zitemtree* numbers = blanker_cell_numbers(d_, IDENTITY, false, &opts_, 0, OUTPUT_ETCH_CODE);
    ASSERT_NE(numbers, nullptr);
    const std::vector<zitem*> texts = items(numbers);
    ASSERT_EQ(texts.size(), 2u);
    int16_t font_code = 0;
    font_current_data(d_, &font_code);
    for (zitem* t : texts) {
        ASSERT_EQ(t->kind, TPLOTTEXT);
        EXPECT_NEAR(item_as_text(t)->size, 50.8f, 1e-4);   // 200 hundredths of an inch, unscaled
        EXPECT_EQ(t->font, font_code);                     // plot text 3 keeps the font's code
    }
    char digits[8] = {0};
    int16_t n = 0;
    textblk_get_max(item_as_text(texts[0])->text, digits, 7, &n);
    EXPECT_STREQ(digits, "0");
    itemtree_free(&numbers);

    // At half scale the height asked for is 200 x 0.254 x 0.5 = 25.4; the test only demands less
    // than the unscaled 50.8.
    const ztransform_tag half{0, 0, 0.5f, 0, 0, 0.5f};
    numbers = blanker_cell_numbers(d_, half, false, &opts_, 1, OUTPUT_ETCH_CODE);
    ASSERT_NE(numbers, nullptr);
    for (zitem* t : items(numbers)) {
        EXPECT_EQ(t->font, OUTPUT_ETCH_CODE);
        EXPECT_LT(item_as_text(t)->size, 50.8f);
    }
    itemtree_free(&numbers);

    // Outlines need the font's outline data; without it the numbers are
    // converted as for 1.
    numbers = blanker_cell_numbers(d_, IDENTITY, false, &opts_, 2, OUTPUT_ETCH_CODE);
    ASSERT_NE(numbers, nullptr);
    // Whether the font has outline data depends on the setup, so the test asks for it and accepts
    // the matching result.
    const bool outlines = font_current_data(d_, &font_code) != nullptr;
    for (zitem* t : items(numbers)) {
        if (outlines)
            EXPECT_NE(t->kind, TPLOTTEXT);
        else
            EXPECT_EQ(t->font, OUTPUT_ETCH_CODE);
    }
    itemtree_free(&numbers);

    // The grid is still there, so the null comes from the switch alone.
    opts_.blanker_numbers = 0;
    EXPECT_EQ(blanker_cell_numbers(d_, IDENTITY, false, &opts_, 0, OUTPUT_ETCH_CODE), nullptr);
}

TEST_F(ExtraSectionsTest, SectionsTakeTheirLinesAndTheNextFreeOneWhenTaken)
{
    grid({"N1"});
    // Without the filter taking "BLKFRAME" there are no numbers.
    blanker_output_section(d_, &filter_, &opts_, IDENTITY, false, root_);
    // With no line criterion in the filter "BLKFRAME" is not chosen, although the document has it
    // and the option is on.
    EXPECT_EQ(listing(root_), "");
    filter_set_value(CK_LINES, 3000, &filter_);
    blanker_output_section(d_, &filter_, &opts_, IDENTITY, false, root_);
    EXPECT_EQ(listing(root_), "BARID@710");

    // Rubber pieces lie two levels below their top section, type and then piece; this one is a
    // closed outline of 80 by 20.
    zitemtree* rubber = add_section(d_->root, "RUBBER", 1000);
    zitemtree* type = add_section(rubber, "RT1", 100);
    zitemtree* piece = add_section(type, "R1N1", 100);
    add_line(d_, piece, 100, 0, 0, 80, 0, 220);
    add_line(d_, piece, 200, 80, 0, 80, 20, 220);
    add_line(d_, piece, 300, 80, 20, 0, 20, 220);
    add_line(d_, piece, 400, 0, 20, 0, 0, 220);
    // The layout gets the same nesting and the same outline, so both halves of the rubber output
    // have something to draw.
    zitemtree* layout = add_section(d_->root, "RLAYOUT", 1100);
    zitemtree* sheet = add_section(layout, "S1RT1", 100);
    zitemtree* lp = add_section(sheet, "R1N1", 100);
    add_line(d_, lp, 100, 0, 0, 80, 0, 220);
    add_line(d_, lp, 200, 80, 0, 80, 20, 220);
    add_line(d_, lp, 300, 80, 20, 0, 20, 220);
    add_line(d_, lp, 400, 0, 20, 0, 0, 220);
    opts_.rubber_fills = 1;
    opts_.rubber_labels = 1;
    // The flags 3 are OUTFILTER_RUBBER and OUTFILTER_RLAYOUT together, and both label flags are
    // set, so all four rubber sections are asked for.
    rubber_output_sections(d_, &opts_, IDENTITY, false, 3, true, true, root_);
    // The labels of the pieces find "BARID" at 710 and take 711.
    EXPECT_EQ(listing(root_), "RUBFILL@10 RLFILL@20 BARID@710 RUBELN@711 RLELN@720");
    // In a fresh root 710 is free and the piece labels keep it, which shows that 711 above came
    // from the clash with "BARID".
    zitemtree* alone = itemtree_node_new();
    rubber_output_sections(d_, &opts_, IDENTITY, false, 3, true, true, alone);
    EXPECT_EQ(listing(alone), "RUBFILL@10 RLFILL@20 RUBELN@710 RLELN@720");
    itemtree_free(&alone);
    // Only the layout chosen, labels off: its fills alone.
    opts_.rubber_labels = 0;
    alone = itemtree_node_new();
    // The flags 2 are OUTFILTER_RLAYOUT alone. The fill option is still on from above, so the call
    // gets past the early return.
    rubber_output_sections(d_, &opts_, IDENTITY, false, 2, false, false, alone);
    EXPECT_EQ(listing(alone), "RLFILL@20");
    itemtree_free(&alone);
}

TEST_F(ExtraSectionsTest, TheCutAndCreaseAnnotationFollowsTheLastSection)
{
    d_->kind = DOC_DESIGN;
    zitemtree* die = add_section(d_->root, "S", 29000);
    // A crease with a cutback of 1 at its start on a cut across it.
    zitem* crease = line_item(100, 0, 0, 40, 0, 2);
    crease->pointage = 2;
    zbridgework w{};
    w.kind = 3;
    w.per_width = 1;
    w.values[0] = 0.5f;
    w.value_widths[0] = 1.0f;
    w.value_count = 1;
    bridge_pattern_intern(&w, crease);
    itemtree_insert_item(d_, &crease, die);
    // The cut runs from (0, -10) to (0, 10) and so passes through the crease's start at (0, 0).
    add_line(d_, die, 200, 0, -10, 0, 10, 1);
    zitemref ref{};
    // The reference stands at the document's root, so the annotation is made for the whole
    // document and not for one section.
    itemref_init(d_, d_->root, &ref);
    EXPECT_EQ(cutcrease_output_section(d_, nullptr, &ref, &opts_, root_), nullptr);   // not asked for
    // Bit 0x800 is the one that switches the section on; the whole value is also handed on to
    // cutcrease_annotate.
    opts_.output_switches = 0x800 | 0x200 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
    ASSERT_NE(cutcrease_output_section(d_, nullptr, &ref, &opts_, root_), nullptr);
    EXPECT_EQ(listing(root_), "CCANN@1");

    // A new root drops the first "CCANN", so the next one is placed by "BARID" alone: 710 + 1 =
    // 711. Storing it in root_ keeps TearDown valid.
    itemtree_free(&root_);
    root_ = itemtree_node_new();
    grid({"N1"});
    filter_set_value(CK_LINES, 3000, &filter_);
    blanker_output_section(d_, &filter_, &opts_, IDENTITY, false, root_);
    ASSERT_NE(cutcrease_output_section(d_, nullptr, &ref, &opts_, root_), nullptr);
    EXPECT_EQ(listing(root_), "BARID@710 CCANN@711");
}

}  // namespace

namespace {

// A cell at line 30000 is numbered, one at 30001 is not, nor cells named
// "N-3", "NX" or "n4". The number starts 5 right of and above the cell's
// inner point, mapped by the output transform, and is 200 x 0.254 x 2 high.
TEST_F(ExtraSectionsTest, BlankerNumbersStopAtLine30000AndFollowTheTransform)
{
    zitemtree* g = grid({"N7"});
    struct Cell {
        const char* name;
        int line;
        float x;
    };
    // Each cell breaks at most one rule. "N5" stands on the last line accepted, and the three
    // misnamed cells have low lines, so only their names can rule them out.
    for (const Cell& c : {Cell{"N5", 30000, 200}, Cell{"N6", 30001, 300}, Cell{"N-3", 600, 400}, Cell{"NX", 700, 500},
                          Cell{"n4", 800, 600}}) {
        zitemtree* cell = add_section(g, c.name, c.line);
        add_line(d_, cell, 100, c.x, 0, c.x + 20, 0, 1);
        add_line(d_, cell, 200, c.x + 20, 0, c.x + 20, 20, 1);
        // Three lines close a triangle instead of a square; the centre of its box lies on the
        // slanted side, so the inner point cannot be taken for granted as the centre.
        add_line(d_, cell, 300, c.x + 20, 20, c.x, 0, 1);
    }
    std::vector<zcoord_tag> inner;
    for (const zitemtree* c : children(g)) {
        if (name_of(c) == "N7" || name_of(c) == "N5") {
            zcoord_tag p{};
            // The expected points come from the same function the numbering uses, so the test
            // checks the shift and the transform, not the choice of the point.
            itemtree_interior_point(const_cast<zitemtree*>(c), &p);
            inner.push_back(p);
        }
    }
    ASSERT_EQ(inner.size(), 2u);
    filter_set_value(CK_LINES, 3000, &filter_);
    // Offset (100, 200) and scale 2: an inner point (12, 6) would put its number at 2 x 17 + 100 =
    // 134 and 2 x 11 + 200 = 222.
    const ztransform_tag xform{100, 200, 2, 0, 0, 2};
    blanker_output_section(d_, &filter_, &opts_, xform, false, root_);
    zitemtree* barid = section_find_child(d_, root_, "BARID");
    ASSERT_NE(barid, nullptr);
    const std::vector<zitem*> texts = items(barid);
    ASSERT_EQ(texts.size(), 2u);
    const char* digits[] = {"7", "5"};
    for (size_t i = 0; i < texts.size(); ++i) {
        char d[8] = {0};
        int16_t n = 0;
        textblk_get_max(item_as_text(texts[i])->text, d, 7, &n);
        EXPECT_STREQ(d, digits[i]);
        EXPECT_NEAR(item_as_text(texts[i])->pos.x, 2 * (inner[i].x + 5) + 100, 1e-3);
        EXPECT_NEAR(item_as_text(texts[i])->pos.y, 2 * (inner[i].y + 5) + 200, 1e-3);
        EXPECT_NEAR(item_as_text(texts[i])->size, 101.6f, 1e-3);
        // The labels are made with justification 4, which ends up in the item's pointage.
        EXPECT_EQ(texts[i]->pointage, 4);
    }
}

}  // namespace
